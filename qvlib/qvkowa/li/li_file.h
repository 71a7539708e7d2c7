// li_file: the compiled rule set's file, type 2093840. The writer produces versions 3 to
// 15, chosen by the process-wide compatibility date; the reader takes versions 1 to 15.
// A part the chosen version cannot hold where losing it would change matching (extension
// concept extractors, the one classifier of the old layouts) makes the write fail.
#pragma once

#include <cstdint>
#include <cstdio>

struct li;

constexpr int32_t LI_LAST_VERSION = 15;

// Dated list of the versions written (compatibility date from which each is produced):
//   20120406 15: mapped concept ids; the synonym matcher stored without its tokenizer
//   20120330 14: the synonym matcher, with its tokenizer
//   20120313 13: second-pass (UNLESS) level trigger sets
//   20120207 12: extension classifiers and concept extractors; main classifier and alphabet tagged
//   20111017 11: every-level trigger set
//   20110707 10: rule texts
//   20110310  9: full-path chains
//   20101015  8: predicate names and concept ids
//   20101002  7: field classifiers
//   20100917  6: field names
//   20100610  5: stemming-expansion concepts
//   20090311  4: secondary classifier
//   earlier   3: main classifier and alphabet, tokenizer, tagger, levels, programs
int32_t version_for_date_li(int32_t date);   // the version written for a compatibility date

// Stream forms. write_li gives 1, or 0 after an error naming the part that cannot be
// stored or on a write error. read_li gives a new set (use count 0) or null after
// "Incorrect file type", "Unknown version", a corruption error or a sub-object's error.
int write_li(FILE *file, const li *set);
int write_version_li(FILE *file, const li *set, int32_t version);   // 3..15
li *read_li(FILE *file);

// Files: the header (version 1, type 2093840) then write_li. savef_ 1 or 0; save_ 0 when the
// path cannot be opened, else 1 when everything was written and the file closed.
int savef_li(FILE *file, const li *set);
int save_li(const char *path, const li *set);
li *load_li(const char *path);   // null, silently, for an unopenable file or another type
