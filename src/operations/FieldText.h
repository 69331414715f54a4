#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Texts the module keeps in fields of a fixed size, in the system's narrow character set: its serial
// number, its information text, the earlier edition's ID notes. The conversions follow the character type
// of the C locale as it is when they run: a program takes it from its environment before it converts.

// Why a text does not fit a field: it has more characters, or takes more bytes of the narrow character set,
// than the field has bytes. Each front end shows the second part, when there is one, its own way.
struct TextTooLong {
    std::string text;   // "Please input SN less than 16 letters!"
    std::string bytes;  // "(17 bytes; at most 16)" when some characters take more than a byte; else empty
};

// Nothing when the narrow text fits a field of `size` bytes; otherwise why not, the field named by `what`.
std::optional<TextTooLong> FieldTextTooLong(const std::string& narrow, const char* what, int size);

// Writes the narrow text into the field, zero-filled; what does not fit is cut off.
void PutFieldText(const std::string& narrow, uint8_t* field, size_t size);

// The field's narrow text up to its first zero byte, or up to its end, as UTF-8.
std::string FieldText(const uint8_t* field, size_t size);
