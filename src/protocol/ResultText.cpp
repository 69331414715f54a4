/*
 * Turns a module result code into its English text, chosen by the code's low byte, with
 * LinkResultText adding the text for an image the link refused for its size.
 */
#include "protocol/ResultText.h"

#include "protocol/Commands.h"
#include "protocol/Communication.h"

std::string GetResultText(int32_t nResult) {
    // A nonzero code whose low byte is 0 is a failure; it must never read as the success text.
    if (nResult != ERR_SUCCESS && (nResult & 0xFF) == ERR_SUCCESS) {
        return "Fail, error code=" + std::to_string(nResult);
    }
    // Codes that differ only above bit 7 share a text. A negative code is matched by its low byte
    // in two's complement: -1 is looked up as 0xFF.
    switch (nResult & 0xFF) {
        case ERR_SUCCESS:
            return "Succcess";
        case ERR_VERIFY:
            return "Verify NG";
        case ERR_IDENTIFY:
            return "Identify NG";
        case ERR_TMPL_EMPTY:
            return "This Template is Already Empty";
        case ERR_TMPL_NOT_EMPTY:
            return "Template of this ID Already Exist";
        case ERR_ALL_TMPL_EMPTY:
            return "All Templates are Empty";
        case ERR_EMPTY_ID_NOEXIST:
            return "Empty Template no Exist";
        case ERR_BROKEN_ID_NOEXIST:
            return "Broken Template no Exist";
        case ERR_INVALID_TMPL_DATA:
            return "Invalid Template Data";
        case ERR_DUPLICATION_ID:
            return "Duplicated ID : ";
        case ERR_BAD_QUALITY:
            return "Bad Quality Image";
        case ERR_MERGE_FAIL:
            return "Merge failed";
        case ERR_MEMORY:
            return "Memory Error ";
        case ERR_INVALID_TMPL_NO:
            return "Invalid Template No";
        case ERR_INVALID_PARAM:
            return "Invalid Parameter";
        case ERR_GEN_COUNT:
            return "Generation Count is invalid";
        case ERR_INVALID_BUFFER_ID:
            return "Ram Buffer ID is invalid.";
        case ERR_INVALID_OPERATION_MODE:
            return "Invalid Operation Mode!";
        case ERR_FP_NOT_DETECTED:
            return "Finger is not detected.";
        default:
            return "Fail, error code=" + std::to_string(nResult);
    }
}

std::string LinkResultText(int nResult) {
    // Tested before the low-byte lookup, which would otherwise give this code another code's text.
    if (nResult == IMAGE_SIZE_REFUSED) {
        return "Image size is not correct!";
    }
    return GetResultText(nResult);
}
