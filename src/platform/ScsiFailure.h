#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What a failed SCSI request reports, put into words for the trace: which request, and everything the
// kernel and the device said about its end.

// The sense key, additional sense code and qualifier of a sense buffer, fixed or descriptor format.
struct ScsiSense {
    bool present = false;
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

// Reads the first nLength bytes of pbySense only; anything too short or of an unknown format is absent.
ScsiSense DecodeScsiSense(const uint8_t* pbySense, size_t nLength);

// A request that reached the kernel and ended without success.
struct ScsiRequestEnd {
    uint8_t status = 0;         // SCSI status
    uint16_t hostStatus = 0;    // the host adapter's view (DID_*)
    uint16_t driverStatus = 0;  // the driver's view (DRIVER_*)
    ScsiSense sense;
};

// "EF 12 00 00 00 00" for the trace.
std::string ScsiCommandText(const uint8_t (&cdb)[6]);

// "SCSI status 0x02 (CHECK CONDITION), host status 0x00 (OK), driver status 0x08, sense key 0x5 (ILLEGAL
// REQUEST), ASC 0x20, ASCQ 0x00"; "no sense data" when the device gave none.
std::string ScsiRequestEndText(const ScsiRequestEnd& end);
