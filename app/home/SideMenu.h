#pragma once

#include <QList>
#include <QWidget>

class QToolButton;
class QLabel;

// The home screen's menu: the logo, then Dashboard, Explore and Settings. Full width with
// labels, or icons only on a narrow window.
class SideMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int fullWidth = 200;
    static constexpr int compactWidth = 52;

    SideMenu(const QString& logoPath, QWidget* parent = nullptr);
    void setCurrent(int page);
    int current() const;
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QToolButton* item(int page) const { return m_items.value(page); }

signals:
    void pageChosen(int page);

private:
    QList<QToolButton*> m_items;
    QLabel* m_logo;
    qreal m_logoRatio = 0;
    QString m_logoPath; // read again when shown at another size: the source is 256 px square
    bool m_compact = false;
};
