// The order and selection of the facts of one sentence.
#include <algorithm>

#include "qvtcat/lei/lei_extract.h"

int comp_top_items(const void *a, const void *b)
{
    const auto *x = static_cast<const lei_top_item *>(a);
    const auto *y = static_cast<const lei_top_item *>(b);
    if (x->start != y->start)
        return x->start < y->start ? -1 : 1;
    if (x->end != y->end)
        return x->end < y->end ? -1 : 1;
    if (x->priority != y->priority)
        return x->priority > y->priority ? -1 : 1;
    return 0;
}

uint32_t select_top_items(lei_top_item *entries, uint32_t count, int all_facts)
{
    if (count == 0)
        return 0;
    // Entries equal in all three keys keep their item order, so the same lattice gives the same
    // selection.
    std::stable_sort(entries, entries + count,
                     [](const lei_top_item &x, const lei_top_item &y) { return comp_top_items(&x, &y) < 0; });
    uint32_t kept = 1;
    // For the ranges 0-3, 2-5 and 4-6, the second starts before 3 and is dropped, while the third
    // starts at 4 and is kept. Since kept never exceeds k, no unread entry is overwritten.
    for (uint32_t k = 1; k < count; k++)
        if (all_facts != 0 || entries[kept - 1].end <= entries[k].start)
            entries[kept++] = entries[k];
    return kept;
}
