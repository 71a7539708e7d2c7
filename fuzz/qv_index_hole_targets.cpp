// Hole queries and relevance lookup over outside input: a query text and the tc records a
// hole query reads, over a small index built once (and the older match over kept texts,
// below). Input: the query text up to a NUL, then
// the tc records as little-endian int32, served as every term's list. The relevance of each
// document for the same text is computed too. Seeds: the records the index's own texts give,
// with the patterns of the examples.
#include <algorithm>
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
#include "qvzp/vbyte.h"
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

// The older hole match over kept texts: the occurrence (.tocc) bytes and the text file are
// outside data read by stored offsets and counts. Input: a pattern choice byte, the .tocc
// length (little-endian 32-bit), the .tocc bytes, then the text file. The postings are those
// of three fixed documents (terms 1 capital, 2 of, 3 france, 4 spain, 5 and).
namespace {

const std::vector<std::vector<int32_t>> kKeptDocs = {{1, 2, 3, 5, 1, 2, 3}, {5, 1}, {1, 2, 4}};

struct hole_pattern {
    std::vector<int32_t> ranked, pattern;
};

const std::vector<hole_pattern> &hole_patterns()
{
    const auto gap = static_cast<int32_t>(HOLE_GAP);
    static const std::vector<hole_pattern> patterns = {
        {{2, gap}, {2, gap}}, {{2, 1, gap}, {1, 2, gap}}, {{4, 2}, {2, 4}}, {{2, gap}, {gap, 2}}};
    return patterns;
}

void put_int32(std::string &bytes, int32_t v)
{
    for (int s = 0; s < 32; s += 8)
        bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> s));
}

// The fixed postings (offsets into tocc), the .tocc bytes and the text the documents give.
struct kept_texts {
    std::vector<int32_t> plain, ft, tdpos, txtpos;
    std::string tocc, text;
    kept_texts()
    {
        std::vector<std::vector<int32_t>> lists(6);
        for (uint32_t d = 0; d < kKeptDocs.size(); d++) {
            txtpos.push_back(static_cast<int32_t>(text.size() / 4));
            for (const int32_t t : kKeptDocs[d])
                put_int32(text, t);
        }
        for (int32_t t = 1; t <= 5; t++)
            for (uint32_t d = 0; d < kKeptDocs.size(); d++) {
                std::vector<uint32_t> at;
                for (uint32_t x = 0; x < kKeptDocs[d].size(); x++)
                    if (kKeptDocs[d][x] == t)
                        at.push_back(x);
                if (at.empty())
                    continue;
                lists[t].insert(lists[t].end(), {static_cast<int32_t>(d), static_cast<int32_t>(at.size()),
                                                 static_cast<int32_t>(tocc.size())});
                uint32_t last = 0;
                for (const uint32_t x : at) {
                    unsigned char code[8];
                    tocc.append(reinterpret_cast<char *>(code), compress_one_long_alpha_byte_32(code, x - last));
                    last = x;
                }
            }
        for (uint32_t t = 0; t < 6; t++) {
            ft.push_back(static_cast<int32_t>(lists[t].size() / 3));
            tdpos.push_back(static_cast<int32_t>(plain.size()));
            plain.insert(plain.end(), lists[t].begin(), lists[t].end());
        }
    }
};

dl_tab *table_of(const std::vector<int32_t> &values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()) + 1);
    lcpy_from_to_dl_tab(t, 0, static_cast<uint32_t>(values.size()), values.data());
    return t;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_hole_texts)
{
    if (size < 5)
        return 0;
    static const kept_texts fixed;
    const hole_pattern &p = hole_patterns()[data[0] % hole_patterns().size()];
    const uint32_t length = static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16) |
                            static_cast<uint32_t>(data[4]) << 24;
    const size_t tocc_size = std::min<size_t>(length, size - 5);
    qv_fuzz::TempFile tocc(data + 5, tocc_size);
    qv_fuzz::TempFile text(data + 5 + tocc_size, size - 5 - tocc_size, ".txt.0");
    if (!tocc.ok() || !text.ok())
        return 0;
    std::string prefix = text.path();
    prefix.resize(prefix.size() - strlen(".txt.0"));
    qv_index index{};
    index_type kind{};
    kind.keep_texts = 1;
    kind.docs_per_text_file = 1000;
    index.index_type = &kind;
    index.prefix = prefix.data();
    index.td_width = 3;
    index.max_term = 5;
    index.ft = table_of(fixed.ft);
    index.tdpos = table_of(fixed.tdpos);
    index.td = table_of(fixed.plain);
    index.td_size = static_cast<uint32_t>(fixed.plain.size() / 3);
    index.txtpos = table_of(fixed.txtpos);
    index.tocc_file = fopen(tocc.path(), "rb");
    hole_result *result = init_hole_result();
    hole_engine *engine = init_hole_engine();
    if (result && engine && index.tocc_file && index.ft && index.tdpos && index.td && index.txtpos) {
        internal_hole *h = engine->hole;
        h->nb_terms = static_cast<uint32_t>(p.pattern.size());
        for (uint32_t i = 0; i < h->nb_terms; i++) {
            set_at_dl_tab(h->term_ids, i, p.ranked[i]);
            set_at_dl_tab(h->pattern_ids, i, p.pattern[i]);
        }
        hole_simple_qv_index_old(result, h, &index, 0, engine);
    }
    rm_hole_result(result);
    if (engine)
        rm_hole_engine(engine, 0);
    if (index.tocc_file)
        fclose(index.tocc_file);
    for (dl_tab *t : {index.ft, index.tdpos, index.td, index.txtpos})
        free_dl_tab(t);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_hole_texts)
{
    const kept_texts fixed;
    for (size_t k = 0; k < hole_patterns().size(); k++) {
        std::string bytes(1, static_cast<char>(k));
        put_int32(bytes, static_cast<int32_t>(fixed.tocc.size()));
        sink.add(bytes + fixed.tocc + fixed.text);
    }
}
