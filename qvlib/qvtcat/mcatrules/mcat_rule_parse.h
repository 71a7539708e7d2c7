// The compiling parser of categorisation rules: one rule line ("12:(AND,"a",(NOT,"b"))")
// becomes its rule program (operator cells and term cells, pre-order) and the per-term and
// per-node tables the compiled rule set keeps. The rule-set build calls it once per rule with
// one parse context whose running state (term counter, output offset, term links) spans the
// rules. Errors are reported in the context's message string, never raised.
#pragma once

#include <cstdint>

#include "qvtcat/mcatrules/mcat_opcodes.h"

struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct hash_long;
struct hash_string;
struct lstack;
struct mcat_field_manager;
struct mcat_rule_macros;
struct object_engine;

constexpr int32_t MCAT_NO_CONCEPT = 100000000;      // concept number of a term or rule without one
constexpr int32_t MCAT_NO_OUTPUT = 100000000;       // output offset of a term without output
constexpr float MCAT_NO_WEIGHT = 100000000.0f;      // node weight while none was given
constexpr int32_t MCAT_NO_PARENT = 100000000;       // parent of the outermost node
// Rule numbers index the per-rule tables: a larger one is refused rather than grown to.
constexpr int32_t MCAT_RULE_NUMBER_LIMIT = 10000000;

// Everything one call of parse_rule_mcatrules reads, keeps across rules and fills. The caller
// owns every member; the parser frees nothing.
struct mcat_rule_parse_context {
    // Inputs.
    const char *text;                  // the rule line, NUL-terminated
    const char *default_fields;        // comma-separated default field names, or null ("all")
    mcat_field_manager *fields;        // registers every field name met
    hash_string *default_names;        // scratch: default field names already registered
    mcat_rule_macros *macros;          // (this rule, used rule) for every term in "tmac"
    lstack *node_stack;                // open operators
    object_engine *dl_pool;            // dl_engine: borrowed integer tables
    object_engine *ds_pool;            // ds_engine: borrowed strings

    // Running state across the rules of one set.
    int32_t next_term;                 // the next term number to give
    uint32_t output_offset;            // where the next output string goes in outputs
    hash_long *term_links;             // term number -> link number ("]_U:" marker)

    // Per rule, indexed from 0 for every call.
    dl_tab *cells;                     // the rule program
    dl_tab *term_numbers;              // by term index
    dl_tab *term_fields;               // field number by term index
    d_string *term_texts;              // NUL-terminated term texts, from offset 0
    df_tab *node_weights;              // by node number
    dl_tab *node_weight_kinds;         // by node number (MCAT_WEIGHT_KIND_*); emptied first

    // Across rules, indexed by term number.
    dl_tab *term_concepts;             // first metadata number, or MCAT_NO_CONCEPT
    d_string *report_positions;        // one byte: 1 report the term's position
    d_string *has_outputs;             // one byte: 1 when an output string was given
    dl_tab *output_offsets;            // into outputs, or MCAT_NO_OUTPUT
    d_string *outputs;                 // NUL-terminated output strings, at output_offset

    // Indexed by rule number.
    dl_tab *rule_concepts;             // rule concept number, or MCAT_NO_CONCEPT

    // Translation into the KOWA rule language: filled by the translator's own pass; the
    // parser here leaves them as they are.
    d_string *kowa_output;             // null: normal mode
    d_string *warnings;
    d_strings *no_break_definitions;

    // Results of the call.
    d_string *message;                 // the error message, or emptied on success
    int32_t rule_number;
    uint32_t nb_cells;
    uint32_t nb_terms;
    uint32_t nb_nodes;                 // 0 when no weight bracket was seen
    uint32_t only_or;                  // 1 when no operator other than OR occurs
    uint32_t error_offset;             // characters consumed where the error was found
};

// Life cycle of a context with every table, string, pool and stack of its own (a null
// field manager and macro record: the caller sets those). Null when memory ran out.
mcat_rule_parse_context *init_mcat_rule_parse_context();
void free_mcat_rule_parse_context(mcat_rule_parse_context *context);

// Parses context->text. 1 on success, 0 on failure with context->message and
// context->error_offset set; the tables written before the error stay written.
int parse_rule_mcatrules(mcat_rule_parse_context *context);

// The operator named at text (after its "("), tried longest first: its code and the
// length of its name (the "_" of a numbered operator included); 0 when none is named.
uint32_t get_operator_mcatrules(const char *text, uint32_t *name_length);

// The length of the field name at text (just after its "_"), up to the ":", ">" or "<" that
// ends it. fault: 0, 1 an attribute "=" without its opening quote, 2 without the closing one.
uint32_t scan_field_name_mcatrules(const char *text, int *fault);

// A rule's decimal number (an operator's distance, a count) as the parser reads it: leading
// blanks and a sign allowed, kept inside 32 bits.
int32_t read_number_mcatrules(const char *text);
