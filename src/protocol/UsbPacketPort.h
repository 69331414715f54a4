#pragma once
#include "platform/ScsiBackend.h"
#include "protocol/PacketPort.h"

class CCommunication;

// Packets through the module's USB drive, polled for with vendor commands; images and firmware move as
// raw transfers, without progress reports.
class UsbPacketPort : public PacketPort {
public:
    // The drive and the stop request are the link's: the port uses whatever they hold at the time of each
    // call.
    explicit UsbPacketPort(CCommunication& link) : m_link(link) {}

    bool IsUsb() const override { return true; }
    void Close() override;
    bool SendCommand(uint16_t wCmd) override;
    bool ReceiveData(uint16_t wCmd) override;
    bool SendData(uint16_t wCmd) override;
    int ReadImage(uint8_t byType, uint8_t* pbyImage, int32_t nTotal) override;
    int WriteImage(const uint8_t* pbyImage, int32_t nTotal) override;
    int WriteFirmware(const uint8_t* pbyData, uint32_t dwLength) override;
    // The drive keeps nothing of a refused answer.
    void DiscardRestOfAnswer() override {}

private:
    // The link's drive, told to wait as the link does; null when none is open.
    ScsiBackend* Drive();
    // A raw transfer that failed: stopped when the link's stop was raised, else lost.
    int TransferFailed();

    CCommunication& m_link;
};
