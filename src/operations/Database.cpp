/*
 * Queries the module's template database through the link and deletes from it. Each function fills
 * its own outcome struct and concludes it with the link's result code and a display text. The text
 * is the success text followed by the values, on "\r\n" lines. The range queries and DeleteAll
 * cover ID 1 to the link's m_nFpCount.
 */
#include "operations/Database.h"

#include <algorithm>
#include <string>
#include <utility>

#include "operations/Conclude.h"
#include "operations/Texts.h"
#include "protocol/Communication.h"

namespace {

// The outcome of a query whose values were read into `outcome`: the success text with `values` after it.
template <typename T>
T& Settle(T& outcome, int result, const std::string& values) {
    return Conclude(outcome, ResultOutcome(result, texts::SUCCESS + values));
}

// For example, a count of 3 gives "\r\nEnroll Count = 3".
std::string EnrollCountText(int count) {
    return "\r\nEnroll Count = " + std::to_string(count);
}

}  // namespace

CountOutcome CountUsers(CCommunication& link) {
    CountOutcome outcome;
    const int result = link.GetUserCount(1, link.m_nFpCount, &outcome.count);
    return Settle(outcome, result, EnrollCountText(outcome.count));
}

IdListOutcome ListEnrolledIds(CCommunication& link) {
    IdListOutcome outcome;
    // The buffer holds ENROLLED_LIST_MAX IDs. The count the module reports is clamped to 0..5000
    // before the resize, so a reported 7000 keeps 5000 IDs and a negative count keeps none.
    std::vector<int> ids(ENROLLED_LIST_MAX);
    int count = 0;
    const int result = link.GetEnrolledIdList(&count, ids.data(), ENROLLED_LIST_MAX);
    // When the read fails, ids stays empty and the text shows "Enroll Count = 0".
    if (result == 0) {
        ids.resize(static_cast<size_t>(std::clamp(count, 0, ENROLLED_LIST_MAX)));
        outcome.ids = std::move(ids);
    }
    // The list text is the count line, an "ID = " line, then one ID per line.
    std::string text = EnrollCountText(static_cast<int>(outcome.ids.size())) + "\r\nID = \r\n";
    for (const int id : outcome.ids) {
        text += std::to_string(id) + "\r\n";
    }
    return Settle(outcome, result, text);
}

IdOutcome FindEmptyId(CCommunication& link) {
    IdOutcome outcome;
    const int result = link.GetEmptyId(1, link.m_nFpCount, &outcome.id);
    // For example, an empty ID of 12 appends "\r\nEmpty ID = 12" to the success text.
    return Settle(outcome, result, "\r\nEmpty ID = " + std::to_string(outcome.id));
}

StatusOutcome IdStatus(CCommunication& link, int id) {
    StatusOutcome outcome;
    const int result = link.GetStatus(id, &outcome.status);
    // Any nonzero status is shown as not empty.
    return Settle(
        outcome, result,
        std::string("\r\nStatus : ") + (outcome.Enrolled() ? texts::STATUS_NOT_EMPTY : texts::STATUS_EMPTY));
}

BrokenOutcome FindBrokenIds(CCommunication& link) {
    BrokenOutcome outcome;
    const int result = link.GetBrokenId(1, link.m_nFpCount, &outcome.count, &outcome.firstId);
    return Settle(outcome, result,
                  std::string("\r\n") + texts::BROKEN_COUNT + std::to_string(outcome.count) + "\r\n" +
                      texts::FIRST_BROKEN_ID + std::to_string(outcome.firstId));
}

DeleteOutcome DeleteIds(CCommunication& link, int first, int last) {
    DeleteOutcome outcome;
    outcome.first = first;
    outcome.last = last;
    // The requested range is kept in the outcome whatever the result.
    return Conclude(outcome, ResultOutcome(link.DeleteId(first, last), texts::SUCCESS));
}

DeleteOutcome DeleteAll(CCommunication& link) {
    // Sends one delete for the whole range, for example 1 to 1000 on a capacity of 1000.
    return DeleteIds(link, 1, link.m_nFpCount);
}
