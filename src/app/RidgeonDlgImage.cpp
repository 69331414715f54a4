// Finger images: Up Image, and opening and saving image files.
#include "app/RidgeonDlg.h"

void CRidgeonDlg::OnUpImage() {}
void CRidgeonDlg::OnOpenImage() {}
void CRidgeonDlg::OnSaveImage() {}
