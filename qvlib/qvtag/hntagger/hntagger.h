// hntagger: the rule-based part-of-speech tagger. A text is cut into tokens, every word gets
// candidate tags from the dictionary (hntagger_dic.h) or from its token kind, lexical and
// grammatical rules raise candidate weights, and one tag and a root are chosen per word into
// an hntagger_result (hntagger_result.h). The tagger is read-only while tagging: every call's
// state lives in a per-thread hntagger_engine and its hntagger_internal working record.
// Modules: hntagger.h (records, switches, pipeline), hntagger_dic.h (lexicon and tag
// alphabet), hntagger_result.h (what a call produced).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct d_strings;
struct dl2_tab;
struct dl_tab;
struct fso;
struct hash_long;
struct hntagger_concept;
struct hntagger_dic;
struct hntagger_lexical;
struct hntagger_result;
struct ltk_engine;
struct plmr;
struct sentence_tkzo;
struct static_dl2_tab;
struct static_hash_long;
struct tokenizer_o;

constexpr int32_t HNTAGGER_DEFAULT_ENCODING = 3;     // ISO-8859-1
constexpr uint32_t HNTAGGER_FORCED_WEIGHT = 50000;   // a candidate weight no rule overrides
constexpr int32_t HNTAGGER_TOKEN_SEPARATOR = 13;     // separator token that closes a sentence
constexpr int32_t HNTAGGER_TOKEN_SEPARATOR_2 = 14;   // other separator token

struct hntagger {
    int32_t count;                   // use count
    int32_t owner;                   // owner tag
    void *image_base;                // memory-image bookkeeping; null in a built or read tagger
    void *image_map;
    size_t image_length;
    plmr *image_pool;
    int32_t internal_encoding;       // encoding id of the text the tagger expects; 3 on creation
    tokenizer_o *tokenizer;          // cuts texts into tokens
    sentence_tkzo *sentence_tokenizer;   // cuts texts into sentences first, or null
    alph_o *alphabet;                // carried by memory images only
    hntagger_dic *dictionary;        // lexicon and tag alphabet
    int32_t base_weight;             // initial weight of dictionary candidates; 0
    int32_t rule_count;              // grammatical rules
    int32_t *rule_weights;           // per rule
    int32_t *rule_lengths;           // per rule
    static_dl2_tab *rule_outputs;
    static_dl2_tab *rule_inputs;
    fso *rule_fso;                   // grammatical rule automaton
    hntagger_lexical *lexical;       // lexical rules and lexical concepts, or null
    hntagger_concept *concepts;      // concept grammars, or null
    static_hash_long *syntax_index;  // syntax classes
    dl_tab *syntax_lists;
};

// Working record of one tagging call; per-word tables are indexed by word position.
struct hntagger_internal {
    int32_t count;                   // use count
    int32_t owner;                   // owner tag
    d_string *word_buffer;           // "/w1/w2/.../wn/", lower-cased
    dl_tab *byte_word;               // per byte of word_buffer, its word (a "/" belongs to the word after it)
    dl_tab *word_offsets;            // start and end offset of each word in the text
    dl_tab *tag_set;                 // analysis set of the word's lookup, or QV_NONE
    dl_tab *chosen_tag;              // tag fixed for the word, or QV_NONE
    dl_tab *chosen_weight;           // weight of chosen_tag
    dl_tab *default_tag;             // tag used when no candidate weighs above 0
    dl_tab *word_symbol;             // code of the word's lower form in the tag alphabet, or QV_NONE
    dl_tab *cand_count;              // per word, its candidates
    dl2_tab *cand_tags;              // per word, the candidate tags
    dl2_tab *cand_weights;           // per word, their weights (unsigned)
    uint32_t compound_count;         // compounds found by lexical rules in this call
    dl_tab *compound_at;             // per word, the compound starting there, or QV_NONE
    dl_tab *compound_symbol;         // per compound, its symbol
    dl_tab *compound_last;           // per compound, its last word
    uint32_t lexcon_count;           // lexical-concept matches of this call
    dl_tab *lexcon_starting;         // per word, matches starting there
    dl2_tab *lexcon_by_start;        // per word, those matches
    dl_tab *lexcon_symbol;           // per match, its concept symbol
    dl_tab *lexcon_last;             // per match, its last word
    dl_tab *lexcon_first;            // per match, its first word
    dl_tab *lexcon_ending;           // per word, matches ending there
    dl2_tab *lexcon_by_end;          // per word, those matches
    dl_tab *byte_map;                // converted-text byte -> UTF-8 offset (encoding variants)
    dl_tab *root_set;                // analysis set of the sentence-initial lookup, or QV_NONE
};

// Per-thread scratch of tagging calls.
struct hntagger_engine {
    int32_t count;                   // use count
    int32_t owner;                   // owner tag
    d_string *text;                  // converted input
    dl_tab *match_word_positions;    // phrase matcher: word positions
    dl_tab *match_text_offsets;      // phrase matcher: text offsets
    dl_tab *match_byte_positions;    // phrase matcher: byte positions
    d_string *lower;                 // lower form of the current word; tag names
    d_string *first_lower;           // first-lower form; roots
    dl_tab *work;                    // dictionary tags, pattern numbers, grammatical nodes, concept state counts
    dl_tab *current_list;            // grammatical and concept searches
    dl_tab *next_list;
    dl2_tab *concept_states;         // concept states per position
    hntagger_internal *internal;     // working record
    ltk_engine *ltk;                 // tokenizer scratch
    hntagger_result *piece_result;   // sentence pieces; made on first use
    int32_t case_insensitive;        // 1: capitalised unknown words are looked up in lower case
    d_strings *strings;              // 10 entries
    hash_long *given_tags;           // tags already given to the current word
    d_string *concept_text;          // concept sub-grammar matcher
    dl_tab *concept_table;
};

// ---------------------------------------------------------------- tagger life cycle
hntagger *init_hntagger();   // zeroed, internal_encoding 3; null when memory ran out
// Drops one reference (nothing unless owner matches while others hold it); at the last the
// tokenizers, dictionary, rules, lexical rules, concepts and syntax tables go with it.
void rm_hntagger(hntagger *tagger, int32_t owner);
// Replace the tokenizer (the old one released with the tagger's owner); the new one takes
// a use when its owner is the tagger's. 1, or 0 for a null tokenizer (the field is cleared).
int set_tkzo_hntagger(hntagger *tagger, tokenizer_o *tokenizer);
int set_stkzo_hntagger(hntagger *tagger, sentence_tkzo *sentence_tokenizer);
// Compound words for an automaton tokenizer (kind 23987483): its answer; 0 for other kinds.
int add_compounds_to_hntagger(hntagger *tagger, const char *path);
int add_compounds_buff_to_hntagger(hntagger *tagger, const char *compounds);
int32_t get_internal_encoding_hntagger(const hntagger *tagger);
// Process-wide switches, set before tagging starts.
void set_trace_hntagger(int flag);      // print the working record after each stage
void set_disable_lexical(int flag);     // skip lexical rules
void set_disable_rules(int flag);       // skip grammatical rules
int get_trace_hntagger();
int get_disable_lexical();
int get_disable_rules();

// ---------------------------------------------------------------- engines
hntagger_engine *init_hntagger_engine();   // null when memory ran out
// Released before the tagger it served: its piece result's tokens go through that tokenizer.
void rm_hntagger_engine(hntagger_engine *engine, int32_t owner);
void set_case_insensitive_hntagger_engine(hntagger_engine *engine, int flag);
hntagger_internal *init_hntagger_internal();   // null when memory ran out
void rm_hntagger_internal(hntagger_internal *internal, int32_t owner);
void clear_hntagger_internal(hntagger_internal *internal);   // compound and lexical-concept counts to 0
void add_rule_match_hntagger_internal(hntagger_internal *internal);   // nothing

// ---------------------------------------------------------------- tagging
// Empties the result, copies the text in and tags it (sentence by sentence when a sentence
// tokenizer is given or the tagger has one). The number of words.
uint32_t tag_string_hntagger(hntagger_result *result, const char *text, const hntagger *tagger,
                             hntagger_engine *engine, tokenizer_o *tokenizer, const sentence_tkzo *sentence_tokenizer);
// One piece of text through the pipeline; the result is not cleared first.
uint32_t tag_string_hntagger_internal(hntagger_result *result, const char *text, const hntagger *tagger,
                                      hntagger_engine *engine, tokenizer_o *tokenizer);
uint32_t tag_string_hntagger_with_stkzo(hntagger_result *result, const char *text, const hntagger *tagger,
                                        hntagger_engine *engine, tokenizer_o *tokenizer,
                                        const sentence_tkzo *sentence_tokenizer);
// UTF-8 text converted to ISO-8859-1 for tagging; offsets and words of the result are
// given back in the UTF-8 text, tags and roots stay ISO-8859-1.
uint32_t tag_string_with_encoding_hntagger(hntagger_result *result, const char *text, const hntagger *tagger,
                                           hntagger_engine *engine, tokenizer_o *tokenizer, const void *unused,
                                           const sentence_tkzo *sentence_tokenizer);
uint32_t tag_string_with_encoding_hntagger_internal(hntagger_result *result, const char *text,
                                                    const hntagger *tagger, hntagger_engine *engine,
                                                    tokenizer_o *tokenizer);
// The stages of the pipeline, each 1 (0 only when memory ran out).
int tokenize_hntagger(hntagger_result *result, hntagger_internal *internal, const char *text,
                      const hntagger *tagger, hntagger_engine *engine, tokenizer_o *tokenizer);
int morpho_hntagger(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                    hntagger_engine *engine);
int wrap_up_hntagger_internal(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                              hntagger_engine *engine);
// Candidates for the word at f: appends tag with weight unless the word has it already.
int add_candidate_hntagger_internal(hntagger_internal *internal, uint32_t f, uint32_t tag, uint32_t weight);
// "root:TAG," per tag of the word as written into out; 1 when the dictionary knows it.
int lookup_single_word_hntagger(d_string *out, const char *word, const hntagger *tagger, hntagger_result *result,
                                hntagger_engine *engine, tokenizer_o *tokenizer);
// "CURRENT INTERNAL: %d words\n", a line per word with its candidates, "END OF INTERNAL\n\n".
void display_hntagger_internal(FILE *file, const hntagger_result *result, const hntagger_internal *internal,
                               const hntagger *tagger);
