// fpat_build_wdic: word-dictionary matchers (single_words set): a word-numbering transducer
// gives every entry (a word, or words joined by "/") its rank, and the information table
// holds each entry's information under that number; texts are walked word by word with the
// matcher's tokenizer. Built from a dictionary automaton, a single-word dictionary file
// ("entry[,information]" lines) or a multi-word one ("words,information" lines). File
// builds use private intermediate files removed on every way out; builds over one input
// may run at once, each in one thread.
#pragma once

#include <cstdint>

struct case_semantic;
struct d_string;
struct fpat;
struct fso;
struct tokenizer_o;

// From a dictionary automaton: an AT_L13 (24) or TR_L143 (154) is numbered, a TR_D143 (164)
// used as it is; the information table is read from info_path's "entry,information" lines
// (Huffman-coded with compressed). The automaton stays the caller's (an insensitive build
// works on a folded copy). Tokenizer and case-semantics table (either may be null) are
// attached with one use more each. Null after "Unknwon file type in _compord." (code 0) for
// an automaton of another kind, the information table's error or an automaton error.
fpat *build_sf_fpat(fso *dictionary, const char *info_path, tokenizer_o *tokenizer, case_semantic *semantic,
                    int compressed);
fpat *build_sf_fpat_insensitive(fso *dictionary, const char *info_path, tokenizer_o *tokenizer,
                                case_semantic *semantic, int compressed);
fpat *build_sf_fpat_actual(fso *dictionary, const char *info_path, tokenizer_o *tokenizer, case_semantic *semantic,
                           int compressed, int insensitive);

// From dictionary files; empty lines are skipped. Single-word lines: the entry runs to the
// first comma not escaped by a backslash (which takes the next byte literally), the
// information is what follows. Multi-word lines as single-word ones, then spaces and tabs
// become "/", runs of "/" one, leading and trailing "/" go; a line whose entry equals the
// one before it is skipped (the first information stays). An empty entry is skipped after
// the warning "data wrong [%s]\n". Null after "Unable to open %s." for the input,
// "data format wrong [%s]\n" (code 0) for a multi-word line without a comma, or an error
// of the steps; no intermediate file is left.
fpat *build_sf_from_sw_dic_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int compressed,
                                int save_memory, int insensitive);
fpat *build_sf_from_mw_dic_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int compressed,
                                int save_memory, int insensitive);
// single_word chooses the kind of file; case-sensitive, or case-insensitive (entries lowered).
fpat *build_sf_from_dic_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int compressed,
                             int single_word, int save_memory);
fpat *build_sf_from_dic_fpat_insensitive(const char *path, tokenizer_o *tokenizer, case_semantic *semantic,
                                         int compressed, int single_word, int save_memory);

// The entry of one dictionary line (length bytes, no line end) into entry, lowered with
// lower: the offset of the information (just after the comma), or -1 when the line has no
// unescaped comma (entry then holds the whole line's entry).
int64_t cut_dic_line_fpat(d_string *entry, const char *line, uint64_t length, int multi_word, int lower);
