/*
 * Reads and writes the note kept per ID. A read fills a zeroed 64-byte buffer and turns it into
 * text only when the exchange succeeds. A write checks the length first, so a note that does not
 * fit is never sent.
 */
#include "operations/Note.h"

#include <cstdint>

#include "operations/Conclude.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

NoteOutcome ReadIdNote(CCommunication& link, int id) {
    NoteOutcome outcome;
    uint8_t note[ID_NOTE_SIZE] = {};
    const int result = link.GetIdNote(id, note);
    if (result == 0) {
        outcome.note = FieldText(note, sizeof(note));
    }
    // Unlike WriteIdNote's, this success text ends in "\r\n".
    return Conclude(outcome, ResultOutcome(result, std::string(texts::SUCCESS) + "\r\n"));
}

std::optional<TextTooLong> NoteTooLong(const std::string& narrow) {
    return FieldTextTooLong(narrow, "note", ID_NOTE_SIZE);
}

Outcome WriteIdNote(CCommunication& link, int id, const std::string& narrow) {
    if (const std::optional<TextTooLong> tooLong = NoteTooLong(narrow)) {
        return DeclinedOutcome(tooLong->text);
    }
    uint8_t note[ID_NOTE_SIZE];
    PutFieldText(narrow, note, sizeof(note));
    return ResultOutcome(link.SetIdNote(id, note), texts::SUCCESS);
}
