// html_sentence: where HTML markup breaks sentences, and the bench text, an HTML page as a
// numbered list of sentences with markers where inline tags stood. Tags are judged by
// their text alone, against fixed lists; nothing here parses HTML.
#pragma once

#include <cstdint>

struct d_string;
struct tokenizer_o;

// Classes of a tag text.
constexpr int HTML_TAG_INLINE = 0;      // inline formatting (b, em, font...): the sentence goes on
constexpr int HTML_TAG_STRUCTURE = 1;   // document, head, body, title, headings, upper-case P
constexpr int HTML_TAG_OTHER = 2;       // anything else, lower-case p and br and unlisted tags included

// The class of the NUL-terminated tag text (beginning with "<"): whole-text and prefix
// matches against the lists, the first hit deciding.
int tag_new_sentence(const char *tag);

// Appends to result the sentences of the HTML text: html_tkz cuts tags and text runs (it
// should keep tags), words cuts each text run. A text run outside a sentence opens one:
// "\n\n[[name,n]]: " appended and the number n, from 0, reported on a line of its own as
// output (qv_diag QV_DIAG_OUTPUT); each word is appended after a space. Inside a sentence a
// tag of class 0 appends " [k] " (k counting from 0 in each sentence) and any other tag
// closes it; tags outside sentences are passed over. reserved has no effect. The result's
// text, or null when memory ran out (what was appended so far stays).
char *html_to_bench_buff(d_string *result, const char *html, const char *name, const char *reserved,
                         tokenizer_o *html_tkz, tokenizer_o *words);
