#include "FootprintKeeper.h"

#include "platform/WindowManager.h"
#include "platform/WorkingSet.h"

#include <QPixmapCache>

FootprintKeeper::FootprintKeeper(WindowManager& window, WorkingSet* workingSet, QObject* parent)
    : QObject(parent), m_window(window), m_workingSet(workingSet)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &FootprintKeeper::releaseHidden);
    connect(&window, &WindowManager::hidden, &m_settle, qOverload<>(&QTimer::start));
    connect(&window, &WindowManager::shown, &m_settle, &QTimer::stop);
    connect(&window, &WindowManager::aboutToShow, &m_styleSheet, &StyleSheetRelease::restore);
}

void FootprintKeeper::releaseHidden()
{
    if (m_window.isVisible())
        return;
    m_window.releaseImage();
    m_styleSheet.release();
    QPixmapCache::clear();
    if (m_workingSet)
        m_workingSet->trim();
}

void FootprintKeeper::startDone()
{
    if (m_workingSet)
        m_workingSet->trim();
}

void FootprintKeeper::workDone()
{
    // Hidden, the work has brought pages back that the tray does not need.
    const bool hidden = !m_window.isVisible() && !m_settle.isActive();
    if (hidden)
        m_styleSheet.release(); // again, where a dialog or the tray's menu brought it back
    if (!m_workingSet)
        return;
    if (hidden)
        m_workingSet->trim();
    else
        m_workingSet->releaseFreeHeap();
}
