// k_mdic_build: the offline builder of the Korean dictionary tokenizer file. Word lists by
// label, a label pattern list and verb and adjective lists (expanded into their inflected
// forms, each with a lemmatisation code) become one tokenizer file; a frequency list can
// replace the dictionary's segment frequencies. Intermediate files keep fixed names, so they
// live only in the working directory the caller gives, or a private one removed at the end.
#pragma once

#include <cstdint>
#include <cstdio>

struct u_tokenizer_o;

// Code numbers of one chunk of stem pairs ("form,stem entry" UTF-16 lines): each form and its
// dictionary form (the stem entry up to its first blank) are coded to jamo bytes; the code
// string is the count of the form's bytes past their common prefix, then the dictionary
// form's bytes past it. A code string new to this chunk takes number ++*counter and is
// written with LF to code; every form writes "coded form,number\n" to dcp. 1; 0 after
// "empty info" or a write or memory error.
int build_decompose_k_utkzo(FILE *dcp, FILE *code, FILE *stem_pairs, int32_t *counter);

// The sorted "coded form,number" lines of sorted, one per coded form: of the lines sharing
// the text before the first ',' the first stays. 1; 0 on a write error.
int uniq_first_field_k_mdic(FILE *out, FILE *sorted);

// Replaces the frequency set and table of the Korean dictionary tokenizer's dictionary with
// the UTF-16 list at path ("count,segment," lines); a missing file leaves them empty. 1; 0
// when memory ran out.
int add_freq_k_u_tokenizer_o(u_tokenizer_o *tokenizer, const char *path);

// Builds the tokenizer file at output from n label word lists (paths and names), the verb and
// adjective lists with their ending lists, the pattern list, an optional frequency list and an
// optional Latin tokenizer file; work_dir null or empty: a private directory. 1; 0 after an
// error naming the file that could not be opened or the step that failed.
int build_korean_utkzo(const char *output, const char *const *word_lists, const char *const *labels, uint32_t n,
                       const char *verbs, const char *verb_endings, const char *adjectives,
                       const char *adjective_endings, const char *pattern, const char *frequencies,
                       const char *latin_tokenizer, const char *work_dir);
