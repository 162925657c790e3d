#include "StyleSheetRelease.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

// Where no notification area speaks D-Bus, Qt's tray icon on X11 is a small window of its own,
// shown for as long as the icon is; it draws only the icon, and the sheet does not style it.
bool isTrayIcon(const QObject* window)
{
    return window->inherits("QSystemTrayIconSys");
}

} // namespace

StyleSheetRelease::StyleSheetRelease(QObject* parent) : QObject(parent) {}

StyleSheetRelease::~StyleSheetRelease()
{
    restore();
}

void StyleSheetRelease::release()
{
    if (isReleased() || qApp->styleSheet().isEmpty())
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows)
        if (window->isVisible() && !isTrayIcon(window))
            return;
    m_sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    // Any window about to show, or widget about to be polished, brings the sheet back first.
    // Watching every event costs a comparison each, and only while nothing is shown, when hardly
    // any come.
    qApp->installEventFilter(this);
}

void StyleSheetRelease::restore()
{
    if (!isReleased())
        return;
    qApp->removeEventFilter(this);
    const QString sheet = std::exchange(m_sheet, QString());
    qApp->setStyleSheet(sheet);
}

bool StyleSheetRelease::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType() || isTrayIcon(watched))
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Polish) {
        // A widget polished for the first time (a dialog made in the tray, a row added to a
        // hidden page) gets the sheet before the style sees it: some widgets keep what they
        // measured with the style they were first polished with.
        restore();
    } else if (event->type() == QEvent::Show && widget->isWindow()) {
        // A window's show event comes after its children's and before it is mapped and drawn:
        // polished again now, it is laid out again and draws its first picture with the sheet.
        // A window that sized itself to its contents for this show did so with the plain style,
        // and does so again.
        restore();
        if (!widget->testAttribute(Qt::WA_Resized)) {
            widget->adjustSize();
            widget->setAttribute(Qt::WA_Resized, false); // still sized by its contents, as before
        }
    }
    return false;
}
