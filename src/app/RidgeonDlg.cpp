/*
 * Builds the main dialog from a control spec: controls are created, bound to typed pointers, their
 * clicks routed through one table to member handlers, and then filled with defaults. Values move
 * between widgets and members only through UpdateData. Handlers may pump events while they work,
 * so a running counter, the m_bCancel flag and a deferred close keep a second command or a close
 * from cutting in.
 */
#include "app/RidgeonDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <iterator>

#include "app/MainDialogControls.h"
#include "app/PortList.h"
#include "app/UserInput.h"
#include "platform/MessageBox.h"
#include "protocol/Packet.h"

// OnFpCountChange indexes this by the FP count list's current index, and InitControls fills that
// list from it, so the list and the table share order and length.
const int FpCountTable[FP_COUNT_TABLE_SIZE] = {500, 1000, 1700, 2000, 3000};

namespace {

using Handler = void (CRidgeonDlg::*)();

// Pairs a control ID with a pointer-to-member handler, so RouteCommands can connect every button
// in one loop.
struct Route {
    int id;
    Handler handler;
};

// Buttons and the handlers their clicks run.
const Route kClickRoutes[] = {
    {IDC_CONNECT, &CRidgeonDlg::OnConnect},
    {IDC_DISCONNECT, &CRidgeonDlg::OnDisconnect},
    {IDC_STOP, &CRidgeonDlg::OnStop},
    {IDC_CHINESE, &CRidgeonDlg::OnChinese},
    {IDC_ENGLISH, &CRidgeonDlg::OnEnglish},
    {IDC_SET_PARAM, &CRidgeonDlg::OnSetParam},
    {IDC_GET_PARAM, &CRidgeonDlg::OnGetParam},
    {IDC_ENROLL, &CRidgeonDlg::OnEnroll},
    {IDC_ENROLL_FROM_IMAGE, &CRidgeonDlg::OnEnrollFromImage},
    {IDC_VERIFY, &CRidgeonDlg::OnVerify},
    {IDC_IDENTIFY, &CRidgeonDlg::OnIdentify},
    {IDC_IDENTIFY_TEMPLATE, &CRidgeonDlg::OnIdentifyTemplate},
    {IDC_IDENTIFY_IMAGE, &CRidgeonDlg::OnIdentifyImage},
    {IDC_IS_PRESS_FINGER, &CRidgeonDlg::OnIsPressFinger},
    {IDC_VERIFY_WITH_DOWN_TEMPLATE, &CRidgeonDlg::OnVerifyWithDownTemplate},
    {IDC_GET_USER_COUNT, &CRidgeonDlg::OnGetUserCount},
    {IDC_DELETE_ID, &CRidgeonDlg::OnDeleteId},
    {IDC_DELETE_ALL, &CRidgeonDlg::OnDeleteAll},
    {IDC_GET_EMPTY_ID, &CRidgeonDlg::OnGetEmptyId},
    {IDC_GET_STATUS, &CRidgeonDlg::OnGetStatus},
    {IDC_GET_BROKEN_ID, &CRidgeonDlg::OnGetBrokenId},
    {IDC_GET_ENROLLED_ID_LIST, &CRidgeonDlg::OnGetEnrolledIdList},
    {IDC_SET_MODULE_SN, &CRidgeonDlg::OnSetModuleSN},
    {IDC_GET_MODULE_SN, &CRidgeonDlg::OnGetModuleSN},
    {IDC_ENTER_STANDBY, &CRidgeonDlg::OnEnterStandby},
    {IDC_ADJUST_SENSOR, &CRidgeonDlg::OnAdjustSensor},
    {IDC_GET_DEVICE_INFO, &CRidgeonDlg::OnGetDeviceInfo},
    {IDC_UP_TEMPLATE, &CRidgeonDlg::OnUpTemplate},
    {IDC_DOWN_TEMPLATE, &CRidgeonDlg::OnDownTemplate},
    {IDC_DOWN_MULTI_TEMPLATE, &CRidgeonDlg::OnDownMultiTemplate},
    {IDC_OPEN_TEMPLATE, &CRidgeonDlg::OnOpenTemplate},
    {IDC_SAVE_TEMPLATE, &CRidgeonDlg::OnSaveTemplate},
    {IDC_UP_IMAGE, &CRidgeonDlg::OnUpImage},
    {IDC_OPEN_IMAGE, &CRidgeonDlg::OnOpenImage},
    {IDC_SAVE_IMAGE, &CRidgeonDlg::OnSaveImage},
    {IDC_UPGRADE, &CRidgeonDlg::OnUpgrade},
};

// Shared by the baud rate list and the parameter value list; index 4, "115200", is the default
// baud rate.
const char* const kBaudTexts[] = {"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

void FillList(QComboBox* list, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        list->addItem(QString::fromUtf8(text));
    }
}

}  // namespace

// Order matters: BindControls reads controls that CreateControls made, and RouteCommands connects
// the two lists BindControls set, before InitControls fills them.
CRidgeonDlg::CRidgeonDlg(QWidget* parent) : TemplateDialog(kMainDialog, parent) {
    CreateControls();
    BindControls();
    RouteCommands();
    InitControls();
    g_hwndNotify = this;
}

// Cleared only if it still points here, so a dialog that took g_hwndNotify over later keeps it.
CRidgeonDlg::~CRidgeonDlg() {
    if (g_hwndNotify == this) {
        g_hwndNotify = nullptr;
    }
    m_link.SetProgressWindow(nullptr);
}

QWidget* CRidgeonDlg::CreateFingerView() {
    m_wndFinger = new CFingerWnd;
    return m_wndFinger;
}

void CRidgeonDlg::BindControls() {
    m_cmbParamValue = static_cast<QComboBox*>(Control(IDC_PARAM_VALUE_LIST));
    m_cmbImageType = static_cast<QComboBox*>(Control(IDC_IMAGE_TYPE));
    m_cmbParamType = static_cast<QComboBox*>(Control(IDC_PARAM_TYPE));
    m_cmbComPort = static_cast<QComboBox*>(Control(IDC_COM_PORT));
    m_cmbBaudRate = static_cast<QComboBox*>(Control(IDC_BAUD_RATE));
    m_cmbFpCount = static_cast<QComboBox*>(Control(IDC_FP_COUNT));
    m_chkShowImage = static_cast<QCheckBox*>(Control(IDC_SHOW_IMAGE));
    m_cmbEnrollCount = static_cast<QComboBox*>(Control(IDC_ENROLL_COUNT));
}

void CRidgeonDlg::RouteCommands() {
    for (const Route& route : kClickRoutes) {
        auto* button = static_cast<QAbstractButton*>(Control(route.id));
        const Handler handler = route.handler;
        const int id = route.id;
        connect(button, &QAbstractButton::clicked, this, [this, handler, id] {
            // While a handler moves data and pumps events with its buttons left enabled, no second
            // command may start: they all share the one packet buffer.
            const bool isCommand = std::find(kMainCommandSet, kMainCommandSet + kMainCommandSetSize, id) !=
                                   kMainCommandSet + kMainCommandSetSize;
            // Example: while a handler runs, a click on another command in kMainCommandSet returns
            // at once, but Stop and buttons outside that set still run.
            if (m_nRunning > 0 && isCommand && id != IDC_STOP) {
                return;
            }
            // The counter nests: a click taken while a handler pumps events raises it to 2, and
            // only the outermost return brings it back to 0.
            ++m_nRunning;
            (this->*handler)();
            // A close asked for during a handler happens here, once the last one returns. It goes
            // through the base reject so that the override does not defer it again.
            if (--m_nRunning == 0 && m_bCloseRequested) {
                m_bCloseRequested = false;
                TemplateDialog::reject();
            }
        });
    }
    connect(m_cmbFpCount, &QComboBox::currentIndexChanged, this, [this] { OnFpCountChange(); });
    connect(m_cmbParamType, &QComboBox::currentIndexChanged, this, [this] { OnParamTypeChange(); });
}

void CRidgeonDlg::InitControls() {
    m_strId = QStringLiteral("1");
    // Writes the Chinese text into each control that also has an English one.
    SetLanguage(false);
    FillPortList(m_cmbComPort);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Control(IDC_RESULT)->setFont(fixed);
    Control(IDC_TEMPLATE)->setFont(fixed);
    for (const char* text : kBaudTexts) {
        m_cmbBaudRate->addItem(QString::fromLatin1(text));
        m_cmbParamValue->addItem(QString::fromLatin1(text));
    }
    m_cmbComPort->setCurrentIndex(0);
    m_cmbBaudRate->setCurrentIndex(4);
    m_cmbParamValue->setCurrentIndex(0);
    FillList(m_cmbParamType, {"Device ID", "Security Level", "Duplication Check", "Baudrate", "Auto Learn"});
    m_cmbParamType->setCurrentIndex(0);
    FillList(m_cmbImageType, {"Full", "Quarter"});
    m_cmbImageType->setCurrentIndex(0);
    for (int count : FpCountTable) {
        m_cmbFpCount->addItem(QString::number(count));
    }
    m_cmbFpCount->setCurrentIndex(0);
    // Set directly as well, since setCurrentIndex(0) emits no change signal when the index is
    // already 0.
    g_nFpCount = FpCountTable[0];
    FillList(m_cmbEnrollCount, {"1", "2", "3"});
    m_cmbEnrollCount->setCurrentIndex(2);
    EnableControl(IDC_CONNECT, true);
    EnableControl(IDC_DISCONNECT, false);
    EnableCommandButtons(false);
    ShowControl(IDC_PARAM_VALUE_LIST, false);
    ShowControl(IDC_PARAM_VALUE, true);
    UpdateData(false);
}

void CRidgeonDlg::SetLanguage(bool bEnglish) {
    for (int i = 0; i < Spec().controlCount; ++i) {
        const ControlSpec& spec = Spec().controls[i];
        if (spec.english != nullptr && spec.id != IDC_STATIC) {
            SetControlText(spec.id, QString::fromUtf8(bEnglish ? spec.english : spec.chinese));
        }
    }
}

void CRidgeonDlg::OnChinese() {
    SetLanguage(false);
}

void CRidgeonDlg::OnEnglish() {
    SetLanguage(true);
}

void CRidgeonDlg::EnableCommandButtons(bool bEnable) {
    for (int i = 0; i < kMainCommandSetSize; ++i) {
        EnableControl(kMainCommandSet[i], bEnable);
    }
}

// With false, it copies members into the controls and returns true. With true, it reads the
// controls into the members and fails only on a destination device ID that is not a base-10
// integer, after the text fields and radios are already taken. For example, " 12 " stores 12,
// while "0x0C" or an empty field warns, focuses the field and leaves m_nDstDeviceId as it was.
bool CRidgeonDlg::UpdateData(bool bSaveAndValidate) {
    struct TextBinding {
        int id;
        QString* member;
    };
    const TextBinding texts[] = {{IDC_RESULT, &m_strResult},
                                 {IDC_TEMPLATE, &m_strTemplate},
                                 {IDC_USER_ID, &m_strId},
                                 {IDC_PARAM_VALUE, &m_strParamValue},
                                 {IDC_SN, &m_strSN}};
    if (!bSaveAndValidate) {
        for (const TextBinding& text : texts) {
            SetControlText(text.id, *text.member);
        }
        CheckRadio(IDC_SERIAL, m_nCommMode);
        CheckRadio(IDC_CHINESE, m_nLanguage);
        SetControlText(IDC_DST_DEVICE_ID, QString::number(m_nDstDeviceId));
        return true;
    }
    for (const TextBinding& text : texts) {
        *text.member = ControlText(text.id);
    }
    m_nCommMode = CheckedRadio(IDC_SERIAL);
    m_nLanguage = CheckedRadio(IDC_CHINESE);
    bool ok = false;
    const int id = ControlText(IDC_DST_DEVICE_ID).trimmed().toInt(&ok, 10);
    if (!ok) {
        ShowMessageBox("Enter an integer.", "", MB_OK | MB_ICONWARNING);
        Control(IDC_DST_DEVICE_ID)->setFocus();
        return false;
    }
    m_nDstDeviceId = id;
    return true;
}

bool CRidgeonDlg::ValidateUserId() {
    // Text that IsUIntString rejects counts as 0 and fails. Example: with g_nFpCount 500, "0",
    // "abc" and "501" are refused with the range 1~500, while "500" sets m_nUserId.
    const int id = IsUIntString(m_strId) ? ToSaturatedInt(m_strId) : 0;
    if (id == 0 || id > g_nFpCount) {
        const QString text = QStringLiteral("Please input correct user id(%1~%2)").arg(1).arg(g_nFpCount);
        ShowMessageBox(text.toStdString(), "", MB_OK);
        return false;
    }
    m_nUserId = id;
    return true;
}

void CRidgeonDlg::PumpMessages() {
    // Runs pending events, clicks included, on the caller's stack; this is why RouteCommands
    // guards against a second command.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CRidgeonDlg::OnStop() {
    // Only raises a flag; a running workflow has to check m_bCancel to stop.
    m_bCancel = 1;
}

void CRidgeonDlg::OnFpCountChange() {
    const int index = m_cmbFpCount->currentIndex();
    if (index >= 0 && index < FP_COUNT_TABLE_SIZE) {
        g_nFpCount = FpCountTable[index];
    }
}

intptr_t CRidgeonDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // wParam is the percentage and lParam picks the heading, with any lParam outside 0..2 getting
    // a generic one. Example: wParam 40 and lParam 1 show "Uploading image..." with "40%..." on
    // the next line.
    if (message == WM_TRANSFER_PROGRESS) {
        static const char* const heads[] = {"Downloading image...\r\n", "Uploading image...\r\n",
                                            "Downloading firmware...\r\n"};
        const bool known = lParam >= 0 && lParam < static_cast<intptr_t>(std::size(heads));
        m_strResult = QString::fromLatin1(known ? heads[lParam] : "Downloading ...\r\n") +
                      QStringLiteral("%1%...").arg(static_cast<int>(wParam));
        UpdateData(false);
        PumpMessages();
    }
    return 0;
}

void CRidgeonDlg::ShowResult(const QString& text) {
    m_strResult = text;
    UpdateData(false);
}

// Stop stays enabled while busy, matching the guard in RouteCommands that lets Stop through.
void CRidgeonDlg::BeginBusy() {
    EnableCommandButtons(false);
    EnableControl(IDC_DISCONNECT, false);
    EnableControl(IDC_STOP, true);
}

void CRidgeonDlg::EndBusy() {
    EnableCommandButtons(true);
    EnableControl(IDC_DISCONNECT, true);
}

void CRidgeonDlg::closeEvent(QCloseEvent* event) {
    // A workflow waiting for a finger ends first: the window closes when its handler returns.
    if (m_nRunning > 0) {
        // Setting m_bCancel asks the handler to end; when the counter returns to 0, the lambda in
        // RouteCommands rejects the dialog.
        m_bCancel = 1;
        m_bCloseRequested = true;
        event->ignore();
        return;
    }
    TemplateDialog::closeEvent(event);
}

void CRidgeonDlg::reject() {
    // The same deferral as closeEvent, for Escape and any other path that calls reject.
    if (m_nRunning > 0) {
        m_bCancel = 1;
        m_bCloseRequested = true;
        return;
    }
    TemplateDialog::reject();
}
