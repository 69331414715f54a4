/*
 * Lets operations report through the dialog: prompts show in the result box with events pumped,
 * and stopping polls the window's cancel flag.
 */
#include "app/workflows/WindowSink.h"

#include "app/dialog/RidgeonDlg.h"

void WindowSink::Prompt(const std::string& text) {
    m_dlg.ShowResult(QString::fromStdString(text));
    CRidgeonDlg::PumpMessages();
}

int WindowSink::Captured() {
    return m_bShowCapture ? m_dlg.ShowCaptureIfTicked() : 0;
}

CancelToken WindowCancel(CRidgeonDlg& dlg) {
    return CancelToken([&dlg] {
        CRidgeonDlg::PumpMessages();
        return dlg.m_bCancel != 0;
    });
}
