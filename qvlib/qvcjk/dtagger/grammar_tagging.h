// grammar_tagging: the sentence-by-sentence procedure the grammar-matching dictionary
// taggers (ar, fa, kr) share: sentences, tokens, the token lattice, the grammar search and
// the analyses chosen per token, written as one result per morpheme (general) or per
// dictionary segment (consolidated). The members' entry points (ar_tag.cpp, kr_tag.cpp)
// only say which parts and which way.
#pragma once

#include <cstdint>

struct d_strings;
struct dl_tab;
struct dtagger_result;
struct fso;
struct mdic;
struct sentence_tkzo;
struct tokenizer_o;

// The parts of a member's record that tagging reads.
struct grammar_tagger_parts {
    mdic *dic;
    tokenizer_o *tokenizer;
    sentence_tkzo *sentence_tokenizer;   // null: the whole text is one sentence
    fso *grammar;                        // null: no match, every token its simplest analysis
    int32_t trace;                       // the member's debug switch
};

enum class grammar_tagging {
    general,            // one result per morpheme of the chosen analysis
    consolidated_ar,    // one result per dictionary segment, positions of the token
    consolidated_kr,    // one result per segment, each with positions of its own
};

// Copies text into result and appends the results of its sentences; result's nb_results.
uint32_t tag_grammar_tagger(dtagger_result *result, const char *text, const grammar_tagger_parts &parts,
                            grammar_tagging how);

// The grammar search and choice of one sentence with the member's debug switch
// (match_token_lattice_grammar): the building blocks beside init_token_fso_ar_tagger.
uint32_t match_token_with_grammar_ar_tagger(dl_tab *positions, d_strings *analyses, fso *lattice, uint32_t n,
                                            fso *grammar);
uint32_t match_token_with_grammar_kr_tagger(dl_tab *positions, d_strings *analyses, fso *lattice, uint32_t n,
                                            fso *grammar);

// The kr root measure of one segment: the stem's bytes, less 3 for the tags "VB", "AJ" and
// "GAH.N" (a stem of one Hangul syllable then adds 0). Such a stem shorter than 3 bytes adds 0
// after the warning "wrong root length".
uint32_t kr_segment_root_measure(const char *tag, const char *stem);

// Appends one kr segment of the token [start, end] whose text is word: the segment's term is
// looked for in word, first occurrence first, and the first occurrence that does not start
// before the end of the result's last result gives the positions. A term not in the word
// takes the token's positions; one found only too early takes them too, after the warning
// "can't find the term". The tag is cut before its first ".", the stem is the root and the
// term the word. 1, or 0 when memory ran out.
int consolidate_add_kr_tagger_result(dtagger_result *result, int32_t start, int32_t end, const char *word,
                                     const char *tag, const char *stem, const char *term);

// Builds the five parts of a member from their files. grammar: the grammar list, every line
// an entry (a "\" before "c", "n" or "r" stands for a comma, a line feed or a carriage return),
// in the direct-access form; np_grammar: build_np_grammar. 1, or 0 after the loaders' errors,
// "Unable to build the grammar list %s" or a refused allocation (the caller's free releases
// the parts that were made).
int build_grammar_tagger_parts(mdic **dic, tokenizer_o **tokenizer, sentence_tkzo **sentence_tokenizer,
                               fso **grammar, fso **np_grammar, const char *dic_path, const char *tokenizer_path,
                               const char *sentence_tokenizer_path, const char *grammar_path, const char *np_path);
