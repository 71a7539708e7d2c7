// mrph_dic_build_fmd01_v1: the fmd01 tag set (verbs by tense and person, nouns and
// adjectives by two feature letters) and its builder entry point.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvmrph/mrph_dic/mrph_dic_grammars.h"

struct alph_o;
struct mrph_dic;

// The grammar; an unknown code raises "Unknown code in line: %s." and gives the path word;
// an unknown tense, or a tense needing a person in a specification shorter than 4
// characters, raises an error and gives 0 with an empty path.
int gram_fmd01_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);
int gram_default_fmd01_v1(mrph_dic_path *path, uint32_t word, alph_o *alph);   // "inc", word

// build_mrph_dic with the fmd01 grammars; a new dictionary or null.
mrph_dic *build_mrph_dic_fmd01_v1(FILE *in, char separator, int ignored, alph_o *alph);
