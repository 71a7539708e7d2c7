// aut_tokenizer_unicode: the standard Unicode word tokenizer, an automaton tokenizer made
// from the Unicode database. Its token automaton reads UTF-8: letters, marks and digits of
// every script (and characters the database does not list) make words, a hyphen-minus
// between two of them joins them (Boolean terms and hyphenated words stay whole), and every
// other character, or byte that begins no well-formed character, parts words. Its normaliser
// lowers the characters above ASCII; ASCII is the index's case rule's (it keeps the values
// of Boolean terms as written). rux_make_tokenizers saves it; it is stored as any automaton
// tokenizer is.
#pragma once

struct aut_tokenizer;
struct fso;
struct tokenizer_o;
struct unicode_db;

// The token automaton, in the direct-access form, with one reference for the caller: every
// word ends on a final state of type 2 (SIMPLE_WORD). Code points above U+FFFF, which db
// does not cover, are word characters. Null when memory ran out.
fso *build_unicode_words_fso(const unicode_db *db);
// The normaliser, a sequential transducer (MUL_DIR_4; band 0 the text's bytes, band 1 the
// strings of a dictionary alphabet) with one reference for the caller: each character of
// the BMP above ASCII that has a simple lower-case mapping in db is replaced by it, every
// other byte is copied. It accepts a text that ends on a whole character. Null when memory
// ran out.
fso *build_unicode_lower_case_fso(const unicode_db *db);
// A new record holding both, no other resource; null when memory ran out.
aut_tokenizer *build_unicode_aut_tokenizer(const unicode_db *db);
// The same record in a new tokenizer object of the automaton kind; null when memory ran out.
tokenizer_o *build_unicode_tokenizer_o(const unicode_db *db);
