// Time cells of a result set. See rux_time_sampling.h.
#include "qvix/query/rux_time_sampling.h"

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"

// Counts documents by the day, month or year their dates fall in. Each date is turned into a cell
// number that indexes a growable count table, while nb_cells marks the end of the used range.
// Samples filled separately can then be summed into one target, which reads each part up to its
// nb_cells, and a cell number can be turned back into a printable date key.
rux_time_samples *init_rux_time_samples(uint32_t unit)
{
    auto *samples = static_cast<rux_time_samples *>(qv_alloc0(sizeof(rux_time_samples)));
    if (samples == nullptr)
        return nullptr;
    samples->unit = unit;
    samples->counts = init_dl_tab(100);
    if (samples->counts == nullptr) {
        qv_free(samples);
        return nullptr;
    }
    return samples;
}

void clear_rux_time_samples(rux_time_samples *samples)
{
    // The merge reads cells only below this bound, so it is reset along with the counts.
    samples->nb_cells = 0;
    clear_dl_tab(samples->counts);
}

void rm_rux_time_samples(rux_time_samples *samples, int32_t)
{
    if (samples == nullptr)
        return;
    free_dl_tab(samples->counts);
    qv_free(samples);
}

uint32_t time_cell_of_date(uint32_t unit, uint32_t date)
{
    const uint32_t year = date / 10000;
    const uint32_t month = date / 100 % 100;
    const uint32_t day = date % 100;
    switch (unit) {
    case RUX_TIME_SAMPLING_DAY:
        // December 31 has offset 403 and the next January 1 has 372 + 32 = 404, so valid dates
        // never share a cell.
        return year * 372 + month * 31 + day;
    case RUX_TIME_SAMPLING_MONTH:
        return year * 12 + month;
    case RUX_TIME_SAMPLING_YEAR:
        return year;
    default:
        return 0;
    }
}

uint32_t time_cell_key(uint32_t unit, uint32_t cell)
{
    // Month 12 and day 31 carry into the next year's or month's multiple, so the cell is
    // split from its lowest valid offset (month 1, day 1) rather than by plain division.
    switch (unit) {
    case RUX_TIME_SAMPLING_DAY: {
        // Also keeps the unsigned subtraction below from wrapping.
        if (cell < 32)
            return cell;   // no valid date lies here
        // For 20231231 the cell is 752959: year 2023, rest 403, month 402 / 31 = 12, day 31.
        const uint32_t year = (cell - 32) / 372;
        const uint32_t rest = cell - year * 372;   // 32 .. 403
        const uint32_t month = (rest - 1) / 31;
        return year * 10000 + month * 100 + (rest - month * 31);
    }
    case RUX_TIME_SAMPLING_MONTH: {
        if (cell == 0)
            return 0;
        const uint32_t year = (cell - 1) / 12;
        return year * 100 + (cell - year * 12);
    }
    case RUX_TIME_SAMPLING_YEAR:
        return cell;
    default:
        return 0;
    }
}

int add_time_sample(rux_time_samples *samples, uint32_t date)
{
    if (samples->unit == RUX_TIME_SAMPLING_NONE)
        return 1;
    const uint32_t cell = time_cell_of_date(samples->unit, date);
    const int32_t count = get_at_dl_tab(samples->counts, cell);
    if (set_at_dl_tab(samples->counts, cell, count + 1) == nullptr)
        return 0;
    // Raised only after the count is stored, so a failed store leaves the bound unchanged.
    if (samples->nb_cells < cell + 1)
        samples->nb_cells = cell + 1;
    return 1;
}

int finish_time_sampling(rux_time_samples *target, const rux_time_samples *const *parts, const int32_t *states,
                         uint32_t nb_parts)
{
    for (uint32_t p = 0; p < nb_parts; ++p) {
        const rux_time_samples *part = parts[p];
        if (states[p] != 1 || part == nullptr)
            continue;
        target->unit = part->unit;
        // Grows the table before the loop, whose additions are not checked. On failure, parts
        // already added stay in target.
        if (part->nb_cells > 0 && adjust_size_dl_tab(target->counts, part->nb_cells) == 0)
            return 0;
        for (uint32_t cell = 0; cell < part->nb_cells; ++cell)
            add_at_dl_tab(target->counts, cell, get_at_dl_tab(part->counts, cell));
        if (target->nb_cells < part->nb_cells)
            target->nb_cells = part->nb_cells;
    }
    return 1;
}
