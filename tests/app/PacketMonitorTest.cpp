// The packet monitor against the simulated module: every packet of the connection decoded, one row for a
// whole image transfer, the filters, the saved files, and the bounded log.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>

#include "app/Language.h"
#include "app/monitor/PacketFilter.h"
#include "app/monitor/PacketLogFile.h"
#include "app/monitor/PacketLogModel.h"
#include "app/monitor/PacketMonitor.h"
#include "app/monitor/PacketMonitorWindow.h"
#include "protocol/CapturePrivacy.h"
#include "protocol/Pcapng.h"
#include "support/ModuleBytes.h"
#include "tests/app/ImageTestSupport.h"
#include "tests/app/ModuleFixture.h"

using namespace fingertest;

namespace {

using Row = std::vector<QString>;

class PacketMonitorTest : public ModuleFixture {
protected:
    // In English: the language test checks the Chinese texts.
    void SetUp() override {
        ModuleFixture::SetUp();
        ChooseEnglish();
    }
    PacketLogModel& Log() { return m_dlg->m_pPacketMonitor->Log(); }
    // The window, opened through View › Packet Monitor.
    PacketMonitorWindow& Window() {
        if (m_dlg->m_pPacketMonitor->Window() == nullptr) {
            m_dlg->m_menu.packetMonitor->trigger();
        }
        PacketMonitorWindow* window = m_dlg->m_pPacketMonitor->Window();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    // Every row the window shows, as its cells read, with every packet the link has passed so far.
    std::vector<Row> Shown() {
        m_dlg->SyncPacketMonitor();
        Log().Flush();
        PacketFilter& filter = Window().Filter();
        std::vector<Row> rows;
        for (int r = 0; r < filter.rowCount(); ++r) {
            Row row;
            for (int c = 0; c < PacketLogModel::kColumnCount; ++c) {
                row.push_back(filter.data(filter.index(r, c)).toString());
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Clears the log of what the link has passed so far, the rows still on their way included.
    void ClearLog() {
        m_dlg->SyncPacketMonitor();
        Window().OnClear();
    }
    template <typename T>
    T* Find(const char* name) {
        T* widget = Window().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Connected, then Get User Count and an image upload, with the rows of the connection test cleared.
    void RunCountAndUpload() {
        ConnectSerial();
        ClearLog();
        ASSERT_TRUE(m_module.EnrollFinger(4, 2));
        Click(IDC_GET_USER_COUNT);
        ASSERT_TRUE(Text(IDC_RESULT).endsWith(QStringLiteral("Enroll Count = 1")))
            << Text(IDC_RESULT).toStdString();
        m_module.PressFinger(3);
        Click(IDC_UP_IMAGE);
        ASSERT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
    }

    QTemporaryDir m_dir;
};

// The cells of a row: time, direction, kind, command, code, source, destination, length, result, result
// text, checksum, bytes.
Row Cells(const Row& row) {
    return Row(row.begin() + 1, row.end());
}

TEST_F(PacketMonitorTest, ListsEveryPacketDecodedAndOneRowForTheImage) {
    RunCountAndUpload();
    const std::vector<Row> rows = Shown();
    ASSERT_GE(rows.size(), 2u);
    // Get User Count: the range 1 to 500 out, the count back.
    EXPECT_EQ(Cells(rows[0]), (Row{"TX", "command", "GetUserCount", "0x48", "0", "1", "4", "", "", "ok",
                                   "55 AA 00 01 48 00 04 00 01 00 F4 01 00 00 00 00 00 00 00 00 00 00 00 00 "
                                   "42 02"}));
    EXPECT_EQ(Row(rows[1].begin() + 1, rows[1].begin() + 11),
              (Row{"RX", "response", "GetUserCount", "0x48", "1", "0", "4", "0", "Succcess", "ok"}));
    EXPECT_TRUE(rows[1][PacketLogModel::Bytes].startsWith(QStringLiteral("AA 55 01 00 48 00")));

    // The upload: sensor on, capture, the image command and its answer, one row for the whole stream of
    // 130 data packets, sensor off.
    std::vector<QString> commands;
    int transfers = 0;
    for (size_t i = 2; i < rows.size(); ++i) {
        commands.push_back(rows[i][PacketLogModel::Direction] + QLatin1Char(' ') +
                           rows[i][PacketLogModel::Kind] + QLatin1Char(' ') +
                           rows[i][PacketLogModel::Command]);
        transfers += rows[i][PacketLogModel::Kind] == QStringLiteral("transfer");
    }
    const std::vector<QString> expected = {
        "TX command SwitchSensor",  "RX response SwitchSensor", "TX command CaptureImage",
        "RX response CaptureImage", "TX command UpImage",       "RX response UpImage",
        "RX transfer UpImage",      "TX command SwitchSensor",  "RX response SwitchSensor",
    };
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(transfers, 1);
    const Row& image = rows[8];
    EXPECT_EQ(Row(image.begin() + 1, image.begin() + 11),
              (Row{"RX", "transfer", "UpImage", "0x22", "", "", "64372", "0", "Succcess", ""}));
    EXPECT_TRUE(image[PacketLogModel::Bytes].startsWith(QStringLiteral("64372 bytes in 130 chunks, ")))
        << image[PacketLogModel::Bytes].toStdString();
    // The image's answer gives the size: 242 x 266.
    EXPECT_TRUE(rows[7][PacketLogModel::Bytes].startsWith(
        QStringLiteral("AA 55 01 00 22 00 06 00 00 00 F2 00 0A 01")))
        << rows[7][PacketLogModel::Bytes].toStdString();

    // Times count from the connection, in order.
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LE(rows[i - 1][PacketLogModel::Time].toUInt(), rows[i][PacketLogModel::Time].toUInt()) << i;
    }
}

// An answer addressed to another host on the same line is listed where it came, marked as passed over,
// and the command still takes its own answer after it.
// A finger wait polls the module again and again: the monitor keeps the first poll and one row with the
// count of the ones like it, so that what came before the wait stays in view; a saved log keeps the count.
TEST_F(PacketMonitorTest, TheRepeatedPollsOfAFingerWaitFoldIntoOneRow) {
    ConnectSerial();
    ClearLog();
    // The finger lands a while after the sensor is switched on: the window polls until then.
    SimAutoPress press;
    press.fingerId = 3;
    press.afterSensorOnMs = 200;
    press.holdMs = 0;
    m_module.SetAutoPress(press);
    LetTimePass(5);
    Click(IDC_UP_IMAGE);
    ASSERT_EQ(m_dlg->m_strResult, QStringLiteral("Uploading finger image is sucess."));
    std::vector<QString> captureRows;
    QString repeated;
    for (const Row& row : Shown()) {
        if (row[PacketLogModel::Command] == QStringLiteral("CaptureImage") ||
            row[PacketLogModel::Kind] == QStringLiteral("repeated")) {
            captureRows.push_back(row[PacketLogModel::Kind]);
        }
        if (row[PacketLogModel::Kind] == QStringLiteral("repeated")) {
            repeated = row[PacketLogModel::Bytes];
        }
    }
    EXPECT_EQ(captureRows, (std::vector<QString>{"command", "response", "repeated", "command", "response"}));
    EXPECT_TRUE(repeated.startsWith(QStringLiteral("the exchange above repeated ")))
        << repeated.toStdString();

    const QString text = m_dir.filePath(QStringLiteral("log.txt"));
    {
        ScriptedPicker picker({text});
        Find<QPushButton>("saveTextButton")->click();
    }
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(textFile.readAll())
                    .contains(QStringLiteral(" ") + repeated + QStringLiteral("\n")));
}

TEST_F(PacketMonitorTest, AnAnswerForAnotherHostIsListedAsPassedOver) {
    ConnectSerial();
    ClearLog();
    m_endpoint.Faults().PrecedeAnswersWithForeign(7, 1);
    Click(IDC_GET_USER_COUNT);
    EXPECT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success\r\nEnroll Count = 0"));
    const std::vector<Row> rows = Shown();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char* direction;
        const char* kind;
        const char* destination;
    } expected[] = {
        {"TX", "command", "1"},
        {"RX", "response (passed over: addressed to another host)", "7"},
        {"RX", "response", "0"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][PacketLogModel::Direction], QString::fromLatin1(expected[i].direction)) << i;
        EXPECT_EQ(rows[i][PacketLogModel::Kind], QString::fromLatin1(expected[i].kind)) << i;
        EXPECT_EQ(rows[i][PacketLogModel::Command], QStringLiteral("GetUserCount")) << i;
        EXPECT_EQ(rows[i][PacketLogModel::Destination], QString::fromLatin1(expected[i].destination)) << i;
    }
    // The same answer but for its address.
    EXPECT_EQ(rows[1][PacketLogModel::Result], rows[2][PacketLogModel::Result]);
}

TEST_F(PacketMonitorTest, LongPacketsShowSixtyFourBytesAndTheWholeOneOnSelection) {
    ConnectSerial();
    ASSERT_TRUE(m_module.EnrollFinger(3, 7));
    ClearLog();
    SetText(IDC_USER_ID, QStringLiteral("3"));
    Click(IDC_UP_TEMPLATE);
    ASSERT_EQ(Text(IDC_RESULT), QStringLiteral("Result : Success"));
    const std::vector<Row> rows = Shown();
    // LoadTemplate out and back, UpTemplate out and back, then the template in a response data packet.
    ASSERT_EQ(rows.size(), 5u);
    const Row& data = rows[4];
    EXPECT_EQ(data[PacketLogModel::Kind], QStringLiteral("response data"));
    EXPECT_EQ(data[PacketLogModel::Length], QStringLiteral("500"));
    const QString hex = data[PacketLogModel::Bytes];
    EXPECT_EQ(hex.size(), 64 * 3 - 1 + 2) << "64 bytes, a space and the ellipsis";
    EXPECT_TRUE(hex.endsWith(QStringLiteral(" …")));

    QTableView* view = Window().View();
    view->selectRow(4);
    const QString detail = Window().DetailText();
    EXPECT_TRUE(detail.contains(QStringLiteral("510 bytes:"))) << detail.toStdString();
    // The last line of the dump holds the last 14 of the 510 bytes, from offset 496.
    EXPECT_TRUE(detail.contains(QStringLiteral("  496 "))) << detail.toStdString();
    EXPECT_EQ(detail.count(QLatin1Char('\n')), 3 + 32) << "the line, a blank line, a head and 32 lines of 16";
}

TEST_F(PacketMonitorTest, FiltersByCommandAndDirection) {
    RunCountAndUpload();
    auto* command = Find<QComboBox>("commandFilter");
    auto* direction = Find<QComboBox>("directionFilter");
    ASSERT_NE(command, nullptr);
    ASSERT_NE(direction, nullptr);
    const int total = static_cast<int>(Shown().size());

    command->setCurrentIndex(command->findData(CMD_UP_IMAGE));
    std::vector<Row> rows = Shown();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][PacketLogModel::Kind], QStringLiteral("transfer"));

    direction->setCurrentIndex(direction->findData(static_cast<int>(PacketFilter::Direction::Sent)));
    rows = Shown();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][PacketLogModel::Kind], QStringLiteral("command"));

    command->setCurrentIndex(command->findData(CMD_SWITCH_SENSOR));
    EXPECT_EQ(Shown().size(), 2u) << "on and off";
    direction->setCurrentIndex(direction->findData(static_cast<int>(PacketFilter::Direction::Received)));
    EXPECT_EQ(Shown().size(), 2u);

    command->setCurrentIndex(0);
    direction->setCurrentIndex(0);
    EXPECT_EQ(static_cast<int>(Shown().size()), total);
    EXPECT_TRUE(Window().StatusText().startsWith(QStringLiteral("%1 of %1 rows shown").arg(total)))
        << Window().StatusText().toStdString();
}

TEST_F(PacketMonitorTest, SavesTheRowsShownAsTextAndAsCsv) {
    RunCountAndUpload();
    auto* command = Find<QComboBox>("commandFilter");
    command->setCurrentIndex(command->findData(CMD_UP_IMAGE));
    ASSERT_EQ(Shown().size(), 3u);
    const std::vector<const PacketRecord*> shown = Window().ShownRecords();

    const QString text = m_dir.filePath(QStringLiteral("log.txt"));
    const QString csv = m_dir.filePath(QStringLiteral("log.csv"));
    {
        ScriptedPicker picker({text, csv});
        Find<QPushButton>("saveTextButton")->click();
        Find<QPushButton>("saveCsvButton")->click();
        ASSERT_EQ(picker.Requests().size(), 2u);
        EXPECT_EQ(picker.Requests()[0].kind, FilePickRequest::Save);
        EXPECT_EQ(picker.Requests()[1].defaultSuffix, QStringLiteral("csv"));
    }
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());

    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(textFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].toStdString(), PacketRecordLine(*shown[static_cast<size_t>(i)]));
    }
    EXPECT_NE(
        lines[0].toStdString().find("TX command       UpImage (0x22) 0->1 len 1  55 AA 00 01 22 00 01 00"),
        std::string::npos)
        << lines[0].toStdString();
    EXPECT_NE(lines[2].toStdString().find("RX transfer      UpImage (0x22) 64372 bytes in 130 chunks"),
              std::string::npos)
        << lines[2].toStdString();

    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const QStringList records =
        QString::fromUtf8(csvFile.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0],
              QStringLiteral("time_ms,direction,kind,command,code,src,dst,length,result,result_text,"
                             "checksum,bytes"));
    const QStringList command0 = records[1].split(QLatin1Char(','));
    ASSERT_EQ(command0.size(), 12);
    EXPECT_EQ(command0.mid(1, 10),
              (QStringList{"TX", "command", "UpImage", "34", "0", "1", "1", "", "", "ok"}));
    // The whole packet, every byte of it.
    EXPECT_EQ(command0[11].split(QLatin1Char(' ')).size(), 26);
    EXPECT_TRUE(
        records[3].contains(QStringLiteral(",transfer,UpImage,34,,,64372,0,Succcess,,\"64372 bytes in 130 "
                                           "chunks, ")))
        << records[3].toStdString();
    EXPECT_EQ(m_dlg->m_pPacketMonitor->LastSavedPath(), csv);
}

TEST_F(PacketMonitorTest, SavesThePacketRowsAsAPcapngCaptureWithOrWithoutPayloads) {
    RunCountAndUpload();
    m_dlg->SyncPacketMonitor();
    Log().Flush();
    const std::vector<const PacketRecord*> shown = Window().ShownRecords();
    std::vector<const PacketRecord*> packets;
    for (const PacketRecord* record : shown) {
        if (!record->IsTransfer() && !record->IsRepeats()) {
            packets.push_back(record);
        }
    }
    // The connection test, GetUserCount and UpImage, each command and response, with nothing in between.
    ASSERT_GE(packets.size(), 6u);

    const QString full = m_dir.filePath(QStringLiteral("run.pcapng"));
    const QString leftOut = m_dir.filePath(QStringLiteral("private.pcapng"));
    {
        ScriptedPicker picker({full, leftOut});
        Find<QPushButton>("saveCaptureButton")->click();
        Find<QCheckBox>("leaveOutCheck")->setChecked(true);
        Find<QPushButton>("saveCaptureButton")->click();
        ASSERT_EQ(picker.Requests().size(), 2u);
        EXPECT_EQ(picker.Requests()[0].defaultSuffix, QStringLiteral("pcapng"));
        EXPECT_TRUE(picker.Requests()[0].title.contains(QStringLiteral("holds templates and finger images")));
        EXPECT_TRUE(
            picker.Requests()[1].title.contains(QStringLiteral("without Templates and Finger Images")));
    }
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    for (const QString& path : {full, leftOut}) {
        CaptureFile file;
        ASSERT_EQ(ReadCaptureFile(path.toStdString(), file), CaptureReadStatus::Ok);
        EXPECT_FALSE(file.truncated);
        // The connection is the capture's interface, with its port, rate and device ID.
        ASSERT_EQ(file.interfaces.size(), 1u);
        EXPECT_FALSE(file.interfaces[0].name.empty());
        EXPECT_EQ(file.interfaces[0].speed, 115200u);
        EXPECT_NE(file.interfaces[0].description.find("device ID 1"), std::string::npos)
            << file.interfaces[0].description;
        ASSERT_EQ(file.records.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(file.records[i].bytes, packets[i]->bytes) << i;
            EXPECT_EQ(file.records[i].inbound, packets[i]->direction == PacketDirection::Received) << i;
            EXPECT_EQ(file.records[i].timeUs, packets[i]->timeUs) << i;
            EXPECT_GT(file.records[i].timeUs, 0u) << i;
        }
    }
    EXPECT_EQ(m_dlg->m_pPacketMonitor->LastSavedPath(), leftOut);
}

TEST(PacketLogFile, ACaptureLeavesOutTemplatesWhenAskedAndMarksWhatTheLinkPassedOver) {
    PacketRecord data;
    data.direction = PacketDirection::Received;
    data.timeUs = 1765000000123456ull;
    data.bytes = ResponseDataBytes(CMD_UP_TEMPLATE, 1, 0, 0, std::vector<uint8_t>(TEMPLATE_SIZE, 9));
    PacketRecord stale = data;
    stale.fate = PacketFate::Stale;
    PacketRecord transfer;
    transfer.transfer = std::make_shared<const TransferSummary>();
    std::vector<uint8_t> block;
    EXPECT_FALSE(PacketLogCaptureRecord(transfer, false, block));
    std::vector<uint8_t> file = PcapngSectionHeader("test");
    const std::vector<uint8_t> interface = PcapngInterfaceBlock(PACKET_LOG_CAPTURE_INTERFACE);
    file.insert(file.end(), interface.begin(), interface.end());
    for (const auto& [record, leaveOut] : {std::pair{&data, true}, {&data, false}, {&stale, false}}) {
        ASSERT_TRUE(PacketLogCaptureRecord(*record, leaveOut, block));
        file.insert(file.end(), block.begin(), block.end());
    }
    CaptureFile read;
    ASSERT_EQ(ParseCapture(file.data(), file.size(), read), CaptureReadStatus::Ok);
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0].flags, CAPTURE_FLAG_PAYLOAD_LEFT_OUT);
    EXPECT_EQ(read.records[0].bytes.size(), data.bytes.size());
    EXPECT_NE(read.records[0].bytes, data.bytes);
    EXPECT_EQ(read.records[1].bytes, data.bytes);
    EXPECT_EQ(read.records[1].timeUs, data.timeUs);
    EXPECT_EQ(read.records[2].comment, "passed over: answer to another command");
}

TEST_F(PacketMonitorTest, AFileThatCannotBeWrittenIsSaidAndNothingElseChanges) {
    ConnectSerial();
    const QString folder = m_dir.path();  // a folder is no file
    {
        ScriptedPicker picker({folder});
        EXPECT_FALSE(Window().OnSave(PacketLogFormat::Text));
    }
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Cannot save the packet log to " + folder.toStdString() + ".");
    EXPECT_EQ(m_dlg->m_pPacketMonitor->LastSavedPath(), QString());
    ScriptedPicker cancelled({std::nullopt});
    EXPECT_FALSE(Window().OnSave(PacketLogFormat::Csv));
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(PacketMonitorTest, CopyPutsTheSelectedRowsOnTheClipboard) {
    RunCountAndUpload();
    ASSERT_GT(Shown().size(), 1u);
    QTableView* view = Window().View();
    view->selectRow(0);
    Find<QPushButton>("copyButton")->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.toStdString(), PacketRecordLine(Log().Record(0)) + "\n");
}

TEST_F(PacketMonitorTest, PauseHoldsTheListAndResumeBringsWhatCameMeanwhile) {
    ConnectSerial();
    ClearLog();
    Find<QPushButton>("pauseButton")->click();
    EXPECT_TRUE(Log().IsPaused());
    Click(IDC_GET_USER_COUNT);
    m_dlg->SyncPacketMonitor();
    EXPECT_EQ(Shown().size(), 0u) << "the list stands still";
    EXPECT_EQ(Log().WaitingRows(), 2u);
    EXPECT_TRUE(Window().StatusText().contains(QStringLiteral("paused, 2 waiting")))
        << Window().StatusText().toStdString();
    Find<QPushButton>("pauseButton")->click();
    EXPECT_FALSE(Log().IsPaused());
    EXPECT_EQ(Shown().size(), 2u);
    Find<QPushButton>("clearButton")->click();
    EXPECT_EQ(Shown().size(), 0u);
}

// Rows made without a module: a command packet of the given code.
PacketRecord Record(uint32_t timeMs, size_t size = 26) {
    PacketRecord record;
    record.timeMs = timeMs;
    record.bytes.assign(size, 0);
    record.bytes[0] = 0x55;
    record.bytes[1] = 0xAA;
    record.bytes[4] = CMD_IDENTIFY;
    return record;
}

// The result columns are as wide as Qt's own measure of their cells and headers asks, in either language,
// whatever result a row shows: every code's low byte, named or not, with the widest high byte or none.
TEST(PacketMonitorColumns, TheResultColumnsShowTheirLongestTextsWhole) {
    PacketLogModel log;
    for (int low = 0; low <= 0xFF; ++low) {
        for (const int high : {0, 0xFF00}) {
            PacketRecord record;
            record.direction = PacketDirection::Received;
            record.bytes = ResponseBytes(CMD_IDENTIFY, 1, 0, static_cast<uint16_t>(high | low));
            log.Add(std::move(record));
        }
    }
    log.Flush();
    // Never shown: Qt then measures every row, not those in sight only.
    PacketMonitorWindow window(log);
    const QAbstractItemView* view = window.View();
    const QHeaderView* header = window.View()->horizontalHeader();
    for (const QString& locale : {QString(), kChineseLocale}) {
        SCOPED_TRACE(locale.isEmpty() ? "English" : "Chinese");
        ASSERT_TRUE(SetWindowLanguage(locale));
        for (const int column :
             {static_cast<int>(PacketLogModel::Result), static_cast<int>(PacketLogModel::ResultText)}) {
            const std::string name = log.headerData(column, Qt::Horizontal).toString().toStdString();
            EXPECT_GE(header->sectionSize(column), view->sizeHintForColumn(column)) << name;
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << name;
        }
    }
    SetWindowLanguage(QString());
}

TEST(PacketLog, KeepsTheNewestRowsWithinItsLimitsAndCountsTheDropped) {
    PacketLogModel log;
    log.SetLimits(5, 1000);
    for (uint32_t t = 0; t < 8; ++t) {
        log.Add(Record(t));
    }
    log.Flush();
    ASSERT_EQ(log.rowCount(), 5);
    EXPECT_EQ(log.DroppedRows(), 3u);
    EXPECT_EQ(log.Record(0).timeMs, 3u) << "the oldest went first";
    EXPECT_EQ(log.Record(4).timeMs, 7u);
    // Rows are numbered from the first since the log was cleared, the dropped ones included.
    EXPECT_EQ(log.headerData(0, Qt::Vertical).toString(), QStringLiteral("4"));

    // The rows shown make room for those that join later.
    log.Add(Record(8));
    log.Add(Record(9));
    log.Flush();
    EXPECT_EQ(log.rowCount(), 5);
    EXPECT_EQ(log.Record(0).timeMs, 5u);
    EXPECT_EQ(log.DroppedRows(), 5u);

    // Packet bytes are bounded as well: two large packets leave room for two small ones only.
    log.Add(Record(10, 470));
    log.Add(Record(11, 470));
    log.Flush();
    EXPECT_EQ(log.rowCount(), 4);
    EXPECT_EQ(log.Record(0).timeMs, 8u);
    EXPECT_EQ(log.Record(3).timeMs, 11u);

    log.Clear();
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_EQ(log.DroppedRows(), 0u);
}

TEST(PacketLog, RowsThatWaitedThroughATransferJoinRightAfterIt) {
    PacketLogModel log;
    log.Hold(true);
    log.Add(Record(1));
    log.Add(Record(2));
    EXPECT_EQ(log.WaitingRows(), 2u);
    log.Hold(false);
    // At the next turn of the event loop, without waiting for the usual interval.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.rowCount(), 2);
    EXPECT_EQ(log.WaitingRows(), 0u);
}

TEST(PacketLog, ByDefaultTheLastHundredThousandRowsStay) {
    PacketLogModel log;
    for (uint32_t t = 0; t < PacketLogModel::kDefaultMaxRows + 25; ++t) {
        log.Add(Record(t));
    }
    log.Flush();
    EXPECT_EQ(static_cast<size_t>(log.rowCount()), PacketLogModel::kDefaultMaxRows);
    EXPECT_EQ(log.DroppedRows(), 25u);
    EXPECT_EQ(log.Record(0).timeMs, 25u);

    // Full, the log makes room a hundredth at a time, so that the views rarely renumber every row.
    log.Add(Record(999999));
    log.Flush();
    EXPECT_EQ(static_cast<size_t>(log.rowCount()), PacketLogModel::kDefaultMaxRows - 1000 + 1);
    EXPECT_EQ(log.DroppedRows(), 25u + 1000u);
    EXPECT_EQ(log.Record(0).timeMs, 1025u);
    EXPECT_EQ(log.Record(log.rowCount() - 1).timeMs, 999999u);
}

TEST(PacketLogFile, CsvFieldsAreQuotedAndNeverRunAsFormulas) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"=HYPERLINK(\"x\",1)", "\"'=HYPERLINK(\"\"x\"\",1)\""},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.in), c.out) << c.in;
    }
}

TEST(PacketLogFile, ADamagedPacketIsSavedAsItCameWithoutReadingPastIt) {
    PacketRecord cut;
    cut.direction = PacketDirection::Received;
    cut.bytes = {0xAA, 0x55, 1};
    const std::string line = PacketLogCsvLine(cut);
    EXPECT_EQ(line, "0,RX,response,,,,,,,,,AA 55 01\r\n");
    EXPECT_NE(PacketRecordLine(cut).find("(3 bytes, too short for a packet)  AA 55 01"), std::string::npos);
}

TEST(PacketHexDump, SixteenBytesALineLedByTheOffset) {
    std::vector<uint8_t> bytes(18);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(0xF0 + i);
    }
    EXPECT_EQ(PacketHexDump(bytes).toStdString(),
              "    0  F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF\n   16  00 01\n");
    EXPECT_EQ(PacketHexDump({}).toStdString(), "");
}

}  // namespace
