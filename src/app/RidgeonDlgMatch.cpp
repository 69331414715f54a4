// Matching: verify, identify, and matching against a template or image on the PC.
#include "app/RidgeonDlg.h"

void CRidgeonDlg::OnVerify() {}
void CRidgeonDlg::OnIdentify() {}
void CRidgeonDlg::OnIdentifyTemplate() {}
void CRidgeonDlg::OnIdentifyImage() {}
void CRidgeonDlg::OnIsPressFinger() {}
void CRidgeonDlg::OnVerifyWithDownTemplate() {}
