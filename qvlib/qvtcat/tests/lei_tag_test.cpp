// Grammar-rule tagging: the rule search over the word layer (prefix rules, "#wp" chains),
// each operator's effect on the lattice, the applied keys (per sentence), the trace text,
// the fixpoint bound and the tags and roots the best path leaves.
#include "qvtcat/lei/lei_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_gram.h"
#include "qvtcat/lei/lei_rule_matches.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tests/diag_output_capture.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace lei_tag_test {

using mdic_test::code_file;
using mdic_test::make_mdic;
using qv_test::ErrorRecorder;

// gtest runs the SetUp of a global environment once, ahead of all tests, so the kinds are
// registered by the time a fixture builds its first engine, tokenizer or dictionary. gtest also
// owns the object and deletes it.
class RegisteredKinds : public ::testing::Environment {
  public:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
    }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

using DiagCapture = qv_test::DiagOutputCapture;

// One step of a rule, in the order add_elt_lei_gram takes it: the label to match, the output
// label, the operator and its weight, which may be negative.
struct element {
    const char *input;
    const char *output;
    int32_t op;
    int32_t weight;
};
using rule = std::vector<element>;

// A grammar engine with the test tokenizer and a dictionary over words; the grammar's
// alphabet is the engine's, so the lattice shares its letters.
lei *make_engine(const std::vector<rule> &rules, const mdic_test::word_codes &words,
                 const std::vector<std::string> &codes)
{
    lei_gram *gram = init_lei_gram();
    EXPECT_NE(gram, nullptr);
    // Elements are added one after the other and belong to the rule that the next close_lei_rule
    // ends. Rules are numbered from 0 in the order of the list, and the tests refer to them by
    // these numbers.
    for (const rule &r : rules) {
        for (const element &e : r)
            EXPECT_EQ(add_elt_lei_gram(gram, e.input, e.output, e.op, e.weight), 1);
        close_lei_rule(gram, nullptr);
    }
    lei *engine = lei_gram_to_lei(gram);
    // The conversion leaves the grammar with the caller, so it is released here, and the engine is
    // used without it from then on.
    rm_lei_gram(gram, 0);
    EXPECT_NE(engine, nullptr);
    // Takes the use that the fixture's TearDown gives back.
    engine->count++;
    engine->tokenizer = qv_test::make_test_words_tokenizer();
    // The engine's use is added before the maker's is given back, so the count does not touch zero
    // in between.
    add_count_tokenizer_o(engine->tokenizer);
    rm_tokenizer_o(engine->tokenizer, 0);   // made with a use of its own
    engine->mdic = make_mdic(words, code_file(codes));
    EXPECT_NE(engine->mdic, nullptr);
    engine->mdic->count++;
    return engine;
}

class RuleTagging : public ::testing::Test {
  protected:
    // With the default dictionary x is ambiguous: it is ":N" with root r_a or ":V" with root r_b.
    // y has the single reading ":N" with root r_c. Tests that count matches or weigh readings rely
    // on this.
    void make(const std::vector<rule> &rules, const mdic_test::word_codes &words = {{"x", 1}, {"y", 2}},
              const std::vector<std::string> &codes = {"1a:N,1b:V", "1c:N"})
    {
        engine_ = make_engine(rules, words, codes);
        scratch_ = init_lei_engine();
        ASSERT_NE(scratch_, nullptr);
        ASSERT_NE(scratch_->rule_matches, nullptr);
        // Borrowed from the scratch engine and gone with it, so it is not released on its own.
        lattice_ = scratch_->lattice;
    }
    void TearDown() override
    {
        // The scratch engine goes first, because its release still takes the engine as an
        // argument.
        rm_lei_engine(scratch_, engine_, 0);
        rm_lei(engine_, 0);
    }
    void words(const char *text)
    {
        // Fills the lattice with words and their readings but applies no rule, so a test can count
        // the items before and after. Positions and items of an earlier text do not remain.
        set_string_tei(lattice_, text);
        ASSERT_EQ(morpho_lei(lattice_, engine_, scratch_), 1);
    }
    std::string label(uint32_t letter) const
    {
        d_string *s = init_d_string(20);
        // A letter that the alphabet cannot name gives an empty string, which then matches no
        // expected label.
        std::string text = getDString_alph_o(lattice_->alphabet, s, letter) == 1 ? get_buff_d_string(s) : "";
        free_d_string(s);
        return text;
    }
    // Index of the first item with the label, or QV_NONE.
    uint32_t item_of(const std::string &text, uint32_t from = 0) const
    {
        for (uint32_t i = from; i < lattice_->nb_items; i++)
            if (label(get_item_tei(lattice_, i)->letter) == text)
                return i;
        return QV_NONE;
    }
    // The label must be present, since item_of's QV_NONE would otherwise be taken as an index.
    // Where several items share the label, the first one counts.
    int32_t weight_of(const std::string &text) const { return get_item_tei(lattice_, item_of(text))->weight; }
    // (type, source label, target label) of the relations ending at item.
    std::vector<std::tuple<int32_t, std::string, std::string>> relations_into(uint32_t item) const
    {
        std::vector<std::tuple<int32_t, std::string, std::string>> out;
        // Walks all relations of the lattice and keeps the order of their indices, so the expected
        // vectors in the tests must list them in the order they were made.
        for (uint32_t r = 0; r < lattice_->relations->nb_relations; r++) {
            uint32_t source = 0, target = 0;
            int32_t type = 0;
            get_rel_info_tei(&source, &target, &type, r, lattice_);
            if (target == item)
                out.emplace_back(type, label(get_item_tei(lattice_, source)->letter), label(get_item_tei(lattice_, target)->letter));
        }
        return out;
    }
    void apply()
    {
        // Catches the diagnostics output for the length of the call, to keep traces out of the
        // test log.
        DiagCapture quiet;
        ASSERT_EQ(apply_lei(lattice_, engine_, scratch_), 1);
    }

    lei *engine_ = nullptr;
    lei_engine *scratch_ = nullptr;
    tei *lattice_ = nullptr;
};

TEST_F(RuleTagging, AddMakesOneItemOverTheMatchedItemAndIsNotAppliedAgain)
{
    make({{{":N", "NP", LEI_OP_ADD, 2}}});
    words("x");
    // New items are appended, so the count taken before is also the index of the first item that a
    // rule adds. The other tests use it in the same way.
    const uint32_t before = lattice_->nb_items;
    ASSERT_EQ(find_rule_matches_lei(scratch_->rule_matches, lattice_, engine_, scratch_), 1u);
    apply_match_lei(lattice_, engine_, scratch_->rule_matches, 0);
    ASSERT_EQ(lattice_->nb_items, before + 1);
    const tei_item *np = get_item_tei(lattice_, before);
    EXPECT_EQ(label(np->letter), "NP");
    // The new item's weight is the 2 of the rule element itself; it is not added to the weight of
    // the matched item.
    EXPECT_EQ(np->weight, 2);
    EXPECT_EQ(np->range->start.low, 0u);
    // Ranges in the lattice count words and exclude their end, so the single word x is 0 to 1.
    EXPECT_EQ(np->range->end.low, 1u);
    // The relation runs from the matched item to the new one, with type 1.
    EXPECT_EQ(relations_into(before), (std::vector<std::tuple<int32_t, std::string, std::string>>{{1, ":N", "NP"}}));
    // The same rule over the same item is already applied; the new item matches no rule.
    EXPECT_EQ(find_rule_matches_lei(scratch_->rule_matches, lattice_, engine_, scratch_), 0u);
    apply();
    EXPECT_EQ(lattice_->nb_items, before + 1);
}

TEST_F(RuleTagging, SpanOperatorsActOnTheirWholeSpanOrNotAtAll)
{
    struct row {
        const char *name;
        rule r;
        std::vector<std::string> added;   // labels of the new items
        int32_t x_weight, y_weight;
    };
    // Both words start with weight 1, so an expected weight is 1 plus what the rule adds: 3 on the
    // opener gives 4, and 5 on the closer gives 6. In the rows where a weight of 9 follows an ADD,
    // a lone closer or a fact operator, y stays at 1, so no element behind those takes effect.
    const row rows[] = {
        {"[ADD without ADD] adds nothing", {{"x", "NP", LEI_OP_OPEN_ADD, 1}, {"y", "", 0, 0}}, {}, 1, 1},
        {"[ADD ... ADD] adds one item", {{"x", "NP", LEI_OP_OPEN_ADD, 1}, {"y", "", LEI_OP_CLOSE_ADD, 0}}, {"NP"}, 1, 1},
        {"[ADDW ... ADDW] weighs both ends", {{"x", "", LEI_OP_OPEN_ADDW, 3}, {"y", "", LEI_OP_CLOSE_ADDW, 5}}, {}, 4, 6},
        {"two ADDW both add", {{"x", "", LEI_OP_ADDW, 2}, {"y", "", LEI_OP_ADDW, 7}}, {}, 3, 8},
        {"ADDW then ADD: both act", {{"x", "", LEI_OP_ADDW, 2}, {"y", "YP", LEI_OP_ADD, 0}}, {"YP"}, 3, 1},
        {"ADD ends the match", {{"x", "XP", LEI_OP_ADD, 0}, {"y", "", LEI_OP_ADDW, 9}}, {"XP"}, 1, 1},
        {"a closer without opener does nothing", {{"x", "", LEI_OP_CLOSE_ADD, 4}, {"y", "", LEI_OP_ADDW, 9}}, {}, 1, 1},
        {"fact operator does nothing", {{"x", "F", LEI_OP_ADD_FACTI, 4}, {"y", "", LEI_OP_ADDW, 9}}, {}, 1, 1},
    };
    for (const row &r : rows) {
        // Builds a new engine, scratch engine and lattice for each row, so no applied rule or
        // changed weight carries over. The row must end with TearDown, since make overwrites the
        // pointers without releasing anything.
        make({r.r});
        words("x y");
        const uint32_t before = lattice_->nb_items;
        apply();
        std::vector<std::string> added;
        for (uint32_t i = before; i < lattice_->nb_items; i++)
            added.push_back(label(get_item_tei(lattice_, i)->letter));
        EXPECT_EQ(added, r.added) << r.name;
        EXPECT_EQ(weight_of("x"), r.x_weight) << r.name;
        EXPECT_EQ(weight_of("y"), r.y_weight) << r.name;
        // The added item covers both words, 0 to 2, and gets one relation from each item in the
        // span, in the order of the match.
        if (r.added == std::vector<std::string>{"NP"}) {
            const tei_item *np = get_item_tei(lattice_, before);
            EXPECT_EQ(np->range->start.low, 0u);
            EXPECT_EQ(np->range->end.low, 2u);
            EXPECT_EQ(relations_into(before),
                      (std::vector<std::tuple<int32_t, std::string, std::string>>{{1, "x", "NP"}, {1, "y", "NP"}}));
        }
        TearDown();
    }
    // gtest calls TearDown once more after the body. Without these resets it would release the
    // last row's objects a second time.
    engine_ = nullptr;
    scratch_ = nullptr;
}

TEST_F(RuleTagging, ChainMarkersArePassedOverButStillCloseASpan)
{
    // Word x's chain: "#wp", the word again, then one of its tags.
    make({{{"#wp", "", LEI_OP_ADDW, 5}, {"x", "", LEI_OP_ADDW, 2}, {":V", "", LEI_OP_ADDW, 3}},
          {{"x", "NP", LEI_OP_OPEN_ADD, 1}, {"#wp", "", LEI_OP_CLOSE_ADD, 0}}});
    words("x y");
    const uint32_t before = lattice_->nb_items;
    apply();
    // The words' weights start at 1, so x goes to 1 + 2 = 3 and its ":V" to 1 + 3 = 4. The 5 on
    // "#wp" reaches no item, and the elements behind the marker still act.
    EXPECT_EQ(weight_of("x"), 3);
    EXPECT_EQ(weight_of(":V"), 4);
    // The span x .. "#wp" of y holds x alone.
    ASSERT_EQ(lattice_->nb_items, before + 1);
    // The marker is not an item of the lattice: it closes the span but adds nothing to its range,
    // 0 to 1, nor to the relations, where x stands alone.
    const tei_item *np = get_item_tei(lattice_, before);
    EXPECT_EQ(np->range->start.low, 0u);
    EXPECT_EQ(np->range->end.low, 1u);
    EXPECT_EQ(relations_into(before), (std::vector<std::tuple<int32_t, std::string, std::string>>{{1, "x", "NP"}}));
}

TEST_F(RuleTagging, ARuleWhoseInputIsAPrefixOfAnotherMatchesOnItsOwn)
{
    make({{{"x", "", LEI_OP_ADDW, 1}, {"y", "", LEI_OP_ADDW, 1}}, {{"x", "", LEI_OP_ADDW, 10}}});
    words("x y");
    rule_matches_lei *m = scratch_->rule_matches;
    // The first rule needs x and y, the second stops after x. Reaching the end of the short rule
    // must record a match without cutting off the search for the longer one.
    ASSERT_EQ(find_rule_matches_lei(m, lattice_, engine_, scratch_), 2u);
    std::vector<std::pair<uint32_t, uint32_t>> found;
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t length = 0, rule = 0;
        EXPECT_EQ(get_info_rule_matches_lei(&length, &rule, i, m), 1);
        found.emplace_back(rule, length);
    }
    // The order in which the search finds the two is not part of the contract here, so the pairs
    // are sorted before comparing: rule 0 with length 2, then rule 1 with length 1.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 1}}));
    // Over the same lattice nothing new is found.
    EXPECT_EQ(find_rule_matches_lei(m, lattice_, engine_, scratch_), 0u);
}

TEST_F(RuleTagging, NoWordsOrNoRulesGiveNoMatch)
{
    make({{{"x", "", LEI_OP_ADDW, 1}}});
    set_string_tei(lattice_, "");
    // An empty sentence or a missing match table gives 0 matches. For apply_lei and tag_lei, 0 is
    // the failure value, given for a missing lattice or engine; success is 1.
    EXPECT_EQ(find_rule_matches_lei(scratch_->rule_matches, lattice_, engine_, scratch_), 0u);
    EXPECT_EQ(find_rule_matches_lei(nullptr, lattice_, engine_, scratch_), 0u);
    EXPECT_EQ(apply_lei(nullptr, engine_, scratch_), 0);
    EXPECT_EQ(tag_lei(lattice_, nullptr, scratch_), 0);
}

TEST_F(RuleTagging, TraceShowsEachElementAsInputOutputOperatorWeight)
{
    // The three rules have three elements each and between them use every operator spelling the
    // trace knows in this test, as well as operators that print as nothing.
    make({{{"x", "", 0, 0}, {"y", "NP", LEI_OP_ADD, 2}, {":N", "", LEI_OP_OPEN_ADD, -3}},
          {{"", "", LEI_OP_CLOSE_ADD, 0}, {"a", "b", LEI_OP_ADDW, 0}, {"a", "", LEI_OP_OPEN_ADDW, 0}},
          {{"c", "", LEI_OP_CLOSE_ADDW, 0}, {"d", "", LEI_OP_ADD_FACTI, 0}, {"e", "", 99, 1}}});
    struct row {
        uint32_t rule, length;
        const char *text;
    };
    // An element prints as its four parts between slashes, and a zero weight or an operator
    // without a name leaves its part empty. So (":N", "", LEI_OP_OPEN_ADD, -3) gives
    // ":N//[ADD/-3", and ("e", "", 99, 1) gives "e///1".
    const row rows[] = {
        {0, 3, "RULE 0 MATCHED:\nx/// y/NP/[ADD]/2 :N//[ADD/-3 \n"},
        {0, 1, "RULE 0 MATCHED:\nx/// \n"},   // up to the match length only
        {1, 3, "RULE 1 MATCHED:\n//ADD]/ a/b/[ADDW]/ a//[ADDW/ \n"},
        {2, 3, "RULE 2 MATCHED:\nc//ADDW]/ d/// e///1 \n"},
    };
    for (const row &r : rows) {
        DiagCapture capture;
        // No search has run in this test: the text follows from the rule number and the length
        // passed in. A length of 1 on rule 0 shows x alone.
        display_rule_trace_lei(qv_diag_stream(QV_DIAG_OUTPUT), r.rule, 0, scratch_->rule_matches, engine_, r.length);
        EXPECT_EQ(DiagCapture::text(), r.text);
    }
}

TEST_F(RuleTagging, TaggingPrintsTheLatticeAndEachAppliedRule)
{
    make({{{":V", "", LEI_OP_ADDW, 5}}});
    DiagCapture capture;
    // Setting the string is enough here, because tag_lei does the word lookup itself before it
    // applies rules.
    set_string_tei(lattice_, "x");
    ASSERT_EQ(tag_lei(lattice_, engine_, scratch_), 1);
    const std::string &out = DiagCapture::text();
    const size_t trace = out.find("RULE 0 MATCHED:\n:V//[ADDW]/5 \n");
    ASSERT_NE(trace, std::string::npos) << out;
    EXPECT_GT(trace, 0u) << "the lattice comes first";
    // Rules are searched again until nothing new is found. A second trace would mean that the
    // applied key failed to hold the rule back in a later round.
    EXPECT_EQ(out.find("RULE 0 MATCHED:", trace + 1), std::string::npos) << "applied once";
}

TEST_F(RuleTagging, BestPathGivesEachWordOneTagAndItsRoot)
{
    // x is a:N or b:V; the rule's weight decides; y keeps its only tag.
    struct row {
        const char *weighted, *tag, *root;
    };
    // The two rows raise opposite readings of x by the same 5, so the outcome cannot come from the
    // order in which the readings are listed.
    for (const row &r : {row{":V", ":V", "r_b"}, row{":N", ":N", "r_a"}}) {
        make({{{r.weighted, "", LEI_OP_ADDW, 5}}});
        set_string_tei(lattice_, "x y");
        {
            DiagCapture quiet;
            ASSERT_EQ(tag_lei(lattice_, engine_, scratch_), 1);
        }
        EXPECT_EQ(lattice_->tagged, 1u);
        // Tags and roots are kept in tables indexed by word, as letters of the lattice's alphabet,
        // hence the cast before they are turned into text.
        EXPECT_EQ(label(static_cast<uint32_t>(get_at_dl_tab(lattice_->word_tags, 0))), r.tag);
        EXPECT_EQ(label(static_cast<uint32_t>(get_at_dl_tab(lattice_->word_roots, 0))), r.root);
        EXPECT_EQ(label(static_cast<uint32_t>(get_at_dl_tab(lattice_->word_tags, 1))), ":N");
        EXPECT_EQ(label(static_cast<uint32_t>(get_at_dl_tab(lattice_->word_roots, 1))), "r_c");
        d_string *tag = init_d_string(10), *root = init_d_string(10);
        // The same answer asked for as text, for word 0.
        EXPECT_EQ(get_tag_tei(tag, root, 0, lattice_), 1);
        EXPECT_EQ(std::string(get_buff_d_string(tag)), r.tag);
        free_d_string(tag);
        free_d_string(root);
        TearDown();
    }
    engine_ = nullptr;
    scratch_ = nullptr;
}

TEST_F(RuleTagging, ARuleAppliedInOneSentenceAppliesAgainInTheNext)
{
    // Item indices restart with each sentence: the same key names other items there.
    make({{{":N", "NP", LEI_OP_ADD, 1}}});
    // Repeating the same sentence gives the same item indices and so the same key both times. The
    // second round finds "NP" only if the keys of the first were dropped in between.
    for (const char *sentence : {"y", "y"}) {
        set_string_tei(lattice_, sentence);
        {
            DiagCapture quiet;
            ASSERT_EQ(tag_lei(lattice_, engine_, scratch_), 1);
        }
        EXPECT_NE(item_of("NP"), QV_NONE) << "sentence " << sentence;
    }
}

TEST_F(RuleTagging, AppliedKeysLastUntilTheLatticeIsCleared)
{
    // Callers of apply_lei alone: the key of the first sentence must not block the second,
    // yet on one sentence a second application adds nothing.
    make({{{":N", "NP", LEI_OP_ADD, 1}}});
    for (const char *sentence : {"y", "y"}) {
        words(sentence);
        apply();
        // The first apply has run until no rule matched, so every key is recorded and the second
        // one must leave the count as it is.
        const uint32_t after = lattice_->nb_items;
        EXPECT_NE(item_of("NP"), QV_NONE) << "sentence " << sentence;
        apply();
        EXPECT_EQ(lattice_->nb_items, after);
    }
    // Another lattice on the same scratch engine starts its own sentence too.
    tei *other = init_tei();
    ASSERT_NE(other, nullptr);
    set_string_tei(other, "y");
    ASSERT_EQ(morpho_lei(other, engine_, scratch_), 1);
    EXPECT_EQ(find_rule_matches_lei(scratch_->rule_matches, other, engine_, scratch_), 1u);
    // This lattice belongs to the test, so it is released by hand while the engine and the scratch
    // engine are still there, its alphabet first. TearDown releases those two later.
    release_alph_tei(other, scratch_);
    rm_tei(other, engine_, 0);
}

TEST_F(RuleTagging, RulesFeedingOnTheirOwnOutputStopWithAWarning)
{
    // Each new ":N" item matches the rule again, under a new key.
    make({{{":N", ":N", LEI_OP_ADD, 0}}});
    words("x y");
    ErrorRecorder errors;
    apply();
    EXPECT_LE(lattice_->nb_items, 7u + 1 + LEI_TAG_MAX_RULE_ITEMS_PER_WORD * 3 + 64);
    // The bounds go together: the lower one shows that the rule really ran up to the limit, the
    // upper one that growth stopped soon after. An exact count is not required.
    EXPECT_GT(lattice_->nb_items, LEI_TAG_MAX_RULE_ITEMS_PER_WORD * 3);
    // Reaching the limit raises one warning and is no failure, since apply asserts that apply_lei
    // returned 1.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised().back().code, QV_ERR_WARNING);
}

TEST(RuleMatches, KeysBlockOnlyTheSameRuleOverTheSameItems)
{
    rule_matches_lei *m = init_rule_matches_lei();
    ASSERT_NE(m, nullptr);
    // Takes the use that the last line of the test gives back.
    m->ref_count++;
    // Adds a match, writes its items and then runs the duplicate check, which looks at the match
    // just added and drops it if its key was applied before. The result is the number of matches
    // in the table, so an unchanged number means the new one was dropped.
    auto record = [&](uint32_t rule, std::vector<uint32_t> items) {
        const uint32_t match = add_match_rule_matches_lei(m, rule, static_cast<uint32_t>(items.size()));
        for (uint32_t p = 0; p < items.size(); p++)
            set_item_rule_matches_lei(m, match, p, items[p]);
        EXPECT_EQ(disable_if_already_matched_rule_matches_lei(m), 1);
        return m->nb_matches;
    };
    EXPECT_EQ(record(0, {1, 2}), 1u);
    EXPECT_EQ(get_item_match_rule_matches_lei(0, 1, m), 2u);
    EXPECT_EQ(record(0, {1, 2}), 1u) << "same key dropped";
    EXPECT_EQ(record(1, {1, 2}), 2u) << "other rule";
    EXPECT_EQ(record(0, {1}), 3u) << "shorter match";
    EXPECT_EQ(record(0, {1, 2, 3}), 4u) << "longer match: the old end marker is overwritten";
    EXPECT_EQ(record(0, {1, QV_NONE}), 5u) << "a chain marker is part of the key";
    clear_rule_matches_lei(m);
    EXPECT_EQ(m->nb_matches, 0u);
    // The table was emptied, so 0 means that the match was added and dropped again.
    EXPECT_EQ(record(0, {1, 2}), 0u) << "clearing the matches keeps the applied keys";
    clear_applied_rule_matches_lei(m);
    // Forgetting the applied keys lets the same key in once more, now as the first match of the
    // emptied table.
    EXPECT_EQ(record(0, {1, 2}), 1u);
    rm_rule_matches_lei(m, 7);   // another owner: nothing
    EXPECT_EQ(m->ref_count, 1u);
    rm_rule_matches_lei(m, 0);
}

}  // namespace lei_tag_test
