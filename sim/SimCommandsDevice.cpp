/*
 * Answers the simulated module's device commands from its state: m_params, the device text, the
 * serial number, the per-slot notes, the standby and IAP flags, and the firmware being received.
 * Parameter writes are checked on a copy and applied as a whole. Notes, serial number and firmware
 * arrive in two steps. The command announces the length and records m_phase and m_phaseCommand,
 * and a data packet then lands in the matching *Data handler, which clears the phase. Firmware can
 * instead be marked for raw bulk transfer through m_raw when m_rawBulk is set.
 */
#include <algorithm>

#include "protocol/Bytes.h"
#include "sim/SimModule.h"

// The module's device commands: connection test, parameters, device information, serial number, ID
// notes, IAP mode, standby and firmware reception.

void SimModule::OnTestConnection(Exchange& x) {
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnSetParam(Exchange& x) {
    // One type byte followed by a 4-byte value.
    if (!NeedPayload(x, 5)) {
        return;
    }
    const uint8_t type = x.data[0];
    const uint32_t value = GetU32(x.data + 1);
    // Works on a copy, so a rejected value leaves m_params as it was.
    SimParams changed = m_params;
    bool valid = false;
    switch (type) {
        case PARAM_DEVICE_ID:
            valid = value >= 1 && value <= 255;
            changed.deviceId = value;
            break;
        case PARAM_SECURITY_LEVEL:
            valid = value >= 1 && value <= 5;
            changed.securityLevel = value;
            break;
        case PARAM_DUPLICATION_CHECK:
            valid = value <= 1;
            changed.duplicationCheck = value;
            break;
        case PARAM_BAUDRATE:
            valid = value >= 1 && value <= 8;
            changed.baudIndex = value;
            break;
        case PARAM_AUTO_LEARN:
            valid = value <= 1;
            changed.autoLearn = value;
            break;
        default:
            // Unknown types keep valid false and are refused like out-of-range values.
            break;
    }
    if (!valid) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    // The answer still comes from the old device ID at the old rate (x.self, and the transport reads
    // the rate before it hands the packet over); the new values hold from the next packet on.
    m_params = changed;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnGetParam(Exchange& x) {
    if (!NeedPayload(x, 1)) {
        return;
    }
    uint32_t value = 0;
    switch (x.data[0]) {
        case PARAM_DEVICE_ID:
            value = m_params.deviceId;
            break;
        case PARAM_SECURITY_LEVEL:
            value = m_params.securityLevel;
            break;
        case PARAM_DUPLICATION_CHECK:
            value = m_params.duplicationCheck;
            break;
        case PARAM_BAUDRATE:
            value = m_params.baudIndex;
            break;
        case PARAM_AUTO_LEARN:
            value = m_params.autoLearn;
            break;
        default:
            // An unknown type is refused and no value is sent.
            Reply(x, ERR_INVALID_PARAM);
            return;
    }
    uint8_t values[4];
    PutU32(values, value);
    Reply(x, ERR_SUCCESS, values, sizeof(values));
}

void SimModule::OnGetDeviceInfo(Exchange& x) {
    std::vector<uint8_t> text(m_deviceInfo.begin(), m_deviceInfo.end());
    // A zero terminator is appended and counted in the length, so a 20-character text is announced
    // as 21 bytes.
    text.push_back(0);
    uint8_t values[2];
    PutU16(values, static_cast<uint16_t>(text.size()));
    Reply(x, ERR_SUCCESS, values, sizeof(values));
    ReplyData(x, ERR_SUCCESS, text.data(), text.size());
}

void SimModule::OnEnterIapMode(Exchange& x) {
    // Only the flag is set; the answer is the plain success.
    m_iapMode = true;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnSetIdNote(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    // The announced length is the 2-byte ID plus the note.
    if (GetU16(x.data) != 2 + ID_NOTE_SIZE) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    m_phase = Phase::IdNote;
    m_phaseCommand = x.command;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnSetIdNoteData(Exchange& x) {
    m_phase = Phase::None;
    if (x.size != 2 + ID_NOTE_SIZE) {
        ReplyData(x, ERR_INVALID_PARAM);
        return;
    }
    const int id = GetU16(x.data);
    // Uses IsValidId rather than CheckId because the error must go through ReplyData for a data
    // packet. A note can be set on an empty slot, and it is kept until the slot is deleted.
    if (!IsValidId(id)) {
        ReplyData(x, ERR_INVALID_TMPL_NO);
        return;
    }
    std::copy(x.data + 2, x.data + 2 + ID_NOTE_SIZE, m_slots[id].note.begin());
    ReplyData(x, ERR_SUCCESS);
}

void SimModule::OnGetIdNote(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    const int id = GetU16(x.data);
    if (!CheckId(x, id)) {
        return;
    }
    // An empty slot still answers with its note.
    Reply(x, ERR_SUCCESS);
    ReplyData(x, ERR_SUCCESS, m_slots[id].note.data(), ID_NOTE_SIZE);
}

void SimModule::OnSetModuleSn(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    // Unlike the note, the serial number has no ID in front, so the length must equal
    // MODULE_SN_SIZE exactly.
    if (GetU16(x.data) != MODULE_SN_SIZE) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    m_phase = Phase::ModuleSn;
    m_phaseCommand = x.command;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnSetModuleSnData(Exchange& x) {
    m_phase = Phase::None;
    if (x.size != MODULE_SN_SIZE) {
        ReplyData(x, ERR_INVALID_PARAM);
        return;
    }
    std::copy(x.data, x.data + MODULE_SN_SIZE, m_serialNumber.begin());
    ReplyData(x, ERR_SUCCESS);
}

void SimModule::OnGetModuleSn(Exchange& x) {
    Reply(x, ERR_SUCCESS);
    ReplyData(x, ERR_SUCCESS, m_serialNumber.data(), m_serialNumber.size());
}

void SimModule::OnEnterStandby(Exchange& x) {
    // Switching the sensor off means a later capture needs a new SwitchSensor first.
    m_sensorOn = false;
    Reply(x, ERR_SUCCESS);
    // Set after the answer: the next packet wakes the module again.
    m_standby = true;
}

void SimModule::OnUpgradeFirmware(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const uint32_t length = GetU32(x.data);
    // A length of 0 passes this check and is accepted.
    if (length > SIM_MAX_FIRMWARE_SIZE) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    m_firmware.clear();
    // Reserves at most 1 MiB up front, so a large announced length does not allocate everything at
    // once; the vector grows beyond this when needed.
    m_firmware.reserve(std::min<uint32_t>(length, 1024 * 1024));
    m_firmwareLength = length;
    // An empty firmware is complete at once, and no data phase is started.
    m_firmwareComplete = length == 0;
    if (length > 0) {
        if (m_rawBulk) {
            m_raw = Raw::Firmware;
        } else {
            m_phase = Phase::Firmware;
            m_phaseCommand = x.command;
        }
    }
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnUpgradeFirmwareData(Exchange& x) {
    const size_t remaining = m_firmwareLength - m_firmware.size();
    // An empty chunk, one larger than SIM_FIRMWARE_CHUNK, or one going past the announced length
    // ends the transfer.
    if (x.size == 0 || x.size > SIM_FIRMWARE_CHUNK || x.size > remaining) {
        m_phase = Phase::None;
        ReplyData(x, ERR_INVALID_PARAM);
        return;
    }
    // m_refuseChunk counts chunks from 1, with 0 meaning none. After two full chunks, the size
    // divided by the chunk size is 2, so the third chunk is the one refused when m_refuseChunk is
    // 3. A refused chunk is not stored.
    if (m_refuseChunk != 0 && m_firmware.size() / SIM_FIRMWARE_CHUNK + 1 == m_refuseChunk) {
        m_phase = Phase::None;
        ReplyData(x, m_refuseResult);
        return;
    }
    m_firmware.insert(m_firmware.end(), x.data, x.data + x.size);
    // Completion is reached only when the received size equals the announced length exactly.
    if (m_firmware.size() == m_firmwareLength) {
        m_firmwareComplete = true;
        m_phase = Phase::None;
    }
    ReplyData(x, ERR_SUCCESS);
}
