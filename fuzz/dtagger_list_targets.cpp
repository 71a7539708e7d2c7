// Fuzz targets of the known-sequence taggers' list builder (word lists, phrase and exclusion
// lists of outside text, sorted and compiled in a private working directory) and of the Thai
// rule holder's stored record.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/dtagger/word_list_build.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

// Selector 0 reads the rest as a stored rule record; selector 1 takes it as the text of a list
// file.
QV_FUZZ_TARGET(dtagger_lists)
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0) {
        qv_fuzz::MemFile in(s.data, s.size);
        free_trule(fread_trule(in.get()));
        return 0;
    }
    qv_fuzz::TempFile list(s.data, s.size);
    d_string *dir = init_d_string(64);
    // open_dir_word_list is handed dir, so dir is freed only after the directory is closed.
    const char *work = list.ok() && dir != nullptr ? open_dir_word_list(dir, nullptr) : nullptr;
    if (work != nullptr) {
        // Both start null so that the removals below get a defined value even if the build sets
        // neither.
        fso *words = nullptr;
        d_strings *infos = nullptr;
        build_sequences_word_list(&words, &infos, list.path(), work, "words");
        rm_fsobject(words);
        rm_d_strings(infos, 0);
        // The same text is built a second time as plain lines, under another name in the same
        // directory.
        rm_fsobject(build_lines_word_list(list.path(), work, "patterns"));
    }
    close_dir_word_list(work);
    free_d_string(dir);
    return 0;
}

QV_FUZZ_SEEDS(dtagger_lists)
{
    register_qvfs_kinds();
    trule *rules = init_trule();
    if (rules != nullptr) {
        rules->rule_fso = regex_to_fso_treg("ab+", nullptr, nullptr, nullptr);
        d_strings_add_str(rules->rule_strings, "rule");
        sink.add(selected(0, bytes_written([&](FILE *f) { return fwrite_trule(rules, f) == 1; })));
        free_trule(rules);
    }
    // The lines cover a repeated key with different tags, a line with no comma, two words with a
    // single tag, and one of little but slashes.
    sink.add(selected(1, "new york,new/NNP york/NNP\nnocomma\nnew york,x/X\nred fox,red/JJ\n/N//N/\n"));
}
