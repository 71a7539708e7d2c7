// k_mdic_build: the offline builder of the Korean dictionary tokenizer file. Word lists by
// label, a label pattern list and verb and adjective lists (expanded into their inflected
// forms, each with a lemmatisation code) become one tokenizer file; a frequency list can
// replace the dictionary's segment frequencies. Intermediate files keep fixed names, so they
// live only in the working directory the caller gives, or a private one removed at the end.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct u_tokenizer_o;

// Builds the Korean dictionary tokenizer file at output (int32 23098, then the tokenizer's
// write slot) from n UTF-16 word lists (word_lists) and their labels (label_names, indexes 0
// to n - 1), the verb and adjective lists with their ending lists (labels "VP" and "AD"), the
// label pattern list (one '/'-separated label sequence per line), an optional frequency list
// and an optional Latin tokenizer file (null or empty: none). The intermediate files keep
// fixed names inside work_dir, or, when it is null or empty, inside a private directory
// removed at the end. Each label names its word automaton's file there ("<label>.fso"), so a
// label holding '/' (or "." or "..") is refused. 1; 0 after "I can't open pattern file.\n",
// an error naming a file that could not be opened or written, or the error of the step that
// failed.
int build_korean_utkzo(const char *output, const d_strings *word_lists, const d_strings *label_names, uint32_t n,
                       const char *verbs, const char *verb_endings, const char *adjectives,
                       const char *adjective_endings, const char *pattern, const char *frequencies,
                       const char *latin, const char *work_dir);
// The same with chunk_lines lines of the verb and adjective lists per chunk (0 taken as 1).
int build_korean_utkzo_in_chunks(const char *output, const d_strings *word_lists, const d_strings *label_names,
                                 uint32_t n, const char *verbs, const char *verb_endings, const char *adjectives,
                                 const char *adjective_endings, const char *pattern, const char *frequencies,
                                 const char *latin, const char *work_dir, uint32_t chunk_lines);

// Code numbers of one chunk of stem pairs ("form,stem entry" UTF-16 lines): each form and its
// dictionary form (the stem entry up to its first blank) are coded to jamo bytes; the code
// string is the count of the form's bytes past their common prefix, then the dictionary
// form's bytes past it. A code string new to this chunk takes number ++*counter and is
// written with LF to code; every form writes "coded form,number\n" to dcp. 1; 0 after
// "empty info" or a write or memory error.
int build_decompose_k_utkzo(FILE *dcp, FILE *code, FILE *stem_pairs, int32_t *counter);

// The code string of a coded form and its coded dictionary form into out (cleared first):
// the count of the form's bytes past their common prefix ("%lu"), then the dictionary form's
// bytes past it. Cutting that many bytes off the form and appending the rest gives the
// dictionary form back. 1, or 0 when out could not grow.
int code_string_k_mdic(d_string *out, const char *form, uint64_t form_length, const char *lemma,
                       uint64_t lemma_length);

// The sorted "coded form,number" lines of sorted, one per coded form: of the lines sharing
// the text before the first ',' the first stays. 1; 0 on a write error.
int uniq_first_field_k_mdic(FILE *out, FILE *sorted);

// The fixed names of one word class's files in the working directory.
struct k_form_files {
    const char *chunk;        // the chunk of the list, UTF-16 high byte first ("vp.uni")
    const char *forms;        // its generated forms ("vp_tmp")
    const char *stem_pairs;   // "form,stem entry" lines ("vp_stem_tmp")
    const char *weights;      // base of the per-chunk weight lists ("korean.weights.vp")
    const char *label;        // "VP" or "AD"
    const char *coded;        // base of the coded-form lists ("vp_pt": .dcp, .code, .sort, .uniq,
                              // and the automata .at and _tmp.at)
    const char *automaton;    // base of the forms' automata ("vp": .fso, _tmp.fso)
    const char *stems;        // the coded forms' compact automaton ("vp_stem.fso")
};
extern const k_form_files K_VERB_FILES;
extern const k_form_files K_ADJECTIVE_FILES;

// Called after each chunk's lists are written, with the chunk number (from 0); 0 stops.
using k_chunk_done = int (*)(void *context, uint32_t chunk, const char *dir, const k_form_files *names);

// Runs the list in chunks of chunk_lines lines (empty lines count but are not copied): each
// chunk's forms and stem pairs are generated with the endings, its weight list written, its
// code numbers continue *counter (the .code list appended), its coded forms sorted and
// filtered; then done (when not null) runs. The number of chunks into *chunks. 1; 0 after
// an error naming the file that could not be opened, or after done stopped.
int build_form_chunks_k_mdic(const char *dir, const char *list, const char *endings, const k_form_files *names,
                             uint32_t chunk_lines, int32_t *counter, uint32_t *chunks, k_chunk_done done,
                             void *context);

// Replaces the frequency set and table of the Korean dictionary tokenizer's dictionary with
// the UTF-16 list at path ("count,segment," lines); a missing file leaves them empty. 1; 0
// when memory ran out.
int add_freq_k_u_tokenizer_o(u_tokenizer_o *tokenizer, const char *path);
