#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// "config.yaml": the planet directories, one YAML mapping with the single key "directories".
namespace DirectoryConfig {
inline constexpr char fileName[] = "config.yaml";

// The exact bytes the client writes for a list.
QByteArray format(const QStringList& directories);
// The list a file holds, each item in its text form; none when the file is not UTF-8, not
// YAML, not a mapping, has no "directories" or a "directories" that is not a sequence.
std::optional<QStringList> parse(const QByteArray& bytes);
// Reads the file; none when it is missing, unreadable or not as `parse` wants it.
std::optional<QStringList> load(const QString& path);
// Replaces the whole file through a temporary file in the same folder: a crash or a full disk
// leaves the old content. False when it could not be written.
bool save(const QString& path, const QStringList& directories);
} // namespace DirectoryConfig
