#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A JSON object as whorlix-cli writes it: keys in the order they were added, one object per line. A key
// added again keeps its place and takes the new value.
class JsonObject {
public:
    JsonObject& AddString(std::string_view key, std::string_view value) {
        return Add(key, std::string(value));
    }
    JsonObject& AddInt(std::string_view key, int64_t value) { return Add(key, value); }
    JsonObject& AddBool(std::string_view key, bool value) { return Add(key, value); }
    JsonObject& AddIntArray(std::string_view key, const std::vector<int>& values) { return Add(key, values); }
    JsonObject& AddStringArray(std::string_view key, const std::vector<std::string>& values) {
        return Add(key, values);
    }
    JsonObject& AddObject(std::string_view key, const JsonObject& object) { return Add(key, object.m_value); }
    JsonObject& AddObjectArray(std::string_view key, const std::vector<JsonObject>& objects);
    // The members of another object, after these; a key both hold takes the other object's value.
    JsonObject& Append(const JsonObject& other);

    // "{...}" without spaces or line break. Text stays UTF-8; bytes that are not UTF-8 (a file name or an
    // argument in another code page) become U+FFFD instead of failing the whole object.
    std::string Text() const;

private:
    JsonObject& Add(std::string_view key, nlohmann::ordered_json value) {
        m_value[std::string(key)] = std::move(value);
        return *this;
    }

    nlohmann::ordered_json m_value = nlohmann::ordered_json::object();
};
