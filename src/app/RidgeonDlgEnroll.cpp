// Enrollment: from live captures and from image files.
#include "app/RidgeonDlg.h"

void CRidgeonDlg::OnEnroll() {}
void CRidgeonDlg::OnEnrollFromImage() {}
