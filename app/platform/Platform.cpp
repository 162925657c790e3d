/*
 * Defines the special members where the facility types are complete, as destroying their
 * unique_ptr members requires.
 */
#include "Platform.h"

#include "FolderPicker.h"
#include "KeySealer.h"
#include "LaunchAtStartup.h"
#include "SleepBlock.h"
#include "SystemCommands.h"
#include "Tray.h"
#include "UrlLauncher.h"
#include "VolumeSource.h"
#include "WorkingSet.h"

Platform::Platform() = default;
Platform::Platform(Platform&&) noexcept = default;
Platform::~Platform() = default;
