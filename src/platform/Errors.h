#pragma once
#include <cstdint>

// Result numbers of the driver layer. They keep the values the module tool has always used, so traces and
// tests read the same on every platform; any other failure carries the operating system's errno.
constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_INVALID_FUNCTION = 1;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_OPERATION_ABORTED = 995;  // a wait ended because a stop was asked for
constexpr int32_t ERROR_ALREADY_INITIALIZED = 1247;
constexpr int32_t ERROR_TIMEOUT = 1460;
constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057u);

// "No time limit" for the bounded waits.
constexpr uint32_t INFINITE = 0xFFFFFFFFu;
