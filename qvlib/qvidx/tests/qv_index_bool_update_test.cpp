/*
 * Exercises the operations that change an index from small text files: Boolean terms kept in
 * per-document runs, and term lists rewritten into a new .td file. small_index builds an index in
 * memory from literal URLs and runs, and attach_lists gives it coded lists read from a file. A
 * test then writes its update file into a scratch directory, calls one operation, and compares
 * runs or postings turned back into text. Word ids follow the order in which words are first
 * added, so the order of set-up calls decides the ids, and max_term must cover them before lists
 * are rewritten.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_update.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvidx/qv_index/qv_index_url_hash.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"

namespace {

// Closes a document's run. The tests also expect it as the tdpos and lastdoc of a term that lives
// only in runs; the casts are there because the tables hold signed elements.
constexpr uint32_t kEnd = QV_INDEX_DOCS_END;

// An index of documents with the given URLs ("" for none) and Boolean runs of term texts;
// word ids come from a growable word table.
struct small_index {
    qv_index *index = init_qv_index();

    // Ids are given in reading order after word0: runs {"a"}, {"b", "a"} make a = 1 and b = 2, and
    // document 1 is stored as 2 1, in the order written and not sorted. Runs may be fewer than
    // URLs; the remaining documents then get empty runs.
    small_index(const std::vector<std::string> &urls, const std::vector<std::vector<std::string>> &runs)
    {
        index->alph = hash_alph_to_alph_o(init_hash_alph());
        const auto n = static_cast<uint32_t>(urls.size());
        index->docs = init_qv_index_docs(n);
        index->docs->nb_docs = n;
        index->ft = init_dl_tab(1);
        index->tdpos = init_dl_tab(1);
        index->lastdoc = init_dl_tab(1);
        index->td_width = 2;
        inAddString_alph_o(index->alph, "word0");   // term 0 is an ordinary word
        for (uint32_t d = 0; d < n; d++) {
            // A document without a URL gets no "url=" line at all, so its information holds an
            // empty URL nowhere.
            const std::string info = urls[d].empty() ? "name=x\n" : "url=" + urls[d] + "\nname=x\n";
            store_info_qv_index_docs(index->docs, d, info.c_str(), static_cast<int32_t>(kEnd), static_cast<int32_t>(kEnd));
            std::vector<int32_t> run;
            // The conditional yields a vector by value, and the range-for keeps that temporary
            // alive for the whole loop.
            for (const std::string &text : d < runs.size() ? runs[d] : std::vector<std::string>{})
                run.push_back(static_cast<int32_t>(id(text)));
            // An empty run still stores this end value, so bt_count grows by the number of terms
            // plus one for each document.
            run.push_back(static_cast<int32_t>(kEnd));
            add_bt_qv_index_docs(run.data(), static_cast<uint32_t>(run.size()), d, index->docs);
        }
        // word0 is already in the table, so the subtraction cannot wrap, even with no documents:
        // max_term is then 0.
        index->max_term = nbStrings_alph_o(index->alph) - 1;
        for (uint32_t t = 0; t <= index->max_term; t++)
            set_at_dl_tab(index->ft, t, 0);
    }
    // The struct owns its index and releases it here, which is why copying is deleted: a copy
    // would release the same index twice.
    ~small_index() { rm_qv_index(index, 0); }
    small_index(const small_index &) = delete;
    small_index &operator=(const small_index &) = delete;

    // Adds the word when it is new but leaves max_term alone, so a test that adds terms this way
    // has to raise max_term itself before lists are rewritten.
    uint32_t id(const std::string &text) { return inAddString_alph_o(index->alph, text.c_str()); }
    // Looks up without adding and gives QV_NONE for an unknown word, so it can also show that an
    // operation added nothing.
    uint32_t known(const std::string &text) { return inString_alph_o(index->alph, text.c_str(), nullptr); }

    // Document d's run as term texts, in run order.
    std::string run(uint32_t d)
    {
        dl_tab *out = init_dl_tab(4);
        const uint32_t count = get_bt_qv_index_docs(out, d, index->docs);
        std::string text;
        d_string *word = init_d_string(32);
        for (uint32_t i = 0; i < count; i++) {
            getDString_alph_o(index->alph, word, static_cast<uint32_t>(get_at_dl_tab(out, i)));
            // The length is passed along with the buffer, and each term is followed by a space: a
            // run of b and a reads "b a ", an empty run "".
            text += std::string(word->buff, word->length) + " ";
        }
        free_d_string(word);
        free_dl_tab(out);
        return text;
    }
};

// Gives the spelling of a Boolean term, the kind found in runs, by asking the library, so no test
// depends on how field and value are joined.
std::string xybt(const char *field, const char *value)
{
    d_string *out = init_d_string(64);
    get_boolean_term_general_document(out, field, value);
    std::string term(out->buff, out->length);
    free_d_string(out);
    return term;
}

// The counterpart of xybt for standard terms, which have postings in the .td lists. The same field
// and value are looked up under this spelling by the update_td and delete_td operations.
std::string stbt(const char *field, const char *value)
{
    d_string *out = init_d_string(64);
    get_std_boolean_term_general_document(out, field, value);
    std::string term(out->buff, out->length);
    free_d_string(out);
    return term;
}

}  // namespace

TEST(QvIndexUrlHash, HashesBytesBelowTheBucketCount)
{
    // The value agrees with multiplying by 128 before adding the next byte: 97 * 128 + 98 = 12514,
    // and 12514 mod 1000 = 514.
    EXPECT_EQ(calc_url_hash_value_qv_index("ab", 1000), 514u);
    // The length 2 stops before "c", so the result equals that of "ab".
    EXPECT_EQ(calc_url_hash_value_qv_index_n("abc", 2, 1000), 514u);
    EXPECT_EQ(calc_url_hash_value_qv_index("", 7), 0u);
    EXPECT_EQ(calc_url_hash_value_qv_index("anything", 1), 0u);
    // No buckets, like a null string on the next line, gives 0 instead of a division by zero.
    EXPECT_EQ(calc_url_hash_value_qv_index("ab", 0), 0u);
    EXPECT_EQ(calc_url_hash_value_qv_index(nullptr, 10), 0u);
    // Bytes count unsigned: 0xFF is 255.
    EXPECT_EQ(calc_url_hash_value_qv_index("\xff", 1000), 255u);
    // With a bucket count this close to the 32-bit limit, intermediate sums no longer fit in 32
    // bits, and the result must still stay below the count.
    EXPECT_LT(calc_url_hash_value_qv_index("http://a.example/very/long/path?q=1", UINT32_MAX), UINT32_MAX);
}

TEST(QvIndexBoolUpdate, SortBtSortsUnsignedAndDropsDuplicates)
{
    struct row {
        std::vector<int32_t> in, out;
    };
    // The second and third rows differ on purpose: the run end value is dropped from the result,
    // while 0xFFFFFFFF is an ordinary value and is kept.
    const std::vector<row> rows = {
        {{5, 3, 5, 1, 3}, {1, 3, 5}},
        {{static_cast<int32_t>(kEnd)}, {}},
        {{-1, 2, 2}, {2, -1}},   // 0xFFFFFFFF sorts last
        {{7}, {7}},
    };
    for (const row &r : rows) {
        dl_tab *values = init_dl_tab(static_cast<uint32_t>(r.in.size()) + 2);
        set_at_dl_tab(values, 0, 99);   // before start: untouched
        for (size_t i = 0; i < r.in.size(); i++)
            set_at_dl_tab(values, static_cast<uint32_t>(i + 1), r.in[i]);
        // Both the end passed in and the end returned are one past the last value. For {5, 3, 5,
        // 1, 3} the values fill places 1 to 5, the call gets 6, and 4 comes back because 1, 3, 5
        // remain.
        const uint32_t end = sort_bt(values, 1, static_cast<uint32_t>(r.in.size() + 1));
        ASSERT_EQ(end, r.out.size() + 1);
        for (size_t i = 0; i < r.out.size(); i++)
            EXPECT_EQ(get_at_dl_tab(values, static_cast<uint32_t>(i + 1)), r.out[i]);
        EXPECT_EQ(get_at_dl_tab(values, 0), 99);
        free_dl_tab(values);
    }
}

TEST(QvIndexBoolUpdate, ByIdGivesEachNamedTermItsNewDocumentSet)
{
    // The ids are a = 1, b = 2, k = 3, and "c" from the file becomes 4. A term named in the file
    // first loses its old documents, then gets those the file lists.
    small_index s({"", "", "", ""}, {{"a"}, {"b", "a"}, {}, {"b", "k"}});
    qv_test::ScratchDir dir;
    // Out of order ids, a line without a comma, an id past the documents: every pair that
    // names a document is attached, and "k" (named only past the end) leaves every run.
    const std::string path = dir.write("u", "3,c\n1,a\nno comma\n\n0,c\n99,k\nx,b\n");
    ASSERT_EQ(update_bool_qv_index(s.index, path.c_str()), 1);
    // Document 0 loses "a", since the one line for "a" names document 1. It does not gain "b"
    // either, so the id "x" is not read as 0.
    EXPECT_EQ(s.run(0), "c ");
    EXPECT_EQ(s.run(1), "a ");
    EXPECT_EQ(s.run(2), "");
    EXPECT_EQ(s.run(3), "c ");   // "b" was named (by the line "x,b"), so it left every run
    const uint32_t c = s.known("c");
    EXPECT_EQ(s.index->max_term, c);
    // "c" has no list in a file, so its offset and last document are the end value, and its
    // documents are found through the runs.
    EXPECT_EQ(get_at_dl_tab(s.index->tdpos, c), static_cast<int32_t>(kEnd));
    EXPECT_EQ(get_at_dl_tab(s.index->lastdoc, c), static_cast<int32_t>(kEnd));
    EXPECT_EQ(is_a_bool_term_qv_index_docs(c, s.index->docs), 1);

    // A file that does not open changes nothing.
    const uint32_t count = s.index->docs->bt_count;
    EXPECT_EQ(update_bool_qv_index(s.index, dir.at("missing").c_str()), 0);
    EXPECT_EQ(s.index->docs->bt_count, count);
    EXPECT_EQ(s.run(0), "c ");
}

TEST(QvIndexBoolUpdate, ByUrlMovesTermsToTheNewestDocumentOfTheUrl)
{
    const std::string t = xybt("lang", "en");
    const std::string old = xybt("lang", "fr");
    // Documents 2 and 4 share the URL "same", and the later one stands for it. The file names
    // lang:en, so that term leaves documents 0, 1 and 2; lang:fr is not named and stays in 1 and
    // 5.
    small_index s({"u0", "u1", "same", "u3", "same", "u5"}, {{t}, {t, old}, {t}, {}, {}, {old}});
    qv_test::ScratchDir dir;
    const std::string path =
        dir.write("u", "u5 <== lang:en\nu5 <== lang:en\nu5 <== lang:en\nsame <== lang:de\nnowhere <== lang:en\n"
                       "broken line\nu3 <== nocolon\n");
    ASSERT_EQ(update_bool_with_url_qv_index(s.index, path.c_str()), 1);
    const std::string de = xybt("lang", "de");
    for (uint32_t d = 0; d < 6; d++) {
        std::string expected = d == 1 ? old + " " : "";
        if (d == 4)
            expected = de + " ";
        // Runs are kept in id order, so the expected text depends on which of the two words was
        // added first. The line repeated three times attaches its term once.
        if (d == 5)
            expected = s.known(t) < s.known(old) ? t + " " + old + " " : old + " " + t + " ";
        EXPECT_EQ(s.run(d), expected) << d;
    }
    // The new term carries its text, so its field is known.
    d_string *field = init_d_string(16);
    ASSERT_EQ(get_boolean_term_field_qv_index_docs(field, s.index, s.known(de)), 1);
    EXPECT_STREQ(field->buff, "lang");
    free_d_string(field);
    EXPECT_EQ(s.index->max_term, s.known(de));
    EXPECT_GE(s.index->ft->size, s.index->max_term + 1);
}

TEST(QvIndexBoolUpdate, ByUrlDocsAddsAndRemovesSinglePairs)
{
    const std::string a = xybt("f", "a"), b = xybt("f", "b");
    small_index s({"u0", "u1", "u2"}, {{b, a}, {a}, {}});
    qv_test::ScratchDir dir;
    const std::string add = dir.write("add", "u2 <== f:a\nu0 <== f:a\nu2 <== f:a\n");
    const std::string none = dir.write("none", "");
    // Unlike update_bool_with_url_qv_index, this call touches only the pairs listed: document 1
    // keeps f:a although no line names u1.
    ASSERT_EQ(update_bool_with_url_qv_index_docs(s.index, add.c_str(), none.c_str()), 1);
    const std::string ab = s.known(a) < s.known(b) ? a + " " + b + " " : b + " " + a + " ";
    EXPECT_EQ(s.run(0), ab);   // sorted, the duplicate gone
    EXPECT_EQ(s.run(1), a + " ");
    EXPECT_EQ(s.run(2), a + " ");

    const std::string del = dir.write("del", "u0 <== f:a\nu1 <== f:unknown\nnowhere <== f:b\n");
    // A null path stands for no additions, as the empty file above stood for no deletions. The
    // line for the unknown URL "nowhere" must not take f:b away from document 0.
    ASSERT_EQ(update_bool_with_url_qv_index_docs(s.index, nullptr, del.c_str()), 1);
    EXPECT_EQ(s.run(0), b + " ");
    EXPECT_EQ(s.run(1), a + " ");
    EXPECT_EQ(s.run(2), a + " ");
    EXPECT_EQ(s.known(xybt("f", "unknown")), QV_NONE);   // deleting adds no word
}

TEST(QvIndexBoolUpdate, DeleteRemovesTermsFromEveryDocument)
{
    const std::string a = xybt("f", "a"), b = xybt("f", "b");
    small_index s({"", "", ""}, {{a, b}, {b}, {a}});
    qv_test::ScratchDir dir;
    const std::string path = dir.write("d", "f:a\nf:zzz\nnocolon\n");
    // The word count is taken before the call to show that looking up the unknown f:zzz does not
    // add it.
    const uint32_t words = nbStrings_alph_o(s.index->alph);
    ASSERT_EQ(delete_bool_qv_index_docs(s.index, path.c_str()), 1);
    EXPECT_EQ(s.run(0), b + " ");
    EXPECT_EQ(s.run(1), b + " ");
    EXPECT_EQ(s.run(2), "");
    EXPECT_EQ(nbStrings_alph_o(s.index->alph), words);
}

TEST(QvIndexBoolUpdate, EmptyIndexHasAUrlBucketAndUpdatesNothing)
{
    small_index s({}, {});
    qv_test::ScratchDir dir;
    const std::string path = dir.write("u", "u0 <== f:a\n");
    // Finding no document for a URL is not a failure: the call returns 1 and the runs stay empty.
    EXPECT_EQ(update_bool_with_url_qv_index(s.index, path.c_str()), 1);
    EXPECT_EQ(update_bool_with_url_qv_index_docs(s.index, path.c_str(), path.c_str()), 1);
    EXPECT_EQ(s.index->docs->bt_count, 0u);
}

namespace {

// Lists of width 3 in "<dir>/old.td" for terms 0 (word0) .. of the small index; the index
// reads them from the file.
void attach_lists(small_index &s, const std::string &path, const std::vector<std::vector<uint32_t>> &lists)
{
    std::vector<unsigned char> bytes;
    for (uint32_t t = 0; t < lists.size(); t++) {
        // Three values make a posting: document, frequency, position. {0, 2, 0, 2, 5, 0} is two
        // postings, with last document 2 at index 6 - 3; an empty list must not be indexed, hence
        // the test on n below.
        const auto n = static_cast<uint32_t>(lists[t].size() / 3);
        set_at_dl_tab(s.index->ft, t, static_cast<int32_t>(n));
        set_at_dl_tab(s.index->tdpos, t, static_cast<int32_t>(bytes.size()));
        set_at_dl_tab(s.index->lastdoc, t, n != 0 ? static_cast<int32_t>(lists[t][lists[t].size() - 3]) : 0);
        const size_t at = bytes.size();
        // Room is made first for 15 bytes a posting, five for each value, then cut to the length
        // the coder returns, so the next list starts directly behind this one. tdpos holds that
        // start in bytes.
        bytes.resize(at + static_cast<size_t>(n) * 15);
        bytes.resize(at + code_postings_td_list(bytes.data() + at, lists[t].data(), n, 3));
    }
    FILE *out = fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this function only, which must therefore be void; the calling
    // test goes on.
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    s.index->td_width = 3;
    s.index->td_in_file = 1;
    s.index->tocc_in_file = 1;
    // The file is reopened only after fclose above, which flushes the bytes just written.
    s.index->td_file = fopen(path.c_str(), "rb");
}

// Term t's postings "doc:freq," read from the rewritten file at the index's new tdpos.
std::string postings(small_index &s, const std::string &path, uint32_t t)
{
    // The index's own handle is put aside while the given file is read and put back afterwards, so
    // the check leaves the index as it was. The offsets used are the index's current ones.
    FILE *saved = s.index->td_file;
    s.index->td_file = fopen(path.c_str(), "rb");
    dl_tab *docs = init_dl_tab(1), *freqs = init_dl_tab(1);
    const uint32_t n = get_docs_and_fdts_qv_index(docs, freqs, t, s.index);
    std::string text;
    for (uint32_t k = 0; k < n; k++)
        text += std::to_string(get_at_dl_tab(docs, k)) + ":" + std::to_string(get_at_dl_tab(freqs, k)) + ",";
    free_dl_tab(docs);
    free_dl_tab(freqs);
    fclose(s.index->td_file);
    s.index->td_file = saved;
    return text;
}

}  // namespace

TEST(QvIndexBoolUpdate, TdByUrlReplacesStandardTermLists)
{
    // Documents come in pairs: type 0 carries the URL, type 1 (field "body") follows it.
    const std::string kept = stbt("title", "x");
    // The ids are word0 = 0, title:x = 1, title:a = 2, matching the order of the three lists
    // attached below.
    small_index s({"u0", "", "u2", ""}, {});
    const uint32_t kept_id = s.id(kept), replaced = s.id(stbt("title", "a"));
    s.index->max_term = replaced;
    qv_test::ScratchDir dir;
    attach_lists(s, dir.at("old.td"), {{1, 4, 0, 3, 1, 0}, {0, 2, 0, 2, 5, 0}, {1, 1, 0}});
    collection_context *context = init_collection_context();
    // The order of these calls decides the document type: "title" is type 0 and "body" type 1, so
    // a body line for u0 goes to document 0 + 1 = 1.
    set_index_field_collection_context(context, "title");
    set_index_field_collection_context(context, "body");
    const std::string path = dir.write(
        "u", "u2 <== title:a\nu2 <== title:a\nu2 <== title:a\nu0 <== body:a\nu0 <== body:new\nu9 <== title:a\n");
    ASSERT_EQ(update_td_with_url_qv_index(s.index, dir.at("new").c_str(), context, path.c_str()), 1);
    const std::string td = dir.at("new.td");
    // The lists went in with positions, width 3, and come out as document and frequency only.
    EXPECT_EQ(s.index->td_width, 2u);
    EXPECT_EQ(s.index->tocc_in_file, 0u);
    EXPECT_EQ(postings(s, td, 0), "1:4,3:1,");
    EXPECT_EQ(postings(s, td, kept_id), "0:2,2:5,");
    // The old posting for document 1 is gone, and the three equal lines for u2 add up to frequency
    // 3.
    EXPECT_EQ(postings(s, td, replaced), "2:3,");   // one posting of frequency 3
    EXPECT_EQ(get_at_dl_tab(s.index->lastdoc, replaced), 2);
    const uint32_t body_a = s.known(stbt("body", "a")), body_new = s.known(stbt("body", "new"));
    EXPECT_EQ(postings(s, td, body_a), "1:1,");
    EXPECT_EQ(postings(s, td, body_new), "1:1,");
    EXPECT_EQ(get_at_dl_tab(s.index->ft, body_new), 1);
    EXPECT_EQ(s.index->max_term, std::max(body_a, body_new));
    EXPECT_EQ(is_a_bool_term_qv_index_docs(body_new, s.index->docs), 0);

    // A field outside the configuration refuses the file before anything changes.
    qv_test::ErrorRecorder errors;
    const std::string bad = dir.write("bad", "u0 <== title:b\nu0 <== nope:a\n");
    const uint32_t max_term = s.index->max_term;
    // The first line of the file is valid by itself; that title:b stays unknown shows the fields
    // are checked before a word is added.
    EXPECT_EQ(update_td_with_url_qv_index(s.index, dir.at("bad").c_str(), context, bad.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("no such a field nope")) << errors.last();
    EXPECT_EQ(s.index->max_term, max_term);
    EXPECT_EQ(s.known(stbt("title", "b")), QV_NONE);
    EXPECT_FALSE(qv_test::exists(dir.at("bad.td")));
    rm_collection_context(context, 0);
}

TEST(QvIndexBoolUpdate, TdDeleteEmptiesNamedListsAndKeepsOthers)
{
    small_index s({"", "", ""}, {});
    const uint32_t a = s.id(stbt("f", "a")), b = s.id(stbt("f", "b"));
    s.index->max_term = b;
    qv_test::ScratchDir dir;
    attach_lists(s, dir.at("old.td"), {{0, 1, 0}, {1, 2, 0, 2, 1, 0}, {0, 3, 0, 2, 4, 0}});
    // Lines here name terms only, with no URL. A term the index does not know is passed over and
    // does not make the call fail.
    const std::string path = dir.write("d", "f:a\nf:unknown\n");
    ASSERT_EQ(delete_td_with_url_qv_index(s.index, dir.at("new").c_str(), nullptr, path.c_str()), 1);
    const std::string td = dir.at("new.td");
    EXPECT_EQ(get_at_dl_tab(s.index->ft, a), 0);
    EXPECT_EQ(get_at_dl_tab(s.index->lastdoc, a), 0);
    EXPECT_EQ(postings(s, td, a), "");
    EXPECT_EQ(postings(s, td, 0), "0:1,");
    EXPECT_EQ(postings(s, td, b), "0:3,2:4,");
    // An emptied list takes no bytes, so the list behind it starts at the same offset.
    EXPECT_EQ(get_at_dl_tab(s.index->tdpos, a), get_at_dl_tab(s.index->tdpos, b));

    // A prefix whose .td cannot be created leaves the tables as they are.
    qv_test::ErrorRecorder errors;
    const int32_t tdpos_b = get_at_dl_tab(s.index->tdpos, b);
    EXPECT_EQ(delete_td_with_url_qv_index(s.index, dir.at("no/such/dir").c_str(), nullptr, path.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("I can't open")) << errors.last();
    EXPECT_EQ(get_at_dl_tab(s.index->tdpos, b), tdpos_b);
}

TEST(QvIndexBoolUpdate, NewTermPastMaxTermGrowsTheTermTables)
{
    // Runs 120 121 | 120 with max_term 121; a new term takes id 122.
    std::vector<std::string> words;
    for (int i = 1; i <= 121; i++)
        words.push_back("w" + std::to_string(i));
    // With word0 at 0, the words w1 to w121 have ids equal to their numbers. Document 0 holds all
    // of them, document 1 only 120.
    small_index s({"", ""}, {words, {"w120"}});
    ASSERT_EQ(s.index->max_term, 121u);
    qv_test::ScratchDir dir;
    const std::string path = dir.write("u", "1,fresh\n");
    ASSERT_EQ(update_bool_qv_index(s.index, path.c_str()), 1);
    EXPECT_EQ(s.index->max_term, 122u);
    // Id 122 needs 123 elements, one more than the tables needed for max_term 121.
    EXPECT_GE(s.index->ft->size, 123u);
    EXPECT_EQ(get_at_dl_tab(s.index->tdpos, 122), static_cast<int32_t>(kEnd));
    dl_tab *run = init_dl_tab(4);
    ASSERT_EQ(get_bt_qv_index(run, 1, s.index), 2u);
    EXPECT_EQ(get_at_dl_tab(run, 0), 120);
    EXPECT_EQ(get_at_dl_tab(run, 1), 122);
    EXPECT_EQ(get_bt_qv_index(run, 0, s.index), 121u);
    // Document 0 has 121 terms and its end value, document 1 now has 120 and 122 and its end
    // value: 121 + 1 + 2 + 1 = 125.
    EXPECT_EQ(s.index->docs->bt_count, 121u + 1 + 2 + 1);
    free_dl_tab(run);
}

namespace {

// Term t's postings "doc:freq," as the index itself reads them.
std::string read_back(small_index &s, uint32_t t)
{
    dl_tab *docs = init_dl_tab(1), *freqs = init_dl_tab(1);
    // In contrast to postings, no handle is swapped in: a rewrite that left the index on its old
    // file, mapping or table would show here.
    const uint32_t n = get_docs_and_fdts_qv_index(docs, freqs, t, s.index);
    std::string text;
    for (uint32_t k = 0; k < n; k++)
        text += std::to_string(get_at_dl_tab(docs, k)) + ":" + std::to_string(get_at_dl_tab(freqs, k)) + ",";
    free_dl_tab(docs);
    free_dl_tab(freqs);
    return text;
}

}  // namespace

TEST(QvIndexBoolUpdate, RewrittenListsAreReadFromTheNewFile)
{
    // Whatever the old lists sat in (open file, mapping, plain table), the index reads the
    // new file at its new offsets afterwards, and a second rewrite copies the right lists.
    for (const char *source : {"file", "map", "plain"}) {
        SCOPED_TRACE(source);
        small_index s({"u0", "u1", "u2"}, {});
        const uint32_t a = s.id(stbt("f", "a")), b = s.id(stbt("f", "b"));
        s.index->max_term = b;
        qv_test::ScratchDir dir;
        const std::vector<std::vector<uint32_t>> lists = {{0, 7, 0, 1, 2, 0}, {2, 9, 0}, {0, 1, 0, 1, 1, 0, 2, 1, 0}};
        attach_lists(s, dir.at("old.td"), lists);
        if (std::string(source) == "map") {
            uint64_t size = 0;
            s.index->td_map = static_cast<const unsigned char *>(get_mmap_file(dir.at("old.td").c_str(), &size));
            ASSERT_NE(s.index->td_map, nullptr);
            s.index->td_map_size = size;
        } else if (std::string(source) == "plain") {
            // Plain postings (document, frequency, position), element offsets.
            fclose(s.index->td_file);
            // The handle is cleared after closing so that nothing later reads from it or closes it
            // again.
            s.index->td_file = nullptr;
            s.index->td_in_file = 0;
            s.index->td = init_dl_tab(16);
            uint32_t at = 0;
            for (uint32_t t = 0; t < lists.size(); t++) {
                // In a plain table the offsets count elements, not bytes: the three lists start at
                // 0, 6 and 9. Their 18 values outgrow the initial 16, and td_size becomes 18 / 3 =
                // 6 postings.
                set_at_dl_tab(s.index->tdpos, t, static_cast<int32_t>(at));
                for (uint32_t v : lists[t])
                    set_at_dl_tab(s.index->td, at++, static_cast<int32_t>(v));
            }
            s.index->td_size = at / 3;
        }
        // Reads through the chosen source before any rewrite, so a later mismatch points at the
        // rewrite and not at the set-up.
        ASSERT_EQ(read_back(s, b), "0:1,1:1,2:1,");
        collection_context *context = init_collection_context();
        set_index_field_collection_context(context, "f");
        const std::string u = dir.write("u", "u1 <== f:a\n");
        ASSERT_EQ(update_td_with_url_qv_index(s.index, dir.at("one").c_str(), context, u.c_str()), 1);
        EXPECT_EQ(read_back(s, 0), "0:7,1:2,");
        EXPECT_EQ(read_back(s, a), "1:1,");
        EXPECT_EQ(read_back(s, b), "0:1,1:1,2:1,");
        EXPECT_STREQ(s.index->td_path, dir.at("one.td").c_str());
        EXPECT_EQ(s.index->td, nullptr);
        // The mapping case still has a mapping after the rewrite, while the other two do not gain
        // one.
        EXPECT_EQ(s.index->td_map != nullptr, std::string(source) == "map");

        const std::string d = dir.write("d", "f:b\n");
        // The second rewrite takes its input from one.td, so it copies the right lists only if the
        // first left source and offsets in step.
        ASSERT_EQ(delete_td_with_url_qv_index(s.index, dir.at("two").c_str(), nullptr, d.c_str()), 1);
        EXPECT_EQ(read_back(s, 0), "0:7,1:2,");
        EXPECT_EQ(read_back(s, a), "1:1,");
        EXPECT_EQ(read_back(s, b), "");
        rm_collection_context(context, 0);
    }
}

TEST(QvIndexBoolUpdate, IndexOnAMemoryImageIsRefused)
{
    // Its tables sit in a read-only mapping: every operation refuses it and changes nothing.
    qv_index_image_sample::SampleIndex sample;
    qv_test::ScratchDir dir;
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_qv_index(&sample.index, dir.at("i.sidx").c_str(), &size), 1);
    qv_index *mapped = get_mmap_qv_index(dir.at("i.sidx").c_str());
    ASSERT_NE(mapped, nullptr);
    // With a word table attached here and the field "f" configured below, neither can be the cause
    // of the refusals.
    mapped->alph = hash_alph_to_alph_o(init_hash_alph());
    const std::string by_id = dir.write("i", "1,fresh\n");
    const std::string by_url = dir.write("u", "url=b <== f:a\n");
    const std::string names = dir.write("n", "f:a\n");
    collection_context *context = init_collection_context();
    set_index_field_collection_context(context, "f");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(update_bool_qv_index(mapped, by_id.c_str()), 0);
    EXPECT_EQ(update_bool_with_url_qv_index(mapped, by_url.c_str()), 0);
    EXPECT_EQ(update_bool_with_url_qv_index_docs(mapped, by_url.c_str(), by_url.c_str()), 0);
    EXPECT_EQ(delete_bool_qv_index_docs(mapped, names.c_str()), 0);
    EXPECT_EQ(update_td_with_url_qv_index(mapped, dir.at("new").c_str(), context, by_url.c_str()), 0);
    EXPECT_EQ(delete_td_with_url_qv_index(mapped, dir.at("new").c_str(), nullptr, names.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("The index lies on a memory image and cannot be changed.")) << errors.last();
    EXPECT_FALSE(qv_test::exists(dir.at("new.td")));
    EXPECT_EQ(mapped->max_term, 4u);
    EXPECT_EQ(mapped->docs->bt_count, 3u);
    rm_collection_context(context, 0);
    rm_qv_index(mapped, mapped->owner);
}

TEST(QvIndexBoolUpdate, TdRewriteKeepsRunTermsAndRefusesUnreadableLists)
{
    small_index s({"", "", ""}, {{"run"}, {"run"}, {}});
    const uint32_t run = s.known("run"), a = s.id(stbt("f", "a"));
    s.index->max_term = a;
    qv_test::ScratchDir dir;
    // This must come before the settings below: it writes ft, tdpos and lastdoc for terms 0 to 2
    // and would overwrite those of "run".
    attach_lists(s, dir.at("old.td"), {{0, 1, 0}, {}, {1, 2, 0}});
    // Run terms count their documents in the runs, not in the file: one marked by its offset,
    // one a Boolean term whose ft (counted from the runs) its old list does not hold.
    set_at_dl_tab(s.index->ft, run, 2);
    set_at_dl_tab(s.index->tdpos, run, static_cast<int32_t>(kEnd));
    const uint32_t kinded = s.id("kinded");
    s.index->max_term = std::max(s.index->max_term, kinded);
    set_at_dl_tab(s.index->ft, kinded, 3);
    // Offset 0 is where the list of term 0 starts, and that list holds one posting, not three.
    // Copying by ft and offset alone would go astray, so the mark set below has to keep this term
    // out of the copy.
    set_at_dl_tab(s.index->tdpos, kinded, 0);
    set_at_dl_tab(s.index->lastdoc, kinded, 2);
    ASSERT_EQ(set_term_kind_qv_index_docs(s.index->docs, kinded, 1), 1);
    const std::string path = dir.write("d", "f:a\n");
    {
        qv_test::ErrorRecorder errors;
        ASSERT_EQ(delete_td_with_url_qv_index(s.index, dir.at("new").c_str(), nullptr, path.c_str()), 1);
        EXPECT_EQ(errors.count(), 0u) << errors.last();
    }
    EXPECT_EQ(get_at_dl_tab(s.index->ft, run), 2);
    EXPECT_EQ(get_at_dl_tab(s.index->tdpos, run), static_cast<int32_t>(kEnd));
    EXPECT_EQ(get_at_dl_tab(s.index->ft, kinded), 3);
    EXPECT_EQ(get_at_dl_tab(s.index->lastdoc, kinded), 2);
    // After the rewrite the term carries the end value as its offset, like "run", and no longer
    // points into a file.
    EXPECT_EQ(get_at_dl_tab(s.index->tdpos, kinded), static_cast<int32_t>(kEnd));
    EXPECT_EQ(read_back(s, 0), "0:1,");

    // A list the file cannot hold is not dropped from the copy: nothing is written.
    set_at_dl_tab(s.index->ft, 0, 50);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(delete_td_with_url_qv_index(s.index, dir.at("bad").c_str(), nullptr, path.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("The postings of term 0 cannot be read: ")) << errors.last();
    EXPECT_FALSE(qv_test::exists(dir.at("bad.td")));
    EXPECT_EQ(get_at_dl_tab(s.index->ft, 0), 50);
    // The refused rewrite leaves the index on the file made by the successful one before it.
    EXPECT_STREQ(s.index->td_path, dir.at("new.td").c_str());
}
