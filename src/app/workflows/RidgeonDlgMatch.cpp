// Matching: verify, identify, and matching against a template or image on the PC.
#include <QCheckBox>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/workflows/FingerWait.h"
#include "app/workflows/ImageBuffer.h"
#include "platform/MessageBox.h"
#include "platform/Ticks.h"
#include "protocol/ResultText.h"

namespace {

const char kPrompt[] = "Input your finger.";
const char kRelease[] = "Release your finger";
const char kCanceled[] = "Operation Canceled";
const char kCanceledDownTemplate[] = "Operation canceled!";
const char kSuccessFormat[] = "Result : Success\r\nTemplate No : %1, Learn Result : %2\r\nMatch Time : %3ms";

// Pause after a capture the module could not make a template of, so that the user sees why.
constexpr uint32_t kBadCapturePauseMs = 1000;
// Milliseconds between two readings of the wrapping tick counter.
int Elapsed(uint32_t t0, uint32_t t1) {
    return static_cast<int>(t1 - t0);
}

QString SuccessText(int id, int learn, uint32_t t0, uint32_t t1) {
    return QString::fromLatin1(kSuccessFormat).arg(id).arg(learn).arg(Elapsed(t0, t1));
}

// The outcome of an identify command, with the time it took.
QString IdentifyText(int result, int id, int learn, uint32_t t0, uint32_t t1) {
    if (result == 0) {
        return SuccessText(id, learn, t0, t1);
    }
    return ResultText(result) + QStringLiteral("\r\nMatch Time : %1ms").arg(Elapsed(t0, t1));
}

void ShowBox(const char* text) {
    ShowMessageBox(text, "", MB_OK);
}

// Polls for a finger until one is captured (true), Stop is clicked or the link fails (false, with the
// reason in the result text).
bool WaitForFinger(CRidgeonDlg& dlg, const char* cancelText) {
    return WaitForFinger(dlg, QString::fromLatin1(cancelText), ResultText(COMM_FAILED)) ==
           FingerWait::Captured;
}

// A finger was captured: tell the user to lift it and bring the image over when asked to.
bool AfterCapture(CRidgeonDlg& dlg) {
    dlg.ShowResult(QString::fromLatin1(kRelease));
    CRidgeonDlg::PumpMessages();
    return dlg.ShowCaptureIfTicked();
}

// The steps of Verify between the checks and the end; the outcome is left in the result text.
void RunVerify(CRidgeonDlg& dlg) {
    int status = 0;
    int result = dlg.m_link.GetStatus(dlg.m_nUserId, &status);
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
        return;
    }
    if (status == 0) {
        dlg.m_strResult = QStringLiteral("Template is empty");
        return;
    }
    dlg.m_link.SwitchSensor(1);
    dlg.ShowResult(QString::fromLatin1(kPrompt));
    if (!WaitForFinger(dlg, kCanceled) || !AfterCapture(dlg)) {
        return;
    }
    const uint32_t t0 = GetTickCount();
    result = dlg.m_link.Generate(0);
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
        return;
    }
    int learn = 0;
    result = dlg.m_link.Verify(dlg.m_nUserId, 0, &learn);
    const uint32_t t1 = GetTickCount();
    dlg.m_strResult = result == 0 ? SuccessText(dlg.m_nUserId, learn, t0, t1) : ResultText(result);
}

// One cycle of Identify after its prompt; false when the loop must end.
bool RunIdentifyCycle(CRidgeonDlg& dlg) {
    if (!WaitForFinger(dlg, kCanceled) || !AfterCapture(dlg)) {
        return false;
    }
    const uint32_t t0 = GetTickCount();
    int result = dlg.m_link.Generate(0);
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
        if (result == COMM_FAILED) {
            return false;
        }
        // The failure is shown with the next prompt.
        Sleep(kBadCapturePauseMs);
        return true;
    }
    int id = 0;
    int learn = 0;
    result = dlg.m_link.Identify(0, 1, dlg.m_link.m_nFpCount, &id, &learn);
    const uint32_t t1 = GetTickCount();
    dlg.m_strResult = IdentifyText(result, id, learn, t0, t1);
    dlg.UpdateData(false);
    CRidgeonDlg::PumpMessages();
    return true;
}

// Identify of RAM buffer 0 over every ID, timed from t0; the outcome goes to the result text.
void IdentifyRamBuffer(CRidgeonDlg& dlg, uint32_t t0) {
    int id = 0;
    int learn = 0;
    const int result = dlg.m_link.Identify(0, 1, dlg.m_link.m_nFpCount, &id, &learn);
    const uint32_t t1 = GetTickCount();
    dlg.m_strResult = IdentifyText(result, id, learn, t0, t1);
}

// After the step that filled RAM buffer 0: its failure text, or the identify of the buffer.
void IdentifyIfSucceeded(CRidgeonDlg& dlg, int result, uint32_t t0) {
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
    } else {
        IdentifyRamBuffer(dlg, t0);
    }
}

// The steps of Verify with down template between the check and the end.
void RunVerifyWithDownTemplate(CRidgeonDlg& dlg) {
    int result = dlg.m_link.DownTemplate(0, dlg.m_abyTemplate);
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
        return;
    }
    dlg.m_link.SwitchSensor(1);
    dlg.ShowResult(QString::fromLatin1(kPrompt));
    if (!WaitForFinger(dlg, kCanceledDownTemplate)) {
        return;
    }
    dlg.ShowResult(QString::fromLatin1(kRelease));
    CRidgeonDlg::PumpMessages();
    result = dlg.m_link.Generate(1);
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
        return;
    }
    uint8_t value = 0;
    result = dlg.m_link.Match(0, 1, &value);
    dlg.m_strResult = result == 0 ? QStringLiteral("Result : Verify Success") : ResultText(result);
}

}  // namespace

void CRidgeonDlg::OnVerify() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    RunCapturingWorkflow(RunVerify);
}

void CRidgeonDlg::OnIdentify() {
    UpdateData(true);
    m_link.SwitchSensor(1);
    BeginBusy();
    m_bCancel = 0;
    m_strResult.clear();
    for (;;) {
        PumpMessages();
        if (m_strResult.isEmpty()) {
            m_strResult = QString::fromLatin1(kPrompt);
        } else {
            m_strResult += QStringLiteral("\r\n") + QString::fromLatin1(kPrompt);
        }
        UpdateData(false);
        if (!RunIdentifyCycle(*this)) {
            break;
        }
    }
    m_link.SwitchSensor(0);
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnIdentifyTemplate() {
    UpdateData(true);
    if (m_bTemplateLoaded == 0) {
        ShowBox("Please open template file to verify!");
        return;
    }
    if (!ValidateUserId()) {
        return;
    }
    BeginBusy();
    const uint32_t t0 = GetTickCount();
    IdentifyIfSucceeded(*this, m_link.DownTemplate(0, m_abyTemplate), t0);
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnIdentifyImage() {
    UpdateData(true);
    // The size check keeps the download inside the image buffer whoever set the size.
    const bool sizeFits = g_imageWidth > 0 && g_imageHeight > 0 &&
                          static_cast<int64_t>(g_imageWidth) * g_imageHeight <= IMAGE_BUFFER_SIZE;
    if (m_bImageLoaded == 0 || !sizeFits) {
        ShowBox("Please open image file to verify!");
        return;
    }
    if (!ValidateUserId()) {
        return;
    }
    EnableCommandButtons(false);
    EnableControl(IDC_DISCONNECT, false);
    ShowResult(QStringLiteral("Downloading image..."));
    PumpMessages();
    const int result = m_link.DownImage(g_imageBuffer, g_imageWidth, g_imageHeight);
    if (result != 0) {
        m_strResult = ResultText(result);
    } else {
        const uint32_t t0 = GetTickCount();
        IdentifyIfSucceeded(*this, m_link.Generate(0), t0);
    }
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnVerifyWithDownTemplate() {
    if (m_bTemplateLoaded == 0) {
        ShowBox("Please open template file to verify!");
        return;
    }
    RunCapturingWorkflow(RunVerifyWithDownTemplate);
}

void CRidgeonDlg::OnIsPressFinger() {
    m_link.SwitchSensor(1);
    Sleep(SENSOR_SETTLE_MS);
    uint8_t pressed = 0;
    const int result = m_link.IsPressFinger(&pressed);
    m_link.SwitchSensor(0);
    if (result != 0) {
        m_strResult = ResultText(result);
    } else {
        m_strResult = pressed != 0 ? QStringLiteral("Result : Success\r\nFinger is detected")
                                   : QStringLiteral("Result : Success\r\nFinger is not detected");
    }
    UpdateData(false);
}
