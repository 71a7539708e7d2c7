// The two matchers of own-form pattern tagging: lexical patterns (classifier phrases over
// the lower-cased words) and grammatical patterns (the grammar automaton run over each
// word's candidate symbols, compounds grouped into complex words). Both append to the
// engine's match_infos, lexical matches first; the grammatical matcher also fills the
// per-word fields of htag_info that sentence tagging (htagger_tag.h) then resolves.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct hash_string;
struct htagger;
struct htagger_engine;
struct mrph_engine;
struct sent_info;
struct tokenizer_o;

constexpr uint32_t HTAG_FORCED_PRIORITY = 50000;   // a lexical pattern with "-" as priority
constexpr uint32_t HTAG_SINGLE_ANALYSIS_PRIORITY = 49999;

struct match_infos {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag
    uint32_t nb_lexical;             // lexical matches, which come first
    int32_t nb_matches;              // all matches
    dl_tab *positions;               // 2m, 2m+1: first and last position of match m
    dl_tab *priorities;              // per match
    d_string *tag_texts;             // per match its output tags, NUL-separated
    d_string *compound_texts;        // per lexical match its compound text, NUL-separated
};

struct htag_info {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag
    uint32_t nb_words;               // words of sentence
    uint32_t nb_complex;             // complex words
    dl_tab *word_priorities;         // priority of each word's current tag
    dl_tab *complex_starts;          // word position where complex word i starts
    d_strings *word_tags;            // current tag of each word
    d_strings *word_roots;           // chosen root of each word
    d_strings *word_analyses;        // analysis of each word: root:tag alternatives, ','-separated
    sent_info *sentence;             // the sentence as the tagger's tokenizer cuts it
    sent_info *complex_sentence;     // the complex words as a sentence
    tokenizer_o *tokenizer;          // whose tokens both sentences hold
    hash_string *lexicon;            // first lexicon handed to this engine, kept
};

match_infos *init_match_infos();
void clear_match_infos(match_infos *matches);
void rm_match_infos(match_infos *matches, int32_t owner);
htag_info *init_htag_info();
void clear_htag_info(htag_info *info);   // sentences, tokenizer and lexicon stay
void rm_htag_info(htag_info *info, int32_t owner);

// The text lists of match_infos (tag_texts, compound_texts) hold one entry per match, each
// followed by its NUL, the length counting every byte, so an empty entry keeps its place.

// Lexical matches of text (words joined by '/', lower-cased in place) into the engine's
// match_infos from entry 0 (tag and compound texts emptied first, nb_lexical set); their
// number.
uint32_t match_lexical_htag(const htagger *tagger, char *text, htagger_engine *engine);
// Grammatical matches appended after the lexical ones; their number. Also fills the
// engine's htag_info: every word's analysis, first tag and priority, and the complex words
// when a lexical match carries a compound text. Pairs of the working lists that are equal
// are kept once, so a match is recorded once however many paths reach it alike.
uint32_t match_grammatical_patterns_with_string(const htagger *tagger, htagger_engine *engine,
                                                match_infos *matches, sent_info *complex_sentence);
// Appends the tag symbols (":NN") of an analysis, each NUL-ended; alternatives + 1.
uint32_t tokenize_parts_of_speech(const d_string *analysis, d_string *out);
int lookup_word_mdic_lower(const htagger *tagger, d_string *out, char *word, mrph_engine *engine);
uint32_t get_complex_position_of_word_at_pos(const htag_info *info, uint32_t position);
uint32_t is_first_word_of_compound(const htag_info *info, uint32_t position);
