// Match sources in several threads over one pattern data record: each thread brings its
// engine, text automaton (over its engine's alphabet copy) and match table; the shared
// classifier, expression matcher, level automata, grammars and pattern alphabet are only read.
#include "qvtcat/tx/tx_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

TEST(TxSourcesThreads, ThreadsMatchOnePatternSetAlike)
{
    tx_test::data_def def;
    def.patterns = {{"l/CITY", TX_PATTERN_MATCHER}, {"l/LOVE", TX_PATTERN_MATCHER}, {"l/FAN", TX_PATTERN_MATCHER},
                    {"c/NY", TX_PATTERN_CLASSIFIER},  {"r/YORK", TX_PATTERN_REGEX}};
    def.levels = {{{{"##", "new", "##", "york"}, {0}}, {{"##", "love"}, {1}}}, {{{"!LOVE", "!CITY"}, {2}}}};
    def.classifier_lines = {"new/york,3:ny,0:__QVOP2:SPORTS:c"};
    def.regexes = {{"york", "4"}};
    tx_test::fixture fx(def);
    const std::string raw = "i love new york";
    auto work = [&] {
        tx_engine *engine = init_tx_engine();
        std::vector<fso *> late;
        std::string answer;
        {
            // The words are new to the pattern alphabet: they go into this engine's copy.
            tx_test::Text text(engine, fx.alphabet(), late, {"i", "love", "new", "york"});
            tx_test::Words words(raw);
            tx_test::Table table;
            match_w_classifier_and_add_to_fso(text.f, &table.t, "i/love/new/york", '/', fx.data->matching_classifier,
                                              TX_KEY_IDS, nullptr, text.state_of_word, fx.data, engine);
            match_w_fpat_and_add_to_fso(text.f, &table.t, raw.c_str(), words.of_byte, words.offsets,
                                        fx.data->regex_fpat, TX_FPAT_TEXT, nullptr, text.state_of_word, fx.data,
                                        engine);
            const uint32_t before = table.t.count;
            match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data, nullptr,
                           engine);
            table.info_count = before;
            for (const auto &[first, last, pattern, info] : table.matches())
                answer += std::to_string(first) + "-" + std::to_string(last) + ":" + std::to_string(pattern) + ":" +
                          info + ";";
        }
        rm_tx_engine(engine, 0);
        for (fso *f : late)
            rm_fsobject(f);
        return answer;
    };
    // NY and CITY (QVOP2 without a set), YORK, then the levels: CITY, LOVE, FAN.
    EXPECT_EQ(work().substr(0, 24), "2-3:3:ny;2-3:0:c;3-3:4:;");
    qv_test::expect_same_answer_in_threads(work);
    // Nothing reached the shared alphabet.
    EXPECT_EQ(inString_alph_o(fx.alphabet(), "i", nullptr), QV_NONE);
}

// Grammar analyses in several threads: each engine keeps its own parse and reduction
// scratch, and the shared networks and bracket tables are only read.
TEST(TxSourcesThreads, ThreadsAnalyseGrammarMatchesAlike)
{
    tx_test::data_def def;
    def.patterns = {{"g/NP", TX_PATTERN_GRAMMAR}, {"g/CITY", TX_PATTERN_MATCHER}};
    def.levels = {{{{"##", "the", "##", "new", "##", "york"}, {0}}}};
    def.grammars = {{0, "*NP = ## the *CITY\n*CITY = ## new *TOWN\n*TOWN = ## york\n", "*NP",
                     {"(*NP", "*NP)", "(*CITY", "*CITY)"}, {"(*TOWN", "*TOWN)"}}};
    tx_test::fixture fx(def);
    tx_context *context = init_tx_context();
    set_showanalysis_tx_context(context, 1);
    auto work = [&] {
        tx_engine *engine = init_tx_engine();
        std::vector<fso *> late;
        std::string answer;
        {
            tx_test::Text text(engine, fx.alphabet(), late, {"the", "new", "york", "and", "the", "new", "york"});
            tx_test::Table table;
            table.info_count = 0;
            for (int call = 0; call < 3; call++) {
                table.t.count = 0;
                clear_d_string(table.t.analyses);
                match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data,
                               context, engine);
                for (uint32_t k = 0; k < table.t.count; k++)
                    answer += table.analysis(k) + ";";
            }
        }
        rm_tx_engine(engine, 0);
        for (fso *f : late)
            rm_fsobject(f);
        return answer;
    };
    std::string expected;
    for (int k = 0; k < 6; k++)
        expected += "(*NP the (*CITY new (*TOWN york *TOWN) *CITY) *NP);";
    EXPECT_EQ(work(), expected);
    qv_test::expect_same_answer_in_threads(work);
    rm_tx_context(context, 0);
}

}  // namespace
