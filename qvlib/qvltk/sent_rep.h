// sent_rep: closest-sentence matching. A reference text is turned into a sentence
// representation (its sentences, a numbering of its lower-cased words, and per sentence the
// rank at which each word class first occurs); each sentence of a new text is then scored
// against every reference sentence, and each reference sentence keeps the new sentence that
// resembles it most: the same words, preferably in the same order. Sentences come from the
// word tokenizer's sentence iteration, words from the same tokenizer. A built representation
// is only read while matching and may be shared; a context and an engine belong to their
// caller's thread.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct dl2_tab;
struct hash_string;
struct long_info_heap;
struct ltk_engine;
struct tokenizer_o;

constexpr uint32_t SENT_REP_WORD_BUCKETS = 14057;   // buckets of the word numbering
constexpr uint32_t SENT_REP_ROOM = 100;             // first size of the per-sentence tables
constexpr uint32_t SENT_REP_ENGINE_ROOM = 1000;     // first size of the engine's heap, classes and set
constexpr uint32_t SENT_REP_NB_CLASSES = 97;        // word number n has class (n mod 97) + 1
constexpr uint32_t SENT_REP_HEADING_SCAN = 150;     // bytes of the first sentence searched for heading lines
constexpr int32_t SENT_REP_IN_ORDER = 101;          // what a word found in order adds to a score
constexpr int32_t SENT_REP_OUT_OF_ORDER = 100;      // what a word found out of order adds

struct sent_rep {
    int32_t count;           // use count
    int32_t owner;           // owner tag
    tokenizer_o *tokenizer;  // the word tokenizer; one use taken
    hash_string *word_ids;   // lower-cased word -> word number, from 0 in order of first appearance; owned
    uint32_t nb_sentences;   // kept reference sentences
    d_strings *sentences;    // text of each kept sentence (entries past nb_sentences may be older); owned
    dl2_tab *first_ranks;    // (sentence, class 1..97) -> rank of the class's first occurrence, 0 when none; owned
    dl_tab *class_counts;    // distinct classes of each kept sentence; owned
};

struct sent_rep_context {
    int32_t count;               // use count
    int32_t owner;               // owner tag
    int32_t use_strict_order;    // 1: a word out of order makes the score 0 [0]
    int32_t sent_length_thresh;  // percentage of the query's words that must be shared [100]
    int32_t overlap_thresh;      // percentage of the reference sentence's classes that must be shared [100]
    int32_t confidence;          // weight of each shared class, a percentage [100]
};

struct sent_rep_engine {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    ltk_engine *ling_engine;  // handed to the sentence iteration; owned
    long_info_heap *heap;     // minimum heap, cleared for every sentence; owned
    d_string *scratch;        // the current lower-cased word; owned
    dl_tab *classes;          // the known words' classes of the current sentence, in text order; owned
    uint32_t stamp;           // the mark of the current set of classes seen
    uint32_t class_stamps[SENT_REP_NB_CLASSES + 1];   // per class 1..97: the stamp when last seen
};

// ---------------------------------------------------------------- life cycle
// Constructors give null only when memory ran out (the memory error raised).
// An empty representation over the word tokenizer, which loses its use again with the
// representation.
sent_rep *init_sent_rep(tokenizer_o *word_tokenizer);
sent_rep_context *init_sent_rep_context();   // the defaults in brackets above
sent_rep_engine *init_sent_rep_engine();
// Each: nothing unless owner is the record's; above a use count of 1 the count drops;
// otherwise everything the record owns goes, the tokenizer's use is given back, and the
// record is freed. Null passes.
void rm_sent_rep(sent_rep *rep, int32_t owner);
void rm_sent_rep_context(sent_rep_context *context, int32_t owner);
void rm_sent_rep_engine(sent_rep_engine *engine, int32_t owner);

// ---------------------------------------------------------------- settings
void set_use_strict_order_sent_rep(sent_rep_context *context, int32_t value);
void set_sent_length_thresh_sent_rep(sent_rep_context *context, int32_t value);
void set_overlap_thresh_sent_rep_context(sent_rep_context *context, int32_t value);
void set_confidence_sent_rep_context(sent_rep_context *context, int32_t value);

// ---------------------------------------------------------------- building and matching
// Replaces the representation's contents by the sentences of the NUL-terminated reference
// text. A sentence with no counted word (every token of it ends a sentence) is not kept. 1,
// or 0 when memory ran out (the representation then holds the sentences kept so far).
int build_sent_rep(sent_rep *rep, const char *text, sent_rep_engine *engine);
uint32_t get_nb_sentences_sent_rep(const sent_rep *rep);
d_strings *get_sentences_sent_rep(const sent_rep *rep);   // borrowed
// Zeroes every cell of scores, then for each sentence of the NUL-terminated text finds its
// closest reference sentence r; when its score beats scores[r], scores[r], starts[r] and
// ends[r] (last byte) take the score and the sentence's offsets. Of equal scores the earlier
// sentence stays. The first sentence starts after the last line feed of its first 150 bytes
// and the bytes after it that are no ASCII letter, digit or quotation mark (a heading line).
// 1, or 0 when memory ran out.
int match_sentences_sent_rep(dl_tab *starts, dl_tab *ends, dl_tab *scores, const char *text, const sent_rep *rep,
                             const sent_rep_context *context, sent_rep_engine *engine);
// The reference sentence closest to a query of nb_words words whose nb_classes known words
// have the classes listed in classes, in text order: the first with the highest score above
// 0 that shares enough classes by the context's thresholds. Its number, or QV_NONE; its score
// (0 when none) in *score.
uint32_t find_closest_sentence_sent_rep(uint32_t *score, uint32_t nb_words, uint32_t nb_classes, const dl_tab *classes,
                                        const sent_rep *rep, const sent_rep_context *context,
                                        sent_rep_engine *engine);
