#pragma once

#include "VolumeSource.h"

class VolumeSourceLinux final : public VolumeSource {
public:
    QCoro::Task<VolumeList> queryVolumes() override;
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseSensitive; }
};
