// fso_lazy: what the lazily built automata (determinisation, union, intersection) share:
// the cache automaton that holds the states built so far, one expanded flag per cached
// state, the reset policy that bounds the cache, counters that show how much was built,
// and the slots that answer straight from the cache. A lazy automaton changes when it is
// read: it is one thread's at a time, and all its scratch lives in its own record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"

struct alph_o;
struct d_string;

// Reset policies (the same numbers for the three kinds): 1 every reset request empties the
// cache, 2 only when it holds more states than the bound, 3 requests are ignored; any
// other value behaves as 1.
constexpr uint32_t LAZY_RESET_FULL = 1;
constexpr uint32_t LAZY_RESET_BOUND = 2;
constexpr uint32_t LAZY_RESET_NORESET = 3;

// The cache part of every lazy record; the first member of each, so that the counters of
// any lazy automaton are read through lazy_cache_of_fso.
struct lazy_cache {
    fso *cache;                      // the built states, types and transitions; one use held
    uint32_t reset_type;             // LAZY_RESET_*
    uint32_t reset_bound;            // states above which type 2 resets; QV_NONE = no bound
    std::vector<uint8_t> expanded;   // per cache state: 1 once its transitions are built
    uint64_t built_states;           // states made since creation, across resets
    uint64_t expansions;             // states whose transitions were built, across resets
    uint64_t resets;                 // resets that emptied the cache (by request, clear)
};

// Life cycle. init: takes cache (null refused: 0); free gives the cache back.
int init_lazy_cache(lazy_cache *c, fso *cache, uint32_t reset_type, uint32_t reset_bound);
void free_lazy_cache(lazy_cache *c);

// A new cache state of the given type, not expanded; its number, or QV_NONE when the
// cache could not grow (its error is raised).
uint32_t add_state_lazy_cache(lazy_cache *c, int32_t type);
// States the cache holds.
uint32_t nb_states_lazy_cache(const lazy_cache *c);
// 1 when state n exists and has not been expanded: its flag is then set and the caller
// builds its transitions now; 0 otherwise.
int begin_expansion_lazy_cache(lazy_cache *c, uint32_t n);
// Whether a reset request empties the cache under the record's policy.
int reset_due_lazy_cache(const lazy_cache *c);
// Empties the cache and the flags (whatever the policy); counters stay.
void empty_lazy_cache(lazy_cache *c);
// The policy's name among the kind's three names ("INCORRECT RESET TYPE" for others).
const char *reset_name_lazy_cache(uint32_t reset_type, const char *const names[3]);

// Pairs of operand states numbered in order of first insertion from 0 (the states of the
// lazy union and intersection); a side may be any 32-bit value, absent sides included.
struct lazy_pairs {
    std::unordered_map<uint64_t, uint32_t> numbers;       // (first << 32 | second) -> number
    std::vector<std::pair<uint32_t, uint32_t>> sides;     // number -> pair
};
// The pair's number; *is_new tells whether it was added now.
uint32_t in_add_lazy_pairs(lazy_pairs *p, uint32_t first, uint32_t second, bool *is_new);
void clear_lazy_pairs(lazy_pairs *p);

// Operands. take: one use, when the operand's owner is 0. drop: give_back sends the use
// back through its rmO; otherwise it is only uncounted (a construction that failed leaves
// its operands to the caller as it found them). Null operands are ignored.
void take_operand_lazy(fso *f);
void drop_operand_lazy(fso *f, bool give_back);
// Two operands stored one after the other (read_fsobject each): 1, or 0 with nothing left
// behind after the reader's error.
int read_operands_lazy(FILE *file, fso **first, fso **second);
// The letter of alphabet to whose text is that of letter in alphabet from (text is
// scratch); letter itself when an alphabet is null, both are one, or to lacks the text.
uint32_t convert_letter_lazy(alph_o *from, alph_o *to, d_string *text, uint32_t letter);

// The cache record of a lazy automaton (DYN_DET, DYN_UNION, DYN_INTER), or null for any
// other kind or an empty record. Borrowed.
const lazy_cache *lazy_cache_of_fso(const fso *f);

// Slots answered by the cache (an iterator of a lazy automaton is one of its cache), the
// same for every lazy kind, with free_fso_record as freeSurface. The kinds add spaceDim,
// stateType, firstTransX and the rest.
fso_slots lazy_cache_slots();
