// Categoriser configuration lines "id:name:body": their normalisation and parsing, the
// optional language expansion pass that rewrites a line first, and the combination of one
// category's lines into one rule of the rule language. The categoriser build drives these
// line by line and category by category; nothing here reads files or keeps state between
// calls beyond the caller's records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct case_mapping;
struct d_string;
struct dd_string;
struct dl_tab;
struct dp_tab;
struct dt_engine;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_mem_engine;
struct mcat_concept_info;
struct uni_punc_mapping;

// The marker that makes a category a threshold category; it stays in the rule text.
constexpr char MCATOBJ_THRESHOLD_MARKER[] = "(OR,\"zqxTHRESHOLDzqx\")";
// How a category name writes ':'.
constexpr char MCATOBJ_COLON_CODE[] = "__QV_COLON__";

// A category name as the files write it, with every MCATOBJ_COLON_CODE turned back into ':'.
std::string decode_name_mcatobj(std::string_view written);

// One parsed line. Every flag is cleared at the start of each parse; the strings are reused.
struct parse_mcatobj_result {
    int32_t is_boolean;          // the body is a rule expression
    d_string *boolean_rule;      // its rule text, anchors and concept numbers written in
    int32_t is_negative;         // the body began with "-"
    int32_t is_min;              // a MIN line
    d_string *min_count;         // its count text
    int32_t is_near;             // a NEAR line (refused, see parse_mcatobj_line)
    d_string *near_distance;     // its distance text
    int32_t category_id;         // the id part's value, 0 for an empty id
    d_string *category_name;     // the name, "__QV_COLON__" decoded to ':'
    int32_t has_threshold;       // the line carried MCATOBJ_THRESHOLD_MARKER
    int32_t nb_terms;            // terms of a term-list body
    d_string *terms;             // the terms as written (field prefix, quotes), each NUL-ended
};

// The lines collected for one category.
struct lineset_mcatobj {
    int32_t is_boolean;             // a Boolean line was added
    d_string *boolean_rule;         // the last Boolean line's rule
    uint32_t nb_negative_terms;
    uint32_t negative_length;       // bytes used in negative_terms
    d_string *negative_terms;       // each NUL-ended
    uint32_t nb_plain_lines;
    uint32_t nb_min_lines;
    d_string *min_terms;            // the terms of every MIN line in line order, each NUL-ended
    dd_string *min_counts;          // count text by MIN line
    dl_tab *min_term_counts;        // terms by MIN line
    uint32_t nb_near_lines;         // NEAR lines are refused: these stay empty
    d_string *near_terms;
    dd_string *near_distances;
    dl_tab *near_term_counts;
    dl_tab *plain_term_counts;      // terms by plain line
    dp_tab *plain_terms;            // d_string by plain line, its terms NUL-ended; kept across clears
};

// Life cycle. Constructors give null only when memory ran out; free_ passes null.
parse_mcatobj_result *init_parse_mcatobj_result();
void free_parse_mcatobj_result(parse_mcatobj_result *result);
lineset_mcatobj *init_lineset_mcatobj();
void clear_lineset_mcatobj(lineset_mcatobj *lineset);   // counts, Boolean flag, MIN lines
void free_lineset_mcatobj(lineset_mcatobj *lineset);

// Normalises line in place (terms of a rule expression case-folded and punctuation-mapped)
// and parses it into result. 1 for a category line; 0 for any other line, which is passed
// over without a message, and for a NEAR line, which is refused with the error
// "NEAR lines are not supported: <line>\n" (code 0). id_scratch and name_scratch are the
// caller's scratch strings; cases, concepts and punctuation may be null. Concept labels of
// a rule expression are registered in concepts and replaced by their numbers
// (MCAT_NO_CONCEPT without a registry).
int parse_mcatobj_line(parse_mcatobj_result *result, d_string *line, d_string *id_scratch, const case_mapping *cases,
                       mcat_concept_info *concepts, d_string *name_scratch, const uni_punc_mapping *punctuation);

// Adds a parsed category line to the lineset by its kind. 1, or 0 when memory ran out or
// for a NEAR line (refused with the error above, naming the category).
int add_lineset_mcatobj(lineset_mcatobj *lineset, const parse_mcatobj_result *result);

// The category's rule into rule (from position 0). 1, or 0 when the lines yield no rule (or
// memory ran out). *macro_flag is 1 when the rule is a Boolean line's holding `_tmac:"@`.
int combine_lineset_mcatobj(d_string *rule, const lineset_mcatobj *lineset, int *macro_flag);

// Language expansion pass: line rewritten into out (from position 0) with its field terms
// expanded: field anchors for "^" and "$", the morphological forms of a word marked "@"
// (with "@N"/"@V" restricting them to nouns or verbs), a whole-field match for
// `_field="value"`. Lines with fewer than two ':' are copied. pool may be null. 1, or 0
// when memory ran out.
int expand_macros_mcatobj(d_string *out, const char *line, const language_pkg *pkg, language_pkg_context *context,
                          language_pkg_mem_engine *engine, dt_engine *pool);
// One field term at text (its "_"): its field part into field, what follows into rest (":1",
// ':' and the quoted text, the comparison, or the whole-field form of `_field="value"`).
// Sets *boundaries and *stemming when the quoted text asks for them. The characters read,
// 0 when text holds no field term (field and rest then undefined).
uint64_t read_field_string_mcatobj(d_string *field, d_string *rest, const char *text, int *boundaries,
                                   int *stemming);
// The anchors of a quoted term text (with its quotes) into out: "^" after the opening quote
// becomes BC BD 20, "$" before "_" or the closing quote becomes 20 BD BC. 1, or 0 on memory.
int expand_boundaries_mcatobj(d_string *out, const char *quoted, uint64_t length);
// The term field ':' quoted into out, replaced by "(OR,...)" over the forms of its "@"
// word when it has two or more. 1, or 0 when memory ran out.
int expand_stemming_mcatobj(d_string *out, const char *field, uint64_t field_length, const char *quoted,
                            uint64_t quoted_length, const language_pkg *pkg, language_pkg_context *context,
                            language_pkg_mem_engine *engine, d_string *forms);
