// mrph_dic_builder: compiles a code list (a text of inflection codes) into an mrph_dic.
// Line 1 is the number N of code lines, line 2 is ignored, then one code per line: fields
// split by the caller's separator, each "rule:specification". The paths that a tag-set
// grammar gives for a line's fields are merged into one minimal automaton and flattened into
// the dictionary's template tables; code N is the default code. Every table grows.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvmrph/mrph_dic/mrph_dic_grammars.h"

struct alph_o;
struct at_l44;
struct mrph_dic;

// Builders. A new dictionary (use count 0), or null after a raised error: an empty stream,
// a first line that is not a number, fewer code lines than announced, a code line without
// any usable field, a path that is a proper prefix of another path of its line ("The last
// state should have no output transiton.\n"), or memory. A field without ':' raises "The
// line \n%s\n has an incorrect syntax." and is skipped. Without alph a default alphabet is
// made; a given one is used and taken (its use count raised when its owner is 0).
mrph_dic *build_mrph_dic(FILE *in, char separator, int ignored, alph_o *alph, mrph_dic_grammar gram,
                         mrph_dic_default_grammar gram_default);
// As build_mrph_dic, and a label "tag_N" (N decimal digits, possibly none) becomes the label
// "tag" with weight N (0 when empty); has_weights is set.
mrph_dic *build_mrph_dic_with_weights(FILE *in, char separator, int ignored, alph_o *alph, mrph_dic_grammar gram,
                                      mrph_dic_default_grammar gram_default);

// Per-tag-set entry points: build_mrph_dic with the set's grammars.
mrph_dic *build_mrph_dic_brown_v1(FILE *in, char separator, int ignored, alph_o *alph);
mrph_dic *build_mrph_dic_edlaf_v1(FILE *in, char separator, int ignored, alph_o *alph);
mrph_dic *build_mrph_dic_emd01_v1(FILE *in, char separator, int ignored, alph_o *alph);
mrph_dic *build_mrph_dic_emd06_v1(FILE *in, char separator, int ignored, alph_o *alph);
mrph_dic *build_mrph_dic_emd06_weight_v1(FILE *in, char separator, int ignored, alph_o *alph);

// Fills path through gram and adds it below state 0 of a with the final type 5; an empty
// path adds nothing. 1; 0 after the grammar's error about the specification (nothing added);
// -1 when the grammar could not make the path or the automaton could not take it.
int add_line_md(at_l44 *a, const char *spec, uint32_t can, uint32_t word, alph_o *alph, mrph_dic_path *path,
                mrph_dic_grammar gram);
int build_md_alphabet();   // does nothing; 0
