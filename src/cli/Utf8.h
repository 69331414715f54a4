#pragma once
#include <cstddef>
#include <string_view>

// Bytes of the UTF-8 sequence that starts at text[i] (i < text.size()), 0 when none starts there. Overlong
// forms, surrogates and values above U+10FFFF are not UTF-8.
size_t Utf8SequenceLength(std::string_view text, size_t i);
