// lex_to_internal: lexical expressions of patterns turned into automata over internal
// labels. A pattern transition labelled "went", "<went;go:V:past>", ":V:past" or "went,V"
// becomes the small automaton of the analyses it names, read off a lexical-syntax
// automaton whose paths spell every valid analysis with the placeholders "WORD" and "CAN".
// The pattern compilers and the fact engine's lexical matcher call it; nothing here checks
// the analyses against a dictionary.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fso;
struct lset;
struct rtn;

// Token kinds of next_l2i_token.
constexpr int L2I_END = 0;         // end of the item
constexpr int L2I_WORD = 1;
constexpr int L2I_CANONICAL = 2;
constexpr int L2I_TAG = 3;
// Tokenizer states kept by the caller between calls.
constexpr int L2I_START = 0;       // at the start of the label
constexpr int L2I_DONE = 1;
constexpr int L2I_AFTER_WORD = 2;  // after a ';'
constexpr int L2I_AFTER_TAG = 3;   // after a canonical form or a tag (before a ':')

constexpr uint32_t LTOI_ROOM = 100;           // first sizes of the engine's strings and tables
constexpr uint32_t LTOI_LSET_ROOM = 1000;     // sizes of the engine's label set
constexpr int32_t LTOI_FINAL = 5;             // the end state of an unbracketed expression
constexpr const char *LTOI_WORD_TEXT = "WORD";   // placeholder of the word in the lexical syntax
constexpr const char *LTOI_CAN_TEXT = "CAN";     // placeholder of the canonical form
constexpr const char *LTOI_ANY_TEXT = "?";       // the default letter: any one label
constexpr const char *LTOI_PLAIN_TEXT = "#w";    // opens the path of a plain word
constexpr const char *LTOI_UNDERSCORE_TEXT = "_s";   // closes the path of an underscore label

// Scratch objects for converting many labels with one lexical-syntax automaton.
struct get_fso_engine_ltoi {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    fso *syntax;          // the lexical-syntax automaton; one reference taken when its owner is 0
    d_string *token;      // token buffer
    d_string *label;      // copy of the label being converted
    dl_tab *letters;      // element letters
    dl_tab *table;        // the path search's work table
    dl_tab *scratch;      // its second table
    lset *pairs;          // the path search's state numbering
    void *cursor;         // a transition cursor of syntax (its getTransX)
};

// ---------------------------------------------------------------- one expression
// Reads one element of a bracketed item at text into token (NUL-terminated), updates state
// and stores in length how many bytes the caller advances text by (the next call starts at
// the separator). The token kind, L2I_END when the item has no more elements.
int next_l2i_token(d_string *token, const char *text, int *state, uint32_t *length);
// A new automaton of syntax's model: the internal automaton of expression, pruned, flagged
// subsequential on band 0 and acyclic. Null when memory ran out or an argument is missing.
fso *lex_to_internal(const char *expression, fso *syntax);
// The internal automaton of expression into result, with the caller's scratch objects (see
// get_fso_engine_ltoi): the path "#w" word for a plain word, label "?" for a special "#x"
// label, label "?" "_s" for an underscore label, and for a bracketed item the paths of
// syntax that contain each of its elements with "WORD" and "CAN" replaced by its word and
// canonical form (else "?"). 1, or 0 when a step failed.
int lex_to_internal_buff(fso *result, const char *expression, fso *syntax, d_string *token, d_string *label,
                         dl_tab *letters, lset *pairs, dl_tab *table, dl_tab *scratch, void *cursor);
// The expressions of text, separated by runs of spaces, chained and converted (an empty
// text: one final state). A new automaton, or null.
fso *lex_sequence_to_internal(const char *text, fso *syntax);
// regex_to_internal, a regular expression over lexical items: qvmrph/lex_regex.h.

// ---------------------------------------------------------------- automata and networks
// A new automaton in which every transition whose label passes is_rec_ltoi_new is replaced
// by the label's internal automaton; flagged subsequential and deterministic on band 0 when
// it is sequential there, acyclic when pattern was. Null when memory ran out or a label's
// automaton could not be spliced in (its error raised).
fso *lex_to_internal_fso(fso *pattern, fso *syntax);
// The same into result, with buffer for the label automata and the caller's engine. result,
// or null.
fso *lex_to_internal_fso_buff(fso *result, fso *pattern, fso *syntax, fso *buffer, get_fso_engine_ltoi *engine);
// Converts the network's automaton in place: converted, pruned, "?" made band 0's default
// letter, determinised, minimised and pruned. 1, or 0 when a step failed (network unchanged).
int lex_to_internal_rtn(rtn *network, fso *syntax);
// 1 unless label begins with '!', '$', '*', '{' or '_' or is "NROOT" (the network's own
// symbols), else 0.
int is_rec_ltoi_new(const char *label, void *unused);
// 1 when label begins with '<' and a '>' follows somewhere after it, else 0.
int is_rec_ltoi(const char *label, void *unused);
// The internal automaton of label built into buffer with the engine's objects, source's and
// the syntax's band-0 alphabets made one first; buffer pruned in place. buffer, or null.
fso *get_fso_ltoi(fso *buffer, const char *label, fso *source, void *engine);
get_fso_engine_ltoi *init_get_fso_engine_ltoi(fso *syntax);   // null when memory ran out
// Nothing unless owner matches when the count is above 1 (then the count drops); otherwise
// the cursor, every scratch object, the syntax reference and the record go. Null passes.
void rm_get_fso_engine_ltoi(get_fso_engine_ltoi *engine, int32_t owner);

// ---------------------------------------------------------------- abbreviations
// ":V:past" -> "<:V:past>"; "went,V:past" -> "<went;:V:past>"; a label without ',' or
// beginning with ',' is copied. 1 when the label was expanded, 0 when copied unchanged.
int expand_mrph_abrev_string(d_string *out, const char *label);
// Relabels every band-0 transition whose label expands (the expansion added to the band-0
// alphabet). The number of transitions relabelled.
uint32_t expand_mrph_abrev_fso(fso *f);
// The same on the network's automaton; every new letter takes the flag and the two bracket
// letters of the letter it replaced, and the tables grow to one past the highest letter.
// The number of transitions relabelled; 0 when a table could not grow (error raised).
uint32_t expand_mrph_abrev_rtn(rtn *network);
