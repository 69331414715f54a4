#pragma once
#include <QString>
#include <QStringList>

class QComboBox;

// The entry of the port list that stands for the built-in simulated module.
inline const QString kSimulatorPort = QStringLiteral("Simulator");

// The serial devices present now: USB adapters and modems, and the stable names the system gives them.
QStringList PresentSerialDevices();

// Fills the port list: COM1 to COM16, then the serial devices present, then the simulator. The list also
// takes a device path typed into it.
void FillPortList(QComboBox* list);
