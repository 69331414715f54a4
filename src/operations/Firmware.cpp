/*
 * Sends a firmware image and maps the link's result to an Outcome.
 */
#include "operations/Firmware.h"

#include "protocol/Communication.h"
#include "protocol/ResultText.h"
#include "store/FirmwareFile.h"

Outcome UpgradeFirmware(CCommunication& link, const FirmwareImage& image, const CancelToken& cancel) {
    const int result = link.UpgradeFirmware(image.bytes.get(), image.length);
    if (result != 0 && cancel.Requested()) {
        return StoppedOutcome("");
    }
    // The success text is the text of result 0.
    return ResultOutcome(result, LinkResultText(0));
}
