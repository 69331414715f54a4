// The parameter editor.
#include "app/RidgeonDlg.h"

void CRidgeonDlg::OnParamTypeChange() {}
void CRidgeonDlg::OnSetParam() {}
void CRidgeonDlg::OnGetParam() {}
