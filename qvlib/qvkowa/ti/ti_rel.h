// ti_rel: typed links between lattice items (a fact's predicate item to each argument item)
// and rule pairs (per item a rule made, the (label, item) pairs it was built from, in the
// rule's argument order). Both hang off the lattice, are attached on first use and are
// emptied with it.
#pragma once

#include <cstdint>
#include <string>

struct dl_tab;
struct dl2_tab;
struct hash_long;
struct li_engine;
struct ti;

constexpr uint32_t TI_REL_PREDICATE_ARG = 1;
constexpr uint32_t TI_REL_END = 100000001;   // closes a relation id list

struct ti_rel {
    uint32_t count;           // use count first, then the owner tag
    uint32_t owner;
    uint32_t nb_rels;
    dl_tab *rel_start;        // per relation
    dl_tab *rel_end;
    dl_tab *rel_type;
    dl_tab *start_count;      // per start item
    dl2_tab *start_rels;
    dl_tab *end_count;        // per end item
    dl2_tab *end_rels;
};

ti_rel *init_ti_rel();   // null without memory
void rm_ti_rel(ti_rel *relations, uint32_t owner);   // by owner tag and use count
void clear_ti_rel(ti_rel *relations);
void clear_item_ti_rel(ti_rel *relations, uint32_t item);

// The lattice's relations, attached (with the lattice's clear and add hooks) on first use;
// null without memory. detach_ti_rel frees them; call before the lattice is released.
ti_rel *get_ti_rel(ti *lattice);
void detach_ti_rel(ti *lattice);

// 0, nothing stored, unless both ids name items the lattice handed out (get_ti_item).
int add_rel_ti(ti *lattice, uint32_t type, uint32_t start, uint32_t end);
int get_rel_info_ti(uint32_t *start, uint32_t *end, uint32_t *type, uint32_t relation, const ti *lattice);
// Relation ids starting (ending) at the item, in insertion order, then TI_REL_END; the count.
uint32_t get_rel_start_at_ti(dl_tab *out, uint32_t item, const ti *lattice);
uint32_t get_rel_end_at_ti(dl_tab *out, uint32_t item, const ti *lattice);
// Removes from the lattice the start item of every relation ending at the item; 1.
int remove_rel_ti(ti *lattice, uint32_t item, li_engine *engine);
const char *id_to_std_ti_tel_tp(std::string *out, uint32_t type);

struct ti_rules {
    uint32_t count;           // as ti_rel
    uint32_t owner;
    hash_long *keys;          // item id -> slot
    dl_tab *pairs;            // label, item id, ...
    int32_t pairs_length;
    dl_tab *slots;            // pair count, first place, ...
    int32_t slots_length;
};

ti_rules *init_ti_rules();   // null without memory
void rm_ti_rules(ti_rules *rules, uint32_t owner);
void free_ti_rules(ti_rules *rules);
void clear_ti_rules(ti_rules *rules);
ti_rules *get_ti_rules(ti *lattice);   // attached on first use, as get_ti_rel
void detach_ti_rules(ti *lattice);

int add_lbl_item_id_pair_ti_rules(ti_rules *rules, uint32_t key, uint32_t label, uint32_t item);
// The key's pairs (label, item, ...) borrowed from the store; their count, 0 when none.
uint32_t get_pairs_ti_rules(const int32_t **pairs, const ti_rules *rules, uint32_t key);
// Argument a's items are items[starts[a]] .. items[starts[a] + lengths[a] - 1]. The expected
// argument label sequences: nb_expected of them, sequence k of expected_lengths[k] labels,
// one after the other in expected_labels. With none, every item is paired with its label;
// with fewer than the arguments, "invalid matched arguments" is raised and nothing recorded.
int add_lbl_item_id_pairs_expected_ti_rules(ti *lattice, uint32_t key, uint32_t nb_args, const uint32_t *starts,
                                            const uint32_t *lengths, const uint32_t *items, uint32_t nb_expected,
                                            const uint32_t *expected_lengths, const uint32_t *expected_labels);
// The same with the engine's expected sequences of the running rule (none: every item is
// paired with its label).
int add_lbl_item_id_pairs_ti_rules(ti *lattice, uint32_t key, uint32_t nb_args, const uint32_t *starts,
                                   const uint32_t *lengths, const uint32_t *items, li_engine *engine);

// Start and end of every span covered by a chain of items labelled labels[0..n-1]; the
// number of integers written. Remembered in the engine until its label-sequence map is cleared.
uint32_t get_all_seq_pos_labels_ti(dl_tab *out, uint32_t n, const uint32_t *labels, ti *lattice, li_engine *engine);
