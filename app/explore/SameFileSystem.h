#pragma once

#include "platform/VolumeInfo.h"

// Whether two volumes of one query are the same file system: the one place that says which
// runs compete for the same free space. Today a volume is known by its root.
inline bool sameFileSystem(const VolumeInfo& a, const VolumeInfo& b)
{
    return a.root == b.root;
}
