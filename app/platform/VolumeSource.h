#pragma once

#include "VolumeInfo.h"

#include <QCoroTask>
#include <stdexcept>

struct VolumeQueryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The disk-space query. Lists every mounted volume, longest root first; fails with
// VolumeQueryError when the system cannot be asked.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    virtual QCoro::Task<VolumeList> queryVolumes() = 0;
    virtual Qt::CaseSensitivity pathCaseSensitivity() const = 0;
    // The path as the file system reaches it (Linux: symbolic links resolved, also above a part
    // that does not exist yet), so that a folder is judged by the volume that holds it.
    virtual QString resolvedPath(const QString& path) const { return path; }

    std::optional<VolumeInfo> volumeOf(const QString& path, const VolumeList& volumes) const
    {
        return ::volumeOf(resolvedPath(path), volumes, pathCaseSensitivity());
    }
};
