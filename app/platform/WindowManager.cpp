#include "WindowManager.h"

#include "WindowFit.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
// On Wayland the compositor alone places windows and decides the focus: the client asks for
// neither, so nothing can be refused or warned about.
bool compositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

WindowManager::WindowManager(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    // A window manager frames the window after it is mapped and tells nothing the window hears:
    // the client keeps its place, and its frame grows around it. Looked at now and then, briefly.
    m_frameWatch.setInterval(50);
    connect(&m_frameWatch, &QTimer::timeout, this, &WindowManager::placeAgainOnceFramed);
    window->installEventFilter(this);
}

void WindowManager::prepare()
{
    if (m_window->isFullScreen() || m_window->isMaximized() || m_window->isMinimized())
        m_window->setWindowState(Qt::WindowNoState);
    m_window->setMinimumSize(minimumSize);
    m_window->setWindowTitle(QStringLiteral("Orvane"));
    if (compositorPlacesWindows()) {
        m_window->resize(startSize);
        return;
    }
    place();
}

QMargins WindowManager::frameMargins() const
{
    const QWindow* handle = m_window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void WindowManager::place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        m_window->resize(startSize);
        return;
    }
    // Windows knows the frame of a window as soon as it exists; an X11 window manager tells it
    // only once it has framed the shown window, and the window is placed again then.
    m_window->winId();
    m_placedWith = frameMargins();
    m_window->setGeometry(fitWindowFrame(screen->availableGeometry(), m_placedWith, startSize, minimumSize));
    m_awaitingFrame = true;
}

void WindowManager::placeAgainOnceFramed()
{
    if (!m_awaitingFrame || !m_frameClock.isValid())
        return;
    if (m_frameClock.hasExpired(frameWaitMs)) {
        m_awaitingFrame = false;
        m_frameWatch.stop();
        return;
    }
    const QMargins now = frameMargins();
    if (now == m_placedWith)
        return;
    m_awaitingFrame = false;
    m_frameWatch.stop();
    if (m_window->isMaximized() || m_window->isMinimized() || m_window->isFullScreen())
        return;
    const QScreen* screen = m_window->screen();
    if (!screen)
        return;
    m_placedWith = now;
    m_window->setGeometry(fitWindowFrame(screen->availableGeometry(), now, startSize, minimumSize));
}

void WindowManager::prepareAndShow()
{
    prepare();
    showActivated();
    m_window->setFocus();
    m_window->update();
}

void WindowManager::showActivated()
{
    if (!m_window->isVisible())
        emit aboutToShow();
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    if (!compositorPlacesWindows())
        m_window->activateWindow();
}

void WindowManager::reveal()
{
    if (!m_everShown) {
        prepareAndShow();
        return;
    }
    if (!m_window->isVisible() || m_window->isMinimized())
        showActivated();
    if (m_window->isActiveWindow()) {
        m_window->update();
    } else {
        m_window->raise();
        if (!compositorPlacesWindows())
            m_window->activateWindow();
    }
}

void WindowManager::hide()
{
    m_window->hide();
}

bool WindowManager::isVisible() const
{
    return m_window->isVisible();
}

bool WindowManager::isMinimized() const
{
    return m_window->isMinimized();
}

bool WindowManager::isFocused() const
{
    return m_window->isActiveWindow();
}

void WindowManager::releaseImage()
{
    if (m_window->isVisible())
        return;
    QBackingStore* store = m_window->backingStore();
    if (!store || store->size().width() * store->size().height() <= 1)
        return;
    // Down to a single pixel: a show marks the whole window dirty, and the paint that follows
    // finds the store smaller than the window, sizes it again and draws every widget into it.
    store->resize(QSize(1, 1));
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        // A minimized window is still visible: only a real hide counts.
        if (event->type() == QEvent::Hide && !m_window->isVisible())
            emit hidden();
        if (event->type() == QEvent::Show) {
            if (!m_everShown && m_awaitingFrame) {
                m_frameClock.start();
                m_frameWatch.start();
            }
            m_everShown = true;
            emit shown();
        }
        if (event->type() == QEvent::Close && m_interceptClose) {
            event->ignore();
            emit closeRequested();
            return true;
        }
        if (event->type() == QEvent::WindowActivate)
            emit focusGained();
    }
    return QObject::eventFilter(watched, event);
}
