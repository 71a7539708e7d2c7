// Match states over outside postings: the bytes stand for the occurrence lists of the small QA
// index (each word's list cut to fit them, the counts of a full load when the first byte is
// even, none when odd), and cat AND (sat OR dog OR paris) is walked by document and context.
// Every match must name a document and a context the index holds. Seeds are the small
// index's own lists.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/tis_state.h"
#include "zade/zade_kinds.h"

namespace {

index_qa *shared_index = nullptr;

// The small index, loaded once; its files and folder removed at once.
const index_qa *small_index()
{
    static const bool made = [] {
        register_zade_kinds();
        register_qvidx_kinds();
        char pattern[] = "/tmp/qvfuzz_tis_state.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        const std::string prefix = std::string(pattern) + "/qa";
        index_qa_sample::sample s = index_qa_sample::small();
        if (s.write_files(prefix))
            shared_index = load_index_qa(prefix.c_str(), 1);
        for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"})
            remove((prefix + suffix).c_str());
        rmdir(pattern);
        atexit([] { rm_index_qa(shared_index); });
        return shared_index != nullptr;
    }();
    return made ? shared_index : nullptr;
}

tis_state_nrmbool *query()
{
    using namespace index_qa_sample;
    tis_state_nrmbool *n = init_tis_state_nrmbool();
    for (const std::vector<uint32_t> &terms : {std::vector<uint32_t>{CAT}, std::vector<uint32_t>{SAT, DOG, PARIS}}) {
        tis_dis_state *d = init_tis_dis_state();
        for (uint32_t w : terms) {
            tis_tstate *t = init_tis_tstate();
            set_term_tis_tstate(t, static_cast<int32_t>(w));
            add_term_tis_dis_state(d, t);
        }
        add_member_tis_state_nrmbool(n, d);
    }
    return n;
}

}  // namespace

QV_FUZZ_TARGET(tis_state_walk)
{
    const index_qa *base = small_index();
    if (base == nullptr || size == 0)
        return 0;
    // A view of the loaded index over the outside bytes; the tables it borrows stay the index's.
    std::vector<unsigned char> tocc(data, data + size);
    std::vector<uint32_t> offsets(base->tocc_offsets, base->tocc_offsets + base->nb_words + 1);
    for (uint32_t &offset : offsets)
        offset = std::min<uint32_t>(offset, static_cast<uint32_t>(size));
    offsets.back() = static_cast<uint32_t>(size);
    index_qa view = *base;
    view.tocc = tocc.data();
    view.tocc_size = static_cast<uint32_t>(size);
    view.tocc_offsets = offsets.data();
    if (data[0] & 1)
        view.doc_freq = nullptr;
    tis_state_nrmbool *n = query();
    int32_t previous = -1;
    for (int docs = 0; docs < 1000 && next_doc_tis_state_nrmbool(n, &view) == 1; docs++) {
        const int32_t doc = n->current_doc;
        if (doc <= previous || static_cast<uint32_t>(doc) >= view.docs->nb_docs)
            __builtin_trap();
        previous = doc;
        for (int c = 0; c < 1000 && next_cont_tis_state_nrmbool(n, &view) == 1; c++)
            if (static_cast<uint64_t>(n->current_cont) + view.doc_contexts[doc] >= view.doc_contexts[doc + 1])
                __builtin_trap();
    }
    rm_tis_state_nrmbool(n, 0);
    return 0;
}

QV_FUZZ_SEEDS(tis_state_walk)
{
    const index_qa_sample::sample s = index_qa_sample::small();
    sink.add(s.tocc);
    std::string odd = s.tocc;   // the same lists walked without the document counts
    if (!odd.empty())
        odd[0] = static_cast<char>(odd[0] | 1);
    sink.add(odd);
}
