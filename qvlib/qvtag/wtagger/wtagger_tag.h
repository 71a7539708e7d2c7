// wtagger_tag: tagging with the word tagger: a sentence into a tag list, texts into a tag
// result or plain strings, files line by line, lattices into their best path, and the English
// tag numbers. The tagger is only read: a call's letters go to a per-thread overlay of the
// lexicon alphabet and its scratch comes from the caller's tag engine, so threads may share
// one tagger, each with its own engine, sentences and tag lists.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct fso;
struct sent_info;
struct sent_info_tags;
struct tag_engine;
struct tag_result;
struct wtagger;

// English tag numbers.
constexpr int32_t ENGLISH_TAG_OTHER = 0;
constexpr int32_t ENGLISH_TAG_V = 1;
constexpr int32_t ENGLISH_TAG_V3S = 2;
constexpr int32_t ENGLISH_TAG_N = 3;
constexpr int32_t ENGLISH_TAG_NPL = 4;
constexpr int32_t ENGLISH_TAG_PRO = 5;
// "V" 1, "V3s" 2, "N" 3, "Npl" 4, "Pro" 5 (exact, case-sensitive); any other text or null 0.
int32_t string_to_english_tag(const char *tag);

constexpr uint32_t WTAGGER_LINE_MAX = 1023;   // bytes of an input line tag_file_wtagger tags

// Tags the words of si into tags: the tags are cleared and given the best path's letters,
// and word w (from 0) gets the tags its path carries after the w-th word separator. A
// sentence without words changes nothing. 1, or 0 after an error (tags then cleared).
int tag_sent_info_wtagger(sent_info *si, sent_info_tags *tags, wtagger *t, tag_engine *e);
// text cut by the tagger's tokenizer into r's sentence, tagged into r's tags and their
// strings made. The number of words; 0 for a text without words (r then as it was) or
// after an error.
uint32_t tag_string_wtagger(tag_result *r, const char *text, wtagger *t, tag_engine *e);
// text cut into si and tagged into tags; with clear_only set the tags are only cleared and
// given an alphabet. The number of words, 0 after an error.
uint32_t tag_str_wtagger(sent_info *si, sent_info_tags *tags, const char *text, wtagger *t, tag_engine *e,
                         int clear_only);
// text tagged; for word k, positions 2k and 2k + 1 get its first and last byte; its first
// tag's text and "\n" are appended to first, its second tag's (when it has one) and "\n" to
// second; "\n" ends both. The number of words, 0 after an error.
uint32_t tag_simple_wtagger(dl_tab *positions, d_string *first, d_string *second, const char *text, wtagger *t,
                            tag_engine *e);
// Each line of in (at most WTAGGER_LINE_MAX bytes, line end removed; a longer line is cut
// there and its rest read as the next line) tagged and printed on out with
// display_sent_info_tags. 1, or 0 after an error.
int tag_file_wtagger(FILE *out, FILE *in, wtagger *t);
// The model applied to the lattice input and the best path (signed weights) written into
// output. That search's result: the best total, or QV_NONE as a signed value after an error
// or when no path reaches a final state.
int32_t tag_fso_wtagger(fso *output, fso *input, wtagger *t, tag_engine *e);
