// The device link over a real serial line against a module that answers whatever the fuzz input says:
// any method, either edition, a few calls on one connection. Nothing the module sends may make the host
// read or write outside a buffer or break a documented limit (LinkCalls.h).
//
// Input: a flag byte (bit 0: the earlier edition; bits 1-2: the number of calls less one), the calls
// (LINK_CALL_SIZE bytes each), then the module's answers, one for each time the host waits for it:
// a flag byte (bit 0: put the right checksum into every packet of the answer), a 16-bit length and the
// bytes. When they run out, the module hangs up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "FuzzProcess.h"
#include "LinkCalls.h"
#include "PacketRepair.h"
#include "ScriptedSerialModule.h"
#include "protocol/Communication.h"

namespace {

// The host's own ID and the module's, as the answers in the seed corpus address them.
constexpr uint8_t kHostId = 0;
constexpr uint8_t kModuleId = 1;
// 115200 baud; a pseudo-terminal takes any rate.
constexpr int kBaudIndex = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietForFuzzing();
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const bool legacy = (flags & 1) != 0;
    std::vector<LinkCall> calls(1 + ((flags >> 1) & 3));
    for (LinkCall& call : calls) {
        call = ReadLinkCall(input);
    }
    std::vector<std::vector<uint8_t>> answers;
    while (!input.Empty()) {
        FuzzInput::Record record = input.NextRecord();
        if ((record.flags & 1) != 0) {
            RepairModulePackets(record.bytes);
        }
        answers.push_back(std::move(record.bytes));
    }

    ScriptedSerialModule module(std::move(answers));
    if (!module.Start()) {
        return 0;
    }
    {
        CCommunication link;
        link.SetLegacy(legacy);
        if (link.OpenConnection(COMM_MODE_SERIAL, module.DevicePath(), kBaudIndex, kHostId, kModuleId) ==
            OPEN_OK) {
            for (const LinkCall& call : calls) {
                RunLinkCall(link, call);
            }
        }
        link.CloseConnection();
    }
    module.Stop();
    return 0;
}
