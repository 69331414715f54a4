#include "protocol/Communication.h"

#include <cstdio>

#include "platform/MessageBox.h"
#include "platform/Ticks.h"
#include "platform/Trace.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/OpenFailureText.h"
#include "protocol/Packet.h"
#include "protocol/SerialPacketPort.h"
#include "protocol/UsbDiscovery.h"
#include "protocol/UsbPacketPort.h"
#include "transport/Serial.h"
#include "transport/SerialPortNames.h"

const uint32_t BaudRateTable[BAUD_RATE_COUNT] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

int g_nFpCount = 1700;

CCommunication::CCommunication() : m_port(std::make_unique<SerialPacketPort>(*this)) {}

CCommunication::~CCommunication() = default;

int CCommunication::OpenConnection(int nMode, const std::string& strPortName, int nBaudIndex, uint8_t bySrcId,
                                   uint8_t byDstId) {
    g_serialPort.Close();
    m_bySrcId = bySrcId;
    m_byDstId = byDstId;
    m_nMode = nMode;
    if (nMode == COMM_MODE_SERIAL) {
        m_port = std::make_unique<SerialPacketPort>(*this);
        if (OpenSerialPort(strPortName, nBaudIndex) != 1) {
            char text[512];
            std::snprintf(text, sizeof(text), "Failed to open %s port!", strPortName.c_str());
            // Below the message, the system's reason and what to do about it.
            const std::string path = SerialDevicePath(strPortName);
            const OpenFailureReason why =
                SerialOpenFailureReason(path.empty() ? strPortName : path, g_serialPort.GetLastError());
            ShowMessageBox(std::string(text) + "\n" + OpenFailureLine(why), "", MB_OK);
            CloseConnection();
            return OPEN_SERIAL_FAILED;
        }
        return OPEN_OK;
    }
    m_port = std::make_unique<UsbPacketPort>(m_hUsbDevice, m_pStop);
    // A new USB connection never keeps the handle of the last one.
    m_hUsbDevice.reset();
    m_usbDiscovery = UsbDiscoveryReport{};
    if (!UsbFindDevice(m_hUsbDevice, byDstId, &m_usbDiscovery)) {
        const OpenFailureReason why = UsbOpenFailureReason(m_usbDiscovery, byDstId);
        ShowMessageBox("Failed to open USB port!\n" + OpenFailureLine(why), "", MB_OK);
        CloseConnection();
        return OPEN_USB_NOT_FOUND;
    }
    return OPEN_OK;
}

void CCommunication::CloseConnection() {
    m_port->Close();
}

bool CCommunication::IsUsb() const {
    return m_port->IsUsb();
}

int CCommunication::OpenSerialPort(const std::string& strPortName, int nBaudIndex) {
    TRACE_ASSERT(nBaudIndex >= 0 && nBaudIndex < BAUD_RATE_COUNT);
    if (nBaudIndex < 0 || nBaudIndex >= BAUD_RATE_COUNT) {
        return 0;
    }
    const std::string path = SerialDevicePath(strPortName);
    if (g_serialPort.Open(path.c_str(), 2048, 2048, true) != 0) {
        return 0;
    }
    if (g_serialPort.Setup(BaudRateTable[nBaudIndex], 8, SerialParityNone, SerialStopOne) != 0) {
        return 0;
    }
    if (g_serialPort.SetMask(EV_RXCHAR) != 0) {
        return 0;
    }
    return 1;
}

bool CCommunication::RunCommand(uint16_t wCmd, const uint8_t* pbyPayload, uint16_t wLength) {
    return MakeCommandPacket(wCmd, m_bySrcId, m_byDstId, pbyPayload, wLength) && m_port->SendCommand(wCmd);
}

int CCommunication::Command(uint16_t wCmd, const uint8_t* pbyPayload, uint16_t wLength) {
    return RunCommand(wCmd, pbyPayload, wLength) ? PacketResult() : COMM_FAILED;
}

int CCommunication::ReceiveData(uint16_t wCmd) {
    return m_port->ReceiveData(wCmd) ? PacketResult() : COMM_FAILED;
}

int CCommunication::SendData(uint16_t wCmd, const uint8_t* pbyData, uint16_t wLength) {
    if (!MakeDataPacket(wCmd, m_bySrcId, m_byDstId, pbyData, wLength)) {
        return COMM_FAILED;
    }
    return m_port->SendData(wCmd) ? PacketResult() : COMM_FAILED;
}

// Commands with a response only.

int CCommunication::TestConnection() {
    return Command(CMD_TEST_CONNECTION);
}

int CCommunication::SetParam(uint8_t byType, uint32_t dwValue) {
    uint8_t payload[5] = {byType};
    PutU32(payload + 1, dwValue);
    return Command(CMD_SET_PARAM, payload, sizeof(payload));
}

int CCommunication::GetParam(uint8_t byType, uint32_t* pdwValue) {
    const int result = Command(CMD_GET_PARAM, &byType, 1);
    if (result == 0) {
        *pdwValue = GetU32(g_packetBuffer + PKT_VALUE);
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
    const int result = PacketResult();
    if (result == 0) {
        *pbyPressed = g_packetBuffer[PKT_VALUE];
    }
    return result;
}

int CCommunication::SwitchSensor(int nValue) {
    uint8_t payload[2];
    PutU16(payload, static_cast<uint16_t>(nValue));
    return Command(CMD_SWITCH_SENSOR, payload, sizeof(payload));
}

int CCommunication::AdjustSensor() {
    return Command(CMD_ADJUST_SENSOR);
}

int CCommunication::EnterIapMode() {
    return Command(CMD_ENTER_IAP_MODE);
}
