#pragma once
#include <QString>
#include <QStringList>

#include "operations/BuiltInModulePort.h"

class QComboBox;

// The entry of the port list that stands for the built-in simulated module.
inline const QString kSimulatorPort = QString::fromLatin1(BUILT_IN_MODULE_PORT);

// The serial devices present now: USB adapters and modems, and the stable names the system gives them.
QStringList PresentSerialDevices();

// Fills the port list: COM1 to COM16, then the serial devices given, then the simulator. The list also
// takes a device path typed into it. Its drop-down shows every entry whole, up to 30 of them without
// scrolling, so the devices and the simulator are in sight beside the COM ports.
void FillPortList(QComboBox* list, const QStringList& devices);
