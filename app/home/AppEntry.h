#pragma once

#include <QtGlobal>

#include <QStringList>
class QWidget;

#if defined(ORVANE_APP_LIBRARY)
#define ORVANE_APP_EXPORT Q_DECL_EXPORT
#else
#define ORVANE_APP_EXPORT Q_DECL_IMPORT
#endif

// The entry point the host calls once its application object and hidden main window exist.
// It returns `keepRunning` when the host should run the event loop, otherwise the exit code
// with which the process ends at once.
inline constexpr int keepRunning = -1;
inline constexpr char appEntryName[] = "orvaneAppMain";
using AppEntry = int (*)(QWidget* window, const QStringList* arguments);
