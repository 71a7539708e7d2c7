// wcat: the weighted category matcher. Every category has a threshold and weighted terms;
// each occurrence of a term in a text adds its weight to every category listing it, and a
// category is reported the first time its running score reaches its threshold. Terms are
// found by two phrase matchers (case-insensitive and case-sensitive) and identified by
// their tokenized key. Built or read once, then read-only and shared by threads: the
// tokenizers are attached before the first match, and a match changes nothing in the
// record; its scratch lives in the calling thread's wcat_engine.
#pragma once

#include <cstdint>
#include <vector>

struct case_mapping;
struct d_string;
struct df2_tab;
struct dl_tab;
struct fpat;
struct fpat_engine;
struct mcat_result;
struct plmr;
struct static_hash_string;
struct tokenizer_o;

constexpr int32_t WCAT_TYPE = 23984738;   // shared with the phrase matcher's files

struct wcat {
    int32_t owner;                    // owner tag, before the use count
    int32_t use_count;
    int32_t nb_categories;
    static_hash_string *categories;   // category name -> category number
    float *thresholds;                // one per category
    int32_t nb_terms;
    static_hash_string *terms;        // term key -> term id
    df2_tab *weights;                 // [term id][category]; absent entries read 0
    fpat *matcher;                    // case-insensitive terms
    fpat *case_matcher;               // case-sensitive terms, or null
    int32_t id_map_length;
    int32_t *id_map;                  // reported id of category i, or null
    tokenizer_o *tokenizer;           // one use held, or null
    // Relocated image only (wcat_image.h): the pool its records came from when it made one,
    // and the tokenizer relocated from the image (held by no use count), else null.
    plmr *image_pool;
    tokenizer_o *image_tokenizer;
};

// Per-category running state of one match, kept for reuse.
struct wcat_category_state {
    float score;
    int32_t nb_matches;
    std::vector<int32_t> chars;       // (start, end) byte spans of its matches
    std::vector<int32_t> words;       // (first, last) word spans
};

struct wcat_engine {
    int32_t owner;
    int32_t use_count;
    dl_tab *word_spans;
    dl_tab *byte_spans;
    d_string *scratch;
    dl_tab *infos;
    fpat_engine *fpat_scratch;
    d_string *lowered;                // the lowered text
    d_string *piece;                  // one matched piece, lowered
    d_string *key;
    std::vector<wcat_category_state> categories;
    std::vector<int32_t> reached;     // category numbers in the order reached
    std::vector<int32_t> origin;      // per lowered byte, its character's offset in the text
    // Per term id, the categories with a positive weight and those weights, so that a hit
    // touches only its own categories: built on the first match of a record and rebuilt when
    // the engine meets another, or after any record was freed (a new one may take its place).
    const wcat *indexed;
    uint64_t indexed_generation;      // released_wcat_generation() when built
    const df2_tab *indexed_weights;
    int32_t indexed_terms;
    int32_t indexed_categories;
    std::vector<uint32_t> term_starts;       // term id t: entries term_starts[t] .. term_starts[t + 1]
    std::vector<int32_t> term_categories;    // ascending within a term
    std::vector<float> term_weights;
};

// What match_wcat fills in the rule-set match beside the result: the weight table that
// the rule-set matcher sorts (three floats per reported category: id, score, place) and
// the position map that mapped positions go through (map[offset]; offsets past its end
// are written unchanged). Either may be null.
struct wcat_match_tables {
    std::vector<float> *weights;
    const int32_t *position_map;
    uint32_t position_map_length;
};

wcat *init_wcat();                                  // all zero; null when memory ran out
// Nothing unless owner matches, nor for a relocated image (owner -1: rm_offset_wcat); frees the record and its members (the tokenizer use
// included) when the use count is below 2, else lowers it. Null passes.
void rm_wcat(wcat *w, int32_t owner);
// Attaches the tokenizer (one use more) to the record and to each phrase matcher that has
// none of its own, so nothing is attached while matching. Nothing when either is null or
// the record holds a tokenizer already.
void set_wcat_tokenizer(wcat *w, tokenizer_o *tokenizer);

// Counts the records freed (rm_wcat, rm_offset_wcat), so engines drop indexes made for them.
void note_released_wcat();
uint64_t released_wcat_generation();

wcat_engine *init_wcat_engine();                    // null when memory ran out
void rm_wcat_engine(wcat_engine *engine, int32_t owner);

// Appends the key of text ("/" then each token's text and "/") to out and gives out's
// text; null when an argument is null.
const char *tokenize_wcat_term(const char *text, tokenizer_o *tokenizer, d_string *out);
// Appends text lowered (through the standard byte table, or UTF-8 character by character
// through mapping when given) to out and gives out's text; null for a null text or out.
const char *normalize_text_for_wcat(const char *text, const case_mapping *mapping, d_string *out);

// Matches text and appends one result entry per category reached, in the order reached.
// The number of categories reached (0 also for a null argument).
int32_t match_wcat(mcat_result *result, const char *text, int map_positions, const case_mapping *mapping,
                   const wcat *w, wcat_engine *engine, const wcat_match_tables *tables);

// Stand-alone file: int32 1, int32 23984738, then the record (wcat_file.h). Null after
// "Unable to open %s.\n" or "Unknown file type in %s.\n" (code 0) or the reader's error.
wcat *load_wcat(const char *path);
