// phrase_matcher: known phrases recognised in search queries. A main phrase matcher over a
// tokenizer (clmatcher), optionally a second one of phrases a user added, and optional case
// semantics that lower-case the query. Query syntax (quoted parts, terms after '+' or '-')
// is blanked before matching; with user phrases both match lists are merged. Read-only once
// built, read or given its user phrases: every matching call makes its own scratch, so
// threads may share one matcher. The per-language lists are in multi_phrase_matcher.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic;
struct classifier;
struct clmatcher;
struct d_string;
struct dl_tab;
struct tokenizer_o;

constexpr int32_t PHRASE_MATCHER_TYPE = 230938;      // file type and record type
constexpr int32_t PHRASE_MATCHER_VERSION = 2;        // with the case-semantics slot
constexpr int32_t PHRASE_MATCHER_VERSION_1 = 1;      // the main clmatcher alone
constexpr int32_t PHRASE_MATCHER_CASE_TAG = 230983;  // case semantics follow
constexpr uint32_t PHRASE_MATCHER_TABLE_ROOM = 100;  // per-call scratch, before it grows

struct phrase_matcher {
    int32_t count;                   // reference count, 0 as made
    int32_t owner;
    clmatcher *main;                 // or null; one reference
    clmatcher *user;                 // or null; one reference; never stored in files
    case_semantic *case_semantics;   // or null; one reference; lower-cases queries
};

// ---------------------------------------------------------------- life cycle
phrase_matcher *init_phrase_matcher();   // no parts, count and owner 0; null when memory ran out
// A phrase matcher over a new main clmatcher of tokenizer and cl (with no case semantics of
// its own) and cs (may be null), each taking one reference; null when either part is
// missing or memory ran out.
phrase_matcher *build_phrase_matcher(tokenizer_o *tokenizer, classifier *cl, case_semantic *cs);
// User phrases from path ("key,info" lines, keys of tokens joined by '/'), replacing any
// earlier ones. Cut by the main clmatcher's tokenizer and case semantics, or without a main
// clmatcher by the default word characters (ASCII letters and digits and the accented
// Latin-1 letters) with no case semantics. 1, or 0 after "Unable to open %s." or when no
// classifier could be built (the earlier user phrases then stay).
int add_user_phrase_matcher(phrase_matcher *pm, const char *path);
// Nothing unless owner matches; above one reference drops one; else releases the parts with
// owner and frees the record.
void rm_phrase_matcher(phrase_matcher *pm, int32_t owner);

// ---------------------------------------------------------------- matching
// The phrases of a query, its syntax set aside: quoted parts, and each '+' or '-' with the
// run of 'a'-'z' right after it, are blanked (the byte ending the run stays unexamined).
// When a '+', '-' or '"' is still left the query is refused: 0, the tables untouched.
// Otherwise the tables are filled as match_string_clmatcher does in mode 1 (per match its
// first and last token, first and last byte, and its info with a byte 0), main and user
// matches merged by first token: at equal starts the longer one wins, at equal length the
// user's. The number of matches.
uint32_t match_query_phrase_matcher(dl_tab *word_bounds, dl_tab *char_bounds, d_string *infos, const char *query,
                                    const phrase_matcher *pm);
// The query with its syntax blanked as above, into out (same length); 1 when no operator
// character is left (the query may be matched), else 0.
int blank_query_syntax_phrase_matcher(char *out, const char *query);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   230938, version 2
//   the main clmatcher record
//   230983 and the case semantics record, or 100000000
// Version 1 ends after the clmatcher. The user phrases are not stored. A writer adds the
// file header (1, 230938) itself; no saving function exists.
// 1, or 0 on a write error or for a matcher without main phrases (after "A phrase matcher
// without main phrases has no file form.").
int write_phrase_matcher(FILE *file, const phrase_matcher *pm);
// A new phrase matcher (count 0), or null after "Incorrect file type.", "Unknown version.",
// "Corrupt phrase matcher: ..." or a part's error.
phrase_matcher *read_phrase_matcher(FILE *file);
// Null after "Unable to open %s." (also for a header whose type is not 230938) or the
// record's errors.
phrase_matcher *load_phrase_matcher(const char *path);
