// Template files through their reader: whatever a file holds, the reader takes at most the bytes it is
// given room for, into exactly that room, and hands back the head of the file unchanged.
//
// Input: a byte that chooses the room (a template; one byte more, to tell a longer file apart; none; one
// byte; or the 16-bit value that follows), then the bytes of the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "MemoryFile.h"
#include "protocol/Commands.h"
#include "store/TemplateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte() % 5;
    const int rooms[] = {TEMPLATE_SIZE, TEMPLATE_SIZE + 1, 0, 1};
    const int room = choice < 4 ? rooms[choice] : input.Word();
    const std::vector<uint8_t> file = input.Bytes(size);
    static MemoryFile memory;
    if (!memory.Hold(file.data(), file.size())) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(room)]);
    const int count = ReadFileHead(memory.Path(), buffer.get(), room);
    const size_t expected = std::min(file.size(), static_cast<size_t>(room));
    if (count < 0 || static_cast<size_t>(count) != expected ||
        (expected > 0 && std::memcmp(buffer.get(), file.data(), expected) != 0)) {
        std::fprintf(stderr, "template file: %d bytes read where %zu were due\n", count, expected);
        std::abort();
    }
    return 0;
}
