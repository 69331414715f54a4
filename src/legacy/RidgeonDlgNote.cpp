// The earlier edition's own commands: the note kept per enrolled ID, and the module's IAP mode.
#include "app/dialog/RidgeonDlg.h"
#include "app/dialog/UserInput.h"
#include "operations/Device.h"
#include "operations/Note.h"

void CRidgeonDlg::OnEnterIapMode() {
    m_strResult = QString::fromStdString(EnterIapMode(m_link).text);
    UpdateData(false);
}

void CRidgeonDlg::OnSetIdNote() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    // The note goes to the module in the narrow character set; what does not fit its 64 bytes is refused
    // here rather than cut somewhere in the middle of a character.
    const std::optional<std::string> note = NarrowFieldText(m_strNote, NoteTooLong);
    if (!note) {
        return;
    }
    m_strResult = QString::fromStdString(WriteIdNote(m_link, m_nUserId, *note).text);
    UpdateData(false);
}

void CRidgeonDlg::OnGetIdNote() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    const NoteOutcome outcome = ReadIdNote(m_link, m_nUserId);
    if (outcome.Ok()) {
        m_strNote = QString::fromStdString(outcome.note);
    }
    m_strResult = QString::fromStdString(outcome.text);
    UpdateData(false);
}
