// pcre_matcher: one reusable regular-expression object over PCRE's 8-bit interface. It
// compiles a pattern, walks the matches of a text, reads capture groups, collects, splits
// and substitutes, translates simple globs, and saves a pattern to a file. Nothing is
// raised: a failure leaves its text in the matcher's error string. Patterns that come from
// a request run under match and recursion limits, so that a pathological one ends as a
// reported non-match instead of exhausting the time or the stack of a worker. A matcher
// belongs to one thread; pcre_matcher_engine is the per-thread pool of them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/object_pools.h"

struct real_pcre;   // PCRE's compiled pattern (the library's `pcre`)

// Option bits of a compiled pattern, as PCRE numbers them.
constexpr int32_t PCRE_MATCHER_CASELESS = 0x00000001;   // PCRE_CASELESS

// Saved matcher, little-endian int32 fields, no file header:
//   int32   version             1
//   int32   options             0 or PCRE_MATCHER_CASELESS
//   int32   n                   bytes of the pattern (no NUL)
//   n bytes                     the pattern
//   int32   ovecsize            3 × (capture groups + 1), checked against the recompiled pattern
// The reader recompiles the pattern: compiled code is never taken from a file.
constexpr int32_t PCRE_MATCHER_FILE_VERSION = 1;
constexpr int32_t PCRE_MATCHER_MAX_PATTERN = 1 << 24;   // longest pattern written or read (16 MiB)

// Limits for the patterns of a request. The match limit bounds the backtracking steps of one
// match; the recursion limit bounds its depth, which PCRE spends on the thread's stack.
// 2000 levels stay well inside a worker thread's stack, and words, the usual subjects, never
// come near them.
constexpr uint32_t PCRE_MATCHER_REQUEST_MATCH_LIMIT = 1000000;
constexpr uint32_t PCRE_MATCHER_REQUEST_RECURSION_LIMIT = 2000;

struct pcre_matcher {
    real_pcre *code;          // the compiled pattern, owned; null when none
    d_string *error;          // empty unless the last compile, save or load failed or a match hit a limit
    int32_t max_ovecsize;     // room of ovector, in integers
    int32_t ovecsize;         // integers in use: 3 × (capture groups + 1)
    int32_t *ovector;         // start/end of group 0, 1, ... then PCRE's work space; owned
    const char *subject;      // text of the last match, borrowed from the caller
    uint32_t subject_length;
    uint32_t group_count;     // start/end pairs the last match set; 0 after none
    d_string *group_text;     // default output of get_group_pcre_matcher
    d_string *split_piece;    // a piece of split_pcre_matcher
    d_string *replaced;       // default output of the substitutions
    d_string *scratch;        // the glob translation; the callback's replacement text
    d_strings *output;        // default output of find_all and split
    d_string *pattern;        // the source of code, kept so that a save can recompile it
    int32_t options;          // the compile options of code
    uint32_t pattern_known;   // 1 when pattern is the source of code (not so after set_code)
    uint32_t match_limit;     // backtracking steps allowed in one match; 0: PCRE's own default
    uint32_t recursion_limit; // recursion depth allowed in one match; 0: PCRE's own default
    uint32_t limit_hit;       // 1 when the current match, walk or substitution stopped at a limit
};

// Replacement callback: leaves the replacement of the current match in replacement; it may
// read the groups of m but must not start another match on it.
using pcre_matcher_callback = void (*)(pcre_matcher *m, d_string *replacement, void *user_data);

// Creation and patterns. init_ gives a new matcher (compiling the pattern when not null;
// a compile error stays in error), or null when memory ran out.
pcre_matcher *init_pcre_matcher(const char *pattern);
void free_pcre_matcher(pcre_matcher *m);                     // everything it owns; null passes
// Compile with options 0 or case-insensitively: 1 when compiled, 0 when the matcher is left
// without pattern ("Error \"%s\" at offset %d in pattern \"%s\"." in error; a null pattern
// leaves no error). The match state is cleared either way.
int set_pattern_pcre_matcher(pcre_matcher *m, const char *pattern);
int set_pattern_ignore_case_pcre_matcher(pcre_matcher *m, const char *pattern);
// "*" becomes ".*", each of .^$+?{}\[]|() is escaped, "(?i)" leads when ignore_case is set;
// not anchored. 1 when compiled, 0 otherwise.
int set_glob_pattern_pcre_matcher(pcre_matcher *m, const char *glob, int ignore_case);
int has_error_pcre_matcher(const pcre_matcher *m);           // 1 when error is not empty
const char *get_error_pcre_matcher(const pcre_matcher *m);   // borrowed
const char *get_pattern_pcre_matcher(const pcre_matcher *m); // the compiled pattern's source (borrowed), "" when none
int32_t get_options_pcre_matcher(const pcre_matcher *m);     // its compile options

// Limits of every later match (0 leaves PCRE's own default); they outlive new patterns. A
// match that reaches one is no match: limit_hit becomes 1 and error says "Match limit
// exceeded in pattern \"%s\"." or "Recursion limit exceeded in pattern \"%s\"."; a walk
// or substitution stops there. The next match, walk or compile clears both.
void set_limits_pcre_matcher(pcre_matcher *m, uint32_t match_limit, uint32_t recursion_limit);
void set_request_limits_pcre_matcher(pcre_matcher *m);       // the PCRE_MATCHER_REQUEST_ limits
int limit_hit_pcre_matcher(const pcre_matcher *m);           // 1 when the last match stopped at a limit

// Matching. The text is borrowed until the next match; a length of 0 means up to the NUL.
// Each returns group_count: 0 for no match, no pattern, a match stopped at a limit or a
// text longer than 2^31 - 1.
uint32_t match_pcre_matcher(pcre_matcher *m, const char *pattern, const char *text, uint32_t length);
// The next match after the last one: from its end, or after an empty match the next match
// that is not that same empty match (never the same match twice). 0 when none was held.
uint32_t next_match_pcre_matcher(pcre_matcher *m);
// The next match starting at least one byte after the last one's start (overlaps allowed).
uint32_t next_nearest_match_pcre_matcher(pcre_matcher *m);
uint32_t get_number_of_groups_pcre_matcher(const pcre_matcher *m);   // group_count
// Offsets of group n in the text: QV_NONE when n >= group_count, -1 for a group that did
// not take part.
int32_t get_group_start_pcre_matcher(const pcre_matcher *m, uint32_t n);
int32_t get_group_end_pcre_matcher(const pcre_matcher *m, uint32_t n);
// Copies group n into out (group_text when null) and returns its text (borrowed); "" for a
// group that did not take part; null with out emptied when n >= group_count.
const char *get_group_pcre_matcher(pcre_matcher *m, uint32_t n, d_string *out);
// The number of the named group, or QV_NONE (also without pattern).
uint32_t get_group_number_by_name_pcre_matcher(const pcre_matcher *m, const char *name);
// Forgets the match and empties group_text, output, split_piece, replaced and scratch.
void clear_pcre_matcher(pcre_matcher *m);

// Collections and substitutions. Each clears the match state, compiles pattern when not
// null, empties its output and returns 0 when no pattern is compiled. A length of 0 means
// up to the NUL; otherwise exactly length bytes are read. After an empty match the walk
// goes on as next_match_pcre_matcher does, so patterns such as "a*" end.
// One string per match into out (output when null): the whole match when only group 0
// was set, else groups 1 to group_count - 1. The number of strings.
uint32_t find_all_pcre_matcher(pcre_matcher *m, const char *pattern, const char *text, uint32_t length,
                               d_strings *out);
// For each of at most max matches (0 = all): the text before it, then its groups 1 to
// group_count - 1; finally the rest of the text. The number of strings.
uint32_t split_pcre_matcher(pcre_matcher *m, const char *pattern, const char *text, uint32_t length, uint32_t max,
                            d_strings *out);
uint32_t get_number_of_output_strings_pcre_matcher(const pcre_matcher *m);
// The i-th string of output (borrowed; "" past the end), also copied into out when not null.
const char *get_output_string_pcre_matcher(const pcre_matcher *m, uint32_t i, d_string *out);
// Replaces at most max matches (0 = all) by the expanded template and writes the whole
// result into out (replaced when null). Template: "\<digits>" a group's text (nothing
// for a group at or above group_count), "\a \b \f \n \r \t \v" control characters, "\\"
// one backslash, any other escape copied as it stands. The number of replacements.
uint32_t subn_pcre_matcher(pcre_matcher *m, const char *pattern, const char *template_text, const char *text,
                           uint32_t length, uint32_t max, d_string *out);
// subn_pcre_matcher, then the result's text (borrowed).
const char *sub_pcre_matcher(pcre_matcher *m, const char *pattern, const char *template_text, const char *text,
                             uint32_t length, uint32_t max, d_string *out);
// As subn_pcre_matcher, each replacement being what callback leaves in scratch.
uint32_t subn_with_callback_pcre_matcher(pcre_matcher *m, const char *pattern, pcre_matcher_callback callback,
                                         void *user_data, const char *text, uint32_t length, uint32_t max,
                                         d_string *out);
const char *sub_with_callback_pcre_matcher(pcre_matcher *m, const char *pattern, pcre_matcher_callback callback,
                                           void *user_data, const char *text, uint32_t length, uint32_t max,
                                           d_string *out);

// Files (layout above). 1 when written, 0 with the reason in error: "You can only save a
// matcher which has a pattern." (save_ then leaves the file untouched), "Cannot open file
// \"%s\".", "Cannot write file \"%s\"." (save_) or "Cannot write matcher." (write_).
int save_pcre_matcher(pcre_matcher *m, const char *path);
int write_pcre_matcher(pcre_matcher *m, FILE *stream);
// A new matcher, null only when memory ran out. Failures give a matcher without pattern
// whose error is "Cannot open file \"%s\".", "Version %d file is not supported.",
// "Truncated matcher file." or "Corrupt matcher file.", or the compile error.
pcre_matcher *load_pcre_matcher(const char *path);
pcre_matcher *read_pcre_matcher(FILE *stream);

// Raw access. The setters store the value as given: the matcher owns a code or ovector set
// here (one it held before is freed unless it is the same), and the caller guarantees that
// ovector holds max_ovecsize integers and that code came from this process's PCRE.
real_pcre *get_code_pcre_matcher(const pcre_matcher *m);     // borrowed
int32_t get_ovecsize_pcre_matcher(const pcre_matcher *m);
int32_t *get_ovector_pcre_matcher(const pcre_matcher *m);    // borrowed
uint64_t get_code_size_pcre_matcher(const real_pcre *code);  // PCRE_INFO_SIZE, 0 for null
void set_code_pcre_matcher(pcre_matcher *m, real_pcre *code);   // forgets the pattern text
void set_ovecsize_pcre_matcher(pcre_matcher *m, int32_t ovecsize);
void set_ovector_pcre_matcher(pcre_matcher *m, int32_t *ovector);
void set_max_ovecsize_pcre_matcher(pcre_matcher *m, int32_t max_ovecsize);

// Per-thread pool. Matchers handed out keep whatever pattern their last user compiled;
// the pool frees every matcher it made when it is freed.
using pcre_matcher_engine = object_engine;
pcre_matcher_engine *init_pcre_matcher_engine();             // empty; null when memory ran out
// A free matcher, or a new one without pattern; null when none could be made.
pcre_matcher *get_matcher_pcre_matcher_engine(pcre_matcher_engine *pool);
void release_matcher_pcre_matcher_engine(pcre_matcher_engine *pool, pcre_matcher *m);
void free_pcre_matcher_engine(pcre_matcher_engine *pool);   // null passes
