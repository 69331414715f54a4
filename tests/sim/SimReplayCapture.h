#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/CaptureObserver.h"
#include "protocol/LinkObservers.h"
#include "protocol/PacketFormat.h"
#include "protocol/Pcapng.h"

// Captures for the replay tests, made as the capture writer makes them (CaptureRecordOf): every packet a link
// sends or receives becomes a record, the packets it passed over marked by their comment.
namespace replaytest {

class CaptureRecorder : public LinkObserver {
public:
    void OnLinkEvent(const LinkEvent& event) override {
        CaptureRecord record;
        if (CaptureRecordOf(event, CaptureTransport::Serial, record)) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            records.push_back(std::move(record));
        }
    }

    // The line was hung up, noted after what the link saw so far.
    void AddHangUp(uint64_t timeUs) {
        CaptureRecord record;
        record.timeUs = timeUs;
        record.kind = CaptureRecordKind::Event;
        record.event = CAPTURE_EVENT_HANG_UP;
        record.comment = "the line was hung up";
        const std::lock_guard<std::mutex> lock(m_mutex);
        records.push_back(std::move(record));
    }

    std::vector<CaptureRecord> records;

private:
    std::mutex m_mutex;
};

inline CaptureInterface SimulatorInterface() {
    return {"Simulator", "whorlix serial 115200 baud, device ID 1", 115200};
}

inline std::vector<uint8_t> CaptureBytes(const std::vector<CaptureRecord>& records) {
    std::vector<uint8_t> bytes = PcapngSectionHeader("Whorlix test");
    const std::vector<uint8_t> interface = PcapngInterfaceBlock(SimulatorInterface());
    bytes.insert(bytes.end(), interface.begin(), interface.end());
    for (const CaptureRecord& record : records) {
        const std::vector<uint8_t> block = PcapngPacketBlock(record);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace replaytest
