// Database and device commands: one module command per button, its outcome in the result box.
#include <string>

#include "app/dialog/RidgeonDlg.h"
#include "app/dialog/UserInput.h"
#include "app/workflows/WindowSink.h"
#include "operations/Database.h"
#include "operations/Device.h"

namespace {

void ShowOutcome(CRidgeonDlg& dlg, const Outcome& outcome) {
    dlg.ShowResult(QString::fromStdString(outcome.text));
}

bool ReadAndValidateId(CRidgeonDlg& dlg) {
    dlg.UpdateData(true);
    return dlg.ValidateUserId();
}

}  // namespace

void CRidgeonDlg::OnGetUserCount() {
    if (ReadAndValidateId(*this)) {
        ShowOutcome(*this, CountUsers(m_link));
    }
}

void CRidgeonDlg::OnDeleteId() {
    if (ReadAndValidateId(*this)) {
        ShowOutcome(*this, DeleteIds(m_link, m_nUserId, m_nUserId));
    }
}

void CRidgeonDlg::OnDeleteAll() {
    if (ReadAndValidateId(*this)) {
        ShowOutcome(*this, DeleteAll(m_link));
    }
}

void CRidgeonDlg::OnGetEmptyId() {
    if (ReadAndValidateId(*this)) {
        ShowOutcome(*this, FindEmptyId(m_link));
    }
}

void CRidgeonDlg::OnGetStatus() {
    if (ReadAndValidateId(*this)) {
        ShowOutcome(*this, IdStatus(m_link, m_nUserId));
    }
}

void CRidgeonDlg::OnGetBrokenId() {
    if (ReadAndValidateId(*this)) {
        ShowOutcome(*this, FindBrokenIds(m_link));
    }
}

void CRidgeonDlg::OnGetEnrolledIdList() {
    ShowOutcome(*this, ListEnrolledIds(m_link));
}

void CRidgeonDlg::OnSetModuleSN() {
    UpdateData(true);
    if (const std::optional<std::string> serialNumber = NarrowFieldText(m_strSN, SerialNumberTooLong)) {
        ShowOutcome(*this, WriteSerialNumber(m_link, *serialNumber));
    }
}

void CRidgeonDlg::OnGetModuleSN() {
    UpdateData(true);
    const SerialNumberOutcome outcome = ReadSerialNumber(m_link);
    if (outcome.Ok()) {
        m_strSN = QString::fromStdString(outcome.serialNumber);
    }
    ShowOutcome(*this, outcome);
}

void CRidgeonDlg::OnEnterStandby() {
    UpdateData(true);
    ShowOutcome(*this, EnterStandby(m_link));
}

void CRidgeonDlg::OnAdjustSensor() {
    // The module may take many seconds and the window is not pumped meanwhile: the sink shows the request
    // and pumps the window's events, so that it is on screen first.
    WindowSink sink(*this);
    ShowOutcome(*this, AdjustSensor(m_link, sink));
}

void CRidgeonDlg::OnGetDeviceInfo() {
    ShowOutcome(*this, ReadDeviceInfo(m_link));
}
