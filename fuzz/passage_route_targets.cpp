// Passage texts of the passage route over outside word maps and contexts: the bytes give a
// small index's word classes (indexed, stop word, punctuation, skip codes of any count) and
// its contexts; the index is written in a scratch folder of the target's own, loaded, and
// every context turned into a passage text. Seeds hold skips inside and past a context's
// end and a context longer than a passage keeps.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/htext.h"
#include "qvqa/passage_route.h"
#include "qvstd/qv_diag.h"

namespace {

char folder_name[64];

const char *folder()
{
    static const bool made = [] {
        char pattern[] = "/tmp/qvfuzz_passage_route.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        snprintf(folder_name, sizeof folder_name, "%s", pattern);
        atexit([] {
            const std::string prefix = std::string(folder_name) + "/qa";
            for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"})
                remove((prefix + suffix).c_str());
            rmdir(folder_name);
        });
        return true;
    }();
    return made ? folder_name : nullptr;
}

void no_traces(uint32_t, const char *, size_t) {}

// First byte: the number of words (1 to 16); then one class byte per word; the rest are
// context words, 0xff closing a context. A class byte's low two bits: 0 indexed, 1 stop word,
// 2 punctuation, 3 skip of (byte >> 2) positions. Two 0xff in a row close the context after
// adding 100 more copies of it.
bool sample_of(const uint8_t *data, size_t size, index_qa_sample::sample *s)
{
    if (size == 0)
        return false;
    const uint32_t n = 1 + data[0] % 16;
    if (size < 1 + n)
        return false;
    for (uint32_t w = 0; w < n; ++w) {
        s->words.push_back("w" + std::to_string(w));
        const uint8_t c = data[1 + w];
        const uint32_t codes[] = {w, INDEX_MAP_STOPWORD, INDEX_MAP_PUNCTUATION, INDEX_MAP_SKIP + (c >> 2)};
        s->word_map.push_back(codes[c & 3]);
    }
    index_qa_sample::document doc{"d", {{}}};
    for (size_t k = 1 + n; k < size; ++k) {
        if (data[k] == 0xff) {
            if (k + 1 < size && data[k + 1] == 0xff) {
                std::vector<uint32_t> once = doc.contexts.back();
                for (int r = 0; r < 100; ++r)
                    doc.contexts.back().insert(doc.contexts.back().end(), once.begin(), once.end());
                ++k;
            }
            doc.contexts.push_back({});
        } else {
            doc.contexts.back().push_back(data[k] % n);
        }
    }
    s->docs.push_back(doc);
    s->compute();
    return true;
}

}  // namespace

QV_FUZZ_TARGET(passage_route_text)
{
    qv_fuzz::quiet_errors();
    if (!qv_fuzz::verbose())
        set_qv_diag_sink(no_traces);
    const char *dir = folder();
    index_qa_sample::sample s;
    if (dir == nullptr || index_qa_sample::register_loading_kinds() != 1 || !sample_of(data, size, &s))
        return 0;
    const std::string prefix = std::string(dir) + "/qa";
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    tcx_engine *e = init_tcx_engine();
    if (qa != nullptr && e != nullptr) {
        const int32_t contexts = static_cast<int32_t>(s.docs[0].contexts.size());
        for (int32_t c = 0; c <= contexts; ++c)
            if (extract_htext_tcx_data(e->text, 0, c, qa, e) == 0)
                for (uint32_t j = 0; j < e->text->nb_tokens; ++j)
                    if (e->text->skip[j] != 0 && j + e->text->skip_count[j] >= e->text->nb_tokens)
                        abort();   // a skip marker must stay inside its passage
    }
    rm_tcx_engine(e, 0);
    rm_index_qa(qa);
    return 0;
}

QV_FUZZ_SEEDS(passage_route_text)
{
    // Four words: indexed, stop word, punctuation, skip of 5; then skip of 1.
    sink.add(std::string("\x03\x00\x01\x02\x17", 5) + std::string("\x00\x01\x03\x00\xff\x00\x00\x01\x02", 9));
    sink.add(std::string("\x04\x00\x01\x02\x17\x07", 6) + std::string("\x04\x00\x02\x01\xff\x00\x03", 7));
    // A context of 1010 words: more than a passage keeps.
    sink.add(std::string("\x01\x00\x05", 3) + std::string("\x00\x01\x00\x00\x01\x00\x00\x01\x00\x01", 10) +
             std::string("\xff\xff", 2));
}
