// Firmware upgrade: a file from the PC, sent whole to the module.
#include <QFile>

#include "app/dialog/RidgeonDlg.h"
#include "app/files/FilePicker.h"
#include "operations/Firmware.h"
#include "platform/MessageBox.h"
#include "store/FirmwareFile.h"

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
    const Outcome outcome = UpgradeFirmware(m_link, image, CancelToken());
    image.bytes.reset();
    ShowResult(QString::fromStdString(outcome.text));
}
