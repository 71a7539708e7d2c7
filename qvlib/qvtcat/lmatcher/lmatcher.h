// lmatcher: the lexical matcher, which finds the spans of a text that a lexical pattern
// accepts. Kinds 0 and 1 stand over a word tagger or a word dictionary and take each call's
// pattern as a regular expression over lexical items, compiled through their
// lexical-to-internal automaton; kind 2 holds a lexical automaton compiled in advance with
// the tokenizer that cuts its texts. It is one of the matcher object's kinds (matcher_o_2).
//
// A built or read matcher is read-only: every match call makes its own tag engine and
// compiles its pattern over that engine's copies, so threads may share one matcher.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct fso;
struct tokenizer_o;
struct wdic;
struct wtagger;

constexpr int32_t LMATCHER_TYPE = 439383;   // file type and record type code
constexpr int32_t LMATCHER_VERSION = 3;     // the version written
constexpr int32_t LMATCHER_FILE_VERSION = 1;
// Presence words of a version-2 record.
constexpr int32_t LMATCHER_V2_WTAGGER = 430238;
constexpr int32_t LMATCHER_V2_WDIC = 779342;

enum lmatcher_kind : uint32_t {
    LMATCHER_OVER_WTAGGER = 0,
    LMATCHER_OVER_WDIC = 1,
    LMATCHER_OVER_LEXICAL = 2,
};

struct lmatcher {
    uint32_t count;           // use count; 0 after building and reading
    int32_t owner;            // owner tag
    uint32_t kind;            // lmatcher_kind; another value holds no object
    wtagger *tagger;          // kind 0; one use held
    wdic *dictionary;         // kind 1; one use held
    fso *ltoi;                // kinds 0 and 1: lexical labels to the dictionary's; one use held
    tokenizer_o *tokenizer;   // kind 2; one use held
    fso *lexical;             // kind 2: the compiled pattern; one use held
};

// ---------------------------------------------------------------- life cycle
lmatcher *init_lmatcher();   // all fields 0; null without memory
// A new matcher of kind 0, 1 or 2 over the two objects, a use taken of each whose owner is
// 0. Null after an argument warning (an object missing) or without memory.
lmatcher *build_lmatcher_from_wtagger(wtagger *t, fso *ltoi);
lmatcher *build_lmatcher_from_wdic(wdic *w, fso *ltoi);
lmatcher *build_lmatcher_from_fso_lexical(fso *lexical, tokenizer_o *tk);
// Nothing unless owner is the matcher's; above a count of 1 the count drops; otherwise each
// object present whose owner is 0 (those the matcher took a use of) is released with owner
// 0 and the record freed. Null passes.
void rm_lmatcher(lmatcher *lm, int32_t owner);

// The tokenizer that cuts texts (borrowed): kind 0 the tagger's dictionary's, kind 1 the
// dictionary's, kind 2 its own; null for another kind. A kind-0 record read from version 2
// with only a dictionary uses the dictionary's.
tokenizer_o *get_tkzo_lmatcher(const lmatcher *lm);

// ---------------------------------------------------------------- matching
// The matches of text, sentence by sentence (kinds 0 and 1: line by line with line_mode
// set): match k's first byte at positions[index + 2k] and the offset just past its end at
// the next cell, index counting from 0 over the whole text. Kinds 0 and 1 compile pattern
// (a regular expression over lexical items, see qvmrph/lex_regex.h) for the call; kind 2
// reads neither pattern nor line mode. unused is not read. The number of matches; 0 with positions untouched for a
// text without sentences, another kind, or after the pattern compiler's error.
int32_t match_large_str_lmatcher(dl_tab *positions, const char *text, const lmatcher *lm, const char *pattern,
                                 void *unused, int line_mode);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   439383 type, 3 version, kind;
//   kind 0: write_wtagger, then the ltoi automaton (its stream form);
//   kind 1: write_wdic, then the ltoi automaton;
//   kind 2: the lexical automaton, then the tokenizer (its write slot);
//   any other kind: nothing more.
// 1, or 0 on a write error or an object the kind needs missing.
int write_lmatcher(FILE *file, const lmatcher *lm);
// A new matcher (count 0, owner 0; each object read with one use). The type code is not
// compared. Version 3 as written (a kind above 2 reads no object); version 2: presence word
// 430238 and a tagger, presence word 779342 and a dictionary, then the ltoi automaton, kind
// 0; version 1: a tagger and the ltoi automaton, kind 0. Null after "Unknown version."
// (with its location line), a cut record or an object reader's error; nothing is kept.
lmatcher *read_lmatcher(FILE *file);
// A file: the header (1, 439383) then the record. Null without a message when path cannot
// be opened; null after "Unknown file type in %s." for another header type.
lmatcher *load_lmatcher(const char *path);
// Writes path ("wb"); 1, or 0 after "%s: cannot open file for writing\n" or a write error
// (the partial file removed).
int save_lmatcher(const char *path, const lmatcher *lm);
