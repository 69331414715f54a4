#include "app/workflows/FingerWait.h"

#include "app/dialog/RidgeonDlg.h"
#include "protocol/Commands.h"

FingerWait WaitForFinger(CRidgeonDlg& dlg, const QString& cancelText, const QString& failText) {
    for (;;) {
        CRidgeonDlg::PumpMessages();
        if (dlg.m_bCancel != 0) {
            dlg.m_strResult = cancelText;
            return FingerWait::Canceled;
        }
        const int result = dlg.m_link.CaptureImage();
        if (result == 0) {
            return FingerWait::Captured;
        }
        if (result == COMM_FAILED) {
            dlg.m_strResult = failText;
            return FingerWait::Failed;
        }
    }
}
