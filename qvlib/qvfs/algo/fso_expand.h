// Expansion of recursive automata: band-0 letters whose text names another automaton
// (a network) are replaced by a copy of that automaton wired between the transition's
// source and target. One level with names between two delimiters and files "%s.fso";
// one level through caller callbacks; every level with output bands and integer weights
// merged. The file loaders read networks stored one per file under a directory; names are
// checked first (no absolute name, no ".." component, regular files only). A network that
// names itself, directly or through others, is an error, not an endless expansion.
#pragma once

#include <cstdint>

struct fso;

// Recogniser: non-zero when the letter's text names a network.
using rtn_recogniser = int (*)(const char *text, void *user);
// Loader: the automaton to insert for text, its alphabets unified with A's; into dst when
// given (then dst is returned), else a new one. Null after its error.
using rtn_loader = fso *(*)(fso *dst, const char *text, fso *A, void *user);

// Context of the file loaders and recognisers (the plain form uses only the first pair).
struct rtn_files_context {
    char open1, close1, open2, close2;
    const char *directory;   // where the network files lie, or null: the working directory
    const char *extension;   // added after ".", or null: none
    fso *A;                  // the automaton being expanded
};

// One level, names between open and close (string_is_rec); a reference <NP> reads the file
// NP.fso (a stored fso, header 106 543), whose bands are unified with A's. A network with
// several final states, or whose only final state is its start, is not inserted (the
// transition is dropped). A new automaton of A's model, or null after an error (a name
// refused, a file that cannot be opened or is of another type, alphabets that cannot be
// unified).
fso *de_recursivize_fso(fso *A, char open, char close);
// 1 when text begins with open and a later byte is close (with close NUL: whenever it
// begins with open), else 0. The name is the text without its first and last bytes.
int string_is_rec(const char *text, char open, char close);

// One level through the callbacks: R is cleared and gets A with each recognised transition
// (band-0 letter not A's epsilon) replaced by the loaded network (loaded into S when given),
// whose band-0 letters are kept; bands 1 on of the network's first transitions take the
// replaced transition's letters, later ones the bands' filler letters. A network with
// more than one final state raises "TODO: insertion of an automatonwith multiple terminal
// states." and the transition is dropped. R, or null when the loader failed (R cleared).
fso *rtn_onelevel_fso_buff(fso *R, fso *A, rtn_recogniser recognise, rtn_loader load, fso *S, void *user);

// Every level (one level when one_level is not 0): a new automaton of A's model where each
// recognised transition i -> e is replaced by the loaded network, itself expanded first.
// Bands 1 on of the network's first transitions merge with the call's letters: added on an
// INT band (weights accumulate), else the call's letter unless it is the filler. Final
// states without transitions become e; a final state with transitions leads to e through a
// transition of filler letters (epsilon_transitions 1). Null after the loader's error, or
// after "The network %s refers to itself (%s)\n" (code 0) when an expansion would name a
// network that is being expanded.
fso *rtn_weight_fso(fso *A, rtn_recogniser recognise, rtn_loader load, int one_level, void *user);

// rtn_weight_fso over files: references open..close name files directory/name.extension.
fso *rtn_files_fso(fso *A, char open, char close, const char *directory, const char *extension);
// The same where references may also be open2..close2 with substitutions (see get_fso_files_sed).
fso *rtn_files_fso_sed(fso *A, char open1, char close1, char open2, char close2, const char *directory,
                       const char *extension);

// Recognisers over a context: text begins with open1 and ends with close1 (at least two
// bytes); the _sed form also accepts open2 .. close2.
int is_rec_files(const char *text, void *context);
int is_rec_files_sed(const char *text, void *context);

// Loaders over a context. The path is the directory, "/" (unless the directory ends with
// one), the name (text without its first and last bytes), "." and the extension. Refused
// with "The network name \"%s\" is refused: %s\n" (code 0) when the name is empty, absolute
// or has a ".." component; "I can't open %s." when it cannot be opened; "%s is not a
// regular file.\n"; "Unknown file type in %s." when the header is not 106 543. Null then.
fso *get_fso_files(fso *dst, const char *text, fso *A, void *context);
// With open1, as get_fso_files. With open2 the name runs from the second byte to the first
// close2, '(', ':' or the end; parameter groups "(key=value)" or ":key=value" that follow
// replace, on band 0 of the loaded network, the letter of key (when A's band-0 alphabet
// knows it) by the letter of value (added).
fso *get_fso_files_sed(fso *dst, const char *text, fso *A, void *context);

