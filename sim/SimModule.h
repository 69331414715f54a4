#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "sim/SimFraming.h"
#include "sim/SimImage.h"
#include "sim/SimTemplate.h"

// The simulated fingerprint module: its state and its answer to every command of both editions. It is
// driven by packets only and knows no transport: HandlePacket takes one complete host packet and returns
// the packets the module sends in answer, in order. Every public method is safe to call from any thread.

// The capacity a module starts with (the highest template ID it takes), and the largest it can be set to.
constexpr int SIM_CAPACITY = 3000;
constexpr int SIM_MAX_CAPACITY = 5000;
constexpr int SIM_RAM_BUFFERS = 3;
// The largest firmware image the module accepts.
constexpr uint32_t SIM_MAX_FIRMWARE_SIZE = 8u * 1024 * 1024;
// Bytes of the enrolled-ID bitmap: one bit for each ID from 0 to the capacity.
constexpr size_t SimEnrolledBitmapSize(int capacity) {
    return static_cast<size_t>(capacity + 1 + 7) / 8;
}
constexpr size_t SIM_ENROLLED_BITMAP_SIZE = SimEnrolledBitmapSize(SIM_CAPACITY);
// Pixels in one image data packet.
constexpr size_t SIM_IMAGE_CHUNK = 496;
// Firmware bytes in one command data packet.
constexpr size_t SIM_FIRMWARE_CHUNK = 512;

enum class SimSlot { Empty, Valid, Broken };

// The five parameters, as SetParam and GetParam carry them.
struct SimParams {
    uint32_t deviceId = 1;          // 1..255
    uint32_t securityLevel = 3;     // 1..5
    uint32_t duplicationCheck = 1;  // 0, 1
    uint32_t baudIndex = 5;         // 1..8: 9600 .. 921600
    uint32_t autoLearn = 0;         // 0, 1
};

// Line speed of a baud index 1..8, 0 for any other index; and the reverse, 0 for an unknown speed.
uint32_t SimBaudRate(uint32_t baudIndex);
uint32_t SimBaudIndex(uint32_t baudRate);

// A finger laid on the sensor by a timer instead of a test. The timer runs on the program's clock
// (platform/Clock.h): on a virtual clock the finger lands when the test lets the time pass.
struct SimAutoPress {
    uint32_t fingerId = 1;
    int afterSensorOnMs = -1;  // one press this long after the sensor is switched on; -1: none
    int everyMs = 0;           // a press every so many milliseconds; 0: none
    int holdMs = 500;          // how long each press lasts; 0 with afterSensorOnMs: until the sensor goes off
    // A capture lifts the finger, as a person does when told to: it lands again afterSensorOnMs after the
    // capture, or with the next everyMs period.
    bool liftOnCapture = false;
};

class SimModule {
public:
    SimModule();
    SimModule(const SimModule&) = delete;
    SimModule& operator=(const SimModule&) = delete;

    // One complete host packet in, the module's answer out. Packets that are damaged, of the wrong
    // kind or addressed to another device ID (neither this module's nor 0) get no answer.
    std::vector<SimPacket> HandlePacket(const uint8_t* bytes, size_t size);

    // Raw bulk mode, for the USB transport: UpImage, DownImage and UpgradeFirmware then answer with their
    // response packet only and move their bytes through the three calls below.
    void SetRawBulk(bool raw);
    // The image announced by the last UpImage, once.
    bool ReadRawImage(std::vector<uint8_t>& out);
    // The whole image announced by the last DownImage, in one piece.
    bool WriteRawImage(const uint8_t* bytes, size_t size);
    // The next piece of the firmware announced by the last UpgradeFirmware.
    bool WriteRawFirmware(const uint8_t* bytes, size_t size);

    // The finger on the sensor.
    void PressFinger(uint32_t fingerId, bool smeared = false);
    void LiftFinger();
    // Lays a picture on the sensor instead of a finger: every capture gives exactly this image, until the
    // next PressFinger or LiftFinger.
    void PressImage(const SimImage& image);
    void SetAutoPress(const SimAutoPress& autoPress);
    bool IsFingerOn() const;

    // Parameters. SetParam refuses an unknown type or a value out of range and changes nothing then.
    SimParams Params() const;
    bool SetParam(uint8_t type, uint32_t value);
    uint8_t DeviceId() const;
    uint32_t BaudRate() const;

    // The capacity: the database holds IDs 1 to it, and the module refuses a higher ID as an invalid
    // template number (in a range too). A smaller capacity drops the templates above it. False, changing
    // nothing, outside 1 to SIM_MAX_CAPACITY. The device information text stays as it is.
    bool SetCapacity(int capacity);
    int Capacity() const;
    // Answers every command of this code with the result alone, as a module answers a command it does not
    // take; result 0 ends it.
    void RefuseCommand(uint16_t command, uint16_t result);

    // The template database, IDs 1 to the capacity, and the RAM buffers 0 to 2.
    SimSlot TemplateState(int id) const;
    bool GetTemplate(int id, SimTemplate& out) const;
    bool SetTemplate(int id, const SimTemplate& bytes);
    // Marks the ID as holding a damaged template.
    bool PlantBrokenTemplate(int id);
    // Stores under the ID the merged template of three captures of the finger.
    bool EnrollFinger(int id, uint32_t fingerId);
    bool ClearTemplate(int id);
    int TemplateCount() const;
    bool GetRamBuffer(int index, SimTemplate& out) const;

    std::array<uint8_t, MODULE_SN_SIZE> SerialNumber() const;
    void SetSerialNumber(const std::array<uint8_t, MODULE_SN_SIZE>& serialNumber);
    // The device information text, sent with its terminating zero.
    std::string DeviceInfo() const;
    void SetDeviceInfo(const std::string& text);
    std::array<uint8_t, ID_NOTE_SIZE> IdNote(int id) const;

    // The firmware received since the last UpgradeFirmware, the length it announced, and whether all of
    // it has arrived.
    std::vector<uint8_t> ReceivedFirmware() const;
    uint32_t AnnouncedFirmwareLength() const;
    bool FirmwareComplete() const;
    // Answers firmware data packet k (1: the first after the announcement) with this result and takes in
    // nothing more of the image; k = 0 ends it.
    void RefuseFirmwareChunk(uint32_t chunk, uint16_t result);

    // The image the module works on (last capture or download), and the last downloaded image.
    SimImage CurrentImage() const;
    SimImage LastDownloadedImage() const;
    uint32_t CaptureCount() const;

    bool IsSensorOn() const;
    bool IsInStandby() const;
    bool IsInIapMode() const;
    // How long AdjustSensor takes before it answers, slept on the program's clock.
    void SetAdjustSensorTime(uint32_t milliseconds);
    // How long each capture attempt takes before it answers, finger or not, slept on the program's clock;
    // 0 (the default) answers at once.
    void SetCaptureTime(uint32_t milliseconds);

    // Command packets the module accepted (addressed to it, intact), oldest first; the most recent
    // SIM_COMMAND_LOG_SIZE are kept.
    static constexpr size_t SIM_COMMAND_LOG_SIZE = 10000;
    std::vector<uint16_t> ReceivedCommands() const;
    std::vector<SimPacket> ReceivedCommandPackets() const;
    size_t ReceivedDataPacketCount() const;
    void ClearReceivedCommands();

private:
    // One packet being answered.
    struct Exchange {
        uint16_t command = 0;
        uint8_t host = 0;
        uint8_t self = 0;
        const uint8_t* data = nullptr;
        size_t size = 0;
        std::vector<SimPacket> replies;
    };

    // The data that a command announced and that is still to come from the host.
    enum class Phase { None, ModuleSn, IdNote, DownTemplate, DownImage, Firmware };
    enum class Raw { None, UpImage, DownImage, Firmware };

    struct Slot {
        SimSlot state = SimSlot::Empty;
        SimTemplate bytes{};
        std::array<uint8_t, ID_NOTE_SIZE> note{};
    };

    using Handler = void (SimModule::*)(Exchange&);
    struct Command {
        uint16_t code;
        Handler handler;
    };
    static const Command s_commands[];
    static const Command s_dataHandlers[];

    void Dispatch(Exchange& x);
    void DispatchData(Exchange& x);
    void Reply(Exchange& x, uint16_t result, const uint8_t* values = nullptr, size_t count = 0);
    void ReplyData(Exchange& x, uint16_t result, const uint8_t* data = nullptr, size_t size = 0);
    // False (after answering 34) when the command carries fewer payload bytes than it needs.
    bool NeedPayload(Exchange& x, size_t size);
    // Checks of IDs, ranges and RAM buffers; false after answering with the failure.
    bool CheckId(Exchange& x, int id);
    bool CheckRange(Exchange& x, int first, int last);
    bool CheckBuffer(Exchange& x, int buffer, bool needTemplate);
    bool IsValidId(int id) const { return id >= 1 && id <= m_capacity; }
    std::optional<uint32_t> FingerOnSensor(bool& smeared) const;
    int Threshold() const;
    // The best-matching valid template in the range at the current security level, 0 if none.
    int FindMatch(const SimTemplate& probe, int first, int last, int& score) const;
    uint8_t Learn(int id, const SimTemplate& probe, int score);

    // Device commands.
    void OnTestConnection(Exchange& x);
    void OnSetParam(Exchange& x);
    void OnGetParam(Exchange& x);
    void OnGetDeviceInfo(Exchange& x);
    void OnEnterIapMode(Exchange& x);
    void OnSetIdNote(Exchange& x);
    void OnSetIdNoteData(Exchange& x);
    void OnGetIdNote(Exchange& x);
    void OnSetModuleSn(Exchange& x);
    void OnSetModuleSnData(Exchange& x);
    void OnGetModuleSn(Exchange& x);
    void OnEnterStandby(Exchange& x);
    void OnUpgradeFirmware(Exchange& x);
    void OnUpgradeFirmwareData(Exchange& x);
    // Sensor and image commands.
    void OnCaptureImage(Exchange& x);
    void OnIsPressFinger(Exchange& x);
    void OnUpImage(Exchange& x);
    void OnDownImage(Exchange& x);
    void OnDownImageData(Exchange& x);
    void OnSwitchSensor(Exchange& x);
    void OnAdjustSensor(Exchange& x);
    // Template database commands.
    void OnStoreTemplate(Exchange& x);
    void OnLoadTemplate(Exchange& x);
    void OnUpTemplate(Exchange& x);
    void OnDownTemplate(Exchange& x);
    void OnDownTemplateData(Exchange& x);
    void OnDeleteId(Exchange& x);
    void OnGetEmptyId(Exchange& x);
    void OnGetStatus(Exchange& x);
    void OnGetBrokenId(Exchange& x);
    void OnGetUserCount(Exchange& x);
    void OnGetEnrolledIdList(Exchange& x);
    // Matching commands.
    void OnGenerate(Exchange& x);
    void OnMerge(Exchange& x);
    void OnMatch(Exchange& x);
    void OnIdentify(Exchange& x);
    void OnVerify(Exchange& x);

    mutable std::mutex m_mutex;
    SimParams m_params;
    int m_capacity = SIM_CAPACITY;
    // Indexed by ID: 0 to the capacity.
    std::vector<Slot> m_slots;
    uint16_t m_refusedCommand = 0;
    uint16_t m_refusal = 0;
    std::array<std::optional<SimTemplate>, SIM_RAM_BUFFERS> m_ram;
    std::array<uint8_t, MODULE_SN_SIZE> m_serialNumber{};
    std::string m_deviceInfo;

    Phase m_phase = Phase::None;
    uint16_t m_phaseCommand = 0;
    Raw m_raw = Raw::None;
    bool m_rawBulk = false;

    std::vector<uint8_t> m_firmware;
    uint32_t m_firmwareLength = 0;
    bool m_firmwareComplete = false;
    uint32_t m_refuseChunk = 0;
    uint16_t m_refuseResult = 0;

    SimImage m_image;
    SimImage m_downloaded;
    SimImage m_incoming;
    std::vector<uint8_t> m_rawImageOut;
    uint32_t m_nextChunk = 0;
    uint32_t m_captures = 0;

    // Times are readings of GetTickCount64, so that a test on a virtual clock decides when a finger lands.
    bool m_sensorOn = false;
    uint64_t m_sensorOnAt = 0;
    uint64_t m_started = 0;
    bool m_standby = false;
    bool m_iapMode = false;
    uint32_t m_adjustMs = 100;
    uint32_t m_captureMs = 0;
    std::optional<uint32_t> m_finger;
    bool m_smeared = false;
    SimAutoPress m_autoPress;
    // When a finger the timer laid was last captured, if ever.
    std::optional<uint64_t> m_autoCaptureAt;
    std::optional<SimImage> m_pressedImage;

    std::deque<SimPacket> m_commandLog;
    size_t m_dataPackets = 0;
};
