#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The system tray: one icon with a tooltip and a context menu, which the right button pops up.
// Menu entries are identified by their keys; an entry with an empty key is a separator.
class Tray : public QObject {
    Q_OBJECT
public:
    struct MenuEntry {
        QString key;
        QString label;
    };

    using QObject::QObject;
    ~Tray() override = default;

    virtual void setIcon(const QString& path) = 0;
    virtual void setMenu(const QList<MenuEntry>& entries) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Shows the icon; until then (and after `remove`) nothing is in the tray.
    virtual void show() = 0;
    virtual void remove() = 0;
    // A system notification from the icon; clicking it raises `messageClicked`.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // Whether the desktop has a tray to show the icon in at all.
    virtual bool isAvailable() const = 0;

signals:
    void leftButtonPressed();
    void menuItemClicked(const QString& key);
    void messageClicked();
    // A tray has appeared on a desktop that had none.
    void becameAvailable();
};
