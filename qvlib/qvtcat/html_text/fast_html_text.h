// Fast HTML to text: one pass over the bytes without a document tree. Tags are dropped,
// script, style and comment bodies skipped, character references decoded, block-ending
// tags become line feeds (optionally after a full stop), and the keywords and description
// of meta tags can be kept. Malformed markup never fails: an open construct runs to the end.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"

struct p_engine;

// Converts the NUL-terminated html into out, written from position 0 and NUL-ended (its
// earlier content is overwritten). unused has no effect. table (256 entries, or null)
// turns decoded characters <= 255 with a nonzero entry into a space in byte output.
// keep_meta writes meta keywords and descriptions as text. pool is the caller's per-thread
// pool (may be null; the converter needs no scratch from it). max_length 0 means no limit;
// otherwise conversion stops at max_length bytes, finishing the word it is in.
// utf8_output writes decoded references in UTF-8 instead of one byte; full_stop writes "."
// before the line feed of a tag that breaks at once. Nothing happens for a null out.
void new_fast_html_to_text_ex(d_string *out, const char *html, int32_t unused, const unsigned char *table,
                              int32_t keep_meta, p_engine *pool, uint64_t max_length, int32_t utf8_output,
                              int32_t full_stop);
// The same with byte output and a full stop before breaks.
void new_fast_html_to_text(d_string *out, const char *html, int32_t unused, const unsigned char *table,
                           int32_t keep_meta, p_engine *pool, uint64_t max_length);

// Decodes the character reference at the start of text (which begins with "&") into out
// (emptied first, NUL-ended) and sets consumed to the input bytes it covers. Returns 1 when
// recognised; otherwise 0, with out holding "&" and consumed 1. In UTF-8 output a surrogate
// or a value above U+10FFFF is written as U+FFFD.
int is_special_html_char_ex(d_string *out, const char *text, uint64_t *consumed, const unsigned char *table,
                            int32_t utf8_output);
// The same with byte output.
int is_special_html_char(d_string *out, const char *text, uint64_t *consumed, const unsigned char *table);

// 1 when text starts with a tag that ends the line at once ("<br>", "</TD>", "<center x>",
// "<code>"), with consumed set to the tag's length up to and including its ">" (or up to
// the end of the text); else 0 and consumed is left alone.
int is_line_break_tag_html(const char *text, uint64_t *consumed);
// 1 when text starts with a tag whose end becomes a line feed ("<p class=x>", "<cite>").
int is_start_line_break_tab_html(const char *text);

// 1 with length set to strlen(prefix) when text starts with prefix, else 0.
int match_prefix_html(const char *text, uint32_t *length, const char *prefix);
