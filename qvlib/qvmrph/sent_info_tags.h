// sent_info_tags: the tags a tagger gives the words of one sentence. Per word, a short list of
// element letters of a tag alphabet and optionally two strings; the taggers fill it word by
// word, print it, and read it back through the getters. One record is cleared and reused
// sentence after sentence. The word boundaries themselves stay in the caller's sent_info.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct d_strings;
struct dl_tab;
struct mrph_engine;
struct sent_info;

constexpr uint32_t SENT_INFO_TAGS_SMALL_ROOM = 100;   // first sizes of the per-word tables
constexpr uint32_t SENT_INFO_TAGS_ELTS_ROOM = 200;    // first size of elts and of the offset tables
constexpr uint32_t SENT_INFO_TAGS_TEXT_ROOM = 1000;   // first capacity of text, str1 and str2

struct sent_info_tags {
    int32_t count;               // use count
    int32_t owner;               // owner tag
    alph_o *alph;                // tag alphabet; one reference held; null until set
    uint32_t n_words;            // words of the current sentence
    d_string *scratch_bytes;     // the taggers' byte table; clear zeroes its whole capacity
    d_strings *scratch_strings;  // the taggers' string table; clear empties it
    d_string *text;              // copy of the sentence text
    dl_tab *elt_count;           // per word, the number of its elements
    uint32_t next_elt;           // next free cell of elts; 1 after clear (cell 0 unused)
    dl_tab *elt_start;           // per word, the cell of elts holding its first element
    dl_tab *elts;                // the elements of every word, word after word
    int32_t has_strings;         // set by a tagger that filled str1/str2; chooses the display form
    dl_tab *str1_start;          // per word, the offset of its first string in str1
    d_string *str1;              // first strings, each NUL-terminated
    dl_tab *str2_start;          // per word, the offset of its second string in str2
    d_string *str2;              // second strings, each NUL-terminated
    d_string *letter_text;       // a letter's text while str1/str2 are made; kept to spare an allocation
};

// ---------------------------------------------------------------- life cycle
sent_info_tags *init_sent_info_tags();   // new and empty, no alphabet; null when memory ran out
// Nothing unless owner is the record's owner; at a count of 2 or more the count drops;
// otherwise the alphabet is released, every table freed and the record freed. Null passes.
void rm_sent_info_tags(sent_info_tags *tags, int32_t owner);
// No words, next_elt 1, scratch bytes zeroed and scratch strings emptied; the element and
// string tables keep their bytes until overwritten.
void clear_sent_info_tags(sent_info_tags *tags);
// Releases the current alphabet (with the record's owner) and installs alph, taking a
// reference when its owner tag is 0. Null alph leaves the record without one.
void set_alph_sent_info_tags(sent_info_tags *tags, alph_o *alph);

// ---------------------------------------------------------------- filling
// Starts word w: n_words becomes at least w + 1 and its list restarts at next_elt. 1, or 0
// when a table could not grow (memory error raised).
int emit_word_sep_sent_info_tags(sent_info_tags *tags, uint32_t w);
// Appends letter to the list of word w. 1; 0 when w was never started (argument warning) or
// a table could not grow.
int emit_elt_sent_info_tags(sent_info_tags *tags, uint32_t w, uint32_t letter);
// Empties str1 and str2, then for every word of si records where its strings begin and appends
// the strings of its first and second elements (with their NULs). 1, or 0 when a string could not grow.
int update_string_tags_sent_info_tags(sent_info_tags *tags, const sent_info *si, int32_t unused);
// Copies text and sets the word count to n; the word boundaries are not kept. 1 or 0.
int put_words_sent_info_tags(sent_info_tags *tags, int32_t unused, uint32_t n, const int32_t *starts,
                             const int32_t *ends, const char *text, void *pool);

// ---------------------------------------------------------------- access
// The first element of word w, or 100000000 when w is past the sentence or has none.
uint32_t word_first_pps_sent_info_tags(uint32_t w, const sent_info_tags *tags);
uint32_t nb_elts_sent_info_tags(uint32_t w, const sent_info_tags *tags);   // 0 past the sentence
// Element i of word w, or 100000000 past the word's list.
uint32_t get_elt_sent_info_tags(uint32_t w, uint32_t i, const sent_info_tags *tags);
// The string of word w's first element into out; 1, or 0 (out emptied) when there is none
// or the record has no alphabet.
int get_first_tagging_sent_info_tags(d_string *out, uint32_t w, const sent_info_tags *tags);
// The string of element n - 2 of word w (n its element count) into out; with fewer than two
// elements the string of letter 0. 1; 0 (out emptied) without an alphabet.
int get_rootstrings_sent_info_tags(d_string *out, uint32_t w, int32_t unused, const sent_info_tags *tags);

// ---------------------------------------------------------------- output forms
// One line: per word of si its text, "(", its two strings as "s1,s2" when has_strings is
// set, else the strings of its elements joined by ",", then ") "; "\n" at the end. Element
// strings are made in a scratch string of engine, or in a string of its own when engine is null.
void display_sent_info_tags(FILE *file, const sent_info *si, const sent_info_tags *tags, mrph_engine *engine);
void display_std_sent_info_tags(const sent_info *si, const sent_info_tags *tags, mrph_engine *engine);
