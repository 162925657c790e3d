#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>

// Runs the event loop until `done` holds or the time is up; returns whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// The build's staged installation: <stage>/orvane, <stage>/data/...
QString stagePath(const QString& relative = {});

// Runs a coroutine to completion on the event loop.
template <typename T> T runTask(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
