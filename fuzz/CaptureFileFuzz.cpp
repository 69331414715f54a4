// The capture reader and the replay built on it against any bytes: they must read or refuse them without a
// read or write outside their buffers, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>

#include "protocol/Pcapng.h"
#include "sim/SimReplayScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CaptureFile file;
    if (ParseCapture(data, size, file) != CaptureReadStatus::Ok) {
        return 0;
    }
    for (const CaptureRecord& record : file.records) {
        if (record.interfaceId >= file.interfaces.size()) {
            __builtin_trap();  // a record of an interface the file never described
        }
    }
    const SimReplayScript script = BuildReplayScript(file, 0);
    static_cast<void>(ReplayScriptNotes(script));
    return 0;
}
