#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "station/RunEvents.h"

// A station's events as JSON artifacts, one object per line: a run's start and end, each step's start, its
// measurements and its end, logs and errors. Each carries its sequence number in the stream, the time, the
// port and the run's id, since the runs of all ports share one stream. A step's status (COMPLETE, ERROR,
// SKIP) is kept apart from its result (PASS, FAIL, NOT_APPLICABLE).

// The artifacts of one event, numbered from *sequence on (which moves past them); none for an event that
// has no artifact.
std::vector<nlohmann::ordered_json> RunEventArtifacts(const RunEvent& event, int64_t& sequence,
                                                      int64_t nowMs);
