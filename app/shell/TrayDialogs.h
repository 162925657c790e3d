#pragma once

#include <QDialog>
#include <QStringList>

// A modal message over the window: an icon and a title, an optional picture, paragraphs, and
// buttons in order. Only its buttons close it: a click outside, Escape and the window's own
// close do nothing.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(const QString& icon, const QString& title, const QString& picturePath,
                  const QStringList& paragraphs, const QStringList& buttons, QWidget* parent);
    void reject() override {}

signals:
    // The position of the button in the list given.
    void buttonClicked(int index);
};

namespace TrayDialogs {
inline constexpr char minimizeTitle[] = "This app will be minimized to the system tray.";
inline constexpr char minimizeText[] = "Click the icon in the tray to restore the main window.";
inline constexpr char neverShowAgain[] = "Never Show Again";
inline constexpr char exitTitle[] = "Exit Application?";
inline constexpr char exitText1[] = "You won't get any crystals while the planets are offline.";
inline constexpr char exitText2[] = "All the tasks will be terminated.";
} // namespace TrayDialogs
