// mrph_dic_build_with_syntax_file: a grammar whose tag table comes from a text file. Each
// line is a tag, a space, and labels each introduced by '/'; "CAN" and "WORD" stand for the
// rule and word placeholders. The table is one per process (the grammar has no context) and
// guarded by a mutex, so concurrent builds cannot corrupt it; they share one file.
#pragma once

#include <cstdint>

#include "qvmrph/mrph_dic/mrph_dic_grammars.h"

struct alph_o;

// Records a copy of the file name and an empty table (dropping any earlier one); the file
// is read on the first grammar call. 1, or 0 without memory.
int set_build_mrph_dic_syntax_file(const char *file_name);
// Loads the file into the table against alph when it is not loaded yet: 1, or 0 after
// "I cannot open %s.\n" (or without a recorded file). A line without a space raises
// "The line %s has an incorrect syntax." and adds nothing.
int update_wdic_compiler(alph_o *alph);
// The grammar: a specification "tag_N" (N decimal digits, possibly none) gives the tag's
// labels with the first label suffixed "_N"; an unknown tag raises "The tag %s has no
// specification in the syntax file %s." and gives 0 with an empty path.
int gram_with_syntax_file(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);
int gram_default_with_syntax_file(mrph_dic_path *path, uint32_t word, alph_o *alph);   // "inc", word
// Frees the file name and the table.
void end_wdic_compile();
