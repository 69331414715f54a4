/*
 * Validates one UTF-8 sequence in three checks: the lead byte's form, the continuation bytes, and
 * the range of the decoded value.
 */
#include "cli/Utf8.h"

#include <cstdint>

size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        return 1;
    }
    struct Form {
        unsigned char mask;
        unsigned char bits;
        size_t length;
        uint32_t lowest;
    };
    // Each form gives the lead bits under mask, the sequence length and the smallest value that
    // needs that length. Lead bytes 0x80 to 0xBF, and 0xF8 and above, match no form.
    static const Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    const Form* form = nullptr;
    for (const Form& candidate : kForms) {
        if ((lead & candidate.mask) == candidate.bits) {
            form = &candidate;
        }
    }
    if (form == nullptr) {
        return 0;
    }
    const size_t length = form->length;
    const uint32_t low = form->lowest;
    uint32_t value = lead & static_cast<unsigned char>(~form->mask);
    // This check runs before any continuation byte is read, so a sequence cut off at the end of
    // the text returns 0 instead of reading past it.
    if (text.size() - i < length) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Example: C0 80 decodes to 0, below the two-byte minimum of 0x80, so the overlong form
    // returns 0.
    if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return length;
}
