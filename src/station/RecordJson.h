#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "station/RunRecord.h"

// A run record as JSON, for exports, the spool and the event stream, and back. Keys are snake case
// ("module_serial", "start_ms"); a run holds "steps", a step "measurements"; a number, limit or text that
// is absent is null. Numbers that are not finite have no JSON form and are written as null.

nlohmann::ordered_json RunRecordToJson(const RunRecord& run);

// The record a JSON value describes. A member that is missing takes the default; a member of the wrong
// type, an unknown outcome or a missing id or outcome makes the value no record: nothing, with what is
// wrong in `error`.
std::optional<RunRecord> RunRecordFromJson(const nlohmann::ordered_json& value, std::string* error);

// One line of JSON without spaces or line break; bytes that are not UTF-8 become U+FFFD.
std::string RunRecordJsonText(const RunRecord& run);
// The record a text of JSON describes; nothing, with `error` set, for text that is not JSON or no record.
std::optional<RunRecord> RunRecordOfJsonText(const std::string& text, std::string* error);
