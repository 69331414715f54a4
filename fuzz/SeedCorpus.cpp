// Writes the seed corpora of the fuzz targets: fuzz_seed_corpus FOLDER makes FOLDER/<target>/<seed>.
// The device-link seeds are sessions with the simulated module, recorded as the targets read them: the
// calls, then the module's answer to each host packet (serial) or the outcome of each SCSI request (USB).
// Beside every valid session stand a few that a real module could send when something goes wrong: a bad
// checksum, an answer for another host, a length beyond the data, a stream cut short. The other seeds are
// built byte by byte.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FuzzProcess.h"
#include "LinkCalls.h"
#include "ScriptedScsiDrive.h"
#include "platform/ScsiBackend.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/UsbDiscovery.h"
#include "sim/SimModule.h"
#include "sim/SimPacketReader.h"
#include "sim/SimScsiBackend.h"
#include "store/BackupFile.h"
#include "transport/UsbVendorCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The same address pair opens every recorded link and frames Prepare's command packets.
constexpr uint8_t kHostId = 0;
constexpr uint8_t kModuleId = 1;
// Records hold at most this many bytes; a longer answer takes several.
constexpr size_t kRecordLimit = 0xFFFF;

// Set once by main before any seed is written; Write and BackupFileBytes build their paths under
// it.
fs::path g_folder;

// The target's folder is made on demand, and a seed of the same name is overwritten.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = g_folder / target;
    fs::create_directories(folder);
    std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// Low byte first: 1200 (0x04B0) is appended as 0xB0, then 0x04.
void AppendWord(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

LinkCall Call(LinkMethod method, uint16_t a = 0, uint16_t b = 0, uint16_t c = 0) {
    return {static_cast<uint8_t>(method), a, b, c};
}

// The flag byte and the calls, as both device-link targets begin.
Bytes Head(uint8_t flags, const std::vector<LinkCall>& calls) {
    // The call count minus one is shifted up one bit and ORed over the flags; four calls add 3 <<
    // 1 = 0x06. At least one call is expected.
    Bytes bytes{static_cast<uint8_t>(flags | (calls.size() - 1) << 1)};
    for (const LinkCall& call : calls) {
        uint8_t record[LINK_CALL_SIZE];
        // Each call becomes a fixed record of LINK_CALL_SIZE bytes, one after another behind the
        // flag byte.
        WriteLinkCall(call, record);
        bytes.insert(bytes.end(), record, record + LINK_CALL_SIZE);
    }
    return bytes;
}

// A module with something to show: enrolled fingers, a broken template, a finger on the sensor and a
// capture with its template in RAM buffer 0.
void Prepare(SimModule& module) {
    // IDs 1, 2 and 7 get fingers 11, 12 and 17. Finger 11, the one pressed, is the finger enrolled
    // as ID 1.
    module.EnrollFinger(1, 11);
    module.EnrollFinger(2, 12);
    module.EnrollFinger(7, 17);
    // ID 5 holds a broken template, so the ID queries have one to report.
    module.PlantBrokenTemplate(5);
    module.PressFinger(11);
    const uint8_t on[2] = {1, 0};
    const uint8_t buffer[2] = {0, 0};
    // The commands run in this order so that the capture follows the sensor switch and the
    // template is generated from that capture into buffer 0.
    const struct {
        uint16_t code;
        const uint8_t* payload;
        uint16_t length;
    } commands[] = {{CMD_SWITCH_SENSOR, on, 2}, {CMD_CAPTURE_IMAGE, nullptr, 0}, {CMD_GENERATE, buffer, 2}};
    // The LinkState only frames packets; no link is opened, and the module's replies to these
    // commands are dropped.
    const auto framing = std::make_unique<LinkState>();
    for (const auto& command : commands) {
        MakeCommandPacket(*framing, command.code, kHostId, kModuleId, command.payload, command.length);
        // Only the fixed-size command packet is handed over, the first FIXED_PACKET_SIZE bytes of
        // the framing buffer.
        module.HandlePacket(framing->m_packetBuffer, FIXED_PACKET_SIZE);
    }
}

// The calls of the valid sessions, each with the name of its seed.
struct Session {
    const char* name;
    // Runs the link in its legacy edition; both device-link heads carry this as bit 0 of the flag
    // byte.
    bool legacy;
    std::vector<LinkCall> calls;
};

std::vector<Session> Sessions() {
    // Several seeds differ in a single argument, such as device-info and device-info-cut (capacity
    // choice 3 against 1), or up-image-full and up-image-refused (5 against 4).
    return {
        {"test-connection", false, {Call(LINK_TEST_CONNECTION)}},
        {"set-param", false, {Call(LINK_SET_PARAM, PARAM_SECURITY_LEVEL, 4)}},
        {"get-param", false, {Call(LINK_GET_PARAM, PARAM_BAUDRATE)}},
        {"device-info", false, {Call(LINK_GET_DEVICE_INFO, 0, 3)}},
        {"device-info-cut", false, {Call(LINK_GET_DEVICE_INFO, 0, 1)}},
        {"set-module-sn", false, {Call(LINK_SET_MODULE_SN, 0, 0, 7)}},
        {"get-module-sn", false, {Call(LINK_GET_MODULE_SN)}},
        {"enter-standby", false, {Call(LINK_ENTER_STANDBY)}},
        {"firmware", false, {Call(LINK_UPGRADE_FIRMWARE, 1000, 0, 3)}},
        {"capture-image", false, {Call(LINK_CAPTURE_IMAGE)}},
        {"is-press-finger", false, {Call(LINK_IS_PRESS_FINGER)}},
        {"up-image-full", false, {Call(LINK_UP_IMAGE, 0, 5)}},
        {"up-image-quarter", false, {Call(LINK_UP_IMAGE, 1, 5)}},
        {"up-image-refused", false, {Call(LINK_UP_IMAGE, 0, 4)}},
        {"down-image", false, {Call(LINK_DOWN_IMAGE, 64, 40, 9)}},
        {"switch-sensor", false, {Call(LINK_SWITCH_SENSOR, 1)}},
        {"adjust-sensor", false, {Call(LINK_ADJUST_SENSOR)}},
        {"store-template",
         false,
         {Call(LINK_SET_PARAM, PARAM_DUPLICATION_CHECK, 0), Call(LINK_STORE_TEMPLATE, 9, 0)}},
        {"store-template-duplicate",
         false,
         {Call(LINK_SET_PARAM, PARAM_DUPLICATION_CHECK, 1), Call(LINK_STORE_TEMPLATE, 10, 0)}},
        {"load-template", false, {Call(LINK_LOAD_TEMPLATE, 1, 0)}},
        {"up-template", false, {Call(LINK_UP_TEMPLATE, 0, 0)}},
        {"down-template", false, {Call(LINK_DOWN_TEMPLATE, 0, 1, 5)}},
        {"delete-id", false, {Call(LINK_DELETE_ID, 2, 2)}},
        {"get-empty-id", false, {Call(LINK_GET_EMPTY_ID, 1, 3000)}},
        {"get-status", false, {Call(LINK_GET_STATUS, 1)}},
        {"get-broken-id", false, {Call(LINK_GET_BROKEN_ID, 1, 3000)}},
        {"get-user-count", false, {Call(LINK_GET_USER_COUNT, 1, 3000)}},
        {"enrolled-list", false, {Call(LINK_GET_ENROLLED_ID_LIST, 0, 4)}},
        {"enrolled-list-short", false, {Call(LINK_GET_ENROLLED_ID_LIST, 3, 1)}},
        {"generate", false, {Call(LINK_GENERATE, 1)}},
        {"merge", false, {Call(LINK_MERGE, 0, 1)}},
        {"match", false, {Call(LINK_MATCH, 0, 0)}},
        {"identify", false, {Call(LINK_IDENTIFY, 0, 1, 3000)}},
        {"verify", false, {Call(LINK_VERIFY, 1, 0)}},
        {"legacy-iap-mode", true, {Call(LINK_ENTER_IAP_MODE)}},
        {"legacy-id-note", true, {Call(LINK_SET_ID_NOTE, 3, 0, 1), Call(LINK_GET_ID_NOTE, 3)}},
        {"legacy-up-image", true, {Call(LINK_UP_IMAGE, 0, 5)}},
        {"four-calls",
         false,
         {Call(LINK_TEST_CONNECTION), Call(LINK_UP_TEMPLATE, 0, 0), Call(LINK_GET_DEVICE_INFO, 0, 3),
          Call(LINK_UP_IMAGE, 1, 5)}},
    };
}

// The module's side of a pseudo-terminal pair, answered by a simulated module, with each answer kept.
class SerialRecorder {
public:
    // Only a reference is held, so the module must outlive the recorder; RecordSerial declares it
    // first.
    explicit SerialRecorder(SimModule& module) : m_module(module) {}
    // Destruction joins the thread, so Run never outlives the descriptors or the module it uses.
    ~SerialRecorder() { Stop(); }

    // Both ends are made raw before the thread starts and before the host opens the slave, so
    // packets pass through unechoed and unaltered.
    bool Start() {
        char name[PATH_MAX] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            return false;
        }
        for (int fd : {m_master, m_slave}) {
            termios tio{};
            tcgetattr(fd, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
        m_path = name;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    const std::string& Path() const { return m_path; }
    // Joins before closing, so Run never reads a closed master. After the join m_answers is no
    // longer written, and a copy of it is returned: one entry per host packet, in arrival order.
    std::vector<Bytes> Stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (int* fd : {&m_master, &m_slave}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
        return m_answers;
    }

private:
    // The 10 ms poll lets m_stop be seen soon after Stop sets it. The reader is kept across reads,
    // and every whole packet it yields gets all the module's replies joined into one answer.
    void Run() {
        SimPacketReader reader;
        std::vector<SimPacketReader::Packet> packets;
        uint8_t buffer[4096];
        while (!m_stop) {
            pollfd pfd{m_master, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0) {
                continue;
            }
            const ssize_t got = read(m_master, buffer, sizeof(buffer));
            if (got <= 0) {
                continue;
            }
            packets.clear();
            reader.Feed(buffer, static_cast<size_t>(got), packets);
            for (const SimPacketReader::Packet& packet : packets) {
                Bytes answer;
                for (const SimPacket& reply :
                     m_module.HandlePacket(packet.bytes.data(), packet.bytes.size())) {
                    Append(answer, reply);
                }
                // The answer is kept even when empty, so there is one record per host packet;
                // SerialInput writes it as a zero-length record.
                m_answers.push_back(answer);
                // A write on the master may take only part of the answer, hence the loop. A failed
                // write drops the rest, yet the answer stays recorded in full.
                for (size_t sent = 0; sent < answer.size();) {
                    const ssize_t n = write(m_master, answer.data() + sent, answer.size() - sent);
                    if (n <= 0) {
                        break;
                    }
                    sent += static_cast<size_t>(n);
                }
            }
        }
    }

    SimModule& m_module;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<Bytes> m_answers;
};

// The answers one session of calls gets from a prepared simulated module over a serial line.
std::vector<Bytes> RecordSerial(const Session& session) {
    // A fresh, prepared module for each session, so one session's changes never reach the next
    // seed.
    SimModule module;
    Prepare(module);
    SerialRecorder recorder(module);
    std::vector<Bytes> answers;
    if (recorder.Start()) {
        CCommunication link;
        link.SetLegacy(session.legacy);
        // No call runs unless the link opens. If the terminal pair cannot be opened, no answers
        // come back and the seed holds only its head.
        if (link.OpenConnection(COMM_MODE_SERIAL, recorder.Path(), 4, kHostId, kModuleId) == OPEN_OK) {
            for (const LinkCall& call : session.calls) {
                RunLinkCall(link, call);
            }
        }
        // The link closes before the recorder stops, so the host side is done before the thread is
        // joined.
        link.CloseConnection();
        answers = recorder.Stop();
    }
    return answers;
}

// The serial target's input: head, then each answer as records of at most kRecordLimit bytes.
Bytes SerialInput(const Session& session, const std::vector<Bytes>& answers, uint8_t repair = 1) {
    // Each record is the repair byte, a 16-bit length, then that many bytes. The do-while gives an
    // empty answer one zero-length record, and a 70000-byte answer becomes records of 65535 and
    // 4465 bytes.
    Bytes bytes = Head(session.legacy ? 1 : 0, session.calls);
    for (const Bytes& answer : answers) {
        size_t at = 0;
        do {
            const size_t take = std::min(kRecordLimit, answer.size() - at);
            bytes.push_back(repair);
            AppendWord(bytes, static_cast<uint16_t>(take));
            bytes.insert(bytes.end(), answer.begin() + static_cast<long>(at),
                         answer.begin() + static_cast<long>(at + take));
            at += take;
        } while (at < answer.size());
    }
    return bytes;
}

void SerialSeeds() {
    const std::string target = "serial_reception";
    for (const Session& session : Sessions()) {
        // Each valid session is recorded afresh and written under its own name.
        const std::vector<Bytes> answers = RecordSerial(session);
        Write(target, session.name, SerialInput(session, answers));
    }
    const Session test{"", false, {Call(LINK_TEST_CONNECTION)}};
    const std::vector<Bytes> tested = RecordSerial(test);
    // The seeds below patch a test-connection answer at fixed offsets, so they need exactly one
    // fixed-size packet; otherwise the program stops instead of writing them on the wrong bytes.
    if (tested.size() != 1 || tested[0].size() != FIXED_PACKET_SIZE) {
        std::fprintf(stderr, "fuzz_seed_corpus: the simulated module did not answer\n");
        std::exit(1);
    }
    // A damaged answer, sent as it is.
    std::vector<Bytes> damaged = tested;
    // Only bit 0x40 of byte 9 changes, so the packet differs from the good answer by that one bit.
    damaged[0][9] ^= 0x40;
    Write(target, "bad-checksum", SerialInput(test, damaged, 0));
    // An answer for another host on the line first.
    std::vector<Bytes> foreign = tested;
    // The copy addressed to ID 9 goes in front within the same record, so both packets reach the
    // host in one piece, the foreign one first.
    Bytes copy = tested[0];
    copy[PKT_DST_ID] = 9;
    foreign[0].insert(foreign[0].begin(), copy.begin(), copy.end());
    Write(target, "foreign-answer-first", SerialInput(test, foreign));
    // The answer in two pieces, the host waiting in between; and none at all.
    std::vector<Bytes> split{Bytes(tested[0].begin(), tested[0].begin() + 10),
                             Bytes(tested[0].begin() + 10, tested[0].end())};
    // Split after byte 10 into two records, so the scripted module hands over the second only when
    // the host waits again.
    Write(target, "answer-in-pieces", SerialInput(test, split));
    // With no records at all, the host's first wait hangs the line up.
    Write(target, "silent-module", SerialInput(test, {}));

    // Lengths beyond the data: the information text and the enrolled-ID bitmap.
    const Session info{"", false, {Call(LINK_GET_DEVICE_INFO, 0, 3)}};
    // The first answer's field at PKT_VALUE is raised to 0xFFFF; the repair byte stays 1, so only
    // the length is wrong.
    std::vector<Bytes> longInfo = RecordSerial(info);
    PutU16(&longInfo[0][PKT_VALUE], 0xFFFF);
    Write(target, "device-info-length-beyond-data", SerialInput(info, longInfo));
    const Session list{"", false, {Call(LINK_GET_ENROLLED_ID_LIST, 3, 4)}};
    std::vector<Bytes> longList = RecordSerial(list);
    PutU16(&longList[0][PKT_VALUE], 0xFFFF);
    Write(target, "enrolled-list-length-beyond-data", SerialInput(list, longList));
    // A data packet that announces more than the packet buffer holds.
    const Session sn{"", false, {Call(LINK_GET_MODULE_SN)}};
    std::vector<Bytes> longPacket = RecordSerial(sn);
    // The length field of the data packet that follows the first fixed packet; with repair 0 its
    // checksum stays as recorded.
    PutU16(&longPacket[0][FIXED_PACKET_SIZE + PKT_LENGTH], 0xFFFF);
    Write(target, "data-packet-beyond-buffer", SerialInput(sn, longPacket, 0));

    // Images: a size beyond any buffer, a stream cut short, a failure in the middle of it.
    const Session image{"", false, {Call(LINK_UP_IMAGE, 1, 5), Call(LINK_TEST_CONNECTION)}};
    const std::vector<Bytes> streamed = RecordSerial(image);
    std::vector<Bytes> huge = streamed;
    // Both words from PKT_VALUE become 0xFFFF in the first answer, which holds the whole image
    // stream.
    PutU16(&huge[0][PKT_VALUE], 0xFFFF);
    PutU16(&huge[0][PKT_VALUE + 2], 0xFFFF);
    Write(target, "up-image-beyond-buffer", SerialInput(image, huge));
    std::vector<Bytes> cut = streamed;
    // Only the first answer, the image stream, is halved; the test-connection answer after it
    // stays whole.
    cut[0].resize(cut[0].size() / 2);
    Write(target, "up-image-cut-short", SerialInput(image, cut));
    std::vector<Bytes> failing = streamed;
    // Each data packet of the stream: head, result, chunk index, pixels, checksum.
    const size_t fifth = FIXED_PACKET_SIZE + 4 * (DATA_PACKET_OVERHEAD + 4 + IMAGE_CHUNK_SIZE);
    // With repair on, the checksum is recomputed, so the changed result is what the host sees.
    PutU16(&failing[0][fifth + PKT_RESULT], ERR_INVALID_PARAM);
    Write(target, "up-image-fails-midway", SerialInput(image, failing));
}

// A drive that passes every request on to another and keeps its outcome as the USB target reads it.
class RecordingDrive : public ScsiBackend {
public:
    // The script is held by reference and must outlive the drive; RecordUsb keeps it in scope
    // until the bytes are built.
    RecordingDrive(UsbHandle inner, Bytes& script) : m_inner(std::move(inner)), m_script(script) {}

    ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count,
                      uint32_t timeoutSeconds) override {
        // The outcome is recorded after the inner drive ran, so a data-in buffer holds exactly
        // what that drive delivered.
        const ScsiOutcome outcome = m_inner->Issue(cdb, direction, buffer, count, timeoutSeconds);
        if (!outcome.completed) {
            // Each branch writes the record ScsiScript::Answer reads back for the same outcome; a
            // failed request is kind NOT_COMPLETED with length 0.
            m_script.push_back(SCSI_ANSWER_NOT_COMPLETED);
            AppendWord(m_script, 0);
        } else if (outcome.status != 0) {
            m_script.push_back(SCSI_ANSWER_STATUS);
            // A data-in status record carries the status as its single byte, which replays as that
            // status because it is not 0; a data-out record has no bytes.
            AppendWord(m_script, direction == ScsiDirection::In ? 1 : 0);
            if (direction == ScsiDirection::In) {
                m_script.push_back(outcome.status);
            }
        } else if (direction == ScsiDirection::Out) {
            m_script.push_back(SCSI_ANSWER_DATA);
            // A full take is stored as SCSI_ALL_TAKEN, so replay reports whatever count the host
            // asks for then: 26 of 26 becomes 0xFFFF, 10 of 26 stays 10.
            AppendWord(m_script, outcome.transferred == count ? SCSI_ALL_TAKEN
                                                              : static_cast<uint16_t>(outcome.transferred));
        } else if (outcome.transferred == count && count > 0 &&
                   std::all_of(buffer, buffer + count, [](uint8_t b) { return b == USB_FILLER; })) {
            // An all-filler read of the whole count replays as FILLER with no bytes; count > 0
            // keeps a zero-length read out of this branch.
            m_script.push_back(SCSI_ANSWER_FILLER);
            AppendWord(m_script, 0);
        } else {
            // Any other read is stored with its bytes and the repair bit, so a mutated packet
            // field in the seed still passes the checksum.
            m_script.push_back(SCSI_ANSWER_DATA | SCSI_ANSWER_REPAIR);
            AppendWord(m_script, static_cast<uint16_t>(outcome.transferred));
            m_script.insert(m_script.end(), buffer, buffer + outcome.transferred);
        }
        return outcome;
    }

private:
    UsbHandle m_inner;
    Bytes& m_script;
};

// What stands behind one drive name.
enum class Drive { CannotOpen, Disk, Module };

// Gives drive names the way ScriptedDriveSource does, and every drive it opens appends to the one
// shared script in the order requests are issued.
class RecordingDriveSource : public ScsiDriveSource {
public:
    RecordingDriveSource(std::vector<Drive> drives, SimModule& module, SimModule& other, Bytes& script)
        : m_drives(std::move(drives)), m_module(module), m_other(other), m_script(script) {}

    std::vector<std::string> ListDrives() override {
        std::vector<std::string> names;
        for (size_t i = 0; i < m_drives.size(); ++i) {
            names.push_back("sd" + std::string(1, static_cast<char>('a' + i)));
        }
        return names;
    }
    UsbHandle OpenDrive(const std::string& name) override {
        // The names come from ListDrives, so the third letter gives the index.
        const Drive drive = m_drives[static_cast<size_t>(name[2] - 'a')];
        if (drive == Drive::CannotOpen) {
            return nullptr;
        }
        // Module drives use the prepared module; Disk drives use the other, unprepared module and
        // reject with CHECK CONDITION, and only module drives get filler polls.
        auto inner = std::make_unique<SimScsiBackend>(drive == Drive::Module ? m_module : m_other);
        if (drive == Drive::Disk) {
            inner->SetRejectStatus(SIM_SCSI_CHECK_CONDITION);
        } else {
            inner->SetFillerPolls(m_fillerPolls);
        }
        return std::make_unique<RecordingDrive>(std::move(inner), m_script);
    }
    // Applies only to drives opened afterwards; RecordUsb sets it right after construction.
    void SetFillerPolls(uint32_t polls) { m_fillerPolls = polls; }

private:
    std::vector<Drive> m_drives;
    SimModule& m_module;
    SimModule& m_other;
    Bytes& m_script;
    uint32_t m_fillerPolls = 0;
};

Bytes RecordUsb(const Session& session, const std::vector<Drive>& drives, bool listFirst,
                uint32_t fillerPolls = 0) {
    SimModule module;
    SimModule other;
    Prepare(module);
    Bytes script;
    RecordingDriveSource source(drives, module, other, script);
    source.SetFillerPolls(fillerPolls);
    if (listFirst) {
        // Listing first sends discovery requests through the same source, so they land in the
        // script ahead of the session's.
        UsbListModuleDrives(source, kModuleId);
    }
    {
        CCommunication link;
        link.SetLegacy(session.legacy);
        // The link finds its drives through this source. The enclosing block ends the link before
        // the script is read.
        link.m_pDriveSource = &source;
        if (link.OpenConnection(COMM_MODE_USB, "", 0, kHostId, kModuleId) == OPEN_OK) {
            for (const LinkCall& call : session.calls) {
                RunLinkCall(link, call);
            }
        }
        link.CloseConnection();
    }

    // Bit 0 is legacy, bits from 3 hold the drive count minus one, and 0x20 marks listing first:
    // three drives listed first give (2 << 3) | 0x20 = 0x30.
    const uint8_t flags =
        static_cast<uint8_t>((session.legacy ? 1 : 0) | (drives.size() - 1) << 3 | (listFirst ? 0x20 : 0));
    Bytes bytes = Head(flags, session.calls);
    // The drive bytes go between the flag byte and the calls.
    Bytes driveBytes;
    for (Drive drive : drives) {
        // One byte per drive: 1 when it cannot open, 0 otherwise. Disk and Module differ only in
        // the outcomes they recorded.
        driveBytes.push_back(drive == Drive::CannotOpen ? 1 : 0);
    }
    // Inserted at offset 1, so the layout is the flag byte, the drive bytes, the calls, then the
    // script.
    bytes.insert(bytes.begin() + 1, driveBytes.begin(), driveBytes.end());
    Append(bytes, script);
    return bytes;
}

void UsbSeeds() {
    const std::string target = "usb_reception";
    for (const Session& session : Sessions()) {
        // Every session is recorded once more over a single module drive.
        Write(target, session.name, RecordUsb(session, {Drive::Module}, false));
    }
    const Session test{"", false, {Call(LINK_TEST_CONNECTION)}};
    Write(target, "discovery-past-two-drives",
          RecordUsb(test, {Drive::CannotOpen, Drive::Disk, Drive::Module}, false));
    Write(target, "discovery-listed-first",
          RecordUsb(test, {Drive::Disk, Drive::Module, Drive::Module}, true));
    Write(target, "filler-before-answers",
          RecordUsb({"", false, {Call(LINK_UP_TEMPLATE, 0, 0)}}, {Drive::Module}, false, 3));
    // Neither drive answers as a module, so unless the link opens, no call runs and the script
    // holds only discovery.
    Write(target, "no-drive-answers", RecordUsb(test, {Drive::CannotOpen, Drive::Disk}, false));
}

// A BMP file built field by field: the signature, the 40-byte info header, a grey palette, the rows.
struct Bmp {
    // A width of 13 pads an 8-bit row of 13 bytes to a 16-byte stride.
    int32_t width = 13;
    int32_t height = 7;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    // 0: right after the palette.
    uint32_t pixelOffset = 0;
};

// Header fields not set here stay 0, such as the file size. An indexed picture gets coloursUsed
// entries, or 2^bits when that is 0: 8 bits give 256 entries and pixels at 1078.
Bytes MakeBmp(const Bmp& bmp) {
    const bool indexed = bmp.bits <= 8;
    const uint32_t entries = indexed ? (bmp.coloursUsed != 0 ? bmp.coloursUsed : 1u << bmp.bits) : 0;
    Bytes bytes(54 + 4 * entries, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    const uint32_t offset = bmp.pixelOffset != 0 ? bmp.pixelOffset : static_cast<uint32_t>(bytes.size());
    PutU32(&bytes[10], offset);
    PutU32(&bytes[14], 40);
    PutU32(&bytes[18], static_cast<uint32_t>(bmp.width));
    PutU32(&bytes[22], static_cast<uint32_t>(bmp.height));
    PutU16(&bytes[26], 1);
    PutU16(&bytes[28], bmp.bits);
    PutU32(&bytes[30], bmp.compression);
    PutU32(&bytes[46], bmp.coloursUsed);
    for (uint32_t i = 0; i < entries; ++i) {
        // Greys spread evenly from 0 to 255; the max keeps a single-entry palette from dividing by
        // zero.
        const auto grey = static_cast<uint8_t>(i * 255 / std::max(1u, entries - 1));
        bytes[54 + 4 * i] = bytes[55 + 4 * i] = bytes[56 + 4 * i] = grey;
    }
    // An offset past the palette pads with zeros up to it. One inside the palette changes nothing
    // here, so the rows still start right after the palette.
    bytes.resize(std::max<size_t>(bytes.size(), offset));
    // A negative height marks a top-down picture; the row count is its absolute value.
    const int32_t rows = bmp.height < 0 ? -bmp.height : bmp.height;
    // Rows round up to 4 bytes: 13 pixels of 24 bits give (312 + 31) / 32 * 4 = 40.
    const size_t stride = (static_cast<size_t>(bmp.width) * bmp.bits + 31) / 32 * 4;
    for (int32_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x < stride; ++x) {
            // Bytes are x * 7 + y * 3 modulo 256, so with a small palette most indices lie past
            // its end.
            bytes.push_back(static_cast<uint8_t>(x * 7 + static_cast<size_t>(y) * 3));
        }
    }
    return bytes;
}

// Leaves the bytes untouched when size is not smaller.
Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

void BmpSeeds() {
    const std::string target = "bmp_reader";
    Bmp rle;
    rle.compression = 1;
    Write(target, "compressed-rle8.bmp", MakeBmp(rle));
    for (uint16_t bits : {16, 32}) {
        Bmp deep;
        deep.bits = bits;
        Write(target, std::to_string(bits) + "bit.bmp", MakeBmp(deep));
        deep.compression = 3;
        Write(target, std::to_string(bits) + "bit-bitfields.bmp", MakeBmp(deep));
    }
    Bmp topDown;
    topDown.height = -7;
    Write(target, "top-down.bmp", MakeBmp(topDown));
    Bmp insidePalette;
    // 454 lies inside the 1078 bytes that the 256-entry palette ends at.
    insidePalette.pixelOffset = 54 + 4 * 100;
    Write(target, "pixel-offset-inside-palette.bmp", MakeBmp(insidePalette));
    Bmp fewColours;
    fewColours.coloursUsed = 2;
    // Two palette entries, while the pixel pattern uses values far above index 1.
    Write(target, "indices-past-palette.bmp", MakeBmp(fewColours));
    const Bytes grey = MakeBmp(Bmp());
    // 30 bytes end inside the info header, 454 inside the palette, and 20 bytes short inside the
    // last rows.
    Write(target, "truncated-header.bmp", Cut(grey, 30));
    Write(target, "truncated-palette.bmp", Cut(grey, 54 + 4 * 100));
    Write(target, "truncated-rows-8bit.bmp", Cut(grey, grey.size() - 20));
    Bmp colour;
    colour.bits = 24;
    const Bytes full = MakeBmp(colour);
    Write(target, "truncated-rows-24bit.bmp", Cut(full, full.size() - 20));
    Bmp empty;
    empty.width = 0;
    // A width of 0 gives a stride of 0, so the rows add no bytes at all.
    Write(target, "zero-width.bmp", MakeBmp(empty));
    // Far more pixels than any buffer holds, announced by the header alone.
    Bytes huge = MakeBmp(Bmp{1000, 1, 8, 0, 0, 0});
    // Built as 1000 x 1, then the height at offset 22 is patched to 1000, and the file is cut to
    // the palette plus one row: 1078 + 1000 bytes.
    PutU32(&huge[22], 1000);
    Write(target, "too-large.bmp", Cut(huge, 1078 + 1000));
    // The largest picture a module sends: 256 x 288.
    Bmp largest;
    largest.width = 256;
    largest.height = 288;
    // Rows of 256 bytes, 288 of them, 73728 pixel bytes after the palette.
    Write(target, "256x288-8bit.bmp", MakeBmp(largest));
}

void FileSeeds() {
    // Bytes i * 31 + 7 modulo 256, so the content is not all one value.
    const auto numbered = [](size_t size) {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 31 + 7);
        }
        return bytes;
    };
    // Puts one choice byte in front of the file's bytes.
    const auto withRoom = [](uint8_t choice, Bytes file) {
        file.insert(file.begin(), choice);
        return file;
    };
    Write("template_file", "template", withRoom(0, numbered(TEMPLATE_SIZE)));
    Write("template_file", "longer-than-template", withRoom(1, numbered(TEMPLATE_SIZE + 2)));
    Write("template_file", "short-file", withRoom(0, numbered(100)));
    Write("template_file", "empty-file", withRoom(0, {}));
    Write("template_file", "no-room", withRoom(2, numbered(10)));
    // Choice byte 4, then the word 1200 low byte first, then 1000 numbered bytes.
    Bytes room{4};
    AppendWord(room, 1200);
    Append(room, numbered(1000));
    Write("template_file", "chosen-room", room);
    for (size_t size : {0, 1, 512, 1000, 1024}) {
        Write("firmware_file", "firmware-" + std::to_string(size), numbered(size));
    }
}

// A backup as the writer makes it: count templates of numbered bytes, the module's facts unless bare.
Backup SampleBackup(int count, bool bare) {
    // A bare backup leaves info at its defaults except complete, which is set for every sample.
    Backup backup;
    if (!bare) {
        BackupInfo& info = backup.info;
        info.serialNumber = std::array<uint8_t, MODULE_SN_SIZE>{'S', 'E', 'E', 'D', '-', '0', '0', '0',
                                                                '0', '0', '0', '0', '0', '0', '0', '1'};
        info.deviceInfo = "seed module";
        info.edition = BackupEdition::Current;
        info.capacity = 3000;
        for (int type = 0; type < BACKUP_PARAM_COUNT; ++type) {
            info.params[static_cast<size_t>(type)] = static_cast<uint32_t>(type + 1);
        }
        info.createdAt = "2026-01-01T00:00:00Z";
        info.toolVersion = "seed";
    }
    backup.info.complete = true;
    for (int i = 0; i < count; ++i) {
        BackupTemplate entry;
        // IDs are 1 + 7i, so two templates get IDs 1 and 8, the rows the SQL in BackupSeeds
        // changes. Bytes vary with i, so no two templates match.
        entry.id = 1 + i * 7;
        for (size_t b = 0; b < entry.bytes.size(); ++b) {
            entry.bytes[b] = static_cast<uint8_t>(b * 13 + static_cast<size_t>(i));
        }
        backup.templates.push_back(entry);
    }
    return backup;
}

// The file of the backup, after the SQL (if any) changed it.
Bytes BackupFileBytes(const Backup& backup, const char* change = nullptr) {
    // Written to a scratch file in the corpus root, read back whole, then removed; a failed write
    // gives an empty seed.
    const fs::path path = g_folder / "seed-backup.fpdb";
    if (WriteBackupFile(path.string(), backup) != BackupFileStatus::Ok) {
        return {};
    }
    if (change != nullptr) {
        sqlite3* db = nullptr;
        // The change runs as plain SQL on the file just written, before it is read back.
        if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
            sqlite3_exec(db, change, nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return bytes;
}

void BackupSeeds() {
    Write("backup_file", "three-templates.fpdb", BackupFileBytes(SampleBackup(3, false)));
    Write("backup_file", "from-a-folder.fpdb", BackupFileBytes(SampleBackup(1, true)));
    Write("backup_file", "empty.fpdb", BackupFileBytes(SampleBackup(0, false)));
    Backup incomplete = SampleBackup(2, false);
    incomplete.info.complete = false;
    // An unfinished backup: complete is off and two unread entries are listed.
    incomplete.unread = {{40, 3}, {41, 2}};
    Write("backup_file", "incomplete.fpdb", BackupFileBytes(incomplete));
    // Raises the stored crc32 of the template with ID 1 by one.
    Write("backup_file", "bad-checksum.fpdb",
          BackupFileBytes(SampleBackup(2, false), "UPDATE templates SET crc32 = crc32 + 1 WHERE id = 1"));
    // Replaces the template of ID 8, the second sample, with just two bytes.
    Write("backup_file", "short-template.fpdb",
          BackupFileBytes(SampleBackup(2, false), "UPDATE templates SET template = x'0102' WHERE id = 8"));
}

}  // namespace

// Wrong arguments return 2. The seeds are written in this order, and SerialSeeds ends the program
// with 1 if the simulated module does not answer.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_corpus FOLDER\n");
        return 2;
    }
    g_folder = argv[1];
    QuietForFuzzing();
    BmpSeeds();
    FileSeeds();
    BackupSeeds();
    SerialSeeds();
    UsbSeeds();
    return 0;
}
