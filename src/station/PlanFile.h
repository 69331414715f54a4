#pragma once
#include <cstdint>
#include <string>

#include "station/Plan.h"

// Plan files: TOML, read and checked whole before any module is touched. docs/station-plan.example.toml
// holds every key. The format:
//
//   name = "WX-200 end of line"     required, not empty
//
//   [link]                          optional, as is each of its keys
//   usb = false                     true: the module's USB drive; false: its serial line
//   baud = 57600                    a line rate the module takes: 9600, 19200, 38400, 57600, 115200, 230400,
//                                   460800 or 921600
//   device_id = 1                   0 to 255
//   password = 0                    0 to 4294967295
//
//   [[step]]                        one table per step, run in file order; at least one
//   kind = "device-info"            required: device-info, firmware, parameters, serial-number,
//                                   adjust-sensor, image, smoke, restore, empty-database or standby
//   name = "..."                    optional; the kind's name when not given
//   on_fail = "stop"                optional: stop (the default) or continue after a failed step
//
// The keys of each kind (a regex is ECMAScript; a file name is relative to the plan's folder unless
// absolute; sha256 is 64 hex digits):
//   device-info     info_pattern, version_pattern (a regex whose first group is the firmware version in the
//                   information text), version (a regex the version must match; needs version_pattern);
//                   all optional
//   firmware        version, file, sha256 required; version_pattern optional. The file must hash to sha256
//                   when the plan is loaded
//   parameters      set = { security-level = 3, baudrate = 6 }: names and values as the module's
//                   parameters table takes them, set in file order
//   serial-number   pattern required, literal text with one {counter} or {counter:0N} (N 1 to 18);
//                   counter (the records' counter, the plan's name when not given), first (0 or more,
//                   default 1)
//   adjust-sensor, empty-database, standby: no keys
//   image           mean_grey (0 to 255), grey_spread (0 to 255), coverage (0 to 1): each { min = ..,
//                   max = .. } with either side optional and min not above max; finger_wait_ms (1 to
//                   600000, default 10000)
//   smoke           id required (1 to the highest capacity); finger_wait_ms
//   restore         file required; sha256 optional, checked at load when given; clean (default true)
//
// Any other key, a value of another type or out of its range, and a missing required key are mistakes.
// Every mistake is reported with the file and line, in file order; a plan with any is refused whole.

// The largest plan file read.
inline constexpr uint64_t PLAN_FILE_LIMIT = 1u << 20;

// Reads and checks the plan file: a regular file (anything else is refused without waiting on it) of at
// most PLAN_FILE_LIMIT bytes. The plan's path is the one given and its sha256 is that of the file's bytes.
PlanLoad LoadPlanFile(const std::string& path);

// Checks a plan's text; sourceName names it in the mistakes, and its folder is where relative file names
// resolve. The plan's path and sha256 are left empty.
PlanLoad ParsePlanText(const std::string& text, const std::string& sourceName);
