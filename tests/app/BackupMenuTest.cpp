// The menu bar and the File menu's database commands, in both editions' windows.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

#include "app/dialog/MenuBar.h"
#include "app/dialog/RestoreChoiceDialog.h"
#include "app/files/FilePicker.h"
#include "store/BackupFile.h"
#include "support/SimModuleQueries.h"
#include "tests/app/LegacyFixture.h"
#include "tests/app/ModuleFixture.h"

namespace {

// Answers every file picker with one path, and the restore question with one choice.
class ScriptedAnswers {
public:
    // Installs both hooks and keeps the ones they replace. The lambdas capture this, so the object
    // must outlive every trigger that uses them.
    ScriptedAnswers(const QString& path, std::optional<RestoreChoice> choice = RestoreChoice{}) {
        // Records every request and always answers with the same path.
        m_previousPicker = SetFilePicker([this, path](QWidget*, const FilePickRequest& request) {
            m_requests.push_back(request);
            return std::optional<QString>(path);
        });
        // Counts how often the restore question was asked; choice may be std::nullopt.
        m_previousChooser = SetRestoreChooser([this, choice](QWidget*) {
            ++m_choices;
            return choice;
        });
    }
    // Puts the earlier hooks back, which is why tests wrap the object in a block around the
    // trigger.
    ~ScriptedAnswers() {
        SetFilePicker(std::move(m_previousPicker));
        SetRestoreChooser(std::move(m_previousChooser));
    }
    const std::vector<FilePickRequest>& Requests() const { return m_requests; }
    int Choices() const { return m_choices; }

private:
    std::vector<FilePickRequest> m_requests;
    int m_choices = 0;
    FilePicker m_previousPicker;
    RestoreChooser m_previousChooser;
};

const std::vector<int> kIds = {1, 2, 77, 499};

// Gives an empty list when the file cannot be read, so a missing or damaged file compares unequal
// to kIds instead of aborting the test.
std::vector<int> IdsIn(const std::string& path) {
    Backup backup;
    std::vector<int> ids;
    if (ReadBackupFile(path, backup) == BackupFileStatus::Ok) {
        for (const BackupTemplate& entry : backup.templates) {
            ids.push_back(entry.id);
        }
    }
    return ids;
}

// What every window must show of the menu bar, whatever its edition.
void ExpectMenuBarAboveTheDialog(CRidgeonDlg& dlg, int dialogHeightUnits) {
    // ASSERT_NE in a void helper returns only from the helper.
    QMenuBar* bar = dlg.MenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<QString> titles;
    for (QAction* action : bar->actions()) {
        titles.push_back(action->text());
    }
    EXPECT_EQ(titles,
              (std::vector<QString>{QStringLiteral("File"), QStringLiteral("View"), QStringLiteral("Help")}));
    std::vector<QString> entries;
    // The File menu's texts in order, with separators left out.
    for (QAction* action : bar->actions()[0]->menu()->actions()) {
        if (!action->isSeparator()) {
            entries.push_back(action->text());
        }
    }
    EXPECT_EQ(entries,
              (std::vector<QString>{QStringLiteral("Back Up Database…"), QStringLiteral("Restore Database…"),
                                    QStringLiteral("Compare with Backup…"), QStringLiteral("Exit")}));
    // View opens the packet monitor and the production station, Help the About box.
    ASSERT_EQ(bar->actions()[1]->menu()->actions().size(), 2);
    EXPECT_EQ(bar->actions()[1]->menu()->actions()[0]->text(), QStringLiteral("Packet Monitor"));
    EXPECT_EQ(bar->actions()[1]->menu()->actions()[1]->text(), QStringLiteral("Production Station…"));
    ASSERT_EQ(bar->actions()[2]->menu()->actions().size(), 1);
    EXPECT_EQ(bar->actions()[2]->menu()->actions()[0]->text(), QStringLiteral("About"));

    // The window is the menu bar stacked on the client area, and every control is a child of the
    // client area, so the bar moves no control.
    QWidget* client = dlg.ClientArea();
    EXPECT_GT(bar->height(), 0);
    EXPECT_EQ(client->y(), bar->height()) << "the client area starts below the menu bar";
    EXPECT_EQ(client->height(), dlg.Units().ToPixelsY(dialogHeightUnits));
    EXPECT_EQ(dlg.height(), bar->height() + client->height());
    EXPECT_EQ(dlg.width(), client->width());
    for (const int id : dlg.ControlIds()) {
        EXPECT_EQ(dlg.Control(id)->parentWidget(), client) << id;
    }
}

// The backup path lives in a temporary directory that is removed with the fixture.
class BackupMenu : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("module.fpdb"));
    }
    void EnrollModule(const std::vector<int>& ids) {
        for (const int id : ids) {
            // Gives each ID its own template value; for example, ID 77 gets 127.
            ASSERT_TRUE(m_module.EnrollFinger(id, static_cast<uint32_t>(50 + id)));
        }
    }
    std::string Path() const { return m_path.toStdString(); }
    const MainMenu& Menu() const { return m_dlg->m_menu; }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(BackupMenu, SitsAboveTheDialogWithoutMovingAControl) {
    ChooseEnglish();
    ExpectMenuBarAboveTheDialog(*m_dlg, 366);
}

TEST_F(BackupMenu, CommandsAreEnabledLikeTheCommandButtons) {
    // While disconnected, the three database commands are disabled and Exit stays enabled.
    EXPECT_FALSE(Menu().backUpDatabase->isEnabled()) << "disconnected";
    EXPECT_FALSE(Menu().restoreDatabase->isEnabled());
    EXPECT_FALSE(Menu().compareWithBackup->isEnabled());
    EXPECT_TRUE(Menu().exit->isEnabled());
    ConnectSerial();
    for (QAction* action : {Menu().backUpDatabase, Menu().restoreDatabase, Menu().compareWithBackup}) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    // BeginBusy and EndBusy toggle the database commands; Exit is unaffected.
    m_dlg->BeginBusy();
    EXPECT_FALSE(Menu().backUpDatabase->isEnabled()) << "while a workflow runs";
    EXPECT_TRUE(Menu().exit->isEnabled());
    m_dlg->EndBusy();
    EXPECT_TRUE(Menu().restoreDatabase->isEnabled());
    Click(IDC_DISCONNECT);
    EXPECT_FALSE(Menu().compareWithBackup->isEnabled());
}

TEST_F(BackupMenu, BacksUpRestoresAndCompares) {
    EnrollModule(kIds);
    ConnectSerial();
    {
        // Scoped, so the hooks are restored before the results are checked.
        ScriptedAnswers answers(m_path);
        Menu().backUpDatabase->trigger();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].kind, FilePickRequest::Save);
    }
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success\r\nBacked up 4 templates."));
    EXPECT_EQ(IdsIn(Path()), kIds);
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
    EXPECT_TRUE(Menu().backUpDatabase->isEnabled());

    // Empties the module, then enrolls ID 2 with a different value, so ID 2 both clashes with the
    // backup and differs from its saved template.
    for (const int id : kIds) {
        m_module.ClearTemplate(id);
    }
    ASSERT_TRUE(m_module.EnrollFinger(2, 999));
    SimTemplate kept{};
    ASSERT_TRUE(m_module.GetTemplate(2, kept));
    {
        // With Skip and clean false, the clash on ID 2 keeps the module's template and the other
        // three IDs are written.
        ScriptedAnswers answers(m_path, RestoreChoice{RestorePolicy::Skip, false});
        Menu().restoreDatabase->trigger();
        EXPECT_EQ(answers.Choices(), 1);
    }
    const QString restored = Text(IDC_RESULT);
    EXPECT_TRUE(
        restored.startsWith(QStringLiteral("Result : Success\r\nWritten : 3, Skipped : 1, Failed : 0\r\n")))
        << restored.toStdString();
    EXPECT_TRUE(restored.contains(QStringLiteral("2 : skipped\r\n")));
    EXPECT_TRUE(restored.contains(QStringLiteral("499 : written\r\n")));
    EXPECT_EQ(EnrolledIds(m_module), kIds);
    SimTemplate after{};
    ASSERT_TRUE(m_module.GetTemplate(2, after));
    // The skipped template is byte for byte the one enrolled with 999.
    EXPECT_EQ(after, kept);
    EXPECT_EQ(m_module.Params().duplicationCheck, 1u);

    // Clears the log, so only the compare's own commands are checked below.
    m_module.ClearReceivedCommands();
    {
        ScriptedAnswers answers(m_path);
        Menu().compareWithBackup->trigger();
    }
    // ID 2 still holds the value 999 template, while the backup holds 52, so exactly one ID
    // differs.
    EXPECT_EQ(Text(IDC_RESULT),
              QStringLiteral("Result : Different\r\nSame : 3, Differs : 1, Missing : 0, Extra : 0, "
                             "Unreadable : 0\r\n2 : differs\r\n"));
    for (const uint16_t command : {CMD_SET_PARAM, CMD_DOWN_TEMPLATE, CMD_STORE_TEMPLATE, CMD_DELETE_ID}) {
        EXPECT_FALSE(Received(m_module, command)) << "compare writes nothing: " << command;
    }
}

TEST_F(BackupMenu, StopEndsABackupWithoutAFile) {
    EnrollModule(kIds);
    ConnectSerial();
    ScriptedAnswers answers(m_path);
    // The queued click runs only when the event loop is pumped, which happens while the backup is
    // running.
    QTimer::singleShot(0, m_dlg.get(), [this] { Click(IDC_STOP); });
    Menu().backUpDatabase->trigger();
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Backup stopped.\r\nNo file was written."));
    EXPECT_FALSE(QFile::exists(m_path));
    // Neither the chosen file nor any hidden partial file is left behind.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_ENROLL));
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
}

TEST_F(BackupMenu, RefusedOrUnconfirmedRestoresWriteNothing) {
    EnrollModule(kIds);
    ConnectSerial();
    {
        ScriptedAnswers answers(m_path);
        Menu().backUpDatabase->trigger();
    }
    // ID 300 is enrolled after the backup, so it is not in the file. Each case checks that it
    // survives.
    ASSERT_TRUE(m_module.EnrollFinger(300, 300));
    const struct {
        const char* name;
        RestoreChoice choice;
        int answer;
        const char* result;
        size_t boxes;
    } cases[] = {
        {"clashes refused",
         {RestorePolicy::Refuse, false},
         IDOK,
         "Result : Fail\r\nThese IDs are already enrolled on the module:\r\n1\r\n2\r\n77\r\n499\r\nNothing "
         "was "
         "written.\r\n",
         0},
        {"clean not confirmed", {RestorePolicy::Refuse, true}, IDNO, nullptr, 1},
    };
    // Each case clears the result text and the command log, then installs its own answers, so
    // nothing carries over from the previous case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's answer is given to every message box. In the second case this is IDNO,
        // declining the one confirmation.
        MessageBoxCapture boxes(c.answer);
        m_dlg->ShowResult(QString());
        m_module.ClearReceivedCommands();
        ScriptedAnswers answers(m_path, c.choice);
        Menu().restoreDatabase->trigger();
        // A null result means the result text stays empty.
        EXPECT_EQ(Text(IDC_RESULT), c.result == nullptr ? QString() : QString::fromUtf8(c.result));
        EXPECT_EQ(boxes.Boxes().size(), c.boxes);
        // The module is unchanged: the four backed-up IDs plus 300.
        EXPECT_EQ(EnrolledIds(m_module), (std::vector<int>{1, 2, 77, 300, 499}));
        EXPECT_FALSE(Received(m_module, CMD_SET_PARAM));
        EXPECT_FALSE(Received(m_module, CMD_DELETE_ID));
    }
}

TEST_F(BackupMenu, ADamagedFileIsRefusedInAMessageBox) {
    ChooseEnglish();
    ConnectSerial();
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 'x' bytes are not a readable backup.
    file.write(QByteArray(4096, 'x'));
    file.close();
    MessageBoxCapture boxes;
    ScriptedAnswers answers(m_path);
    Menu().restoreDatabase->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // rfind with position 0 tests that the text starts with the message.
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("Error opening backup file!", 0), 0u) << boxes.Boxes()[0].text;
    // The file is refused before the restore question is asked and before any command reaches the
    // module.
    EXPECT_EQ(answers.Choices(), 0);
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
}

TEST(RestoreChoiceDialogTest, GivesBackWhatIsTicked) {
    RestoreChoiceDialog dialog;
    // A new dialog refuses clashes and does not clean.
    EXPECT_EQ(dialog.Choice().policy, RestorePolicy::Refuse) << "refuse unless told otherwise";
    EXPECT_FALSE(dialog.Choice().clean);
    for (const RestorePolicy policy :
         {RestorePolicy::Skip, RestorePolicy::Overwrite, RestorePolicy::Refuse}) {
        // Round-trips each policy, with clean ticked only for Overwrite.
        dialog.SetChoice({policy, policy == RestorePolicy::Overwrite});
        EXPECT_EQ(dialog.Choice().policy, policy);
        EXPECT_EQ(dialog.Choice().clean, policy == RestorePolicy::Overwrite);
    }
}

class LegacyBackupMenu : public LegacyFixture {};

TEST_F(LegacyBackupMenu, TheEarlierWindowHasTheMenuAndAsksIdById) {
    // The earlier window's dialog is 341 units high, against 366 for the main window.
    ExpectMenuBarAboveTheDialog(*m_dlg, 341);
    for (const int id : kIds) {
        ASSERT_TRUE(m_module.EnrollFinger(id, static_cast<uint32_t>(50 + id)));
    }
    ConnectSerial();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("earlier.fpdb"));
    {
        ScriptedAnswers answers(path);
        m_dlg->m_menu.backUpDatabase->trigger();
    }
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success\r\nBacked up 4 templates."));
    // The earlier edition's backup never sends the enrolled-ID list command.
    EXPECT_FALSE(Received(m_module, CMD_GET_ENROLLED_ID_LIST));
    Backup backup;
    ASSERT_EQ(ReadBackupFile(path.toStdString(), backup), BackupFileStatus::Ok);
    EXPECT_EQ(backup.info.edition, BackupEdition::Earlier);
    // The file records the earlier edition and a capacity of 2000.
    EXPECT_EQ(backup.info.capacity, 2000);
    EXPECT_EQ(backup.templates.size(), kIds.size());
}

}  // namespace
