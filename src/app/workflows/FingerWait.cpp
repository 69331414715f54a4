/*
 * Bridges the link's finger wait to the window: each poll pumps window events and reports Stop,
 * and a stopped or failed wait sets the result text.
 */
#include "app/workflows/FingerWait.h"

#include "app/dialog/RidgeonDlg.h"

FingerWait WaitForFinger(CRidgeonDlg& dlg, const QString& cancelText, const QString& failText) {
    const FingerWait wait = WaitForFinger(dlg.m_link, [&dlg] {
        CRidgeonDlg::PumpMessages();
        return dlg.m_bCancel != 0;
    });
    if (wait == FingerWait::Stopped) {
        dlg.m_strResult = cancelText;
    } else if (wait == FingerWait::LinkFailed) {
        dlg.m_strResult = failText;
    }
    return wait;
}
