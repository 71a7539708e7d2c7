// speller_pipe: the line protocol through which an editor drives a speller. Commands switch
// between checking, suggestion and verbose modes, the TeX tokenizer and an input log, edit
// the ignore list and the user dictionaries, and may replace the speller from a stored one;
// every other line is text answered by the mode. The run keeps no state once the input ends.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct prob;
struct prob_set;
struct speller;
struct token;

constexpr uint32_t EMACS_SPELL_ROOM = 100;   // first room of each working string and table

// Pipe modes, as the mode commands choose them.
constexpr int EMACS_SPELL_CHECKING = 1;     // the rejected words of each line
constexpr int EMACS_SPELL_SUGGESTION = 2;   // the suggestions for one word given by its positions
constexpr int EMACS_SPELL_VERBOSE = 3;      // both

// The working record of one run; every part is the run's own scratch.
struct emacs_spell_engine {
    d_string *line;          // the current input line
    d_string *digits;        // a number of a suggestion line while it is read
    d_string *argument;      // a word or file name of a user dictionary command
    d_string *suggestions;   // the flat suggestions of one word
    dl_tab *offsets;         // first byte of each suggestion
    prob_set *probs;         // the rejected words of a line
    prob *scratch;           // one rejected word while it is filled
    token *t;                // the tokenizer's token
};

// A new working record; null when memory ran out. rm_emacs_spell_engine frees it (null passes).
emacs_spell_engine *init_emacs_spell_engine();
void rm_emacs_spell_engine(emacs_spell_engine *engine);

// Runs the protocol over the lines of in until it ends, with the speller *holder (which a
// "*d" line may replace: the old one is released only once the new one is read) and gives
// the speller in use back through *holder. Check results, "INPUT:" lines and the user
// dictionary replies go to out; the header, the "=>*" replies and the empty line after a
// command go to console (a program passes its standard output). Both streams are flushed
// after each line, so an editor waiting on a reply gets it. 1 once the input ended; 0 for a
// null argument, when the working record could not be made, when a reply could not be
// written (the run stops after that line), or when memory ran out for a line (it stops there).
int run_emacs_spell(FILE *out, FILE *in, speller **holder, FILE *console);
