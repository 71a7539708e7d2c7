// li_builder: everything a rule project declares before it is compiled. The configuration
// and rule-file readers fill it, the rule compiler stores its triggers in it, and assembly
// copies its tables into a compiled or an extended rule set; an extended rule set can also
// be poured back into one. Per-entry tables of one kind grow together and are indexed by the
// entry index. One thread builds with a builder; it is never shared.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct alph_o;
struct clmatcher;
struct concepts;
struct d_string;
struct eli;
struct hash_long;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_mem_engine;
struct li_builder_dependancies;
struct li_builder_engine;
struct li_classifier;
struct li_classifier_builder;
struct li_trigger;
struct tokenizer_o;

constexpr uint32_t LI_BUILDER_NONE = 100000000;   // no id, no field, end of a full path
constexpr uint32_t LI_BUILDER_NB_RULEIDS = 12;    // built-in rule ids 0 .. 11

// Symbol kinds.
enum li_builder_symbol_kind : uint32_t {
    LI_SYMBOL_CONCEPT = 1,
    LI_SYMBOL_CONTEXTUAL = 2,
    LI_SYMBOL_PREDICATE = 3,
    LI_SYMBOL_NO_BREAK = 4,
    LI_SYMBOL_INTERNAL = 5,   // a NOT-group literal or a template instance
};

// Entry types of add_concept_li_builder, and the entry kinds stored for them.
enum li_builder_concept_type : uint32_t {
    LI_CONCEPT_DEFINITION = 0,   // CONCEPT:
    LI_CONCEPT_CONTEXTUAL = 1,   // C_CONCEPT
    LI_CONCEPT_RULE = 2,         // CONCEPT_RULE
    LI_CONCEPT_REMOVE = 3,       // REMOVE_ITEM
};
constexpr uint8_t LI_ENTRY_DEFINITION = 0, LI_ENTRY_RULE = 1, LI_ENTRY_REMOVE = 3;

// The dependency graph belongs to the dependency module, which makes it on first use and
// leaves here how to clear and release it; the builder never names that module.
struct li_builder_dependancies_ops {
    void (*clear)(li_builder_dependancies *graph);
    void (*rm)(li_builder_dependancies *graph, uint32_t owner);
};

struct li_builder {
    int32_t owner;    // owner tag, 0 at creation
    uint32_t count;   // use count, 0 at creation
    concepts *concepts_object;   // the configuration's concept extractor, one use; or null

    // Symbols: ids 0 .. nb_symbols - 1; the four tables below have nb_symbols entries.
    uint32_t nb_symbols;
    std::vector<uint32_t> symbol_letters;                  // id -> letter in the trigger alphabet
    std::unordered_map<std::string, uint32_t> symbol_ids;  // name -> id
    std::vector<std::string> symbol_names;                 // id -> name
    std::vector<uint32_t> symbol_kinds;                    // li_builder_symbol_kind
    std::vector<uint32_t> symbol_levels;                   // written by the level computation
    std::vector<uint32_t> symbol_exports;                  // 1: declared with export=text

    // Predicate entries (PREDICATE_RULE, SEQUENCE and their _UNIQ forms).
    uint32_t nb_predicates;
    std::vector<std::string> predicate_names;
    std::vector<std::string> predicate_texts;   // after the arguments and any priority prefix
    std::vector<uint32_t> predicate_nb_args;
    std::vector<std::vector<std::string>> predicate_args;
    std::string predicate_rule_flags;     // byte per entry: 1 predicate rule, 0 sequence
    std::string predicate_unique_flags;   // byte per entry: 1 for the _UNIQ forms
    std::vector<int32_t> predicate_priorities;
    std::vector<uint32_t> predicate_rule_ids;   // only at debug level 1 or 2

    // Rule-script programs (PLIO_EXEC).
    uint32_t nb_programs;
    std::vector<std::string> program_names;
    std::vector<std::string> program_paths;
    std::unordered_map<std::string, uint32_t> program_index;   // name -> entry

    // Concept entries (CONCEPT:, C_CONCEPT, CONCEPT_RULE, REMOVE_ITEM).
    uint32_t nb_concepts;
    std::vector<std::string> concept_names;
    std::vector<std::string> concept_definitions;   // entry kind 0 only, else empty
    std::string concept_contextual;                 // byte per entry: 1 for C_CONCEPT
    std::string concept_entry_kinds;                // byte per entry: LI_ENTRY_*
    std::vector<std::string> concept_rule_texts;    // entry kinds 1 and 3, else empty
    std::vector<int32_t> concept_priorities;
    std::string concept_coref;                      // byte per entry: 1 when "_ref{" or "_ref[" occurs
    std::vector<uint32_t> concept_rule_ids;         // only at debug level 1 or 2

    // NO_BREAK groups, named "no_break_%d".
    uint32_t nb_no_breaks;
    std::vector<std::string> no_break_names;
    std::vector<std::string> no_break_texts;

    // Trigger alphabet: letter 0 "", letters 1 .. 67 the operation codes, symbols from 68.
    // One use held; shared with the classifier builder and later the compiled rule set.
    alph_o *alphabet;

    // Trigger store, filled and ordered by the trigger-store module.
    uint32_t nb_triggers;
    std::vector<uint32_t> trigger_starts;   // trigger -> first element in trigger_stream
    std::vector<int32_t> trigger_stream;    // every trigger's elements, each ended by 100000001
    std::vector<uint32_t> trigger_order;    // position -> trigger, in sorted order once sorted
    std::vector<uint32_t> trigger_symbols;  // trigger -> symbol id it produces
    std::vector<uint32_t> trigger_levels;   // trigger -> level (100000000 for no level)
    std::string trigger_types;              // byte per trigger: 0 plain, 1 REMOVE_ITEM, 2 UNLESS
    int32_t nb_type1_triggers;
    int32_t nb_type2_triggers;
    int32_t next_stream_position;           // length of trigger_stream

    uint32_t nb_levels;        // written by the level computation
    uint32_t nb_sub_triggers;  // numbered sub-triggers handed out by the rule compiler
    li_builder_dependancies *dependencies;   // null until the dependency module makes it
    const li_builder_dependancies_ops *dependencies_ops;   // set with dependencies

    // Trigger iteration state.
    uint32_t iteration_level;
    int32_t late_mode;
    int32_t second_pass_mode;

    // ENABLE lines: letter -> 1. Starts with a use count of 1: the compiled set shares it.
    hash_long *enabled;
    uint32_t nb_enabled;

    li_classifier_builder *classifier;   // CLASSIFIER/REGEX entries and the text resources

    // EXPORT_TOKEN_TYPE entries.
    std::vector<uint32_t> export_token_letters;
    std::vector<uint32_t> export_token_types;
    uint32_t nb_export_tokens;

    uint32_t own_sentence_tokenizer;   // 1 once a sentence tokenizer was configured

    // Morphological expansion (tlp:, tags_to_expand:), one use each.
    language_pkg *tlp;
    language_pkg_context *tlp_context;
    language_pkg_mem_engine *tlp_memory;
    std::map<uint32_t, uint32_t> stemming_map;   // stemming concept letter -> letter of "word@TAG"

    // Fields: name -> id; names NUL-terminated one after another.
    uint32_t nb_fields;
    std::unordered_map<std::string, uint32_t> field_ids;
    std::string field_names;
    std::vector<uint32_t> field_offsets;
    uint32_t field_names_length;
    uint32_t default_fields_id;   // LI_BUILDER_NONE when none
    uint32_t ignore_fields_id;    // LI_BUILDER_NONE when none

    // Classifier lines given per field, kept in memory by field id (nothing is written next
    // to the rule file); assembly turns each field's lines into a classifier.
    std::vector<std::vector<std::string>> field_classifier_lines;

    // Classifiers built per field, one use each, and the field id of each.
    std::vector<li_classifier *> field_classifiers;
    std::vector<uint32_t> field_classifier_ids;
    uint32_t nb_field_classifiers;

    // Each distinct "name(arg, ...)" predicate text, NUL-terminated one after another.
    uint32_t nb_predicate_texts;
    std::string predicate_text_buffer;
    std::vector<uint32_t> predicate_text_offsets;
    uint32_t predicate_text_length;
    std::unordered_map<std::string, uint32_t> predicate_text_index;

    // FULLPATH entries: letters of every path, each ended by LI_BUILDER_NONE.
    uint32_t fullpath_chain_length;
    uint32_t nb_fullpaths;
    std::vector<uint32_t> fullpath_chain;
    std::vector<uint32_t> fullpath_starts;
    std::unordered_map<uint32_t, uint32_t> fullpath_index;   // concept letter -> entry

    // Quoted literals of NOT groups, named "notjpr%d".
    std::vector<std::string> not_literal_texts;
    std::vector<std::string> not_literal_names;
    uint32_t nb_not_literals;

    uint32_t debug_level;   // 0 off, 1 "debug" or "debug=shallow", 2 "debug=deep"

    // Rule ids: 0 .. 11 built in, then rule texts.
    std::vector<std::string> rule_texts;
    uint32_t nb_rule_texts;

    uint32_t extension_mode;   // 1 while building an extended rule set

    // Extended rule sets poured in, one use each.
    std::vector<eli *> extended;
    uint32_t nb_extended;

    // Dependency pairs (from, to) recorded in extension mode.
    std::vector<uint32_t> dependency_pairs;
    uint32_t nb_pair_elements;

    std::string scratch;

    // Deduplicated default_fields and ignore_fields names, first-seen order.
    std::vector<std::string> default_fields;
    uint32_t nb_default_fields;
    std::vector<std::string> ignore_fields;
    uint32_t nb_ignore_fields;

    // Templates: name -> index; parameters NUL-terminated in declaration order.
    std::unordered_map<std::string, uint32_t> template_index;
    uint32_t nb_templates;
    std::vector<uint32_t> template_first_param;   // offset into template_params
    std::vector<uint32_t> template_nb_params;
    std::string template_params;
    uint32_t template_params_length;

    clmatcher *synonyms;   // synonym_list:, one use; or null

    // Activations: template name -> entry; each entry "INSTANCE:ARGS;" once per ACTIVATE line.
    std::unordered_map<std::string, uint32_t> activation_index;
    std::vector<std::string> activations;
    uint32_t nb_activations;

    // Template instances: letter of the instance concept -> letter of its instance name.
    std::map<uint32_t, uint32_t> instance_map;
    uint32_t nb_instance_map;
    uint32_t instance_counter;   // numbers instances across the build, from 1

    void (*message)(const char *text);   // when set, checks report here instead of raising
};

// Life cycle. init_ gives null only when memory ran out. rm_ does nothing unless owner
// matches; at a use count of 2 or more it lowers the count, else releases every resource
// and the record. Null passes. clear_ resets the entry counters for reuse and keeps the
// symbols, alphabet, rule scripts, predicate texts, templates and resources; 1.
li_builder *init_li_builder();
void rm_li_builder(li_builder *builder, int32_t owner);
int clear_li_builder(li_builder *builder);

// Extended rule sets poured in, taking one use; 1, or 0 for a null argument.
int add_included_eli_li_builder(li_builder *builder, eli *set);
uint32_t get_nb_included_eli_li_builder(const li_builder *builder);          // 0 for null
eli *get_included_eli_li_builder(const li_builder *builder, uint32_t i);     // borrowed; null out of range
// Sums over the extended rule sets of their classifiers, concept extractors, field classifiers.
uint32_t get_nb_eli_li_classifiers_li_builder(const li_builder *builder);
uint32_t get_nb_eli_li_concepts_li_builder(const li_builder *builder);
uint32_t get_nb_eli_li_classifier_fields_li_builder(const li_builder *builder);

// Symbols. register_ gives the id (a new one of that kind, or the existing one unchanged).
uint32_t register_symbol_li_builder(li_builder *builder, const char *name, uint32_t kind);
uint32_t get_symbol_id_li_builder(const li_builder *builder, const char *name);   // or LI_BUILDER_NONE
int is_symbol_li_builder(const li_builder *builder, const char *name);
int is_contextual_li_builder(const li_builder *builder, uint32_t id);   // kind 2 or 3
int do_export_concept_li_builder(const li_builder *builder, const char *name);
uint32_t get_letter_li_builder(li_builder *builder, const char *name);   // added when new

// Entries. Texts are copied; empty or null texts record nothing. Each gives 1.
int add_concept_li_builder(li_builder *builder, const char *name, const char *text, const char *options, uint32_t type);
int add_predicate_sequence_li_builder(li_builder *builder, const char *name, uint32_t nb_args,
                                      const char *const *args, const char *text, int rule_flag, int unique_flag);
uint32_t get_ruleid_li_builder(li_builder *builder, const char *text);   // 0 for null
int initialize_ruleids_builder(li_builder *builder);
const char *li_ruleid_to_string(uint32_t id);   // null above 11
int add_no_break_li_builder(li_builder *builder, const char *text);
int add_plio_exec_li_builder(li_builder *builder, const char *name, const char *path);

// Settings forwarded to the classifier builder or recorded here. The set_ functions of an
// object take one use of it and release the one they replace; a null object is not
// installed (0).
int set_priority_val_li_builder(li_builder *builder, const char *name, int32_t value);
int32_t get_priority_val_li_builder(const li_builder *builder, const char *name);
int set_concept_enable_output_li_builder(li_builder *builder, const char *name, int32_t value);
int set_tagger_needed_li_builder(li_builder *builder, const char *token);
int set_export_token_type_li_builder(li_builder *builder, const char *name, uint32_t type);
int set_para_flag_li_builder(li_builder *builder, int32_t flag);
int set_tlp_li_builder(li_builder *builder, language_pkg *tlp);
int set_synonym_list_li_builder(li_builder *builder, clmatcher *synonyms);
int set_concepts_li_builder(li_builder *builder, concepts *object);
int set_alph_o_li_builder(li_builder *builder, alph_o *alphabet);
tokenizer_o *get_tkzo_li_builder(const li_builder *builder);
void tolower_match_string_li_builder(d_string *out, const char *text, const li_builder *builder);
int is_cis_concept_match_li_builder(const li_builder *builder, const char *name);
int set_cis_match_concept_li_builder(li_builder *builder, const char *name);

// Terms of rules.
int is_actual_word_token_li_builder(const li_builder *builder, const char *token);
int is_stemming_word_li_builder(d_string *word, d_string *tag, const char *token, const li_builder *builder);
int update_stemming_entry_li_builder(d_string *concept_name, const char *word, const char *tag, int insensitive,
                                     li_builder *builder, li_builder_engine *engine);
uint32_t get_new_concept_li_builder(d_string *name, const char *word, int insensitive, char tag, li_builder *builder);

// Fields. add_field_names_ gives 1 for a new name (id set), 0 for a known one or null.
int add_field_names_to_li_builder(li_builder *builder, const char *name, uint32_t *id);
int add_field_based_classfiers_li_builder(li_builder *builder, const char *rule_path, const char *field,
                                          const char *line, li_builder_engine *engine);
uint32_t get_nb_field_classifier_lines_li_builder(const li_builder *builder, uint32_t field_id);
const char *get_field_classifier_line_li_builder(const li_builder *builder, uint32_t field_id, uint32_t i);
int add_field_name_default_fields_li_builder(li_builder *builder, const char *text);
int add_field_name_ignore_fields_li_builder(li_builder *builder, const char *text);
int get_default_field_name_li_builder(d_string *out, const li_builder *builder);
int get_ignore_field_name_li_builder(d_string *out, const li_builder *builder);

// Full paths "NAME:A/B/C"; 0 for a text without ":".
int add_fullpath_li_builder(li_builder *builder, const char *text);
int add_fullpath_labels_li_builder(li_builder *builder, const uint32_t *letters, uint32_t letter);

// NOT groups of a rule line rewritten into out, each literal recorded; 1.
int parse_for_not_op_line_li_builder(li_builder *builder, d_string *out, const char *line, li_builder_engine *engine);

// Templates "NAME:{P1,P2}" and activations "INSTANCE:TEMPLATE{ARGS}"; 1 when recorded.
int add_concept_template_li_builder(li_builder *builder, const char *text);
int add_activate_template_li_builder(li_builder *builder, const char *text, li_builder_engine *engine);
