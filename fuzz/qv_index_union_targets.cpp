// The union of two legacy indexes over outside lists: the first four bytes give each input's
// document count and term count (1 to 12), then three bytes per term of A and of B (ft,
// tdpos, lastdoc), then one byte cutting the rest into A's and B's .td bytes. The block reader
// meets positions out of order or past the file and lists that do not open with a whole
// number; a union that succeeds must give lists that decode within its .td. Seeds: lists
// written by the list coder, as the union's tests build them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_union.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"

namespace {

struct side {
    uint32_t docs = 0;
    std::vector<uint8_t> ft, tdpos, lastdoc;
    std::string td;
};

qv_index *index_of(const side &s, const qv_fuzz::TempFile &file)
{
    qv_index *x = init_qv_index();
    x->docs = init_qv_index_docs(s.docs);
    x->docs->nb_docs = s.docs;
    x->td_width = 2;
    x->td_in_file = 1;
    x->max_term = static_cast<uint32_t>(s.ft.size()) - 1;
    x->ft = init_dl_tab(x->max_term + 1);
    x->tdpos = init_dl_tab(x->max_term + 1);
    x->lastdoc = init_dl_tab(x->max_term + 1);
    for (uint32_t t = 0; t <= x->max_term; t++) {
        set_at_dl_tab(x->ft, t, s.ft[t]);
        set_at_dl_tab(x->tdpos, t, s.tdpos[t]);
        set_at_dl_tab(x->lastdoc, t, s.lastdoc[t]);
    }
    x->td_size = static_cast<uint32_t>(s.td.size());
    x->td_file = fopen(file.path(), "rb");
    x->td_path = qv_strdup(file.path());
    return x;
}

// The bytes the target reads for two sides.
std::string encode(const side &a, const side &b)
{
    std::string out;
    out += static_cast<char>(a.docs);
    out += static_cast<char>(b.docs);
    out += static_cast<char>(a.ft.size() - 1);
    out += static_cast<char>(b.ft.size() - 1);
    for (const side *s : {&a, &b})
        for (size_t t = 0; t < s->ft.size(); t++) {
            out += static_cast<char>(s->ft[t]);
            out += static_cast<char>(s->tdpos[t]);
            out += static_cast<char>(s->lastdoc[t]);
        }
    out += static_cast<char>(a.td.size());
    return out + a.td + b.td;
}

// A side whose term t has lists[t] (absolute document, frequency pairs).
side coded(uint32_t docs, const std::vector<std::vector<uint32_t>> &lists)
{
    side s;
    s.docs = docs;
    for (const auto &list : lists) {
        const auto n = static_cast<uint32_t>(list.size() / 2);
        s.ft.push_back(static_cast<uint8_t>(n));
        s.tdpos.push_back(static_cast<uint8_t>(s.td.size()));
        s.lastdoc.push_back(static_cast<uint8_t>(n == 0 ? 0 : list[2 * (n - 1)]));
        std::string bytes(list.size() * 5 + 1, '\0');
        bytes.resize(code_postings_td_list(reinterpret_cast<unsigned char *>(bytes.data()), list.data(), n, 2));
        s.td += bytes;
    }
    return s;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_union)
{
    if (size < 4)
        return 0;
    side sides[2];
    sides[0].docs = data[0];
    sides[1].docs = data[1];
    size_t at = 4;
    for (int i = 0; i < 2; i++) {
        const uint32_t terms = data[2 + i] % 12 + 1;
        for (uint32_t t = 0; t < terms; t++) {
            const auto byte = [&]() { return at < size ? data[at++] : uint8_t{0}; };
            sides[i].ft.push_back(byte());
            sides[i].tdpos.push_back(byte());
            sides[i].lastdoc.push_back(byte());
        }
    }
    const size_t cut = at < size ? data[at++] : 0;
    const size_t rest = size > at ? size - at : 0;
    sides[0].td.assign(reinterpret_cast<const char *>(data) + at, std::min(cut, rest));
    sides[1].td.assign(reinterpret_cast<const char *>(data) + at + sides[0].td.size(), rest - sides[0].td.size());
    qv_fuzz::TempFile file_a(reinterpret_cast<const uint8_t *>(sides[0].td.data()), sides[0].td.size());
    qv_fuzz::TempFile file_b(reinterpret_cast<const uint8_t *>(sides[1].td.data()), sides[1].td.size());
    if (!file_a.ok() || !file_b.ok())
        return 0;
    qv_index *a = index_of(sides[0], file_a);
    qv_index *b = index_of(sides[1], file_b);
    const std::string prefix = std::string(file_a.path()) + ".u";
    if (a->td_file != nullptr && b->td_file != nullptr) {
        if (qv_index *u = union_qv_index(a, b, prefix.c_str())) {
            if (u->nb_terms > u->max_term + 1 || u->docs->nb_docs != sides[0].docs + sides[1].docs)
                __builtin_trap();
            dl_tab *docs = init_dl_tab(1), *freqs = init_dl_tab(1);
            for (uint32_t t = 0; t <= u->max_term; t++)
                get_docs_and_fdts_qv_index(docs, freqs, t, u);
            free_dl_tab(docs);
            free_dl_tab(freqs);
            rm_qv_index(u, 0);
        }
    }
    remove((prefix + ".td").c_str());
    rm_qv_index(a, 0);
    rm_qv_index(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_union)
{
    const side a = coded(3, {{}, {0, 1, 2, 3}, {}, {}, {1, 2}});
    const side b = coded(4, {{}, {}, {}, {1, 1, 3, 2}, {0, 5, 2, 1}, {}, {3, 4}});
    sink.add(encode(a, b));
    sink.add(encode(b, a));
    const std::string whole = encode(a, b);
    sink.add(whole.substr(0, whole.size() - 3));
    std::vector<uint32_t> long_list;
    for (uint32_t d = 0; d < 60; d++)
        long_list.insert(long_list.end(), {d * 4, 1 + d % 3});
    sink.add(encode(coded(240, {long_list, {}, {5, 1}}), coded(200, {{}, long_list})));
}
