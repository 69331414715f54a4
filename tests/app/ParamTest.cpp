// The parameter editor against the simulated module.
#include <QComboBox>
#include <QRadioButton>

#include "protocol/Packet.h"
#include "protocol/ResultText.h"
#include "tests/app/ModuleFixture.h"
#include "transport/Serial.h"

namespace {

class ParamEditor : public ModuleFixture {
protected:
    // The list index is used as the parameter type, so the tests pass the PARAM_ constants
    // straight in and rely on the list keeping their order. An index of -1 leaves no type
    // selected, which RefusedValuesSendNothing uses to reach the "select parameter type" refusal.
    void SelectType(int type) { List(IDC_PARAM_TYPE)->setCurrentIndex(type); }

    // Set Param with the value typed in (or, for the baud rate, chosen by list index).
    void SetParam(int type, const QString& value, int baudIndex = -1) {
        SelectType(type);
        SetText(IDC_PARAM_VALUE, value);
        // Both the text and the rate list are set on every call. With the default -1 the list has
        // no selection, so for a baud-rate case the editor must read the list and ignore the text,
        // and for every other type the reverse.
        List(IDC_PARAM_VALUE_LIST)->setCurrentIndex(baudIndex);
        Click(IDC_SET_PARAM);
    }

    uint32_t ModuleValue(int type) const {
        const SimParams params = m_module.Params();
        // The array follows the order of the PARAM_ constants, from device ID through auto learn,
        // so indexing it by type reads the matching simulated value.
        const uint32_t values[] = {params.deviceId, params.securityLevel, params.duplicationCheck,
                                   params.baudIndex, params.autoLearn};
        return values[type];
    }
};

TEST_F(ParamEditor, BaudrateSwapsTheEditForTheRateList) {
    // Baud rate comes twice, after another type, so the swap is checked in both directions and not
    // only from the fixture's starting state.
    for (int type : {PARAM_BAUDRATE, PARAM_AUTO_LEARN, PARAM_BAUDRATE, PARAM_DEVICE_ID}) {
        SelectType(type);
        const bool baudRate = type == PARAM_BAUDRATE;
        EXPECT_EQ(m_dlg->Control(IDC_PARAM_VALUE_LIST)->isVisible(), baudRate) << type;
        EXPECT_EQ(m_dlg->Control(IDC_PARAM_VALUE)->isVisible(), !baudRate) << type;
    }
}

TEST_F(ParamEditor, RefusedValuesSendNothing) {
    ConnectUsb();
    // Each case gives the exact refusal text. "4294967295" gets the range message but "4294967296"
    // gets the value message, so text that fits an unsigned 32-bit number is parsed first and then
    // range-checked, and anything longer fails parsing. A sign, a leading space, a trailing letter
    // or empty text also fail parsing.
    const struct {
        int type;
        const char* value;
        int baudIndex;
        const char* message;
    } cases[] = {
        {PARAM_SECURITY_LEVEL, "0", -1, "Please input correct security level(1~5)"},
        {PARAM_SECURITY_LEVEL, "6", -1, "Please input correct security level(1~5)"},
        {PARAM_SECURITY_LEVEL, "-1", -1, "Please input correct value!"},
        {PARAM_SECURITY_LEVEL, "3a", -1, "Please input correct value!"},
        {PARAM_SECURITY_LEVEL, " 3", -1, "Please input correct value!"},
        {PARAM_SECURITY_LEVEL, "", -1, "Please input correct value!"},
        {PARAM_DEVICE_ID, "256", -1, "Please input correct device id(1~255)"},
        {PARAM_DEVICE_ID, "0", -1, "Please input correct device id(1~255)"},
        {PARAM_DEVICE_ID, "4294967295", -1, "Please input correct device id(1~255)"},
        {PARAM_DEVICE_ID, "4294967296", -1, "Please input correct value!"},
        {PARAM_DEVICE_ID, "12345678901", -1, "Please input correct value!"},
        {PARAM_DUPLICATION_CHECK, "2", -1, "Please input correct duplication check(0, 1)"},
        {PARAM_AUTO_LEARN, "2", -1, "Please input correct auto learn(0, 1)"},
        {PARAM_BAUDRATE, "5", -1, "Please input correct baudrate(1~8)"},
    };
    for (const auto& c : cases) {
        // The count is taken before each case, so every refused value must add exactly one box, no
        // more and none missing.
        const size_t before = BoxTexts().size();
        SetParam(c.type, QString::fromLatin1(c.value), c.baudIndex);
        ASSERT_EQ(BoxTexts().size(), before + 1) << c.type << " '" << c.value << "'";
        EXPECT_EQ(BoxTexts().back(), c.message) << c.type << " '" << c.value << "'";
    }
    const size_t before = BoxTexts().size();
    // With no type selected, both Set and Get refuse with the same text before anything is sent.
    SelectType(-1);
    Click(IDC_SET_PARAM);
    Click(IDC_GET_PARAM);
    const std::vector<std::string> texts = BoxTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()),
              (std::vector<std::string>{"Please select parameter type!", "Please select parameter type!"}));
    // No command reached the module across all the refusals and the two clicks, and the result
    // field was never written.
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
    EXPECT_EQ(Text(IDC_RESULT), QString()) << "nothing shown";
}

TEST_F(ParamEditor, AcceptedValuesReachTheModule) {
    ConnectUsb();
    const struct {
        int type;
        const char* value;
        int baudIndex;
        uint32_t sent;
    } cases[] = {
        {PARAM_DEVICE_ID, "255", -1, 255},
        {PARAM_DEVICE_ID, "1", -1, 1},
        {PARAM_SECURITY_LEVEL, "1", -1, 1},
        {PARAM_SECURITY_LEVEL, "005", -1, 5},
        {PARAM_DUPLICATION_CHECK, "0", -1, 0},
        {PARAM_AUTO_LEARN, "1", -1, 1},
        {PARAM_BAUDRATE, "", 0, 1},
        {PARAM_BAUDRATE, "", 7, 8},
    };
    for (const auto& c : cases) {
        // Commands are cleared for each case, so each accepted value must send exactly one
        // CMD_SET_PARAM.
        m_module.ClearReceivedCommands();
        SetParam(c.type, QString::fromLatin1(c.value), c.baudIndex);
        EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_SET_PARAM})
            << c.type << " " << c.value;
        EXPECT_EQ(ModuleValue(c.type), c.sent) << c.type << " " << c.value;
        EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success"));
        // After a success the value field is rewritten with the number sent. For a rate this is 1
        // to 8, not the list's rate text.
        EXPECT_EQ(Text(IDC_PARAM_VALUE), QString::number(c.sent)) << "the value as sent, also for the rate";
        // The host keeps addressing the module by the ID it connected with.
        m_module.SetParam(PARAM_DEVICE_ID, 1);
    }
    EXPECT_TRUE(BoxTexts().empty());
    // Over USB a rate change leaves the serial port closed.
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen()) << "over USB nothing is reopened";
}

TEST_F(ParamEditor, GetParamShowsTheModuleValue) {
    ConnectUsb();
    const struct {
        int type;
        uint32_t value;
    } cases[] = {{PARAM_DEVICE_ID, 1},         {PARAM_SECURITY_LEVEL, 5}, {PARAM_DUPLICATION_CHECK, 1},
                 {PARAM_DUPLICATION_CHECK, 0}, {PARAM_AUTO_LEARN, 1},     {PARAM_BAUDRATE, 8},
                 {PARAM_BAUDRATE, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m_module.SetParam(static_cast<uint8_t>(c.type), c.value));
        SelectType(c.type);
        // "x" in the control and "last read" in the stored string show which one Get Param
        // displays for a type that does not update the text.
        SetText(IDC_PARAM_VALUE, QStringLiteral("x"));
        m_dlg->m_strParamValue = QStringLiteral("last read");
        Click(IDC_GET_PARAM);
        EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success"));
        if (c.type == PARAM_BAUDRATE) {
            // The list index is the module value minus one: 8 selects index 7 and 1 selects index
            // 0.
            EXPECT_EQ(List(IDC_PARAM_VALUE_LIST)->currentIndex(), static_cast<int>(c.value) - 1);
            EXPECT_EQ(Text(IDC_PARAM_VALUE), QStringLiteral("last read")) << "the controls were not read";
        } else {
            EXPECT_EQ(Text(IDC_PARAM_VALUE), QString::number(c.value)) << c.type;
        }
    }
    // The last case read rate 1, leaving index 0 selected, whose text is "9600".
    EXPECT_EQ(List(IDC_PARAM_VALUE_LIST)->currentText(), QStringLiteral("9600"));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ParamEditor, GetParamWritesBackTheLastReadTexts) {
    ConnectUsb();
    SetText(IDC_USER_ID, QStringLiteral("77"));
    Click(IDC_GET_PARAM);
    // The user ID field was typed into but not touched by the click, so its return from 77 to 1
    // shows Get Param rewriting fields besides the value field from stored texts.
    EXPECT_EQ(Text(IDC_USER_ID), QStringLiteral("1"));
    EXPECT_EQ(Text(IDC_PARAM_VALUE), QStringLiteral("1")) << "device ID 1";
}

TEST_F(ParamEditor, FailedExchangeShowsItsText) {
    ConnectSerial();
    // With the simulated endpoint set to hang up after 0, the exchange fails, and the result shows
    // the text GetResultText gives for COMM_FAILED.
    m_endpoint.Faults().HangUpAfter(0);
    SelectType(PARAM_SECURITY_LEVEL);
    Click(IDC_GET_PARAM);
    EXPECT_EQ(Text(IDC_RESULT), QString::fromStdString(GetResultText(COMM_FAILED)));
}

TEST_F(ParamEditor, BaudRateChangeOverSerialReopensAtTheNewRate) {
    ConnectSerial();
    // Destination 1 is asserted before the change, so the 0 seen at the end is caused by the rate
    // change and reopen.
    ASSERT_EQ(m_dlg->m_link.m_byDstId, 1);
    SetParam(PARAM_BAUDRATE, QString(), 6);
    // List index 6 sends 7, the same plus-one rule as over USB.
    EXPECT_EQ(m_module.Params().baudIndex, 7u);
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success"));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(m_dlg->m_link.SerialPort().IsOpen());
    EXPECT_EQ(List(IDC_BAUD_RATE)->currentText(), QStringLiteral("115200")) << "the connection list stays";
    EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_DISCONNECT));

    // The next command runs at 460800 baud and addresses destination 0.
    m_module.ClearReceivedCommands();
    SelectType(PARAM_SECURITY_LEVEL);
    Click(IDC_GET_PARAM);
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success"));
    ASSERT_EQ(m_module.ReceivedCommandPackets().size(), 1u);
    EXPECT_EQ(m_module.ReceivedCommandPackets()[0][PKT_DST_ID], 0);
}

TEST_F(ParamEditor, BaudRateChangeOverUsbReopensNothingWhateverTheModeButtons) {
    ConnectUsb();
    // The mode buttons stay usable while connected; the link's own mode decides.
    static_cast<QRadioButton*>(m_dlg->Control(IDC_SERIAL))->setChecked(true);
    SetParam(PARAM_BAUDRATE, QString(), 4);
    EXPECT_EQ(m_module.Params().baudIndex, 5u);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
    // The Serial button was checked, yet the link stays in USB mode, so the link's recorded mode
    // and not the buttons decides whether to reopen.
    EXPECT_EQ(m_dlg->m_link.m_nMode, COMM_MODE_USB);
    m_module.ClearReceivedCommands();
    // TestConnection returns 0 and its single packet still goes to destination 1, unlike the
    // serial reopen, which moved to 0.
    EXPECT_EQ(m_dlg->m_link.TestConnection(), 0);
    ASSERT_EQ(m_module.ReceivedCommandPackets().size(), 1u);
    EXPECT_EQ(m_module.ReceivedCommandPackets()[0][PKT_DST_ID], 1);
}

TEST_F(ParamEditor, RateOutsideTheListLeavesNoSelection) {
    // A rate the list does not know (as a module answering one leaves it): Set Param refuses it.
    ConnectUsb();
    SelectType(PARAM_BAUDRATE);
    // No list entry is selected, so even with the rate type chosen there is no index to send, and
    // the range refusal is the only box.
    List(IDC_PARAM_VALUE_LIST)->setCurrentIndex(-1);
    Click(IDC_SET_PARAM);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please input correct baudrate(1~8)"});
}

}  // namespace
