// Every index source through the shell: the same per-term tables and document table, held
// by a mapped record or by a live builder's view, give the same answers, and a set's figures
// reach whichever the term iterators of that source read. Every loader kind loads through its
// kind's row, and is refused by its tag when the row cannot read it.
#include "qvix/index/rux_source.h"
#include "qvix/build/rux_load_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_source.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_router.h"
#include "qvix/tests/rux_load_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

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

INSTANTIATE_TEST_SUITE_P(Kinds, RuxSource, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase> &info) { return std::string(info.param.name); });

// A set record answers record-wide questions through its first component, a set within a
// set too; without a component it answers itself.
TEST(RuxSetSource, FirstComponentAnswersForTheSet)
{
    rux *leaf = make_mapped(small_docs());
    leaf->has_concordance = 1;
    rux *inner = init_rux();
    inner->kind = RUX_SET;
    inner->nb_components = 1;
    inner->components = static_cast<rux **>(qv_alloc(sizeof(rux *)));
    inner->components[0] = leaf;
    rux *outer = init_rux();
    outer->kind = RUX_SET;
    outer->nb_components = 1;
    outer->components = static_cast<rux **>(qv_alloc(sizeof(rux *)));
    outer->components[0] = inner;
    EXPECT_EQ(source_of_rux(outer), &rux_set_source_slots);
    EXPECT_EQ(first_leaf_of_rux(outer), leaf);
    EXPECT_EQ(first_leaf_of_rux(leaf), leaf);
    EXPECT_EQ(has_concordance_general_rux(outer), 1);
    EXPECT_EQ(docs_of_rux(outer), nullptr);   // a set's own table: none
    rux *empty = init_rux();
    empty->kind = RUX_SET;
    EXPECT_EQ(first_leaf_of_rux(empty), empty);
    EXPECT_EQ(has_concordance_general_rux(empty), 0);
    rm_rux(empty, 0);
    rm_rux(outer, 0);
}

// ------------------------------------------------------------------ every loader kind

// One loader kind over small file sets: how its loader is filled, and what the index it
// loads answers.
struct LoaderKindCase {
    const char *name;
    int32_t loader_kind;
    uint32_t tag;   // the row that reads it
    bool (*fill)(rux_loader *loader, const std::string &dir);   // false when the files could not be made
    void (*check)(const rux *index, const std::string &dir);
};

std::string small_index(const std::string &dir, const char *name, const std::vector<std::string> &urls)
{
    const std::string prefix = dir + "/" + name;
    return rux_load_fixture::save_small_index(prefix, urls, std::vector<uint32_t>(urls.size(), 20200101), {"w"})
               ? prefix
               : std::string();
}

bool fill_single(rux_loader *loader, const std::string &dir)
{
    const std::string a = small_index(dir, "a", {"u0", "u1"});
    return !a.empty() && set_prefix_rux_loader(loader, a.c_str()) == 1;
}

void check_single(const rux *index, const std::string &dir)
{
    EXPECT_EQ(index->kind, RUX_LOCAL);
    EXPECT_EQ(std::string(get_buff_d_string(index->prefix)), dir + "/a");
    EXPECT_EQ(get_nb_vdocs_rux(index), 2u);
    EXPECT_STREQ(general_get_url_rux(index, 1), "u1");
}

// A builder with no documents yet, kept in its state file beside its (empty) word table.
bool fill_builder_only(rux_loader *loader, const std::string &dir)
{
    const std::string prefix = dir + "/live";
    rux_builder *b = init_rux_builder(RUX_BUILDER_CHUNK_SIZE);
    b->concordance_level = 0;
    b->context_level = 1;
    const bool saved = save_rux_builder(b, (prefix + ".bdr").c_str()) == 0;
    rm_rux_builder(b, 0);
    rux_alph *alph = init_rux_alph();
    const bool words = save_rux_alph(alph, (prefix + ".alph").c_str()) == 1;
    rm_rux_alph(alph, 0);
    return saved && words && set_builder_prefix_rux_loader(loader, prefix.c_str()) == 1;
}

void check_builder_only(const rux *index, const std::string &)
{
    EXPECT_EQ(index->kind, RUX_LOCAL);
    ASSERT_NE(index->builder, nullptr);
    EXPECT_NE(index->alph, nullptr);
    EXPECT_EQ(get_nb_vdocs_rux(index), 0u);
    EXPECT_EQ(is_stored_rux(index), 0);
}

bool fill_main_aux(rux_loader *loader, const std::string &dir)
{
    const std::string main = small_index(dir, "main", {"u0", "u1"}), aux = small_index(dir, "aux", {"v0"});
    return !main.empty() && !aux.empty() &&
           set_main_aux_prefix_rux_loader(loader, (" " + main + " " + aux).c_str()) == 1;
}

void check_main_aux(const rux *index, const std::string &dir)
{
    EXPECT_EQ(index->kind, RUX_SET);
    ASSERT_EQ(index->nb_components, 2u);
    EXPECT_EQ(std::string(get_buff_d_string(index->components[0]->prefix)), dir + "/main");
    EXPECT_EQ(std::string(get_buff_d_string(index->components[1]->prefix)), dir + "/aux");
    EXPECT_EQ(index->components[0]->docs->stat_nb_docs, 3);
    EXPECT_EQ(index->components[0]->alph, index->components[1]->alph);
}

// The main index alone, its builder not made yet: a set of one, as a builder server's index
// is between its first build and its first update.
bool fill_main_builder(rux_loader *loader, const std::string &dir)
{
    const std::string main = small_index(dir, "main", {"u0"});
    return !main.empty() && set_main_builder_prefix_rux_loader_2(loader, main.c_str()) == 1;
}

void check_main_builder(const rux *index, const std::string &dir)
{
    EXPECT_EQ(index->kind, RUX_SET);
    ASSERT_EQ(index->nb_components, 1u);
    EXPECT_EQ(std::string(get_buff_d_string(index->components[0]->prefix)), dir + "/main");
    EXPECT_EQ(index->components[0]->global_df, nullptr);
}

bool fill_multi(rux_loader *loader, const std::string &dir)
{
    const std::string a = small_index(dir, "a", {"u0", "u1"}), b = small_index(dir, "b", {"v0", "v1", "v2"});
    return !a.empty() && !b.empty() && set_multi_prefix_rux_loader(loader, ("2 " + a + " " + b).c_str()) == 1;
}

void check_multi(const rux *index, const std::string &dir)
{
    EXPECT_EQ(index->kind, RUX_SET);
    ASSERT_EQ(index->nb_components, 2u);
    EXPECT_EQ(std::string(get_buff_d_string(index->components[1]->prefix)), dir + "/b");
    EXPECT_EQ(index->components[0]->docs->stat_nb_docs, 5);
    EXPECT_NE(index->components[1]->global_df, nullptr);
}

bool fill_remote(rux_loader *loader, const std::string &)
{
    return set_vserver_rux_loader(loader, "2 alpha 7001 beta 7002") == 1;
}

void check_remote(const rux *index, const std::string &)
{
    EXPECT_EQ(index->kind, RUX_SET);
    ASSERT_EQ(index->nb_components, 2u);
    EXPECT_EQ(index->components[1]->kind, RUX_REMOTE);
    EXPECT_EQ(std::string(get_buff_d_string(index->components[1]->host)), "beta");
    EXPECT_EQ(index->components[1]->port, 7002);
}

void PrintTo(const LoaderKindCase &c, std::ostream *out) { *out << c.name; }

const LoaderKindCase kLoaderKinds[] = {
    {"single", RUX_LOADER_SINGLE, RUX_SOURCE_MAPPED, fill_single, check_single},
    {"builder_only", RUX_LOADER_BUILDER, RUX_SOURCE_BUILDER_ONLY, fill_builder_only, check_builder_only},
    {"main_aux", RUX_LOADER_MAIN_AUX, RUX_SOURCE_MAIN_AUX, fill_main_aux, check_main_aux},
    {"main_builder", RUX_LOADER_MAIN_BUILDER, RUX_SOURCE_ON_DEMAND, fill_main_builder, check_main_builder},
    {"multi", RUX_LOADER_MULTI, RUX_SOURCE_SET, fill_multi, check_multi},
    {"remote", RUX_LOADER_VSERVER, RUX_SOURCE_REMOTE, fill_remote, check_remote},
};

class RuxLoaderKindRows : public ::testing::TestWithParam<LoaderKindCase> {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }   // the index files name their tokenizer's kind
};

// The loader and the kind's row read the same index from the same loader.
TEST_P(RuxLoaderKindRows, LoadsThroughItsRowAndAnswersAsBefore)
{
    const LoaderKindCase &c = GetParam();
    ASSERT_EQ(register_qvix_kinds(), 1);
    ASSERT_EQ(source_kind_of_loader_rux(c.loader_kind), c.tag);
    const rux_source_kind *row = find_rux_source_kind(c.tag);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->reader, nullptr);
    qv_test::ScratchDir dir;
    rux_loader *loader = init_rux_loader();
    ASSERT_TRUE(c.fill(loader, dir.path()));
    rux *loaded = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    c.check(loaded, dir.path());
    rm_rux(loaded, 0);

    rux_loader *again = init_rux_loader();
    ASSERT_TRUE(c.fill(again, dir.path()));
    rux *read = row->reader(again, nullptr, nullptr);
    ASSERT_NE(read, nullptr);
    c.check(read, dir.path());
    rm_rux(read, 0);
    rm_rux_loader(again, 0);
    rm_rux_loader(loader, 0);
}

// In a fresh process, the kind's tag taken by a row that reads nothing before the library
// registers its own (every other kind's row is there): loading it raises the tag's error and
// gives no index, instead of reading the files some other way. 0 when so.
int load_with_an_unread_row(const LoaderKindCase &c)
{
    if (register_rux_source_kind({c.tag, "unread", nullptr, nullptr}) != 1)
        return 4;
    qv_test::ScratchDir dir;
    rux_loader *loader = init_rux_loader();
    if (loader == nullptr || !c.fill(loader, dir.path()))
        return 5;
    qv_test::ErrorRecorder errors;
    rux *index = load_from_loader_rux(loader, nullptr, nullptr);
    const uint32_t other_tag = c.tag == RUX_SOURCE_MAPPED ? RUX_SOURCE_SET : RUX_SOURCE_MAPPED;
    const rux_source_kind *other = find_rux_source_kind(other_tag);
    const bool others = other != nullptr && other->reader != nullptr;
    for (const qv_test::RaisedError &e : qv_test::ErrorRecorder::raised())
        std::fprintf(stderr, "%s\n", e.text.c_str());
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    return index == nullptr && others ? 0 : 3;
}

using RuxLoaderKindRowsDeathTest = RuxLoaderKindRows;

TEST_P(RuxLoaderKindRowsDeathTest, AKindWithoutARowIsRefusedByItsTag)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string message = "Index source kind " + std::to_string(GetParam().tag) + " is not registered\\.";
    EXPECT_EXIT(std::exit(load_with_an_unread_row(GetParam())), testing::ExitedWithCode(0), message);
}

std::string loader_kind_name(const ::testing::TestParamInfo<LoaderKindCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RuxLoaderKindRows, ::testing::ValuesIn(kLoaderKinds), loader_kind_name);
INSTANTIATE_TEST_SUITE_P(Kinds, RuxLoaderKindRowsDeathTest, ::testing::ValuesIn(kLoaderKinds), loader_kind_name);

// A kind added to the registry without a case here would go untested: a source case for the
// kinds a local record holds, a loader case for the kinds a loader opens.
TEST(RuxSourceKinds, EveryRegisteredKindHasACase)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    ASSERT_FALSE(rux_source_kinds().empty());
    for (const rux_source_kind &kind : rux_source_kinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_NE(kind.reader, nullptr);
        const bool source_case = std::any_of(std::begin(kSources), std::end(kSources),
                                             [&](const SourceCase &c) { return c.tag == kind.tag; });
        const bool loader_case = std::any_of(std::begin(kLoaderKinds), std::end(kLoaderKinds),
                                             [&](const LoaderKindCase &c) { return c.tag == kind.tag; });
        EXPECT_TRUE(source_case || loader_case);
    }
    EXPECT_EQ(find_rux_source_kind(RUX_SOURCE_LIVE_BUILDER)->reader, load_single_builder_from_loader_rux);
    EXPECT_EQ(find_rux_source_kind(99), nullptr);
    // Nothing to load: no kind, and nothing raised.
    EXPECT_EQ(source_kind_of_loader_rux(RUX_LOADER_NOTHING), QV_NONE);
}

}  // namespace
