#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// SHA-1 of a whole file as lowercase hexadecimal, read in chunks so a large installer never sits
// in memory. Empty when the file cannot be read. Blocks: call it off the UI thread.
std::optional<QString> sha1OfFile(const QString& path);

// The same on a worker thread; the UI thread goes on while the file is read.
QCoro::Task<std::optional<QString>> sha1OfFileInBackground(const QString& path);
