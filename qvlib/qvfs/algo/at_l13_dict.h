// Dictionaries from word lists in AT_L13: lines read in blocks into trees, blocks merged
// pairwise like the digits of a binary counter (union, then minimisation), so memory stays
// bounded by the block size. Two builders: dicnum_aut over a stream, and the configurable
// dicnum_builder, which can keep its stacked automata in temporary files. A terminal type
// is the line's number + 1, or 5 for a line without information.
// One dictionary at a time per builder; builders in different threads are independent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct at_l13;
struct plmr;
struct slp;

// Line formats (format codes). Escapes "c n r": \c ',', \n LF, \r CR. Escapes "t n r \ / x":
// \t TAB, \n LF, \r CR, \\ '\', \/ '/', \xHH the byte HH. Any other backslash stays.
constexpr uint32_t DICT_WORD_NUMBER = 0;      // word SEP number: type number + 1 (escapes c n r)
constexpr uint32_t DICT_WORD_ANYTHING = 1;    // word SEP anything: type 5 (escapes c n r); the default
constexpr uint32_t DICT_WORD = 2;             // the whole line: type 5 (escapes c n r)
constexpr uint32_t DICT_WORD_ESCAPED = 3;     // the whole line: type 5 (escapes t n r \ / x)
constexpr uint32_t DICT_WORD_LAST_SEP = 4;    // word SEP number, the last SEP: number + 1 (escapes t n r \ / x)

// The word and type of one line (no line end) under format code; false when the format needs
// a separator the line lacks (word and type are then those of the line read as it is).
bool parse_dict_line(const char *line, size_t length, uint32_t code, char sep, std::string &word, uint32_t &type);

// a is cleared to the single state 0 and receives the words of up to max lines of file (each
// cut at its first CR or LF; empty lines count). with_info 0: whole lines (format 3's escapes
// when code is 3, else format 2's); with_info 1: code 4 as such, code 0 as such, every other
// code as format 1. A line without the separator raises "The line\n%s\n is incorrectly
// formatted. One separator '%c' is expected.\n" (code 0) and ends the block unmarked;
// otherwise a is marked deterministic, ordered, acyclic ... The lines read.
uint32_t lst_atl13_buff(at_l13 *a, FILE *file, int with_info, char sep, uint32_t max, uint32_t code);
at_l13 *lst_atl13(FILE *file, int with_info, char sep, uint32_t max);   // format code 0; null without memory

// Minimised blocks merged like the digits of a binary counter; shared by dicnum_aut and
// at_l13_stack.
struct dicnum_entry {
    at_l13 *automaton;   // null while it lives in the temporary file of its depth
    int32_t level;
};
struct dict_counter {
    std::vector<dicnum_entry> slots;   // bottom first; equal levels next to each other merge
    plmr *pool1 = nullptr;             // work memory of the minimisations
    plmr *pool2 = nullptr;
    slp *pairs = nullptr;              // work table of the unions
};

// The minimal dictionary of file's lines in format code, read in blocks of block lines;
// where blocks disagree on a word's type the earlier block wins. Null without memory.
at_l13 *dicnum_aut(FILE *file, char sep, uint32_t block, uint32_t code);

struct dicnum_builder {
    uint32_t count;          // references
    int32_t owner;
    uint32_t save_ram;       // non-zero: stacked automata live in temporary files
    uint32_t block_size;     // lines per block, 65,536
    char sep;                // ','
    uint32_t fixed_type;     // format code, 1
    FILE *input;             // owned, opened by set_file_dicnum_builder
    std::vector<dicnum_entry> stack;
    std::string temp_dir;              // private directory of the temporary files, made on first use
    std::vector<std::string> temp_files;   // by stack depth
    plmr *pool1;
    plmr *pool2;
    slp *pairs;
};

dicnum_builder *init_dicnum_builder();   // the defaults above; null without memory
void set_sep_dicnum_builder(dicnum_builder *b, char sep);
void set_block_size_dicnum_builder(dicnum_builder *b, uint32_t size);   // 0 taken as 1
void set_fixed_type_dicnum_builder(dicnum_builder *b, uint32_t code);
// 1, or 0 after "%s: cannot open file\n" (code 0).
int set_file_dicnum_builder(dicnum_builder *b, const char *path);
void set_save_ram_dicnum_builder(dicnum_builder *b, uint32_t v);
void set_no_dicnum_trace(int v);   // process-wide: no "0...", "%d...", "done.\n" on stderr
// The dictionary of b's input; the latest block's type wins where blocks disagree. A list
// that fits in one block comes back as its tree; otherwise minimised in mode 0 (unreachable
// states may remain). An empty input gives one non-terminal state. The caller owns the
// result. Null after an error (no memory, a temporary file that cannot be written or read).
at_l13 *dicnum_aut_new(dicnum_builder *b);
// Closes the input, removes the temporary files and their directory, frees b (use count
// below 2 and the owner matching; otherwise one use less).
void rm_dicnum_builder(dicnum_builder *b, int32_t owner);

// Incremental building, one word at a time; blocks of block_size - 1 words.
constexpr uint32_t AT_L13_STACK_BLOCK = 10000;

struct at_l13_stack {
    uint32_t count;        // references
    int32_t owner;
    uint32_t nb_words;     // words added
    uint32_t nb_open;      // words in the open block
    uint32_t block_size;
    at_l13 *open;          // the open block's tree, or null
    dict_counter counter;  // the closed blocks
};

at_l13_stack *init_at_l13_stack();   // null without memory
// Adds word with type; with no_check 0 a word some block already accepts is not added
// again. The number of words added so far.
uint32_t add_word_at_l13_stack(at_l13_stack *st, const char *word, uint32_t type, int no_check);
// 1 when a block (the open one included) accepts word, its type in *out (when given); else 0.
uint32_t isin_at_l13_stack(uint32_t *out, const char *word, const at_l13_stack *st);
// The dictionary of every word added, merged and minimised; it stays st's (use count 1): a
// caller keeping it past rm_at_l13_stack raises its count first. An empty stack gives one
// non-terminal state. Null without memory.
at_l13 *at_l13_stack_to_at_l13(at_l13_stack *st);
// Use count below 2: frees st and its automata (rm_at_l13, owner 0); otherwise one use less
// when owner matches.
void rm_at_l13_stack(at_l13_stack *st, int32_t owner);

// Word-list transformations.
// a becomes the minimal automaton (type 5) of the information fields (text after the first
// sep) of file's lines, read whole. A line without sep writes
// "Each line of the dictionary should be of type keySEP1info\n" and "%s : is not of this
// type.\n" to stderr and gives 0, as does a minimisation without memory; otherwise 1.
int build_code_aut(at_l13 *a, FILE *file, char sep);
// Adjacent lines of in sharing a key (text before the first ',') become one line "key,v1,v2
// ...". Lines without a comma are skipped.
void fact_dic(FILE *out, FILE *in, int unused);
// 1 when line's key (text before sep) is prev's: sep and the rest of line (to CR, LF or its
// end) are written at *out, which moves to the new end (NUL-terminated; the caller gives
// room). Otherwise 0.
int fact_line(const char *prev, char **out, const char *line, char sep);
// dst = line "word SEP lemma [END more]" with the lemma as its canonical difference from the
// word: the number of word bytes to drop (none when the word is a prefix of the lemma),
// then the lemma's remaining bytes and the rest of the line (to CR or LF): walked,walk
// gives walked,2; went,go went,4go; walk,walking walk,ing. 1, or 0 after "error 0
// mk_can_diff_line. The input lines is of incorrect type.\n" on stderr without sep.
int mk_can_diff_line(std::string &dst, const char *line, char sep, char end);
// Every line of in (at most 1,023 bytes) rewritten by mk_can_diff_line, one "%s\n" each; a
// line without sep writes "The input line %s has an incorrect format.\n" to stderr, makes the
// result 0 and is skipped. 1 when every line was well formed.
int mk_can_diff(FILE *out, FILE *in, char sep, char end);
