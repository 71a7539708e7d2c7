// word_spitter: the words of a text file handed out one call at a time, the file read line
// by line and each line cut by a tokenizer object; dictionary and model builders pull plain
// word streams through it and may rewind. word_spitter_o is the shell other kinds of word
// source fill; word_spitter is its tokenizer-based kind. The file is the caller's: opened
// and closed by it, only read and rewound here. One thread per spitter.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct token;
struct tokenizer_o;

// Kind tags of the shell.
constexpr int32_t WSP_TOKENIZER = 8823743;   // the tokenizer-based kind

// States of the tokenizer-based kind.
constexpr int32_t WSP_NEW = 0;        // no file yet: spits nothing
constexpr int32_t WSP_AT_START = 1;   // the next word is the first of a line still to read
constexpr int32_t WSP_IN_LINE = 2;    // the next word may follow in the current line
constexpr int32_t WSP_AT_END = 4;     // the file is spent: spits nothing until restarted

constexpr uint64_t WSP_LINE_ROOM = 2000;   // the line string's first room; longer lines grow it

struct word_spitter {
    int32_t count;           // use count
    int32_t owner;           // owner tag
    tokenizer_o *tokenizer;  // the tokenizer used (one reference held), or null
    struct token *token;     // its token record (from getToken), or null
    FILE *file;              // the input, the caller's
    d_string *line;          // the current line
    int32_t state;           // WSP_ value
};

struct word_spitter_o;

// Operation slots, in record order. Null: the kind does not offer the operation.
struct word_spitter_o_slots {
    const char *(*spit)(word_spitter_o *w) = nullptr;   // the next word (borrowed), or null
    void (*restart)(word_spitter_o *w) = nullptr;       // back to the first word
    void (*rm)(word_spitter_o *w, int32_t owner) = nullptr;
};

struct word_spitter_o {
    int32_t count;               // use count
    int32_t owner;               // owner tag
    int32_t kind;                // WSP_ kind tag, 0 in an empty shell
    void *object;                // the kind's object
    word_spitter_o_slots slots;  // filled by one kind constructor
};

// The shell's part every kind shares, generated from the kind's record operations: Record
// holds count and owner; spit, restart and rm are the record's own. One instantiation a kind.
template <class Record, int32_t Kind, const char *(*Spit)(Record *), void (*Restart)(Record *),
          void (*Rm)(Record *, int32_t)>
struct word_spitter_o_kind {
    static Record *record_of(word_spitter_o *w) { return static_cast<Record *>(w->object); }
    static const char *spit(word_spitter_o *w) { return record_of(w) != nullptr ? Spit(record_of(w)) : nullptr; }
    static void restart(word_spitter_o *w)
    {
        if (record_of(w) != nullptr)
            Restart(record_of(w));
    }
    // Nothing unless owner matches the shell's; a count above 1 is lowered; otherwise the
    // record is released with owner and the shell freed.
    static void rm(word_spitter_o *w, int32_t owner);
    static constexpr word_spitter_o_slots slots = {.spit = spit, .restart = restart, .rm = rm};
    static word_spitter_o *init();   // kind Kind, its slots, no object; null when memory ran out
    // A new shell over the record, taking one use of it when its owner is 0; null when memory ran out.
    static word_spitter_o *over(Record *record);
};

// The tokenizer-based kind. Constructors give null when memory ran out.
word_spitter *init_word_spitter();   // every field zero but the line (room WSP_LINE_ROOM); state WSP_NEW
// A record in state WSP_AT_START over file: the tokenizer (one use taken when its owner is
// 0) and a token from its getToken. Null when memory ran out (nothing is then held).
word_spitter *init_word_spitter_from_tokenizer_o_file(tokenizer_o *tk, FILE *file);
// The next word's text, borrowed until the next call; null at the end of the file (every
// later call too, until restart_wsp), in state WSP_NEW, or when memory ran out. Empty lines
// and lines without tokens are skipped.
const char *spit_word_spitter(word_spitter *w);
// Moves the file back to its start; the first word comes next. A file that cannot be moved
// ("Cannot rewind the word file.") leaves the spitter at its end.
void restart_wsp(word_spitter *w);
// At a use count of 0 or 1 the token and the tokenizer are released (as owner), then the
// line and the record freed; a higher count is lowered when owner matches. The file stays
// open. Nothing for null.
void rm_word_spitter(word_spitter *w, int32_t owner);

// Parts every kind over a tokenizer and a word file shares.
// The file back at its start, its flags cleared: true; false after "Cannot rewind the word
// file." (the file's position is then unknown).
bool rewind_word_file(FILE *file);
// The token given back to the tokenizer and the tokenizer released, both as owner; nothing for
// a null tokenizer, the token skipped when null.
void rm_tokenizer_token_wsp(tokenizer_o *tk, struct token *t, int32_t owner);

// The shell.
word_spitter_o *init_word_spitter_o();             // every field zero; null when memory ran out
void rm_word_spitter_o_shell(word_spitter_o *w);   // frees the shell alone, its object untouched
word_spitter_o *init_word_spitter_o_word_spitter();   // kind WSP_TOKENIZER, its slots, no object
// A shell over the record, taking one use of it when its owner is 0; null when memory ran out.
word_spitter_o *word_spitter_to_word_spitter_o(word_spitter *w);
// The slots of the tokenizer-based kind: each forwards to the record's operation.
const char *spitO_word_spitter(word_spitter_o *w);
void restartO_word_spitter(word_spitter_o *w);
// Nothing unless owner matches the shell's; a count above 1 is lowered; otherwise the record
// is released (rm_word_spitter) and the shell freed.
void rmO_word_spitter(word_spitter_o *w, int32_t owner);

// Generic operations: each calls the slot of the same name; a shell without it spits
// nothing, restarts nothing and is released by nothing. Nothing for a null shell.
const char *spit_word_spitter_o(word_spitter_o *w);
void restart_word_spitter_o(word_spitter_o *w);
void rm_word_spitter_o(word_spitter_o *w, int32_t owner);

template <class Record, int32_t Kind, const char *(*Spit)(Record *), void (*Restart)(Record *),
          void (*Rm)(Record *, int32_t)>
void word_spitter_o_kind<Record, Kind, Spit, Restart, Rm>::rm(word_spitter_o *w, int32_t owner)
{
    if (owner != w->owner)
        return;
    if (w->count > 1) {
        w->count--;
        return;
    }
    Rm(record_of(w), owner);
    rm_word_spitter_o_shell(w);
}

template <class Record, int32_t Kind, const char *(*Spit)(Record *), void (*Restart)(Record *),
          void (*Rm)(Record *, int32_t)>
word_spitter_o *word_spitter_o_kind<Record, Kind, Spit, Restart, Rm>::init()
{
    word_spitter_o *w = init_word_spitter_o();
    if (w == nullptr)
        return nullptr;
    w->kind = Kind;
    w->slots = slots;   // every slot in one assignment
    return w;
}

template <class Record, int32_t Kind, const char *(*Spit)(Record *), void (*Restart)(Record *),
          void (*Rm)(Record *, int32_t)>
word_spitter_o *word_spitter_o_kind<Record, Kind, Spit, Restart, Rm>::over(Record *record)
{
    word_spitter_o *w = init();
    if (w == nullptr)
        return nullptr;
    w->object = record;
    if (record->owner == 0)
        record->count++;
    return w;
}
