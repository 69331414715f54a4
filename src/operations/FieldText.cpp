#include "operations/FieldText.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace {

// Characters of valid UTF-8 text: the bytes that start a sequence.
size_t CharacterCount(const std::string& utf8) {
    size_t count = 0;
    for (const char byte : utf8) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace

std::optional<TextTooLong> FieldTextTooLong(const std::string& narrow, const char* what, int size) {
    // Every character the narrow text holds, or could not hold and took as '?', comes back as one.
    const size_t characters = CharacterCount(AnsiToUtf8(narrow));
    const size_t limit = static_cast<size_t>(size);
    if (characters <= limit && narrow.size() <= limit) {
        return std::nullopt;
    }
    TextTooLong tooLong;
    tooLong.text = std::string("Please input ") + what + " less than " + std::to_string(size) + " letters!";
    // Fewer letters than that are refused when some of them take more than one byte: say why.
    if (narrow.size() > characters) {
        tooLong.bytes = "(" + std::to_string(narrow.size()) + " bytes; at most " + std::to_string(size) + ")";
    }
    return tooLong;
}

void PutFieldText(const std::string& narrow, uint8_t* field, size_t size) {
    std::fill_n(field, size, uint8_t{0});
    std::copy_n(narrow.begin(), std::min(narrow.size(), size), field);
}

std::string FieldText(const uint8_t* field, size_t size) {
    size_t length = 0;
    while (length < size && field[length] != 0) {
        ++length;
    }
    return AnsiToUtf8(std::string(reinterpret_cast<const char*>(field), length));
}
