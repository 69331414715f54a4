#pragma once
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"

class CCommunication;

// The methods of the device link, both editions', in the order a fuzz input numbers them (the method
// byte modulo LINK_METHOD_COUNT).
enum LinkMethod : uint8_t {
    LINK_TEST_CONNECTION,
    LINK_SET_PARAM,
    LINK_GET_PARAM,
    LINK_GET_DEVICE_INFO,
    LINK_SET_MODULE_SN,
    LINK_GET_MODULE_SN,
    LINK_ENTER_STANDBY,
    LINK_UPGRADE_FIRMWARE,
    LINK_CAPTURE_IMAGE,
    LINK_IS_PRESS_FINGER,
    LINK_UP_IMAGE,
    LINK_DOWN_IMAGE,
    LINK_SWITCH_SENSOR,
    LINK_ADJUST_SENSOR,
    LINK_STORE_TEMPLATE,
    LINK_LOAD_TEMPLATE,
    LINK_UP_TEMPLATE,
    LINK_DOWN_TEMPLATE,
    LINK_DELETE_ID,
    LINK_GET_EMPTY_ID,
    LINK_GET_STATUS,
    LINK_GET_BROKEN_ID,
    LINK_GET_USER_COUNT,
    LINK_GET_ENROLLED_ID_LIST,
    LINK_GENERATE,
    LINK_MERGE,
    LINK_MATCH,
    LINK_IDENTIFY,
    LINK_VERIFY,
    LINK_ENTER_IAP_MODE,
    LINK_SET_ID_NOTE,
    LINK_GET_ID_NOTE,
    LINK_METHOD_COUNT
};

// One call of the device link as a fuzz input states it, in 7 bytes: the method, then three 16-bit
// arguments a, b and c. What they mean depends on the method: IDs and RAM buffers, image sizes, and the
// capacity of the caller's buffer as an index into a table of the capacities callers use (LinkCapacity).
struct LinkCall {
    uint8_t method = 0;
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
};
constexpr size_t LINK_CALL_SIZE = 7;

LinkCall ReadLinkCall(FuzzInput& input);
void WriteLinkCall(const LinkCall& call, uint8_t* out);

// The buffer capacities the calls choose from by an argument: UpImage's image buffer, GetDeviceInfo's
// text buffer and GetEnrolledIdList's ID array.
int ImageCapacity(uint16_t choice);
int DeviceInfoCapacity(uint16_t choice);
int EnrolledIdCapacity(uint16_t choice);
// The fingerprint capacity GetEnrolledIdList runs with.
int FingerprintCount(uint16_t choice);

// Runs the call with output buffers of exactly the size the method promises to fill, whatever the
// module answers, and ends the process (so that the fuzzer reports the input) when the answer breaks a
// documented limit: an image larger than its buffer, an information text without its end within the
// buffer, an ID list past its capacity or out of order, an output written by a call that failed, a result
// that is neither a module code nor one of the link's own.
void RunLinkCall(CCommunication& link, const LinkCall& call);
