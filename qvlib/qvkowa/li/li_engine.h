// li_engine: the per-thread scratch of a rule-language match (the token lattice, the walk's
// large tables, taggers, classifier and concept engines, label-sequence and coreference
// memory), and the two records through which the trigger-set walk hands completed rule
// matches to program execution. Nothing here is shared between threads.
#pragma once

#include <cstdint>

struct at_l44;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct d_strings;
struct dl_tab;
struct dt_engine;
struct hash_long;
struct hash_string;
struct htagger_engine;
struct li;
struct li_classifier_engine;
struct li_classifier_results;
struct li_trigset;
struct ti;
struct u_htagger_engine;

constexpr uint32_t PLI_PROG_ENV_ROOM = 100;          // memory values and trailing codes
constexpr uint32_t TRIGSET_MATCH_RESULT_ROOM = 100;  // program records and automaton states

// One completed rule match: what the program of the match reads.
struct pli_prog_env {
    uint32_t type;        // program code (predicate, concept, coreference sequences ...)
    uint32_t arg;         // priority of the items the program creates
    uint32_t nb_mem;      // memory values in mem
    dl_tab *mem;          // popped values, item groups closed by 100000100
    dl_tab *trailing;     // codes and operands after the program in the automaton
    uint32_t nb_trailing;
    uint32_t read_at;     // next memory value to pop
};

pli_prog_env *init_pli_prog_env();   // zeroed, both tables of PLI_PROG_ENV_ROOM; null without memory
void clear_pli_prog_env(pli_prog_env *env);   // read position and trailing count to 0
void free_pli_prog_env(pli_prog_env *env);    // null passes
// The value at the read position, advancing it; 100000000 once every value was read.
int32_t pop_mem_stack_pli_prog_env(pli_prog_env *env);

// The programs one walk collected, and the dynamic triggers program execution adds.
struct trigset_match_result {
    int32_t owner;
    uint32_t count;
    uint32_t nb_pending;         // records filled by the last walk
    uint32_t nb_allocated;       // records created so far (kept from walk to walk)
    pli_prog_env **progs;        // TRIGSET_MATCH_RESULT_ROOM slots, grown as needed
    uint32_t progs_room;
    int32_t rerun;               // 1 when dyn got triggers the driver must walk
    at_l44 *dyn;                 // list automaton of the dynamic triggers
    li_trigset *dyn_trigset;     // list form over dyn
};

trigset_match_result *init_trigset_match_result();   // null without memory
// No pending record, the automaton emptied to its initial state, the flag cleared.
void clear_trigset_match_result(trigset_match_result *result);
// Nothing unless owner is the tag; a count of 2 or more drops; otherwise frees everything.
void rm_trigset_match_result(trigset_match_result *result, int32_t owner);
// The next free record (cleared), created when every allocated one is pending; null without
// memory.
pli_prog_env *next_prog_trigset_match_result(trigset_match_result *result);

constexpr uint32_t LI_ENGINE_NODE_ROOM = 1000000;
constexpr uint32_t LI_ENGINE_SIZES_ROOM = 100000;
constexpr uint32_t LI_ENGINE_CONSTRAINT_ROOM = 100000;

struct li_engine {
    uint32_t owner;
    uint32_t count;
    dt_engine *pool;                  // every scratch string and table of a match
    dl_tab *nodes;                    // trigger-set walk: node storage
    dl_tab *record_sizes;             //   record sizes
    dl_tab *constraints;              //   constraint store
    htagger_engine *tagger;
    u_htagger_engine *u_tagger;       // created by lattice tagging when first needed
    ti *lattice;
    li_classifier_results *classifier_results;
    li_classifier_engine *classifier_engine;
    concepts_result *concepts;        // created when needed, released after each extraction
    concepts_engine *concepts_eng;
    trigset_match_result *match_a;    // programs of the trigger set being walked
    trigset_match_result *match_b;    // programs found walking A's dynamic automaton
    hash_long *or_hash;               // OR predictor
    dl_tab *or_tab;
    dl_tab *flush_a;                  // flushing
    dl_tab *flush_b;
    hash_long *coref;                 // item id -> the item it refers to
    // XML field-classifier matches
    concepts_result **fld_concepts;
    uint32_t nb_fld_concepts;
    uint32_t fld_concepts_room;
    dl_tab **fld_vec_a;               // capacity 5
    dl_tab **fld_vec_b;
    li_classifier_results **fld_classifier;
    uint32_t nb_fld_classifier;
    uint32_t fld_classifier_room;
    dl_tab **fld_tabs;                // per-field integer tables
    uint32_t nb_fld_tabs;
    uint32_t fld_tabs_room;
    d_strings *fld_strings_a;
    d_strings *fld_strings_b;
    dl_tab *fld_tab;
    hash_string *fld_names;           // id-mapped field names
    dl_tab *fld_name_tab;
    d_string **fld_texts;             // per-field strings
    uint32_t nb_fld_texts;
    uint32_t fld_texts_room;
    // Label-sequence memory
    hash_string *label_seq;
    uint32_t nb_label_seq;
    uint32_t nb_label_seq_items;
    dl_tab *label_seq_spans;          // capacity 100
    dl_tab *label_seq_starts;         // capacity 10
    uint32_t item_total;              // lattice items of every chunk matched; never reset
    hash_string *append;              // result-append table, cleared by every match
    uint32_t item_offset;             // lattice items of the earlier chunks: keeps rule-tree names apart
    // Expected argument label sequences of the rule being run (borrowed from the rule set):
    // sequence k has expected_lengths[k] labels, one sequence after the other in expected_labels.
    uint32_t nb_expected;
    const uint32_t *expected_lengths;
    const uint32_t *expected_labels;
    // Rule parameters of program execution
    dl_tab **or_unless_types;
    dl_tab *or_unless_lengths;
    uint32_t nb_or_unless;
    dl_tab **param_values;
    dl_tab *param_descriptors;
    dl_tab *param_group_starts;
    uint32_t nb_param_groups;
    int32_t has_params;
    int32_t closing_match;            // set while LI_TOP_END_MATCH closes a match
    int32_t closing_unless;           // set while LI_END_UNLESS is met
    // XML field input: the field texts and stored field runs, made by their module on first
    // use; emptied by clear_fld_classifier_matches_li_engine, freed with the engine.
    void *xml_fields;
    void (*clear_xml_fields)(li_engine *engine);
    void (*free_xml_fields)(li_engine *engine);
};

li_engine *init_li_engine();   // owner and count 0; null without memory
// Nothing unless owner matches; a count above 1 drops; otherwise everything is released
// (the lattice with the rule set and owner).
void rm_li_engine(li_engine *engine, li *rules, uint32_t owner);
int set_threadid_li_engine(li_engine *engine, uint32_t thread_id);   // engine and lattice; 1
// Lattice cleared, coreference map and label-sequence memory emptied, no rule parameters; 1.
int clear_li_engine(li_engine *engine);
void clear_label_seq_map_li_engine(li_engine *engine);
// Releases every stored field result, table and string, empties the field names, counts 0.
void clear_fld_classifier_matches_li_engine(li_engine *engine);

// Every item of lattice that the coreference map knows, ends where a ends and starts at or
// before a's start (so touches it) gets as referent the longer of its referent and b.
// 1, or 0 when a is no item of lattice.
int update_coref_map_for_associated_items_ti(uint32_t a, uint32_t b, ti *lattice, li_engine *engine);
