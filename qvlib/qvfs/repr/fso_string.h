// One input string seen as a read-only linear automaton, so that intersection, composition
// and transduction take a string like any other fso. A string of L positions has states
// 0 .. L, one transition from each state i below L to i + 1, and the one final state L
// (type 1). str_fso (tag 99953) holds the letters of d bands per position, looked up in the
// bands' alphabets from a text of tokens or bytes; string_fso (tag 298374839) holds one
// byte string whose bytes are the letters of its single band.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct fso;
struct props;

constexpr uint32_t STR_FSO_FIRST_CELLS = 1000;     // first letter room; it grows as texts need
constexpr uint32_t STRING_FSO_FIRST_BYTES = 300;   // first text room of a string_fso
constexpr int32_t STR_FSO_FINAL = 1;               // the type of state L

struct str_fso {
    uint32_t dim;        // bands, at least 1
    alph_o **alphs;      // dim entries, copied from the caller; null entries after a read
    int32_t *letters;    // dim letters per position, ended by QV_END_OF_LIST
    uint32_t length;     // positions L
    props *p;            // dim bands
    uint32_t capacity;   // cells of letters
    uint8_t *held;       // per band: 1 when setAlph gave the record a use of that alphabet
};

struct string_fso {
    uint32_t count;      // use count, 0 at creation
    int32_t owner;       // owner tag, 0 at creation
    d_string *text;
    uint32_t length;     // bytes of text
    props *p;            // one band
};

// str_fso. A new record of dim bands over the alphabets (copied; no use taken), L = 0,
// room for STR_FSO_FIRST_CELLS cells; null after the argument warning (dim 0) or without
// memory.
str_fso *init_str_fso(void *unused, uint32_t dim, alph_o *const *alphabets);
// Frees alphabet array, letters, props and record (uses of alphabets that setAlph gave the
// record go back) and nulls *holder.
void free_str_fso(str_fso **holder);
// A new record of the kind's slots (states and transitions counted from s). The record is
// the representation's one holder: its destroy slot, or rmO with the record's owner, frees
// both.
fso *str_fso_to_fsobject(str_fso *s);
fso *init_fso_str_fso();   // the empty record of the kind (its read slot makes the body)
// Fills F (a new str_fso over dim and alphabets when F is null, else F's own bands and
// alphabets) from text. Tokens mode when s2 is not NUL and the bands are not one CHAR
// band: tokens end at s1, s2 or the end of the text and go to bands 0, 1, ... in turn; each
// is looked up without being added, and one that is absent fails the call (null, no
// message; a made F is freed). Otherwise every byte is one letter of band 0, QV_NONE when
// absent. L becomes the whole positions; *remainder (when not null) the letters beyond.
// The letter room grows with the text. Null after "The fso in string_to_fso_buff has to be
// of type STR_FSO" (code 0) or without memory.
fso *string_to_fso_buff(fso *F, const char *text, char s1, char s2, uint32_t dim, alph_o *const *alphabets,
                        uint32_t *remainder);
// Always tokens mode; a new fso, or null. buffer (capacity cells), when given and large
// enough, holds the letters while they are looked up; the new record keeps its own copy.
fso *string_to_fso(int32_t *buffer, uint32_t capacity, const char *text, char s1, char s2, uint32_t dim,
                   alph_o *const *alphabets);
// Binary form: int32 L, int32 dim, then L × dim int32 letters. write: 1, or 0 on a write
// error. read: a new record without alphabets (null entries) and with a fresh property
// record; null after the truncation or corruption error.
int write_str_fso(FILE *file, const str_fso *s);
str_fso *read_str_fso(FILE *file);

// string_fso.
string_fso *init_string_fso();                         // empty; null without memory
int set_string_string_fso(string_fso *s, const char *text);   // 1, or 0 without memory
// Frees at a use count below 2 (text, props, record), else lowers the count; nothing
// unless owner matches.
void rm_string_fso(string_fso *s, int32_t owner);
fso *string_fso_to_fsobject(string_fso *s);
fso *init_fso_string_fso();   // the empty record of the kind
