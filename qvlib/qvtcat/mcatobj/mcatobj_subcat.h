// The sub-category generator: for a named item (a name, maybe a path) with a list of
// documents, the categories its documents vote for through the generator's own
// categoriser, or those a lookup table of known items lists. Only categories that are keys
// of the key file are proposed, each with the key file's value text. Read-only once made,
// so threads share one generator; each call makes its own match records.
#pragma once

#include <cstdint>
#include <cstdio>

struct clmatcher;
struct d_strings;
struct dl_tab;
struct mcatobj;
struct static_d_strings;
struct static_hash_string;

constexpr int32_t MCATOBJ_SUBCAT_TYPE = 34045675;     // record type code and file type
constexpr int32_t MCATOBJ_SUBCAT_VERSION = 4;         // written with no compatibility date
constexpr int32_t MCATOBJ_SUBCAT_KNOWN_TAG = 3402938; // a known-items record follows
constexpr int32_t MCATOBJ_SUBCAT_ABSENT = 100000000;  // no known items

struct mcatobj_subcat_generator {
    uint32_t count;                   // reference count, 0 at creation
    int32_t owner;                    // owner tag, 0 at creation
    mcatobj *categoriser;             // its categories vote
    static_hash_string *keys;         // key (a category name) -> line number in the key file
    static_d_strings *key_values;     // optional: value text by line number
    clmatcher *known_items;           // optional: base name -> keys separated by tabs
    static_d_strings *second_values;  // optional: a second value text by line number
};

// Life cycle.
mcatobj_subcat_generator *init_mcatobj_subcat_generator();   // all empty; null without memory
// From files: key_file lines "first:key:value" (fewer than two ':' skipped; the others
// numbered from 0), the categoriser file, and optionally a known-items matcher file and a
// file of second values (one per non-empty line). Null after "Unable to open %s.\n" (code
// 0) for a key or second-values file, or when the categoriser or known items fail to load
// (their loaders report why). Null paths for the required files give null.
mcatobj_subcat_generator *create_mcatobj_subcat_generator(const char *key_file, const char *categoriser_file,
                                                          const char *known_items_file,
                                                          const char *second_values_file);
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else releases
// every member with the same tag and frees the record. Null passes.
void rm_mcatobj_subcat_generator(mcatobj_subcat_generator *generator, int32_t owner);

// The record version written under compatibility date (0: current): 1 to 4.
int32_t version_for_date_mcatobj_subcat_generator(int32_t date);
// The record in the version of get_qv_write_time_stamp(): int32 34045675, the version, the
// categoriser, the keys, from 3 the key values, from 2 the known items (3402938 and their
// record, or 100000000), in 4 a flag and the second values. A generator without key values
// (read from a version 1 or 2 record) is written as version 2 at most, which keeps what it
// holds. 1, or 0 on a write error or after "Incomplete sub-category generator cannot be
// written\n" (code 0) for one without categoriser or keys, or with second values but no
// key values.
int write_mcatobj_subcat_generator(FILE *file, const mcatobj_subcat_generator *generator);
// A chosen version, 1 to 4 (0 for another).
int write_version_mcatobj_subcat_generator(FILE *file, const mcatobj_subcat_generator *generator,
                                           int32_t version);
// A new generator whose members hold one use each; null after "Incorrect file type" or
// "Unknown version" (code 0), the truncation error of binio.h, or a member reader's failure.
mcatobj_subcat_generator *read_mcatobj_subcat_generator(FILE *file);
// Files of their own: header (1, 34045675) then the record. load_ gives null after "Unable
// to open %s." or "Unknown file type in %s." (code 0) or the reader's failure; save_ 1 or 0.
mcatobj_subcat_generator *load_mcatobj_subcat_generator(const char *path);
int save_mcatobj_subcat_generator(const char *path, const mcatobj_subcat_generator *generator);

// The keys table (borrowed); null for a null generator.
const static_hash_string *get_rules_mcatobj_subcat_generator(const mcatobj_subcat_generator *generator);

// Proposes sub-categories for every item of list_file, lines "name*..." : a known item's
// base name (after the last '/', else the last '\') looked up in known_items, else
// "name*anything:doc*doc*..." whose documents vote. Item l (0, 1, ...) gets item_names[l],
// counts[l] (categories taken) and three '$'-ended lists of keys, values and second values.
// Any output may be null. A document whose top relevancy is 0 or below casts no vote. The
// number of items; 0 after "Unable to open %s.\n" (code 0) or for a null generator.
int32_t expand_categories_mcatobj(const char *list_file, d_strings *item_names, dl_tab *counts, d_strings *key_lists,
                                  d_strings *value_lists, d_strings *second_value_lists,
                                  const mcatobj_subcat_generator *generator);

// hsort callback over (float vote, int32 vote number) pairs, laid out as mcatobj_ranked_row:
// -1 when a's vote is larger, 1 when smaller, 0 when equal.
int compare_by_vote_weight(const void *a, const void *b);
