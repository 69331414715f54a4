/*
 * Turns a link failure into one line that tells the user what to check. Over USB the sentence is
 * chosen by the failure's kind; on the serial line it names the port, rate and device ID in use.
 */
#include "cli/LinkHint.h"

#include "platform/Errors.h"
#include "protocol/Communication.h"

namespace {

// What happened on the module's drive, from the link's last failure.
std::string UsbHint(const LinkFailure& failure) {
    // A reason, when there is one, goes in parentheses after the first clause: " (reason)".
    const std::string why = failure.reason.empty() ? std::string() : " (" + failure.reason + ")";
    switch (failure.kind) {
        case LinkFailureKind::SendFailed:
            return "the module's drive did not take a packet" + why + ": is it still plugged in?";
        case LinkFailureKind::BadAnswer:
            return "the module's drive answered with a packet that failed its checks: try again, and if it "
                   "persists, unplug the module and plug it in again";
        case LinkFailureKind::NoAnswer:
            // A missing answer with the time-out error means the drive gave only filler until the
            // poll limit. Any other missing answer points to an unplugged module.
            if (failure.systemError == ERROR_TIMEOUT) {
                return "the module's drive answered nothing but filler until the poll limit: the module is "
                       "busy "
                       "or stuck; unplug it and plug it in again";
            }
            return "the module's drive did not answer a request" + why + ": is it still plugged in?";
        default:
            return "the module's drive stopped answering" + why + ": is it still plugged in?";
    }
}

}  // namespace

std::string LinkHint(const GlobalOptions& options, const LinkFailure& failure) {
    if (options.usb) {
        return UsbHint(failure);
    }
    // The rate is looked up in BaudRateTable by the option's index, so baudIndex must be a valid
    // index there.
    return "no answer from the module on " + options.port + " at " +
           std::to_string(BaudRateTable[options.baudIndex]) + " baud to device ID " +
           std::to_string(options.deviceId) + ": check the cable, the rate (--baud) and the ID (--device-id)";
}
