/*
 * Stores a RAM buffer under an ID and keeps the duplicate ID the module reports, then words a
 * duplicate refusal.
 */
#include "operations/TemplateStore.h"

#include "protocol/Communication.h"

StoreOutcome StoreRamBuffer(CCommunication& link, int id, int ramBuffer) {
    StoreOutcome outcome;
    outcome.result = link.StoreTemplate(id, ramBuffer, &outcome.duplicateId);
    return outcome;
}

std::string DuplicationIdText(int duplicateId) {
    return "Result : Fail\r\nDuplication ID = " + std::to_string(static_cast<unsigned>(duplicateId));
}
