// fpat_match_fgram: phrase matchers made from phrase grammars (fgram_builder.h), and the
// grammar matching that reports, inside each occurrence, the sub-phrases that the
// grammar's outputs mark. The grammar build compiles a transducer that gives every symbol
// read the outputs opened before it and closed after it, splits it into a bimachine
// (reversed: walked backwards from an end, it finds the starts; gram_machine: walked
// forwards over the numbers that walk left, it gives each byte's output list) and stores
// the symbol tables of the matcher's grammar block. Matching is read-only on the matcher;
// results and scratch belong to the calling thread.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fgram_builder;
struct fpat;
struct fpat_result;
struct fso;
struct lstack;
struct tvf;

constexpr int32_t FGRAM_CLOSURE_END = 100000001;    // ends a serialised closure and a marker list
constexpr uint32_t FGRAM_CLOSURE_ROOM = 100;

// One closure of the language automaton: the states reached from one state over marker
// transitions alone, each with the markers passed on the way. Serialised in items as
// final, then per item its state, its markers and 0, then FGRAM_CLOSURE_END.
struct fgram_closure_state {
    uint32_t count;          // use count
    int32_t owner;           // owner tag
    int32_t final;           // 1 when an item's state is final
    uint32_t item_count;
    dl_tab *item_starts;     // per item, its start in items
    dl_tab *items;           // the serialised closure
    dl_tab *closing;         // markers of the (last met) final item, ended by FGRAM_CLOSURE_END
};

// Closures. Null when memory ran out; the release frees at a use count of 0 or 1 when
// owner matches, else lowers the count.
fgram_closure_state *init_fgram_closure_state();
void rm_fgram_closure_state(fgram_closure_state *closure, int32_t owner);
// The closure of state in the language automaton (markers: the builder's is_marker); stack
// is scratch. 1, or 0 after "A closure of the grammar exceeds %u items\n" or when memory
// ran out.
int closure_fgram_closure_state(fgram_closure_state *closure, uint32_t state, fso *language, fgram_builder *builder,
                                lstack *stack);
// Loads a serialised closure (ended by FGRAM_CLOSURE_END) back: final, items, starts,
// count. 1, or 0 when memory ran out.
int deserialize_fgram_closure_state(fgram_closure_state *closure, const int32_t *serialised);
uint32_t get_sub_state_fgram_closure_state(const fgram_closure_state *closure, uint32_t item);
// The item's markers, ended by 0 (borrowed until the closure changes).
const int32_t *get_parenth_fgram_closure_state(const fgram_closure_state *closure, uint32_t item);
const int32_t *get_closingparenth_fgram_state(const fgram_closure_state *closure);   // closing

// Builds. The plain build gives an ordinary matcher of the grammar's language (its symbol
// band; with use_letters the first bytes of the terminals' names); the grammar build a
// matcher with the grammar block. Null after the grammar's errors (fgram_builder.h), an
// automaton error, for the grammar build "The grammar's language is empty\n", or, for the
// path forms, "Unable to open %s.\n".
fpat *build_sfgram_conf_fpat(const char *path, int use_letters);
fpat *build_sfgram_tvf_fpat(tvf *reader, int use_letters);
fpat *build_fgram_conf_fpat(const char *path, int use_letters);
fpat *build_fgram_tvf_fpat(tvf *reader, int use_letters);
// The same from a builder already read (it stays the caller's, with its automata built).
fpat *build_sfgram_fpat(fgram_builder *builder, int use_letters);
fpat *build_fgram_fpat(fgram_builder *builder, int use_letters);
// The transducer of the grammar into builder->transducer (language automaton over symbols
// built first); with use_letters band 0 holds the first byte of each symbol's name. 1, or
// 0 after an error of the language build, "The grammar has more than %u closures\n" or
// an automaton error.
int build_transfso_fgram_builder(fgram_builder *builder, int use_letters);
// Reverses, determinises, minimises and prunes the language automaton and keeps nothing:
// the builder is left as it was. 1 (also without a language automaton).
int compute_reverse_fgram_fpat(fgram_builder *builder);

// Grammar matching. Occurrences of text (NUL-terminated) go to result with information 0,
// each with its sub-matches (start, end and the closing marker's symbol number). The two
// reserved arguments are passed on and not used.
// With a grammar machine (in the matcher or a member of a union): the submatching form;
// otherwise "match_gram without submatching is not implemented; use match instead\n" and 0.
uint32_t match_string_fgram_fpat(fpat_result *result, const char *text, fpat *matcher, int32_t reserved1,
                                 int32_t reserved2);
// One call of the internal form from count 0, or per member of a union in order, each from
// the count the previous one reached.
uint32_t match_string_with_submatching_fgram_fpat(fpat_result *result, const char *text, fpat *matcher,
                                                  int32_t reserved1, int32_t reserved2);
// One matcher: so_far plus the occurrences found; at so_far 0 the result is emptied first.
// A matcher whose automata cannot be walked adds nothing.
uint32_t match_string_with_sub_fgram_internal(fpat_result *result, const char *text, fpat *matcher,
                                              int32_t reserved1, int32_t reserved2, uint32_t so_far);
uint32_t match_string_without_submatching_fgram_fpat(fpat_result *result, const char *text, fpat *matcher,
                                                     int32_t reserved1, int32_t reserved2);   // 0, raises
// The name of grammar symbol into out, without its last byte (a closing marker "X)" gives
// the output's name X). A union answers from its first member with symbols; no symbols, or
// a number without a name, empties out.
void get_symbol_from_id_fpat(d_string *out, fpat *matcher, uint32_t symbol);
