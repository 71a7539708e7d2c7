// li_match_classifier: the first items of a chunk's lattice. Before any trigger automaton is
// walked, the matches of the rule set's classifiers and concept extractors become lattice
// items, and classifier exports become dynamic triggers of the engine's first match result.
// The XML field classifiers (li_xmlparse.h) make their items through the same helpers, with
// the character positions of a field mapped to lattice words.
#pragma once

#include <cstdint>

struct concepts;
struct concepts_context;
struct concepts_result;
struct li;
struct li_classifier;
struct li_classifier_results;
struct li_context;
struct li_engine;
struct ti;

// Rule ids of the items made here (LI_MORPHOLOGY_EXPNASION_RULE, 10, is in li.h).
constexpr uint32_t LI_CLASSIFIER_RULE = 6;
constexpr uint32_t LI_CLASSIFIER_EXPORT_RULE = 7;
constexpr uint32_t LI_REGEX_RULE = 8;
constexpr uint32_t CCS_CONCEPTS_RULE = 11;

// Maps a match's first and last character to the lattice's word span [start, end): 1, or 0
// when either character falls outside the lattice words (the match is then skipped).
// Classifier runs over the whole chunk use token numbers directly and need none.
struct li_field_span_map {
    const uint32_t *positions;   // field character -> XML position
    uint32_t nb_chars;           // characters of the field text
};

// The classifier step over the chunk in the engine's lattice: every classifier of the set
// (main, secondary, extensions) runs over the flattened lattice text; its concept-set and
// entry-set matches become items, exports become dynamic triggers of engine->match_a (its
// re-run flag set). 1; 0 when memory ran out.
int match_li_classifier_li(li_engine *engine, const li *set, const li_context *options);

// The concept step: every concept extractor of the set (its own, then the extensions) runs
// over the lattice text; each concept within the chunk's words becomes an item. 1; 0 when
// memory ran out.
int match_li_concepts_li(li_engine *engine, const li *set, const li_context *options);

// Turns one classifier's results into items. With map null the token numbers of a match are
// lattice words; otherwise its characters go through the field map and the lattice's
// reverse XML map. module/function/error name what an info-id mismatch raises
// (concept-set and entry-set texts given apart); replace_comma 0 keeps "\c" as written
// (concept sets of field runs). 1; 0 when memory ran out.
struct li_info_errors {
    const char *module;
    const char *function;
    const char *concept_error;   // raised for a concept-set mismatch
    const char *entry_error;     // raised for an entry-set mismatch
    int replace_concept_comma;   // 1: "\c" in concept-set info texts becomes ","
};
int add_classifier_items_li(li_engine *engine, const li *set, const li_classifier *classifier,
                            const li_classifier_results *results, const li_field_span_map *map,
                            const li_info_errors *errors);

// Turns one extraction's concepts into items (rule id CCS_CONCEPTS_RULE, origin 1); with map
// null the concepts' word positions are lattice words (a concept past the last word is
// skipped), otherwise their characters go through the map. Priority 10, or the priority
// that context (else the options' concepts context) gives the type when that is at least
// 10. 1; 0 when memory ran out.
int add_concept_items_li(li_engine *engine, const li *set, const li_context *options, const concepts_result *found,
                         const li_field_span_map *map, const concepts *extractor, const concepts_context *context);

// Consumes the next entry of an info text for a concept (or entry) of id: the entry at
// *cursor must start with id and ":", else error is raised (code 0) through module/function
// and the entry is still consumed. The entry's text, "\c" replaced by "," when
// replace_comma, is entered into the lattice's info strings: its id, or TI_NONE when the
// text is empty, absent or mismatched.
uint32_t next_info_id_li(ti *lattice, const char *info, uint32_t *cursor, uint32_t id, int replace_comma,
                         const char *module, const char *function, const char *error);
