#pragma once
#include <QComboBox>
#include <QRadioButton>
#include <QTimer>

#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "support/TestSupport.h"
#include "tests/app/DialogFixture.h"

// A main window connected to a simulated module of the test's own, fresh for every test, over a real
// pseudo-terminal or as a simulated USB drive. No finger lands unless the test presses one. The program
// runs on a virtual clock: its pauses, poll intervals and the module's finger timer take no real time,
// while the serial line's time-outs stay real. The port name and the drives are the dialog's link's own,
// and go with the dialog at TearDown, before the module.
class ModuleFixture : public DialogFixture {
protected:
    static constexpr const char* kPortName = "TestModule";

    // Connects over the serial line at the list's baud index (4: 115200, the module's rate).
    void ConnectSerial(int baudIndex = 4) {
        ASSERT_EQ(m_endpoint.Start(), 0);
        m_dlg->m_link.SetPortAlias(kPortName, m_endpoint.DevicePath());
        List(IDC_COM_PORT)->setEditText(QString::fromLatin1(kPortName));
        List(IDC_BAUD_RATE)->setCurrentIndex(baudIndex);
        ConnectAndCheck();
    }

    void ConnectUsb() {
        m_drives.AddModuleDrive("sdx", m_module);
        m_dlg->m_link.m_pDriveSource = &m_drives;
        static_cast<QRadioButton*>(m_dlg->Control(IDC_USB))->setChecked(true);
        ConnectAndCheck();
    }

    // Lets time pass while the window waits, as it does for a person: every turn of the window's event
    // loop moves the virtual clock on by stepMs.
    void LetTimePass(uint32_t stepMs) {
        m_timePasses.disconnect();
        QObject::connect(&m_timePasses, &QTimer::timeout, [this, stepMs] { m_time.Advance(stepMs); });
        m_timePasses.start(0);
    }

    void ConnectAndCheck() {
        SetText(IDC_DST_DEVICE_ID, QString::number(m_module.DeviceId()));
        Click(IDC_CONNECT);
        ASSERT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT))
            << "connected: " << testing::PrintToString(BoxTexts());
        m_module.ClearReceivedCommands();
    }

    // Made before the module, whose threads read it, and so gone after them.
    VirtualTime m_time;
    QTimer m_timePasses;
    SimModule m_module;
    SimSerialEndpoint m_endpoint{m_module};
    SimDriveSource m_drives;
};
