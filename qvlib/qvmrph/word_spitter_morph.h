// word_spitter_morph: the words of a text file handed out one result a call, each token's
// canonical forms, part-of-speech tags or stem instead of its text. A kind of the tokenizer
// library's word_spitter_o, for builders that pull word streams without knowing their
// source. A token without results is passed over and the line goes on. The file is the
// caller's: only read and rewound here. One thread per spitter.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct mdic;
struct token;
struct tokenizer_o;
struct word_spitter_o;

constexpr int32_t WSP_MORPH = 8287343;   // the shell's kind tag of this kind

// What each token hands out.
constexpr int32_t WSPM_CANONICAL = 0;    // its distinct canonical forms; none when unlisted
constexpr int32_t WSPM_TAGS = 1;         // its distinct tag texts; none when unlisted
constexpr int32_t WSPM_CHECKED_STEM = 2; // its stem when the dictionary lists it, else the word
constexpr int32_t WSPM_STEM = 3;         // its stem

// States.
constexpr int32_t WSPM_NEW = 0;          // not set up: spits nothing
constexpr int32_t WSPM_AT_START = 1;     // a new line is needed
constexpr int32_t WSPM_IN_LINE = 2;      // the next token of the line is needed
constexpr int32_t WSPM_RESULTS = 3;      // more results of the current token remain
constexpr int32_t WSPM_AT_END = 4;       // the file is spent: spits nothing until restarted

constexpr uint64_t WSPM_LINE_ROOM = 2000;    // the line's first room; longer lines grow it
constexpr uint64_t WSPM_RESULT_ROOM = 100;   // the results' and scratch's first room

struct word_spitter_morph {
    int32_t count;           // use count
    int32_t owner;           // owner tag
    tokenizer_o *tokenizer;  // cuts lines into tokens; one use held when its owner is 0
    struct token *token;     // the record it fills (from getToken)
    FILE *file;              // the input, the caller's
    d_string *line;          // the current line
    struct mdic *mdic;       // dictionary of the lookups; one use held when its owner is 0
    d_string *results;       // the current token's results, each NUL-terminated, one after another
    uint32_t result_pos;     // offset in results of the next one to hand out
    uint32_t results_left;   // results of the current token not yet handed out
    d_string *scratch;       // scratch of the lookups
    int32_t mode;            // WSPM_CANONICAL .. WSPM_STEM; any other hands out nothing
    int32_t state;           // WSPM_ state
};

// Life cycle. Constructors give null when memory ran out.
word_spitter_morph *init_word_spitter_morph();   // zero but the line; state WSPM_NEW
// A record in state WSPM_AT_START over file, with a token from the tokenizer's getToken and
// uses taken of the tokenizer and the dictionary whose owners are 0. Nothing is held on null,
// which also answers a null tokenizer or file ("A word splitter needs a tokenizer and a file.").
// Without a dictionary modes 0 and 1 hand out nothing and mode 2 hands out the words.
word_spitter_morph *init_word_spitter_morph_from_tokenizer_o_file(tokenizer_o *tk, FILE *file, mdic *md, int32_t mode);
// The next result, NUL-terminated inside results (borrowed until the next call), or null at
// the end of the input (and every later call until restart_wsp_morph), in state WSPM_NEW or
// when memory ran out. Empty lines, lines without tokens and tokens without results give nothing.
const char *spit_word_spitter_morph(word_spitter_morph *w);
// Moves the file back to its start and the first line comes next; a file that cannot be
// moved ("Cannot rewind the word file.") leaves the spitter at its end.
void restart_wsp_morph(word_spitter_morph *w);
// Below 2 uses: the token goes back to the tokenizer, the tokenizer and the dictionary are
// released, the strings and the record freed; otherwise one use less when owner matches.
// The file stays open. Nothing for null.
void rm_word_spitter_morph(word_spitter_morph *w, int32_t owner);

// The shell.
word_spitter_o *init_word_spitter_o_word_spitter_morph();   // kind WSP_MORPH, its slots, no object
// A new shell over the record, taking one use of it when its owner is 0; null when memory ran out.
word_spitter_o *word_spitter_morph_to_word_spitter_o(word_spitter_morph *w);
const char *spitO_word_spitter_morph(word_spitter_o *w);
void restartO_word_spitter_morph(word_spitter_o *w);
// Nothing unless owner matches the shell's; a count above 1 is lowered; otherwise the record
// is released with owner and the shell freed.
void rmO_word_spitter_morph(word_spitter_o *w, int32_t owner);
