#pragma once

#include <QString>

// Linux: makes sure `path` is a folder of this user's alone to fill, at a place that other local
// accounts may write to as well (the root of a shared volume). Made, for this user only, when
// missing (one level: its parent exists). An entry there that is a symbolic link, no folder,
// another account's, or writable by everyone is refused: any of them could have been planted to
// send this user's files elsewhere. Links are never followed.
bool prepareOwnFolder(const QString& path);
