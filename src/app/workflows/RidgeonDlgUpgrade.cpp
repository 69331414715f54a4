// Firmware upgrade: a file from the PC, sent whole to the module.
#include <QFile>

#include "app/dialog/RidgeonDlg.h"
#include "app/files/FilePicker.h"
#include "platform/MessageBox.h"
#include "protocol/ResultText.h"
#include "store/FirmwareFile.h"

namespace {

// The message for a file that cannot be sent; null when it can.
const char* FirmwareFileMessage(FirmwareFileStatus status) {
    switch (status) {
        case FirmwareFileStatus::Ok:
            return nullptr;
        case FirmwareFileStatus::OpenFailed:
            return "Error opening firmware file!";
        case FirmwareFileStatus::TooLarge:
            return "Firmware file is too large (more than 4294967295 bytes)!";
        case FirmwareFileStatus::NoMemory:
            return "Not enough memory to read firmware file!";
        case FirmwareFileStatus::ReadFailed:
            return "Error reading firmware file!";
    }
    return "Error reading firmware file!";
}

}  // namespace

void CRidgeonDlg::OnUpgrade() {
    FilePickRequest request;
    request.kind = FilePickRequest::Open;
    // Every file, with or without a dot in its name.
    request.filter = QStringLiteral("BINARY File(*.bin);;All File(*)");
    const std::optional<QString> path = PickFile(this, request);
    if (!path || m_bDisconnectRequested) {
        return;
    }
    FirmwareImage image;
    // The picker's path back into the bytes the file system knows it by.
    const std::string name = QFile::encodeName(*path).toStdString();
    if (const char* message = FirmwareFileMessage(ReadFirmwareFile(name, image))) {
        ShowMessageBox(message, "", MB_OK);
        return;
    }
    // Over the serial line the progress display pumps events after every chunk; the click router keeps
    // any other command from starting until this handler returns. A Disconnect clicked meanwhile waits
    // for the whole image: a module left with part of a firmware may not start again.
    const int result = m_link.UpgradeFirmware(image.bytes.get(), image.length);
    image.bytes.reset();
    ShowResult(ResultText(result));
}
