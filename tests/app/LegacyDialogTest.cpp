/*
 * Tests the earlier edition's dialog against the simulated module, using LegacyFixture. It covers
 * start-up layout, progress texts, ID notes and their refusals, the capacity list, and Down Multi
 * Tmpl with a Disconnect during the run. It also checks that the program refuses to start while
 * the other program holds the instance lock. The 30 controls of the legacy command set serve as
 * the test of connection state: all off before a connect and after a disconnect, all on while
 * connected. Notes are checked both in the module's 64-byte note store and at the dialog's
 * refusals, which must send nothing.
 */
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "app/Ridgeon.h"
#include "legacy/LegacyDialogControls.h"
#include "legacy/LegacyEdition.h"
#include "platform/Edition.h"
#include "platform/InstanceLock.h"
#include "protocol/Bytes.h"
#include "tests/app/CharacterSet.h"
#include "tests/app/ImageTestSupport.h"
#include "tests/app/LegacyFixture.h"
#include "transport/Serial.h"

namespace {

class LegacyDialog : public LegacyFixture {
protected:
    void SetNote(const QString& note) { SetText(IDC_ID_NOTE, note); }
    // Returns bytes 8 to 23 of the newest command packet, or an empty vector when none was
    // received.
    std::vector<uint8_t> LastPayload() {
        const auto packets = m_module.ReceivedCommandPackets();
        return packets.empty()
                   ? std::vector<uint8_t>{}
                   : std::vector<uint8_t>(packets.back().begin() + 8, packets.back().begin() + 24);
    }
};

TEST_F(LegacyDialog, StartUpState) {
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Loopwell Ver 1.5"));
    // The client area's height is 341 dialog units converted to pixels.
    EXPECT_EQ(m_dlg->ClientArea()->height(), m_dlg->Units().ToPixelsY(341));
    EXPECT_EQ(Text(IDC_CONNECT), QStringLiteral("Connect"));
    EXPECT_EQ(Text(IDC_LEGACY_SET_ID_NOTE), QStringLiteral("Set ID Note"));
    EXPECT_EQ(Text(IDC_LEGACY_FP_COUNT), QStringLiteral("2000"));
    QComboBox* capacities = List(IDC_LEGACY_FP_COUNT);
    ASSERT_EQ(capacities->count(), 3);
    EXPECT_EQ(capacities->itemText(0), QStringLiteral("1700"));
    EXPECT_EQ(capacities->itemText(2), QStringLiteral("3000"));
    EXPECT_EQ(m_dlg->m_link.m_nFpCount, 2000);
    // Controls that this edition lacks are not created, so looking them up gives null.
    for (int absent : {IDC_CHINESE, IDC_ENGLISH, IDC_DST_DEVICE_ID, IDC_SHOW_IMAGE, IDC_ENROLL_COUNT,
                       IDC_ENTER_STANDBY, IDC_UPGRADE}) {
        EXPECT_EQ(m_dlg->Control(absent), nullptr) << absent;
    }
    EXPECT_EQ(kLegacyCommandSetSize, 30);
    for (int i = 0; i < kLegacyCommandSetSize; ++i) {
        EXPECT_FALSE(m_dlg->IsControlEnabled(kLegacyCommandSet[i])) << kLegacyCommandSet[i];
    }
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_CONNECT));
}

TEST_F(LegacyDialog, ProgressHasTwoTexts) {
    const struct {
        int kind;
        const char* text;
    } cases[] = {{0, "Downloading image...\r\n5%..."},
                 {1, "Uploading image...\r\n5%..."},
                 {2, "Uploading image...\r\n5%..."}};
    for (const auto& c : cases) {
        // The third argument is the percent and the fourth is the kind: 0 gives the download text,
        // and 1 and 2 both give the upload text, with "\r\n" line breaks.
        SendMessage(m_dlg.get(), WM_TRANSFER_PROGRESS, 5, c.kind);
        EXPECT_EQ(m_dlg->m_strResult, QString::fromLatin1(c.text));
    }
}

TEST_F(LegacyDialog, ConnectsToDeviceZeroAndKeepsTheLinkAfterIapMode) {
    ConnectSerial();
    EXPECT_EQ(m_dlg->m_link.m_byDstId, 0);
    for (int i = 0; i < kLegacyCommandSetSize; ++i) {
        EXPECT_TRUE(m_dlg->IsControlEnabled(kLegacyCommandSet[i])) << kLegacyCommandSet[i];
    }
    Click(IDC_LEGACY_ENTER_IAP_MODE);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success"));
    EXPECT_TRUE(m_module.IsInIapMode());
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
    // The link still answers after the module has entered IAP mode.
    EXPECT_EQ(m_dlg->m_link.TestConnection(), 0);
}

TEST_F(LegacyDialog, IdNotes) {
    ConnectSerial();
    SetText(IDC_USER_ID, QStringLiteral("12"));
    // Exactly 64 characters fill the note, leaving no room for a terminating zero.
    const QString full = QString(64, QLatin1Char('n'));
    SetNote(full);
    Click(IDC_LEGACY_SET_ID_NOTE);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success"));
    const auto stored = m_module.IdNote(12);
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](uint8_t b) { return b == 'n'; }))
        << "64 characters go whole, without a zero";

    // The note field is emptied before Get, so the 64 characters shown afterwards must have come
    // from the module.
    SetNote(QString());
    Click(IDC_LEGACY_GET_ID_NOTE);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\n"));
    EXPECT_EQ(Text(IDC_ID_NOTE), full) << "a note without a zero shows all 64 characters";

    // Setting an empty note stores 64 zero bytes. The Get that follows replaces the field's "kept"
    // with empty text, which shows that Get overwrites the field.
    SetNote(QString());
    Click(IDC_LEGACY_SET_ID_NOTE);
    const auto empty = m_module.IdNote(12);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](uint8_t b) { return b == 0; }));
    SetNote(QStringLiteral("kept"));
    Click(IDC_LEGACY_GET_ID_NOTE);
    EXPECT_EQ(Text(IDC_ID_NOTE), QString());
}

TEST_F(LegacyDialog, NoteAndIdRefusals) {
    ConnectSerial();
    // The command count is taken first, so the three refusals can be checked as adding none.
    const size_t before = m_module.ReceivedCommands().size();
    SetText(IDC_USER_ID, QStringLiteral("12"));
    SetNote(QString(65, QLatin1Char('x')));
    Click(IDC_LEGACY_SET_ID_NOTE);
    // 2001 is above the capacity of 2000 named in the message, and both Set and Get refuse it.
    SetText(IDC_USER_ID, QStringLiteral("2001"));
    SetNote(QStringLiteral("ok"));
    Click(IDC_LEGACY_SET_ID_NOTE);
    Click(IDC_LEGACY_GET_ID_NOTE);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please input note less than 64 letters!",
                                                    "Please input correct user id(1~2000)",
                                                    "Please input correct user id(1~2000)"}));
    EXPECT_EQ(m_module.ReceivedCommands().size(), before) << "nothing sent";
}

// A note goes in the module's 64 bytes of the narrow character set, where a letter may take two: the
// refusal then says how many bytes the note needs.
TEST_F(LegacyDialog, NotesOfSixtyFourBytesAtMost) {
    // Builds count copies of one two-byte UTF-8 letter. 33 copies make 66 bytes against a limit of
    // 64, while 63 plain letters plus one copy are 64 letters but 65 bytes.
    const auto acutes = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "\xC3\xA9";
        }
        return text;
    };
    const struct {
        const char* name;
        std::string typed;    // UTF-8
        const char* refusal;  // null: sent
    } cases[] = {
        {"32 two-byte letters", acutes(32), nullptr},
        {"33 two-byte letters", acutes(33),
         "Please input note less than 64 letters!\n(66 bytes; at most 64)"},
        {"35 two-byte letters", acutes(35),
         "Please input note less than 64 letters!\n(70 bytes; at most 64)"},
        {"64 letters, one of them two bytes", std::string(63, 'n') + acutes(1),
         "Please input note less than 64 letters!\n(65 bytes; at most 64)"},
    };
    // The UTF-8 character set makes each such letter take two bytes in the narrow encoding; the
    // test cannot run if the locale is unavailable.
    CharacterSet utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Active());
    ConnectSerial();
    SetText(IDC_USER_ID, QStringLiteral("12"));
    // Counts the refusals so far, so each refused case must add exactly one box.
    size_t boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the record lets a refusal be checked as sending nothing at all.
        m_module.ClearReceivedCommands();
        SetNote(QString::fromStdString(c.typed));
        Click(IDC_LEGACY_SET_ID_NOTE);
        const auto stored = m_module.IdNote(12);
        if (c.refusal == nullptr) {
            EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success"));
            // 32 two-byte letters are exactly 64 bytes, so the stored note equals the typed bytes
            // with no zero left over.
            EXPECT_EQ(std::string(stored.begin(), stored.end()), c.typed);
            EXPECT_EQ(BoxTexts().size(), boxes);
        } else {
            EXPECT_TRUE(m_module.ReceivedCommands().empty());
            ASSERT_EQ(BoxTexts().size(), ++boxes);
            EXPECT_EQ(BoxTexts().back(), c.refusal);
        }
    }
}

TEST_F(LegacyDialog, CapacityOf3000AdmitsId3000AndDeleteAllCoversIt) {
    ConnectSerial();
    // Index 2 is 3000, and choosing it sets the link's capacity.
    List(IDC_LEGACY_FP_COUNT)->setCurrentIndex(2);
    EXPECT_EQ(m_dlg->m_link.m_nFpCount, 3000);
    SetText(IDC_USER_ID, QStringLiteral("3000"));
    // Copies the controls into the dialog's members, which ValidateUserId reads.
    m_dlg->UpdateData(true);
    EXPECT_TRUE(m_dlg->ValidateUserId());
    m_module.EnrollFinger(3000, 7);
    Click(IDC_DELETE_ALL);
    const auto payload = LastPayload();
    ASSERT_GE(payload.size(), 4u);
    // Delete All sends 1 as its first word and the capacity, 3000, as its second, so the range
    // covers ID 3000.
    EXPECT_EQ(GetU16(payload.data()), 1);
    EXPECT_EQ(GetU16(payload.data() + 2), 3000);
    EXPECT_EQ(m_module.TemplateCount(), 0);
}

// The earlier edition's Down Multi Tmpl too gives the module its Duplication Check back before a
// Disconnect clicked during the run closes the link.
TEST_F(LegacyDialog, DisconnectDuringDownMultiTmplPutsTheSettingBackFirst) {
    ConnectSerial();
    // Enrolling, reading the template and clearing the slot gives valid template bytes for the
    // files while leaving the module empty.
    SimTemplate bytes{};
    ASSERT_TRUE(m_module.EnrollFinger(SIM_CAPACITY, 21));
    ASSERT_TRUE(m_module.GetTemplate(SIM_CAPACITY, bytes));
    m_module.ClearTemplate(SIM_CAPACITY);
    QTemporaryDir folder;
    // Two files are written so that a Disconnect after the first download leaves the second
    // unsent.
    for (const char* name : {"1.fpt", "2.fpt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), TEMPLATE_SIZE), TEMPLATE_SIZE);
    }
    m_module.ClearReceivedCommands();
    fingertest::ScriptedPicker picker({folder.path()});
    fingertest::ResultLog log(*m_dlg);
    log.onText = [&](const QString& text) {
        // Clicking Disconnect from the result-text callback happens while the download loop is
        // still running.
        if (text == QStringLiteral("Downloaded Template Count : 1")) {
            Click(IDC_DISCONNECT);
        }
    };
    Click(IDC_DOWN_MULTI_TEMPLATE);

    EXPECT_EQ(m_module.TemplateCount(), 1);
    // After the first template is downloaded and stored, one more SET_PARAM goes out before the
    // link closes; the check after it expects the module's Duplication Check to be 1 again.
    EXPECT_EQ(m_module.ReceivedCommands(),
              (std::vector<uint16_t>{CMD_GET_PARAM, CMD_SET_PARAM, CMD_DOWN_TEMPLATE, CMD_STORE_TEMPLATE,
                                     CMD_SET_PARAM}));
    EXPECT_EQ(m_module.Params().duplicationCheck, 1u);
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_CONNECT));
    for (int i = 0; i < kLegacyCommandSetSize; ++i) {
        EXPECT_FALSE(m_dlg->IsControlEnabled(kLegacyCommandSet[i])) << kLegacyCommandSet[i];
    }
}

TEST(LegacyProgram, RefusedWhileTheOtherProgramRuns) {
    MessageBoxCapture boxes;
    // Holding the instance lock under that name stands for the other program running.
    InstanceLock whorlix;
    ASSERT_TRUE(whorlix.Acquire(kInstanceLockName));
    StartLegacyEdition();
    CRidgeonApp loopwell;
    EXPECT_EQ(loopwell.Run(), 1);
    // Puts the edition and the dialog profile back, so tests that run after this one do not start
    // in the legacy edition.
    g_edition = Edition::Whorlix;
    SetDialogProfile(nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Program already is running.");
}

}  // namespace
