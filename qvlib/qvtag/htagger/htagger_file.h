// htagger_file: the pattern tagger's binary record and its file, and the stream form of
// its rule table. The wrapped form stores the rule-based tagger's own record behind a
// marker; the own form stores its parts one after the other, each in its own stream form.
// Memory images are htagger_image.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct htag_rules;
struct htagger;

constexpr int32_t HTAGGER_LAST_VERSION = 5;

// Record layout (little-endian int32 unless said):
//   430240, version (1 to 5)
//   [version 5] file cookie: flag 1 and the cookie, then the rest; or flag 0 and the
//     cookie of this tagger written before to the stream, and nothing more
//   [versions 4, 5] 98237483 and the hntagger record (which opens with 98237483 again),
//     and nothing more; or 100000000 and the own-form body
//   own-form body: the mdic record, the grammar automaton, the tokenizer, the classifier,
//     the rule table (patterns and outputs as d_strings, priorities as a dl_tab),
//     [versions 2 to 5] the syntax alphabet, class_starts and class_members (dl_tab),
//     [versions 3 to 5] 2987832 and the static_hash_string record, or 100000000
//
// Versions by compatibility date (0: the newest):
//   20090729  5  file cookie, so a tagger shared by several owners is stored once
//   20030604  4  the wrapped form (marker in front); internal encoding 3 on reading
//   earlier   3  own-form body only
int32_t version_for_date_htagger(int32_t date);
// The record in the layout of the current compatibility date (a wrapped tagger, which
// layout 3 cannot hold, is written in layout 4); 1, or 0 on a write error or an own-form
// tagger missing one of its parts.
int write_htagger(FILE *file, const htagger *tagger);
// A new tagger (use count 0, its parts owned by it), or for a cookie reference the tagger
// this stream gave before (the same record: its holders take their own uses); null after "Incorrect file type", "Unknown
// version" (code 0), a truncated or inconsistent record or a part's own error.
htagger *read_htagger(FILE *file);
// The file: header (int32 1, int32 430240) then the record. Null after "Unable to open
// %s.", "Unknown file type in %s." (code 0) or the reader's errors.
htagger *load_htagger(const char *path);
// Writes that file; 1, or 0 after "%s: cannot open file for writing\n" or a write error
// (the partial file is removed).
int save_htagger(const char *path, const htagger *tagger);

// The rule table's stream form: patterns, outputs (d_strings records), priorities (dl_tab).
int write_rules(FILE *file, const htag_rules *rules);   // 1, or 0 on a write error
// A new table with nb_rules 0, or null after the parts' errors.
htag_rules *read_rules(FILE *file);
