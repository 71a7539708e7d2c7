// Index patches and main index patches: building from change lines, uniting, mirroring,
// applying to the document table (then reading the documents' Boolean terms back), and the
// merge of a term's postings with its .tdp postings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_main_index_patch.h"
#include "qvidx/qv_index/qv_index_main_index_patch_ops.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvidx/qv_index/qv_index_patch_ops.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"

namespace {

using qv_test::ErrorRecorder;
using ints = std::vector<int32_t>;
// Cast once here because runs are stored as signed numbers while the constant is compared with
// them as a plain int32_t throughout.
constexpr int32_t END = static_cast<int32_t>(QV_INDEX_DOCS_END);

// Copies the first count entries. The count is passed in because these tables keep their number of
// used entries in a separate field, such as runs_length.
ints values(const dl_tab *table, uint32_t count)
{
    return ints(table->values, table->values + count);
}

// Nine documents, external ids d + 5; URLs at documents 1, 4 and 7; each document its own
// group; document 2 holds terms 4 and 120, document 4 term 30. max_term 100 before patches.
struct patch_index {
    // Value-initialized, so the fields not set in the constructor are zero or null; main_patch,
    // for one, is null until a test attaches a patch.
    qv_index index{};
    patch_index()
    {
        EXPECT_EQ(register_qvidx_kinds(), 1);
        qv_index_docs *docs = init_qv_index_docs(9);
        docs->extern_ids = init_dl_tab(9);
        docs->extern_to_intern = init_g_hash_long(16);
        for (uint32_t d = 0; d < 9; d++) {
            // Document 4 has a further line after its URL, so finding it requires the URL to end
            // at the line break.
            const std::string info = d == 1 ? "url=http://a/" : d == 4 ? "url=http://c/\ntitle" : d == 7 ? "url=http://b/" : "";
            store_info_qv_index_docs(docs, d, info.c_str(), 20260101, END);
            set_doc_type_qv_index_docs(docs, d, 0);
            set_at_dl_tab(docs->extern_ids, d, static_cast<int32_t>(d + 5));
            // Lookups go from external id to document: in the patch lines below, 7 means document
            // 2 and 9 means document 4.
            add_elt_g_hash_long(docs->extern_to_intern, static_cast<int32_t>(d + 5), d);
            // A run is its terms in ascending order followed by END. A document without terms
            // still stores an END, so that there is one run for each document.
            const ints run = d == 2 ? ints{4, 120, END} : d == 4 ? ints{30, END} : ints{END};
            add_bt_qv_index_docs(run.data(), static_cast<uint32_t>(run.size()), d, docs);
        }
        index.docs = docs;
        index.max_term = 100;
        // The tables are indexed by term id from 0 to max_term, which takes 101 entries.
        index.ft = init_dl_tab(101);
        index.tdpos = init_dl_tab(101);
        index.lastdoc = init_dl_tab(101);
        index.alph = alph_i_to_alph_o(init_alph_i(100, 0));
    }
    ~patch_index()
    {
        // The index is a member and not allocated on its own, so its parts are released one by
        // one.
        rm_qv_index_docs(index.docs, index.docs->owner);
        free_dl_tab(index.ft);
        free_dl_tab(index.tdpos);
        free_dl_tab(index.lastdoc);
        rm_alph_o(index.alph, 0);
    }
    // Reads the terms of document d back from the document table. The END that closes the stored
    // run is not part of the result, so an empty run compares equal to ints{}.
    ints run(uint32_t d)
    {
        dl_tab *out = init_dl_tab(4);
        const uint32_t count = get_bt_qv_index_docs(out, d, index.docs);
        ints result = values(out, count);
        free_dl_tab(out);
        return result;
    }
};

// Turns a string into an input stream that is closed at the end of the scope, also when an ASSERT
// leaves the test early.
struct text_stream {
    FILE *file;
    explicit text_stream(const std::string &text) : file(qv_test::stream_of(text)) {}
    ~text_stream() { p_fclose(file); }
};

TEST(QvIndexPatchOps, BuildsRunsFromLines)
{
    patch_index t;
    qv_index_patch *patch = init_qv_index_patch();
    text_stream lines("7,120\n7,121\n\n9,120\n");
    ASSERT_EQ(build_qv_index_patch(patch, lines.file, &t.index), 1);
    // The two lines for external id 7 join in one run for document 2, the empty line is passed
    // over, and document 4 gets its own run: two terms and END, then one term and END.
    EXPECT_EQ(values(patch->runs, patch->runs_length), (ints{120, 121, END, 120, END}));
    // New terms are those above the index's max_term of 100. 120 is named by two documents but
    // listed once.
    EXPECT_EQ(values(patch->new_terms_list, patch->nb_new_terms), (ints{120, 121}));
    EXPECT_EQ(values(patch->patched_docs, patch->nb_patched_docs), (ints{2, 4}));
    EXPECT_EQ(patch->max_term, 121u);
    rm_qv_index_patch(patch);
}

// A document named again later gets one run holding all its terms.
TEST(QvIndexPatchOps, MergesTheRunsOfADocumentNamedTwice)
{
    patch_index t;
    qv_index_patch *patch = init_qv_index_patch();
    text_stream lines("7,120\n9,5\n7,121\n");
    ASSERT_EQ(build_qv_index_patch(patch, lines.file, &t.index), 1);
    EXPECT_EQ(values(patch->patched_docs, patch->nb_patched_docs), (ints{2, 4}));
    // The start of a run comes from the hash. The position of a document's first line would be
    // wrong here, because document 2 comes back after document 4.
    const uint32_t start = get_info_g_hash_long(2, patch->runs_by_doc);
    EXPECT_EQ(values(patch->runs, patch->runs_length).at(start), 120);
    EXPECT_EQ(values(patch->runs, patch->runs_length).at(start + 1), 121);
    ASSERT_EQ(apply_patch_qv_index(&t.index, patch), 1);
    // The patch adds to what the document holds: {4, 120} and {120, 121} give three terms, with
    // 120 once.
    EXPECT_EQ(t.run(2), (ints{4, 120, 121}));
    rm_qv_index_patch(patch);
}

// Documents named in turn again and again: each keeps one run, and the patch grows with the
// lines, not with their square.
TEST(QvIndexPatchOps, DocumentsNamedInTurnKeepOneRunEach)
{
    patch_index t;
    qv_index_patch *patch = init_qv_index_patch();
    std::string text;
    // Even lines go to document 2 and odd ones to document 4, each with terms 0 to 999, so the
    // document changes at every line.
    for (int i = 0; i < 2000; i++)
        text += (i % 2 == 0 ? "7," : "9,") + std::to_string(i / 2) + "\n";
    text_stream lines(text);
    ASSERT_EQ(build_qv_index_patch(patch, lines.file, &t.index), 1);
    EXPECT_EQ(values(patch->patched_docs, patch->nb_patched_docs), (ints{2, 4}));
    // One run each makes 1000 terms and an END for either document, 2002 numbers in all. Starting
    // a new copy of the run at each line would take about a million.
    EXPECT_LE(patch->runs_length, 2000u + 2u);
    const ints runs = values(patch->runs, patch->runs_length);
    const uint32_t start = get_info_g_hash_long(4, patch->runs_by_doc);
    // Guards the reads below: the END of document 4's run is at start + 1000.
    ASSERT_LT(start + 1000, runs.size());
    EXPECT_EQ(runs[start], 0);
    EXPECT_EQ(runs[start + 999], 999);
    EXPECT_EQ(runs[start + 1000], END);
    // A second stream for the same patch carries the earlier terms along.
    text_stream more("9,5000\n");
    ASSERT_EQ(build_qv_index_patch(patch, more.file, &t.index), 1);
    ASSERT_EQ(apply_patch_qv_index(&t.index, patch), 1);
    const ints run4 = t.run(4);
    EXPECT_EQ(run4.size(), 1001u);   // 0..999 (its old 30 among them), 5000
    EXPECT_EQ(run4.back(), 5000);
    EXPECT_EQ(t.run(2).size(), 1000u);   // 0..999 with its old 4 and 120 among them
    rm_qv_index_patch(patch);
}

TEST(QvIndexPatchOps, RefusesUnknownDocumentsAndBadLines)
{
    const struct {
        const char *lines;
        const char *error;
    } cases[] = {{"7,1\n99,2\n", "unknow doc id in the patch\n"},
                 {"7,x\n", "Corrupt patch line: 7,x\n"},
                 {"7,100000000\n", "Corrupt patch line"},
                 {"99999999999,1\n", "Corrupt patch line"}};
    for (const auto &c : cases) {
        patch_index t;
        ErrorRecorder errors;
        qv_index_patch *patch = init_qv_index_patch();
        text_stream lines(c.lines);
        EXPECT_EQ(build_qv_index_patch(patch, lines.file, &t.index), 0) << c.lines;
        EXPECT_NE(errors.last().find(c.error), std::string::npos) << errors.last();
        rm_qv_index_patch(patch);
        patch = init_qv_index_patch();
        text_stream types(c.lines);
        // The same lines are refused when read as types, so both readers check the id and the
        // number in the same way. A fresh patch is used because the first one may be half filled.
        EXPECT_EQ(apply_type_to_qv_index_patch(patch, types.file, &t.index), 0) << c.lines;
        rm_qv_index_patch(patch);
    }
}

// Applying a patch read back from its file: old and patch terms once each, ascending; new
// term ids get their per-term entries; types change.
TEST(QvIndexPatchOps, AppliedPatchShowsInTheDocumentTable)
{
    patch_index t;
    qv_index_patch *built = init_qv_index_patch();
    // The terms of document 2 come in descending order, and the 7 of document 4 lies below its old
    // 30, so both runs have to be sorted on applying.
    text_stream lines("7,121\n7,120\n9,7\n");
    text_stream types("7,3\n");
    ASSERT_EQ(build_qv_index_patch(built, lines.file, &t.index), 1);
    ASSERT_EQ(apply_type_to_qv_index_patch(built, types.file, &t.index), 1);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_qv_index_patch(f, built), 1); });
    rm_qv_index_patch(built);
    qv_index_patch *patch = init_qv_index_patch();
    text_stream in(bytes);
    // The patch that gets applied is the one read back from the bytes, so a field lost in writing
    // or reading would show in the index below.
    ASSERT_EQ(read_qv_index_patch(patch, in.file), 1);

    ASSERT_EQ(apply_patch_qv_index(&t.index, patch), 1);
    EXPECT_EQ(t.run(2), (ints{4, 120, 121}));
    EXPECT_EQ(t.run(4), (ints{7, 30}));
    // Documents that the patch does not name, here an inner one and the last one, keep their empty
    // runs when the runs are rewritten.
    EXPECT_EQ(t.run(3), ints{});
    EXPECT_EQ(t.run(8), ints{});
    EXPECT_EQ(t.index.max_term, 121u);
    // New terms have no list, so their start and last document are END and their count is 0. The
    // entries cover the gap too: 101 has no use in the patch but lies between the old and the new
    // max_term.
    EXPECT_EQ(get_at_dl_tab(t.index.tdpos, 121), END);
    EXPECT_EQ(get_at_dl_tab(t.index.lastdoc, 101), END);
    EXPECT_EQ(get_at_dl_tab(t.index.ft, 121), 0);
    EXPECT_EQ(is_a_bool_term_qv_index_docs(121, t.index.docs), 1);
    // 7 was within the old range, so it is not a new term; it is marked Boolean because a run now
    // holds it.
    EXPECT_EQ(is_a_bool_term_qv_index_docs(7, t.index.docs), 1);
    EXPECT_GE(t.index.docs->term_kinds_length, 123u);
    EXPECT_EQ(get_doc_type_qv_index_docs(2, t.index.docs), 3u);
    EXPECT_EQ(get_group_qv_index_docs(2, t.index.docs), 2u);   // groups stay as built
    rm_qv_index_patch(patch);
}

TEST(QvIndexPatchOps, TypeAboveAByteLeavesTheIndexWhole)
{
    patch_index t;
    ErrorRecorder errors;
    qv_index_patch *patch = init_qv_index_patch();
    text_stream lines("7,120\n");
    text_stream types("7,300\n");
    ASSERT_EQ(build_qv_index_patch(patch, lines.file, &t.index), 1);
    // A type of 300 is accepted into the patch and refused on applying, because the index keeps a
    // type in one byte, at most 255.
    ASSERT_EQ(apply_type_to_qv_index_patch(patch, types.file, &t.index), 1);
    const uint32_t count = t.index.docs->bt_count;
    EXPECT_EQ(apply_patch_qv_index(&t.index, patch), 0);
    EXPECT_EQ(errors.last().find("wrong type in applying patch to index doc=2\n") != std::string::npos, true);
    // The types have to be checked before the runs are merged, or the index would keep half of the
    // patch: new terms without the new type.
    EXPECT_EQ(t.index.docs->bt_count, count);
    EXPECT_EQ(t.index.max_term, 100u);
    EXPECT_EQ(t.run(2), (ints{4, 120}));
    rm_qv_index_patch(patch);
}

// A patch file naming terms past its own max_term is refused before the index changes: the
// per-term tables would not cover them, and a forged id could make the kind table huge.
TEST(QvIndexPatchOps, TermsPastMaxTermAreRefused)
{
    // A term id can enter by two ways, through a run or through the list of new terms, and both
    // must be checked against max_term, which is 120 here.
    for (const bool in_runs : {false, true}) {
        patch_index t;
        ErrorRecorder errors;
        qv_index_patch *patch = init_qv_index_patch();
        text_stream lines("7,120\n");
        ASSERT_EQ(build_qv_index_patch(patch, lines.file, &t.index), 1);
        if (in_runs) {
            set_at_dl_tab(patch->runs, 0, 5000);
        } else {
            // The hash and the list describe the same set, so both get the entry.
            add_elt_g_hash_long(patch->new_terms, 5000, 1);
            set_at_dl_tab(patch->new_terms_list, patch->nb_new_terms++, 5000);
        }
        const uint32_t kinds = t.index.docs->term_kinds_length;
        EXPECT_EQ(apply_patch_qv_index(&t.index, patch), 0) << in_runs;
        EXPECT_NE(errors.last().find("Corrupt patch: term 5000.\n"), std::string::npos) << errors.last();
        EXPECT_EQ(t.index.max_term, 100u);
        // The kind table must not have grown for term 5000, which shows that the check comes
        // before the table is extended.
        EXPECT_EQ(t.index.docs->term_kinds_length, kinds);
        EXPECT_EQ(t.run(2), (ints{4, 120}));
        rm_qv_index_patch(patch);
    }
}

// --------------------------------------------------------------------- main index patch

struct three_types {
    collection_context *context = init_collection_context();
    // With three types a URL stands for its own document and the two before it.
    three_types() { context->nb_types = 3; }
    ~three_types() { rm_collection_context(context, 0); }
};

// Builds the text of a Boolean term with the library's own function, so the tests do not depend on
// how field and value are put together.
std::string term_of(const char *field, const char *value)
{
    d_string *out = init_d_string(16);
    get_boolean_term_general_document(out, field, value);
    std::string text = out->buff;
    free_d_string(out);
    return text;
}

TEST(QvIndexMainPatchOps, DeletionCoversTheDocumentTypes)
{
    patch_index t;
    three_types c;
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    text_stream deleted("http://b/\nhttp://nowhere/\n\n");
    ASSERT_EQ(build_qv_index_main_index_patch(patch, deleted.file, nullptr, nullptr, &t.index, c.context), 1);
    // The URL is found at document 7, and three types make that 7, 6 and 5. The unknown URL and
    // the empty line add nothing.
    EXPECT_EQ(values(patch->deleted_docs, patch->nb_deleted), (ints{7, 6, 5}));
    EXPECT_EQ(get_info_g_hash_long(5, patch->deleted), 1u);
    EXPECT_EQ(patch->nb_docs, 9u);
    rm_qv_index_main_index_patch(patch);

    ErrorRecorder errors;
    patch = init_qv_index_main_index_patch();
    // This URL is at document 1, and three types would reach down to -1. The build refuses this
    // instead of deleting fewer documents.
    text_stream early("http://a/\n");
    EXPECT_EQ(build_qv_index_main_index_patch(patch, early.file, nullptr, nullptr, &t.index, c.context), 0);
    EXPECT_NE(errors.last().find("mip corrupt\n"), std::string::npos);
    rm_qv_index_main_index_patch(patch);
}

// Two documents of one URL: the newer one is the one changed.
TEST(QvIndexMainPatchOps, AUrlNamesItsNewestDocument)
{
    patch_index t;
    // Document 8 now has the URL of document 7. The lookup has to yield the higher number both for
    // the deletion and for the added term.
    ASSERT_EQ(store_info_qv_index_docs(t.index.docs, 8, "url=http://b/", 20260101, END), 1);
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    text_stream deleted("http://b/\n");
    text_stream added("http://b/ <== site:x\n");
    // The streams are passed in the order deleted, added, removed, and null stands for one not
    // used. Without a context a deletion covers one document.
    ASSERT_EQ(build_qv_index_main_index_patch(patch, deleted.file, added.file, nullptr, &t.index, nullptr), 1);
    EXPECT_EQ(values(patch->deleted_docs, patch->nb_deleted), (ints{8}));
    EXPECT_EQ(values(patch->patched_docs, patch->nb_patched_docs), (ints{8}));
    rm_qv_index_main_index_patch(patch);
}

// Removing and re-adding a term gives two runs, the second holding the term once; adding
// twice holds it once; a term new to the index keeps its text.
TEST(QvIndexMainPatchOps, RemoveThenAddKeepsTheTermOnce)
{
    patch_index t;
    const std::string en = term_of("lang", "en");
    const uint32_t id = inAddString_alph_o(t.index.alph, en.c_str());
    t.index.max_term = id;   // a known term: no text kept in the patch
    const auto e = static_cast<int32_t>(id);
    const ints start{30, e, END};
    // Runs are appended in document order, so changing the run of document 4 means clearing the
    // count and storing the runs of all nine documents again.
    t.index.docs->bt_count = 0;
    for (uint32_t d = 0; d < 9; d++)
        add_bt_qv_index_docs(d == 4 ? start.data() : &END, d == 4 ? 3 : 1, d, t.index.docs);
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    // The second line removes a term that document 4 does not hold, and the third has no arrow.
    // Neither produces a run.
    text_stream removed("http://c/ <== lang:en\nhttp://c/ <== lang:fr\nno arrow\n");
    text_stream added("http://c/ <== lang:en\nhttp://c/ <== lang:en\nhttp://zz/ <== lang:en\n");
    ASSERT_EQ(build_qv_index_main_index_patch(patch, nullptr, added.file, removed.file, &t.index, nullptr), 1);
    EXPECT_EQ(values(patch->patched_docs, patch->nb_patched_docs), (ints{4}));
    // Each change appends a whole new run: {30} after the removal, {30, e} after the first
    // addition, and {30, e} again after the second. Removals are taken before additions.
    EXPECT_EQ(values(patch->runs, patch->runs_length), (ints{30, END, 30, e, END, 30, e, END}));
    // The hash points at the newest run: the first two take 2 and 3 numbers, so the third starts
    // at 5. The earlier ones stay in the table but are no longer reached.
    EXPECT_EQ(get_info_g_hash_long(4, patch->runs_by_doc), 5u);
    EXPECT_EQ(patch->max_term, 0u);
    EXPECT_EQ(patch->nb_term_texts, 0u);
    rm_qv_index_main_index_patch(patch);
}

// A term past the index's range: its text goes into the patch and, on apply, into the
// document table; the patched group's run is replaced, deleted documents are disabled.
TEST(QvIndexMainPatchOps, AppliedPatchShowsInTheDocumentTable)
{
    patch_index t;
    three_types c;
    // max_term is set to the last id given out, so the next text added to the alphabet is the
    // first one beyond the index.
    t.index.max_term = inAddString_alph_o(t.index.alph, "filler");
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    text_stream deleted("http://b/\n");
    // Document 7 is both deleted and given a term. One change does not cancel the other: below it
    // has the new run and is disabled.
    text_stream added("http://c/ <== site:x\nhttp://b/ <== site:x\n");
    ASSERT_EQ(build_qv_index_main_index_patch(patch, deleted.file, added.file, nullptr, &t.index, c.context), 1);
    const std::string site = term_of("site", "x");
    const uint32_t id = inString_alph_o(t.index.alph, site.c_str(), nullptr);
    const uint32_t filler = t.index.max_term;
    ASSERT_EQ(id, filler + 1);
    const auto s = static_cast<int32_t>(id);
    EXPECT_EQ(patch->max_term, id);
    // The offsets of the texts are indexed by term id, so one text at id needs id + 1 entries.
    EXPECT_EQ(patch->nb_term_texts, id + 1);
    // Applying the patch read back from its file.
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_qv_index_main_index_patch(f, patch), 1); });
    rm_qv_index_main_index_patch(patch);
    patch = init_qv_index_main_index_patch();
    text_stream in(bytes);
    ASSERT_EQ(read_qv_index_main_index_patch(patch, in.file), 1);
    ASSERT_EQ(apply_patch_qv_index_main_index_patch(&t.index, nullptr, patch), 1);
    // The run in the patch is complete, with the old 30 in it, and takes the place of the
    // document's run. Document 2, which is not in the patch, keeps its own.
    EXPECT_EQ(t.run(4), (ints{30, s}));
    EXPECT_EQ(t.run(7), (ints{s}));
    EXPECT_EQ(t.run(2), (ints{4, 120}));
    EXPECT_EQ(t.index.max_term, id);
    EXPECT_EQ(get_at_dl_tab(t.index.tdpos, id), END);
    EXPECT_EQ(get_at_dl_tab(t.index.lastdoc, filler + 1), END);
    EXPECT_STREQ(get_bool_string_qv_index_docs(t.index.docs, id), site.c_str());
    EXPECT_EQ(is_a_bool_term_qv_index_docs(id, t.index.docs), 1);
    for (uint32_t d = 0; d < 9; d++)
        EXPECT_EQ(get_disabled_qv_index_docs(d, t.index.docs), d >= 5 && d <= 7 ? 1 : 0) << d;
    rm_qv_index_main_index_patch(patch);
}

// Fills a patch without change lines, which allows runs, orders and numbers that a build would not
// produce.
qv_index_main_index_patch *hand_patch(uint32_t nb_docs, const ints &deleted, const std::vector<std::pair<int32_t, ints>> &runs)
{
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    patch->nb_docs = nb_docs;
    // A deleted document is entered in the list, which keeps the order, and in the hash, which
    // answers whether a document is deleted. The two have to agree.
    for (int32_t d : deleted) {
        set_at_dl_tab(patch->deleted_docs, patch->nb_deleted++, d);
        add_elt_g_hash_long(patch->deleted, d, 1);
    }
    for (const auto &[g, run] : runs) {
        // The start is noted before the terms are appended. An empty run still gets its END, so
        // its start points at an END and not at the next document's terms.
        add_elt_g_hash_long(patch->runs_by_doc, g, patch->runs_length);
        set_at_dl_tab(patch->patched_docs, patch->nb_patched_docs++, g);
        for (int32_t term : run)
            set_at_dl_tab(patch->runs, patch->runs_length++, term);
        set_at_dl_tab(patch->runs, patch->runs_length++, END);
    }
    return patch;
}

// Groups listed after a higher group still get their runs; an emptied run stays empty.
TEST(QvIndexMainPatchOps, ApplyTakesGroupsInAnyOrder)
{
    patch_index t;
    // Descending groups. A single walk that moves through the patch in step with the documents
    // would pass 2 and 4 while waiting for 7.
    qv_index_main_index_patch *patch = hand_patch(9, {}, {{7, {50, 60}}, {4, {}}, {2, {9}}});
    ASSERT_EQ(apply_patch_qv_index_main_index_patch(&t.index, nullptr, patch), 1);
    EXPECT_EQ(t.run(7), (ints{50, 60}));
    // The patch replaces here and does not merge: the old 30 is gone, and document 2 has lost 4
    // and 120 in favour of 9.
    EXPECT_EQ(t.run(4), ints{});
    EXPECT_EQ(t.run(2), (ints{9}));
    EXPECT_EQ(t.run(1), ints{});
    rm_qv_index_main_index_patch(patch);

    ErrorRecorder errors;
    // Document 12 does not exist among nine, so the patch is refused.
    patch = hand_patch(9, {12}, {});
    EXPECT_EQ(apply_patch_qv_index_main_index_patch(&t.index, nullptr, patch), 0);
    rm_qv_index_main_index_patch(patch);
    patch = hand_patch(9, {}, {{3, {5000}}});   // beyond the index and without a text
    EXPECT_EQ(apply_patch_qv_index_main_index_patch(&t.index, nullptr, patch), 0);
    EXPECT_EQ(errors.last().find("Corrupt main index patch: term without a text") != std::string::npos, true);
    // The refused patches have left the runs of the first one in place.
    EXPECT_EQ(t.run(7), (ints{50, 60}));
    rm_qv_index_main_index_patch(patch);
}

// A change made over the loaded patch's run keeps that patch's new terms with their texts,
// so the new patch applies on its own.
TEST(QvIndexMainPatchOps, ChangeOverTheLoadedPatchKeepsItsNewTerms)
{
    patch_index t;
    const uint32_t filler = inAddString_alph_o(t.index.alph, "filler");
    t.index.max_term = filler;
    const std::string old_text = term_of("site", "old");
    const uint32_t old_id = inAddString_alph_o(t.index.alph, old_text.c_str());
    qv_index_main_index_patch *loaded = hand_patch(9, {}, {{4, {30, static_cast<int32_t>(old_id)}}});
    // The buffer starts with a zero byte so that the text lies at offset 1 and offset 0 reads as
    // an empty string. The size is the text plus that byte and the terminator, hence + 2.
    ASSERT_TRUE(memcpy_d_string(loaded->term_texts, (std::string(1, '\0') + old_text).c_str(), old_text.size() + 2));
    loaded->term_texts_length = static_cast<uint32_t>(old_text.size() + 2);
    set_at_dl_tab(loaded->term_text_offsets, old_id, 1);
    loaded->nb_term_texts = old_id + 1;
    // With the patch attached, the build starts from its run for document 4, {30, old_id}, and not
    // from the {30} in the document table.
    t.index.main_patch = loaded;

    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    text_stream added("http://c/ <== site:x\n");
    ASSERT_EQ(build_qv_index_main_index_patch(patch, nullptr, added.file, nullptr, &t.index, nullptr), 1);
    // Detached before it is freed. From here on the new patch has to stand alone, with the text of
    // old_id copied into it.
    t.index.main_patch = nullptr;
    rm_qv_index_main_index_patch(loaded);
    const uint32_t x = inString_alph_o(t.index.alph, term_of("site", "x").c_str(), nullptr);
    EXPECT_EQ(patch->max_term, x);
    ASSERT_EQ(apply_patch_qv_index_main_index_patch(&t.index, nullptr, patch), 1);
    EXPECT_EQ(t.run(4), (ints{30, static_cast<int32_t>(old_id), static_cast<int32_t>(x)}));
    EXPECT_STREQ(get_bool_string_qv_index_docs(t.index.docs, old_id), old_text.c_str());
    rm_qv_index_main_index_patch(patch);
}

TEST(QvIndexMainPatchOps, MirrorTwiceGivesBackThePatch)
{
    // With nine documents the mirror sends d to 8 - d: 7, 6, 5 become 1, 2, 3, and groups 4 and 8
    // become 4 and 0.
    qv_index_main_index_patch *patch = hand_patch(9, {7, 6, 5}, {{4, {1, 2}}, {8, {3}}});
    qv_index_main_index_patch *once = reverse_patch_qv_index_main_index_patch(patch);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(values(once->deleted_docs, once->nb_deleted), (ints{1, 2, 3}));
    EXPECT_EQ(values(once->patched_docs, once->nb_patched_docs), (ints{4, 0}));
    // The runs themselves stay where they are, and only the key changes from 8 to 0. The first run
    // takes three numbers with its END, so this one starts at 3.
    EXPECT_EQ(get_info_g_hash_long(0, once->runs_by_doc), 3u);
    qv_index_main_index_patch *twice = reverse_patch_qv_index_main_index_patch(once);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(values(twice->deleted_docs, twice->nb_deleted), (ints{7, 6, 5}));
    EXPECT_EQ(values(twice->patched_docs, twice->nb_patched_docs), (ints{4, 8}));
    EXPECT_EQ(values(twice->runs, twice->runs_length), values(patch->runs, patch->runs_length));
    EXPECT_EQ(get_info_g_hash_long(8, twice->runs_by_doc), 3u);
    rm_qv_index_main_index_patch(once);
    rm_qv_index_main_index_patch(twice);
    rm_qv_index_main_index_patch(patch);

    ErrorRecorder errors;
    // Document 5 lies outside three documents, and its mirror would be negative, so no patch is
    // returned.
    patch = hand_patch(3, {5}, {});
    EXPECT_EQ(reverse_patch_qv_index_main_index_patch(patch), nullptr);
    rm_qv_index_main_index_patch(patch);
}

TEST(QvIndexMainPatchOps, UnionKeepsTheSecondRuns)
{
    qv_index_main_index_patch *first = hand_patch(9, {1}, {{4, {1}}, {6, {2}}});
    qv_index_main_index_patch *second = hand_patch(9, {3, 1}, {{6, {5}}});
    set_at_dl_tab(first->term_text_offsets, 2, 1);
    strcpy_d_string(first->term_texts, std::string("\0xybt-a", 7).c_str());
    // strcpy_d_string stops at the leading zero byte, so the eight bytes are copied by count: the
    // zero, the six letters of the text and the terminator.
    memcpy_d_string(first->term_texts, "\0xybt-a", 8);
    first->term_texts_length = 8;
    first->nb_term_texts = 3;
    qv_index_main_index_patch *both = union_qv_index_main_index_patch(first, second);
    ASSERT_NE(both, nullptr);
    // The deletions of both patches follow one another, and 1, deleted in both, appears twice in
    // the list.
    EXPECT_EQ(values(both->deleted_docs, both->nb_deleted), (ints{1, 3, 1}));
    // Groups of the second patch come first. Group 6 is in both and keeps the second patch's run
    // {5}; the first one's {2} is dropped. Group 4 is then taken from the first.
    EXPECT_EQ(values(both->patched_docs, both->nb_patched_docs), (ints{6, 4}));
    EXPECT_EQ(values(both->runs, both->runs_length), (ints{5, END, 1, END}));
    EXPECT_EQ(both->nb_term_texts, 3u);
    EXPECT_STREQ(both->term_texts->buff + get_at_dl_tab(both->term_text_offsets, 2), "xybt-a");
    EXPECT_EQ(both->nb_docs, 9u);
    rm_qv_index_main_index_patch(both);

    ErrorRecorder errors;
    // Document numbers mean the same thing only over equally many documents, so patches made for 9
    // and 10 are not united.
    second->nb_docs = 10;
    EXPECT_EQ(union_qv_index_main_index_patch(first, second), nullptr);
    EXPECT_EQ(errors.last().find("can't union two patch without the same document sets\n") != std::string::npos, true);
    rm_qv_index_main_index_patch(first);
    rm_qv_index_main_index_patch(second);
}

// Stride-wide postings out, further numbers from the first list holding the document.
TEST(QvIndexMainPatchOps, MergesPostingsWithTheirPatchPostings)
{
    // Three numbers a posting: document, frequency and one more. The lists share document 4 alone.
    const ints list{1, 2, 70, 4, 1, 71, 9, 3, 72};
    const ints extra{4, 5, 80, 6, 1, 81};
    dl_tab *out = init_dl_tab(1);
    EXPECT_EQ(merge_patch_td_qv_index(out, list.data(), 3, extra.data(), 2, 3), 4u);
    // For document 4 the frequencies add up to 1 + 5 = 6, and the third number is the 71 of the
    // first list. Document 6 exists just in the second list and is put in between with its own 81.
    EXPECT_EQ(values(out, 12), (ints{1, 2, 70, 4, 6, 71, 6, 1, 81, 9, 3, 72}));
    EXPECT_EQ(merge_patch_td_qv_index(out, list.data(), 0, extra.data(), 0, 3), 0u);
    // A width of 1 leaves no place for a frequency, so nothing is merged and the result is 0.
    EXPECT_EQ(merge_patch_td_qv_index(out, list.data(), 3, nullptr, 0, 1), 0u);
    // Frequencies read from stored lists: their sum stays a frequency, never wraps.
    const ints big{4, INT32_MAX};
    const ints one{4, 1};
    EXPECT_EQ(merge_patch_td_qv_index(out, big.data(), 1, one.data(), 1, 2), 1u);
    // INT32_MAX + 1 does not fit, so the sum stays at INT32_MAX.
    EXPECT_EQ(values(out, 2), (ints{4, INT32_MAX}));
    free_dl_tab(out);
}

}  // namespace
