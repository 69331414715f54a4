#pragma once
#include <csignal>

#include "platform/ScsiBackend.h"
#include "protocol/PacketPort.h"

// Packets through the module's USB drive, polled for with vendor commands; images and firmware move as
// raw transfers, without progress reports.
class UsbPacketPort : public PacketPort {
public:
    // The drive and the stop request are the link's: the port uses whatever they hold at the time of each
    // call.
    UsbPacketPort(UsbHandle& hDevice, const volatile std::sig_atomic_t* const& pStop)
        : m_hDevice(hDevice), m_pStop(pStop) {}

    bool IsUsb() const override { return true; }
    void Close() override { m_hDevice.reset(); }
    bool SendCommand(uint16_t wCmd) override;
    bool ReceiveData(uint16_t wCmd) override;
    bool SendData(uint16_t wCmd) override;
    int ReadImage(uint8_t byType, uint8_t* pbyImage, int32_t nTotal) override;
    int WriteImage(const uint8_t* pbyImage, int32_t nTotal) override;
    int WriteFirmware(const uint8_t* pbyData, uint32_t dwLength) override;
    // The drive keeps nothing of a refused answer.
    void DiscardRestOfAnswer() override {}

private:
    UsbHandle& m_hDevice;
    const volatile std::sig_atomic_t* const& m_pStop;
};
