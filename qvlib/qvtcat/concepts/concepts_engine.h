// A thread's extraction scratch (concepts_engine) and what one extraction leaves
// (concepts_result): the pattern matches, the rule matches of the categorisers with their
// arguments, the selected concepts, relevancies, conditional information strings, mapped
// positions and the original terms of synonym matches.
#pragma once

#include <cstdint>

struct concepts;
struct d_string;
struct d_strings;
struct dd_string;
struct df_tab;
struct dl_tab;
struct dl2_tab;
struct doc_xml;
struct dt_engine;
struct hash_string;
struct hntagger_engine;
struct hntagger_result;
struct htagger_result;
struct pheap;
struct tx_engine;
struct tx_input;
struct tx_result;

constexpr uint32_t CONCEPTS_NONE = 100000000;   // an unknown position, no match, no entry

// Per thread, never shared between concurrent calls. pool lends every scratch table,
// string and hash of this subsystem's operations; they go back before each call returns.
struct concepts_engine {
    uint32_t ref_count;
    int32_t owner;
    hntagger_engine *tagger_engine;   // one use held
    struct tx_engine *tx_engine;
    dt_engine *pool;
    dd_string *names_table;           // top-tag names during result processing
    unsigned char *control_chars;
    doc_xml *xml_document;
    dl_tab *zone_positions;           // per zone number: (start, end) in the current document
    pheap *heap;                      // lent to the relevancy heap sorts
    struct tx_input *tx_input;              // made on first use
    int32_t conditional_matching;     // 1 while the conditional matcher runs
    // The categorisers' result, options and scratch of an extraction, made on first use and
    // kept, so that warm extractions over categorisers allocate nothing for them.
    struct mcatobj_result *categoriser_result;
    struct mcatobj_context *categoriser_options;
    struct mcatobj_engine *categoriser_engine;
};

// Match number m below nb_pattern_matches is tx_result's match m; above, rule match
// m - nb_pattern_matches. "pairs": two entries (start, end) per item, both inclusive.
struct concepts_result {
    uint32_t ref_count;
    int32_t owner;
    hntagger_result *tagger_result;   // tagger mode: the concepts are its noun phrases
    struct htagger_result *htagger_result;  // view of tagger_result
    struct tx_result *tx_result;
    uint32_t nb_concepts;
    uint32_t nb_pattern_matches;
    dl_tab *concept_matches;          // concept index to match number
    int32_t ordered_by_relevancy;
    hash_string *match_frequencies;
    uint32_t nb_rule_matches;
    dl_tab *rule_match_concepts;      // rule match to concept id
    dl_tab *rule_match_nb_args;
    dl_tab *rule_match_lengths;
    dl2_tab *rule_match_args;         // (rule match, argument number) to argument index
    uint32_t nb_args;
    dl_tab *arg_word_positions;       // pairs per argument index
    dl_tab *arg_positions;
    dl_tab *rule_match_word_positions;   // pairs per rule match
    dl_tab *rule_match_positions;
    dl_tab *arg_info_offsets;         // argument index to offset in arg_infos, or CONCEPTS_NONE
    uint32_t arg_infos_size;
    d_string *arg_infos;
    dl_tab *arg_concepts;             // argument index to concept id
    int32_t positions_mapped;
    dl_tab *mapped_positions;         // pairs per concept index
    uint32_t nb_omitted;
    dl_tab *omitted_matches;          // omitted index to match number
    dl_tab *mapped_omitted_positions;
    dl_tab *omitted_overlaps;         // omitted index to the concept index it overlapped
    df_tab *relevancies;              // match number to relevancy
    dl_tab *above_cutoff;             // match number to 1 at or above its cut-off
    uint32_t has_infos;
    dl_tab *info_indexes;             // match number to index in infos, or CONCEPTS_NONE
    d_strings *infos;
    d_string *synonym_expansions;
    d_strings *original_terms;        // match number to original term
};

// Life cycle: null when no memory. rm_ does nothing unless owner matches; below two uses
// frees, else drops one. A result made for a tagger-mode extractor holds tagger results.
concepts_engine *init_concepts_engine();
void rm_concepts_engine(concepts_engine *engine, int32_t owner);
concepts_result *init_concepts_result(const concepts *extractor);
void rm_concepts_result(concepts_result *result, int32_t owner);

// The match number of concept i, or CONCEPTS_NONE when i is out of range.
uint32_t concept_match_concepts_result(const concepts_result *result, uint32_t i);
