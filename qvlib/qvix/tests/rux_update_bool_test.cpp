// Boolean-term updates: an updated index against the collection built with the new values;
// the merge of the Boolean-term lists, unknown URLs and lines without a URL, new terms,
// skip pairs of a long list, the copying form, and every refusal.
#include "qvix/maint/rux_update_bool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/index/rux_patch.h"
#include "qvix/tests/rux_rewrite_fixture.h"

namespace {

using builder_test::Doc;
using builder_test::xml_doc;
using rewrite_test::boolean_word;
using rewrite_test::docs_of;
using rewrite_test::Index;
using rewrite_test::RewriteTest;

Doc lang_doc(const std::string &name, const std::string &lang)
{
    return xml_doc("http://" + name + "/", "Title " + name, "Body of " + name + ".", lang);
}

// lang is a text field as well as a Boolean one, so its values are also indexed as standard
// Boolean terms in each document's lang field.
constexpr char kLangFields[] = "std:title:title\nstd:body:body\nstd:lang:lang\nbol:lang\nwildcard:body\n";

class RuxUpdateBool : public RewriteTest {
  protected:
    void SetUp() override
    {
        RewriteTest::SetUp();
        fields = kLangFields;
    }
    // Loads name, updates it in place into to and saves it there.
    void update(const std::string &name, const std::string &updates, const std::string &to)
    {
        const std::string path = file("updates.txt", updates);
        Index in(prefix(name));
        ASSERT_NE(in.index, nullptr);
        ASSERT_EQ(mem_optimized_update_boolean_terms_rux(in.index, path.c_str(), prefix(to).c_str(), nullptr), 1);
        ASSERT_EQ(save_rux(prefix(to).c_str(), in.index), 0);
    }
    // The update writes the context file under the new prefix (documents keep their
    // numbers): without it the index would load without its contexts.
    void copy_ctx(const std::string &from, const std::string &to)
    {
        ASSERT_TRUE(qv_test::exists(prefix(to) + ".ctx"));
        EXPECT_NE(qv_test::bytes_of_file(prefix(from) + ".ctx"), "");
        EXPECT_EQ(qv_test::bytes_of_file(prefix(to) + ".ctx"), qv_test::bytes_of_file(prefix(from) + ".ctx"));
    }
    // The URLs of the virtual documents whose lists hold the Boolean term of lang:value.
    std::vector<std::string> carrying(const rux *index, const std::string &value)
    {
        std::string word = boolean_word("lang", value, false);
        const uint32_t term = get_id_rux_alph(index->alph, word.data(), 0, 0, 0, nullptr);
        std::vector<std::string> urls;
        for (uint32_t v = 0; v < index->docs->nb_vdocs; v++) {
            const uint32_t *ids = nullptr;
            const uint32_t n = get_bool_terms_rux_docs(&ids, index->docs, v);
            for (uint32_t i = 0; i < n; i++)
                if (ids[i] == term)
                    urls.push_back(get_url_rux_docs(index->docs, v));
        }
        return urls;
    }
    std::vector<uint32_t> std_docs(const rux *index, const std::string &value)
    {
        return docs_of(index, boolean_word("lang", value, true));
    }
};

// The strongest check: values moved between documents, one dropped and one new give the
// index built with the new values, apart from where the new values sit in their documents.
TEST_F(RuxUpdateBool, UpdatedIndexIsTheCollectionBuiltWithTheNewValues)
{
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "en"), lang_doc("d", "fr")});
    build("want", {lang_doc("a", "fr"), lang_doc("b", "fr"), lang_doc("c", "en"), lang_doc("d", "de")});
    // Windows line ends and empty lines are no updates.
    update("all", "http://a/ <== lang:fr\r\n\nhttp://b/ <== lang:fr\nhttp://c/ <== lang:en\nhttp://d/ <== lang:de\n",
           "got");
    copy_ctx("all", "got");
    Index got(prefix("got")), want(prefix("want"));
    ASSERT_NE(got.index, nullptr);
    // The values' plain words stay where the text had them: only Boolean terms change.
    rewrite_test::expect_same_collection(got.index, want.index, true, {"en", "fr", "de"});
    EXPECT_EQ(rewrite_test::check_findings(got.index), "");
}

TEST_F(RuxUpdateBool, ListedDocumentsBecomeExactlyTheValuesDocuments)
{
    // fr: b and c before; the update lists a and b.
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "fr")});
    uint32_t old_terms = 0;
    std::vector<uint32_t> en_docs;
    {
        Index old(prefix("all"));
        old_terms = old.index->nb_terms;
        en_docs = std_docs(old.index, "en");
    }
    update("all", "http://a/ <== lang:fr\nhttp://b/ <== lang:fr\nhttp://b/ <== lang:es\n", "got");
    Index got(prefix("got"));
    ASSERT_NE(got.index, nullptr);
    EXPECT_EQ(carrying(got.index, "fr"), (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(carrying(got.index, "en"), (std::vector<std::string>{"http://a/"}));   // not mentioned: stays
    EXPECT_EQ(std_docs(got.index, "en"), en_docs);
    ASSERT_EQ(std_docs(got.index, "fr").size(), 2u);
    EXPECT_EQ(got.index->docs->vdoc_of_doc[std_docs(got.index, "fr")[0]], 0u);
    EXPECT_EQ(got.index->docs->vdoc_of_doc[std_docs(got.index, "fr")[1]], 1u);
    // es is new: two new term ids after the old last, one posting.
    std::string es = boolean_word("lang", "es", false), es_std = boolean_word("lang", "es", true);
    EXPECT_GE(get_id_rux_alph(got.index->alph, es.data(), 0, 0, 0, nullptr), old_terms);
    EXPECT_GE(get_id_rux_alph(got.index->alph, es_std.data(), 0, 0, 0, nullptr), old_terms);
    EXPECT_EQ(got.index->nb_terms, old_terms + 2);
    EXPECT_EQ(carrying(got.index, "es"), (std::vector<std::string>{"http://b/"}));
    EXPECT_EQ(std_docs(got.index, "es").size(), 1u);
    // b's list holds its terms ascending, each once.
    const uint32_t *ids = nullptr;
    const uint32_t n = get_bool_terms_rux_docs(&ids, got.index->docs, 1);
    for (uint32_t i = 1; i < n; i++)
        EXPECT_LT(ids[i - 1], ids[i]);
    EXPECT_EQ(rewrite_test::check_findings(got.index), "");
}

// A line naming no known document, with an unknown URL or without one, still counts its
// value as mentioned: no list keeps its Boolean term, while its standard term's postings
// stay. A value of blanks only names nothing.
TEST_F(RuxUpdateBool, LinesWithoutADocumentClearTheBooleanTermOnly)
{
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "fr")});
    std::vector<uint32_t> fr_docs, en_docs;
    {
        Index old(prefix("all"));
        fr_docs = std_docs(old.index, "fr");
        en_docs = std_docs(old.index, "en");
    }
    for (const char *lines : {"http://nowhere/ <== lang:fr\nlang:  \n", "lang:fr\n", "lang:fr  \n"}) {
        SCOPED_TRACE(lines);
        update("all", lines, "got");
        Index got(prefix("got"));
        ASSERT_NE(got.index, nullptr);
        EXPECT_TRUE(carrying(got.index, "fr").empty());
        EXPECT_EQ(carrying(got.index, "en"), (std::vector<std::string>{"http://a/"}));
        EXPECT_EQ(std_docs(got.index, "fr"), fr_docs);
        EXPECT_EQ(std_docs(got.index, "en"), en_docs);
    }
}

// 101 documents under one value: skip pairs before postings 0 and 100, checked by the
// index check against the postings themselves.
TEST_F(RuxUpdateBool, LongListGetsSkipPairs)
{
    std::vector<Doc> docs;
    std::string lines;
    for (int i = 0; i < 101; i++) {
        docs.push_back(lang_doc("d" + std::to_string(i), i % 2 == 0 ? "en" : "fr"));
        lines += "http://d" + std::to_string(i) + "/ <== lang:all\n";
    }
    build("all", docs);
    update("all", lines, "got");
    Index got(prefix("got"));
    ASSERT_NE(got.index, nullptr);
    std::string word = boolean_word("lang", "all", true);
    const uint32_t term = get_id_rux_alph(got.index->alph, word.data(), 0, 0, 0, nullptr);
    ASSERT_LT(term, got.index->nb_terms);
    EXPECT_EQ(got.index->term_df[term], 101u);
    const std::vector<uint32_t> all = docs_of(got.index, word);
    ASSERT_EQ(all.size(), 101u);
    const uint64_t *skip = got.index->skip + got.index->term_first_skip[term];
    EXPECT_EQ(skip[0], 0u);
    EXPECT_EQ(skip[1], got.index->term_toc_offset[term]);
    EXPECT_EQ(skip[2], all[99]);
    EXPECT_EQ(got.index->term_last_doc[term], all[100]);
    EXPECT_EQ(rewrite_test::check_findings(got.index), "");
    EXPECT_EQ(carrying(got.index, "all").size(), 101u);
}

TEST_F(RuxUpdateBool, CopyingFormWritesTheSameFiles)
{
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr"), lang_doc("c", "fr")});
    const std::string updates = "http://a/ <== lang:fr\nhttp://c/ <== lang:de\n";
    update("all", updates, "in_place");
    const std::string path = file("copy.txt", updates);
    {
        Index in(prefix("all"));
        rux *copy = update_boolean_terms_rux(in.index, path.c_str(), prefix("copy").c_str(), nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->alph, in.index->alph);
        EXPECT_EQ(copy->docs->stat_nb_docs, 0);
        EXPECT_EQ(in.index->concordance, nullptr);   // taken over by the copy
        EXPECT_NE(copy->concordance, nullptr);
        EXPECT_EQ(save_rux(prefix("copy").c_str(), copy), 0);
        rm_rux(copy, 0);
    }
    for (const char *ext : {".toc", ".alph", ".ccd"})
        EXPECT_EQ(qv_test::bytes_of_file(prefix("copy") + ext), qv_test::bytes_of_file(prefix("in_place") + ext))
            << ext;
    copy_ctx("all", "copy");
    copy_ctx("all", "in_place");
    Index got(prefix("copy")), want(prefix("in_place"));
    ASSERT_NE(got.index, nullptr);
    rewrite_test::expect_same_collection(got.index, want.index);
}

// Each file the update writes, cut short on a full device (a link to /dev/full), fails the
// update with a line naming that file; the contexts are the last written.
TEST_F(RuxUpdateBool, EachFileCutShortFailsTheUpdateNamingIt)
{
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr")});
    const std::string path = file("updates.txt", "http://a/ <== lang:fr\n");
    for (const char *ext : {".alph", ".toc", ".ccd", ".ctx"}) {
        SCOPED_TRACE(ext);
        const std::string to = prefix(std::string("cut") + (ext + 1));
        ASSERT_EQ(symlink("/dev/full", (to + ext).c_str()), 0);
        Index in(prefix("all"));
        ASSERT_NE(in.index, nullptr);
        qv_test::ErrorRecorder errors;
        testing::internal::CaptureStderr();
        rux *copy = update_boolean_terms_rux(in.index, path.c_str(), to.c_str(), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(copy, nullptr);
        rm_rux(copy, 0);
        EXPECT_TRUE(log.find(to + ext) != std::string::npos || errors.any_contains(to + ext)) << log << errors.last();
    }
}

TEST_F(RuxUpdateBool, DuplicatedPairsEndTheProgram)
{
    build("all", {lang_doc("a", "en"), lang_doc("b", "fr")});
    const std::string path = file("dup.txt", "http://a/ <== lang:fr\nhttp://b/ <== lang:fr\nhttp://a/ <== lang:fr \n");
    Index in(prefix("all"));
    EXPECT_EXIT(mem_optimized_update_boolean_terms_rux(in.index, path.c_str(), prefix("x").c_str(), nullptr),
                testing::ExitedWithCode(1), "update boolean contains duplicated entries");
}

struct Refusal {
    const char *name;
    const char *updates;   // null: the file does not exist
    bool patched;
    const char *message;
};

class RuxUpdateBoolRefusal : public RuxUpdateBool, public testing::WithParamInterface<Refusal> {};

TEST_P(RuxUpdateBoolRefusal, ReportsAndFails)
{
    const Refusal &c = GetParam();
    build("all", {lang_doc("a", "en"), xml_doc("http://b/", "B", "no language", "")});
    const std::string path = c.updates != nullptr ? file("u.txt", c.updates) : prefix("missing.txt");
    {
        Index in(prefix("all"));
        if (c.patched)
            in.index->patch = init_rux_patch();
        testing::internal::CaptureStderr();
        EXPECT_EQ(update_boolean_terms_rux(in.index, path.c_str(), prefix("x").c_str(), nullptr), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    Index in(prefix("all"));
    if (c.patched)
        in.index->patch = init_rux_patch();
    EXPECT_EXIT(mem_optimized_update_boolean_terms_rux(in.index, path.c_str(), prefix("x").c_str(), nullptr),
                testing::ExitedWithCode(1), testing::HasSubstr(c.message));
}

const char kNoField[] = "can't update boolean terms in the field which is not originally in the document\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RuxUpdateBoolRefusal,
    testing::Values(Refusal{"MissingFile", nullptr, false, "can't open boolean update file\n"},
                    Refusal{"FieldTheDocumentLacks", "http://b/ <== lang:en\n", false, kNoField},
                    Refusal{"UnknownField", "http://a/ <== colour:red\n", false, kNoField},
                    Refusal{"PatchedIndex", "http://a/ <== lang:fr\n", true,
                            "do not update boolean terms from patched index, apply the patch first\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RuxUpdateBool, RefusesOtherIndexKindsAndMappedIndexes)
{
    rux *set = init_rux();
    set->kind = RUX_SET;
    testing::internal::CaptureStderr();
    EXPECT_EQ(update_boolean_terms_rux(set, "none", prefix("x").c_str(), nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't delete documents on this index type\n");
    EXPECT_EXIT(mem_optimized_update_boolean_terms_rux(set, "none", prefix("x").c_str(), nullptr),
                testing::ExitedWithCode(1), "can't delete documents on this index type");
    rm_rux(set, 0);

    build("all", {lang_doc("a", "en")});
    Index in(prefix("all"));
    in.index->mmap_level = 1;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mem_optimized_update_boolean_terms_rux(in.index, "none", prefix("x").c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), "can't do this operation with mmaped index");
    in.index->mmap_level = 0;
}

}  // namespace
