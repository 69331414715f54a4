#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// JSON written by hand: one object per line, keys in the order they were added.

// The bytes as a quoted JSON string. Quotes, backslashes and control characters are escaped; bytes that are
// not UTF-8 (a module's text in another code page) become U+FFFD.
std::string JsonString(std::string_view bytes);

class JsonObject {
public:
    JsonObject& AddString(std::string_view key, std::string_view value);
    JsonObject& AddInt(std::string_view key, int64_t value);
    JsonObject& AddBool(std::string_view key, bool value);
    JsonObject& AddIntArray(std::string_view key, const std::vector<int>& values);
    JsonObject& AddStringArray(std::string_view key, const std::vector<std::string>& values);
    // A value already written as JSON: an object or an array of them.
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    // The members of another object, after these.
    JsonObject& Append(const JsonObject& other);

    bool Empty() const { return m_members.empty(); }
    // "{...}" without line break.
    std::string Text() const;

private:
    JsonObject& Add(std::string_view key, std::string value);

    std::string m_members;
};

// "[...]" of the objects.
std::string JsonArray(const std::vector<JsonObject>& objects);
