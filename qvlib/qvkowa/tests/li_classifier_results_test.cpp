// Classifier match results: rows appended, read back, emptied and refilled; the sentence
// record released through the holder's tokenizer; the scratch engine's owner rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_engine.h"

namespace {

struct Results {
    li_classifier_results *r = init_li_classifier_results();
    ~Results() { rm_li_classifier_results(r); }
};

struct Info {
    d_string *s;
    explicit Info(const char *text) : s(init_d_string(16)) { strcpy_d_string(s, text); }
    ~Info() { free_d_string(s); }
};

// set, first token, last token, start, end, field, origin, info
using Row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, std::string>;

std::vector<Row> export_rows(const li_classifier_results *r)
{
    std::vector<Row> out;
    for (uint32_t i = 0; i < get_nb_export_matches_li_classifier_result(r); i++) {
        uint32_t ft = 0, lt = 0, fc = 0, lc = 0, field = 0;
        int32_t origin = -1;
        EXPECT_EQ(get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &field, &origin, r, i), 1);
        out.emplace_back(get_entry_set_id_li_classifier_result(r, i), ft, lt, fc, lc, field, origin,
                         get_entry_set_info_li_classifier_result(nullptr, r, i));
    }
    return out;
}

std::vector<Row> concept_rows(const li_classifier_results *r)
{
    std::vector<Row> out;
    for (uint32_t i = 0; i < get_nb_concept_matches_li_classifier_result(r); i++) {
        uint32_t ft = 0, lt = 0, fc = 0, lc = 0, field = 0;
        EXPECT_EQ(get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &field, r, i), 1);
        out.emplace_back(get_concept_set_id_li_classifier_result(r, i), ft, lt, fc, lc, field, 0,
                         get_concept_set_info_li_classifier_result(nullptr, r, i));
    }
    return out;
}

TEST(LiClassifierResults, NewResultsAreEmptyWithASentenceRecord)
{
    Results res;
    ASSERT_NE(res.r, nullptr);
    EXPECT_EQ(res.r->owner, 0);
    EXPECT_EQ(res.r->count, 0);
    ASSERT_NE(res.r->sentence, nullptr);
    EXPECT_EQ(res.r->tokenizer, nullptr);
    EXPECT_EQ(get_nb_export_matches_li_classifier_result(res.r), 0u);
    EXPECT_EQ(get_nb_concept_matches_li_classifier_result(res.r), 0u);
    EXPECT_EQ(get_entry_set_id_li_classifier_result(res.r, 0), QV_NONE);
    EXPECT_EQ(get_concept_set_info_li_classifier_result(nullptr, res.r, 0), nullptr);
}

TEST(LiClassifierResults, RowsReadBackInOrderWithTheirInfoTexts)
{
    Results res;
    Info city("city,US"), empty("");
    ASSERT_EQ(add_match_export_li_classifier_results(res.r, 7, 2, 3, 10, 17, LI_CLASSIFIER_NO_FIELD,
                                                     LI_CLASSIFIER_ORIGIN_PHRASE, city.s),
              1);
    ASSERT_EQ(add_match_export_li_classifier_results(res.r, 0, 5, 5, 30, 33, 4, LI_CLASSIFIER_ORIGIN_REGEX, nullptr),
              1);
    ASSERT_EQ(add_match_li_classifier_results(res.r, 3, 0, 1, 0, 8, 2, empty.s), 1);
    ASSERT_EQ(add_match_li_classifier_results(res.r, 9, 4, 6, 20, 40, LI_CLASSIFIER_NO_FIELD, nullptr), 1);

    EXPECT_EQ(export_rows(res.r), (std::vector<Row>{Row{7, 2, 3, 10, 17, QV_NONE, 0, "city,US"},
                                                    Row{0, 5, 5, 30, 33, 4, 1, ""}}));
    EXPECT_EQ(concept_rows(res.r),
              (std::vector<Row>{Row{3, 0, 1, 0, 8, 2, 0, ""}, Row{9, 4, 6, 20, 40, QV_NONE, 0, ""}}));

    // The text was copied: changing the caller's string leaves the row alone.
    strcpy_d_string(city.s, "changed");
    d_string *out = init_d_string(4);
    EXPECT_STREQ(get_entry_set_info_li_classifier_result(out, res.r, 0), "city,US");
    EXPECT_STREQ(get_buff_d_string(out), "city,US");
    free_d_string(out);

    // Past the count: no set, no text, the out values untouched.
    uint32_t ft = 99, lt = 99, fc = 99, lc = 99, field = 99;
    int32_t origin = 99;
    EXPECT_EQ(get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &field, &origin, res.r, 2), 0);
    EXPECT_EQ(get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &field, res.r, 2), 0);
    EXPECT_EQ(ft + lt + fc + lc + field + static_cast<uint32_t>(origin), 6u * 99u);
    EXPECT_EQ(get_concept_set_id_li_classifier_result(res.r, 2), QV_NONE);
    EXPECT_EQ(get_entry_set_info_li_classifier_result(nullptr, res.r, 2), nullptr);
}

TEST(LiClassifierResults, ClearEmptiesBothTablesAndTheNextMatchIsRowZero)
{
    Results res;
    Info a("a"), b("b");
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_EQ(add_match_export_li_classifier_results(res.r, i, i, i, i, i, i, 1, a.s), 1);
        ASSERT_EQ(add_match_li_classifier_results(res.r, i, i, i, i, i, i, a.s), 1);
    }
    clear_li_classifier_results(res.r);
    EXPECT_EQ(get_nb_export_matches_li_classifier_result(res.r), 0u);
    EXPECT_EQ(get_nb_concept_matches_li_classifier_result(res.r), 0u);
    // Stale rows behind the count are not readable.
    EXPECT_EQ(get_entry_set_id_li_classifier_result(res.r, 1), QV_NONE);
    EXPECT_EQ(export_rows(res.r), std::vector<Row>{});

    ASSERT_EQ(add_match_li_classifier_results(res.r, 42, 8, 9, 50, 60, LI_CLASSIFIER_NO_FIELD, nullptr), 1);
    EXPECT_EQ(concept_rows(res.r), (std::vector<Row>{Row{42, 8, 9, 50, 60, QV_NONE, 0, ""}}));
    EXPECT_EQ(export_rows(res.r), std::vector<Row>{});
    ASSERT_EQ(add_match_export_li_classifier_results(res.r, 5, 1, 2, 3, 4, 0, 0, b.s), 1);
    EXPECT_EQ(export_rows(res.r), (std::vector<Row>{Row{5, 1, 2, 3, 4, 0, 0, "b"}}));
}

// Many more rows than the first room, over several clears: every column grows alike and a
// row never mixes values of two matches.
TEST(LiClassifierResults, TablesGrowPastTheirFirstRoomAcrossTexts)
{
    Results res;
    Info info("x");
    for (uint32_t text = 0; text < 3; text++) {
        clear_li_classifier_results(res.r);
        const uint32_t n = 40 + 30 * text;
        std::vector<Row> want_exports, want_concepts;
        for (uint32_t i = 0; i < n; i++) {
            const std::string t = std::to_string(text) + ":" + std::to_string(i);
            strcpy_d_string(info.s, t.c_str());
            ASSERT_EQ(add_match_export_li_classifier_results(res.r, i, i + 1, i + 2, i + 3, i + 4, i + 5,
                                                             static_cast<int32_t>(i % 2), info.s),
                      1);
            ASSERT_EQ(add_match_li_classifier_results(res.r, n - i, i, i, 2 * i, 2 * i + 1, text, info.s), 1);
            want_exports.emplace_back(i, i + 1, i + 2, i + 3, i + 4, i + 5, static_cast<int32_t>(i % 2), t);
            want_concepts.emplace_back(n - i, i, i, 2 * i, 2 * i + 1, text, 0, t);
        }
        EXPECT_EQ(export_rows(res.r), want_exports);
        EXPECT_EQ(concept_rows(res.r), want_concepts);
    }
}

// The holder sets the tokenizer that cut the record's words; the results release those
// tokens through it (ASan reports anything left or freed twice).
TEST(LiClassifierResults, TheSentenceRecordIsReleasedThroughTheTokenizer)
{
    qv_test::ScratchDir dir;
    tokenizer_o *tk = li_test::rule_language_tokenizer(dir);
    ASSERT_NE(tk, nullptr);
    li_classifier_results *r = init_li_classifier_results();
    ASSERT_NE(r, nullptr);
    r->tokenizer = tk;
    EXPECT_GT(tokenize_to_sent_info(r->sentence, "the Paris office", tk), 0u);
    rm_li_classifier_results(r);
    rm_tokenizer_o(tk, 0);

    // Without a tokenizer the words added one by one are plain tokens.
    li_classifier_results *plain = init_li_classifier_results();
    ASSERT_NE(plain, nullptr);
    EXPECT_GE(add_word_si(plain->sentence, nullptr, "word", 0, 3, 0, 0), 0);
    EXPECT_EQ(nb_words_sent_info(plain->sentence), 1u);
    rm_li_classifier_results(plain);
    rm_li_classifier_results(nullptr);
}

// Memory running out at any allocation: creation gives null without leaking, and an append
// that cannot grow a column or the texts returns 0 with the count and the earlier rows as
// they were.
TEST(LiClassifierResults, MemoryFailuresLeaveNothingHalfMade)
{
    qv_test::ErrorRecorder errors;   // the texts' table raises when it cannot grow
    for (uint64_t n = 1;; n++) {
        qv_test::FailNthAllocation fail(n);
        li_classifier_results *r = init_li_classifier_results();
        const bool failed = fail.failed();
        if (failed) {
            EXPECT_EQ(r, nullptr) << "allocation " << n;
        }
        rm_li_classifier_results(r);
        if (!failed)
            break;
    }

    const std::string long_text(600, 'i');
    for (uint64_t n = 1;; n++) {
        Results res;
        ASSERT_NE(res.r, nullptr);
        Info first("first"), big(long_text.c_str());
        ASSERT_EQ(add_match_export_li_classifier_results(res.r, 1, 0, 0, 0, 4, 0, 0, first.s), 1);
        ASSERT_EQ(add_match_li_classifier_results(res.r, 2, 0, 0, 0, 4, 0, first.s), 1);
        for (uint32_t i = 1; i < 16; i++) {   // up to the first room: the next row grows every column
            ASSERT_EQ(add_match_export_li_classifier_results(res.r, 1, i, i, i, i, 0, 0, nullptr), 1);
            ASSERT_EQ(add_match_li_classifier_results(res.r, 2, i, i, i, i, 0, nullptr), 1);
        }
        int added_export = 0, added_concept = 0;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(n);
            added_export = add_match_export_li_classifier_results(res.r, 9, 16, 17, 80, 90, 3, 1, big.s);
            added_concept = add_match_li_classifier_results(res.r, 8, 16, 17, 80, 90, 3, big.s);
            failed = fail.failed();
        }
        EXPECT_EQ(get_nb_export_matches_li_classifier_result(res.r), 16u + static_cast<uint32_t>(added_export));
        EXPECT_EQ(get_nb_concept_matches_li_classifier_result(res.r), 16u + static_cast<uint32_t>(added_concept));
        EXPECT_EQ(export_rows(res.r).front(), (Row{1, 0, 0, 0, 4, 0, 0, "first"})) << "allocation " << n;
        EXPECT_EQ(concept_rows(res.r).front(), (Row{2, 0, 0, 0, 4, 0, 0, "first"})) << "allocation " << n;
        if (added_export == 1) {
            EXPECT_EQ(export_rows(res.r).back(), (Row{9, 16, 17, 80, 90, 3, 1, long_text}));
        }
        if (added_concept == 1) {
            EXPECT_EQ(concept_rows(res.r).back(), (Row{8, 16, 17, 80, 90, 3, 0, long_text}));
        }
        // The next append after the failure goes to the row the failed one would have taken.
        ASSERT_EQ(add_match_li_classifier_results(res.r, 7, 0, 0, 0, 0, 0, nullptr), 1);
        EXPECT_EQ(get_concept_set_id_li_classifier_result(res.r, 16u + static_cast<uint32_t>(added_concept)), 7u);
        if (!failed) {
            EXPECT_EQ(added_export + added_concept, 2);
            break;
        }
    }
}

TEST(LiClassifierEngine, ReleasedOnlyByItsOwnerAndLastReference)
{
    li_classifier_engine *e = init_li_classifier_engine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, 0);
    EXPECT_EQ(e->count, 0);
    ASSERT_NE(e->pool, nullptr);
    e->owner = 5;
    e->count = 2;
    rm_li_classifier_engine(e, 0);   // another owner: nothing
    EXPECT_EQ(e->count, 2);
    rm_li_classifier_engine(e, 5);   // one reference dropped
    EXPECT_EQ(e->count, 1);
    rm_li_classifier_engine(e, 5);   // the last one frees the pool and the record
    rm_li_classifier_engine(nullptr, 0);
}

}  // namespace
