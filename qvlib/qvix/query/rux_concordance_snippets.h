// The snippet walk of one virtual document over the decoded texts of its documents: mode 1
// cuts one-line snippets from each line, mode 2 writes snippet lines over a whole text.
// Both find the query's concordance paths among the tokens of a lowercased copy and copy
// the stored bytes around them, so highlighted text keeps the document's case.
// get_concordance_rux_concordance feeds it from an index; it knows nothing of files.
#pragma once

#include <cstdint>
#include <vector>

struct d_string;
struct rux;
struct rux_engine;
struct rux_search_query;
struct token;
struct tokenizer_o;

// What the walk asks of the index: its tokenizer, its case rule (in place, bytes kept) and
// the id of a lowercased word in its word table (QV_NONE when absent; nothing is added).
struct rux_ccd_terms {
    tokenizer_o *tokenizer;
    void (*to_lower)(d_string *text);
    uint32_t (*term_id)(char *word, void *context);
    void *context;
};

// One virtual document's walk: the counts its limits read and the scratch of one text.
struct rux_ccd_walk {
    const rux_search_query *query;
    rux_ccd_terms terms;
    uint32_t written = 0;                 // snippets (mode 1) or lines (mode 2) so far
    std::vector<uint32_t> lines_of_path;  // mode 2: lines opened by a match of each path
    // Scratch of the text at hand.
    d_string *lower = nullptr;
    token *tok = nullptr;
    std::vector<int32_t> ids;
    std::vector<uint32_t> starts, ends;                        // per token, byte offsets (end inclusive)
    std::vector<uint32_t> first, last, path;                   // per match, token indexes and path number

    rux_ccd_walk(const rux_search_query *q, const rux_ccd_terms &t) : query(q), terms(t) {}
    ~rux_ccd_walk();
    rux_ccd_walk(const rux_ccd_walk &) = delete;
    rux_ccd_walk &operator=(const rux_ccd_walk &) = delete;
};

// Appends the snippets of one document's text; 1 when the virtual document's limit
// (CCD_NB_SHOWN, CCD_MAX_LINES) is reached and no further document is to be read, else 0.
int get_one_line_concordance_rux_concordance(d_string *out, const char *text, rux_ccd_walk *walk);
int get_concordance_rux_concordance_2(d_string *out, const char *text, rux_ccd_walk *walk);
// Ends what the walk wrote: " ... " when anything was; the byte length of out.
uint64_t finish_concordance_rux_concordance(d_string *out);

// The snippets of virtual document vdoc for the search query (CCD_DISP 1: one-line
// snippets; 2: snippet lines; anything else: none) into out; their byte length. The
// documents, their fields, the tokenizer and the word table come from the index.
uint64_t get_concordance_rux_concordance(d_string *out, uint32_t vdoc, const rux *index,
                                         const rux_search_query *query, rux_engine *engine);
