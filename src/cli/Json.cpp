/*
 * Writes JSON text by hand. JsonString quotes and escapes bytes. JsonObject keeps its members as
 * one string that is already formatted, and each Add call appends a comma, the quoted key and the
 * value's text, so members keep the order in which they were added. JsonArray joins the Text of
 * several objects.
 */
#include "cli/Json.h"

#include <cstdio>

#include "cli/Utf8.h"

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        char escape[8];
        std::snprintf(escape, sizeof(escape), "\\u%04x", c);
        out += escape;
        return;
    }
    out += static_cast<char>(c);
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8SequenceLength(bytes, i);
        // A length of 0 replaces just that byte with U+FFFD and moves on by one, so each such byte
        // gets its own replacement.
        if (length == 0) {
            out += "\\ufffd";
            ++i;
        } else if (length == 1) {
            AppendEscaped(out, static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            // A multi-byte sequence is copied whole, never escaped.
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    out += '"';
    return out;
}

JsonObject& JsonObject::Add(std::string_view key, std::string value) {
    // A comma goes only between members, never before the first.
    if (!m_members.empty()) {
        m_members += ',';
    }
    m_members += JsonString(key);
    m_members += ':';
    // The value goes in as it is. A key added twice is written twice, since nothing looks for
    // earlier keys.
    m_members += value;
    return *this;
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view value) {
    return Add(key, JsonString(value));
}

JsonObject& JsonObject::AddInt(std::string_view key, int64_t value) {
    return Add(key, std::to_string(value));
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
    return Add(key, value ? "true" : "false");
}

JsonObject& JsonObject::AddIntArray(std::string_view key, const std::vector<int>& values) {
    std::string array = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        // An empty vector gives "[]".
        array += (i > 0 ? "," : "") + std::to_string(values[i]);
    }
    return Add(key, array + "]");
}

JsonObject& JsonObject::AddStringArray(std::string_view key, const std::vector<std::string>& values) {
    std::string array = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        array += (i > 0 ? "," : "") + JsonString(values[i]);
    }
    return Add(key, array + "]");
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    // The text is not checked, so it must already be valid JSON.
    return Add(key, std::string(json));
}

JsonObject& JsonObject::Append(const JsonObject& other) {
    // An empty other object adds nothing, so no stray comma appears.
    if (!other.m_members.empty()) {
        if (!m_members.empty()) {
            m_members += ',';
        }
        m_members += other.m_members;
    }
    return *this;
}

std::string JsonObject::Text() const {
    return "{" + m_members + "}";
}

std::string JsonArray(const std::vector<JsonObject>& objects) {
    std::string array = "[";
    for (size_t i = 0; i < objects.size(); ++i) {
        array += (i > 0 ? "," : "") + objects[i].Text();
    }
    return array + "]";
}
