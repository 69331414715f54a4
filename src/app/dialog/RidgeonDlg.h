#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/dialog/ControlTableDialog.h"
#include "app/dialog/FingerWnd.h"
#include "app/dialog/MenuBar.h"
#include "operations/Cancel.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"
#include "platform/StopEvent.h"
#include "platform/Window.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

class QComboBox;
class QCheckBox;
class PacketMonitor;
class StationWindow;

struct DialogProfile;

// The text the Received Result box shows for a module result code, COMM_FAILED, or an image the device link
// refused for its size (IMAGE_SIZE_REFUSED).
QString ResultText(int nResult);

// The main window: every control of the module tool, the link to the module, and one handler per button.
class CRidgeonDlg : public ControlTableDialog, public IWindowTarget {
public:
    // The window of the program's edition, or of the given one.
    explicit CRidgeonDlg(QWidget* parent = nullptr);
    explicit CRidgeonDlg(const DialogProfile& profile, QWidget* parent = nullptr);

    const DialogProfile& Profile() const { return m_profile; }
    // True for a control of the command set.
    bool IsCommand(int id) const;
    ~CRidgeonDlg() override;

    // Synchronous messages: transfer progress is shown; everything else takes the default path.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Brings the packet log up to date with every packet the link has passed so far.
    void SyncPacketMonitor();

    // Moves every bound value between the controls and the members, in member order: true reads the
    // controls into the members, false writes the members to the controls. False when a value was refused.
    bool UpdateData(bool bSaveAndValidate = true);
    void EnableCommandButtons(bool bEnable);
    // The dialog's own controls take their texts of the profile table; everything the program adds around
    // them (menus, About box, packet monitor, database dialogs, reasons of failed opens) follows through
    // the program's translation.
    void SetLanguage(bool bEnglish);
    bool ValidateUserId();
    // Handles every pending window event and returns as soon as none is left; never waits.
    static void PumpMessages();

    // Writes the result text to its box and lets the window show it.
    void ShowResult(const QString& text);
    // A long workflow starts: the command set and Disconnect off, Stop on.
    void BeginBusy();
    // A long workflow ends: the command set and Disconnect on again.
    void EndBusy();
    // With Show Image ticked, brings the capture over as a Full image and shows it; false, with the
    // failure in the result text, when that upload fails. True at once when the box is not ticked or the
    // window has none.
    // 0, or the result of the failed upload of the captured image.
    int ShowCaptureIfTicked();
    // Runs a long workflow that captures fingers: the buttons off and the cancel flag cleared, then the
    // steps, then on every path the sensor off, the result shown and the buttons back.
    void RunCapturingWorkflow(const std::function<Outcome(OperationSink&, const CancelToken&)>& operation);

    // Handlers, by the control that triggers them.
    void OnConnect();
    void OnDisconnect();
    void OnStop();
    void OnChinese();
    void OnEnglish();
    void OnFpCountChange();
    void OnParamTypeChange();
    void OnSetParam();
    void OnGetParam();
    void OnEnroll();
    void OnEnrollFromImage();
    void OnVerify();
    void OnIdentify();
    void OnIdentifyTemplate();
    void OnIdentifyImage();
    void OnIsPressFinger();
    void OnVerifyWithDownTemplate();
    void OnGetUserCount();
    void OnDeleteId();
    void OnDeleteAll();
    void OnGetEmptyId();
    void OnGetStatus();
    void OnGetBrokenId();
    void OnGetEnrolledIdList();
    void OnSetModuleSN();
    void OnGetModuleSN();
    void OnEnterStandby();
    void OnAdjustSensor();
    void OnGetDeviceInfo();
    void OnUpTemplate();
    void OnDownTemplate();
    void OnDownMultiTemplate();
    void OnOpenTemplate();
    void OnSaveTemplate();
    void OnUpImage();
    void OnOpenImage();
    void OnSaveImage();
    void OnUpgrade();
    // The File menu's database commands.
    void OnBackUpDatabase();
    void OnRestoreDatabase();
    void OnCompareWithBackup();
    // The earlier edition's own handlers.
    void OnEnterIapMode();
    void OnSetIdNote();
    void OnGetIdNote();

    // State, in declaration order.
    int m_nUserId = 0;
    int m_bCancel = 0;
    // Disconnect was clicked while a handler pumped events: the running workflow ends at its next step and
    // puts back what it changed on the module; the link closes once its handler has returned.
    bool m_bDisconnectRequested = false;
    int m_bImageLoaded = 0;
    int m_bTemplateLoaded = 0;
    uint8_t m_abyTemplate[TEMPLATE_SIZE] = {};
    // Raised by a Stop, a Disconnect or a close that comes while the link waits on the module: that wait
    // ends at once. Cleared when the next handler starts. Declared before the link, which holds its
    // descriptor.
    StopEvent m_stopEvent;
    CCommunication m_link;
    QComboBox* m_cmbParamValue = nullptr;
    QComboBox* m_cmbImageType = nullptr;
    QComboBox* m_cmbParamType = nullptr;
    CFingerWnd* m_wndFinger = nullptr;
    QComboBox* m_cmbComPort = nullptr;
    QComboBox* m_cmbBaudRate = nullptr;
    QString m_strResult;
    QString m_strTemplate;
    QString m_strId;
    QString m_strParamValue;
    QString m_strSN;
    int m_nCommMode = 0;
    int m_nLanguage = 0;
    int m_nDstDeviceId = 0;
    QComboBox* m_cmbFpCount = nullptr;
    QCheckBox* m_chkShowImage = nullptr;
    QComboBox* m_cmbEnrollCount = nullptr;
    QString m_strNote;  // the earlier edition's ID note
    MainMenu m_menu;
    // The packet log, an observer of the link, and its window (View › Packet Monitor).
    std::unique_ptr<PacketMonitor> m_pPacketMonitor;
    // The production station's window (View › Production Station…), made when first opened.
    std::unique_ptr<StationWindow> m_pStation;

protected:
    QWidget* CreateFingerView() override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BindControls();
    void RouteCommands();
    // The menu commands run like the buttons: one at a time, never while a handler pumps events.
    void RouteMenu();
    void InitControls();
    // Carries out what was asked while handlers ran: a Disconnect, then closing the window.
    void FinishDeferredRequests();

    // Runs a handler of a button or a menu command, keeping count of those running.
    void RunHandler(void (CRidgeonDlg::*handler)());
    // The link's pump while it waits on the module: the window's events, while a handler runs.
    void PumpInLinkWait();
    // Asks the running workflow to end, and the link's wait too when it is in one.
    void RequestStop();

    // Handlers running: more than one only while a handler pumps events.
    int m_nRunning = 0;
    // Pumps from inside a wait of the link.
    int m_nInLinkWait = 0;
    bool m_bCloseRequested = false;
    const DialogProfile& m_profile;
};
