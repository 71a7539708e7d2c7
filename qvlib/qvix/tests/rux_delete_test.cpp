// Deleting documents: an index with documents deleted reads back as the same collection
// built without them; an updated document keeps its new version when deleted by number;
// unknown URLs, an empty list and deleting everything; the refusals.
#include "qvix/maint/rux_delete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/maint/rux_check.h"
#include "qvix/build/rux_doc.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_posting.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"

namespace {

using builder_test::Builder;
using rewrite_test::Index;
using rewrite_test::Posting;
using rewrite_test::postings_of;
using rewrite_test::text_of;
using builder_test::Doc;
using builder_test::Loader;
using builder_test::sample_docs;
using builder_test::Source;
using builder_test::xml_doc;
using qv_test::bytes_of_file;
using qv_test::ScratchDir;

// The deleted index against the collection built without those documents: the same
// collection, dates and concordance texts, and a clean check.
void expect_same_collection(const rux *got, const rux *want)
{
    // The qualifier is needed: unqualified, the name would find this very function and recurse
    // without end.
    rewrite_test::expect_same_collection(got, want);
    const rux_docs *g = got->docs, *w = want->docs;
    // These two stop the function on a mismatch, because the loops below use got's counts to index
    // want's arrays. ASSERT returns from this helper alone, so the calling test still runs on.
    ASSERT_EQ(g->nb_vdocs, w->nb_vdocs);
    ASSERT_EQ(g->nb_docs, w->nb_docs);
    for (uint32_t v = 0; v < g->nb_vdocs; v++) {
        EXPECT_EQ(g->dates[v], w->dates[v]);
        // The first document of each virtual document with documents leads back to it.
        const uint32_t end = v + 1 < g->nb_vdocs ? g->first_doc[v + 1] : g->nb_docs;
        // The range of a virtual document is first_doc[v] up to, not including, end. One without
        // documents has both equal, and its first_doc belongs to the next one, so it is skipped.
        // With first_doc {0, 1, 1} and nb_docs 2, v = 1 gives 1 < 1 and is passed over, while
        // document 1 must lead back to v = 2.
        if (g->first_doc[v] < end) {
            EXPECT_EQ(g->vdoc_of_doc[g->first_doc[v]], v);
        }
    }
    if (want->has_concordance != 0) {
        for (uint32_t d = 0; d < g->nb_docs; d++)
            EXPECT_EQ(text_of(got, d), text_of(want, d)) << d;
    }
    // The check reports by writing to out, so an empty string is the pass. The cast is there
    // because the check takes a non-const pointer.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { check_without_context_to_rux(out, const_cast<rux *>(got)); }),
              "");
}

// Each kept document's context records are the original's, byte for byte.
void expect_contexts_kept(const rux *got, const rux *old, const std::vector<uint32_t> &kept_docs)
{
    // The loop below indexes got's tables by positions in kept_docs, so the two sizes have to
    // agree first.
    ASSERT_EQ(got->docs->nb_docs, kept_docs.size());
    // Gives the number of context records of a document and their raw bytes. context_offsets leads
    // to the document's first entry in context_table, and those entries are byte offsets into ctx.
    // Offsets 3 for this document and 5 for the next mean records 3 and 4, with the bytes from
    // context_table[3] up to context_table[5].
    auto records = [](const rux *index, uint32_t doc) {
        const uint64_t C = index->nb_context_table;
        const uint64_t first = index->context_offsets[doc];
        const uint64_t last = doc + 1 < index->docs->nb_docs ? index->context_offsets[doc + 1] : C;
        // context_table has no entry C marking the end, so a bound that reaches C is taken as
        // ctx_length. A last document without records then has start equal to stop and yields an
        // empty string instead of a read past the table.
        const uint64_t start = first < C ? index->context_table[first] : index->ctx_length;
        const uint64_t stop = last < C ? index->context_table[last] : index->ctx_length;
        // The count is compared along with the bytes, so the same bytes cut into a different
        // number of records do not pass. The offsets are left out, since they shift once earlier
        // documents are gone.
        return std::pair(last - first, std::string(reinterpret_cast<const char *>(index->ctx) + start, stop - start));
    };
    // d is the new number and kept_docs[d] the old one. If document 1 of five was dropped,
    // kept_docs is {0, 2, 3, 4} and new document 1 is compared with old document 2.
    for (uint32_t d = 0; d < kept_docs.size(); d++)
        EXPECT_EQ(records(got, d), records(old, kept_docs[d])) << d;
}

// Shared ground for the tests: indexes are built and saved under a name in a scratch directory,
// and the in-place delete writes beside them under the same name plus ".del", so the original
// files stay for comparison.
class RuxDelete : public testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs without the
        // kinds registered.
        ASSERT_EQ(register_qvltk_kinds(), 1);
        // The normaliser is global to the process, so it is cleared before a test as well as after
        // it; otherwise one test's setting would reach the next test's files.
        set_global_character_normalizer(nullptr);
    }
    void TearDown() override { set_global_character_normalizer(nullptr); }

    // Mostly a path without extension, to which the index code adds .idx, .toc and the rest; also
    // used for complete names such as list.txt.
    std::string prefix(const std::string &name) const { return dir.path() + "/" + name; }

    // Builds an index of docs and saves it under name. It returns void because the ASSERT macros
    // need that; a failure ends the helper but not the test that called it.
    void build(const std::string &name, const std::vector<Doc> &docs)
    {
        // The builder is given the address of this local, so it has to stay alive until build_rux
        // has returned. Declared before the builder, it is also destroyed after it.
        Source source{docs};
        Builder b = builder_test::make_builder(prefix(name));
        set_callback_coll_callback_rux_builder(b.get(), Source::serve, &source);
        rux *index = build_rux(b.get(), nullptr);
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(save_rux(prefix(name).c_str(), index), 0);
        rm_rux(index, 0);
    }

    // Writes text as the URL list and returns its path. The file name is fixed, so a second call
    // in the same test replaces the first list.
    std::string list(const std::string &text)
    {
        const std::string path = prefix("list.txt");
        // Binary mode keeps the line ends exactly as the test wrote them, which matters where
        // "\\r\\n" and "\\n" are mixed on purpose.
        FILE *f = fopen(path.c_str(), "wb");
        fputs(text.c_str(), f);
        fclose(f);
        return path;
    }

    // Loads name, runs the in-place delete into name.del, saves it.
    template <class Delete> int delete_in_place(const std::string &name, Delete run)
    {
        Index in(prefix(name));
        // EXPECT rather than ASSERT, as the ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_NE(in.index, nullptr);
        const int result = run(in.index, (prefix(name) + ".del").c_str());
        // Zero means nothing was rewritten, so nothing is saved either. The test with no matching
        // URL depends on this when it checks that no .del file appeared.
        if (result != 0) {
            EXPECT_EQ(save_rux((prefix(name) + ".del").c_str(), in.index), 0);
        }
        return result;
    }

    ScratchDir dir;
};

// Returns docs without the positions in gone, the rest in their old order. Later documents move
// up: taking {2, 19} from 20 leaves 18, and the old position 3 becomes 2. A position past the end
// has no effect.
std::vector<Doc> without(std::vector<Doc> docs, const std::vector<size_t> &gone)
{
    std::vector<Doc> out;
    for (size_t i = 0; i < docs.size(); i++)
        if (std::find(gone.begin(), gone.end(), i) == gone.end())
            out.push_back(docs[i]);
    return out;
}

TEST_F(RuxDelete, ListedUrlsLeaveTheCollectionBuiltWithoutThem)
{
    // 260 documents: "common" keeps more than two skip intervals after the delete.
    const std::vector<Doc> docs = sample_docs(0, 260);
    // Covers the first and the last document, two neighbours and two on their own, which leaves
    // 254 of the 260.
    const std::vector<size_t> gone = {0, 3, 4, 99, 150, 259};
    build("all", docs);
    build("want", without(docs, gone));
    // Windows and Unix line ends, an unknown URL and an empty line.
    const std::string urls = docs[0].url + "\r\n" + docs[3].url + "\n\nhttp://nowhere/\n" + docs[4].url + "\r\n" +
        docs[99].url + "\n" + docs[150].url + "\n" + docs[259].url;
    // The last URL ends the file without a line end and must still be matched.
    const std::string path = list(urls);
    EXPECT_EQ(delete_in_place("all",
                              [&](rux *index, const char *to) {
                                  return mem_optimized_delete_document_from_file_list_rux(index, path.c_str(), to);
                              }),
              1);
    // The old index is loaded again from disk because the in-place delete changed the copy it was
    // given in memory.
    Index got(prefix("all.del")), want(prefix("want")), old(prefix("all"));
    ASSERT_NE(got.index, nullptr);
    expect_same_collection(got.index, want.index);
    // Collects old document numbers, while gone holds virtual document numbers, hence the step
    // through vdoc_of_doc. Ascending order matters: position in kept is taken as the new document
    // number.
    std::vector<uint32_t> kept;
    for (uint32_t d = 0; d < old.index->docs->nb_docs; d++) {
        const uint32_t v = old.index->docs->vdoc_of_doc[d];
        if (std::find(gone.begin(), gone.end(), v) == gone.end())
            kept.push_back(d);
    }
    expect_contexts_kept(got.index, old.index, kept);
    // Term ids stay: the word table is written unchanged.
    EXPECT_EQ(bytes_of_file(prefix("all.del.alph")), bytes_of_file(prefix("all.alph")));
    // Words that occurred just in deleted documents keep their ids, so the count is compared with
    // the old index and not with the one built without those documents.
    EXPECT_EQ(got.index->nb_terms, old.index->nb_terms);
}

TEST_F(RuxDelete, CopyingFormGivesTheSameFiles)
{
    const std::vector<Doc> docs = sample_docs(0, 20);
    build("all", docs);
    build("want", without(docs, {2, 19}));
    const std::string path = list(docs[2].url + "\n" + docs[19].url + "\n");
    {
        // The copy uses the very same alph as the given index, so in has to outlive the copy. The
        // copy is saved and released inside this block for that reason.
        Index in(prefix("all"));
        rux *copy = delete_document_from_file_list_rux(in.index, path.c_str(), prefix("copy").c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->docs->stat_nb_docs, 0);
        EXPECT_EQ(copy->alph, in.index->alph);
        EXPECT_EQ(in.index->docs->nb_vdocs, 20u);   // the given index keeps its tables
        EXPECT_EQ(save_rux(prefix("copy").c_str(), copy), 0);
        rm_rux(copy, 0);
    }
    // Loaded again from the saved files, so the comparison covers what was written and not just
    // the copy in memory.
    Index got(prefix("copy")), want(prefix("want"));
    ASSERT_NE(got.index, nullptr);
    expect_same_collection(got.index, want.index);
}

// A document updated before the index was merged: its old version is marked, the new one
// added later under the same URL. Deleting by number keeps the new version; the URL list
// cannot tell them apart.
TEST_F(RuxDelete, UpdatedDocumentKeepsItsNewVersionWhenDeletedByNumber)
{
    const Doc a = xml_doc("http://a/", "A", "alpha text.", "en");
    const Doc b_old = xml_doc("http://b/", "B", "old words here.", "en");
    const Doc c = xml_doc("http://c/", "C", "gamma text.", "fr");
    const Doc b_new = xml_doc("http://b/", "B", "fresh words now.", "fr");
    // Numbers follow the order given: a is 0, b_old 1, c 2 and b_new 3. Deleting number 1 takes
    // b_old away, and b_new moves from 3 to 2, as in the collection built from a, c and b_new.
    build("all", {a, b_old, c, b_new});
    build("want", {a, c, b_new});
    const uint32_t marked[] = {1, 7};   // a number past the index is ignored
    EXPECT_EQ(delete_in_place("all",
                              [&](rux *index, const char *to) {
                                  return mem_optimized_delete_vdocs_rux(index, marked, 2, to, 1);
                              }),
              1);
    Index got(prefix("all.del")), want(prefix("want"));
    ASSERT_NE(got.index, nullptr);
    expect_same_collection(got.index, want.index);
    EXPECT_TRUE(postings_of(got.index, "old").empty());
    EXPECT_EQ(postings_of(got.index, "fresh").size(), 1u);
}

// A virtual document without documents, followed by a deleted one: its first document is
// where the next kept one starts.
TEST_F(RuxDelete, EmptyVirtualDocumentBeforeADeletedOne)
{
    // With one document in each of the others, first_doc is {0, 1, 1, 2}: the empty one at
    // position 1 shares its start with b. Once b is gone it has to be {0, 1, 1}, the empty one now
    // sharing its start with c.
    const std::vector<Doc> docs = {xml_doc("http://a/", "A", "alpha.", "en"), xml_doc("http://e/", "", "", ""),
                                   xml_doc("http://b/", "B", "beta.", "en"), xml_doc("http://c/", "C", "gamma.", "fr")};
    build("all", docs);
    build("want", without(docs, {2}));
    const std::string path = list("http://b/\n");
    EXPECT_EQ(delete_in_place("all",
                              [&](rux *index, const char *to) {
                                  return mem_optimized_delete_document_from_file_list_rux(index, path.c_str(), to);
                              }),
              1);
    Index got(prefix("all.del")), want(prefix("want"));
    ASSERT_NE(got.index, nullptr);
    expect_same_collection(got.index, want.index);
}

// A document updated in a live builder before the index was merged: the builder marks the
// old version by number and the new one arrives under the same URL. The rebuild keeps the
// new version and leaves the index's own files, without the list.
TEST_F(RuxDelete, BuildersRebuildKeepsAnUpdatedDocumentsNewVersion)
{
    Builder b = builder_test::make_builder(prefix("live"));
    testing::internal::CaptureStdout();
    start_index_rux_builder(b.get());
    rux_doc *doc = init_rux_doc(b->configuration);
    // One rux_doc serves for every addition, so it is cleared first or the previous URL and body
    // would still be in it. The assertions return from the lambda, not from the test.
    auto add = [&](const char *url, const char *body) {
        clear_rux_doc(doc);
        ASSERT_EQ(set_url_rux_doc(doc, url), 1);
        ASSERT_EQ(append_regular_token_rux_doc(doc, "body", body), 1);
        ASSERT_EQ(add_rux_doc_rux_builder(b.get(), doc, nullptr), 1);
    };
    add("http://a/", "alpha");
    add("http://b/", "stale");
    add("http://c/", "gamma");
    const char *updated[] = {"http://b/"};
    // The place of this call matters: the stale version is already in as number 1 and the fresh
    // one is not yet added. The fresh one then comes in as number 3 and stays unmarked.
    delete_document_from_url_lists_rux_builder(b.get(), updated, 1, nullptr);
    add("http://b/", "fresh");
    rux *index = finish_index_rux_builder(b.get());
    testing::internal::GetCapturedStdout();
    rm_rux_doc(doc, 0);
    ASSERT_NE(index, nullptr);
    // The rebuild is given a prefix and not an index, so the finished index has to be on disk
    // before it runs.
    ASSERT_EQ(save_rux(prefix("live").c_str(), index), 0);
    rm_rux(index, 0);

    // Success is 0 here, unlike the in-place delete calls, which return 1 when they have rewritten
    // the index.
    EXPECT_EQ(rebuild_without_deleted_rux_builder(b.get(), prefix("live").c_str()), 0);
    EXPECT_FALSE(qv_test::exists(prefix("live.del.txt")));
    for (const char *ext : {".alph", ".idx", ".toc", ".ccd", ".ctx"})
        EXPECT_FALSE(qv_test::exists(prefix("live.del") + ext)) << ext;
    Index got(prefix("live"));
    ASSERT_NE(got.index, nullptr);
    // Three of the four remain and close up: a is 0, c is 1 and the fresh b is 2.
    ASSERT_EQ(got.index->docs->nb_vdocs, 3u);
    EXPECT_STREQ(get_url_rux_docs(got.index->docs, 2), "http://b/");
    EXPECT_TRUE(postings_of(got.index, "stale").empty());
    ASSERT_EQ(postings_of(got.index, "fresh").size(), 1u);
    // A posting holds a document number, so it is mapped to its virtual document before being
    // compared with position 2.
    EXPECT_EQ(got.index->docs->vdoc_of_doc[postings_of(got.index, "fresh")[0].doc], 2u);
    EXPECT_EQ(postings_of(got.index, "gamma").size(), 1u);
}

// With a character normaliser installed the rewrite's save writes one beside its P.idx: it
// goes over P's with the rest, and nothing of the rewrite is left under its own name.
TEST_F(RuxDelete, BuildersRebuildLeavesNoCharacterNormaliserBehind)
{
    Builder b = builder_test::make_builder(prefix("live"));
    testing::internal::CaptureStdout();
    start_index_rux_builder(b.get());
    rux_doc *doc = init_rux_doc(b->configuration);
    for (const char *url : {"http://a/", "http://b/"}) {
        clear_rux_doc(doc);
        ASSERT_EQ(set_url_rux_doc(doc, url), 1);
        ASSERT_EQ(append_regular_token_rux_doc(doc, "body", "alpha"), 1);
        ASSERT_EQ(add_rux_doc_rux_builder(b.get(), doc, nullptr), 1);
    }
    // This URL is not added again afterwards, so the rebuild has one document to drop and one to
    // keep.
    const char *gone[] = {"http://b/"};
    delete_document_from_url_lists_rux_builder(b.get(), gone, 1, nullptr);
    rux *index = finish_index_rux_builder(b.get());
    testing::internal::GetCapturedStdout();
    rm_rux_doc(doc, 0);
    ASSERT_NE(index, nullptr);
    // Installed after the index is finished, so the documents were added without it. It has to
    // stay in place through both the save and the rebuild, as the rebuild saves too.
    set_global_character_normalizer(init_character_normalizer());
    const int saved = save_rux(prefix("live").c_str(), index);
    rm_rux(index, 0);
    // Both results are stored and checked after the normaliser is removed, so no assertion can
    // return while it is still installed.
    const int rebuilt = rebuild_without_deleted_rux_builder(b.get(), prefix("live").c_str());
    set_global_character_normalizer(nullptr);   // frees the installed one
    ASSERT_EQ(saved, 0);
    EXPECT_EQ(rebuilt, 0);
    EXPECT_TRUE(qv_test::exists(prefix("live.cn")));
    EXPECT_FALSE(qv_test::exists(prefix("live.del.cn")));
}

// One way of deleting by URL when two virtual documents share that URL, with the outcome expected
// of it.
struct SharedUrlCase {
    const char *name;
    // With 0, one line in the list removes every virtual document with that URL; with 1, it
    // removes one, starting from the first. The copying case does not read this field.
    int counting;
    bool copying;
    std::vector<std::string> kept_bodies;   // what is left of "http://b/", in order
};

// Joins the fixture's helpers with the parameter, so the body below runs once for each case listed
// after it.
class RuxDeleteSharedUrl : public RuxDelete, public testing::WithParamInterface<SharedUrlCase> {};

TEST_P(RuxDeleteSharedUrl, ChoosesWhichVirtualDocumentsGo)
{
    const SharedUrlCase &c = GetParam();
    build("all", {xml_doc("http://b/", "", "first", "en"), xml_doc("http://a/", "", "middle", "en"),
                  xml_doc("http://b/", "", "second", "en")});
    const std::string path = list("http://b/\n");
    // Both branches write to "all.del", so the checks after them serve either form.
    if (c.copying) {
        Index in(prefix("all"));
        rux *copy = delete_document_from_file_list_rux(in.index, path.c_str(), prefix("all.del").c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(save_rux(prefix("all.del").c_str(), copy), 0);
        rm_rux(copy, 0);
    } else {
        EXPECT_EQ(delete_in_place("all",
                                  [&](rux *index, const char *to) {
                                      return mem_optimized_delete_document_from_file_list_rux_real(
                                          index, path.c_str(), to, c.counting, 1);
                                  }),
                  1);
    }
    Index got(prefix("all.del"));
    ASSERT_NE(got.index, nullptr);
    std::vector<std::string> bodies;
    // The words are tried in document order, which makes bodies comparable with kept_bodies as it
    // stands.
    for (const char *word : {"first", "second"})
        if (!postings_of(got.index, word).empty())
            bodies.push_back(word);
    EXPECT_EQ(bodies, c.kept_bodies);
    EXPECT_EQ(postings_of(got.index, "middle").size(), 1u);
}

// The same one-line list gives three outcomes: both versions gone, the first gone, or the last
// gone. The names become part of the test names, so they have to be plain letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Forms, RuxDeleteSharedUrl,
                         testing::Values(SharedUrlCase{"EveryOne", 0, false, {}},
                                         SharedUrlCase{"CountedTheFirst", 1, false, {"second"}},
                                         SharedUrlCase{"CopyingTheLast", 0, true, {"first"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RuxDelete, NothingMatchedCopiesTheIndexOrWritesNothing)
{
    build("all", sample_docs(0, 12));
    const std::string path = list("http://nowhere/\n");
    // Without the always-rewrite flag nothing is written.
    EXPECT_EQ(delete_in_place("all",
                              [&](rux *index, const char *to) {
                                  // The last two arguments are the counting flag, 1, and the
                                  // always-rewrite flag, 0.
                                  return mem_optimized_delete_document_from_file_list_rux_real(index, path.c_str(),
                                                                                               to, 1, 0);
                              }),
              0);
    EXPECT_FALSE(qv_test::exists(prefix("all.del.toc")));
    // With it (and with a list that does not exist) the files come out the same.
    for (const std::string &l : {path, prefix("missing.txt")}) {
        // A missing list counts as an empty one: the call still returns 1 and rewrites the files.
        EXPECT_EQ(delete_in_place("all",
                                  [&](rux *index, const char *to) {
                                      return mem_optimized_delete_document_from_file_list_rux(index, l.c_str(), to);
                                  }),
                  1);
        // Compared inside the loop because the second round writes over the files of the first.
        for (const char *ext : {".toc", ".alph", ".ccd", ".ctx", ".idx"})
            EXPECT_EQ(bytes_of_file(prefix("all.del") + ext), bytes_of_file(prefix("all") + ext)) << ext;
    }
}

TEST_F(RuxDelete, DeletingEverythingLeavesEmptyTables)
{
    const std::vector<Doc> docs = sample_docs(0, 5);
    build("all", docs);
    std::string urls;
    for (const Doc &d : docs)
        urls += d.url + "\n";
    const std::string path = list(urls);
    EXPECT_EQ(delete_in_place("all",
                              [&](rux *index, const char *to) {
                                  return mem_optimized_delete_document_from_file_list_rux(index, path.c_str(), to);
                              }),
              1);
    Index got(prefix("all.del"));
    ASSERT_NE(got.index, nullptr);
    EXPECT_EQ(got.index->docs->nb_vdocs, 0u);
    EXPECT_EQ(got.index->docs->nb_docs, 0u);
    EXPECT_EQ(got.index->toc_length, 0u);
    EXPECT_EQ(got.index->nb_skip, 0u);
    // The words stay in the table although no document is left, so their counts, last documents
    // and offsets must be zero. An old offset would point into posting data that is now of length
    // 0.
    for (uint32_t t = 0; t < got.index->nb_terms; t++) {
        EXPECT_EQ(got.index->term_df[t], 0u);
        EXPECT_EQ(got.index->term_last_doc[t], 0u);
        EXPECT_EQ(got.index->term_toc_offset[t], 0u);
    }
    EXPECT_EQ(bytes_of_file(prefix("all.del.ccd")), "");
    EXPECT_EQ(bytes_of_file(prefix("all.del.ctx")), "");
}

TEST_F(RuxDelete, RefusesWhatItCannotRewrite)
{
    // An empty index marked as a set is enough, since it is turned down for its kind.
    rux *set = init_rux();
    set->kind = RUX_SET;
    testing::internal::CaptureStderr();
    EXPECT_EQ(delete_document_from_file_list_rux(set, "none", prefix("x").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't delete documents on this index type\n");
    // The two forms refuse differently: the copying one prints the message and returns null, the
    // in-place one ends the process with code 1. EXPECT_EXIT runs the call in a child process, so
    // this test carries on.
    EXPECT_EXIT(mem_optimized_delete_document_from_file_list_rux(set, "none", prefix("x").c_str()),
                testing::ExitedWithCode(1), "can't delete documents on this index type");
    rm_rux(set, 0);

    build("all", sample_docs(0, 4));
    const std::string path = list("http://example.org/1\n");
    {
        Index in(prefix("all"));
        // A patch with nothing in it is enough, since its presence alone brings the refusal.
        in.index->patch = init_rux_patch();
        testing::internal::CaptureStderr();
        EXPECT_EQ(delete_document_from_file_list_rux(in.index, path.c_str(), prefix("x").c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "do not delete document from patched index, apply the patch first\n");
        EXPECT_EXIT(mem_optimized_delete_document_from_file_list_rux(in.index, path.c_str(), prefix("x").c_str()),
                    testing::ExitedWithCode(1), "apply the patch first");
    }
    {
        Index in(prefix("all"));
        // Set by hand on an index loaded the normal way. This refusal neither prints nor exits: it
        // returns 0, reports an error and leaves the four virtual documents in place.
        in.index->mmap_level = 1;
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(mem_optimized_delete_document_from_file_list_rux(in.index, path.c_str(), prefix("x").c_str()), 0);
        EXPECT_EQ(errors.last(), "can't do this operation with mmaped index");
        EXPECT_EQ(in.index->docs->nb_vdocs, 4u);
        // Put back before in is released, so the index is cleaned up as the kind of index it was
        // loaded as.
        in.index->mmap_level = 0;
    }
    {
        // A new prefix in a directory that does not exist: no posting file can be made.
        Index in(prefix("all"));
        const std::string nowhere = prefix("no/such/dir/x");
        qv_test::ErrorRecorder errors;
        testing::internal::CaptureStderr();
        EXPECT_EQ(delete_document_from_file_list_rux(in.index, path.c_str(), nowhere.c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't write concordance\n");
        EXPECT_TRUE(errors.any_contains("cannot open file"));
        // The in-place form exits with code 1 here as well. The empty pattern matches any output,
        // so the exit code is what is tested.
        EXPECT_EXIT(mem_optimized_delete_document_from_file_list_rux(in.index, path.c_str(), nowhere.c_str()),
                    testing::ExitedWithCode(1), "");
    }
}

}  // namespace
