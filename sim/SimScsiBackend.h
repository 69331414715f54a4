#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/ScsiBackend.h"
#include "sim/SimFraming.h"
#include "sim/SimModule.h"

// SCSI status the simulated drive reports when it refuses a request.
constexpr uint8_t SIM_SCSI_GOOD = 0x00;
constexpr uint8_t SIM_SCSI_CHECK_CONDITION = 0x02;

// One request as the host issued it.
struct SimScsiRequest {
    std::array<uint8_t, 6> cdb{};
    ScsiDirection direction = ScsiDirection::In;
    uint32_t count = 0;
    uint32_t timeoutSeconds = 0;

    uint8_t SubCode() const { return cdb[1]; }
};

// The module's drive on the USB path, played by a SimModule: the vendor commands 0xEF 0x11 to 0x18.
//   0x11, 0x13  the host pushes a command or command data packet; the module's answers are queued, and
//               replace whatever answers were still waiting.
//   0x12        the next queued response packet, or 26 filler bytes 0xAF.
//   0x15        the 8-byte head of the next queued response data packet, or 8 filler bytes.
//   0x14        the rest of the data packet whose head went out last.
//   0x16        raw image bytes: a fresh image from its start (byte 2 is the image type or half 0), otherwise
//               byte 2 names the half of the last image.
//   0x17, 0x18  raw image and firmware bytes into the module.
// A request that does not fit (unknown sub-code, wrong direction, bytes 4-5 not matching the count, nothing
// to hand out) ends with CHECK CONDITION. The module's raw bulk mode is switched on at construction; the
// module must outlive the backend. Every method is safe to call from any thread.
class SimScsiBackend : public ScsiBackend {
public:
    explicit SimScsiBackend(SimModule& module);

    ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count,
                      uint32_t timeoutSeconds) override;

    SimModule& Module() { return m_module; }

    // Test knobs.
    // Before each answer (response packet or data head), this many polls get filler although it is ready.
    void SetFillerPolls(uint32_t polls);
    // Every poll gets filler.
    void SetFillerForever(bool forever);
    // Nonzero: every request ends with this SCSI status and moves nothing; the module sees nothing.
    void SetRejectStatus(uint8_t status);
    // The next `requests` requests are served; every one after that fails as on a drive pulled out
    // (not completed). 0: from now on.
    void UnplugAfter(uint32_t requests);
    // From now on, requests with this sub-code move at most `bytes` bytes and still end with GOOD status,
    // as on a drive that loses part of a transfer; the module sees only the bytes that moved. The first
    // `wholeFirst` of them are still served in full. One sub-code at a time; ClearShortTransfers ends it.
    void SetShortTransfer(uint8_t subCode, uint32_t bytes, uint32_t wholeFirst = 0);
    void ClearShortTransfers();
    // From now on requests with this sub-code hang as on a stuck drive (-1: none): each ends, not
    // completed, only at the stop of the wait it was given, that wait's cap, or its own time-out.
    void SetStuck(int subCode);
    // Every packet handed out from now on has a wrong checksum.
    void SetCorruptChecksums(bool corrupt);
    // Every response packet handed out from now on carries this result code (checksum kept right);
    // -1 ends it.
    void SetForcedResult(int32_t result);
    // Adds a packet to the answers waiting now, as if the module had sent it.
    void QueueAnswer(SimPacket packet);
    // The next packet the host pushes still reaches the module, but is answered with these packets.
    void ReplaceNextAnswers(std::vector<SimPacket> packets);
    // The next raw image read hands out these bytes, as if an UpImage had announced them.
    void ServeRawImage(std::vector<uint8_t> pixels);

    // Requests issued, oldest first; the most recent SIM_SCSI_LOG_SIZE are kept.
    static constexpr size_t SIM_SCSI_LOG_SIZE = 100000;
    std::vector<SimScsiRequest> Requests() const;
    void ClearRequests();

private:
    bool Stuck(uint8_t subCode) const;
    void Log(const uint8_t (&cdb)[6], ScsiDirection direction, uint32_t count, uint32_t timeoutSeconds);
    void LogLocked(const uint8_t (&cdb)[6], ScsiDirection direction, uint32_t count, uint32_t timeoutSeconds);
    ScsiOutcome Serve(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count);
    ScsiOutcome Dispatch(const uint8_t (&cdb)[6], uint8_t* buffer, uint32_t count);
    // The bytes a request of this sub-code moves under the short-transfer setting.
    uint32_t Shortened(uint8_t subCode, uint32_t count);
    ScsiOutcome Push(uint8_t* buffer, uint32_t count);
    ScsiOutcome PollResponse(uint8_t* buffer, uint32_t count);
    ScsiOutcome PollDataHead(uint8_t* buffer, uint32_t count);
    ScsiOutcome ReadDataBody(uint8_t* buffer, uint32_t count);
    ScsiOutcome ReadRawImage(uint8_t parameter, uint8_t* buffer, uint32_t count);
    ScsiOutcome WriteRaw(uint8_t subCode, const uint8_t* buffer, uint32_t count);
    // True when this poll is to get filler although an answer may be ready.
    bool HoldBack();
    void Enqueue(SimPacket packet);

    SimModule& m_module;
    mutable std::mutex m_mutex;
    std::deque<SimScsiRequest> m_requests;

    std::deque<SimPacket> m_responses;
    std::deque<SimPacket> m_dataPackets;
    SimPacket m_currentData;  // the data packet whose head went out last
    bool m_haveCurrentData = false;
    std::vector<uint8_t> m_rawImage;
    bool m_haveRawImage = false;
    std::vector<uint8_t> m_servedImage;
    bool m_serveImage = false;

    uint32_t m_fillerPolls = 0;
    uint32_t m_fillerLeft = 0;
    bool m_fillerForever = false;
    int m_stuckSubCode = -1;
    uint8_t m_rejectStatus = SIM_SCSI_GOOD;
    bool m_unplugScheduled = false;
    uint32_t m_requestsBeforeUnplug = 0;
    bool m_corruptChecksums = false;
    int32_t m_forcedResult = -1;
    bool m_shortTransfer = false;
    uint8_t m_shortSubCode = 0;
    uint32_t m_shortBytes = 0;
    uint32_t m_shortWholeLeft = 0;
    std::vector<SimPacket> m_replacement;
    bool m_replaceNext = false;
};
