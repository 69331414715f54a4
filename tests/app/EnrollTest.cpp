/*
 * Drives the Enroll button against the simulated module: PressFinger and LiftFinger script what
 * the sensor sees, and ResultLog records each text the dialog shows. The tests check those
 * prompts, the buffer index of each CMD_GENERATE, the merge count, the ID stored and the state
 * left behind. ExpectIdleAgain is the shared end check: the sensor switched off and the main
 * buttons enabled again. The last test runs the same workflow through the port list's Simulator,
 * whose presses are timed by the simulator itself.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include "app/SimulatorPort.h"
#include "sim/SimTemplate.h"
#include "tests/app/ImageTestSupport.h"
#include "tests/app/ModuleFixture.h"

using namespace fingertest;

namespace {

class Enroll : public ModuleFixture {
protected:
    void Run(int id) {
        SetText(IDC_USER_ID, QString::number(id));
        Click(IDC_ENROLL);
    }

    void ExpectIdleAgain() {
        EXPECT_FALSE(m_module.IsSensorOn());
        // The first word of the last CMD_SWITCH_SENSOR must be 0, the switch-off.
        EXPECT_EQ(FirstWords(m_module, CMD_SWITCH_SENSOR).back(), 0) << "the sensor is switched off";
        for (int id : {IDC_ENROLL, IDC_ENROLL_FROM_IMAGE, IDC_VERIFY, IDC_STOP, IDC_DISCONNECT}) {
            EXPECT_TRUE(m_dlg->IsControlEnabled(id)) << id;
        }
    }

    // The template stored under the ID matches live captures of the finger and not those of another.
    void ExpectStoredFinger(int id, uint32_t finger, uint32_t other) {
        SimTemplate stored;
        ASSERT_TRUE(m_module.GetTemplate(id, stored));
        SimTemplate live;
        ASSERT_TRUE(ExtractTemplate(Capture(finger, 500), live));
        EXPECT_GE(MatchScore(stored, live), MatchThreshold(m_module.Params().securityLevel));
        ASSERT_TRUE(ExtractTemplate(Capture(other, 500), live));
        EXPECT_LT(MatchScore(stored, live), MatchThreshold(1));
    }
};

// These are the texts shown for three clean captures, in order, before the final result. The log
// holds that result with a plain line feed, while m_strResult uses CR LF.
const QString kSuccessPrompts[] = {
    QStringLiteral("Input your finger"), QStringLiteral("Release your finger"),
    QStringLiteral("Two More"),          QStringLiteral("Release your finger"),
    QStringLiteral("One More"),          QStringLiteral("Release your finger"),
    QStringLiteral("Release Finger"),
};

TEST_F(Enroll, ThreeGoodCaptures) {
    ConnectSerial();
    ResultLog log(*m_dlg);
    // A single PressFinger call serves all three captures in this test.
    m_module.PressFinger(3);
    Run(7);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 7"));
    std::vector<QString> expected(std::begin(kSuccessPrompts), std::end(kSuccessPrompts));
    expected.push_back(QStringLiteral("Result : Success\nTemplate No : 7"));
    EXPECT_EQ(log.Texts(), expected);
    EXPECT_EQ(FirstWords(m_module, CMD_GENERATE), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(Received(m_module, CMD_MERGE).size(), 1u);
    // The third data byte of the merge packet is the template count.
    EXPECT_EQ(Received(m_module, CMD_MERGE)[0][PKT_DATA + 2], 3) << "three templates";
    EXPECT_EQ(FirstWords(m_module, CMD_STORE_TEMPLATE), std::vector<int>{7});
    // The status check is made on ID 7 before any capture.
    EXPECT_EQ(FirstWords(m_module, CMD_GET_STATUS), std::vector<int>{7});
    EXPECT_TRUE(Received(m_module, CMD_UP_IMAGE).empty()) << "Show Image is not ticked";
    ExpectStoredFinger(7, 3, 4);
    ExpectIdleAgain();
}

// A smeared capture is taken again into the same RAM buffer.
TEST_F(Enroll, BadQualityCaptureIsRetried) {
    ConnectSerial();
    ResultLog log(*m_dlg);
    // The first press is smeared. When the retry prompt appears, the log handler presses a clean
    // capture of the same finger.
    log.onText = [this](const QString& text) {
        if (text == QStringLiteral("Bad Quality. Try Again!")) {
            m_module.PressFinger(3);
        }
    };
    m_module.PressFinger(3, true);
    Run(2);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 2"));
    // The retry reuses buffer 0, so the four generates go to buffers 0, 0, 1 and 2.
    EXPECT_EQ(FirstWords(m_module, CMD_GENERATE), (std::vector<int>{0, 0, 1, 2}));
    const std::vector<QString>& texts = log.Texts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[2], QStringLiteral("Bad Quality. Try Again!"));
    EXPECT_EQ(texts[3], QStringLiteral("Release your finger"));
    EXPECT_EQ(texts[4], QStringLiteral("Two More"));
    ExpectStoredFinger(2, 3, 5);
    ExpectIdleAgain();
}

TEST_F(Enroll, IdThatHoldsATemplateIsRefused) {
    ConnectSerial();
    ASSERT_TRUE(m_module.EnrollFinger(1, 8));
    m_module.PressFinger(3);
    Run(1);
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Template is already exist"));
    // The ID is refused right after the status check. The only other command is the sensor switch,
    // which ExpectIdleAgain shows ends off.
    EXPECT_EQ(m_module.ReceivedCommands(), (std::vector<uint16_t>{CMD_GET_STATUS, CMD_SWITCH_SENSOR}));
    ExpectIdleAgain();
}

TEST_F(Enroll, StopWhileWaitingForAFinger) {
    ConnectSerial();
    // No finger is pressed, so the enrollment keeps waiting. The timer fires 100 ms in, while
    // Enroll and Disconnect are disabled and Stop is the way out.
    QTimer::singleShot(100, m_dlg.get(), [this] {
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_ENROLL));
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_STOP));
        Click(IDC_STOP);
    });
    Run(3);
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Operation canceled"));
    EXPECT_TRUE(Received(m_module, CMD_GENERATE).empty());
    EXPECT_EQ(m_module.TemplateState(3), SimSlot::Empty);
    ExpectIdleAgain();
}

// Esc in the middle of an enrollment ends it as Stop does, and then the window closes.
TEST_F(Enroll, EscWhileWaitingForAFingerStopsAndThenCloses) {
    ConnectSerial();
    // A result other than Rejected is set first, so the final check shows that Esc closed the
    // window.
    m_dlg->setResult(42);
    QTimer::singleShot(100, m_dlg.get(), [this] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key directly to the dialog while Enroll is still waiting for a
        // finger.
        QCoreApplication::sendEvent(m_dlg.get(), &escape);
    });
    Run(3);
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Operation canceled"));
    EXPECT_TRUE(Received(m_module, CMD_GENERATE).empty());
    EXPECT_EQ(m_module.TemplateState(3), SimSlot::Empty);
    EXPECT_FALSE(m_module.IsSensorOn());
    EXPECT_EQ(FirstWords(m_module, CMD_SWITCH_SENSOR).back(), 0) << "the sensor is switched off";
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected) << "the window closed once the enrollment ended";
}

TEST_F(Enroll, FingerEnrolledUnderAnotherIdIsADuplicate) {
    ConnectSerial();
    // Finger 3 already sits under ID 5, so enrolling it as 6 must fail.
    ASSERT_TRUE(m_module.EnrollFinger(5, 3));
    m_module.PressFinger(3);
    Run(6);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Fail\r\nDuplication ID = 5"));
    EXPECT_EQ(m_module.TemplateState(6), SimSlot::Empty);
    ExpectIdleAgain();
}

TEST_F(Enroll, IdOutOfRangeIsRefusedBeforeAnythingIsSent) {
    ConnectSerial();
    // 501 is one past the 1~500 range named in the box, and the check comes before even the status
    // command.
    Run(501);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please input correct user id(1~500)"});
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
}

// With Show Image ticked every accepted capture is uploaded as a Full image, whatever the Image Type list
// says, and shown; the image is not marked as loaded.
TEST_F(Enroll, ShowImageShowsEachCapture) {
    ConnectSerial();
    ResultLog log(*m_dlg);
    m_dlg->m_chkShowImage->setChecked(true);
    // This selects index 1 of the Image Type list, yet each upload must still ask for type 0,
    // Full.
    List(IDC_IMAGE_TYPE)->setCurrentIndex(1);
    m_module.PressFinger(9);
    Run(4);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 4"));
    // One upload per capture, three in all.
    EXPECT_EQ(FirstWords(m_module, CMD_UP_IMAGE).size(), 3u);
    for (const SimPacket& packet : Received(m_module, CMD_UP_IMAGE)) {
        EXPECT_EQ(packet[PKT_DATA], 0) << "Full";
    }
    EXPECT_EQ(log.Prompts(), (std::vector<QString>{
                                 QStringLiteral("Input your finger"),
                                 QStringLiteral("Release your finger"),
                                 QStringLiteral("Uploading image..."),
                                 QStringLiteral("Uploading image is successed."),
                                 QStringLiteral("Two More"),
                                 QStringLiteral("Release your finger"),
                                 QStringLiteral("Uploading image..."),
                                 QStringLiteral("Uploading image is successed."),
                                 QStringLiteral("One More"),
                                 QStringLiteral("Release your finger"),
                                 QStringLiteral("Uploading image..."),
                                 QStringLiteral("Uploading image is successed."),
                                 QStringLiteral("Release Finger"),
                                 QStringLiteral("Result : Success\nTemplate No : 4"),
                             }));
    EXPECT_EQ(g_imageWidth, 242);
    // The shown pixels are those of the third capture, the last one uploaded.
    EXPECT_EQ(CurrentPixels(), m_module.CurrentImage().pixels) << "the last capture";
    EXPECT_EQ(m_dlg->m_wndFinger->ImageWidth(), 242);
    EXPECT_EQ(m_dlg->m_bImageLoaded, 0);
    ExpectIdleAgain();
}

// The port list's Simulator presses a finger a moment after the sensor goes on, lifts it once captured and
// presses it again: Enroll can be tried by hand.
TEST_F(Enroll, ByHandWithTheBuiltInSimulator) {
    // This port's module is reached through SimulatorPort::Instance(), not m_module. Its device ID
    // is set to 1 to match the destination ID typed below, and every slot is cleared before the
    // run.
    SimModule& module = SimulatorPort::Instance().Module();
    module.SetParam(PARAM_DEVICE_ID, 1);
    for (int id = 1; id <= SIM_CAPACITY; ++id) {
        module.ClearTemplate(id);
    }
    QComboBox* ports = List(IDC_COM_PORT);
    ports->setCurrentIndex(ports->findText(QStringLiteral("Simulator")));
    SetText(IDC_DST_DEVICE_ID, QStringLiteral("1"));
    Click(IDC_CONNECT);
    ASSERT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
    ResultLog log(*m_dlg);
    const uint32_t capturesBefore = module.CaptureCount();
    const uint64_t start = m_time.Elapsed();
    LetTimePass(50);
    Run(12);
    EXPECT_EQ(m_dlg->m_strResult, QStringLiteral("Result : Success\r\nTemplate No : 12"));
    EXPECT_EQ(log.Texts().back(), QStringLiteral("Result : Success\nTemplate No : 12"));
    EXPECT_EQ(module.CaptureCount() - capturesBefore, 3u);
    // Three captures, with each press 700 ms after the previous capture, take at least 2100 ms.
    EXPECT_GE(m_time.Elapsed() - start, 3 * 700u) << "three presses, each 700 ms after the last capture";
    EXPECT_EQ(module.TemplateState(12), SimSlot::Valid);
}

}  // namespace
