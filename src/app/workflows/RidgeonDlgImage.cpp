// Finger images: Up Image, and opening and saving image files.
#include <QCheckBox>
#include <QComboBox>
#include <cstring>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/files/FilePicker.h"
#include "app/files/FingerImageFile.h"
#include "app/workflows/FingerWait.h"
#include "app/workflows/ImageBuffer.h"
#include "app/workflows/ImageUpload.h"
#include "imaging/GrayBmp.h"
#include "platform/CodePage.h"
#include "platform/Edition.h"
#include "platform/MessageBox.h"
#include "platform/Ticks.h"
#include "protocol/ResultText.h"

namespace {

constexpr char kSaveFilter[] = "Image File(*.bmp)|*.bmp|";
// The longest path a file is saved under, in bytes of the narrow character set.
constexpr size_t MAX_SAVE_PATH = 259;
void UploadCapture(CRidgeonDlg& dlg, uint8_t byType) {
    dlg.EnableControl(IDC_STOP, false);
    dlg.ShowResult(QStringLiteral("Uploading finger image..."));
    CRidgeonDlg::PumpMessages();
    const int result = UploadFingerImage(dlg.m_link, byType);
    if (result != 0) {
        dlg.ShowResult(ResultText(result));
        return;
    }
    dlg.ShowResult(QStringLiteral("Uploading finger image is sucess."));
    dlg.m_bImageLoaded = 1;
    dlg.m_wndFinger->SetImage(g_imageBuffer, g_imageWidth, g_imageHeight);
}

}  // namespace

void CRidgeonDlg::OnUpImage() {
    const int type = m_cmbImageType->currentIndex();
    if (type < 0) {
        ShowMessageBox("Please select image type!", "", MB_OK);
        return;
    }
    BeginBusy();
    m_link.SwitchSensor(1);
    m_bCancel = 0;
    ShowResult(QStringLiteral("Input your finger."));
    Sleep(SENSOR_SETTLE_MS);
    if (WaitForFinger(*this, QStringLiteral("Operation Canceled"), ResultText(COMM_FAILED)) ==
        FingerWait::Captured) {
        // Over USB the earlier edition always asks for a Full image.
        const bool fullOnly = IsLegacyEdition() && m_link.IsUsb();
        UploadCapture(*this, static_cast<uint8_t>(fullOnly ? 0 : type));
    }
    m_link.SwitchSensor(0);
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
        ShowMessageBox("Save Fail!!!", "", MB_OK);
        return;
    }
    ShowMessageBox("Save Success", "", MB_OK);
}

void CRidgeonDlg::OnOpenImage() {
    const std::optional<std::string> path = PickImageToOpen(this);
    if (!path) {
        return;
    }
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    if (!LoadFingerImage(*path, pixels, width, height)) {
        return;
    }
    std::memcpy(g_imageBuffer, pixels.get(), static_cast<size_t>(width) * height);
    g_imageWidth = width;
    g_imageHeight = height;
    m_bImageLoaded = 1;
    m_wndFinger->SetImage(g_imageBuffer, g_imageWidth, g_imageHeight);
}

bool CRidgeonDlg::ShowCaptureIfTicked() {
    if (m_chkShowImage == nullptr || !m_chkShowImage->isChecked()) {
        return true;
    }
    ShowResult(QStringLiteral("Uploading image..."));
    PumpMessages();
    const int result = UploadFingerImage(m_link, IMAGE_TYPE_FULL);
    if (result != 0) {
        m_strResult = ResultText(result);
        return false;
    }
    m_wndFinger->SetImage(g_imageBuffer, g_imageWidth, g_imageHeight);
    ShowResult(QStringLiteral("Uploading image is successed."));
    PumpMessages();
    return true;
}
