// The finger operations against the simulated module: what they prompt, how each way out ends, and that the
// sensor is off after every one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operations/Enroll.h"
#include "operations/Match.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "support/SimLink.h"
#include "support/SimModuleQueries.h"
#include "support/TestSupport.h"

namespace {

// Keeps every prompt; a test may act on one (lay a finger, ask to stop) and make Captured fail.
class RecordingSink : public OperationSink {
public:
    // Records first and then calls onPrompt, so a test can act at the moment a given prompt
    // appears.
    void Prompt(const std::string& text) override {
        prompts.push_back(text);
        if (onPrompt) {
            onPrompt(text);
        }
    }
    // Counts each call and returns capturedResult. A nonzero value ends an enrollment as Refused
    // with that result, as in the ERR_MEMORY case.
    int Captured() override {
        ++captures;
        return capturedResult;
    }

    std::vector<std::string> prompts;
    std::function<void(const std::string&)> onPrompt;
    int capturedResult = 0;
    int captures = 0;
};

class FingerOperations : public testing::Test {
protected:
    // Clears the module's command record so Received() sees only this test's commands.
    void SetUp() override {
        ASSERT_TRUE(m_sim.connected);
        m_module.ClearReceivedCommands();
    }
    void TearDown() override {
        EXPECT_FALSE(m_module.IsSensorOn()) << "the sensor is off after every operation";
    }

    // The token reads flag by reference each time it is asked. Setting the flag from onPrompt
    // therefore stops a running operation, and the flag must outlive the token.
    CancelToken StopWhen(const bool& flag) {
        return CancelToken([&flag] { return flag; });
    }

    VirtualTime m_time;
    SimUsbLink m_sim;
    // Bound to members of m_sim, which is declared above and so is built before these references.
    SimModule& m_module = m_sim.module;
    CCommunication& m_link = m_sim.link;
    RecordingSink m_sink;
};

// One capture gives no merge and no count prompts; three give TWO_MORE and ONE_MORE between the
// releases. A merge is sent only when there is more than one capture.
TEST_F(FingerOperations, EnrollPromptsEachCaptureAndMergesThem) {
    struct Case {
        int captures;
        std::vector<std::string> prompts;
    };
    const std::string release = texts::RELEASE;
    const Case cases[] = {
        {1, {texts::ENROLL_PROMPT, release, texts::ENROLL_RELEASE}},
        {3,
         {texts::ENROLL_PROMPT, release, texts::TWO_MORE, release, texts::ONE_MORE, release,
          texts::ENROLL_RELEASE}},
    };
    // Each case lays the finger whose number equals the ID it enrolls (11, then 12). A finger
    // already held under another ID would be refused.
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captures);
        m_sink.prompts.clear();
        m_sink.captures = 0;
        m_module.ClearReceivedCommands();
        m_module.PressFinger(static_cast<uint32_t>(id + 1));
        const EnrollOutcome outcome = Enroll(m_link, ++id, c.captures, m_sink, CancelToken());
        EXPECT_EQ(outcome.kind, OutcomeKind::Succeeded);
        EXPECT_EQ(outcome.text, "Result : Success\r\nTemplate No : " + std::to_string(id));
        EXPECT_EQ(m_sink.prompts, c.prompts);
        EXPECT_EQ(m_sink.captures, c.captures);
        EXPECT_EQ(Received(m_module, CMD_MERGE), c.captures > 1);
        EXPECT_NE(m_module.TemplateState(id), SimSlot::Empty);
    }
}

// The first capture is smeared (second argument true). The BAD_QUALITY prompt then lays a good
// finger 3, and the enrollment continues to ONE_MORE.
TEST_F(FingerOperations, EnrollRetakesABadCaptureIntoTheSameBuffer) {
    m_sink.onPrompt = [this](const std::string& text) {
        if (text == texts::BAD_QUALITY) {
            m_module.PressFinger(3);
        }
    };
    m_module.PressFinger(3, true);
    const EnrollOutcome outcome = Enroll(m_link, 2, 2, m_sink, CancelToken());
    EXPECT_TRUE(outcome.Ok()) << outcome.text;
    ASSERT_GE(m_sink.prompts.size(), 4u);
    EXPECT_EQ(m_sink.prompts[2], texts::BAD_QUALITY);
    EXPECT_EQ(m_sink.prompts[4], texts::ONE_MORE);
}

// Every way an enrollment ends short of storing: its kind, result and text, and the ID left empty.
TEST_F(FingerOperations, EnrollEndsShortOnEveryPath) {
    bool stop = false;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        OutcomeKind kind;
        int result;
        std::string text;
    };
    const Case cases[] = {
        {"ID taken", [this] { ASSERT_TRUE(m_module.EnrollFinger(4, 8)); }, OutcomeKind::Declined, 0,
         texts::TEMPLATE_EXISTS},
        {"stopped while no finger lies there", [&stop] { stop = true; }, OutcomeKind::Stopped, 0,
         texts::ENROLL_CANCELED},
        {"the image of the capture did not come",
         [this] {
             // A finger lies there, but Captured reports ERR_MEMORY.
             m_module.PressFinger(3);
             m_sink.capturedResult = ERR_MEMORY;
         },
         OutcomeKind::Refused, ERR_MEMORY, ""},
        {"the finger is enrolled under another ID",
         [this] {
             // Finger 3 is already held at ID 7, so enrolling it again reports duplicate ID 7.
             ASSERT_TRUE(m_module.EnrollFinger(7, 3));
             m_module.PressFinger(3);
         },
         OutcomeKind::Refused, ERR_DUPLICATION_ID, "Result : Fail\r\nDuplication ID = 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The finger is lifted and IDs 4 and 7 are cleared each time, so no case inherits
        // another's finger or template.
        m_module.LiftFinger();
        ASSERT_TRUE(m_module.ClearTemplate(4));
        ASSERT_TRUE(m_module.ClearTemplate(7));
        stop = false;
        m_sink.capturedResult = 0;
        c.arrange();
        const EnrollOutcome outcome =
            Enroll(m_link, c.kind == OutcomeKind::Declined ? 4 : 5, 3, m_sink, StopWhen(stop));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.result, c.result);
        if (!c.text.empty()) {
            EXPECT_EQ(outcome.text, c.text);
        }
        EXPECT_EQ(outcome.duplicateId, c.result == ERR_DUPLICATION_ID ? 7 : 0);
        // ID 5 stays empty on every path, the declined one included.
        EXPECT_EQ(m_module.TemplateState(5), SimSlot::Empty);
        EXPECT_FALSE(m_module.IsSensorOn());
    }
}

// Continuous identify hands over each finger's outcome, pauses after a capture that gave no template, and
// ends on a stop with the sensor off.
TEST_F(FingerOperations, IdentifyGoesOnFingerAfterFingerUntilStopped) {
    ASSERT_TRUE(m_module.EnrollFinger(5, 3));
    bool stop = false;
    std::vector<MatchOutcome> cycles;
    int fingers = 0;
    // Reacts only to the match prompt. The first three prompts lay finger 3, smeared on the
    // second. The fourth lifts the finger and sets stop, so exactly three cycles reach the
    // callback, which returns true to go on.
    m_sink.onPrompt = [&](const std::string& text) {
        if (text != texts::MATCH_PROMPT) {
            return;
        }
        // A good finger, a smeared one, a good one again; then no more.
        ++fingers;
        if (fingers <= 3) {
            m_module.PressFinger(3, fingers == 2);
        } else {
            m_module.LiftFinger();
            stop = true;
        }
    };
    const uint64_t before = m_time.Elapsed();
    const MatchOutcome end =
        Identify(m_link, true, m_sink, StopWhen(stop), [&cycles](const MatchOutcome& cycle) {
            cycles.push_back(cycle);
            return true;
        });
    EXPECT_EQ(end.kind, OutcomeKind::Stopped);
    EXPECT_EQ(end.text, texts::MATCH_CANCELED);
    ASSERT_EQ(cycles.size(), 3u);
    EXPECT_TRUE(cycles[0].Ok());
    EXPECT_EQ(cycles[0].id, 5);
    // Checks only the start of the text: rfind at position 0 returns 0 exactly when the text
    // begins with it.
    EXPECT_EQ(cycles[0].text.rfind("Result : Success\r\nTemplate No : 5, Learn Result : ", 0), 0u);
    EXPECT_TRUE(cycles[1].retry);
    EXPECT_FALSE(cycles[1].compared);
    EXPECT_EQ(cycles[1].result, ERR_BAD_QUALITY);
    // Virtual time advanced by at least the pause taken after the smeared capture.
    EXPECT_GE(m_time.Elapsed() - before, BAD_CAPTURE_PAUSE_MS);
    EXPECT_TRUE(cycles[2].Ok());
}

// Finger 9 was never enrolled, so it is compared and missed, and the text still carries a match
// time.
TEST_F(FingerOperations, IdentifyOnceReportsTheMatchTimeOfAMiss) {
    m_module.PressFinger(9);
    const MatchOutcome outcome = Identify(m_link, false, m_sink, CancelToken());
    EXPECT_EQ(outcome.kind, OutcomeKind::Refused);
    EXPECT_TRUE(outcome.compared);
    EXPECT_NE(outcome.text.find("\r\nMatch Time : "), std::string::npos) << outcome.text;
}

TEST_F(FingerOperations, VerifyChecksTheIdFirst) {
    // The empty ID is declined before any prompt. The sink's prompts stay empty, which shows no
    // capture was asked for.
    const MatchOutcome empty = Verify(m_link, 6, m_sink, CancelToken());
    EXPECT_EQ(empty.kind, OutcomeKind::Declined);
    EXPECT_EQ(empty.text, texts::TEMPLATE_EMPTY);
    EXPECT_TRUE(m_sink.prompts.empty());

    ASSERT_TRUE(m_module.EnrollFinger(6, 3));
    m_module.PressFinger(3);
    const MatchOutcome matched = Verify(m_link, 6, m_sink, CancelToken());
    EXPECT_TRUE(matched.Ok()) << matched.text;
    EXPECT_TRUE(matched.compared);
    EXPECT_EQ(m_sink.prompts, (std::vector<std::string>{texts::MATCH_PROMPT, texts::RELEASE}));
}

TEST_F(FingerOperations, PressSaysWhetherAFingerLiesThere) {
    EXPECT_FALSE(IsFingerPressed(m_link).pressed);
    m_module.PressFinger(2);
    const PressOutcome pressed = IsFingerPressed(m_link);
    EXPECT_TRUE(pressed.pressed);
    EXPECT_EQ(pressed.text, "Result : Success\r\nFinger is detected");
}

}  // namespace
