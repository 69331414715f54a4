#pragma once
#include <cstdint>
#include <vector>

#include "platform/Errors.h"

// Serial line driver over a terminal device. Every read, write and event wait is bounded by a time-out;
// each operation returns its result number (0 for success, see platform/Errors.h, or errno) and keeps it
// in m_nLastError. One failure writes one trace line.

// The modes arrive as plain numbers; the fixed underlying type keeps every number a valid value, so an
// unknown one can be refused rather than being undefined.
enum SerialParity : int32_t {
    SerialParityNone = 0,
    SerialParityOdd = 1,
    SerialParityEven = 2,
    SerialParityMark = 3,
    SerialParitySpace = 4,
};

enum SerialStopBits : int32_t {
    SerialStopOne = 0,
    SerialStopOneHalf = 1,
    SerialStopTwo = 2,
};

enum SerialHandshake : int32_t {
    SerialHandshakeOff = 0,
    SerialHandshakeHardware = 1,
    SerialHandshakeSoftware = 2,
};

enum SerialReadMode : int32_t {
    SerialReadInterval = 0,  // done once data began and the line then stayed quiet for 30 ms, or when full
    SerialReadBlocking = 1,  // done only when every requested byte has arrived
};

// Line events.
constexpr uint32_t EV_RXCHAR = 0x0001;
constexpr uint32_t EV_BREAK = 0x0040;
constexpr uint32_t EV_ERR = 0x0080;

// Quiet time that ends an interval read once data has begun.
constexpr uint32_t SERIAL_INTERVAL_MS = 30;

// A caller's own request record. A request started with one does not wait: it is carried out as far as
// it can be at once, and the record tells whether it completed and how many bytes it moved.
struct SerialOverlapped {
    bool completed = true;
    uint32_t transferred = 0;
};

class CSerial {
public:
    CSerial();
    virtual ~CSerial();

    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    virtual int32_t Open(const char* szDevice, uint32_t dwInQueue = 0, uint32_t dwOutQueue = 0,
                         bool bOverlapped = true);
    virtual int32_t Close();
    virtual int32_t Setup(uint32_t dwBaudRate = 9600, uint8_t byDataBits = 8,
                          SerialParity eParity = SerialParityNone, SerialStopBits eStopBits = SerialStopOne);
    virtual int32_t SetMask(uint32_t dwEventMask = EV_BREAK | EV_ERR | EV_RXCHAR);
    virtual int32_t WaitEvent(SerialOverlapped* lpOverlapped = nullptr, uint32_t dwTimeoutMs = INFINITE);
    virtual int32_t SetupHandshaking(SerialHandshake eHandshake);
    virtual int32_t SetupReadTimeouts(SerialReadMode eReadTimeout);
    virtual int32_t Write(const void* pBuffer, uint32_t dwLength, uint32_t* pdwWritten = nullptr,
                          SerialOverlapped* lpOverlapped = nullptr, uint32_t dwTimeoutMs = INFINITE);
    virtual int32_t Read(void* pBuffer, uint32_t dwLength, uint32_t* pdwRead = nullptr,
                         SerialOverlapped* lpOverlapped = nullptr, uint32_t dwTimeoutMs = INFINITE);
    int32_t Purge();

    bool IsOpen() const { return m_hPort >= 0; }
    // A descriptor that, once readable, ends every wait of the port at once with ERROR_OPERATION_ABORTED
    // (an eventfd a stop raises); -1 for none. The port neither reads nor closes it.
    void SetWakeFd(int fd) { m_wakeFd = fd; }
    int32_t GetLastError() const { return m_nLastError; }
    uint32_t GetEventMask() const { return m_dwCommMask; }
    uint32_t GetLastEvent() const { return m_dwLastEvent; }

protected:
    // Completion events of the write/event-wait and of the read requests; -1 when overlapped I/O is off
    // or the port is closed.
    int m_hevtOverlapped;
    int m_hevtOverlapped1;
    int32_t m_nLastError;
    // The open terminal device; -1 when closed.
    int m_hPort;
    uint32_t m_dwLastEvent;
    uint32_t m_dwCommMask;
    // Inter-byte interval of reads in milliseconds; 0 means a read waits for every requested byte.
    uint32_t m_dwReadInterval;
    // Bytes a timed-out read took from the line without delivering them; the next read delivers them
    // first, Purge and Close discard them.
    std::vector<uint8_t> m_abyPending;
    int m_wakeFd = -1;
};

// Reads exactly dwLength bytes from the port, each underlying Read waiting at most dwTimeoutMs; the first
// at most dwFirstWaitMs when given (a packet that has begun to arrive has its whole time to end). False when
// any Read fails or times out. A length of 0 or less succeeds without reading.
bool ReadExact(CSerial& port, uint8_t* pBuffer, int32_t dwLength, uint32_t dwTimeoutMs,
               uint32_t dwFirstWaitMs = INFINITE);
