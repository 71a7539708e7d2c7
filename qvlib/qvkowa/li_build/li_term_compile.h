// li_term_compile: how every rule compiler turns the tokens of a rule text into letters of
// the builder's trigger alphabet (words, stemming forms, case-insensitive concepts, tags,
// concept names and the dependencies on them, field prefixes, group tokens), and the two
// compilers of one quoted string argument of an operator rule, which the operator grammar's
// actions call: the plain one, and the coreference one when the parse state asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct li_builder;
struct li_builder_engine;
struct li_parse_rule_idata;
struct li_trigger;

// Scratch of the string compilers, one per builder engine (made on first use, released with
// the engine). The rule lists gather what the string arguments of one rule leave for its
// program part; the rule compiler clears them before each rule.
struct li_term_scratch {
    // This string.
    std::vector<std::string> tokens;
    std::vector<std::string> open_names;   // open-group stack: marker name (plain) or opener text (coreference)
    std::vector<uint32_t> open_starts;     // start term of each open group
    uint32_t nb_groups;                    // groups closed in this string
    std::vector<uint32_t> group_entries;   // per group: entry count, then its entries
    std::vector<uint32_t> terms;           // letters of this string's terms
    // The rule.
    std::vector<uint32_t> params;    // per string: number of groups, then per group its count and entries
    std::vector<uint32_t> term_lists;   // per string: number of terms, then their letters
    std::vector<uint32_t> labels;    // label pairs: letter of the label, letter of the group name
    std::vector<uint32_t> markers;   // coreference marker records, in the order their groups closed
};

// The engine's scratch, made on first use; null for a null engine or when memory ran out.
li_term_scratch *get_term_scratch_li_builder_engine(li_builder_engine *engine);
// Empties the rule lists (and this string's lists); 1, 0 for null.
int clear_rule_li_term_scratch(li_term_scratch *scratch);

// Tokens of a text by the classifier builder's splitter (its Unicode tagger when it has one,
// else its tokenizer; blank-separated words when it has neither), blanks left out; their
// number (0 for null arguments).
uint32_t get_tokens_li_term(std::vector<std::string> &out, const char *text, li_builder *builder);

// Letter of one term token. rule_name is the rule's concept or predicate name (or null);
// when it is matched case-insensitively an actual word becomes its lower-cased form with the
// case-insensitive suffix. A concept or predicate name of the builder adds a dependency of
// rule_name on it when add_dependency is set; a ":" tag notes that the tagger is needed.
// LI_BUILDER_NONE (100000000) for null arguments.
uint32_t get_term_letter_li_term(li_builder *builder, li_builder_engine *engine, const char *token,
                                 const char *rule_name, int add_dependency);

// Field id of a field-name list ("a,b"), or LI_BUILDER_NONE for none or null.
uint32_t get_field_id_li_term(li_builder *builder, const char *fields);
// Field prefix of a term-sequence text: "_FIELDS:" at its start sets *field_id from the
// list; without a prefix *field_id is LI_BUILDER_NONE. Either way the builder's default field
// id replaces none. Returns where the terms begin (text itself without a prefix).
const char *get_field_prefix_li_term(const char *text, li_builder *builder, uint32_t *field_id);
// Opens a match: 2, then 50 and the field id unless it is LI_BUILDER_NONE; 1, 0 on failure.
int start_match_li_term(li_trigger *trigger, uint32_t field_id);

// Group tokens. An opener begins with "_" and ends with "{"; its marker name is the text
// between "_" and the first "{" ("c" for "_c{"). A label closer is "}_" and one character
// (one UTF-8 sequence); *label gets that character.
int is_group_opener_li_term(const char *token, std::string *marker);
int is_label_closer_li_term(const char *token, std::string *label);

// Whether a string argument holds coreference markers: "_c{", "_ref{", "_ref[", or a "_"
// followed later by "{" and after that by "}".
int has_coref_markers_li_term(const char *text);

// The two string-argument compilers. fields is the grammar's FIELD text or null. The parse
// state gives the builder's rule name, kind and string counts and is updated; the scratch
// lists of the engine get this string's term list, parameters, labels and marker records
// (without an engine the string is still compiled and its lists are dropped).
// The plain compiler gives 1; an unmatched closer with position recording raises
// "Syntactically incorrect argument close" and is ignored. The coreference compiler gives 1,
// or 0 when a closer finds no open group (the string is compiled no further).
int match_string_to_li_trigger(li_trigger *trigger, const char *text, const char *fields, li_builder *builder,
                               li_builder_engine *engine, li_parse_rule_idata *parse);
int match_coref_string_to_li_trigger(li_trigger *trigger, const char *text, const char *fields, li_builder *builder,
                                     li_builder_engine *engine, li_parse_rule_idata *parse);
