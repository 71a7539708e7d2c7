// Lexical matchers from outside bytes: the first byte chooses the stream record
// (read_lmatcher) or a file (load_lmatcher); what reads matches a fixed text with a fixed
// pattern, every span inside the text, and is written again. Seeds: the writer's records of
// the three kinds over a small tagger, its dictionary and a lexical automaton, one record
// cut in half, and a file with its header. A second target takes outside bytes as the
// per-call pattern of a matcher over the small tagger; its seeds are patterns of every shape.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tagger_samples.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/lmatcher/lmatcher.h"
#include "qvtcat/tests/label_paths_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

const char kText[] = "a b c. the cats run\na b";

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
}

void exercise(const lmatcher *lm)
{
    dl_tab *positions = init_dl_tab(8);
    if (positions == nullptr)
        return;
    for (int line_mode : {0, 1}) {
        const int32_t n = match_large_str_lmatcher(positions, kText, lm, "a b|c|(the)+", nullptr, line_mode);
        for (int32_t k = 0; k < n; k++) {
            const int32_t start = get_at_dl_tab(positions, 2 * k), end = get_at_dl_tab(positions, 2 * k + 1);
            if (start < 0 || end < start || static_cast<size_t>(end) > sizeof kText - 1)
                __builtin_trap();
        }
    }
    free_dl_tab(positions);
    (void)bytes_written([lm](FILE *f) { return write_lmatcher(f, lm) == 1; });
}

}  // namespace

QV_FUZZ_TARGET(lmatcher)
{
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    lmatcher *lm = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_lmatcher(in); }, [](const char *path) { return load_lmatcher(path); });
    if (lm != nullptr) {
        exercise(lm);
        rm_lmatcher(lm, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(lmatcher)
{
    register_kinds();
    wtagger *t = qv_fuzz::small_wtagger();
    if (t == nullptr)
        return;
    fso *ltoi = label_paths::tree_of_paths(t->dictionary->mrph_dic->alph, {"#w WORD CAN N", "#w WORD CAN V"});
    alph_o *own = init_default_alph_o(10);
    fso *lexical = own != nullptr ? label_paths::tree_of_paths(own, {"the cats", "b"}) : nullptr;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    lmatcher *kinds[3] = {};
    if (ltoi != nullptr && lexical != nullptr && tk != nullptr) {
        kinds[0] = build_lmatcher_from_wtagger(t, ltoi);
        kinds[1] = build_lmatcher_from_wdic(t->dictionary, ltoi);
        kinds[2] = build_lmatcher_from_fso_lexical(lexical, tk);
    }
    for (lmatcher *lm : kinds) {
        if (lm == nullptr)
            continue;
        const std::string record = bytes_written([lm](FILE *f) { return write_lmatcher(f, lm) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 2)));
        sink.add(selected(1, bytes_written([lm](FILE *f) {
                              return write_file_type(f, LMATCHER_FILE_VERSION, LMATCHER_TYPE) == 1 &&
                                     write_lmatcher(f, lm) == 1;
                          })));
    }
    for (lmatcher *lm : kinds)
        rm_lmatcher(lm, 0);
    // What no matcher took a use of goes here.
    if (kinds[2] == nullptr) {
        rm_fsobject(lexical);
        rm_tokenizer_o(tk, 0);
    }
    if (kinds[0] == nullptr && kinds[1] == nullptr) {
        rm_fsobject(ltoi);
        rm_wtagger(t, 0);
    }
}

namespace {

// One kind-0 matcher for every pattern input, built on first use.
lmatcher *pattern_matcher()
{
    static lmatcher *lm = [] {
        wtagger *t = qv_fuzz::small_wtagger();
        fso *ltoi = t != nullptr ? label_paths::tree_of_paths(t->dictionary->mrph_dic->alph,
                                                              {"#w WORD CAN N", "#w WORD CAN V"})
                                 : nullptr;
        return ltoi != nullptr ? build_lmatcher_from_wtagger(t, ltoi) : nullptr;
    }();
    return lm;
}

}  // namespace

QV_FUZZ_TARGET(lmatcher_pattern)
{
    register_kinds();
    lmatcher *lm = pattern_matcher();
    if (lm == nullptr)
        return 0;
    const std::string pattern(reinterpret_cast<const char *>(data), size);
    dl_tab *positions = init_dl_tab(8);
    if (positions == nullptr)
        return 0;
    const int32_t n = match_large_str_lmatcher(positions, kText, lm, pattern.c_str(), nullptr, 0);
    for (int32_t k = 0; k < n; k++) {
        const int32_t start = get_at_dl_tab(positions, 2 * k), end = get_at_dl_tab(positions, 2 * k + 1);
        if (start < 0 || end < start || static_cast<size_t>(end) > sizeof kText - 1)
            __builtin_trap();
    }
    free_dl_tab(positions);
    return 0;
}

QV_FUZZ_SEEDS(lmatcher_pattern)
{
    for (const char *p : {"a b|c|(the)+", "the cats run", "(a|b){1,3} c?", "<;:N>* b", "a\\|b \\(c", "<a", "a\\",
                          "((a)", "a{2,", ""})
        sink.add(p);
}
