#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;

// The main window as the client drives it: preparation, reveal, hide, and the close button,
// which only raises `closeRequested`.
class WindowManager : public QObject {
    Q_OBJECT
public:
    static constexpr QSize startSize{1024, 720};
    static constexpr QSize minimumSize{500, 400};

    explicit WindowManager(QWidget* window, QObject* parent = nullptr);

    QWidget* window() const { return m_window; }
    void interceptClose() { m_interceptClose = true; }
    // Leaves full screen, maximized and minimized states, sizes and centres the window's frame on
    // the primary screen's work area (smaller where it would not fit), sets its minimum size and
    // title; shows nothing.
    void prepare();
    // Prepares the window, then shows and focuses it.
    void prepareAndShow();
    // Shows the window (restored first if minimized) activated; focuses it or, when it already
    // has the focus, redraws it. A window never shown yet (a start that waits in the tray) is
    // prepared again first, so it comes up sized and centred on the screen of that moment.
    void reveal();
    void hide();
    bool isVisible() const;
    bool isMinimized() const;
    bool isFocused() const;
    // While the window is hidden: lets go of its image (the backing store); the next show draws
    // the window whole again. Shown, it does nothing.
    void releaseImage();

signals:
    void closeRequested();
    void focusGained();
    // The window is about to be shown by `reveal` or `prepareAndShow` (nothing of it drawn yet).
    void aboutToShow();
    // The window was hidden (not minimized), or shown again.
    void hidden();
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showActivated();
    void place();
    // The first show of a window placed before its frame was known: placed again as soon as the
    // window manager tells the frame, within a short while.
    void placeAgainOnceFramed();
    QMargins frameMargins() const;
    static constexpr int frameWaitMs = 3000;

    QWidget* m_window;
    bool m_interceptClose = false;
    bool m_everShown = false;
    QMargins m_placedWith;
    bool m_awaitingFrame = false;
    QElapsedTimer m_frameClock;
    QTimer m_frameWatch;
};
