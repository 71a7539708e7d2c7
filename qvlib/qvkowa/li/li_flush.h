// li_flush: choosing, once the last automaton of a chunk was walked, which concept and fact
// items of the lattice become results, in which order, and writing them with their rule
// trees into the chunk's result. The match type of the options picks the policy: every
// item, longest first, highest priority then longest, highest priority then shortest.
#pragma once

#include <cstdint>
#include <cstdio>

struct li;
struct li_context;
struct li_engine;
struct li_result;
struct light_concepts_results;
struct ti;

// Candidate records in the engine's first filter table: item id, priority, length
// (end - start + 1), start, end.
constexpr uint32_t LI_FLUSH_RECORD_WORDS = 5;

// Writes the chosen items of lattice into result; the lattice is left as it was but for its
// reported fact keys. Scratch comes from the engine's pool and is given back. 1, or 0 when
// an argument is null or memory ran out.
int flush_results_li(li_result *result, ti *lattice, li *rules, li_context *options, li_engine *engine);

// Sort orders over the candidates, in the form the generic in-place sort takes (user_data
// is the engine: i and j index its second filter table, whose entries are record offsets
// into the first): 1 when entry i sorts after entry j, -1 before, 0 equal.
// Length descending, priority descending, then start, end, item id ascending.
int compare_items_callback(uint32_t i, uint32_t j, void *engine);
// Priority descending, length descending, then start, end, item id ascending.
int compare_items_by_weight_callback(uint32_t i, uint32_t j, void *engine);
// Priority descending, length ascending, then start, end, item id ascending.
int compare_items_by_weight_shortest_callback(uint32_t i, uint32_t j, void *engine);
void exchange_items_callback(uint32_t i, uint32_t j, void *engine);   // swaps two index entries
// Entries of an integer table (user_data a dl_tab): 1 when entry i is greater, else 0.
int compare_item_ids_callback(uint32_t i, uint32_t j, void *ids);
void exchange_items_ids_callback(uint32_t i, uint32_t j, void *ids);

// One line per entry of results: "char position [%d-%d], word position [%d-%d], concept=%s\n".
// Nothing when either is null.
void display_light_concepts_results(const light_concepts_results *results, FILE *out);
