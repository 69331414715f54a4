#pragma once
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ScsiBackend.h"
#include "platform/Window.h"
#include "protocol/LinkFailure.h"
#include "protocol/LinkObservers.h"
#include "protocol/UsbDiscovery.h"
#include "transport/SerialPortNames.h"

// Progress of the serial bulk transfers: wParam the percentage done, lParam the kind.
constexpr uint32_t WM_TRANSFER_PROGRESS = WM_USER + 12;
constexpr int PROGRESS_DOWN_IMAGE = 0;
constexpr int PROGRESS_UP_IMAGE = 1;
constexpr int PROGRESS_FIRMWARE = 2;

constexpr int COMM_MODE_SERIAL = 0;
constexpr int COMM_MODE_USB = 1;

// OpenConnection results.
constexpr int OPEN_OK = 0;
constexpr int OPEN_SERIAL_FAILED = 2;
constexpr int OPEN_USB_NOT_FOUND = 3;

// Bulk chunk sizes on the serial line.
constexpr int FIRMWARE_CHUNK_SIZE = 512;
constexpr int IMAGE_CHUNK_SIZE = 496;

// Pauses that pace the module.
constexpr uint32_t DATA_PHASE_PAUSE_MS = 10;
constexpr uint32_t CHUNK_PAUSE_MS = 6;

// Line rates by the index of the baud list (and by the baud-rate parameter minus 1).
constexpr int BAUD_RATE_COUNT = 8;
extern const uint32_t BaudRateTable[BAUD_RATE_COUNT];
// The index of a line rate in BaudRateTable; -1 for a rate it does not hold.
int BaudIndexOfRate(int64_t rate);

// UpImage's answer to an image larger than the buffer it was given: no pixel was taken and the rest of the
// module's stream was waited out. Never a module result code, which is a 16-bit word, nor COMM_FAILED.
constexpr int IMAGE_SIZE_REFUSED = -1;

// The fingerprint capacity a link starts with.
constexpr int DEFAULT_FP_COUNT = 1700;

// The link to one module: it holds everything that belongs to one connection (packet buffer, serial port
// or USB drive, observers, capacity, command set, time-outs) and shows nothing. Every method exchanges one
// command over the chosen transport and returns 0, the module's nonzero result code, or COMM_FAILED when
// the exchange itself failed; LastFailure() then says what failed. Outputs are written only on success
// unless a method says otherwise.
//
// Threads: a link is used by one thread at a time; different links share nothing and may be driven from
// as many threads at once. Observers are called on a thread of the link's own.
class PacketPort;
struct LinkState;
class CSerial;

class CCommunication {
public:
    CCommunication();
    virtual ~CCommunication();
    CCommunication(const CCommunication&) = delete;
    CCommunication& operator=(const CCommunication&) = delete;

    // Connection management. OpenConnection returns OPEN_OK, OPEN_SERIAL_FAILED or OPEN_USB_NOT_FOUND;
    // on failure LastFailure() holds the reason and the message the window shows for it.
    int OpenConnection(int nMode, const std::string& strPortName, int nBaudIndex, uint8_t bySrcId,
                       uint8_t byDstId);
    void CloseConnection();
    // True when the link goes through the module's USB drive rather than a serial line.
    bool IsUsb() const;
    void SetProgressWindow(HWND hwnd) { m_hwndProgress = hwnd; }
    // 1 when the link's serial port is open and configured, else 0.
    int OpenSerialPort(const std::string& strPortName, int nBaudIndex);
    // What the last USB discovery passed over, and why.
    const UsbDiscoveryReport& LastUsbDiscovery() const { return m_usbDiscovery; }

    // The failure of the last command or open; kind None after a success.
    const LinkFailure& LastFailure() const;
    // Told of each failure as it happens, on the thread that uses the link (the window shows its message
    // boxes from it); empty for nobody.
    void SetFailureSink(std::function<void(const LinkFailure&)> sink);
    // Every packet and bulk transfer of this link, handed to each observer on the link's delivery thread.
    void Subscribe(LinkObserver* observer);
    void Unsubscribe(LinkObserver* observer);
    // Waits until the observers have been handed everything so far; false after timeoutMs of real time.
    bool FlushObservers(uint32_t timeoutMs = 5000);
    // Events the observers missed so far, because their queue was full.
    uint64_t DroppedObserverEvents() const;
    // The descriptor of a stop event (platform/StopEvent.h), -1 for none: once it is raised every wait of
    // the link ends at once, in the middle of an exchange too, and the exchange fails as stopped.
    void SetStopFd(int fd);
    // Run now and then while the link waits on the module's drive (a window pumps its events there, so
    // that its Stop gets through); empty for none. It must never wait.
    void SetWaitPump(std::function<void()> pump);
    // The earlier edition's command set, time-outs and poll limits.
    void SetLegacy(bool bLegacy);
    bool IsLegacy() const;
    // A port name that opens a device of the caller's choosing (the built-in simulator's); an empty path
    // removes it.
    void SetPortAlias(const std::string& portName, const std::string& devicePath);
    // The device a port name opens on this link; empty when it names none.
    std::string DevicePath(const std::string& portName) const;
    CSerial& SerialPort();
    LinkState& State() { return *m_pState; }
    const LinkState& State() const { return *m_pState; }

    int TestConnection();
    int SetParam(uint8_t byType, uint32_t dwValue);
    int GetParam(uint8_t byType, uint32_t* pdwValue);
    // Copies the module's information text into pBuffer, cut to nCapacity − 1 bytes and always ended
    // with a zero byte.
    int GetDeviceInfo(char* pBuffer, int nCapacity);
    int SetModuleSN(const uint8_t* pbySN);
    int GetModuleSN(uint8_t* pbySN);
    int EnterStandby();
    int UpgradeFirmware(const uint8_t* pbyData, uint32_t dwLength);
    int CaptureImage();
    int IsPressFinger(uint8_t* pbyPressed);
    // Receives the image the module announces; an image larger than nCapacity bytes is refused with
    // IMAGE_SIZE_REFUSED before any pixel arrives.
    int UpImage(uint8_t byType, uint8_t* pbyImage, int nCapacity, int* pnWidth, int* pnHeight);
    int DownImage(const uint8_t* pbyImage, int nWidth, int nHeight);
    int SwitchSensor(int nValue);
    int AdjustSensor();
    // On result 24 *pnDupId receives the ID that already holds the finger.
    int StoreTemplate(int nId, int nRamBuffer, int* pnDupId);
    int LoadTemplate(int nId, int nRamBuffer);
    int UpTemplate(int nRamBuffer, uint8_t* pbyTemplate);
    int DownTemplate(int nRamBuffer, const uint8_t* pbyTemplate);
    int DeleteId(int nFirstId, int nLastId);
    int GetEmptyId(int nFirstId, int nLastId, int* pnEmptyId);
    int GetStatus(int nId, int* pnStatus);
    int GetBrokenId(int nFirstId, int nLastId, int* pnCount, int* pnFirstId);
    int GetUserCount(int nFirstId, int nLastId, int* pnCount);
    // Fills at most nCapacity IDs, ascending, never above m_nFpCount.
    int GetEnrolledIdList(int* pnCount, int* pnIds, int nCapacity);
    int Generate(int nRamBuffer);
    int Merge(int nRamBuffer, int nCount);
    int Match(int nRamBuffer1, int nRamBuffer2, uint8_t* pbyValue);
    int Identify(int nRamBuffer, int nFirstId, int nLastId, int* pnId, int* pnLearn);
    // Writes the learn result whenever the exchange succeeded, whatever the result code.
    int Verify(int nId, int nRamBuffer, int* pnLearn);

    // The earlier edition's commands.
    int EnterIapMode();
    int SetIdNote(int nId, const uint8_t* pbyNote);
    int GetIdNote(int nId, uint8_t* pbyNote);

    // The fingerprint capacity: the highest user ID the tool accepts and the top of every ID range it sends.
    int m_nFpCount = DEFAULT_FP_COUNT;
    int m_nMode = COMM_MODE_SERIAL;
    uint8_t m_bySrcId = 0;
    uint8_t m_byDstId = 0;
    HWND m_hwndProgress = nullptr;
    UsbHandle m_hUsbDevice;
    // Where USB discovery looks for the module's drive; null for the system's drives.
    ScsiDriveSource* m_pDriveSource = nullptr;
    // Asks the firmware upgrade, and on the serial line the image download, to stop before their next
    // chunk; they then return COMM_FAILED. Null, or pointing at 0, lets them run to the end. A signal
    // handler may set it.
    const volatile std::sig_atomic_t* m_pStop = nullptr;

private:
    // The state of the connection; made before the port, which refers to it, and so gone after it.
    std::unique_ptr<LinkState> m_pState;
    // Frames and exchanges a command; the module's result code or COMM_FAILED.
    int Command(uint16_t wCmd, const uint8_t* pbyPayload = nullptr, uint16_t wLength = 0);
    // Frames a command and exchanges it; true when a response was accepted. It is then in the packet buffer.
    bool RunCommand(uint16_t wCmd, const uint8_t* pbyPayload = nullptr, uint16_t wLength = 0);
    // Receives the response data packet of a command; its result code or COMM_FAILED.
    int ReceiveData(uint16_t wCmd);
    // The data packet behind a command's response, when the command phase gave commandResult: received
    // after a success, not asked for after a module's refusal. When the response or the data packet could
    // not be taken, what the module still sends of its answer is waited out.
    int ReceiveDataAfter(uint16_t wCmd, int commandResult);
    // Frames a command data packet, sends it and receives the answer; its result code or COMM_FAILED.
    int SendData(uint16_t wCmd, const uint8_t* pbyData, uint16_t wLength);
    // A command whose response is followed by a data packet from the module; copies nSize data bytes out.
    int CommandWithData(uint16_t wCmd, const uint8_t* pbyPayload, uint16_t wLength, uint8_t* pbyOut,
                        int nSize);
    // A command that announces a data packet to the module, a pause, then the data packet.
    int CommandThenData(uint16_t wCmd, const uint8_t* pbyData, uint16_t wLength);

    // The serial line until a connection is opened; then the transport chosen by its mode.
    std::unique_ptr<PacketPort> m_port;
    UsbDiscoveryReport m_usbDiscovery;
    SerialPortAliases m_portAliases;
};
