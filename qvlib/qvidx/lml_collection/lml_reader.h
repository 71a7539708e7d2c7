// lml_reader: the lml files the lml collection reads, the outside text it takes apart, and
// the sentence tokens of a document's text. Kept apart from the collection so that the fuzz
// targets need nothing else.
//
// A document lies between the lines "<DOC>" and "</DOC>"; the lines between "<TITLE>" and
// "</TITLE>" are joined into its title, every other line goes to its text followed by "\n".
// In the text a sentence lies between the lines "<SENT>" and "</SENT>"; its items each end
// with "/" (line breaks inside a sentence are ignored).
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct index_token;

// One document from the file's current offset. first: lines are passed over up to a line
// "<DOC>" (or the end); else exactly one line is taken, and when it is not "<DOC>" the
// document stays empty. Then the title and the text are filled up to a line "</DOC>" or the
// end. *position gets the offset after the last line read. 1, or 0 when memory ran out.
int read_lml_document(FILE *file, bool first, d_string *title, d_string *text, uint64_t *position);

// The sentence tokens of a text. The first token of a sentence is its first item (the text
// before the first "/" when there is none); the token records every item's offset in its
// second text (first table) and word number from the alphabet (second table, new items
// added; 0 without an alphabet), and the following calls hand out the further items. Field
// is number; length is the text's (strlen, or the length of the string holding it). Null
// when no further sentence opens, or the sentence found has no closing marker.
index_token *first_token_lml_text(const char *text, uint64_t length, int32_t number, index_token *token,
                                  alph_o *alph);
index_token *next_token_lml_text(const char *text, uint64_t length, int32_t number, index_token *token,
                                 alph_o *alph);
