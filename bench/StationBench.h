// What the station's benchmarks share: the plan they run, the site's backup it restores, and simulated
// modules served on pseudo-terminals at 115200 with fingers that land by themselves.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "station/Plan.h"
#include "station/RecordStore.h"
#include "station/RunEvents.h"
#include "store/ModuleBackup.h"

namespace station_bench {

constexpr uint32_t kBaud = 115200;
constexpr int kBaudIndex = 4;  // 115200 in the rate table
constexpr int kSiteTemplates = 50;
constexpr int kCapacity = 3000;

// A module whose finger lands 20 ms after its sensor goes on and is lifted by each capture, as an operator's.
inline void PrepareModule(SimModule& module) {
    module.SetParam(PARAM_BAUDRATE, kBaudIndex + 1);
    SimAutoPress press;
    press.afterSensorOnMs = 20;
    press.liftOnCapture = true;
    module.SetAutoPress(press);
}

// A backup of a site's 50 templates, read from a simulated module as whorlix-cli backup would; false when
// the backup failed.
inline bool WriteSiteBackup(const std::string& path) {
    SimModule site;
    PrepareModule(site);
    for (int id = 1; id <= kSiteTemplates; ++id) {
        site.EnrollFinger(id, static_cast<uint32_t>(100 + id));
    }
    SimSerialEndpoint endpoint(site);
    CCommunication link;
    if (endpoint.Start() != 0 || link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(), kBaudIndex, 0,
                                                     site.DeviceId()) != OPEN_OK) {
        return false;
    }
    const BackupRun run =
        BackUpModuleToFile(link, path, {kCapacity, BackupEdition::Current}, BackupProgress{});
    link.CloseConnection();
    return run.status == BackupRunStatus::Done;
}

// Parameters, serial number, a finger image, enroll-verify-delete and the site's templates restored.
inline Plan BenchPlan(const std::string& backupPath, uint8_t deviceId) {
    Plan plan;
    plan.name = "bench";
    plan.sha256 = std::string(64, '0');
    plan.link.baud = kBaud;
    plan.link.deviceId = deviceId;
    PlanStep params;
    params.kind = StepKind::Parameters;
    params.parameters = {{"security-level", 4}};
    PlanStep serial;
    serial.kind = StepKind::SerialNumber;
    serial.serialNumber.pattern = "B-{counter:06}";
    PlanStep image;
    image.kind = StepKind::Image;
    image.image.meanGrey = {1, 254};
    image.image.greySpread = {1, std::nullopt};
    image.image.coverage = {0.05, 1};
    PlanStep smoke;
    smoke.kind = StepKind::Smoke;
    smoke.smoke.id = 2999;
    PlanStep restore;
    restore.kind = StepKind::Restore;
    restore.restore.file = backupPath;
    plan.steps = {params, serial, image, smoke, restore};
    return plan;
}

// Events nobody watches.
class NoEvents : public RunEvents {
public:
    void OnEvent(const RunEvent&) override {}
};

// Keeps no record: serial numbers from a counter in memory. The run without records, to set the cost of
// keeping them against.
class NoRecords : public RecordStore {
public:
    StoreResult Save(const RunRecord&) override { return {}; }
    SerialDraw DrawSerial(const std::string&, int64_t first) override {
        SerialDraw draw;
        draw.value = first + m_next++;
        return draw;
    }
    std::vector<RunRecord> Runs(int64_t, int64_t, std::string*) override { return {}; }
    std::string Where() const override { return "nowhere"; }

private:
    std::atomic<int64_t> m_next{0};
};

// A fresh folder in the temporary folder, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace station_bench
