#pragma once
#include <string>

#include "platform/ScsiBackend.h"

// One drive of a source, so that USB discovery on a link finds that drive's module alone.
class SingleDriveSource : public ScsiDriveSource {
public:
    SingleDriveSource(ScsiDriveSource& source, std::string name);
    std::vector<std::string> ListDrives() override { return {m_name}; }
    UsbHandle OpenDrive(const std::string& name) override { return m_source.OpenDrive(name); }

private:
    ScsiDriveSource& m_source;
    std::string m_name;
};
