// stat_language_id: the byte-pair language identifier. One table of 65536 double scores per
// language, loaded from a configuration of NAME=PATH lines; a text scores, per language, the
// sum of the table entries of its consecutive byte pairs, and the best language's name is the
// answer. The identification model keeps one per statistical key. Kept in memory only: it has
// no stored form or image of its own. Read-only once loaded.
#pragma once

#include <cstdint>

struct d_string;

constexpr uint32_t STAT_LANGUAGE_ID_FIRST_CAPACITY = 100;  // doubled whenever full
constexpr uint32_t STAT_LANGUAGE_ID_PAIRS = 65536;         // first byte × 256 + second byte
constexpr uint64_t STAT_LANGUAGE_ID_TABLE_BYTES = 524288;  // 65536 little-endian doubles, no header
constexpr uint32_t STAT_LANGUAGE_ID_BLANK = 32;            // every white-space byte counts as a space

struct stat_language_id {
    int32_t use_count;      // 0 after loading
    int32_t owner;          // owner tag, 0 after loading
    uint32_t nb_languages;  // languages loaded
    uint32_t capacity;      // room in names and tables
    d_string **names;       // the language names, in configuration order
    double **tables;        // per language STAT_LANGUAGE_ID_PAIRS scores
};

// Life cycle.
// A new record from the configuration at path (NAME=PATH lines; lines without '=' ignored).
// A configuration or table file that cannot be opened, or is no regular file, raises
// "Unable to open %s." (code 0) and is skipped; an empty table file is skipped silently; a
// table shorter than 524288 bytes keeps its scores and 0.0 for the entries it lacks. Null
// only when memory ran out.
stat_language_id *load_stat_language_id(const char *config_path);
// Releases one use: nothing unless owner matches; a use count above 1 is lowered; otherwise
// the names, tables, arrays and record are freed. Null passes.
void rm_stat_language_id(stat_language_id *sli, int32_t owner);

// Scoring. Neither changes the record: any number of threads may score at once.
// The index of a byte pair in a table, white space counting as 32.
uint32_t pair_index_stat_language_id(unsigned char first, unsigned char second);
// The score of text (length bytes) in language number language (below nb_languages): the
// sum over its consecutive byte pairs; 0.0 for fewer than 2 bytes.
double score_stat_language_id(const stat_language_id *sli, uint32_t language, const char *text, uint64_t length);
// 1 when a language was chosen and its name copied into name, else 0 (fewer than 2 bytes,
// no language, or the copy failed) with name unchanged. The first language is chosen; a later
// one replaces the choice when it scores more, or when the chosen score is exactly 0.0.
int lang_find_stat_language_id(d_string *name, const char *text, uint64_t length, const stat_language_id *sli);
