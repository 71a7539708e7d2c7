/*
 * Compiles one rule text fifty times in each of two threads that share a built grammar, then
 * compares the letters both obtained. Builder, parse state and target trigger are made inside the
 * thread; the grammar is finished before the threads start and released after both are joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/dl_tab.h"

namespace {

// One built grammar serves every compiling thread: each parses with its own parse state,
// builder and parser engine, and all see the same flattened rule (TSan watches the grammar).
TEST(LiParseRuleThreads, ThreadsShareOneGrammar)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    treg_engine *regex = init_treg_engine();
    ty *grammar = build_ty_li_rules(regex);
    rm_treg_engine(regex, 0);
    ASSERT_NE(grammar, nullptr);

    const char *text = "(SENT_3, (OR, \"a\", (AND, \"b\", \"c\")), (DIST_17, \"d\", _TITLE:\"e\"))";
    // Sized before the threads start, so that each writes its own slot and the outer vector does
    // not move.
    std::vector<std::vector<uint32_t>> seen(2);
    auto compile = [&](int slot) {
        li_builder *builder = init_li_builder();
        li_parse_rule_idata *state = init_li_parse_rule_idata();
        li_trigger *target = init_li_trigger();
        state->builder = builder;
        for (int round = 0; round < 50; round++) {
            clear_li_parse_rule_idata(state);
            // A failed round returns early and leaves the slot empty, which the check after the
            // joins reports.
            if (parse_str_ty(state, text, grammar, state->parser) != 1 ||
                flatten_trigger_li_trigger(target, get_top_trigger_li_parse_rule_idata(state), state, 2,
                                           LI_PARSE_NO_ALTERNATIVE) != 1)
                return;
        }
        for (uint32_t k = 0; k < target->nb_ops; k++)
            seen[slot].push_back(static_cast<uint32_t>(get_at_dl_tab(target->ops, k)));
        rm_li_trigger(target, 0);
        rm_li_parse_rule_idata(state, 0);
        rm_li_builder(builder, 0);
    };
    std::thread first(compile, 0);
    std::thread second(compile, 1);
    first.join();
    second.join();
    ASSERT_FALSE(seen[0].empty());
    EXPECT_EQ(seen[0], seen[1]);
    // The rule starts with SENT_3, so its opening code must come first.
    EXPECT_EQ(seen[0][0], LI_TOP_START_SENTN);
    rm_ty(grammar, 0);
}

}  // namespace
