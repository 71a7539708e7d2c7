// Macro levels and cycles as one table, the rule-set tables derived from the references
// (levels, reference lists, macro action sets) and the spreading of position needs.
#include "qvtcat/mcatrules/mcat_macro_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mcat_test_matchers.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtest/qv_test_support.h"

namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;
using Ints = std::vector<int32_t>;
using Words = std::vector<uint32_t>;
constexpr uint32_t kNone = MCAT_RULES_NONE;
constexpr uint32_t kEnd = MCAT_RULES_LIST_END;

struct Macros {
    mcat_rule_macros *m = init_mcat_rule_macros();
    explicit Macros(const Pairs &pairs)
    {
        for (const auto &[user, used] : pairs)
            EXPECT_EQ(add_mcat_rule_macros(m, user, used), 1);
    }
    ~Macros() { rm_mcat_rule_macros(m, 0); }
    Macros(const Macros &) = delete;
    Macros &operator=(const Macros &) = delete;
};

struct Rules {
    mcatrules *r = init_mcatrules();
    explicit Rules(uint32_t nb_rules)
    {
        r->nb_rules = nb_rules;
        r->rule_positional = static_cast<uint8_t *>(qv_alloc0(uint64_t{nb_rules} + 1));
    }
    ~Rules() { rm_mcatrules(r, 0); }
    Rules(const Rules &) = delete;
    Rules &operator=(const Rules &) = delete;
    std::vector<int> positional() const
    {
        return std::vector<int>(r->rule_positional, r->rule_positional + r->nb_rules);
    }
};

struct LevelCase {
    const char *what;
    uint32_t nb_rules;
    Pairs pairs;
    Ints levels;           // when no cycle
    uint32_t result;
    int cyclic_pairs;      // -1: no cycle
};

TEST(McatMacroLevels, LevelAndCycleTable)
{
    const std::vector<LevelCase> cases = {
        {"chain of earlier rules", 4, {{2, 0}, {3, 2}}, {0, 0, 1, 2}, 3, -1},
        {"a later rule used", 4, {{1, 3}}, {0, 1, 0, 0}, 2, -1},
        {"chain of later rules", 4, {{0, 1}, {1, 2}, {2, 3}}, {3, 2, 1, 0}, 4, -1},
        {"diamond", 4, {{1, 0}, {2, 0}, {3, 1}, {3, 2}}, {0, 1, 1, 2}, 3, -1},
        {"highest of the used levels", 5, {{1, 0}, {2, 1}, {4, 0}, {4, 2}, {4, 3}}, {0, 1, 2, 0, 3}, 4, -1},
        {"pair added twice", 2, {{1, 0}, {1, 0}}, {0, 1}, 2, -1},
        {"groups out of order", 4, {{3, 0}, {1, 3}, {3, 2}}, {0, 2, 0, 1}, 3, -1},
        {"no reference", 5, {}, {0, 0, 0, 0, 0}, 1, -1},
        {"no rule", 0, {}, {}, 1, -1},
        {"used rule outside the set", 2, {{1, 7}}, {0, 0}, 1, -1},
        {"using rule outside the set", 2, {{9, 0}}, {0, 0}, 1, -1},
        {"two rules using each other", 2, {{0, 1}, {1, 0}}, {}, kNone, 2},
        {"rule using itself", 3, {{1, 1}}, {}, kNone, 1},
        {"rule using a cycle", 4, {{0, 1}, {1, 0}, {2, 0}, {3, 3}}, {}, kNone, 4},
        {"cycle past a decided part", 4, {{1, 0}, {2, 3}, {3, 2}}, {}, kNone, 2},
        {"chain ending in a cycle", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 2}, {4, 0}}, {}, kNone, 5},
        {"long chain of later rules", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, {5, 4, 3, 2, 1, 0}, 6, -1},
        {"chain with a shortcut", 4, {{0, 3}, {0, 1}, {1, 2}, {2, 3}}, {3, 2, 1, 0}, 4, -1},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.what);
        qv_test::ErrorRecorder errors;
        Macros macros(c.pairs);
        Ints levels(c.nb_rules + 1, -5);
        EXPECT_EQ(compute_levels_mcat_rule_macros(levels.data(), c.nb_rules, macros.m), c.result);
        levels.pop_back();
        if (c.cyclic_pairs < 0) {
            EXPECT_EQ(levels, c.levels);
            EXPECT_EQ(errors.count(), 0u);
        } else {
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(errors.last(),
                      "Cyclic rules: " + std::to_string(c.cyclic_pairs) + " rules pair(s) involved in cycles\n");
        }
    }
    // No record at all is a set without references.
    Ints one(1, 3);
    EXPECT_EQ(compute_levels_mcat_rule_macros(one.data(), 1, nullptr), 1u);
    EXPECT_EQ(one[0], 0);
}

TEST(McatMacroLevels, LevelsStoredInRuleSet)
{
    Rules rules(3);
    {
        Macros none({});
        EXPECT_EQ(set_levels_mcatrules(rules.r, none.m), 1u);
        EXPECT_EQ(rules.r->nb_macro_levels, 1u);
        EXPECT_EQ(rules.r->rule_macro_level, nullptr);
    }
    Macros macros({{0, 2}, {1, 0}});
    ASSERT_EQ(set_levels_mcatrules(rules.r, macros.m), 3u);
    EXPECT_EQ(rules.r->nb_macro_levels, 3u);
    EXPECT_EQ(Words(rules.r->rule_macro_level, rules.r->rule_macro_level + 3), (Words{1, 2, 0}));

    // A cycle leaves what was stored.
    qv_test::ErrorRecorder errors;
    Macros cyclic({{0, 1}, {1, 0}});
    EXPECT_EQ(set_levels_mcatrules(rules.r, cyclic.m), kNone);
    EXPECT_EQ(rules.r->nb_macro_levels, 3u);
    EXPECT_EQ(Words(rules.r->rule_macro_level, rules.r->rule_macro_level + 3), (Words{1, 2, 0}));
}

TEST(McatMacroLevels, ReferenceLists)
{
    Rules rules(3);
    Macros macros({{1, 0}, {1, 2}});
    ASSERT_EQ(cp_rules_in_rules_mcatrules(rules.r, 3, macros.m), 1);
    EXPECT_EQ(Words(rules.r->rule_reference_start, rules.r->rule_reference_start + 3), (Words{0, 1, 4}));
    ASSERT_EQ(rules.r->reference_list_length, 5u);
    EXPECT_EQ(Words(rules.r->reference_list, rules.r->reference_list + 5), (Words{kEnd, 0, 2, kEnd, kEnd}));

    // Pairs of one rule in order of addition whatever came between; rules outside dropped.
    Macros mixed({{2, 1}, {0, 2}, {2, 0}, {1, 9}, {8, 0}});
    ASSERT_EQ(cp_rules_in_rules_mcatrules(rules.r, 3, mixed.m), 1);
    EXPECT_EQ(Words(rules.r->rule_reference_start, rules.r->rule_reference_start + 3), (Words{0, 2, 3}));
    ASSERT_EQ(rules.r->reference_list_length, 6u);
    EXPECT_EQ(Words(rules.r->reference_list, rules.r->reference_list + 6), (Words{2, kEnd, kEnd, 1, 0, kEnd}));

    Rules empty(0);
    ASSERT_EQ(cp_rules_in_rules_mcatrules(empty.r, 0, macros.m), 1);
    EXPECT_EQ(empty.r->reference_list_length, 0u);
}

TEST(McatMacroLevels, MacroActionSets)
{
    qv_test::ScratchDir dir;
    // Term 57 and term 3 refer to rule 12, term 9 to rule 2, term 4 to rule 5 without "@";
    // a rule outside the set changes nothing; a text without a number is rule 0, as the
    // parser records that reference.
    const std::string entry = dir.write("tmac", "@12,57\n@2,9\n5,4\n@12,3\n@40,1\n@x,6\n");
    mcat_test::Counters counters(10, 7);
    dl_tab *table = init_dl_tab(1);
    ASSERT_EQ(build_macros_mcatrules(entry.c_str(), &counters.view, table, 13, 60), 1);
    Ints entries(13);
    for (uint32_t r = 0; r < 13; r++)
        entries[r] = get_at_dl_tab(table, r);
    const auto none = static_cast<int32_t>(kNone);
    // Byte order of the keys: "5" < "@12" < "@2" < "@40" < "@x".
    EXPECT_EQ(entries, (Ints{14, none, 12, none, none, 10, none, none, none, none, none, none, 11}));
    EXPECT_EQ(counters.set(10), (Ints{4}));
    EXPECT_EQ(counters.set(11), (Ints{3, 57}));
    EXPECT_EQ(counters.set(12), (Ints{9}));
    EXPECT_EQ(counters.next_set, 15u);   // "@40" and "@x" still took their sets
    EXPECT_FALSE(qv_test::exists(entry + ".m2.tmp"));
    EXPECT_FALSE(qv_test::exists(entry + ".m3.tmp"));
    EXPECT_FALSE(qv_test::exists(entry + ".m1.tmp"));

    // The rule set's copy, one entry per rule.
    Rules rules(14);
    ASSERT_EQ(set_macro_actions_mcatrules(rules.r, table), 1);
    EXPECT_EQ(rules.r->rule_macro_actions[12], 11u);
    EXPECT_EQ(rules.r->rule_macro_actions[1], kNone);
    EXPECT_EQ(rules.r->rule_macro_actions[13], kNone);

    // An entry file that cannot be read: every entry none, and a failure.
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(build_macros_mcatrules(dir.at("missing").c_str(), &counters.view, table, 13, 60), 0);
    for (uint32_t r = 0; r < 13; r++)
        EXPECT_EQ(get_at_dl_tab(table, r), none) << r;
    EXPECT_EQ(counters.next_set, 15u);
    EXPECT_TRUE(errors.any_contains("cannot open file"));
    free_dl_tab(table);
}

TEST(McatMacroLevels, MacroKeysReadAsTheParserReadsRuleNumbers)
{
    // The parser takes a macro text's leading number (blanks and a sign allowed, anything
    // after the digits ignored) as the used rule; the same text must reach that rule's entry.
    qv_test::ScratchDir dir;
    const std::string entry = dir.write("tmac", "3 ,21\n 4,22\n+6,23\n8x,24\n-1,25\n99999999999,26\n");
    mcat_test::Counters counters(0, 0);
    dl_tab *table = init_dl_tab(1);
    ASSERT_EQ(build_macros_mcatrules(entry.c_str(), &counters.view, table, 10, 30), 1);
    std::vector<Ints> sets(10);
    for (uint32_t r = 0; r < 10; r++)
        if (get_at_dl_tab(table, r) != static_cast<int32_t>(kNone))
            sets[r] = counters.set(static_cast<uint32_t>(get_at_dl_tab(table, r)));
    EXPECT_EQ(sets, (std::vector<Ints>{{}, {}, {}, {21}, {22}, {}, {23}, {}, {24}, {}}));
    free_dl_tab(table);
}

TEST(McatMacroLevels, PositionNeedsReachEveryUsedRule)
{
    // 0 uses 1 and 1 uses 2 (and 2 comes back to 0); 3 uses 4. Only rule 0 needs positions.
    Rules rules(5);
    Macros macros({{0, 1}, {1, 2}, {2, 0}, {3, 4}});
    ASSERT_EQ(cp_rules_in_rules_mcatrules(rules.r, 5, macros.m), 1);
    rules.r->rule_positional[0] = 1;
    compute_need_matches_mcatrules_macros(rules.r, macros.m);
    EXPECT_EQ(rules.positional(), (std::vector<int>{1, 1, 1, 0, 0}));

    // A using rule does not inherit from the rule it uses.
    Rules up(2);
    Macros one({{0, 1}});
    ASSERT_EQ(cp_rules_in_rules_mcatrules(up.r, 2, one.m), 1);
    up.r->rule_positional[1] = 1;
    compute_need_matches_mcatrules_macros(up.r, one.m);
    EXPECT_EQ(up.positional(), (std::vector<int>{0, 1}));

    // A long chain of rules each using the next.
    constexpr uint32_t kChain = 200000;
    Rules chain(kChain);
    Pairs links;
    for (uint32_t r = 0; r + 1 < kChain; r++)
        links.emplace_back(static_cast<int32_t>(r), static_cast<int32_t>(r + 1));
    Macros long_chain(links);
    ASSERT_EQ(cp_rules_in_rules_mcatrules(chain.r, kChain, long_chain.m), 1);
    set_macro_sources_need_matches(chain.r, 0);
    EXPECT_EQ(chain.r->rule_positional[0], 0);   // only the rules it reaches
    EXPECT_EQ(chain.r->rule_positional[1], 1);
    EXPECT_EQ(chain.r->rule_positional[kChain - 1], 1);
    set_macro_sources_need_matches(chain.r, kChain + 5);   // outside the set: nothing
}

}  // namespace
