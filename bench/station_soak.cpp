// A station's shift in a few minutes: 8 simulated modules (unpaced) under a looping station with records in
// SQLite, each module taken away when its run is kept and the next one laid on its port, 2,000 runs in all.
//   station_soak_rss_growth_mb      resident memory after the last run over that after the first 100
//   station_soak_fd_growth          open file descriptors, the same way
//   station_soak_records_kept_once  runs whose record the store holds exactly once, of the runs made
// Both measures are taken with every port waiting for its next module, so that no link is open.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StationBench.h"
#include "platform/StopEvent.h"
#include "station/RunEventJson.h"
#include "station/SqliteRecordStore.h"
#include "station/Station.h"

namespace {

using namespace station_bench;

constexpr int kPorts = 8;
constexpr int kFirstRuns = 100;
constexpr int kAllRuns = 2000;
constexpr uint32_t kCaptureMs = 5;

// Resident memory of this process in kB, from /proc.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

int OpenDescriptors() {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// The modules of the shift and the operator who lays them on the ports: a module is taken away once its
// run's record is kept, and the next one laid when the station says it waits, as long as the operator has
// modules left to lay. Also renders every event as the station's JSON output does, and drops it.
class Shift : public RunEvents {
public:
    explicit Shift(const std::string& folder) {
        for (int i = 0; i < kPorts; ++i) {
            Port& port = m_ports[i];
            PrepareModule(port.module);
            port.module.SetCaptureTime(kCaptureMs);
            port.path = folder + "/port" + std::to_string(i);
            m_byPath[port.path] = i;
        }
    }
    ~Shift() override {
        for (Port& port : m_ports) {
            port.endpoint.reset();
        }
    }

    const std::string& Path(int i) const { return m_ports[i].path; }
    uint8_t DeviceId() const { return m_ports[0].module.DeviceId(); }

    // Lets modules be laid until `runs` have been laid in all, and lays one on every port that waits.
    bool Allow(int runs) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed = runs;
        for (Port& port : m_ports) {
            if (port.waiting && !Lay(port)) {
                return false;
            }
        }
        return true;
    }

    // Waits until `runs` records are kept and every port waits for a module; false after ten minutes.
    bool AwaitQuiet(int runs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(10), [&] {
            if (m_kept < runs) {
                return false;
            }
            for (const Port& port : m_ports) {
                if (!port.waiting) {
                    return false;
                }
            }
            return true;
        });
    }

    void OnEvent(const RunEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& artifact : RunEventArtifacts(event, m_sequence, 0)) {
            m_rendered += artifact.dump().size();
        }
        const auto found = m_byPath.find(event.port);
        if (found == m_byPath.end()) {
            return;
        }
        Port& port = m_ports[found->second];
        switch (event.kind) {
            case RunEventKind::RunStart:
                port.waiting = false;
                break;
            case RunEventKind::RunEnd:
                m_notPassed += event.run->outcome == RunOutcome::Pass ? 0 : 1;
                break;
            case RunEventKind::RecordKept:
            case RunEventKind::RecordWaiting:
            case RunEventKind::RecordFailed:
                m_notKept += event.kind == RunEventKind::RecordKept ? 0 : 1;
                ++m_kept;
                port.endpoint.reset();  // taken away: the port's link is gone
                break;
            case RunEventKind::Waiting:
                // Told once the link is closed and no module answers.
                port.waiting = true;
                Lay(port);
                m_changed.notify_all();
                break;
            default:
                break;
        }
    }

    int NotPassed() const { return m_notPassed; }
    int NotKept() const { return m_notKept; }

private:
    struct Port {
        SimModule module;
        std::unique_ptr<SimSerialEndpoint> endpoint;
        std::string path;
        bool waiting = true;  // no module on the port, and the station's link to it closed
    };

    // Lays the port's next module, when the operator has one left; false when it cannot be served.
    bool Lay(Port& port) {
        if (port.endpoint != nullptr || m_laid >= m_allowed) {
            return true;
        }
        // The next module: the simulated one again, without the history of commands the last one kept.
        port.module.ClearReceivedCommands();
        port.endpoint = std::make_unique<SimSerialEndpoint>(port.module);
        SimSerialOptions options;
        options.linkPath = port.path;
        if (port.endpoint->Start(options) != 0) {
            port.endpoint.reset();
            return false;
        }
        ++m_laid;
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Port m_ports[kPorts];
    std::map<std::string, int> m_byPath;
    int m_allowed = 0;
    int m_laid = 0;
    int m_kept = 0;
    int m_notPassed = 0;
    int m_notKept = 0;
    int64_t m_sequence = 0;
    size_t m_rendered = 0;
};

}  // namespace

int main() {
    const TempFolder folder("whorlix-bench-soak");
    const std::string backup = folder / "site.fpdb";
    if (!WriteSiteBackup(backup)) {
        std::fprintf(stderr, "station_soak: cannot write the site's backup\n");
        return 1;
    }
    std::string error;
    const std::unique_ptr<RecordStore> records = OpenSqliteRecordStore(folder / "records.sqlite", &error);
    if (records == nullptr) {
        std::fprintf(stderr, "station_soak: %s\n", error.c_str());
        return 1;
    }
    Shift shift(folder / "");
    const Plan plan = BenchPlan(backup, shift.DeviceId());
    const StopEvent stop;
    StationOptions options;
    for (int i = 0; i < kPorts; ++i) {
        options.ports.push_back({shift.Path(i), false});
    }
    options.plan = &plan;
    options.loop = true;
    options.setup.station = "soak";
    options.records = records.get();
    options.events = &shift;
    options.stopFd = stop.Fd();
    options.retryMs = 2;

    if (!shift.Allow(kFirstRuns)) {
        std::fprintf(stderr, "station_soak: cannot start the simulated modules\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::thread station([&options] { RunStation(options); });
    bool ok = shift.AwaitQuiet(kFirstRuns);
    const long firstKb = ResidentKb();
    const int firstFds = OpenDescriptors();
    std::fprintf(stderr, "station_soak: %ld kB after %d runs\n", firstKb, kFirstRuns);
    // On to the last run, a pause on the way every 500 runs to show how memory went.
    for (int runs = 500; ok && runs <= kAllRuns; runs += 500) {
        ok = shift.Allow(runs) && shift.AwaitQuiet(runs);
        std::fprintf(stderr, "station_soak: %ld kB after %d runs\n", ResidentKb(), runs);
    }
    const long lastKb = ResidentKb();
    const int lastFds = OpenDescriptors();
    stop.Raise();
    station.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "station_soak: the runs did not all end within ten minutes\n");
        return 1;
    }

    const std::vector<RunRecord> kept = records->Runs(0, INT64_MAX, &error);
    std::set<std::string> ids;
    for (const RunRecord& run : kept) {
        ids.insert(run.id);
    }
    const int keptOnce = kept.size() == ids.size() ? static_cast<int>(ids.size()) : 0;
    std::fprintf(stderr, "station_soak: %d runs in %.1f s, %d not passed, %d not kept\n", kAllRuns, seconds,
                 shift.NotPassed(), shift.NotKept());
    std::printf("station_soak_rss_growth_mb: %.2f MB\n", static_cast<double>(lastKb - firstKb) / 1024.0);
    std::printf("station_soak_fd_growth: %d\n", lastFds - firstFds);
    std::printf("station_soak_records_kept_once: %d of %d\n", keptOnce, kAllRuns);
    return keptOnce == kAllRuns && shift.NotPassed() == 0 ? 0 : 1;
}
