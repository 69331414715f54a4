// A failed SCSI request in words: the sense data in both formats, cut short or of no known format, and
// the whole line of statuses.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ScsiFailure.h"

namespace {

// Each case hands DecodeScsiSense a length that may be shorter than its vector, so the cut-short
// cases test only what lies within the given bytes.
TEST(ScsiSense, KeyAndCodesFromEitherFormatWithinTheBytesGiven) {
    // Fixed format: key in byte 2, ASC and ASCQ in bytes 12 and 13.
    std::vector<uint8_t> fixed(18, 0);
    fixed[0] = 0x70;
    fixed[2] = 0x05;
    fixed[12] = 0x20;
    fixed[13] = 0x01;
    // Descriptor format: key, ASC, ASCQ in bytes 1 to 3.
    const std::vector<uint8_t> descriptor = {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0};
    // The two formats treat a short buffer differently. Fixed with length 12 still has its key in
    // byte 2, so it reports present with ASC and ASCQ left at zero. Descriptor with length 3 lacks
    // its ASCQ in byte 3, so it reports nothing present.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t length;
        bool present;
        uint8_t key, asc, ascq;
    } cases[] = {
        {"fixed", fixed, 18, true, 0x5, 0x20, 0x01},
        {"fixed, deferred",
         [&] {
             auto d = fixed;
             // Only byte 0 differs, and the expected key and codes are those of the plain fixed
             // case.
             d[0] = 0xF1;
             return d;
         }(),
         18, true, 0x5, 0x20, 0x01},
        {"fixed without the codes", fixed, 12, true, 0x5, 0, 0},
        {"fixed without ASCQ", fixed, 13, true, 0x5, 0x20, 0},
        {"fixed cut before the key", fixed, 2, false, 0, 0, 0},
        {"descriptor", descriptor, 8, true, 0x6, 0x29, 0x00},
        {"descriptor cut short", descriptor, 3, false, 0, 0, 0},
        {"unknown format", {0x7F, 0x05, 0x20, 0x00}, 4, false, 0, 0, 0},
        {"none", {}, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // An empty vector is passed as a null pointer with length 0, which is the none case.
        const ScsiSense sense = DecodeScsiSense(c.bytes.empty() ? nullptr : c.bytes.data(), c.length);
        EXPECT_EQ(sense.present, c.present) << c.name;
        EXPECT_EQ(sense.key, c.key) << c.name;
        EXPECT_EQ(sense.asc, c.asc) << c.name;
        EXPECT_EQ(sense.ascq, c.ascq) << c.name;
    }
}

TEST(ScsiFailureText, NamesTheRequestAndEveryStatus) {
    const uint8_t cdb[6] = {0xEF, 0x12, 0x00, 0x00, 0x1A, 0x00};
    EXPECT_EQ(ScsiCommandText(cdb), "EF 12 00 00 1A 00");

    // Fields left unset read as zero in the text, with host status 0x00 shown as OK. The driver
    // status is printed in hex with no name, and the sense key as a single hex digit.
    ScsiRequestEnd refused;
    refused.status = 0x02;
    refused.driverStatus = 0x08;
    refused.sense = {true, 0x5, 0x20, 0x00};
    EXPECT_EQ(ScsiRequestEndText(refused),
              "SCSI status 0x02 (CHECK CONDITION), host status 0x00 (OK), driver status 0x08, sense key 0x5 "
              "(ILLEGAL REQUEST), ASC 0x20, ASCQ 0x00");

    ScsiRequestEnd timedOut;
    timedOut.hostStatus = 0x03;
    timedOut.driverStatus = 0x06;
    EXPECT_EQ(ScsiRequestEndText(timedOut),
              "SCSI status 0x00 (GOOD), host status 0x03 (timed out), driver status 0x06, no sense data");

    ScsiRequestEnd odd;
    odd.status = 0x7E;
    odd.hostStatus = 0x99;
    EXPECT_EQ(ScsiRequestEndText(odd),
              "SCSI status 0x7E (unknown), host status 0x99 (unknown), driver status 0x00, no sense data");
}

}  // namespace
