// Patches: deleted URLs added to a stored patch; patches built from a delete list and an
// update file, alone and over an earlier patch; a patch applied, in place and by copy, gives
// the index built directly from what is left with the new values; a value's lines in any
// order give one patch; the refusals.
#include "qvix/maint/rux_patch_apply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvix/maint/rux_update_bool.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvstd/d_strings.h"
#include "qvtkzo/character_normalizer.h"

namespace {

using builder_test::Doc;
using builder_test::sample_docs;
using builder_test::xml_doc;
using rewrite_test::boolean_word;
using rewrite_test::docs_of;
using rewrite_test::Index;
using rewrite_test::RewriteTest;

std::vector<std::string> deleted_list(const rux_patch *patch)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(patch->deleted_list); i++)
        out.push_back(get_at_d_strings(nullptr, patch->deleted_list, i));
    return out;
}

std::vector<Doc> without(const std::vector<Doc> &docs, const std::vector<size_t> &gone)
{
    std::vector<Doc> out;
    for (size_t i = 0; i < docs.size(); i++)
        if (std::find(gone.begin(), gone.end(), i) == gone.end())
            out.push_back(docs[i]);
    return out;
}

// lang is a text field as well as a Boolean one: its values are standard Boolean terms too.
constexpr char kLangFields[] = "std:title:title\nstd:body:body\nstd:lang:lang\nbol:lang\nwildcard:body\n";

Doc lang_doc(const std::string &name, const std::string &lang)
{
    return xml_doc("http://" + name + "/", "Title " + name, "Body of " + name + ".", lang);
}

// A run of a patch list table from start up to its QV_NONE.
std::vector<uint32_t> run(const dl_tab *lists, uint32_t nb_lists, int32_t start)
{
    std::vector<uint32_t> out;
    for (auto k = static_cast<uint32_t>(start); start > 0 && k < nb_lists; k++) {
        const auto v = static_cast<uint32_t>(get_at_dl_tab(lists, k));
        if (v == QV_NONE)
            break;
        out.push_back(v);
    }
    return out;
}

class RuxPatchApply : public RewriteTest {
  protected:
    uint32_t id(const rux *index, const std::string &value, bool standard)
    {
        std::string word = boolean_word("lang", value, standard);
        return get_id_rux_alph(index->alph, word.data(), 0, 0, 0, nullptr);
    }
    // Builds a patch for name (with its current patch) and saves it as name.pch.
    void build_patch(const std::string &name, const std::string &deletes, const std::string &updates)
    {
        const std::string list = file("delete.txt", deletes), bools = file("bool.txt", updates);
        Index in(prefix(name));
        ASSERT_NE(in.index, nullptr);
        rux_patch *patch = build_rux_patch(in.index, list.c_str(), bools.c_str(), nullptr);
        ASSERT_NE(patch, nullptr);
        ASSERT_EQ(save_rux_patch(patch, prefix(name + ".pch").c_str()), 1);
        rm_rux_patch(patch, 0);
        ASSERT_EQ(save_rux_alph(in.index->alph, prefix(name + ".alph").c_str()), 1);   // with the new terms
    }
    // The terms of a virtual document as a query sees them through the patch.
    std::vector<uint32_t> bool_terms(const rux *index, uint32_t vdoc)
    {
        dl_tab *out = init_dl_tab(10);
        const uint32_t n = get_bool_terms_rux(out, index, vdoc);
        std::vector<uint32_t> ids(n);
        for (uint32_t i = 0; i < n; i++)
            ids[i] = static_cast<uint32_t>(get_at_dl_tab(out, i));
        free_dl_tab(out);
        return ids;
    }
    // Loads name with its patch and applies it into to.
    int apply(const std::string &name, const std::string &to)
    {
        Index in(prefix(name));
        EXPECT_NE(in.index, nullptr);
        return mem_optimized_apply_patch_rux_patch(in.release(), prefix(to).c_str(), nullptr);
    }
};

TEST_F(RuxPatchApply, DeletedUrlsAreAddedOnceToTheStoredPatch)
{
    const char *first[] = {"http://a/", nullptr, "http://b/", "http://a/"};
    rux_patch *patch = update_delete_patch_from_url_lists_rux_patch(first, 4, prefix("idx").c_str(), nullptr);
    ASSERT_NE(patch, nullptr);   // no P.pch: an empty patch to start from
    EXPECT_EQ(deleted_list(patch), (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(patch->nb_deleted, 2);
    EXPECT_EQ(is_deleted_url_rux_patch(patch, "http://b/"), 1);
    ASSERT_EQ(save_rux_patch(patch, prefix("idx.pch").c_str()), 1);
    rm_rux_patch(patch, 0);

    // The stored patch is the start; URLs it holds are not added again.
    const char *second[] = {"http://b/", "http://c/"};
    patch = update_delete_patch_from_url_lists_rux_patch(second, 2, prefix("idx").c_str(), nullptr);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(deleted_list(patch), (std::vector<std::string>{"http://a/", "http://b/", "http://c/"}));
    EXPECT_EQ(patch->nb_deleted, 3);
    rm_rux_patch(patch, 0);
}

TEST_F(RuxPatchApply, DeleteOnlyPatchGivesTheIndexBuiltWithoutThem)
{
    // 230 documents: "common" keeps skip pairs after the delete.
    const std::vector<Doc> docs = sample_docs(0, 230);
    build("all", docs);
    build("want", without(docs, {0, 7, 120, 229}));
    // URLs the index does not hold are simply not there to delete.
    const char *urls[] = {docs[0].url.c_str(), docs[7].url.c_str(), "http://nowhere/", docs[120].url.c_str(),
                          docs[229].url.c_str()};
    rux_patch *patch = update_delete_patch_from_url_lists_rux_patch(urls, 5, prefix("all").c_str(), nullptr);
    ASSERT_EQ(save_rux_patch(patch, prefix("all.pch").c_str()), 1);
    rm_rux_patch(patch, 0);
    // A stale patch under the new prefix must not come back with the applied index.
    file("out.pch", "stale");

    ASSERT_EQ(apply("all", "out"), 1);
    for (const char *ext : {".idx", ".alph", ".toc", ".ccd", ".ctx"})
        EXPECT_TRUE(qv_test::exists(prefix("out") + ext)) << ext;
    EXPECT_FALSE(qv_test::exists(prefix("out.pch")));
    EXPECT_TRUE(qv_test::exists(prefix("all.pch")));   // the source keeps its patch
    for (const char *name : {"out.del_doc.tmp", "out.update_bool.tmp"}) {
        EXPECT_FALSE(qv_test::exists(prefix(name)));
        for (const char *ext : {".idx", ".alph", ".toc", ".ccd", ".ctx"})
            EXPECT_FALSE(qv_test::exists(prefix(name) + ext)) << name << ext;
    }

    Index got(prefix("out")), want(prefix("want"));
    ASSERT_NE(got.index, nullptr);
    EXPECT_EQ(got.index->patch, nullptr);
    rewrite_test::expect_same_collection(got.index, want.index);
    EXPECT_EQ(rewrite_test::check_findings(got.index), "");
}

// With a character normaliser installed, saving writes P.cn beside P.idx: the applied index
// gets it under the new prefix and no temporary one stays.
TEST_F(RuxPatchApply, CharacterNormaliserFileMovesWithTheIndex)
{
    build("all", sample_docs(0, 3));
    const char *urls[] = {"http://example.org/1"};
    rux_patch *patch = update_delete_patch_from_url_lists_rux_patch(urls, 1, prefix("all").c_str(), nullptr);
    ASSERT_EQ(save_rux_patch(patch, prefix("all.pch").c_str()), 1);
    rm_rux_patch(patch, 0);
    character_normalizer *normalizer = init_character_normalizer();
    set_global_character_normalizer(normalizer);
    const int applied = apply("all", "out");
    set_global_character_normalizer(nullptr);   // frees the installed one
    ASSERT_EQ(applied, 1);
    EXPECT_TRUE(qv_test::exists(prefix("out.cn")));
    EXPECT_FALSE(qv_test::exists(prefix("out.del_doc.tmp.cn")));
}

TEST_F(RuxPatchApply, IndexWithoutPatchIsRefused)
{
    build("all", sample_docs(0, 3));
    {
        Index in(prefix("all"));
        ASSERT_EQ(in.index->patch, nullptr);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(mem_optimized_apply_patch_rux_patch(in.release(), prefix("out").c_str(), nullptr), 0);
        EXPECT_EQ(errors.last(), "No patch available");
    }
    EXPECT_FALSE(qv_test::exists(prefix("out.idx")));
    EXPECT_FALSE(qv_test::exists(prefix("out.del_doc.tmp")));
}

TEST_F(RuxPatchApply, DeleteListAloneRecordsKnownUrlsOnly)
{
    build("all", sample_docs(0, 4));
    // Unknown URLs are left out; a URL listed twice is recorded twice; empty lines skipped.
    build_patch("all", "http://example.org/1\r\n\nhttp://nowhere/\nhttp://example.org/3\nhttp://example.org/1\n", "");
    Index in(prefix("all"));
    ASSERT_NE(in.index->patch, nullptr);
    const rux_patch *p = in.index->patch;
    EXPECT_EQ(deleted_list(p),
              (std::vector<std::string>{"http://example.org/1", "http://example.org/3", "http://example.org/1"}));
    EXPECT_EQ(p->nb_deleted, 3);
    for (uint32_t t = 0; t < p->nb_term_states; t++)
        EXPECT_EQ(p->term_states[t], RUX_PATCH_UNCHANGED);
    EXPECT_EQ(p->nb_term_starts, 0u);
    EXPECT_EQ(p->nb_vdoc_starts, 0u);
    EXPECT_EQ(p->nb_doc_lists, 1u);
    EXPECT_EQ(p->nb_bool_lists, 1u);
    // Neither file, or files that do not exist, add nothing.
    rux_patch *empty = build_rux_patch(in.index, nullptr, prefix("missing").c_str(), nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nb_deleted, 3);   // the index's own patch is carried
    rm_rux_patch(empty, 0);
}

// A second build over the first: a term it mentions again gets only its new documents, a
// term it does not mention keeps its list, a virtual document whose patched terms were all
// replaced ends with none from the patch; a line without a URL clears its terms.
TEST_F(RuxPatchApply, SecondBuildReplacesTheTermsItMentions)
{
    fields = kLangFields;
    build("all", {lang_doc("a", "en"), lang_doc("b", "en"), lang_doc("c", "en"), lang_doc("d", "en")});
    build_patch("all", "", "http://a/ <== lang:fr\nhttp://b/ <== lang:de\n");
    {
        Index first(prefix("all"));
        const rux *index = first.index;
        const rux_patch *p = index->patch;
        ASSERT_NE(p, nullptr);
        for (bool standard : {false, true}) {
            EXPECT_EQ(get_term_state_rux_patch(p, id(index, "fr", standard)), RUX_PATCH_REPLACED);
            EXPECT_EQ(get_term_state_rux_patch(p, id(index, "en", standard)), RUX_PATCH_UNCHANGED);
        }
        EXPECT_EQ(bool_terms(index, 0),
                  (std::vector<uint32_t>{std::min(id(index, "en", false), id(index, "fr", false)),
                                         std::max(id(index, "en", false), id(index, "fr", false))}));
    }
    build_patch("all", "", "http://c/ <== lang:fr\nlang:en\n");
    Index second(prefix("all"));
    const rux *index = second.index;
    const rux_patch *p = index->patch;
    ASSERT_NE(p, nullptr);
    const uint32_t fr = id(index, "fr", true), de = id(index, "de", true);
    auto docs_of_term = [&](uint32_t term) {
        std::vector<uint32_t> vdocs;
        for (uint32_t doc : run(p->doc_lists, p->nb_doc_lists, get_at_dl_tab(p->term_starts, term)))
            vdocs.push_back(index->docs->vdoc_of_doc[doc]);
        return vdocs;
    };
    EXPECT_EQ(docs_of_term(fr), (std::vector<uint32_t>{2}));
    EXPECT_EQ(docs_of_term(de), (std::vector<uint32_t>{1}));
    EXPECT_EQ(get_term_state_rux_patch(p, fr), RUX_PATCH_REPLACED);
    for (bool standard : {false, true})
        EXPECT_EQ(get_term_state_rux_patch(p, id(index, "en", standard)), RUX_PATCH_CLEARED);
    // a: its fr went to c and its en is cleared; b keeps de; c has fr; d nothing.
    EXPECT_EQ(get_at_dl_tab(p->vdoc_starts, 0), 0);
    EXPECT_TRUE(bool_terms(index, 0).empty());
    EXPECT_EQ(bool_terms(index, 1), (std::vector<uint32_t>{id(index, "de", false)}));
    EXPECT_EQ(bool_terms(index, 2), (std::vector<uint32_t>{id(index, "fr", false)}));
    EXPECT_TRUE(bool_terms(index, 3).empty());
    for (uint32_t t = 0; t < p->nb_term_states; t++)
        EXPECT_NE(p->term_states[t], RUX_PATCH_BUILDING);
}

// Deleted documents and updated values together, applied in place and by copy: the index
// built directly from the remaining documents with their new values. c is deleted while the
// update names it: its line matches no URL any more and is ignored.
TEST_F(RuxPatchApply, AppliedPatchIsTheCollectionBuiltWithTheChanges)
{
    fields = kLangFields;
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "en"), lang_doc("d", "fr"),
                  lang_doc("e", "en")});
    build("want", {lang_doc("a", "fr"), lang_doc("b", "fr"), lang_doc("d", "de"), lang_doc("e", "en")});
    build_patch("all", "http://c/\n",
                "http://a/ <== lang:fr\nhttp://b/ <== lang:fr\nhttp://c/ <== lang:en\nhttp://d/ <== lang:de\n"
                "http://e/ <== lang:en\n");
    file("out.pch", "stale");
    ASSERT_EQ(apply("all", "out"), 1);
    EXPECT_FALSE(qv_test::exists(prefix("out.pch")));
    for (const char *name : {"out.del_doc.tmp", "out.update_bool.tmp"})
        for (const char *ext : {"", ".idx", ".alph", ".toc", ".ccd", ".ctx"})
            EXPECT_FALSE(qv_test::exists(prefix(name) + ext)) << name << ext;
    {
        Index in(prefix("all"));
        rux *copy = apply_patch_rux_patch(in.index, prefix("copy").c_str(), nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(save_rux(prefix("copy").c_str(), copy), 0);
        rm_rux(copy, 0);
    }
    Index want(prefix("want"));
    for (const char *name : {"out", "copy"}) {
        SCOPED_TRACE(name);
        Index got(prefix(name));
        ASSERT_NE(got.index, nullptr);
        // The context file came along: the update step does not write one.
        EXPECT_NE(got.index->ctx, nullptr);
        EXPECT_EQ(got.index->nb_context_table, want.index->nb_context_table);
        rewrite_test::expect_same_collection(got.index, want.index, true, {"en", "fr", "de"});
        EXPECT_EQ(rewrite_test::check_findings(got.index), "");
    }
}

// A cleared value after application: no list holds its Boolean term, while its standard
// term keeps the postings it had.
TEST_F(RuxPatchApply, ClearedValueLeavesTheListsButKeepsItsPostings)
{
    fields = kLangFields;
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "en")});
    std::vector<uint32_t> en_docs;
    {
        Index old(prefix("all"));
        en_docs = docs_of(old.index, boolean_word("lang", "en", true));
        ASSERT_EQ(en_docs.size(), 2u);
    }
    build_patch("all", "", "lang:en\n");
    ASSERT_EQ(apply("all", "out"), 1);
    Index got(prefix("out"));
    ASSERT_NE(got.index, nullptr);
    const uint32_t en = id(got.index, "en", false);
    for (uint32_t v = 0; v < got.index->docs->nb_vdocs; v++)
        for (uint32_t t : bool_terms(got.index, v))
            EXPECT_NE(t, en);
    EXPECT_EQ(bool_terms(got.index, 1), (std::vector<uint32_t>{id(got.index, "fr", false)}));
    EXPECT_EQ(docs_of(got.index, boolean_word("lang", "en", true)), en_docs);
}

TEST_F(RuxPatchApply, CopyingFormWithoutPatchGivesTheIndexBack)
{
    build("all", sample_docs(0, 2));
    Index in(prefix("all"));
    rux *same = apply_patch_rux_patch(in.index, prefix("out").c_str(), nullptr);
    EXPECT_EQ(same, in.index);
    EXPECT_EQ(in.index->count, 1);
    rm_rux(same, 0);
    EXPECT_FALSE(qv_test::exists(prefix("out.idx")));
}

// A value's lines in one order and reversed: the same patch, the same terms at query time
// and the same applied index, each value carried by exactly the documents of its lines
// whose URL the index holds. Where no patch came before, the direct Boolean update with the
// same lines agrees.
struct OrderCase {
    const char *name;
    std::string earlier;                          // the update of an earlier patch, "" for none
    std::vector<std::string> lines;               // built in this order and reversed
    std::vector<std::vector<std::string>> want;   // each virtual document's values afterwards
};

void PrintTo(const OrderCase &c, std::ostream *out)
{
    *out << c.name;
}

class RuxPatchLineOrder : public RuxPatchApply, public testing::WithParamInterface<OrderCase> {
  protected:
    // The values of the virtual documents, as the index shows them (through its patch).
    static std::vector<std::vector<std::string>> values_of(const rux *index)
    {
        std::vector<std::vector<std::string>> out;
        for (uint32_t v = 0; v < index->docs->nb_vdocs; v++) {
            const std::string text = rewrite_test::bool_strings(index, v);
            std::vector<std::string> values;
            for (size_t at = 0, end; (end = text.find("; ", at)) != std::string::npos; at = end + 2)
                values.push_back(text.substr(at, end - at));
            std::sort(values.begin(), values.end());
            out.push_back(values);
        }
        return out;
    }
};

TEST_P(RuxPatchLineOrder, FinalSetComesFromAllTheLines)
{
    const OrderCase &c = GetParam();
    fields = kLangFields;
    std::string first_patch;
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        std::vector<std::string> lines = c.lines;
        if (reversed)
            std::reverse(lines.begin(), lines.end());
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        std::remove(prefix("all.pch").c_str());   // the patch of the order before
        build("all", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "en")});
        if (!c.earlier.empty())
            build_patch("all", "", c.earlier);
        build_patch("all", "", text);
        const std::string patch = qv_test::bytes_of_file(prefix("all.pch"));
        if (reversed) {
            EXPECT_EQ(patch, first_patch);
        }
        first_patch = patch;
        {
            Index patched(prefix("all"));
            ASSERT_NE(patched.index, nullptr);
            EXPECT_EQ(values_of(patched.index), c.want);
        }
        ASSERT_EQ(apply("all", "out"), 1);
        {
            Index applied(prefix("out"));
            ASSERT_NE(applied.index, nullptr);
            EXPECT_EQ(values_of(applied.index), c.want);
            EXPECT_EQ(rewrite_test::check_findings(applied.index), "");
        }
        if (c.earlier.empty()) {
            build("direct", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "en")});
            const std::string path = file("direct.txt", text);
            Index in(prefix("direct"));
            ASSERT_NE(in.index, nullptr);
            ASSERT_EQ(mem_optimized_update_boolean_terms_rux(in.index, path.c_str(), prefix("updated").c_str(),
                                                             nullptr),
                      1);
            EXPECT_EQ(values_of(in.index), c.want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuxPatchLineOrder,
    testing::Values(
        OrderCase{"KnownAndUnknownUrl", "", {"http://a/ <== lang:de", "http://nowhere/ <== lang:de"},
                  {{"lang:de", "lang:en"}, {"lang:fr"}, {"lang:en"}}},
        OrderCase{"LineWithoutUrlAndKnownUrl", "", {"lang:en", "http://b/ <== lang:en"},
                  {{}, {"lang:en", "lang:fr"}, {}}},
        OrderCase{"OnlyUnknownUrls", "", {"http://nowhere/ <== lang:en", "http://else/ <== lang:en"},
                  {{}, {"lang:fr"}, {}}},
        OrderCase{"OverAnEarlierPatch", "http://a/ <== lang:fr\n", {"http://c/ <== lang:fr", "lang:fr"},
                  {{"lang:en"}, {}, {"lang:en", "lang:fr"}}},
        OrderCase{"EarlierPatchClearedThenListed", "lang:en\n",
                  {"http://nowhere/ <== lang:en", "http://b/ <== lang:en"}, {{}, {"lang:en", "lang:fr"}, {}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct BuildFailure {
    const char *name;
    const char *updates;
    const char *message;
};

class RuxPatchBuildFailure : public RuxPatchApply, public testing::WithParamInterface<BuildFailure> {};

TEST_P(RuxPatchBuildFailure, EndsTheProgram)
{
    fields = kLangFields;
    build("all", {lang_doc("a", "en"), xml_doc("http://b/", "B", "no language", "")});
    const std::string bools = file("bool.txt", GetParam().updates);
    Index in(prefix("all"));
    EXPECT_EXIT(build_rux_patch(in.index, nullptr, bools.c_str(), nullptr), testing::ExitedWithCode(1),
                GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuxPatchBuildFailure,
    testing::Values(BuildFailure{"NoColon", "http://a/ <== lang\n", "wrong update format"},
                    BuildFailure{"FieldTheDocumentLacks", "http://b/ <== lang:fr\n", "not originally in the document"},
                    BuildFailure{"Duplicated", "http://a/ <== lang:fr\nhttp://a/ <== lang:fr\n",
                                 "update boolean contains duplicated entries"}),
    [](const auto &info) { return std::string(info.param.name); });

// A stored patch whose list names a term the patch has no state for is corrupt.
TEST_F(RuxPatchApply, CarriedListOfAnUnchangedTermIsCorrupt)
{
    fields = kLangFields;
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr")});
    build_patch("all", "", "http://a/ <== lang:fr\n");
    Index in(prefix("all"));
    rux_patch *p = in.index->patch;
    ASSERT_NE(p, nullptr);
    for (uint32_t t = 0; t < p->nb_term_states; t++)
        p->term_states[t] = RUX_PATCH_UNCHANGED;
    const std::string bools = file("bool.txt", "http://b/ <== lang:de\n");
    EXPECT_EXIT(build_rux_patch(in.index, nullptr, bools.c_str(), nullptr), testing::ExitedWithCode(1),
                "patch corrupt");
}

}  // namespace
