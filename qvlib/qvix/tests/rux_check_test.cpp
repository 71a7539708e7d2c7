// Index checks over small hand-built indexes: the document-table summary, the structural
// check of term tables, skip pairs and postings, the check against contexts, the date-order
// check and the inclusion of one index in another, each on good and damaged indexes.
#include "qvix/maint/rux_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_source.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_posting.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/vbyte.h"

namespace {

// Arrays are made with qv_alloc because they are handed to the index, which releases them in
// rm_rux. An empty vector still gets room for one element, so the tables have a real block to
// point to. T must be a plain type, since the elements are assigned into raw memory.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

struct HandDoc {
    uint32_t field;
    // The words alpha, beta, alpha give alpha the positions 0 and 2 and beta the position 1.
    std::vector<std::string> tokens;   // the document's words; a word's positions are its places here
};

struct HandVdoc {
    std::string url;
    uint32_t date;
    // These get term ids and an entry in the document table's Boolean lists, but no postings,
    // unless some document also holds the same word as a token.
    std::vector<std::string> bools;    // Boolean terms, "xybt-..." words
    std::vector<HandDoc> docs;
};

using Occurrences = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;   // (document, positions)

// A test describes an index with this and then passes it to HandIndex, which reads it without
// keeping it; changing the shape afterwards affects the next index built from it.
struct HandShape {
    std::vector<HandVdoc> vdocs;
    // From 1 on, postings are written in the form used with contexts; at exactly 2 the context
    // records are written too.
    int32_t context_level = 0;
    // A list given here takes the place of the word's whole list and is not merged with it. The
    // word must occur in the documents, the Boolean terms or the extra words, because the postings
    // table is sized before these lists are put in.
    std::map<std::string, Occurrences> replaced;   // postings given by hand instead of the tokens'
    std::vector<uint32_t> to_dates;                // end dates, none when empty
};

// A loaded-looking local index made in memory: words numbered in order of first use,
// postings written by the .toc writer, contexts (one record per document) at level 2.
class HandIndex {
  public:
    // The steps depend on each other: ids are given out first, then the document table is filled,
    // then postings are sized by the number of ids. The date boundary needs the finished document
    // table, and contexts come last.
    explicit HandIndex(const HandShape &shape, std::vector<std::string> extra_words = {})
    {
        index_ = init_rux();
        index_->alph = init_rux_alph();
        index_->context_level = shape.context_level;
        rux_docs *docs = init_rux_docs();
        std::vector<uint32_t> vdoc_of_doc, field_of_doc, first_doc, url_offsets, dates, bool_starts, bool_ids;
        // The URL block opens with a zero byte, so no URL has offset 0. With the sample's URLs of
        // 17 characters, each closed by a zero byte, the offsets are 1, 19 and 37.
        std::string urls(1, '\0');
        std::vector<std::vector<uint32_t>> doc_terms;
        // Boolean terms take the first ids.
        for (const HandVdoc &hv : shape.vdocs)
            for (const std::string &b : hv.bools)
                id(b);
        for (uint32_t v = 0; v < shape.vdocs.size(); v++) {
            const HandVdoc &hv = shape.vdocs[v];
            // The number of documents so far is the first document of this virtual document. For
            // the sample this gives 0, 2, 4, while vdoc_of_doc becomes 0, 0, 1, 1, 2, 2.
            first_doc.push_back(static_cast<uint32_t>(vdoc_of_doc.size()));
            url_offsets.push_back(static_cast<uint32_t>(urls.size()));
            urls += hv.url;
            urls += '\0';
            dates.push_back(hv.date);
            // Starts have no closing entry; the last list ends at nb_bool. The sample gives the
            // starts 0, 1, 3 and the ids 0, 0, 1, so the third virtual document has an empty list.
            bool_starts.push_back(static_cast<uint32_t>(bool_ids.size()));
            std::vector<uint32_t> ids;
            for (const std::string &b : hv.bools)
                ids.push_back(id(b));
            // Ids are sorted within one virtual document, whatever order the test wrote the words
            // in.
            std::sort(ids.begin(), ids.end());
            bool_ids.insert(bool_ids.end(), ids.begin(), ids.end());
            for (const HandDoc &d : hv.docs) {
                vdoc_of_doc.push_back(v);
                field_of_doc.push_back(d.field);
                std::vector<uint32_t> terms;
                for (const std::string &w : d.tokens)
                    terms.push_back(id(w));
                doc_terms.push_back(terms);
            }
        }
        // Extra words that are new take the ids after those of the documents' words and have empty
        // postings unless replaced supplies some.
        for (const std::string &w : extra_words)
            id(w);
        docs->nb_docs = static_cast<uint32_t>(vdoc_of_doc.size());
        docs->nb_vdocs = static_cast<uint32_t>(shape.vdocs.size());
        docs->vdoc_of_doc = heap_copy(vdoc_of_doc);
        docs->field_of_doc = heap_copy(field_of_doc);
        docs->first_doc = heap_copy(first_doc);
        docs->url_offsets = heap_copy(url_offsets);
        docs->urls = heap_copy(std::vector<char>(urls.begin(), urls.end()));
        docs->urls_size = static_cast<uint32_t>(urls.size());
        // No virtual document has info text: all the offsets point to the single zero byte stored
        // in infos.
        docs->info_offsets = heap_copy(std::vector<uint64_t>(first_doc.size(), 0));
        docs->infos = heap_copy(std::vector<char>(1, '\0'));
        docs->infos_size = 1;
        docs->dates = heap_copy(dates);
        docs->bool_starts = heap_copy(bool_starts);
        docs->bool_ids = heap_copy(bool_ids);
        docs->nb_bool = static_cast<uint32_t>(bool_ids.size());
        // Without end dates the flag and the table stay as init_rux_docs left them.
        if (!shape.to_dates.empty()) {
            docs->has_to_dates = 1;
            docs->to_dates = heap_copy(shape.to_dates);
        }
        // From here the index owns the document table, and compute_doc_garbage_break_rux below
        // finds it through the index.
        index_->docs = docs;

        // Postings per term from the tokens, then the hand-given ones.
        const uint32_t nb_terms = index_->alph->nb_ids;
        std::vector<Occurrences> postings(nb_terms);
        for (uint32_t d = 0; d < doc_terms.size(); d++)
            for (uint32_t j = 0; j < doc_terms[d].size(); j++) {
                // Documents and places are walked upwards, so both come out ascending, and a new
                // entry is needed just when the last one belongs to another document. For sample
                // document 0, alpha ends with the entry (0, {0, 2}).
                Occurrences &o = postings[doc_terms[d][j]];
                if (o.empty() || o.back().first != d)
                    o.push_back({d, {}});
                o.back().second.push_back(j);
            }
        for (const auto &[word, occurrences] : shape.replaced)
            postings[id(word)] = occurrences;
        // Contexts are written from the tokens even where replaced changed the postings. A test
        // can thus make the two disagree on purpose.
        write_postings(postings);
        compute_doc_garbage_break_rux(index_);
        if (shape.context_level == 2)
            write_contexts(doc_terms);
    }
    // The posting and context bytes belong to this object's own members, so the index must let go
    // of both pointers before rm_rux releases what it owns.
    ~HandIndex()
    {
        index_->toc = nullptr;
        index_->ctx = nullptr;
        rm_rux(index_, 0);
    }
    // A copy would hold the same index pointer, and the two destructors would release it twice.
    HandIndex(const HandIndex &) = delete;
    HandIndex &operator=(const HandIndex &) = delete;

    rux *get() const { return index_; }
    // Looking up a word that is not there yet adds it with the next free id, which is how the
    // constructor numbers the vocabulary. The call wants a writable buffer, hence the local copy.
    uint32_t id(const std::string &word)
    {
        std::string copy(word);
        return get_id_rux_alph(index_->alph, copy.data(), 1, 0, 1, nullptr);
    }
    // Replaces the posting file by other bytes (the tables stay as they are). They sit in a
    // block of exactly their size, so the sanitizer sees any read past the file's end.
    void set_toc(std::string bytes)
    {
        // The argument is taken by value, so passing this object's own toc() is fine. The string
        // stays as the copy tests can edit; an edit reaches the index when set_toc is called
        // again.
        toc_ = std::move(bytes);
        mapped_toc_ = std::make_unique<unsigned char[]>(toc_.size());
        std::memcpy(mapped_toc_.get(), toc_.data(), toc_.size());
        index_->toc = mapped_toc_.get();
        index_->toc_length = toc_.size();
    }
    std::string &toc() { return toc_; }
    std::string &ctx() { return ctx_; }

  private:
    // Terms are written in id order and their documents in list order. The two zero arrays fill
    // the other values the writer takes for each position, which these tests do not use.
    void write_postings(const std::vector<Occurrences> &postings)
    {
        const int contexts = index_->context_level >= 1;
        FILE *out = tmpfile();
        rux_toc_writer *w = init_rux_toc_writer(out);
        for (uint32_t t = 0; t < postings.size(); t++)
            for (const auto &[doc, positions] : postings[t]) {
                const std::vector<uint32_t> zeros(positions.size(), 0);
                EXPECT_EQ(add_posting_rux_toc_writer(w, t, doc, positions.data(), zeros.data(), zeros.data(),
                                                     static_cast<uint32_t>(positions.size()), contexts),
                          1);
            }
        // The term tables are taken from the writer after it has finished and before it is
        // removed. The stream must outlast the writer, because the posting bytes are read back
        // from it.
        const auto nb_terms = static_cast<uint32_t>(postings.size());
        EXPECT_EQ(finish_rux_toc_writer(w, nb_terms), 1);
        EXPECT_EQ(set_term_tables_rux_toc_writer(index_, w), 1);
        rm_rux_toc_writer(w);
        set_toc(qv_test::bytes_of_stream(out));
        p_fclose(out);
    }
    // One context record per document: L, then the term ids as forward numbers.
    void write_contexts(const std::vector<std::vector<uint32_t>> &doc_terms)
    {
        // With one record per document, the number of a document's first context is the document
        // number itself, and offsets holds the byte at which that record starts.
        std::vector<uint64_t> first_contexts, offsets;
        for (uint32_t d = 0; d < doc_terms.size(); d++) {
            first_contexts.push_back(d);
            offsets.push_back(ctx_.size());
            std::string ids;
            // Term ids keep the order of the document's words, repeats included, so the place of
            // an id in the record is the word's position.
            for (uint32_t t : doc_terms[d]) {
                unsigned char code[ALPHA_BYTE_MAX_64];
                ids.append(reinterpret_cast<char *>(code), compress_one_long_alpha_byte_64(code, t));
            }
            // L counts the bytes of the encoded ids, not the ids, and is stored low byte first: a
            // length of 300 would be written as 44, 1, 0, 0.
            const auto length = static_cast<uint32_t>(ids.size());
            for (int i = 0; i < 4; i++)
                ctx_ += static_cast<char>(length >> (8 * i) & 0xFF);
            ctx_ += ids;
        }
        index_->context_offsets = heap_copy(first_contexts);
        index_->context_table = heap_copy(offsets);
        index_->nb_context_table = offsets.size();
        // The pointer is taken once all the records are appended, since a growing string may move
        // its bytes.
        index_->ctx = reinterpret_cast<const unsigned char *>(ctx_.data());
        index_->ctx_length = ctx_.size();
    }

    rux *index_;
    std::string toc_;
    std::unique_ptr<unsigned char[]> mapped_toc_;
    std::string ctx_;
};

// Three virtual documents of two documents each (fields 0 and 1), dated in order.
HandShape sample_shape(int32_t context_level = 0)
{
    // Documents are numbered 0 to 5 across the three virtual documents. By document, alpha occurs
    // in 0, 3 and 4, beta in 0, 2, 3 and 5, and gamma in 1 and 4. Many expected messages below
    // quote these numbers, so a change here changes them too.
    HandShape shape;
    shape.context_level = context_level;
    shape.vdocs = {
        {"http://a.example/", 20200101, {"xybt-lang:en"}, {{0, {"alpha", "beta", "alpha"}}, {1, {"gamma"}}}},
        {"http://b.example/", 20200202, {"xybt-lang:en", "xybt-kind:news"}, {{0, {"beta"}}, {1, {"alpha", "beta"}}}},
        {"http://c.example/", 20200303, {}, {{0, {"gamma", "gamma", "alpha"}}, {1, {"beta"}}}},
    };
    return shape;
}

// The check returns 1 whether or not it finds something, as damaged indexes go through here too.
// Findings show in the returned text alone, and an empty string means there were none.
std::string check_output(rux *index)
{
    return qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(check_without_context_to_rux(out, index), 1); });
}

// As with check_output, the return value is 1 with or without findings. This check also writes
// progress to stderr, which callers capture separately.
std::string context_check_output(rux *index)
{
    return qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(check_to_rux(out, index), 1); });
}

// ---------------------------------------------------------------- the summary

struct SummaryCase {
    // The name becomes part of the test's name through the generator below, so it has to be unique
    // and made of letters and digits.
    const char *name;
    std::vector<uint32_t> dates;
    std::vector<uint32_t> to_dates;   // empty: no end dates
    // Written straight into has_to_dates, which lets a case use a value the HandIndex constructor
    // would not set.
    int32_t to_date_flag;
    int32_t boundary;                 // in virtual documents; -1: the document count
    int32_t smallest;
    int32_t largest;
};

// The fixture holds no state; it exists to carry the case as its parameter.
class RuxCheckSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(RuxCheckSummary, BoundaryAndDateRange)
{
    const SummaryCase &c = GetParam();
    HandShape shape;
    for (uint32_t v = 0; v < c.dates.size(); v++)
        shape.vdocs.push_back({"u" + std::to_string(v), c.dates[v], {}, {{0, {"w"}}, {1, {"w"}}}});
    shape.to_dates = c.to_dates;
    HandIndex hand(shape);
    rux_docs *docs = hand.get()->docs;
    // The constructor has already computed the boundary once. The flag is then set by hand and -5
    // stored, a value no case expects, so the assertions below see the result of the second
    // computation.
    docs->has_to_dates = c.to_date_flag;
    docs->sorted_until = -5;
    compute_doc_garbage_break_rux(hand.get());
    // Two documents per virtual document: the boundary is a document number.
    EXPECT_EQ(docs->sorted_until, c.boundary < 0 ? static_cast<int32_t>(docs->nb_docs) : 2 * c.boundary);
    EXPECT_EQ(docs->min_date, c.smallest);
    EXPECT_EQ(docs->max_date, c.largest);
}

// NoDateNeverBreaks has 6 after 7 with a 0 between and expects no boundary, yet the 0 counts as
// the smallest date. With the flag at 1 the end dates decide the order: starts 5, 9, 6 with ends
// 10, 11, 12 do not break, while ends 10, 9, 12 break at virtual document 1. The largest date is
// then taken from the ends, 12 in both cases. With the flag at 2 no break is looked for, but the
// date range is still computed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuxCheckSummary,
    testing::Values(SummaryCase{"Empty", {}, {}, 0, -1, static_cast<int32_t>(QV_NONE), 0},
                    SummaryCase{"OneVdoc", {20200101}, {}, 0, -1, 20200101, 20200101},
                    SummaryCase{"NoDateNeverBreaks", {5, 7, 0, 6}, {}, 0, -1, 0, 7},
                    SummaryCase{"FirstDecrease", {5, 7, 6}, {}, 0, 2, 5, 7},
                    SummaryCase{"OnlyTheFirstBreakCounts", {5, 4, 3}, {}, 0, 1, 3, 5},
                    SummaryCase{"EndDatesOrderAndWiden", {5, 9, 6}, {10, 11, 12}, 1, -1, 5, 12},
                    SummaryCase{"EndDateDecrease", {5, 6, 7}, {10, 9, 12}, 1, 1, 5, 12},
                    SummaryCase{"OtherFlagSearchesNoBreak", {5, 4}, {}, 2, -1, 4, 5}),
    [](const testing::TestParamInfo<SummaryCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- structural check

TEST(RuxCheckStructure, SoundIndexHasNoFindings)
{
    // Level 0 writes postings without contexts and level 1 with them, so both posting forms are
    // read.
    for (int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        HandIndex hand(sample_shape(level));
        EXPECT_EQ(check_output(hand.get()), "");
    }
}

TEST(RuxCheckStructure, SkipPairsOfALongTermMatchItsPostings)
{
    // The dates just have to rise so that the date boundary adds no finding; they need not be real
    // calendar days.
    HandShape shape;
    for (uint32_t v = 0; v < 250; v++)
        shape.vdocs.push_back({"u" + std::to_string(v), 20200101 + v, {}, {{0, {"w", "x", "w"}}}});
    HandIndex hand(shape);
    // nb_skip counts single numbers, not pairs. A term has a pair for its postings 0, 100 and 200,
    // each holding the document before that posting and an offset into the posting file: 2 terms
    // times 3 pairs times 2 numbers is 12.
    ASSERT_EQ(hand.get()->nb_skip, 12u);   // three pairs for each of w and x
    EXPECT_EQ(check_output(hand.get()), "");

    hand.get()->skip[2] = 98;   // the pair of posting 100 must hold document 99
    hand.get()->skip[5] += 1;   // and that of posting 200 its offset
    // The first expected message can be given in full, because the documents are known. For the
    // offset just the start is matched, as the numbers after it depend on the encoded size of the
    // postings.
    const std::string found = check_output(hand.get());
    EXPECT_NE(found.find("skip mismatch with toc for prev_doc of term 0, skip=98 real=99\n"), std::string::npos)
        << found;
    EXPECT_NE(found.find("skip mismatch with toc for tocpos of term 0 skip="), std::string::npos) << found;
}

// A case damages one freshly built index in place and names lines the check must then print. Other
// findings may appear beside them, since one wrong value can upset several comparisons.
struct DamageCase {
    const char *name;
    std::function<void(HandIndex &)> damage;
    std::vector<std::string> expected;   // lines that must be among the findings
};

class RuxCheckDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(RuxCheckDamage, FindingIsPrinted)
{
    HandIndex hand(sample_shape(1));
    // Damage is done after construction, so nothing recomputes the changed values. Document 3
    // belongs to virtual document 1, whose range runs from 2 up to but not including 4, hence
    // first=2 last=4 in the message. A last document of 6 is the first value past the table; it
    // fails the range test and also differs from alpha's real last document, 4.
    GetParam().damage(hand);
    // The skip table has 6 numbers here: alpha, beta and gamma have one pair each and the Boolean
    // terms none. Gamma's pair is therefore skip[4], its document, and skip[5], its offset.
    const std::string found = check_output(hand.get());
    for (const std::string &line : GetParam().expected)
        EXPECT_NE(found.find(line), std::string::npos) << "missing: " << line << "in:\n" << found;
}

// Terms of sample_shape: 0 xybt-lang:en, 1 xybt-kind:news, 2 alpha, 3 beta, 4 gamma.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuxCheckDamage,
    testing::Values(
        DamageCase{"StaleBoundary", [](HandIndex &h) { h.get()->docs->sorted_until = 2; },
                   {"doc garbage break is not consistent 2 != 6\n"}},
        DamageCase{"DocumentOfAnotherVdoc", [](HandIndex &h) { h.get()->docs->vdoc_of_doc[3] = 0; },
                   {"first_doc_id is not compatible with info_id, vdoc=1 doc=3 first=2 last=4\n"}},
        DamageCase{"BooleanListNamesAWord", [](HandIndex &h) { h.get()->docs->bool_ids[1] = 2; },
                   {"boolean term is wrong for vdoc 1\n"}},
        DamageCase{"BooleanListNamesNoWord", [](HandIndex &h) { h.get()->docs->bool_ids[0] = 77; },
                   {"boolean term is wrong for vdoc 0\n"}},
        DamageCase{"LastDocumentPastTheTable", [](HandIndex &h) { h.get()->term_last_doc[2] = 6; },
                   {"ld[6] for 2 wrong\n", "ld mismatch for term 2, ld = 6, doc=4\n"}},
        DamageCase{"FrequencyAboveDocuments", [](HandIndex &h) { h.get()->term_df[3] = 7; }, {"ft[7] for 3 wrong\n"}},
        DamageCase{"OffsetPastThePostingFile", [](HandIndex &h) { h.get()->term_toc_offset[4] = 1000; },
                   {"tocpos[1000] for 4 greater than size_toc "}},
        DamageCase{"SkipStartPastTheSkipTable", [](HandIndex &h) { h.get()->term_first_skip[4] = 40; },
                   {"toc_skip_pos[4]=40 bigger than size_toc_skip 6\n"}},
        DamageCase{"SkipBasePastTheDocuments", [](HandIndex &h) { h.get()->skip[4] = 9; },
                   {"skip[doc=9] for term 4 greater than nb_docs 6\n"}},
        DamageCase{"SkipOffsetPastThePostingFile", [](HandIndex &h) { h.get()->skip[5] = 5000; },
                   {"skip[5000] for 5 wrong\n", "skip mismatch with toc for tocpos of term 4 skip=5000 real="}},
        DamageCase{"PostingCutShort",
                   [](HandIndex &h) {
                       // Gamma has the highest id, so its last posting ends the file and is the
                       // one the cut hits. The shortened string has to go through set_toc again
                       // before the index sees the new length.
                       h.toc().resize(h.toc().size() - 2);
                       h.set_toc(h.toc());
                   },
                   {"posting of term 4 runs past its end at "}}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST(RuxCheckStructure, BackLengthBelowFourIsReported)
{
    // One word in one document gives term tables that also suit the five bytes written by hand
    // below, so the findings come from the posting itself.
    HandShape shape;
    shape.vdocs = {{"u", 1, {}, {{0, {"w"}}}}};
    HandIndex hand(shape);
    // delta 0, rest 3, tf 1, position 5, then a back length of 3 where 4 bytes precede it.
    hand.set_toc(std::string("\x00\x03\x01\x05\x03", 5));
    const std::string found = check_output(hand.get());
    EXPECT_NE(found.find("back pointer is too small, 3\n"), std::string::npos) << found;
    EXPECT_NE(found.find("back pointer is wrong 4!=5\n"), std::string::npos) << found;
    // This finding must be absent: tf 1 agrees with the one position stored, so the fields fill
    // the posting and just the back length is wrong.
    EXPECT_EQ(found.find("hoc, cid, pid wrong"), std::string::npos) << found;
}

TEST(RuxCheckStructure, FieldsNotFillingThePostingAreReported)
{
    HandShape shape;
    shape.vdocs = {{"u", 1, {}, {{0, {"w"}}}}};
    HandIndex hand(shape);
    // tf 2 announces two positions where the posting holds one before its back length.
    hand.set_toc(std::string("\x00\x03\x02\x05\x04", 5));
    // Delta, rest, tf and two positions would take 5 bytes and the back length a sixth, but the
    // posting ends after 5, which gives the 6!=5 in the message.
    const std::string found = check_output(hand.get());
    EXPECT_NE(found.find("hoc, cid, pid wrong 6!=5\n"), std::string::npos) << found;
}

// A live builder keeps its own documents and no posting file yet: the check reads the
// builder's table and stops before the postings.
TEST(RuxCheckStructure, LiveBuilderIsCheckedWithoutItsPostings)
{
    HandIndex hand(sample_shape());
    rux *index = hand.get();
    // The builder is zeroed memory in which just the document table and the term count are filled
    // in.
    set_builder_source_rux(index, static_cast<rux_builder *>(qv_alloc0(sizeof(rux_builder))));
    index->builder->docs = index->docs;
    index->builder->nb_terms = index->nb_terms;
    // With the index's own pointer empty, the check can reach the documents only through the
    // builder.
    index->docs = nullptr;
    // Document 5 belongs to virtual document 2, which covers 4 up to but not including 6. This
    // damage and the zero boundary show that the builder's table is really the one being read.
    index->builder->docs->vdoc_of_doc[5] = 1;
    index->builder->docs->sorted_until = 0;
    hand.set_toc("");
    index->nb_skip = 0;
    // The term tables still describe alpha's three documents, yet with a builder attached both
    // functions answer 0.
    EXPECT_EQ(get_ft_rux(index, 2), 0u);
    EXPECT_EQ(get_last_doc_for_term_rux(index, 2), 0u);
    // The whole output is compared, so a finding about terms, skip pairs or postings would fail
    // the test.
    EXPECT_EQ(check_output(index), "doc garbage break is not consistent 0 != 6\n"
                                   "first_doc_id is not compatible with info_id, vdoc=2 doc=5 first=4 last=6\n");
    // The table goes back to the index before HandIndex is destroyed, so that it has one owner
    // when rm_rux runs.
    index->docs = index->builder->docs;   // the builder does not own its table
    index->builder->docs = nullptr;
}

// ---------------------------------------------------------------- check against contexts

TEST(RuxCheckContexts, SoundIndexHasNoFindingsAndReportsProgress)
{
    // Findings go to the given stream and progress to stderr. Progress is one line per document,
    // counted from 0, so six documents end with 5/6.
    HandIndex hand(sample_shape(2));
    testing::internal::CaptureStderr();
    const std::string found = context_check_output(hand.get());
    const std::string progress = testing::internal::GetCapturedStderr();
    EXPECT_EQ(found, "");
    EXPECT_EQ(progress, "0/6\n1/6\n2/6\n3/6\n4/6\n5/6\n");
}

TEST(RuxCheckContexts, PostingsThatDisagreeWithTheContextsAreReported)
{
    // The contexts still come from the tokens, which have alpha at 0 and 2 in document 0 and at 0
    // in document 3. The posting of document 4 is repeated as it was, so it gives no finding.
    HandShape shape = sample_shape(2);
    // alpha (term 2) moved from position 2 to 1 in document 0 and dropped from document 3.
    shape.replaced["alpha"] = {{0, {0, 1}}, {4, {2}}};
    HandIndex hand(shape);
    testing::internal::CaptureStderr();
    const std::string found = context_check_output(hand.get());
    testing::internal::GetCapturedStderr();
    EXPECT_NE(found.find("ERROR: term 2 in doc 0 with wrong pos\n"), std::string::npos) << found;
    EXPECT_NE(found.find("ERROR: term 2 in doc 3 not found\n"), std::string::npos) << found;
}

TEST(RuxCheckContexts, SkipPairsOfALongTermAreFollowed)
{
    // With 150 postings each word has two skip pairs, for postings 0 and 100, so the first check
    // has to get past a pair in the middle of a list.
    HandShape shape;
    shape.context_level = 2;
    for (uint32_t v = 0; v < 150; v++)
        shape.vdocs.push_back({"u" + std::to_string(v), 1, {}, {{0, {"w", "x"}}}});
    HandIndex hand(shape);
    testing::internal::CaptureStderr();
    EXPECT_EQ(context_check_output(hand.get()), "");
    hand.get()->skip[1] += 1;   // the pair of posting 0 points one byte off
    EXPECT_NE(context_check_output(hand.get()).find("term 0 in doc 0 wrong for skip\n"), std::string::npos);
    testing::internal::GetCapturedStderr();
}

TEST(RuxCheckContexts, IndexWithoutContextFileIsSaidSo)
{
    // Level 1 writes postings with contexts but no context records. The check then prints this one
    // line and still returns 1.
    HandIndex hand(sample_shape(1));
    EXPECT_EQ(context_check_output(hand.get()), "no context file to check the postings against\n");
}

// ---------------------------------------------------------------- date order

TEST(RuxCheckDateOrder, SortedIndexAndFirstVdocOutOfOrder)
{
    d_string *url = init_d_string(16);
    uint32_t date = 0;
    {
        // A sorted index returns 1; the URL and date are not looked at, as there is no offending
        // document to name.
        HandIndex hand(sample_shape());
        EXPECT_EQ(is_date_sorted_rux(url, &date, hand.get()), 1);
    }
    HandShape shape;
    // The second virtual document has two documents, so the boundary, 1, is a document number that
    // has to be turned back into virtual document 1 to find its URL and date.
    shape.vdocs = {{"http://nine/", 9, {}, {{0, {"w"}}}}, {"http://three/", 3, {}, {{0, {"w"}}, {1, {"w"}}}}};
    HandIndex hand(shape);
    ASSERT_EQ(hand.get()->docs->sorted_until, 1);
    EXPECT_EQ(is_date_sorted_rux(url, &date, hand.get()), 0);
    EXPECT_STREQ(get_buff_d_string(url), "http://three/");
    EXPECT_EQ(date, 3u);
    free_d_string(url);
}

TEST(RuxCheckDateOrder, BoundaryDisagreeingWithTheDatesEndsTheProgram)
{
    HandShape shape;
    shape.vdocs = {{"http://nine/", 9, {}, {{0, {"w"}}}}, {"http://three/", 3, {}, {{0, {"w"}}}}};
    HandIndex unsorted(shape);
    // The dates 9, 3 break at document 1, but a boundary of 2, the document count, claims they are
    // sorted.
    unsorted.get()->docs->sorted_until = 2;
    HandIndex sorted(sample_shape());
    // This is the opposite disagreement: the dates rise throughout, but the boundary claims a
    // break at document 4, the start of the third virtual document.
    sorted.get()->docs->sorted_until = 4;
    d_string *url = init_d_string(16);
    uint32_t date = 0;
    // EXPECT_EXIT runs the call in a child process, so the exit leaves both indexes here intact
    // for normal release.
    EXPECT_EXIT(is_date_sorted_rux(url, &date, unsorted.get()), testing::ExitedWithCode(1), "wrong garbage break\n");
    EXPECT_EXIT(is_date_sorted_rux(url, &date, sorted.get()), testing::ExitedWithCode(1), "wrong garbage break\n");
    free_d_string(url);
}

// ---------------------------------------------------------------- inclusion

TEST(RuxCheckInclusion, IndexIncludesItselfAndAPartOfItself)
{
    // The check asks whether the first index contains the second, so the order of the arguments
    // matters in all the tests below.
    HandIndex a(sample_shape(1));
    EXPECT_EQ(inclusive_check_rux(a.get(), a.get(), nullptr), 1);

    // The second and third virtual documents alone, words numbered in another order.
    HandShape part = sample_shape(1);
    // Without the first virtual document, beta is met before alpha: beta becomes 2 and alpha 3,
    // where the full index has alpha 2 and beta 3. Documents 2 to 5 also become 0 to 3. Inclusion
    // must therefore hold across different term and document numbers.
    part.vdocs.erase(part.vdocs.begin());
    HandIndex b(part, {});
    EXPECT_NE(b.id("alpha"), a.id("alpha"));
    EXPECT_EQ(inclusive_check_rux(a.get(), b.get(), nullptr), 1);
    // The other way round it fails, because the smaller index lacks the first virtual document.
    EXPECT_EQ(inclusive_check_rux(b.get(), a.get(), nullptr), 0);
}

TEST(RuxCheckInclusion, MissingPositionFailsEvenWithAsManyOccurrences)
{
    // Both lists for t have two positions in the same document, {1, 3} and {2, 3}, so comparing
    // counts would not tell them apart; position 2 is missing from the first. With {3} alone the
    // second is a true subset and the check passes.
    HandShape with13, with23;
    with13.vdocs = with23.vdocs = {{"u", 1, {}, {{0, {"t", "x", "y", "z"}}}}};
    with13.replaced["t"] = {{0, {1, 3}}};
    with23.replaced["t"] = {{0, {2, 3}}};
    HandIndex a(with13), b(with23);
    EXPECT_EQ(inclusive_check_rux(a.get(), b.get(), nullptr), 0);
    with23.replaced["t"] = {{0, {3}}};
    HandIndex fewer(with23);
    EXPECT_EQ(inclusive_check_rux(a.get(), fewer.get(), nullptr), 1);
}

// A case changes one thing in the second index and leaves the first as the plain sample, so the
// failure can be put down to that change.
struct InclusionCase {
    const char *name;
    std::function<void(HandShape &)> change;   // made to the second index
};

class RuxCheckNotIncluded : public testing::TestWithParam<InclusionCase> {};

TEST_P(RuxCheckNotIncluded, DifferenceFailsTheCheck)
{
    HandIndex a(sample_shape(1));
    HandShape shape = sample_shape(1);
    GetParam().change(shape);
    HandIndex b(shape);
    EXPECT_EQ(inclusive_check_rux(a.get(), b.get(), nullptr), 0);
}

// BooleanTermTheFirstLacks uses a term the first index knows, but not for its third virtual
// document, so knowing the word is not enough. OccurrenceElsewhere keeps two alphas and one beta
// but moves them: alpha goes from 0 and 2 to 0 and 1, and beta from 1 to 2. WordTheFirstLacks adds
// a word with no id in the first index.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuxCheckNotIncluded,
    testing::Values(InclusionCase{"UrlUnknownToTheFirst", [](HandShape &s) { s.vdocs[1].url = "http://z.example/"; }},
                    InclusionCase{"OtherDate", [](HandShape &s) { s.vdocs[2].date = 20200304; }},
                    InclusionCase{"OtherField", [](HandShape &s) { s.vdocs[0].docs[1].field = 2; }},
                    InclusionCase{"MoreDocumentsInAVdoc",
                                  [](HandShape &s) { s.vdocs[2].docs.push_back({2, {"beta"}}); }},
                    InclusionCase{"BooleanTermTheFirstLacks", [](HandShape &s) { s.vdocs[2].bools = {"xybt-lang:en"}; }},
                    InclusionCase{"WordTheFirstLacks", [](HandShape &s) { s.vdocs[0].docs[0].tokens.push_back("delta"); }},
                    InclusionCase{"OccurrenceElsewhere",
                                  [](HandShape &s) { s.vdocs[0].docs[0].tokens = {"alpha", "alpha", "beta"}; }}),
    [](const testing::TestParamInfo<InclusionCase> &info) { return std::string(info.param.name); });

TEST(RuxCheckInclusion, EndDatesAreComparedWhenBothHaveThem)
{
    // Start dates and words are the same in both, so the one difference is the last end date,
    // 20200304 against 20200305.
    HandShape first = sample_shape(), second = sample_shape();
    first.to_dates = {20200102, 20200203, 20200304};
    second.to_dates = {20200102, 20200203, 20200305};
    HandIndex a(first), b(second);
    EXPECT_EQ(inclusive_check_rux(a.get(), b.get(), nullptr), 0);
    // Once the second index has no end dates there is nothing to compare them with, and the rest
    // matches.
    second.to_dates.clear();
    HandIndex without(second);
    EXPECT_EQ(inclusive_check_rux(a.get(), without.get(), nullptr), 1);
}

TEST(RuxCheckInclusion, NonLocalIndexAndCorruptPostingsEndTheProgram)
{
    HandIndex a(sample_shape());
    HandIndex b(sample_shape());
    // An index of another kind ends the program with code 1. The empty pattern matches whatever is
    // printed.
    b.get()->kind = RUX_SET;
    EXPECT_EXIT(inclusive_check_rux(a.get(), b.get(), nullptr), testing::ExitedWithCode(1), "");
    // The kind is set back first, so that the next exit comes from the damaged posting and the
    // index is released as a local one.
    b.get()->kind = RUX_LOCAL;
    b.toc()[b.toc().size() - 1] = '\x7f';   // the last posting's back length
    b.set_toc(b.toc());
    EXPECT_EXIT(inclusive_check_rux(a.get(), b.get(), nullptr), testing::ExitedWithCode(1), "data corrupt\n");
}

}  // namespace

namespace {

TEST(RuxCheckSpelling, TextWithoutSuggestionsIsCopiedUnchanged)
{
    // The output string starts with old text to show that the call replaces it and does not
    // append. The return value 0 goes with text for which nothing was suggested.
    HandIndex hand(sample_shape());
    d_string *out = strdup_d_string("left over from before");
    EXPECT_EQ(check_spelling_rux(out, "teh qick fox", hand.get(), nullptr), 0);
    EXPECT_STREQ(get_buff_d_string(out), "teh qick fox");
    free_d_string(out);
}

}  // namespace

namespace {

// The checks read damaged files in place: every cut and every overwritten byte must give
// findings, never a read outside the file.
TEST(RuxCheckCorruption, CutOrOverwrittenFilesAreCheckedWithinTheirBounds)
{
    // Level 2 is needed for the context check to run on the postings at all; at lower levels it
    // stops with a message.
    HandIndex hand(sample_shape(2));
    // Whole copies are kept because set_toc overwrites the object's own string at each step.
    const std::string toc = hand.toc();
    const std::string ctx = hand.ctx();
    testing::internal::CaptureStderr();
    // A cut at any length, 0 included, must give a finding in the structural check. The context
    // check is run for its reads alone, and its text is not looked at.
    for (size_t cut = 0; cut < toc.size(); cut++) {
        hand.set_toc(std::string(toc.data(), cut));
        EXPECT_NE(check_output(hand.get()), "") << cut;
        context_check_output(hand.get());
    }
    for (size_t at = 0; at < toc.size(); at++)
        for (char byte : {'\x00', '\xff', '\xc0'}) {
            // Each damage starts from the intact bytes, so exactly one byte is in question. It may
            // already have had the value written, which is why no finding is demanded here.
            std::string damaged = toc;
            damaged[at] = byte;
            hand.set_toc(damaged);
            check_output(hand.get());
            context_check_output(hand.get());
        }
    // The intact postings are restored first, so the runs below meet damage in the contexts alone.
    hand.set_toc(toc);
    for (size_t at = 0; at < ctx.size(); at++) {
        // The damaged contexts get a block of their exact size, as set_toc does for postings. A
        // std::string keeps a terminating zero behind its data, where a read one byte too far
        // would go unnoticed.
        auto damaged = std::make_unique<unsigned char[]>(ctx.size());
        std::memcpy(damaged.get(), ctx.data(), ctx.size());
        damaged[at] = 0xff;
        hand.get()->ctx = damaged.get();
        context_check_output(hand.get());
        // The length now ends just before the changed byte, so this second run meets a file that
        // is cut short but otherwise unchanged.
        hand.get()->ctx_length = at;   // and cut there
        context_check_output(hand.get());
        hand.get()->ctx_length = ctx.size();
    }
    // The last damaged block was freed when the loop ended, so the index must point to live bytes
    // again before it is used.
    hand.get()->ctx = reinterpret_cast<const unsigned char *>(hand.ctx().data());
    testing::internal::GetCapturedStderr();
    // With both files restored there are no findings, which shows that the checks left the index's
    // tables as they were.
    EXPECT_EQ(check_output(hand.get()), "");
}

}  // namespace
