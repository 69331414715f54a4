// Matching: verify, identify, and matching against a template or image on the PC.
#include <QCheckBox>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/workflows/ImageBuffer.h"
#include "app/workflows/WindowSink.h"
#include "operations/Match.h"
#include "operations/Texts.h"
#include "platform/MessageBox.h"

namespace {

void ShowBox(const char* text) {
    ShowMessageBox(text, "", MB_OK);
}

// Identify's sink: each finger's prompt follows the outcome of the one before it.
class IdentifySink : public WindowSink {
public:
    using WindowSink::WindowSink;
    // Prompts other than the match prompt go to the base sink unchanged. The match prompt is
    // appended on a new line after the last cycle's text rather than replacing it.
    void Prompt(const std::string& text) override {
        if (text != texts::MATCH_PROMPT) {
            WindowSink::Prompt(text);
            return;
        }
        // Events are pumped before the text changes, so the window has handled what is pending.
        CRidgeonDlg::PumpMessages();
        if (!m_dlg.m_strResult.isEmpty()) {
            m_dlg.m_strResult += QStringLiteral("\r\n");
        }
        m_dlg.m_strResult += QString::fromLatin1(texts::MATCH_PROMPT);
        m_dlg.UpdateData(false);
    }
};

}  // namespace

void CRidgeonDlg::OnVerify() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    RunCapturingWorkflow([this](OperationSink& sink, const CancelToken& cancel) -> Outcome {
        return Verify(m_link, m_nUserId, sink, cancel);
    });
}

void CRidgeonDlg::OnIdentify() {
    UpdateData(true);
    BeginBusy();
    m_bCancel = 0;
    // Cleared so the first prompt is not preceded by an empty line.
    m_strResult.clear();
    IdentifySink sink(*this, true);
    const MatchOutcome end =
        Identify(m_link, true, sink, WindowCancel(*this), [this](const MatchOutcome& cycle) {
            // A compared cycle is shown at once. Otherwise its text stays in m_strResult, and
            // IdentifySink appends the next prompt below it.
            m_strResult = QString::fromStdString(cycle.text);
            // A capture the module made no template of is shown with the next prompt.
            if (cycle.compared) {
                UpdateData(false);
                PumpMessages();
            }
            return true;
        });
    // The final outcome replaces any text a cycle left behind.
    m_strResult = QString::fromStdString(end.text);
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnIdentifyTemplate() {
    UpdateData(true);
    // The template is checked before the ID, so without a template no ID error is shown.
    if (m_bTemplateLoaded == 0) {
        ShowBox("Please open template file to verify!");
        return;
    }
    if (!ValidateUserId()) {
        return;
    }
    BeginBusy();
    // This runs without a sink or a cancel token, unlike the capturing matches.
    m_strResult = QString::fromStdString(IdentifyTemplate(m_link, m_abyTemplate).text);
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnIdentifyImage() {
    UpdateData(true);
    // The size check keeps the download inside the image buffer whoever set the size.
    const bool sizeFits = g_imageWidth > 0 && g_imageHeight > 0 &&
                          static_cast<int64_t>(g_imageWidth) * g_imageHeight <= IMAGE_BUFFER_SIZE;
    // A loaded flag alone is not enough: the size must also be nonzero and within the buffer.
    if (m_bImageLoaded == 0 || !sizeFits) {
        ShowBox("Please open image file to verify!");
        return;
    }
    if (!ValidateUserId()) {
        return;
    }
    // The command buttons and Disconnect are disabled directly here, without BeginBusy, and
    // EndBusy below closes the run.
    EnableCommandButtons(false);
    EnableControl(IDC_DISCONNECT, false);
    WindowSink sink(*this);
    // A default CancelToken is passed, where the other capture commands use WindowCancel.
    const MatchOutcome outcome =
        IdentifyImage(m_link, g_imageBuffer, g_imageWidth, g_imageHeight, sink, CancelToken());
    m_strResult = QString::fromStdString(outcome.text);
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnVerifyWithDownTemplate() {
    // The only precondition is a loaded template; no ID is read or checked.
    if (m_bTemplateLoaded == 0) {
        ShowBox("Please open template file to verify!");
        return;
    }
    RunCapturingWorkflow([this](OperationSink& sink, const CancelToken& cancel) {
        return VerifyWithTemplate(m_link, m_abyTemplate, sink, cancel);
    });
}

void CRidgeonDlg::OnIsPressFinger() {
    // A single query whose text replaces the result box.
    m_strResult = QString::fromStdString(IsFingerPressed(m_link).text);
    UpdateData(false);
}
