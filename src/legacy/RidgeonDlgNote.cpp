// The earlier edition's own commands: the note kept per enrolled ID, and the module's IAP mode.
#include <cstring>

#include "app/dialog/RidgeonDlg.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "protocol/ResultText.h"

namespace {

constexpr int NOTE_BUFFER_SIZE = ID_NOTE_SIZE + 1;

QString ResultOr(int result, const char* success) {
    return result == 0 ? QString::fromLatin1(success) : ResultText(result);
}

}  // namespace

bool CRidgeonDlg::ValidateNote() {
    // The note goes to the module in the narrow character set; what does not fit its 64 bytes is refused
    // here rather than cut somewhere in the middle of a character.
    const size_t bytes = Utf8ToAnsi(m_strNote.toStdString()).size();
    if (m_strNote.size() <= ID_NOTE_SIZE && bytes <= static_cast<size_t>(ID_NOTE_SIZE)) {
        return true;
    }
    QString text = QStringLiteral("Please input note less than %1 letters!").arg(ID_NOTE_SIZE);
    // Fewer letters than that are refused when some of them take more than one byte: say why.
    if (bytes > static_cast<size_t>(m_strNote.toUcs4().size())) {
        text += QStringLiteral("\n(%1 bytes; at most %2)").arg(bytes).arg(ID_NOTE_SIZE);
    }
    ShowMessageBox(text.toStdString(), "", MB_OK);
    return false;
}

void CRidgeonDlg::OnEnterIapMode() {
    m_strResult = ResultOr(m_link.EnterIapMode(), "Result : Success");
    UpdateData(false);
}

void CRidgeonDlg::OnSetIdNote() {
    UpdateData(true);
    if (!ValidateUserId() || !ValidateNote()) {
        return;
    }
    uint8_t note[NOTE_BUFFER_SIZE] = {};
    const std::string narrow = Utf8ToAnsi(m_strNote.toStdString());
    std::memcpy(note, narrow.data(), narrow.size());
    m_strResult = ResultOr(m_link.SetIdNote(m_nUserId, note), "Result : Success");
    UpdateData(false);
}

void CRidgeonDlg::OnGetIdNote() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    uint8_t note[NOTE_BUFFER_SIZE] = {};
    const int result = m_link.GetIdNote(m_nUserId, note);
    if (result == 0) {
        const std::string narrow(reinterpret_cast<const char*>(note));
        m_strNote = QString::fromStdString(AnsiToUtf8(narrow));
    }
    m_strResult = ResultOr(result, "Result : Success\r\n");
    UpdateData(false);
}
