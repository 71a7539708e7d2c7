// Helpers the program executors share (li_prog_exec.cpp, li_prog_coref.cpp): bounded
// readers of a record's memory and trailing codes, pooled integer lists, item and
// coreference-map steps. Not for other modules.
#pragma once

#include <algorithm>
#include <cstdint>

#include "qvkowa/li/li_engine.h"
#include "qvstd/dl_tab.h"
#include "zade/dt_engine.h"

struct li;
struct li_context;
struct li_trigset;
struct ti;
struct ti_item;

namespace li_prog {

constexpr uint32_t kNone = 100000000;
constexpr uint32_t kListEnd = 100000001;
constexpr uint32_t kGroupEnd = 100000100;
constexpr uint32_t kSlotRoom = 100;   // the engine's parameter and type-list row vectors

// A list of integers in a table lent by the engine's pool for one scope.
class int_list {
  public:
    explicit int_list(dt_engine *pool) : lent_(pool) {}
    void push(uint32_t v)
    {
        if (lent_.item != nullptr && set_at_dl_tab(lent_.item, n_, static_cast<int32_t>(v)) != nullptr)
            ++n_;
    }
    uint32_t size() const { return n_; }
    void clear() { n_ = 0; }
    uint32_t operator[](uint32_t k) const
    {
        return k < n_ ? static_cast<uint32_t>(lent_.item->values[k]) : kNone;
    }
    const uint32_t *data() const
    {
        return n_ == 0 ? nullptr : reinterpret_cast<const uint32_t *>(lent_.item->values);
    }
    void reverse(uint32_t from, uint32_t to)
    {
        if (from < to && to <= n_)
            std::reverse(lent_.item->values + from, lent_.item->values + to);
    }
    dl_tab *table() { return lent_.item; }

  private:
    dt_lent_dl lent_;
    uint32_t n_ = 0;
};

// A record's trailing codes up to their count, the table's size or the end value.
struct codes {
    const int32_t *v;
    uint32_t n;
    uint32_t at(uint32_t i) const { return i < n ? static_cast<uint32_t>(v[i]) : kNone; }
};

bool live_item(const ti *lattice, uint32_t id);
const ti_item *item_at(const ti *lattice, uint32_t id);   // null unless a live item
codes codes_of(const pli_prog_env *env);
uint32_t pop(pli_prog_env *env);   // bounded by the count and the table
// The operand of the first rule-id code of a program of type, 0 when there is none.
uint32_t first_rule_id(const codes &c, uint32_t type, bool *found);
// Item ids up to the group end into out; their number.
uint32_t read_group(pli_prog_env *env, int_list *out);
// Operand codes that follow code in the trailing codes of a program of type.
uint32_t operands_of(uint32_t code, uint32_t type);
// The position after the first end_code past i (the end when none).
uint32_t block_end(const codes &c, uint32_t i, uint32_t end_code);
// Adds the item unless an equal one exists (*existed then, its id given); 100000000 when the
// lattice refused it.
uint32_t add_item(ti *lattice, uint32_t label, uint32_t start, uint32_t end, uint32_t origin, uint32_t priority,
                  uint32_t rule_id, bool *existed);
uint32_t choose(uint32_t a, uint32_t b, const li_context *options, const ti *lattice);
uint32_t coref_of(const li_engine *engine, uint32_t id);
void set_coref(li_engine *engine, uint32_t id, uint32_t target);
uint32_t rule_pair_index(ti *lattice, uint32_t id);
void set_rule_pair_index(ti *lattice, uint32_t id, uint32_t index);
// (label, id) of every live listed item as the rule pairs of key.
void record_pairs(ti *lattice, uint32_t key, const uint32_t *items, uint32_t n);
// Word labels of concept type over the words of each of the n items, in order, into out
// (words between the items are not theirs); their number.
uint32_t item_word_labels(int_list *out, const uint32_t *items, uint32_t n, uint32_t type, const ti *lattice,
                          const li *rules);
void mark_rerun(li_engine *engine);
li_trigset *dynamic_trigset(li_engine *engine);

}  // namespace li_prog
