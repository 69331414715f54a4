// Host time of a whole-database backup and restore divided by the wire time of the packets they must move,
// against the simulated module paced at 115200 baud (10 bits a byte, both directions). The pauses the
// protocol asks for (the data phase of each template download) count as wire time. 1.00 means the host
// adds nothing to what the line itself takes; the backup file is written and read inside the host time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "store/ModuleBackup.h"
#include "store/ModuleRestore.h"

namespace {

constexpr int kTemplates = 500;
constexpr int kFingers = 20;
constexpr int kBaudIndex = 4;  // 115200
constexpr long kFixed = 26;
constexpr long kOverhead = 10;
constexpr long kResultOnly = kOverhead + 2;

// A command and its response.
constexpr long kExchange = 2 * kFixed;
// A response data packet carrying values after its result code.
long DataBack(long values) {
    return kResultOnly + values;
}

// LoadTemplate, then UpTemplate with the template.
constexpr long kReadTemplate = kExchange + kExchange + kResultOnly + TEMPLATE_SIZE;
// DownTemplate with the buffer and the template, answered by a data packet; then StoreTemplate.
constexpr long kWriteTemplate = kExchange + kOverhead + 2 + TEMPLATE_SIZE + kResultOnly + kExchange;

double WireMs(long bytes, double pauseMs, uint32_t baud) {
    return bytes * 10.0 * 1000.0 / baud + pauseMs;
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Fill(SimModule& module) {
    SimTemplate fingers[kFingers];
    for (int f = 0; f < kFingers; ++f) {
        if (!module.EnrollFinger(1, static_cast<uint32_t>(f + 1)) || !module.GetTemplate(1, fingers[f])) {
            return false;
        }
    }
    for (int id = 1; id <= kTemplates; ++id) {
        if (!module.SetTemplate(id, fingers[id % kFingers])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    const uint32_t baud = BaudRateTable[kBaudIndex];
    SimModule source;
    SimModule target;
    source.SetParam(PARAM_BAUDRATE, kBaudIndex + 1);
    target.SetParam(PARAM_BAUDRATE, kBaudIndex + 1);
    SimSerialEndpoint sourceLine(source);
    SimSerialEndpoint targetLine(target);
    SimSerialOptions options;
    options.pace = true;
    if (!Fill(source) || sourceLine.Start(options) != 0 || targetLine.Start(options) != 0) {
        std::fprintf(stderr, "backup_ratio: cannot set up the simulated modules\n");
        return 1;
    }
    char folder[] = "/tmp/whorlix-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 1;
    }
    const std::string path = std::string(folder) + "/module.fpdb";

    CCommunication link;
    link.m_nFpCount = kTemplates;
    if (link.OpenConnection(COMM_MODE_SERIAL, sourceLine.DevicePath(), kBaudIndex, 0, source.DeviceId()) !=
        OPEN_OK) {
        return 1;
    }
    // The module's description, the ID list, then every template.
    const long infoBytes = kExchange + DataBack(MODULE_SN_SIZE) + kExchange +
                           DataBack(static_cast<long>(source.DeviceInfo().size()) + 1) + 5 * kExchange;
    const long listBytes = kExchange + DataBack(SIM_ENROLLED_BITMAP_SIZE);
    auto start = Clock::now();
    const BackupRun run = BackUpModuleToFile(link, path, {kTemplates, BackupEdition::Current}, {});
    const double backupMs = Since(start);
    link.CloseConnection();
    if (run.status != BackupRunStatus::Done || run.backup.templates.size() != kTemplates) {
        std::fprintf(stderr, "backup_ratio: the backup failed\n");
        return 1;
    }
    const double backupWire = WireMs(infoBytes + listBytes + kTemplates * kReadTemplate, 0, baud);

    if (link.OpenConnection(COMM_MODE_SERIAL, targetLine.DevicePath(), kBaudIndex, 0, target.DeviceId()) !=
        OPEN_OK) {
        return 1;
    }
    RestoreOptions restore;
    restore.capacity = kTemplates;
    start = Clock::now();
    const RestoreReport report = RestoreBackupFile(link, path, restore, {});
    const double restoreMs = Since(start);
    link.CloseConnection();
    if (report.status != RestoreStatus::Done) {
        std::fprintf(stderr, "backup_ratio: the restore failed\n");
        return 1;
    }
    // The ID list, the duplication check read, off and back on, every template written and read back.
    const double restoreWire =
        WireMs(listBytes + 3 * kExchange + kTemplates * (kWriteTemplate + kReadTemplate),
               kTemplates * double{DATA_PHASE_PAUSE_MS}, baud);

    std::remove(path.c_str());
    ::rmdir(folder);
    std::printf("backup_ratio_%u: %.3f\n", baud, backupMs / backupWire);
    std::printf("restore_ratio_%u: %.3f\n", baud, restoreMs / restoreWire);
    return 0;
}
