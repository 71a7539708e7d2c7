// speller_core: the dictionary side of a speller: the main automaton the suggestion search
// walks (two bands: letter, phonetic letter), the phonetic map that gives a word its code,
// and up to two automata that only decide whether a word is correct, with first-letter
// tables built when the core is made. Complete once made or read; shared by spellers and
// threads through its use count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct at_dir_13;
struct fso;
struct gene_map_fso;

constexpr int32_t SPELLER_CORE_TYPE = 24343;      // stored form's type word
constexpr int32_t SPELLER_CORE_VERSION = 3;       // written; 2 reads too (no checking_complete)
constexpr int32_t SPELLER_CHECKING_TAG = 543;     // a stored automaton follows
constexpr int32_t SPELLER_FCHECK_TAG = 486949;    // a stored at_dir_13 follows

// In the order of its 72-byte memory image.
struct speller_core {
    uint32_t count;                      // use count; 0 after creation
    int32_t owner;                       // owner thread id; -1 over a memory image
    fso *main_fso;                       // always present; state 0's transitions grouped by letter
    int32_t *first_trans_undet;          // 256 entries, only without checking_fso: list start, 0 for none
    int32_t *first_trans_undet_states;   // the target lists, each ended by QV_NONE; [0] unused
    gene_map_fso *gene_map;              // phonetic map; always present
    fso *checking_fso;                   // deterministic correctness automaton, or null
    int32_t *first_trans;                // 256 entries, only with checking_fso: target of state 0, or QV_NONE
    at_dir_13 *fcheck;                   // words accepted outright, or null
    int32_t checking_complete;           // 1: fcheck's answer is final
};
static_assert(sizeof(speller_core) == 72, "speller_core is its 72-byte image record");
static_assert(offsetof(speller_core, fcheck) == 56 && offsetof(speller_core, checking_complete) == 64);
