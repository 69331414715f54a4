/*
 * Maps protocol command codes to the names the device link uses for them, through one fixed table
 * of code and name pairs. CommandName scans the table and returns the name of the first entry
 * whose code matches. Codes of both editions sit in the same table, so a code the table lacks gets
 * null.
 */
#include "protocol/CommandNames.h"

#include "protocol/Commands.h"

namespace {

struct NamedCommand {
    uint16_t code;
    const char* name;
};

// Each entry pairs a code from Commands.h with the name it is shown under. Because the scan is
// linear and stops at the first match, the order of entries only matters if a code were listed
// twice.
const NamedCommand kCommandNames[] = {
    {CMD_TEST_CONNECTION, "TestConnection"},
    {CMD_SET_PARAM, "SetParam"},
    {CMD_GET_PARAM, "GetParam"},
    {CMD_GET_DEVICE_INFO, "GetDeviceInfo"},
    {CMD_ENTER_IAP_MODE, "EnterIapMode"},
    {CMD_SET_ID_NOTE, "SetIdNote"},
    {CMD_GET_ID_NOTE, "GetIdNote"},
    {CMD_SET_MODULE_SN, "SetModuleSN"},
    {CMD_GET_MODULE_SN, "GetModuleSN"},
    {CMD_ENTER_STANDBY, "EnterStandby"},
    {CMD_UPGRADE_FIRMWARE, "UpgradeFirmware"},
    {CMD_CAPTURE_IMAGE, "CaptureImage"},
    {CMD_IS_PRESS_FINGER, "IsPressFinger"},
    {CMD_UP_IMAGE, "UpImage"},
    {CMD_DOWN_IMAGE, "DownImage"},
    {CMD_SWITCH_SENSOR, "SwitchSensor"},
    {CMD_ADJUST_SENSOR, "AdjustSensor"},
    {CMD_STORE_TEMPLATE, "StoreTemplate"},
    {CMD_LOAD_TEMPLATE, "LoadTemplate"},
    {CMD_UP_TEMPLATE, "UpTemplate"},
    {CMD_DOWN_TEMPLATE, "DownTemplate"},
    {CMD_DELETE_ID, "DeleteId"},
    {CMD_GET_EMPTY_ID, "GetEmptyId"},
    {CMD_GET_STATUS, "GetStatus"},
    {CMD_GET_BROKEN_ID, "GetBrokenId"},
    {CMD_GET_USER_COUNT, "GetUserCount"},
    {CMD_GET_ENROLLED_ID_LIST, "GetEnrolledIdList"},
    {CMD_GENERATE, "Generate"},
    {CMD_MERGE, "Merge"},
    {CMD_MATCH, "Match"},
    {CMD_IDENTIFY, "Identify"},
    {CMD_VERIFY, "Verify"},
};

}  // namespace

// Linear scan over the table: 0x48 (CMD_GET_USER_COUNT) returns "GetUserCount", while 0x0A, which
// no entry holds, falls through to null. Callers must check for null before printing.
const char* CommandName(uint16_t wCmd) {
    for (const NamedCommand& command : kCommandNames) {
        if (command.code == wCmd) {
            return command.name;
        }
    }
    return nullptr;
}
