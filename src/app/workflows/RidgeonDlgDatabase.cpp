// Database and device commands: one module command per button, its outcome in the result box.
#include <algorithm>
#include <string>
#include <vector>

#include "app/dialog/RidgeonDlg.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "protocol/ResultText.h"

namespace {

// The most IDs the enrolled-ID list takes in.
constexpr int ENROLLED_LIST_MAX = 5000;
// The device information text with its terminating zero byte.
constexpr int DEVICE_INFO_SIZE = 256;
// The serial number as it travels, and the zero byte that ends it as text.
constexpr int SN_BUFFER_SIZE = MODULE_SN_SIZE + 1;

const QString kSuccess = QStringLiteral("Result : Success");

// Shows the success text, or the text of the module's code or of a failed exchange.
void ShowOutcome(CRidgeonDlg& dlg, int result, const QString& success) {
    dlg.ShowResult(result == 0 ? success : ResultText(result));
}

bool ReadAndValidateId(CRidgeonDlg& dlg) {
    dlg.UpdateData(true);
    return dlg.ValidateUserId();
}

// The serial number of the SN box must fit the module's 16 bytes, in characters and in the bytes of the
// system's code page, since a character may take more than one byte there.
bool ValidateSN(CRidgeonDlg& dlg) {
    dlg.UpdateData(true);
    const qsizetype characters = dlg.m_strSN.toUcs4().size();
    const size_t bytes = Utf8ToAnsi(dlg.m_strSN.toStdString()).size();
    if (characters > MODULE_SN_SIZE || bytes > static_cast<size_t>(MODULE_SN_SIZE)) {
        QString text = QStringLiteral("Please input SN less than %1 letters!").arg(MODULE_SN_SIZE);
        // Fewer letters than that are refused when some of them take more than one byte: say why.
        if (bytes > static_cast<size_t>(characters)) {
            text += QStringLiteral("\n(%1 bytes; at most %2)").arg(bytes).arg(MODULE_SN_SIZE);
        }
        ShowMessageBox(text.toStdString(), "", MB_OK);
        return false;
    }
    return true;
}

// Narrow text up to its first zero byte, or up to the end of the buffer.
QString FromAnsi(const char* buffer, size_t capacity) {
    size_t length = 0;
    while (length < capacity && buffer[length] != '\0') {
        ++length;
    }
    return QString::fromStdString(AnsiToUtf8(std::string(buffer, length)));
}

QString EnrolledListText(const std::vector<int>& ids, int count) {
    QString text = kSuccess + QStringLiteral("\r\nEnroll Count = %1\r\nID = \r\n").arg(count);
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("%1\r\n").arg(ids[static_cast<size_t>(i)]);
    }
    return text;
}

}  // namespace

void CRidgeonDlg::OnGetUserCount() {
    if (!ReadAndValidateId(*this)) {
        return;
    }
    int count = 0;
    const int result = m_link.GetUserCount(1, m_link.m_nFpCount, &count);
    ShowOutcome(*this, result, kSuccess + QStringLiteral("\r\nEnroll Count = %1").arg(count));
}

void CRidgeonDlg::OnDeleteId() {
    if (!ReadAndValidateId(*this)) {
        return;
    }
    ShowOutcome(*this, m_link.DeleteId(m_nUserId, m_nUserId), kSuccess);
}

void CRidgeonDlg::OnDeleteAll() {
    if (!ReadAndValidateId(*this)) {
        return;
    }
    ShowOutcome(*this, m_link.DeleteId(1, m_link.m_nFpCount), kSuccess);
}

void CRidgeonDlg::OnGetEmptyId() {
    if (!ReadAndValidateId(*this)) {
        return;
    }
    int emptyId = 0;
    const int result = m_link.GetEmptyId(1, m_link.m_nFpCount, &emptyId);
    ShowOutcome(*this, result, kSuccess + QStringLiteral("\r\nEmpty ID = %1").arg(emptyId));
}

void CRidgeonDlg::OnGetStatus() {
    if (!ReadAndValidateId(*this)) {
        return;
    }
    int status = 0;
    const int result = m_link.GetStatus(m_nUserId, &status);
    ShowOutcome(*this, result,
                kSuccess + (status != 0 ? QStringLiteral("\r\nStatus : Not Empty")
                                        : QStringLiteral("\r\nStatus : Empty")));
}

void CRidgeonDlg::OnGetBrokenId() {
    if (!ReadAndValidateId(*this)) {
        return;
    }
    int count = 0;
    int firstId = 0;
    const int result = m_link.GetBrokenId(1, m_link.m_nFpCount, &count, &firstId);
    ShowOutcome(
        *this, result,
        kSuccess +
            QStringLiteral("\r\nBroken FP Count : %1\r\nFirst Broken FP No : %2").arg(count).arg(firstId));
}

void CRidgeonDlg::OnGetEnrolledIdList() {
    std::vector<int> ids(ENROLLED_LIST_MAX);
    int count = 0;
    const int result = m_link.GetEnrolledIdList(&count, ids.data(), ENROLLED_LIST_MAX);
    if (result != 0) {
        ShowResult(ResultText(result));
        return;
    }
    ShowResult(EnrolledListText(ids, std::clamp(count, 0, ENROLLED_LIST_MAX)));
}

void CRidgeonDlg::OnSetModuleSN() {
    // The check reads the controls itself: one read, so that a refused value shows its box once.
    if (!ValidateSN(*this)) {
        return;
    }
    uint8_t serialNumber[SN_BUFFER_SIZE] = {};
    const std::string ansi = Utf8ToAnsi(m_strSN.toStdString());
    std::copy_n(ansi.begin(), std::min(ansi.size(), static_cast<size_t>(MODULE_SN_SIZE)), serialNumber);
    ShowOutcome(*this, m_link.SetModuleSN(serialNumber), kSuccess);
}

void CRidgeonDlg::OnGetModuleSN() {
    UpdateData(true);
    uint8_t serialNumber[SN_BUFFER_SIZE] = {};
    const int result = m_link.GetModuleSN(serialNumber);
    if (result != 0) {
        ShowResult(ResultText(result));
        return;
    }
    m_strSN = FromAnsi(reinterpret_cast<const char*>(serialNumber), sizeof(serialNumber));
    ShowResult(kSuccess + QStringLiteral("\r\n"));
}

void CRidgeonDlg::OnEnterStandby() {
    UpdateData(true);
    ShowOutcome(*this, m_link.EnterStandby(), kSuccess);
}

void CRidgeonDlg::OnAdjustSensor() {
    // The module may take many seconds and the window is not pumped meanwhile: the request must be on
    // screen first.
    ShowResult(QStringLiteral("Please screen off sensor.\r\nAdjusting sensor..."));
    PumpMessages();
    ShowOutcome(*this, m_link.AdjustSensor(), QStringLiteral("Adjust OK!"));
}

void CRidgeonDlg::OnGetDeviceInfo() {
    char info[DEVICE_INFO_SIZE] = {};
    const int result = m_link.GetDeviceInfo(info, DEVICE_INFO_SIZE);
    if (result != 0) {
        ShowResult(ResultText(result));
        return;
    }
    ShowResult(kSuccess + QStringLiteral("\r\nInfo : ") + FromAnsi(info, sizeof(info)));
}
