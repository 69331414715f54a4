/*
 * Lays out the earlier edition's main dialog as constant data: a table of controls, a dialog spec
 * that wraps the table, and the command identifiers for that edition. Each row gives an
 * identifier, a ControlKind (through the short alias K), four numbers, a fixed English text and
 * two null fields. Every label and group box uses IDC_STATIC, so identifiers in the table are not
 * unique. IDC_PARAM_VALUE and IDC_PARAM_VALUE_LIST both start at the same first two numbers, 66
 * and 128. Rows appear in the order written; nothing here sorts them.
 */
#include "legacy/LegacyDialogControls.h"

#include <iterator>

#include "app/MainDialogControls.h"

namespace {

using K = ControlKind;

// The earlier edition shows the English texts of its own template and has no language switch.
const ControlSpec kControls[] = {
    {IDC_STATIC, K::GroupBox, 7, 3, 361, 42, "  Communication Information  ", nullptr, nullptr},
    {IDC_STATIC, K::GroupBox, 23, 12, 126, 28, "Communication Mode", nullptr, nullptr},
    {IDC_SERIAL, K::RadioFirst, 47, 25, 34, 10, "Serial", nullptr, nullptr},
    {IDC_USB, K::Radio, 91, 25, 29, 10, "Usb", nullptr, nullptr},
    {IDC_STATIC, K::RightLabel, 159, 16, 31, 8, "Com Port :", nullptr, nullptr},
    {IDC_COM_PORT, K::DropList, 193, 14, 38, 93, "", nullptr, nullptr},
    {IDC_STATIC, K::RightLabel, 156, 32, 35, 8, "Baud Rate :", nullptr, nullptr},
    {IDC_BAUD_RATE, K::DropList, 193, 30, 38, 97, "", nullptr, nullptr},
    {IDC_STATIC, K::Label, 240, 16, 30, 8, "FP Count", nullptr, nullptr},
    {IDC_LEGACY_FP_COUNT, K::DropList, 240, 27, 48, 78, "", nullptr, nullptr},
    {IDC_CONNECT, K::DefaultButton, 305, 11, 52, 14, "Connect", nullptr, nullptr},
    {IDC_DISCONNECT, K::PushButton, 305, 28, 52, 14, "Disconnect", nullptr, nullptr},
    {IDC_STATIC, K::GroupBox, 7, 47, 194, 61, "Received Result", nullptr, nullptr},
    {IDC_RESULT, K::ResultEdit, 9, 59, 187, 47, "", nullptr, nullptr},
    {IDC_STATIC, K::Label, 17, 113, 42, 8, "Param Type :", nullptr, nullptr},
    {IDC_PARAM_TYPE, K::DropList, 66, 112, 80, 136, "", nullptr, nullptr},
    {IDC_SET_PARAM, K::PushButton, 150, 112, 50, 14, "Set Param", nullptr, nullptr},
    {IDC_STATIC, K::Label, 17, 130, 46, 8, "Param Value :", nullptr, nullptr},
    {IDC_PARAM_VALUE, K::Edit, 66, 128, 79, 12, "", nullptr, nullptr},
    {IDC_PARAM_VALUE_LIST, K::DropList, 66, 128, 61, 97, "", nullptr, nullptr},
    {IDC_GET_PARAM, K::PushButton, 150, 127, 50, 14, "Get Param", nullptr, nullptr},
    {IDC_STATIC, K::Label, 18, 150, 11, 8, "ID :", nullptr, nullptr},
    {IDC_USER_ID, K::Edit, 32, 148, 33, 13, "", nullptr, nullptr},
    {IDC_STATIC, K::Label, 69, 150, 19, 8, "Note :", nullptr, nullptr},
    {IDC_ID_NOTE, K::Edit, 89, 148, 84, 13, "", nullptr, nullptr},
    {IDC_STOP, K::PushButton, 176, 148, 25, 14, "Stop", nullptr, nullptr},
    {IDC_ENROLL, K::PushButton, 15, 170, 60, 14, "Enroll", nullptr, nullptr},
    {IDC_VERIFY, K::PushButton, 78, 170, 60, 14, "Verify", nullptr, nullptr},
    {IDC_IDENTIFY, K::PushButton, 141, 170, 60, 14, "Identify", nullptr, nullptr},
    {IDC_IDENTIFY_TEMPLATE, K::PushButton, 14, 187, 60, 14, "Identify Template", nullptr, nullptr},
    {IDC_IDENTIFY_IMAGE, K::PushButton, 78, 187, 60, 14, "Identify Image", nullptr, nullptr},
    {IDC_IS_PRESS_FINGER, K::PushButton, 141, 187, 60, 14, "Is Press Finger", nullptr, nullptr},
    {IDC_GET_USER_COUNT, K::PushButton, 14, 205, 60, 14, "Get User Count", nullptr, nullptr},
    {IDC_DELETE_ID, K::PushButton, 78, 205, 60, 14, "Delete ID", nullptr, nullptr},
    {IDC_DELETE_ALL, K::PushButton, 141, 205, 60, 14, "Delete All", nullptr, nullptr},
    {IDC_GET_EMPTY_ID, K::PushButton, 14, 224, 60, 14, "Get Empty ID", nullptr, nullptr},
    {IDC_GET_STATUS, K::PushButton, 78, 224, 60, 14, "Get Status", nullptr, nullptr},
    {IDC_GET_BROKEN_ID, K::PushButton, 141, 225, 60, 14, "Get Broken ID", nullptr, nullptr},
    {IDC_UP_TEMPLATE, K::PushButton, 14, 244, 60, 14, "Up Template", nullptr, nullptr},
    {IDC_DOWN_TEMPLATE, K::PushButton, 78, 244, 60, 14, "Down Template", nullptr, nullptr},
    {IDC_GET_DEVICE_INFO, K::PushButton, 141, 244, 60, 14, "Get Device Info", nullptr, nullptr},
    {IDC_DOWN_MULTI_TEMPLATE, K::PushButton, 14, 263, 60, 14, "Down Multi Tmpl", nullptr, nullptr},
    {IDC_VERIFY_WITH_DOWN_TEMPLATE, K::PushButton, 78, 263, 122, 14, "Verify with down template", nullptr, nullptr},
    {IDC_STATIC, K::Label, 15, 284, 41, 8, "Image Type :", nullptr, nullptr},
    {IDC_IMAGE_TYPE, K::DropList, 56, 283, 35, 30, "", nullptr, nullptr},
    {IDC_UP_IMAGE, K::PushButton, 97, 283, 40, 14, "Up Image", nullptr, nullptr},
    {IDC_LEGACY_SET_ID_NOTE, K::PushButton, 15, 302, 60, 14, "Set ID Note", nullptr, nullptr},
    {IDC_LEGACY_GET_ID_NOTE, K::PushButton, 79, 302, 60, 14, "Get ID Note", nullptr, nullptr},
    {IDC_LEGACY_ENTER_IAP_MODE, K::PushButton, 142, 302, 60, 14, "Enter IAP Mode", nullptr, nullptr},
    {IDC_STATIC, K::Label, 13, 322, 14, 8, "SN :", nullptr, nullptr},
    {IDC_SN, K::Edit, 28, 320, 45, 13, "", nullptr, nullptr},
    {IDC_SET_MODULE_SN, K::PushButton, 79, 319, 60, 14, "Set Module SN", nullptr, nullptr},
    {IDC_GET_MODULE_SN, K::PushButton, 143, 319, 60, 14, "Get Module SN", nullptr, nullptr},
    {IDC_STATIC, K::GroupBox, 207, 47, 161, 141, "Finger Image", nullptr, nullptr},
    {IDC_FINGER_VIEW, K::FingerView, 212, 58, 120, 126, "", nullptr, nullptr},
    {IDC_OPEN_IMAGE, K::PushButton, 337, 60, 28, 11, "Open...", nullptr, nullptr},
    {IDC_SAVE_IMAGE, K::PushButton, 337, 73, 28, 11, "Save...", nullptr, nullptr},
    {IDC_STATIC, K::GroupBox, 207, 192, 160, 142, "Template", nullptr, nullptr},
    {IDC_TEMPLATE, K::TemplateEdit, 211, 200, 123, 129, "", nullptr, nullptr},
    {IDC_OPEN_TEMPLATE, K::PushButton, 337, 201, 28, 11, "Open...", nullptr, nullptr},
    {IDC_SAVE_TEMPLATE, K::PushButton, 337, 214, 28, 11, "Save...", nullptr, nullptr},
};

}  // namespace

// The control count is taken from the array itself with std::size. Adding or removing a row in
// kControls therefore needs no change to this line. The two numbers after the title are fixed here
// and do not follow the table.
const DialogSpec kLegacyDialog = {"Loopwell Ver 1.5", 375, 341, kControls, static_cast<int>(std::size(kControls))};

// Each push button of the table is listed here except Disconnect. Connect, which is the default
// button, is also absent, as are the mode radios, the drop lists and the edits. The order here is
// not the table's order. A button added to the table stays out of this set until its identifier is
// added here too.
const int kLegacyCommandSet[] = {
    IDC_SET_PARAM,      IDC_GET_PARAM,         IDC_ENROLL,           IDC_VERIFY,
    IDC_IDENTIFY,       IDC_IDENTIFY_TEMPLATE, IDC_IDENTIFY_IMAGE,   IDC_IS_PRESS_FINGER,
    IDC_GET_USER_COUNT, IDC_DELETE_ID,         IDC_DELETE_ALL,       IDC_GET_EMPTY_ID,
    IDC_GET_STATUS,     IDC_GET_BROKEN_ID,     IDC_UP_TEMPLATE,      IDC_DOWN_TEMPLATE,
    IDC_DOWN_MULTI_TEMPLATE, IDC_GET_DEVICE_INFO, IDC_UP_IMAGE,      IDC_LEGACY_ENTER_IAP_MODE,
    IDC_VERIFY_WITH_DOWN_TEMPLATE, IDC_STOP,   IDC_LEGACY_SET_ID_NOTE, IDC_LEGACY_GET_ID_NOTE,
    IDC_SET_MODULE_SN,  IDC_GET_MODULE_SN,     IDC_OPEN_IMAGE,       IDC_SAVE_IMAGE,
    IDC_OPEN_TEMPLATE,  IDC_SAVE_TEMPLATE,
};
// Derived with std::size in the same way as the control count, so it stays equal to the number of
// identifiers listed above whatever is added or removed.
const int kLegacyCommandSetSize = static_cast<int>(std::size(kLegacyCommandSet));
