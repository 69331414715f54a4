#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sim/SimFraming.h"

// Line faults of the simulated module, switched on and off by a test while the module serves. Packet
// numbers count the module's outgoing packets from the moment the fault is set: 1 is the next packet it
// sends. One-shot faults (drop, corrupt, hang-up after k) hit one packet only; the module goes on working
// after them, so the next command on the same connection succeeds. All methods are thread-safe.
class SimFaults {
public:
    // Leaves out one byte (at the offset, or the packet's last byte if the offset is past its end) of
    // outgoing packet k.
    void DropByte(uint32_t packet, size_t offset = 10);
    // Inverts one byte of outgoing packet k; by default the checksum's high byte.
    void CorruptByte(uint32_t packet, size_t offset = SIZE_MAX);
    // Holds every command's answers back by this long; 0 ends the delay.
    void SetDelay(uint32_t milliseconds);
    // Holds back only the answers to the next packet the module answers, by this long instead of the
    // delay, as a busy module answers late: set between commands, that is the next command's response
    // with any data packets that follow it. Packets that arrive meanwhile wait and are answered as usual,
    // in order, once the late answers are out. Answers already held back go out even if the faults are
    // cleared; 0, like ClearFaults, takes back a late answer not yet begun.
    void AnswerLate(uint32_t milliseconds);
    enum class LateState {
        None,   // no late answer asked for, or it has gone out whole, or the line stopped first
        Held,   // asked for or being held back: nothing of it has gone out yet
        Going,  // its first packet is on its way, more may follow
    };
    LateState LateAnswerState() const;
    // Addresses outgoing packets to another host ID (checksum kept right): the next count packets, or
    // all of them from now on with count -1; 0 ends it.
    void AddressAnswersTo(uint8_t hostId, int count = -1);
    // Sends, before each of the next count packets (-1: all), a copy addressed to another host ID, as a
    // second host on the line would see it answered.
    void PrecedeAnswersWithForeign(uint8_t hostId, int count = -1);
    // Sends k more packets, then freezes: the rest of that command's answers is discarded, and packets
    // from the host are neither taken in nor answered until ClearFaults. k = 0 freezes at once.
    void StallAfter(uint32_t packets);
    // Takes in and answers nothing while set.
    void SetSilent(bool silent);
    // Closes the line after k more packets; k = 0 at once.
    void HangUpAfter(uint32_t packets);
    // Ends every fault.
    void ClearFaults();

    // For the transport: true while the module is silent or stalled, or its line is to hang up at once
    // (the serving thread may learn of that only after its wait for bytes ends).
    bool IsFrozen() const;
    // For the transport: how long to hold back the answers to the packet just taken in. A late answer
    // asked for by AnswerLate is taken here (late becomes true); Next marks it going, and LateAnswerSent
    // tells that it is out, or that the line stopped.
    uint32_t TakeAnswerDelay(bool& late);
    void LateAnswerSent();
    // True when a hang-up is due now (HangUpAfter(0)).
    bool HangUpDue() const;

    // The decision for one outgoing packet: whether to send it (after the faults changed it), a copy for
    // another host to send first, and whether to hang up after it.
    struct Outgoing {
        bool send = true;
        bool hangUpAfter = false;
        SimPacket foreign;
    };
    Outgoing Next(SimPacket& packet);

private:
    mutable std::mutex m_mutex;
    uint64_t m_sent = 0;
    uint64_t m_dropAt = 0;
    size_t m_dropOffset = 0;
    uint64_t m_corruptAt = 0;
    size_t m_corruptOffset = 0;
    uint32_t m_delayMs = 0;
    uint32_t m_lateMs = 0;
    bool m_lateHeld = false;
    bool m_lateGoing = false;
    int m_addressCount = 0;
    uint8_t m_addressTo = 0;
    int m_foreignCount = 0;
    uint8_t m_foreignTo = 0;
    uint64_t m_stallAt = 0;
    bool m_stalled = false;
    bool m_silent = false;
    uint64_t m_hangUpAt = 0;
    bool m_hangUpNow = false;
};
