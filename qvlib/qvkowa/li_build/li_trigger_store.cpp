// li_trigger_store: adding, ordering and iterating the builder's compiled triggers.
#include "qvkowa/li_build/li_trigger_store.h"

#include "qvfs/algo/at_l44_incmin.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvstd/dl_tab.h"
#include "zade/jeepsort.h"

namespace {

// The per-trigger tables are indexed by the trigger count and the stream by the next stream
// position, so a store whose counts were reset for reuse is overwritten, never appended to
// behind stale entries.
void trim_store(li_builder *b)
{
    // After a reset the tables may still hold old entries. With a count of 2 and five entries left
    // over, they are cut to two, so the next push_back lands at index 2, the number the new
    // trigger gets.
    const uint32_t n = b->nb_triggers;
    b->trigger_starts.resize(n);
    b->trigger_order.resize(n);
    b->trigger_symbols.resize(n);
    b->trigger_levels.resize(n);
    b->trigger_types.resize(n);
    // A negative position would turn into a huge size in the cast to size_t below.
    if (b->next_stream_position < 0)
        b->next_stream_position = 0;
    b->trigger_stream.resize(static_cast<size_t>(b->next_stream_position));
}

const uint32_t *sequence_at(const li_builder *b, uint32_t trigger)
{
    // int32_t and uint32_t may alias: the stream is read as unsigned letters.
    return reinterpret_cast<const uint32_t *>(b->trigger_stream.data() + b->trigger_starts[trigger]);
}

bool selected(const li_builder *b, uint32_t trigger)
{
    // Types are stored as char, whose sign depends on the platform, so they pass through uint8_t
    // before being compared with the unsigned enum values.
    const auto type = static_cast<uint8_t>(b->trigger_types[trigger]);
    // The late set wins over the second pass and skips the level test, because REMOVE triggers
    // carry LI_TRIGGER_NO_LEVEL instead of a real level.
    if (b->late_mode)
        return type == LI_TRIGGER_REMOVE;
    const uint32_t wanted = b->second_pass_mode ? LI_TRIGGER_UNLESS : LI_TRIGGER_PLAIN;
    return type == wanted && b->trigger_levels[trigger] == b->iteration_level;
}

}  // namespace

int add_letters_li_builder(li_builder *builder, const uint32_t *letters, uint32_t nb, uint32_t symbol,
                           uint32_t type)
{
    if (builder == nullptr || (letters == nullptr && nb > 0))
        return 0;
    trim_store(builder);
    const uint32_t number = builder->nb_triggers;
    // trim_store has just made the stream exactly next_stream_position long, so this is the index
    // where the first letter lands.
    builder->trigger_starts.push_back(static_cast<uint32_t>(builder->next_stream_position));
    // A new trigger goes to the end of the order table whatever its letters, so the order has to
    // be sorted again after additions.
    builder->trigger_order.push_back(number);
    builder->trigger_stream.insert(builder->trigger_stream.end(), letters, letters + nb);
    // No length is stored; this end mark is what stops the length scan and the comparison. Letters
    // 2, 7 added at position 0 are stored as 2, 7, 100000001, and the next position becomes 3.
    builder->trigger_stream.push_back(static_cast<int32_t>(LI_TRIGGER_LONG_END));
    builder->next_stream_position = static_cast<int32_t>(builder->trigger_stream.size());
    builder->trigger_symbols.push_back(symbol);
    builder->trigger_types.push_back(static_cast<char>(type));
    if (type == LI_TRIGGER_REMOVE) {
        builder->trigger_levels.push_back(LI_TRIGGER_NO_LEVEL);
        builder->nb_type1_triggers++;
    } else {
        builder->trigger_levels.push_back(0);
        if (type == LI_TRIGGER_UNLESS)
            builder->nb_type2_triggers++;
    }
    // The count is raised last; until then the tables hold one entry more than it says, which
    // trim_store would cut off.
    builder->nb_triggers = number + 1;
    return 1;
}

int add_trigger_li_builder(li_builder *builder, const li_trigger *trigger, uint32_t symbol, uint32_t type)
{
    if (builder == nullptr || trigger == nullptr)
        return 0;
    const auto *letters = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(trigger->ops));
    return add_letters_li_builder(builder, letters, trigger->nb_ops, symbol, type);
}

uint32_t get_nb_triggers_li_builder(const li_builder *builder)
{
    return builder != nullptr ? builder->nb_triggers : 0;
}

const uint32_t *get_trigger_sequence_li_builder(const li_builder *builder, uint32_t trigger)
{
    if (builder == nullptr || trigger >= builder->nb_triggers || trigger >= builder->trigger_starts.size())
        return nullptr;
    return sequence_at(builder, trigger);
}

uint32_t get_trigger_length_li_builder(const li_builder *builder, uint32_t trigger)
{
    // A null builder or a number out of range gives a null sequence, which counts as length 0.
    const uint32_t *s = get_trigger_sequence_li_builder(builder, trigger);
    uint32_t n = 0;
    if (s != nullptr)
        while (s[n] != LI_TRIGGER_LONG_END)
            n++;
    return n;
}

int compare_triggers_callback(uint32_t a, uint32_t b, void *builder)
{
    const auto *bl = static_cast<const li_builder *>(builder);
    // a and b are positions in the order table, not trigger numbers, so each goes through
    // trigger_order before its sequence is found.
    const uint32_t *x = sequence_at(bl, bl->trigger_order[a]);
    const uint32_t *y = sequence_at(bl, bl->trigger_order[b]);
    for (;; x++, y++) {
        // The ends are tested before the letters; compared as a letter, 100000001 would put a
        // prefix after its extensions. For 2, 7 against 2, 7, 9 the third step meets an end
        // against 9 and gives -1.
        const bool x_end = *x == LI_TRIGGER_LONG_END, y_end = *y == LI_TRIGGER_LONG_END;
        if (x_end || y_end)
            return x_end && y_end ? 0 : (x_end ? -1 : 1);
        if (*x != *y)
            return *x < *y ? -1 : 1;
    }
}

void exchange_triggers_callback(uint32_t a, uint32_t b, void *builder)
{
    // Starts, symbols, levels and types are indexed by trigger number, so they stay correct when
    // only the order entries move.
    auto &order = static_cast<li_builder *>(builder)->trigger_order;
    std::swap(order[a], order[b]);
}

int sort_triggers_li_builder(li_builder *builder)
{
    if (builder == nullptr)
        return 0;
    // The two callbacks index the order table without a bounds check, so it must be exactly
    // nb_triggers long before the sort.
    trim_store(builder);
    jeepsort(builder->nb_triggers, compare_triggers_callback, exchange_triggers_callback, builder);
    return 1;
}

int set_trigger_selection_li_builder(li_builder *builder, uint32_t level, int late, int second_pass)
{
    if (builder == nullptr)
        return 0;
    // The selection is kept in the builder and read again for each sequence, so it must be set
    // before an iteration and left alone until that ends.
    builder->iteration_level = level;
    builder->late_mode = late ? 1 : 0;
    builder->second_pass_mode = second_pass ? 1 : 0;
    return 1;
}

const uint32_t *trigger_iterator(uintptr_t *position, uint32_t *final_value, void *builder)
{
    const auto *b = static_cast<const li_builder *>(builder);
    const uintptr_t n = b->nb_triggers;
    uintptr_t p = *position;
    // This matters on the first call, where position 0 may name an unselected trigger; later calls
    // start on a selected one or at n.
    while (p < n && !selected(b, b->trigger_order[p]))
        p++;
    if (p >= n) {
        *position = n;
        return nullptr;
    }
    const uint32_t trigger = b->trigger_order[p++];
    // Looking ahead leaves *position at n as soon as the last selected trigger is handed out. With
    // n 4 and positions 1 and 3 selected, calls from 0 leave 2 + 1 = 3, then 4, and the third call
    // gives null.
    while (p < n && !selected(b, b->trigger_order[p]))
        p++;
    *position = p;
    *final_value = LI_TRIGGER_FINAL_VALUE;
    // The pointer goes straight into the stream vector, so adding a trigger, which may reallocate
    // it, must wait until the sequence is no longer used.
    return sequence_at(b, trigger);
}

fso *build_selection_fso_li_builder(li_builder *builder)
{
    if (builder == nullptr)
        return nullptr;
    // Nothing is sorted here: sort_triggers_li_builder must have run since the last addition, as
    // incremental construction of a minimal automaton relies on sequences arriving in ascending
    // order.
    trim_store(builder);
    return inc_build_from_long_iterator_at_l44(trigger_iterator, builder);
}
