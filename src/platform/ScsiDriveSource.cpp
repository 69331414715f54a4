#include <atomic>

#include "platform/LinuxScsi.h"
#include "platform/ScsiBackend.h"

namespace {

std::atomic<ScsiDriveSource*> g_installedSource{nullptr};

}  // namespace

UsbHandle ScsiDriveSource::OpenDriveTellingWhy(const std::string& name, DriveOpenFailure& why) {
    UsbHandle drive = OpenDrive(name);
    if (!drive) {
        why = DriveOpenFailure{};
    }
    return drive;
}

ScsiDriveSource* SetScsiDriveSource(ScsiDriveSource* source) {
    return g_installedSource.exchange(source);
}

ScsiDriveSource& SystemScsiDriveSource() {
    // Never destroyed, like the other process-wide objects that may still be used while the program exits.
    static auto* system = new SysfsScsiDriveSource("/sys", "/dev");
    return *system;
}

ScsiDriveSource& CurrentScsiDriveSource() {
    if (ScsiDriveSource* installed = g_installedSource.load()) {
        return *installed;
    }
    return SystemScsiDriveSource();
}
