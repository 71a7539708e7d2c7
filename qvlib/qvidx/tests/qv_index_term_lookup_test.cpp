// Term lookup and retrieval: decoding a coded list from every source (the 3, 7, 12 example),
// the limited reads, .tdp merging for the accumulator queries, word lookups of a text, the
// list unions and intersections, filters, and phrase documents over .tocc positions.
#include "qvidx/qv_index/qv_index_term_lookup.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_skip_td.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/tests/td_list_fixture.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace {

using td_fixture::built_index;
using td_fixture::source;

// Copies the first n table entries so that a test can compare them with a literal. n counts
// numbers, not postings: three postings of width 2 need n = 6.
std::vector<int32_t> first(dl_tab *t, uint32_t n)
{
    // The values come back as int32_t because that is what a dl_tab holds; ids kept as uint32_t
    // are cast before they are compared.
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back(get_at_dl_tab(t, i));
    return v;
}

// Frees its table at the end of the scope, so a failed ASSERT, which returns from the test early,
// does not leak it. Tests pass t on and leave the struct where it is, since the destructor frees
// whatever t points to.
struct Table {
    dl_tab *t = init_dl_tab(1);
    ~Table() { free_dl_tab(t); }
};

// Term 1 holds (3, 2), (7, 1), (12, 5): coded as gaps 3, 4, 5.
const std::vector<td_fixture::term_postings> kLists = {{}, {3, 2, 7, 1, 12, 5}, {2, 1, 5, 1}};

// Runs one set of expectations over four kinds of list storage. The document ids are running sums
// of the gaps: 3, then 3 + 4 = 7, then 7 + 5 = 12; the second number of a posting is stored as it
// is.
TEST(TermLookupRead, DecodesTheGapsFromEverySource)
{
    qv_test::ScratchDir dir;
    for (source from : {source::map, source::buffer, source::file, source::plain}) {
        built_index b(kLists, 2, from, dir.at("l.td"));
        Table out;
        // The result counts postings, so 3 postings of width 2 fill 6 table entries. The docs
        // variant below returns the same 3 but fills one entry per posting.
        EXPECT_EQ(get_td_qv_index(out.t, 1, &b.index), 3u);
        EXPECT_EQ(first(out.t, 6), (std::vector<int32_t>{3, 2, 7, 1, 12, 5})) << static_cast<int>(from);
        Table docs;
        EXPECT_EQ(get_docs_qv_index(docs.t, 1, &b.index), 3u);
        EXPECT_EQ(first(docs.t, 3), (std::vector<int32_t>{3, 7, 12}));
        // Terms without postings or beyond the table leave the table alone.
        set_at_dl_tab(out.t, 0, 99);
        // Term 0 has an empty list and term 9 lies past the three lists of kLists; both give 0
        // rather than an error.
        EXPECT_EQ(get_td_qv_index(out.t, 0, &b.index), 0u);
        EXPECT_EQ(get_td_qv_index(out.t, 9, &b.index), 0u);
        EXPECT_EQ(get_docs_qv_index(out.t, 9, &b.index), 0u);
        // The 99 put into entry 0 before the three reads is still there, so a count of 0 also
        // means that the old contents stay. Callers must go by the count, not by the table.
        EXPECT_EQ(get_at_dl_tab(out.t, 0), 99);
    }
}

// Separates two kinds of limit: term_doc_list_qv_index reads up to the limit but still returns the
// whole length of the list, while get_partial_td_qv_index returns the number of postings it has
// read.
TEST(TermLookupRead, LimitedReadsKeepTheFullCount)
{
    built_index b(kLists, 2, source::map);
    Table out;
    // With a limit of 1 the table gets the posting (3, 2), yet the result is 3, the full length of
    // term 1's list.
    EXPECT_EQ(term_doc_list_qv_index(out.t, &b.index, 1, 1), 3u);
    EXPECT_EQ(first(out.t, 2), (std::vector<int32_t>{3, 2}));
    // A fresh table holds room for the one posting read only: callers read min(limit, ft).
    Table fresh;
    EXPECT_EQ(term_doc_list_qv_index(fresh.t, &b.index, 1, 1), 3u);
    EXPECT_GE(fresh.t->size, 2u);
    EXPECT_EQ(first(fresh.t, 2), (std::vector<int32_t>{3, 2}));
    Table partial;
    // Here the limit is 2 and so is the result: the count and the four entries filled agree.
    EXPECT_EQ(get_partial_td_qv_index(partial.t, 1, &b.index, 2), 2u);
    EXPECT_EQ(first(partial.t, 4), (std::vector<int32_t>{3, 2, 7, 1}));
    // A limit of 0 means no limit, so the three postings are read and the count matches the
    // contents.
    EXPECT_EQ(term_doc_list_qv_index(out.t, &b.index, 1, 0), 3u);
    EXPECT_EQ(first(out.t, 6), (std::vector<int32_t>{3, 2, 7, 1, 12, 5}));
    EXPECT_EQ(term_doc_list_qv_index(out.t, &b.index, 7, 0), 0u);
    // Plain lists are copied whole whatever the limit.
    built_index p(kLists, 2, source::plain);
    EXPECT_EQ(get_partial_td_qv_index(partial.t, 1, &p.index, 1), 3u);
}

// Postings of four numbers, read once by the ordinary reader and once by the fast one, which works
// in buffers its caller supplies.
TEST(TermLookupRead, WiderPostingsAndTheFastReader)
{
    const std::vector<td_fixture::term_postings> lists = {{}, td_fixture::make_postings(300, 4, 7)};
    built_index b(lists, 4, source::map);
    Table out;
    ASSERT_EQ(get_td_qv_index(out.t, 1, &b.index), 300u);
    EXPECT_EQ(first(out.t, 1200), std::vector<int32_t>(lists[1].begin(), lists[1].end()));
    // Room for five coded bytes for each of the 4 x 300 numbers and 8 to spare, 6008 bytes in all.
    // The buffer must hold the coded list of the term that is read.
    std::vector<unsigned char> buffer(4 * 5 * 300 + 8);
    uint32_t posting[4];
    Table fast;
    ASSERT_EQ(fast_get_td_qv_index(fast.t, 1, &b.index, buffer.data(), posting), 300u);
    for (uint32_t i = 0; i < 300; i++) {
        // The loop stops at the third number of a posting; the fourth is not compared for the fast
        // reader, though entries are still 4 apart.
        for (uint32_t j = 0; j < 3; j++)
            ASSERT_EQ(get_at_dl_tab(fast.t, 4 * i + j), static_cast<int32_t>(lists[1][4 * i + j])) << i;
    }
    built_index plain(lists, 4, source::plain);
    // The fast reader decodes coded bytes, so for an index with plain lists it gives 0, although
    // the term has 300 postings. A caller needs another reader for such an index.
    EXPECT_EQ(fast_get_td_qv_index(fast.t, 1, &plain.index, buffer.data(), posting), 0u);
}

// Blocked lists: 4-byte record lengths before every 20 postings.
TEST(TermLookupRead, BlockedListsSkipTheRecordLengths)
{
    // Builds the blocked file by hand, apart from the code that normally writes it, and then
    // points an ordinary index at it.
    qv_test::ScratchDir dir;
    const td_fixture::term_postings list = td_fixture::make_postings(45, 2, 3);
    std::vector<unsigned char> bytes;
    // For 45 postings r takes 0, 1 and 2, and n below becomes 20, 20 and 5: the last record is
    // shorter, not padded.
    for (uint32_t r = 0; r * 20 < 45; r++) {
        const uint32_t n = std::min<uint32_t>(20, 45 - r * 20);
        std::vector<uint32_t> gaps;
        for (uint32_t i = r * 20; i < r * 20 + n; i++) {
            // The gap runs on across records: posting 20, the first of the second record, is coded
            // against posting 19. The very first posting alone has no predecessor and is taken as
            // it is.
            gaps.push_back(list[2 * i] - (i == 0 ? 0 : list[2 * i - 2]));
            gaps.push_back(list[2 * i + 1]);
        }
        // Gaps are coded as absolute values of a width-1 list would sum them: code each alone.
        std::vector<unsigned char> record(n * 10 + 8);
        uint64_t len = 0;
        for (uint32_t i = 0; i < n; i++)
            len += code_postings_td_list(record.data() + len, &gaps[2 * i], 1, 2);
        // The length goes out low byte first and counts the coded bytes that follow, without the
        // four bytes of the length itself.
        for (int k = 0; k < 4; k++)
            bytes.push_back(static_cast<unsigned char>(len >> (8 * k)));
        // The record buffer is larger than the code in it, so just the len bytes in use are
        // copied.
        bytes.insert(bytes.end(), record.begin(), record.begin() + static_cast<long>(len));
    }
    const std::string path = dir.write("l.tds", std::string(bytes.begin(), bytes.end()));
    // The index is built over the ordinary coded list; the next lines switch it to the blocked
    // file.
    built_index b({{}, list}, 2, source::map);
    b.index.skip_td = 1;
    b.index.skip_file = fopen(path.c_str(), "rb");
    // Positions now count bytes in the blocked file, where term 1's first record length stands at
    // byte 0.
    set_at_dl_tab(b.index.tdpos, 1, 0);
    Table out;
    EXPECT_EQ(get_td_qv_index(out.t, 1, &b.index), 45u);
    EXPECT_EQ(first(out.t, 90), std::vector<int32_t>(list.begin(), list.end()));
    // A limit of 21 crosses a record boundary: 20 postings from the first record and one from the
    // second, so the second length must be stepped over.
    EXPECT_EQ(get_partial_td_qv_index(out.t, 1, &b.index, 21), 21u);
    fclose(b.index.skip_file);
}

// Sets up the .tdp part of an index by hand. The test opens the file and makes both tables, so it
// also closes and frees them at the end.
TEST(TermLookupRead, TdpPostingsMergeForTheAccumulators)
{
    qv_test::ScratchDir dir;
    // Term 1's further postings (5, 1), (12, 2) as little-endian int32 from entry 2.
    const int32_t tdp[] = {0, 0, 5, 1, 12, 2};
    const std::string path = dir.write("l.tdp", std::string(reinterpret_cast<const char *>(tdp), sizeof tdp));
    built_index b(kLists, 2, source::map);
    b.index.has_idxp = 1;
    b.index.tdp_file = fopen(path.c_str(), "rb");
    // One more than the main lists' highest term, 2, so that term 3 can be found in the .tdp
    // tables and nowhere else.
    b.index.idxp_max_term = 3;
    b.index.idxp_ft = init_dl_tab(4);
    b.index.idxp_tdpos = init_dl_tab(4);
    set_at_dl_tab(b.index.idxp_ft, 1, 2);
    // The position counts int32 entries, not bytes: entry 2 is the 5 that follows the two leading
    // zeros.
    set_at_dl_tab(b.index.idxp_tdpos, 1, 2);
    set_at_dl_tab(b.index.idxp_ft, 3, 1);   // a term only in the .tdp lists
    Table out;
    // Reads the .tdp postings by themselves, with nothing merged in from the main list.
    EXPECT_EQ(get_patch_td_qv_index(out.t, 1, &b.index), 2u);
    EXPECT_EQ(first(out.t, 4), (std::vector<int32_t>{5, 1, 12, 2}));
    // Document 12 is in both lists: one posting, so the count is 4 postings, not 3 + 2.
    EXPECT_EQ(term_doc_list_qv_index(out.t, &b.index, 1, 1), 4u);
    // The limit of 1 given above does not shorten a merged list: all four postings are in the
    // table, in document order. Document 12 gets 5 from the main list and 2 from the .tdp list,
    // which makes 7.
    EXPECT_EQ(first(out.t, 8), (std::vector<int32_t>{3, 2, 5, 1, 7, 1, 12, 7}));
    EXPECT_EQ(term_doc_list_qv_index(out.t, &b.index, 3, 0), 1u);
    // Term 9 is past both the main table and idxp_max_term, so both sources are skipped.
    EXPECT_EQ(term_doc_list_qv_index(out.t, &b.index, 9, 1), 0u);
    EXPECT_EQ(get_td_qv_index_new(out.t, 1, &b.index), 4u);
    EXPECT_EQ(first(out.t, 8), (std::vector<int32_t>{3, 2, 5, 1, 7, 1, 12, 7}));
    fclose(b.index.tdp_file);
    free_dl_tab(b.index.idxp_ft);
    free_dl_tab(b.index.idxp_tdpos);
}

TEST(TermLookupRead, MergingFurtherPostingsOfOtherWidthsFails)
{
    // The width of 3 is what makes the merge fail: the further postings are pairs of a document
    // and a count, which cannot be lined up with triples.
    built_index b(kLists, 3, source::map);
    qv_test::ErrorRecorder errors;
    Table t;
    const int32_t further[] = {4, 1};
    EXPECT_EQ(add_td_qv_index(t.t, 0, further, 1, &b.index), 0u);
    EXPECT_EQ(errors.last(), "Merging further postings: postings of 3 numbers cannot be merged, only of 2");
}

// Covers the merge of two sorted arrays and the union and intersection of whole term lists, which
// report their lengths in different ways.
TEST(TermLookupLists, UnionsAndIntersections)
{
    struct Case {
        std::vector<int32_t> a, b, want;
    };
    // An id in both inputs comes out once, as 4 does in the first case. Repeats within one input
    // are kept: 7, 7 against an empty list stays 7, 7.
    const Case cases[] = {
        {{1, 4, 9}, {4, 5}, {1, 4, 5, 9}},
        {{}, {2, 3}, {2, 3}},
        {{7, 7}, {}, {7, 7}},
        {{1, 2}, {1, 2}, {1, 2}},
    };
    for (const Case &c : cases) {
        Table out;
        const uint32_t n = merge_long_list_qv_index(out.t, static_cast<uint32_t>(c.a.size()), c.a.data(),
                                                    static_cast<uint32_t>(c.b.size()), c.b.data());
        EXPECT_EQ(first(out.t, n), c.want);
    }
    // Plain lists of one document id per entry: td_width 1.
    built_index p({{}, {2, 5}, {5, 8}, {1, 5, 8, 9}}, 1, source::plain);
    // Term lists are ended by a 0, so term 0 cannot be asked for this way.
    const uint32_t two[] = {1, 2, 0};
    Table out;
    // The result is 0, not a count; the end of the list is marked by -1 in the table. Document 5
    // stands in both lists and appears twice, so the union here does not remove duplicates.
    EXPECT_EQ(get_qv_or_qv_index(out.t, two, &p.index), 0u);
    EXPECT_EQ(first(out.t, 5), (std::vector<int32_t>{2, 5, 5, 8, -1}));
    const uint32_t three[] = {3, 2, 0};
    // This also returns 0, but there is no end mark: the table's size is the length of the result.
    // Of 1, 5, 8, 9 and 5, 8 the documents 5 and 8 remain.
    EXPECT_EQ(get_td_and_qv_index(out.t, three, &p.index), 0u);
    EXPECT_EQ(first(out.t, out.t->size), (std::vector<int32_t>{5, 8}));
    EXPECT_EQ(get_td_and_qv_index(out.t, two, &p.index), 0u);
    // The table is used again and its size drops from 2 to 1, so nothing of the previous result
    // shows.
    EXPECT_EQ(first(out.t, out.t->size), (std::vector<int32_t>{5}));
}

// Term 1 "new", term 2 "york": width 3 postings whose third number is the .tocc offset.
TEST(TermLookupPhrase, YorkMustFollowNewByOnePosition)
{
    // The .tocc bytes are built first, because the postings need the offsets at which their
    // position lists begin.
    qv_test::ScratchDir dir;
    std::string tocc;
    // Codes one list of positions, appends it and returns the byte offset where it starts. The
    // offset is taken before the append; afterwards it would be that of the next list.
    auto positions = [&](std::vector<uint32_t> ps) {
        const auto at = static_cast<uint32_t>(tocc.size());
        std::vector<unsigned char> code(ps.size() * 5 + 8);
        // The coder returns the bytes it used, and cutting the buffer to that length keeps the
        // lists back to back.
        code.resize(code_postings_td_list(code.data(), ps.data(), static_cast<uint32_t>(ps.size()), 1));
        tocc.append(code.begin(), code.end());
        return at;
    };
    // doc 1: new 4, york 5 (match); doc 2: new 3, york 5; doc 3: york 2, new 3; doc 4: new 1 9, york 10.
    const uint32_t n1 = positions({4}), n2 = positions({3}), n3 = positions({3}), n4 = positions({1, 9});
    const uint32_t y1 = positions({5}), y2 = positions({5}), y3 = positions({2}), y4 = positions({10});
    const std::string path = dir.write("l.tocc", tocc);
    // A posting is document, number of positions, offset. The 2 for document 4 tells the reader to
    // decode both 1 and 9.
    built_index b({{}, {1, 1, n1, 2, 1, n2, 3, 1, n3, 4, 2, n4}, {1, 1, y1, 2, 1, y2, 3, 1, y3, 4, 1, y4}}, 3,
                  source::map);
    b.index.tocc_file = fopen(path.c_str(), "rb");
    Table out;
    const uint32_t phrase[] = {1, 2, 0};
    // Document 4 matches through its second position, 9 + 1 = 10. Document 2 has a distance of 2
    // and document 3 has the words in reverse order, so both drop out.
    ASSERT_EQ(get_compound_docs_qv_index(out.t, phrase, &b.index), 2u);
    EXPECT_EQ(first(out.t, 2), (std::vector<int32_t>{1, 4}));
    // A phrase of one word has no neighbour to check, so york's four documents all come back.
    const uint32_t one[] = {2, 0};
    EXPECT_EQ(get_compound_docs_qv_index(out.t, one, &b.index), 4u);
    fclose(b.index.tocc_file);
    // Plain lists carry no offsets: an error, never an exit.
    built_index p({{}, {1, 1, 0}}, 3, source::plain);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_compound_docs_qv_index(out.t, one, &p.index), 0u);
    EXPECT_EQ(errors.last(), "Phrase query: the index holds plain lists without occurrence offsets");
}

// An index built in memory from short texts, with a look-up from word to term id. Ids are asked
// for by word, so the tests do not depend on the order in which the builder numbers them.
struct Built : qvidx_test::mem_built_index {
    using mem_built_index::mem_built_index;
    int32_t word(const char *text) const { return static_cast<int32_t>(inString_alph_o(index->alph, text, nullptr)); }
};

TEST(TermLookupWords, SpaceEndedWordsAreLookedUp)
{
    // The locale belongs to the whole process; setting it before the build keeps the result
    // independent of what an earlier test left behind.
    setlocale(LC_ALL, "C");
    Built b({"alpha beta", "beta gamma"});
    ASSERT_NE(b.index, nullptr);
    struct Case {
        const char *text;
        std::vector<int32_t> want;
    };
    // A word counts once the space after it is reached, so beta without a trailing space is left
    // out. A word the index lacks, zzz, is skipped and takes no entry.
    const Case cases[] = {
        {"alpha beta ", {b.word("alpha"), b.word("beta")}},
        {"alpha beta", {b.word("alpha")}},
        {"zzz beta ", {b.word("beta")}},
        {"", {}},
    };
    for (const Case &c : cases) {
        Table out;
        const uint32_t n = tokenize_text_qv_index(out.t, c.text, b.index);
        EXPECT_EQ(first(out.t, n), c.want) << c.text;
    }
    const auto beta = static_cast<uint32_t>(b.word("beta"));
    EXPECT_EQ(get_global_ft_from_id_qv_index(beta, b.index), 2u);
    EXPECT_EQ(get_global_ft_from_id_qv_index(b.index->max_term + 1, b.index), 0u);
    // The filter admits document by document; the union keeps one of each.
    Table docs, scratch, merged;
    const uint32_t all = get_docs_qv_index(docs.t, beta, b.index);
    ASSERT_EQ(all, 2u);
    // One byte per document, indexed by document id and closed at first; the next line opens the
    // second of beta's two documents.
    std::vector<unsigned char> filter(get_nb_doc_qv_index(b.index), 0);
    filter[static_cast<uint32_t>(get_at_dl_tab(docs.t, 1))] = 1;
    Table kept;
    EXPECT_EQ(get_td_filter_qv_index(kept.t, filter.data(), beta, b.index), 1u);
    EXPECT_EQ(get_at_dl_tab(kept.t, 0), get_at_dl_tab(docs.t, 1));
    std::fill(filter.begin(), filter.end(), 1);
    // kept holds one document and beta has two under the open filter; the one they share is
    // counted once, which gives 2 and not 3.
    EXPECT_EQ(add_td_filter_qv_index(merged.t, scratch.t, 1, kept.t, filter.data(), beta, b.index), 2u);
}

}  // namespace

namespace {

// The blocked file the writer makes: records of 20, 20 and 1 postings for 41, read back as
// the coded lists were, the last term included.
TEST(TermLookupSkip, BlockedListsRoundTrip)
{
    qv_test::ScratchDir dir;
    for (uint32_t width : {2u, 3u}) {
        const std::vector<td_fixture::term_postings> lists = {
            {}, td_fixture::make_postings(41, width, 5), td_fixture::make_postings(3, width, 6)};
        built_index b(lists, width, source::map);
        const std::string td = dir.at("l.td");
        // The index borrows the characters of td here. td is declared after b and is destroyed
        // first, so td_path is cleared at the end of the loop body.
        b.index.td_path = const_cast<char *>(td.c_str());
        ASSERT_EQ(apply_skip_td_qv_index(&b.index), 1);
        EXPECT_EQ(b.index.skip_td, 1u);
        // After the conversion skip_buffer holds the name of the new file, the list path with an s
        // added. The test frees it and closes skip_file below.
        EXPECT_STREQ(b.index.skip_buffer, (td + "s").c_str());
        const uint32_t fields = std::min(width, 3u);
        for (uint32_t t = 1; t <= 2; t++) {
            Table out;
            const uint32_t n = static_cast<uint32_t>(lists[t].size() / width);
            ASSERT_EQ(get_td_qv_index(out.t, t, &b.index), n);
            for (uint32_t i = 0; i < n; i++)
                for (uint32_t j = 0; j < fields; j++)
                    ASSERT_EQ(get_at_dl_tab(out.t, width * i + j), static_cast<int32_t>(lists[t][width * i + j]));
        }
        // Term 2 starts after three records (two lengths of 20, one of 1) of term 1.
        FILE *f = fopen((td + "s").c_str(), "rb");
        unsigned char head[4];
        ASSERT_EQ(fread(head, 1, 4, f), 4u);
        // The bytes are promoted to int, where shifting a top byte of 128 or more by 24 would not
        // fit; the cast makes that shift unsigned.
        const uint32_t first_len = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        // A record takes its length plus 4 bytes, so the second length is at first_len + 4 and the
        // third at first_len + second_len + 8.
        fseek(f, static_cast<long>(first_len + 4), SEEK_SET);
        ASSERT_EQ(fread(head, 1, 4, f), 4u);
        const uint32_t second_len = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        fseek(f, static_cast<long>(first_len + second_len + 8), SEEK_SET);
        ASSERT_EQ(fread(head, 1, 4, f), 4u);
        const uint32_t third_len = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        fclose(f);
        // Three lengths of 4 bytes make the 12. With records of 40, 40 and 2 bytes, term 2 would
        // start at 82 + 12 = 94.
        EXPECT_EQ(get_at_dl_tab(b.index.tdpos, 2), static_cast<int32_t>(first_len + second_len + third_len + 12));
        fclose(b.index.skip_file);
        qv_free(b.index.skip_buffer);
        b.index.td_path = nullptr;
    }
}

TEST(TermLookupSkip, UnopenableFileChangesNothing)
{
    built_index b(kLists, 2, source::map);
    char path[] = "/nonexistent-dir/l.td";
    b.index.td_path = path;
    // Positions for the blocked file would be wrong for the ordinary one, so after a failure the
    // table must be as it was. Term 2 is checked because its position is the one that would move.
    const int32_t before = get_at_dl_tab(b.index.tdpos, 2);
    EXPECT_EQ(apply_skip_td_qv_index(&b.index), 0);
    EXPECT_EQ(b.index.skip_td, 0u);
    EXPECT_EQ(get_at_dl_tab(b.index.tdpos, 2), before);
    b.index.td_path = nullptr;
}

}  // namespace

namespace {

TEST(TermLookupQuery, WordsAndPhrasesWithAbsentWords)
{
    setlocale(LC_ALL, "C");
    Built b({"alpha beta", "beta gamma", "delta"});
    ASSERT_NE(b.index, nullptr);
    ASSERT_NE(b.index->tokenizer, nullptr);
    Table docs;
    // Document ids are read from the index instead of being assumed; gamma and alpha stand in one
    // text each.
    ASSERT_EQ(get_docs_qv_index(docs.t, static_cast<uint32_t>(b.word("gamma")), b.index), 1u);
    const int32_t gamma_doc = get_at_dl_tab(docs.t, 0);
    ASSERT_EQ(get_docs_qv_index(docs.t, static_cast<uint32_t>(b.word("alpha")), b.index), 1u);
    const int32_t alpha_doc = get_at_dl_tab(docs.t, 0);
    // Results are printed one id per line in ascending order, whichever of the two texts got the
    // lower number.
    const std::string want = std::to_string(std::min(alpha_doc, gamma_doc)) + "\n" +
                             std::to_string(std::max(alpha_doc, gamma_doc)) + "\n";
    struct Case {
        const char *text;
        std::string want;
    };
    const Case cases[] = {
        {"alpha gamma", want},
        {"\"alpha zzz\" gamma alpha", want},   // the phrase with an absent word adds nothing
        {"zzz", ""},
        {"\"\"", ""},
    };
    for (const Case &c : cases) {
        d_string *out = init_d_string(1);
        query_boolean_qv_index(out, c.text, b.index);
        // The length bounds the output, so the empty result of a query without known words
        // compares equal to an empty string.
        EXPECT_EQ(std::string(out->buff, out->length), c.want) << c.text;
        free_d_string(out);
    }
    internal_query query{};
    ASSERT_EQ(preprocess_boolean_or_query_with_phrase_and_star(&query, "\"beta gamma\" \"beta zzz\" delta \"alpha",
                                                               b.index, nullptr), 1);
    // Only delta stands outside quotes. The words of a phrase go to compound_words and do not
    // appear among the single terms.
    EXPECT_EQ(query.nb_terms, 1u);
    EXPECT_EQ(get_at_dl_tab(query.term_ids, 0), b.word("delta"));
    ASSERT_EQ(query.nb_compounds, 2u);   // the phrase left open at the end is kept
    // The phrases lie one after the other, each ended by QV_NONE: two words and a mark, then one
    // word and a mark, five entries. The phrase with zzz leaves nothing behind.
    EXPECT_EQ(first(query.compound_words, 5),
              (std::vector<int32_t>{b.word("beta"), b.word("gamma"), static_cast<int32_t>(QV_NONE), b.word("alpha"),
                                    static_cast<int32_t>(QV_NONE)}));
    // The query started out zeroed, so these tables were made by the preprocessing, and its caller
    // has to free them.
    free_dl_tab(query.term_ids);
    free_dl_tab(query.compound_starts);
    free_dl_tab(query.compound_words);
}

}  // namespace

namespace {

// A list longer than one file window reads the same through the file as through the mapping.
TEST(TermLookupRead, LongFileListsReadInWindows)
{
    qv_test::ScratchDir dir;
    for (uint32_t width : {2u, 3u, 4u}) {
        const std::vector<td_fixture::term_postings> lists = {{}, td_fixture::make_postings(9000, width, width)};
        built_index file(lists, width, source::file, dir.at("l.td"));
        Table out;
        ASSERT_EQ(get_td_qv_index(out.t, 1, &file.index), 9000u);
        // Documents are sums of gaps, so one number misread where two windows meet would shift the
        // documents after it; comparing the whole list shows that.
        EXPECT_EQ(first(out.t, 9000 * width), std::vector<int32_t>(lists[1].begin(), lists[1].end())) << width;
    }
}

}  // namespace
