// Concept and sentence weights, keyword collection and special codes of a summary run,
// driven over a working state filled by hand and a small phrase source that reports
// occurrences the way the phrase matcher does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_special.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/summarizer/summarizer_weights.h"
#include "qvtcat/tests/summarizer_file_fixture.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Phrases found at word boundaries, reported in text order with the index of their first word.
struct phrase_source {
    // Several entries may match at one position; they are then reported in the order of this
    // vector.
    std::vector<std::pair<std::string, std::string>> phrases;  // phrase, information string
};

// The terminating NUL is not a word character, so the end of the text closes a word just as a
// blank does. Characters outside this short list, such as brackets, count as part of a word.
bool word_char(char c)
{
    return c && c != ' ' && c != '.' && c != ',' && c != '"' && c != '\n';
}

// Tries every phrase at each word start and fills the match tables in step: match m has its bounds
// at 2m and 2m + 1, both inclusive, and its information string is the m-th NUL-terminated one in
// infos. For "alpha and beta." with alpha and beta as phrases, the character bounds are 0 to 4 and
// 10 to 13, and the word indexes are 0 and 2. The comparison is case-sensitive.
uint32_t match_phrases(summarizer_matches *matches, const char *text, const void *source)
{
    const auto *phrases = static_cast<const phrase_source *>(source);
    clear_d_string(matches->infos);
    uint32_t nb = 0, tokens = 0;
    size_t length = strlen(text);
    for (size_t p = 0; p < length; ++p) {
        bool word_start = word_char(text[p]) && (p == 0 || !word_char(text[p - 1]));
        for (const auto &[phrase, info] : phrases->phrases) {
            // The order of the tests matters: only after strncmp has matched the whole phrase is
            // text[p + phrase.size()] known to lie within the text or on its NUL.
            if (!word_start || strncmp(text + p, phrase.c_str(), phrase.size()) || word_char(text[p + phrase.size()]))
                continue;
            // Both word bounds receive the index of the first word, even for a phrase of several
            // words such as "New York".
            set_at_dl_tab(matches->word_bounds, 2 * nb, int32_t(tokens));
            set_at_dl_tab(matches->word_bounds, 2 * nb + 1, int32_t(tokens));
            set_at_dl_tab(matches->char_bounds, 2 * nb, int32_t(p));
            set_at_dl_tab(matches->char_bounds, 2 * nb + 1, int32_t(p + phrase.size() - 1));
            // The size includes the NUL, which is what separates one information string from the
            // next.
            memcat_d_string(matches->infos, info.c_str(), info.size() + 1);
            ++nb;
        }
        // Counted after the phrases are tried, so a match on the first word reports index 0.
        tokens += word_start;
    }
    return nb;
}

// Owns a working state whose sentences are put in directly, without segmentation. Pass it by
// reference, since the destructor frees s and a copy would free it again.
struct State {
    summarizer_internal *s = init_summarizer_internal();
    explicit State(std::initializer_list<const char *> sentences)
    {
        for (const char *text : sentences)
            d_strings_add_str(s->sentences, text);
        s->nb_sentences = uint32_t(sentences.size());
    }
    ~State() { rm_summarizer_internal(s, 0); }
    uint32_t weight(uint32_t i) const { return uint32_t(get_at_dl_tab(s->sentence_weights, i)); }
    std::string info(uint32_t i) const { return get_at_d_strings(nullptr, s->sentence_infos, i); }
};

// The setup keeps a pointer to the source, so the source must outlive it. Fields left at zero mean
// no title, no weighted fields, no keywords and no sentence information.
summarizer_weigh_setup setup_for(const phrase_source &source)
{
    summarizer_weigh_setup setup{};
    setup.match = match_phrases;
    setup.source = &source;
    setup.k = 1;
    return setup;
}

// The lookup answers 100000000 for an information string it does not hold, which must not be used
// as an index. Such a concept reads as weight 0, so a test expecting at least 1 also proves that
// the concept exists.
uint32_t concept_weight(const State &state, const char *info)
{
    uint32_t number = get_info_hash_string(info, state.s->concepts);
    return number == 100000000 ? 0 : uint32_t(get_at_dl_tab(state.s->concept_weights, number));
}

// Concept weights come first because the sentence weights are summed from them; if the first step
// fails, the second is not run.
int weigh(State &state, const summarizer_weigh_setup &setup)
{
    return compute_concepts_summarizer_internal(state.s, &setup) &&
           compute_sentence_weight_summarizer_internal(state.s, &setup);
}

}  // namespace

// With each concept seen once, every count equals the maximum and every concept weighs 100. A
// sentence's raw sum is scaled so that the largest becomes 99, then the bonus for its position is
// added.
TEST(SummarizerWeights, ConceptsOnceWeighHundredAndSentencesNormaliseWithRankBonus)
{
    phrase_source source{{{"alpha", "A"}, {"beta", "B"}, {"gamma", "G"}}};
    State state{"alpha and beta.", "gamma here.", "nothing."};
    summarizer_weigh_setup setup = setup_for(source);
    ASSERT_TRUE(weigh(state, setup));
    EXPECT_EQ(concept_weight(state, "A"), 100u);
    EXPECT_EQ(concept_weight(state, "G"), 100u);
    // raw 200, 100, 0; R = 200
    EXPECT_EQ(state.weight(0), 99u + 20u);
    // Half of the largest raw sum gives 99 x 100 / 200 = 49.5, cut to 49.
    EXPECT_EQ(state.weight(1), 49u + 18u);
    // A sentence without concepts still receives its position bonus, 20 - 2 x 2 = 16.
    EXPECT_EQ(state.weight(2), 16u);
}

// The expected weights follow 100 x sqrt(count / M), cut to an integer, where M is the largest
// count. A title or field changes the count of a concept found in the body but adds no concept of
// its own.
TEST(SummarizerWeights, TitleAndFieldsScaleOnlyConceptsOfTheBody)
{
    phrase_source source{{{"alpha", "A"}, {"beta", "B"}, {"zeta", "Z"}}};
    {
        State state{"alpha.", "alpha beta.", "alpha."};
        summarizer_weigh_setup setup = setup_for(source);
        setup.title = "alpha zeta";  // 3 x 1.5 = 4.5 -> 4; zeta is not in the body
        ASSERT_TRUE(compute_concepts_summarizer_internal(state.s, &setup));
        EXPECT_EQ(concept_weight(state, "A"), 100u);  // trunc(100 / 2 x 2)
        // One occurrence against M = 4 gives 100 x sqrt(1 / 4) = 50.
        EXPECT_EQ(concept_weight(state, "B"), 50u);
        EXPECT_EQ(get_info_hash_string("Z", state.s->concepts), 100000000u);
    }
    {
        State state{"alpha.", "alpha beta.", "alpha."};
        summarizer_weigh_setup setup = setup_for(source);
        const char *fields[] = {"alpha"};
        // 3 x 0.5 = 1.5 is cut to a count of 1, which puts alpha level with beta.
        const float weights[] = {0.5f};
        setup.nb_fields = 1;
        setup.field_texts = fields;
        setup.field_weights = weights;
        ASSERT_TRUE(compute_concepts_summarizer_internal(state.s, &setup));
        // count 3 lowered to 1; M stays 3
        EXPECT_EQ(concept_weight(state, "A"), 57u);
        // Both counts are now 1 against the unchanged M = 3, so 100 x sqrt(1 / 3) = 57.7 is cut to
        // 57.
        EXPECT_EQ(concept_weight(state, "B"), 57u);
    }
    // A negative, undefined or huge factor must still leave every body concept with a weight of at
    // least 1, including beta, which the field does not name.
    for (float odd : {-3.0f, __builtin_nanf(""), 1e30f}) {
        State state{"alpha.", "beta."};
        summarizer_weigh_setup setup = setup_for(source);
        const char *fields[] = {"alpha"};
        setup.nb_fields = 1;
        setup.field_texts = fields;
        setup.field_weights = &odd;
        ASSERT_TRUE(compute_concepts_summarizer_internal(state.s, &setup));
        EXPECT_GE(concept_weight(state, "A"), 1u) << odd;
        EXPECT_GE(concept_weight(state, "B"), 1u) << odd;
    }
}

// The number after the bar in an information string is a weight to use as it stands. Under the
// matcher's rules it is added to the other concepts of the sentence; under the extractor's rules
// the sentence is read no further once one is met.
TEST(SummarizerWeights, ExplicitWeightsAddWithTheMatcherAndEndTheSentenceWithTheExtractor)
{
    phrase_source source{{{"x", "x|7"}, {"gamma", "G"}, {"y", "y|10"}}};
    {
        State state{"x gamma.", "y."};
        summarizer_weigh_setup setup = setup_for(source);
        ASSERT_TRUE(weigh(state, setup));  // raw 107 and 10
        EXPECT_EQ(state.weight(0), 99u + 20u);
        // 99 x 10 / 107 = 9.25, cut to 9.
        EXPECT_EQ(state.weight(1), 9u + 18u);
    }
    {
        State state{"x gamma.", "y."};
        summarizer_weigh_setup setup = setup_for(source);
        setup.extractor_rules = 1;
        ASSERT_TRUE(weigh(state, setup));  // raw 7 (gamma never read) and 10
        // The largest raw sum is now the 10 of the second sentence, so the first gets 99 x 7 / 10
        // = 69.3, cut to 69.
        EXPECT_EQ(state.weight(0), 69u + 20u);
        EXPECT_EQ(state.weight(1), 99u + 18u);
    }
    {
        State state{"x x."};
        summarizer_weigh_setup setup = setup_for(source);
        setup.sentence_info = 1;
        ASSERT_TRUE(weigh(state, setup));
        // Each entry shows the running sum after that match, hence 7 and then 14, not 7 twice.
        EXPECT_EQ(state.info(0), "Imp: [x(x|7):7; x(x|7):14]; Norm: 99 Rank: [20]:119");
    }
}

// No sentence contains alpha, so there is no largest raw sum to scale by and only the position
// bonus remains. It falls by 2 from 20 and reaches 0 at the eleventh sentence.
TEST(SummarizerWeights, WithoutConceptsEverySentenceHasItsRankBonus)
{
    phrase_source source{{{"alpha", "A"}}};
    State state{"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"};
    summarizer_weigh_setup setup = setup_for(source);
    setup.sentence_info = 1;
    ASSERT_TRUE(weigh(state, setup));
    for (uint32_t j = 0; j < 12; ++j)
        EXPECT_EQ(state.weight(j), j < 10 ? 20 - 2 * j : 0) << j;
    EXPECT_EQ(state.info(9), "Rank: [2]:2");
    // A bonus of zero writes no information at all.
    EXPECT_EQ(state.info(10), "");
}

// The alphabet belongs to the engine, so a keyword keeps its number from one run to the next,
// while the counts belong to the working state and start again. Pair k holds the occurrences of
// keyword k in this run, followed by k + 1.
TEST(SummarizerWeights, KeywordNumbersPersistOnOneEngineAcrossRuns)
{
    summarizer_engine *engine = init_summarizer_engine();
    ASSERT_NE(engine, nullptr);
    alph_o *alphabet = keyword_alphabet_summarizer_engine(engine);
    ASSERT_NE(alphabet, nullptr);
    phrase_source source{{{"alpha", "A"}, {"Beta", "B"}, {"gamma", "G"}}};
    {
        State state{"alpha Beta.", "alpha."};
        summarizer_weigh_setup setup = setup_for(source);
        setup.keywords = 1;
        setup.keyword_alphabet = alphabet;
        ASSERT_TRUE(weigh(state, setup));
        EXPECT_EQ(state.s->nb_keyword_pairs, 2u);
        std::vector<int32_t> pairs;
        for (uint32_t p = 0; p < 4; ++p)
            pairs.push_back(get_at_dl_tab(state.s->keyword_pairs, p));
        // alpha is keyword 0 with two occurrences and Beta is keyword 1 with one, giving (2, 1)
        // and (1, 2).
        EXPECT_EQ(pairs, (std::vector<int32_t>{2, 1, 1, 2}));
        EXPECT_STREQ(get_at_d_strings(nullptr, state.s->keyword_texts, 1), "Beta");
        EXPECT_EQ(get_at_dl_tab(state.s->matches_per_sentence, 0), 2);
        EXPECT_EQ(get_at_dl_tab(state.s->matches_per_sentence, 1), 1);
    }
    {
        State state{"gamma Beta."};
        summarizer_weigh_setup setup = setup_for(source);
        setup.keywords = 1;
        setup.keyword_alphabet = alphabet;
        ASSERT_TRUE(weigh(state, setup));
        EXPECT_EQ(state.s->nb_keyword_pairs, 3u);
        std::vector<int32_t> pairs;
        for (uint32_t p = 0; p < 6; ++p)
            pairs.push_back(get_at_dl_tab(state.s->keyword_pairs, p));
        // alpha keeps slot 0 but is absent from this text, so its pair is (0, 0). Beta keeps
        // number 1, and gamma gets the next free number, 2, although it stands before Beta in the
        // sentence.
        EXPECT_EQ(pairs, (std::vector<int32_t>{0, 0, 1, 2, 1, 3}));
    }
    rm_summarizer_engine(engine, 0);
}

TEST(SummarizerWeights, TraceGoesToTheGivenStream)
{
    phrase_source source{{{"alpha", "A"}}};
    State state{"alpha here"};
    summarizer_weigh_setup setup = setup_for(source);
    char buffer[2048] = {};
    // One byte less than the zeroed buffer is offered to the stream, so the text read back is
    // terminated even if the trace fills it.
    FILE *stream = fmemopen(buffer, sizeof buffer - 1, "w");
    ASSERT_NE(stream, nullptr);
    set_trace_summarizer_internal(stream);
    ASSERT_TRUE(weigh(state, setup));
    // The trace is switched off before the stream is closed, so nothing can write to a closed
    // stream; closing it then flushes the text into the buffer.
    set_trace_summarizer_internal(nullptr);
    fclose(stream);
    std::string trace = buffer;
    EXPECT_NE(trace.find("SENTENCE: alpha here.\nA (w=100) \nconcept weight: 100\n\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("SENTENCE_SCALED: alpha here\ntotal weight: 119 --concept weight: 99 --rank weight: 20"),
              std::string::npos)
        << trace;
}

// An answer of 1 means the sentence passes. Quoted text fails from 25 characters on, and a mark
// that is never closed fails whatever its length. The same 30 quoted characters fail after "He
// said" but pass after "The information that".
TEST(SummarizerSpecial, QuotationTest)
{
    struct {
        const char *sentence;
        int pass;
    } cases[] = {
        {"He said \"abcdefghijklmnopqrstuvwxyz1234\" then.", 0},  // 30 characters quoted
        {"He said \"abcdefghijklmnopqrst\" then.", 1},            // 20
        {"\"abcdefghijklmnopqrstuvwx\"", 1},                      // 24: the mark closes within 25
        {"\"abcdefghijklmnopqrstuvwxy\"", 0},                     // 25
        {"The information that \"abcdefghijklmnopqrstuvwxyz1234\" came.", 1},
        {"", 1},
        {"Open \"abc", 0},
        {"\"a\" and \"b\" and \"c\"", 1},
        {"Ends with a mark\"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkquotes_summarizer_internal(c.sentence), c.pass) << c.sentence;
}

// Codes 1, 4 and 8 are refused when the phrase does not open the sentence, while 5, 7, 9 and 10
// hold at any word. A "2:" label instead lists alternatives to look for in the lowered sentence:
// "2:foo|2:bar" gives 2 for "a bar here", and an empty alternative matches nothing.
TEST(SummarizerSpecial, LabelCodes)
{
    struct {
        const char *label;
        uint32_t first_token;
        const char *lowered;
        uint32_t code;
    } cases[] = {
        {"1", 0, "x", 1},  {"1", 2, "x", 0},  {"3", 0, "x", 3}, {"4", 1, "x", 0},  {"6", 0, "x", 6},
        {"8", 0, "x", 8},  {"8", 3, "x", 0},  {"5", 4, "x", 5}, {"7", 2, "x", 7},  {"9", 9, "x", 9},
        {"10", 3, "x", 10}, {"11", 0, "x", 0}, {"", 0, "x", 0},
        {"2:foo|2:bar", 5, "a bar here", 2},
        {"2:foo|2:bar", 0, "bar", 2},
        {"2:foo", 0, "seafood, foo", 0},  // the first occurrence follows a letter
        {"2:foo|2:", 0, "x", 0},
        {"2:", 0, "x", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compute_special_concept_code(c.label, c.first_token, c.lowered), c.code) << c.label << " " << c.lowered;
}

// The factor is 2, so a code that raises or lowers the weight moves it by twice the starting
// weight, not the running one: 30 with codes 1 and 10 gains 60 + 60 and ends at 150. A result
// below zero becomes 0. Code 3 takes over a forced predecessor, except at sentence 0, which has
// none. Forcing and excluding codes end the reading, so {6, 8} is forced and {1, 9, 6} is
// excluded.
TEST(SummarizerSpecial, CodesChangeWeights)
{
    struct {
        std::vector<int32_t> codes;
        uint32_t w, previous, i;
        uint32_t result;
        const char *info;
    } cases[] = {
        {{1}, 30, 0, 1, 90, "; code=[1]:60"},
        {{5}, 30, 0, 1, 0, "; code=[5]:-60"},
        {{1, 10}, 30, 0, 1, 150, "; code=[1,10]:120"},
        {{3}, 30, SUMMARIZER_FORCED, 1, SUMMARIZER_FORCED, ""},
        {{4}, 30, 50, 1, 30, ""},
        {{3}, 30, SUMMARIZER_FORCED, 0, 30, ""},
        {{6, 8}, 30, 0, 1, SUMMARIZER_FORCED, ""},
        {{8}, 30, 0, 1, SUMMARIZER_EXCLUDED, "; code=[8]:-100000000"},
        {{1, 9, 6}, 30, 0, 1, SUMMARIZER_EXCLUDED, "; code=[9]:-100000000"},
        {{1, 7}, 30, 0, 1, SUMMARIZER_FORCED, "; code=[7]:60"},
        {{2, 5}, 10, 0, 1, 10, ""},  // 20 then 0
    };
    d_string *info = init_d_string(64);
    for (const auto &c : cases) {
        // Cleared for every case because the codes' text is appended to what the string already
        // holds.
        clear_d_string(info);
        EXPECT_EQ(apply_special_codes_summarizer(c.w, c.previous, c.i, c.codes.data(), uint32_t(c.codes.size()), 2.0f,
                                                 info),
                  c.result)
            << c.codes[0];
        EXPECT_STREQ(get_buff_d_string(info), c.info) << c.codes[0];
    }
    // Outside factors and weights never overflow a delta or wrap a weight into the excluded one.
    const int32_t lead[] = {1};
    // 4000000000 plus twice itself does not fit in 32 bits; the result stops one below the
    // excluded value, so a very heavy sentence is not taken for an excluded one.
    EXPECT_EQ(apply_special_codes_summarizer(4000000000u, 0, 1, lead, 1, 2.0f, nullptr), SUMMARIZER_EXCLUDED - 1);
    // A factor that is not a number leaves the weight as it was.
    EXPECT_EQ(apply_special_codes_summarizer(30, 0, 1, lead, 1, __builtin_nanf(""), nullptr), 30u);
    EXPECT_EQ(apply_special_codes_summarizer(30, 0, 1, lead, 1, -1e30f, nullptr), 0u);
    free_d_string(info);
}

// Character t - 1 of the expected string is the answer to test t. A sentence without codes passes
// tests 4, 5 and 6. The sentence index matters too: code 4 passes test 4 in sentence 0 but not in
// sentence 3.
TEST(SummarizerSpecial, SentenceTests)
{
    struct {
        std::vector<int32_t> codes;
        uint32_t sentence;
        const char *passes;  // tests 1 to 6
    } cases[] = {
        {{}, 3, "000111"},     {{1}, 3, "100111"},   {{2}, 3, "100111"},  {{10}, 3, "110111"},
        {{3}, 3, "010010"},    {{4}, 0, "000110"},   {{4}, 3, "000010"},  {{6}, 3, "101111"},
        {{7, 5}, 3, "000000"}, {{8}, 0, "000000"},   {{9, 1}, 3, "000000"}, {{1, 3}, 3, "110010"},
    };
    for (const auto &c : cases) {
        std::string got;
        for (int test = 1; test <= 6; ++test)
            got += char('0' + check_sent_state_codes_summarizer(test, c.sentence, c.codes.data(),
                                                                uint32_t(c.codes.size())));
        EXPECT_EQ(got, c.passes) << (c.codes.empty() ? 0 : c.codes[0]);
        // Test numbers outside 1 to 6 are answered with 0 whatever the codes.
        EXPECT_EQ(check_sent_state_codes_summarizer(7, c.sentence, c.codes.data(), uint32_t(c.codes.size())), 0);
        EXPECT_EQ(check_sent_state_codes_summarizer(0, c.sentence, c.codes.data(), uint32_t(c.codes.size())), 0);
    }
}

// The phrases are lower case and match_phrases compares case, yet "Breaking" and "He" are found:
// the matcher is given the lowered sentence. Codes are stored first, and only then turned into
// weights.
TEST(SummarizerSpecial, CodesFromLabelsAndQuotationsThenWeights)
{
    phrase_source special{{{"note", "8"}, {"breaking", "6"}, {"he", "3"}, {"also", "1"}, {"said", "5"}}};
    State state{
        "Breaking news today.",                           // 6 at token 0: forced
        "He went on.",                                    // 3 after a forced sentence: forced
        "He came back.",                                  // 3 after a forced one again
        "A note in the middle.",                          // 8 not at token 0: no code
        "Note this is excluded.",                         // 8 at token 0
        "Also also said \"abcdefghijklmnopqrstuvwxyz1234\" x.",  // 5 from the quote, then 1, then 5 from the label
        "He is alone.",                                   // 3 after an ordinary sentence
    };
    ASSERT_TRUE(check_internal_summarizer_internal(state.s, match_phrases, &special, 1));
    // Reads only as many entries of the row as the count states; entries beyond the count mean
    // nothing.
    auto codes = [&](uint32_t i) {
        std::vector<int32_t> row;
        for (int32_t c = 0; c < get_at_dl_tab(state.s->code_counts, i); ++c)
            row.push_back(get_at_dl2_tab(state.s->codes, i, uint32_t(c)));
        return row;
    };
    EXPECT_EQ(codes(0), (std::vector<int32_t>{6}));
    EXPECT_EQ(codes(1), (std::vector<int32_t>{3}));
    EXPECT_EQ(codes(3), (std::vector<int32_t>{}));
    EXPECT_EQ(codes(4), (std::vector<int32_t>{8}));
    // The quotation code comes before the label codes, which follow in text order. The second
    // "also" is not at word 0 and adds nothing, and a repeated code is stored again.
    EXPECT_EQ(codes(5), (std::vector<int32_t>{5, 1, 5}));
    EXPECT_EQ(state.info(0), "Spl: [breaking(6)]");
    EXPECT_EQ(state.info(3), "");
    // Only codes that come from labels are listed, so the 5 of the quotation does not appear here.
    EXPECT_EQ(state.info(5), "Spl: [also(1); said(5)]");

    // Equal weights put in by hand make each later difference the work of the codes alone.
    for (uint32_t i = 0; i < 7; ++i)
        set_at_dl_tab(state.s->sentence_weights, i, 30);
    ASSERT_TRUE(update_weight_with_special_summarizer_internal(state.s, 2.0f, 1));
    EXPECT_EQ(state.weight(0), SUMMARIZER_FORCED);
    EXPECT_EQ(state.weight(1), SUMMARIZER_FORCED);
    // Sentence 2 looks at the updated weight of sentence 1, which was itself forced through
    // sentence 0, so the weights have to be updated in text order.
    EXPECT_EQ(state.weight(2), SUMMARIZER_FORCED);
    EXPECT_EQ(state.weight(3), 30u);
    EXPECT_EQ(state.weight(4), SUMMARIZER_EXCLUDED);
    EXPECT_EQ(state.weight(5), 0u);  // -60 + 60 - 60 (single, then double precision)
    EXPECT_EQ(state.weight(6), 30u);
    EXPECT_EQ(state.info(4), "Spl: [note(8)]; code=[8]:-100000000");
    // The arguments are the test and then the sentence: this is test 4 on sentence 6, whose code 3
    // fails it.
    EXPECT_EQ(sentence_test_summarizer_internal(state.s, 4, 6), 0);
    // Test 5 on sentence 3, which has no codes and so passes.
    EXPECT_EQ(sentence_test_summarizer_internal(state.s, 5, 3), 1);
    // Test 3 on sentence 0, which passes because of its code 6.
    EXPECT_EQ(sentence_test_summarizer_internal(state.s, 3, 0), 1);
}

// A null matcher is not a failure: the quotation test still runs and gives code 5 to the sentence
// that fails it.
TEST(SummarizerSpecial, WithoutMatcherOnlyTheQuotationCode)
{
    State state{"Plain sentence.", "Quote \"abcdefghijklmnopqrstuvwxyz1234\"."};
    ASSERT_TRUE(check_internal_summarizer_internal(state.s, nullptr, nullptr, 0));
    EXPECT_EQ(get_at_dl_tab(state.s->code_counts, 0), 0);
    EXPECT_EQ(get_at_dl_tab(state.s->code_counts, 1), 1);
    EXPECT_EQ(get_at_dl2_tab(state.s->codes, 1, 0), 5);
}

// The run's weighting and special codes from a summariser's own matchers and extractor.
TEST(SummarizerWeighting, FromTheSummarizersConceptSources)
{
    ASSERT_TRUE(summarizer_fixture::register_kinds());
    summarizer_fixture::parts with_matcher;
    with_matcher.special = true;
    summarizer *sum = summarizer_fixture::make(with_matcher, nullptr);
    ASSERT_NE(sum, nullptr);
    summarizer_context *context = init_summarizer_context();
    summarizer_engine *engine = init_summarizer_engine();
    ASSERT_TRUE(context && engine);
    set_extract_keywords_summarizer_context(context, 10);
    State state{"The Tiger ran to New York.", "A tiger slept.", "In conclusion the tiger won."};
    // There is no input here, so the counts come from the sentences alone; the context's request
    // for keywords makes the call fill the keyword tables through the engine.
    ASSERT_TRUE(weigh_summarizer_internal(state.s, nullptr, sum, context, engine, 1));
    // ANIMAL counted 3 times (weight 100), CITY once (57): raw 157, 100, 100
    EXPECT_EQ(state.weight(0), 99u + 20u);
    // 99 x 100 / 157 = 63.05, cut to 63.
    EXPECT_EQ(state.weight(1), 63u + 18u);
    EXPECT_EQ(state.weight(2), 63u + 16u);
    EXPECT_EQ(state.s->nb_keyword_pairs, 3u);  // "Tiger", "New York", "tiger"
    EXPECT_STREQ(get_at_d_strings(nullptr, state.s->keyword_texts, 1), "New York");
    ASSERT_TRUE(special_codes_summarizer_internal(state.s, sum, context));
    // The codes act on the finished weight, position bonus included: 63 + 16 = 79, plus 2 x 79, is
    // 237.
    EXPECT_EQ(state.weight(2), 79u * 3);  // "in conclusion" opens the sentence: code 1, factor 2
    // Test 1 on sentence 2, which passes because of code 1.
    EXPECT_EQ(sentence_test_summarizer_internal(state.s, 1, 2), 1);

    // The input's title and weighted field reach the concept counts: ANIMAL 3 -> 4 by the
    // title, CITY 1 -> 3 by the field of weight 3; M = 4 gives 100 and 86.
    summarizer_input *input = init_summarizer_input();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(set_title_summarizer_input(input, "A Tiger"));
    ASSERT_TRUE(add_wts_field_summarizer_input(input, "place", 3.0f));
    // The field was added with its name and weight only; its text goes into the slot of the same
    // index.
    ASSERT_TRUE(set_at_d_strings(input->wts_field_texts, 0, "New York"));
    State titled{"The Tiger ran to New York.", "A tiger slept.", "In conclusion the tiger won."};
    // Without a context and an engine no keywords are asked for, and the weights are still
    // computed.
    ASSERT_TRUE(weigh_summarizer_internal(titled.s, input, sum, nullptr, nullptr, 1));
    EXPECT_EQ(titled.weight(0), 99u + 20u);  // raw 186
    // The raw sum of the first sentence is 100 + 86, so this one gets 99 x 100 / 186 = 53.2, cut
    // to 53.
    EXPECT_EQ(titled.weight(1), 53u + 18u);  // raw 100
    EXPECT_EQ(titled.weight(2), 53u + 16u);
    rm_summarizer_input(input, 0);
    rm_summarizer(sum, 0);

    summarizer_fixture::parts with_extractor;
    with_extractor.extractor = true;
    sum = summarizer_fixture::make(with_extractor, nullptr);
    ASSERT_NE(sum, nullptr);
    State other{"tiger and lion.", "a lion."};
    // A new engine starts its keyword numbers at 0. The earlier one already holds "Tiger", "New
    // York" and "tiger", which would shift the pairs checked below.
    summarizer_engine *fresh = init_summarizer_engine();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(weigh_summarizer_internal(other.s, nullptr, sum, context, fresh, 1));
    // lion counted twice (100), tiger once (70): raw 170 and 100
    EXPECT_EQ(other.weight(0), 99u + 20u);
    // 99 x 100 / 170 = 58.2, cut to 58.
    EXPECT_EQ(other.weight(1), 58u + 18u);
    // The extractor's spans give the keyword texts as they stand in the sentence.
    EXPECT_EQ(other.s->nb_keyword_pairs, 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, other.s->keyword_texts, 0), "tiger");
    EXPECT_STREQ(get_at_d_strings(nullptr, other.s->keyword_texts, 1), "lion");
    // Texts are kept for each occurrence, pairs for each different keyword, so there is a third
    // text although there are only two pairs.
    EXPECT_STREQ(get_at_d_strings(nullptr, other.s->keyword_texts, 2), "lion");
    // Entry 2 opens the second pair, that of lion, and holds its two occurrences.
    EXPECT_EQ(get_at_dl_tab(other.s->keyword_pairs, 2), 2);
    rm_summarizer_engine(fresh, 0);
    rm_summarizer(sum, 0);
    rm_summarizer_engine(engine, 0);
    rm_summarizer_context(context, 0);
}

// Refused allocations: weighting and codes report failure or success, never crash or leak,
// and every code a sentence counts is one that was stored.
TEST(SummarizerSpecial, RefusedAllocationsKeepCountsToStoredCodes)
{
    // None of the codes is 0, so a 0 found within a sentence's count can only be a code that was
    // counted without being stored.
    phrase_source special{{{"a", "5"}, {"b", "7"}, {"c", "9"}, {"d", "10"}, {"e", "1"}, {"f", "3"}}};
    phrase_source concepts{{{"a", "A"}, {"b", "B|4"}, {"c", "C"}}};
    uint64_t n = 1;
    // Each round refuses a later allocation, until a round finishes without any refusal; by then
    // every allocation of the run has been refused once.
    for (; n < 2000; ++n) {
        State state{"e a b c d \"abcdefghijklmnopqrstuvwxyz1234\".", "f e d c b a.", "b c."};
        summarizer_weigh_setup setup = setup_for(concepts);
        setup.sentence_info = 1;
        bool refused = false;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation refuse(n);
            // The result is ignored because failure is a permitted answer here; the counts must
            // hold either way.
            weigh(state, setup);
            if (check_internal_summarizer_internal(state.s, match_phrases, &special, 1))
                update_weight_with_special_summarizer_internal(state.s, 2.0f, 1);
            // Read while the refusing object still exists, since it is gone at the end of the
            // block.
            refused = refuse.failed();
        }
        for (uint32_t i = 0; i < 3; ++i)
            for (int32_t c = 0; c < get_at_dl_tab(state.s->code_counts, i); ++c)
                EXPECT_NE(get_at_dl2_tab(state.s->codes, i, uint32_t(c)), 0) << "sentence " << i << " refusal " << n;
        if (!refused)
            break;
    }
    // Shows that the loop ended through a round without refusals and not by running out of rounds.
    EXPECT_LT(n, 2000u);
}
