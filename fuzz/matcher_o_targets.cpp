// The matcher object's stored form (a kind code, then the kind's record), seeded by its writer
// over a small word tagger. What is read matches a short text and is written again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "tagger_samples.h"
#include "qvstd/dl_tab.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_matcher.h"
#include "qvtcat/matcher_o_2/matcher_o_2.h"
#include "qvtcat/matcher_o_2/matcher_o_kinds.h"
#include "qvtkzo/matcher_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

QV_FUZZ_TARGET(matcher_o)
{
    register_matcher_o_kinds();
    MemFile in(data, size);
    matcher_o *m = tex_read_matcher_o(in.get());
    if (m == nullptr)
        return 0;
    if (dl_tab *positions = init_dl_tab(8)) {
        (void)matchLargeStr_matcher_o(m, positions, "the cats runs.\ncat", nullptr, 0);
        free_dl_tab(positions);
    }
    (void)bytes_written([&](FILE *f) { return tex_write_matcher_o(f, m) == 1; });
    rm_matcher_o(m, 0);
    return 0;
}

QV_FUZZ_SEEDS(matcher_o)
{
    register_matcher_o_kinds();
    wtagger *t = qv_fuzz::small_wtagger();
    if (t == nullptr)
        return;
    matcher_o *m = wtagger_to_matcher_o(t);
    if (m == nullptr) {
        rm_wtagger(t, 0);
        return;
    }
    // The object alone, as the reader takes it after a matcher file's header.
    const std::string file = bytes_written([&](FILE *f) { return tex_write_matcher_o(f, m) == 1; });
    if (file.size() > 8)
        sink.add(file.substr(8));
    rm_matcher_o(m, 0);
}
