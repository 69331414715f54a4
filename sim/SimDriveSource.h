#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ScsiBackend.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"

// What a simulated drive is.
enum class SimDriveKind {
    Module,          // the module's drive: a SimModule answers the vendor commands
    RejectsVendor,   // an ordinary removable disk: every vendor command ends with CHECK CONDITION
    AnswersNonzero,  // a module that answers every command with a nonzero result (SimDrive::result)
    Unplugged,       // opens, then every request fails as on a drive that was pulled out
    CannotOpen,      // listed, but opening fails, as for a drive without permission (EACCES)
    FixedDisk,       // neither removable nor a CD-ROM drive: never listed, left out as "not removable"
};

struct SimDrive {
    std::string name;
    SimDriveKind kind = SimDriveKind::Module;
    // The module behind a Module or AnswersNonzero drive; it must outlive the handles opened on it. Null
    // uses the source's own module.
    SimModule* module = nullptr;
    uint16_t result = ERR_INVALID_PARAM;  // AnswersNonzero
};

// A drive source of simulated drives for USB discovery, listed in the order they were added. It records
// which drives were opened and which handles were closed again; the record outlives the source, so a handle
// kept after the source is gone is still safe to drop. Every method is safe to call from any thread.
//
//   SimModule module;
//   SimDriveSource drives({{"sdb", SimDriveKind::RejectsVendor}, {"sdc", SimDriveKind::Module, &module}});
//   ScsiDriveSource* previous = SetScsiDriveSource(&drives);
//   ... UsbFindDevice(handle, module.DeviceId()) ...
//   SetScsiDriveSource(previous);
//
// Every handle it opens is a SimScsiBackend, so a test can reach its knobs with dynamic_cast.
class SimDriveSource : public ScsiDriveSource {
public:
    SimDriveSource() = default;
    explicit SimDriveSource(std::vector<SimDrive> drives);

    void AddDrive(SimDrive drive);
    void AddModuleDrive(std::string name, SimModule& module);
    // The module of drives added without one; made on first use.
    SimModule& OwnModule();

    std::vector<std::string> ListDrives() override;
    UsbHandle OpenDrive(const std::string& name) override;
    UsbHandle OpenDriveTellingWhy(const std::string& name, DriveOpenFailure& why) override;
    std::vector<DriveLeftOut> LeftOutDrives() override;

    // Names of the drives opened, and of those whose handles have been closed, in order.
    std::vector<std::string> OpenedDrives() const;
    std::vector<std::string> ClosedDrives() const;

    struct Record {
        std::mutex mutex;
        std::vector<std::string> opened;
        std::vector<std::string> closed;
    };

private:
    std::shared_ptr<SimModule> OwnModuleLocked();

    mutable std::mutex m_mutex;
    std::vector<SimDrive> m_drives;
    std::shared_ptr<SimModule> m_ownModule;
    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};
