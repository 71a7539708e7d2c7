// rux_context: one sentence of a document as the index saw it: the term ids of its tokens
// and, at higher context levels, the concepts over them and each token's written form. The
// build walks it token by token and stores it in P.ctx; question answering reads it back
// into its formatted form and shows it as text. Records are per worker or per build: no
// locks; P.ctx is only read.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct dsz_tab;
struct rux;
struct rux_build_token;
struct rux_engine;
struct qa_result_concepts;
struct qa_result;
struct qa_pattern_data;
struct cont_result;
struct fso;

// Context levels (chosen at build time, stored in P.idx).
constexpr int32_t RUX_CONTEXT_IN_POSTINGS = 1;   // postings carry context ordinals
constexpr int32_t RUX_CONTEXT_FILE = 2;          // P.ctx holds each context's term ids
constexpr int32_t RUX_CONTEXT_CONCEPTS = 3;      // and its concept entries
constexpr int32_t RUX_CONTEXT_CASES = 4;         // and the case class and written forms

// Case classes of a token.
constexpr int32_t RUX_CASE_AS_STORED = 0;        // written as its word-table entry
constexpr int32_t RUX_CASE_CAPITALIZED = 1;      // that entry with its first letter capitalized
constexpr int32_t RUX_CASE_WRITTEN = 2;          // written otherwise: the form is kept

// The byte that marks a concept entry of the formatted form.
constexpr unsigned char RUX_CONCEPT_ENTRY = '1';
// The end of a term-id list handed to entity_to_string_rux_context.
constexpr uint32_t RUX_END_OF_IDS = 100000001;

struct rux_context {
    d_string *text;              // the line of a line document as its source gave it; else empty
    uint32_t nb_tokens;
    dl_tab *tokens;              // term id per token
    dl_tab *positions;           // explicit position per token, for documents that carry them
    d_string *bool_flags;        // one byte per token: 1 when it names a Boolean term
    int32_t level;               // the context level
    int32_t paragraph;           // always 0
    uint32_t nb_concepts;
    dl_tab *level1_pos;          // per concept: start token minus the previous concept's start
    dl_tab *level1_skip;         // per concept: its length in tokens
    dl_tab *symbols;             // per concept: term id of its name
    dl_tab *case_classes;        // per token: RUX_CASE_*; shorter than the tokens when the rest are 0
    d_strings *written_forms;    // the forms of the RUX_CASE_WRITTEN tokens, in token order
    uint32_t nb_written_forms;
    // The formatted form: one entry per token, each preceded by two equal entries for every
    // concept that starts at it.
    int32_t formatted;           // 1 while the entries below match the record
    d_string *concept_flags;     // per entry: RUX_CONCEPT_ENTRY or 0
    d_string *token_flags;       // per entry: 1 for a token, 0 for a concept
    dl_tab *skips;               // per entry: the concept's skip, 0 for a token
    dl_tab *entry_symbols;       // per entry: the concept's symbol or the token's term id
    uint32_t nb_entries;
};

// Life cycle.
rux_context *init_rux_context();                          // an empty record; null when no memory
void rm_rux_context(rux_context *context, int32_t owner); // null passes through
// Token, concept and written-form counts and the paragraph number to 0; case classes and
// positions emptied; the formatted form dropped.
void clear_rux_context(rux_context *context);
int set_text_rux_context(rux_context *context, const char *text);   // copies; 1, or 0 when no memory

// Filling, as the document source does: 1, or 0 when no memory. written is the written
// form of a RUX_CASE_WRITTEN token (ignored otherwise).
int add_token_rux_context(rux_context *context, uint32_t term, int boolean, int32_t case_class, const char *written);
int add_concept_rux_context(rux_context *context, uint32_t level1_pos, uint32_t level1_skip, uint32_t symbol);

// Walking the tokens for the build. The first call returns the first ordinary token with
// the position unchanged (it carries over from the previous context); each further token
// adds 1. After the ordinary tokens come the concept symbols in entry order, Boolean flag
// 0, each adding 1. The token, or null at the end.
rux_build_token *get_first_token_rux_context(rux_build_token *token, const rux_context *context);
rux_build_token *get_next_token_rux_context(rux_build_token *token, const rux_context *context);
// The same, each ordinary token taking its position from the position table.
rux_build_token *get_first_token_with_pos_rux_context(rux_build_token *token, const rux_context *context);
rux_build_token *get_next_token_with_pos_rux_context(rux_build_token *token, const rux_context *context);
// The next concept symbol (Boolean flag 0, position + 1), or null after the last.
rux_build_token *get_next_concept_token_rux_context(rux_build_token *token, const rux_context *context);

// Record layout in P.ctx (records one after another, no header; the extents are the
// offset tables of P.idx):
//   int32  L                 bytes of the term ids
//   L bytes                  one forward number per token: its term id
//   level 3 and up:          forward count of concepts, then per concept three forward
//                            numbers: level-1 position, level-1 skip, symbol
//   level 4 and up:          one forward number per token: its case class; then the
//                            written form of every RUX_CASE_WRITTEN token, NUL-terminated
// Replaces out's content by the record at the given context level (a build's, or the
// record's own). Its length; 0 when out could not grow.
uint64_t encode_rux_context(d_string *out, const rux_context *context, int32_t level);

// The context tables of an index, as P.idx holds them; every pointer borrowed.
struct rux_context_view {
    int32_t level;                     // context level
    uint32_t nb_docs;
    const uint64_t *first_contexts;    // per document: the ordinal of its first context
    const uint64_t *offsets;           // per context: its offset in P.ctx
    uint64_t nb_contexts;
    const unsigned char *ctx;          // the P.ctx bytes
    uint64_t ctx_length;
};

// Reads context cid of document doc and builds its formatted form. A level below 3
// prints "not enough context level\n" and ends through the fatal hook, as do a wrong
// written-form count ("context wrong\n") and a short concept list ("context corrupted\n");
// under an error trap each of these raises instead and gives 0.
// A context outside the tables or the file raises "corrupted index\n" (code 0) and gives
// 0; else 1. The record's text is left as it was.
int extract_context_from_view_rux_context(rux_context *context, uint32_t doc, uint32_t cid,
                                          const rux_context_view *view);
// The same without ending the process: -1 with *fatal set to the message that would end it.
int read_context_rux_context(rux_context *context, uint32_t doc, uint32_t cid, const rux_context_view *view,
                             const char **fatal);
// The same over a loaded index's tables and mapped P.ctx. engine may be null.
int extract_context_rux_context(rux_context *context, uint32_t doc, uint32_t cid, const rux *index,
                                rux_engine *engine);
// Builds the formatted form from the record's tokens and concepts; 1, or 0 when no memory.
int format_rux_context(rux_context *context);

// Which concepts a question asks for: every one, or those whose symbol has a non-zero byte
// in the mask (one byte per term id). Borrowed from the question's concept settings.
struct rux_concept_filter {
    int32_t all;                  // non-zero: every concept
    const unsigned char *mask;    // per term id
    uint32_t mask_size;
};

// The entry after the span of the concept whose pair is at entry e of the formatted form.
// Its skip counts tokens, so the pairs of other concepts starting at the same token or
// inside the span are passed over; a span running past the record ends past its last entry.
uint64_t concept_span_end_rux_context(const rux_context *context, uint32_t e);

// Adds to concepts each concept of the formatted record that the filter admits: its symbol,
// the symbol's word, and the term ids of the tokens its span covers, with doc and cid. The number added; 0 with the warning "Non formatted concept"
// (code 1) for a record that is not formatted.
int extract_concepts_rux_context(qa_result_concepts *concepts, const rux_context *context, uint32_t doc, uint32_t cid,
                                 const rux_concept_filter *filter, const rux *index, rux_engine *engine);

// The pattern automaton of a question: three bands, read per transition. Band 0 is the
// letter (a term id or a concept symbol; band 0's default letter in the props, if any, is
// read at the end of the context), band 1 the weight (the bit pattern of a float), band 2
// the output flag (non-zero: the tokens the letter reads are output). A final state ends
// a match. Missing bands read as weight 0 and no output.
constexpr uint32_t RUX_PATTERN_LETTER_BAND = 0;
constexpr uint32_t RUX_PATTERN_WEIGHT_BAND = 1;
constexpr uint32_t RUX_PATTERN_OUTPUT_BAND = 2;
constexpr uint32_t RUX_PATTERN_MAX_OUTPUT = 997;   // output term ids kept per match

// Walks pattern over the formatted record from every start (each token entry and each run
// of concept pairs): from a state, every concept pair at the entry reads its symbol over
// the concept's span (its skip tokens, any pairs among or before them included), then the
// token after the pairs reads its term id; when the pairs run to the end, the default
// letter reads the end (as one more entry). A final state records a match of score
// weights x 1000 (each truncated) + start - end entry. Partial matches are taken once
// each, in the order found. Longer outputs are cut at RUX_PATTERN_MAX_OUTPUT with
// "apply_hquery_pattern_tocc ERROR yy_output too int32_t\n" on standard error. The
// matches, found with doc and cid, go to answers through matches (cleared first, left
// holding them); filter is handed on with them. 1; 0 with the warning "Non formatted
// concept" (code 1) for a record that is not formatted, or when no memory.
int apply_pattern_buff_rux_context(qa_result *answers, cont_result *matches, const rux_context *context, uint32_t doc,
                                   uint32_t cid, fso *pattern, const qa_pattern_data *filter, const rux *index,
                                   rux_engine *engine);
// The same with a match list of its own.
int apply_pattern_rux_context(qa_result *answers, const rux_context *context, uint32_t doc, uint32_t cid,
                              fso *pattern, const qa_pattern_data *filter, const rux *index, rux_engine *engine);

// Writing P.ctx: records arrive document by document, in increasing document order, and go
// straight to the stream; the writer keeps the two offset tables of P.idx.
struct rux_ctx_writer {
    FILE *ctx;                   // borrowed, written sequentially
    int32_t level;               // level the records are encoded at
    uint64_t offset;             // bytes written so far
    uint32_t nb_docs;            // documents whose first context is set
    uint64_t nb_contexts;
    dsz_tab *first_contexts;     // per document: its first context's ordinal
    dsz_tab *offsets;            // per context: its offset
    d_string *scratch;           // the record being encoded
};
rux_ctx_writer *init_rux_ctx_writer(FILE *ctx, int32_t level);   // null when no memory
void rm_rux_ctx_writer(rux_ctx_writer *writer);                 // the stream stays open
// Appends the next context of doc (docs never decrease). 1, or 0 after an order fault,
// a failed write or no memory, each raised.
int add_rux_ctx_writer(rux_ctx_writer *writer, uint32_t doc, const rux_context *context);
// Sets the first context of the documents up to nb_docs that had none, flushes. 1, or 0
// after a failed flush or a document beyond nb_docs (raised).
int finish_rux_ctx_writer(rux_ctx_writer *writer, uint32_t nb_docs);

// String forms. Words come from the index's word table; a term without text shows empty.
// Each replaces out's content; 1, or 0 when no memory.
// The words of ids (ending with RUX_END_OF_IDS) joined by single spaces.
int entity_to_string_rux_context(d_string *out, const uint32_t *ids, const rux *index, rux_engine *engine);
// The tokens' texts joined by single spaces.
int to_string_rux_context(d_string *out, const rux_context *context, const rux *index, rux_engine *engine);
// The text of one token: its word, capitalized for RUX_CASE_CAPITALIZED, or the next written
// form not yet taken (*forms_used counts them) for RUX_CASE_WRITTEN.
int get_original_string_rux_context(d_string *out, const rux_context *context, uint32_t token, uint32_t *forms_used,
                                    const rux *index, rux_engine *engine);
// The sentence, "\n", then per token "/", "SKIP<skip>/<concept word>/" for each concept
// starting there, and the token's text.
int to_trace_string_rux_context(d_string *out, const rux_context *context, const rux *index, rux_engine *engine);
// The record in its display form on standard output, or on a given stream.
void display_rux_context_std(const rux_context *context, const rux *index);
void display_rux_context(FILE *out, const rux_context *context, const rux *index);

// Layers kept for callers of older tokenizers: they do nothing.
int set_term_layer();          // 1
int set_case_layer();          // 1
void tokenize_rux_context();
