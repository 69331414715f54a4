/*
 * Answers each SCSI request from the next record of one fuzz input. The flag byte chooses how the
 * request ends, and the 16-bit length gives the reported count or the bytes handed in. Data-in
 * answers may get their packet checksums recomputed. Every drive the source opens shares one
 * ScsiScript, so records are used in the order requests are issued, across drives. The script
 * remembers the last data head handed over, so that a later body's checksum can be rebuilt from
 * it.
 */
#include "ScriptedScsiDrive.h"

#include <algorithm>
#include <cstring>

#include "PacketRepair.h"
#include "protocol/PacketFormat.h"
#include "transport/UsbVendorCodes.h"

namespace {

constexpr uint8_t kCheckCondition = 0x02;

// Puts the right checksum into what a data-in request handed over, when it is a packet or part of one.
void Repair(uint8_t subCode, uint8_t* buffer, uint32_t count, uint8_t (&head)[8]) {
    // The buffer must hold at least a whole response packet, so that the checksum is written
    // inside it.
    if (subCode == USB_RECEIVE_RESPONSE && count >= FIXED_PACKET_SIZE) {
        RepairResponsePacket(buffer);
    } else if (subCode == USB_READ_DATA_BODY) {
        RepairDataPacketBody(head, buffer, count);
    }
}

}  // namespace

ScsiOutcome ScsiScript::Answer(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer,
                               uint32_t count) {
    ScsiOutcome outcome;
    if (m_input.Empty()) {
        return outcome;
    }
    const uint8_t flags = m_input.Byte();
    const uint16_t length = m_input.Word();
    // The record is read in full before its kind is known, so even a NOT_COMPLETED data-in record
    // uses up its length bytes.
    const std::vector<uint8_t> bytes =
        direction == ScsiDirection::In ? m_input.Bytes(length) : std::vector<uint8_t>();
    const uint8_t subCode = cdb[1];
    // The repair bit is stripped before the modulo, so flags 0x83 choose kind 3, FILLER, with
    // repair set; repair is then ignored below.
    const auto kind = static_cast<ScsiAnswerKind>((flags & ~SCSI_ANSWER_REPAIR) % SCSI_ANSWER_KIND_COUNT);
    if (kind == SCSI_ANSWER_NOT_COMPLETED) {
        return outcome;
    }
    outcome.completed = true;
    if (kind == SCSI_ANSWER_STATUS) {
        // A status of 0 would read as GOOD, so an empty record or a zero first byte falls back to
        // CHECK CONDITION.
        outcome.status = !bytes.empty() && bytes[0] != 0 ? bytes[0] : kCheckCondition;
        return outcome;
    }
    outcome.status = 0;
    if (direction == ScsiDirection::Out) {
        // A DATA record of 10 against a 26-byte write reports 10 taken; a length of 0xFFFF, or any
        // other kind, reports all 26.
        outcome.transferred = kind != SCSI_ANSWER_DATA || length == SCSI_ALL_TAKEN ? count : length;
        return outcome;
    }
    // Never more into the host's buffer than it asked for, as a real drive moves.
    if (kind == SCSI_ANSWER_FILLER && count > 0) {
        std::memset(buffer, USB_FILLER, count);
    } else if (kind != SCSI_ANSWER_FILLER && !bytes.empty() && count > 0) {
        std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), count));
    }
    // DATA reports the record's length even beyond count: 40 bytes against a count of 26 copy 26
    // yet report 40. The other kinds report count.
    outcome.transferred = kind == SCSI_ANSWER_DATA ? length : count;
    if ((flags & SCSI_ANSWER_REPAIR) != 0 && kind != SCSI_ANSWER_FILLER) {
        Repair(subCode, buffer, count, m_head);
    }
    // The head is taken after any repair, from what actually reached the buffer, and only when all
    // 8 bytes were asked for.
    if (subCode == USB_RECEIVE_DATA_HEAD && count >= sizeof(m_head)) {
        std::memcpy(m_head, buffer, sizeof(m_head));
    }
    return outcome;
}

ScsiOutcome ScriptedScsiDrive::Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer,
                                     uint32_t count, uint32_t /*timeoutSeconds*/) {
    return m_script->Answer(cdb, direction, buffer, count);
}

std::vector<std::string> ScriptedDriveSource::ListDrives() {
    std::vector<std::string> names;
    for (size_t i = 0; i < m_opens.size(); ++i) {
        names.push_back("sd" + std::string(1, static_cast<char>('a' + i)));
    }
    return names;
}

UsbHandle ScriptedDriveSource::OpenDrive(const std::string& name) {
    // A name that is not three characters long maps past the end and opens nothing; "sdb" gives
    // index 1.
    const size_t index = name.size() == 3 ? static_cast<size_t>(name[2] - 'a') : m_opens.size();
    if (index >= m_opens.size() || !m_opens[index]) {
        return nullptr;
    }
    return std::make_unique<ScriptedScsiDrive>(m_script);
}
