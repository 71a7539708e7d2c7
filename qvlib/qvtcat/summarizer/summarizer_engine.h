// summarizer_engine: one thread's scratch for summary runs and summary readers. Every
// temporary string and table of a run comes from its pool and goes back; the tables below
// are cleared by the steps that use them. Never shared between threads: give each thread
// its own engine over one shared summariser and context. Release an engine before the
// summariser it ran with: its pooled sentence records still hold tokens of the summariser's
// tokenizers.
#pragma once

#include <cstdint>

struct alph_o;
struct d_strings;
struct d_ustring;
struct dt_engine;
struct hash_string;
struct htagger_engine;
struct long_info_heap;
struct ltk_engine;
struct p_engine;
struct tag_engine;
struct tx_context;
struct tx_engine;
struct tx_result;

constexpr uint32_t SUMMARIZER_SUMMARY_TEXTS = 100;      // summary text table
constexpr uint32_t SUMMARIZER_OLD_CONCEPTS = 1237;      // concept table of the older path
constexpr uint32_t SUMMARIZER_SELECTION_HEAP = 1000;    // selection heap's first capacity
constexpr uint32_t SUMMARIZER_KEYWORD_BUCKETS = 14057;  // keyword alphabet's table
constexpr uint32_t SUMMARIZER_UCS2_BUFFER = 100;        // UCS-2 buffer's first size
constexpr uint32_t SUMMARIZER_WORD_SETS = 251;          // first-mention and sentence concept sets

struct summarizer_engine {
    uint32_t ref_count;                  // use count
    int32_t owner;                       // owner tag
    dt_engine *pool;                     // owned: every temporary of a run
    struct tag_engine *tag_engine;       // owned: word tagger scratch
    struct ltk_engine *ltk_engine;       // owned: the sentence tokenizer's sentence records
    struct p_engine *p_engine;           // owned: pattern scratch
    struct htagger_engine *htagger_engine;  // owned
    d_strings *summary_texts;            // owned: the sentences of the summary a reader renders
    hash_string *old_concepts;           // owned: concept table of the older path
    long_info_heap *selection_heap;      // owned: max heap of the weight-order picker
    alph_o *keywords;                    // null until keyword_alphabet_summarizer_engine; kept after
    d_ustring *ucs2;                     // owned: the input text through the character map
    hash_string *first_mentions;         // owned: words already replaced in this summary text
    hash_string *sentence_concepts;      // owned: concepts counted in the current sentence
    struct tx_context *tx_context;       // owned: name-pattern options (no analysis, no tagging)
    struct tx_engine *tx_engine;         // owned
    struct tx_result *tx_result;         // owned: matches of the name patterns
    // Position of the incremental sentence picker.
    uint32_t pick_paragraph;             // current paragraph
    uint32_t pick_paragraph_size;        // its number of sentences
    uint32_t pick_position;              // position in it of the sentence returned last
    uint32_t pick_weight;                // weight of the sentence returned last
};

// A new engine with every member but the keyword alphabet; null when memory ran out
// (nothing left behind).
summarizer_engine *init_summarizer_engine();
// Nothing when owner differs; with two uses or more drops one; otherwise releases every
// member (the keyword alphabet through its rm slot) and the record. Null passes.
void rm_summarizer_engine(summarizer_engine *engine, int32_t owner);

// The keyword alphabet, made at the first call over a hash_string with id mapping and kept
// for the engine's life, so keyword numbers go on growing from run to run. Borrowed; null
// when memory ran out (tried again at the next call).
alph_o *keyword_alphabet_summarizer_engine(summarizer_engine *engine);
