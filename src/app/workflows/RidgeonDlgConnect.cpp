// Connect and Disconnect of the main window.
#include <QComboBox>

#include "app/SimulatorPort.h"
#include "app/dialog/MainDialogControls.h"
#include "app/dialog/PortList.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/monitor/PacketMonitor.h"
#include "operations/Device.h"
#include "platform/MessageBox.h"

void CRidgeonDlg::PrepareSimulatorIfChosen() {
    BuiltInModule& simulator = SimulatorPort::Instance();
    if (m_cmbComPort->currentText() != kSimulatorPort) {
        simulator.ReleaseLink(m_link);
        return;
    }
    if (simulator.StartSerial() == 0) {
        simulator.PrepareLink(m_link, m_nCommMode, BUILT_IN_MODULE_PORT);
    }
}

void CRidgeonDlg::OnConnect() {
    UpdateData(true);
    const bool serial = m_nCommMode == COMM_MODE_SERIAL;
    const QString portName = serial ? m_cmbComPort->currentText() : QString();
    const int baudIndex = serial ? m_cmbBaudRate->currentIndex() : 0;
    if (m_nDstDeviceId < 0 || m_nDstDeviceId > 255) {
        ShowMessageBox(QStringLiteral("Please input correct device id(%1~%2)").arg(0).arg(255).toStdString(),
                       "", MB_OK);
        return;
    }
    PrepareSimulatorIfChosen();
    // The last connection's rows are in before the times of this one start.
    SyncPacketMonitor();
    m_pPacketMonitor->MarkConnect();
    if (m_link.OpenConnection(m_nCommMode, portName.toStdString(), baudIndex, 0,
                              static_cast<uint8_t>(m_nDstDeviceId & 0xFF)) != OPEN_OK) {
        return;
    }
    m_link.SetProgressWindow(this);
    if (const Outcome test = TestConnection(m_link); !test.Ok()) {
        ShowMessageBox(test.text, "", MB_OK);
        OnDisconnect();
        return;
    }
    EnableCommandButtons(true);
    EnableControl(IDC_CONNECT, false);
    EnableControl(IDC_COM_PORT, false);
    EnableControl(IDC_BAUD_RATE, false);
    EnableControl(IDC_DISCONNECT, true);
    UpdateData(false);
}

void CRidgeonDlg::OnDisconnect() {
    m_bDisconnectRequested = false;
    OnStop();
    m_bImageLoaded = 0;
    m_bTemplateLoaded = 0;
    m_link.CloseConnection();
    m_wndFinger->ClearImage();
    m_strResult.clear();
    m_strTemplate.clear();
    EnableCommandButtons(false);
    EnableControl(IDC_CONNECT, true);
    EnableControl(IDC_COM_PORT, true);
    EnableControl(IDC_BAUD_RATE, true);
    EnableControl(IDC_DISCONNECT, false);
    UpdateData(false);
}
