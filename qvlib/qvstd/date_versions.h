// The layout a writer produces for the process-wide compatibility date: one table of the
// dates from which each version is written, newest first, shared by every versioned writer.
#pragma once

#include <cstddef>
#include <cstdint>

struct date_version_step {
    int32_t from;      // first compatibility date (YYYYMMDD) that writes version
    int32_t version;
};

// No date set (0) or a date at or after steps[0].from gives steps[0].version; otherwise the
// version of the first step whose date is not after date; below every step, oldest.
template <size_t N>
constexpr int32_t version_for_date(int32_t date, const date_version_step (&steps)[N], int32_t oldest)
{
    if (date == 0)
        return steps[0].version;
    for (const date_version_step &step : steps)
        if (date >= step.from)
            return step.version;
    return oldest;
}
