#pragma once
#include "operations/Cancel.h"
#include "operations/OperationSink.h"

class CRidgeonDlg;

// The window as the sink of an operation: each prompt goes to the result box and the window's events are
// pumped, so that it paints and Stop gets through. With showCapture, a captured finger's image is brought
// up when Show Image is ticked.
class WindowSink : public OperationSink {
public:
    explicit WindowSink(CRidgeonDlg& dlg, bool showCapture = false)
        : m_dlg(dlg), m_bShowCapture(showCapture) {}

    void Prompt(const std::string& text) override;
    int Captured() override;

protected:
    CRidgeonDlg& m_dlg;

private:
    bool m_bShowCapture;
};

// Stop as the window asks for it: its events are pumped, then the cancel flag is read.
CancelToken WindowCancel(CRidgeonDlg& dlg);
