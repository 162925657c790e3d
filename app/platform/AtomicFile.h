#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

// Replaces a file's whole content through a temporary file in the same folder, renamed into
// place only when every byte was written: a crash, a full disk or a file size limit leaves the
// old content. False when the new content could not be put in place.
bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Makes `path` and any missing parents; a folder this call creates is for the user alone
// (rwx------ where the system has such modes). False when the folder does not exist afterwards.
bool makePrivateFolder(const QString& path);
