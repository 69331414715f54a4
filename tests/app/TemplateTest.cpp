// Templates between the module, the window and template files, and the folder picker.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

#include "app/dialog/HexView.h"
#include "app/files/FilePicker.h"
#include "app/files/FolderDlg.h"
#include "protocol/ResultText.h"
#include "sim/SimScsiBackend.h"
#include "tests/app/ModuleFixture.h"
#include "transport/Serial.h"
#include "transport/UsbVendorCodes.h"

namespace {

// Answers the file and folder pickers from a script, in order, and records what they were asked; the
// pickers in place before come back at the end.
class ScriptedPicker {
public:
    // Installs a picker that answers from the script and keeps the picker it replaces, so the
    // destructor can put it back. The lambda captures this, so the object must stay where it was
    // built while it is installed. Tests scope it in braces so the earlier picker is back before
    // their later checks run.
    explicit ScriptedPicker(std::vector<std::optional<QString>> answers) : m_answers(std::move(answers)) {
        m_previous = SetFilePicker([this](QWidget* parent, const FilePickRequest& request) {
            m_requests.push_back(request);
            m_parents.push_back(parent);
            // Every call is recorded, including calls past the end of the script. Once the answers
            // run out, each call gets nullopt, which the window treats as a cancelled picker. An
            // empty script therefore cancels every pick.
            return m_next < m_answers.size() ? m_answers[m_next++] : std::nullopt;
        });
    }
    // Puts back the picker that was installed when this one was built. Nested ScriptedPickers
    // therefore unwind in reverse order of construction.
    ~ScriptedPicker() { SetFilePicker(std::move(m_previous)); }

    const std::vector<FilePickRequest>& Requests() const { return m_requests; }
    const std::vector<QWidget*>& Parents() const { return m_parents; }

private:
    std::vector<std::optional<QString>> m_answers;
    // Index of the next answer to hand out. It only grows, so no answer is given twice.
    size_t m_next = 0;
    std::vector<FilePickRequest> m_requests;
    std::vector<QWidget*> m_parents;
    // The picker that was installed before this one, restored by the destructor.
    FilePicker m_previous;
};

// Turns a template into a QByteArray so that mismatches print as byte dumps in EXPECT_EQ.
QByteArray Bytes(const SimTemplate& t) {
    return QByteArray(reinterpret_cast<const char*>(t.data()), static_cast<qsizetype>(t.size()));
}

// Callers pass TEMPLATE_SIZE together with the window's template buffer, so the whole buffer is
// compared.
QByteArray Bytes(const uint8_t* bytes, int count) {
    return QByteArray(reinterpret_cast<const char*>(bytes), count);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Fails when the file cannot be opened or when fewer bytes were written than given.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // An unreadable or missing file yields an empty array, so it compares unequal to any expected
    // non-empty contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixture for template tests: the module fixture plus a temporary folder that is removed together
// with its files when the fixture ends.
class Templates : public ModuleFixture {
protected:
    // The template of a finger enrolled under the ID.
    SimTemplate Enrolled(int id, uint32_t finger) {
        // The checks use EXPECT rather than ASSERT, so a failed enroll or read still returns the
        // zero-filled template and the test goes on.
        SimTemplate t{};
        EXPECT_TRUE(m_module.EnrollFinger(id, finger));
        EXPECT_TRUE(m_module.GetTemplate(id, t));
        return t;
    }
    SimTemplate Stored(int id) const {
        SimTemplate t{};
        // The result is ignored, so an empty slot yields the zero-filled template.
        m_module.GetTemplate(id, t);
        return t;
    }
    void ClickWithId(int button, const QString& id) {
        // The template buttons read the user ID from IDC_USER_ID, so the ID is typed in before the
        // click.
        SetText(IDC_USER_ID, id);
        Click(button);
    }
    QString HexView() const {
        // The text IDC_TEMPLATE should show for the window's current buffer, with 8 bytes per
        // line.
        return QString::fromStdString(FormatHexView(m_dlg->m_abyTemplate, TEMPLATE_SIZE, 8));
    }
    QString Result() { return Text(IDC_RESULT); }

    QTemporaryDir m_dir;
};

TEST_F(Templates, UpSaveOpenDownToAnotherId) {
    ConnectSerial();
    const SimTemplate enrolled = Enrolled(3, 7);
    ClickWithId(IDC_UP_TEMPLATE, QStringLiteral("3"));
    EXPECT_EQ(Result(), QStringLiteral("Result : Success"));
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 1);
    EXPECT_EQ(Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE), Bytes(enrolled));
    EXPECT_EQ(Text(IDC_TEMPLATE), HexView());
    // Uploading a template sends the load command and then the up command.
    EXPECT_EQ(m_module.ReceivedCommands(), (std::vector<uint16_t>{CMD_LOAD_TEMPLATE, CMD_UP_TEMPLATE}));

    const QString path = m_dir.filePath(QStringLiteral("three"));
    {
        ScriptedPicker picker({path});
        Click(IDC_SAVE_TEMPLATE);
        ASSERT_EQ(picker.Requests().size(), 1u);
        EXPECT_EQ(picker.Requests()[0].kind, FilePickRequest::Save);
        EXPECT_EQ(picker.Requests()[0].filter, QStringLiteral("Template File(*.fpt)"));
        // No default suffix is requested from the picker, because the window adds the extension
        // itself.
        EXPECT_EQ(picker.Requests()[0].defaultSuffix, QString());
        EXPECT_EQ(picker.Requests()[0].initialPath, QString());
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Success!"});
    EXPECT_EQ(ReadFile(path + QStringLiteral(".fpt")), Bytes(enrolled));

    // The buffer and its text are wiped so that only Open can bring the enrolled bytes back.
    std::fill(std::begin(m_dlg->m_abyTemplate), std::end(m_dlg->m_abyTemplate), uint8_t{0});
    m_dlg->m_strTemplate.clear();
    {
        ScriptedPicker picker({path + QStringLiteral(".fpt")});
        Click(IDC_OPEN_TEMPLATE);
        ASSERT_EQ(picker.Requests().size(), 1u);
        EXPECT_EQ(picker.Requests()[0].kind, FilePickRequest::Open);
        EXPECT_EQ(picker.Requests()[0].filter, QStringLiteral("Template File(*.fpt)"));
    }
    EXPECT_EQ(Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE), Bytes(enrolled));
    EXPECT_EQ(Text(IDC_TEMPLATE), HexView());

    // With the duplication check on, sending the bytes of ID 3 to ID 9 would be refused as a
    // duplicate, as the test of a duplicate download shows.
    m_module.SetParam(PARAM_DUPLICATION_CHECK, 0);
    // Cleared so that only the commands of the download are compared below.
    m_module.ClearReceivedCommands();
    ClickWithId(IDC_DOWN_TEMPLATE, QStringLiteral("9"));
    EXPECT_EQ(Result(), QStringLiteral("Result : Success"));
    EXPECT_EQ(m_module.ReceivedCommands(), (std::vector<uint16_t>{CMD_DOWN_TEMPLATE, CMD_STORE_TEMPLATE}));
    EXPECT_EQ(Bytes(Stored(9)), Bytes(Stored(3)));
    EXPECT_EQ(m_module.TemplateState(9), SimSlot::Valid);
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_UP_TEMPLATE));
}

// A drive that never hands out the head of the template's data packet holds the window no longer than
// until Stop: the link's wait pumps the window's events, and the Stop given there ends the wait.
TEST_F(Templates, StopEndsTheWaitOfAStuckDrive) {
    ConnectUsb();
    const SimTemplate enrolled = Enrolled(3, 7);
    // Under the USB link sits the simulated drive, which can be told to stop answering at a chosen
    // stage.
    auto* drive = dynamic_cast<SimScsiBackend*>(m_dlg->m_link.m_hUsbDevice.get());
    ASSERT_NE(drive, nullptr);
    drive->SetStuck(USB_RECEIVE_DATA_HEAD);
    // The timer fires every 5 ms while the link's wait pumps events. It clicks Stop only while
    // Stop is enabled, so ticks before or after the wait do nothing.
    QTimer stopper;
    int stops = 0;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (m_dlg->IsControlEnabled(IDC_STOP)) {
            ++stops;
            Click(IDC_STOP);
        }
    });
    stopper.start(5);
    ClickWithId(IDC_UP_TEMPLATE, QStringLiteral("3"));
    stopper.stop();
    EXPECT_GE(stops, 1);
    EXPECT_EQ(m_dlg->m_link.LastFailure().kind, LinkFailureKind::Stopped);
    EXPECT_NE(Result(), QStringLiteral("Success!"));
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 0);
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_UP_TEMPLATE));

    // The drive answers again: so does the window, the stop forgotten.
    drive->SetStuck(-1);
    // The second upload succeeding shows that the earlier Stop was not kept for later transfers.
    ClickWithId(IDC_UP_TEMPLATE, QStringLiteral("3"));
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 1);
    EXPECT_EQ(Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE), Bytes(enrolled));
}

TEST_F(Templates, DownTemplateOfADuplicateNamesTheOtherId) {
    ConnectUsb();
    const SimTemplate enrolled = Enrolled(4, 8);
    // The enrolled bytes of ID 4 are placed in the window and marked loaded, as though uploaded,
    // so Down sends an exact duplicate.
    std::copy(enrolled.begin(), enrolled.end(), m_dlg->m_abyTemplate);
    m_dlg->m_bTemplateLoaded = 1;
    ClickWithId(IDC_DOWN_TEMPLATE, QStringLiteral("5"));
    EXPECT_EQ(Result(), QStringLiteral("Result : Fail\r\nDuplication ID = 4"));
    // The refused download leaves slot 5 untouched.
    EXPECT_EQ(m_module.TemplateState(5), SimSlot::Empty);
}

TEST_F(Templates, ModuleFailuresLeaveTheTemplateAsItWas) {
    ConnectUsb();
    std::fill(std::begin(m_dlg->m_abyTemplate), std::end(m_dlg->m_abyTemplate), uint8_t{0x42});
    // Slot 6 was never enrolled, so the module answers with the empty-template error. The buffer's
    // 0x42 fill and the empty hex text show that the window kept its old state.
    ClickWithId(IDC_UP_TEMPLATE, QStringLiteral("6"));
    EXPECT_EQ(Result(), QString::fromStdString(GetResultText(ERR_TMPL_EMPTY)));
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 0);
    EXPECT_EQ(m_dlg->m_abyTemplate[0], 0x42);
    EXPECT_EQ(Text(IDC_TEMPLATE), QString());
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_LOAD_TEMPLATE});

    // Bytes that are no template of this module.
    m_dlg->m_bTemplateLoaded = 1;
    ClickWithId(IDC_DOWN_TEMPLATE, QStringLiteral("6"));
    EXPECT_EQ(Result(), QString::fromStdString(GetResultText(ERR_INVALID_TMPL_DATA)));
    EXPECT_EQ(m_module.TemplateState(6), SimSlot::Empty);
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DOWN_TEMPLATE));
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
}

TEST_F(Templates, RefusalsSendNothing) {
    ConnectUsb();
    ScriptedPicker picker({});
    // IDs 0 and 501 fall outside 1 to 500 and are refused first. Down with ID 1 is then refused
    // because nothing is loaded, and Save is refused for the same reason.
    ClickWithId(IDC_UP_TEMPLATE, QStringLiteral("0"));
    ClickWithId(IDC_DOWN_TEMPLATE, QStringLiteral("501"));
    ClickWithId(IDC_DOWN_TEMPLATE, QStringLiteral("1"));
    Click(IDC_SAVE_TEMPLATE);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please input correct user id(1~500)",
                                                    "Please input correct user id(1~500)",
                                                    "Please open template!", "template is not exist!"}));
    EXPECT_TRUE(picker.Requests().empty());
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
}

TEST_F(Templates, AfterReconnectTheOldTemplateIsNotOffered) {
    ConnectSerial();
    Enrolled(2, 5);
    ClickWithId(IDC_UP_TEMPLATE, QStringLiteral("2"));
    ASSERT_EQ(m_dlg->m_bTemplateLoaded, 1);
    const QByteArray bytes = Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE);
    Click(IDC_DISCONNECT);
    // After Disconnect and Connect the loaded flag is cleared, so Down is refused even though the
    // old bytes are still in the buffer.
    Click(IDC_CONNECT);
    ASSERT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
    m_module.ClearReceivedCommands();
    ClickWithId(IDC_DOWN_TEMPLATE, QStringLiteral("3"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please open template!"});
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
    EXPECT_EQ(Text(IDC_TEMPLATE), QString());
    EXPECT_EQ(Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE), bytes) << "the bytes stay in memory";
}

// A file of another size than a template's is refused with the reason the command line gives, and the
// template in memory stays as it was; one of the right size is taken whatever its name.
TEST_F(Templates, OpenTakesOnlyAFileOfATemplatesSize) {
    ConnectUsb();
    std::fill(std::begin(m_dlg->m_abyTemplate), std::end(m_dlg->m_abyTemplate), uint8_t{0x11});
    const QString small = m_dir.filePath(QStringLiteral("small.fpt"));
    const QString large = m_dir.filePath(QStringLiteral("large.bin"));
    const QString exact = m_dir.filePath(QStringLiteral("exact.bin"));
    // 100 bytes is too short. The next file is TEMPLATE_SIZE bytes plus 100 more, which is too
    // long, and the error texts name 498 as the template size.
    ASSERT_TRUE(WriteFile(small, QByteArray(100, '\xAB')));
    ASSERT_TRUE(WriteFile(large, QByteArray(TEMPLATE_SIZE, '\x22') + QByteArray(100, '\x33')));
    ASSERT_TRUE(WriteFile(exact, QByteArray(TEMPLATE_SIZE, '\x44')));

    // The three answers feed the three Open clicks in order: small, large, then exact.
    ScriptedPicker picker({small, large, exact});
    Click(IDC_OPEN_TEMPLATE);
    Click(IDC_OPEN_TEMPLATE);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{
                  "Error opening template file!\nnot a template file: it holds 100 bytes, a template 498",
                  "Error opening template file!\nnot a template file: it holds more than 498 bytes, a "
                  "template 498"}));
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 0);
    // The 0x11 fill is still there, so neither refused file was partly copied in.
    EXPECT_EQ(Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE), QByteArray(TEMPLATE_SIZE, '\x11'));

    Click(IDC_OPEN_TEMPLATE);
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 1);
    EXPECT_EQ(Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE), QByteArray(TEMPLATE_SIZE, '\x44'));
    EXPECT_EQ(Text(IDC_TEMPLATE), HexView());
    // The first line of the hex view is eight bytes, each followed by a space, then CRLF.
    EXPECT_TRUE(Text(IDC_TEMPLATE).startsWith(QStringLiteral("44 44 44 44 44 44 44 44 \r\n")));
}

TEST_F(Templates, OpenFailuresChangeNothing) {
    ConnectUsb();
    std::fill(std::begin(m_dlg->m_abyTemplate), std::end(m_dlg->m_abyTemplate), uint8_t{0x11});
    ScriptedPicker picker(
        {m_dir.filePath(QStringLiteral("missing.fpt")), m_dir.path(), std::nullopt, QString()});
    for (int i = 0; i < 4; ++i) {
        Click(IDC_OPEN_TEMPLATE);
    }
    EXPECT_EQ(picker.Requests().size(), 4u);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Error opening template file!", "Error opening template file!"}));
    EXPECT_EQ(m_dlg->m_bTemplateLoaded, 0);
    EXPECT_EQ(m_dlg->m_abyTemplate[0], 0x11);
    EXPECT_EQ(Text(IDC_TEMPLATE), QString());
}

TEST_F(Templates, SaveAddsTheExtensionUnlessThePathHoldsIt) {
    ConnectUsb();
    // A folder named "set.fpt" lets one case save into a folder whose own name holds the
    // extension.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("set.fpt")));
    std::fill(std::begin(m_dlg->m_abyTemplate), std::end(m_dlg->m_abyTemplate), uint8_t{0x5C});
    m_dlg->m_bTemplateLoaded = 1;
    // The cases show that a typed path holding ".fpt" anywhere is written unchanged, including in
    // a folder name or before another suffix. The match is case-sensitive, so "upper.FPT" still
    // gets ".fpt" appended.
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"plain", "plain.fpt"},
        {"upper.FPT", "upper.FPT.fpt"},
        {"named.fpt", "named.fpt"},
        {"named.fpt.bak", "named.fpt.bak"},
        {"set.fpt/inner", "set.fpt/inner"},
    };
    for (const auto& c : cases) {
        // A fresh picker for each case answers the single Save click of that case.
        ScriptedPicker picker({m_dir.filePath(QString::fromLatin1(c.typed))});
        Click(IDC_SAVE_TEMPLATE);
        EXPECT_EQ(ReadFile(m_dir.filePath(QString::fromLatin1(c.written))), QByteArray(TEMPLATE_SIZE, '\x5C'))
            << c.typed;
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(std::size(cases), "Success!"));
    // The four files are plain.fpt, upper.FPT.fpt, named.fpt and named.fpt.bak. "inner" lies
    // inside the set.fpt folder, and that folder is not a file entry, so it does not count.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 4) << "nothing else was written";
}

TEST_F(Templates, SaveOverwritesWithoutAskingAndReportsFailures) {
    ConnectUsb();
    m_dlg->m_bTemplateLoaded = 1;
    const QString existing = m_dir.filePath(QStringLiteral("old.fpt"));
    // The old file is 2000 bytes, longer than a template. Matching the whole file afterwards shows
    // it was truncated, not just overwritten at the start.
    ASSERT_TRUE(WriteFile(existing, QByteArray(2000, 'x')));
    // The answers are an existing file, a path in a missing folder, and a cancel. The cancel adds
    // no box to the two that are expected.
    ScriptedPicker picker({existing, m_dir.filePath(QStringLiteral("no/such/folder/t.fpt")), std::nullopt});
    Click(IDC_SAVE_TEMPLATE);
    Click(IDC_SAVE_TEMPLATE);
    Click(IDC_SAVE_TEMPLATE);
    EXPECT_EQ(ReadFile(existing), Bytes(m_dlg->m_abyTemplate, TEMPLATE_SIZE));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Success!", "Error creating template file!"}));
}

// Down Multi Tmpl over a folder the test builds.
class DownMulti : public Templates {
protected:
    // The two enrolled templates give real, distinct bytes for the folder files. Their slots at
    // the top of the capacity are then cleared, and the command log is emptied so each test sees
    // only its run.
    void SetUp() override {
        Templates::SetUp();
        ConnectSerial();
        m_a = Enrolled(SIM_CAPACITY, 61);
        m_b = Enrolled(SIM_CAPACITY - 1, 62);
        m_module.ClearTemplate(SIM_CAPACITY);
        m_module.ClearTemplate(SIM_CAPACITY - 1);
        m_module.ClearReceivedCommands();
    }

    void AddFile(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(WriteFile(m_dir.filePath(name), bytes));
    }

    // Runs Down Multi Tmpl with the test's folder chosen.
    void Run() {
        // The picker answers with the test folder. The checks confirm a folder pick with its
        // title, no start path, and the window as parent.
        ScriptedPicker picker({m_dir.path()});
        Click(IDC_DOWN_MULTI_TEMPLATE);
        ASSERT_EQ(picker.Requests().size(), 1u);
        EXPECT_EQ(picker.Requests()[0].kind, FilePickRequest::Folder);
        EXPECT_EQ(picker.Requests()[0].title, QStringLiteral("Select the folder to open templates"));
        EXPECT_EQ(picker.Requests()[0].initialPath, QString());
        EXPECT_EQ(picker.Parents()[0], m_dlg.get());
    }

    void ExpectEnded() {
        // The run reads the duplication check first and sets it back last, whatever happened in
        // between.
        EXPECT_EQ(m_module.Params().duplicationCheck, 1u) << "the setting is back";
        EXPECT_EQ(m_module.ReceivedCommands().front(), CMD_GET_PARAM);
        EXPECT_EQ(m_module.ReceivedCommands().back(), CMD_SET_PARAM);
        // Every main command button must be usable again after the run.
        for (int i = 0; i < kMainCommandSetSize; ++i) {
            EXPECT_TRUE(m_dlg->IsControlEnabled(kMainCommandSet[i])) << kMainCommandSet[i];
        }
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
        EXPECT_TRUE(BoxTexts().empty());
    }

    SimTemplate m_a{};
    SimTemplate m_b{};
};

TEST_F(DownMulti, ShortFileIsSkippedWithoutUsingAnId) {
    AddFile(QStringLiteral("1.fpt"), Bytes(m_a));
    // The 300-byte file is skipped without taking an ID, so 3.fpt is stored under ID 2 and ID 3
    // stays empty.
    AddFile(QStringLiteral("2.fpt"), QByteArray(300, '\x01'));
    AddFile(QStringLiteral("3.fpt"), Bytes(m_b));
    Run();
    EXPECT_EQ(Result(), QStringLiteral("Downloaded Template Count : 2"));
    EXPECT_EQ(Bytes(Stored(1)), Bytes(m_a));
    EXPECT_EQ(Bytes(Stored(2)), Bytes(m_b));
    EXPECT_EQ(m_module.TemplateState(3), SimSlot::Empty);
    ExpectEnded();
}

TEST_F(DownMulti, NaturalNameOrderAndAnyCaseOfTheExtension) {
    // Files are taken in natural name order, so "2" comes before "10" and then "x.FPT" follows,
    // giving IDs 1, 2 and 3. "notes.txt" and the folder "sub.fpt" are ignored. m_a is stored
    // twice, which shows the duplication check was off during the run.
    AddFile(QStringLiteral("10.fpt"), Bytes(m_b));
    AddFile(QStringLiteral("2.fpt"), Bytes(m_a));
    AddFile(QStringLiteral("x.FPT"), Bytes(m_a));
    AddFile(QStringLiteral("notes.txt"), Bytes(m_b));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub.fpt")));
    Run();
    EXPECT_EQ(Bytes(Stored(1)), Bytes(m_a));
    EXPECT_EQ(Bytes(Stored(2)), Bytes(m_b));
    EXPECT_EQ(Bytes(Stored(3)), Bytes(m_a));
    EXPECT_EQ(m_module.TemplateCount(), 3);
    ExpectEnded();
}

TEST_F(DownMulti, EmptyFolderStillRestoresTheSetting) {
    m_dlg->ShowResult(QStringLiteral("before"));
    Run();
    // With no files, the run sends only the read of the setting, the switch-off and the restore.
    // The earlier result text stays, since no count is shown.
    EXPECT_EQ(m_module.ReceivedCommands(),
              (std::vector<uint16_t>{CMD_GET_PARAM, CMD_SET_PARAM, CMD_SET_PARAM}));
    EXPECT_EQ(Result(), QStringLiteral("before"));
    ExpectEnded();
}

TEST_F(DownMulti, FormerSettingOffStaysOff) {
    m_module.SetParam(PARAM_DUPLICATION_CHECK, 0);
    AddFile(QStringLiteral("1.fpt"), Bytes(m_a));
    Run();
    EXPECT_EQ(Result(), QStringLiteral("Downloaded Template Count : 1"));
    // The restore writes back the value that was read, so a setting that was off before is not
    // switched on.
    EXPECT_EQ(m_module.Params().duplicationCheck, 0u);
}

TEST_F(DownMulti, StopsAtTheCapacity) {
    // Odd-numbered files hold m_a and even-numbered ones hold m_b. File i goes to ID i, so ID 500
    // gets file 500, which is m_b, and files 501 to 600 are not sent.
    for (int i = 1; i <= 600; ++i) {
        AddFile(QStringLiteral("%1.fpt").arg(i), Bytes(i % 2 ? m_a : m_b));
    }
    Run();
    EXPECT_EQ(Result(), QStringLiteral("Downloaded Template Count : 500"));
    EXPECT_EQ(m_module.TemplateCount(), 500);
    EXPECT_EQ(m_module.TemplateState(500), SimSlot::Valid);
    EXPECT_EQ(Bytes(Stored(500)), Bytes(m_b));
    ExpectEnded();
}

TEST_F(DownMulti, CapacityLoweredDuringTheRunStopsIt) {
    // Index 1 of the count list sets a capacity of 1000, and index 0 later brings it back to 500.
    List(IDC_FP_COUNT)->setCurrentIndex(1);
    ASSERT_EQ(m_dlg->m_link.m_nFpCount, 1000);
    for (int i = 1; i <= 520; ++i) {
        AddFile(QStringLiteral("%1.fpt").arg(i), Bytes(m_a));
    }
    QTimer watch;
    // A 0 ms timer fires at each event pump of the run. Once 505 templates are stored it lowers
    // the capacity, and the run must stop. One file already on its way may still land, hence the
    // upper bound of 506.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (m_module.TemplateCount() >= 505) {
            List(IDC_FP_COUNT)->setCurrentIndex(0);
            watch.stop();
        }
    });
    watch.start(0);
    Run();
    EXPECT_EQ(m_dlg->m_link.m_nFpCount, 500);
    EXPECT_GE(m_module.TemplateCount(), 505);
    EXPECT_LE(m_module.TemplateCount(), 506) << "no ID past the new capacity after the change";
    ExpectEnded();
}

TEST_F(DownMulti, StopEndsItAfterTheCurrentFile) {
    for (int i = 1; i <= 3; ++i) {
        AddFile(QStringLiteral("%1.fpt").arg(i), Bytes(m_a));
    }
    bool stopEnabled = false;
    bool disconnectEnabled = false;
    // The callback fires at the first event pump of the run. It checks which buttons the run
    // leaves usable and then clicks Stop, and the file being sent still completes, giving a count
    // of 1.
    QTimer::singleShot(0, [&] {
        stopEnabled = m_dlg->IsControlEnabled(IDC_STOP);
        disconnectEnabled = m_dlg->IsControlEnabled(IDC_DISCONNECT);
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_DOWN_MULTI_TEMPLATE));
        Click(IDC_STOP);
    });
    Run();
    EXPECT_TRUE(stopEnabled);
    EXPECT_TRUE(disconnectEnabled) << "Disconnect stays usable during the run";
    EXPECT_EQ(Result(), QStringLiteral("Downloaded Template Count : 1"));
    EXPECT_EQ(m_module.TemplateCount(), 1);
    ExpectEnded();
}

// Esc during the batch ends it as Stop does, the module's duplication check put back, and then the window
// closes.
TEST_F(DownMulti, EscEndsItAsStopDoesAndThenCloses) {
    for (int i = 1; i <= 3; ++i) {
        AddFile(QStringLiteral("%1.fpt").arg(i), Bytes(m_a));
    }
    // Any value other than Rejected will do, so that the final check shows Esc closed the dialog
    // through reject.
    m_dlg->setResult(42);
    // Sent at the first event pump of the run.
    QTimer::singleShot(0, [this] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(m_dlg.get(), &escape);
    });
    Run();
    EXPECT_EQ(m_module.TemplateCount(), 1);
    ExpectEnded();
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
}

TEST_F(DownMulti, FailureInTheMiddleKeepsWhatWasStored) {
    AddFile(QStringLiteral("1.fpt"), Bytes(m_a));
    // A zero-filled file of the right size passes the size check but is refused by the module. The
    // run ends there, so 3.fpt is never sent and ID 1 keeps its template.
    AddFile(QStringLiteral("2.fpt"), QByteArray(TEMPLATE_SIZE, '\0'));
    AddFile(QStringLiteral("3.fpt"), Bytes(m_b));
    Run();
    EXPECT_EQ(Result(), QString::fromStdString(GetResultText(ERR_INVALID_TMPL_DATA)));
    EXPECT_EQ(m_module.TemplateState(1), SimSlot::Valid);
    EXPECT_EQ(m_module.TemplateCount(), 1);
    ExpectEnded();
}

// Disconnect clicked while the run pumps events: the run ends before the next file, the module gets its
// Duplication Check back, and only then does the link close.
TEST_F(DownMulti, DisconnectDuringTheRunPutsTheSettingBackFirst) {
    const struct {
        const char* name;
        int storedWhenClicked;  // the click comes at the first pump that finds this many stored
    } cases[] = {{"before the first file", 0}, {"after the first file", 1}, {"after the second file", 2}};
    for (int i = 1; i <= 3; ++i) {
        AddFile(QStringLiteral("%1.fpt").arg(i), Bytes(i % 2 ? m_a : m_b));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool clicked = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The timer keeps firing, and the clicked flag limits it to one Disconnect per case.
            if (!clicked && m_module.TemplateCount() >= c.storedWhenClicked) {
                clicked = true;
                Click(IDC_DISCONNECT);
                EXPECT_TRUE(m_dlg->m_link.SerialPort().IsOpen()) << "not while the run goes on";
            }
        });
        watch.start(0);
        Run();
        watch.stop();
        ASSERT_TRUE(clicked);

        EXPECT_EQ(m_module.TemplateCount(), c.storedWhenClicked) << "no file after the click";
        // The expected log is the read, the switch-off, one download-and-store pair per file
        // stored before the click, and then the restore.
        std::vector<uint16_t> expected{CMD_GET_PARAM, CMD_SET_PARAM};
        for (int i = 0; i < c.storedWhenClicked; ++i) {
            expected.insert(expected.end(), {CMD_DOWN_TEMPLATE, CMD_STORE_TEMPLATE});
        }
        expected.push_back(CMD_SET_PARAM);
        EXPECT_EQ(m_module.ReceivedCommands(), expected);
        EXPECT_EQ(m_module.Params().duplicationCheck, 1u) << "the module refuses duplicates again";

        EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_CONNECT));
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
        for (int i = 0; i < kMainCommandSetSize; ++i) {
            EXPECT_FALSE(m_dlg->IsControlEnabled(kMainCommandSet[i])) << kMainCommandSet[i];
        }
        EXPECT_EQ(Result(), QString());
        EXPECT_TRUE(BoxTexts().empty());

        // The slots are emptied and the link reopened so that the next case starts from the same
        // state as the first.
        for (int id = 1; id <= 3; ++id) {
            m_module.ClearTemplate(id);
        }
        ConnectAndCheck();
    }
}

TEST_F(DownMulti, NoFolderChosenSendsNothing) {
    const QString file = m_dir.filePath(QStringLiteral("1.fpt"));
    AddFile(QStringLiteral("1.fpt"), Bytes(m_a));
    // The answers are a cancel, a file instead of a folder, and a missing path. None of them leads
    // to a command, and the button stays enabled.
    ScriptedPicker picker({std::nullopt, file, m_dir.filePath(QStringLiteral("missing"))});
    for (int i = 0; i < 3; ++i) {
        Click(IDC_DOWN_MULTI_TEMPLATE);
    }
    EXPECT_EQ(picker.Requests().size(), 3u);
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DOWN_MULTI_TEMPLATE));
}

TEST(FolderDialog, DoModalResults) {
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("file")), "x"));
    QWidget parent;
    const struct {
        std::optional<QString> answer;
        int result;
    } cases[] = {
        {dir.path(), FOLDER_CHOSEN},
        {std::nullopt, FOLDER_CANCELLED},
        {QString(), FOLDER_CANCELLED},
        {dir.filePath(QStringLiteral("missing")), FOLDER_NOT_IN_FILE_SYSTEM},
        {dir.filePath(QStringLiteral("file")), FOLDER_NOT_IN_FILE_SYSTEM},
        {QStringLiteral("relative/folder"), FOLDER_NOT_IN_FILE_SYSTEM},
    };
    for (const auto& c : cases) {
        ScriptedPicker picker({c.answer});
        CFolderDialog dialog(QStringLiteral("Pick one"), QStringLiteral("/start/here"), &parent,
                             BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
        // Pins the combined value of the three flags as the dialog stores it.
        EXPECT_EQ(dialog.m_nFlags, 0x51u);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.answer.value_or(QStringLiteral("(cancel)")).toStdString();
        // The folder path is set only when a folder was chosen, and left empty for cancels and
        // refusals.
        EXPECT_EQ(dialog.GetFolderPath(), c.result == FOLDER_CHOSEN ? dir.path() : QString());
        ASSERT_EQ(picker.Requests().size(), 1u);
        EXPECT_EQ(picker.Requests()[0].kind, FilePickRequest::Folder);
        EXPECT_EQ(picker.Requests()[0].title, QStringLiteral("Pick one"));
        // The title and the start path are passed to the picker unchanged.
        EXPECT_EQ(picker.Requests()[0].initialPath, QStringLiteral("/start/here"));
        EXPECT_EQ(picker.Parents()[0], &parent);
    }
}

}  // namespace
