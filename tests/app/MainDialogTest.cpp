/*
 * Tests the main window's start-up state, language switching through the radio buttons, the port
 * list's drop-down, control placement against the dialog template, user-ID parsing and validation,
 * progress texts, UpdateData and Stop. Most tests use DialogFixture's window and read the message
 * boxes it records in m_boxes. ExpectLanguage walks the template table kMainDialog and compares
 * each labelled control with the text for one language. The UserInput test calls the parsing
 * functions directly, with no window.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "app/SimulatorPort.h"
#include "app/dialog/PortList.h"
#include "app/dialog/UserInput.h"
#include "app/monitor/PacketMonitor.h"
#include "protocol/Packet.h"
#include "tests/app/DialogFixture.h"

namespace {

bool Enabled(CRidgeonDlg& dlg, int id) {
    return dlg.IsControlEnabled(id);
}

// Every control with language texts shows the texts of one language; the fixed ones their template text.
void ExpectLanguage(CRidgeonDlg& dlg, bool english) {
    for (int i = 0; i < kMainDialog.controlCount; ++i) {
        const ControlSpec& entry = kMainDialog.controls[i];
        // Static labels, drop lists, edits and the finger view are skipped; only the controls
        // whose text comes from the template table are compared.
        if (entry.id == IDC_STATIC || entry.kind == ControlKind::DropList ||
            entry.kind == ControlKind::Edit || entry.kind == ControlKind::ResultEdit ||
            entry.kind == ControlKind::TemplateEdit || entry.kind == ControlKind::FingerView) {
            continue;
        }
        // An entry with no English text is fixed and must show templateText in both languages;
        // otherwise the english flag picks the English or the Chinese string.
        const char* expected = entry.english == nullptr ? entry.templateText
                               : english                ? entry.english
                                                        : entry.chinese;
        EXPECT_EQ(dlg.ControlText(entry.id).toStdString(), expected) << entry.id;
    }
}

using MainDialog = DialogFixture;

TEST_F(MainDialog, StartUpState) {
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Whorlix Ver 2.9"));
    ExpectLanguage(*m_dlg, false);
    EXPECT_TRUE(static_cast<QRadioButton*>(m_dlg->Control(IDC_CHINESE))->isChecked());
    EXPECT_TRUE(static_cast<QRadioButton*>(m_dlg->Control(IDC_SERIAL))->isChecked());
    const struct {
        int id;
        const char* selected;
        int count;
    } lists[] = {
        {IDC_COM_PORT, "COM1", -1},        {IDC_BAUD_RATE, "115200", 8}, {IDC_PARAM_TYPE, "Device ID", 5},
        {IDC_PARAM_VALUE_LIST, "9600", 8}, {IDC_IMAGE_TYPE, "Full", 2},  {IDC_FP_COUNT, "500", 5},
        {IDC_ENROLL_COUNT, "3", 3},
    };
    for (const auto& list : lists) {
        EXPECT_EQ(List(list.id)->currentText(), QString::fromUtf8(list.selected)) << list.id;
        if (list.count >= 0) {
            EXPECT_EQ(List(list.id)->count(), list.count) << list.id;
        }
    }
    // COM16 at index 15 means the list starts with sixteen COM entries, and the last entry is
    // Simulator.
    EXPECT_EQ(List(IDC_COM_PORT)->itemText(15), QStringLiteral("COM16"));
    EXPECT_EQ(List(IDC_COM_PORT)->itemText(List(IDC_COM_PORT)->count() - 1), QStringLiteral("Simulator"));
    EXPECT_EQ(m_dlg->m_link.m_nFpCount, 500);
    EXPECT_EQ(Text(IDC_USER_ID), QStringLiteral("1"));
    EXPECT_EQ(Text(IDC_DST_DEVICE_ID), QStringLiteral("0"));
    EXPECT_TRUE(m_dlg->Control(IDC_PARAM_VALUE)->isVisible());
    EXPECT_FALSE(m_dlg->Control(IDC_PARAM_VALUE_LIST)->isVisible());
    EXPECT_TRUE(Enabled(*m_dlg, IDC_CONNECT));
    EXPECT_TRUE(Enabled(*m_dlg, IDC_COM_PORT));
    EXPECT_TRUE(Enabled(*m_dlg, IDC_BAUD_RATE));
    EXPECT_FALSE(Enabled(*m_dlg, IDC_DISCONNECT));
    for (int i = 0; i < kMainCommandSetSize; ++i) {
        EXPECT_FALSE(Enabled(*m_dlg, kMainCommandSet[i])) << kMainCommandSet[i];
    }
}

// From the start, the window's link tells the window's packet monitor of every packet it exchanges.
TEST_F(MainDialog, ItsLinkReportsItsPacketsToItsMonitor) {
    PacketLogModel& log = m_dlg->m_pPacketMonitor->Log();
    // Syncing and flushing before the check makes any rows logged during start-up visible, so an
    // empty log really means nothing was exchanged yet.
    m_dlg->SyncPacketMonitor();
    log.Flush();
    EXPECT_EQ(log.rowCount(), 0);

    // The simulated module's device ID is set to 1 to match the destination ID entered below.
    SimulatorPort::Instance().Module().SetParam(PARAM_DEVICE_ID, 1);
    QComboBox* ports = List(IDC_COM_PORT);
    ports->setCurrentIndex(ports->findText(QStringLiteral("Simulator")));
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("1"));
    Click(IDC_CONNECT);
    // Disconnect being enabled is the sign that Connect succeeded; on failure the message-box
    // texts are printed.
    ASSERT_TRUE(Enabled(*m_dlg, IDC_DISCONNECT)) << testing::PrintToString(BoxTexts());
    m_dlg->SyncPacketMonitor();
    log.Flush();
    // The connection test, out and back.
    ASSERT_EQ(log.rowCount(), 2);
    const PacketDirection directions[] = {PacketDirection::Sent, PacketDirection::Received};
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(log.Record(row).direction, directions[row]) << row;
        EXPECT_EQ(log.Record(row).Command(), CMD_TEST_CONNECTION) << row;
    }
}

TEST_F(MainDialog, LanguageSwitchRestoresEveryText) {
    Click(IDC_ENGLISH);
    ExpectLanguage(*m_dlg, true);
    EXPECT_EQ(Text(IDC_GROUP_RESULT), QStringLiteral("Received Result"));
    Click(IDC_CHINESE);
    ExpectLanguage(*m_dlg, false);
    // The Chinese group title ends in a tab, and the check requires it as it is.
    EXPECT_EQ(Text(IDC_GROUP_RESULT), QStringLiteral("接收到的结果\t"));
    EXPECT_EQ(List(IDC_PARAM_TYPE)->itemText(0), QStringLiteral("Device ID")) << "list entries stay English";
    // Reading the controls back into the members gives m_nLanguage 0 for the Chinese button.
    m_dlg->UpdateData(true);
    EXPECT_EQ(m_dlg->m_nLanguage, 0);
}

TEST_F(MainDialog, LanguageFollowsTheRadioButtonsHoweverTheyTurn) {
    const struct {
        const char* way;
        void (*turn)(QAbstractButton* radio);
    } ways[] = {
        {"set checked", [](QAbstractButton* radio) { radio->setChecked(true); }},
        {"assistive tool's toggle action",
         [](QAbstractButton* radio) {
             // An ASSERT inside this lambda only returns from the lambda; gtest still records the
             // failure, and the loop goes on with the checks that follow.
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(radio);
             ASSERT_NE(accessible, nullptr);
             ASSERT_NE(accessible->actionInterface(), nullptr);
             // Toggling through the accessibility action, not a click, checks that the texts
             // follow the button's checked state whatever changed it.
             accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        auto* english = static_cast<QAbstractButton*>(m_dlg->Control(IDC_ENGLISH));
        auto* chinese = static_cast<QAbstractButton*>(m_dlg->Control(IDC_CHINESE));
        way.turn(english);
        EXPECT_TRUE(english->isChecked());
        ExpectLanguage(*m_dlg, true);
        way.turn(chinese);
        EXPECT_TRUE(chinese->isChecked());
        ExpectLanguage(*m_dlg, false);
    }
    // Writing the members without reading them first puts the Chinese button back, unread since start,
    // and leaves the texts as the user chose them.
    static_cast<QAbstractButton*>(m_dlg->Control(IDC_ENGLISH))->setChecked(true);
    m_dlg->UpdateData(false);
    EXPECT_TRUE(static_cast<QAbstractButton*>(m_dlg->Control(IDC_CHINESE))->isChecked());
    ExpectLanguage(*m_dlg, true);
}

// Every row of the open port list is in sight and wide enough for its entry: nothing scrolled away,
// nothing cut short.
void ExpectDropDownShowsEveryEntryWhole(QComboBox* list) {
    // The popup must be open for the view to have a real geometry; hidePopup at the end closes the
    // list for the next check.
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(view->isVisible());
    const QRect sight = view->viewport()->rect();
    for (int row = 0; row < list->count(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        const QRect place = view->visualRect(index);
        // The viewport rect and visualRect share the viewport's coordinates, so containment means
        // the row is neither scrolled away nor clipped.
        EXPECT_TRUE(sight.contains(place)) << list->itemText(row).toStdString() << " out of sight";
        // Comparing with the row's size hint catches a row narrower than its text, as the long
        // by-id device path would be.
        EXPECT_GE(place.width(), view->sizeHintForIndex(index).width())
            << list->itemText(row).toStdString() << " cut short";
    }
    list->hidePopup();
}

TEST_F(MainDialog, PortListDropDownShowsEveryEntryWhole) {
    QComboBox* ports = List(IDC_COM_PORT);
    {
        SCOPED_TRACE("the devices present");
        ExpectDropDownShowsEveryEntryWhole(ports);
    }
    const QStringList devices = {
        QStringLiteral("/dev/ttyACM0"),
        QStringLiteral("/dev/ttyUSB0"),
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"),
    };
    // The list is cleared first, so the count below comes only from FillPortList.
    ports->clear();
    FillPortList(ports, devices);
    // 20 entries are 16 COM ports, the 3 devices and Simulator: COM16 at 15, the devices at 16 to
    // 18, Simulator at 19.
    ASSERT_EQ(ports->count(), 20);
    EXPECT_EQ(ports->itemText(0), QStringLiteral("COM1"));
    EXPECT_EQ(ports->itemText(15), QStringLiteral("COM16"));
    EXPECT_EQ(ports->itemText(18), devices.back());
    EXPECT_EQ(ports->itemText(19), QStringLiteral("Simulator"));
    SCOPED_TRACE("three devices, one with a long name");
    ExpectDropDownShowsEveryEntryWhole(ports);
}

TEST_F(MainDialog, WindowSizeAndControlPlaces) {
    const DialogUnits& units = m_dlg->Units();
    // The dialog's size is its client area's; the menu bar above it adds its own height to the window.
    EXPECT_EQ(m_dlg->ClientArea()->width(), units.ToPixelsX(375));
    EXPECT_EQ(m_dlg->ClientArea()->height(), units.ToPixelsY(366));
    // Two controls may share pixels only where the template itself lets them overlap.
    for (int i = 0; i < kMainDialog.controlCount; ++i) {
        const ControlSpec& a = kMainDialog.controls[i];
        if (a.id == IDC_STATIC) {
            continue;
        }
        const QRect placeA = m_dlg->Control(a.id)->geometry();
        // Every non-static control must lie fully inside the client area.
        EXPECT_TRUE(m_dlg->ClientArea()->rect().contains(placeA)) << a.id;
        const QRect unitsA(a.x, a.y, a.width, a.height);
        // j starts at i + 1, so each pair of controls is checked once.
        for (int j = i + 1; j < kMainDialog.controlCount; ++j) {
            const ControlSpec& b = kMainDialog.controls[j];
            if (b.id == IDC_STATIC) {
                continue;
            }
            // Overlap is decided in template units; converting to pixels must not make controls
            // touch that the template keeps apart.
            const bool overlapInTemplate = unitsA.intersects(QRect(b.x, b.y, b.width, b.height));
            const bool overlapOnScreen = placeA.intersects(m_dlg->Control(b.id)->geometry());
            EXPECT_TRUE(!overlapOnScreen || overlapInTemplate) << a.id << " and " << b.id;
        }
    }
}

TEST(UserInput, IsUIntString) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"0", true},           {"1", true},           {"00001", true},        {"4294967295", true},
        {"4294967296", false}, {"9999999999", false}, {"12345678901", false}, {"", false},
        {"-1", false},         {"1a", false},         {" 1", false},          {"1 ", false},
        {"+1", false},         {"1,000", false},
    };
    // 4294967295 is the largest 32-bit unsigned value and is accepted, while one more is refused;
    // leading zeros pass, and signs, spaces, separators and empty text fail.
    for (const auto& c : cases) {
        EXPECT_EQ(IsUIntString(QString::fromUtf8(c.text)), c.accepted) << c.text;
    }
    // Values above 2147483647, the largest int, are clamped to it, and leading zeros are dropped,
    // so "00042" gives 42.
    EXPECT_EQ(ToSaturatedInt(QStringLiteral("4294967295")), 2147483647);
    EXPECT_EQ(ToSaturatedInt(QStringLiteral("00042")), 42);
}

TEST_F(MainDialog, ValidateUserIdAgainstTheCapacity) {
    const struct {
        const char* text;
        int fpCountIndex;
        int accepted;  // the ID, or 0 when refused
    } cases[] = {
        {"1", 0, 1},          {"00001", 0, 1}, {"500", 0, 500},   {"501", 0, 0}, {"0", 0, 0},
        {"", 0, 0},           {"-1", 0, 0},    {"1a", 0, 0},      {" 1", 0, 0},  {"12345678901", 0, 0},
        {"4294967295", 0, 0}, {"2500", 0, 0},  {"2500", 4, 2500},
    };
    for (const auto& c : cases) {
        // With FP count index 0 the range is 1 to 500, so 501, 2500 and the valid unsigned
        // 4294967295 are refused; with index 4 the message gives 1 to 3000 and 2500 is accepted.
        List(IDC_FP_COUNT)->setCurrentIndex(c.fpCountIndex);
        m_dlg->m_strId = QString::fromUtf8(c.text);
        // -7 marks the member as unset, so success must show the parsed ID written over it.
        m_dlg->m_nUserId = -7;
        const size_t boxes = m_boxes.Boxes().size();
        EXPECT_EQ(m_dlg->ValidateUserId(), c.accepted != 0) << c.text;
        if (c.accepted != 0) {
            EXPECT_EQ(m_dlg->m_nUserId, c.accepted) << c.text;
        } else {
            ASSERT_EQ(m_boxes.Boxes().size(), boxes + 1) << c.text;
            // The refusal message names the range of the capacity chosen.
            const std::string expected = c.fpCountIndex == 0 ? "Please input correct user id(1~500)"
                                                             : "Please input correct user id(1~3000)";
            EXPECT_EQ(m_boxes.Boxes().back().text, expected) << c.text;
        }
    }
}

TEST_F(MainDialog, ProgressTextsByKind) {
    const struct {
        int percent;
        int kind;
        const char* text;
    } cases[] = {
        {40, PROGRESS_FIRMWARE, "Downloading firmware...\r\n40%..."},
        {7, PROGRESS_DOWN_IMAGE, "Downloading image...\r\n7%..."},
        {100, PROGRESS_UP_IMAGE, "Uploading image...\r\n100%..."},
        {55, 3, "Downloading ...\r\n55%..."},
        {0, -1, "Downloading ...\r\n0%..."},
    };
    // Kinds 3 and -1 are not among the named progress kinds and get the generic "Downloading ..."
    // text; the percent is printed as given, 0 and 100 included.
    for (const auto& c : cases) {
        // The percent travels in the message's first parameter and the kind in the second; the
        // handler writes the text to m_strResult and to the result box.
        SendMessage(m_dlg.get(), WM_TRANSFER_PROGRESS, static_cast<uintptr_t>(c.percent), c.kind);
        EXPECT_EQ(m_dlg->m_strResult, QString::fromUtf8(c.text));
        EXPECT_EQ(Text(IDC_RESULT), QString::fromUtf8(c.text)) << "shown in the box";
    }
}

TEST_F(MainDialog, DstDeviceIdThatIsNoIntegerKeepsTheLastValue) {
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("12"));
    EXPECT_TRUE(m_dlg->UpdateData(true));
    EXPECT_EQ(m_dlg->m_nDstDeviceId, 12);
    SetText(IDC_USER_ID, QStringLiteral("77"));
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("x3"));
    // The read fails at the non-integer field with a single box, and m_nDstDeviceId keeps its
    // earlier value of 12.
    EXPECT_FALSE(m_dlg->UpdateData(true));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Enter an integer."});
    EXPECT_EQ(m_dlg->m_nDstDeviceId, 12);
    EXPECT_EQ(m_dlg->m_strId, QStringLiteral("77")) << "members read before it keep their new values";
}

TEST_F(MainDialog, StopWithoutWorkflowOnlySetsTheFlag) {
    // With no workflow running, Stop only raises m_bCancel; the window stays disconnected, so
    // Disconnect stays disabled.
    m_dlg->OnStop();
    EXPECT_EQ(m_dlg->m_bCancel, 1);
    EXPECT_FALSE(Enabled(*m_dlg, IDC_DISCONNECT));
}

}  // namespace
