// The database and device buttons against a fresh simulated module: what each shows, what it sends.
#include <functional>

#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"
#include "protocol/ResultText.h"
#include "sim/SimScsiBackend.h"
#include "tests/app/ModuleFixture.h"

namespace {

// Runs on a connected simulated module from ModuleFixture, adding helpers that fill and empty its
// database and read back the payload the module received.
class DatabaseCommands : public ModuleFixture {
protected:
    // Stores one finger's template under every ID given (the first enrolment makes it, the rest copy it).
    void Enroll(std::initializer_list<int> ids) {
        // Zero-filled, so a first byte of 0 means no template has been read yet; the first ID
        // enrolls and each later one gets the stored copy.
        SimTemplate stored{};
        for (int id : ids) {
            if (stored[0] == 0) {
                ASSERT_TRUE(m_module.EnrollFinger(id, 7));
                ASSERT_TRUE(m_module.GetTemplate(id, stored));
            } else {
                ASSERT_TRUE(m_module.SetTemplate(id, stored));
            }
        }
    }

    // Clears every slot up to SIM_CAPACITY, not only the 500 the default range covers, so no case
    // sees templates planted by an earlier one.
    void ClearDatabase() {
        for (int id = 1; id <= SIM_CAPACITY; ++id) {
            m_module.ClearTemplate(id);
        }
    }

    std::string Result() { return Text(IDC_RESULT).toStdString(); }

    // The 16-bit values of the last command packet the module took in.
    std::vector<int> LastPayload(int count) {
        // Reads count consecutive 16-bit values from PKT_DATA of the last packet; with no packet
        // received it returns an empty vector, which fails any case expecting values.
        const std::vector<SimPacket> packets = m_module.ReceivedCommandPackets();
        std::vector<int> values;
        if (!packets.empty()) {
            for (int i = 0; i < count; ++i) {
                values.push_back(GetU16(packets.back().data() + PKT_DATA + 2 * i));
            }
        }
        return values;
    }
};

// Builds the expected result text, e.g. Success("\r\nEmpty ID = 3") gives "Result :
// Success\r\nEmpty ID = 3".
std::string Success(const char* rest = "") {
    return std::string("Result : Success") + rest;
}

// prepare runs after the standard database is enrolled and before the click; after, when set, must
// hold on the module's state afterwards; null skips either step.
struct SuccessCase {
    const char* name;
    int button;
    const char* id;
    std::function<void(SimModule&)> prepare;
    std::string text;
    uint16_t command;
    std::vector<int> payload;  // 16-bit values of the command packet
    std::function<bool(SimModule&)> after;
};

TEST_F(DatabaseCommands, EachCommandShowsItsSuccessAndSendsItsRange) {
    const SuccessCase cases[] = {
        {"user count over the whole range",
         IDC_GET_USER_COUNT,
         "1",
         nullptr,
         Success("\r\nEnroll Count = 3"),
         CMD_GET_USER_COUNT,
         {1, 500},
         nullptr},
        {"delete one ID",
         IDC_DELETE_ID,
         "5",
         nullptr,
         Success(),
         CMD_DELETE_ID,
         {5, 5},
         [](SimModule& m) { return m.TemplateState(5) == SimSlot::Empty && m.TemplateCount() == 2; }},
        {"delete all",
         IDC_DELETE_ALL,
         "9",
         nullptr,
         Success(),
         CMD_DELETE_ID,
         {1, 500},
         [](SimModule& m) { return m.TemplateCount() == 0; }},
        {"first empty ID",
         IDC_GET_EMPTY_ID,
         "1",
         nullptr,
         Success("\r\nEmpty ID = 3"),
         CMD_GET_EMPTY_ID,
         {1, 500},
         nullptr},
        {"status of an enrolled ID",
         IDC_GET_STATUS,
         "2",
         nullptr,
         Success("\r\nStatus : Not Empty"),
         CMD_GET_STATUS,
         {2},
         nullptr},
        {"status of an empty ID",
         IDC_GET_STATUS,
         "00004",
         nullptr,
         Success("\r\nStatus : Empty"),
         CMD_GET_STATUS,
         {4},
         nullptr},
        {"broken templates",
         IDC_GET_BROKEN_ID,
         "1",
         [](SimModule& m) {
             // Two inside the range sent (1..500) and one outside: the count is 2 and the first is
             // 9, the lowest ID, not the first planted; 600 is not counted.
             m.PlantBrokenTemplate(12);
             m.PlantBrokenTemplate(9);
             m.PlantBrokenTemplate(600);
         },
         Success("\r\nBroken FP Count : 2\r\nFirst Broken FP No : 9"),
         CMD_GET_BROKEN_ID,
         {1, 500},
         nullptr},
        {"standby",
         IDC_ENTER_STANDBY,
         "1",
         nullptr,
         Success(),
         CMD_ENTER_STANDBY,
         {},
         [](SimModule& m) { return m.IsInStandby(); }},
        {"sensor adjustment", IDC_ADJUST_SENSOR, "1", nullptr, "Adjust OK!", CMD_ADJUST_SENSOR, {}, nullptr},
        {"device information",
         IDC_GET_DEVICE_INFO,
         "1",
         [](SimModule& m) { m.SetDeviceInfo("Ridge module 2.1, 3000 IDs"); },
         Success("\r\nInfo : Ridge module 2.1, 3000 IDs"),
         CMD_GET_DEVICE_INFO,
         {},
         nullptr},
    };
    ConnectSerial();
    for (const SuccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDatabase();
        // Every case starts from IDs 1, 2 and 5, which gives the table's numbers: 3 enrolled, 3
        // the first empty ID, 2 enrolled and 4 empty ("00004" reads as 4), and 2 left after
        // deleting 5.
        Enroll({1, 2, 5});
        if (c.prepare) {
            c.prepare(m_module);
        }
        SetText(IDC_USER_ID, QString::fromLatin1(c.id));
        // Cleared after prepare so that only the button's own command is counted.
        m_module.ClearReceivedCommands();
        Click(c.button);
        EXPECT_EQ(Result(), c.text);
        EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{c.command});
        // The expected payload's length sets how many values are read, so cases with an empty
        // payload check nothing of the packet.
        EXPECT_EQ(LastPayload(static_cast<int>(c.payload.size())), c.payload);
        if (c.after) {
            EXPECT_TRUE(c.after(m_module));
        }
        // No success case may raise a message box.
        EXPECT_TRUE(m_boxes.Boxes().empty());
    }
}

// Every handler, what its button sends, and which of the module's packets ends the exchange (the
// response, or the data packet after it).
struct Handler {
    int button;
    uint16_t command;
    // The index of the module's packet that CorruptByte damages in
    // EveryCommandShowsAFailedExchange: 1 for the response, 2 for the data packet that follows it.
    uint32_t lastPacket;
};
const Handler kHandlers[] = {
    {IDC_GET_USER_COUNT, CMD_GET_USER_COUNT, 1},
    {IDC_DELETE_ID, CMD_DELETE_ID, 1},
    {IDC_DELETE_ALL, CMD_DELETE_ID, 1},
    {IDC_GET_EMPTY_ID, CMD_GET_EMPTY_ID, 1},
    {IDC_GET_STATUS, CMD_GET_STATUS, 1},
    {IDC_GET_BROKEN_ID, CMD_GET_BROKEN_ID, 1},
    {IDC_GET_ENROLLED_ID_LIST, CMD_GET_ENROLLED_ID_LIST, 2},
    {IDC_SET_MODULE_SN, CMD_SET_MODULE_SN, 2},
    {IDC_GET_MODULE_SN, CMD_GET_MODULE_SN, 2},
    {IDC_ENTER_STANDBY, CMD_ENTER_STANDBY, 1},
    {IDC_ADJUST_SENSOR, CMD_ADJUST_SENSOR, 1},
    {IDC_GET_DEVICE_INFO, CMD_GET_DEVICE_INFO, 2},
};

// Each case clears the database first, so the module itself refuses: an empty ID, an empty
// database, no empty slot, no broken slot.
TEST_F(DatabaseCommands, TheModulesOwnRefusalsShowTheirTexts) {
    struct Case {
        const char* name;
        int button;
        const char* id;
        std::function<void(SimModule&)> prepare;
        const char* text;
    };
    const Case cases[] = {
        {"delete an empty ID", IDC_DELETE_ID, "3", nullptr, "This Template is Already Empty"},
        {"delete all of an empty database", IDC_DELETE_ALL, "1", nullptr, "All Templates are Empty"},
        {"no empty ID left", IDC_GET_EMPTY_ID, "1",
         [](SimModule& m) {
             // Filling all of 1..500 leaves no empty ID in the range the button searches.
             for (int id = 1; id <= 500; ++id) {
                 m.PlantBrokenTemplate(id);
             }
         },
         "Empty Template no Exist"},
        {"no broken template", IDC_GET_BROKEN_ID, "1", [](SimModule& m) { m.EnrollFinger(4, 2); },
         "Broken Template no Exist"},
    };
    ConnectSerial();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDatabase();
        if (c.prepare) {
            c.prepare(m_module);
        }
        SetText(IDC_USER_ID, QString::fromLatin1(c.id));
        Click(c.button);
        EXPECT_EQ(Result(), c.text);
    }
}

TEST_F(DatabaseCommands, EveryCommandShowsTheTextOfTheModulesCode) {
    ConnectUsb();
    // The cast only succeeds when the link is on the simulator's SCSI drive, which is what lets
    // the answer be forced.
    auto* drive = dynamic_cast<SimScsiBackend*>(m_dlg->m_link.m_hUsbDevice.get());
    ASSERT_NE(drive, nullptr);
    const QString before = QStringLiteral("0123456789");
    for (const Handler& h : kHandlers) {
        SCOPED_TRACE(h.button);
        SetText(IDC_SN, before);
        // Every answer to the click carries ERR_INVALID_PARAM; -1 afterwards lets the drive answer
        // normally again before the next handler.
        drive->SetForcedResult(ERR_INVALID_PARAM);
        Click(h.button);
        drive->SetForcedResult(-1);
        EXPECT_EQ(Result(), "Invalid Parameter");
        // Only IDC_GET_MODULE_SN writes this box, but the check runs for every handler.
        EXPECT_EQ(Text(IDC_SN), before) << "a failed Get Module SN leaves the SN box alone";
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(DatabaseCommands, EveryCommandShowsAFailedExchange) {
    ConnectSerial();
    for (const Handler& h : kHandlers) {
        SCOPED_TRACE(h.button);
        SetText(IDC_SN, QStringLiteral("kept"));
        // The last packet of the exchange, so that nothing of it is left on the line for the next one.
        m_endpoint.Faults().CorruptByte(h.lastPacket);
        m_module.ClearReceivedCommands();
        Click(h.button);
        // Every handler shows the same text for a broken exchange, whichever packet was damaged.
        EXPECT_EQ(Result(), "Fail, error code=2");
        EXPECT_EQ(m_module.ReceivedCommands().front(), h.command);
        EXPECT_EQ(Text(IDC_SN), QStringLiteral("kept"));
    }
}

TEST_F(DatabaseCommands, AnIdOutsideTheRangeSendsNothing) {
    const int idButtons[] = {IDC_GET_USER_COUNT, IDC_DELETE_ID,  IDC_DELETE_ALL,
                             IDC_GET_EMPTY_ID,   IDC_GET_STATUS, IDC_GET_BROKEN_ID};
    // Blank, one below 1, one above 500, and a negative value: each is refused before anything is
    // sent.
    const char* const ids[] = {"", "0", "501", "-1"};
    ConnectSerial();
    Enroll({1, 2});
    SetText(IDC_RESULT, QStringLiteral("earlier"));
    size_t boxes = 0;
    for (int button : idButtons) {
        for (const char* id : ids) {
            SCOPED_TRACE(testing::Message() << button << " with '" << id << "'");
            SetText(IDC_USER_ID, QString::fromLatin1(id));
            Click(button);
            // Each refusal adds exactly one box, so the count grows by one per click.
            ASSERT_EQ(BoxTexts().size(), ++boxes);
            EXPECT_EQ(BoxTexts().back(), "Please input correct user id(1~500)");
        }
    }
    // Across all 24 clicks nothing reached the module, no template was deleted and the earlier
    // result text was kept.
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
    EXPECT_EQ(m_module.TemplateCount(), 2) << "Delete All with no ID deletes nothing";
    EXPECT_EQ(Result(), "earlier");
}

// Planted templates count as enrolled here; IDs print in ascending order whatever the planting
// order, and IDs above 500 are left out with the default Fp Count.
TEST_F(DatabaseCommands, EnrolledIdListShowsOneIdALine) {
    struct Case {
        const char* name;
        std::vector<int> enrolled;
        const char* text;
    };
    const Case cases[] = {
        {"none", {}, "Result : Success\r\nEnroll Count = 0\r\nID = \r\n"},
        {"one", {1}, "Result : Success\r\nEnroll Count = 1\r\nID = \r\n1\r\n"},
        {"three", {5, 1, 2}, "Result : Success\r\nEnroll Count = 3\r\nID = \r\n1\r\n2\r\n5\r\n"},
        {"none above the Fp Count",
         {3, 500, 501, 1700, 3000},
         "Result : Success\r\nEnroll Count = 2\r\nID = \r\n3\r\n500\r\n"},
    };
    ConnectSerial();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDatabase();
        for (int id : c.enrolled) {
            m_module.PlantBrokenTemplate(id);
        }
        // Not a number, yet no box appears: the list button reads no user ID.
        SetText(IDC_USER_ID, QStringLiteral("not an ID"));
        Click(IDC_GET_ENROLLED_ID_LIST);
        EXPECT_EQ(Result(), c.text);
        EXPECT_TRUE(m_boxes.Boxes().empty()) << "the list uses no ID";
    }
}

TEST_F(DatabaseCommands, ALargerFpCountWidensEveryRangeAtOnce) {
    ConnectSerial();
    m_module.PlantBrokenTemplate(2999);
    // Index 4 of the Fp Count list widens the range to 1..3000, which both the broken-ID payload
    // and the enrolled list then use.
    List(IDC_FP_COUNT)->setCurrentIndex(4);
    SetText(IDC_USER_ID, QStringLiteral("2999"));
    Click(IDC_GET_BROKEN_ID);
    EXPECT_EQ(Result(), Success("\r\nBroken FP Count : 1\r\nFirst Broken FP No : 2999"));
    EXPECT_EQ(LastPayload(2), (std::vector<int>{1, 3000}));
    Click(IDC_GET_ENROLLED_ID_LIST);
    EXPECT_EQ(Result(), Success("\r\nEnroll Count = 1\r\nID = \r\n2999\r\n"));
}

}  // namespace
