#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_search.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/cspeller_test_support.h"
#include "zedaziz/tests/speller_text_support.h"

using namespace speller_text_test;

namespace {

using words = std::vector<std::string>;

// The English speller (a main-process speller) with the predefined corrections, shared by
// the tests; each test brings its engine, as a thread does.
class SpellerTextTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        speller_test::register_speller_test_kinds();
        ts_ = english_thread_speller();
    }
    static void TearDownTestSuite()
    {
        rm_thread_speller(ts_, ts_ != nullptr ? ts_->owner : 0);
        ts_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(ts_, nullptr);
        engine_ = init_thread_speller_engine(ts_);
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        // The engine's token was made by the matcher's tokenizer: the engine goes first.
        rm_thread_speller_engine(engine_, engine_->owner);
        use_matcher(ts_->sp, nullptr);
        ts_->sp->context_match = 0;
        set_trace_thread_spelling(0);
        set_speller_trace_stream(nullptr);
    }

    std::vector<corrected> run(const std::string &text, const text_records::options &o = {})
    {
        return records_.run(text, ts_, engine_, o);
    }

    // correct_word_in_context_thread_speller over the word text[start..end].
    words correct(const std::string &text, int32_t start, int32_t end, int32_t *first = nullptr,
                  int32_t *last = nullptr, d_string *phrase = nullptr, df_tab *costs = nullptr)
    {
        std::string copy = text;
        const uint32_t n = correct_word_in_context_thread_speller(out_.text(), out_.offsets(), costs, 0, copy.data(),
                                                                  start, end, first, last, phrase, ts_, engine_,
                                                                  records_.pool());
        EXPECT_EQ(copy, text);
        words found;
        for (uint32_t i = 0; i < n; i++)
            found.emplace_back(get_buff_d_string(out_.text()) + get_at_dl_tab(out_.offsets(), i));
        return found;
    }

    static thread_speller *ts_;
    thread_speller_engine *engine_ = nullptr;
    text_records records_;
    speller_thread_test::output_records out_;
};

thread_speller *SpellerTextTest::ts_ = nullptr;

const words kAppel = {"app", "apps", "ampul"};   // the speller's own order for "appel"

// The flat answer of a whole-text check: one line a corrected word.
std::string flat(const std::vector<corrected> &found)
{
    std::string text;
    for (const corrected &c : found) {
        text += std::to_string(c.first_token) + "-" + std::to_string(c.after_token) + " " +
                std::to_string(c.char_start) + "-" + std::to_string(c.char_end) + ":";
        for (const std::string &s : c.suggestions)
            text += " " + s;
        text += "\n";
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------- word and phrase checks

TEST(SpellerTextWordTest, HasNumFindsADecimalDigit)
{
    EXPECT_EQ(has_num("abc1"), 1);
    EXPECT_EQ(has_num("0"), 1);
    EXPECT_EQ(has_num("abc"), 0);
    EXPECT_EQ(has_num("xiv"), 0);
    EXPECT_EQ(has_num(""), 0);
    EXPECT_EQ(has_num(nullptr), 0);
}

// The accepted-word set, the white-space speller's list and the finite-state speller each
// accept a word; without an engine the check makes its own.
TEST_F(SpellerTextTest, AWordIsCorrectForAnyOfTheThreeLists)
{
    hash_string *accepted = init_hash_string(10, 0);
    ASSERT_NE(accepted, nullptr);
    add_elt_hash_string(accepted, "zorkish", 0);
    cspeller *whitespace = cspeller_test::speller_of(cspeller_test::kWords);
    ASSERT_NE(whitespace, nullptr);
    thread_speller *ts = init_thread_speller(ts_->sp, whitespace);
    ASSERT_NE(ts, nullptr);
    ts->accepted = accepted;
    struct {
        const char *word;
        int alone;   // the English speller alone
        int all;     // with the accepted set and the white-space speller
    } const cases[] = {
        {"active", 1, 1}, {"Active", 1, 1}, {"ACTIVE", 1, 1}, {"XIV", 1, 1},  {"zorkish", 0, 1},
        {"house", 0, 1},  {"activ", 0, 0},  {"paris", 0, 0},  {"", 0, 0},
    };
    for (const auto &c : cases) {
        std::string word = c.word;
        EXPECT_EQ(is_word_correct_thread_speller(word.data(), ts_, engine_), c.alone) << c.word;
        EXPECT_EQ(is_word_correct_thread_speller(word.data(), ts_, nullptr), c.alone) << c.word;
        EXPECT_EQ(is_word_correct_thread_speller(word.data(), ts, engine_), c.all) << c.word;
        EXPECT_EQ(word, c.word);
    }
    // Without a finite-state speller only the other two answer.
    thread_speller *bare = init_thread_speller(nullptr, whitespace);
    std::string house = "house", active = "active";
    EXPECT_EQ(is_word_correct_thread_speller(house.data(), bare, nullptr), 1);
    EXPECT_EQ(is_word_correct_thread_speller(active.data(), bare, nullptr), 0);
    EXPECT_EQ(is_word_correct_thread_speller(nullptr, ts_, engine_), 0);
    rm_thread_speller(bare, bare->owner);
    rm_thread_speller(ts, ts->owner);
}

TEST_F(SpellerTextTest, WordsWithADigitAreAcceptedUnlessNumbersAreChecked)
{
    std::string word = "acid1";
    EXPECT_EQ(is_word_correct_thread_speller_cond(word.data(), ts_, engine_, 0), 1);
    EXPECT_EQ(is_word_correct_thread_speller_cond(word.data(), ts_, engine_, 1), 0);
    std::string plain = "acidd";
    EXPECT_EQ(is_word_correct_thread_speller_cond(plain.data(), ts_, engine_, 0), 0);

    // The engine's accept-numbers flag decides in the text check.
    EXPECT_EQ(flat(run("acid1 zz9zz")), "");
    engine_->accept_numbers = 1;
    const std::vector<corrected> found = run("acid1 zz9zz");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].first_token, 0);
    EXPECT_EQ(found[0].char_end, 4);
}

TEST_F(SpellerTextTest, APhraseIsCorrectWhenEachOfItsWordsIs)
{
    struct {
        const char *text;
        uint32_t min_word_length;
        int32_t numbers;
        int correct;
    } const cases[] = {
        {"active angler", 2, 0, 1},
        {"active anglr", 2, 0, 0},
        {"", 2, 0, 1},                // no token
        {" , ; ", 2, 0, 1},
        {"active xq", 2, 0, 0},       // long enough to be checked
        {"active xq", 3, 0, 1},       // too short, and not listed
        {"active u", 2, 0, 0},        // too short, but listed
        {"active acid1", 2, 0, 1},    // digits accepted
        {"active acid1", 2, 1, 0},
        {"teh active", 2, 0, 0},
    };
    sent_info *si = init_sent_info();
    for (const auto &c : cases)
        EXPECT_EQ(is_phrase_correct_thread_speller(c.text, ts_, si, nullptr, c.min_word_length, c.numbers),
                  c.correct)
            << c.text << " " << c.min_word_length;
    EXPECT_EQ(is_phrase_correct_thread_speller(nullptr, ts_, si, nullptr, 2, 0), 0);
    rm_sent_info(si, ts_->sp->word_tokenizer, si->owner);
}

// ---------------------------------------------------------------- the text check

// The cases of the text check over the English speller with the predefined corrections and
// the context pattern "active apps".
TEST_F(SpellerTextTest, TheTextCheckCorrectsWhatItShould)
{
    use_matcher(ts_->sp, matcher_of({"active apps"}));
    struct {
        const char *text;
        uint32_t min_word_length;
        int phrase;
        int suggest_all;
        const char *expected;
    } const cases[] = {
        // A short word is not checked; listed, its predefined corrections are its suggestions.
        {"ant anx active", 4, 0, 0, ""},
        {"teh active", 4, 0, 0, "0-1 0-2: the\n"},
        {"thx angler", 4, 0, 0, "0-1 0-2: thanks thank you\n"},
        // A long listed word that the speller rejects takes its predefined corrections; one it
        // accepts is left alone.
        {"recieve", 2, 0, 0, "0-1 0-6: receive\n"},
        // Suggest-all corrects correct words too; the pattern picks one of three for "appel".
        {"active angler", 2, 0, 1, nullptr},
        // The pattern confirms "apps" across the misspelled token and the one before it: with
        // the phrase switch one span of both tokens with the phrase, else the word alone.
        {"active appel", 2, 1, 0, "0-2 0-11: active apps\n"},
        {"active appel", 2, 0, 0, "1-2 7-11: apps\n"},
        {"appel", 2, 1, 0, "0-1 0-4: app apps ampul\n"},
        {"active appel.", 2, 1, 0, "0-2 0-11: active apps\n"},
    };
    for (const auto &c : cases) {
        text_records::options o;
        o.min_word_length = c.min_word_length;
        o.phrase = c.phrase;
        o.suggest_all = c.suggest_all;
        const std::vector<corrected> found = run(c.text, o);
        if (c.expected != nullptr) {
            EXPECT_EQ(flat(found), c.expected) << c.text;
        } else {
            ASSERT_EQ(found.size(), 2u) << c.text;
            EXPECT_EQ(found[0].first_token, 0);
            EXPECT_EQ(found[1].first_token, 1);
        }
    }
}

// Under the context-match switch a word whose suggestions no pattern confirms gets none; it
// then goes to the dictionary-speller result as a word without suggestion. Off, all stay.
TEST_F(SpellerTextTest, TheContextMatchSwitchDropsUnconfirmedSuggestions)
{
    use_matcher(ts_->sp, matcher_of({"active apps"}));
    EXPECT_EQ(correct("angler appel", 7, 11), kAppel);
    ts_->sp->context_match = 1;
    EXPECT_EQ(correct("angler appel", 7, 11), words{});
    EXPECT_EQ(correct("active appel", 7, 11), words{"apps"});

    rspeller_result *rresult = init_rspeller_result();
    ASSERT_NE(rresult, nullptr);
    EXPECT_EQ(flat(records_.run("angler appel", ts_, engine_, {}, rresult)), "");
    ASSERT_EQ(nb_incorrect_nosugg_rspeller_result(rresult), 1u);
    int32_t start = 0, end = 0, first = 0, after = 0;
    EXPECT_STREQ(get_incorrect_nosugg_rspeller_result(&start, &end, &first, &after, 0, rresult), "appel");
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 11);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(after, 2);
    // A word with corrections is not recorded there.
    EXPECT_EQ(flat(records_.run("active appel", ts_, engine_, {}, rresult)), "1-2 7-11: apps\n");
    EXPECT_EQ(nb_incorrect_nosugg_rspeller_result(rresult), 1u);
    rm_rspeller_result(rresult, rresult->owner);
}

// When the matcher's own patterns find nothing, the speller's second classifier is tried.
TEST_F(SpellerTextTest, TheSecondClassifierConfirmsWhenTheMatcherFindsNothing)
{
    use_matcher(ts_->sp, matcher_of({"bless bug"}));
    qv_test::ScratchDir dir;
    classifier *second = build_classifier_with_strings(dir.write("second", "active/apps,ok\n").c_str(), '/', ',', 1);
    ASSERT_NE(second, nullptr);
    ts_->sp->phrases = second;
    int32_t first = 0, last = 0;
    d_string *phrase = init_d_string(10);
    EXPECT_EQ(correct("active appel", 7, 11, &first, &last, phrase), words{"apps"});
    EXPECT_STREQ(get_buff_d_string(phrase), "active apps");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    ts_->sp->phrases = nullptr;
    rm_classifier(second, second->top.owner);
    EXPECT_EQ(correct("active appel", 7, 11, &first, &last, phrase), kAppel);
    EXPECT_EQ(first, static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(last, static_cast<int32_t>(QV_NONE));
    free_d_string(phrase);
}

// A '/' inside a suggestion stands for a blank in the candidate; without a phrase string
// the covered tokens stay QV_NONE even when a pattern confirms.
TEST_F(SpellerTextTest, TheContextCheckReadsSlashesAsBlanks)
{
    use_matcher(ts_->sp, matcher_of({"active apps"}));
    d_string *out = init_d_string(10);
    dl_tab *offsets = init_dl_tab(4);
    const std::string list = std::string("ap/ps") + '\0' + "app" + '\0';
    memcpy_d_string(out, list.data(), list.size());
    set_at_dl_tab(offsets, 0, 0);
    set_at_dl_tab(offsets, 1, 6);
    set_at_dl_tab(offsets, 2, 10);
    uint32_t n = 2;
    int32_t first = 0, last = 0;
    check_context_speller(out, offsets, "active apps", 7, 10, &n, &first, &last, nullptr, ts_->sp, nullptr, engine_);
    EXPECT_EQ(n, 2u);   // "ap ps" is not "apps": nothing confirmed, the switch is off
    EXPECT_EQ(first, static_cast<int32_t>(QV_NONE));

    const std::string confirmed = std::string("app") + '\0' + "apps" + '\0';
    memcpy_d_string(out, confirmed.data(), confirmed.size());
    set_at_dl_tab(offsets, 1, 4);
    set_at_dl_tab(offsets, 2, 9);
    check_context_speller(out, offsets, "active apps", 7, 10, &n, &first, &last, nullptr, ts_->sp, nullptr, engine_);
    EXPECT_EQ(n, 1u);
    EXPECT_STREQ(get_buff_d_string(out), "apps");
    EXPECT_EQ(first, static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(last, static_cast<int32_t>(QV_NONE));
    free_d_string(out);
    free_dl_tab(offsets);
}

// The costs of a corrected word are the speller's, and a suggestion chosen in context keeps
// its own cost.
TEST_F(SpellerTextTest, CostsFollowTheirSuggestions)
{
    df_tab *costs = init_df_tab(10);
    ASSERT_EQ(correct("angler appel", 7, 11, nullptr, nullptr, nullptr, costs), kAppel);
    std::vector<float> all;
    for (uint32_t j = 0; j < kAppel.size(); j++)
        all.push_back(*get_at_df_tab(costs, j));
    EXPECT_EQ(flat(run("angler appel")), "1-2 7-11: app apps ampul\n");
    for (uint32_t j = 0; j < kAppel.size(); j++)
        EXPECT_EQ(records_.cost(0, j), all[j]) << j;

    use_matcher(ts_->sp, matcher_of({"active apps"}));
    EXPECT_EQ(correct("active appel", 7, 11, nullptr, nullptr, nullptr, costs), words{"apps"});
    EXPECT_EQ(*get_at_df_tab(costs, 0), all[1]);
    EXPECT_EQ(flat(run("active appel")), "1-2 7-11: apps\n");
    EXPECT_EQ(records_.cost(0, 0), all[1]);
    // Predefined corrections cost nothing, whatever a run before left in the table.
    EXPECT_EQ(flat(run("teh")), "0-1 0-2: the\n");
    EXPECT_EQ(records_.cost(0, 0), 0.0f);
    free_df_tab(costs);
}

// The white-space speller's correction stands when it keeps the first letter; one that
// changes it is rejected (and traced) and the finite-state speller is asked.
TEST_F(SpellerTextTest, TheWhiteSpaceSpellerMustKeepTheFirstLetter)
{
    cspeller *whitespace = cspeller_test::speller_of(cspeller_test::kWords);
    ASSERT_NE(whitespace, nullptr);
    thread_speller *ts = init_thread_speller(ts_->sp, whitespace);
    thread_speller *alone = init_thread_speller(nullptr, whitespace);
    ASSERT_NE(ts, nullptr);
    qv_test::ScratchDir dir;
    FILE *trace = fopen(dir.at("trace").c_str(), "w+");
    ASSERT_NE(trace, nullptr);
    set_speller_trace_stream(trace);
    set_trace_thread_spelling(1);
    struct {
        thread_speller *ts;
        const char *text;
        const char *expected;
    } const cases[] = {
        {ts, "darkhorse", "0-1 0-8: dark horse\n"},
        {alone, "darkhorse", "0-1 0-8: dark horse\n"},
        {alone, "paris", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(flat(records_.run(c.text, c.ts, engine_, {}, nullptr, ts_->sp->word_tokenizer)), c.expected)
            << c.text;
    const std::vector<corrected> paris = records_.run("paris", ts, engine_, {});
    ASSERT_EQ(paris.size(), 1u);
    EXPECT_NE(paris[0].suggestions, words{"Paris"});
    EXPECT_FALSE(paris[0].suggestions.empty());
    set_trace_thread_spelling(0);
    set_speller_trace_stream(nullptr);
    rewind(trace);
    char line[400] = {0};
    const size_t got = fread(line, 1, sizeof(line) - 1, trace);
    fclose(trace);
    EXPECT_EQ(std::string(line, got),
              " CORRECTING(darkhorse)  CORRECTING(darkhorse)  CORRECTING(paris)  CORRECTION_REJECTED:(paris->Paris) "
              " CORRECTING(paris)  CORRECTION_REJECTED:(paris->Paris) ");
    rm_thread_speller(alone, alone->owner);
    rm_thread_speller(ts, ts->owner);
}

// A white-space correction of one word is laid out as the speller's own: its length
// counts the zero byte that ends it, where the second offset points.
TEST_F(SpellerTextTest, AWhiteSpaceCorrectionHasTheSpellersFlatForm)
{
    cspeller *whitespace = cspeller_test::speller_of(cspeller_test::kWords);
    ASSERT_NE(whitespace, nullptr);
    thread_speller *alone = init_thread_speller(nullptr, whitespace);
    ASSERT_NE(alone, nullptr);
    std::string text = "darkhorse";
    df_tab *costs = init_df_tab(4);
    ASSERT_NE(costs, nullptr);
    set_at_df_tab(costs, 0, 7.0f);
    EXPECT_EQ(correct_word_in_context_thread_speller(out_.text(), out_.offsets(), costs, 0, text.data(), 0, 8,
                                                     nullptr, nullptr, nullptr, alone, engine_, nullptr),
              1u);
    EXPECT_STREQ(get_buff_d_string(out_.text()), "dark horse");
    EXPECT_EQ(get_at_dl_tab(out_.offsets(), 0), 0);
    EXPECT_EQ(get_at_dl_tab(out_.offsets(), 1), 11);
    EXPECT_EQ(last_c_d_string(out_.text()), 11u);
    float cost = -1.0f;
    get_df_tab(costs, 0, &cost);
    EXPECT_EQ(cost, 0.0f);
    free_df_tab(costs);
    rm_thread_speller(alone, alone->owner);
}

// The trace goes to the speller trace stream only: nothing on standard output, and nothing
// at all while no stream is given.
TEST_F(SpellerTextTest, TheTraceWritesOnlyToTheTraceStream)
{
    set_trace_thread_spelling(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(flat(run("teh")), "0-1 0-2: the\n");
    qv_test::ScratchDir dir;
    FILE *trace = fopen(dir.at("trace").c_str(), "w+");
    ASSERT_NE(trace, nullptr);
    set_speller_trace_stream(trace);
    EXPECT_EQ(flat(run("teh angler appel")), "0-1 0-2: the\n2-3 11-15: app apps ampul\n");
    set_trace_thread_spelling(0);
    EXPECT_EQ(flat(run("teh")), "0-1 0-2: the\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    set_speller_trace_stream(nullptr);
    rewind(trace);
    char text[200] = {0};
    const size_t got = fread(text, 1, sizeof(text) - 1, trace);
    fclose(trace);
    EXPECT_EQ(std::string(text, got), " CORRECTING(teh)  CORRECTING(appel) ");
}

// The token that walks texts for the matcher is the engine's: made once, kept, and made
// again by a matcher with another tokenizer.
TEST_F(SpellerTextTest, TheEngineKeepsTheMatchersToken)
{
    use_matcher(ts_->sp, matcher_of({"active apps"}));
    EXPECT_EQ(engine_->token, nullptr);
    EXPECT_EQ(correct("active appel", 7, 11), words{"apps"});
    token *made = engine_->token;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(engine_->token_maker, ts_->sp->context_matcher->tokenizer);
    EXPECT_EQ(correct("angler appel", 7, 11), kAppel);
    EXPECT_EQ(engine_->token, made);

    // A new matcher: the engine's token goes back to the tokenizer that made it first.
    clmatcher *other = matcher_of({"active apps"});
    clmatcher *old = ts_->sp->context_matcher;
    ts_->sp->context_matcher = other;
    EXPECT_EQ(correct("active appel", 7, 11), words{"apps"});
    EXPECT_EQ(engine_->token_maker, other->tokenizer);
    rm_thread_speller_engine(engine_, engine_->owner);
    engine_ = init_thread_speller_engine(ts_);
    rm_clmatcher(old, old->owner);
}

TEST_F(SpellerTextTest, BadPositionsAndArgumentsGiveNothing)
{
    struct {
        int32_t start, end;
    } const bad[] = {{-1, 3}, {5, 4}, {0, 12}, {12, 12}, {7, 40}};
    for (const auto &b : bad)
        EXPECT_EQ(correct("angler appel", b.start, b.end), words{}) << b.start << " " << b.end;
    std::string text = "angler appel";
    int32_t first = 0, last = 0;
    EXPECT_EQ(correct_word_in_context_thread_speller(out_.text(), out_.offsets(), nullptr, 0, text.data(), 7, 11,
                                                     &first, &last, nullptr, ts_, nullptr, nullptr),
              0u);
    EXPECT_EQ(first, static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(last_c_d_string(out_.text()), 0u);
    EXPECT_EQ(correct_word_in_context_thread_speller(nullptr, out_.offsets(), nullptr, 0, text.data(), 7, 11,
                                                     nullptr, nullptr, nullptr, ts_, engine_, nullptr),
              0u);
    EXPECT_EQ(check_and_correct_all_words_in_context_thread_speller(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr, nullptr, records_.si(), text.data(),
                                                                    ts_, 0, 2, 0, 0, nullptr, engine_, nullptr),
              0u);
    uint32_t n = 3;
    check_context_speller(nullptr, nullptr, text.c_str(), 7, 11, &n, &first, &last, nullptr, ts_->sp, nullptr,
                          engine_);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(last, static_cast<int32_t>(QV_NONE));
}

// Scratch from the pool or made per call, and costs given or not: the same corrections.
TEST_F(SpellerTextTest, ThePoolAndTheCostTableChangeNoAnswer)
{
    use_matcher(ts_->sp, matcher_of({"active apps"}));
    const std::string text = "teh activ appel, angler apel thx";
    text_records::options pooled;
    pooled.phrase = 1;
    const std::string expected = flat(run(text, pooled));
    // "appel" stays unconfirmed: the word before it is "activ", not "active".
    EXPECT_EQ(expected, "0-1 0-2: the\n1-2 4-8: actor active\n2-3 10-14: app apps ampul\n"
                        "4-5 24-27: apps eel app upper ops awe ayes pal pee pet\n5-6 29-31: thanks thank you\n");
    text_records::options plain = pooled;
    plain.with_pool = false;
    plain.with_costs = false;
    EXPECT_EQ(flat(run(text, plain)), expected);
    EXPECT_EQ(flat(run(text, pooled)), expected);
}

// Texts of odd bytes, lone stops, a word past the longest the speller takes and a long run
// of words: checked to the end, each text coming back as it was.
TEST_F(SpellerTextTest, AwkwardTextsAreCheckedWithoutHarm)
{
    use_matcher(ts_->sp, matcher_of({"active apps"}));
    ts_->sp->context_match = 1;
    std::string many;
    for (int i = 0; i < 40; i++)
        many += i % 2 ? "appel " : "active ";
    const std::string texts[] = {
        "\xff\xfe\x80 appel", "...", ". . appel .", "appel.", "a.b.c.", std::string(33000, 'q'), many,
        "teh\tthx\nu", std::string("appel\0active", 12),
    };
    text_records::options o;
    o.phrase = 1;
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        const std::vector<corrected> found = run(text, o);
        for (const corrected &c : found) {
            EXPECT_LE(c.first_token, c.after_token);
            EXPECT_LE(c.char_start, c.char_end);
            EXPECT_LT(static_cast<size_t>(c.char_end), text.size());
        }
    }
    EXPECT_EQ(flat(run(many.substr(0, 13), o)), "0-2 0-11: active apps\n");
}

// Every failed allocation of a run leaves a clean state: no crash, no leak, and a run that
// met none gives the full answer.
TEST_F(SpellerTextTest, TheTextCheckSurvivesEveryFailedAllocation)
{
    use_matcher(ts_->sp, matcher_of({"active apps"}));
    text_records::options o;
    o.phrase = 1;
    const std::string expected = flat(run("teh active appel", o));
    ASSERT_EQ(expected, "0-1 0-2: the\n1-3 4-15: active apps\n");
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        std::vector<corrected> found;
        bool failed = false;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation fail(nth);
            found = run("teh active appel", o);
            failed = fail.failed();
        }
        if (!failed) {
            EXPECT_EQ(flat(found), expected);
            break;
        }
        ASSERT_LT(nth, 100000u);
    }
}

// Correct words are checked with the caller's engine, not with one made per word: nine
// more of them cost fewer allocations than one engine.
TEST_F(SpellerTextTest, CorrectWordsAreCheckedWithTheCallersEngine)
{
    const auto allocations = [](const auto &work) {
        const qv_test::FailNthAllocation count(0);
        work();
        return qv_test::alloc_calls();
    };
    const uint64_t engine = allocations([&] {
        thread_speller_engine *e = init_thread_speller_engine(ts_);
        rm_thread_speller_engine(e, e->owner);
    });
    const std::string ten = "active angler army airline ahead Acid ALIAS bless buoy brow";
    EXPECT_EQ(flat(run(ten)), "");   // the records warm up
    const uint64_t one = allocations([&] { EXPECT_EQ(flat(run("active")), ""); });
    const uint64_t all = allocations([&] { EXPECT_EQ(flat(run(ten)), ""); });
    ASSERT_GT(engine, 10u);
    EXPECT_LT(all - one, engine);
}
