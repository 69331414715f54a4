/*
 * Serves simulated drives to USB discovery. Drives are kept in m_drives under m_mutex, and a drive
 * with no module uses the source's own SimModule, made on first use. OpenDrive finds a drive by
 * name and wraps its module in a SimDriveHandle, setting the handle's failure mode from the
 * drive's kind. Each handle writes its name into the shared Record when opened and again when
 * destroyed. It holds that record, and the own module when it uses it, through shared_ptr, so both
 * live as long as the handle.
 */
#include "sim/SimDriveSource.h"

#include <algorithm>
#include <cerrno>

namespace {

// A drive handle that notes its closing in the source's record.
class SimDriveHandle final : public SimScsiBackend {
public:
    SimDriveHandle(SimModule& module, std::shared_ptr<SimModule> keepAlive,
                   std::shared_ptr<SimDriveSource::Record> record, std::string name)
        : SimScsiBackend(module),
          m_keepAlive(std::move(keepAlive)),
          m_record(std::move(record)),
          m_name(std::move(name)) {
        // The record has its own mutex, separate from the source's, so handles can note themselves
        // without the source.
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->opened.push_back(m_name);
    }
    ~SimDriveHandle() override {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->closed.push_back(m_name);
    }

private:
    // Set only for drives on the source's own module; a module named in SimDrive is not owned
    // here.
    std::shared_ptr<SimModule> m_keepAlive;
    std::shared_ptr<SimDriveSource::Record> m_record;
    std::string m_name;
};

}  // namespace

SimDriveSource::SimDriveSource(std::vector<SimDrive> drives) : m_drives(std::move(drives)) {}

// A name that is already present is added again, but OpenDrive finds only the first drive with
// that name.
void SimDriveSource::AddDrive(SimDrive drive) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drives.push_back(std::move(drive));
}

void SimDriveSource::AddModuleDrive(std::string name, SimModule& module) {
    AddDrive({std::move(name), SimDriveKind::Module, &module});
}

// The caller must hold m_mutex.
std::shared_ptr<SimModule> SimDriveSource::OwnModuleLocked() {
    if (!m_ownModule) {
        m_ownModule = std::make_shared<SimModule>();
    }
    return m_ownModule;
}

SimModule& SimDriveSource::OwnModule() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The reference stays valid while the source holds m_ownModule.
    return *OwnModuleLocked();
}

std::vector<std::string> SimDriveSource::ListDrives() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const SimDrive& drive : m_drives) {
        // CannotOpen drives are listed even though opening them fails; FixedDisk drives are
        // reported by LeftOutDrives instead.
        if (drive.kind != SimDriveKind::FixedDisk) {
            names.push_back(drive.name);
        }
    }
    return names;
}

UsbHandle SimDriveSource::OpenDrive(const std::string& name) {
    // The lock is held for the whole open, so the own module is made at most once.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto drive =
        std::find_if(m_drives.begin(), m_drives.end(), [&](const SimDrive& d) { return d.name == name; });
    if (drive == m_drives.end() || drive->kind == SimDriveKind::CannotOpen) {
        return nullptr;
    }
    std::shared_ptr<SimModule> keepAlive;
    SimModule* module = drive->module;
    if (module == nullptr) {
        keepAlive = OwnModuleLocked();
        module = keepAlive.get();
    }
    auto handle = std::make_unique<SimDriveHandle>(*module, std::move(keepAlive), m_record, name);
    // The failure modes are set after construction, so the opening is still noted in the record.
    switch (drive->kind) {
        case SimDriveKind::RejectsVendor:
            handle->SetRejectStatus(SIM_SCSI_CHECK_CONDITION);
            break;
        case SimDriveKind::AnswersNonzero:
            handle->SetForcedResult(drive->result);
            break;
        case SimDriveKind::Unplugged:
            handle->UnplugAfter(0);
            break;
        default:
            break;
    }
    return handle;
}

UsbHandle SimDriveSource::OpenDriveTellingWhy(const std::string& name, DriveOpenFailure& why) {
    UsbHandle drive = OpenDrive(name);
    if (!drive) {
        // Any failure, an unknown name included, is reported as CannotOpen with EACCES and no
        // text.
        why = {DriveOpenFailure::CannotOpen, "", EACCES};
    }
    return drive;
}

std::vector<DriveLeftOut> SimDriveSource::LeftOutDrives() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DriveLeftOut> left;
    for (const SimDrive& drive : m_drives) {
        // Only FixedDisk drives are left out, each with the same reason.
        if (drive.kind == SimDriveKind::FixedDisk) {
            left.push_back({drive.name, "not removable"});
        }
    }
    return left;
}

std::vector<std::string> SimDriveSource::OpenedDrives() const {
    // Returns copies taken under the record's mutex, so handles closing meanwhile do not change
    // the returned list.
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->opened;
}

std::vector<std::string> SimDriveSource::ClosedDrives() const {
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->closed;
}
