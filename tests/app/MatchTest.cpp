// The matching workflows against the simulated module.
#include <QCheckBox>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

#include "app/workflows/ImageBuffer.h"
#include "protocol/Bytes.h"
#include "protocol/Packet.h"
#include "protocol/ResultText.h"
#include "tests/app/ModuleFixture.h"

namespace {

// Turns a result code into the text the window shows, so result boxes can be compared with it.
QString ResultOf(int result) {
    return QString::fromStdString(GetResultText(result));
}

// The success text of a match, with any match time.
QString SuccessPattern(int id) {
    // \d+ accepts any learn result and match time, so timing never decides a test;
    // SuccessPattern(5) matches "Result : Success\r\nTemplate No : 5, Learn Result : 0\r\nMatch
    // Time : 12ms".
    return QStringLiteral("Result : Success\r\nTemplate No : %1, Learn Result : \\d+\r\nMatch Time : \\d+ms")
        .arg(id);
}

bool Matches(const QString& text, const QString& pattern) {
    // \A and \z anchor the whole text, so any trailing prompt fails the match unless the pattern
    // includes it.
    return QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z")).match(text).hasMatch();
}

class Matching : public ModuleFixture {
protected:
    struct Finger {
        uint32_t id;
        // A smeared finger is passed to PressFinger as its second argument; the bad-capture test
        // uses it to get ERR_BAD_QUALITY.
        bool smeared = false;
    };
    struct Prompt {
        QString text;  // the whole result text when the window asked for the finger
        uint64_t at;   // on the virtual clock
    };

    // Plays fingers while a workflow waits: each prompt for a finger is recorded and answered with the
    // next finger, each capture lifts it again, and the prompt after the last finger clicks Stop. Before
    // answering prompt n, onPrompt(n) runs. Everything happens in the workflow's own pumps, so the order
    // of the steps never depends on timing.
    void PlayFingers(std::vector<Finger> fingers, std::function<void(size_t)> onPrompt = {}) {
        m_fingers = std::move(fingers);
        m_onPrompt = std::move(onPrompt);
        m_pressed = 0;
        // Captures are counted from here on, so presses made before PlayFingers do not disturb the
        // comparison with m_pressed.
        m_captureBase = m_module.CaptureCount();
        QObject::connect(&m_player, &QTimer::timeout, [this] { PlayStep(); });
        // A zero-interval timer fires whenever the workflow's loop processes events, which is
        // where each step of the play happens.
        m_player.start(0);
    }

    void PlayStep() {
        // m_pressed goes up at each press, so captures >= m_pressed means the latest finger has
        // been captured and may be lifted.
        const uint32_t captures = m_module.CaptureCount() - m_captureBase;
        if (m_module.IsFingerOn() && captures >= m_pressed) {
            m_module.LiftFinger();
            // Lift times are kept so a test can measure the pause between a lift and the next
            // prompt.
            m_lifted.push_back(m_time.Elapsed());
        }
        // A prompt counts only when the text ends with the request, no finger is on and every
        // press has been captured; after pressing the first finger m_pressed is 1 and captures 0,
        // so the old prompt text is not counted twice.
        const bool prompting = m_dlg->m_strResult.endsWith(QStringLiteral("Input your finger.")) &&
                               !m_module.IsFingerOn() && captures == m_pressed;
        if (!prompting) {
            return;
        }
        m_prompts.push_back({m_dlg->m_strResult, m_time.Elapsed()});
        if (m_onPrompt) {
            m_onPrompt(m_prompts.size() - 1);
        }
        // With three fingers, prompts 0 to 2 each get a finger and prompt 3 clicks Stop, which
        // makes four prompts.
        if (m_pressed < m_fingers.size()) {
            m_module.PressFinger(m_fingers[m_pressed].id, m_fingers[m_pressed].smeared);
            ++m_pressed;
        } else {
            // The timer stops before the click, so Stop is clicked only once.
            m_player.stop();
            Click(IDC_STOP);
        }
    }

    void ClickWithId(int button, const QString& id) {
        SetText(IDC_USER_ID, id);
        Click(button);
    }

    // The workflow has ended: sensor off, command set and Disconnect back.
    void ExpectEnded() {
        EXPECT_FALSE(m_module.IsSensorOn());
        for (int i = 0; i < kMainCommandSetSize; ++i) {
            EXPECT_TRUE(m_dlg->IsControlEnabled(kMainCommandSet[i])) << kMainCommandSet[i];
        }
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
    }

    void LoadTemplateOf(int id) {
        SimTemplate t{};
        ASSERT_TRUE(m_module.GetTemplate(id, t));
        // The module's stored template goes into the window's template buffer and is marked
        // loaded, as opening a template file would leave it.
        std::copy(t.begin(), t.end(), m_dlg->m_abyTemplate);
        m_dlg->m_bTemplateLoaded = 1;
    }

    // A capture of the finger, brought into the image buffer as an opened image would be.
    void LoadImageOf(uint32_t finger) {
        m_module.PressFinger(finger);
        // The capture uses the window's link directly, not a workflow, so the module's current
        // image becomes this finger's capture.
        ASSERT_EQ(m_dlg->m_link.SwitchSensor(1), 0);
        ASSERT_EQ(m_dlg->m_link.CaptureImage(), 0);
        ASSERT_EQ(m_dlg->m_link.SwitchSensor(0), 0);
        m_module.LiftFinger();
        const SimImage image = m_module.CurrentImage();
        // The image must fit the global buffer before it is copied in.
        ASSERT_LE(image.pixels.size(), static_cast<size_t>(IMAGE_BUFFER_SIZE));
        std::copy(image.pixels.begin(), image.pixels.end(), g_imageBuffer);
        g_imageWidth = image.width;
        g_imageHeight = image.height;
        m_dlg->m_bImageLoaded = 1;
        // Cleared so the tests see only the commands the workflow under test sends.
        m_module.ClearReceivedCommands();
    }

    // The last ID of each Identify the module received.
    std::vector<int> IdentifyRanges() const {
        std::vector<int> lastIds;
        for (const SimPacket& packet : m_module.ReceivedCommandPackets()) {
            if (GetU16(packet.data() + PKT_COMMAND) == CMD_IDENTIFY) {
                // The 16-bit value four bytes into the data field is collected for each Identify;
                // the tests compare it with the FP count in force, 500 or 1000.
                lastIds.push_back(GetU16(packet.data() + PKT_DATA + 4));
            }
        }
        return lastIds;
    }

    QTimer m_player;
    std::vector<Finger> m_fingers;
    std::function<void(size_t)> m_onPrompt;
    size_t m_pressed = 0;
    uint32_t m_captureBase = 0;
    std::vector<Prompt> m_prompts;
    std::vector<uint64_t> m_lifted;  // on the virtual clock
};

TEST_F(Matching, VerifyMatchingAndNotMatching) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(5, 11));
    const struct {
        uint32_t finger;
        QString pattern;
    } cases[] = {{11, SuccessPattern(5)}, {12, ResultOf(ERR_VERIFY)}};
    for (const auto& c : cases) {
        m_module.ClearReceivedCommands();
        // The finger is on before the click, so the capture finds it without a player.
        m_module.PressFinger(c.finger);
        ClickWithId(IDC_VERIFY, QStringLiteral("5"));
        m_module.LiftFinger();
        EXPECT_TRUE(Matches(Text(IDC_RESULT), c.pattern)) << Text(IDC_RESULT).toStdString();
        EXPECT_EQ(m_module.ReceivedCommands(),
                  (std::vector<uint16_t>{CMD_GET_STATUS, CMD_SWITCH_SENSOR, CMD_CAPTURE_IMAGE, CMD_GENERATE,
                                         CMD_VERIFY, CMD_SWITCH_SENSOR}));
        ExpectEnded();
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Matching, VerifyOfAnEmptyId) {
    ConnectUsb();
    ClickWithId(IDC_VERIFY, QStringLiteral("9"));
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Template is empty"));
    // An empty slot ends the run after the sensor is switched, with no capture.
    EXPECT_EQ(m_module.ReceivedCommands(), (std::vector<uint16_t>{CMD_GET_STATUS, CMD_SWITCH_SENSOR}));
    const std::vector<SimPacket> packets = m_module.ReceivedCommandPackets();
    // The data word of the last Switch Sensor must be 0.
    EXPECT_EQ(GetU16(packets.back().data() + PKT_DATA), 0) << "the sensor is switched off";
    ExpectEnded();
}

TEST_F(Matching, VerifyStoppedWhileWaiting) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(5, 11));
    // An empty finger list makes the very first prompt click Stop.
    PlayFingers({});
    ClickWithId(IDC_VERIFY, QStringLiteral("5"));
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Operation Canceled"));
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].text, QStringLiteral("Input your finger."));
    EXPECT_EQ(m_module.ReceivedCommands().back(), CMD_SWITCH_SENSOR);
    ExpectEnded();
}

TEST_F(Matching, VerifyWithShowImageShowsTheCaptureButLoadsNoImage) {
    ConnectSerial();
    ASSERT_TRUE(m_module.EnrollFinger(5, 11));
    m_dlg->m_chkShowImage->setChecked(true);
    m_module.PressFinger(11);
    ClickWithId(IDC_VERIFY, QStringLiteral("5"));
    EXPECT_TRUE(Matches(Text(IDC_RESULT), SuccessPattern(5))) << Text(IDC_RESULT).toStdString();
    const SimImage image = m_module.CurrentImage();
    ASSERT_EQ(g_imageWidth, image.width);
    ASSERT_EQ(g_imageHeight, image.height);
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), g_imageBuffer));
    EXPECT_EQ(m_dlg->m_wndFinger->ImageWidth(), image.width);
    const std::vector<uint16_t> commands = m_module.ReceivedCommands();
    // With Show Image checked, the capture is uploaded and shown in the finger view.
    EXPECT_NE(std::find(commands.begin(), commands.end(), CMD_UP_IMAGE), commands.end());
    ExpectEnded();

    // A shown capture does not count as a loaded image, so Identify Image is refused afterwards
    // and sends nothing.
    EXPECT_EQ(m_dlg->m_bImageLoaded, 0);
    m_module.ClearReceivedCommands();
    Click(IDC_IDENTIFY_IMAGE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please open image file to verify!"});
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
}

TEST_F(Matching, IdentifyOverSeveralFingersThenStop) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(1, 21));
    ASSERT_TRUE(m_module.EnrollFinger(2, 22));
    // Finger 22 matches ID 2, 21 matches ID 1 and 99 matches none; each later prompt begins with
    // the previous result, and the fourth prompt clicks Stop.
    PlayFingers({{22}, {21}, {99}});
    Click(IDC_IDENTIFY);
    ASSERT_EQ(m_prompts.size(), 4u);
    const QString prompt = QStringLiteral("\r\nInput your finger.");
    EXPECT_EQ(m_prompts[0].text, QStringLiteral("Input your finger."));
    EXPECT_TRUE(Matches(m_prompts[1].text, SuccessPattern(2) + prompt)) << m_prompts[1].text.toStdString();
    EXPECT_TRUE(Matches(m_prompts[2].text, SuccessPattern(1) + prompt)) << m_prompts[2].text.toStdString();
    EXPECT_TRUE(Matches(m_prompts[3].text,
                        ResultOf(ERR_IDENTIFY) + QStringLiteral("\r\nMatch Time : \\d+ms") + prompt))
        << m_prompts[3].text.toStdString();
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Operation Canceled"));
    // Three fingers give three identifies, each ending at 500, the default FP count.
    EXPECT_EQ(IdentifyRanges(), (std::vector<int>{500, 500, 500}));
    EXPECT_EQ(m_module.ReceivedCommands().front(), CMD_SWITCH_SENSOR);
    EXPECT_EQ(m_module.ReceivedCommands().back(), CMD_SWITCH_SENSOR);
    ExpectEnded();
}

TEST_F(Matching, IdentifyFollowsTheFpCountChangedDuringTheRun) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(1, 24));
    ASSERT_TRUE(m_module.EnrollFinger(700, 23));
    // Before prompt 1's finger is pressed the FP count goes from 500 to 1000, so the first press
    // of finger 23, enrolled as ID 700, is outside the range and the second is found.
    PlayFingers({{23}, {23}}, [this](size_t prompt) {
        if (prompt == 1) {
            List(IDC_FP_COUNT)->setCurrentIndex(1);
        }
    });
    Click(IDC_IDENTIFY);
    ASSERT_EQ(m_prompts.size(), 3u);
    EXPECT_TRUE(m_prompts[1].text.startsWith(ResultOf(ERR_IDENTIFY) + QStringLiteral("\r\n")));
    EXPECT_TRUE(Matches(m_prompts[2].text, SuccessPattern(700) + QStringLiteral("\r\nInput your finger.")));
    EXPECT_EQ(IdentifyRanges(), (std::vector<int>{500, 1000}));
    ExpectEnded();
}

TEST_F(Matching, IdentifyPausesAfterABadCaptureAndGoesOn) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(1, 21));
    // The smeared first press is a bad capture: no identify follows it, and the next prompt comes
    // only after the pause.
    PlayFingers({{21, true}, {21}});
    Click(IDC_IDENTIFY);
    ASSERT_EQ(m_prompts.size(), 3u);
    ASSERT_FALSE(m_lifted.empty());
    EXPECT_EQ(m_prompts[1].text, ResultOf(ERR_BAD_QUALITY) + QStringLiteral("\r\nInput your finger."));
    // m_lifted[0] is the lift after the smeared capture, since it was the first finger.
    EXPECT_GE(m_prompts[1].at - m_lifted[0], 1000u) << "the pause after the bad capture";
    EXPECT_TRUE(Matches(m_prompts[2].text, SuccessPattern(1) + QStringLiteral("\r\nInput your finger.")));
    EXPECT_EQ(IdentifyRanges().size(), 1u) << "no identify after the bad capture";
    ExpectEnded();
}

TEST_F(Matching, IdentifyEndsWhenTheLinkFails) {
    // The loop ends when the upload of a shown capture or the template generation fails to exchange.
    const struct {
        bool showImage;
        const char* hangUpAt;
    } cases[] = {{true, "Uploading image..."}, {false, "Release your finger"}};
    for (const auto& c : cases) {
        // Each case has its own module and serial endpoint instead of the fixture's, so a hang-up
        // cannot reach the other case.
        SimModule module;
        SimSerialEndpoint endpoint(module);
        ASSERT_EQ(endpoint.Start(), 0);
        // The alias sends connections made under kPortName to this endpoint's device path.
        m_dlg->m_link.SetPortAlias(kPortName, endpoint.DevicePath());
        List(IDC_COM_PORT)->setEditText(QString::fromLatin1(kPortName));
        SetText(IDC_DST_DEVICE_ID, QStringLiteral("1"));
        Click(IDC_CONNECT);
        ASSERT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
        m_dlg->m_chkShowImage->setChecked(c.showImage);
        module.PressFinger(30);
        QTimer watch;
        // The fault is armed as soon as the window shows the stage's text, so the failure falls
        // within that stage.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (m_dlg->m_strResult == QString::fromLatin1(c.hangUpAt)) {
                endpoint.Faults().HangUpAfter(0);
                watch.stop();
            }
        });
        watch.start(0);
        Click(IDC_IDENTIFY);
        EXPECT_EQ(Text(IDC_RESULT), ResultOf(COMM_FAILED)) << c.hangUpAt;
        for (int i = 0; i < kMainCommandSetSize; ++i) {
            EXPECT_TRUE(m_dlg->IsControlEnabled(kMainCommandSet[i])) << kMainCommandSet[i];
        }
        // Disconnecting ends this case's connection before the next case brings its own endpoint.
        Click(IDC_DISCONNECT);
    }
}

TEST_F(Matching, IdentifyTemplate) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(4, 31));
    // ID 3000 lies outside the default range of 500, so identifying its template finds no match.
    ASSERT_TRUE(m_module.EnrollFinger(3000, 32));
    ASSERT_TRUE(m_module.EnrollFinger(3, 33));
    const struct {
        int templateOf;
        QString pattern;
    } cases[] = {{4, SuccessPattern(4)},
                 {3000, ResultOf(ERR_IDENTIFY) + QStringLiteral("\r\nMatch Time : \\d+ms")}};
    for (const auto& c : cases) {
        LoadTemplateOf(c.templateOf);
        m_module.ClearReceivedCommands();
        // ID 1 passes validation; the FP count, not this ID, sets how far the identify searches.
        ClickWithId(IDC_IDENTIFY_TEMPLATE, QStringLiteral("1"));
        EXPECT_TRUE(Matches(Text(IDC_RESULT), c.pattern)) << Text(IDC_RESULT).toStdString();
        EXPECT_EQ(m_module.ReceivedCommands(), (std::vector<uint16_t>{CMD_DOWN_TEMPLATE, CMD_IDENTIFY}));
        ExpectEnded();
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Matching, IdentifyImage) {
    ConnectSerial();
    ASSERT_TRUE(m_module.EnrollFinger(6, 41));
    LoadImageOf(41);
    bool stopEnabled = true;
    bool disconnectEnabled = true;
    // The single-shot runs inside the workflow's event processing, so it sees Stop and Disconnect
    // as they are mid-run.
    QTimer::singleShot(0, [&] {
        stopEnabled = m_dlg->IsControlEnabled(IDC_STOP);
        disconnectEnabled = m_dlg->IsControlEnabled(IDC_DISCONNECT);
    });
    ClickWithId(IDC_IDENTIFY_IMAGE, QStringLiteral("1"));
    EXPECT_FALSE(stopEnabled);
    EXPECT_FALSE(disconnectEnabled);
    EXPECT_TRUE(Matches(Text(IDC_RESULT), SuccessPattern(6))) << Text(IDC_RESULT).toStdString();
    EXPECT_EQ(m_module.ReceivedCommands(),
              (std::vector<uint16_t>{CMD_DOWN_IMAGE, CMD_GENERATE, CMD_IDENTIFY}));
    // The downloaded image equals the module's capture, so the buffer reached the module
    // unchanged.
    EXPECT_EQ(m_module.LastDownloadedImage().pixels, m_module.CurrentImage().pixels);
    ExpectEnded();
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Matching, RefusedWithoutTemplateOrImageOrWithIdZero) {
    ConnectUsb();
    ClickWithId(IDC_IDENTIFY_TEMPLATE, QStringLiteral("1"));
    ClickWithId(IDC_IDENTIFY_IMAGE, QStringLiteral("1"));
    // With no template or image loaded, the three buttons give the first three boxes in order; the
    // ID-0 clicks below give the last three.
    Click(IDC_VERIFY_WITH_DOWN_TEMPLATE);
    m_dlg->m_bTemplateLoaded = 1;
    m_dlg->m_bImageLoaded = 1;
    // A size the image checks accept, so the clicks below can only be refused for their ID.
    g_imageWidth = 242;
    g_imageHeight = 266;
    ClickWithId(IDC_IDENTIFY_TEMPLATE, QStringLiteral("0"));
    ClickWithId(IDC_IDENTIFY_IMAGE, QStringLiteral("0"));
    ClickWithId(IDC_VERIFY, QStringLiteral("0"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Please open template file to verify!", "Please open image file to verify!",
                              "Please open template file to verify!", "Please input correct user id(1~500)",
                              "Please input correct user id(1~500)", "Please input correct user id(1~500)"}));
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
    EXPECT_EQ(Text(IDC_RESULT), QString());
}

TEST_F(Matching, ImageSizeBeyondTheBufferIsNeverSent) {
    ConnectUsb();
    m_dlg->m_bImageLoaded = 1;
    // 300 by 301 pixels does not fit the image buffer, so the click gets the no-image message and
    // nothing is sent.
    g_imageWidth = 300;
    g_imageHeight = 301;
    ClickWithId(IDC_IDENTIFY_IMAGE, QStringLiteral("1"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please open image file to verify!"});
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
}

TEST_F(Matching, VerifyWithDownTemplate) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(8, 51));
    LoadTemplateOf(8);
    // An invalid ID text shows that this workflow does not read the ID.
    SetText(IDC_USER_ID, QStringLiteral("not an id"));
    const struct {
        uint32_t finger;
        QString text;
    } cases[] = {{51, QStringLiteral("Result : Verify Success")}, {52, ResultOf(ERR_VERIFY)}};
    for (const auto& c : cases) {
        m_module.ClearReceivedCommands();
        m_module.PressFinger(c.finger);
        Click(IDC_VERIFY_WITH_DOWN_TEMPLATE);
        m_module.LiftFinger();
        EXPECT_EQ(Text(IDC_RESULT), c.text);
        EXPECT_EQ(m_module.ReceivedCommands(),
                  (std::vector<uint16_t>{CMD_DOWN_TEMPLATE, CMD_SWITCH_SENSOR, CMD_CAPTURE_IMAGE,
                                         CMD_GENERATE, CMD_MATCH, CMD_SWITCH_SENSOR}));
        SimTemplate live{};
        // The live template from the capture is left in the module's RAM buffer 1.
        EXPECT_TRUE(m_module.GetRamBuffer(1, live)) << "the live template goes to RAM buffer 1";
        ExpectEnded();
    }
    EXPECT_TRUE(BoxTexts().empty()) << "the controls are not read, so the ID is not checked";
}

TEST_F(Matching, VerifyWithDownTemplateStopped) {
    ConnectUsb();
    ASSERT_TRUE(m_module.EnrollFinger(8, 51));
    LoadTemplateOf(8);
    PlayFingers({});
    Click(IDC_VERIFY_WITH_DOWN_TEMPLATE);
    // This workflow's cancel text differs from Verify's "Operation Canceled".
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Operation canceled!"));
    ExpectEnded();
}

TEST_F(Matching, IsPressFinger) {
    ConnectUsb();
    const struct {
        bool finger;
        const char* text;
    } cases[] = {{true, "Result : Success\r\nFinger is detected"},
                 {false, "Result : Success\r\nFinger is not detected"}};
    for (const auto& c : cases) {
        // The finger is pressed or lifted before the click, so the single check sees the chosen
        // state.
        if (c.finger) {
            m_module.PressFinger(60);
        } else {
            m_module.LiftFinger();
        }
        m_module.ClearReceivedCommands();
        Click(IDC_IS_PRESS_FINGER);
        EXPECT_EQ(Text(IDC_RESULT), QString::fromLatin1(c.text));
        EXPECT_EQ(m_module.ReceivedCommands(),
                  (std::vector<uint16_t>{CMD_SWITCH_SENSOR, CMD_IS_PRESS_FINGER, CMD_SWITCH_SENSOR}));
        EXPECT_FALSE(m_module.IsSensorOn());
        // The button is enabled again once the check is over.
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_IS_PRESS_FINGER));
    }
}

}  // namespace
