// phrase_sa (csuffarr): feeds documents into a token suffix array so that frequent phrases
// can be found over a collection, and prints found phrases through three filters. A
// settings record holds the word tokenizer, sentence tokenizer, normaliser and text parser;
// each sentence becomes a run of normalised token ids closed by QV_END_OF_LIST, so no phrase
// crosses a sentence. Settings are read-only once set; a context belongs to one caller.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fso;
struct ltk_engine;
struct qv_norm;
struct sentence_tkzo;
struct suffarr;
struct tokenizer_o;
struct txt_parser;
struct txt_parser_context;

struct csuffarr {
    tokenizer_o *tokenizer;    // word tokenizer, owned once set
    sentence_tkzo *stkzo;      // sentence tokenizer, owned once set
    qv_norm *norm;             // normaliser, owned once set
    txt_parser *parser;        // text parser, owned once set
};

struct csuffarr_context {
    txt_parser_context *parser_context;
    ltk_engine *engine;        // the sentence walk's scratch
    d_string *text;            // a parsed file's text
    d_string *normal;          // a token's normal form
};

// Life cycle. init_ gives null when memory ran out; free_ releases the parts that are set
// (null passes).
csuffarr *init_csuffarr();
void free_csuffarr(csuffarr *settings);
csuffarr_context *init_csuffarr_context();
void free_csuffarr_context(csuffarr_context *context);

// Store a part (no use taken; the settings free it).
void set_tkzo_csuffarr(csuffarr *settings, tokenizer_o *tokenizer);
void set_stkzo_csuffarr(csuffarr *settings, sentence_tkzo *stkzo);
void set_qv_norm_csuffarr(csuffarr *settings, qv_norm *norm);
void set_txt_parser_csuffarr(csuffarr *settings, txt_parser *parser);

// Adding text. The file's plain text is added as a document when it parses: 1, or 0 when
// it cannot be read. A document adds each of its sentences; a sentence its normalised
// tokens, then the sentence mark. 1, or 0 after
// "csuffarr settings are incomplete\n" (a part missing) or when memory ran out (the
// sentence being added is then taken back; the sentences before it stay).
int add_file_csuffarr(suffarr *array, const char *path, const csuffarr *settings, csuffarr_context *context);
int add_document_csuffarr(suffarr *array, const char *text, const csuffarr *settings, csuffarr_context *context);
int add_sentence_csuffarr(suffarr *array, const char *sentence, const csuffarr *settings,
                          csuffarr_context *context);

// out replaced by one line "phrase,count\n" per phrase i < n: the token texts at id
// positions starts[i] to ends[i] - 1 joined by " ". A phrase is skipped when the exclusion
// automaton matches anywhere in it, a prefix-filter match starts at 0 or a suffix-filter
// match ends at its last byte. Null filters are off.
void to_string_frequent_phrase_suffarr(d_string *out, const suffarr *array, const dl_tab *starts,
                                       const dl_tab *ends, const dl_tab *counts, uint32_t n, fso *prefix_filter,
                                       fso *suffix_filter, fso *exclusion_filter);
