// Patches: deleted URLs added to a stored patch; a patch applied gives the index built
// directly from what is left; the refusal of an index without a patch.
#include "qvix/rux_patch_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/rux_patch.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvstd/d_strings.h"

namespace {

using builder_test::Doc;
using builder_test::sample_docs;
using builder_test::xml_doc;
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

class RuxPatchApply : public RewriteTest {
  protected:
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

}  // namespace
