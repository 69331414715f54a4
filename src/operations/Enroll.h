#pragma once
#include <optional>

#include "operations/Cancel.h"
#include "operations/FingerImage.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"

class CCommunication;

// Enrollment: a template made from live captures or from image files and stored under an ID.

// Captures merged into one template: one per RAM buffer at most.
constexpr int ENROLL_MOST_CAPTURES = 3;

struct EnrollOutcome : Outcome {
    int duplicateId = 0;  // the ID that holds the finger already, when the module refused it as a duplicate
};

// Nothing when the ID can take a new template; otherwise why not ("Template is already exist", or what the
// status query returned).
std::optional<Outcome> IdRefusesNewTemplate(CCommunication& link, int id);

// Checks the ID, switches the sensor on, takes `captures` captures (1 to 3; one of bad quality is taken
// again), merges them and stores the template under the ID. The sensor is switched off on every way out.
EnrollOutcome Enroll(CCommunication& link, int id, int captures, OperationSink& sink,
                     const CancelToken& cancel);

// Sends the images (1 to 3), makes a template of each, merges them and stores the template under the ID.
// The ID is not checked here: the caller asks IdRefusesNewTemplate first. A stop is looked at before every
// step; it ends the operation as Stopped with no text.
EnrollOutcome EnrollFromImages(CCommunication& link, int id, const FingerImage* images, int count,
                               const CancelToken& cancel);
