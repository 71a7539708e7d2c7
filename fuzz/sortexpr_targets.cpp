// Query-text parsers of a request's inner syntaxes: the sort expression, parsed into one
// worker pool as a worker parses it, then ranked over a small accumulator so that every
// accepted tree is also evaluated.
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/accumulator.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/sortexpr.h"
#include "qvltk/parse_repository.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

// Size of the index and of the accumulator at once. The columns in made() list three values each,
// so raising this number means lengthening them and the info texts too.
constexpr uint32_t kEntries = 3;

// Kept for the process, as a worker keeps its own: the parser, one pool, and a three-entry
// accumulator over an index with dates, info texts and coordinates.
struct sort_bench {
    sortexpr_parser *parser = nullptr;
    sortexpr_engine *pool = nullptr;
    rux *index = nullptr;
    accumulator *acc = nullptr;
    rux_search_query *query = nullptr;
    // Shared by all evaluations of a run, so nothing in it outlasts the next call.
    d_string *scratch = nullptr;
};

// Copies the list into a qv_alloc0 block, because the list's own storage ends with the call while
// the index keeps the pointer.
template <class T>
T *column(std::initializer_list<T> values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * values.size()));
    uint32_t i = 0;
    for (T v : values)
        array[i++] = v;
    return array;
}

const sort_bench &made()
{
    // The initialiser runs on the first call only. Members whose creation failed stay null in the
    // kept copy, and the target tests for them on each input.
    static const sort_bench kept = [] {
        qv_fuzz::quiet_errors();
        register_qvfs_kinds();
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        sort_bench b;
        b.parser = init_sortexpr_parser();
        b.pool = init_sortexpr_engine();
        b.index = init_rux();
        rux_docs *docs = init_rux_docs();
        docs->nb_docs = docs->nb_vdocs = kEntries;
        // Entries 0 and 2 share a date, so a tiebreaker on (date) has a real tie to pass on to its
        // next key.
        docs->dates = column<uint32_t>({20200101, 20190101, 20200101});
        // Three zero-terminated texts in 16 bytes: "p=1\nn=b" starts at 0, "n=a" at 8 and "p=x" at
        // 12, which are the offsets stored below. Entry 1 has no p, entry 2 has no n, and the p of
        // entry 2 is not a number.
        static const char infos[] = "p=1\nn=b\0n=a\0p=x";
        docs->infos = static_cast<char *>(qv_alloc0(sizeof(infos)));
        std::copy(infos, infos + sizeof(infos), docs->infos);
        docs->infos_size = sizeof(infos);
        docs->info_offsets = column<uint64_t>({0, 8, 12});
        docs->has_x = docs->has_y = 1;
        docs->x = column<float>({1, 2, 3});
        docs->y = column<float>({0, 5, 1});
        b.index->docs = docs;
        b.acc = init_accumulator(kEntries, 2);
        for (uint32_t v = 0; v < kEntries && b.acc != nullptr; ++v)
            append_accumulator(b.acc, v, v + 1, v % 2, nullptr, 0.5f * static_cast<float>(v));
        if (b.acc != nullptr)
            b.acc->count = kEntries;
        b.query = init_rux_search_query();
        // The query's location is 1, 1, against index points (1, 0), (2, 5) and (3, 1).
        if (b.query != nullptr)
            set_location_rux_constraints(b.query->constraints, 1, 1);
        b.scratch = init_d_string(16);
        return b;
    }();
    return kept;
}

// The ranges cover both bounds given, one left out as in <,4>, and both left out as in [,]. One
// branch divides a date by zero.
const char *const kAcceptedTexts[] = {
    "(cosine)",
    "(tiebreaker,(date),(cosine))",
    "(reverse,(tiebreaker,(info,\"n\"),(nfield,\"p\")))",
    "(range,(nterm),[2,3],1)",
    "(range,(nterm),<,4>,(+,(cosine),(/,(date),0)))",
    "(tiebreaker,(dist),(reverse,(geodist)))",
    "(-,(*,(proximity),(position)),(+,(density),(freshness)))",
    "(range,(nbfield),[,],12.5)",
};

}   // namespace

QV_FUZZ_TARGET(sortexpr)
{
    const sort_bench &b = made();
    if (b.parser == nullptr || b.pool == nullptr || b.acc == nullptr || b.query == nullptr || b.scratch == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    const sortexpr *root = parse_sortexpr_parser(b.parser, b.pool, text.c_str(), nullptr);
    if (root == nullptr)
        return 0;
    // The answers of both checks are dropped, so the tree is evaluated below whatever they report.
    has_cartesian_dist_operator_sortexpr(root);
    check_index_sortexpr(root, b.query, b.index);
    for (uint32_t a = 0; a < kEntries; ++a) {
        double value = 0;
        numeric_evaluate_by_accumulator_fsearch_sortexpr(&value, root, a, b.acc, b.query, b.index, b.scratch);
        // Each entry is compared with all three, itself included, which gives nine comparisons per
        // tree and both orders of each pair.
        for (uint32_t c = 0; c < kEntries; ++c) {
            int32_t comparison = 0;
            evaluate_by_accumulator_fsearch_sortexpr(&comparison, root, a, c, b.acc, b.query, b.index, b.scratch);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(sortexpr)
{
    for (const char *text : kAcceptedTexts)
        sink.add(text);
}
