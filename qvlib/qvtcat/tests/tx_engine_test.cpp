// The per-call companions of matching: engine and input life cycles, the printer, normalized
// match strings, the result's tokenizer and the context calls over a pattern data record.
#include "qvtcat/tx/tx_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvmemd/mem.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/tokenizer_o.h"
#include "tx_rec_test_support.h"
#include "zade/hash_string.h"

namespace tx_engine_test {

using tx_rec_test::HandData;

// Makes with one allocation refused, at about a hundred places spread over a whole make and
// at its last few: each refused make gives null (the leak checker sees what it left).
// The sub-objects' own refusals are their tests'; here it is the unwinding that matters.
// The number of refused makes.
template <typename Make, typename Release>
uint64_t refusals_give_null(Make make, Release release)
{
    uint64_t total = 0;
    {
        // A guard for allocation 0 refuses nothing and only counts, so this first make gives the
        // number of allocations to spread the refusals over. The inner block ends the count before
        // any refusing guard exists.
        qv_test::FailNthAllocation counting(0);
        release(make());
        total = qv_test::alloc_calls();
    }
    // At least 1, so the loop always advances: 50 allocations give stride 1 and each one is
    // refused, 1000 give stride 11.
    const uint64_t stride = total / 100 + 1;
    uint64_t refusals = 0;
    // Strides while the next stop stays below total - 3, then goes one by one. With 1000
    // allocations nth is 1, 12, ... 991, then 992 to 1000, a hundred makes in all. Below three
    // allocations total - 3 wraps to a huge value, which does no harm as the stride is then 1.
    for (uint64_t nth = 1; nth <= total; nth = nth + stride < total - 3 ? nth + stride : nth + 1) {
        SCOPED_TRACE(nth);
        qv_test::ErrorRecorder errors;
        bool refused = false;
        // The lambda confines the refusing guard to the make itself: failed() is read while the
        // guard still lives, and the checks and the release below run with allocation working
        // again.
        auto *made = [&] {
            qv_test::FailNthAllocation failing(nth);
            auto *object = make();
            refused = failing.failed();
            return object;
        }();
        // Holds only if every make allocates as often as the counted one. A make whose first run
        // also did some one-time setup would leave the last values of nth unreached.
        EXPECT_TRUE(refused);
        if (refused)
            refusals++;
        EXPECT_EQ(made, nullptr);
        // Reached only when the check above has failed; releasing the object keeps that failure
        // from also showing up as a leak.
        if (made != nullptr)
            release(made);
    }
    return refusals;
}

TEST(TxEngine, LifeCycle)
{
    tx_engine *engine = init_tx_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->tag_engine, nullptr);
    EXPECT_NE(engine->classifier_engine, nullptr);
    EXPECT_NE(engine->dt_engine, nullptr);
    EXPECT_NE(engine->ltk_engine, nullptr);
    EXPECT_NE(engine->htagger_engine, nullptr);
    EXPECT_NE(engine->hntagger_engine, nullptr);
    EXPECT_NE(engine->u_htagger_engine, nullptr);
    // The alphabet and the tagger results belong to matching calls, so a fresh engine has none.
    EXPECT_EQ(engine->word_alphabet, nullptr);
    EXPECT_EQ(engine->htagger_result, nullptr);
    EXPECT_EQ(engine->hntagger_result, nullptr);
    EXPECT_EQ(engine->u_htagger_result, nullptr);
    EXPECT_EQ(engine->has_conditional, 0);
    // With two uses, a release under owner 4, which is not the engine's, leaves the count at 2.
    // Each release under owner 0 takes one use away, and the last one frees the engine, so nothing
    // may read it afterwards.
    engine->ref_count = 2;
    rm_tx_engine(engine, 4);
    EXPECT_EQ(engine->ref_count, 2);
    rm_tx_engine(engine, 0);
    EXPECT_EQ(engine->ref_count, 1);
    rm_tx_engine(engine, 0);

    // More than 7 refusals means that a make allocates at least eight times, so the loop cannot
    // pass by having had nearly nothing to refuse.
    EXPECT_GT(refusals_give_null(init_tx_engine, [](tx_engine *e) { rm_tx_engine(e, 0); }), 7u);
}

class TxInput : public ::testing::Test {
  protected:
    // Runs once before the suite's first test, so what it allocates stays out of the counts taken
    // by refusals_give_null.
    static void SetUpTestSuite() { ASSERT_EQ(init_mcat(), 1); }
};

TEST_F(TxInput, LifeCycleTextAndClearing)
{
    tx_input *input = init_tx_input();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->format, 0);
    EXPECT_EQ(input->text->length, 0u);
    EXPECT_GE(input->text->capacity, 1000u);
    EXPECT_NE(input->mcat_input, nullptr);
    EXPECT_NE(input->mcat_context, nullptr);
    EXPECT_NE(input->mcat_engine, nullptr);
    EXPECT_NE(input->mcat_result, nullptr);

    // Set by hand so that the reset is visible: a new text must drop the parsed state of the one
    // before.
    input->parsed = 1;
    ASSERT_EQ(set_input_tx_input(input, "<doc>some text</doc>"), 1);
    EXPECT_STREQ(input->text->buff, "<doc>some text</doc>");
    EXPECT_EQ(input->parsed, 0);

    set_format_tx_input(input, "xml");
    EXPECT_EQ(input->format, 1);
    input->parsed = 1;
    clear_tx_input(input);
    EXPECT_EQ(input->format, 0);
    EXPECT_EQ(input->parsed, 0);
    EXPECT_EQ(input->text->length, 0u);

    input->ref_count = 2;
    rm_tx_input(input, 3);
    EXPECT_EQ(input->ref_count, 2);
    rm_tx_input(input, 0);
    rm_tx_input(input, 0);

    EXPECT_GT(refusals_give_null(init_tx_input, [](tx_input *i) { rm_tx_input(i, 0); }), 5u);
}

TEST_F(TxInput, FormatIsXmlOnlyForTheTwoExactNames)
{
    tx_input *input = init_tx_input();
    ASSERT_NE(input, nullptr);
    const struct {
        const char *name;
        int32_t format;
    } cases[] = {{"xml", 1}, {"XML", 1}, {"Xml", 0}, {"xML", 0}, {"xml ", 0}, {"html", 0}, {"", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        // Starts from the opposite value, so a call that left the field alone would fail in every
        // case, the null name included.
        input->format = 1 - c.format;
        set_format_tx_input(input, c.name);
        EXPECT_EQ(input->format, c.format) << (c.name != nullptr ? c.name : "null");
    }
    rm_tx_input(input, 0);
}

// Releases the result when the scope ends, also when a failed ASSERT leaves the test early.
struct ResultHolder {
    tx_result *r = init_tx_result();
    ~ResultHolder() { rm_tx_result(r, 0); }
};

std::string printed(const tx_result *result, const tx_context *context, const tx_data *data)
{
    return qv_test::bytes_written_by([&](FILE *out) { display_tx_result(out, result, context, data); });
}

TEST(TxResultPrint, OneLinePerMatchEndingWithTheInformation)
{
    HandData data{{{"pets/cat", TX_PATTERN_CLASSIFIER}, {"big", TX_PATTERN_REGEX}}};
    ResultHolder h;
    strcpy_d_string(h.r->text, "the big cat");
    // Words 1 to 2 and bytes 4 to 10, both ends included: in "the big cat" the "b" is byte 4 and
    // the final "t" byte 10. Pattern 0 is "pets/cat", printed below without its "pets/" part.
    add_match_tx_result(h.r, 1, 2, 4, 10, 0, "big cat", "NP(big cat)", "", &data.record);
    // The bare cases of the printer: no pattern gives "<>", a null analysis gives empty braces,
    // and the "\c" inside the information comes out as a comma.
    add_match_tx_result(h.r, 1, 1, 4, 6, TX_NO_PATTERN, "big", nullptr, "size\\cl", &data.record);
    tx_context *context = init_tx_context();   // every show_ option on by default
    EXPECT_EQ(printed(h.r, context, &data.record),
              "the big cat\n"
              "RESULT: 2 matches.\n"
              "<cat>[1(4)-2(10)] /big cat/ ANALYSIS={NP(big cat)} INFO={}\n"
              "<>[1(4)-1(6)] /big/ ANALYSIS={} INFO={size,l}\n");
    // With these five options off, the text line and the INFO part are what remains of the output.
    context->show_count = context->show_pattern_names = context->show_positions = 0;
    context->show_string = context->showanalysis = 0;
    EXPECT_EQ(printed(h.r, context, &data.record), "the big cat\n INFO={}\n INFO={size,l}\n");
    rm_tx_context(context, 0);
}

TEST(TxResultNormalized, RootOfOneWordMatchesUnderStemming)
{
    // Code 1 cuts one letter and adds nothing, "cats" to "cat"; code 2 cuts three and adds "ouse",
    // "mice" to "mouse".
    mdic_test::mdic_holder dic(mdic_test::make_mdic({{"Cats", 1}, {"mice", 2}}, mdic_test::code_file({"1:N", "3ouse:N"})));
    ASSERT_NE(dic.md, nullptr);
    HandData data{{{"p", TX_PATTERN_CLASSIFIER}}};
    data.record.mdic = dic.md;
    ResultHolder h;
    add_match_tx_result(h.r, 0, 0, 0, 3, 0, "Cats", nullptr, "", &data.record);
    add_match_tx_result(h.r, 1, 1, 5, 8, 0, "mice", nullptr, "", &data.record);
    // Both words are in the dictionary, but a match of two words is only lower-cased, even under
    // stemming. "Dogs" below is one word the dictionary lacks, so it keeps its ending too.
    add_match_tx_result(h.r, 2, 3, 10, 18, 0, "Cats MICE", nullptr, "", &data.record);
    add_match_tx_result(h.r, 4, 4, 20, 23, 0, "Dogs", nullptr, "", &data.record);
    tx_context *context = init_tx_context();
    // Shorter than "cats mice", so the buffer has to grow; each call replaces what the last one
    // wrote.
    d_string *out = init_d_string(4);
    const char *plain[] = {"cats", "mice", "cats mice", "dogs"};
    const char *stemmed[] = {"cat", "mouse", "cats mice", "dogs"};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(get_normalized_string_tx_result(out, i, h.r, context, &data.record), 1);
        EXPECT_STREQ(out->buff, plain[i]) << i;
    }
    set_stemming_tx_context(context);
    for (uint32_t i = 0; i < 4; i++) {
        get_normalized_string_tx_result(out, i, h.r, context, &data.record);
        EXPECT_STREQ(out->buff, stemmed[i]) << i;
    }
    data.record.mdic = nullptr;   // stemming without a dictionary keeps the text
    get_normalized_string_tx_result(out, 0, h.r, context, &data.record);
    EXPECT_STREQ(out->buff, "cats");
    free_d_string(out);
    rm_tx_context(context, 0);
}

TEST(TxResultTokenizer, TheDataChoosesTheSentenceTokenizer)
{
    tokenizer_o *own = qv_test::make_test_words_tokenizer();
    tx_data data{};
    ResultHolder h;
    set_tx_result_tkzo(h.r, &data);
    EXPECT_EQ(h.r->tokenizer, nullptr);   // none: unchanged
    data.tokenizer = own;
    set_tx_result_tkzo(h.r, &data);
    EXPECT_EQ(h.r->tokenizer, own);
    // A Unicode segmenter without an htagger falls back on the record's tokenizer.
    data.utf8_tokenizer = reinterpret_cast<u_tokenizer_o *>(&data);
    // Cleared so that the next call has to set it again. The segmenter pointer above is a mere
    // non-null mark aimed at the record itself and must never be used as a segmenter.
    h.r->tokenizer = nullptr;
    set_tx_result_tkzo(h.r, &data);
    EXPECT_EQ(h.r->tokenizer, own);
    rm_tokenizer_o(own, 0);
}

TEST(TxContextOverData, CallsReadTheRecordsNamesAndPriorities)
{
    HandData data{{{"A", TX_PATTERN_CLASSIFIER}, {"B", TX_PATTERN_CLASSIFIER}, {"C", TX_PATTERN_REGEX}}};
    hash_string *ids = init_hash_string(31, 0);
    // Each id is the pattern's index in data, which also indexes the priorities below.
    add_elt_hash_string(ids, "A", 0);
    add_elt_hash_string(ids, "B", 1);
    add_elt_hash_string(ids, "C", 2);
    data.record.pattern_ids = ids;
    int32_t priorities[] = {1, 5, 3};
    data.record.priorities = priorities;
    data.record.has_priorities = 1;

    tx_context *context = get_from_data_tx_context(&data.record);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->use_priorities, 1);
    ASSERT_EQ(context->priority_count, 3u);
    // Among three patterns, B (1) has priority 5 and C (2) has 3, so the larger number wins.
    EXPECT_EQ(get_priority_relation_tx_context(context, 3, 1, 2), TX_PRIORITY_WINS_STRONGLY);

    EXPECT_EQ(add_pattern_filter_tx_context(context, "C", &data.record), 2u);
    EXPECT_EQ(add_pattern_filter_tx_context(context, "Z", &data.record), QV_NONE);
    // Once a filter is set, only the patterns added to it are reported: C is, A is not.
    EXPECT_EQ(is_pattern_reported_tx_context(context, 2, 3), 1);
    EXPECT_EQ(is_pattern_reported_tx_context(context, 0, 3), 0);

    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/priorities";
    FILE *f = fopen(path.c_str(), "w");
    fputs("A>>B\n", f);
    fclose(f);
    EXPECT_EQ(set_pattern_priority_from_file_tx_context(context, path.c_str(), &data.record), 1);
    // By the record's numbers A (1) would not beat B (5); the relation read from the file decides
    // over them.
    EXPECT_EQ(get_priority_relation_tx_context(context, 3, 0, 1), TX_PRIORITY_WINS_STRONGLY);
    rm_tx_context(context, 0);
    free_hash_string(ids);
}

// A holder that tags its engine, input and result with its own owner still gets back every
// part they made for themselves (the leak checker sees any left).
TEST(TxEngine, OwnedPartsGoBackUnderTheHoldersOwner)
{
    // This test is outside the TxInput fixture, so it makes the call itself before init_tx_input.
    ASSERT_EQ(init_mcat(), 1);
    tx_engine *engine = init_tx_engine();
    ASSERT_NE(engine, nullptr);
    // Once tagged, the engine is released by passing 9, the same number; the input and the result
    // below follow the same pattern.
    engine->owner = 9;
    rm_tx_engine(engine, 9);
    tx_input *input = init_tx_input();
    ASSERT_NE(input, nullptr);
    input->owner = 9;
    rm_tx_input(input, 9);
    tx_result *result = init_tx_result();
    ASSERT_NE(result, nullptr);
    result->owner = 9;
    rm_tx_result(result, 9);
}

}  // namespace tx_engine_test
