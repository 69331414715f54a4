/*
 * Makes text fit to show on a terminal by walking it one UTF-8 sequence or one byte at a time.
 * Valid multi-byte sequences are kept whole, "\r\n" becomes "\n", and invalid bytes and control
 * characters become '?'.
 */
#include "cli/TerminalText.h"

#include "cli/Utf8.h"

namespace {

// U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F. The length check ensures that
// text[i + 1] exists and was already validated.
bool IsC1Control(std::string_view text, size_t i, size_t length) {
    return length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

}  // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        // A byte that starts no valid sequence costs one '?' and one byte, so decoding resumes at
        // the next byte; a C1 pair becomes a single '?'.
        if (length == 0 || IsC1Control(text, i, length)) {
            out += '?';
            i += length == 0 ? 1 : length;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const char c = text[i++];
        // The '\r' of a pair is dropped and the '\n' is kept on the next pass; a lone '\r' falls
        // through and becomes '?'.
        if (c == '\r' && i < text.size() && text[i] == '\n') {
            continue;
        }
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        out += control && c != '\n' && c != '\t' ? '?' : c;
    }
    return out;
}
