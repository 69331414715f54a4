#pragma once
#include <optional>
#include <string>

#include "operations/FieldText.h"
#include "operations/Outcome.h"

class CCommunication;

// The earlier edition's note kept per ID: 64 bytes of the system's narrow character set.

struct NoteOutcome : Outcome {
    std::string note;  // as UTF-8
};

NoteOutcome ReadIdNote(CCommunication& link, int id);

// Nothing when the note, in the narrow character set, fits the module's 64 bytes; else why not.
std::optional<TextTooLong> NoteTooLong(const std::string& narrow);

// Sends the note, zero-filled to the module's 64 bytes. One that does not fit is declined and nothing is
// sent.
Outcome WriteIdNote(CCommunication& link, int id, const std::string& narrow);
