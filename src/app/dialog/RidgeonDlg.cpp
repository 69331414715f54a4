/*
 * The main window of the module tool, built from a DialogProfile that it holds by reference. Its
 * controls are created and bound to typed pointers, and button clicks and menu actions are routed
 * to handlers. The CCommunication link is wired to a stop event, an event pump, a failure sink and
 * the packet monitor. Every handler runs through RunHandler, which counts nested runs. While one
 * pumps events, other commands are dropped, and Stop, Disconnect and close raise the cancel flag
 * and record requests. FinishDeferredRequests carries those out when the outermost handler
 * returns. UpdateData moves values between the controls and the members in both directions.
 */
#include "app/dialog/RidgeonDlg.h"

#include "app/workflows/WindowSink.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>
#include <iterator>
#include <vector>

#include "app/Language.h"
#include "app/dialog/AboutBox.h"
#include "app/dialog/DialogProfile.h"
#include "app/dialog/MainDialogControls.h"
#include "app/dialog/PortList.h"
#include "app/dialog/UserInput.h"
#include "app/monitor/PacketMonitor.h"
#include "app/station/StationWindow.h"
#include "operations/Texts.h"
#include "platform/Edition.h"
#include "platform/MessageBox.h"
#include "protocol/OpenFailureText.h"
#include "protocol/Packet.h"
#include "protocol/ResultText.h"

namespace {

// These fill both the baud rate list and the parameter value list. Index 4, "115200", is the
// initial baud rate.
const char* const kBaudTexts[] = {"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

void FillList(QComboBox* list, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        list->addItem(QString::fromUtf8(text));
    }
}

}  // namespace

QString ResultText(int nResult) {
    return QString::fromStdString(LinkResultText(nResult));
}

// Delegates to the profile constructor with CurrentDialogProfile().
CRidgeonDlg::CRidgeonDlg(QWidget* parent) : CRidgeonDlg(CurrentDialogProfile(), parent) {}

// m_profile is a reference, so the profile must outlive the window.
CRidgeonDlg::CRidgeonDlg(const DialogProfile& profile, QWidget* parent)
    : ControlTableDialog(*profile.dialog, parent),
      m_pPacketMonitor(std::make_unique<PacketMonitor>()),
      m_profile(profile) {
    // Order matters. Controls must exist before BindControls looks them up. The menu must exist
    // before RouteMenu connects it and before InitControls' EnableCommandButtons touches it.
    CreateControls();
    BindControls();
    m_menu = BuildMainMenu(MenuBar());
    // The window takes its fixed size now, before it is shown, menu bar and all.
    layout()->activate();
    RouteCommands();
    RouteMenu();
    InitControls();
    m_link.SetLegacy(IsLegacyEdition());
    m_link.SetStopFd(m_stopEvent.Fd());
    // The pump handles events only while a handler runs (see PumpInLinkWait).
    m_link.SetWaitPump([this] { PumpInLinkWait(); });
    // The link shows nothing: what it reports in a message box is shown here, as it happens, its reasons
    // in the program's language.
    m_link.SetFailureSink([](const LinkFailure& failure) {
        // A failure with no text shows nothing.
        if (!failure.text.empty()) {
            ShowMessageBox(FailureBoxText(failure, TranslateWords), failure.caption, failure.boxFlags);
        }
    });
    m_link.Subscribe(m_pPacketMonitor.get());
    // The log gets a callback that flushes the link's observers and delivers events already posted
    // to the log.
    m_pPacketMonitor->Log().SetCatchUp([this] { SyncPacketMonitor(); });
}

// Each hook the constructor gave the link or the log is taken back, so neither keeps a callback
// into this window.
CRidgeonDlg::~CRidgeonDlg() {
    // The language was the switch's: it goes with the window.
    if (m_profile.hasLanguages) {
        SetWindowLanguage(QString());
    }
    m_pPacketMonitor->Log().SetCatchUp(nullptr);
    m_link.Unsubscribe(m_pPacketMonitor.get());
    m_link.SetFailureSink(nullptr);
    m_link.SetProgressWindow(nullptr);
}

void CRidgeonDlg::SyncPacketMonitor() {
    m_link.FlushObservers();
    // The flush comes first, so the posted events it produces are among those delivered here,
    // synchronously.
    QCoreApplication::sendPostedEvents(&m_pPacketMonitor->Log());
}

QWidget* CRidgeonDlg::CreateFingerView() {
    m_wndFinger = new CFingerWnd;
    return m_wndFinger;
}

void CRidgeonDlg::BindControls() {
    // The casts are unchecked. Each id must name a combo box in the profile's control table.
    m_cmbParamValue = static_cast<QComboBox*>(Control(IDC_PARAM_VALUE_LIST));
    m_cmbImageType = static_cast<QComboBox*>(Control(IDC_IMAGE_TYPE));
    m_cmbParamType = static_cast<QComboBox*>(Control(IDC_PARAM_TYPE));
    m_cmbComPort = static_cast<QComboBox*>(Control(IDC_COM_PORT));
    m_cmbBaudRate = static_cast<QComboBox*>(Control(IDC_BAUD_RATE));
    // The list's id comes from the profile, because it differs between editions.
    m_cmbFpCount = static_cast<QComboBox*>(Control(m_profile.fpCountListId));
    // The earlier edition's window has neither of these two.
    m_chkShowImage = static_cast<QCheckBox*>(Control(IDC_SHOW_IMAGE));
    m_cmbEnrollCount = static_cast<QComboBox*>(Control(IDC_ENROLL_COUNT));
}

bool CRidgeonDlg::IsCommand(int id) const {
    // A linear search over the profile's command set, treated as a pointer range.
    const int* end = m_profile.commandSet + m_profile.commandSetSize;
    return std::find(m_profile.commandSet, end, id) != end;
}

void CRidgeonDlg::RouteCommands() {
    // Shared routes come first, then the profile's own, and both are connected the same way.
    std::vector<ClickRoute> routes(kSharedRoutes, kSharedRoutes + kSharedRouteCount);
    routes.insert(routes.end(), m_profile.routes, m_profile.routes + m_profile.routeCount);
    for (const ClickRoute& route : routes) {
        auto* button = static_cast<QAbstractButton*>(Control(route.id));
        // The route is captured by value, so each lambda keeps its own id and handler.
        connect(button, &QAbstractButton::clicked, this, [this, route] {
            // While a handler moves data and pumps events with its buttons left enabled, no second
            // command may start: they all share the one packet buffer.
            if (m_nRunning > 0 && IsCommand(route.id) && route.id != IDC_STOP) {
                return;
            }
            // Nor may the link close under them: the workflow is asked to end first.
            if (m_nRunning > 0 && route.id == IDC_DISCONNECT) {
                RequestStop();
                m_bDisconnectRequested = true;
                return;
            }
            // A button outside the command set still runs while a handler pumps, as does Stop.
            RunHandler(route.handler);
        });
    }
    connect(m_cmbFpCount, &QComboBox::currentIndexChanged, this, [this] { OnFpCountChange(); });
    connect(m_cmbParamType, &QComboBox::currentIndexChanged, this, [this] { OnParamTypeChange(); });
    // The language follows the radio buttons however they turn: a click, a key or an assistive tool.
    if (m_profile.hasLanguages) {
        connect(static_cast<QAbstractButton*>(Control(IDC_CHINESE)), &QAbstractButton::toggled, this,
                [this](bool checked) {
                    // Only the button turning on acts. The one turning off fires with false and is
                    // ignored, so each switch sets the language once.
                    if (checked) {
                        OnChinese();
                    }
                });
        connect(static_cast<QAbstractButton*>(Control(IDC_ENGLISH)), &QAbstractButton::toggled, this,
                [this](bool checked) {
                    if (checked) {
                        OnEnglish();
                    }
                });
    }
}

void CRidgeonDlg::RouteMenu() {
    const struct {
        QAction* action;
        DialogHandler handler;
    } routes[] = {{m_menu.backUpDatabase, &CRidgeonDlg::OnBackUpDatabase},
                  {m_menu.restoreDatabase, &CRidgeonDlg::OnRestoreDatabase},
                  {m_menu.compareWithBackup, &CRidgeonDlg::OnCompareWithBackup}};
    for (const auto& route : routes) {
        const DialogHandler handler = route.handler;
        connect(route.action, &QAction::triggered, this, [this, handler] {
            // Menu commands are dropped outright while any handler runs. Unlike the buttons, they
            // have no Stop or Disconnect exception.
            if (m_nRunning > 0) {
                return;
            }
            RunHandler(handler);
        });
    }
    // Closing the window ends a running workflow first, as the close box does.
    connect(m_menu.exit, &QAction::triggered, this, [this] { close(); });
    // Only windows: they may open while a workflow runs.
    connect(m_menu.packetMonitor, &QAction::triggered, this, [this] { m_pPacketMonitor->Show(this); });
    connect(m_menu.productionStation, &QAction::triggered, this, [this] {
        // The station window is created on first use and reused afterwards.
        if (m_pStation == nullptr) {
            // Owned by the window, so that its modal run does not shut the station's window out.
            m_pStation = std::make_unique<StationWindow>(this);
        }
        // Showing, raising and activating bring the window forward even when it is already open
        // behind another.
        m_pStation->show();
        m_pStation->raise();
        m_pStation->activateWindow();
    });
    connect(m_menu.about, &QAction::triggered, this,
            [this] { ShowAboutBox(m_pPacketMonitor->LastSavedPath()); });
}

void CRidgeonDlg::InitControls() {
    // The default user ID is written to its control by the UpdateData(false) at the end.
    m_strId = QStringLiteral("1");
    if (m_profile.hasLanguages) {
        // Windows with a language switch start in Chinese.
        SetLanguage(false);
    }
    FillPortList(m_cmbComPort, PresentSerialDevices());
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Control(IDC_RESULT)->setFont(fixed);
    Control(IDC_TEMPLATE)->setFont(fixed);
    for (const char* text : kBaudTexts) {
        m_cmbBaudRate->addItem(QString::fromLatin1(text));
        m_cmbParamValue->addItem(QString::fromLatin1(text));
    }
    // Index 0 is COM1. Index 4 of the baud list is 115200.
    m_cmbComPort->setCurrentIndex(0);
    m_cmbBaudRate->setCurrentIndex(4);
    m_cmbParamValue->setCurrentIndex(0);
    FillList(m_cmbParamType, {"Device ID", "Security Level", "Duplication Check", "Baudrate", "Auto Learn"});
    m_cmbParamType->setCurrentIndex(0);
    FillList(m_cmbImageType, {"Full", "Quarter"});
    m_cmbImageType->setCurrentIndex(0);
    {
        // Signals are blocked so that filling and selecting do not fire OnFpCountChange. The
        // link's count is set directly below instead.
        const QSignalBlocker quiet(m_cmbFpCount);
        for (int i = 0; i < m_profile.fpCountCount; ++i) {
            m_cmbFpCount->addItem(QString::number(m_profile.fpCounts[i]));
        }
        m_cmbFpCount->setCurrentIndex(m_profile.fpCountInitialIndex);
    }
    // fpCountInitialIndex must lie below fpCountCount, because fpCounts is indexed without a
    // check.
    m_link.m_nFpCount = m_profile.fpCounts[m_profile.fpCountInitialIndex];
    if (m_cmbEnrollCount != nullptr) {
        FillList(m_cmbEnrollCount, {"1", "2", "3"});
        // Index 2 selects "3".
        m_cmbEnrollCount->setCurrentIndex(2);
    }
    EnableControl(IDC_CONNECT, true);
    EnableControl(IDC_DISCONNECT, false);
    EnableCommandButtons(false);
    // The value starts as a free edit, with the value list hidden.
    ShowControl(IDC_PARAM_VALUE_LIST, false);
    ShowControl(IDC_PARAM_VALUE, true);
    // Member values go into the controls last, once the lists exist.
    UpdateData(false);
}

void CRidgeonDlg::SetLanguage(bool bEnglish) {
    for (int i = 0; i < Layout().controlCount; ++i) {
        const ControlSpec& entry = Layout().controls[i];
        // Entries without an English text, and static labels, keep the text they have.
        if (entry.english != nullptr && entry.id != IDC_STATIC) {
            SetControlText(entry.id, QString::fromUtf8(bEnglish ? entry.english : entry.chinese));
        }
    }
    // An empty locale stands for English. Otherwise the Chinese locale is applied to the window.
    SetWindowLanguage(bEnglish ? QString() : kChineseLocale);
}

void CRidgeonDlg::changeEvent(QEvent* event) {
    // This ignores a LanguageChange that arrives before BuildMainMenu has run, when every menu
    // pointer is still null.
    if (event->type() == QEvent::LanguageChange && m_menu.file != nullptr) {
        RetranslateMainMenu(m_menu);
    }
    ControlTableDialog::changeEvent(event);
}

void CRidgeonDlg::OnChinese() {
    SetLanguage(false);
}

void CRidgeonDlg::OnEnglish() {
    SetLanguage(true);
}

void CRidgeonDlg::EnableCommandButtons(bool bEnable) {
    // The command set buttons and the menu's database commands change together.
    for (int i = 0; i < m_profile.commandSetSize; ++i) {
        EnableControl(m_profile.commandSet[i], bEnable);
    }
    EnableMenuCommands(m_menu, bEnable);
}

bool CRidgeonDlg::UpdateData(bool bSaveAndValidate) {
    struct TextBinding {
        int id;
        QString* member;
    };
    // In member order; a control the window does not have binds nothing.
    const TextBinding texts[] = {{IDC_RESULT, &m_strResult}, {IDC_TEMPLATE, &m_strTemplate},
                                 {IDC_USER_ID, &m_strId},    {IDC_PARAM_VALUE, &m_strParamValue},
                                 {IDC_SN, &m_strSN},         {IDC_ID_NOTE, &m_strNote}};
    // Optional controls are detected from the window itself, not from the profile.
    const bool hasLanguages = Control(IDC_CHINESE) != nullptr;
    const bool hasDstDeviceId = Control(IDC_DST_DEVICE_ID) != nullptr;
    if (!bSaveAndValidate) {
        for (const TextBinding& text : texts) {
            if (Control(text.id) != nullptr) {
                SetControlText(text.id, *text.member);
            }
        }
        CheckRadio(IDC_SERIAL, m_nCommMode);
        if (hasLanguages) {
            // Putting the member back ticks its radio button but switches no texts.
            const QSignalBlocker chinese(Control(IDC_CHINESE));
            const QSignalBlocker english(Control(IDC_ENGLISH));
            CheckRadio(IDC_CHINESE, m_nLanguage);
        }
        if (hasDstDeviceId) {
            SetControlText(IDC_DST_DEVICE_ID, QString::number(m_nDstDeviceId));
        }
        return true;
    }
    // A refused device ID below still leaves these texts stored in their members.
    for (const TextBinding& text : texts) {
        if (Control(text.id) != nullptr) {
            *text.member = ControlText(text.id);
        }
    }
    m_nCommMode = CheckedRadio(IDC_SERIAL);
    if (hasLanguages) {
        m_nLanguage = CheckedRadio(IDC_CHINESE);
    }
    if (!hasDstDeviceId) {
        return true;
    }
    bool ok = false;
    // The text is trimmed and read as base 10. For example, " 12 " gives 12, while "1a" or an
    // out-of-range number sets ok to false.
    const int id = ControlText(IDC_DST_DEVICE_ID).trimmed().toInt(&ok, 10);
    if (!ok) {
        ShowMessageBox("Enter an integer.", "", MB_OK | MB_ICONWARNING);
        Control(IDC_DST_DEVICE_ID)->setFocus();
        // On refusal m_nDstDeviceId keeps its old value and the focus goes to the bad field.
        return false;
    }
    m_nDstDeviceId = id;
    return true;
}

bool CRidgeonDlg::ValidateUserId() {
    // A string that IsUIntString refuses counts as 0. The valid range is 1 to m_nFpCount
    // inclusive: with a count of 1000, "1000" passes, while "0" and "1001" are refused.
    const int id = IsUIntString(m_strId) ? ToSaturatedInt(m_strId) : 0;
    if (id == 0 || id > m_link.m_nFpCount) {
        const QString text = QString::fromStdString(UserIdRangeText(m_link.m_nFpCount));
        ShowMessageBox(text.toStdString(), "", MB_OK);
        return false;
    }
    // m_nUserId changes only when the ID passes.
    m_nUserId = id;
    return true;
}

void CRidgeonDlg::PumpMessages() {
    // processEvents returns once no events are pending.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CRidgeonDlg::OnStop() {
    RequestStop();
}

void CRidgeonDlg::RunHandler(void (CRidgeonDlg::*handler)()) {
    // Only the outermost handler clears the stop event, so a stop left over from an earlier run
    // cannot end this one. Nested handlers keep it.
    if (++m_nRunning == 1) {
        m_stopEvent.Clear();
    }
    (this->*handler)();
    // Deferred Disconnect and close requests wait until no handler is left on the stack.
    if (--m_nRunning == 0) {
        FinishDeferredRequests();
    }
}

void CRidgeonDlg::PumpInLinkWait() {
    // Outside a handler nothing keeps a click from starting a second command on the waiting link.
    if (m_nRunning == 0) {
        return;
    }
    // The counter tells RequestStop that the link is in a wait it can end.
    ++m_nInLinkWait;
    PumpMessages();
    --m_nInLinkWait;
}

void CRidgeonDlg::RequestStop() {
    // The cancel flag is always set. The stop event is raised only while the link waits inside a
    // pump.
    m_bCancel = 1;
    if (m_nInLinkWait > 0) {
        m_stopEvent.Raise();
    }
}

void CRidgeonDlg::OnFpCountChange() {
    const int index = m_cmbFpCount->currentIndex();
    // currentIndex is -1 for an empty list, and the bounds check keeps fpCounts from being read
    // out of range.
    if (index >= 0 && index < m_profile.fpCountCount) {
        m_link.m_nFpCount = m_profile.fpCounts[index];
    }
}

intptr_t CRidgeonDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_TRANSFER_PROGRESS) {
        // For example, with wParam 42 the text becomes the profile's head for lParam followed by
        // "42%...".
        m_strResult = m_profile.progressHead(lParam) + QStringLiteral("%1%...").arg(static_cast<int>(wParam));
        UpdateData(false);
        // Pumping lets the new text appear in the middle of the transfer.
        PumpMessages();
    }
    // Every message returns 0.
    return 0;
}

void CRidgeonDlg::ShowResult(const QString& text) {
    m_strResult = text;
    UpdateData(false);
}

void CRidgeonDlg::BeginBusy() {
    EnableCommandButtons(false);
    EnableControl(IDC_DISCONNECT, false);
    EnableControl(IDC_STOP, true);
}

void CRidgeonDlg::EndBusy() {
    EnableCommandButtons(true);
    EnableControl(IDC_DISCONNECT, true);
}

void CRidgeonDlg::RunCapturingWorkflow(
    const std::function<Outcome(OperationSink&, const CancelToken&)>& operation) {
    BeginBusy();
    m_bCancel = 0;
    WindowSink sink(*this, true);
    // Only the outcome's text is kept, and it becomes the result box's text.
    m_strResult = QString::fromStdString(operation(sink, WindowCancel(*this)).text);
    UpdateData(false);
    EndBusy();
}

void CRidgeonDlg::FinishDeferredRequests() {
    if (m_bDisconnectRequested) {
        // The disconnect runs before any deferred close.
        OnDisconnect();
    }
    if (m_bCloseRequested) {
        // The flag is reset first. The base reject is then called directly, skipping this class's
        // override.
        m_bCloseRequested = false;
        ControlTableDialog::reject();
    }
}

void CRidgeonDlg::closeEvent(QCloseEvent* event) {
    // A workflow waiting for a finger ends first: the window closes when its handler returns.
    if (m_nRunning > 0) {
        RequestStop();
        m_bCloseRequested = true;
        // Ignoring the event keeps the window open until the handler returns.
        event->ignore();
        return;
    }
    ControlTableDialog::closeEvent(event);
}

void CRidgeonDlg::reject() {
    // Escape or Cancel reach here and are deferred the same way as a close.
    if (m_nRunning > 0) {
        RequestStop();
        m_bCloseRequested = true;
        return;
    }
    ControlTableDialog::reject();
}
