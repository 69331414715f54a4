#pragma once
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// What the program asks of the file and folder pickers. The program binds them to Qt's dialogs; tests
// replace them with scripted answers.
struct FilePickRequest {
    enum Kind { Open, Save, Folder };
    Kind kind = Open;
    QString title;
    QString filter;  // "Text (*.txt);;All files (*)"
    QString defaultSuffix;
    QString initialPath;           // folder or file name to start from
    bool confirmOverwrite = true;  // Save: ask before replacing an existing file
};

// The chosen path, or nothing when the user cancelled.
using FilePicker = std::function<std::optional<QString>(QWidget* parent, const FilePickRequest& request)>;

// Installs a picker and returns the one it replaces; an empty picker restores Qt's dialogs.
FilePicker SetFilePicker(FilePicker picker);

std::optional<QString> PickFile(QWidget* parent, const FilePickRequest& request);
