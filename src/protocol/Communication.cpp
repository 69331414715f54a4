/*
 * Opens and closes the link to one module and exchanges its simple commands. OpenConnection picks
 * the packet port for the mode, serial or USB, and records any open failure in the shared
 * LinkState. Failure sinks, observers, the stop descriptor and the wait pump are stored in that
 * same LinkState. Each command is framed by MakeCommandPacket into the state's packet buffer and
 * sent through m_port; PacketResult then reads the module's result from the response left in that
 * buffer, and outputs are read from the buffer's value field.
 */
#include "protocol/Communication.h"

#include <cstdio>

#include "platform/MessageBoxFlags.h"
#include "platform/Ticks.h"
#include "platform/Trace.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/OpenFailureText.h"
#include "protocol/Packet.h"
#include "protocol/SerialPacketPort.h"
#include "protocol/UsbDiscovery.h"
#include "protocol/UsbPacketPort.h"
#include "transport/Serial.h"

// The index is the position in the baud list: index 4 gives 115200 and index 7 gives 921600.
const uint32_t BaudRateTable[BAUD_RATE_COUNT] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Linear search: 115200 gives 4, while 100000 matches no entry and gives -1. The 64-bit argument
// lets any parsed number be compared without narrowing.
int BaudIndexOfRate(int64_t rate) {
    for (int i = 0; i < BAUD_RATE_COUNT; ++i) {
        if (BaudRateTable[i] == rate) {
            return i;
        }
    }
    return -1;
}

namespace {

// The failure of an open, as the window's message box tells it.
LinkFailure OpenFailure(LinkFailureKind kind, int32_t systemError, const std::string& firstLine,
                        const OpenFailureReason& why) {
    LinkFailure failure;
    failure.kind = kind;
    failure.systemError = systemError;
    failure.reason = why.reason;
    failure.hint = why.hint;
    // Below the message, the system's reason and what to do about it.
    failure.text = firstLine + "\n" + OpenFailureLine(why);
    failure.line = OpenFailureLineWords(why);
    // A single OK button; the text holds the first line, a newline, then the system's reason and
    // hint.
    failure.boxFlags = MB_OK;
    return failure;
}

}  // namespace

CCommunication::CCommunication()
    : m_pState(std::make_unique<LinkState>()), m_port(std::make_unique<SerialPacketPort>(*this)) {}

CCommunication::~CCommunication() = default;

int CCommunication::OpenConnection(int nMode, const std::string& strPortName, int nBaudIndex, uint8_t bySrcId,
                                   uint8_t byDstId) {
    // Closing the serial port and clearing the failure first keeps neither an earlier port nor an
    // earlier failure alive across a new open. The source and destination IDs stored here frame
    // every later command.
    m_pState->m_serialPort.Close();
    m_pState->m_failure = LinkFailure{};
    m_bySrcId = bySrcId;
    m_byDstId = byDstId;
    m_nMode = nMode;
    if (nMode == COMM_MODE_SERIAL) {
        // The port is made anew on each open, so the mode alone decides the transport.
        m_port = std::make_unique<SerialPacketPort>(*this);
        if (OpenSerialPort(strPortName, nBaudIndex) != 1) {
            char text[512];
            std::snprintf(text, sizeof(text), "Failed to open %s port!", strPortName.c_str());
            const std::string path = DevicePath(strPortName);
            const int32_t error = m_pState->m_serialPort.GetLastError();
            // The reason names the device the port name resolved to, or the name as given when it
            // resolves to none.
            const OpenFailureReason why = SerialOpenFailureReason(path.empty() ? strPortName : path, error);
            m_pState->Fail(OpenFailure(LinkFailureKind::PortNotOpened, error, text, why));
            // The failure is recorded before the close, so LastFailure still holds it afterwards.
            CloseConnection();
            return OPEN_SERIAL_FAILED;
        }
        return OPEN_OK;
    }
    m_port = std::make_unique<UsbPacketPort>(*this);
    // A new USB connection never keeps the handle of the last one.
    m_hUsbDevice.reset();
    m_usbDiscovery = UsbDiscoveryReport{};
    // An injected drive source takes precedence; with none set, the system's drives are searched.
    ScsiDriveSource& source = m_pDriveSource != nullptr ? *m_pDriveSource : SystemScsiDriveSource();
    if (!UsbFindDevice(*m_pState, source, m_hUsbDevice, byDstId, &m_usbDiscovery)) {
        const OpenFailureReason why = UsbOpenFailureReason(m_usbDiscovery, byDstId);
        m_pState->Fail(OpenFailure(LinkFailureKind::ModuleNotFound, 0, "Failed to open USB port!", why));
        CloseConnection();
        return OPEN_USB_NOT_FOUND;
    }
    // Discovery's connection test is no failure of the link.
    m_pState->m_failure = LinkFailure{};
    return OPEN_OK;
}

void CCommunication::CloseConnection() {
    // Before any open, m_port is the serial port made in the constructor.
    m_port->Close();
}

bool CCommunication::IsUsb() const {
    return m_port->IsUsb();
}

const LinkFailure& CCommunication::LastFailure() const {
    return m_pState->m_failure;
}

void CCommunication::SetFailureSink(std::function<void(const LinkFailure&)> sink) {
    m_pState->m_failureSink = std::move(sink);
}

void CCommunication::Subscribe(LinkObserver* observer) {
    m_pState->m_observers.Subscribe(observer);
}

void CCommunication::Unsubscribe(LinkObserver* observer) {
    m_pState->m_observers.Unsubscribe(observer);
}

bool CCommunication::FlushObservers(uint32_t timeoutMs) {
    return m_pState->m_observers.Flush(timeoutMs);
}

uint64_t CCommunication::DroppedObserverEvents() const {
    return m_pState->m_observers.Dropped();
}

void CCommunication::SetStopFd(int fd) {
    m_pState->m_wait.stopFd = fd;
    m_pState->m_serialPort.SetWakeFd(fd);
}

void CCommunication::SetWaitPump(std::function<void()> pump) {
    m_pState->m_wait.pump = std::move(pump);
}

void CCommunication::SetLegacy(bool bLegacy) {
    m_pState->m_bLegacy = bLegacy;
}

bool CCommunication::IsLegacy() const {
    return m_pState->m_bLegacy;
}

void CCommunication::SetPortAlias(const std::string& portName, const std::string& devicePath) {
    if (devicePath.empty()) {
        m_portAliases.erase(portName);
    } else {
        m_portAliases[portName] = devicePath;
    }
}

std::string CCommunication::DevicePath(const std::string& portName) const {
    return SerialDevicePath(portName, m_portAliases);
}

CSerial& CCommunication::SerialPort() {
    return m_pState->m_serialPort;
}

int CCommunication::OpenSerialPort(const std::string& strPortName, int nBaudIndex) {
    TRACE_ASSERT(nBaudIndex >= 0 && nBaudIndex < BAUD_RATE_COUNT);
    // The check repeats the assertion so that a build without it still refuses an out-of-range
    // index instead of reading past BaudRateTable.
    if (nBaudIndex < 0 || nBaudIndex >= BAUD_RATE_COUNT) {
        return 0;
    }
    CSerial& port = m_pState->m_serialPort;
    const std::string path = DevicePath(strPortName);
    // Every step that fails returns 0 at once; OpenConnection then reads the port's last error to
    // explain why.
    if (port.Open(path.c_str(), 2048, 2048, true) != 0) {
        return 0;
    }
    // 8 data bits, no parity, one stop bit, at the rate of the chosen index.
    if (port.Setup(BaudRateTable[nBaudIndex], 8, SerialParityNone, SerialStopOne) != 0) {
        return 0;
    }
    if (port.SetMask(EV_RXCHAR) != 0) {
        return 0;
    }
    return 1;
}

bool CCommunication::RunCommand(uint16_t wCmd, const uint8_t* pbyPayload, uint16_t wLength) {
    // Clearing the failure first is what makes LastFailure report kind None after a success. A
    // framing failure short-circuits the sending.
    m_pState->m_failure = LinkFailure{};
    return MakeCommandPacket(*m_pState, wCmd, m_bySrcId, m_byDstId, pbyPayload, wLength) &&
           m_port->SendCommand(wCmd);
}

int CCommunication::Command(uint16_t wCmd, const uint8_t* pbyPayload, uint16_t wLength) {
    return RunCommand(wCmd, pbyPayload, wLength) ? m_pState->PacketResult() : COMM_FAILED;
}

int CCommunication::ReceiveData(uint16_t wCmd) {
    return m_port->ReceiveData(wCmd) ? m_pState->PacketResult() : COMM_FAILED;
}

int CCommunication::SendData(uint16_t wCmd, const uint8_t* pbyData, uint16_t wLength) {
    if (!MakeDataPacket(*m_pState, wCmd, m_bySrcId, m_byDstId, pbyData, wLength)) {
        return COMM_FAILED;
    }
    return m_port->SendData(wCmd) ? m_pState->PacketResult() : COMM_FAILED;
}

// Commands with a response only.

int CCommunication::TestConnection() {
    return Command(CMD_TEST_CONNECTION);
}

int CCommunication::SetParam(uint8_t byType, uint32_t dwValue) {
    // The type byte first, then the 32-bit value in the next four bytes.
    uint8_t payload[5] = {byType};
    PutU32(payload + 1, dwValue);
    return Command(CMD_SET_PARAM, payload, sizeof(payload));
}

int CCommunication::GetParam(uint8_t byType, uint32_t* pdwValue) {
    const int result = Command(CMD_GET_PARAM, &byType, 1);
    // On a nonzero result *pdwValue is left untouched.
    if (result == 0) {
        *pdwValue = GetU32(m_pState->m_packetBuffer + PKT_VALUE);
    }
    return result;
}

int CCommunication::EnterStandby() {
    return Command(CMD_ENTER_STANDBY);
}

int CCommunication::CaptureImage() {
    return Command(CMD_CAPTURE_IMAGE);
}

int CCommunication::IsPressFinger(uint8_t* pbyPressed) {
    if (!RunCommand(CMD_IS_PRESS_FINGER)) {
        return COMM_FAILED;
    }
    const int result = m_pState->PacketResult();
    // The pressed state is the first byte of the response's value field, read only on success.
    if (result == 0) {
        *pbyPressed = m_pState->m_packetBuffer[PKT_VALUE];
    }
    return result;
}

int CCommunication::SwitchSensor(int nValue) {
    uint8_t payload[2];
    // Only the low 16 bits go out: 65537 is sent as 1.
    PutU16(payload, static_cast<uint16_t>(nValue));
    return Command(CMD_SWITCH_SENSOR, payload, sizeof(payload));
}

int CCommunication::AdjustSensor() {
    return Command(CMD_ADJUST_SENSOR);
}

int CCommunication::EnterIapMode() {
    return Command(CMD_ENTER_IAP_MODE);
}
