// Tests of the automaton tokenizer's body in each layout, and its memory image.
#include "qvltk/aut_tokenizer_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/aut_tokenizer_test_support.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvstd/file_cookies.h"

namespace {

using aut_test::cut;
using Tokens = std::vector<std::string>;

// Checks the stream format of the automaton tokenizer: what is written for a given compatibility
// date, and what reading gives back. body_of writes a tokenizer to a string under a chosen date
// and read_body turns such a string into a new tokenizer, so tests can compare, edit or shorten
// the bytes in between. The write date is global state, set for one write and put back to 0, which
// selects the newest layout. Further tests cover refused allocations, failing writes, absent parts
// and the tokenizer_o wrapper around the same body.
const char kText[] = "Mr. Smith don't see New York City:) 42";

class AutTokenizerIo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    // Puts the global write date back even when a test ends early, so the next test starts with
    // the newest layout.
    void TearDown() override { set_qv_write_time_stamp(0); }

    // A tokenizer with every resource but the normaliser.
    aut_tokenizer *full()
    {
        // "New York City" is listed twice under type 8, which makes one compound with the two
        // categories big and apple. With city that gives three category names, and "do/n't" gives
        // the two contraction parts that the first test counts.
        aut_tokenizer *at = aut_test::build(dir_, {"[A-Za-z']+,2\n[0-9]+,4\n[.:)],5\nMr,TRAIL,[.],2\n",
                                                   "New York:7:city\nNew York City:8:big\nNew York City:8:apple\n",
                                                   "don't:do/n't:2\n", "\\x3a\\x29,6\n", true});
        EXPECT_NE(at, nullptr);
        add_case_mapping_aut_tokenizer(at, aut_test::write_ascii_case_mapping(dir_).c_str());
        EXPECT_NE(at->case_map, nullptr);
        return at;
    }

    // The date picks the layout version, with 0 for the newest. It is reset before returning, so a
    // later write that sets no date is not affected.
    std::string body_of(aut_tokenizer *at, int32_t date)
    {
        set_qv_write_time_stamp(date);
        std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_aut_tokenizer(f, at) == 1; });
        set_qv_write_time_stamp(0);
        return bytes;
    }

    // Returns a new tokenizer for the caller to remove, or null when the body is refused. The
    // stream is closed in both cases.
    static aut_tokenizer *read_body(const std::string &bytes)
    {
        FILE *in = qv_test::stream_of(bytes);
        aut_tokenizer *at = read_aut_tokenizer(in);
        p_fclose(in);   // with the cookies the reader left on the stream
        return at;
    }

    qv_test::ScratchDir dir_;
};

TEST_F(AutTokenizerIo, EveryResourceSurvivesTheNewestLayout)
{
    aut_tokenizer *at = full();
    const std::string bytes = body_of(at, 0);
    // The body opens with two little-endian words of four bytes, the tag and then the layout
    // version, which is why later tests look for the version at byte 4.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(23987483) + qv_test::le32(8));
    aut_tokenizer *back = read_body(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->lookahead, 1);
    EXPECT_EQ(back->lookahead_letter, 4);
    EXPECT_EQ(back->nb_compounds, at->nb_compounds);
    EXPECT_EQ(back->nb_categories, at->nb_categories);
    EXPECT_EQ(back->nb_category_names, 3u);
    EXPECT_EQ(back->nb_contractions, 1u);
    EXPECT_EQ(back->nb_parts, 2u);
    EXPECT_NE(back->known_types, nullptr);
    ASSERT_NE(back->case_map, nullptr);
    EXPECT_EQ(back->case_flag, 85);
    EXPECT_EQ(cut(back, kText, QV_NONE, true), cut(at, kText, QV_NONE, true));
    rm_aut_tokenizer(back, 0);
    rm_aut_tokenizer(at, 0);
}

// Each layout from its first date: what it keeps of the full tokenizer.
struct LayoutCase {
    int32_t date;
    int32_t version;
    bool compounds, contractions, known, case_map;
};
// The first two rows are consecutive days on either side of a version change, and so are the last
// two; they pin the switch to the exact day. Read downwards, a part once kept stays kept:
// compounds from version 3, contractions from 5, known types from 6 and the case map from 8.
const LayoutCase kLayouts[] = {
    {20050119, 1, false, false, false, false}, {20050120, 2, false, false, false, false},
    {20080403, 3, true, false, false, false},  {20080925, 4, true, false, false, false},
    {20080929, 5, true, true, false, false},   {20081210, 6, true, true, true, false},
    {20090210, 7, true, true, true, false},    {20100221, 7, true, true, true, false},
    {20100222, 8, true, true, true, true},
};

TEST_F(AutTokenizerIo, LayoutsByCompatibilityDateReadBack)
{
    aut_tokenizer *at = full();
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_aut_tokenizer(c.date), c.version);
        const std::string bytes = body_of(at, c.date);
        EXPECT_EQ(bytes.substr(4, 4), qv_test::le32(c.version));
        aut_tokenizer *back = read_body(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->compound_automaton != nullptr, c.compounds);
        EXPECT_EQ(back->contraction_automaton != nullptr, c.contractions);
        EXPECT_EQ(back->known_types != nullptr, c.known);
        EXPECT_EQ(back->case_map != nullptr, c.case_map);
        // The source tokenizer has no normaliser, so none may appear whatever the version.
        EXPECT_EQ(back->normaliser, nullptr);
        // The case flag comes back as 85 in all the layouts, including those that drop the case
        // map.
        EXPECT_EQ(back->case_flag, 85);
        // Version 1 does not carry the lookahead, so it reads back as 0 there.
        EXPECT_EQ(back->lookahead, c.version >= 2 ? 1 : 0);
        if (c.compounds) {
            // Version 3 keeps one category per compound; the search still finds it.
            token *t = init_token_aut_tokenizer(back);
            ASSERT_NE(first_token_aut_tokenizer(t, back, "New York City"), nullptr);
            EXPECT_EQ(t->type, 8);
            ASSERT_GE(t->nb_categories, 1);
            // The comparison stops at the first terminator, so it covers the first category alone.
            // The count on the next line tells the layouts apart: 1 for version 3, which loses
            // apple, and 2 from version 4 on.
            EXPECT_STREQ(get_buff_d_string(t->categories), ":big");
            EXPECT_EQ(t->nb_categories, c.version == 3 ? 1 : 2);
            rm_token_aut_tokenizer(back, t, 0);
        }
        rm_aut_tokenizer(back, 0);
    }
    rm_aut_tokenizer(at, 0);
}

// Reading is repeated by the fault loop, which gets a reader and a way to remove what it returns.
// The source tokenizer is removed beforehand, since the loop works from the bytes alone.
TEST_F(AutTokenizerIo, RefusedAllocationsWhileReadingGiveNullWithoutLeaks)
{
    aut_tokenizer *at = full();
    const std::string bytes = body_of(at, 0);
    rm_aut_tokenizer(at, 0);
    qv_test::ErrorRecorder errors;
    qv_test::run_fault_loop([&] { return read_body(bytes); }, [](aut_tokenizer *back) { rm_aut_tokenizer(back, 0); });
}

TEST_F(AutTokenizerIo, AbsentPartsAreSingleWords)
{
    aut_tokenizer *at = init_aut_tokenizer();
    // A count without its automaton must leave no trace: the expected body is ten words, 40 bytes,
    // and 5 is not among them.
    at->nb_compounds = 5;   // no compound automaton: the counts are not written
    const std::string absent = qv_test::le32(100000000);
    EXPECT_EQ(body_of(at, 0), qv_test::le32(23987483) + qv_test::le32(8) + qv_test::le32(0) + qv_test::le32(0) +
                                  absent + absent + absent + absent + absent + absent);
    rm_aut_tokenizer(at, 0);
}

// The category list closes each compound's run with an end mark, so two compounds without
// categories still give a list of two. The mark is the same word that stands for an absent part.
TEST_F(AutTokenizerIo, CompoundsWithoutCategoriesWriteEndMarksAndNoNames)
{
    aut_tokenizer *at = aut_test::build(dir_, {"[A-Za-z]+,2\n", "New York\nLos Angeles\n"});
    EXPECT_EQ(at->nb_compounds, 2u);
    EXPECT_EQ(at->nb_categories, 2u);   // one end mark per compound
    EXPECT_EQ(at->nb_category_names, 0u);
    const std::string bytes = body_of(at, 0);
    const std::string tail = qv_test::le32(2) + qv_test::le32(100000000) + qv_test::le32(100000000) +
                             qv_test::le32(100000000);   // list size, two end marks, no names
    // Searched for rather than compared at a fixed place, because the automata written ahead of it
    // vary in length.
    EXPECT_NE(bytes.find(tail), std::string::npos);
    aut_tokenizer *back = read_body(bytes);
    ASSERT_NE(back, nullptr);
    // Tokens are shown as first byte, last byte, text and type, with both ends included: the eight
    // bytes of "New York" run from 0 to 7. Type 3 is what a compound gets when its line names
    // none.
    EXPECT_EQ(cut(back, "New York"), (Tokens{"0-7:New York:3"}));
    rm_aut_tokenizer(back, 0);
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizerIo, CountWordOfAbsenceReadsAsZero)
{
    aut_tokenizer *at = aut_test::build(dir_, {"[A-Za-z]+,2\n", "New York\n"});
    std::string bytes = body_of(at, 0);
    // Replace the compound count, its two arrays and the list by the absence word.
    const std::string counted = qv_test::le32(1) + qv_test::le32(3) + qv_test::le32(0) + qv_test::le32(1) +
                                qv_test::le32(100000000);
    const size_t at_counts = bytes.find(counted);
    ASSERT_NE(at_counts, std::string::npos);
    bytes.replace(at_counts, counted.size(), qv_test::le32(100000000) + qv_test::le32(100000000));
    aut_tokenizer *back = read_body(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_compounds, 0u);
    EXPECT_EQ(back->compound_types, nullptr);
    EXPECT_EQ(back->nb_categories, 0u);
    EXPECT_EQ(back->categories, nullptr);
    EXPECT_EQ(cut(back, "New York"), (Tokens{"0-2:New:2", "4-7:York:2"}));   // keys without data stay words
    rm_aut_tokenizer(back, 0);
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizerIo, BadBodiesAreRefused)
{
    qv_test::ErrorRecorder errors;
    // Version 9 is one past the newest, and the body ends right there, so the refusal has to come
    // from the version word. The two checks below look for the source name and the message in the
    // recorded error.
    EXPECT_EQ(read_body(qv_test::le32(23987483) + qv_test::le32(9)), nullptr);
    EXPECT_TRUE(errors.any_contains("qvltk/aut_tokenizer/aut_tokenizer,"));
    EXPECT_TRUE(errors.any_contains(",read_aut_tokenizer] error 0.\nUnknown input version.\n"));

    aut_tokenizer *at = aut_test::build(dir_, {"[a-z']+,2\n", "ab cd\n", "don't:do/n't:2\n", "\\x3a,5\n"});
    const std::string bytes = body_of(at, 0);
    // Tries each proper prefix, from the empty body to one byte short of the whole. The tokenizer
    // is kept small because the body is read once for every byte it holds.
    for (size_t n = 0; n < bytes.size(); n++) {
        aut_tokenizer *cut_short = read_body(bytes.substr(0, n));
        EXPECT_EQ(cut_short, nullptr) << n;
        // The expectation above does not stop the loop, so a prefix that did give a tokenizer is
        // released here.
        rm_aut_tokenizer(cut_short, 0);
    }
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizerIo, WriteFailuresAreReported)
{
    // Compounds with a category, a contraction and the further rule text are all present, so the
    // failures can fall in the writing of different parts.
    aut_tokenizer *at = aut_test::build(dir_, {"[a-z']+,2\n", "ab cd:7:x\n", "don't:do/n't:2\n", "\\x3a,5\n"});
    qv_test::run_write_failure_loop([&](FILE *f) { return write_aut_tokenizer(f, at) == 1; }, 256);
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizerIo, TokenizerObjectCarriesTheKindTagTwice)
{
    aut_tokenizer *at = full();
    tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
    // The first word comes from the tokenizer_o writer and the second from the body's own start,
    // so the layout version sits at byte 8 here instead of byte 4.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(23987483) + qv_test::le32(23987483));
    FILE *in = qv_test::stream_of(bytes);
    tokenizer_o *back = read_tokenizer_o(in);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, TKZO_AUTOMATON);
    EXPECT_EQ(cut(static_cast<aut_tokenizer *>(back->object), kText), cut(at, kText));
    // Each wrapper releases the tokenizer inside it, so neither at nor the one read back is
    // removed separately.
    rm_tokenizer_o(back, 0);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
