#pragma once
#include <csignal>
#include <cstdint>

#include "platform/ScsiBackend.h"
#include "transport/UsbVendorCodes.h"

// The module's USB drive at the level of bytes: vendor command blocks, single requests in either
// direction, and the raw transfers of images and firmware. Packets and their polling belong to the packet
// layer above. Every operation returns true on success and shows nothing.

// A vendor command block; requests to the module carry the low 16 bits of their byte count in bytes 4
// and 5.
struct VendorCommand {
    uint8_t cdb[6] = {USB_VENDOR_OPCODE, 0, 0, 0, 0, 0};

    explicit VendorCommand(uint8_t subCode, uint8_t parameter = 0) {
        cdb[1] = subCode;
        cdb[2] = parameter;
    }
    VendorCommand& WithCount(uint32_t count) {
        cdb[4] = static_cast<uint8_t>(count & 0xFF);
        cdb[5] = static_cast<uint8_t>((count >> 8) & 0xFF);
        return *this;
    }
};

// One request from the module. *pdwCount holds the bytes to move and, on return, the bytes moved, which
// may be fewer even when the request succeeds; callers that need them all check it.
bool ScsiPassThroughIn(ScsiBackend* hDevice, const uint8_t (&cdb)[6], uint8_t* pBuffer, uint32_t* pdwCount,
                       uint32_t dwTimeoutSeconds);
// One request to the module; succeeds only when the module took all dwCount bytes.
bool ScsiPassThroughOut(ScsiBackend* hDevice, const uint8_t (&cdb)[6], const uint8_t* pBuffer,
                        uint32_t dwCount, uint32_t dwTimeoutSeconds);
// A request from the module that counts only when it moved every byte it asked for: a drive may end a
// request with GOOD status and still move less.
bool ScsiReadWhole(ScsiBackend* hDevice, const uint8_t (&cdb)[6], uint8_t* pBuffer, uint32_t dwCount,
                   uint32_t dwTimeoutSeconds);

// The reads below succeed only when every byte they ask for arrived, the writes only when the module took
// every byte.
bool UsbReadDataBody(ScsiBackend* hDevice, uint8_t* pBuffer, uint32_t dwCount);
// pBuffer holds at least nSize bytes; the caller checks the announced size against its buffer first. A
// read that fails may have written part of the buffer: read into a work buffer, not the current image.
// bLegacy: the earlier edition's module, which knows no image types.
bool UsbReadImage(ScsiBackend* hDevice, uint8_t* pBuffer, int32_t nSize, uint8_t byImageType, bool bLegacy);
bool UsbWriteImage(ScsiBackend* hDevice, const uint8_t* pBuffer, int32_t nSize);
// A stop request (pStop pointing at a nonzero value) ends the firmware write before its next request.
bool UsbWriteFirmware(ScsiBackend* hDevice, const uint8_t* pBuffer, uint32_t dwSize,
                      const volatile std::sig_atomic_t* pStop = nullptr);
