// The database, device, parameter, note and firmware operations against the simulated module: how each ends
// when the module refuses or the exchange fails, what a summary keeps of a read that broke off, the texts too
// long for the module's fields, and what becomes of the serial link after a new baud rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "operations/Database.h"
#include "operations/Device.h"
#include "operations/Firmware.h"
#include "operations/Note.h"
#include "operations/Params.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/Packet.h"
#include "protocol/ResultText.h"
#include "sim/SimModule.h"
#include "store/FirmwareFile.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"
#include "tests/app/CharacterSet.h"

namespace {

const ModuleParam& Param(uint8_t type) {
    return *ModuleParamOfType(type);
}

FirmwareImage Firmware(uint32_t length) {
    FirmwareImage image;
    image.bytes = std::make_unique<uint8_t[]>(length);
    std::fill_n(image.bytes.get(), length, uint8_t{0x5A});
    image.length = length;
    return image;
}

// Every operation of these files, as its front ends call it.
struct Operation {
    const char* name;
    std::function<Outcome(CCommunication&)> run;
};

std::vector<Operation> EveryOperation() {
    return {
        {"count", [](CCommunication& link) { return CountUsers(link); }},
        {"list", [](CCommunication& link) { return ListEnrolledIds(link); }},
        {"empty ID", [](CCommunication& link) { return FindEmptyId(link); }},
        {"status", [](CCommunication& link) { return IdStatus(link, 3); }},
        {"broken", [](CCommunication& link) { return FindBrokenIds(link); }},
        {"delete", [](CCommunication& link) { return DeleteIds(link, 2, 4); }},
        {"delete all", [](CCommunication& link) { return DeleteAll(link); }},
        {"test", [](CCommunication& link) { return TestConnection(link); }},
        {"info", [](CCommunication& link) { return ReadDeviceInfo(link); }},
        {"summary", [](CCommunication& link) { return ReadModuleSummary(link); }},
        {"SN get", [](CCommunication& link) { return ReadSerialNumber(link); }},
        {"SN set", [](CCommunication& link) { return WriteSerialNumber(link, "SN-1"); }},
        {"standby", [](CCommunication& link) { return EnterStandby(link); }},
        {"adjust",
         [](CCommunication& link) {
             SilentSink silent;
             return AdjustSensor(link, silent);
         }},
        {"IAP", [](CCommunication& link) { return EnterIapMode(link); }},
        {"param get", [](CCommunication& link) { return ReadParam(link, Param(PARAM_SECURITY_LEVEL)); }},
        {"params", [](CCommunication& link) { return ReadAllParams(link); }},
        {"param set",
         [](CCommunication& link) { return WriteParam(link, Param(PARAM_SECURITY_LEVEL), 2, "", true); }},
        {"note get", [](CCommunication& link) { return ReadIdNote(link, 3); }},
        {"note set", [](CCommunication& link) { return WriteIdNote(link, 3, "thumb"); }},
        {"firmware",
         [](CCommunication& link) { return UpgradeFirmware(link, Firmware(100), CancelToken()); }},
    };
}

// A module refusal and a failed exchange end every operation as such, never as a success: the command
// line's exit status follows from it. The connection test says in its own words that the module did not
// answer.
TEST(ModuleOperationsOverUsb, EveryOperationEndsAsTheModuleAnswered) {
    VirtualTime time;
    SimUsbLink sim;
    ASSERT_TRUE(sim.connected);
    SimScsiBackend* drive = sim.Drive();
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(sim.module.EnrollFinger(3, 7));
    CCommunication& link = sim.link;

    for (const Operation& operation : EveryOperation()) {
        SCOPED_TRACE(operation.name);
        drive->SetForcedResult(ERR_INVALID_PARAM);
        const Outcome refused = operation.run(link);
        drive->SetForcedResult(-1);
        EXPECT_EQ(refused.kind, OutcomeKind::Refused);
        EXPECT_EQ(refused.result, ERR_INVALID_PARAM);
        EXPECT_EQ(refused.text, std::string(operation.name) == "test" ? texts::TEST_FAILED
                                                                      : GetResultText(ERR_INVALID_PARAM));

        drive->SetCorruptChecksums(true);
        const Outcome failed = operation.run(link);
        drive->SetCorruptChecksums(false);
        EXPECT_EQ(failed.kind, OutcomeKind::LinkFailed);
        EXPECT_EQ(failed.result, COMM_FAILED);
        EXPECT_FALSE(failed.text.empty());
    }
}

class ModuleOperations : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.connected);
        m_module.ClearReceivedCommands();
    }

    // Pauses between data phases and firmware chunks take no real time; the line's own time-outs stay real.
    VirtualTime m_time;
    SimSerialLink m_sim;
    SimModule& m_module = m_sim.module;
    CCommunication& m_link = m_sim.link;
};

// The command line reports the information and the serial number, once both were read, even when reading
// the parameters after them failed: the summary keeps each part it read before the failure.
TEST_F(ModuleOperations, ASummaryKeepsWhatItReadBeforeAFailure) {
    struct Case {
        const char* name;
        uint32_t brokenPacket;  // of the module's answers, from 1; 0 for none
        bool info;
        bool serialNumber;
    };
    // Information: response and data packet; serial number: the same; then one response per parameter.
    const Case cases[] = {
        {"whole", 0, true, true},
        {"information", 2, false, false},
        {"serial number", 4, true, false},
        {"third parameter", 7, true, true},
    };
    m_module.SetDeviceInfo("Ridge 3.1");
    m_module.SetSerialNumber({'R', '-', '7'});
    ASSERT_TRUE(m_module.SetParam(PARAM_SECURITY_LEVEL, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.brokenPacket != 0) {
            m_sim.endpoint.Faults().CorruptByte(c.brokenPacket);
        }
        const ModuleSummaryOutcome outcome = ReadModuleSummary(m_link);
        EXPECT_EQ(outcome.Ok(), c.brokenPacket == 0);
        EXPECT_EQ(outcome.info.has_value(), c.info);
        EXPECT_EQ(outcome.serialNumber.has_value(), c.serialNumber);
        if (outcome.Ok()) {
            EXPECT_EQ(outcome.text, "Result : Success\r\nInfo : Ridge 3.1");
            EXPECT_EQ(*outcome.serialNumber, "R-7");
            EXPECT_EQ(outcome.params[PARAM_SECURITY_LEVEL], 4u);
            EXPECT_EQ(outcome.params[PARAM_BAUDRATE], 5u);
        } else {
            EXPECT_EQ(outcome.kind, OutcomeKind::LinkFailed);
        }
    }
}

// The front ends refuse a text too long for its field before anything is sent, each in its own way; the
// operations measure it the same way for both, and send none that does not fit.
TEST_F(ModuleOperations, TextsTooLongForTheirFieldAreMeasuredAndNeverSent) {
    const auto repeat = [](const std::string& part, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += part;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::optional<TextTooLong> (*check)(const std::string&);
        std::string narrow;  // in UTF-8, the character set of the test
        const char* text;    // null: it fits
        const char* bytes;
    };
    const Case cases[] = {
        {"SN of 16 letters", SerialNumberTooLong, repeat("a", 16), nullptr, ""},
        {"SN of 17 letters", SerialNumberTooLong, repeat("a", 17), "Please input SN less than 16 letters!",
         ""},
        {"SN of 8 two-byte letters", SerialNumberTooLong, repeat("\xC3\xA9", 8), nullptr, ""},
        {"SN of 9 two-byte letters", SerialNumberTooLong, repeat("\xC3\xA9", 9),
         "Please input SN less than 16 letters!", "(18 bytes; at most 16)"},
        // Bytes that are no text in the character set count one letter each.
        {"SN of 17 stray bytes", SerialNumberTooLong, repeat("\xFF", 17),
         "Please input SN less than 16 letters!", ""},
        {"note of 64 letters", NoteTooLong, repeat("n", 64), nullptr, ""},
        {"note of 63 letters and a two-byte one", NoteTooLong, repeat("n", 63) + "\xC3\xA9",
         "Please input note less than 64 letters!", "(65 bytes; at most 64)"},
    };
    CharacterSet utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Active());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TextTooLong> tooLong = c.check(c.narrow);
        ASSERT_EQ(tooLong.has_value(), c.text != nullptr);
        if (tooLong) {
            EXPECT_EQ(tooLong->text, c.text);
            EXPECT_EQ(tooLong->bytes, c.bytes);
        }
        m_module.ClearReceivedCommands();
        const Outcome written =
            c.check == NoteTooLong ? WriteIdNote(m_link, 9, c.narrow) : WriteSerialNumber(m_link, c.narrow);
        EXPECT_EQ(written.kind, tooLong ? OutcomeKind::Declined : OutcomeKind::Succeeded);
        EXPECT_EQ(m_module.ReceivedCommands().empty(), tooLong.has_value());
    }
    // What was sent comes back whole: no zero ends a field that is full.
    EXPECT_EQ(ReadIdNote(m_link, 9).note, repeat("n", 64));
    EXPECT_EQ(ReadSerialNumber(m_link).serialNumber, repeat("\xC3\xA9", 8));
}

// After a new baud rate over the serial line the link opens its port again at that rate and addresses
// device ID 0; the command line tests the module there, the window does not.
TEST(ModuleOperationsBaudRate, TheLinkFollowsANewRateOnTheSerialLine) {
    struct Case {
        const char* name;
        uint32_t value;
        bool portThere;
        bool confirm;
        uint32_t brokenPacket;  // of the module's answers, from 1; 0 for none
        OutcomeKind kind;
        BaudFollow follow;
        std::vector<uint16_t> commands;
    };
    const Case cases[] = {
        {"confirmed",
         1,
         true,
         true,
         0,
         OutcomeKind::Succeeded,
         BaudFollow::Followed,
         {CMD_SET_PARAM, CMD_TEST_CONNECTION}},
        {"not confirmed", 1, true, false, 0, OutcomeKind::Succeeded, BaudFollow::Followed, {CMD_SET_PARAM}},
        {"port gone", 1, false, true, 0, OutcomeKind::Succeeded, BaudFollow::PortNotOpened, {CMD_SET_PARAM}},
        {"no answer at the new rate",
         1,
         true,
         true,
         2,
         OutcomeKind::Succeeded,
         BaudFollow::NoAnswer,
         {CMD_SET_PARAM, CMD_TEST_CONNECTION}},
        {"refused", 9, true, true, 0, OutcomeKind::Refused, BaudFollow::NotNeeded, {CMD_SET_PARAM}},
    };
    VirtualTime time;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimSerialLink sim;
        ASSERT_TRUE(sim.connected);
        sim.module.ClearReceivedCommands();
        if (c.brokenPacket != 0) {
            sim.endpoint.Faults().CorruptByte(c.brokenPacket);
        }
        const std::string port = c.portThere ? sim.endpoint.DevicePath() : "/dev/whorlix-no-such-port";
        const ParamSetOutcome outcome = WriteParam(sim.link, Param(PARAM_BAUDRATE), c.value, port, c.confirm);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.follow, c.follow);
        EXPECT_EQ(outcome.baud, c.follow == BaudFollow::NotNeeded ? 0u : 9600u);
        EXPECT_EQ(sim.module.ReceivedCommands(), c.commands);
        if (c.follow == BaudFollow::Followed || c.follow == BaudFollow::NoAnswer) {
            EXPECT_EQ(sim.link.TestConnection(), 0) << "the link talks at the new rate";
            EXPECT_EQ(sim.module.ReceivedCommandPackets().back()[PKT_DST_ID], 0);
        }
    }
}

// The link stops a firmware transfer between two chunks when asked; the operation reports that as a stop
// only when its token asked for one, and a refusal as a refusal.
TEST_F(ModuleOperations, AFirmwareTransferEndsStoppedOnlyWhenAStopWasAsked) {
    struct Case {
        const char* name;
        bool stop;
        uint32_t refusedChunk;  // from 1; 0 for none
        OutcomeKind kind;
        std::string text;
    };
    const Case cases[] = {
        {"whole", false, 0, OutcomeKind::Succeeded, "Succcess"},
        {"refused", false, 2, OutcomeKind::Refused, GetResultText(ERR_MEMORY)},
        {"stopped", true, 0, OutcomeKind::Stopped, ""},
    };
    const FirmwareImage image = Firmware(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        volatile std::sig_atomic_t stop = c.stop ? 1 : 0;
        m_link.m_pStop = &stop;
        if (c.refusedChunk != 0) {
            m_module.RefuseFirmwareChunk(c.refusedChunk, ERR_MEMORY);
        }
        const Outcome outcome = UpgradeFirmware(m_link, image, CancelToken([&stop] { return stop != 0; }));
        m_link.m_pStop = nullptr;
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(m_module.FirmwareComplete(), c.kind == OutcomeKind::Succeeded);
    }
}

}  // namespace
