// Connect and Disconnect of the main window.
#include <QComboBox>

#include "app/SimulatorPort.h"
#include "app/dialog/MainDialogControls.h"
#include "app/dialog/PortList.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/monitor/PacketMonitor.h"
#include "operations/Connect.h"
#include "operations/Texts.h"
#include "platform/MessageBox.h"
#include "protocol/CaptureWriter.h"

void CRidgeonDlg::OnConnect() {
    // Pulls the control values into the members before the mode, port and device ID are read.
    UpdateData(true);
    const bool serial = m_nCommMode == COMM_MODE_SERIAL;
    const QString portName = serial ? m_cmbComPort->currentText() : QString();
    const int baudIndex = serial ? m_cmbBaudRate->currentIndex() : 0;
    // The ID is checked before anything is logged or opened, so a refused ID leaves the monitor
    // and the link untouched.
    if (m_nDstDeviceId < texts::DEVICE_ID_LOWEST || m_nDstDeviceId > texts::DEVICE_ID_HIGHEST) {
        ShowMessageBox(DeviceIdRangeText(), "", MB_OK);
        return;
    }
    // The last connection's rows are in before the times of this one start.
    SyncPacketMonitor();
    // The capture interface gets the port name, or USB, and the table baud only for a serial link
    // with an index in range; otherwise it gets 0.
    m_pPacketMonitor->MarkConnect(PacketLogLink{
        CaptureInterfaceFor(
            serial ? portName.toStdString() : "USB", !serial,
            serial && baudIndex >= 0 && baudIndex < BAUD_RATE_COUNT ? BaudRateTable[baudIndex] : 0,
            m_nDstDeviceId),
        !serial});
    BuiltInModule& builtIn = SimulatorPort::Instance();
    // The port list's text decides this whatever the comm mode is.
    const bool toBuiltIn = m_cmbComPort->currentText() == kSimulatorPort;
    if (!toBuiltIn) {
        // A link the built-in module held is released when connecting anywhere else.
        builtIn.ReleaseLink(m_link);
    }
    // Only the low byte of the device ID goes into the settings.
    const LinkSettings settings{m_nCommMode, portName.toStdString(), baudIndex,
                                static_cast<uint8_t>(m_nDstDeviceId & 0xFF)};
    m_link.SetProgressWindow(this);
    const ConnectOutcome outcome = Connect(m_link, settings, toBuiltIn ? &builtIn : nullptr, true);
    if (!outcome.Ok()) {
        // A failed open has shown its box already.
        if (outcome.failure.text.empty()) {
            // An empty failure text marks a failure whose box has not been shown yet.
            ShowMessageBox(outcome.text, "", MB_OK);
        }
        if (outcome.opened) {
            // A port that opened but then failed goes through the full Disconnect, so the state
            // and the controls are reset too.
            OnDisconnect();
        }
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
    // Cleared first, so a pending Disconnect request is used up by this call.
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
