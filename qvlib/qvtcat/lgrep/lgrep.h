// lgrep: linguistic grep. A pattern automaton is searched in a text read as words: the text
// is cut into a sentence, the sentence becomes a word lattice (a dictionary's readings,
// optionally tagged by a word tagger, or the plain token sequence), the meta words "#w",
// "#cap" and "#alpha" are added at each word boundary, and every match is turned back into a
// byte span of the text. The substitute forms parse each match with a recursive transition
// network and give the cleaned first path of the parse as its replacement. File forms apply
// a string form to every line of a stream and print the results.
//
// Spans: match k's first byte at positions[2k], the offset just past its last byte at
// positions[2k + 1], in the order the automaton search gives them. A match that covers no
// word (its end state lies before the first word) has no span and is not counted.
// Replacements: one NUL-ended text per match, one after the other, in match order.
//
// Every scratch object comes from the tag engine's pools and goes back before the return;
// pattern, dictionary, tagger and network are only read. A tag engine belongs to one thread.
// Nothing is reported: an untokenisable text, an empty lattice or no match gives 0.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l44;
struct d_string;
struct display_context;
struct dl_tab;
struct fso;
struct rtn;
struct tag_engine;
struct tokenizer_o;
struct wdic;
struct wtagger;

// Room of the lattice a match is copied into before its parse.
constexpr uint32_t LGREP_PARSE_LATTICE_STATES = 1000;

// ---------------------------------------------------------------- strings
// The dictionary lattice of text (cut by tk) with its meta words, searched with pattern.
uint32_t lgrep_str(dl_tab *positions, const char *text, fso *pattern, wdic *w, tokenizer_o *tk, tag_engine *e);
// lgrep_str with the dictionary's own tokenizer and a tag engine made for the call.
uint32_t lgrep_str_with_wdic(dl_tab *positions, const char *text, fso *pattern, wdic *w);
// The lattice of the tagger's dictionary, tagged by the tagger, with its meta words; 0 when
// there is no tagger.
uint32_t lgrep_str_with_wtagger(dl_tab *positions, const char *text, fso *pattern, wtagger *t, tag_engine *e);
// The plain sequence of the tokens over the pattern's alphabet (tokens it lacks go to the
// engine's layer over it, so the pattern stays unchanged); no meta words.
uint32_t lgrep_lexical_str(dl_tab *positions, const char *text, fso *pattern, tokenizer_o *tk, tag_engine *e);
// lgrep_str, then one replacement per match from its parse with grammar, whose alphabet the
// caller has unified with the lattice's. A match the grammar cannot parse is its own text.
uint32_t lgrep_sedrtn_str(dl_tab *positions, d_string *replacements, const char *text, fso *pattern,
                          const rtn *grammar, wdic *w, void *unused, tag_engine *e);
uint32_t lgrep_sedrtn_str_with_wtagger(dl_tab *positions, d_string *replacements, const char *text, fso *pattern,
                                       const rtn *grammar, wtagger *t, tag_engine *e);

// ---------------------------------------------------------------- streams
// Each reads in line by line (line ends removed; all but lgrep_file_with_wtagger also cut a
// line at a CR or LF left inside it), greps every line with the string form named and
// prints its results on out (display_grep_results, or display_sed_grep_results for the
// substitute forms); one tag engine for the whole stream. The total number of matches.
uint64_t lgrep_file(FILE *out, FILE *in, fso *pattern, wdic *w, tokenizer_o *tk, display_context *context);
uint64_t lgrep_lexical_file(FILE *out, FILE *in, fso *pattern, tokenizer_o *tk, display_context *context);
uint64_t lgrep_file_with_wtagger(FILE *out, FILE *in, fso *pattern, wtagger *t, display_context *context);
uint64_t lgrep_rtn_file(FILE *out, FILE *in, fso *pattern, const rtn *grammar, wdic *w, void *unused,
                        display_context *context);
uint64_t lgrep_rtn_file_with_wtagger(FILE *out, FILE *in, fso *pattern, const rtn *grammar, wtagger *t,
                                     display_context *context);
int lgrep_file_tkize_sentence();   // 0

// ---------------------------------------------------------------- parse paths
// The first path of parse (from state 0, the first transition of each state, up to a final
// state or one without transitions; a path never longer than the state count) written into
// out, emptied first: from its second to its one before last label, each word label (the
// label just before a "##" or "#w", or the last of the path, brackets passed over) and each
// bracket label (a text beginning with "(" or ending with ")") followed by one blank. The
// meta labels are looked up in alph. 1, or 0 after an error (out then empty).
int write_cleaned_first_path(d_string *out, const at_l44 *parse, alph_o *alph, tag_engine *e);

// Marks of the labels of a first path.
constexpr int32_t LGREP_LABEL_NONE = 0;
constexpr int32_t LGREP_LABEL_META = 1;      // "##" or "#w"
constexpr int32_t LGREP_LABEL_BRACKET = 2;   // text begins with "(" or ends with ")"
constexpr int32_t LGREP_LABEL_WORD = 3;      // the label before a meta label or the path's end
// The first path of parse as write_cleaned_first_path walks it: label i into labels[i], its
// mark into marks[i], both from 0; text is scratch. The number of labels, or QV_NONE after
// an error (a table could not grow).
uint32_t mark_first_path_lgrep(dl_tab *labels, dl_tab *marks, const at_l44 *parse, alph_o *alph, d_string *text);
