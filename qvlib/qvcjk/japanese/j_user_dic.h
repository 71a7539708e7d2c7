// j_user_dic: adds a user's word list to a finished Japanese tokenizer file without
// rebuilding it. Every listed word becomes a dictionary word with the proper-noun analysis
// "0;NP|ROOT"; the dictionary automaton becomes the union of the old one and the new words,
// and the tokenizer goes to a new file. A batch builder for embedding hosts: its one
// intermediate file lives in a private directory that is removed at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct chmap;
struct d_ustring;
struct fso;
struct j_mdic;

constexpr const char J_USER_DIC_PROPER_NOUN[] = "0;NP|ROOT";        // the info string user words get
constexpr const char J_USER_DIC_TEMP_FILE[] = "adduser_tmp1.txt";   // the UCS-2 word list, in the private directory
constexpr uint16_t J_USER_DIC_SEPARATOR = u',';                     // between a word and its code
constexpr uint32_t J_USER_DIC_BLOCK_LINES = 10000;                  // lines per block of the word automaton

// What user_word_line_j_user_dic made of one line.
constexpr int J_USER_LINE_FAILED = -1;      // out could not grow (memory error raised) or no EUC-JP table
constexpr int J_USER_LINE_EMPTY = 0;        // nothing before the line end: skipped
constexpr int J_USER_LINE_WORD = 1;         // out holds the word's line
constexpr int J_USER_LINE_SEPARATOR = 2;    // the word holds the separator: it could not be told from its code

// The code of the proper-noun info string of d: its index among the info strings plus one
// (so its words end on state type code + 1); 0 when no info string is exactly
// J_USER_DIC_PROPER_NOUN, or for a null d.
uint32_t proper_noun_code_j_mdic(const j_mdic *d);

// Puts dic in place of d's automaton (the old one released, a use of dic taken) and remakes
// the walk index over it. false, with d unchanged, when the index could not be made.
bool replace_automaton_j_mdic(j_mdic *d, fso *dic);

// One line of the user word list: the EUC-JP (encoding 75) bytes line[0 .. length - 1] up to
// the first carriage return, line feed or NUL byte are the word. out is cleared and gets the
// word in UCS-2, J_USER_DIC_SEPARATOR, the code's decimal digits and a line feed. One of the
// J_USER_LINE_* values; out holds a line only for J_USER_LINE_WORD. A word whose bytes
// convert to no character (a lone lead byte) counts as empty.
int user_word_line_j_user_dic(d_ustring *out, const char *line, size_t length, uint32_t code, const chmap *map);

// Every line of list (EUC-JP, lines of any length) made a word line as above and written to
// out as big-endian UCS-2. Empty lines are skipped; a word holding the separator is left out
// after the warning "Line %u of the user word list holds the separator ',' and is left
// out.\n". *words (when given) gets the words written. 1, or 0 after "Write error in the
// temporary word list.\n", "Read error in the user word list.\n" or a conversion failure.
int write_user_words_j_user_dic(FILE *out, FILE *list, uint32_t code, const chmap *map, uint32_t *words);

// Reads the tokenizer file input (load_u_tokenizer_o) and, when word_list is given (not null
// nor empty), the character map file (load_chmap) and the list; adds the listed words as
// proper nouns and writes output: int32 28394847, then the tokenizer's write slot. Without a
// word list, or with one holding no word, the tokenizer is written unchanged. The temporary
// word list J_USER_DIC_TEMP_FILE is made in a fresh private directory under work_dir (under
// the environment's temporary directory when work_dir is null or empty), opened exclusively,
// and the directory is removed before the return, also on failure; nothing else is written
// but output. A word already in the dictionary keeps its analysis. The code found goes to
// qv_diag as the progress trace "Code %u\n".
// 1, or 0 (output not written) after the loaders' errors, "The tokenizer in %s is not a
// Japanese dictionary tokenizer.\n", "Unable to open %s.\n" (the word list), "Unable to
// create a temporary file in the current directory.\n", "Couldn't find the code number.\n",
// "Unable to open temporary file %s.\n", "The user words could not be added to the
// dictionary.\n", the writer's errors, or write_user_words_j_user_dic's.
int build_user_dictionary_japanese_utkzo(const char *output, const char *word_list, const char *chmap_file,
                                         const char *input, const char *work_dir);
