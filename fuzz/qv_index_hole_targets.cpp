// Hole queries and relevance lookup over outside input: a query text and the tc records a
// hole query reads, over a small index built once. Input: the query text up to a NUL, then
// the tc records as little-endian int32, served as every term's list. The relevance of each
// document for the same text is computed too. Seeds: the records the index's own texts give,
// with the patterns of the examples.
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_arank.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_hole.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/tests/tc_records.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

const char *const kHoleTexts[] = {"nothing here", "capital of france and capital of france", "capital of spain",
                                  "of hole here"};

struct hole_fuzz_index {
    qv_index *index = nullptr;
    std::vector<int32_t> tc;   // the records of the texts
    hole_fuzz_index()
    {
        setlocale(LC_ALL, "C");
        // The build reads the texts at once: the files go when it is done.
        std::vector<std::unique_ptr<qv_fuzz::TextFile>> files;
        std::vector<const char *> paths;
        for (const char *text : kHoleTexts) {
            files.push_back(std::make_unique<qv_fuzz::TextFile>(text));
            paths.push_back(files.back()->path());
        }
        paths.push_back(nullptr);
        index_type *kind = init_index_type();
        kind->count++;
        collection_o *c = local_files_to_collection_o(paths.data(), init_latin1_word_tokenizer_o(1));
        index = mem_build_from_collection_o_qv_index(c, kind, 0);
        c->slots.rmO(c, 0);
        rm_index_type(kind, 0);
        if (index != nullptr)
            tc_records::to_tc_form(index, 3, tc);
    }
};

hole_fuzz_index &fuzz_index()
{
    static hole_fuzz_index built;   // kept for the process: every input reads the same index
    return built;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_hole)
{
    hole_fuzz_index &built = fuzz_index();
    qv_index *index = built.index;
    if (index == nullptr)
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = memchr(bytes, 0, size);
    const size_t query_size = nul != nullptr ? static_cast<const char *>(nul) - bytes : size;
    const std::string query(bytes, query_size);
    const size_t rest = size - query_size - (nul != nullptr ? 1 : 0);
    const uint8_t *records = data + (size - rest);
    const auto nb_values = static_cast<uint32_t>(rest / 4);

    qv_fuzz::TempFile file(records, static_cast<size_t>(nb_values) * 4);
    if (!file.ok())
        return 0;
    index->tc_file = fopen(file.path(), "rb");
    for (uint32_t t = 0; t <= index->max_term; t++) {
        set_at_dl_tab(index->tc_pos, t, 0);
        set_at_dl_tab(index->tc_len, t, static_cast<int32_t>(nb_values));
    }
    hole_result *result = init_hole_result();
    hole_context *context = init_hole_context();
    hole_engine *engine = init_hole_engine();
    d_string *out = init_d_string(16);
    if (result && context && engine && out && index->tc_file) {
        if (hole_qv_index(result, query.c_str(), index, context, engine) > 0)
            to_string_hole_result(out, result, index);
    }
    rm_hole_result(result);
    if (context)
        rm_hole_context(context, 0);
    if (engine)
        rm_hole_engine(engine, 0);
    free_d_string(out);
    if (index->tc_file != nullptr)
        fclose(index->tc_file);
    index->tc_file = nullptr;

    query_engine *qe = init_query_engine();
    query_context *qc = init_query_context();
    if (qe && qc)
        for (uint32_t d = 0; d <= get_nb_doc_qv_index(index); d++)
            lookup_arank_doc_query_qv_index(d, query.c_str(), index, qe, nullptr, qc, nullptr);
    if (qe)
        rm_query_engine(qe, nullptr, 0);
    if (qc)
        rm_query_context(qc, 0);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_hole)
{
    const std::vector<int32_t> &tc = fuzz_index().tc;
    const qv_index *index = fuzz_index().index;
    // Each seed serves one term's records (those of the seed's first word) as every list.
    const auto seed = [&](const std::string &query, const char *word) {
        std::string bytes = query;
        bytes.push_back('\0');
        uint32_t from = 0, count = 0;
        if (index != nullptr) {
            const uint32_t id = inString_alph_o(index->alph, word, nullptr);
            if (id != QV_NONE) {
                from = static_cast<uint32_t>(get_at_dl_tab(index->tc_pos, id));
                count = static_cast<uint32_t>(get_at_dl_tab(index->tc_len, id));
            }
        }
        for (uint32_t i = from; i < from + count && i < tc.size(); i++) {
            const auto u = static_cast<uint32_t>(tc[i]);
            for (int s = 0; s < 32; s += 8)
                bytes.push_back(static_cast<char>(u >> s));
        }
        sink.add(bytes);
    };
    seed("of HOLE", "of");
    seed("capital of HOLE", "capital");
    seed("HOLE of france", "france");
    seed("capital of", "capital");
    seed("of hole", "hole");
    seed("HOLE", "of");
}
