// li_context: the match options of a compiled rule set, everything a caller may change
// between two matches: input kind and chunking, which concepts and facts are reported, how
// overlapping matches are chosen, tokenizer overrides and extra result data. Shared and
// read-only while matches run; per-match scratch lives in the engine.
#pragma once

#include <cstdint>

#include "qvstd/qv_defs.h"

struct concepts_context;
struct hash_long;
struct hash_string;
struct li;
struct li_engine;
struct sentence_tkzo;
struct ti;

constexpr int32_t LI_CONTEXT_CHUNK_SIZE = 8192;           // a new record's chunk bytes
constexpr int32_t LI_CONTEXT_CLEARED_CHUNK_SIZE = 32768;  // after clear_li_context

struct li_context {
    uint32_t owner;                     // owner tag
    uint32_t count;                     // use count
    concepts_context *concepts_options; // handed to concept extraction; null
    int32_t word_concordance;           // words of context kept around a match
    int32_t char_concordance;           // characters of context kept around a match
    int32_t match_type;                 // 0 all, 1 longest, 2 priority then longest, 3 priority then shortest
    int32_t longest_match_type;         // nonzero: keep every result of the last accepted span
    int32_t sort_result_type;           // 1: results sorted by offset at the end
    int32_t remove_duplicate_predicates;// nonzero: equal facts reported once
    int32_t chunk_size;                 // bytes matched at a time; 0 the whole text
    hash_long *concept_roots;           // alphabet ids of root concepts
    int32_t match_root;                 // read by the Unicode tagging of the lattice
    int32_t output_canonical_label;     // 0 or 1
    int32_t input_type;                 // 0 detect XML, 1 plain text, 2 XML
    hash_string *ignore_fields;         // XML fields whose text is skipped
    int32_t compute_coref_chains;       // 0 or 1
    hash_long *active_concepts;         // when present, only these are reported
    hash_long *active_facts;            // when present, only these are reported
    sentence_tkzo *sentence_tokenizer;  // overrides the rule set's
    sentence_tkzo *paragraph_tokenizer; // overrides the rule set's
    int32_t output_tagger_result;       // 0 or 1
    int32_t compute_original_terms;     // 0 or 1
    int32_t match_dravik;               // 0 or 1; stored and reported only
    int32_t match_filter_type;          // 0 plain append, 1 and 2 filtered forms
    // Concept roots by name: the shared rule set's alphabet is only read, so a name it does
    // not know is kept here and recognised through the lattice's run-time labels.
    hash_string *concept_root_names;
};

// Life cycle.
li_context *init_li_context();                              // defaults; null when no memory
void rm_li_context(li_context *options, uint32_t owner);    // nothing unless owner matches
int clear_li_context(li_context *options);                  // chunk size 32768, active tables emptied; 1
int restore_li_context(li_context *destination, const li_context *source);   // 0 when either is null, else 1

// Plain setters and getters: the value is stored unchanged.
void set_match_type_li_context(li_context *options, int32_t value);
void set_longest_match_type_li_context(li_context *options, int32_t value);
void set_sort_result_type_li_context(li_context *options, int32_t value);
int32_t get_sort_result_type_li_context(const li_context *options);
void set_remove_duplicate_predicates_li_context(li_context *options, int32_t value);
void set_word_concordance_li_context(li_context *options, int32_t value);
void set_char_concordance_li_context(li_context *options, int32_t value);
void set_chunk_size_li_context(li_context *options, int32_t value);
int32_t get_chunk_size_li_context(const li_context *options);
void set_match_root_li_context(li_context *options, int32_t value);
int32_t get_match_root_li_context(const li_context *options);
void set_match_filter_type_li_context(li_context *options, int32_t value);
int32_t get_match_filter_type_li_context(const li_context *options);

// Setters that check; getters give 0 for a null record.
void set_input_type_li_context(li_context *options, int32_t value);
int32_t get_input_type_li_context(const li_context *options);
void set_output_canonical_label_li_context(li_context *options, int32_t value);   // stores 1 for nonzero
int32_t get_output_canonical_label_li_context(const li_context *options);
// A value other than 0 or 1 raises "invalid value %d, possible values are 0(no) or 1(yes)".
void set_compute_coref_chains_li_context(li_context *options, int32_t value);
int32_t get_compute_coref_chains_li_context(const li_context *options);
void set_output_tagger_result_li_context(li_context *options, int32_t value);     // 0 or 1, else ignored
int32_t get_output_tagger_result_li_context(const li_context *options);
void set_compute_original_terms_li_context(li_context *options, int32_t value);   // 0 or 1, else ignored
int32_t get_compute_original_terms_li_context(const li_context *options);
void set_match_dravik_li_context(li_context *options, int32_t value);             // 0 or 1, else ignored
int32_t get_match_dravik_li_context(const li_context *options);

// Tokenizer overrides: the record holds one use of each; a null tokenizer changes nothing.
void set_sent_tkzo_li_context(li_context *options, sentence_tkzo *tokenizer);
void set_para_tkzo_li_context(li_context *options, sentence_tkzo *tokenizer);
void set_sent_tkzo_by_fname_li_context(li_context *options, const char *path);   // unloadable: no change
void set_para_tkzo_by_fname_li_context(li_context *options, const char *path);
// Replaces the paragraph tokenizer by one built from config ("," separated); the new one, or null.
sentence_tkzo *set_para_tkzo_by_config_str_li_context(li_context *options, const char *config);
sentence_tkzo *get_sent_tkzo_li_context(const li_context *options);
sentence_tkzo *get_para_tkzo_li_context(const li_context *options);

// Active concepts and facts, by name in the rule set's alphabet (never added to it).
int set_concept_active_concepts_li_context(li_context *options, li *set, const char *name);   // 1 when known
int set_fact_active_facts_li_context(li_context *options, li *set, const char *name);
// Each item of list, cut at separator (null: ","), untrimmed, activated when known; 0.
int add_concepts_active_concepts_li_context(li_context *options, li *set, const char *list, const char *separator);
int add_facts_active_facts_li_context(li_context *options, li *set, const char *list, const char *separator);
int rm_concept_active_concepts_li_context(li_context *options, li *set, const char *name);   // 1
int rm_fact_active_facts_li_context(li_context *options, li *set, const char *name);         // 1
// 1 when the record or its table is absent, else whether id is in the table.
int is_active_concept_li_context(const li_context *options, uint32_t id);
int is_active_fact_li_context(const li_context *options, uint32_t id);
void clear_active_concepts_li_context(li_context *options);
void clear_active_facts_li_context(li_context *options);
void clear_active_concepts_and_facts_li_context(li_context *options);

// Other.
// Adds name to the concept roots: its id when the set's alphabet knows it (the alphabet is
// never written, so matches on other threads may share the set), and the name itself; 0
// without a tagger or alphabet, else 1.
int add_concept_root_context(li *set, li_context *options, const char *name);
// 1 when the lattice label is a concept root: its id was recorded, or it is a label the
// lattice's alphabet holds whose text was given as a root name.
int is_concept_root_li_context(const li_context *options, const ti *lattice, uint32_t label);
// Fills the ignore-fields table from the set's ignore-fields entry once, when the options are
// set up for the set (before any match shares them); engine may be null. Optional: a match
// with options that have no table ignores every field of the set's entry, and never fills it.
void add_ignore_fields_li_context(li_context *options, const li *set, li_engine *engine);
