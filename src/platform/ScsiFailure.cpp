/*
 * Turns the end of a failed SCSI request into trace text. DecodeScsiSense takes key, ASC and ASCQ
 * from a fixed- or descriptor-format sense buffer, and ScsiRequestEndText joins the SCSI, host and
 * driver statuses with that sense into one line, naming each known code. ScsiCommandText prints
 * the six command bytes as hex. The name lookups fall back to "unknown" for codes outside their
 * tables, so every value prints.
 */
#include "platform/ScsiFailure.h"

#include <cstdio>

namespace {

// Sense data formats (SPC): fixed, current or deferred, and descriptor, current or deferred.
constexpr uint8_t SENSE_FIXED_CURRENT = 0x70;
constexpr uint8_t SENSE_FIXED_DEFERRED = 0x71;
constexpr uint8_t SENSE_DESCRIPTOR_CURRENT = 0x72;
constexpr uint8_t SENSE_DESCRIPTOR_DEFERRED = 0x73;

const char* StatusName(uint8_t status) {
    switch (status) {
        case 0x00:
            return "GOOD";
        case 0x02:
            return "CHECK CONDITION";
        case 0x04:
            return "CONDITION MET";
        case 0x08:
            return "BUSY";
        case 0x18:
            return "RESERVATION CONFLICT";
        case 0x28:
            return "TASK SET FULL";
        case 0x30:
            return "ACA ACTIVE";
        case 0x40:
            return "TASK ABORTED";
        default:
            return "unknown";
    }
}

const char* HostStatusName(uint16_t status) {
    static const char* const kNames[] = {
        "OK",     "no connection", "bus busy", "timed out",     "bad target",     "aborted",
        "parity", "error",         "reset",    "bad interrupt", "passed through", "soft error",
    };
    // Host statuses past the twelve names print as unknown; 3 gives "timed out", 12 gives
    // "unknown".
    return status < sizeof(kNames) / sizeof(kNames[0]) ? kNames[status] : "unknown";
}

const char* SenseKeyName(uint8_t key) {
    static const char* const kNames[] = {
        "NO SENSE",       "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",
        "HARDWARE ERROR", "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT",
        "BLANK CHECK",    "VENDOR SPECIFIC", "COPY ABORTED",   "ABORTED COMMAND",
        "reserved",       "VOLUME OVERFLOW", "MISCOMPARE",     "COMPLETED",
    };
    // The mask keeps the low four bits, so any byte lands in the sixteen names; 0x25 reads as 5,
    // ILLEGAL REQUEST.
    return kNames[key & 0x0F];
}

}  // namespace

ScsiSense DecodeScsiSense(const uint8_t* pbySense, size_t nLength) {
    ScsiSense sense;
    if (pbySense == nullptr || nLength == 0) {
        return sense;
    }
    // Masking off the top bit of byte 0 leaves the format code alone, so 0xF0 decodes as fixed
    // current.
    switch (pbySense[0] & 0x7F) {
        case SENSE_FIXED_CURRENT:
        case SENSE_FIXED_DEFERRED:
            // Key at byte 2; the codes at bytes 12 and 13 only when the device sent that far.
            if (nLength >= 3) {
                sense.present = true;
                sense.key = pbySense[2] & 0x0F;
                // A buffer of 3 to 12 bytes still yields a present sense, with ASC and ASCQ left
                // at 0.
                sense.asc = nLength >= 13 ? pbySense[12] : 0;
                sense.ascq = nLength >= 14 ? pbySense[13] : 0;
            }
            break;
        case SENSE_DESCRIPTOR_CURRENT:
        case SENSE_DESCRIPTOR_DEFERRED:
            // Descriptor format keeps key, ASC and ASCQ in bytes 1 to 3, so four bytes suffice.
            if (nLength >= 4) {
                sense.present = true;
                sense.key = pbySense[1] & 0x0F;
                sense.asc = pbySense[2];
                sense.ascq = pbySense[3];
            }
            break;
        default:
            break;
    }
    return sense;
}

std::string ScsiCommandText(const uint8_t (&cdb)[6]) {
    // Six two-digit fields and five spaces make 17 characters plus the terminator, well within 24.
    char text[24];
    std::snprintf(text, sizeof(text), "%02X %02X %02X %02X %02X %02X", cdb[0], cdb[1], cdb[2], cdb[3], cdb[4],
                  cdb[5]);
    return text;
}

std::string ScsiRequestEndText(const ScsiRequestEnd& end) {
    char text[256];
    int used = std::snprintf(
        text, sizeof(text), "SCSI status 0x%02X (%s), host status 0x%02X (%s), driver status 0x%02X",
        end.status, StatusName(end.status), end.hostStatus, HostStatusName(end.hostStatus), end.driverStatus);
    // A failed or truncated first part leaves no room to append the sense, so the text goes out as
    // it stands.
    if (used < 0 || static_cast<size_t>(used) >= sizeof(text)) {
        return text;
    }
    if (end.sense.present) {
        std::snprintf(text + used, sizeof(text) - static_cast<size_t>(used),
                      ", sense key 0x%X (%s), ASC 0x%02X, ASCQ 0x%02X", end.sense.key,
                      SenseKeyName(end.sense.key), end.sense.asc, end.sense.ascq);
    } else {
        std::snprintf(text + used, sizeof(text) - static_cast<size_t>(used), ", no sense data");
    }
    return text;
}
