#pragma once
#include <vector>

#include "operations/Capacity.h"
#include "operations/Outcome.h"

class CCommunication;
struct CountOutcome;  // operations/Database.h

// The module's fingerprint capacity as the protocol lets a host find it. The device information is free
// text whose meaning is the module's, so it is not read for a number: a module answers the status query of
// every ID up to its capacity and refuses an ID above it, and that is what is asked.

// Where the capacity in use came from.
enum class CapacitySource {
    Option,    // the user gave it (whorlix-cli's --capacity)
    Module,    // the module took the status query of the capacity's highest ID
    Fallback,  // the module refused every query: the edition's initial capacity
};

// The words for the source, as the reports put them after the capacity.
const char* CapacitySourceText(CapacitySource source);

struct CapacityOutcome : Outcome {
    int capacity = 0;
    CapacitySource source = CapacitySource::Fallback;
    int queries = 0;  // status queries sent
};

// Asks the module for the status of the highest ID of each capacity of the list, the largest first; the
// first one it answers is its capacity. That costs one exchange for a module of the largest capacity and one
// more for each capacity of the list above the module's. A module that refuses every query (a capacity below
// the list's, or no status command) leaves the list's initial capacity, with source Fallback. The outcome
// fails only when an exchange fails (or is stopped); its text then says why. The link's capacity is left
// as it was: UseCapacity sets it.
CapacityOutcome DetectCapacity(CCommunication& link, const CapacityList& list);

// The templates a module holds when its capacity is not known yet, and that capacity with them. The count of
// every ID up to the list's largest capacity is asked first: a module of that capacity takes it, which tells
// its capacity as the status query of that ID would, so one exchange does both. A module that refuses it has
// its capacity found (DetectCapacity) and is counted up to that. The capacity found becomes the link's
// (UseCapacity); `capacity` gets it, or the failure of finding it (which the count then carries too).
CountOutcome CountFindingCapacity(CCommunication& link, const CapacityList& list, CapacityOutcome& capacity);

// The capacity the user gave, as an outcome of the same kind; nothing is sent.
CapacityOutcome GivenCapacity(int capacity);

// The capacities of the list above the capacity and at least the ID, ascending: those a user could give
// instead for that ID.
std::vector<int> HigherCapacities(const CapacityList& list, int capacity, int id = 0);

// Makes the capacity of a successful outcome the link's: the top of every ID range the link sends.
void UseCapacity(CCommunication& link, const CapacityOutcome& outcome);
