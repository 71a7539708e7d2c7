// Building a categoriser from a categoriser configuration (lines "id:name:body"): lines are
// normalised and grouped by category, each category's lines combine into one rule numbered
// in order, macro names become rule numbers, the rule set is built from the rule lines, and
// the category tables, thesaurus, custom expansions, weights, tokenizers, weighted category
// matcher and metadata are attached. Working files live in a private temporary directory
// removed before the call returns; the configuration's neighbour "<config>.wt" is read.
#pragma once

#include <cstdint>

struct clmatcher;
struct concepts;
struct d_string;
struct d_strings;
struct hash_string;
struct mcat_concept_info;
struct mcatobj;

// The build's twenty-nine arguments, in their order, plus where the rule-set build's parse
// log goes. Every path but the configuration's may be null.
struct mcatobj_build_options {
    const char *config_path = nullptr;                  // 1: the categoriser configuration
    const char *tokenizer_path = nullptr;               // 2: rule-set build, thesaurus, weighted matcher
    const char *sentence_tokenizer_path = nullptr;      // 3: becomes the rule set's sentence tokenizer
    const char *case_semantic_path = nullptr;           // 4: rule-set build, thesaurus, weighted matcher
    const char *concepts_path = nullptr;                // 5: compiled concept extractor
    const char *paragraph_dictionary_path = nullptr;    // 6: numbered dictionary of paragraph breaks
    const char *paragraph_patterns = nullptr;           // 7: "," separated breaks when 6 is absent
    const char *default_fields = nullptr;               // 8
    const char *ignore_fields = nullptr;                // 9
    uint32_t anchor_individual_field_instances = 0;     // 10
    uint32_t match_mode = 2;                            // 11: the rule set's match mode
    int alternate_spellings = 0;                        // 12
    const char *language_pkg_path = nullptr;            // 13: with 14, the language expansion pass
    const char *language_pkg_context_path = nullptr;    // 14
    const char *thesaurus_path = nullptr;               // 15
    const char *custom_expansion_path = nullptr;        // 16
    int keep_rule_texts = 0;                            // 17: fills rule_texts and rule_expansions
    const char *case_mapping_path = nullptr;            // 18: line normalisation; stored
    mcat_concept_info *concept_registry = nullptr;      // 19: extended with the rules' concept labels
    concepts *concept_object = nullptr;                 // 20: loaded extractor (caller keeps its use)
    const char *wildcard = nullptr;                     // 21: null: "*"
    int case_sensitive_concepts = 0;                    // 22
    const char *punctuation_mapping_path = nullptr;     // 23: line normalisation; stored
    const d_strings *metadata_paths = nullptr;          // 24: parallel to 25
    const d_strings *metadata_names = nullptr;          // 25: "Description", "Author" ...
    int nb_metadata = 0;                                // 26
    const char *wcat_path = nullptr;                    // 27: weighted category weights file
    clmatcher *classifier_matcher = nullptr;            // 28: the rule set's synonym matcher
    const char *macro_path = nullptr;                   // 29: lines "name<TAB>rule number"
    const char *log_directory = nullptr;                // the parse log's directory; null: current
};

// A new categoriser (count 0), or null: after "%s: cannot open file\n" for a configuration
// that cannot be read, "%s: cannot open file for writing\n" for a working file that cannot
// be made, a language package that cannot be loaded (its loader's message), the rule-set
// build's failure (its own messages) or memory running out. Raised on the way, the build
// going on when the handler returns: "inconsistent names: \"%s\" vs. \"%s\"\n" (the
// category keeps its first name), "Unknown macro name: %s." (the rule line is cut after the
// reference), "FSO in paragraph FPAT must be of type AT_L13\n". Parts that cannot be made
// (mappings, thesaurus, tokenizers, weighted matcher) are left out after their loaders'
// messages; a thesaurus without a tokenizer file is left out with a warning.
mcatobj *build_from_config_mcatobj(const mcatobj_build_options &options);

// The same with the arguments one by one, the log in the current directory.
mcatobj *build_from_config_mcatobj(const char *config_path, const char *tokenizer_path,
                                   const char *sentence_tokenizer_path, const char *case_semantic_path,
                                   const char *concepts_path, const char *paragraph_dictionary_path,
                                   const char *paragraph_patterns, const char *default_fields,
                                   const char *ignore_fields, uint32_t anchor_individual_field_instances,
                                   uint32_t match_mode, int alternate_spellings, const char *language_pkg_path,
                                   const char *language_pkg_context_path, const char *thesaurus_path,
                                   const char *custom_expansion_path, int keep_rule_texts,
                                   const char *case_mapping_path, mcat_concept_info *concept_registry,
                                   concepts *concept_object, const char *wildcard, int case_sensitive_concepts,
                                   const char *punctuation_mapping_path, const d_strings *metadata_paths,
                                   const d_strings *metadata_names, int nb_metadata, const char *wcat_path,
                                   clmatcher *classifier_matcher, const char *macro_path);

// line copied into out (from position 0) with the name of every `_tmac:"@name"` replaced by
// its rule number, looked up in category_names, then in macros (which may be null). 1; 0
// after "Unknown macro name: %s." (code 0), out then ending after that `_tmac:"@`, or when
// memory ran out. A reference without its closing quote ends out there without a message.
// scratch holds the name.
int substitute_macros_mcatobj(d_string *out, const char *line, const hash_string *category_names,
                              const hash_string *macros, d_string *scratch);

// The texts of every double-quoted string of text, without their quotes, joined by ",",
// into out (from position 0); macro references keep their "@". 1, or 0 when memory ran out.
int get_expansions_from_rule_mcatobj(d_string *out, const char *text);
