// Enrollment: from live captures and from image files.
#include <QCheckBox>
#include <QComboBox>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "app/dialog/RidgeonDlg.h"
#include "app/files/FingerImageFile.h"
#include "app/workflows/FingerWait.h"
#include "app/workflows/ImageBuffer.h"
#include "app/workflows/ImageUpload.h"
#include "operations/TemplateStore.h"
#include "platform/MessageBox.h"
#include "protocol/ResultText.h"

namespace {

// Enroll From Image keeps up to three images, one slot each.
constexpr int ENROLL_SLOT_COUNT = 3;
constexpr int ENROLL_SLOT_SIZE = 90000;
constexpr int ENROLL_BLOCK_SIZE = ENROLL_SLOT_COUNT * ENROLL_SLOT_SIZE;
// Captures merged into one template by Enroll.
constexpr int ENROLL_CAPTURES = 3;

// Checks the ID's status; false, with the result text set, when the ID cannot take a new template.
bool IsIdFree(CRidgeonDlg& dlg) {
    int status = 0;
    const int result = dlg.m_link.GetStatus(dlg.m_nUserId, &status);
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
        return false;
    }
    if (status == 1) {
        dlg.m_strResult = QStringLiteral("Template is already exist");
        return false;
    }
    return true;
}

// Stores RAM buffer 0 under the ID and sets the result text.
void StoreEnrolledTemplate(CRidgeonDlg& dlg) {
    const StoreOutcome stored = StoreRamBuffer(dlg.m_link, dlg.m_nUserId);
    if (stored.result == 0) {
        dlg.m_strResult = QStringLiteral("Result : Success\r\nTemplate No : %1").arg(dlg.m_nUserId);
    } else if (stored.result == ERR_DUPLICATION_ID) {
        dlg.m_strResult = QString::fromStdString(DuplicationIdText(stored.duplicateId));
    } else {
        dlg.m_strResult = ResultText(stored.result);
    }
}

// Three accepted captures, each into its RAM buffer; a bad-quality one is taken again into the same buffer.
bool CaptureTemplates(CRidgeonDlg& dlg) {
    for (int k = 0; k < ENROLL_CAPTURES;) {
        if (WaitForFinger(dlg, QStringLiteral("Operation canceled"), QStringLiteral("Error Connection")) !=
            FingerWait::Captured) {
            return false;
        }
        dlg.ShowResult(QStringLiteral("Release your finger"));
        CRidgeonDlg::PumpMessages();
        if (!dlg.ShowCaptureIfTicked()) {
            return false;
        }
        const int result = dlg.m_link.Generate(k);
        if (result == ERR_BAD_QUALITY) {
            dlg.ShowResult(QStringLiteral("Bad Quality. Try Again!"));
            CRidgeonDlg::PumpMessages();
            continue;
        }
        if (result != 0) {
            dlg.m_strResult = ResultText(result);
            return false;
        }
        if (k == 0) {
            dlg.m_strResult = QStringLiteral("Two More");
        } else if (k == 1) {
            dlg.m_strResult = QStringLiteral("One More");
        }
        dlg.UpdateData(false);
        ++k;
    }
    return true;
}

void RunEnroll(CRidgeonDlg& dlg) {
    if (!IsIdFree(dlg)) {
        return;
    }
    dlg.m_link.SwitchSensor(1);
    dlg.ShowResult(QStringLiteral("Input your finger"));
    if (!CaptureTemplates(dlg)) {
        return;
    }
    dlg.ShowResult(QStringLiteral("Release Finger"));
    const int result = dlg.m_link.Merge(0, ENROLL_CAPTURES);
    if (result != 0) {
        dlg.m_strResult = ResultText(result);
        return;
    }
    StoreEnrolledTemplate(dlg);
}

// Asks for one image file and copies it into the slot.
bool LoadEnrollImage(CRidgeonDlg& dlg, uint8_t* pbySlot, int& nWidth, int& nHeight) {
    const std::optional<std::string> path = PickImageToOpen(&dlg);
    if (!path) {
        return false;
    }
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    if (!LoadFingerImage(*path, pixels, width, height)) {
        return false;
    }
    static_assert(242 * 266 <= ENROLL_SLOT_SIZE, "every accepted size fits a slot");
    std::memcpy(pbySlot, pixels.get(), static_cast<size_t>(width) * height);
    nWidth = width;
    nHeight = height;
    return true;
}

// Sends the images, makes a template of each and merges them when there is more than one: 0, or the
// first failure's result code. Nothing when a Disconnect, clicked while an image was sent, ended it before
// its next step.
std::optional<int> MakeTemplateFromImages(CRidgeonDlg& dlg, const uint8_t* pbyBlock, const int* widths,
                                          const int* heights, int nCount) {
    for (int i = 0; i < nCount; ++i) {
        if (dlg.m_bDisconnectRequested) {
            return std::nullopt;
        }
        int result =
            dlg.m_link.DownImage(pbyBlock + static_cast<size_t>(i) * ENROLL_SLOT_SIZE, widths[i], heights[i]);
        if (result != 0) {
            return result;
        }
        if (dlg.m_bDisconnectRequested) {
            return std::nullopt;
        }
        result = dlg.m_link.Generate(i);
        if (result != 0) {
            return result;
        }
    }
    return nCount > 1 ? dlg.m_link.Merge(0, nCount) : 0;
}

}  // namespace

void CRidgeonDlg::OnEnroll() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    RunCapturingWorkflow(RunEnroll);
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
    if (!IsIdFree(*this)) {
        UpdateData(false);
        return;
    }
    // Released on every way out of the handler.
    const std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[ENROLL_BLOCK_SIZE]);
    if (!block) {
        ShowResult(ResultText(ERR_MEMORY));
        return;
    }
    int widths[ENROLL_SLOT_COUNT] = {};
    int heights[ENROLL_SLOT_COUNT] = {};
    for (int i = 0; i < count; ++i) {
        if (m_bDisconnectRequested ||
            !LoadEnrollImage(*this, block.get() + static_cast<size_t>(i) * ENROLL_SLOT_SIZE, widths[i],
                             heights[i])) {
            return;
        }
    }
    // The images change only the module's RAM buffers: after a Disconnect there is nothing to put back.
    const std::optional<int> result = MakeTemplateFromImages(*this, block.get(), widths, heights, count);
    if (!result) {
        return;
    }
    if (*result == 0) {
        StoreEnrolledTemplate(*this);
    } else {
        m_strResult = ResultText(*result);
    }
    UpdateData(false);
}
