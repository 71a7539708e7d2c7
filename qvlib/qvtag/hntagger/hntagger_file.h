// hntagger_file: the rule-based tagger's own binary record and its file. The record holds
// the tokenizers, the dictionary, the grammatical rules, the lexical rules, the concept
// grammars and the syntax classes, each in its own stream form; the reader rebuilds every
// record and checks every count against the bytes left. Memory images are hntagger_image.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct hntagger;

constexpr int32_t HNTAGGER_TYPE = 98237483;                 // record and file type code
constexpr int32_t HNTAGGER_LAST_VERSION = 4;
constexpr int32_t HNTAGGER_SENTENCE_TKZO_MARK = 9238743;    // a sentence tokenizer follows
constexpr int32_t HNTAGGER_SYNTAX_MARK = 1;                 // the syntax tables follow

// Record layout (little-endian int32 unless said):
//   98237483, version (1 to 4)
//   [versions 3, 4] internal_encoding
//   the tokenizer (its kind tag and body)
//   [version 4] 9238743 and the sentence tokenizer record, or 100000000
//   the dictionary record
//   rule_count; when not 0: rule_count × weight, rule_count × length, the outputs and the
//     inputs (frozen 2-D tables), the rule automaton (its tag and body)
//   23873778 and the lexical record, or 100000000
//   20394893 and the concept record, or 100000000
//   [versions 2 to 4] 1, the syntax index (frozen integer hash) and the syntax lists
//     (integer table), or 100000000 when either is missing
//
// Versions by compatibility date (0: the newest):
//   20080409  4  sentence tokenizer
//   20030731  3  internal encoding
//   20030625  2  syntax classes
//   earlier   1
int32_t version_for_date_hntagger(int32_t date);
// The record; 1, or 0 on a write error or a tagger without tokenizer or dictionary.
int write_hntagger(FILE *file, const hntagger *tagger);
// A new tagger (its parts each with one use), or null after "Incorrect file type",
// "Unknown version" (code 0), a truncated or inconsistent record or a part's own error.
hntagger *read_hntagger(FILE *file);
// The file: header (int32 1, int32 98237483) then the record. Null after "Unable to open
// %s.", "Incorrect file type in %s." (code 0) or the reader's errors.
hntagger *load_hntagger(const char *path);
// Writes that file; 1, or 0 after "%s: cannot open file for writing\n" or a write error
// (the partial file is removed).
int save_hntagger(const char *path, const hntagger *tagger);
