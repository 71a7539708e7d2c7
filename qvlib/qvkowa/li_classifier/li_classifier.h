// li_classifier: the matcher of a rule set's CLASSIFIER and REGEX entries. It finds every
// entry in a text before the trigger walk runs and reports concept sets (plain entries) or
// entry sets (entries with exports or coreference, and REGEX entries). It also carries the
// linguistic resources the rule set was built with and the per-concept data the matcher
// reads (priorities, case-insensitive concepts, exports). Built by the rule compiler (or a
// test filler), immutable afterwards and shared by threads; scratch is the caller's.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_mapping;
struct case_semantic;
struct d_string;
struct dl_tab;
struct dt_engine;
struct fpat;
struct fso;
struct hash_long;
struct htagger;
struct li_classifier_results;
struct sentence_tkzo;
struct static_d_strings;
struct static_dl2_tab;
struct tokenizer_o;
struct u_htagger;

constexpr int32_t LI_CLASSIFIER_TYPE = 9283749;        // tag of the stored block
constexpr int32_t LI_CLASSIFIER_LAST_LAYOUT = 9;
constexpr int32_t LI_CLASSIFIER_DEFAULT_PRIORITY = 10;  // a concept without PRIORITY

// Fields in the order of the data model. Counts of optional arrays are QV_NONE when the
// array is absent where the layout says so (the match-id maps, the templates). Every
// sub-object pointer holds one use.
struct li_classifier {
    int32_t owner;                        // owner tag, 0 at creation
    uint32_t count;                       // use count, 0 at creation
    tokenizer_o *tokenizer;               // or null
    sentence_tkzo *sentence_tokenizer;    // or null
    htagger *tagger;                      // part-of-speech tagger, or null
    u_htagger *u_tagger;                  // Unicode hierarchical tagger, or null
    sentence_tkzo *paragraph_tokenizer;   // or null
    uint32_t nb_concepts;
    static_d_strings *concept_names;      // index = concept id; null when nb_concepts is 0
    hash_long *priorities;                // concept id to priority, or null
    uint32_t nb_concept_sets;
    int32_t *concept_set_sizes;           // per set, its number of concepts
    static_dl2_tab *concept_sets;         // row per set: its concept ids
    uint32_t plain_map_count;             // QV_NONE: no map
    int32_t *plain_map;                   // plain matcher's info index to concept set
    uint32_t nb_entry_sets;
    int32_t *entry_set_sizes;             // per set, its number of export entries
    static_dl2_tab *entry_sets;           // row per set: its export entry numbers
    uint32_t nb_export_entries;           // E
    int32_t *entry_concepts;              // E: the entry's concept id
    int32_t *entry_export_counts;         // E: the entry's number of exports
    int32_t *entry_export_starts;         // E: position of its first record in export_records
    uint32_t export_records_count;
    uint32_t *export_records;             // per entry its records, then QV_NONE; a record is
                                          // concept id, string position, n, n token counts
    uint32_t export_strings_length;
    char *export_strings;                 // every token of every part, each NUL-ended
    uint32_t export_map_count;            // QV_NONE: no map
    int32_t *export_map;                  // export matcher's info index to entry set
    uint32_t coref_flags_length;          // QV_NONE or 0: none
    char *coref_flags;                    // per export "0" (export) or "1" (coreference)
    uint32_t *coref_starts;               // E: the entry's first flag, QV_NONE when none; or null
    struct case_semantic *case_semantic;  // or null
    struct case_mapping *case_mapping;    // or null
    fpat *plain;                          // plain entries, or null
    fpat *exports;                        // export entries, or null
    fpat *lower_plain;                    // lower-cased plain entries, or null
    fpat *lower_exports;                  // lower-cased export entries, or null
    uint32_t lower_plain_map_count;       // QV_NONE: no map
    int32_t *lower_plain_map;
    uint32_t lower_export_map_count;      // QV_NONE: no map
    int32_t *lower_export_map;
    uint32_t nb_cis_concepts;             // 0: no case-insensitive concepts
    hash_long *cis_concepts;              // their ids (info 1), or null
    d_string *cis_suffix;                 // the case-insensitive suffix, or null
    fso *regex;                           // REGEX entries on the text as written, or null
    fso *lower_regex;                     // REGEX entries of case-insensitive concepts, lower-cased text
    uint32_t nb_templates;                // QV_NONE or 0: none
    uint32_t *template_starts;            // per REGEX entry, where its template begins
    uint32_t templates_length;
    char *templates;                      // "number:info" templates, each NUL-ended
};

// Life cycle. init_ gives every field zero or null (map counts too: empty maps); null when
// memory ran out. rm_ does nothing unless owner matches; at a use count of 2 or more it
// lowers the count, else releases every sub-object and array and the record. Null passes.
li_classifier *init_li_classifier();
void rm_li_classifier(li_classifier *classifier, int32_t owner);

// Resources, borrowed.
tokenizer_o *get_tokenizer_li_classifier(const li_classifier *classifier);
htagger *get_htagger_from_li_classifier(const li_classifier *classifier);   // null for a null classifier

// Concept and entry sets. Out-of-range set numbers give 0 counts; out-of-range members QV_NONE.
uint32_t get_nb_concepts_for_concept_set_li_classifier(const li_classifier *classifier, uint32_t set);
uint32_t get_concept_in_concept_set_li_classifier(const li_classifier *classifier, uint32_t set, uint32_t i);
uint32_t get_nb_entries_for_entry_set_li_classifier(const li_classifier *classifier, uint32_t set);
uint32_t get_entry_in_entry_set_li_classifier(const li_classifier *classifier, uint32_t set, uint32_t i);

// Export entries. get_concept_id_ gives QV_NONE for an entry out of range.
uint32_t get_concept_id_li_classifier(const li_classifier *classifier, uint32_t entry);
uint32_t nb_exports_li_classifier(const li_classifier *classifier, uint32_t entry);   // 0 out of range
// Copies the k-th export record of the entry (concept, string position, n, the n token
// counts) into out (from index 0; out may be null) and returns its concept id; QV_NONE when
// the entry or k is out of range or the records are damaged.
uint32_t get_export_concept_id_li_classifier(const li_classifier *classifier, uint32_t entry, uint32_t k,
                                             dl_tab *out);
// The first string of the k-th export record (borrowed), or null.
const char *get_export_string_li_classifier(const li_classifier *classifier, uint32_t entry, uint32_t k);
// The entry's coreference flags, one character per export (borrowed), or null when none.
const char *get_is_coref_export_li_classifier(const li_classifier *classifier, uint32_t entry);

// Concepts.
int is_cis_concept_li_classifier(const li_classifier *classifier, uint32_t concept_id);   // 1 or 0
int32_t get_concept_priority_li_classifier(const li_classifier *classifier, uint32_t concept_id);   // 10 by default
// The concept's name (borrowed), or null out of range.
const char *get_concept_name_li_classifier(const li_classifier *classifier, uint32_t concept_id);

// Case. tolower_ writes the lowered text into out: with the case mapping (UTF-8), else the
// case semantic's accent table, else ASCII; 1, or 0 when memory ran out. is_first_char_
// upper_ gives 1 when the first character is upper case (an empty text is not).
int tolower_match_string_li_classifier(d_string *out, const char *text, const li_classifier *classifier);
int is_first_char_upper_li_classifier(const char *text, const li_classifier *classifier);

// Extraction. Emptied results receive every match of the text:
//   text, lower_text                 the text and its lower-cased form (REGEX passes)
//   token_string, token_map          the tokens joined by "/" and its map: entry p + 1 is
//                                    the token of character p, entry 0 is 0
//   char_to_token                    per byte of the text, its token (REGEX passes)
//   lower_token_string, lower_token_map   the same over the lower-cased tokens
//   token_starts, token_ends         per token its first and last byte in the text, or null
//   sentences                        per token its sentence number, or null
//   nb_tokens                        tokens in the tables
// pool lends the scratch tables. 1; 0 only for null arguments or when memory ran out.
int extract_li_classifier(li_classifier_results *results, const char *text, const char *lower_text,
                          const char *token_string, const int32_t *token_map, const int32_t *char_to_token,
                          const char *lower_token_string, const int32_t *lower_token_map,
                          const int32_t *token_starts, const int32_t *token_ends, const int32_t *sentences,
                          uint32_t nb_tokens, const li_classifier *classifier, dt_engine *pool);
// The REGEX pass of one automaton over one text, appending export matches of origin 1.
// 1, also when the automaton is null.
int extract_fso_li_classifier_results(li_classifier_results *results, const char *text, fso *automaton,
                                      const int32_t *char_to_token, const int32_t *token_starts,
                                      const int32_t *token_ends, const int32_t *sentences, uint32_t nb_tokens,
                                      const li_classifier *classifier, dt_engine *pool);

// The REGEX de-duplication: for n matches (positions: start, end per match; ids: REGEX
// number + 1) sets dropped[k] to 1 for each match that lies inside, or is covered by, the
// match of its REGEX retained before it, else 0. references is the caller's scratch table.
void mark_dropped_regex_matches_li_classifier(const int32_t *positions, const int32_t *ids, uint32_t n,
                                              int32_t *dropped, hash_long *references);

// Files (li_classifier_io.cpp). The layout for a compatibility date (0: none set) is 1 to 9.
int32_t layout_for_date_li_classifier(uint32_t date);
// The block at the layout chosen from get_qv_write_time_stamp(); 1, or 0 on a write error.
int write_li_classifier(FILE *file, const li_classifier *classifier);
int write_layout_li_classifier(FILE *file, const li_classifier *classifier, int32_t layout);
// A new classifier (owner and count 0), or null after "Incorrect file type", "Unknown
// version" or a damaged stream (module VXQV.qvkowa.li_classifier.li_classifier).
li_classifier *read_li_classifier(FILE *file);
