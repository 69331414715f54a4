// CSerial on real pseudo-terminals: opening, exclusive use, closing, closed-port results, line settings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/Pty.h"
#include "support/TestSupport.h"
#include "transport/Serial.h"

namespace {

// Each test opens the slave end of a fresh pseudo-terminal with overlapped I/O on and no Setup
// call, so the first line settings seen are those that Open itself leaves.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsValid());
        ASSERT_EQ(ERROR_SUCCESS, port.Open(Path(), 2048, 2048, true));
    }
    void TearDown() override {
        if (port.IsOpen()) {
            port.Close();
        }
    }
    const char* Path() const { return pty.SlavePath().c_str(); }

    // The port moves bytes both ways.
    void ExpectWorking(CSerial& serial) {
        const std::vector<uint8_t> out = CountingBytes(5, 0x40);
        uint32_t dwCount = 0;
        EXPECT_EQ(ERROR_SUCCESS, serial.Write(out.data(), 5, &dwCount, nullptr, 1000));
        EXPECT_EQ(out, pty.Receive(5, 1000));

        const std::vector<uint8_t> in = CountingBytes(4, 0x70);
        ASSERT_TRUE(pty.Send(in));
        std::vector<uint8_t> buffer(4);
        EXPECT_EQ(ERROR_SUCCESS, serial.Read(buffer.data(), 4, &dwCount, nullptr, 1000));
        EXPECT_EQ(in, buffer);
    }

    // True when no captured line names a CSerial method; lines from elsewhere do not count.
    bool NoDriverTrace(const TraceCapture& capture) {
        for (const std::string& line : capture.Lines()) {
            if (line.find("CSerial::") != std::string::npos) {
                return false;
            }
        }
        return true;
    }

    Pty pty;
    CSerial port;
};

TEST_F(SerialPortTest, OpenPutsTheLineIntoRawModeAndWatchesTheDefaultEvents) {
    termios tio = pty.SlaveSettings();
    // Open leaves the line raw: no canonical input, echo or signal characters, no input
    // translation or software flow control, no output processing, the receiver on without modem
    // control, no hardware flow control, and one stop bit.
    EXPECT_EQ(0u, tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_EQ(0u, tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK));
    EXPECT_EQ(0u, tio.c_oflag & OPOST);
    EXPECT_EQ(CLOCAL | CREAD, tio.c_cflag & (CLOCAL | CREAD));
    EXPECT_EQ(0u, tio.c_cflag & (CRTSCTS | CSTOPB));
    // With VMIN and VTIME at 0, a single read returns at once with whatever is waiting, possibly
    // nothing.
    EXPECT_EQ(0, tio.c_cc[VMIN]);
    EXPECT_EQ(0, tio.c_cc[VTIME]);
    // The default event mask watches received data, breaks and line errors.
    EXPECT_EQ(EV_RXCHAR | EV_BREAK | EV_ERR, port.GetEventMask());
    EXPECT_EQ(ERROR_SUCCESS, port.GetLastError());
}

TEST_F(SerialPortTest, OpenTwiceKeepsThePortAndItsSettings) {
    ASSERT_EQ(ERROR_SUCCESS, port.Setup(115200));
    TraceCapture capture;
    // A second Open of an open port returns ERROR_ALREADY_INITIALIZED with one trace line; the
    // 115200 baud set before stays, so the port was not reopened or reset.
    EXPECT_EQ(ERROR_ALREADY_INITIALIZED, port.Open(Path(), 2048, 2048, true));
    EXPECT_TRUE(capture.OneLineEndingWith("CSerial::Open - Port already opened"));
    EXPECT_TRUE(port.IsOpen());
    termios tio = pty.SlaveSettings();
    EXPECT_EQ(B115200, cfgetospeed(&tio));
    ExpectWorking(port);
}

TEST_F(SerialPortTest, ASecondOpenOfTheDeviceIsRefusedAndTheFirstKeepsWorking) {
    CSerial second;
    {
        TraceCapture capture;
        // Another CSerial in the same process is refused the device with an open failure, not the
        // already-open result, and GetLastError holds the same value.
        int32_t result = second.Open(Path(), 2048, 2048, true);
        EXPECT_NE(ERROR_SUCCESS, result);
        EXPECT_NE(ERROR_ALREADY_INITIALIZED, result);
        EXPECT_EQ(result, second.GetLastError());
        EXPECT_TRUE(capture.OneLineEndingWith("CSerial::Open - Unable to open port"));
    }
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(port.IsOpen());
    ExpectWorking(port);
}

TEST_F(SerialPortTest, AnotherProcessCannotOpenTheDevice) {
    // The child tries the same device from a separate process and reports through its exit status:
    // 0 when Open succeeded, 1 when it was refused; the parent expects 1.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSerial other;
        int32_t result = other.Open(Path(), 2048, 2048, true);
        // _exit skips the exit handlers and static destructors that the child shares with the test
        // runner.
        _exit(result == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    ExpectWorking(port);
}

TEST_F(SerialPortTest, CloseReleasesTheDevice) {
    TraceCapture capture;
    // Closing an open port succeeds without a trace line and frees the device: a second object can
    // open and use it, and once that one closes, the first can open again.
    EXPECT_EQ(ERROR_SUCCESS, port.Close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(capture.Lines().empty());

    CSerial other;
    ASSERT_EQ(ERROR_SUCCESS, other.Open(Path(), 2048, 2048, true));
    ExpectWorking(other);
    EXPECT_EQ(ERROR_SUCCESS, other.Close());
    EXPECT_EQ(ERROR_SUCCESS, port.Open(Path(), 2048, 2048, true));
    ExpectWorking(port);
}

TEST_F(SerialPortTest, TheDestructorClosesAPortLeftOpen) {
    // The fixture's port is closed first so the temporary can take the device.
    port.Close();
    TraceCapture capture;
    {
        CSerial temporary;
        ASSERT_EQ(ERROR_SUCCESS, temporary.Open(Path(), 2048, 2048, true));
    }
    // Leaving scope with the port open closes it with one trace line, and the device is then free
    // for the fixture's port.
    EXPECT_TRUE(capture.OneLineEndingWith("CSerial::~CSerial - Serial port not closed"));
    EXPECT_EQ(ERROR_SUCCESS, port.Open(Path(), 2048, 2048, true));
}

TEST(SerialOpenTest, OpenFailuresLeaveThePortClosed) {
    struct Case {
        const char* path;
        int32_t error;
    };
    // Open returns the system error number: ENOENT for a path that does not exist, ENOTTY for a
    // device that is not a terminal, EINVAL for a null path; each leaves the port closed with one
    // trace line.
    const Case cases[] = {
        {"/dev/whorlix-no-such-port", ENOENT},
        {"/dev/null", ENOTTY},  // not a terminal
        {nullptr, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        CSerial serial;
        TraceCapture capture;
        EXPECT_EQ(c.error, serial.Open(c.path, 2048, 2048, true));
        EXPECT_FALSE(serial.IsOpen());
        EXPECT_TRUE(capture.OneLineEndingWith("CSerial::Open - Unable to open port"));
    }
}

TEST(SerialOpenTest, OperationsOnAClosedPortFailWithInvalidHandle) {
    struct Case {
        const char* trace;
        std::function<int32_t(CSerial&)> operation;
    };
    uint8_t buffer[4] = {1, 2, 3, 4};
    uint32_t dwCount = 99;
    // Each operation on a never-opened port returns ERROR_INVALID_HANDLE, stores it as the last
    // error and writes one trace line naming the method.
    const Case cases[] = {
        {"CSerial::Setup - Device is not opened", [](CSerial& s) { return s.Setup(9600); }},
        {"CSerial::SetupHandshaking - Device is not opened",
         [](CSerial& s) { return s.SetupHandshaking(SerialHandshakeOff); }},
        {"CSerial::SetupReadTimeouts - Device is not opened",
         [](CSerial& s) { return s.SetupReadTimeouts(SerialReadInterval); }},
        {"CSerial::SetMask - Device is not opened", [](CSerial& s) { return s.SetMask(EV_RXCHAR); }},
        {"CSerial::WaitEvent - Device is not opened", [](CSerial& s) { return s.WaitEvent(nullptr, 100); }},
        {"CSerial::Write - Device is not opened",
         [&](CSerial& s) { return s.Write(buffer, 4, &dwCount, nullptr, 100); }},
        {"CSerial::Read - Device is not opened",
         [&](CSerial& s) { return s.Read(buffer, 4, &dwCount, nullptr, 100); }},
        {"CSerial::Purge - Device is not opened", [](CSerial& s) { return s.Purge(); }},
    };
    CSerial serial;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        TraceCapture capture;
        EXPECT_EQ(ERROR_INVALID_HANDLE, c.operation(serial));
        EXPECT_EQ(ERROR_INVALID_HANDLE, serial.GetLastError());
        EXPECT_TRUE(capture.OneLineEndingWith(c.trace));
    }
    // The counts are cleared, the buffer is left alone.
    TraceCapture capture;
    // The count is preset to 99, so the check shows that Read and Write set it to 0.
    dwCount = 99;
    serial.Read(buffer, 4, &dwCount, nullptr, 100);
    EXPECT_EQ(0u, dwCount);
    dwCount = 99;
    serial.Write(buffer, 4, &dwCount, nullptr, 100);
    EXPECT_EQ(0u, dwCount);
    const uint8_t untouched[4] = {1, 2, 3, 4};
    // The buffer still holds 1, 2, 3, 4: the failed Read wrote nothing into it.
    EXPECT_EQ(0, std::memcmp(untouched, buffer, 4));
}

// Closing a port that is not open is no failure: nothing goes to the verbose log.
TEST(SerialOpenTest, ClosingAClosedPortSucceedsQuietly) {
    CSerial serial;
    TraceCapture capture;
    EXPECT_EQ(ERROR_SUCCESS, serial.Close());
    EXPECT_FALSE(capture.OneLineEndingWith("CSerial::Close - Method called when device is not open"));
}

TEST_F(SerialPortTest, WithoutOverlappedIoTimeOutsAndRecordsAreRefused) {
    port.Close();
    // Reopens with both buffer sizes 0 and the last argument false, which turns overlapped I/O
    // off.
    ASSERT_EQ(ERROR_SUCCESS, port.Open(Path(), 0, 0, false));
    struct Case {
        const char* trace;
        std::function<int32_t()> operation;
    };
    uint8_t buffer[4] = {};
    uint32_t dwCount = 0;
    SerialOverlapped record;
    // Without overlapped I/O, Read, Write and WaitEvent each refuse both a time-out and a caller's
    // record, returning ERROR_INVALID_FUNCTION with one trace line.
    const Case cases[] = {
        {"CSerial::Read - Overlapped I/O is disabled, specified parameters are illegal.",
         [&] { return port.Read(buffer, 4, &dwCount, nullptr, 100); }},
        {"CSerial::Read - Overlapped I/O is disabled, specified parameters are illegal.",
         [&] { return port.Read(buffer, 4, &dwCount, &record); }},
        {"CSerial::Write - Overlapped I/O is disabled, specified parameters are illegal.",
         [&] { return port.Write(buffer, 4, &dwCount, nullptr, 100); }},
        {"CSerial::Write - Overlapped I/O is disabled, specified parameters are illegal.",
         [&] { return port.Write(buffer, 4, &dwCount, &record); }},
        {"CSerial::WaitEvent - Overlapped I/O is disabled, specified parameters are illegal.",
         [&] { return port.WaitEvent(nullptr, 100); }},
        {"CSerial::WaitEvent - Overlapped I/O is disabled, specified parameters are illegal.",
         [&] { return port.WaitEvent(&record); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        TraceCapture capture;
        EXPECT_EQ(ERROR_INVALID_FUNCTION, c.operation());
        EXPECT_TRUE(capture.OneLineEndingWith(c.trace));
    }

    // Without a limit the port still works.
    const std::vector<uint8_t> out = CountingBytes(4);
    // Calls with neither a time-out nor a record still write and read, and the read returns all
    // four bytes.
    EXPECT_EQ(ERROR_SUCCESS, port.Write(out.data(), 4, &dwCount));
    EXPECT_EQ(out, pty.Receive(4, 1000));
    ASSERT_TRUE(pty.Send(out));
    EXPECT_EQ(ERROR_SUCCESS, port.Read(buffer, 4, &dwCount));
    EXPECT_EQ(4u, dwCount);
}

TEST_F(SerialPortTest, SetupSetsTheLineSpeed) {
    struct Case {
        uint32_t dwRate;
        speed_t speed;
    };
    // Each supported rate sets both the output and the input speed to the matching termios
    // constant.
    const Case cases[] = {{9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                          {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwRate);
        EXPECT_EQ(ERROR_SUCCESS, port.Setup(c.dwRate, 8, SerialParityNone, SerialStopOne));
        termios tio = pty.SlaveSettings();
        EXPECT_EQ(c.speed, cfgetospeed(&tio));
        EXPECT_EQ(c.speed, cfgetispeed(&tio));
    }
}

// The pseudo-terminal driver forces 8 data bits and no parity generation, so only the stop bits and
// the parity switches it keeps can be seen here.
TEST_F(SerialPortTest, SetupSetsStopBitsAndParityChecking) {
    struct Case {
        SerialParity eParity;
        SerialStopBits eStopBits;
        tcflag_t cflag;  // of CSTOPB | PARODD | CMSPAR
        bool bInputCheck;
    };
    // Two stop bits and one and a half both set CSTOPB; odd and mark set PARODD, mark and space
    // set CMSPAR, and any parity but none turns on input checking.
    const Case cases[] = {
        {SerialParityEven, SerialStopTwo, CSTOPB, true},
        {SerialParityOdd, SerialStopOneHalf, CSTOPB | PARODD, true},
        {SerialParityMark, SerialStopOne, PARODD | CMSPAR, true},
        {SerialParitySpace, SerialStopOne, CMSPAR, true},
        {SerialParityNone, SerialStopOne, 0, false},
    };
    // Hardware handshaking is set once before the loop, so each case can check that Setup leaves
    // CRTSCTS on.
    ASSERT_EQ(ERROR_SUCCESS, port.SetupHandshaking(SerialHandshakeHardware));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eParity);
        EXPECT_EQ(ERROR_SUCCESS, port.Setup(57600, 7, c.eParity, c.eStopBits));
        termios tio = pty.SlaveSettings();
        EXPECT_EQ(c.cflag, tio.c_cflag & (CSTOPB | PARODD | CMSPAR));
        EXPECT_EQ(c.bInputCheck, (tio.c_iflag & INPCK) != 0);
        EXPECT_EQ(CRTSCTS, tio.c_cflag & CRTSCTS);  // flow control stays as it was
        EXPECT_EQ(B57600, cfgetospeed(&tio));
    }
}

TEST_F(SerialPortTest, SetupRefusesUnknownValuesAndKeepsTheSettings) {
    struct Case {
        uint32_t dwRate;
        uint8_t byDataBits;
        SerialParity eParity;
        SerialStopBits eStopBits;
    };
    // Refused values: 12345 and 0 baud, data bits 4 and 9, parity 5 and -1, and stop bits 3.
    const Case cases[] = {
        {12345, 8, SerialParityNone, SerialStopOne},
        {0, 8, SerialParityNone, SerialStopOne},
        {9600, 4, SerialParityNone, SerialStopOne},
        {9600, 9, SerialParityNone, SerialStopOne},
        {9600, 8, static_cast<SerialParity>(5), SerialStopOne},
        {9600, 8, static_cast<SerialParity>(-1), SerialStopOne},
        {9600, 8, SerialParityNone, static_cast<SerialStopBits>(3)},
    };
    // Starts from a known non-default setting (38400 baud, even parity, two stop bits), so a Setup
    // that fell back to defaults would show.
    ASSERT_EQ(ERROR_SUCCESS, port.Setup(38400, 8, SerialParityEven, SerialStopTwo));
    const termios before = pty.SlaveSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dwRate << " " << int(c.byDataBits) << " " << c.eParity << " " << c.eStopBits);
        TraceCapture capture;
        // Each bad value is refused with EINVAL and one trace line, and the line's flags and speed
        // stay as set above.
        EXPECT_EQ(EINVAL, port.Setup(c.dwRate, c.byDataBits, c.eParity, c.eStopBits));
        EXPECT_TRUE(capture.OneLineEndingWith("CSerial::Setup - Unable to set DCB information"));
        termios after = pty.SlaveSettings();
        EXPECT_EQ(before.c_cflag, after.c_cflag);
        EXPECT_EQ(before.c_iflag, after.c_iflag);
        EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
    }
}

TEST_F(SerialPortTest, SetupHandshakingSetsTheFlowControl) {
    struct Case {
        SerialHandshake eHandshake;
        bool bRtsCts;
        bool bXonXoff;
    };
    // The modes switch back and forth, so each case also checks that the flags of the previous
    // mode are cleared, e.g. hardware after software leaves IXON and IXOFF off.
    const Case cases[] = {
        {SerialHandshakeHardware, true, false}, {SerialHandshakeSoftware, false, true},
        {SerialHandshakeOff, false, false},     {SerialHandshakeSoftware, false, true},
        {SerialHandshakeHardware, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eHandshake);
        EXPECT_EQ(ERROR_SUCCESS, port.SetupHandshaking(c.eHandshake));
        termios tio = pty.SlaveSettings();
        EXPECT_EQ(c.bRtsCts, (tio.c_cflag & CRTSCTS) != 0);
        EXPECT_EQ(c.bXonXoff ? (IXON | IXOFF) : 0u, tio.c_iflag & (IXON | IXOFF));
    }
}

TEST_F(SerialPortTest, UnknownModesAreRefusedAndChangeNothing) {
    ASSERT_EQ(ERROR_SUCCESS, port.Setup(230400, 8, SerialParityOdd, SerialStopTwo));
    ASSERT_EQ(ERROR_SUCCESS, port.SetupHandshaking(SerialHandshakeHardware));
    const termios before = pty.SlaveSettings();

    TraceCapture capture;
    // Handshake 3 and read mode 2 are not known values: each returns E_INVALIDARG and stores it as
    // the last error.
    EXPECT_EQ(E_INVALIDARG, port.SetupHandshaking(static_cast<SerialHandshake>(3)));
    EXPECT_EQ(E_INVALIDARG, port.GetLastError());
    EXPECT_EQ(E_INVALIDARG, port.SetupReadTimeouts(static_cast<SerialReadMode>(2)));
    EXPECT_EQ(E_INVALIDARG, port.GetLastError());
    EXPECT_TRUE(NoDriverTrace(capture));  // only the programming-error assertions, if any

    // Every termios field the port sets, speed and control characters included, is as before, so
    // neither refused call touched the line.
    termios after = pty.SlaveSettings();
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof(before.c_cc)));
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
}

TEST_F(SerialPortTest, SetMaskKeepsTheMask) {
    // SetMask stores the mask as given, and GetEventMask returns it, also when it is 0.
    EXPECT_EQ(ERROR_SUCCESS, port.SetMask(EV_RXCHAR));
    EXPECT_EQ(EV_RXCHAR, port.GetEventMask());
    EXPECT_EQ(ERROR_SUCCESS, port.SetMask(0));
    EXPECT_EQ(0u, port.GetEventMask());
}

}  // namespace
