/*
 * Builds the port list's choices: sixteen COM names, then device nodes found by scanning /dev and
 * /dev/serial/by-id, each scan sorted by name, then the simulator entry.
 */
#include "app/PortList.h"

#include <QComboBox>
#include <QDir>

QStringList PresentSerialDevices() {
    QStringList devices;
    const QDir dev(QStringLiteral("/dev"));
    // QDir::System is needed because device nodes are not regular files, and QDir::Files alone
    // would skip them.
    for (const QString& name : dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                             QDir::System | QDir::Files, QDir::Name)) {
        devices << dev.filePath(name);
    }
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QString& name :
         byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        devices << byId.filePath(name);
    }
    return devices;
}

void FillPortList(QComboBox* list) {
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    for (int port = 1; port <= 16; ++port) {
        list->addItem(QStringLiteral("COM%1").arg(port));
    }
    list->addItems(PresentSerialDevices());
    list->addItem(kSimulatorPort);
}
