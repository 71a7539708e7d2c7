// li_trigger_store: the builder's store of compiled triggers. Every trigger's letters live one
// after another in one flat stream, each sequence ended by 100000001; sorting permutes only
// the order table, so sequences never move, and the iterator hands out pointers into the
// stream in sorted order, one selection (a level, the late set, a second pass) at a time, for
// the incremental minimal automaton builder.
#pragma once

#include <cstdint>

struct fso;
struct li_builder;
struct li_trigger;

// Trigger types, as the rule compiler passes them.
enum li_trigger_type : uint32_t {
    LI_TRIGGER_PLAIN = 0,    // belongs to its concept's level
    LI_TRIGGER_REMOVE = 1,   // REMOVE_ITEM: no level, goes into the late set
    LI_TRIGGER_UNLESS = 2,   // UNLESS: its level's second-pass set
};
constexpr uint32_t LI_TRIGGER_NO_LEVEL = 100000000;
constexpr uint32_t LI_TRIGGER_FINAL_VALUE = 5;   // the number every iterated sequence carries

// Adding. The trigger's letters are appended, then 100000001 (a trigger that already ends
// with one keeps it: its sequence ends at the first). Type 1 gets no level, every other type
// level 0 until the level computation writes it. 1, or 0 for a null builder or trigger.
int add_trigger_li_builder(li_builder *builder, const li_trigger *trigger, uint32_t symbol, uint32_t type);
// The same from nb letters.
int add_letters_li_builder(li_builder *builder, const uint32_t *letters, uint32_t nb, uint32_t symbol,
                           uint32_t type);

// Reading one stored trigger by its number (storage order); null / 0 out of range. The
// sequence is ended by 100000001; its length does not count the end.
const uint32_t *get_trigger_sequence_li_builder(const li_builder *builder, uint32_t trigger);
uint32_t get_trigger_length_li_builder(const li_builder *builder, uint32_t trigger);
uint32_t get_nb_triggers_li_builder(const li_builder *builder);   // 0 for null

// Ordering: the sequences named at two positions of the order table, element by element as
// unsigned values; a sequence that ends first sorts first. -1, 0 or 1.
int compare_triggers_callback(uint32_t a, uint32_t b, void *builder);
void exchange_triggers_callback(uint32_t a, uint32_t b, void *builder);   // swaps two order entries
// Puts the order table in ascending order of the sequences (identical ones side by side,
// a prefix before what extends it). 1, or 0 for null.
int sort_triggers_li_builder(li_builder *builder);

// Selection read by the iterator: late set (type 1 whatever the level), else with
// second_pass type 2 of the level, else type 0 of the level. 1, or 0 for null.
int set_trigger_selection_li_builder(li_builder *builder, uint32_t level, int late, int second_pass);
// The next selected sequence from order position *position on (0 to start), with the final
// value 5; *position moves past it and past the unselected ones after it. Null at the end.
// The shape of the incremental builder's sequence iterator.
const uint32_t *trigger_iterator(uintptr_t *position, uint32_t *final_value, void *builder);
// The minimal automaton of the current selection over the sorted store (empty when nothing
// is selected), or null when memory ran out. The caller owns it.
fso *build_selection_fso_li_builder(li_builder *builder);
