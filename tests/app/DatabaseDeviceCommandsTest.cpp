// The module's own commands in the main window: serial number, device information, sensor adjustment.
#include <QEvent>
#include <QPlainTextEdit>
#include <mutex>
#include <string>

#include "platform/Ticks.h"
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

// Records what the result box showed, and what it last painted, when the module is sent a command. The
// link tells of the packet later, on a thread of its own, while the box is watched on the window's thread;
// so each side stamps what it sees with the virtual clock, and the two are matched up afterwards. The
// module takes its adjustment time on that clock between the command and its answer: whatever the box did
// before the command was sent bears a time no later than the command's, whatever it did after the answer
// a later one.
class SentRecorder : public LinkObserver, public QObject {
public:
    SentRecorder(CRidgeonDlg& dlg, uint16_t command) : m_dlg(dlg), m_command(command) {
        auto* box = static_cast<QPlainTextEdit*>(dlg.Control(IDC_RESULT));
        m_shown.push_back({GetTickCount64(), dlg.ControlText(IDC_RESULT)});
        m_textChanged = QObject::connect(box, &QPlainTextEdit::textChanged, [this] {
            m_shown.push_back({GetTickCount64(), m_dlg.ControlText(IDC_RESULT)});
        });
        m_view = box->viewport();
        m_view->installEventFilter(this);
        dlg.m_link.Subscribe(this);
    }
    ~SentRecorder() override {
        m_dlg.m_link.Unsubscribe(this);
        m_view->removeEventFilter(this);
        QObject::disconnect(m_textChanged);
    }

    // On the link's delivery thread.
    void OnLinkEvent(const LinkEvent& event) override {
        if (event.kind == LinkEventKind::Packet && event.direction == PacketDirection::Sent &&
            event.bytes.size() >= PKT_COMMAND + 2 && GetU16(event.bytes.data() + PKT_COMMAND) == m_command) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_sentAt.push_back(event.timeMs);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_painted.push_back({GetTickCount64(), m_dlg.ControlText(IDC_RESULT)});
        }
        return QObject::eventFilter(watched, event);
    }

    // For each time the command was sent: the text the box held then, and the one it had last painted.
    std::vector<std::string> Shown() { return AtEachSending(m_shown); }
    std::vector<std::string> PaintedBefore() { return AtEachSending(m_painted); }

private:
    struct Stamped {
        uint64_t timeMs;
        QString text;
    };

    std::vector<std::string> AtEachSending(const std::vector<Stamped>& texts) {
        m_dlg.m_link.FlushObservers();
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> found;
        for (const uint64_t sentAt : m_sentAt) {
            QString text;
            for (const Stamped& stamped : texts) {
                if (stamped.timeMs <= sentAt) {
                    text = stamped.text;
                }
            }
            found.push_back(text.toStdString());
        }
        return found;
    }

    CRidgeonDlg& m_dlg;
    const uint16_t m_command;
    QWidget* m_view = nullptr;
    QMetaObject::Connection m_textChanged;
    // Written on the window's thread only.
    std::vector<Stamped> m_shown;
    std::vector<Stamped> m_painted;
    std::mutex m_mutex;
    std::vector<uint64_t> m_sentAt;
};

TEST_F(DeviceCommands, AdjustSensorPaintsItsRequestBeforeTheLongCommand) {
    ConnectSerial();
    m_module.SetAdjustSensorTime(1000);
    const std::string request = "Please screen off sensor.\r\nAdjusting sensor...";
    {
        SentRecorder recorder(*m_dlg, CMD_ADJUST_SENSOR);
        Click(IDC_ADJUST_SENSOR);
        EXPECT_EQ(recorder.Shown(), std::vector<std::string>{request});
        EXPECT_EQ(recorder.PaintedBefore(), std::vector<std::string>{request});
    }
    EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Adjust OK!");
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_ADJUST_SENSOR});
}

}  // namespace
