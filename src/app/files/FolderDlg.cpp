/*
 * Runs a folder choice through PickFile and sorts the answer into the three DoModal results,
 * keeping the path only when a real folder was chosen.
 */
#include "app/files/FolderDlg.h"

#include <QFileInfo>

#include "app/files/FilePicker.h"

CFolderDialog::CFolderDialog(const QString& title, const QString& initialFolder, QWidget* pParent,
                             unsigned nFlags)
    : m_strTitle(title), m_szInitialFolder(initialFolder), m_pParent(pParent), m_nFlags(nFlags) {}

int CFolderDialog::DoModal() {
    FilePickRequest request;
    request.kind = FilePickRequest::Folder;
    request.title = m_strTitle;
    request.initialPath = m_szInitialFolder;
    const std::optional<QString> chosen = PickFile(m_pParent, request);
    if (!chosen || chosen->isEmpty()) {
        return FOLDER_CANCELLED;
    }
    const QFileInfo info(*chosen);
    // A relative path or one that is not an existing directory is refused, and the chosen path is
    // left as it was.
    if (!info.isAbsolute() || !info.isDir()) {
        return FOLDER_NOT_IN_FILE_SYSTEM;
    }
    m_szChosenPath = *chosen;
    return FOLDER_CHOSEN;
}
