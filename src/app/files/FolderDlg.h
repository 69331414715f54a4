#pragma once
#include <QString>

class QWidget;

// Browse flags, with the numbers the callers state. Qt's folder picker always returns folders of the
// file system and has an edit box; the flags are kept for the callers that state them.
constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001;
constexpr unsigned BIF_STATUSTEXT = 0x0004;
constexpr unsigned BIF_EDITBOX = 0x0010;
constexpr unsigned BIF_NEWDIALOGSTYLE = 0x0040;

// DoModal results.
constexpr int FOLDER_CHOSEN = 1;
constexpr int FOLDER_NOT_IN_FILE_SYSTEM = -1;
constexpr int FOLDER_CANCELLED = 2;

// The folder picker: a modal window over the parent that lets the user choose one folder.
class CFolderDialog {
public:
    // An empty initial folder lets the picker start where it likes.
    CFolderDialog(const QString& title, const QString& initialFolder, QWidget* pParent, unsigned nFlags);

    // FOLDER_CHOSEN with the folder in GetFolderPath(); FOLDER_NOT_IN_FILE_SYSTEM when what was chosen is
    // not a folder on disk; FOLDER_CANCELLED when the user cancelled.
    int DoModal();
    const QString& GetFolderPath() const { return m_szChosenPath; }

    QString m_strTitle;
    QString m_szInitialFolder;
    QString m_szChosenPath;
    QWidget* m_pParent = nullptr;
    unsigned m_nFlags = 0;
};
