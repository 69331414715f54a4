// Templates: up, down, a folder of them at once, and template files.
#include "app/RidgeonDlg.h"

void CRidgeonDlg::OnUpTemplate() {}
void CRidgeonDlg::OnDownTemplate() {}
void CRidgeonDlg::OnDownMultiTemplate() {}
void CRidgeonDlg::OnOpenTemplate() {}
void CRidgeonDlg::OnSaveTemplate() {}
