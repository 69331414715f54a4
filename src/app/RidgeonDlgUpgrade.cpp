// Firmware upgrade.
#include "app/RidgeonDlg.h"

void CRidgeonDlg::OnUpgrade() {}
