#pragma once
#include <cstdint>

// Command codes of the module protocol.
enum CommandCode : uint16_t {
    CMD_TEST_CONNECTION = 0x01,
    CMD_SET_PARAM = 0x02,
    CMD_GET_PARAM = 0x03,
    CMD_GET_DEVICE_INFO = 0x04,
    CMD_ENTER_IAP_MODE = 0x05,  // earlier edition only
    CMD_SET_ID_NOTE = 0x06,     // earlier edition only
    CMD_GET_ID_NOTE = 0x07,     // earlier edition only
    CMD_SET_MODULE_SN = 0x08,
    CMD_GET_MODULE_SN = 0x09,
    CMD_ENTER_STANDBY = 0x0C,
    CMD_UPGRADE_FIRMWARE = 0x0D,
    CMD_CAPTURE_IMAGE = 0x20,
    CMD_IS_PRESS_FINGER = 0x21,
    CMD_UP_IMAGE = 0x22,
    CMD_DOWN_IMAGE = 0x23,
    CMD_SWITCH_SENSOR = 0x24,
    CMD_ADJUST_SENSOR = 0x25,
    CMD_STORE_TEMPLATE = 0x40,
    CMD_LOAD_TEMPLATE = 0x41,
    CMD_UP_TEMPLATE = 0x42,
    CMD_DOWN_TEMPLATE = 0x43,
    CMD_DELETE_ID = 0x44,
    CMD_GET_EMPTY_ID = 0x45,
    CMD_GET_STATUS = 0x46,
    CMD_GET_BROKEN_ID = 0x47,
    CMD_GET_USER_COUNT = 0x48,
    CMD_GET_ENROLLED_ID_LIST = 0x49,
    CMD_GENERATE = 0x60,
    CMD_MERGE = 0x61,
    CMD_MATCH = 0x62,
    CMD_IDENTIFY = 0x63,
    CMD_VERIFY = 0x64,
};

// Result codes the module reports at offset 8 of its responses.
enum ResultCode : int32_t {
    ERR_SUCCESS = 0,
    ERR_VERIFY = 16,
    ERR_IDENTIFY = 17,
    ERR_TMPL_EMPTY = 18,
    ERR_TMPL_NOT_EMPTY = 19,
    ERR_ALL_TMPL_EMPTY = 20,
    ERR_EMPTY_ID_NOEXIST = 21,
    ERR_BROKEN_ID_NOEXIST = 22,
    ERR_INVALID_TMPL_DATA = 23,
    ERR_DUPLICATION_ID = 24,
    ERR_BAD_QUALITY = 25,
    ERR_MERGE_FAIL = 26,
    ERR_MEMORY = 28,
    ERR_INVALID_TMPL_NO = 29,
    ERR_INVALID_PARAM = 34,
    ERR_GEN_COUNT = 37,
    ERR_INVALID_BUFFER_ID = 38,
    ERR_INVALID_OPERATION_MODE = 39,
    ERR_FP_NOT_DETECTED = 40,
};

// A failed exchange: a write or read failed or timed out, or an answer failed its check.
constexpr int32_t COMM_FAILED = 2;

// Parameter types of SetParam and GetParam.
enum ParamType : uint8_t {
    PARAM_DEVICE_ID = 0,
    PARAM_SECURITY_LEVEL = 1,
    PARAM_DUPLICATION_CHECK = 2,
    PARAM_BAUDRATE = 3,
    PARAM_AUTO_LEARN = 4,
};

// Fixed sizes of the data the commands carry.
constexpr int TEMPLATE_SIZE = 498;
constexpr int MODULE_SN_SIZE = 16;
constexpr int ID_NOTE_SIZE = 64;
