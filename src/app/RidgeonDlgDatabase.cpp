// Database and device commands.
#include "app/RidgeonDlg.h"

// OnGetUserCount through OnGetDeviceInfo have empty bodies, so their buttons only pass the busy
// guard in RouteCommands and change nothing.
void CRidgeonDlg::OnGetUserCount() {}
void CRidgeonDlg::OnDeleteId() {}
void CRidgeonDlg::OnDeleteAll() {}
void CRidgeonDlg::OnGetEmptyId() {}
void CRidgeonDlg::OnGetStatus() {}
void CRidgeonDlg::OnGetBrokenId() {}
void CRidgeonDlg::OnGetEnrolledIdList() {}
void CRidgeonDlg::OnSetModuleSN() {}
void CRidgeonDlg::OnGetModuleSN() {}
void CRidgeonDlg::OnEnterStandby() {}
void CRidgeonDlg::OnAdjustSensor() {}
void CRidgeonDlg::OnGetDeviceInfo() {}
