#pragma once

#include "ui/StyleSheetRelease.h"

#include <QObject>
#include <QTimer>

class WindowManager;
class WorkingSet;

// Keeps the client light while it waits in the tray. Once the window is hidden, what only a
// shown window needs (its image, the cached pictures of the style and icons, the style sheet and
// what Qt keeps per widget for it) is let go and the working set is trimmed; all of it is drawn
// again when the window is next shown. After each
// piece of background work (a poll, a news check) the free heap goes back to the system, and
// while the window is hidden the working set is trimmed again. The end of the signed-in start
// trims it too: most of what the start touched (libraries setting themselves up, the sign-in,
// the first TLS handshake) is not needed again, and what the shown window needs comes back
// with its next paint.
class FootprintKeeper : public QObject {
    Q_OBJECT
public:
    // How long after the window hides the release waits, so that what the hide set off has run.
    static constexpr int settleMs = 1000;

    // Without a working set nothing is handed back (only the window's image is let go).
    FootprintKeeper(WindowManager& window, WorkingSet* workingSet, QObject* parent = nullptr);

    void workDone();
    void startDone();
    bool styleSheetReleased() const { return m_styleSheet.isReleased(); }

private:
    void releaseHidden();

    WindowManager& m_window;
    WorkingSet* m_workingSet;
    QTimer m_settle;
    StyleSheetRelease m_styleSheet;
};
