#pragma once
#include <cstdint>

#include "operations/Cancel.h"
#include "operations/FingerImage.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"

class CCommunication;

struct ImageOutcome : Outcome {
    FingerImage image;  // whole when the outcome is a success
};

// Switches the sensor on, waits for a finger and brings its image over, Full or Quarter (IMAGE_TYPE_*; the
// earlier edition over USB always asks for a Full one). The sensor is switched off on every way out.
ImageOutcome CaptureFingerImage(CCommunication& link, uint8_t type, OperationSink& sink,
                                const CancelToken& cancel);
