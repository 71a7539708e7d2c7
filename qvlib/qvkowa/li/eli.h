// eli: an extended rule set, a compiled rule project kept in builder form so that other
// projects can be built on top of it. Beside the builder's trigger store, symbols,
// dependencies and tables it carries the project's compiled classifiers, concept extractors,
// field classifiers and rule-script programs. The first set poured into a fresh builder is
// taken as it is; every further one is merged with its names translated into the builder's
// alphabet. Its file (type 6965923) is read and written by eli_file.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct alph_o;
struct concepts;
struct li_builder;
struct li_builder_engine;
struct li_classifier;
struct pli_prog;
struct tokenizer_o;
struct d_string;

constexpr uint32_t ELI_NONE = 100000000;

struct eli {
    int32_t owner;   // owner tag, 0 at creation
    uint32_t count;  // use count, 0 at creation
    alph_o *alphabet;   // concept, predicate and label names; one use, or null
    uint32_t own_sentence_tokenizer;

    std::vector<li_classifier *> classifiers;   // one use each
    tokenizer_o *tokenizer;                     // one use, or null
    std::vector<concepts *> extractors;         // one use each

    // Field classifiers and the field id of each; one use each.
    std::vector<li_classifier *> field_classifiers;
    std::vector<uint32_t> field_classifier_ids;

    // Rule-script programs: names, name -> index, programs (one use each).
    std::vector<std::string> program_names;
    std::unordered_map<std::string, uint32_t> program_index;
    std::vector<pli_prog *> programs;

    // Trigger store, as the builder keeps it.
    uint32_t nb_triggers;
    std::vector<uint32_t> trigger_starts;
    std::vector<int32_t> trigger_stream;
    std::vector<uint32_t> trigger_order;
    std::vector<uint32_t> trigger_symbols;
    std::vector<uint32_t> trigger_levels;
    std::string trigger_types;
    int32_t nb_type1_triggers;
    int32_t nb_type2_triggers;
    int32_t next_stream_position;

    std::vector<uint32_t> dependency_pairs;   // (from, to) symbol ids, pairwise

    // Symbols: id -> letter in the alphabet, name -> id.
    std::vector<uint32_t> symbol_letters;
    std::unordered_map<std::string, uint32_t> symbol_ids;

    std::vector<uint32_t> enabled;   // letters of the enabled output concepts

    std::vector<uint32_t> export_token_letters;   // exported token types, pairwise with ...
    std::vector<uint32_t> export_token_types;     // ... their codes

    bool has_stemming;                      // the stemming-expansion table is present
    std::map<uint32_t, uint32_t> stemming;  // its concept letters and their infos

    // Field names NUL-terminated one after another; entry indexes ELI_NONE when absent.
    std::string field_names;
    std::vector<uint32_t> field_offsets;
    uint32_t default_fields_id;
    uint32_t ignore_fields_id;

    std::vector<uint32_t> concept_ids;   // alphabet ids of the concepts

    std::string predicate_names;            // NUL-terminated one after another
    std::vector<uint32_t> predicate_offsets;

    // Full-path chains: letters of every path, each ended by ELI_NONE; concept letter -> entry.
    std::vector<uint32_t> fullpath_chain;
    std::vector<uint32_t> fullpath_starts;
    std::unordered_map<uint32_t, uint32_t> fullpath_index;

    uint32_t debug_mode;
    std::vector<std::string> rule_texts;

    // Concept templates: name -> index; parameter names NUL-terminated in order.
    std::unordered_map<std::string, uint32_t> template_index;
    std::vector<uint32_t> template_first_param;
    std::vector<uint32_t> template_nb_params;
    std::string template_params;
};

// Life cycle. init_ gives an empty record, both field entry indexes ELI_NONE. rm_ does
// nothing unless owner matches; at a use count of 2 or more it lowers the count, else
// releases every sub-object and the record. Null passes.
eli *init_eli();
void rm_eli(eli *set, int32_t owner);

// Appends a classifier, taking one use; 1, or 0 for a null argument.
int add_classifier_eli(eli *set, li_classifier *classifier);
uint32_t get_nb_classifiers_eli(const eli *set);                   // 0 for null
li_classifier *get_classifier_eli(const eli *set, uint32_t i);    // borrowed; null out of range

uint32_t get_nb_concepts_eli(const eli *set);     // 0 for null
uint32_t get_nb_predicates_eli(const eli *set);   // 0 for null
// The name of the i-th concept into out; out's text, null for a null argument or out of range.
const char *get_ith_concept_name_eli(d_string *out, uint32_t i, const eli *set);
// The i-th predicate name (copied into out when given); null out of range.
const char *get_ith_predicate_name_eli(d_string *out, uint32_t i, const eli *set);

// Pour a record into a builder: populate_ for the first set into a fresh builder (taken as
// it is), update_ for every further one (ids translated by name). 1, or 0 for a null
// argument; a trigger naming an unknown field raises.
int populate_li_builder_from_eli(li_builder *builder, const eli *set, li_builder_engine *engine);
int update_li_builder_with_eli(li_builder *builder, const eli *set, li_builder_engine *engine);
