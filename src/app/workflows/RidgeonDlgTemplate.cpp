// Templates: up, down, a folder of them at once, and template files.
#include <QFile>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog/HexView.h"
#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/files/FilePicker.h"
#include "app/files/FolderDlg.h"
#include "app/workflows/WindowSink.h"
#include "operations/Templates.h"
#include "operations/Texts.h"
#include "platform/MessageBox.h"
#include "store/TemplateFile.h"

namespace {

const char kTemplateFilter[] = "Template File(*.fpt)";

void ShowBox(const char* text) {
    ShowMessageBox(text, "", MB_OK);
}

// A path as the file system spells it.
std::string FileSystemPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString HexViewOf(const uint8_t* pbyTemplate) {
    return QString::fromStdString(FormatHexView(pbyTemplate, TEMPLATE_SIZE, 8));
}

// The path the user picked, or nothing when the picker was cancelled or gave no path.
std::optional<QString> PickTemplateFile(CRidgeonDlg& dlg, FilePickRequest::Kind kind) {
    FilePickRequest request;
    request.kind = kind;
    request.filter = QString::fromLatin1(kTemplateFilter);
    request.confirmOverwrite = false;  // the template picker never asked before replacing a file
    std::optional<QString> path = PickFile(&dlg, request);
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    return path;
}

// The folder batch's sink: each store's count goes to the result box. A Disconnect ends the batch before
// the next file; Stop ends it once the file in progress is stored.
class FolderBatchSink : public WindowSink {
public:
    using WindowSink::WindowSink;
    void Progress(int64_t /*done*/, int64_t /*total*/, const std::string& text) override {
        m_dlg.ShowResult(QString::fromStdString(text));
        CRidgeonDlg::PumpMessages();
        m_bStopped = m_dlg.m_bCancel == 1;
    }
    CancelToken Cancel() {
        return CancelToken([this] {
            CRidgeonDlg::PumpMessages();
            return m_dlg.m_bDisconnectRequested || m_bStopped;
        });
    }

private:
    bool m_bStopped = false;
};

}  // namespace

void CRidgeonDlg::OnUpTemplate() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    BeginBusy();
    const TemplateUpOutcome outcome = UpTemplate(m_link, m_nUserId);
    m_strResult = QString::fromStdString(outcome.text);
    if (outcome.Ok()) {
        std::copy(outcome.bytes.begin(), outcome.bytes.end(), m_abyTemplate);
        m_strTemplate = HexViewOf(m_abyTemplate);
        m_bTemplateLoaded = 1;
    }
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnDownTemplate() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    if (m_bTemplateLoaded == 0) {
        ShowBox("Please open template!");
        return;
    }
    BeginBusy();
    m_strResult = QString::fromStdString(DownTemplate(m_link, m_abyTemplate, m_nUserId).text);
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnOpenTemplate() {
    UpdateData(true);
    const std::optional<QString> path = PickTemplateFile(*this, FilePickRequest::Open);
    if (!path) {
        return;
    }
    // A file of another size than a template's is refused, for the same reason as on the command line.
    const TemplateFile file = ReadTemplateFile(FileSystemPath(*path));
    if (file.read == TemplateFileRead::Unopenable) {
        ShowBox(texts::TEMPLATE_FILE_OPEN_ERROR);
        return;
    }
    if (file.read == TemplateFileRead::WrongSize) {
        ShowMessageBox(std::string(texts::TEMPLATE_FILE_OPEN_ERROR) + "\n" + TemplateFileReason(file), "",
                       MB_OK);
        return;
    }
    std::copy(file.bytes.begin(), file.bytes.end(), m_abyTemplate);
    m_strTemplate = HexViewOf(m_abyTemplate);
    m_bTemplateLoaded = 1;
    UpdateData(false);
}

void CRidgeonDlg::OnSaveTemplate() {
    if (m_bTemplateLoaded == 0) {
        ShowBox("template is not exist!");
        return;
    }
    std::optional<QString> path = PickTemplateFile(*this, FilePickRequest::Save);
    if (!path) {
        return;
    }
    if (!path->contains(QStringLiteral(".fpt"), Qt::CaseSensitive)) {
        path->append(QStringLiteral(".fpt"));
    }
    if (!WriteWholeFile(FileSystemPath(*path), m_abyTemplate, TEMPLATE_SIZE)) {
        ShowBox(texts::TEMPLATE_FILE_CREATE_ERROR);
        return;
    }
    ShowBox("Success!");
}

void CRidgeonDlg::OnDownMultiTemplate() {
    CFolderDialog folder(QStringLiteral("Select the folder to open templates"), QString(), this,
                         BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
    if (folder.DoModal() != FOLDER_CHOSEN || m_bDisconnectRequested) {
        return;
    }
    const std::vector<std::string> files = ListTemplateFiles(FileSystemPath(folder.GetFolderPath()));
    EnableCommandButtons(false);
    EnableControl(IDC_STOP, true);
    m_bCancel = 0;
    // The link stays open until this handler has returned, a Disconnect during the run included, so that
    // the module's duplication check is put back.
    FolderBatchSink sink(*this);
    const TemplateBatchOutcome outcome = StoreTemplateFiles(m_link, files, 1, sink, sink.Cancel());
    // The count of the last store is shown already.
    if (outcome.kind == OutcomeKind::Refused || outcome.kind == OutcomeKind::LinkFailed) {
        ShowResult(QString::fromStdString(outcome.text));
    }
    UpdateData(false);
    EnableCommandButtons(true);
}
