// speller_suggestions: the words proposed for one input word with their costs. The search
// fills one list per phase, the phase loop merges it into the word's accumulated list, and
// the accumulated list is formatted into the flat form every speller hands out: the words
// one after another in one string, a table of their start offsets and optionally of their
// costs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/keyed_heaps.h"

struct d_string;

constexpr uint32_t SUGGESTIONS_UNORDERED = 0;
constexpr uint32_t SUGGESTIONS_INDEX_SORTED = 1;     // index holds the items by ascending cost
constexpr uint32_t SUGGESTIONS_ITEMS_ASCENDING = 2;  // the items themselves ascend (after a merge)

struct speller_suggestion {
    d_string *word;
    float cost;
};

struct speller_suggestions {
    uint32_t count;                      // use count
    int32_t owner;
    uint32_t nb_solutions;               // suggestions held
    int32_t order_state;                 // SUGGESTIONS_*
    float maxcost;                       // shown by the display; 0
    float mincost;
    speller_suggestion *items;           // in insertion order
    uint32_t capacity;                   // items allocated, each with its own string
    heap sorter;                         // no storage of its own: sorts index
    speller_suggestion **index;          // after ordering: the items by ascending cost
    uint32_t index_capacity;
};

struct df_tab;
struct dl_tab;
struct speller;
struct speller_word_state;

speller_suggestions *init_speller_suggestions();   // capacity 100; null when no memory
// Adds the word, or lowers the cost of an equal one; the count.
uint32_t add_string_speller_suggestions(speller_suggestions *list, const char *word, float cost);
uint32_t is_word_in_speller_suggestions(const speller_suggestions *list, const char *word);   // index or QV_NONE
int adjust_size_speller_suggestions(speller_suggestions *list, uint32_t n);   // 1, or 0 when no memory
int set_str_at_speller_suggestions(speller_suggestions *list, uint32_t i, const char *word);
void clear_speller_suggestions(speller_suggestions *list);
int order_speller_suggestions(speller_suggestions *list);
void merge_phase_suggestion(speller_word_state *state, const struct speller_phase *phase);
void final_edit_speller_suggestions(speller_suggestions *list, const speller_word_state *state, const speller *speller);
void str_toupper(char *text, const unsigned char *map);   // map null: the POSIX locale
// The flat form: words at offsets[i] separated by separator, offsets[n] the total length,
// costs[i] when costs is given; the number of words written.
uint32_t format_speller_suggestions(d_string *out, dl_tab *offsets, df_tab *costs, char separator,
                                    speller_suggestions *list, uint32_t maximum, float window);
uint64_t flat_size_speller_suggestions(const speller_suggestions *list);
int check_order_speller_suggestions(const speller_suggestions *list);          // 1
int check_direct_order_speller_suggestions(const speller_suggestions *list);   // 1 when costs never fall
void display_speller_suggestions(FILE *stream, const speller_suggestions *list);
void display_speller_suggestions_std(const speller_suggestions *list);
void display_result_speller_suggestions(FILE *stream, speller_suggestions *list);
void rm_speller_suggestions(speller_suggestions *list, int32_t owner);
void free_speller_suggestions(speller_suggestions *list);
int assert_struct_speller_suggestions(const speller_suggestions *list);   // 1
int sol_cmp(const void *a, const void *b);
