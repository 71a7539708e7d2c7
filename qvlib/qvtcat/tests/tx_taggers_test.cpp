// Text automata made by the rule-based and the segmenting taggers: their syntax classes spell
// each word's chain ("CAN" the root, "WORD" the surface form), level patterns match over
// them, an ambiguous segmented word takes its first alternative, and the chains of an already
// tagged text come out alike from the stand-alone form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qvfs/core/fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvstd/d_string.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvcjk/tests/u_htagger_test_support.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_taggers_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/tx_text.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

using tx_call_test::Match;
using tx_call_test::matches_of;
using tx_level_sample::add_one_level_pattern;
using tx_taggers_test::pattern_alphabet;
using tx_taggers_test::RuleTaggerData;
using tx_taggers_test::small_hntagger;

namespace {

TEST(TxTaggers, RuleTaggerTagsMakeTheTextAutomaton)
{
    RuleTaggerData d;
    tx_call_test::Session s;
    set_tagging_tx_context(s.context, 1);
    set_pps_info_tx_context(s.context, 1);
    // "dogs" reaches the pattern's "dog" only through its root.
    EXPECT_EQ(match_analyze_tx_new(s.result, "the big dogs", d.data, s.context, s.engine, nullptr), 1u);
    EXPECT_EQ(matches_of(s.result, d.data), (std::set<Match>{{"BIGDOG", 1, 2, ""}}));
    EXPECT_EQ(s.result->nb_words, 3);
    ASSERT_EQ(s.result->pps_count, 3u);
    EXPECT_EQ(tx_call_test::pps_of(s.result, 2), "dog/NN");
    EXPECT_EQ(s.engine->hntagger_result, nullptr);   // the tagger's result lives for the call only

    // Without tagging the words are plain chains: no tag letter to match.
    set_tagging_tx_context(s.context, 0);
    EXPECT_EQ(match_analyze_tx_new(s.result, "the big dogs", d.data, s.context, s.engine, nullptr), 0u);
}

TEST(TxTaggers, StandAloneRuleTaggerChains)
{
    qv_test::ScratchDir dir;
    hntagger *t = small_hntagger(dir);
    tx_engine *engine = init_tx_engine();
    alph_o *alph = pattern_alphabet();
    mrph_engine *m = engine->tag_engine->mrph_engine;
    fso *f = get_fso_mrph_engine(m, 1, &alph);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(add_hntagger_results_to_fso_tx(f, "big dogs", t, engine, t->tokenizer), 2u);
    // ## JJ big ## NN dog: one chain of six letters, the last state final.
    EXPECT_EQ(f->nb_states, 7u);
    EXPECT_EQ(f->slots.stateType(f, 6), static_cast<int32_t>(TX_TEXT_FINAL));
    for (const char *label : {"##", "JJ", "big", "NN", "dog"})
        EXPECT_NE(inString_alph_o(alph, label, nullptr), QV_NONE) << label;
    EXPECT_EQ(inString_alph_o(alph, "dogs", nullptr), QV_NONE);
    release_fso_mrph_engine(m, f);
    rm_tx_engine(engine, 0);   // with its pooled automaton, which took the alphabet's use
    rm_hntagger(t, 0);
}

using u_htagger_test::UHtaggerTest;

// The segmenting tagger cuts "我读了" into three words that the byte tokenizer would keep as
// one; a level pattern over two of them matches only through the tagger's chains. Their tag
// has no syntax class, so each word is the separator and its surface form.
TEST_F(UHtaggerTest, SegmentingTaggerWordsMakeTheTextAutomaton)
{
    tx_data *data = init_tx_data();
    data->u_htagger = mode0_tagger(U_SEGMENTER_CHINESE);
    add_one_level_pattern(data, pattern_alphabet(), {"##", "我", "##", "读"}, "READ");
    tx_call_test::Session s;
    s.context->encoding = QV_ENCODING_UTF8;
    set_tagging_tx_context(s.context, 1);
    EXPECT_EQ(match_analyze_tx_new(s.result, "我读了", data, s.context, s.engine, nullptr), 1u);
    EXPECT_EQ(matches_of(s.result, data), (std::set<Match>{{"READ", 0, 1, ""}}));
    EXPECT_EQ(s.result->nb_words, 3);
    EXPECT_EQ(std::make_pair(si_start(s.result->sentence, 1), si_end(s.result->sentence, 1)), std::make_pair(3, 5));
    EXPECT_EQ(s.engine->u_htagger_result, nullptr);
    rm_tx_data(data, 0);
}

}   // namespace
