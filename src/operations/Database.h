#pragma once
#include <vector>

#include "operations/Outcome.h"

class CCommunication;

// The module's template database: what it holds and deleting from it. The queries over every ID ask from
// ID 1 to the link's capacity.

// The most IDs the enrolled-ID list takes in.
constexpr int ENROLLED_LIST_MAX = 5000;

struct CountOutcome : Outcome {
    int count = 0;
};

// The number of IDs that hold a template.
CountOutcome CountUsers(CCommunication& link);

struct IdListOutcome : Outcome {
    std::vector<int> ids;  // ascending
};

// The IDs that hold a template, one a line in the text.
IdListOutcome ListEnrolledIds(CCommunication& link);

struct IdOutcome : Outcome {
    int id = 0;
};

// The first ID that holds no template.
IdOutcome FindEmptyId(CCommunication& link);

struct StatusOutcome : Outcome {
    int status = 0;  // the module's value: 0 for an empty ID
    bool Enrolled() const { return status != 0; }
};

StatusOutcome IdStatus(CCommunication& link, int id);

struct BrokenOutcome : Outcome {
    int count = 0;
    int firstId = 0;
};

// How many templates are broken, and the first of them.
BrokenOutcome FindBrokenIds(CCommunication& link);

struct DeleteOutcome : Outcome {
    int first = 0;  // the IDs the delete was sent for
    int last = 0;
};

// Deletes the templates of the IDs first to last.
DeleteOutcome DeleteIds(CCommunication& link, int first, int last);
// Deletes every template up to the capacity.
DeleteOutcome DeleteAll(CCommunication& link);
