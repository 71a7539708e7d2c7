// unlisted_words: proposes new Chinese dictionary words, CJK ideograph sequences that the
// tokenizer's dictionary does not list, that the tokenizer cuts across tokens, and that occur
// more than once in a text. Offline word discovery for the dictionary builders (quadratic in
// the text per length); works with the c_mdic tokenizers and the UTF-8 Chinese dictionary.
#pragma once

#include <cstdint>

struct chmap;
struct dl_tab;
struct fso;
struct u_tokenizer_o;

// The candidates of text (length bytes in encoding: 84 UCS-2 high byte first, 85 UTF-8, or
// any encoding the map converts) of 2 up to max_length - 1 characters, ordered by length and
// then by first occurrence; a later occurrence counts only when it starts at or after the end
// of the first. starts and ends (cleared) get byte offsets, end exclusive: into text for
// UCS-2 and UTF-8, into its UTF-8 form for another encoding (the map gives positions of
// UTF-8 only). Their number; 0 for a tokenizer of another kind or a text that does not convert.
uint32_t get_unlisted_words_chinese_dictionary(dl_tab *starts, dl_tab *ends, const char *text, uint32_t length,
                                               int32_t encoding, uint32_t max_length, u_tokenizer_o *tokenizer,
                                               const chmap *map);
// Loads the text file and writes one line "%s [%d-%d]\n" per candidate (its bytes, start,
// end) to output; a file in another encoding than UCS-2 and UTF-8 is converted to UTF-8
// first and the lines show that form. 1, or 0 after "can't open %s" (code 0), or when the
// text does not convert.
int extract_unlisted_words_chinese_dictionary(const char *output, const char *text_path, int32_t encoding,
                                              const chmap *map, u_tokenizer_o *tokenizer, uint32_t max_length);
// Every line of the list names a text file; each is converted to UTF-8 and searched, every
// candidate counting once per document; the words of at least min_count documents go to
// output, "%s\n" each, in order of first appearance. An unreadable list gives an empty output.
// 1, or 0 after "can't open %s" (code 0) for the output.
int extract_unlisted_words_from_file_list_chinese_dictionary(const char *output, const char *list_path,
                                                              int32_t encoding, const chmap *map,
                                                              u_tokenizer_o *tokenizer, uint32_t max_length,
                                                              uint32_t min_count);
// 1 when every unit of the 0-terminated word is a CJK ideograph (U+3400-U+4DB5, U+4E00-U+9FBB,
// U+F900-U+FA2D, U+FA30-U+FA6A, U+FA70-U+FAD9); 1 for an empty word.
int is_a_possible_word_chinese_dictionary(const uint16_t *word);
// 1 when the whole 0-terminated UCS-2 word leads from the initial state of the one-band UCS-2
// automaton to a state with a non-zero type.
int lookup_chinese_dictionary(fso *automaton, const uint16_t *word);
