// Template database commands of the device link.
#include "protocol/CommandWords.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"

// The answer overwrites the packet buffer, so PKT_VALUE is read from the module's reply. The
// duplicate's id is taken only on ERR_DUPLICATION_ID, and only when the caller gave somewhere to
// put it.
int CCommunication::StoreTemplate(int nId, int nRamBuffer, int* pnDupId) {
    Words<2> payload{nId, nRamBuffer};
    const int result = Command(CMD_STORE_TEMPLATE, payload.bytes, sizeof(payload.bytes));
    if (result == ERR_DUPLICATION_ID && pnDupId != nullptr) {
        *pnDupId = m_pState->Value16(PKT_VALUE);
    }
    return result;
}

int CCommunication::LoadTemplate(int nId, int nRamBuffer) {
    Words<2> payload{nId, nRamBuffer};
    return Command(CMD_LOAD_TEMPLATE, payload.bytes, sizeof(payload.bytes));
}

int CCommunication::DeleteId(int nFirstId, int nLastId) {
    Words<2> payload{nFirstId, nLastId};
    return Command(CMD_DELETE_ID, payload.bytes, sizeof(payload.bytes));
}

int CCommunication::GetEmptyId(int nFirstId, int nLastId, int* pnEmptyId) {
    Words<2> payload{nFirstId, nLastId};
    // Value16 reads the low byte first: bytes 0x34 and 0x12 at PKT_VALUE give 0x1234, which is
    // 4660.
    const int result = Command(CMD_GET_EMPTY_ID, payload.bytes, sizeof(payload.bytes));
    // The output is written only on result 0. On any other result the caller's variable keeps what
    // it held.
    if (result == 0) {
        *pnEmptyId = m_pState->Value16(PKT_VALUE);
    }
    return result;
}

int CCommunication::GetStatus(int nId, int* pnStatus) {
    Words<1> payload{nId};
    const int result = Command(CMD_GET_STATUS, payload.bytes, sizeof(payload.bytes));
    // The status is one byte, not a 16-bit value, so only the byte at PKT_VALUE is taken.
    if (result == 0) {
        *pnStatus = m_pState->m_packetBuffer[PKT_VALUE];
    }
    return result;
}

int CCommunication::GetBrokenId(int nFirstId, int nLastId, int* pnCount, int* pnFirstId) {
    Words<2> payload{nFirstId, nLastId};
    const int result = Command(CMD_GET_BROKEN_ID, payload.bytes, sizeof(payload.bytes));
    // The answer holds two 16-bit values back to back: the count at PKT_VALUE and the first id two
    // bytes after it.
    if (result == 0) {
        *pnCount = m_pState->Value16(PKT_VALUE);
        *pnFirstId = m_pState->Value16(PKT_VALUE + 2);
    }
    return result;
}

int CCommunication::GetUserCount(int nFirstId, int nLastId, int* pnCount) {
    Words<2> payload{nFirstId, nLastId};
    const int result = Command(CMD_GET_USER_COUNT, payload.bytes, sizeof(payload.bytes));
    if (result == 0) {
        *pnCount = m_pState->Value16(PKT_VALUE);
    }
    return result;
}
