/*
 * Routes every file or folder request through one replaceable picker. A function-local static
 * holds the installed picker, and PickFile calls it when set, falling back to Qt's dialogs
 * otherwise. SetFilePicker swaps it and returns the old one, so a caller can put it back.
 */
#include "app/files/FilePicker.h"

#include <QFileDialog>

namespace {

// Built on first use and empty until a picker is installed.
FilePicker& Picker() {
    static FilePicker picker;
    return picker;
}

std::optional<QString> QtPick(QWidget* parent, const FilePickRequest& request) {
    QString path;
    switch (request.kind) {
        case FilePickRequest::Open:
            path = QFileDialog::getOpenFileName(parent, request.title, request.initialPath, request.filter);
            break;
        // A dialog object is used here rather than the static helper so the default suffix and the
        // overwrite question can be set.
        case FilePickRequest::Save: {
            QFileDialog dialog(parent, request.title, request.initialPath, request.filter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(request.defaultSuffix);
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
                path = dialog.selectedFiles().first();
            }
            break;
        }
        case FilePickRequest::Folder:
            path = QFileDialog::getExistingDirectory(parent, request.title, request.initialPath);
            break;
    }
    // An empty path from any dialog means cancelled.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

FilePicker SetFilePicker(FilePicker picker) {
    // Installing an empty function makes PickFile fall back to QtPick.
    FilePicker previous = std::move(Picker());
    Picker() = std::move(picker);
    return previous;
}

std::optional<QString> PickFile(QWidget* parent, const FilePickRequest& request) {
    return Picker() ? Picker()(parent, request) : QtPick(parent, request);
}
