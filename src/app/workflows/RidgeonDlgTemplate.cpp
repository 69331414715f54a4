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
#include "operations/TemplateStore.h"
#include "platform/MessageBox.h"
#include "protocol/ResultText.h"
#include "store/ModuleDatabase.h"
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

// Stores the folder's template files under IDs from 1 on, until the files run out, a command fails, Stop
// is clicked after a store or the capacity is reached. A Disconnect ends it before the next file.
void StoreTemplateFiles(CRidgeonDlg& dlg, const std::vector<std::string>& files) {
    int nextId = 1;
    for (const std::string& file : files) {
        CRidgeonDlg::PumpMessages();
        if (dlg.m_bDisconnectRequested) {
            return;
        }
        uint8_t abyTemplate[TEMPLATE_SIZE];
        if (ReadFileHead(file, abyTemplate, TEMPLATE_SIZE) != TEMPLATE_SIZE) {
            continue;
        }
        int result = dlg.m_link.DownTemplate(0, abyTemplate);
        if (result == 0) {
            result = StoreRamBuffer(dlg.m_link, nextId).result;
        }
        if (result != 0) {
            dlg.ShowResult(ResultText(result));
            return;
        }
        const int storedId = nextId++;
        dlg.ShowResult(QStringLiteral("Downloaded Template Count : %1").arg(storedId));
        CRidgeonDlg::PumpMessages();
        // The capacity may have been lowered during the run: never go past it. A Disconnect raised the
        // cancel flag too.
        if (dlg.m_bCancel == 1 || storedId >= dlg.m_link.m_nFpCount) {
            return;
        }
    }
}

}  // namespace

void CRidgeonDlg::OnUpTemplate() {
    UpdateData(true);
    if (!ValidateUserId()) {
        return;
    }
    BeginBusy();
    int result = m_link.LoadTemplate(m_nUserId, 0);
    if (result != 0) {
        ShowResult(ResultText(result));
    } else {
        result = m_link.UpTemplate(0, m_abyTemplate);
        if (result != 0) {
            m_strResult = ResultText(result);
        } else {
            m_strResult = QStringLiteral("Result : Success");
            m_strTemplate = HexViewOf(m_abyTemplate);
            m_bTemplateLoaded = 1;
        }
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
    int result = m_link.DownTemplate(0, m_abyTemplate);
    if (result != 0) {
        m_strResult = ResultText(result);
    } else {
        const StoreOutcome stored = StoreRamBuffer(m_link, m_nUserId);
        if (stored.result == 0) {
            m_strResult = QStringLiteral("Result : Success");
        } else if (stored.result == ERR_DUPLICATION_ID) {
            m_strResult = QString::fromStdString(DuplicationIdText(stored.duplicateId));
        } else {
            m_strResult = ResultText(stored.result);
        }
    }
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::OnOpenTemplate() {
    UpdateData(true);
    const std::optional<QString> path = PickTemplateFile(*this, FilePickRequest::Open);
    if (!path) {
        return;
    }
    // A shorter file replaces only the head of the template; the rest keeps what it held.
    uint8_t abyRead[TEMPLATE_SIZE];
    const int count = ReadFileHead(FileSystemPath(*path), abyRead, TEMPLATE_SIZE);
    if (count < 0) {
        ShowBox("Error opening template file!");
        return;
    }
    std::copy(abyRead, abyRead + count, m_abyTemplate);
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
        ShowBox("Error creating template file!");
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

    // The module must not refuse the templates as duplicates of each other: its setting is switched off
    // for the run and put back afterwards, on every path, a Disconnect during the run included: the link
    // stays open until this handler has returned.
    DuplicateCheckOff duplicateCheck(m_link);
    const int result = duplicateCheck.Begin();
    if (result != 0) {
        ShowResult(ResultText(result));
    } else {
        StoreTemplateFiles(*this, files);
    }
    duplicateCheck.Restore();
    UpdateData(false);
    EnableCommandButtons(true);
}
