#pragma once
#include <string>

class CCommunication;

// A template in a RAM buffer stored under an ID: the module's result and, when it refuses the finger as
// enrolled already (ERR_DUPLICATION_ID), the ID that holds it.
struct StoreOutcome {
    int result = 0;
    int duplicateId = 0;
};

StoreOutcome StoreRamBuffer(CCommunication& link, int id, int ramBuffer = 0);

// The result text of a refusal as a duplicate: "Result : Fail\r\nDuplication ID = 4".
std::string DuplicationIdText(int duplicateId);
