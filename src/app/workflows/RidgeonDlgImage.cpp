// Finger images: Up Image, and opening and saving image files.
#include <QCheckBox>
#include <QComboBox>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/files/FilePicker.h"
#include "app/files/FingerImageFile.h"
#include "app/workflows/ImageBuffer.h"
#include "app/workflows/WindowSink.h"
#include "imaging/GrayBmp.h"
#include "operations/ImageCapture.h"
#include "operations/Texts.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kSaveFilter[] = "Image File(*.bmp)|*.bmp|";
// The longest path a file is saved under, in bytes of the narrow character set.
constexpr size_t MAX_SAVE_PATH = 259;
// Makes the image the current one and shows it; false for one the image buffer cannot hold.
bool ShowAsCurrentImage(CRidgeonDlg& dlg, const FingerImage& image) {
    if (!SetCurrentImage(image.pixels.get(), image.width, image.height)) {
        return false;
    }
    dlg.m_wndFinger->SetImage(g_imageBuffer, g_imageWidth, g_imageHeight);
    return true;
}

// Up Image's sink: Stop is of no use once the image is on its way.
class UpImageSink : public WindowSink {
public:
    using WindowSink::WindowSink;
    void Prompt(const std::string& text) override {
        if (text == texts::UPLOADING_FINGER_IMAGE) {
            m_dlg.EnableControl(IDC_STOP, false);
        }
        WindowSink::Prompt(text);
    }
};

}  // namespace

void CRidgeonDlg::OnUpImage() {
    const int type = m_cmbImageType->currentIndex();
    if (type < 0) {
        ShowMessageBox("Please select image type!", "", MB_OK);
        return;
    }
    BeginBusy();
    m_bCancel = 0;
    UpImageSink sink(*this);
    const ImageOutcome outcome =
        CaptureFingerImage(m_link, static_cast<uint8_t>(type), sink, WindowCancel(*this));
    m_strResult = QString::fromStdString(outcome.text);
    if (outcome.Ok() && ShowAsCurrentImage(*this, outcome.image)) {
        m_bImageLoaded = 1;
    }
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnSaveImage() {
    FilePickRequest request;
    request.kind = FilePickRequest::Save;
    request.filter = QtFileFilter(kSaveFilter);
    // A name typed alone becomes a file that Open image takes again.
    request.defaultSuffix = QStringLiteral("bmp");
    request.confirmOverwrite = false;
    const std::optional<QString> picked = PickFile(this, request);
    if (!picked || picked->isEmpty()) {
        return;
    }
    const std::string path = Utf8ToAnsi(picked->toStdString());
    // The current image is written whether or not one arrived: before the first, the header alone.
    const bool fits = static_cast<int64_t>(g_imageWidth) * g_imageHeight <= IMAGE_BUFFER_SIZE;
    if (path.size() > MAX_SAVE_PATH || !fits ||
        SaveGrayBmp(path.c_str(), g_imageWidth, g_imageHeight, g_imageBuffer) != 1) {
        ShowMessageBox(texts::SAVE_FAIL, "", MB_OK);
        return;
    }
    ShowMessageBox(texts::SAVE_SUCCESS, "", MB_OK);
}

void CRidgeonDlg::OnOpenImage() {
    const std::optional<std::string> path = PickImageToOpen(this);
    if (!path) {
        return;
    }
    FingerImage image;
    if (!LoadFingerImage(*path, image)) {
        return;
    }
    if (ShowAsCurrentImage(*this, image)) {
        m_bImageLoaded = 1;
    }
}

int CRidgeonDlg::ShowCaptureIfTicked() {
    if (m_chkShowImage == nullptr || !m_chkShowImage->isChecked()) {
        return 0;
    }
    ShowResult(QString::fromLatin1(texts::UPLOADING_IMAGE));
    PumpMessages();
    FingerImage image;
    const int result = UploadFingerImage(m_link, IMAGE_TYPE_FULL, image);
    if (result != 0) {
        return result;
    }
    if (!ShowAsCurrentImage(*this, image)) {
        return IMAGE_SIZE_REFUSED;
    }
    ShowResult(QString::fromLatin1(texts::IMAGE_UPLOADED));
    PumpMessages();
    return 0;
}
