// li_classifier_builder: gathers the CLASSIFIER and REGEX entries of a rule project (and
// of each field-classifier file), the concepts they name and the resources that tokenize
// them, then compiles them into a li_classifier. One thread fills and compiles a builder;
// it is cleared before the next file is read into it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct alph_o;
struct case_mapping;
struct case_semantic;
struct d_string;
struct d_strings;
struct dt_engine;
struct fso;
struct htagger;
struct li_builder;
struct li_classifier;
struct sentence_tkzo;
struct tokenizer_o;
struct u_htagger;
struct u_htagger_engine;
struct u_htagger_result;

constexpr uint32_t LI_CLASSIFIER_BUILDER_NONE = 100000000;   // no concept, no kinds, end of an entry's exports
constexpr int32_t LI_CLASSIFIER_OLD_LAYOUT_BEFORE = 20090303;

// One of the four phrase sets or one of the two regex sets: parallel texts, info texts, values.
struct li_classifier_pattern_set {
    std::vector<std::string> patterns;   // '/t1/.../tn/' or a regex text
    std::vector<std::string> infos;      // "<number>:<info>"
    std::vector<int32_t> values;         // concept id (plain sets) or entry number
};

struct li_classifier_builder_engine {
    int32_t owner;
    uint32_t count;
    dt_engine *pool;   // scratch containers
    u_htagger_result *u_result;   // made on first use
    u_htagger_engine *u_engine;
};

struct li_classifier_builder {
    int32_t owner;
    uint32_t count;
    // Resources, each holding one use.
    tokenizer_o *tokenizer;
    sentence_tkzo *sentence_tokenizer;
    htagger *tagger;
    u_htagger *u_tagger;
    sentence_tkzo *paragraph_tokenizer;
    case_semantic *semantic;
    case_mapping *mapping;
    alph_o *labels;   // the rule-set builder's label alphabet, or null
    li_classifier_builder_engine *scratch;
    // Which resources the compiled classifier carries.
    int32_t flag_paragraph, flag_tagger, flag_tokenizer, flag_sentence, flag_case_semantic, flag_case_mapping;
    // Concepts: the id is the position of first appearance.
    std::vector<std::string> concept_names;
    std::map<std::string, uint32_t> concept_ids;
    std::vector<uint32_t> concept_labels;                 // distinct labels, in order of first appearance
    std::map<uint32_t, uint32_t> concept_label_positions;
    std::map<uint32_t, int32_t> cis_labels;               // labels of case-insensitive concepts
    std::string cis_suffix;
    std::map<std::string, int32_t> priorities_by_name;
    std::map<uint32_t, int32_t> priorities_by_label;      // filled at compilation
    // Phrase sets: plain, export, case-insensitive plain, case-insensitive export.
    li_classifier_pattern_set plain, exports, cis_plain, cis_exports;
    // Regex sets: case-sensitive and case-insensitive.
    li_classifier_pattern_set regex, cis_regex;
    // Entries, by entry number.
    std::vector<int32_t> entry_concepts, entry_export_counts, entry_export_starts, entry_kind_starts;
    std::vector<std::string> entry_regex_infos;   // per entry: its regex's info text, or empty
    std::vector<uint32_t> export_list;
    std::string token_text;   // each token NUL-ended
    std::string kinds;        // '0' export, '1' coreference, per export item of a CLASSIFIER entry
    // Compilation: concept sets (interned), entry sets (never shared), regex info.
    std::map<std::vector<int32_t>, uint32_t> concept_set_ids;
    std::vector<std::vector<int32_t>> concept_sets;
    std::vector<std::vector<int32_t>> entry_sets;
    std::string regex_info;
    std::vector<uint32_t> regex_info_starts;   // by entry-set number; QV_NONE where none
    int32_t mode;   // 0 case-sensitive sets, 1 case-insensitive plain, 2 case-insensitive export
};

// Life cycle. rm_ does nothing unless owner matches; below 2 uses it releases every resource
// and the record, else lowers the count. clear_ empties concepts, entries, sets and
// priorities and keeps resources, flags, labels, the case-insensitive labels and the suffix.
li_classifier_builder *init_li_classifier_builder();
void rm_li_classifier_builder(li_classifier_builder *b, int32_t owner);
void clear_li_classifier_builder(li_classifier_builder *b);
li_classifier_builder_engine *init_li_classifier_builder_engine();
void rm_li_classifier_builder_engine(li_classifier_builder_engine *e, int32_t owner);
void clear_li_classifier_builder_engine(li_classifier_builder_engine *e);

// Resources: each stores the resource with one use taken (nothing set before is released); 1.
int set_tkzo_li_classifier_builder(li_classifier_builder *b, tokenizer_o *tokenizer);
int set_sentence_stkzo_li_classifier_builder(li_classifier_builder *b, sentence_tkzo *tokenizer);
int set_tagger_li_classifier_builder(li_classifier_builder *b, htagger *tagger);
int set_uhtagger_li_classifier_builder(li_classifier_builder *b, u_htagger *tagger);
int set_case_semantic_li_classifier_builder(li_classifier_builder *b, case_semantic *semantic);
int set_case_mapping_li_classifier_builder(li_classifier_builder *b, case_mapping *mapping);
// A paragraph sentence tokenizer from a configuration string, items separated by ","; 1.
int set_para_stkzo_li_classifier_builder(li_classifier_builder *b, const char *config);
void set_para_flag_li_classifier_builder(li_classifier_builder *b, int32_t flag);
// The label alphabet (one use taken); the builder's labels come from it.
void set_labels_li_classifier_builder(li_classifier_builder *b, alph_o *labels);

// Binary flags: defaults (tokenizer, sentence, case semantics and mapping 1; tagger and
// paragraph 0), or all 0.
void init_lqv_binary_flags_li_classifier_builder(li_classifier_builder *b);
void reset_lqv_binary_flags_li_classifier_builder(li_classifier_builder *b);
// Clears the flag of every resource that a classifier of an extension rule set included in
// the rule-set builder already carries, so the compiled rule set holds each resource once.
// Flags are only ever cleared here. Null arguments pass.
void set_lqv_binary_flags_li_classifier_builder(li_classifier_builder *b, const li_builder *rules);

// Concepts. get_ gives LI_CLASSIFIER_BUILDER_NONE for an unknown name.
uint32_t get_concept_id_from_name_li_classifier_builder(const li_classifier_builder *b, const char *name);
uint32_t add_concept_li_classifier_builder(li_classifier_builder *b, const char *name);
int add_concept_label_li_classfier_builder(li_classifier_builder *b, uint32_t label);
int set_cis_match_concept_li_classifier_builder(li_classifier_builder *b, const char *name);
int is_cis_concept_match_li_classifier_builder(const li_classifier_builder *b, const char *name);
int set_priority_val_li_classifier_builder(li_classifier_builder *b, const char *name, int32_t priority);
int32_t get_priority_val_li_classifier_builder(const li_classifier_builder *b, const char *name);

// Text: the tokens of a text (appended to tokens; their number), and the lower-cased text.
uint32_t get_tokens_str_li_classifier_builder(d_strings *tokens, const char *text, li_classifier_builder *b);
void tolower_match_string_li_classifier_builder(d_string *out, const char *text, const li_classifier_builder *b);

// Entries. The line split gives kind 1 (CLASSIFIER), 2 (REGEX) and 1, or 0. Both adders cut
// text in place: pass a writable copy. add_classifier_ gives 0 for an empty text.
int parse_conf_file_line_li_classifier(int32_t *kind, d_string *name, d_string *text, const char *line);
int add_classifier_entry_li_classifier_builder(li_classifier_builder *b, const char *name, char *text);
int add_regex_entry_li_classifier_builder(li_classifier_builder *b, const char *name, char *text);

// Compilation into a new classifier (owner and count 0), or null when nothing could be made.
// A regex that does not compile raises "Syntax error in regex %s" (module li_classifier_build);
// that regex set then gets no automaton. A builder is compiled once between clears.
li_classifier *build_from_builder_li_classifier(li_classifier_builder *b, li_classifier_builder_engine *e);
fso *build_fso_from_builder_li_classifier(li_classifier_builder *b, li_classifier_builder_engine *e, int insensitive);
