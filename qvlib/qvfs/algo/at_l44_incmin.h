// Incremental minimal dictionaries: a minimal acyclic automaton built directly from a list of
// words sorted in increasing byte (or letter) order, each word with a number, without the
// full prefix tree. Every word is added as a path; as soon as the branch of the previous word
// that the new word leaves can no longer change, its states are replaced by equivalent states
// already kept in a register, or entered into it (replace or register). A word's final state
// has the type number + 1. The result is an AT_L44 or, for byte words on request, an AT_L13,
// wrapped in an fso. States given back during the build keep their numbers and stay in the
// result as isolated states of type 0 without transitions.
// No process-wide state: builds may run in several threads at once.
#pragma once

#include <cstdint>
#include <vector>

struct at_l44;
struct d_string;
struct dl_tab;
struct fso;
struct hash_string;

constexpr uint32_t INCMIN_ROOM = 1000000;   // states and register room made at the start

// The builder. Exposed for rep_or_reg_incmin; made and freed by the builders themselves.
struct incmin_builder {
    at_l44 *aut;                    // under construction, transitions from a fixed-block region
    hash_string *register_table;    // signature bytes -> the registered state that has them
    d_string *signature;            // scratch: type, then (label, target) per transition, int32 each
    dl_tab *freed;                  // 1 for a given-back state waiting for reuse
    uint32_t free_count;
    dl_tab *free_list;              // given-back states, last in first out
    std::vector<uint32_t> chain;    // scratch of rep_or_reg_incmin: the unfinished branch
    int failed;                     // 1 once memory ran out: the build gives none
};

// Finishes the branch below state (its last transition, down to the end of the word last
// added): every state on it, from the bottom up, is replaced by an equivalent registered
// state or registered itself. 1 when state had a transition, else 0 (nothing done).
int rep_or_reg_incmin(incmin_builder *b, uint32_t state);

// Lines "word,number" of the text file at path (split at the last comma; lines without a comma
// are ignored), in increasing byte order. A word out of order raises "List not sorted: %s and
// %s in the wrong order" and is left out. An AT_L13 when as_at_l13 is 1. Null after "Unable
// to open %s." or when memory ran out.
fso *txt_incmin_at_l44(const char *path, int as_at_l13);

// next(cursor, number, state) gives the next word (NUL-terminated) and writes its number, or
// null at the end; *cursor is 0 before the first call and belongs to the iterator. Empty
// words are skipped; the order rule is the text builder's. Marked deterministic.
typedef const char *(*incmin_next_word)(uintptr_t *cursor, uint32_t *number, void *state);
fso *inc_build_from_iterator_at_l44(incmin_next_word next, void *state, int as_at_l13);

// The same over letter sequences ended by 100000001, compared as unsigned numbers: a smaller
// sequence or a proper prefix of the previous one raises "List not sorted" and is left out;
// the previous sequence again is left out silently. Always an AT_L44.
typedef const uint32_t *(*incmin_next_sequence)(uintptr_t *cursor, uint32_t *number, void *state);
fso *inc_build_from_long_iterator_at_l44(incmin_next_sequence next, void *state);
