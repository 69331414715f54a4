#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The texts that the operations give their front ends, each written once. The window shows them in its
// result box as they stand (its language switch changes the labels of its controls, not these); the command
// line prints them with "\n" line ends.
namespace texts {

inline constexpr char SUCCESS[] = "Result : Success";

// Connecting.
inline constexpr char BUILT_IN_MODULE_DOES_NOT_START[] = "the simulated module does not start";

// Fingers on the sensor.
inline constexpr char ENROLL_PROMPT[] = "Input your finger";
inline constexpr char MATCH_PROMPT[] = "Input your finger.";
inline constexpr char RELEASE[] = "Release your finger";
inline constexpr char ENROLL_RELEASE[] = "Release Finger";
inline constexpr char BAD_QUALITY[] = "Bad Quality. Try Again!";
inline constexpr char TWO_MORE[] = "Two More";
inline constexpr char ONE_MORE[] = "One More";
inline constexpr char TEMPLATE_EXISTS[] = "Template is already exist";
inline constexpr char TEMPLATE_EMPTY[] = "Template is empty";
inline constexpr char ENROLL_CANCELED[] = "Operation canceled";
inline constexpr char MATCH_CANCELED[] = "Operation Canceled";
inline constexpr char DOWN_TEMPLATE_CANCELED[] = "Operation canceled!";
inline constexpr char ERROR_CONNECTION[] = "Error Connection";
inline constexpr char VERIFY_SUCCESS[] = "Result : Verify Success";
inline constexpr char FINGER_DETECTED[] = "Finger is detected";
inline constexpr char FINGER_NOT_DETECTED[] = "Finger is not detected";
inline constexpr char DOWNLOADING_IMAGE[] = "Downloading image...";
inline constexpr char UPLOADING_FINGER_IMAGE[] = "Uploading finger image...";
inline constexpr char FINGER_IMAGE_UPLOADED[] = "Uploading finger image is sucess.";
inline constexpr char UPLOADING_IMAGE[] = "Uploading image...";
inline constexpr char IMAGE_UPLOADED[] = "Uploading image is successed.";

// Templates.
inline constexpr char DOWNLOADED_TEMPLATE_COUNT[] = "Downloaded Template Count : ";
inline constexpr char TEMPLATE_FILE_OPEN_ERROR[] = "Error opening template file!";
inline constexpr char TEMPLATE_FILE_CREATE_ERROR[] = "Error creating template file!";

// Files written.
inline constexpr char SAVE_FAIL[] = "Save Fail!!!";
inline constexpr char SAVE_SUCCESS[] = "Save Success";
inline constexpr char BACKUP_FILE_CREATE_ERROR[] = "Error creating backup file!";

// Finger image files.
inline constexpr char LOAD_FAIL[] = "Load Fail!!!";
inline constexpr char IMAGE_SIZE_WRONG[] = "Image size is not correct!";

// The module's database and the module itself.
inline constexpr char STATUS_NOT_EMPTY[] = "Not Empty";
inline constexpr char STATUS_EMPTY[] = "Empty";
inline constexpr char BROKEN_COUNT[] = "Broken FP Count : ";
inline constexpr char FIRST_BROKEN_ID[] = "First Broken FP No : ";
inline constexpr char DEVICE_INFO[] = "Info : ";
inline constexpr char TEST_FAILED[] = "Fail in communicating with the device !";
inline constexpr char ADJUSTING_SENSOR[] = "Please screen off sensor.\r\nAdjusting sensor...";
inline constexpr char ADJUST_OK[] = "Adjust OK!";

// Parameters.
inline constexpr char PARAM_VALUE_WRONG[] = "Please input correct value!";

// Where the capacity in use came from.
inline constexpr char CAPACITY_FROM_OPTION[] = "given by --capacity";
inline constexpr char CAPACITY_FROM_MODULE[] = "found on the module";
inline constexpr char CAPACITY_FALLBACK[] = "the initial one, as the module answered no capacity query";

// The ranges of IDs typed by the user.
inline constexpr int DEVICE_ID_LOWEST = 0;
inline constexpr int DEVICE_ID_HIGHEST = 255;

}  // namespace texts

// "Please input correct user id(1~500)": an ID outside 1 to the capacity.
inline std::string UserIdRangeText(int capacity) {
    return "Please input correct user id(1~" + std::to_string(capacity) + ")";
}

// "Capacity : 3000 (found on the module)": the capacity in use and where it came from; with `whose`,
// "Capacity of --to : 1000 (found on the module)".
inline std::string CapacityText(int capacity, const char* source, const std::string& whose = "") {
    return "Capacity" + (whose.empty() ? "" : " of " + whose) + " : " + std::to_string(capacity) + " (" +
           source + ")";
}

// After the refusal of IDs above the capacity: " (the capacity in use is 500, given by --capacity; give
// --capacity 2000 or 3000 for higher IDs)"; empty when no higher capacity is offered.
inline std::string CapacityHintText(int capacity, const char* source, const std::vector<int>& higher) {
    if (higher.empty()) {
        return {};
    }
    std::string choices;
    for (size_t i = 0; i < higher.size(); ++i) {
        choices += (i == 0 ? "" : i + 1 == higher.size() ? " or " : ", ") + std::to_string(higher[i]);
    }
    return " (the capacity in use is " + std::to_string(capacity) + ", " + source + "; give --capacity " +
           choices + " for higher IDs)";
}

// "Please input correct device id(0~255)".
inline std::string DeviceIdRangeText() {
    return "Please input correct device id(" + std::to_string(texts::DEVICE_ID_LOWEST) + "~" +
           std::to_string(texts::DEVICE_ID_HIGHEST) + ")";
}

// What a bulk transfer the link reports progress of is doing, by its kind (PROGRESS_DOWN_IMAGE,
// PROGRESS_UP_IMAGE or PROGRESS_FIRMWARE): "Uploading image". Named so by the command line's progress bar
// and the library's progress events.
const char* TransferText(intptr_t kind);
