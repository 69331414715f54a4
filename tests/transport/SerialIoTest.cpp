// Reading, writing and waiting on a serial port over a real pseudo-terminal: partial reads
// and the 0xDC fill, time-outs, ReadExact, purge, hang-ups, line events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Pty.h"
#include "support/TestSupport.h"
#include "transport/Serial.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures real time with the steady clock: these tests wait on a real pseudo-terminal and install
// no VirtualTime.
long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Joins the parts in order; the parts of 8, 8 and 10 bytes used below give the 26 bytes that one
// read asks for.
std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Each test opens the slave end of a fresh pseudo-terminal with overlapped I/O on (the last Open
// argument), which the time-out and record parameters below need, at 115200 baud, 8N1.
class SerialIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsValid());
        ASSERT_EQ(ERROR_SUCCESS, port.Open(pty.SlavePath().c_str(), 2048, 2048, true));
        ASSERT_EQ(ERROR_SUCCESS, port.Setup(115200, 8, SerialParityNone, SerialStopOne));
    }
    void TearDown() override {
        // Join runs before Close, so bytes scheduled with SendLater are done before the port goes
        // away.
        pty.Join();
        if (port.IsOpen()) {
            port.Close();
        }
    }

    // Reads up to `length` bytes into a fresh buffer that starts out zeroed.
    int32_t ReadInto(std::vector<uint8_t>& buffer, uint32_t length, uint32_t dwTimeoutMs) {
        buffer.assign(length, 0);
        // No test expects this value, so every check of count shows that Read wrote it, including
        // the 0 that a time-out leaves.
        count = 12345;
        return port.Read(buffer.data(), length, &count, nullptr, dwTimeoutMs);
    }

    Pty pty;
    CSerial port;
    uint32_t count = 0;
};

TEST_F(SerialIoTest, APartialReadEndsWhenTheLineGoesQuietAndFillsTheRestWith0xDC) {
    const std::vector<uint8_t> sent = CountingBytes(10);
    ASSERT_TRUE(pty.Send(sent));
    std::vector<uint8_t> buffer;
    auto start = Clock::now();
    // Ten bytes arrive and then the line stays quiet, so the 26-byte read returns count 10, and 26
    // - 10 = 16 bytes stay as fill.
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 26, 2000));
    EXPECT_LT(MillisecondsSince(start), 2000);  // ended by the quiet line, not by the time-out
    ASSERT_EQ(10u, count);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), buffer.begin()));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xDC), std::vector<uint8_t>(buffer.begin() + 10, buffer.end()));
}

// The read's time-out is shorter than the quiet interval: a read that waited for the line to go quiet with
// its buffer full would end by the time-out instead.
TEST_F(SerialIoTest, AFullReadReturnsWithoutWaitingForTheQuietInterval) {
    const std::vector<uint8_t> sent = CountingBytes(30);
    ASSERT_TRUE(pty.Send(sent));
    // All 30 bytes are waiting before the read starts, so it finds 26 at once and fills its buffer
    // without a wait.
    ASSERT_TRUE(pty.WaitSlaveReadable(1000));
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 26, SERIAL_INTERVAL_MS - 1));
    EXPECT_EQ(26u, count);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 26), buffer);

    // The rest stays on the line for the next read.
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 4, 2000));
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 26, sent.end()), buffer);
}

TEST_F(SerialIoTest, EveryByteValuePassesUnchangedBothWays) {
    // Sends all 256 byte values, so any line-end mapping, flow-control character handling or
    // stripped high bit would change at least one byte.
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(ERROR_SUCCESS, port.Write(all.data(), 256, &count, nullptr, 5000));
    EXPECT_EQ(256u, count);
    EXPECT_EQ(all, pty.Receive(256, 1000));

    ASSERT_TRUE(pty.Send(all));
    std::vector<uint8_t> buffer(256);
    EXPECT_TRUE(ReadExact(port, buffer.data(), 256, 2000));
    EXPECT_EQ(all, buffer);
}

TEST_F(SerialIoTest, ATimedOutReadDeliversNothingAndThePortStaysUsable) {
    std::vector<uint8_t> buffer;
    TraceCapture capture;
    auto start = Clock::now();
    // Nothing is sent, so only the 300 ms limit can end the read: ERROR_TIMEOUT, count 0, the
    // buffer all fill, and no trace line.
    EXPECT_EQ(ERROR_TIMEOUT, ReadInto(buffer, 26, 300));
    EXPECT_GE(MillisecondsSince(start), 300);
    EXPECT_EQ(ERROR_TIMEOUT, port.GetLastError());
    EXPECT_EQ(0u, count);
    EXPECT_EQ(std::vector<uint8_t>(26, 0xDC), buffer);
    EXPECT_TRUE(capture.Lines().empty());

    EXPECT_TRUE(port.IsOpen());
    ASSERT_TRUE(pty.Send(CountingBytes(3)));
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 26, 2000));
    EXPECT_EQ(3u, count);
}

TEST_F(SerialIoTest, AReadWithoutTimeLimitWaitsForData) {
    const std::vector<uint8_t> sent = CountingBytes(5);
    // The data comes 100 ms after the read starts, so the INFINITE read must wait for it instead
    // of returning empty.
    pty.SendLater({{100, sent}});
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 5, INFINITE));
    EXPECT_EQ(sent, buffer);
}

TEST_F(SerialIoTest, ABlockingReadWaitsForEveryByte) {
    // Blocking mode waits for the full length: the parts come 60 ms apart, yet one read returns
    // all 8 + 8 + 10 = 26 bytes.
    ASSERT_EQ(ERROR_SUCCESS, port.SetupReadTimeouts(SerialReadBlocking));
    const std::vector<std::vector<uint8_t>> parts = {CountingBytes(8, 0x10), CountingBytes(8, 0x20),
                                                     CountingBytes(10, 0x30)};
    pty.SendLater({{0, parts[0]}, {60, parts[1]}, {60, parts[2]}});
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 26, 2000));
    EXPECT_EQ(26u, count);
    EXPECT_EQ(Joined(parts), buffer);
}

// A read that times out after taking bytes from the line delivers none of them; the next read does.
TEST_F(SerialIoTest, BytesOfATimedOutReadGoToTheNextReadUnlessPurged) {
    ASSERT_EQ(ERROR_SUCCESS, port.SetupReadTimeouts(SerialReadBlocking));
    const std::vector<uint8_t> sent = CountingBytes(10);
    ASSERT_TRUE(pty.Send(sent));
    std::vector<uint8_t> buffer;
    // With 10 of the 26 bytes, the blocking read runs out its 300 ms.
    EXPECT_EQ(ERROR_TIMEOUT, ReadInto(buffer, 26, 300));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(std::vector<uint8_t>(26, 0xDC), buffer);

    // In interval mode again, a read of four returns the first four of those ten; Purge drops the
    // other six, so the last read times out.
    ASSERT_EQ(ERROR_SUCCESS, port.SetupReadTimeouts(SerialReadInterval));
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 4, 2000));
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 4), buffer);
    EXPECT_EQ(ERROR_SUCCESS, port.Purge());
    EXPECT_EQ(ERROR_TIMEOUT, ReadInto(buffer, 26, 200));
}

TEST_F(SerialIoTest, AnUnknownReadModeKeepsTheCurrentMode) {
    ASSERT_EQ(ERROR_SUCCESS, port.SetupReadTimeouts(SerialReadBlocking));
    // Mode 2 is not a known SerialReadMode: the call returns E_INVALIDARG, and the blocking mode
    // set just before stays in force.
    EXPECT_EQ(E_INVALIDARG, port.SetupReadTimeouts(static_cast<SerialReadMode>(2)));
    ASSERT_TRUE(pty.Send(CountingBytes(10)));
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ERROR_TIMEOUT, ReadInto(buffer, 26, 300));  // still waiting for all 26
}

TEST_F(SerialIoTest, ReadExactCollectsAReplyThatArrivesInPieces) {
    const std::vector<std::vector<uint8_t>> parts = {CountingBytes(8, 0x10), CountingBytes(8, 0x20),
                                                     CountingBytes(10, 0x30)};
    // However the pieces split its reads, ReadExact keeps reading until all 26 bytes are in.
    pty.SendLater({{0, parts[0]}, {80, parts[1]}, {80, parts[2]}});
    std::vector<uint8_t> buffer(26, 0);
    EXPECT_TRUE(ReadExact(port, buffer.data(), 26, 2000));
    EXPECT_EQ(Joined(parts), buffer);
}

TEST_F(SerialIoTest, ReadExactFailsWhenALaterReadTimesOut) {
    ASSERT_TRUE(pty.Send(CountingBytes(8)));
    std::vector<uint8_t> buffer(26, 0);
    // Only 8 of the 26 bytes ever arrive, so ReadExact cannot finish within 300 ms.
    EXPECT_FALSE(ReadExact(port, buffer.data(), 26, 300));
}

TEST_F(SerialIoTest, ReadExactOfNoBytesSucceedsWithoutReading) {
    const std::vector<uint8_t> sent = CountingBytes(3);
    ASSERT_TRUE(pty.Send(sent));
    ASSERT_TRUE(pty.WaitSlaveReadable(1000));
    uint8_t untouched[3] = {7, 7, 7};
    // Lengths of 0 and -5 both return true without touching the buffer or the line; the three
    // waiting bytes remain for the next read.
    EXPECT_TRUE(ReadExact(port, untouched, 0, 100));
    EXPECT_TRUE(ReadExact(port, untouched, -5, 100));
    EXPECT_EQ(7, untouched[0]);

    std::vector<uint8_t> buffer;
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 3, 1000));
    EXPECT_EQ(sent, buffer);
}

TEST_F(SerialIoTest, PurgeDiscardsWaitingInput) {
    ASSERT_TRUE(pty.Send(CountingBytes(10)));
    ASSERT_TRUE(pty.WaitSlaveReadable(1000));
    // Purge drops the ten waiting bytes, so the next read times out; bytes sent after the purge
    // arrive as usual.
    EXPECT_EQ(ERROR_SUCCESS, port.Purge());
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ERROR_TIMEOUT, ReadInto(buffer, 26, 200));

    const std::vector<uint8_t> fresh = CountingBytes(4, 0x80);
    ASSERT_TRUE(pty.Send(fresh));
    EXPECT_EQ(ERROR_SUCCESS, ReadInto(buffer, 4, 1000));
    EXPECT_EQ(fresh, buffer);
}

TEST_F(SerialIoTest, AfterAHangUpEveryTransferFailsAtOnce) {
    // Pairs each operation with the one trace line it must write once the other end has hung up.
    struct Case {
        const char* trace;
        std::function<int32_t()> operation;
    };
    std::vector<uint8_t> buffer(26);
    const Case cases[] = {
        {"CSerial::Read - Unable to wait until data has been read",
         [&] { return port.Read(buffer.data(), 26, &count, nullptr, 2000); }},
        {"CSerial::Write - Unable to write the data",
         [&] { return port.Write(buffer.data(), 26, &count, nullptr, 2000); }},
        {"CSerial::WaitEvent - Unable to wait for COM event", [&] { return port.WaitEvent(nullptr, 2000); }},
    };
    // Closing the master end is the hang-up; it happens once before all three cases, so Write and
    // WaitEvent also meet a line that is gone.
    pty.CloseMaster();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        TraceCapture capture;
        auto start = Clock::now();
        int32_t result = c.operation();
        EXPECT_LT(MillisecondsSince(start), 2000) << "ended before the time-out";
        // A hang-up fails each call with an error of its own, neither success nor a time-out.
        EXPECT_NE(ERROR_SUCCESS, result);
        EXPECT_NE(ERROR_TIMEOUT, result);
        EXPECT_TRUE(capture.OneLineEndingWith(c.trace));
    }
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialIoTest, AHangUpEndsAWaitingReadAtOnce) {
    // Hangs up 100 ms into the read, so the read is already waiting when the line goes.
    std::thread unplug([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.CloseMaster();
    });
    std::vector<uint8_t> buffer;
    auto start = Clock::now();
    int32_t result = ReadInto(buffer, 26, 2000);
    long elapsed = MillisecondsSince(start);
    unplug.join();
    EXPECT_NE(ERROR_SUCCESS, result);
    EXPECT_NE(ERROR_TIMEOUT, result);
    EXPECT_LT(elapsed, 2000) << "ended before the time-out";
    EXPECT_EQ(0u, count);
}

TEST_F(SerialIoTest, WriteSendsEveryByte) {
    const std::vector<uint8_t> sent = CountingBytes(26);
    TraceCapture capture;
    EXPECT_EQ(ERROR_SUCCESS, port.Write(sent.data(), 26, &count, nullptr, 5000));
    EXPECT_EQ(26u, count);
    EXPECT_EQ(sent, pty.Receive(26, 1000));
    // A zero-length write also succeeds with count 0, and neither write traces anything.
    EXPECT_EQ(ERROR_SUCCESS, port.Write(sent.data(), 0, &count, nullptr, 5000));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(SerialIoTest, AWriteThatTheLineDoesNotTakeTimesOut) {
    std::vector<uint8_t> big(1 << 20, 0x55);  // far more than the line buffers while nobody reads
    TraceCapture capture;
    // Sends a megabyte with a 300 ms limit: the write times out with count 0 and no trace line.
    EXPECT_EQ(ERROR_TIMEOUT, port.Write(big.data(), static_cast<uint32_t>(big.size()), &count, nullptr, 300));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(capture.Lines().empty());

    // The port stays usable.
    pty.Receive(big.size(), 300);
    const std::vector<uint8_t> sent = CountingBytes(6);
    EXPECT_EQ(ERROR_SUCCESS, port.Write(sent.data(), 6, &count, nullptr, 1000));
    // Leftover bytes of the timed-out write may come first, so only the last six bytes received
    // are compared.
    std::vector<uint8_t> received = pty.Receive(big.size(), 300);
    ASSERT_GE(received.size(), 6u);
    EXPECT_EQ(sent, std::vector<uint8_t>(received.end() - 6, received.end()));
}

TEST_F(SerialIoTest, ACallersRecordCarriesTheRequestOutWithoutWaiting) {
    const std::vector<uint8_t> sent = CountingBytes(10);
    ASSERT_TRUE(pty.Send(sent));
    ASSERT_TRUE(pty.WaitSlaveReadable(1000));
    SerialOverlapped record;
    std::vector<uint8_t> buffer(26, 0);
    // With a record and no time-out, Read takes the ten waiting bytes at once, counts them in both
    // count and record.transferred, and leaves completed false.
    EXPECT_EQ(ERROR_SUCCESS, port.Read(buffer.data(), 26, &count, &record));
    EXPECT_EQ(10u, count);
    EXPECT_EQ(10u, record.transferred);
    EXPECT_FALSE(record.completed);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), buffer.begin()));
    EXPECT_EQ(0xDC, buffer[10]);

    // Nothing waits on the line: the request is done at once whatever time-out comes with it.
    auto start = Clock::now();
    EXPECT_EQ(ERROR_SUCCESS, port.Read(buffer.data(), 26, &count, &record, 2000));
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(record.completed);
    // With nothing on the line, WaitEvent with the record also returns at once without marking it
    // completed.
    EXPECT_EQ(ERROR_SUCCESS, port.WaitEvent(&record));
    EXPECT_FALSE(record.completed);

    // A write with the record finishes at once and marks it completed with ten bytes transferred.
    EXPECT_EQ(ERROR_SUCCESS, port.Write(sent.data(), 10, &count, &record));
    EXPECT_EQ(10u, count);
    EXPECT_TRUE(record.completed);
    EXPECT_EQ(10u, record.transferred);
    EXPECT_EQ(sent, pty.Receive(10, 1000));
}

TEST_F(SerialIoTest, WaitEventReportsReceivedData) {
    TraceCapture capture;
    // The default mask watches for received data; with none coming, the wait times out and traces
    // nothing.
    EXPECT_EQ(ERROR_TIMEOUT, port.WaitEvent(nullptr, 200));
    EXPECT_TRUE(capture.Lines().empty());

    pty.SendLater({{50, CountingBytes(1)}});
    EXPECT_EQ(ERROR_SUCCESS, port.WaitEvent(nullptr, 2000));
    EXPECT_EQ(EV_RXCHAR, port.GetLastEvent());

    // Received data that is not watched for does not end the wait.
    ASSERT_EQ(ERROR_SUCCESS, port.SetMask(EV_ERR | EV_BREAK));
    EXPECT_EQ(ERROR_TIMEOUT, port.WaitEvent(nullptr, 200));

    ASSERT_EQ(ERROR_SUCCESS, port.SetMask(EV_RXCHAR));
    SerialOverlapped record;
    // The byte sent earlier was never read, so once EV_RXCHAR is watched again the wait with a
    // record completes at once.
    EXPECT_EQ(ERROR_SUCCESS, port.WaitEvent(&record));
    EXPECT_TRUE(record.completed);
    EXPECT_EQ(EV_RXCHAR, port.GetLastEvent());
}

}  // namespace
