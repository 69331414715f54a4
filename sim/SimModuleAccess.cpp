/*
 * Gives tests and transports direct reach into the module's state, outside the packet protocol.
 * Every method except EnrollFinger holds m_mutex for its whole body, so it can run while another
 * thread is answering packets; EnrollFinger builds its template without the lock and takes it only
 * through SetTemplate. The three raw bulk calls finish transfers that the packet side announced by
 * setting m_raw. Each one returns false unless m_raw names its own transfer, and it sets m_raw
 * back to None when the transfer ends, whether it succeeded or failed. The other setters only
 * store values for the packet side to read later.
 */
#include <algorithm>

#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"
#include "sim/SimFinger.h"
#include "sim/SimModule.h"

// The module's state as tests and transports reach it outside the packet protocol.

void SimModule::SetRawBulk(bool raw) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rawBulk = raw;
}

// Hands the image over once. After the move, resetting m_raw makes any further call return false
// until the next UpImage announces another image.
bool SimModule::ReadRawImage(std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_raw != Raw::UpImage) {
        return false;
    }
    out = std::move(m_rawImageOut);
    // A moved-from vector is valid but in an unspecified state, so clearing it makes sure it is
    // empty.
    m_rawImageOut.clear();
    m_raw = Raw::None;
    return true;
}

bool SimModule::WriteRawImage(const uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_raw != Raw::DownImage) {
        return false;
    }
    // m_raw is reset before the size is checked, so a write of the wrong size also ends the
    // transfer, and a retry returns false.
    m_raw = Raw::None;
    // m_incoming.pixels must already have the size of the announced image, and the bytes must fill
    // it exactly: no more and no fewer.
    if (bytes == nullptr || size != m_incoming.pixels.size()) {
        return false;
    }
    std::copy(bytes, bytes + size, m_incoming.pixels.begin());
    // The image becomes both the working image and the last download. m_incoming is then reset so
    // that no later transfer reuses it.
    m_image = m_incoming;
    m_downloaded = std::move(m_incoming);
    m_incoming = SimImage();
    return true;
}

bool SimModule::WriteRawFirmware(const uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_raw != Raw::Firmware) {
        return false;
    }
    // The piece must fit what is still missing. For example, with 1000 bytes announced and 600
    // received, a 500-byte piece is refused and ends the transfer, while a 400-byte piece is taken
    // and completes it. A null or empty piece also ends the transfer.
    if (bytes == nullptr || size == 0 || size > m_firmwareLength - m_firmware.size()) {
        m_raw = Raw::None;
        return false;
    }
    m_firmware.insert(m_firmware.end(), bytes, bytes + size);
    // Completion needs exact equality. The check above keeps it reachable because no piece can
    // overshoot the announced length.
    if (m_firmware.size() == m_firmwareLength) {
        m_firmwareComplete = true;
        m_raw = Raw::None;
    }
    return true;
}

void SimModule::PressFinger(uint32_t fingerId, bool smeared) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finger = fingerId;
    m_smeared = smeared;
    // A real finger replaces any picture that PressImage laid on the sensor.
    m_pressedImage.reset();
}

void SimModule::LiftFinger() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finger.reset();
    m_smeared = false;
    m_pressedImage.reset();
}

void SimModule::PressImage(const SimImage& image) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Finger 0 stands for the picture.
    m_finger = 0;
    m_smeared = false;
    m_pressedImage = image;
}

void SimModule::SetAutoPress(const SimAutoPress& autoPress) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_autoPress = autoPress;
    // The clock reading comes from the program's clock, so on a virtual clock the test decides how
    // much time passes after this call.
    m_started = GetTickCount64();
}

bool SimModule::IsFingerOn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool smeared = false;
    // The answer comes from FingerOnSensor, not from m_finger alone. The smeared flag it fills is
    // not needed here.
    return FingerOnSensor(smeared).has_value();
}

SimParams SimModule::Params() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params;
}

bool SimModule::SetParam(uint8_t type, uint32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each case checks its range and returns before storing, so a refused value leaves the
    // parameter unchanged. The baud case takes an index from 1 to 8, not a line speed.
    switch (type) {
        case PARAM_DEVICE_ID:
            if (value < 1 || value > 255) {
                return false;
            }
            m_params.deviceId = value;
            return true;
        case PARAM_SECURITY_LEVEL:
            if (value < 1 || value > 5) {
                return false;
            }
            m_params.securityLevel = value;
            return true;
        case PARAM_DUPLICATION_CHECK:
            if (value > 1) {
                return false;
            }
            m_params.duplicationCheck = value;
            return true;
        case PARAM_BAUDRATE:
            if (value < 1 || value > 8) {
                return false;
            }
            m_params.baudIndex = value;
            return true;
        case PARAM_AUTO_LEARN:
            if (value > 1) {
                return false;
            }
            m_params.autoLearn = value;
            return true;
        default:
            return false;
    }
}

uint8_t SimModule::DeviceId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // SetParam only stores device IDs from 1 to 255, so values stored by it fit the byte.
    return static_cast<uint8_t>(m_params.deviceId);
}

uint32_t SimModule::BaudRate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SimBaudRate(m_params.baudIndex);
}

bool SimModule::SetCapacity(int capacity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (capacity < 1 || capacity > SIM_MAX_CAPACITY) {
        return false;
    }
    m_capacity = capacity;
    // m_slots is indexed by ID from 0 to the capacity, so it holds one more slot than the
    // capacity: a capacity of 100 gives 101 slots. Shrinking drops the higher slots together with
    // their templates and notes, and growing adds empty slots.
    m_slots.resize(static_cast<size_t>(capacity) + 1);
    return true;
}

int SimModule::Capacity() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capacity;
}

void SimModule::RefuseCommand(uint16_t command, uint16_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedCommand = command;
    m_refusal = result;
}

SimSlot SimModule::TemplateState(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An ID outside 1 to the capacity reads as Empty rather than as a failure.
    return IsValidId(id) ? m_slots[id].state : SimSlot::Empty;
}

bool SimModule::GetTemplate(int id, SimTemplate& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsValidId(id) || m_slots[id].state == SimSlot::Empty) {
        return false;
    }
    out = m_slots[id].bytes;
    return true;
}

bool SimModule::SetTemplate(int id, const SimTemplate& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsValidId(id)) {
        return false;
    }
    m_slots[id].bytes = bytes;
    // Any bytes are stored. The slot's state comes from IsValidTemplate, so malformed bytes are
    // kept as Broken instead of being refused.
    m_slots[id].state = IsValidTemplate(bytes.data()) ? SimSlot::Valid : SimSlot::Broken;
    return true;
}

bool SimModule::PlantBrokenTemplate(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsValidId(id)) {
        return false;
    }
    Slot& slot = m_slots[id];
    slot.bytes.fill(0xFF);
    slot.state = SimSlot::Broken;
    return true;
}

bool SimModule::EnrollFinger(int id, uint32_t fingerId) {
    SimTemplate captures[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // Capture numbers of their own, so that enrolling by hand does not repeat a live capture.
        if (!ExtractTemplate(CaptureFinger(fingerId, 0x80000000u + i, false), captures[i])) {
            return false;
        }
    }
    const SimTemplate* all[] = {&captures[0], &captures[1], &captures[2]};
    SimTemplate merged;
    // A failed extraction above or a failed merge returns before SetTemplate, so the slot stays as
    // it was.
    return MergeTemplates(all, 3, merged) && SetTemplate(id, merged);
}

bool SimModule::ClearTemplate(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsValidId(id)) {
        return false;
    }
    // A default Slot is Empty with zeroed bytes, which also erases the ID note.
    m_slots[id] = Slot();
    return true;
}

int SimModule::TemplateCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Valid and Broken slots both count.
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(),
                                          [](const Slot& slot) { return slot.state != SimSlot::Empty; }));
}

bool SimModule::GetRamBuffer(int index, SimTemplate& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= SIM_RAM_BUFFERS || !m_ram[index]) {
        return false;
    }
    out = *m_ram[index];
    return true;
}

std::array<uint8_t, MODULE_SN_SIZE> SimModule::SerialNumber() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serialNumber;
}

void SimModule::SetSerialNumber(const std::array<uint8_t, MODULE_SN_SIZE>& serialNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serialNumber = serialNumber;
}

std::string SimModule::DeviceInfo() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceInfo;
}

void SimModule::SetDeviceInfo(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The text and its zero must fit one data packet.
    m_deviceInfo = text.substr(0, MAX_DATA_PACKET_LENGTH - 3);
}

std::array<uint8_t, ID_NOTE_SIZE> SimModule::IdNote(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An ID outside the range reads as an all-zero note.
    return IsValidId(id) ? m_slots[id].note : std::array<uint8_t, ID_NOTE_SIZE>{};
}

std::vector<uint8_t> SimModule::ReceivedFirmware() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmware;
}

uint32_t SimModule::AnnouncedFirmwareLength() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmwareLength;
}

bool SimModule::FirmwareComplete() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmwareComplete;
}

void SimModule::RefuseFirmwareChunk(uint32_t chunk, uint16_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseChunk = chunk;
    m_refuseResult = result;
}

SimImage SimModule::CurrentImage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

SimImage SimModule::LastDownloadedImage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_downloaded;
}

uint32_t SimModule::CaptureCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_captures;
}

bool SimModule::IsSensorOn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sensorOn;
}

bool SimModule::IsInStandby() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_standby;
}

bool SimModule::IsInIapMode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iapMode;
}

void SimModule::SetAdjustSensorTime(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_adjustMs = milliseconds;
}

void SimModule::SetCaptureTime(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_captureMs = milliseconds;
}

std::vector<uint16_t> SimModule::ReceivedCommands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint16_t> codes;
    codes.reserve(m_commandLog.size());
    for (const SimPacket& packet : m_commandLog) {
        // The command code is read back out of each logged packet at PKT_COMMAND, oldest first.
        codes.push_back(GetU16(packet.data() + PKT_COMMAND));
    }
    return codes;
}

std::vector<SimPacket> SimModule::ReceivedCommandPackets() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<SimPacket>(m_commandLog.begin(), m_commandLog.end());
}

size_t SimModule::ReceivedDataPacketCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataPackets;
}

void SimModule::ClearReceivedCommands() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commandLog.clear();
    // The data-packet count is cleared together with the log, so both count from the same moment.
    m_dataPackets = 0;
}
