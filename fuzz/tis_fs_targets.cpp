// Router graph texts from outside bytes: parsed, their substitutions looked up, and built
// over a small QA index (an exact text joined to a second, scrambled one when the first
// byte asks), then walked. The index is written in a scratch folder of the target's own and
// loaded once. Seeds are the texts of every form, well and badly formed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/core/fso.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/tis_fs.h"
#include "qvstd/qv_diag.h"
#include "zade/zade_kinds.h"

namespace {

char folder_name[64];
index_qa *shared_index = nullptr;

// The small index, loaded at first use; its files and folder removed at exit.
const index_qa *small_index()
{
    static const bool made = [] {
        register_zade_kinds();
        register_qvidx_kinds();
        char pattern[] = "/tmp/qvfuzz_tis_fs.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        snprintf(folder_name, sizeof folder_name, "%s", pattern);
        const std::string prefix = std::string(folder_name) + "/qa";
        index_qa_sample::sample s = index_qa_sample::small();
        if (s.write_files(prefix))
            shared_index = load_index_qa(prefix.c_str(), 1);
        for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"})
            remove((prefix + suffix).c_str());
        rmdir(folder_name);
        atexit([] { rm_index_qa(shared_index); });
        return shared_index != nullptr;
    }();
    return made ? shared_index : nullptr;
}

void no_traces(uint32_t, const char *, size_t) {}

// Reads every transition, so that a graph left inconsistent shows.
uint32_t walk(fso *f)
{
    if (f == nullptr)
        return 0;
    fso_trans_iterator cursor(f);
    if (!cursor.ok())
        return 0;
    uint32_t labels[3], sum = 0;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
            f->slots.labelsX(f, labels, t);
            sum += labels[0] + f->slots.arrStateX(f, t) + static_cast<uint32_t>(f->slots.stateType(f, s));
        }
    return sum;
}

}  // namespace

QV_FUZZ_TARGET(tis_fs_graph)
{
    qv_fuzz::quiet_errors();
    if (!qv_fuzz::verbose())
        set_qv_diag_sink(no_traces);
    const index_qa *qa = small_index();
    if (qa == nullptr || size == 0)
        return 0;
    // First byte: bit 0 joins the second text; then the primary text up to a line feed.
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t split = bytes.find('\n');
    tis_fs *g = init_tis_fs();
    if (g == nullptr)
        return 0;
    g->text = bytes.substr(0, split);
    if (split != std::string::npos)
        g->second_text = bytes.substr(split + 1);
    g->second_flag = data[0] & 1;
    if (parse_fsq(&g->parsed, g->text.c_str()) == 1) {
        std::vector<std::string> out;
        for (const std::vector<std::string> &seq : g->parsed.sequences)
            for (const std::string &word : seq)
                get_substitutions_for_tis_fs(&out, word.c_str(), &g->parsed);
    }
    expand_tis_fs(g, nullptr, qa);
    volatile uint32_t sum = walk(g->graph);
    (void)sum;
    rm_tis_fs(g, 0);
    return 0;
}

QV_FUZZ_SEEDS(tis_fs_graph)
{
    for (const char *text :
         {"\0SCRAMBLE[<paris,0>,(<city,0>|<town,0>),<LOC_,1>]", "\0SCRAMBLE[<Cat,0>,(<sat,0>|<dog,0>),<LOC_,1>,<paris,0>]",
          "\0SCRAMBLE[(<LOC_,1>|<LOC_,1>),<the,0>,<cat,0>", "\0SCRAMBLE[<paris>]", "\0SCRAMBLE[(<a,1|<b,0>)]",
          "\0EXACT[what/(is,?)/CITY_|CITY_][s/CITY_/LOCATION_]", "\0EXACT[]",
          "\0EXACT[cat/(sat,?)/dog|<V:be>/Paris][s/<V:be>/is,are,am,were,was][s/foo]",
          "\1EXACT[cat/sat]\nSCRAMBLE[<dog,0>,<LOC_,1>]", "\1EXACT[cat\nSCRAMBLE[<dog,0>", "\0FSO[NB_STATES=1;]",
          "\0SCRAMBLE[<Q\\&A,0>,(<a\\,b,0>|<c\\|d,0>)]", "\0EXACT[x\\/y/(z\\?\\,,?)|\\]][s/a\\/b/c]"}) {
        const std::string seed(text, 1);
        sink.add(seed + std::string(text + 1));
    }
}
