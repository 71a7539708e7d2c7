// Every index source through the shell: the same per-term tables and document table, held
// by a mapped record or by a live builder's view, give the same answers, and a set's figures
// reach whichever the term iterators of that source read.
#include "qvix/rux_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "qvix/qvix_kinds.h"
#include "qvix/rux.h"
#include "qvix/rux_builder.h"
#include "qvix/rux_builder_source.h"
#include "qvix/rux_docs.h"
#include "qvix/rux_loader.h"
#include "qvix/rux_router.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t kTerms = 3;
constexpr uint32_t kDf[kTerms] = {2, 0, 5};
constexpr uint32_t kLastDoc[kTerms] = {4, 0, 6};

uint32_t *copy_table(const uint32_t (&values)[kTerms])
{
    auto *table = static_cast<uint32_t *>(qv_alloc(sizeof values));
    std::memcpy(table, values, sizeof values);
    return table;
}

// One source kind's way of holding the tables.
struct SourceCase {
    uint32_t tag;   // the kind's row in the registry
    const char *name;
    rux *(*make)(rux_docs *docs);
    bool stored;   // a file set of its own: union, delete and update take it
};

rux *make_mapped(rux_docs *docs)
{
    rux *index = init_rux();
    index->nb_terms = kTerms;
    index->term_df = copy_table(kDf);
    index->term_last_doc = copy_table(kLastDoc);
    index->context_level = 1;
    index->docs = docs;
    return index;
}

// The builder owns its view here, as one made by make_view_rux_builder does.
rux *make_live(rux_docs *docs)
{
    rux *index = init_rux();
    set_builder_source_rux(index, init_rux_builder(RUX_BUILDER_CHUNK_SIZE));
    rux_builder *b = index->builder;
    b->nb_terms = kTerms;
    b->term_df = copy_table(kDf);
    b->term_last_doc = copy_table(kLastDoc);
    b->context_level = 1;
    b->docs = docs;
    b->view_owned = 1;
    return index;
}

const SourceCase kSources[] = {
    {RUX_SOURCE_MAPPED, "mapped", make_mapped, true},
    {RUX_SOURCE_LIVE_BUILDER, "live_builder", make_live, false},
};

class RuxSource : public ::testing::TestWithParam<SourceCase> {};

// Columns left empty: a mapped record frees the table, a live view its record.
rux_docs *small_docs()
{
    rux_docs *docs = init_rux_docs();
    docs->nb_docs = 7;
    docs->nb_vdocs = 7;
    return docs;
}

TEST_P(RuxSource, AnswersTheSameTablesThroughTheShell)
{
    rux_docs *docs = small_docs();
    rux *index = GetParam().make(docs);
    EXPECT_EQ(docs_of_rux(index), docs);
    EXPECT_EQ(get_nb_docs_rux(index), 7u);
    EXPECT_EQ(nb_terms_of_rux(index), kTerms);
    EXPECT_EQ(context_level_of_rux(index), 1);
    for (uint32_t t = 0; t < kTerms; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(get_ft_rux(index, t), kDf[t]);
        EXPECT_EQ(get_last_doc_for_term_rux(index, t), kLastDoc[t]);
    }
    // Past the tables: a term the source has not seen.
    EXPECT_EQ(get_ft_rux(index, kTerms), 0u);
    EXPECT_EQ(get_last_doc_for_term_rux(index, QV_NONE), 0u);
    EXPECT_EQ(is_stored_rux(index) != 0, GetParam().stored);
    rux_term_statistics alone{};
    get_term_statistics_of_rux(&alone, index);
    EXPECT_EQ(alone.global_df, nullptr);
    EXPECT_EQ(alone.stat_nb_docs, 0u);
    rm_rux(index, 0);   // the table, and the live builder with its view, go with the index
}

// The set's sums and summed count reach what the source's term iterators read.
TEST_P(RuxSource, SetFiguresReachTheSource)
{
    rux *member = GetParam().make(small_docs());
    rux *other = make_mapped(small_docs());
    rux *set = init_rux();
    set->kind = RUX_SET;
    set->nb_components = 2;
    set->components = static_cast<rux **>(qv_alloc(2 * sizeof(rux *)));
    set->components[0] = member;
    set->components[1] = other;
    global_update_multi_rux(set, nullptr);
    rux_term_statistics statistics{};
    get_term_statistics_of_rux(&statistics, member);
    ASSERT_NE(statistics.global_df, nullptr);
    EXPECT_EQ(statistics.nb_global_df, kTerms);
    EXPECT_EQ(statistics.stat_nb_docs, 14u);
    for (uint32_t t = 0; t < kTerms; t++)
        EXPECT_EQ(statistics.global_df[t], 2 * kDf[t]) << t;
    rm_rux(set, 0);
}

// A kind added to the registry without a case here would go untested.
TEST(RuxSourceKinds, EveryRegisteredKindHasACase)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    ASSERT_FALSE(rux_source_kinds().empty());
    for (const rux_source_kind &kind : rux_source_kinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_NE(kind.reader, nullptr);
        EXPECT_TRUE(std::any_of(std::begin(kSources), std::end(kSources),
                                [&](const SourceCase &c) { return c.tag == kind.tag; }));
    }
    EXPECT_EQ(find_rux_source_kind(RUX_SOURCE_LIVE_BUILDER)->reader, load_single_builder_from_loader_rux);
    EXPECT_EQ(find_rux_source_kind(99), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RuxSource, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase> &info) { return std::string(info.param.name); });

}  // namespace
