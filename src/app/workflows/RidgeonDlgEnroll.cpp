// Enrollment: from live captures and from image files.
#include <QComboBox>
#include <optional>

#include "app/dialog/RidgeonDlg.h"
#include "app/files/FingerImageFile.h"
#include "operations/Enroll.h"
#include "platform/MessageBox.h"

namespace {

// Enroll From Image keeps up to three images, one per RAM buffer.
constexpr int ENROLL_SLOT_COUNT = ENROLL_MOST_CAPTURES;

// Asks for one image file and reads it.
bool LoadEnrollImage(CRidgeonDlg& dlg, FingerImage& image) {
    const std::optional<std::string> path = PickImageToOpen(&dlg);
    return path && LoadFingerImage(*path, image);
}

}  // namespace

void CRidgeonDlg::OnEnroll() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    RunCapturingWorkflow([this](OperationSink& sink, const CancelToken& cancel) -> Outcome {
        return Enroll(m_link, m_nUserId, ENROLL_MOST_CAPTURES, sink, cancel);
    });
}

void CRidgeonDlg::OnEnrollFromImage() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    const int count = m_cmbEnrollCount->currentIndex() + 1;
    if (count < 1 || count > ENROLL_SLOT_COUNT) {
        ShowMessageBox("Please select enroll count!", "", MB_OK);
        return;
    }
    if (const std::optional<Outcome> refusal = IdRefusesNewTemplate(m_link, m_nUserId)) {
        m_strResult = QString::fromStdString(refusal->text);
        UpdateData(false);
        return;
    }
    FingerImage images[ENROLL_SLOT_COUNT];
    for (int i = 0; i < count; ++i) {
        if (m_bDisconnectRequested || !LoadEnrollImage(*this, images[i])) {
            return;
        }
    }
    // The images change only the module's RAM buffers: after a Disconnect there is nothing to put back.
    const EnrollOutcome outcome = EnrollFromImages(m_link, m_nUserId, images, count,
                                                   CancelToken([this] { return m_bDisconnectRequested; }));
    if (outcome.kind == OutcomeKind::Stopped) {
        return;
    }
    m_strResult = QString::fromStdString(outcome.text);
    UpdateData(false);
}
