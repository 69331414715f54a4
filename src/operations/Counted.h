#pragma once
#include <cstdint>
#include <string>

// A count with its noun in the right number: "1 template", "3 templates", "0 templates".
inline std::string Counted(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

inline std::string CountedTemplates(int64_t count) {
    return Counted(count, "template", "templates");
}
