/*
 * Gives the nlohmann-backed JsonObject its object arrays, merging and compact text.
 */
#include "cli/JsonObject.h"

JsonObject& JsonObject::AddObjectArray(std::string_view key, const std::vector<JsonObject>& objects) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const JsonObject& object : objects) {
        array.push_back(object.m_value);
    }
    return Add(key, std::move(array));
}

JsonObject& JsonObject::Append(const JsonObject& other) {
    for (auto member = other.m_value.begin(); member != other.m_value.end(); ++member) {
        // An existing key is overwritten in its place; a new key goes after the rest.
        m_value[member.key()] = member.value();
    }
    return *this;
}

std::string JsonObject::Text() const {
    // Compact dump in which non-ASCII stays UTF-8 and invalid bytes become U+FFFD.
    return m_value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
