// The hint after a link failure names what happened: over USB from the link's failure, on the serial line
// the port, rate and device ID to check.
#include "cli/LinkHint.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"

namespace {

// Over USB the hint describes the kind of failure; for NoAnswer the text depends on whether
// systemError is ERROR_TIMEOUT or 0.
TEST(LinkHint, OverUsbItNamesWhatHappened) {
    GlobalOptions usb;
    usb.usb = true;
    struct Case {
        LinkFailureKind kind;
        int32_t error;
        const char* hint;
    };
    const Case cases[] = {
        {LinkFailureKind::NoAnswer, ERROR_TIMEOUT,
         "the module's drive answered nothing but filler until the poll limit: the module is busy or stuck; "
         "unplug it and plug it in again"},
        {LinkFailureKind::NoAnswer, 0,
         "the module's drive did not answer a request: is it still plugged in?"},
        {LinkFailureKind::SendFailed, 0, "the module's drive did not take a packet: is it still plugged in?"},
        {LinkFailureKind::BadAnswer, 0,
         "the module's drive answered with a packet that failed its checks: try again, and if it persists, "
         "unplug the module and plug it in again"},
    };
    for (const Case& c : cases) {
        LinkFailure failure;
        failure.kind = c.kind;
        failure.systemError = c.error;
        EXPECT_EQ(LinkHint(usb, failure), c.hint);
    }
    // A failure's reason text goes in parentheses right after what happened, ahead of the
    // question.
    LinkFailure withReason;
    withReason.kind = LinkFailureKind::SendFailed;
    withReason.reason = "sg2: Input/output error";
    EXPECT_EQ(LinkHint(usb, withReason),
              "the module's drive did not take a packet (sg2: Input/output error): is it still plugged in?");
}

TEST(LinkHint, OnTheSerialLineItNamesThePortRateAndId) {
    GlobalOptions serial;
    serial.port = "/dev/ttyUSB0";
    serial.baudIndex = 4;
    serial.deviceId = 1;
    // A default LinkFailure on the serial line names the port, the rate and the device ID; the
    // expected text shows baudIndex 4 as 115200.
    EXPECT_EQ(
        LinkHint(serial, LinkFailure{}),
        "no answer from the module on /dev/ttyUSB0 at 115200 baud to device ID 1: check the cable, the rate "
        "(--baud) and the ID (--device-id)");
}

}  // namespace
