// The older matching call: its longest, non-overlapping and merging selections over
// half-open pairs, the folding of a tagged automaton, and the call end to end over pattern
// data around a word tagger (all words, classifier entries, levels tagged and untagged).
#include "qvtcat/tx/tx_old.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

struct Tables {
    tx_engine *engine = init_tx_engine();
    dl_tab *pairs = init_dl_tab(8);
    dl_tab *weights = init_dl_tab(8);
    dl_tab *keep = init_dl_tab(8);
    Tables(const Pairs &p, const std::vector<int32_t> &w = {})
    {
        for (size_t i = 0; i < p.size(); i++) {
            set_at_dl_tab(pairs, 2 * i, static_cast<int32_t>(p[i].first));
            set_at_dl_tab(pairs, 2 * i + 1, static_cast<int32_t>(p[i].second));
        }
        for (size_t i = 0; i < w.size(); i++)
            set_at_dl_tab(weights, i, w[i]);
    }
    ~Tables()
    {
        free_dl_tab(keep);
        free_dl_tab(weights);
        free_dl_tab(pairs);
        rm_tx_engine(engine, 0);
    }
    std::vector<int32_t> kept(uint32_t n) const { return tx_call_test::values(keep, n); }
};

struct SelectionCase {
    const char *what;
    Pairs pairs;
    std::vector<int32_t> weights;   // empty: none
    std::vector<int32_t> longest;
    std::vector<int32_t> nonoverlapping;
};

TEST(TxOldSelect, LongestAndNonOverlappingKeep)
{
    const std::vector<SelectionCase> cases = {
        {"a longer pair at the same start", {{0, 3}, {0, 2}}, {}, {1, 0}, {1, 0}},
        {"an earlier start at the same end", {{0, 3}, {1, 3}}, {}, {1, 0}, {1, 0}},
        {"an inner pair", {{0, 4}, {2, 3}}, {}, {1, 1}, {1, 0}},
        {"equal pairs: the first", {{0, 2}, {0, 2}}, {}, {1, 0}, {1, 0}},
        {"apart", {{0, 2}, {3, 5}}, {}, {1, 1}, {1, 1}},
        {"the heavier of equal spans", {{0, 2}, {0, 2}}, {1, 5}, {0, 1}, {0, 1}},
        {"weight decides an overlap", {{0, 2}, {1, 3}}, {0, 5}, {1, 1}, {0, 1}},
        // [0,3) loses to [2,6), which loses to [4,9): once [4,9) is kept, [0,3) is free again.
        {"a second chance", {{0, 3}, {2, 6}, {4, 9}}, {}, {1, 1, 1}, {1, 0, 1}},
        {"beyond the range or empty", {{0, 12}, {2, 2}}, {}, {0, 1}, {0, 0}},
    };
    for (const SelectionCase &c : cases) {
        const auto n = static_cast<uint32_t>(c.pairs.size());
        Tables t(c.pairs, c.weights);
        const dl_tab *weights = c.weights.empty() ? nullptr : t.weights;
        longest_matches_tx(t.keep, t.pairs, weights, n, 10, t.engine->dt_engine);
        EXPECT_EQ(t.kept(n), c.longest) << c.what;
        nonoverlapping_matches_tx(t.keep, t.pairs, weights, n, 10, t.engine->dt_engine);
        EXPECT_EQ(t.kept(n), c.nonoverlapping) << c.what;
    }
}

// The range is only a bound: a range as wide as an unsigned number selects as a narrow one
// and costs no table of its width.
TEST(TxOldSelect, AWideRangeSelectsAsANarrowOne)
{
    for (uint32_t positions : {0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        Tables t({{0, 4}, {2, 3}, {0, 2}});
        longest_matches_tx(t.keep, t.pairs, nullptr, 3, positions, t.engine->dt_engine);
        EXPECT_EQ(t.kept(3), (std::vector<int32_t>{1, 1, 0})) << positions;
        nonoverlapping_matches_tx(t.keep, t.pairs, nullptr, 3, positions, t.engine->dt_engine);
        EXPECT_EQ(t.kept(3), (std::vector<int32_t>{1, 0, 0})) << positions;
    }
}

TEST(TxOldSelect, MergingUnitesOverlapsOfOnePattern)
{
    tx_context *context = init_tx_context();
    dl_tab *levels = init_dl_tab(4);
    dl_tab *classifiers = init_dl_tab(4);
    for (uint32_t i = 0; i < 3; i++)
        set_at_dl_tab(levels, i, i < 2 ? 7 : 3);
    set_at_dl_tab(classifiers, 0, 3);
    {
        // [2,4) and [3,6) of pattern 7 become [2,6); pattern 3's level [3,5) and classifier
        // [5,7) touch and become [3,7).
        Tables t({{3, 6}, {2, 4}, {3, 5}, {5, 7}});
        EXPECT_EQ(prune_matches(t.keep, t.pairs, 3, 1, levels, classifiers, context, t.engine), 2u);
        EXPECT_EQ(t.kept(4), (std::vector<int32_t>{0, 1, 1, 0}));
        EXPECT_EQ(tx_call_test::values(t.pairs, 8), (std::vector<int32_t>{3, 6, 2, 6, 3, 7, 5, 7}));
    }
    {
        context->match_type = 0;
        Tables t({{3, 6}, {2, 4}, {3, 5}, {5, 7}});
        EXPECT_EQ(prune_matches(t.keep, t.pairs, 3, 1, levels, classifiers, context, t.engine), 4u);
        EXPECT_EQ(t.kept(4), (std::vector<int32_t>{1, 1, 1, 1}));
        EXPECT_EQ(get_at_dl_tab(t.pairs, 3), 4);
    }
    free_dl_tab(classifiers);
    free_dl_tab(levels);
    rm_tx_context(context, 0);

    std::vector<tx_lpc> records = {{2, 1, 3, 0}, {1, 4, 5, 1}, {1, 4, 9, 2}, {1, 0, 1, 3}, {1, 4, 9, 0}};
    std::sort(records.begin(), records.end(), [](const tx_lpc &a, const tx_lpc &b) { return compare_lpc(&a, &b) < 0; });
    std::vector<uint32_t> order;
    for (const tx_lpc &r : records)
        order.push_back(r.pattern * 1000 + r.first * 100 + r.end * 10 + r.index);
    EXPECT_EQ(order, (std::vector<uint32_t>{1013, 1490, 1492, 1451, 2130}));
}

// A two-band automaton from the engine's pools: transitions (from, band-0 label, band-1 label, to).
struct Tagged {
    tx_engine *engine = init_tx_engine();
    mrph_engine *m = engine->tag_engine->mrph_engine;
    alph_o *labels = tx_level_sample::word_alphabet();
    alph_o *second = tx_level_sample::word_alphabet();
    fso *f = nullptr;
    fso *out = nullptr;
    Tagged(uint32_t states, const std::vector<std::tuple<uint32_t, const char *, uint32_t>> &transitions,
           std::vector<uint32_t> finals)
    {
        labels->count++;   // the test's uses: the pools' automata are freed with the engine
        second->count++;
        alph_o *bands[2] = {labels, second};
        f = get_fso_mrph_engine(m, 2, bands);
        out = get_fso_mrph_engine(m, 1, &labels);
        for (uint32_t s = 0; s < states; s++)
            f->slots.addState(f);
        const uint32_t tag = inAddString_alph_o(second, "T");
        for (const auto &[from, label, to] : transitions) {
            const uint32_t letters[2] = {inAddString_alph_o(labels, label), tag};
            f->slots.addTrans(f, from, letters, to);
        }
        for (uint32_t s : finals)
            f->slots.setStateType(f, s, 5);
    }
    ~Tagged()
    {
        release_fso_mrph_engine(m, out);
        release_fso_mrph_engine(m, f);
        rm_tx_engine(engine, 0);
        labels->slots.rmO(labels, 0);
        second->slots.rmO(second, 0);
    }
    // Every path of out as its labels joined by " ".
    std::set<std::string> paths(uint32_t s = 0, const std::string &prefix = "") const
    {
        std::set<std::string> all;
        if (out->slots.stateType(out, s) != 0)
            all.insert(prefix);
        void *c = out->slots.getTransX(out);
        for (void *t = out->slots.firstTransX(out, c, s); t != nullptr; t = out->slots.nextTransX(out, t)) {
            d_string *text = init_d_string(8);
            labels->slots.getDString(labels, text, out->slots.labelX(out, t, 0));
            const std::string label = get_buff_d_string(text);
            free_d_string(text);
            for (const std::string &p : paths(out->slots.arrStateX(out, t), prefix.empty() ? label : prefix + " " + label))
                all.insert(p);
        }
        out->slots.freeTransX(out, c);
        return all;
    }
};

TEST(TxOldFold, StatesWithTheSameFutureMerge)
{
    {
        Tagged t(4, {{0, "a", 1}, {0, "b", 2}, {1, "c", 3}, {2, "c", 3}}, {3});
        ASSERT_EQ(pseudo_acyclic_minimize_fso(t.out, t.f, t.m), 1);
        EXPECT_EQ(nbStates_fsobject(t.out), 3u);
        EXPECT_EQ(t.paths(), (std::set<std::string>{"a c", "b c"}));
    }
    {
        // Same first transition, another second one: not the same future, not merged.
        Tagged t(4, {{0, "a", 1}, {0, "b", 2}, {1, "c", 3}, {1, "d", 3}, {2, "c", 3}, {2, "e", 3}}, {3});
        ASSERT_EQ(pseudo_acyclic_minimize_fso(t.out, t.f, t.m), 1);
        EXPECT_EQ(nbStates_fsobject(t.out), 4u);
        EXPECT_EQ(t.paths(), (std::set<std::string>{"a c", "a d", "b c", "b e"}));
    }
    {
        // A final state and a state that goes on are told apart.
        Tagged t(4, {{0, "a", 1}, {0, "b", 2}, {1, "c", 3}, {2, "c", 3}}, {1, 3});
        ASSERT_EQ(pseudo_acyclic_minimize_fso(t.out, t.f, t.m), 1);
        EXPECT_EQ(t.paths(), (std::set<std::string>{"a", "a c", "b c"}));
    }
    {
        Tagged t(2, {{0, "a", 1}, {1, "b", 0}}, {1});
        EXPECT_EQ(pseudo_acyclic_minimize_fso(t.out, t.f, t.m), 0);
        EXPECT_EQ(nbStates_fsobject(t.out), 0u);
    }
}

// Pattern data over a word tagger ("go" V, "dog" N, "zz" X): one level pattern DOGN spelled
// "## N dog" and, given, classifier lines whose entries name pattern 0.
struct OldData {
    qv_test::ScratchDir dir;
    tx_data *data = init_tx_data();
    explicit OldData(const std::vector<std::string> &classifier_lines = {})
    {
        wtagger *t = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
        EXPECT_NE(t, nullptr);
        data->wtagger = t;   // the record's use
        tx_level_sample::add_one_level_pattern(data, t->dictionary->mrph_dic->alph, {"##", "N", "dog"}, "DOGN");
        data->matching_classifier = tx_test::entry_classifier(classifier_lines, dir, "entries");
    }
    ~OldData() { rm_tx_data(data, 0); }
};

using Match = tx_call_test::Match;

std::set<Match> old_matches(const char *text, const OldData &d, tx_call_test::Session &s)
{
    EXPECT_EQ(match_analyze_tx_old(s.result, text, d.data, s.context, s.engine), 0);
    return tx_call_test::matches_of(s.result, d.data);
}

TEST(TxOldCall, LevelsTaggedAndUntagged)
{
    OldData d;
    tx_call_test::Session s;
    s.context->longest_match = 1;
    for (int tagging : {0, 1}) {
        set_tagging_tx_context(s.context, tagging);
        EXPECT_EQ(old_matches("go dog zz", d, s), (std::set<Match>{{"DOGN", 1, 1, ""}})) << tagging;
        EXPECT_EQ(s.result->tagged, 1);
        EXPECT_EQ(s.result->nb_words, 3);
        EXPECT_EQ(get_char_start_tx_result(0, s.result), 3);
        EXPECT_EQ(get_char_end_tx_result(0, s.result), 5);
        d_string *text = init_d_string(8);
        get_match_string_tx_result(text, 0, s.result);
        EXPECT_EQ(std::string(get_buff_d_string(text)), "dog");
        free_d_string(text);
    }
    EXPECT_TRUE(old_matches("", d, s).empty());
    EXPECT_TRUE(old_matches("zz go", d, s).empty());
    EXPECT_EQ(match_analyze_tx_old(s.result, nullptr, d.data, s.context, s.engine), 0);
    EXPECT_EQ(get_nb_matches_tx_result(s.result), 0u);
}

TEST(TxOldCall, AllWordsAreMatchesWithoutPattern)
{
    OldData d;
    tx_call_test::Session s;
    set_allwords_tx_context(s.context, 1);
    s.context->longest_match = 1;
    const std::set<Match> found = old_matches("go dog zz 42", d, s);
    // Every word that begins with a letter once; the level match over "dog" adds nothing.
    EXPECT_EQ(found, (std::set<Match>{{"", 0, 0, ""}, {"", 1, 1, ""}, {"", 2, 2, ""}}));
    // Stop words are not reported.
    ASSERT_EQ(add_stopwords_tx(d.data, d.dir.write("stop.txt", "go\n").c_str()), 1);
    EXPECT_EQ(old_matches("go dog zz", d, s), (std::set<Match>{{"", 1, 1, ""}, {"", 2, 2, ""}}));
}

TEST(TxOldCall, ClassifierEntriesAndMerging)
{
    OldData d({"zz,0:first,0:sec\\cond", "go/dog,0:pair", "dog/zz,0:other"});
    tx_call_test::Session s;
    s.context->longest_match = 1;
    // One hit, one match per entry; "go dog" and "dog zz" overlap, and the longest
    // selection keeps the earlier start at the end of the later.
    EXPECT_EQ(old_matches("zz", d, s), (std::set<Match>{{"DOGN", 0, 0, "first"}, {"DOGN", 0, 0, "sec,ond"}}));
    EXPECT_EQ(old_matches("go dog", d, s), (std::set<Match>{{"DOGN", 0, 1, "pair"}}));
    // Merging: every pair of pattern 0 in "go dog zz" touches the next and all unite.
    s.context->longest_match = 0;
    s.context->match_type = 1;
    const std::set<Match> merged = old_matches("go dog zz", d, s);
    EXPECT_EQ(merged, (std::set<Match>{{"DOGN", 0, 2, "pair"}}));
    s.context->match_type = 0;
    EXPECT_EQ(old_matches("go dog zz", d, s).size(), 5u);
}

TEST(TxOldCall, PrioritiesWeighTheLongestSelection)
{
    // The level match and the classifier hit over "dog" share their span: unweighted the
    // first (the level match) stays; weighted, the classifier's 10 against the pattern's
    // configured priority.
    OldData d({"dog,0:hit"});
    d.data->has_priorities = 1;
    d.data->priorities = tx_level_sample::held_array<int32_t>({50});
    tx_call_test::Session s;
    s.context->longest_match = 1;
    EXPECT_EQ(old_matches("go dog", d, s), (std::set<Match>{{"DOGN", 1, 1, ""}}));
    s.context->use_priorities = 1;
    EXPECT_EQ(old_matches("go dog", d, s), (std::set<Match>{{"DOGN", 1, 1, ""}}));
    d.data->priorities[0] = 5;
    EXPECT_EQ(old_matches("go dog", d, s), (std::set<Match>{{"DOGN", 1, 1, "hit"}}));
    set_nonoverlapping_tx_context(s.context, 1);
    EXPECT_EQ(old_matches("go dog", d, s), (std::set<Match>{{"DOGN", 1, 1, "hit"}}));
    d.data->priorities[0] = 50;
    EXPECT_EQ(old_matches("go dog", d, s), (std::set<Match>{{"DOGN", 1, 1, ""}}));
}

TEST(TxOldCall, WarmCallsAllocateNothing)
{
    OldData d({"zz,0:first,0:second", "go/dog,0:pair"});
    tx_call_test::Session s;
    set_allwords_tx_context(s.context, 1);
    std::string longer;
    for (int i = 0; i < 30; i++)
        longer += "go dog zz ";
    for (int tagging : {0, 1}) {
        set_tagging_tx_context(s.context, tagging);
        match_analyze_tx_old(s.result, longer.c_str(), d.data, s.context, s.engine);
        const uint32_t n = get_nb_matches_tx_result(s.result);
        ASSERT_GT(n, 90u);
        // Tagging goes through the word tagger, whose weighted walk takes its own scratch.
        if (tagging == 0) {
            qv_test::FailNthAllocation counting(0);
            match_analyze_tx_old(s.result, longer.c_str(), d.data, s.context, s.engine);
            EXPECT_EQ(qv_test::alloc_calls(), 0u);
        } else {
            match_analyze_tx_old(s.result, longer.c_str(), d.data, s.context, s.engine);
        }
        EXPECT_EQ(get_nb_matches_tx_result(s.result), n);
    }
}

TEST(TxOldCall, DataWithoutWordTaggerGivesNothing)
{
    tx_data *data = tx_level_sample::go_data(true);
    tx_call_test::Session s;
    EXPECT_EQ(match_analyze_tx_old(s.result, "we go to new york", data, s.context, s.engine), 0);
    EXPECT_EQ(get_nb_matches_tx_result(s.result), 0u);
    rm_tx_data(data, 0);
}

}  // namespace
