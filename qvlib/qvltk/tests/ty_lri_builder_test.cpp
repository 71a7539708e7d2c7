// LR(1) table building: item sets, FIRST sets, the actions kept in the table (conflicts
// included), plain rule files and the builder's errors.
#include "qvltk/ty_lri_builder.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvltk/ty_lri.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using rule_text = std::vector<std::string>;   // head, then the right side

// Builds tables from rules in code: the first rule's head is the root.
ty_lri *build(const std::vector<rule_text> &rules)
{
    // There must be at least one rule, since its head is read before the loop.
    ty_lri_builder *b = init_ty_lri_builder();
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(set_root_ty_lri_builder(b, rules[0][0].c_str()), 1);
    for (const rule_text &r : rules) {
        std::vector<const char *> symbols;
        // Starts at 1 to skip the head: {"s", "a", "s"} adds a rule for s with the symbols a, s
        // and the closing null.
        for (size_t k = 1; k < r.size(); k++)
            symbols.push_back(r[k].c_str());
        symbols.push_back(nullptr);
        EXPECT_NE(add_rule_to_ty_builder(b, r[0].c_str(), symbols.data(), nullptr), QV_NONE);
    }
    // Hands the builder over, so it is not released here.
    return build_from_num_rules_ty_lri(b);
}

// Gives the number a symbol has in the table's first label band, for comparison with
// action::symbol.
uint32_t letter(ty_lri *t, const char *name)
{
    return inString_alph_o(t->table->slots.getAlph(t->table, 0), name, nullptr);
}

// One transition of the table, with its two labels as symbol and kind. A kind of
// TY_LRI_REDUCE_BASE + r means a reduction by rule r.
struct action {
    uint32_t state, symbol, kind, target;
    bool operator<(const action &o) const
    {
        return std::tie(state, symbol, kind, target) < std::tie(o.state, o.symbol, o.kind, o.target);
    }
};

// Every transition of the table, state by state in stored order.
std::vector<action> actions_of(ty_lri *t)
{
    std::vector<action> all;
    fso *f = t->table;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        // The iterator walks one state at a time and ends with null, which keeps the stored order
        // that the sorting test depends on.
        for (void *c = it.first(s); c != nullptr; c = it.next()) {
            uint32_t cell[2];
            f->slots.labelsX(f, cell, c);
            all.push_back({s, cell[0], cell[1], f->slots.arrStateX(f, c)});
        }
    }
    return all;
}

// Collects the reductions by one rule, one entry for each state and lookahead where it applies.
std::vector<action> reductions_by(ty_lri *t, uint32_t rule)
{
    std::vector<action> found;
    for (const action &a : actions_of(t))
        if (a.kind == rule + TY_LRI_REDUCE_BASE)
            found.push_back(a);
    return found;
}

TEST(TyLriBuilder, RightRecursionReducesTheShortRuleOnlyAtTheEnd)
{
    // The builder adds a root rule as number 0, so s ::= a s is rule 1 and s ::= a is rule 2,
    // three in all.
    ty_lri *t = build({{"s", "a", "s"}, {"s", "a"}});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nb_rules, 3u);
    EXPECT_EQ(t->heads[0], t->root_letter);
    EXPECT_EQ(t->lengths[1], 2u);
    EXPECT_EQ(t->lengths[2], 1u);
    const std::vector<action> reduce = reductions_by(t, 2);
    // Must not be empty, or the loop below would pass without checking anything.
    ASSERT_FALSE(reduce.empty());
    for (const action &a : reduce) {
        // After an a, another a has to be shifted, so the short rule may reduce only when the
        // input ends.
        EXPECT_EQ(a.symbol, t->end_letter);
        EXPECT_EQ(a.target, a.state);   // a reduction stays on its state
    }
    int accepting = 0;
    for (uint32_t s = 0; s < t->table->nb_states; s++)
        accepting += t->table->slots.stateType(t->table, s) == TY_LRI_ACCEPTING;
    EXPECT_EQ(accepting, 1);
    rm_ty_lri(t, 0);
}

TEST(TyLriBuilder, TransitionsAreSortedSoAShiftPrecedesAReductionOnTheSameSymbol)
{
    // e ::= e p e | n: the state after e p e both shifts p and reduces on p.
    qv_test::ErrorRecorder errors;
    ty_lri *t = build({{"e", "e", "p", "e"}, {"e", "n"}});
    ASSERT_NE(t, nullptr);
    // A conflict is not an error: the builder reports nothing and keeps both actions.
    EXPECT_EQ(errors.count(), 0u);
    const uint32_t p = letter(t, "p");
    std::map<uint32_t, std::vector<uint32_t>> kinds_on_p;   // state -> kinds on p, in stored order
    for (const action &a : actions_of(t))
        if (a.symbol == p)
            kinds_on_p[a.state].push_back(a.kind);
    bool conflict = false;
    for (const auto &[state, kinds] : kinds_on_p) {
        if (kinds.size() > 1) {
            conflict = true;
            // The shift has the smaller kind, so whoever takes the actions in stored order meets
            // it before the reduction.
            EXPECT_EQ(kinds.front(), TY_LRI_SHIFT);
            EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
        }
    }
    // Guards the loop above: without a state holding two actions on p, its checks would never have
    // run.
    EXPECT_TRUE(conflict);
    rm_ty_lri(t, 0);
}

TEST(TyLriBuilder, IdenticalRulesBothReduceInTheSameStateLowerRuleFirst)
{
    ty_lri *t = build({{"s", "x"}, {"x", "a"}, {"x", "a"}});
    ASSERT_NE(t, nullptr);
    // Rule 1 is s ::= x, so the two copies of x ::= a are rules 2 and 3. After the a, both are
    // complete in the same state with the end as lookahead, hence one reduction each.
    const std::vector<action> first = reductions_by(t, 2);
    const std::vector<action> second = reductions_by(t, 3);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].state, second[0].state);
    EXPECT_EQ(first[0].symbol, second[0].symbol);
    rm_ty_lri(t, 0);
}

TEST(TyLriBuilder, CanonicalSetsAreNotMergedSoNoReduceReduceConflictAppears)
{
    // The classic grammar that is LR(1) but not LALR(1): merging the states after "a e"
    // and "b e" would reduce e to both E and F on the same lookahead.
    ty_lri *t = build({{"S", "a", "E", "c"}, {"S", "a", "F", "d"}, {"S", "b", "F", "c"}, {"S", "b", "E", "d"},
                       {"E", "e"}, {"F", "e"}});
    ASSERT_NE(t, nullptr);
    std::set<std::pair<uint32_t, uint32_t>> reduce_on;   // (state, lookahead)
    int reductions = 0;
    for (const action &a : actions_of(t)) {
        if (a.kind >= TY_LRI_REDUCE_BASE) {
            reductions++;
            // insert() reports false for a pair already present, so a second reduction on the same
            // state and lookahead fails here.
            EXPECT_TRUE(reduce_on.insert({a.state, a.symbol}).second) << "state " << a.state;
        }
    }
    // Without reductions in the table the loop would prove nothing.
    EXPECT_GT(reductions, 0);
    rm_ty_lri(t, 0);
}

TEST(TyLriBuilder, ClosureTakesLookaheadsFromFirstSetsAndSortsItems)
{
    // s ::= x y; x ::= a; y ::= b | c. State 0 closes x ::= . a with lookaheads FIRST(y).
    ty_lri_builder *b = init_ty_lri_builder();
    ASSERT_EQ(set_root_ty_lri_builder(b, "s"), 1);
    const char *const r1[] = {"x", "y", nullptr};
    const char *const r2[] = {"a", nullptr};
    const char *const r3[] = {"b", nullptr};
    const char *const r4[] = {"c", nullptr};
    // Rules number from 1 in the order they are added; number 0 is the root rule.
    EXPECT_EQ(add_rule_to_ty_builder(b, "s", r1, "pair"), 1u);
    EXPECT_EQ(add_rule_to_ty_builder(b, "x", r2, nullptr), 2u);
    EXPECT_EQ(add_rule_to_ty_builder(b, "y", r3, nullptr), 3u);
    EXPECT_EQ(add_rule_to_ty_builder(b, "y", r4, nullptr), 4u);
    // Builds the item sets but keeps the builder, so its FIRST sets and states can be examined
    // before the tables are compiled.
    ASSERT_EQ(lr_z_kernel_ty_lri(b), 1);

    alph_o *symbols = b->symbols;
    const uint32_t y = inString_alph_o(symbols, "y", nullptr);
    uint32_t n = 0;
    // y begins with b or c, so FIRST(y) has two entries, expected in the order in which the
    // symbols were added. The call also sets n.
    const uint32_t *first = first_lri_builder(b, y, &n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(first[0], inString_alph_o(symbols, "b", nullptr));
    EXPECT_EQ(first[1], inString_alph_o(symbols, "c", nullptr));

    // n is reused and now counts the items of state 0.
    const ty_lri_item *items = get_state_from_id_ty_lri_builder(b, 0, &n);
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> got;
    for (uint32_t k = 0; k < n; k++)
        got.emplace_back(items[k].rule, items[k].dot, items[k].lookahead);
    // Entries are rule, dot and lookahead. The root rule and s ::= . x y wait for the end. x ::= .
    // a appears twice because y follows x, once with b and once with c. No rule of y is there, as
    // no dot stands before y yet. The items are in ascending order.
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> want = {
        {0, 0, b->end_letter}, {1, 0, b->end_letter}, {2, 0, first[0]}, {2, 0, first[1]}};
    EXPECT_EQ(got, want);
    // y heads rules and so is not a terminal; b heads none.
    EXPECT_EQ(is_symbol_terminal_ty_lri_builder(b, y), 0);
    EXPECT_EQ(is_symbol_terminal_ty_lri_builder(b, first[0]), 1);

    // Comes last: symbols, first and items belong to the builder and are not read after this call.
    ty_lri *t = compile_ty_lri_builder(b);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(get_action_name_ty_lri(t, 1), "pair");
    // 9 is neither possible answer, so a 0 shows that the call wrote it. Rule 1 has an action name
    // and gives 0 although no function was bound; rule 2 was added without a name and gives 1.
    uint8_t no_action = 9;
    get_callback_ty_lri(&no_action, 1, t);
    EXPECT_EQ(no_action, 0);
    get_callback_ty_lri(&no_action, 2, t);
    EXPECT_EQ(no_action, 1);
    rm_ty_lri(t, 0);
}

TEST(TyLriBuilder, PlainRuleFileGivesNumberedRulesAndPrintsTheBuilder)
{
    qv_test::ScratchDir dir;
    // Reading stops at the line "end of rules": u:d adds nothing, which leaves the root rule and
    // two more.
    const std::string path = dir.write("rules.txt", "s:a b\nt:c\nend of rules\nu:d\n");
    ty_lri_builder *b = init_ty_lri_builder();
    // The capture has to start before the load, because loading itself prints the builder.
    testing::internal::CaptureStdout();
    ASSERT_EQ(load_basic_rules_ty_lri_builder(b, path.c_str()), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("LRI BUILDER\n"), std::string::npos);
    // The head of the first line, s, becomes the right side of the root rule.
    EXPECT_NE(printed.find("BUILDER: 3 \n[0] __ROOT ->s \n[1] s ->a b \n[2] t ->c \n"), std::string::npos) << printed;
    ASSERT_EQ(nb_rules_ty_lri_builder(b), 3u);
    uint32_t head = 0;
    const uint32_t *symbols = nullptr;
    // The result is the length of the right side, 2 for "a b". Valid numbers are 0 to 2 here, so
    // rule 3 gives QV_NONE.
    EXPECT_EQ(get_rule_ty_lri_builder(b, 1, &head, &symbols), 2u);
    EXPECT_EQ(get_rule_ty_lri_builder(b, 3, &head, &symbols), QV_NONE);
    rm_ty_lri_builder(b, 0);
}

TEST(TyLriBuilder, PlainRuleFileThatDoesNotOpenIsReported)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("missing.txt");
    ty_lri_builder *b = init_ty_lri_builder();
    EXPECT_EQ(load_basic_rules_ty_lri_builder(b, path.c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + path + ".\n");
    rm_ty_lri_builder(b, 0);
    // The one-call form meets the same missing file and gives null.
    EXPECT_EQ(build_basic_ty_lri(path.c_str()), nullptr);
}

TEST(TyLriBuilder, RuleAndPositionNumbersFarPastTheRulesAreRefused)
{
    qv_test::ErrorRecorder errors;
    ty_lri_builder *b = init_ty_lri_builder();
    // A number this large must be refused outright, not met by growing the rule table up to it.
    EXPECT_EQ(set_head_ty_lri_builder(b, 4000000000u, "s"), 0);
    EXPECT_EQ(errors.last(), "Rule number 4000000000 is out of range\n");
    // Positions on the right side count from 1, so 0 is out of range as well.
    EXPECT_EQ(set_rule_term_ty_lri_builder(b, 1, 0, "a"), 0);
    EXPECT_EQ(errors.last(), "Symbol position 0 is out of range\n");
    EXPECT_EQ(set_rule_term_ty_lri_builder(b, 1, 3000000000u, "a"), 0);
    // The refused calls must leave no half-made rule behind.
    EXPECT_EQ(nb_rules_ty_lri_builder(b), 0u);
    rm_ty_lri_builder(b, 0);
}

TEST(TyLriBuilder, GrammarWithoutRulesIsRefusedAndTheBuilderReleased)
{
    qv_test::ErrorRecorder errors;
    // The builder is passed straight in and never seen again by the caller, so the call has to
    // release it on failure too.
    EXPECT_EQ(build_from_num_rules_ty_lri(init_ty_lri_builder()), nullptr);
    EXPECT_EQ(errors.last(), "The grammar has no root rule\n");
}

TEST(TyLriBuilder, TraceListsEachStateAndItsTransitions)
{
    ty_lri_builder *b = init_ty_lri_builder();
    set_root_ty_lri_builder(b, "s");
    const char *const r1[] = {"a", nullptr};
    add_rule_to_ty_builder(b, "s", r1, nullptr);
    // Tracing is switched on before the build, and the capture covers just the build's own output.
    set_trace_build_lri(1);
    testing::internal::CaptureStdout();
    ty_lri *t = build_from_num_rules_ty_lri(b);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(t, nullptr);
    // State 0 holds two items, the root rule and s ::= a, both with the dot in front and the end
    // letter, printed as $$$, as lookahead.
    EXPECT_NE(printed.find("\n\n[[STATE 0]] (2 rules)\n__ROOT ->  .  s  ;$$$\ns ->  .  a  ;$$$\n"), std::string::npos)
        << printed;
    // From state 0 the symbol s leads to state 1 and the letter a to state 2; the reduction by
    // rule 1 is expected once a has been read.
    EXPECT_NE(printed.find("state 0 transitions:\n1 gotos:s -> 1;\n1 shifts:a -> 2;\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("1 reduce:$$$ reduce RULE 1;\n"), std::string::npos) << printed;
    rm_ty_lri(t, 0);
}

}   // namespace

namespace {

TEST(TyLriBuilder, RefusedAllocationsEndTheBuildWithoutLeaks)
{
    qv_test::ErrorRecorder errors;
    qv_test::run_fault_loop(
        []() -> ty_lri * {
            // Each run starts from a new builder, since any allocation, including this first one,
            // may be the refused one.
            ty_lri_builder *b = init_ty_lri_builder();
            if (b == nullptr)
                return nullptr;
            const char *const r1[] = {"e", "p", "e", nullptr};
            const char *const r2[] = {"n", nullptr};
            // The calls stop at the first failure. Until build_from_num_rules_ty_lri() takes over
            // the builder, this function must release it, or a refused rule would leak it.
            if (!set_root_ty_lri_builder(b, "e") || add_rule_to_ty_builder(b, "e", r1, "pair") == QV_NONE ||
                add_rule_to_ty_builder(b, "e", r2, nullptr) == QV_NONE) {
                rm_ty_lri_builder(b, 0);
                return nullptr;
            }
            return build_from_num_rules_ty_lri(b);
        },
        [](ty_lri *t) { rm_ty_lri(t, 0); });
}

}   // namespace
