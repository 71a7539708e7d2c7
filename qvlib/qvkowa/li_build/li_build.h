// li_build: the public ways to compile a rule project, from a project file (configuration
// section then rules) or from a rule file plus resources given as parameters, optionally on
// top of previously built extended rule sets, into a compiled rule set (li) or an extended
// one (eli). Every entry point makes its own builder and engine and releases them; the
// result belongs to the caller (rm_li / rm_eli). The process-wide grammar repository must
// exist (create_li_repository) before a build: without it the build fails with a message.
// A message callback, when given, receives the self-test, parameter and dependency-cycle
// messages and every failure message of the build instead of the exception handler.
#pragma once

#include <cstdint>

struct eli;
struct li;

using li_build_message = void (*)(const char *text);

// The resources of the parameter form, every item optional (null).
struct li_build_params {
    const char *tokenizer;
    const char *sentence_tokenizer;
    const char *tagger;
    const char *u_tagger;
    const char *case_mapping;
    const char *concepts;
    const char *tlp;
    const char *tlp_context;
    const char *para_config;
    const char *default_fields;
    const char *ignore_fields;
    const char *build_mode;
};

// From a project file. Null after "Unable to open %s" or any failure of the build (a
// tokenizer, extended rule set or program that cannot be loaded, a missing repository, a
// dependency cycle); a project of configuration alone gives a rule set without rules.
li *build_from_config_li(const char *path);
li *build_from_config_li_with_callback(const char *path, li_build_message message);

// From a rule file read whole as rules, with the resources as parameters: the parameter list
// R (tokenizer, sentence tokenizer, tagger, Unicode tagger, case mapping, concept extractor,
// language package, its context, paragraph tokenizer text, default fields, ignored fields,
// build mode), each item null when not given. The _and_elis form loads nb_elis extended rule
// sets first.
#define LI_BUILD_PARAMS_ARGS                                                                           \
    const char *tokenizer, const char *sentence_tokenizer, const char *tagger, const char *u_tagger,   \
        const char *case_mapping, const char *concepts, const char *tlp, const char *tlp_context,      \
        const char *para_config, const char *default_fields, const char *ignore_fields, const char *build_mode
li *build_from_config_li_params(const char *rule_path, LI_BUILD_PARAMS_ARGS, li_build_message message);
li *build_from_config_li_params_and_elis(const char *rule_path, LI_BUILD_PARAMS_ARGS, uint32_t nb_elis,
                                         const char *const *eli_paths, li_build_message message);
// The same with R as one record (params may be null: nothing given).
li *build_from_config_li_params_r(const char *rule_path, const li_build_params *params, li_build_message message);
li *build_from_config_li_params_and_elis_r(const char *rule_path, const li_build_params *params, uint32_t nb_elis,
                                           const char *const *eli_paths, li_build_message message);

// From extended rule sets and an optional project file (path may be null: the rule set is
// built from the loaded sets alone; a path that cannot be opened fails the build).
li *build_li(uint32_t nb_elis, const char *const *eli_paths, const char *path, li_build_message message);

// Extended rule sets: null when there is neither a set nor a path.
eli *build_eli(uint32_t nb_elis, const char *const *eli_paths, const char *path, li_build_message message);
eli *build_eli_with_params(uint32_t nb_elis, const char *const *eli_paths, const char *rule_path, LI_BUILD_PARAMS_ARGS,
                           li_build_message message);
eli *build_eli_with_params_r(uint32_t nb_elis, const char *const *eli_paths, const char *rule_path,
                             const li_build_params *params, li_build_message message);

// 1 when the tokenizer file loads and passes the rule-notation self-test, else 0.
int check_tkzo_for_li_filename(const char *path, li_build_message message);

// Builds a classifier from a file of CLASSIFIER:, REGEX: and CASE_INSENSITIVE_MATCH: lines
// and makes it the rule set's secondary classifier, releasing the one it replaces. 1; 0 after
// "Unable to open %s", or when the set is already shared (use count above 1: readers may be
// matching with it) or null.
int add_external_li_classifier_li(li *set, const char *path);
