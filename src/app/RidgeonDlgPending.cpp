// Handlers whose workflows are not built yet: their buttons do nothing.
#include "app/RidgeonDlg.h"

// Connected directly to the parameter type list rather than through the click guard; it runs on
// each change, including the selection InitControls makes.
void CRidgeonDlg::OnParamTypeChange() {}
// These click handlers have empty bodies: a click passes the guard in RouteCommands, raises
// m_nRunning, returns and brings it back to 0, changing nothing else.
void CRidgeonDlg::OnSetParam() {}
void CRidgeonDlg::OnGetParam() {}
void CRidgeonDlg::OnEnroll() {}
void CRidgeonDlg::OnEnrollFromImage() {}
void CRidgeonDlg::OnVerify() {}
void CRidgeonDlg::OnIdentify() {}
void CRidgeonDlg::OnIdentifyTemplate() {}
void CRidgeonDlg::OnIdentifyImage() {}
void CRidgeonDlg::OnIsPressFinger() {}
void CRidgeonDlg::OnVerifyWithDownTemplate() {}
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
void CRidgeonDlg::OnUpTemplate() {}
void CRidgeonDlg::OnDownTemplate() {}
void CRidgeonDlg::OnDownMultiTemplate() {}
void CRidgeonDlg::OnOpenTemplate() {}
void CRidgeonDlg::OnSaveTemplate() {}
void CRidgeonDlg::OnUpImage() {}
void CRidgeonDlg::OnOpenImage() {}
void CRidgeonDlg::OnSaveImage() {}
void CRidgeonDlg::OnUpgrade() {}
