/*
 * Moves bytes to and from the module's USB drive through ScsiBackend::Issue, each request carrying
 * a six-byte vendor command block built by VendorCommand. ScsiPassThroughIn and ScsiPassThroughOut
 * issue one request each, and count it a success only when it completed with status zero.
 * ScsiReadWhole adds the rule that every requested byte arrived, and the data-body and image reads
 * all go through it. Image reads take one of three paths chosen by size and edition, while image
 * and firmware writes go through ScsiPassThroughOut, firmware in chunks with a stop check before
 * each one. Nothing is shared between calls but the device handle the caller passes in.
 */
#include "transport/UsbTransport.h"

#include <algorithm>
#include <iterator>

#include "platform/ScsiFailure.h"
#include "platform/Trace.h"

namespace {

constexpr uint32_t TIMEOUT_DATA_SECONDS = 5;
constexpr uint32_t TIMEOUT_RAW_SECONDS = 5;
// 2 * 0x9000 = 73728 bytes, the one size that is read as two halves.
constexpr int32_t IMAGE_IN_HALVES = 2 * USB_IMAGE_HALF;
// The earlier edition reads only these image sizes in one transfer.
constexpr int32_t LEGACY_SINGLE_IMAGE_SIZES[] = {52116, 59904, 64372};

// The parameter lands in byte 2 of the block: 0 or 1 for the two halves, the image type for a
// typed read.
bool ReadRaw(ScsiBackend* hDevice, uint8_t parameter, uint8_t* pBuffer, uint32_t dwCount) {
    return ScsiReadWhole(hDevice, VendorCommand(USB_READ_IMAGE, parameter).cdb, pBuffer, dwCount,
                         TIMEOUT_RAW_SECONDS);
}

// The second half goes at offset 0x9000 with parameter 1. Because of &&, it is never requested
// when the first half fails.
bool ReadImageInHalves(ScsiBackend* hDevice, uint8_t* pBuffer) {
    return ReadRaw(hDevice, 0, pBuffer, USB_IMAGE_HALF) &&
           ReadRaw(hDevice, 1, pBuffer + USB_IMAGE_HALF, USB_IMAGE_HALF);
}

bool IsLegacySingleImageSize(int32_t nSize) {
    return std::find(std::begin(LEGACY_SINGLE_IMAGE_SIZES), std::end(LEGACY_SINGLE_IMAGE_SIZES), nSize) !=
           std::end(LEGACY_SINGLE_IMAGE_SIZES);
}

}  // namespace

bool ScsiPassThroughIn(ScsiBackend* hDevice, const uint8_t (&cdb)[6], uint8_t* pBuffer, uint32_t* pdwCount,
                       uint32_t dwTimeoutSeconds) {
    // Both null checks return before *pdwCount is read or written.
    if (hDevice == nullptr || pdwCount == nullptr) {
        return false;
    }
    // Kept aside because *pdwCount is overwritten with the count actually moved.
    const uint32_t requested = *pdwCount;
    const ScsiOutcome outcome = hDevice->Issue(cdb, ScsiDirection::In, pBuffer, requested, dwTimeoutSeconds);
    // Handed back whether or not the request succeeded; never more than was asked for.
    *pdwCount = std::min(outcome.transferred, requested);
    // The byte count plays no part here; a short but GOOD transfer still returns true.
    return outcome.completed && outcome.status == 0;
}

bool ScsiPassThroughOut(ScsiBackend* hDevice, const uint8_t (&cdb)[6], const uint8_t* pBuffer,
                        uint32_t dwCount, uint32_t dwTimeoutSeconds) {
    if (hDevice == nullptr) {
        return false;
    }
    // A data-out request only reads the buffer.
    const ScsiOutcome outcome =
        hDevice->Issue(cdb, ScsiDirection::Out, const_cast<uint8_t*>(pBuffer), dwCount, dwTimeoutSeconds);
    // The module must have taken every byte, or what follows would land in the wrong place.
    if (outcome.completed && outcome.status == 0 && outcome.transferred != dwCount) {
        TRACE("ScsiPassThroughOut - " + ScsiCommandText(cdb) + ": the drive took " +
              std::to_string(outcome.transferred) + " of " + std::to_string(dwCount) + " bytes");
    }
    // A short transfer with GOOD status is traced above and then fails here.
    return outcome.completed && outcome.status == 0 && outcome.transferred == dwCount;
}

bool ScsiReadWhole(ScsiBackend* hDevice, const uint8_t (&cdb)[6], uint8_t* pBuffer, uint32_t dwCount,
                   uint32_t dwTimeoutSeconds) {
    // Starts at the full count, so the request asks for all of it.
    uint32_t moved = dwCount;
    if (!ScsiPassThroughIn(hDevice, cdb, pBuffer, &moved, dwTimeoutSeconds)) {
        return false;
    }
    // For example, asking 52116 bytes and getting 40000 is traced and fails.
    if (moved != dwCount) {
        TRACE("ScsiReadWhole - " + ScsiCommandText(cdb) + ": the drive gave " + std::to_string(moved) +
              " of " + std::to_string(dwCount) + " bytes");
        return false;
    }
    return true;
}

bool UsbReadDataBody(ScsiBackend* hDevice, uint8_t* pBuffer, uint32_t dwCount) {
    return ScsiReadWhole(hDevice, VendorCommand(USB_READ_DATA_BODY).cdb, pBuffer, dwCount,
                         TIMEOUT_DATA_SECONDS);
}

bool UsbReadImage(ScsiBackend* hDevice, uint8_t* pBuffer, int32_t nSize, uint8_t byImageType, bool bLegacy) {
    if (nSize < 0) {
        return false;
    }
    // 73728 bytes always goes in halves, whatever bLegacy or the image type.
    if (nSize == IMAGE_IN_HALVES) {
        return ReadImageInHalves(hDevice, pBuffer);
    }
    if (bLegacy) {
        // Only 52116, 59904 or 64372 bytes are read, with parameter 0. Any other legacy size fails
        // without issuing a request.
        return IsLegacySingleImageSize(nSize) && ReadRaw(hDevice, 0, pBuffer, static_cast<uint32_t>(nSize));
    }
    // Sizes from 65536 up, apart from 73728, fall through. For example, 70000 returns false.
    if (nSize < 65536) {
        return ReadRaw(hDevice, byImageType, pBuffer, static_cast<uint32_t>(nSize));
    }
    // A size the module does not send this way: nothing is read. That is a failure, or the caller would
    // take the image it already had for the one it asked for.
    return false;
}

bool UsbWriteImage(ScsiBackend* hDevice, const uint8_t* pBuffer, int32_t nSize) {
    if (hDevice == nullptr || nSize < 0) {
        return false;
    }
    // nSize is non-negative here, so the cast keeps its value.
    const auto size = static_cast<uint32_t>(nSize);
    return ScsiPassThroughOut(hDevice, VendorCommand(USB_WRITE_IMAGE).WithCount(size).cdb, pBuffer, size,
                              TIMEOUT_RAW_SECONDS);
}

bool UsbWriteFirmware(ScsiBackend* hDevice, const uint8_t* pBuffer, uint32_t dwSize,
                      const volatile std::sig_atomic_t* pStop) {
    // An empty firmware with a null buffer passes this check and returns true without any request.
    if (hDevice == nullptr || (pBuffer == nullptr && dwSize != 0)) {
        return false;
    }
    for (uint32_t sent = 0; sent < dwSize;) {
        // Checked before each chunk, so a chunk already issued finishes; a stop then returns false
        // with the firmware only partly sent.
        if (pStop != nullptr && *pStop != 0) {
            return false;
        }
        // For example, 150000 bytes goes as 61440, 61440 and 27120.
        const uint32_t chunk = std::min(USB_FIRMWARE_CHUNK, dwSize - sent);
        if (!ScsiPassThroughOut(hDevice, VendorCommand(USB_WRITE_FIRMWARE).WithCount(chunk).cdb,
                                pBuffer + sent, chunk, TIMEOUT_RAW_SECONDS)) {
            return false;
        }
        sent += chunk;
    }
    return true;
}
