// Template database and matching commands of the device link.
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/Packet.h"

namespace {

// A payload of 16-bit values, as the ID and RAM-buffer commands carry them.
template <size_t N>
struct Words {
    explicit Words(std::initializer_list<int> values) {
        size_t i = 0;
        for (int value : values) {
            PutU16(bytes + 2 * i++, static_cast<uint16_t>(value));
        }
    }
    uint8_t bytes[2 * N];
};

int Value16(int offset) {
    return GetU16(g_packetBuffer + offset);
}

}  // namespace

int CCommunication::StoreTemplate(int nId, int nRamBuffer, int* pnDupId) {
    Words<2> payload{nId, nRamBuffer};
    const int result = Command(CMD_STORE_TEMPLATE, payload.bytes, sizeof(payload.bytes));
    if (result == ERR_DUPLICATION_ID && pnDupId != nullptr) {
        *pnDupId = Value16(PKT_VALUE);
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
    const int result = Command(CMD_GET_EMPTY_ID, payload.bytes, sizeof(payload.bytes));
    if (result == 0) {
        *pnEmptyId = Value16(PKT_VALUE);
    }
    return result;
}

int CCommunication::GetStatus(int nId, int* pnStatus) {
    Words<1> payload{nId};
    const int result = Command(CMD_GET_STATUS, payload.bytes, sizeof(payload.bytes));
    if (result == 0) {
        *pnStatus = g_packetBuffer[PKT_VALUE];
    }
    return result;
}

int CCommunication::GetBrokenId(int nFirstId, int nLastId, int* pnCount, int* pnFirstId) {
    Words<2> payload{nFirstId, nLastId};
    const int result = Command(CMD_GET_BROKEN_ID, payload.bytes, sizeof(payload.bytes));
    if (result == 0) {
        *pnCount = Value16(PKT_VALUE);
        *pnFirstId = Value16(PKT_VALUE + 2);
    }
    return result;
}

int CCommunication::GetUserCount(int nFirstId, int nLastId, int* pnCount) {
    Words<2> payload{nFirstId, nLastId};
    const int result = Command(CMD_GET_USER_COUNT, payload.bytes, sizeof(payload.bytes));
    if (result == 0) {
        *pnCount = Value16(PKT_VALUE);
    }
    return result;
}

int CCommunication::Generate(int nRamBuffer) {
    Words<1> payload{nRamBuffer};
    return Command(CMD_GENERATE, payload.bytes, sizeof(payload.bytes));
}

int CCommunication::Merge(int nRamBuffer, int nCount) {
    uint8_t payload[3];
    PutU16(payload, static_cast<uint16_t>(nRamBuffer));
    payload[2] = static_cast<uint8_t>(nCount);
    return Command(CMD_MERGE, payload, sizeof(payload));
}

int CCommunication::Match(int nRamBuffer1, int nRamBuffer2, uint8_t* pbyValue) {
    Words<2> payload{nRamBuffer1, nRamBuffer2};
    const int result = Command(CMD_MATCH, payload.bytes, sizeof(payload.bytes));
    if (result == 0) {
        *pbyValue = g_packetBuffer[PKT_VALUE];
    }
    return result;
}

int CCommunication::Identify(int nRamBuffer, int nFirstId, int nLastId, int* pnId, int* pnLearn) {
    Words<3> payload{nRamBuffer, nFirstId, nLastId};
    const int result = Command(CMD_IDENTIFY, payload.bytes, sizeof(payload.bytes));
    if (result == 0) {
        *pnId = Value16(PKT_VALUE);
        *pnLearn = g_packetBuffer[PKT_VALUE + 2];
    }
    return result;
}

int CCommunication::Verify(int nId, int nRamBuffer, int* pnLearn) {
    Words<2> payload{nId, nRamBuffer};
    if (!RunCommand(CMD_VERIFY, payload.bytes, sizeof(payload.bytes))) {
        return COMM_FAILED;
    }
    *pnLearn = g_packetBuffer[PKT_VALUE + 2];
    return PacketResult();
}
