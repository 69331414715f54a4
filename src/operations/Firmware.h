#pragma once
#include "operations/Cancel.h"
#include "operations/Outcome.h"

class CCommunication;
struct FirmwareImage;

// Sends the firmware image whole; the text is the result's own, "Succcess" included. The link looks at its
// stop request between two chunks: a transfer that ended short while the token asks to stop is Stopped,
// with no text.
Outcome UpgradeFirmware(CCommunication& link, const FirmwareImage& image, const CancelToken& cancel);
