#include "protocol/UsbPacketPort.h"

#include "protocol/Commands.h"
#include "protocol/UsbPacketExchange.h"
#include "transport/UsbTransport.h"

bool UsbPacketPort::SendCommand(uint16_t wCmd) {
    return UsbSendCommandPacket(m_hDevice.get(), wCmd);
}

bool UsbPacketPort::ReceiveData(uint16_t wCmd) {
    return UsbReceiveDataPacket(m_hDevice.get(), wCmd);
}

bool UsbPacketPort::SendData(uint16_t wCmd) {
    return UsbSendDataPacket(m_hDevice.get(), wCmd);
}

int UsbPacketPort::ReadImage(uint8_t byType, uint8_t* pbyImage, int32_t nTotal) {
    return UsbReadImage(m_hDevice.get(), pbyImage, nTotal, byType) ? 0 : COMM_FAILED;
}

int UsbPacketPort::WriteImage(const uint8_t* pbyImage, int32_t nTotal) {
    return UsbWriteImage(m_hDevice.get(), pbyImage, nTotal) ? 0 : COMM_FAILED;
}

int UsbPacketPort::WriteFirmware(const uint8_t* pbyData, uint32_t dwLength) {
    return UsbWriteFirmware(m_hDevice.get(), pbyData, dwLength, m_pStop) ? 0 : COMM_FAILED;
}
