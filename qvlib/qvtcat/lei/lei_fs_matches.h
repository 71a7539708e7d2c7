// lei_fs_matches: the finite-state rule matches of one sentence, held by the scratch engine.
// Each match is its path through lattice and rules, one step of five integers per transition.
#pragma once

#include <cstdint>

struct dl_tab;
struct dl2_tab;

// Offsets inside one step of a match path.
enum lei_fs_step_field : uint32_t {
    LEI_FS_STATE = 0,    // lattice arrival state
    LEI_FS_ITEM = 1,     // item index, QV_NONE for a marker transition
    LEI_FS_OUTPUT = 2,   // rule output letter (band 1)
    LEI_FS_OP = 3,       // operator (band 2)
    LEI_FS_WEIGHT = 4,   // weight (band 3)
};
constexpr uint32_t LEI_FS_STEP_WIDTH = 5;

struct lei_fs_matches {
    uint32_t ref_count;
    int32_t owner;
    uint32_t nb_matches;
    dl2_tab *steps;     // per match: LEI_FS_STEP_WIDTH integers per transition, first first
    dl_tab *lengths;    // per match: transitions
    dl_tab *starts;     // per match: start word of the first item
    dl_tab *ends;       // per match: end word (exclusive) of the last item
};

lei_fs_matches *init_lei_fs_matches();   // null when memory ran out
void rm_lei_fs_matches(lei_fs_matches *matches, int32_t owner);   // usual owner and use-count rule; null passes
void clear_lei_fs_matches(lei_fs_matches *matches);
uint32_t add_match_lei_fs_matches(lei_fs_matches *matches);   // the new match's index

uint32_t get_length_lei_fs_matches(const lei_fs_matches *matches, uint32_t match);
uint32_t get_step_lei_fs_matches(const lei_fs_matches *matches, uint32_t match, uint32_t step, uint32_t field);
