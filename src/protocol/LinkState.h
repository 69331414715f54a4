#pragma once
#include <cstdint>
#include <functional>

#include "platform/DeviceWait.h"
#include "protocol/LinkFailure.h"
#include "protocol/LinkObservers.h"
#include "protocol/PacketFormat.h"
#include "transport/Serial.h"

// Response time-outs on the serial line.
constexpr uint32_t TIMEOUT_TEST_CONNECTION_MS = 2000;
constexpr uint32_t TIMEOUT_ADJUST_SENSOR_MS = 30000;
constexpr uint32_t TIMEOUT_DEFAULT_MS = 5000;

// How long the serial line waits, per command and phase. The earlier edition knows no longer wait for the
// sensor adjustment.
struct LinkTimeouts {
    uint32_t testConnectionMs = TIMEOUT_TEST_CONNECTION_MS;
    uint32_t adjustSensorMs = TIMEOUT_ADJUST_SENSOR_MS;
    uint32_t defaultMs = TIMEOUT_DEFAULT_MS;
    uint32_t dataReadMs = 5000;  // each piece of a data packet
    uint32_t writeMs = 5000;     // writing one packet out
};

// Everything the packet layer keeps for one module connection: the packet being framed, sent or
// received, the serial line, the observers, the command set and time-outs, and the last failure. A link
// is used by one thread at a time; different links share nothing.
struct LinkState {
    // The packet being framed, sent or received. A response overwrites the command it answers.
    uint8_t m_packetBuffer[PACKET_BUFFER_SIZE] = {};
    // Valid bytes in m_packetBuffer.
    int32_t m_packetLength = 0;
    CSerial m_serialPort;
    LinkObservers m_observers;
    // The earlier edition's command set: its time-outs and poll limits, and its way of reading packets.
    bool m_bLegacy = false;
    LinkTimeouts m_timeouts;
    // The stop event (once raised, every wait of the link ends at once and the exchange fails as stopped),
    // the pump run while a wait on the module's drive lasts, and the cap on each wait.
    DeviceWait m_wait;
    // The failure of the last command or open; kind None after a success.
    LinkFailure m_failure;
    // Told of every failure as it happens, on the thread that uses the link; may be empty.
    std::function<void(const LinkFailure&)> m_failureSink;

    // m_packetLength within the buffer: what an observer of the packet may read, whatever the count says.
    int32_t PacketBytesToShow() const {
        return m_packetLength < 0                    ? 0
               : m_packetLength > PACKET_BUFFER_SIZE ? PACKET_BUFFER_SIZE
                                                     : m_packetLength;
    }
    // Result code of the packet in the buffer.
    int32_t PacketResult() const {
        return m_packetBuffer[PKT_RESULT] | (m_packetBuffer[PKT_RESULT + 1] << 8);
    }
    int Value16(int offset) const { return m_packetBuffer[offset] | (m_packetBuffer[offset + 1] << 8); }

    // Tells the observers of the packet in the buffer.
    void Notify(PacketDirection direction, PacketFate fate = PacketFate::Taken);
    // Tells the observers of a bulk transfer's beginning or end.
    void NotifyTransfer(LinkEventKind kind, const BulkTransferNote& note);
    // Tells the observers of the bytes of one raw transfer of the module's drive (USB), of the command
    // given; nothing is copied when no one listens.
    void NotifyRawTransfer(uint16_t command, bool toModule, const uint8_t* bytes, size_t count);
    // Records a failure and hands it to the sink.
    void Fail(LinkFailure failure);
};
