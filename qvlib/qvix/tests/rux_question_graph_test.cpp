// Question graphs over a frozen word table (adding to one would end the process, so every
// test also shows that building only reads it): exact forms with optional elements and
// substitutions, scrambled forms with their gaps, concept bounds and failed checks,
// written-out automata including damaged texts, and the expansion that joins two forms.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvix/index/rux_alph.h"
#include "qvix/qa/rux_question_graph.h"
#include "qvqa/tis_fs.h"
#include "qvstd/qv_defs.h"

namespace {

const std::vector<std::string> kWords = {"what", "is", "capital", "of", "france", "CITY_", "LOCATION_", "was"};

struct Cell {
    uint32_t from;
    std::string word;
    float weight;
    uint32_t value;
    uint32_t to;
};

class RuxQuestionGraph : public testing::Test {
protected:
    void SetUp() override
    {
        table_ = init_rux_alph();
        for (const std::string &w : kWords) {
            std::vector<char> b(w.begin(), w.end());
            b.push_back('\0');
            get_id_rux_alph(table_, b.data(), 1, 0, 1, nullptr);
        }
        ASSERT_EQ(freeze_rux_alph(table_), 1);
        graph_ = init_tis_fs();
    }
    void TearDown() override
    {
        EXPECT_EQ(table_->nb_ids, kWords.size());
        rm_tis_fs(graph_, 0);
        rm_rux_alph(table_, 0);
    }

    fso *g() const { return graph_->graph; }
    std::string word(uint32_t id) const
    {
        const char *w = get_word_rux_question_graph(graph_, table_, id);
        return w != nullptr ? w : "<none>";
    }
    uint32_t any() const { return g()->slots.props(g())->defaults[0]; }

    std::vector<Cell> cells() const
    {
        std::vector<Cell> out;
        fso_trans_iterator it(g());
        uint32_t L[3];
        for (uint32_t s = 0; s < g()->nb_states; s++)
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                g()->slots.labelsX(g(), L, t);
                float w;
                std::memcpy(&w, &L[1], 4);
                out.push_back({s, word(L[0]), w, L[2], g()->slots.arrStateX(g(), t)});
            }
        return out;
    }

    // Whether the graph reads the words from state 0 to a final state; the default letter
    // reads any word.
    bool accepts(const std::vector<std::string> &words) const
    {
        if (g()->nb_states == 0)
            return false;
        std::set<uint32_t> states{0};
        const std::vector<Cell> all = cells();
        const std::string any_word = word(any());
        for (const std::string &w : words) {
            std::set<uint32_t> next;
            for (const Cell &c : all)
                if (states.count(c.from) != 0 && (c.word == w || c.word == any_word))
                    next.insert(c.to);
            states = next;
        }
        for (uint32_t s : states)
            if (g()->slots.stateType(g(), s) != 0)
                return true;
        return false;
    }

    int scrambled(const char *text, std::string *log)
    {
        fsq_parsed p;
        EXPECT_EQ(parse_fsq(&p, text), 1) << text;
        testing::internal::CaptureStderr();
        const int r = build_scrambled_graph_tis_fs_rux(graph_, table_, &p, nullptr);
        *log = testing::internal::GetCapturedStderr();
        return r;
    }

    rux_alph *table_ = nullptr;
    tis_fs *graph_ = nullptr;
};

TEST_F(RuxQuestionGraph, ExactFormReadsItsAlternativesAndSubstitutes)
{
    fsq_parsed p;
    ASSERT_EQ(parse_fsq(&p, "EXACT[what/(is,?)/CITY_|CITY_|what/is/paris][s/CITY_/LOCATION_,rome]"), 1);
    EXPECT_EQ(build_exact_graph_tis_fs_rux(graph_, table_, &p, nullptr), 1);
    for (const std::vector<std::string> &in :
         {std::vector<std::string>{"what", "is", "CITY_"}, {"what", "is", "LOCATION_"}, {"CITY_"}, {"rome"},
          {"what", "is", "paris"}})
        EXPECT_TRUE(accepts(in)) << in.back();
    for (const std::vector<std::string> &out :
         {std::vector<std::string>{"what"}, {"what", "CITY_"}, {"is", "CITY_"}, {}})
        EXPECT_FALSE(accepts(out));
    // Plain words weigh 10000 and optional ones 0 with their flag; the unknown words
    // "paris" and "rome" and the absent "?" got scratch ids beyond the table.
    for (const Cell &c : cells()) {
        if (c.word == "is") {
            // "is" is optional on one path and plain on the other.
            EXPECT_TRUE(std::make_tuple(c.weight, c.value) == std::make_tuple(0.0f, 1u) ||
                        std::make_tuple(c.weight, c.value) == std::make_tuple(10000.0f, 0u));
        } else {
            EXPECT_EQ(std::make_tuple(c.weight, c.value), std::make_tuple(10000.0f, 0u)) << c.word;
        }
    }
    EXPECT_EQ(graph_->scratch_words, (std::vector<std::string>{"?", "paris", "rome"}));
    EXPECT_EQ(word(any()), "?");
    EXPECT_GE(any(), RUX_QUESTION_SCRATCH_ID);
}

TEST_F(RuxQuestionGraph, ScrambledFormSkipsWordGroupsAndFillsGapsBeforeTheLastConcept)
{
    std::string log;
    ASSERT_EQ(scrambled("SCRAMBLE[<capital,0>,<of,0>,<CITY_,1>,<france,0>]", &log), 1);
    EXPECT_EQ(log, "");
    for (const std::vector<std::string> &in :
         {std::vector<std::string>{"CITY_"}, {"capital", "CITY_"}, {"capital", "x", "of", "y", "CITY_"},
          {"of", "CITY_"}, {"CITY_", "france"}, {"CITY_", "x", "y", "france"}})
        EXPECT_TRUE(accepts(in)) << in.size();
    for (const std::vector<std::string> &out :
         {std::vector<std::string>{"capital"}, {"france"}, {"of", "capital"}, {"capital", "of"}})
        EXPECT_FALSE(accepts(out)) << out[0];
    for (const Cell &c : cells()) {
        const auto expected = c.word == "CITY_" ? std::make_tuple(1.0f, 1u)
                              : c.word == "?"   ? std::make_tuple(0.0f, 0u)
                                                : std::make_tuple(1.0f, 0u);
        EXPECT_EQ(std::make_tuple(c.weight, c.value), expected) << c.word;
    }
}

// Every word of a scrambled form gets a state of its own: none leads back to the start,
// the start is never final, and a word before the first group's word is not skipped over.
TEST_F(RuxQuestionGraph, ScrambledWordsGetNewStatesPastTheStart)
{
    std::string log;
    ASSERT_EQ(scrambled("SCRAMBLE[<CITY_,1>]", &log), 1);
    EXPECT_FALSE(accepts({}));
    EXPECT_TRUE(accepts({"CITY_"}));
    EXPECT_FALSE(accepts({"of", "CITY_"}));
    ASSERT_EQ(scrambled("SCRAMBLE[<capital,0>,<CITY_,1>,<france,0>]", &log), 1);
    for (const std::vector<std::string> &in :
         {std::vector<std::string>{"CITY_"}, {"capital", "CITY_"}, {"capital", "x", "CITY_"}, {"CITY_", "x", "france"}})
        EXPECT_TRUE(accepts(in)) << in.size();
    for (const std::vector<std::string> &out :
         {std::vector<std::string>{}, {"x", "CITY_"}, {"x", "capital", "CITY_"}, {"capital"}})
        EXPECT_FALSE(accepts(out)) << out.size();
    EXPECT_EQ(g()->slots.stateType(g(), 0), 0);
    for (const Cell &c : cells())
        EXPECT_NE(c.to, 0u) << c.from << " " << c.word;
    // The start, capital, CITY_, its gap, france.
    EXPECT_EQ(g()->nb_states, 5u);
}

struct FailedCheck {
    const char *text;
    const char *log;
};

TEST_F(RuxQuestionGraph, ScrambledChecksReportAndStillBuild)
{
    const FailedCheck cases[] = {
        // Collection stops at the failed group, so the concept after it is never seen.
        {"SCRAMBLE[<capital,0>,<zzz,0>,<CITY_,1>]", "No exemplars of term found: zzz\nNo concept found\n"},
        {"SCRAMBLE[<CITY_,1>,(<yyy,0>|<zzz,0>)]", "No exemplars of term found: zzz\n"},
        {"SCRAMBLE[(<CITY_,1>|<capital,0>)]", "Inconsistent term types: capital 1\nNo concept found\n"},
        {"SCRAMBLE[<capital,0>,<of,0>]", "No concept found\n"},
        {"SCRAMBLE[]", "No concept found\n"},
    };
    for (const FailedCheck &c : cases) {
        std::string log;
        EXPECT_EQ(scrambled(c.text, &log), 0) << c.text;
        EXPECT_EQ(log, c.log) << c.text;
    }
    // Groups before the failed one stay in the graph, and without a concept nothing is final.
    std::string log;
    scrambled("SCRAMBLE[<capital,0>,<zzz,0>,<CITY_,1>]", &log);
    EXPECT_FALSE(accepts({"capital"}));
    EXPECT_FALSE(accepts({"CITY_"}));
    EXPECT_GE(g()->nb_states, 2u);
}

TEST_F(RuxQuestionGraph, WrittenOutAutomatonDropsUnknownWordsAndSurvivesDamage)
{
    const char *text = "FSO[NB_STATES=3;(STATE=0,TYPE=0):-\"what\":1:0->1;-\"zzz\":1:0->1;"
                       "(STATE=1,TYPE=0):-\"is\":0:7->2;-\"?\":0:0->1;(STATE=9,TYPE=5):]";
    EXPECT_EQ(build_pure_fso_tis_fs_rux(graph_, table_, nullptr, text, nullptr), 0);
    ASSERT_EQ(g()->nb_states, 3u);
    EXPECT_TRUE(accepts({"what", "is"}));
    EXPECT_TRUE(accepts({"what", "x", "is"}));
    EXPECT_FALSE(accepts({"zzz", "is"}));
    const std::vector<Cell> all = cells();
    ASSERT_EQ(all.size(), 3u);
    for (const Cell &c : all) {
        const auto expected = c.word == "what" ? std::make_tuple(10000.0f, 0u) : std::make_tuple(0.0f, c.word == "is" ? 1u : 0u);
        EXPECT_EQ(std::make_tuple(c.weight, c.value), expected) << c.word;
    }

    // Damaged texts: nothing, or what was read before the damage; never a crash or a
    // state count taken on trust.
    const char *damaged[] = {"FSO[",
                             "FSO[NB_STATES=4000000000;(STATE=0,TYPE=5):]",
                             "FSO[NB_STATES=-3;]",
                             "FSOX",
                             "FSO[NB_STATES=2;(STATE=0,TYPE=0):-\"what\":1:0->77;(STATE=1,TYPE=5):]",
                             "FSO[NB_STATES=2;(STATE=0,TYPE=0):-\"what\":1:0->",
                             "FSO[NB_STATES=2;(STATE=0,TYPE=0):-\"what"};
    for (const char *d : damaged) {
        build_pure_fso_tis_fs_rux(graph_, table_, nullptr, d, nullptr);
        EXPECT_FALSE(accepts({"what"})) << d;
        EXPECT_LE(g()->nb_states, 2u) << d;
    }
}

TEST_F(RuxQuestionGraph, ExpansionBuildsOncePerQuestionAndJoinsTheSecondForm)
{
    graph_->text = "NOT A GRAPH";
    EXPECT_EQ(expand_tis_fs_rux(graph_, nullptr, table_, nullptr), 1);
    EXPECT_EQ(graph_->expanded, 0);

    graph_->text = "EXACT[what/is/CITY_]";
    graph_->second_text = "SCRAMBLE[<capital,0>,<CITY_,1>]";
    graph_->second_flag = 1;
    EXPECT_EQ(expand_tis_fs_rux(graph_, nullptr, table_, nullptr), 1);
    EXPECT_EQ(graph_->expanded, 1);
    EXPECT_TRUE(accepts({"what", "is", "CITY_"}));
    EXPECT_TRUE(accepts({"capital", "x", "CITY_"}));
    EXPECT_FALSE(accepts({"what", "is"}));

    // Already expanded: a new text waits for the next question.
    graph_->text = "EXACT[france]";
    expand_tis_fs_rux(graph_, nullptr, table_, nullptr);
    EXPECT_FALSE(accepts({"france"}));
    clear_tis_fs(graph_);
    graph_->second_flag = 0;
    expand_tis_fs_rux(graph_, nullptr, table_, nullptr);
    EXPECT_TRUE(accepts({"france"}));
    EXPECT_FALSE(accepts({"CITY_"}));
}

}  // namespace
