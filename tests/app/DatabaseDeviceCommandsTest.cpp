// The module's own commands in the main window: serial number, device information, sensor adjustment.
#include <QAbstractScrollArea>
#include <QEvent>
#include <string>

#include "protocol/Bytes.h"
#include "protocol/Packet.h"
#include "protocol/PacketFormat.h"
#include "tests/app/CharacterSet.h"
#include "tests/app/ModuleFixture.h"

namespace {

using SerialNumber = std::array<uint8_t, MODULE_SN_SIZE>;

SerialNumber SnOf(const std::string& bytes) {
    SerialNumber sn{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), sn.size()), sn.begin());
    return sn;
}

using DeviceCommands = ModuleFixture;

TEST_F(DeviceCommands, SerialNumbersOfSixteenBytesAtMost) {
    struct Case {
        const char* name;
        std::string typed;    // UTF-8
        const char* refusal;  // null: accepted
        std::string sent;     // in the module's 16 bytes, zero-filled
    };
    const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
    const auto acutes = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "\xC3\xA9";
        }
        return text;
    };
    const Case cases[] = {
        {"empty", "", nullptr, ""},
        {"short", "SN-42", nullptr, "SN-42"},
        {"sixteen characters", "ABCDEFGHIJKLMNOP", nullptr, "ABCDEFGHIJKLMNOP"},
        {"seventeen characters", "ABCDEFGHIJKLMNOPQ", "Please input SN less than 16 letters!", ""},
        {"eight two-byte characters", umlauts, nullptr, umlauts},
        {"nine characters in seventeen bytes", "A" + umlauts,
         "Please input SN less than 16 letters!\n(17 bytes; at most 16)", ""},
        {"nine two-byte characters", acutes(9),
         "Please input SN less than 16 letters!\n(18 bytes; at most 16)", ""},
        {"seventeen two-byte characters", acutes(17),
         "Please input SN less than 16 letters!\n(34 bytes; at most 16)", ""},
    };
    CharacterSet utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Active());
    ConnectSerial();
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_module.SetSerialNumber(SnOf("previous number"));
        m_module.ClearReceivedCommands();
        SetText(IDC_SN, QString::fromStdString(c.typed));
        SetText(IDC_RESULT, QStringLiteral("earlier"));
        Click(IDC_SET_MODULE_SN);
        if (c.refusal == nullptr) {
            EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Result : Success");
            EXPECT_EQ(m_module.SerialNumber(), SnOf(c.sent));
            EXPECT_EQ(BoxTexts().size(), boxes);
        } else {
            EXPECT_EQ(Text(IDC_RESULT).toStdString(), "earlier");
            EXPECT_TRUE(m_module.ReceivedCommands().empty());
            EXPECT_EQ(m_module.SerialNumber(), SnOf("previous number"));
            ASSERT_EQ(BoxTexts().size(), ++boxes);
            EXPECT_EQ(BoxTexts().back(), c.refusal);
        }
    }
}

TEST_F(DeviceCommands, SerialNumberReadBack) {
    struct Case {
        const char* name;
        std::string stored;
        QString shown;
    };
    const Case cases[] = {
        {"all sixteen bytes", "0123456789ABCDEF", QStringLiteral("0123456789ABCDEF")},
        {"shorter, zero-filled", "R-7", QStringLiteral("R-7")},
        {"none", "", QString()},
    };
    ConnectSerial();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_module.SetSerialNumber(SnOf(c.stored));
        SetText(IDC_SN, QStringLiteral("typed"));
        Click(IDC_GET_MODULE_SN);
        EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Result : Success\r\n");
        EXPECT_EQ(Text(IDC_SN), c.shown);
    }
}

TEST_F(DeviceCommands, DeviceInformationIsCutToItsBuffer) {
    ConnectSerial();
    const std::string text(300, 'v');
    m_module.SetDeviceInfo(text);
    Click(IDC_GET_DEVICE_INFO);
    EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Result : Success\r\nInfo : " + std::string(255, 'v'));
}

// Records what the result box showed, and what it last painted, when the module is sent a command.
class SentRecorder : public IWindowTarget, public QObject {
public:
    SentRecorder(CRidgeonDlg& dlg, uint16_t command)
        : m_dlg(dlg), m_command(command), m_previous(g_hwndNotify) {
        g_hwndNotify = this;
        m_view = static_cast<QAbstractScrollArea*>(dlg.Control(IDC_RESULT))->viewport();
        m_view->installEventFilter(this);
    }
    ~SentRecorder() override {
        m_view->removeEventFilter(this);
        g_hwndNotify = m_previous;
    }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == WM_PACKET_SENT && GetU16(g_packetBuffer + PKT_COMMAND) == m_command) {
            shown.push_back(m_dlg.ControlText(IDC_RESULT).toStdString());
            paintedBefore.push_back(m_painted.toStdString());
        }
        return SendMessage(m_previous, message, wParam, lParam);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_painted = m_dlg.ControlText(IDC_RESULT);
        }
        return QObject::eventFilter(watched, event);
    }

    std::vector<std::string> shown;
    std::vector<std::string> paintedBefore;

private:
    CRidgeonDlg& m_dlg;
    uint16_t m_command;
    HWND m_previous;
    QWidget* m_view = nullptr;
    QString m_painted;
};

TEST_F(DeviceCommands, AdjustSensorPaintsItsRequestBeforeTheLongCommand) {
    ConnectSerial();
    const std::string request = "Please screen off sensor.\r\nAdjusting sensor...";
    {
        SentRecorder recorder(*m_dlg, CMD_ADJUST_SENSOR);
        Click(IDC_ADJUST_SENSOR);
        EXPECT_EQ(recorder.shown, std::vector<std::string>{request});
        EXPECT_EQ(recorder.paintedBefore, std::vector<std::string>{request});
    }
    EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Adjust OK!");
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_ADJUST_SENSOR});
}

}  // namespace
