// The Upgrade button against a fresh simulated module: the file picked, the bytes the module holds after,
// the progress shown on the way and the final text.
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "app/files/FilePicker.h"
#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"
#include "protocol/ResultText.h"
#include "sim/SimScsiBackend.h"
#include "tests/app/ModuleFixture.h"
#include "transport/Serial.h"

namespace {

// Fills the bytes from a linear congruential sequence, taking the top 8 bits of the state each
// step. The same size always gives the same bytes, so the module's copy can be compared against a
// fresh call.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 0x2545F491u;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Passes the progress reports on to the window and records what its result box showed after each.
class ProgressRecorder : public IWindowTarget {
public:
    explicit ProgressRecorder(CRidgeonDlg& dlg) : m_dlg(dlg) {}
    // Before the dialog handles its first progress report, the hook runs so a test can act during
    // the transfer. After each report is handled, the result text is recorded, so the list holds
    // what the user saw at each step.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        // The hook runs only while nothing has been recorded yet. Tests clear the list between
        // cases so that it fires again.
        if (message == WM_TRANSFER_PROGRESS && onFirst && shown.empty()) {
            onFirst();
        }
        const intptr_t result = m_dlg.WindowProc(message, wParam, lParam);
        if (message == WM_TRANSFER_PROGRESS) {
            shown.push_back(m_dlg.ControlText(IDC_RESULT).toStdString());
        }
        return result;
    }
    std::vector<std::string> shown;
    std::function<void()> onFirst;

private:
    // Held by reference, so the recorder must not outlive the dialog.
    CRidgeonDlg& m_dlg;
};

class Upgrade : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        m_progress = std::make_unique<ProgressRecorder>(*m_dlg);
        // The picker records each request, runs the optional hook, and answers with m_pick. m_pick
        // starts out empty, so a pick with no file set acts as a cancel.
        m_previousPicker = SetFilePicker([this](QWidget*, const FilePickRequest& request) {
            m_requests.push_back(request);
            if (m_onPick) {
                m_onPick();
            }
            return m_pick;
        });
    }
    void TearDown() override {
        SetFilePicker(m_previousPicker);
        // The link is pointed back at the dialog, so it no longer reports to the recorder, which
        // is destroyed with the fixture.
        m_dlg->m_link.SetProgressWindow(m_dlg.get());
        ModuleFixture::TearDown();
    }

    // Writes the file the picker will answer with.
    QString PickFileWith(const std::vector<uint8_t>& bytes) {
        const QString path = m_dir.filePath(QStringLiteral("firmware.bin"));
        QFile file(path);
        // The same path is truncated on each call, so a later case replaces the earlier file's
        // contents.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
        m_pick = path;
        return path;
    }

    ProgressRecorder& RecordProgress() {
        // Sends the link's progress reports through the recorder. Every call returns the same
        // recorder, so its list keeps growing unless cleared.
        m_dlg->m_link.SetProgressWindow(m_progress.get());
        return *m_progress;
    }

    // Firmware data packets the module was sent.
    size_t Chunks() const { return m_module.ReceivedDataPacketCount(); }

    QTemporaryDir m_dir;
    std::optional<QString> m_pick;
    // Runs at every pick, before it is answered.
    std::function<void()> m_onPick;
    std::vector<FilePickRequest> m_requests;
    FilePicker m_previousPicker;
    std::unique_ptr<ProgressRecorder> m_progress;
};

std::string Downloading(int percent) {
    return "Downloading firmware...\r\n" + std::to_string(percent) + "%...";
}

TEST_F(Upgrade, OverSerialTheModuleHoldsTheFileAndEveryChunkIsShown) {
    struct Case {
        const char* name;
        size_t size;
        std::vector<int> percents;  // empty: every chunk's share, checked by count and order only
        size_t chunks;
    };
    // Chunks hold 512 bytes, as the cases show. 1000 bytes make 2 chunks, with 512/1000 shown as
    // 51% and then 100%; 1024 bytes show 50% and 100%. 200 KiB plus 77 is 204877 bytes, which
    // needs 401 chunks. An empty file sends none and reports no progress.
    const Case cases[] = {
        {"1000 bytes", 1000, {51, 100}, 2},
        {"1024 bytes", 1024, {50, 100}, 2},
        {"empty", 0, {}, 0},
        {"200 KiB and a bit", 200 * 1024 + 77, {}, 401},
    };
    ConnectSerial();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> firmware = Pattern(c.size);
        PickFileWith(firmware);
        ProgressRecorder& progress = RecordProgress();
        progress.shown.clear();
        m_module.ClearReceivedCommands();
        // The count of data packets runs across all cases, so only the increase from this click is
        // compared.
        const size_t chunksBefore = Chunks();
        Click(IDC_UPGRADE);

        EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Succcess");
        EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_UPGRADE_FIRMWARE});
        EXPECT_EQ(m_module.AnnouncedFirmwareLength(), c.size);
        EXPECT_TRUE(m_module.FirmwareComplete());
        EXPECT_EQ(m_module.ReceivedFirmware(), firmware);
        EXPECT_EQ(Chunks() - chunksBefore, c.chunks);
        ASSERT_EQ(progress.shown.size(), c.chunks);
        if (!c.percents.empty()) {
            std::vector<std::string> expected;
            for (int percent : c.percents) {
                expected.push_back(Downloading(percent));
            }
            EXPECT_EQ(progress.shown, expected);
        } else if (c.chunks > 0) {
            EXPECT_EQ(progress.shown.front(), Downloading(0));
            EXPECT_EQ(progress.shown.back(), Downloading(100));
        }
        EXPECT_TRUE(m_boxes.Boxes().empty());
    }
    ASSERT_FALSE(m_requests.empty());
    EXPECT_EQ(m_requests.back().kind, FilePickRequest::Open);
    EXPECT_EQ(m_requests.back().filter.toStdString(), "BINARY File(*.bin);;All File(*)");
    EXPECT_TRUE(m_requests.back().defaultSuffix.isEmpty());
    EXPECT_TRUE(m_requests.back().initialPath.isEmpty());
}

TEST_F(Upgrade, OverUsbInWholeTransfersWithoutProgress) {
    ConnectUsb();
    auto* drive = dynamic_cast<SimScsiBackend*>(m_dlg->m_link.m_hUsbDevice.get());
    ASSERT_NE(drive, nullptr);
    const std::vector<uint8_t> firmware = Pattern(300 * 1024 + 5);
    PickFileWith(firmware);
    ProgressRecorder& progress = RecordProgress();
    drive->ClearRequests();
    Click(IDC_UPGRADE);

    EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Succcess");
    EXPECT_TRUE(progress.shown.empty());
    EXPECT_EQ(m_module.AnnouncedFirmwareLength(), firmware.size());
    EXPECT_EQ(m_module.ReceivedFirmware(), firmware);
    std::vector<uint32_t> transfers;
    for (const SimScsiRequest& request : drive->Requests()) {
        // Only requests of this sub code carry firmware. 300 KiB plus 5 is 307205 bytes, sent as
        // five transfers of 61440 bytes (307200 in all) and a last one of 5.
        if (request.SubCode() == 0x18) {
            transfers.push_back(request.count);
        }
    }
    EXPECT_EQ(transfers,
              (std::vector<uint32_t>{61440, 61440, 61440, 61440, 61440, 300 * 1024 + 5 - 5 * 61440}));
}

TEST_F(Upgrade, ARefusedChunkEndsTheTransferWithItsText) {
    ConnectSerial();
    const std::vector<uint8_t> firmware = Pattern(4000);
    PickFileWith(firmware);
    ProgressRecorder& progress = RecordProgress();
    // The third chunk is refused, so only the first two, 1024 bytes in all, are kept. Progress
    // shows 512/4000 as 12% and 1024/4000 as 25%, since the percentages are cut down to whole
    // numbers.
    m_module.RefuseFirmwareChunk(3, ERR_MEMORY);
    Click(IDC_UPGRADE);

    EXPECT_EQ(Text(IDC_RESULT).toStdString(), GetResultText(ERR_MEMORY));
    EXPECT_EQ(Chunks(), 3u) << "nothing follows the refused chunk";
    EXPECT_EQ(m_module.ReceivedFirmware(), std::vector<uint8_t>(firmware.begin(), firmware.begin() + 1024));
    EXPECT_FALSE(m_module.FirmwareComplete());
    EXPECT_EQ(progress.shown, (std::vector<std::string>{Downloading(12), Downloading(25)}));
}

TEST_F(Upgrade, NoOtherCommandStartsWhileTheFirmwareIsSent) {
    ConnectSerial();
    const std::vector<uint8_t> firmware = Pattern(5000);
    PickFileWith(firmware);
    ProgressRecorder& progress = RecordProgress();
    bool clicked = false;
    bool enabled = false;
    progress.onFirst = [&] {
        // The clicks are scheduled for the next event pump of the transfer rather than made inside
        // the progress handler. Get User Count is enabled, yet neither it nor a second Upgrade
        // sends a command or opens a picker.
        QTimer::singleShot(0, m_dlg.get(), [&] {
            enabled = m_dlg->IsControlEnabled(IDC_GET_USER_COUNT);
            Click(IDC_GET_USER_COUNT);
            Click(IDC_UPGRADE);
            clicked = true;
        });
    };
    Click(IDC_UPGRADE);

    EXPECT_TRUE(clicked) << "the clicks came while the transfer pumped events";
    EXPECT_TRUE(enabled) << "the button was there to be clicked";
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_UPGRADE_FIRMWARE});
    EXPECT_EQ(m_requests.size(), 1u) << "no second picker";
    EXPECT_EQ(m_module.ReceivedFirmware(), firmware);
    EXPECT_EQ(Text(IDC_RESULT).toStdString(), "Succcess");
}

// Disconnect clicked during an upgrade waits for the upgrade to end: a firmware image already on its way
// is sent whole, since a module left with part of one may not start again. Then the link closes.
TEST_F(Upgrade, DisconnectWaitsForTheUpgradeToEnd) {
    const struct {
        const char* name;
        bool whilePicked;  // else while the firmware is sent
        std::vector<uint16_t> commands;
    } cases[] = {
        {"while the file is picked", true, {}},
        {"while the firmware is sent", false, {CMD_UPGRADE_FIRMWARE}},
    };
    ConnectSerial();
    const std::vector<uint8_t> firmware = Pattern(3000);
    PickFileWith(firmware);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressRecorder& progress = RecordProgress();
        progress.shown.clear();
        bool clicked = false;
        const auto clickDisconnect = [&] {
            clicked = true;
            Click(IDC_DISCONNECT);
            EXPECT_TRUE(m_dlg->m_link.SerialPort().IsOpen()) << "not while the upgrade goes on";
        };
        // In the first case, Disconnect is clicked from inside the picker, so no command goes out.
        // In the second it is clicked at the first progress report, and all 6 chunks of the 3000
        // bytes still go out, since 3000/512 rounds up to 6.
        m_onPick = c.whilePicked ? std::function<void()>(clickDisconnect) : nullptr;
        progress.onFirst = c.whilePicked ? nullptr : std::function<void()>(clickDisconnect);
        Click(IDC_UPGRADE);
        // Cleared so that picks made by ConnectAndCheck or by later cases do not click again.
        m_onPick = nullptr;
        ASSERT_TRUE(clicked);

        EXPECT_EQ(m_module.ReceivedCommands(), c.commands);
        if (!c.whilePicked) {
            EXPECT_TRUE(m_module.FirmwareComplete());
            EXPECT_EQ(m_module.ReceivedFirmware(), firmware);
            EXPECT_EQ(progress.shown.size(), 6u) << "every chunk went";
        }
        EXPECT_FALSE(m_dlg->m_link.SerialPort().IsOpen());
        EXPECT_TRUE(m_dlg->IsControlEnabled(IDC_CONNECT));
        EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_UPGRADE));
        EXPECT_EQ(Text(IDC_RESULT).toStdString(), "");
        EXPECT_TRUE(m_boxes.Boxes().empty());
        ConnectAndCheck();
    }
}

TEST_F(Upgrade, FilesThatCannotBeSentSendNothing) {
    ConnectSerial();
    const QString bigPath = m_dir.filePath(QStringLiteral("big.bin"));
    {
        QFile big(bigPath);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sparse: no disk space is taken by the hole.
        if (!big.resize(qint64{1} << 32 | 1)) {
            GTEST_SKIP() << "no file of more than 4 GiB here";
        }
    }
    struct Case {
        const char* name;
        std::optional<QString> pick;
        const char* box;  // null: none
    };
    const Case cases[] = {
        {"picker cancelled", std::nullopt, nullptr},
        {"missing file", m_dir.filePath(QStringLiteral("missing.bin")), "Error opening firmware file!"},
        {"a folder", m_dir.path(), "Error opening firmware file!"},
        {"longer than a 32-bit length", bigPath, "Firmware file is too large (more than 4294967295 bytes)!"},
    };
    // The result text must survive every refusal unchanged.
    SetText(IDC_RESULT, QStringLiteral("earlier"));
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pick = c.pick;
        Click(IDC_UPGRADE);
        // The expected box count grows only for cases that show a box, so the cancelled picker
        // adds none.
        if (c.box != nullptr) {
            ASSERT_EQ(BoxTexts().size(), ++boxes);
            EXPECT_EQ(BoxTexts().back(), c.box);
        }
        EXPECT_EQ(BoxTexts().size(), boxes);
        EXPECT_TRUE(m_module.ReceivedCommands().empty());
        EXPECT_EQ(Text(IDC_RESULT).toStdString(), "earlier");
    }
}

}  // namespace
