/*
 * Connects window and tray events to hiding, revealing and exiting. A close request ends in
 * putOutOfSight, either directly or after the explanation dialog; a tray click or menu choice
 * reveals the window or leads to the exit. Both dialogs are opened without blocking, so the work
 * goes on in their buttonClicked handlers, and a flag for each keeps a second copy from opening
 * meanwhile.
 */
#include "WindowBehaviour.h"

#include "ClientApp.h"
#include "SignInPage.h"
#include "TrayDialogs.h"
#include "platform/Tray.h"
#include "platform/WindowManager.h"
#include "ui/LoadingOverlay.h"

#include <QApplication>

WindowBehaviour::WindowBehaviour(ClientApp& app, Tray& tray, QObject* parent)
    : QObject(parent), m_app(app), m_tray(tray)
{
    WindowManager& window = app.windowManager();
    connect(&window, &WindowManager::closeRequested, this, &WindowBehaviour::onWindowClose);
    connect(&window, &WindowManager::focusGained, this, [this] { m_app.update(); });
    connect(&tray, &Tray::leftButtonPressed, this, &WindowBehaviour::onTrayIconDown);
    connect(&tray, &Tray::menuItemClicked, this, &WindowBehaviour::onTrayMenuItem);
    connect(&tray, &Tray::becameAvailable, this, &WindowBehaviour::setUpTray);
    Tray* icon = &tray;
    // Captures the tray's address and not this object, so the hook relies only on the tray still
    // being there.
    app.beforeExit = [icon] { icon->remove(); };
    // Without a tray now, the icon goes up as soon as one appears.
    if (tray.isAvailable())
        setUpTray();
}

void WindowBehaviour::setUpTray()
{
    // Reached from the constructor or from becameAvailable, possibly more than once; the icon and
    // menu are set up only the first time.
    if (m_traySetUp)
        return;
    m_traySetUp = true;
    m_tray.setIcon(m_app.platform().paths.assetPath(QStringLiteral("images/tray_icon.ico")));
    m_tray.setMenu({{QLatin1String(showKey), QStringLiteral("Show Window")},
                    {QString(), QString()},
                    {QLatin1String(exitKey), QStringLiteral("Exit")}});
    m_tray.setToolTip(QStringLiteral("Orvane"));
    m_tray.show();
}

void WindowBehaviour::putOutOfSight()
{
    WindowManager& window = m_app.windowManager();
    if (!window.isVisible())
        return;
    // A hidden window could never come back on a desktop without a tray: minimize instead.
    if (m_tray.isAvailable())
        window.hide();
    else
        window.window()->showMinimized();
}

void WindowBehaviour::onWindowClose()
{
    // True means the explanation is skipped, whatever the name suggests. A missing or unreadable
    // flag counts as false, so the dialog appears.
    bool showMinimized = false;
    try {
        showMinimized = m_app.openPreferences().getFlag(QLatin1String(PrefKey::showMinimized)).value_or(false);
    } catch (const std::exception&) {
        // Without the store the explanation is shown again.
    }
    if (showMinimized) {
        putOutOfSight();
        return;
    }
    // A further close request while the explanation is open changes nothing; the window waits for
    // a button.
    if (m_closeDialogShowing)
        return;
    m_closeDialogShowing = true;
    m_minimizeDialog = new MessageDialog(
        QStringLiteral("tray"), QLatin1String(TrayDialogs::minimizeTitle),
        m_app.platform().paths.assetPath(QStringLiteral("images/minimal.webp")),
        {QLatin1String(TrayDialogs::minimizeText)},
        {QLatin1String(TrayDialogs::neverShowAgain), QStringLiteral("OK")}, m_app.windowManager().window());
    // Button 0 is Never Show Again and 1 is OK, following the list above; changing that order
    // means changing this test.
    connect(m_minimizeDialog, &MessageDialog::buttonClicked, this, [this](int index) { closeMinimizeDialog(index == 0); });
    m_minimizeDialog->open();
}

void WindowBehaviour::closeMinimizeDialog(bool never)
{
    m_closeDialogShowing = false;
    if (m_minimizeDialog) {
        m_minimizeDialog->hide();
        // This runs inside the dialog's own signal, so deletion is left to the event loop; the
        // QPointer then turns null by itself.
        m_minimizeDialog->deleteLater();
    }
    if (never) {
        try {
            m_app.openPreferences().setFlag(QLatin1String(PrefKey::showMinimized), true);
        } catch (const std::exception&) {
        }
    }
    // Both buttons end here, and a failed write of the flag does not stop the window from going
    // away.
    putOutOfSight();
}

void WindowBehaviour::onTrayIconDown()
{
    revealWindow();
}

void WindowBehaviour::revealWindow()
{
    m_app.windowManager().reveal();
}

void WindowBehaviour::onTrayMenuItem(const QString& key)
{
    if (key == QLatin1String(showKey)) {
        revealWindow();
        return;
    }
    if (key != QLatin1String(exitKey))
        return;
    // Nobody signed in and nothing open over the sign-in page: nothing to lose.
    if (m_app.isTopPage(&m_app.signInPage()) && !QApplication::activeModalWidget()) {
        m_app.exitClient();
        return;
    }
    // Revealed before the flag is tested, so choosing Exit again while the question is open brings
    // the window and its dialog back into view.
    revealWindow();
    if (m_exitDialogShowing)
        return;
    m_exitDialogShowing = true;
    m_app.overlay().hideBusy();
    m_exitDialog = new MessageDialog(QStringLiteral("exit"), QLatin1String(TrayDialogs::exitTitle), QString(),
                                     {QLatin1String(TrayDialogs::exitText1), QLatin1String(TrayDialogs::exitText2)},
                                     {QStringLiteral("Cancel"), QStringLiteral("OK")}, m_app.windowManager().window());
    connect(m_exitDialog, &MessageDialog::buttonClicked, this, [this](int index) {
        if (index == 1) {
            m_app.exitClient();
            return;
        }
        // Only Cancel gets this far; clearing the flag lets the next Exit ask again with a new
        // dialog.
        m_exitDialogShowing = false;
        m_exitDialog->hide();
        m_exitDialog->deleteLater();
    });
    m_exitDialog->open();
}
