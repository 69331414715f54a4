#pragma once
#include "protocol/PacketPort.h"

class CCommunication;

// Packets over the link's serial port. Bulk data moves in data packets of fixed-size chunks, each answered by
// the module, with the link's progress window told after every chunk.
class SerialPacketPort : public PacketPort {
public:
    // The link supplies the device IDs the chunks are addressed with and the progress window.
    explicit SerialPacketPort(CCommunication& link) : m_link(link) {}

    bool IsUsb() const override { return false; }
    void Close() override;
    bool SendCommand(uint16_t wCmd) override;
    bool ReceiveData(uint16_t wCmd) override;
    bool SendData(uint16_t wCmd) override;
    int ReadImage(uint8_t byType, uint8_t* pbyImage, int32_t nTotal) override;
    int WriteImage(const uint8_t* pbyImage, int32_t nTotal) override;
    int WriteFirmware(const uint8_t* pbyData, uint32_t dwLength) override;
    void DiscardRestOfAnswer() override;

private:
    // Frames one chunk as a command data packet and exchanges it: its result code or COMM_FAILED.
    int SendChunk(uint16_t wCmd, const uint8_t* pbyData, uint16_t wLength);
    void Progress(uint64_t done, uint64_t total, int nKind) const;
    // True when the link was asked to stop its long transfer.
    bool StopRequested() const;

    CCommunication& m_link;
};
