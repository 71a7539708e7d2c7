// tokenizer_forms: any tokenizer object run over a text or a file, its tokens turned into
// another form: a listing of a file in one of six formats (the dumping tool's output), the
// token texts joined with their offset tables, the same with types, and a linear automaton
// with one transition per token (the input form of word grammars). Nothing here keeps state
// between calls; the tokenizer is only read.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct fso;
struct token;
struct tokenizer_o;

// Listing formats of break_file_tokenizer_o, what each writes per token:
//   0 the text, "\n"
//   1 the text, " v" when length_is_variable is set, " CHAR:%d-%d" (start, end),
//     " WORD:%d-%d\n" (word_start, word_end)
//   2 "token: \"%s\" (%u)\n" (text, type)
//   3 "char=%u-%u word=%u-%u type=%u token=%s\n"
//   4 the text; with sub-tokens "{", each followed by ",", then "}"; then "/"
//   5 the text, " "
// Formats 1, 4 and 5 also end every input line with "\n" (a line without tokens too); any
// other format writes nothing.
constexpr int32_t TKZO_BREAK_TEXT = 0;
constexpr int32_t TKZO_BREAK_POSITIONS = 1;
constexpr int32_t TKZO_BREAK_TYPES = 2;
constexpr int32_t TKZO_BREAK_FIELDS = 3;
constexpr int32_t TKZO_BREAK_SUBTOKENS = 4;
constexpr int32_t TKZO_BREAK_LINE = 5;

// Cuts every line of input (line end removed) on its own and writes its tokens to output in
// the format. 1; 0 after "Cannot read the text to cut." or "Cannot write the token
// listing." (output flushed and checked, so a full device is seen), or when memory ran out.
int break_file_tokenizer_o(FILE *output, FILE *input, tokenizer_o *tk, int32_t format);

// The token texts of text joined by separator into output (replaced; NUL-terminated), with
// each token's start and end offsets at its index in starts and ends. The number of tokens:
// 0 with an empty output for a text without any, and 0 when memory ran out.
uint32_t split_words_tokenizer_o(d_string *output, dl_tab *starts, dl_tab *ends, const char *text, tokenizer_o *tk,
                                 token *t, char separator);
// Entries per token in the table of split_words_with_type_tokenizer_o.
constexpr uint32_t TKZO_TYPED_ENTRIES = 5;   // start, end, type, text offset in output, text length
// The token texts one after the other without separators into output (replaced), and
// TKZO_TYPED_ENTRIES entries per token in table. The number of tokens; 0 also when memory
// ran out.
uint32_t split_words_with_type_tokenizer_o(d_string *output, dl_tab *table, const char *text, tokenizer_o *tk,
                                           token *t);

// Empties f and makes it the path of text's tokens: states 0 .. n, a transition from i to
// i + 1 labelled with token i's letter in band 0's alphabet (added when new), state n of
// type FSO_FINAL. 1; 0 after "Cannot build a token path in this automaton." (an automaton
// without the editing slots, or whose alphabet refuses a text) or when memory ran out.
int str_to_flat_fso_tokenizer_o(fso *f, const char *text, tokenizer_o *tk);
