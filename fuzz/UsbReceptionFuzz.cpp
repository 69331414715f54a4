// The device link through the module's USB drive, with every SCSI request ending as the fuzz input says:
// not completed, a status other than GOOD, filler, data cut short, more moved than asked. Discovery runs
// over several drives first, then a few calls of any method, either edition. Nothing the drives hand over
// may make the host read or write outside a buffer or break a documented limit (LinkCalls.h).
//
// Input: a flag byte (bit 0: the earlier edition; bits 1-2: the number of calls less one; bits 3-4: the
// number of drives less one; bit 5: list the drives a module answers at before connecting), one byte per
// drive (bit 0: it cannot be opened), the calls (LINK_CALL_SIZE bytes each), then one record per SCSI
// request (ScriptedScsiDrive.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "FuzzProcess.h"
#include "LinkCalls.h"
#include "ScriptedScsiDrive.h"
#include "platform/ScsiBackend.h"
#include "protocol/Communication.h"
#include "protocol/UsbDiscovery.h"

namespace {

constexpr uint8_t kHostId = 0;
constexpr uint8_t kModuleId = 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietForFuzzing();
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const bool legacy = (flags & 1) != 0;
    std::vector<LinkCall> calls(1 + ((flags >> 1) & 3));
    std::vector<bool> opens(1 + ((flags >> 3) & 3));
    const bool listFirst = (flags & 0x20) != 0;
    for (size_t i = 0; i < opens.size(); ++i) {
        opens[i] = (input.Byte() & 1) == 0;
    }
    for (LinkCall& call : calls) {
        call = ReadLinkCall(input);
    }

    ScriptedDriveSource drives(std::move(opens), std::make_shared<ScsiScript>(input));
    if (listFirst) {
        UsbListModuleDrives(drives, kModuleId);
    }
    {
        CCommunication link;
        link.SetLegacy(legacy);
        link.m_pDriveSource = &drives;
        if (link.OpenConnection(COMM_MODE_USB, "", 0, kHostId, kModuleId) == OPEN_OK) {
            for (const LinkCall& call : calls) {
                RunLinkCall(link, call);
            }
        }
        link.CloseConnection();
    }
    return 0;
}
