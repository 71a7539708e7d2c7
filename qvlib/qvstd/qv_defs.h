// Constants every library of the system shares: the none and end-of-list values and the
// error codes of the process-wide handler.
#pragma once

#include <cstdint>

constexpr uint32_t QV_NONE = 100000000;       // none, absent, not found, no limit
constexpr uint32_t QV_END_OF_LIST = 100000001; // ends a list of ids or letters

// Codes of the error handler (pup_exception.h).
constexpr uint32_t QV_ERR_ERROR = 0;
constexpr uint32_t QV_ERR_WARNING = 1;
constexpr uint32_t QV_ERR_MEMORY = 2;          // raised explicitly only; allocations report elsewhere
constexpr uint32_t QV_ERR_MESSAGE = 4;
