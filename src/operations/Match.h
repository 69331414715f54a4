#pragma once
#include <cstdint>
#include <functional>

#include "operations/Cancel.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"

class CCommunication;

// Matching a finger: verify against one ID, identify over every ID, against a template or an image sent from
// the PC, and whether a finger lies on the sensor.

struct MatchOutcome : Outcome {
    bool compared = false;  // the module compared the finger: the values below are its answer
    int id = 0;             // the ID that matched
    int learn = 0;          // the module's learn result
    int matchMs = 0;        // from making the template to the match's answer
    bool retry = false;     // the module made no template of the capture: continuous identify tries again
};

// Pause after a capture the module could not make a template of, so that the user sees why.
constexpr uint32_t BAD_CAPTURE_PAUSE_MS = 1000;

// Checks that the ID holds a template, captures a finger and verifies it against the ID. The sensor is
// switched off on every way out.
MatchOutcome Verify(CCommunication& link, int id, OperationSink& sink, const CancelToken& cancel);

// Identifies the finger on the sensor over every ID: once, or finger after finger until stopped, the link
// fails or onCycle says to end, each cycle's outcome handed to onCycle, which returns whether to go on (a
// cycle whose capture gave no template is followed by a pause). Returns the one cycle's outcome, the cycle
// onCycle ended the loop at, or what ended it otherwise. The sensor is switched on first and off on every way
// out.
MatchOutcome Identify(CCommunication& link, bool continuous, OperationSink& sink, const CancelToken& cancel,
                      const std::function<bool(const MatchOutcome&)>& onCycle = nullptr);

// Sends the template into RAM buffer 0, captures a finger into buffer 1 and matches the two. The sensor is
// switched off on every way out.
Outcome VerifyWithTemplate(CCommunication& link, const uint8_t* templateBytes, OperationSink& sink,
                           const CancelToken& cancel);

// Sends the template into RAM buffer 0 and identifies it over every ID.
MatchOutcome IdentifyTemplate(CCommunication& link, const uint8_t* templateBytes);

// Sends the image (width × height grey pixels), makes a template of it and identifies it over every ID. A
// stop asked for during the image's transfer ends it as Stopped with no text.
MatchOutcome IdentifyImage(CCommunication& link, const uint8_t* pixels, int width, int height,
                           OperationSink& sink, const CancelToken& cancel);

struct PressOutcome : Outcome {
    bool pressed = false;
};

// Switches the sensor on, lets it settle, asks whether a finger lies on it and switches it off.
PressOutcome IsFingerPressed(CCommunication& link);
