// word_list_build: the build-time half that the arabic and korean dictionary taggers share:
// a list of known word sequences with their analyses, and the Korean phrase pattern and
// exclusion lists, each sorted and compiled through working files. The files live in a
// private directory made under the caller's temporary directory and removed after the build,
// so no name is ever made from a list's path.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"

struct d_strings;
struct fso;

// The working directory of one build. open_: a fresh private directory under parent (the
// environment's temporary directory when parent is null or empty); its name, or null after
// the error raised. close_: removes it with its files; null or "" passes.
const char *open_dir_word_list(d_string *dir, const char *parent);
void close_dir_word_list(const char *dir);

// Runs build(dir name) in a fresh working directory under parent, removed afterwards, also
// after a failed build. build's answer, or false when no directory could be made.
template <class Build> bool in_work_dir_word_list(const char *parent, Build &&build)
{
    d_string *dir = init_d_string(64);
    const char *work = dir != nullptr ? open_dir_word_list(dir, parent) : nullptr;
    const bool ok = work != nullptr && build(work);
    close_dir_word_list(work);
    free_d_string(dir);
    return ok;
}

// The known sequences of the list at path (lines "key,analysis line"), sorted with identical
// lines once: *words becomes the numbered automaton of the accepted keys (key n ends in a
// state of type n + 1) and *infos the analysis line of key n at index n. A line without a
// comma ("err:039854035") and a key equal to the one accepted before it ("e: 093240928") are
// skipped after their error (code 0). base names the working files inside dir. 1, or 0
// after the error raised (both outputs null then).
int build_sequences_word_list(fso **words, d_strings **infos, const char *path, const char *dir,
                              const char *base);

// The non-empty sorted lines of the list at path, each whole line a key numbered from 0, as
// one numbered automaton; null after the error raised.
fso *build_lines_word_list(const char *path, const char *dir, const char *base);
