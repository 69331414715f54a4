// Matching commands of the device link: templates from captures, merged, matched, identified, verified.
#include "protocol/CommandWords.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"

int CCommunication::Generate(int nRamBuffer) {
    Words<1> payload{nRamBuffer};
    return Command(CMD_GENERATE, payload.bytes, sizeof(payload.bytes));
}

int CCommunication::Merge(int nRamBuffer, int nCount) {
    uint8_t payload[3];
    // Unlike the Words payloads, the count goes as one byte after the 16-bit buffer number, three
    // bytes in all. A count above 255 keeps only its low byte, so 257 is sent as 1.
    PutU16(payload, static_cast<uint16_t>(nRamBuffer));
    payload[2] = static_cast<uint8_t>(nCount);
    return Command(CMD_MERGE, payload, sizeof(payload));
}

int CCommunication::Match(int nRamBuffer1, int nRamBuffer2, uint8_t* pbyValue) {
    Words<2> payload{nRamBuffer1, nRamBuffer2};
    const int result = Command(CMD_MATCH, payload.bytes, sizeof(payload.bytes));
    // The match value is the single byte at PKT_VALUE, copied only on result 0.
    if (result == 0) {
        *pbyValue = m_pState->m_packetBuffer[PKT_VALUE];
    }
    return result;
}

int CCommunication::Identify(int nRamBuffer, int nFirstId, int nLastId, int* pnId, int* pnLearn) {
    Words<3> payload{nRamBuffer, nFirstId, nLastId};
    const int result = Command(CMD_IDENTIFY, payload.bytes, sizeof(payload.bytes));
    // The id is a 16-bit value, and the learn value is the one byte that follows it.
    if (result == 0) {
        *pnId = m_pState->Value16(PKT_VALUE);
        *pnLearn = m_pState->m_packetBuffer[PKT_VALUE + 2];
    }
    return result;
}

int CCommunication::Verify(int nId, int nRamBuffer, int* pnLearn) {
    Words<2> payload{nId, nRamBuffer};
    // RunCommand tells only whether an answer came. COMM_FAILED stands for none; otherwise the
    // module's own result is read from the packet. The learn byte is copied before that result is
    // looked at, so it is written for every answer received, whatever its result.
    if (!RunCommand(CMD_VERIFY, payload.bytes, sizeof(payload.bytes))) {
        return COMM_FAILED;
    }
    *pnLearn = m_pState->m_packetBuffer[PKT_VALUE + 2];
    return m_pState->PacketResult();
}
