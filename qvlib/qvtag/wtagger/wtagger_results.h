// wtagger_results: the word tagger's old per-sentence result, kept only for old callers
// (sent_info_tags replaces it). Per word a tag count and the index of its first tag in one
// table of tag letters; the pool wres_engine (tag_result.h) hands these records out.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct dl_tab;
struct sent_info;

struct wtagger_results {
    int32_t count;          // use count
    int32_t owner;          // owner tag
    alph_o *alph;           // tag alphabet; one use held; or null
    uint32_t nb_words;      // words of the current sentence
    d_string *text;         // copy of the sentence's text
    sent_info *sentence;    // the sentence the words come from (borrowed), or null
    dl_tab *nb_tags;        // per word, its tag count
    dl_tab *first_tag;      // per word, the index of its first tag in tags
    dl_tab *tags;           // the tag letters, word after word; cell 0 unused
    uint32_t next_tag;      // next free index of tags; 1 after clear
};

// Both raise "WTAGGER_RESULTS is obsolete -- use sent_info_tags instead\n" (code 0) first.
wtagger_results *init_wtagger_results();   // empty; null without memory
// Nothing unless owner matches; with 2 uses or more the count drops; otherwise the
// alphabet is released and the record freed. Null passes.
void rm_wtagger_results(wtagger_results *r, int32_t owner);

void clear_wtagger_results(wtagger_results *r);   // no words, first-tag indices 0, next tag 1
void set_alph_wtagger_results(wtagger_results *r, alph_o *alph);   // a use taken when its owner is 0
// Starts word w: at least w + 1 words, its tag count 0, its first tag the next index. 1, or 0
// without memory.
int emit_word_sep_wtagger_results(wtagger_results *r, uint32_t w);
// Stores letter at the next index and counts it for word w. 1, or 0 without memory or for a
// word never started.
int emit_elt_wtagger_results(wtagger_results *r, uint32_t w, uint32_t letter);
// Word w's first tag, or 100000000 when w is out of range or has none.
uint32_t word_first_pps_wtagger_results(const wtagger_results *r, uint32_t w);
// The text of word w's first tag into out: 1, or 0 (out emptied) when there is none.
int get_first_tagging_wtagger_results(d_string *out, const wtagger_results *r, uint32_t w);
// Keeps a copy of text and sets the word count to n; si (may be null) gives the words'
// texts to the display. 1, or 0 without memory.
int put_words_wtagger_results(wtagger_results *r, const char *text, uint32_t n, sent_info *si);
// Per word "%s(" with its text (empty without a sentence), its tags joined by ",", ") ";
// then "\n".
void display_wtagger_results(FILE *file, const wtagger_results *r);
