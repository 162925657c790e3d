#pragma once

#include "UpdateOffer.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;

// The offer of a new version over the main window. It closes only through its buttons: a click
// outside does nothing, and Escape is not a way out when the update is mandatory. Where the
// installer cannot run, it only tells of the version: Skip and Later, or OK when it is mandatory.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr char title[] = "Update available";
    static constexpr char installElsewhere[] = "Install it the way you installed this app.";
    static constexpr char installerRefused[] = "The installer could not be started: ";

    UpdateDialog(const UpdateAnnouncement& announcement, bool canInstall, QWidget* parent);

    // Escape: "Later" when the offer may wait, nothing when it may not.
    void reject() override;
    // The system would not start the installer: says so in its words, and lets the dialog
    // close, even when the update is mandatory, since nothing here can install it now.
    void showRefusal(const QString& reason);

signals:
    void skipClicked();
    void laterClicked();
    void updateNowClicked();

private:
    bool m_mayWait; // Escape and the window's close mean Later
    QLabel* m_refusal = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};
