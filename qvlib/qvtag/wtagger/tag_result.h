// tag_result: the general result of a tagging call: the words of the last text, their tags
// and roots, the English tag numbers read from them on request, and the compounds a phrase
// matcher recorded over the text. The word tagger and the pattern tagger fill it; callers
// read it by word index. Also wres_engine, a pool of the obsolete wtagger_results records.
// One thread at a time per result and per pool.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct dp_tab;
struct hash_string;
struct htagger;
struct htagger_engine;
struct sent_info;
struct sent_info_tags;
struct tokenizer_o;
struct wtagger;
struct wtagger_results;

constexpr uint32_t TAG_RESULT_COMPOUND_ROOM = 100;   // first size of the compound tables
constexpr uint32_t TAG_RESULT_INFO_ROOM = 1000;      // first capacity of compound_infos
constexpr uint32_t TAG_RESULT_ENGLISH_EXTRA = 100;   // room beyond the word count of english_tags
constexpr uint32_t WRES_ENGINE_ROOM = 20;            // first room of a pool's tables

struct tag_result {
    uint32_t count;                   // use count
    int32_t owner;                    // owner tag
    tokenizer_o *tokenizer;           // the tokens of sentence are its; borrowed from the tagger
    sent_info *sentence;              // the words of the last text
    sent_info_tags *tags;             // their tags and roots
    int32_t english_done;             // 1 once english_tags holds the current words' numbers
    dl_tab *english_tags;             // English tag number per word; null until first asked
    int32_t nb_compounds;             // compounds recorded
    dl_tab *compound_words;           // 2i, 2i + 1: first and last word of compound i
    dl_tab *compound_offsets;         // 2i, 2i + 1: first and last byte of compound i
    dl_tab *compound_info_starts;     // offset of compound i's text in compound_infos
    d_string *compound_infos;         // NUL-ended information texts
};

// Life cycle.
// A new result for texts cut by the tagger's tokenizer (borrowed: the tagger must outlive
// the result); null when the tagger is null (argument warning) or without memory.
tag_result *init_tag_result(const wtagger *tagger);
// Nothing unless owner matches; with 2 uses or more the count drops; otherwise the
// sentence (its tokens through the tokenizer) and the tags are released with owner and the
// tables freed. Null passes.
void rm_tag_result(tag_result *r, int32_t owner);
// No compounds, English numbers to be read again; words and tags stay until the next tagging.
void clear_tag_result(tag_result *r);

// Words. n must be below the word count unless said otherwise; texts are borrowed until
// the next tagging.
uint32_t get_nb_words_tag_result(const tag_result *r);
int32_t get_start_tag_result(const tag_result *r, uint32_t n);   // first byte of word n
int32_t get_end_tag_result(const tag_result *r, uint32_t n);     // last byte of word n
const char *get_word_tag_result(const tag_result *r, uint32_t n);
// Word n's tag name; null when n is not below the word count or the tags were never made.
const char *get_tagname_tag_result(const tag_result *r, uint32_t n);
// string_to_english_tag of word n's tag name (0 for none); the numbers of all words are
// worked out at the first request after a tagging. 0 as well without memory.
int32_t get_english_tag_tag_result(tag_result *r, uint32_t n);

// Compounds. Both getters give 0; for i not below nb_compounds the outputs are left as they
// were. Outputs may be null.
int32_t get_nb_compounds_tag_result(const tag_result *r);
int get_compound_pos_tag_result(int32_t *first_word, int32_t *last_word, int32_t *first_byte, int32_t *last_byte,
                                const tag_result *r, int32_t i);
int get_compound_info_tag_result(d_string *out, const tag_result *r, int32_t i);

// The pattern tagger's own form: text cut by the tagger's tokenizer into r's sentence (whose
// tokens r releases through its own tokenizer: make the result for texts of that
// tokenizer); when it has words, tag_sent_info_htagger and the tags' strings. The number of
// words, 0 for a text without words or after an error. lexicon may be null.
uint32_t tag_str_htagger(tag_result *r, const char *text, hash_string *lexicon, const htagger *tagger,
                         htagger_engine *engine);

// ---------------------------------------------------------------- pool of wtagger_results
struct wres_engine {
    uint32_t count;        // use count
    int32_t owner;         // owner tag
    uint32_t nb_results;   // pooled records
    dp_tab *results;       // the records (each holding a use for the pool)
    d_string *in_use;      // one byte per record, 1 while handed out
};

wres_engine *init_wres_engine();   // empty; null without memory
// The first record not handed out, else a new one (init_wtagger_results, with its
// obsolescence message) appended; marked handed out. Null without memory.
wtagger_results *get_wres_wres_engine(wres_engine *pool);
// Marks the record free; a record not handed out by the pool changes nothing.
void release_wres_wres_engine(wres_engine *pool, const wtagger_results *record);
// With 2 uses or more the count drops when owner matches; otherwise, whatever the owner,
// every record is released (owner 0) and the pool freed. Null passes.
void rm_wres_engine(wres_engine *pool, int32_t owner);
