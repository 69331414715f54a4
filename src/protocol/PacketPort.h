#pragma once
#include <cstdint>

// How the device link reaches the module: over the serial line or through the module's USB drive. The
// link frames every packet in its packet buffer and hands it to its port; the port sends it and receives the
// answer into the same buffer. Exchanges return true when the answer arrived whole and passed its checks.
// Bulk transfers run after their command was answered with success and return 0, the module's result
// code, or COMM_FAILED.
class PacketPort {
public:
    virtual ~PacketPort() = default;

    virtual bool IsUsb() const = 0;
    // Lets go of the line or the drive.
    virtual void Close() = 0;

    // Sends the command packet framed in the link's buffer and receives its response.
    virtual bool SendCommand(uint16_t wCmd) = 0;
    // Receives the response data packet of a command.
    virtual bool ReceiveData(uint16_t wCmd) = 0;
    // Sends the command data packet framed in the link's buffer and receives the module's answer to it.
    virtual bool SendData(uint16_t wCmd) = 0;

    // Receives nTotal pixels of the image the module announced. A failed read may have written part of
    // pbyImage.
    virtual int ReadImage(uint8_t byType, uint8_t* pbyImage, int32_t nTotal) = 0;
    virtual int WriteImage(const uint8_t* pbyImage, int32_t nTotal) = 0;
    virtual int WriteFirmware(const uint8_t* pbyData, uint32_t dwLength) = 0;
    // An answer was refused or broke off: whatever of it the module still sends must not meet the next
    // command.
    virtual void DiscardRestOfAnswer() = 0;
};
