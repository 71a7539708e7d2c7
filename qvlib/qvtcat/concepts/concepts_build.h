// Building a concept extractor from a concept configuration: the configuration becomes a
// pattern-data configuration ("<prefix>.config", one pattern per concept) that the pattern
// data builder compiles; around it come the names and hierarchy, relations, levels, user
// semantic dictionaries, the categorisers of restricted concepts and relations, and
// metadata columns. A caller may drive the build with progress messages and a stop flag,
// and hand in word-list concepts compiled by an earlier build (checkpoints).
#pragma once

#include <cstdint>

struct classifier;
struct concepts;
struct d_strings;
struct dl_tab;
struct fpat;
struct mcatobj;

// A progress message of the build; the stop flag is read after each one.
using concepts_build_progress = void (*)(const char *message);

// The build. The generated configuration is written beside "<prefix>.config" under a new
// name and renamed into place once complete, so no build leaves a partial file under the
// real name. With progress given, it is called with "Parsed intermediate configuration
// file (step 4 of 9).\n", "Built second intermediate configuration file (step 5 of 9).\n"
// and "Built internal concept matcher (step 6 of 9).\n", and a nonzero *stop after one
// ends the build with null.
// Checkpoints: the five objects an earlier extractor's accessors return (each may be
// null) go to the pattern data, each taking a use (the caller keeps its own). With any of
// the four classifiers or phrase matchers, the configured word-list concepts give way to
// the nb_supplied concepts they hold: full names, pattern numbers (increasing) and kind
// codes (6 case-insensitive, else 3).
// Metadata: file i fills column metadata_columns[i] (both lists given, else none).
// The new extractor with ref_count 1, or null after the messages.
concepts *build_concepts_with_checkpoints(const char *config_path, const char *prefix,
                                          concepts_build_progress progress, const int32_t *stop,
                                          classifier *matching_classifier, classifier *matching_iclassifier,
                                          fpat *matching_fpat, fpat *matching_ifpat, mcatobj *classifier_mcatobj,
                                          uint32_t nb_supplied, const d_strings *supplied_names,
                                          const dl_tab *supplied_numbers, const dl_tab *supplied_kinds,
                                          const d_strings *metadata_paths, const d_strings *metadata_columns,
                                          uint32_t nb_metadata);
// The build without progress, checkpoints or metadata.
concepts *build_concepts(const char *config_path, const char *prefix);
concepts *update_concepts(const char *config_path, const char *prefix);
// The build with metadata files only.
concepts *build_concepts_with_metadata(const char *config_path, const char *prefix, const d_strings *metadata_paths,
                                       const d_strings *metadata_columns, uint32_t nb_metadata);
// The older build: names (full names as short ones), relations, levels and the pattern
// data, no hierarchy, checkpoints, categorisers, synonym list or metadata; ref_count 0.
// Null when the configuration cannot be read, the generated one written or the pattern
// data built.
concepts *build2_concepts(const char *config_path, const char *prefix);
