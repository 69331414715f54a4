/*
 * Checks the simulated module at the byte level. It covers the exact frames of its answers, which
 * packets it answers by address, prefix, length and checksum, the range of each parameter, device
 * info and serial number data phases, ID notes, standby, IAP and sensor modes, simulated timing,
 * and the log of accepted commands. Each test builds its own SimModule, so no state carries over
 * between tests. The tests talk to it through Send, which returns the answered frames and is empty
 * when the module stays silent, and through Ask, whose result the tests compare with result codes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"
#include "support/TestSupport.h"

using namespace simtest;

namespace {

// The answer to a connection test from host 0 to module 1, computed by hand: prefix 0xAA 0x55, source
// 1, destination 0, code 1, length 2, result 0, checksum 0xAA + 0x55 + 1 + 1 + 2 = 0x0103.
TEST(SimModuleFraming, ConnectionTestAnswerHasTheExactBytes) {
    SimModule module;
    const std::vector<Bytes> answers = Send(module, Command(CMD_TEST_CONNECTION));
    ASSERT_EQ(answers.size(), 1u);
    // A response frame is 26 bytes. Source is at offset 2, destination at 3, code at 4, length at
    // 6, result at 8, data from 10, and the 16-bit little-endian checksum at 24.
    Bytes expected(26, 0);
    expected[0] = 0xAA;
    expected[1] = 0x55;
    expected[2] = 0x01;
    expected[4] = 0x01;
    expected[6] = 0x02;
    // 0x0103 is stored low byte first, so 0x03 then 0x01.
    expected[24] = 0x03;
    expected[25] = 0x01;
    EXPECT_EQ(answers[0], expected);
}

// GetParam of the security level (3) from host 5 to module 1: values 3, 0, 0, 0 at offset 10, length
// 6; checksum 0xAA + 0x55 + 1 + 5 + 3 + 6 + 3 = 0x0111.
TEST(SimModuleFraming, GetParamAnswerHasTheExactBytes) {
    SimModule module;
    // The last two arguments are the sender (5) and the module addressed (1), as
    // AnswerGoesToTheSenderFromTheModulesId shows.
    const std::vector<Bytes> answers = Send(module, Command(CMD_GET_PARAM, {PARAM_SECURITY_LEVEL}, 5, 1));
    ASSERT_EQ(answers.size(), 1u);
    const Bytes expected = {0xAA, 0x55, 0x01, 0x05, 0x03, 0x00, 0x06, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x01};
    EXPECT_EQ(answers[0], expected);
}

// A response data packet for the serial number: n = 18, result 0, the 16 bytes, checksum at 8 + n.
TEST(SimModuleFraming, SerialNumberDataPacketHasTheExactLayout) {
    SimModule module;
    // The serial number is the letters 'A' to 'P', so every byte is known for the checksum below.
    std::array<uint8_t, 16> sn{};
    for (int i = 0; i < 16; ++i) {
        sn[i] = static_cast<uint8_t>('A' + i);
    }
    module.SetSerialNumber(sn);
    const std::vector<Bytes> answers = Send(module, Command(CMD_GET_MODULE_SN));
    // The response packet comes first and the data packet carrying the 16 bytes follows it.
    ASSERT_EQ(answers.size(), 2u);
    const Bytes& data = answers[1];
    // The 10 bytes before the result word, plus 18 bytes of result and serial number, put the
    // checksum at offset 26 and make the frame 28 bytes long.
    ASSERT_EQ(data.size(), 28u);
    EXPECT_EQ(data[0], 0xA5);
    EXPECT_EQ(data[1], 0x5A);
    EXPECT_EQ(Get16(data, 4), CMD_GET_MODULE_SN);
    EXPECT_EQ(Get16(data, 6), 18);
    EXPECT_EQ(Get16(data, 8), 0);
    EXPECT_EQ(Bytes(data.begin() + 10, data.begin() + 26), Bytes(sn.begin(), sn.end()));
    // 0xA5 + 0x5A + 1 (source) + 9 (code) + 18 (length) + sum('A'..'P') = 255 + 28 + 16 * 65 + 120 = 1443.
    EXPECT_EQ(Get16(data, 26), 1443);
}

struct AddressCase {
    const char* name;
    Bytes packet;
    bool answered;
};

TEST(SimModuleAddressing, AnswersOnlyIntactPacketsForItsIdOrZero) {
    Bytes badChecksum = Command(CMD_TEST_CONNECTION);
    // Flipping the lowest bit makes only the checksum wrong.
    badChecksum[24] ^= 1;
    Bytes responsePrefix = Command(CMD_TEST_CONNECTION);
    // Uses the response prefix and then recomputes the checksum, so the prefix is the only thing
    // wrong with this packet.
    responsePrefix[0] = 0xAA;
    responsePrefix[1] = 0x55;
    Put16(responsePrefix, 24, Sum(responsePrefix, 24));
    Bytes shortPacket = Command(CMD_TEST_CONNECTION);
    // Dropping the last byte leaves the packet one byte short of a full frame.
    shortPacket.pop_back();
    const AddressCase cases[] = {
        {"own id", Command(CMD_TEST_CONNECTION, {}, 0, 1), true},
        {"broadcast 0", Command(CMD_TEST_CONNECTION, {}, 0, 0), true},
        {"other module", Command(CMD_TEST_CONNECTION, {}, 0, 2), false},
        {"bad checksum", badChecksum, false},
        {"response prefix", responsePrefix, false},
        {"short", shortPacket, false},
        {"empty", Bytes(), false},
    };
    SimModule module;
    for (const AddressCase& c : cases) {
        EXPECT_EQ(!Send(module, c.packet).empty(), c.answered) << c.name;
    }
    // Only the two answered packets reach the log; silent rejects are not recorded.
    EXPECT_EQ(module.ReceivedCommands().size(), 2u);
}

TEST(SimModuleAddressing, AnswerGoesToTheSenderFromTheModulesId) {
    SimModule module;
    // SetParam called directly changes the ID without a packet.
    ASSERT_TRUE(module.SetParam(PARAM_DEVICE_ID, 42));
    const std::vector<Bytes> answers = Send(module, Command(CMD_TEST_CONNECTION, {}, 7, 42));
    ASSERT_EQ(answers.size(), 1u);
    // The answer comes from the module's own ID (42) and goes to the sender (7).
    EXPECT_EQ(answers[0][2], 42);
    EXPECT_EQ(answers[0][3], 7);
}

TEST(SimModuleAddressing, NewDeviceIdHoldsFromTheNextPacket) {
    SimModule module;
    // Sent to the default ID 1. The payload is the type followed by the 4-byte little-endian value
    // 9.
    const std::vector<Bytes> answers = Send(module, Command(CMD_SET_PARAM, {PARAM_DEVICE_ID, 9, 0, 0, 0}));
    ASSERT_EQ(Result(answers), 0);
    EXPECT_EQ(answers[0][2], 1) << "the answer still comes from the old ID";
    // The old ID is no longer answered once the change has been acknowledged.
    EXPECT_TRUE(Send(module, Command(CMD_TEST_CONNECTION, {}, 0, 1)).empty());
    const std::vector<Bytes> again = Send(module, Command(CMD_TEST_CONNECTION, {}, 0, 9));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][2], 9);
}

struct ParamCase {
    uint8_t type;
    uint32_t value;
    int result;
};

TEST(SimModuleParams, SetParamChecksEveryRange) {
    const ParamCase cases[] = {
        {PARAM_DEVICE_ID, 0, 34},
        {PARAM_DEVICE_ID, 1, 0},
        {PARAM_DEVICE_ID, 255, 0},
        {PARAM_DEVICE_ID, 256, 34},
        {PARAM_SECURITY_LEVEL, 0, 34},
        {PARAM_SECURITY_LEVEL, 1, 0},
        {PARAM_SECURITY_LEVEL, 5, 0},
        {PARAM_SECURITY_LEVEL, 6, 34},
        {PARAM_DUPLICATION_CHECK, 0, 0},
        {PARAM_DUPLICATION_CHECK, 1, 0},
        {PARAM_DUPLICATION_CHECK, 2, 34},
        {PARAM_BAUDRATE, 0, 34},
        {PARAM_BAUDRATE, 1, 0},
        {PARAM_BAUDRATE, 8, 0},
        {PARAM_BAUDRATE, 9, 34},
        {PARAM_AUTO_LEARN, 1, 0},
        {PARAM_AUTO_LEARN, 2, 34},
        {5, 0, 34},
        {PARAM_SECURITY_LEVEL, 0x10003, 34},
    };
    for (const ParamCase& c : cases) {
        // A fresh module for each case keeps refusals comparable with the defaults in before.
        SimModule module;
        const SimParams before = module.Params();
        Bytes payload = {c.type, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            // Writes the value little endian, one byte per shift of 8.
            payload[1 + i] = static_cast<uint8_t>(c.value >> (8 * i));
        }
        ASSERT_EQ(Ask(module, CMD_SET_PARAM, payload), c.result) << int(c.type) << " " << c.value;
        // Asked at address 0: a new device ID holds at once.
        const std::vector<Bytes> got = Send(module, Command(CMD_GET_PARAM, {c.type}, 0, 0));
        // Type 5 is unknown, so GetParam refuses it too and there is no value to compare.
        if (c.type > PARAM_AUTO_LEARN) {
            EXPECT_EQ(Result(got), 34);
            continue;
        }
        ASSERT_EQ(Result(got), 0);
        if (c.result == 0) {
            EXPECT_EQ(Get32(got[0], 10), c.value);
        } else {
            // Indexed by type, so this order must follow the PARAM_ numbering from 0, with
            // PARAM_AUTO_LEARN last.
            const uint32_t old[] = {before.deviceId, before.securityLevel, before.duplicationCheck,
                                    before.baudIndex, before.autoLearn};
            EXPECT_EQ(Get32(got[0], 10), old[c.type]) << "a refused value changes nothing";
        }
    }
}

TEST(SimModuleParams, DefaultsAndBaudRate) {
    SimModule module;
    const SimParams p = module.Params();
    EXPECT_EQ(p.deviceId, 1u);
    EXPECT_EQ(p.securityLevel, 3u);
    EXPECT_EQ(p.baudIndex, 5u);
    // Baud index 5 gives 115200 and index 8 gives 921600.
    EXPECT_EQ(module.BaudRate(), 115200u);
    EXPECT_EQ(Ask(module, CMD_SET_PARAM, {PARAM_BAUDRATE, 8, 0, 0, 0}), 0);
    EXPECT_EQ(module.BaudRate(), 921600u);
    EXPECT_EQ(SimBaudIndex(9600), 1u);
    // An unknown rate maps to index 0, the very index that SetParam refuses.
    EXPECT_EQ(SimBaudIndex(12345), 0u);
}

TEST(SimModuleParams, ShortPayloadIsRefused) {
    SimModule module;
    // A 2-byte payload falls short of the 5 bytes of type and value, so it is refused and the
    // level stays at its default of 3.
    EXPECT_EQ(Result(Send(module, Command(CMD_SET_PARAM, {PARAM_SECURITY_LEVEL, 2}))), 34);
    EXPECT_EQ(module.Params().securityLevel, 3u);
}

TEST(SimModuleDevice, DeviceInfoIsAZeroTerminatedTextOfTheAnnouncedLength) {
    SimModule module;
    module.SetDeviceInfo("Test module 1.0");
    const std::vector<Bytes> answers = Send(module, Command(CMD_GET_DEVICE_INFO));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(Result(answers), 0);
    const uint16_t length = Get16(answers[0], 10);
    // The 15 characters and their terminating zero make 16.
    EXPECT_EQ(length, 16);
    // The data packet's length counts the 2-byte result word plus the text.
    ASSERT_EQ(Get16(answers[1], 6), 2 + length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&answers[1][10])), "Test module 1.0");
    EXPECT_EQ(answers[1][10 + length - 1], 0);
    EXPECT_FALSE(SimModule().DeviceInfo().empty());
    // The default info must also be non-empty and shorter than 256 bytes.
    EXPECT_LT(SimModule().DeviceInfo().size(), 256u);
}

TEST(SimModuleDevice, SerialNumberRoundTrip) {
    SimModule module;
    // Announces the 16 serial number bytes; the data packet with those bytes has to follow.
    ASSERT_EQ(Ask(module, CMD_SET_MODULE_SN, Words({16})), 0);
    const Bytes sn = {'S', 'N', '-', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'A', 'B', 'C'};
    const std::vector<Bytes> ack = Send(module, Data(CMD_SET_MODULE_SN, sn));
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0][0], 0xA5);
    // The acknowledgement is itself a data-prefixed packet whose result sits at offset 8.
    EXPECT_EQ(Get16(ack[0], 8), 0);
    const std::vector<Bytes> answers = Send(module, Command(CMD_GET_MODULE_SN));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Bytes(answers[1].begin() + 10, answers[1].begin() + 26), sn);
}

TEST(SimModuleDevice, DataPhasesRefuseWrongLengthsAndStrayPackets) {
    SimModule module;
    // Wrong lengths are refused: the serial number needs 16, an ID note 66, and the template
    // announcement 498 is refused as well.
    EXPECT_EQ(Ask(module, CMD_SET_MODULE_SN, Words({15})), 34);
    EXPECT_EQ(Ask(module, CMD_SET_ID_NOTE, Words({64})), 34);
    EXPECT_EQ(Ask(module, CMD_DOWN_TEMPLATE, Words({498})), 34);
    // No announcement: a data packet is not expected.
    EXPECT_EQ(Result(Send(module, Data(CMD_SET_MODULE_SN, Bytes(16, 'x')))), 39);
    // Announced, but the wrong size arrives.
    ASSERT_EQ(Ask(module, CMD_SET_MODULE_SN, Words({16})), 0);
    EXPECT_EQ(Result(Send(module, Data(CMD_SET_MODULE_SN, Bytes(15, 'x')))), 34);
    // Announced, but another command's data arrives.
    ASSERT_EQ(Ask(module, CMD_SET_MODULE_SN, Words({16})), 0);
    // A data packet for another command does not complete the pending serial number phase, so it
    // answers 39.
    EXPECT_EQ(Result(Send(module, Data(CMD_DOWN_TEMPLATE, Bytes(500, 0)))), 39);
    // Neither refused write touches the serial number, whose first byte stays the default 'W'.
    EXPECT_EQ(module.SerialNumber()[0], 'W') << "the serial number is unchanged";
}

TEST(SimModuleDevice, IdNotesAreKeptPerIdAndClearedWithTheTemplate) {
    SimModule module;
    // An ID note's data is 66 bytes: the 2-byte ID followed by 64 note bytes.
    ASSERT_EQ(Ask(module, CMD_SET_ID_NOTE, Words({66})), 0);
    Bytes note = Words({12});
    for (int i = 0; i < 64; ++i) {
        // The letters 'a' to 'z' repeat, so a shift of any byte would be seen.
        note.push_back(static_cast<uint8_t>('a' + i % 26));
    }
    ASSERT_EQ(Result(Send(module, Data(CMD_SET_ID_NOTE, note))), 0);
    const std::vector<Bytes> answers = Send(module, Command(CMD_GET_ID_NOTE, Words({12})));
    ASSERT_EQ(answers.size(), 2u);
    // The answer's length is 66: the 2-byte result word and the 64 note bytes.
    EXPECT_EQ(Get16(answers[1], 6), 66);
    EXPECT_EQ(Bytes(answers[1].begin() + 10, answers[1].begin() + 74), Bytes(note.begin() + 2, note.end()));
    // IDs 0 and 3001 fall outside 1 to 3000 and are refused with 29, for both reading and writing
    // notes.
    EXPECT_EQ(Ask(module, CMD_GET_ID_NOTE, Words({0})), 29);
    EXPECT_EQ(Ask(module, CMD_GET_ID_NOTE, Words({3001})), 29);
    ASSERT_EQ(Ask(module, CMD_SET_ID_NOTE, Words({66})), 0);
    Bytes badId = Words({3001});
    badId.resize(66);
    EXPECT_EQ(Result(Send(module, Data(CMD_SET_ID_NOTE, badId))), 29);

    ASSERT_TRUE(module.EnrollFinger(12, 1));
    // Deleting the range 12 to 12 also resets the note of ID 12 to all zero bytes.
    ASSERT_EQ(Ask(module, CMD_DELETE_ID, Words({12, 12})), 0);
    EXPECT_EQ(module.IdNote(12), (std::array<uint8_t, 64>{}));
}

TEST(SimModuleDevice, StandbyIapAndSensorAdjustment) {
    SimModule module;
    // Setting the adjust time to 0 keeps Adjust Sensor from waiting on virtual time.
    module.SetAdjustSensorTime(0);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    EXPECT_TRUE(module.IsSensorOn());
    // Entering standby also turns the sensor off.
    ASSERT_EQ(Ask(module, CMD_ENTER_STANDBY), 0);
    EXPECT_TRUE(module.IsInStandby());
    EXPECT_FALSE(module.IsSensorOn());
    ASSERT_EQ(Ask(module, CMD_TEST_CONNECTION), 0);
    EXPECT_FALSE(module.IsInStandby()) << "any packet wakes it";
    ASSERT_EQ(Ask(module, CMD_ENTER_IAP_MODE), 0);
    EXPECT_TRUE(module.IsInIapMode());
    EXPECT_EQ(Ask(module, CMD_ADJUST_SENSOR), 0);
    // Only 0 and 1 are valid sensor switch values; 2 is refused with 34.
    EXPECT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({2})), 34);
    EXPECT_EQ(Ask(module, 0x7F), 39) << "an unknown command";
}

TEST(SimModuleDevice, SensorAdjustmentTakesItsTime) {
    // The VirtualTime is built before the module so the module's waits show up in Elapsed.
    VirtualTime time;
    SimModule module;
    EXPECT_EQ(Ask(module, CMD_ADJUST_SENSOR), 0);
    EXPECT_EQ(time.Elapsed(), 100u) << "by default";
    module.SetAdjustSensorTime(150);
    EXPECT_EQ(Ask(module, CMD_ADJUST_SENSOR), 0);
    // The first adjustment takes the default 100 ms and the second the 150 ms set, so 100 + 150 =
    // 250.
    EXPECT_EQ(time.Elapsed(), 250u);
    EXPECT_EQ(Ask(module, CMD_TEST_CONNECTION), 0);
    EXPECT_EQ(time.Elapsed(), 250u) << "other commands answer at once";
}

TEST(SimModuleDevice, CaptureAttemptsTakeTheSensorsTimeWhenGivenOne) {
    VirtualTime time;
    SimModule module;
    EXPECT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), ERR_FP_NOT_DETECTED);
    EXPECT_EQ(time.Elapsed(), 0u) << "by default at once";
    module.SetCaptureTime(40);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), ERR_FP_NOT_DETECTED);
    module.PressFinger(2);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    // Two capture attempts at 40 ms each give 80; the failed attempt costs the same time as the
    // successful one.
    EXPECT_EQ(time.Elapsed(), 80u) << "finger or not";
}

TEST(SimModuleLog, RecordsAcceptedCommandsInOrder) {
    SimModule module;
    Send(module, Command(CMD_TEST_CONNECTION));
    Send(module, Command(CMD_GET_STATUS, Words({4})));
    // Sent to ID 77, which the default module ignores, so this packet is not logged.
    Send(module, Command(CMD_GET_STATUS, Words({4}), 0, 77));
    Send(module, Command(CMD_SET_MODULE_SN, Words({16})));
    // The data packet is counted in ReceivedDataPacketCount and does not enter the command log.
    Send(module, Data(CMD_SET_MODULE_SN, Bytes(16, '1')));
    EXPECT_EQ(module.ReceivedCommands(),
              (std::vector<uint16_t>{CMD_TEST_CONNECTION, CMD_GET_STATUS, CMD_SET_MODULE_SN}));
    const std::vector<SimPacket> packets = module.ReceivedCommandPackets();
    ASSERT_EQ(packets.size(), 3u);
    // The log keeps each command packet's exact bytes, not only its code.
    EXPECT_EQ(packets[1], Command(CMD_GET_STATUS, Words({4})));
    EXPECT_EQ(module.ReceivedDataPacketCount(), 1u);
    module.ClearReceivedCommands();
    EXPECT_TRUE(module.ReceivedCommands().empty());
}

TEST(SimModuleLog, IsSafeWhileAnotherThreadSendsCommands) {
    SimModule module;
    // Sends 2000 commands from a second thread while this thread keeps reading the log and the
    // parameters.
    std::thread sender([&] {
        for (int i = 0; i < 2000; ++i) {
            Send(module, Command(CMD_TEST_CONNECTION));
        }
    });
    size_t seen = 0;
    for (int i = 0; i < 200; ++i) {
        // seen only keeps the reads in use; the check comes after the join, once all 2000 commands
        // must be logged.
        seen = std::max(seen, module.ReceivedCommands().size());
        module.Params();
    }
    sender.join();
    EXPECT_EQ(module.ReceivedCommands().size(), 2000u);
}

}  // namespace
