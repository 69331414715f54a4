#include "transport/Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/Trace.h"

// Records a failure and writes its one trace line at the line of the failure. The code is evaluated
// before the trace is written, so errno can be passed directly.
#define SERIAL_FAIL(code, text) (m_nLastError = (code), TRACE(text), m_nLastError)

// A debug assertion reported under the name the driver has always used for it.
#define SERIAL_ASSERT(condition, text) TraceAssert(__FILE__, __LINE__, (condition), (text))

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t READ_FILL = 0xDC;

// errno of the failed call, or the fallback when the call left none.
int32_t LastErrno(int32_t fallback = EIO) {
    return errno != 0 ? errno : fallback;
}

// A point on the monotonic clock by which a wait ends, or none.
class Deadline {
public:
    static Deadline Never() { return Deadline(true, Clock::time_point()); }
    static Deadline At(Clock::time_point at) { return Deadline(false, at); }
    static Deadline Now() { return At(Clock::now()); }
    static Deadline After(uint32_t dwTimeoutMs) {
        return dwTimeoutMs == INFINITE ? Never() : At(Clock::now() + std::chrono::milliseconds(dwTimeoutMs));
    }

    bool Passed() const { return !m_bNever && Clock::now() >= m_at; }
    Deadline Earlier(const Deadline& other) const {
        if (m_bNever) {
            return other;
        }
        return other.m_bNever || m_at <= other.m_at ? *this : other;
    }
    // Milliseconds left for poll(): -1 for no limit, rounded up so that a wait never ends early.
    int PollMs() const {
        if (m_bNever) {
            return -1;
        }
        auto left = m_at - Clock::now();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
    }

private:
    Deadline(bool bNever, Clock::time_point at) : m_bNever(bNever), m_at(at) {}
    bool m_bNever;
    Clock::time_point m_at;
};

// Waits until the port reports one of the events, an error or a hang-up, or the deadline passes, or the
// wake-up descriptor (when not -1) becomes readable. Returns 0 with the reported events, ERROR_TIMEOUT,
// ERROR_OPERATION_ABORTED, or the errno of a failed poll.
int32_t PollPort(int fd, short events, const Deadline& deadline, short& revents, int wakeFd) {
    revents = 0;
    for (;;) {
        pollfd pfds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int rc = poll(pfds, wakeFd >= 0 ? 2 : 1, deadline.PollMs());
        if (rc > 0 && wakeFd >= 0 && (pfds[1].revents & POLLIN) != 0) {
            return ERROR_OPERATION_ABORTED;
        }
        if (rc > 0) {
            revents = pfds[0].revents;
            return ERROR_SUCCESS;
        }
        if (rc == 0) {
            if (deadline.Passed()) {
                return ERROR_TIMEOUT;
            }
            continue;  // woke a little early; wait out the rest
        }
        if (errno != EINTR) {
            return LastErrno();
        }
    }
}

// A hang-up (adapter gone, other side of the line closed) or a broken descriptor.
bool IsHangUp(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
int32_t HangUpError(short revents) {
    return (revents & POLLNVAL) ? EBADF : EIO;
}

// Result of moving bytes: 0, ERROR_TIMEOUT or an errno, and whether the wait for the port (rather than
// the read or write call itself) failed.
struct Transfer {
    int32_t error = ERROR_SUCCESS;
    bool bWaitFailed = false;
};

// Reads into buffer[got, length) until it is full, or the line has been quiet for dwIntervalMs after
// data began (when dwIntervalMs is not 0), or the deadline passes (ERROR_TIMEOUT).
Transfer ReadInto(int fd, uint8_t* buffer, uint32_t length, uint32_t& got, uint32_t dwIntervalMs,
                  const Deadline& deadline, int wakeFd) {
    Clock::time_point lastData = Clock::now();
    const auto interval = std::chrono::milliseconds(dwIntervalMs);
    for (;;) {
        if (got >= length) {
            return {};
        }
        const bool bQuietEnds = dwIntervalMs != 0 && got > 0;
        Deadline until = bQuietEnds ? deadline.Earlier(Deadline::At(lastData + interval)) : deadline;
        short revents = 0;
        int32_t rc = PollPort(fd, POLLIN, until, revents, wakeFd);
        if (rc == ERROR_TIMEOUT) {
            if (bQuietEnds && Clock::now() >= lastData + interval) {
                return {};
            }
            if (deadline.Passed()) {
                return {ERROR_TIMEOUT, false};
            }
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            return {rc, true};
        }
        if (IsHangUp(revents)) {
            return {HangUpError(revents), true};
        }
        ssize_t n = read(fd, buffer + got, length - got);
        if (n > 0) {
            got += static_cast<uint32_t>(std::min<ssize_t>(n, length - got));
            lastData = Clock::now();
        } else if (n == 0) {
            return {EIO, false};  // readable, yet nothing to read: the line hung up
        } else if (errno != EINTR && errno != EAGAIN) {
            return {LastErrno(), false};
        }
    }
}

// Writes buffer[sent, length) until all of it is written or the deadline passes (ERROR_TIMEOUT).
Transfer WriteFrom(int fd, const uint8_t* buffer, uint32_t length, uint32_t& sent, const Deadline& deadline,
                   int wakeFd) {
    for (;;) {
        while (sent < length) {
            ssize_t n = write(fd, buffer + sent, length - sent);
            if (n > 0) {
                sent += static_cast<uint32_t>(std::min<ssize_t>(n, length - sent));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno != EAGAIN) {
                return {LastErrno(), false};
            } else {
                break;  // the output queue is full
            }
        }
        if (sent >= length) {
            return {};
        }
        short revents = 0;
        int32_t rc = PollPort(fd, POLLOUT, deadline, revents, wakeFd);
        if (rc == ERROR_TIMEOUT) {
            return {ERROR_TIMEOUT, false};
        }
        if (rc != ERROR_SUCCESS) {
            return {rc, true};
        }
        if (IsHangUp(revents)) {
            return {HangUpError(revents), true};
        }
    }
}

// The line events poll() can see: data to read, and errors. A break is not reported by a terminal.
short PollEventsFor(uint32_t dwMask) {
    short events = 0;
    if (dwMask & EV_RXCHAR) {
        events |= POLLIN;
    }
    if (dwMask & EV_ERR) {
        events |= POLLPRI;
    }
    return events;
}

uint32_t LineEventsOf(short revents, uint32_t dwMask) {
    uint32_t dwEvents = 0;
    if ((revents & POLLIN) && (dwMask & EV_RXCHAR)) {
        dwEvents |= EV_RXCHAR;
    }
    if ((revents & (POLLPRI | POLLERR)) && (dwMask & EV_ERR)) {
        dwEvents |= EV_ERR;
    }
    return dwEvents;
}

// The watched events among those poll() reported, or the failure: a hang-up, or an error nobody watches
// for (it would end every later wait at once).
int32_t LineEventsOrFailure(short revents, uint32_t dwMask, uint32_t& dwEvents) {
    if (revents & (POLLHUP | POLLNVAL)) {
        return HangUpError(revents);
    }
    dwEvents = LineEventsOf(revents, dwMask);
    return dwEvents == 0 && (revents & POLLERR) ? EIO : ERROR_SUCCESS;
}

struct BaudRate {
    uint32_t dwRate;
    speed_t speed;
};

constexpr BaudRate BAUD_RATES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedOf(uint32_t dwRate, speed_t& speed) {
    for (const BaudRate& entry : BAUD_RATES) {
        if (entry.dwRate == dwRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

// Puts rate, data bits, parity and stop bits into the settings; false when one of them is unknown.
bool ApplyLineSettings(termios& tio, uint32_t dwBaudRate, uint8_t byDataBits, SerialParity eParity,
                       SerialStopBits eStopBits) {
    static constexpr tcflag_t DATA_BITS[] = {CS5, CS6, CS7, CS8};
    speed_t speed = B0;
    if (!SpeedOf(dwBaudRate, speed) || byDataBits < 5 || byDataBits > 8 || eParity < SerialParityNone ||
        eParity > SerialParitySpace || eStopBits < SerialStopOne || eStopBits > SerialStopTwo) {
        return false;
    }
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) {
        return false;
    }
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | DATA_BITS[byDataBits - 5];

    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    if (eParity == SerialParityOdd || eParity == SerialParityMark) {
        tio.c_cflag |= PARODD;
    }
    if (eParity == SerialParityMark || eParity == SerialParitySpace) {
        tio.c_cflag |= CMSPAR;
    }
    if (eParity != SerialParityNone) {
        tio.c_cflag |= PARENB;
        tio.c_iflag |= INPCK;
    } else {
        tio.c_iflag &= ~INPCK;
    }

    // A terminal knows no one and a half stop bits; two is the closest.
    if (eStopBits == SerialStopOne) {
        tio.c_cflag &= ~CSTOPB;
    } else {
        tio.c_cflag |= CSTOPB;
    }
    return true;
}

// The state a freshly opened port starts from: raw bytes, 8 data bits, no parity, one stop bit, no flow
// control, modem lines ignored, reads that never wait inside the terminal driver. The rate is kept.
void MakeDefaultSettings(termios& tio) {
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | CRTSCTS | CMSPAR);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

int CreateEvent() {
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void CloseHandle(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

CSerial::CSerial()
    : m_hevtOverlapped(-1),
      m_hevtOverlapped1(-1),
      m_nLastError(ERROR_SUCCESS),
      m_hPort(-1),
      m_dwLastEvent(0),
      m_dwCommMask(0),
      m_dwReadInterval(0) {}

CSerial::~CSerial() {
    if (IsOpen()) {
        TRACE("CSerial::~CSerial - Serial port not closed");
        Close();
    }
}

int32_t CSerial::Open(const char* szDevice, uint32_t dwInQueue, uint32_t dwOutQueue, bool bOverlapped) {
    m_nLastError = ERROR_SUCCESS;
    if (IsOpen()) {
        return SERIAL_FAIL(ERROR_ALREADY_INITIALIZED, "CSerial::Open - Port already opened");
    }

    // Exclusive use: TIOCEXCL keeps out later opens by other users, the lock keeps out every other open
    // (root included) that asks for the port the same way.
    errno = 0;
    int fd = szDevice ? open(szDevice, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        int32_t error = LastErrno(szDevice ? EIO : EINVAL);
        if (fd >= 0) {
            close(fd);
        }
        return SERIAL_FAIL(error, "CSerial::Open - Unable to open port");
    }
    m_hPort = fd;

    // The events mark overlapped I/O as on. Each request is bounded by its own poll() deadline, so
    // nothing waits on them.
    if (bOverlapped) {
        SERIAL_ASSERT(m_hevtOverlapped < 0, "m_hevtOverlapped == 0");
        SERIAL_ASSERT(m_hevtOverlapped1 < 0, "m_hevtOverlapped1 == 0");
        m_hevtOverlapped = CreateEvent();
        m_hevtOverlapped1 = m_hevtOverlapped >= 0 ? CreateEvent() : -1;
        if (m_hevtOverlapped1 < 0) {
            int32_t error = LastErrno();
            CloseHandle(m_hevtOverlapped);
            CloseHandle(m_hPort);
            return SERIAL_FAIL(error, "CSerial::Open - Unable to create event");
        }
    }

    // A terminal has no queue sizes to set; its own buffers serve.
    if (dwInQueue || dwOutQueue) {
        TRACE_ASSERT(dwInQueue >= 16);
        TRACE_ASSERT(dwOutQueue >= 16);
    }

    SetMask(EV_BREAK | EV_ERR | EV_RXCHAR);
    SetupReadTimeouts(SerialReadInterval);

    termios tio{};
    if (tcgetattr(m_hPort, &tio) != 0) {
        TRACE("CSerial::Open - Unable to obtain default communication configuration.");
    } else {
        MakeDefaultSettings(tio);
        if (tcsetattr(m_hPort, TCSANOW, &tio) != 0) {
            TRACE("CSerial::Open - Unable to set default communication configuration.");
        }
    }
    return m_nLastError;
}

int32_t CSerial::Close() {
    m_nLastError = ERROR_SUCCESS;
    if (!IsOpen()) {
        return m_nLastError;
    }
    CloseHandle(m_hevtOverlapped);
    CloseHandle(m_hevtOverlapped1);
    ioctl(m_hPort, TIOCNXCL);  // the exclusive flag outlives us while another descriptor is open
    CloseHandle(m_hPort);      // releases the lock
    m_abyPending.clear();
    return m_nLastError;
}

int32_t CSerial::Setup(uint32_t dwBaudRate, uint8_t byDataBits, SerialParity eParity,
                       SerialStopBits eStopBits) {
    m_nLastError = ERROR_SUCCESS;
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::Setup - Device is not opened");
    }
    termios tio{};
    if (tcgetattr(m_hPort, &tio) != 0) {
        return SERIAL_FAIL(LastErrno(), "CSerial::Setup - Unable to obtain DCB information");
    }
    if (!ApplyLineSettings(tio, dwBaudRate, byDataBits, eParity, eStopBits)) {
        return SERIAL_FAIL(EINVAL, "CSerial::Setup - Unable to set DCB information");
    }
    if (tcsetattr(m_hPort, TCSANOW, &tio) != 0) {
        return SERIAL_FAIL(LastErrno(), "CSerial::Setup - Unable to set DCB information");
    }
    return m_nLastError;
}

int32_t CSerial::SetMask(uint32_t dwEventMask) {
    m_nLastError = ERROR_SUCCESS;
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::SetMask - Device is not opened");
    }
    // The events are watched by WaitEvent itself; there is nothing to set in the terminal.
    m_dwCommMask = dwEventMask;
    return m_nLastError;
}

int32_t CSerial::WaitEvent(SerialOverlapped* lpOverlapped, uint32_t dwTimeoutMs) {
    m_nLastError = ERROR_SUCCESS;
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::WaitEvent - Device is not opened");
    }
    if (m_hevtOverlapped < 0 && (lpOverlapped || dwTimeoutMs != INFINITE)) {
        return SERIAL_FAIL(
            ERROR_INVALID_FUNCTION,
            "CSerial::WaitEvent - Overlapped I/O is disabled, specified parameters are illegal.");
    }
    if (lpOverlapped) {
        *lpOverlapped = SerialOverlapped{false, 0};
    }

    const uint32_t dwMask = m_dwCommMask;
    uint32_t dwEvents = m_abyPending.empty() ? 0 : LineEventsOf(POLLIN, dwMask);
    // The first look does not wait: it stands for starting the request, and with a caller's record it is
    // all there is. Later looks wait up to the deadline.
    const Deadline deadline = lpOverlapped ? Deadline::Now() : Deadline::After(dwTimeoutMs);
    bool bWaiting = false;
    while (dwEvents == 0) {
        short revents = 0;
        int32_t rc = PollPort(m_hPort, PollEventsFor(dwMask), bWaiting ? deadline : Deadline::Now(), revents,
                              m_wakeFd);
        if (rc == ERROR_OPERATION_ABORTED) {
            return m_nLastError = rc;
        }
        if (rc == ERROR_TIMEOUT && lpOverlapped) {
            return m_nLastError;  // nothing yet: the record stays not completed
        }
        if (rc == ERROR_TIMEOUT && bWaiting) {
            return m_nLastError = ERROR_TIMEOUT;
        }
        if (rc == ERROR_SUCCESS) {
            rc = LineEventsOrFailure(revents, dwMask, dwEvents);
        }
        if (rc != ERROR_SUCCESS && rc != ERROR_TIMEOUT) {
            if (bWaiting) {
                return SERIAL_FAIL(rc, "CSerial::WaitEvent - Unable to wait until COM event has arrived");
            }
            return SERIAL_FAIL(rc, "CSerial::WaitEvent - Unable to wait for COM event");
        }
        bWaiting = true;
    }
    m_dwLastEvent = dwEvents;
    if (lpOverlapped) {
        lpOverlapped->completed = true;
    }
    return m_nLastError;
}

int32_t CSerial::SetupHandshaking(SerialHandshake eHandshake) {
    m_nLastError = ERROR_SUCCESS;
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::SetupHandshaking - Device is not opened");
    }
    termios tio{};
    if (tcgetattr(m_hPort, &tio) != 0) {
        return SERIAL_FAIL(LastErrno(), "CSerial::SetupHandshaking - Unable to obtain DCB information");
    }
    // A terminal offers RTS/CTS as the hardware handshake; DSR output flow has no setting of its own.
    switch (eHandshake) {
        case SerialHandshakeOff:
            tio.c_cflag &= ~CRTSCTS;
            tio.c_iflag &= ~(IXON | IXOFF);
            break;
        case SerialHandshakeHardware:
            tio.c_cflag |= CRTSCTS;
            tio.c_iflag &= ~(IXON | IXOFF);
            break;
        case SerialHandshakeSoftware:
            tio.c_cflag &= ~CRTSCTS;
            tio.c_iflag |= IXON | IXOFF;
            break;
        default:
            TRACE_ASSERT(false);
            return m_nLastError = E_INVALIDARG;
    }
    if (tcsetattr(m_hPort, TCSANOW, &tio) != 0) {
        return SERIAL_FAIL(LastErrno(), "CSerial::SetupHandshaking - Unable to set DCB information");
    }
    // DTR and RTS are held low without the hardware handshake and raised with it (the terminal driver
    // then moves RTS itself). A line without modem control, such as a pseudo-terminal, has none to set.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(m_hPort, eHandshake == SerialHandshakeHardware ? TIOCMBIS : TIOCMBIC, &lines) != 0 &&
        errno != ENOTTY && errno != EINVAL) {
        return SERIAL_FAIL(LastErrno(), "CSerial::SetupHandshaking - Unable to set DCB information");
    }
    return m_nLastError;
}

int32_t CSerial::SetupReadTimeouts(SerialReadMode eReadTimeout) {
    m_nLastError = ERROR_SUCCESS;
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::SetupReadTimeouts - Device is not opened");
    }
    termios tio{};
    if (tcgetattr(m_hPort, &tio) != 0) {
        return SERIAL_FAIL(LastErrno(), "CSerial::SetupReadTimeouts - Unable to obtain timeout information");
    }
    uint32_t dwInterval = 0;
    switch (eReadTimeout) {
        case SerialReadInterval:
            dwInterval = SERIAL_INTERVAL_MS;
            break;
        case SerialReadBlocking:
            dwInterval = 0;
            break;
        default:
            TRACE_ASSERT(false);
            return m_nLastError = E_INVALIDARG;
    }
    // The terminal itself never waits in a read; the interval and the time-outs are kept by Read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(m_hPort, TCSANOW, &tio) != 0) {
        return SERIAL_FAIL(LastErrno(), "CSerial::SetupReadTimeouts - Unable to set timeout information");
    }
    m_dwReadInterval = dwInterval;
    return m_nLastError;
}

int32_t CSerial::Write(const void* pBuffer, uint32_t dwLength, uint32_t* pdwWritten,
                       SerialOverlapped* lpOverlapped, uint32_t dwTimeoutMs) {
    uint32_t dwWritten = 0;
    uint32_t& count = pdwWritten ? *pdwWritten : dwWritten;
    m_nLastError = ERROR_SUCCESS;
    count = 0;
    TRACE_ASSERT(!lpOverlapped || pdwWritten);
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::Write - Device is not opened");
    }
    if (m_hevtOverlapped < 0 && (lpOverlapped || dwTimeoutMs != INFINITE)) {
        return SERIAL_FAIL(ERROR_INVALID_FUNCTION,
                           "CSerial::Write - Overlapped I/O is disabled, specified parameters are illegal.");
    }
    if (dwLength > 0 && !pBuffer) {
        return SERIAL_FAIL(EINVAL, "CSerial::Write - Unable to write the data");
    }

    // With a caller's record the request goes only as far as it can without waiting.
    uint32_t sent = 0;
    Transfer result = WriteFrom(m_hPort, static_cast<const uint8_t*>(pBuffer), dwLength, sent,
                                lpOverlapped ? Deadline::Now() : Deadline::After(dwTimeoutMs), m_wakeFd);
    if (lpOverlapped && result.error == ERROR_TIMEOUT) {
        result.error = ERROR_SUCCESS;
    }
    if (result.error == ERROR_SUCCESS) {
        count = sent;
        if (lpOverlapped) {
            *lpOverlapped = SerialOverlapped{sent == dwLength, sent};
        }
        return m_nLastError;
    }
    if (result.error == ERROR_TIMEOUT || result.error == ERROR_OPERATION_ABORTED) {
        tcflush(m_hPort, TCOFLUSH);  // cancel: what is still queued of this request is not sent
        return m_nLastError = result.error;
    }
    if (result.bWaitFailed) {
        return SERIAL_FAIL(result.error, "CSerial::Write - Unable to wait until data has been sent");
    }
    return SERIAL_FAIL(result.error, "CSerial::Write - Unable to write the data");
}

int32_t CSerial::Read(void* pBuffer, uint32_t dwLength, uint32_t* pdwRead, SerialOverlapped* lpOverlapped,
                      uint32_t dwTimeoutMs) {
    uint32_t dwRead = 0;
    uint32_t& count = pdwRead ? *pdwRead : dwRead;
    m_nLastError = ERROR_SUCCESS;
    count = 0;
    TRACE_ASSERT(!lpOverlapped || pdwRead);
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::Read - Device is not opened");
    }
    if (dwLength > 0 && !pBuffer) {
        return SERIAL_FAIL(EINVAL, "CSerial::Read - Unable to read the data");
    }
    uint8_t* pbyBuffer = static_cast<uint8_t*>(pBuffer);
    if (dwLength > 0) {
        std::memset(pbyBuffer, READ_FILL, dwLength);
    }
    if (m_hevtOverlapped1 < 0 && (lpOverlapped || dwTimeoutMs != INFINITE)) {
        return SERIAL_FAIL(ERROR_INVALID_FUNCTION,
                           "CSerial::Read - Overlapped I/O is disabled, specified parameters are illegal.");
    }

    // Bytes left by a timed-out read come first.
    uint32_t got = static_cast<uint32_t>(std::min<size_t>(m_abyPending.size(), dwLength));
    std::copy_n(m_abyPending.begin(), got, pbyBuffer);
    m_abyPending.erase(m_abyPending.begin(), m_abyPending.begin() + got);

    // With a caller's record the request goes only as far as it can without waiting.
    Transfer result = ReadInto(m_hPort, pbyBuffer, dwLength, got, m_dwReadInterval,
                               lpOverlapped ? Deadline::Now() : Deadline::After(dwTimeoutMs), m_wakeFd);
    if (lpOverlapped && result.error == ERROR_TIMEOUT) {
        result.error = ERROR_SUCCESS;
    }
    if (result.error == ERROR_SUCCESS) {
        count = got;
        if (lpOverlapped) {
            *lpOverlapped = SerialOverlapped{got == dwLength, got};
        }
        return m_nLastError;
    }

    // A failed request delivers nothing: what it took from the line waits for the next read.
    m_abyPending.insert(m_abyPending.begin(), pbyBuffer, pbyBuffer + got);
    std::memset(pbyBuffer, READ_FILL, got);
    if (result.error == ERROR_TIMEOUT || result.error == ERROR_OPERATION_ABORTED) {
        return m_nLastError = result.error;
    }
    if (result.bWaitFailed) {
        return SERIAL_FAIL(result.error, "CSerial::Read - Unable to wait until data has been read");
    }
    return SERIAL_FAIL(result.error, "CSerial::Read - Unable to read the data");
}

int32_t CSerial::Purge() {
    m_nLastError = ERROR_SUCCESS;
    if (!IsOpen()) {
        return SERIAL_FAIL(ERROR_INVALID_HANDLE, "CSerial::Purge - Device is not opened");
    }
    m_abyPending.clear();
    if (tcflush(m_hPort, TCIOFLUSH) != 0) {
        return SERIAL_FAIL(LastErrno(), "CSerial::Purge - Unable to purge the COM-port");
    }
    return m_nLastError;
}

bool ReadExact(CSerial& port, uint8_t* pBuffer, int32_t dwLength, uint32_t dwTimeoutMs,
               uint32_t dwFirstWaitMs) {
    int32_t received = 0;
    while (received < dwLength) {
        const uint32_t missing = static_cast<uint32_t>(dwLength - received);
        const uint32_t waitMs = received == 0 && dwFirstWaitMs != INFINITE ? dwFirstWaitMs : dwTimeoutMs;
        uint32_t dwRead = 0;
        if (port.Read(pBuffer + received, missing, &dwRead, nullptr, waitMs) != ERROR_SUCCESS ||
            dwRead > missing) {
            return false;
        }
        received += static_cast<int32_t>(dwRead);
    }
    return true;
}
