// The stored form of a compiled rule set: a record of type 987283743 in the version the
// compatibility date selects, alone after a file header (version 1) or inside a categoriser
// file. Versions 5 to 17 are written; 1 to 4, from builds older than any date offered, are
// only read.
#pragma once

#include <cstdint>
#include <cstdio>

struct mcatrules;

constexpr int32_t MCAT_RULES_VERSION = 17;                 // written with no compatibility date
constexpr int32_t MCAT_RULES_OLDEST_WRITTEN_VERSION = 5;
constexpr int32_t MCAT_RULES_MATCHER_TAG = 938782;
constexpr int32_t MCAT_RULES_CONCEPT_TAG = 982783;
constexpr int32_t MCAT_RULES_TOKENIZER_TAG = 9238743;

// The record version written under compatibility date (0: current).
int32_t version_for_date_mcatrules(int32_t date);

// Write the record in the version of get_qv_write_time_stamp(), each sub-record in the
// version the same date picks: 1, or 0 on a write error or a sub-record's refusal (a term
// matcher without tokenizer; "Concept matcher without tokenizer cannot be written\n" for
// the global one). The second form writes the term and concept matchers without their
// embedded concept extractor.
int write_mcatrules(FILE *file, const mcatrules *rules);
int write_mcatrules_ignore_concepts(FILE *file, const mcatrules *rules);
// The record in a given version, 5 to 17.
int write_version_mcatrules(FILE *file, const mcatrules *rules, int32_t version);

// One record of versions 1 to 17 (its sub-records with one use taken; a weighted-category
// or synonym matcher stored without tokenizer gets the term matchers' one). Null, without
// a message, when the type code or the version is wrong; null after the truncation error
// of binio.h, "Corrupt rule set record\n" (also for a matcher reporting an action set the
// tables lack) or a sub-record's own error. Every count is checked against the bytes left
// before anything is allocated.
mcatrules *read_mcatrules(FILE *file);
// What the tables promise each other and the matchers' action numbers against them, as
// read_mcatrules checks them; every table the counts call for must be present.
bool sound_mcatrules(const mcatrules *rules);
// A standalone file: null when it cannot be opened or its header names another type.
mcatrules *load_mcatrules(const char *path);
// The standalone file: header (version 1, type 987283743) and record; 1 or 0.
int save_mcatrules(const char *path, const mcatrules *rules);
