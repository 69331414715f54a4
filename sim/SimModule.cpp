/*
 * Runs the simulated module's side of the protocol. HandlePacket checks each host packet's framing
 * and destination under the module mutex, then sends command packets through the s_commands table
 * and data packets through s_dataHandlers. The table handlers append their responses to the
 * Exchange, which is returned whole. The helpers below give those handlers their common parameter
 * checks, finger presence, template matching and learning.
 */
#include "sim/SimModule.h"

#include <algorithm>

#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"

namespace {

constexpr uint32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
constexpr char kDefaultSerialNumber[] = "WX-SIM-000000001";
constexpr char kDefaultDeviceInfo[] =
    "Whorlix simulated fingerprint module, FW V2.90 (SIM), sensor 242x266, capacity 3000";

}  // namespace

uint32_t SimBaudRate(uint32_t baudIndex) {
    // Indices 1 to 8 map in order onto the table, so index 5 gives 115200; any other index gives
    // 0.
    return baudIndex >= 1 && baudIndex <= 8 ? kBaudRates[baudIndex - 1] : 0;
}

uint32_t SimBaudIndex(uint32_t baudRate) {
    for (uint32_t i = 0; i < 8; ++i) {
        if (kBaudRates[i] == baudRate) {
            return i + 1;
        }
    }
    // A rate that is not in the table gives 0, so the result can be passed back to SimBaudRate
    // only when it is nonzero.
    return 0;
}

// Dispatch searches this table in order, so a command code that is not listed is answered with
// ERR_INVALID_OPERATION_MODE.
const SimModule::Command SimModule::s_commands[] = {
    {CMD_TEST_CONNECTION, &SimModule::OnTestConnection},
    {CMD_SET_PARAM, &SimModule::OnSetParam},
    {CMD_GET_PARAM, &SimModule::OnGetParam},
    {CMD_GET_DEVICE_INFO, &SimModule::OnGetDeviceInfo},
    {CMD_ENTER_IAP_MODE, &SimModule::OnEnterIapMode},
    {CMD_SET_ID_NOTE, &SimModule::OnSetIdNote},
    {CMD_GET_ID_NOTE, &SimModule::OnGetIdNote},
    {CMD_SET_MODULE_SN, &SimModule::OnSetModuleSn},
    {CMD_GET_MODULE_SN, &SimModule::OnGetModuleSn},
    {CMD_ENTER_STANDBY, &SimModule::OnEnterStandby},
    {CMD_UPGRADE_FIRMWARE, &SimModule::OnUpgradeFirmware},
    {CMD_CAPTURE_IMAGE, &SimModule::OnCaptureImage},
    {CMD_IS_PRESS_FINGER, &SimModule::OnIsPressFinger},
    {CMD_UP_IMAGE, &SimModule::OnUpImage},
    {CMD_DOWN_IMAGE, &SimModule::OnDownImage},
    {CMD_SWITCH_SENSOR, &SimModule::OnSwitchSensor},
    {CMD_ADJUST_SENSOR, &SimModule::OnAdjustSensor},
    {CMD_STORE_TEMPLATE, &SimModule::OnStoreTemplate},
    {CMD_LOAD_TEMPLATE, &SimModule::OnLoadTemplate},
    {CMD_UP_TEMPLATE, &SimModule::OnUpTemplate},
    {CMD_DOWN_TEMPLATE, &SimModule::OnDownTemplate},
    {CMD_DELETE_ID, &SimModule::OnDeleteId},
    {CMD_GET_EMPTY_ID, &SimModule::OnGetEmptyId},
    {CMD_GET_STATUS, &SimModule::OnGetStatus},
    {CMD_GET_BROKEN_ID, &SimModule::OnGetBrokenId},
    {CMD_GET_USER_COUNT, &SimModule::OnGetUserCount},
    {CMD_GET_ENROLLED_ID_LIST, &SimModule::OnGetEnrolledIdList},
    {CMD_GENERATE, &SimModule::OnGenerate},
    {CMD_MERGE, &SimModule::OnMerge},
    {CMD_MATCH, &SimModule::OnMatch},
    {CMD_IDENTIFY, &SimModule::OnIdentify},
    {CMD_VERIFY, &SimModule::OnVerify},
};

// These are the only commands that accept a follow-up data packet, and only while m_phase waits
// for that same command.
const SimModule::Command SimModule::s_dataHandlers[] = {
    {CMD_SET_ID_NOTE, &SimModule::OnSetIdNoteData},
    {CMD_SET_MODULE_SN, &SimModule::OnSetModuleSnData},
    {CMD_UPGRADE_FIRMWARE, &SimModule::OnUpgradeFirmwareData},
    {CMD_DOWN_IMAGE, &SimModule::OnDownImageData},
    {CMD_DOWN_TEMPLATE, &SimModule::OnDownTemplateData},
};

// Making the slot vector SIM_CAPACITY + 1 long lets an ID index it directly up to SIM_CAPACITY.
// m_started is the time base for the periodic automatic press.
SimModule::SimModule() : m_slots(SIM_CAPACITY + 1), m_deviceInfo(kDefaultDeviceInfo) {
    std::copy(kDefaultSerialNumber, kDefaultSerialNumber + MODULE_SN_SIZE, m_serialNumber.begin());
    m_started = GetTickCount64();
}

std::vector<SimPacket> SimModule::HandlePacket(const uint8_t* bytes, size_t size) {
    uint32_t pauseMs = 0;
    Exchange x;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint16_t kind = HostPacketKind(bytes, size);
        if (kind == 0) {
            // An invalid packet gets no answer at all, not an error response.
            return {};
        }
        const uint8_t destination = bytes[PKT_DST_ID];
        // Destination 0 and the module's own device ID are both accepted; a packet for any other
        // ID is ignored.
        if (destination != 0 && destination != m_params.deviceId) {
            return {};
        }
        x.command = GetU16(bytes + PKT_COMMAND);
        x.host = bytes[PKT_SRC_ID];
        x.self = static_cast<uint8_t>(m_params.deviceId);
        x.data = bytes + PKT_DATA;
        x.size = GetU16(bytes + PKT_LENGTH);
        // Any accepted packet, command or data, wakes the module from standby.
        m_standby = false;
        if (kind == PREFIX_COMMAND) {
            // The length field is capped at the fixed data area, so a handler never reads past the
            // bytes of a fixed packet.
            x.size = std::min<size_t>(x.size, FIXED_DATA_SIZE);
            m_commandLog.emplace_back(bytes, bytes + size);
            if (m_commandLog.size() > SIM_COMMAND_LOG_SIZE) {
                m_commandLog.pop_front();
            }
            // A new command ends any transfer still waiting for its data.
            m_phase = Phase::None;
            m_raw = Raw::None;
            Dispatch(x);
            if (x.command == CMD_ADJUST_SENSOR) {
                pauseMs = m_adjustMs;
            } else if (x.command == CMD_CAPTURE_IMAGE) {
                pauseMs = m_captureMs;
            }
        } else {
            ++m_dataPackets;
            DispatchData(x);
        }
    }
    // The pause for capture and sensor adjustment runs after the lock is released, so other calls
    // into the module are not held up meanwhile.
    if (pauseMs > 0) {
        Sleep(pauseMs);
    }
    return std::move(x.replies);
}

void SimModule::Dispatch(Exchange& x) {
    // An injected refusal is checked before the table, so it applies even to a command the table
    // does not know.
    if (m_refusal != 0 && x.command == m_refusedCommand) {
        Reply(x, m_refusal);
        return;
    }
    for (const Command& command : s_commands) {
        if (command.code == x.command) {
            (this->*command.handler)(x);
            return;
        }
    }
    Reply(x, ERR_INVALID_OPERATION_MODE);
}

void SimModule::DispatchData(Exchange& x) {
    // A data packet for a command other than the one that opened the phase is refused, and the
    // phase is kept.
    if (m_phase == Phase::None || x.command != m_phaseCommand) {
        ReplyData(x, ERR_INVALID_OPERATION_MODE);
        return;
    }
    for (const Command& command : s_dataHandlers) {
        if (command.code == x.command) {
            (this->*command.handler)(x);
            return;
        }
    }
    // A phase with no data handler is ended, so the next data packet is also refused.
    m_phase = Phase::None;
    ReplyData(x, ERR_INVALID_OPERATION_MODE);
}

void SimModule::Reply(Exchange& x, uint16_t result, const uint8_t* values, size_t count) {
    x.replies.push_back(MakeSimResponse(x.command, x.self, x.host, result, values, count));
}

void SimModule::ReplyData(Exchange& x, uint16_t result, const uint8_t* data, size_t size) {
    x.replies.push_back(MakeSimResponseData(x.command, x.self, x.host, result, data, size));
}

bool SimModule::NeedPayload(Exchange& x, size_t size) {
    if (x.size < size) {
        Reply(x, ERR_INVALID_PARAM);
        return false;
    }
    return true;
}

bool SimModule::CheckId(Exchange& x, int id) {
    if (!IsValidId(id)) {
        Reply(x, ERR_INVALID_TMPL_NO);
        return false;
    }
    return true;
}

bool SimModule::CheckRange(Exchange& x, int first, int last) {
    if (!IsValidId(first) || !IsValidId(last) || first > last) {
        Reply(x, ERR_INVALID_TMPL_NO);
        return false;
    }
    return true;
}

bool SimModule::CheckBuffer(Exchange& x, int buffer, bool needTemplate) {
    if (buffer < 0 || buffer >= SIM_RAM_BUFFERS) {
        Reply(x, ERR_INVALID_BUFFER_ID);
        return false;
    }
    // When needTemplate is set, an empty buffer reports ERR_INVALID_TMPL_DATA.
    if (needTemplate && !m_ram[buffer]) {
        Reply(x, ERR_INVALID_TMPL_DATA);
        return false;
    }
    return true;
}

std::optional<uint32_t> SimModule::FingerOnSensor(bool& smeared) const {
    smeared = false;
    // A finger set explicitly wins over both automatic presses.
    if (m_finger) {
        smeared = m_smeared;
        return m_finger;
    }
    const uint64_t now = GetTickCount64();
    const SimAutoPress& a = m_autoPress;
    if (a.afterSensorOnMs >= 0 && m_sensorOn) {
        // With liftOnCapture, a capture lifts the finger, and it comes back afterSensorOnMs after
        // that capture rather than after the sensor was switched on. A negative afterSensorOnMs
        // turns this press off, and a holdMs of 0 or less keeps the finger down indefinitely.
        const uint64_t base =
            a.liftOnCapture && m_autoCaptureAt ? std::max(m_sensorOnAt, *m_autoCaptureAt) : m_sensorOnAt;
        const uint64_t from = base + static_cast<uint64_t>(a.afterSensorOnMs);
        if (now >= from && (a.holdMs <= 0 || now < from + static_cast<uint64_t>(a.holdMs))) {
            return a.fingerId;
        }
    }
    if (a.everyMs > 0 && now >= m_started) {
        const uint64_t every = static_cast<uint64_t>(a.everyMs);
        const uint64_t elapsed = now - m_started;
        const uint64_t intoPeriod = elapsed % every;
        // The first period after the start is skipped. For example, with everyMs 1000 and holdMs
        // 200, at 2150 ms the time into the period is 150, so the finger is down; it was pressed
        // at 2000, and a capture after that moment lifts it until the next period.
        if (elapsed >= every && intoPeriod < static_cast<uint64_t>(std::max(a.holdMs, 1))) {
            const uint64_t pressedAt = now - intoPeriod;
            if (!a.liftOnCapture || !m_autoCaptureAt || *m_autoCaptureAt < pressedAt) {
                return a.fingerId;
            }
        }
    }
    return std::nullopt;
}

int SimModule::Threshold() const {
    return MatchThreshold(m_params.securityLevel);
}

int SimModule::FindMatch(const SimTemplate& probe, int first, int last, int& score) const {
    int bestId = 0;
    score = 0;
    for (int id = first; id <= last; ++id) {
        if (m_slots[id].state != SimSlot::Valid) {
            continue;
        }
        const int s = MatchScore(m_slots[id].bytes, probe);
        // Only scores at or above the threshold count, and a strictly higher score is needed to
        // replace the best, so ties keep the lowest ID. When nothing matches, the result is 0 with
        // a score of 0.
        if (s >= Threshold() && s > score) {
            score = s;
            bestId = id;
        }
    }
    return bestId;
}

uint8_t SimModule::Learn(int id, const SimTemplate& probe, int score) {
    // A finger that matched, but not closely, teaches the stored template how it looks today.
    constexpr int kLearnBelow = 90;
    // The return value is 1 only when the stored template was replaced.
    if (m_params.autoLearn == 0 || score >= kLearnBelow) {
        return 0;
    }
    const SimTemplate* both[] = {&m_slots[id].bytes, &probe};
    SimTemplate learned;
    // When the merge fails, the stored template is left as it was.
    if (!MergeTemplates(both, 2, learned)) {
        return 0;
    }
    m_slots[id].bytes = learned;
    return 1;
}
