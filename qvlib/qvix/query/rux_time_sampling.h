// rux_time_sampling: document counts per time cell of a result set. A date YYYYMMDD falls
// into a cell by day, month or year; cells grow with the date, and each cell prints with
// the key of the day, month or year it counts.
#pragma once

#include <cstdint>

struct dl_tab;

constexpr uint32_t RUX_TIME_SAMPLING_NONE = 0;
constexpr uint32_t RUX_TIME_SAMPLING_DAY = 1;
constexpr uint32_t RUX_TIME_SAMPLING_MONTH = 2;
constexpr uint32_t RUX_TIME_SAMPLING_YEAR = 3;

struct rux_time_samples {
    uint32_t unit;       // RUX_TIME_SAMPLING_*
    uint32_t nb_cells;   // highest cell counted + 1
    dl_tab *counts;      // documents per cell
};

rux_time_samples *init_rux_time_samples(uint32_t unit);   // no cells; null when no memory
void clear_rux_time_samples(rux_time_samples *samples);     // keeps the unit
void rm_rux_time_samples(rux_time_samples *samples, int32_t owner);   // null passes

// The cell of a date: year*372 + month*31 + day by day, year*12 + month by month, the year
// by year; 0 without a unit.
uint32_t time_cell_of_date(uint32_t unit, uint32_t date);
// The key a cell prints with: YYYYMMDD, YYYYMM or the year (31 December included).
uint32_t time_cell_key(uint32_t unit, uint32_t cell);

// Counts one document of this date; nothing without a unit. 0 when the table could not grow.
int add_time_sample(rux_time_samples *samples, uint32_t date);
// Adds parts (only those whose state is 1) cell by cell, taking each part's unit.
int finish_time_sampling(rux_time_samples *target, const rux_time_samples *const *parts, const int32_t *states,
                         uint32_t nb_parts);
