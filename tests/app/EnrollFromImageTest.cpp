/*
 * Drives the dialog's Enroll From Image button against the simulated module that ModuleFixture
 * provides, with a ScriptedPicker answering each file request from a list, where std::nullopt
 * stands for a cancelled picker. FingerFiles writes BMP captures into a temporary folder, and Run
 * fills in the ID and the image count and then clicks. Each test checks the result text, the exact
 * list of commands the module received, the message boxes and the picker's recorded requests. The
 * tests show that the workflow picks every file and checks its size before any image is sent,
 * after a single status check on the ID.
 */
#include <QComboBox>
#include <QTimer>

#include "sim/SimTemplate.h"
#include "tests/app/ImageTestSupport.h"
#include "tests/app/ModuleFixture.h"
#include "transport/Serial.h"

using namespace fingertest;

namespace {

class EnrollFromImage : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // A folder that could not be created would make every WriteBmp below fail, so the test
        // stops here.
        ASSERT_TRUE(m_folder.isValid());
    }

    // BMP files of captures of the finger, one per image.
    std::vector<std::optional<QString>> FingerFiles(uint32_t finger, int count) {
        std::vector<std::optional<QString>> paths;
        for (int i = 0; i < count; ++i) {
            // The second argument of Capture differs per image (200, 201, ...), which gives
            // distinct captures of one finger. Capture is deterministic, so a test can rebuild the
            // same pixels later and compare them with what the module received.
            paths.push_back(WriteBmp(m_folder, QStringLiteral("finger%1-%2.bmp").arg(finger).arg(i),
                                     Capture(finger, 200 + i)));
        }
        return paths;
    }

    void Run(int id, int count) {
        SetText(IDC_USER_ID, QString::number(id));
        // The count list is zero-based: index 0 means one image, so a count of 3 selects index 2.
        // NoCountSelected uses -1 for an empty selection.
        List(IDC_ENROLL_COUNT)->setCurrentIndex(count - 1);
        Click(IDC_ENROLL_FROM_IMAGE);
    }

    // The template stored under the ID matches live captures of the finger and not those of another.
    void ExpectStoredFinger(int id, uint32_t finger, uint32_t other) {
        SimTemplate stored;
        ASSERT_TRUE(m_module.GetTemplate(id, stored));
        SimTemplate live;
        // Capture 600 is none of those written by FingerFiles, so the stored template is matched
        // against a fresh capture, not a copy of an enrolled one.
        ASSERT_TRUE(ExtractTemplate(Capture(finger, 600), live));
        EXPECT_GE(MatchScore(stored, live), MatchThreshold(m_module.Params().securityLevel));
        ASSERT_TRUE(ExtractTemplate(Capture(other, 600), live));
        // The other finger is held to MatchThreshold(1), not to the module's own security level.
        EXPECT_LT(MatchScore(stored, live), MatchThreshold(1));
    }

    QTemporaryDir m_folder;
};

TEST_F(EnrollFromImage, OneImageIsStoredWithoutMerge) {
    ConnectSerial();
    ScriptedPicker picker(FingerFiles(3, 1));
    Run(2, 1);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 2"));
    // GET_STATUS first checks that the ID is free. With one image there is no CMD_MERGE, and the
    // single generated template is stored directly.
    EXPECT_EQ(m_module.ReceivedCommands(),
              (std::vector<uint16_t>{CMD_GET_STATUS, CMD_DOWN_IMAGE, CMD_GENERATE, CMD_STORE_TEMPLATE}));
    EXPECT_EQ(m_module.LastDownloadedImage().pixels, Capture(3, 200).pixels);
    ASSERT_EQ(picker.Requests().size(), 1u);
    // Both the initial name and the filter are the values the dialog passes to the picker.
    EXPECT_EQ(picker.Requests()[0].initialPath, QStringLiteral("Finger.bmp"));
    EXPECT_EQ(picker.Requests()[0].filter, QStringLiteral("BMP File(*.bmp);;All File(*.*)"));
    ExpectStoredFinger(2, 3, 4);
    EXPECT_FALSE(m_module.IsSensorOn());
}

TEST_F(EnrollFromImage, ThreeImagesAreMerged) {
    ConnectSerial();
    ResultLog log(*m_dlg);
    ScriptedPicker picker(FingerFiles(6, 3));
    Run(9, 3);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 9"));
    EXPECT_EQ(
        m_module.ReceivedCommands(),
        (std::vector<uint16_t>{CMD_GET_STATUS, CMD_DOWN_IMAGE, CMD_GENERATE, CMD_DOWN_IMAGE, CMD_GENERATE,
                               CMD_DOWN_IMAGE, CMD_GENERATE, CMD_MERGE, CMD_STORE_TEMPLATE}));
    // Each image's template goes into its own buffer: 0, 1 and 2, in the order the files were
    // picked.
    EXPECT_EQ(FirstWords(m_module, CMD_GENERATE), (std::vector<int>{0, 1, 2}));
    // The third data byte of the merge packet carries the number of templates to merge, here 3.
    EXPECT_EQ(Received(m_module, CMD_MERGE).at(0)[PKT_DATA + 2], 3);
    EXPECT_EQ(picker.Requests().size(), 3u);
    // The progress text shown during a download reaches its 100% step.
    EXPECT_TRUE(log.Showed(QStringLiteral("Downloading image...\n100%...")));
    ExpectStoredFinger(9, 6, 7);
}

TEST_F(EnrollFromImage, ImageOfAnotherSizeEndsBeforeAnythingIsSent) {
    ConnectSerial();
    m_dlg->m_strResult = QStringLiteral("before");
    // UpdateData(false) copies m_strResult into the result control, so a control still reading
    // "before" later proves the workflow wrote no result.
    m_dlg->UpdateData(false);
    ScriptedPicker picker(
        {FingerFiles(3, 1)[0], WriteBmp(m_folder, QStringLiteral("odd.bmp"), Picture(200, 258))});
    Run(2, 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Image size is not correct!"});
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_GET_STATUS});
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("before"));
}

TEST_F(EnrollFromImage, AcceptedSizesPairFreely) {
    ConnectSerial();
    // A width of 192 with a height of 266 is accepted, although 266 also goes with a width of 242
    // elsewhere: each dimension is judged on its own.
    ScriptedPicker picker({WriteBmp(m_folder, QStringLiteral("tall.bmp"), Picture(192, 266))});
    Run(2, 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(m_module.LastDownloadedImage().width, 192);
    EXPECT_EQ(m_module.LastDownloadedImage().height, 266);
}

TEST_F(EnrollFromImage, CancelledSecondPickerEndsSilently) {
    ConnectSerial();
    m_dlg->m_strResult = QStringLiteral("before");
    m_dlg->UpdateData(false);
    // Three images are asked for but the second picker is cancelled, so picking stops there, with
    // no box and no command beyond the status check.
    ScriptedPicker picker({FingerFiles(3, 1)[0], std::nullopt});
    Run(2, 3);
    EXPECT_EQ(picker.Requests().size(), 2u);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_GET_STATUS});
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("before"));
}

// A template that cannot be made ends the workflow at once: no retry, no further image.
TEST_F(EnrollFromImage, ImageWithoutRidgesEndsAsBadQuality) {
    ConnectSerial();
    SimImage flat = Picture(242, 266);
    // Setting every pixel to 128 leaves no ridges, so CMD_GENERATE fails on the first image.
    std::fill(flat.pixels.begin(), flat.pixels.end(), uint8_t{128});
    ScriptedPicker picker({WriteBmp(m_folder, QStringLiteral("flat.bmp"), flat), FingerFiles(3, 1)[0]});
    Run(2, 2);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Bad Quality Image"));
    EXPECT_EQ(m_module.ReceivedCommands(),
              (std::vector<uint16_t>{CMD_GET_STATUS, CMD_DOWN_IMAGE, CMD_GENERATE}));
    EXPECT_EQ(m_module.TemplateState(2), SimSlot::Empty);
}

TEST_F(EnrollFromImage, NoCountSelected) {
    ConnectSerial();
    // Index -1 clears the selection. The count is checked before the status command and before any
    // picker opens.
    List(IDC_ENROLL_COUNT)->setCurrentIndex(-1);
    ScriptedPicker picker(FingerFiles(3, 1));
    SetText(IDC_USER_ID, QStringLiteral("2"));
    Click(IDC_ENROLL_FROM_IMAGE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please select enroll count!"});
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
    EXPECT_TRUE(picker.Requests().empty());
}

TEST_F(EnrollFromImage, IdThatHoldsATemplateAsksForNoFile) {
    ConnectSerial();
    ASSERT_TRUE(m_module.EnrollFinger(2, 8));
    // The picker is given no answers, and the test checks that it is never asked.
    ScriptedPicker picker(std::vector<std::optional<QString>>{});
    Run(2, 1);
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Template is already exist"));
    EXPECT_TRUE(picker.Requests().empty());
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_GET_STATUS});
}

TEST_F(EnrollFromImage, DuplicateFingerNamesTheIdThatHoldsIt) {
    // Over the USB link, the duplicate check reports the ID that already holds finger 3, and the
    // requested slot stays empty.
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(11, 3));
    ScriptedPicker picker(FingerFiles(3, 2));
    Run(12, 2);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Fail\r\nDuplication ID = 11"));
    EXPECT_EQ(m_module.TemplateState(12), SimSlot::Empty);
}

// The buttons stay enabled while the images move and the progress display lets events through, yet no
// other command starts until the transfer has ended: they all share the one packet buffer.
TEST_F(EnrollFromImage, NoOtherCommandStartsDuringTheTransfer) {
    ConnectSerial();
    ScriptedPicker picker(FingerFiles(4, 2));
    QString shownWhenClicked;
    bool clicked = false;
    // onPick runs as the picker answers. Only the second answer, when both files are chosen and
    // the transfer is about to begin, schedules the clicks.
    picker.onPick = [&] {
        if (picker.Requests().size() != 2) {
            return;
        }
        // A zero-delay timer defers the clicks to the event loop, which the progress display runs
        // during the download. shownWhenClicked records that the result text was a download
        // message at that moment.
        QTimer::singleShot(0, m_dlg.get(), [&] {
            clicked = true;
            shownWhenClicked = Text(IDC_RESULT);
            EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_GET_USER_COUNT));
            Click(IDC_GET_USER_COUNT);
            Click(IDC_DELETE_ALL);
            // A second Enroll From Image must also be ignored, which the request count checked
            // below confirms.
            Click(IDC_ENROLL_FROM_IMAGE);
        });
    };
    Run(5, 2);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(shownWhenClicked.startsWith(QStringLiteral("Downloading image...\r\n")))
        << shownWhenClicked.toStdString();
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 5"));
    EXPECT_EQ(picker.Requests().size(), 2u) << "Enroll From Image did not start again";
    const std::vector<uint16_t> commands = m_module.ReceivedCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CMD_GET_USER_COUNT), 0);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CMD_DELETE_ID), 0);
    EXPECT_EQ(m_module.TemplateState(5), SimSlot::Valid);

    // Afterwards the buttons act again.
    Click(IDC_GET_USER_COUNT);
    const std::vector<uint16_t> after = m_module.ReceivedCommands();
    // Exactly one GET_USER_COUNT appears in the whole log, so the click made during the transfer
    // was dropped, not carried out later.
    EXPECT_EQ(std::count(after.begin(), after.end(), CMD_GET_USER_COUNT), 1);
}

// Disconnect clicked during the workflow ends it at its next step: an image already on its way is sent
// whole, nothing follows it, and the link closes once the workflow has ended.
TEST_F(EnrollFromImage, DisconnectEndsItAtItsNextStep) {
    // Each case sets the image count and when Disconnect is clicked: at the Nth file pick, or when
    // the log shows the download of the Nth image. The commands list is what the module must have
    // received by the end.
    const struct {
        const char* name;
        int count;
        int clickAtPick;       // 0: not while a file is picked
        int clickDuringImage;  // 0: not while an image is sent
        std::vector<uint16_t> commands;
    } cases[] = {
        {"while the first file is picked", 2, 1, 0, {CMD_GET_STATUS}},
        {"while the only image is sent", 1, 0, 1, {CMD_GET_STATUS, CMD_DOWN_IMAGE}},
        {"while the second image is sent",
         3,
         0,
         2,
         {CMD_GET_STATUS, CMD_DOWN_IMAGE, CMD_GENERATE, CMD_DOWN_IMAGE}},
    };
    ConnectSerial();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::optional<QString>> files = FingerFiles(5, c.count);
        ScriptedPicker picker(files);
        bool clicked = false;
        // The flag limits each case to one click. The port is still open right after the click
        // because the link closes only once the workflow has ended.
        const auto clickDisconnect = [&] {
            if (!clicked) {
                clicked = true;
                Click(IDC_DISCONNECT);
                EXPECT_TRUE(m_dlg->m_link.SerialPort().IsOpen()) << "not while the workflow goes on";
            }
        };
        picker.onPick = [&] {
            // In case 1 the click comes as the first file is picked, so the second file is never
            // asked for.
            if (static_cast<int>(picker.Requests().size()) == c.clickAtPick) {
                clickDisconnect();
            }
        };
        ResultLog log(*m_dlg);
        log.onText = [&](const QString& text) {
            const std::vector<uint16_t> sent = m_module.ReceivedCommands();
            // Case 3 clicks once the download message shows and two CMD_DOWN_IMAGE have arrived,
            // so the second image is already on its way.
            if (c.clickDuringImage > 0 && text.startsWith(QStringLiteral("Downloading image...")) &&
                std::count(sent.begin(), sent.end(), CMD_DOWN_IMAGE) == c.clickDuringImage) {
                clickDisconnect();
            }
        };
        Run(7, c.count);
        ASSERT_TRUE(clicked);

        EXPECT_EQ(m_module.ReceivedCommands(), c.commands);
        // Without a click at a pick, all files are asked for before sending: case 3 expects 3
        // requests, while case 1 expects only 1 of its 2.
        EXPECT_EQ(picker.Requests().size(), static_cast<size_t>(c.clickAtPick > 0 ? c.clickAtPick : c.count))
            << "no file is asked for after the click";
        if (c.clickDuringImage > 0) {
            // For case 3, clickDuringImage 2 gives Capture(5, 201), the second file's pixels.
            EXPECT_EQ(m_module.LastDownloadedImage().pixels, Capture(5, 200 + c.clickDuringImage - 1).pixels)
                << "the image on its way arrived whole";
        }
        EXPECT_EQ(m_module.TemplateState(7), SimSlot::Empty);
        EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_CONNECT));
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_ENROLL_FROM_IMAGE));
        EXPECT_EQ(Text(IDC_RESULT), QString());
        EXPECT_TRUE(BoxTexts().empty());
        // Reconnects so that the next case starts from a live link.
        ConnectAndCheck();
    }
}

// A live image saved as BMP and sent back enrolls the finger it shows.
TEST_F(EnrollFromImage, SavedLiveImageEnrollsTheLiveFinger) {
    ConnectSerial();
    m_module.PressFinger(12);
    // Uploading the live image fills the dialog's current image, which Save Image then writes to
    // live.bmp.
    Click(IDC_UP_IMAGE);
    m_module.LiftFinger();
    ASSERT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
    const QString path = m_folder.filePath(QStringLiteral("live.bmp"));
    {
        ScriptedPicker save({path});
        Click(IDC_SAVE_IMAGE);
    }
    ScriptedPicker picker({path});
    Run(20, 1);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 20"));
    // The enrolled template must match finger 12 and not finger 13.
    ExpectStoredFinger(20, 12, 13);
}

}  // namespace
