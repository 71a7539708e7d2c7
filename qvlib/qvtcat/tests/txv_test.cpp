// Phrase document vectors: filling from two phrase matchers (the five main ids, the total
// of 25, lowering and the alphabet look-up), the byte string (golden bytes, every bad
// length and count refused), merging into a union and the allocation failures of reading.
#include "qvtcat/tx/txv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

using ids = std::vector<int32_t>;

ids main_of(const txv_vector *v)
{
    ids out;
    for (int32_t i = 0; i < v->nb_main; i++)
        out.push_back(get_at_dl_tab(v->main_ids, static_cast<uint32_t>(i)));
    return out;
}

ids extra_of(const txv_vector *v)
{
    ids out;
    for (int32_t i = 0; i < v->nb_extra; i++)
        out.push_back(get_at_dl_tab(v->extra_ids, static_cast<uint32_t>(i)));
    return out;
}

std::vector<float> weights_of(const df_tab *weights, int32_t n)
{
    std::vector<float> out;
    for (int32_t i = 0; i < n; i++) {
        float w = -1;
        get_df_tab(weights, static_cast<uint32_t>(i), &w);
        out.push_back(w);
    }
    return out;
}

// A vector holding the given ids, each with its weight.
txv_vector *vector_of(const std::vector<std::pair<int32_t, float>> &main,
                      const std::vector<std::pair<int32_t, float>> &extra)
{
    txv_vector *v = init_txv_vector();
    for (size_t i = 0; i < main.size(); i++) {
        set_at_dl_tab(v->main_ids, static_cast<uint32_t>(i), main[i].first);
        set_at_df_tab(v->main_weights, static_cast<uint32_t>(i), main[i].second);
    }
    for (size_t i = 0; i < extra.size(); i++) {
        set_at_dl_tab(v->extra_ids, static_cast<uint32_t>(i), extra[i].first);
        set_at_df_tab(v->extra_weights, static_cast<uint32_t>(i), extra[i].second);
    }
    v->nb_main = static_cast<int32_t>(main.size());
    v->nb_extra = static_cast<int32_t>(extra.size());
    return v;
}

std::string le32(std::initializer_list<int32_t> words)
{
    std::string out;
    for (int32_t w : words)
        for (int k = 0; k < 4; k++)
            out += static_cast<char>((static_cast<uint32_t>(w) >> (8 * k)) & 0xff);
    return out;
}

// Two matchers over blank-separated words, both lowering the text first, and an alphabet of
// phrase ids. The first matcher knows "p1" .. "p8" and "unlisted" (not in the alphabet);
// the second "x1" .. "x30" and "p3".
class Txv : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        tk_ = qv_test::make_test_words_tokenizer();
        ASSERT_NE(tk_, nullptr);
        std::string letters = "CASE_STANDARD\n";
        for (char c = 'A'; c <= 'Z'; c++)
            letters += std::string{c, static_cast<char>(c + 32), '\n'};
        cs_ = load_from_txt_file_case_semantic(dir_.write("case.txt", letters + "\n").c_str());
        ASSERT_NE(cs_, nullptr);   // the matchers take its uses and release it
        words_ = init_hash_string(251, 0);
        std::string first = "unlisted,u\nnew york,ny\n", second = "p3,again\n";
        add_elt_hash_string(words_, "new york", 40);
        for (int i = 1; i <= 8; i++) {
            first += "p" + std::to_string(i) + ",f\n";
            add_elt_hash_string(words_, ("p" + std::to_string(i)).c_str(), static_cast<uint32_t>(10 + i));
        }
        for (int i = 1; i <= 30; i++) {
            second += "x" + std::to_string(i) + ",s\n";
            add_elt_hash_string(words_, ("x" + std::to_string(i)).c_str(), static_cast<uint32_t>(100 + i));
        }
        alphabet_ = hash_string_to_alph_o(words_);
        ASSERT_NE(alphabet_, nullptr);
        t_ = init_txv();
        ASSERT_NE(t_, nullptr);
        t_->first = lowering_matcher("first.txt", first);
        t_->second = lowering_matcher("second.txt", second);
        ASSERT_NE(t_->first, nullptr);
        ASSERT_NE(t_->second, nullptr);
        e_ = init_txv_engine();
        ASSERT_NE(e_, nullptr);
    }
    void TearDown() override
    {
        rm_txv_engine(e_);
        rm_txv(t_);
        rm_alph_o(alphabet_, 0);
        rm_tokenizer_o(tk_, 0);
    }
    clmatcher *lowering_matcher(const char *name, const std::string &list)
    {
        d_string *message = init_d_string(100);
        clmatcher *listed = build_synonym_list(dir_.write(name, list).c_str(), 1, tk_, message);
        free_d_string(message);
        if (listed == nullptr)
            return nullptr;
        clmatcher *cm = build_clmatcher(listed->tokenizer, listed->cl, cs_);
        rm_clmatcher(listed, 0);
        return cm;
    }
    txv_vector *filled(const char *text)
    {
        txv_vector *v = init_txv_vector();
        EXPECT_EQ(get_doc_vector_txv(v, nullptr, text, alphabet_, t_, e_), 1);
        return v;
    }

    qv_test::ScratchDir dir_;
    tokenizer_o *tk_ = nullptr;
    case_semantic *cs_ = nullptr;   // not ours once the matchers hold it
    hash_string *words_ = nullptr;
    alph_o *alphabet_ = nullptr;
    txv *t_ = nullptr;
    txv_engine *e_ = nullptr;
};

TEST_F(Txv, SevenKnownPhrasesKeepTheFiveGreatestIdsAsMain)
{
    txv_vector *v = filled("p4 p1 unlisted p7 p2 p6 p3 p5 x2");
    EXPECT_EQ(v->nb_main, 5);
    EXPECT_EQ(main_of(v), (ids{17, 16, 15, 14, 13}));
    EXPECT_EQ(weights_of(v->main_weights, 5), (std::vector<float>(5, 1.0f)));
    // p3 is also one of the second matcher's phrases.
    EXPECT_EQ(extra_of(v), (ids{102, 13}));
    // A warm engine gives the same answer and keeps nothing of the earlier text.
    txv_vector *again = filled("p4 p1 unlisted p7 p2 p6 p3 p5 x2");
    EXPECT_EQ(main_of(again), main_of(v));
    EXPECT_EQ(extra_of(again), extra_of(v));
    txv_vector *other = filled("x9");
    EXPECT_EQ(main_of(other), ids{});
    EXPECT_EQ(extra_of(other), ids{109});
    rm_txv_vector(v);
    rm_txv_vector(again);
    rm_txv_vector(other);
}

TEST_F(Txv, BothListsTogetherHoldAtMostTwentyFiveIds)
{
    std::string text = "p1 p2 p3 p4 p5 p6";
    for (int i = 1; i <= 30; i++)
        text += " x" + std::to_string(i);
    txv_vector *v = filled(text.c_str());
    EXPECT_EQ(v->nb_main, 5);
    EXPECT_EQ(v->nb_extra, 20);
    ASSERT_EQ(v->nb_extra, 20);
    EXPECT_EQ(extra_of(v).front(), 130);
    EXPECT_EQ(extra_of(v).back(), 111);
    txv_vector *few = filled("p1 x1 x2");
    EXPECT_EQ(main_of(few), ids{11});
    EXPECT_EQ(extra_of(few), (ids{102, 101}));
    // Fewer main ids leave the extra list more of the 25.
    std::string two_main = "p1 p2";
    for (int i = 1; i <= 30; i++)
        two_main += " x" + std::to_string(i);
    txv_vector *wide = filled(two_main.c_str());
    EXPECT_EQ(wide->nb_main, 2);
    EXPECT_EQ(wide->nb_extra, 23);
    ASSERT_EQ(wide->nb_extra, 23);
    EXPECT_EQ(extra_of(wide).back(), 108);
    rm_txv_vector(v);
    rm_txv_vector(few);
    rm_txv_vector(wide);
}

// The matched bytes are looked up as they stand, capitals lowered: "New York" is the known
// "new york", while "new  york" (two blanks) matches the phrase but is not in the alphabet.
TEST_F(Txv, PhrasesAreLookedUpAsTheirLoweredBytes)
{
    txv_vector *v = filled("to New York, then NEW  YORK and P2");
    EXPECT_EQ(main_of(v), (ids{40, 12}));
    EXPECT_EQ(inString_alph_o(alphabet_, "New York", nullptr), QV_NONE) << "the alphabet was not added to";
    rm_txv_vector(v);
}

// Of a warm call's allocations, only the phrase matchers' own remain: the engine's scratch
// and the vector's tables are reused.
TEST_F(Txv, AWarmFillAllocatesNothingBeyondTheMatchers)
{
    const char text[] = "p4 p1 New York p7 p2 p6 p3 p5 x2 x7 x9";
    txv_vector *v = filled(text);
    uint64_t matchers_alone = 0;
    {
        qv_test::FailNthAllocation counting(0);
        match_string_clmatcher(e_->word_bounds, e_->char_bounds, e_->infos, text, 1, t_->first);
        match_string_clmatcher(e_->word_bounds, e_->char_bounds, e_->infos, text, 1, t_->second);
        matchers_alone = qv_test::alloc_calls();
    }
    {
        qv_test::FailNthAllocation counting(0);
        EXPECT_EQ(get_doc_vector_txv(v, nullptr, text, alphabet_, t_, e_), 1);
        EXPECT_EQ(qv_test::alloc_calls(), matchers_alone);
    }
    EXPECT_EQ(v->nb_main + v->nb_extra, 9);
    // The count sees the module's own allocations: a cold engine and vector make more.
    qv_test::FailNthAllocation counting(0);
    txv_engine *cold = init_txv_engine();
    txv_vector *fresh = init_txv_vector();
    EXPECT_EQ(get_doc_vector_txv(fresh, nullptr, text, alphabet_, t_, cold), 1);
    EXPECT_GT(qv_test::alloc_calls(), matchers_alone);
    rm_txv_vector(fresh);
    rm_txv_engine(cold);
    rm_txv_vector(v);
}

TEST_F(Txv, MissingMatchersOrTextGiveEmptyLists)
{
    txv_vector *v = init_txv_vector();
    EXPECT_EQ(get_doc_vector_txv(v, nullptr, nullptr, alphabet_, t_, e_), 1);
    EXPECT_EQ(v->nb_main + v->nb_extra, 0);
    txv empty{};
    EXPECT_EQ(get_doc_vector_txv(v, nullptr, "p1 x1", alphabet_, &empty, e_), 1);
    EXPECT_EQ(v->nb_main + v->nb_extra, 0);
    EXPECT_EQ(get_doc_vector_txv(v, nullptr, "p1 x1", nullptr, t_, e_), 1);
    EXPECT_EQ(v->nb_main + v->nb_extra, 0);
    EXPECT_EQ(get_doc_vector_txv(v, nullptr, "", alphabet_, t_, e_), 1);
    EXPECT_EQ(get_doc_vector_txv(nullptr, nullptr, "p1", alphabet_, t_, e_), 0);
    EXPECT_EQ(get_doc_vector_txv(v, nullptr, "p1", alphabet_, t_, nullptr), 0);
    rm_txv_vector(v);
}

TEST_F(Txv, TheStringVectorOfAFilledTextIsItsByteString)
{
    d_string *out = init_d_string(4);
    uint32_t length = 0;
    ASSERT_EQ(get_doc_strvector_txv(out, &length, "p2 x5 p1", alphabet_, t_, e_), 1);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(std::string(get_buff_d_string(out), length), le32({2, 12, 11, 1, 105}));
    EXPECT_EQ(get_doc_strvector_txv(out, &length, "x5", alphabet_, t_, nullptr), 0);
    free_d_string(out);
}

// A phrase found twice is listed twice, in the vector and its byte string; a merge keeps one
// entry for it weighing both finds.
TEST_F(Txv, ARepeatedPhraseIsListedTwiceAndMergesIntoOneEntry)
{
    txv_vector *v = filled("p3 p1 P3 x2 x2");
    EXPECT_EQ(main_of(v), (ids{13, 13, 11}));
    EXPECT_EQ(extra_of(v), (ids{102, 102, 13, 13}));   // p3 is the second's too
    d_string *out = init_d_string(1);
    uint32_t length = 0;
    ASSERT_EQ(to_str_txv_vector(out, &length, v), 1);
    EXPECT_EQ(std::string(get_buff_d_string(out), length), le32({3, 13, 13, 11, 4, 102, 102, 13, 13}));
    txv_vector *target = init_txv_vector();
    ASSERT_EQ(add_txv_vector(target, v), 1);
    EXPECT_EQ(main_of(target), (ids{11, 13}));
    EXPECT_EQ(weights_of(target->main_weights, 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(extra_of(target), (ids{13, 102}));
    EXPECT_EQ(weights_of(target->extra_weights, 2), (std::vector<float>{2, 2}));
    free_d_string(out);
    rm_txv_vector(target);
    rm_txv_vector(v);
}

TEST(TxvBytes, ThreeMainAndFourExtraIdsMakeThirtySixBytesThatReadBack)
{
    txv_vector *v = vector_of({{9, 2.5f}, {4, 1}, {-3, 1}}, {{100000, 1}, {7, 1}, {6, 1}, {0, 1}});
    d_string *out = init_d_string(1);
    uint32_t length = 0;
    ASSERT_EQ(to_str_txv_vector(out, &length, v), 1);
    EXPECT_EQ(length, 36u);
    const std::string bytes(get_buff_d_string(out), length);
    EXPECT_EQ(bytes, le32({3, 9, 4, -3, 4, 100000, 7, 6, 0}));
    EXPECT_EQ(last_c_d_string(out), 36u);
    txv_vector *back = from_str_txv_vector(bytes.data(), length);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(main_of(back), main_of(v));
    EXPECT_EQ(extra_of(back), extra_of(v));
    EXPECT_EQ(weights_of(back->main_weights, 3), (std::vector<float>(3, 1.0f))) << "weights are not stored";
    rm_txv_vector(back);

    txv_vector *none = vector_of({}, {});
    ASSERT_EQ(to_str_txv_vector(out, &length, none), 1);
    EXPECT_EQ(std::string(get_buff_d_string(out), length), le32({0, 0}));
    none->nb_extra = -1;
    EXPECT_EQ(to_str_txv_vector(out, &length, none), 0);
    EXPECT_EQ(length, 8u) << "untouched on failure";
    rm_txv_vector(none);
    rm_txv_vector(v);
    free_d_string(out);
}

TEST(TxvBytes, ShortOrInconsistentStringsAreRefused)
{
    const std::string good = le32({3, 9, 4, 3, 4, 10, 7, 6, 0});
    for (size_t cut = 0; cut < good.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(from_str_txv_vector(good.data(), static_cast<uint32_t>(cut)), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_NE(errors.last().find("Corrupt document vector: "), std::string::npos) << errors.last();
    }
    struct bad_case {
        std::string bytes;
        const char *reason;
    };
    const bad_case cases[] = {
        {good + std::string(1, '\0'), "bytes follow the last id"},
        {le32({0, 0, 0}), "bytes follow the last id"},
        {le32({-1, 0}), "negative count"},
        {le32({0, -2}), "negative count"},
        {le32({INT32_MAX, 0}), "the ids are fewer than the count claims"},
        {le32({1, 5, INT32_MAX}), "the ids are fewer than the count claims"},
        {le32({1, 0}), "the ids are fewer than the count claims"},   // no room left for nb_extra
        {le32({1, 5}), "the ids are fewer than the count claims"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.reason);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(from_str_txv_vector(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), nullptr);
        EXPECT_NE(errors.last().find(std::string("Corrupt document vector: ") + c.reason), std::string::npos)
            << errors.last();
    }
    EXPECT_EQ(from_str_txv_vector(nullptr, 8), nullptr);
}

TEST(TxvBytes, ReadingSurvivesEveryRefusedAllocation)
{
    const std::string good = le32({1, 9, 2, 10, 7});
    qv_test::run_fault_loop([&] { return from_str_txv_vector(good.data(), static_cast<uint32_t>(good.size())); },
                            [](txv_vector *v) { rm_txv_vector(v); });
}

TEST(TxvMerge, MergingIntoAnEmptyTargetCopiesIdsAndWeights)
{
    txv_vector *target = init_txv_vector();
    txv_vector *v = vector_of({{2, 0.5f}, {8, 3}}, {{5, 1.5f}});
    ASSERT_EQ(add_txv_vector(target, v), 1);
    EXPECT_EQ(main_of(target), (ids{2, 8}));
    EXPECT_EQ(weights_of(target->main_weights, 2), (std::vector<float>{0.5f, 3}));
    EXPECT_EQ(extra_of(target), ids{5});
    EXPECT_EQ(weights_of(target->extra_weights, 1), std::vector<float>{1.5f});
    EXPECT_EQ(main_of(v), (ids{2, 8})) << "the merged vector is not changed";
    EXPECT_EQ(add_txv_vector(target, nullptr), 1);
    EXPECT_EQ(add_txv_vector(nullptr, v), 0);
    rm_txv_vector(target);
    rm_txv_vector(v);
}

// Filling gives descending ids: merging must still give the union, equal ids summed.
TEST_F(Txv, MergingTwoFilledVectorsGivesTheirUnion)
{
    txv_vector *a = filled("p5 p1 p3 x4");
    txv_vector *b = filled("p2 p3 p8 x1 x4");
    ASSERT_EQ(main_of(a), (ids{15, 13, 11}));
    ASSERT_EQ(main_of(b), (ids{18, 13, 12}));
    txv_vector *target = init_txv_vector();
    const txv_vector *both[] = {a, nullptr, b};
    ASSERT_EQ(union_txv_vector(target, both, 3), 1);
    EXPECT_EQ(main_of(target), (ids{11, 12, 13, 15, 18}));
    EXPECT_EQ(weights_of(target->main_weights, 5), (std::vector<float>{1, 1, 2, 1, 1}));
    EXPECT_EQ(extra_of(target), (ids{13, 101, 104}));
    EXPECT_EQ(weights_of(target->extra_weights, 3), (std::vector<float>{2, 1, 2}));
    // Merging a into itself doubles its weights; a target already ascending stays so.
    ASSERT_EQ(add_txv_vector(a, a), 1);
    EXPECT_EQ(main_of(a), (ids{11, 13, 15}));
    EXPECT_EQ(weights_of(a->main_weights, 3), (std::vector<float>{2, 2, 2}));
    // The byte string of a filled vector keeps the filling order.
    d_string *out = init_d_string(1);
    uint32_t length = 0;
    ASSERT_EQ(to_str_txv_vector(out, &length, b), 1);
    EXPECT_EQ(std::string(get_buff_d_string(out), length), le32({3, 18, 13, 12, 3, 104, 101, 13}));
    EXPECT_EQ(union_txv_vector(target, nullptr, 1), 0);
    EXPECT_EQ(union_txv_vector(target, nullptr, 0), 1);
    free_d_string(out);
    rm_txv_vector(target);
    rm_txv_vector(a);
    rm_txv_vector(b);
}

}  // namespace
