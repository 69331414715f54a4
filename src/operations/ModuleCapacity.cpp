/*
 * Works out how many IDs the module holds and puts that count into link.m_nFpCount, which the
 * identify paths use as their upper ID. The capacity comes from an option (GivenCapacity), from
 * the module (DetectCapacity, or a count that succeeds at the highest listed capacity), or falls
 * back to the list's initial value. CountFindingCapacity first counts users at the highest
 * capacity and only detects on a refusal. UseCapacity then applies what was found.
 */
#include "operations/ModuleCapacity.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "operations/Conclude.h"
#include "operations/Database.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

CapacityOutcome Found(int capacity, CapacitySource source, int queries) {
    CapacityOutcome outcome;
    outcome.capacity = capacity;
    outcome.source = source;
    outcome.queries = queries;
    outcome.text = CapacityText(capacity, CapacitySourceText(source));
    return outcome;
}

}  // namespace

const char* CapacitySourceText(CapacitySource source) {
    switch (source) {
        case CapacitySource::Option:
            return texts::CAPACITY_FROM_OPTION;
        case CapacitySource::Module:
            return texts::CAPACITY_FROM_MODULE;
        case CapacitySource::Fallback:
            break;
    }
    return texts::CAPACITY_FALLBACK;
}

// These are the list's values above the current capacity that can still hold the ID, in ascending
// order: with {1000, 3000, 5000}, capacity 1000 and ID 2500, this gives {3000, 5000}.
std::vector<int> HigherCapacities(const CapacityList& list, int capacity, int id) {
    std::vector<int> higher;
    for (const int value : list.Values()) {
        if (value > capacity && value >= id) {
            higher.push_back(value);
        }
    }
    std::sort(higher.begin(), higher.end());
    return higher;
}

CapacityOutcome DetectCapacity(CCommunication& link, const CapacityList& list) {
    std::vector<int> capacities = list.Values();
    // Highest first, so the first capacity the module answers for is the largest it takes.
    std::sort(capacities.begin(), capacities.end(), std::greater<>());
    int queries = 0;
    for (const int capacity : capacities) {
        int status = 0;
        const int result = link.GetStatus(capacity, &status);
        ++queries;
        if (result == 0) {
            return Found(capacity, CapacitySource::Module, queries);
        }
        // A link failure stops detection at once, with the count of queries made so far.
        if (result == COMM_FAILED) {
            CapacityOutcome failed = Concluded<CapacityOutcome>(ResultOutcome(result, ""));
            failed.queries = queries;
            return failed;
        }
        // Any refusal: an ID above the module's capacity, or a query the module does not take.
    }
    // When no candidate is answered, or the list is empty, the list's initial value is used and
    // queries holds the attempts.
    return Found(list.Initial(), CapacitySource::Fallback, queries);
}

CountOutcome CountFindingCapacity(CCommunication& link, const CapacityList& list, CapacityOutcome& capacity) {
    const int before = link.m_nFpCount;
    // The count is tried at the highest capacity; if it succeeds, that capacity is taken as the
    // module's with no extra queries.
    link.m_nFpCount = list.Highest();
    const CountOutcome counted = CountUsers(link);
    if (counted.Ok()) {
        capacity = Found(list.Highest(), CapacitySource::Module, 0);
        return counted;
    }
    // The earlier count is restored before anything else, so a failure leaves it as it was.
    link.m_nFpCount = before;
    // Only a refusal leads on to detection; any other failure ends with the count's outcome.
    if (counted.kind != OutcomeKind::Refused) {
        capacity = Concluded<CapacityOutcome>(counted);
        return counted;
    }
    capacity = DetectCapacity(link, list);
    if (!capacity.Ok()) {
        return Concluded<CountOutcome>(capacity);
    }
    UseCapacity(link, capacity);
    // The users are counted again with the detected capacity in place.
    return CountUsers(link);
}

CapacityOutcome GivenCapacity(int capacity) {
    return Found(capacity, CapacitySource::Option, 0);
}

void UseCapacity(CCommunication& link, const CapacityOutcome& outcome) {
    // A failed outcome or a zero capacity leaves the current count unchanged.
    if (outcome.Ok() && outcome.capacity > 0) {
        link.m_nFpCount = outcome.capacity;
    }
}
