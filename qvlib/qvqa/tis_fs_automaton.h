// tis_fs_automaton: the automaton work both router-graph builders share (over the QA index
// and over an index's word table): three-band records, weights as letters, the default
// letter and the final minimise-and-prune steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct fso;
struct tis_fs;

constexpr uint32_t TIS_FS_GRAPH_BANDS = 3;   // word, weight, value

// *slot made when missing (three bands), then emptied; false when no memory.
bool ready_automaton_tis_fs(fso **slot);
// The bits of weight as a band-1 letter.
uint32_t float_letter_tis_fs(float weight);
// Band 0's default letter (the one that stands for any word).
void set_default_letter_tis_fs(fso *f, uint32_t letter);
// A new state's number; no memory throws std::bad_alloc, which the graph builders catch.
uint32_t new_state_tis_fs(fso *f);
// A transition of the three bands: word letter, weight bits, flag.
void add_transition_tis_fs(fso *f, uint32_t from, uint32_t letter, uint32_t weight, uint32_t value, uint32_t to);
// graph->graph minimised and pruned into graph->work, the two then swapped.
void finish_exact_graph_tis_fs(tis_fs *graph);
// graph->graph united with the determinised graph->spare1, minimised and pruned; left as it
// was when memory runs out.
void join_spare_graph_tis_fs(tis_fs *graph);

// A word of a scrambled position: its letter and whether it is a concept.
struct tis_fs_term {
    uint32_t letter;
    bool is_concept;
};

// The scrambled graph of the kept positions laid out in the empty f: each position's words
// from every state since the last concept, any word looping before the last concept
// position and the states of that position on final_type. Throws std::bad_alloc when no
// memory.
void lay_scrambled_graph_tis_fs(fso *f, const std::vector<std::vector<tis_fs_term>> &positions, size_t last_concept,
                                uint32_t any, int32_t final_type);
