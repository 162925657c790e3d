#pragma once

#include "TrayDialogs.h"

#include <QObject>
#include <QPointer>

class ClientApp;
class Tray;

// The window's life beside the tray: closing hides it (after a first explanation), the tray
// icon brings it back, and the tray's Exit ends the client, asking first when someone is
// signed in.
class WindowBehaviour : public QObject {
    Q_OBJECT
public:
    static constexpr char showKey[] = "show";
    static constexpr char exitKey[] = "exit";

    WindowBehaviour(ClientApp& app, Tray& tray, QObject* parent = nullptr);

    void onWindowClose();
    void onTrayIconDown();
    void onTrayMenuItem(const QString& key);
    void revealWindow();

    MessageDialog* minimizeDialog() const { return m_minimizeDialog; }
    MessageDialog* exitDialog() const { return m_exitDialog; }
    bool closeDialogShowing() const { return m_closeDialogShowing; }
    bool exitDialogShowing() const { return m_exitDialogShowing; }

private:
    void setUpTray();
    void putOutOfSight();
    void closeMinimizeDialog(bool never);

    ClientApp& m_app;
    Tray& m_tray;
    bool m_closeDialogShowing = false;
    bool m_exitDialogShowing = false;
    bool m_traySetUp = false;
    QPointer<MessageDialog> m_minimizeDialog;
    QPointer<MessageDialog> m_exitDialog;
};
