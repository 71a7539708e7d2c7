// fso_fsif: the FSIF text form of an automaton of any number of bands, the interchange with
// text tools: a few header lines, then one line per state with its type and its outgoing
// transitions, each label written as the texts its band alphabets give the letters. The
// reader builds a new editable automaton (init_fso_from_model) over new band alphabets.
#pragma once

#include <cstdint>
#include <cstdio>

struct fso;

// Limits of the reader, so that a short text cannot ask for a huge automaton.
constexpr uint32_t FSIF_MAX_BANDS = 64;            // "DIM:" above this is refused
constexpr uint32_t FSIF_MAX_STATES = 1u << 24;     // state numbers and targets stay below this

// Text written by write_fsif_fso (every line ends with "\n"):
//   #! fsif 1.0
//   # Corvane Finite-State Interchange Format
//   # import type: Corvane FSOBJECT[ AT_L13]
//   DIM: <bands>
//   ALPHABETS: <one of CHAR, INT, FLOAT, STRING per band>
//   STATE TYPE: INT
//   STATES: <states>
//   TRANSITIONS <transitions>
//   [<state>,<type>]:- <label> -><target>; - <label> -><target> ...   one line per state
// A label is the band texts joined by ","; STRING bands' texts and any text that is empty or
// holds a blank, a tab, ",", ";" or a double quote are written between double quotes (a
// double quote of the text doubled there), the others bare. The letters of a band without
// alphabet, or without text, are written as their numbers; byte 0 of a CHAR band is the
// empty text "". A CHAR letter of any other byte that prints as nothing cannot be read
// back as it was.
// 1, or 0 on a write error (the stream is flushed).
int write_fsif_fso(FILE *file, fso *f);

// A new automaton read from FSIF text; *type (when given) becomes 543. Header lines, up to
// the first line that begins with "[": "DIM: n" (before "ALPHABETS:"), "BAND SEPARATOR: c"
// (default ','), "ALPHABETS:" with CHAR, INT, FLOAT, STRING, STRING_STAR[:[WORD_SEP='c']]
// per band (another token leaves that band and the later ones dictionary alphabets),
// "STATE TYPE: INT" (a first state line without type gives 1), "STATES: n" (room of
// word-sequence alphabets, and a bound on state numbers and targets; when the stream can be
// measured, both are also bound by the text's length in bytes); other lines are
// ignored. State lines "[s,type]:" or "[s]:" (the previous line's type) must number the
// states 0, 1, 2, ...; each target creates the states up to it. A field of a label
// between double quotes may hold blanks, separators and ";", and "" for one double quote
// ("" alone is the empty text). Reading stops at the end of
// the text or at the first line that does not begin with "[".
// Null after "FSIF line %u: %s\n" (code 0) naming the line and what is wrong with it: a
// missing or bad "DIM", a missing "ALPHABETS:", a state out of order, a malformed
// transition, a label of fewer fields than bands, a text a band's alphabet cannot take, a
// state number or target at or past the bound (or past the text's length); or when memory
// ran out. Nothing is left
// behind on failure.
fso *read_fsif(FILE *file, uint32_t *type);
