// Building a compiled rule set from a rule configuration (one rule line a line): every rule is
// parsed, a rule that does not parse is replaced by one that never matches, the terms of each
// field are gathered into entry files from which the field's term matcher is built, and the
// macro tables and the concept matcher follow. The categoriser build is the caller. Entry and
// class files live in a private temporary directory removed before the call returns.
#pragma once

#include <cstdint>

struct clmatcher;
struct concepts;
struct d_strings;
struct mcatrules;

// The never-matching rule text: a term and its own negation in a field no document has.
constexpr const char *MCAT_NEVER_MATCHING_RULE =
    "(AND,_qwertyuiopasd:\"fghjklzxcvbnm\",(NOT,_qwertyuiopasd:\"fghjklzxcvbnm\"))";
constexpr const char *MCAT_PARSE_ERROR_LOG = "parse_error_log";

// The build's sixteen arguments, in their order, plus where the parse log goes.
struct mcat_rule_set_build_options {
    const char *config_path = nullptr;             // 1: the rule lines; base name of the temporaries
    const char *tokenizer_path = nullptr;          // 2: tokenizer file, or null
    const char *case_semantic_path = nullptr;      // 3: case-semantic text file, or null
    int check_only = 0;                            // 4: parse and build, then return null
    const char *default_fields = nullptr;          // 5: comma-separated, null: "all"
    const char *ignore_fields = nullptr;           // 6: comma-separated, or null
    uint32_t anchor_individual_field_instances = 0;  // 7
    uint32_t match_mode = 2;                       // 8: stored as match_mode
    const char *concepts_path = nullptr;           // 9: compiled concept extractor, or null
    const char *unused = nullptr;                  // 10: not read
    int alternate_spellings = 0;                   // 11
    concepts *concept_object = nullptr;            // 12: loaded extractor, or null (caller keeps its use)
    const char *wildcard = nullptr;                // 13: null: "*"
    int case_sensitive_concepts = 0;               // 14: 0 matches concepts without regard to case
    const d_strings *rule_names = nullptr;         // 15: by rule index, for the parse log only
    clmatcher *synonym_matcher = nullptr;          // 16: becomes synonym_matcher (caller keeps its use)
    const char *log_directory = nullptr;           // where "parse_error_log" is made; null: current directory
};

// What one build saw beside its result.
struct mcat_rule_set_build_report {
    uint32_t nb_rules = 0;          // non-empty lines
    uint32_t nb_not_parsed = 0;     // rules replaced by the never-matching rule
};

// A new rule set (the caller releases it with rm_mcatrules), or null: in check-only mode
// (after "Rule Parsed.\n"), after a tokenizer file that cannot be opened or is of another
// type, a configuration that cannot be read ("%s: cannot open file\n"), an entry file that
// cannot be created ("%s: cannot open file for writing\n"), terms without a tokenizer file
// ("%s: rules have terms but no tokenizer was given\n"), a replacement rule that does not
// parse, rules using concepts without an extractor, a macro cycle or memory running out.
// Diagnostics go through qv_diag; report, when given, is filled in every case.
mcatrules *build_from_config_mcatrules(const mcat_rule_set_build_options &options,
                                       mcat_rule_set_build_report *report = nullptr);

// The same with the arguments one by one, the log in the current directory.
mcatrules *build_from_config_mcatrules(const char *config_path, const char *tokenizer_path,
                                       const char *case_semantic_path, int check_only, const char *default_fields,
                                       const char *ignore_fields, uint32_t anchor_individual_field_instances,
                                       uint32_t match_mode, const char *concepts_path, const char *unused,
                                       int alternate_spellings, concepts *concept_object, const char *wildcard,
                                       int case_sensitive_concepts, const d_strings *rule_names,
                                       clmatcher *synonym_matcher);
