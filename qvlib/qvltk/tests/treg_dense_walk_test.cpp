// Compiled regular expressions walked through their dense table find what the walk over
// the automaton's slots finds: the union of expressions of the kinds the matcher serves
// (classes, negated classes, repetitions, alternations, anchors), each final state typed
// with its expression's number, on random texts of the bytes those expressions read.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_byte_table.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvltk/tests/treg_union_sample.h"
#include "qvltk/treg.h"
#include "qvstd/dl_tab.h"

namespace {

const char *const expressions[] = {
    "\\d{4}-\\d{2}-\\d{2}",
    "(?:Jan|Feb|Mar)[a-z]* \\d{1,2}, \\d{4}",
    "\\$\\d+(?:\\.\\d\\d)?",
    "[a-z0-9_]+@[a-z0-9]+\\.(?:com|org)",
    "[A-Z][a-z]+ [A-Z][a-z]+",
    "\\d{1,3}(?:,\\d{3})+",
    "[01]?\\d:[0-5]\\d ?[ap]m",
    "[a-z]{4,}ing",
    "\\w+-\\w+",
    "(?:the|a|an) [a-z]+ of",
    "\"[^\"]+\"",
    "\\([^)]+\\)",
    "[a-z]{14,}",
    "\\s[;:]\\s",
    "^Top",
    "end$",
};

fso *expression_union()
{
    std::string error;
    fso *all = treg_sample::expression_union({std::begin(expressions), std::end(expressions)}, &error);
    EXPECT_NE(all, nullptr) << error;
    return all;
}

std::string random_text(std::mt19937 &random)
{
    static const std::vector<std::string> pieces = {
        "Top", "end", "the", "cat", "of", "Jan", "uary", "2024", "-", "12", ":", "05", "pm", " ", " ", "\"",
        "(", ")", "$", ".", "99", ",", "000", "@", "mail", "com", "Alice", "Smith", "running", "x_y", ";", "\n",
        "extraordinarily", "long"};
    std::string text;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < count; k++)
        text += pieces[random() % pieces.size()];
    return text;
}

TEST(TregDenseWalk, ExpressionUnionMatchesAsTheSlotWalk)
{
    fso *f = expression_union();
    ASSERT_NE(f, nullptr);
    fso_byte_tables *cache = init_fso_byte_tables();
    const fso_byte_table *table = get_fso_byte_tables(cache, f);
    ASSERT_NE(table, nullptr);
    EXPECT_LT(table->nb_classes, 64u);   // far fewer columns than bytes
    dl_tab *positions = init_dl_tab(64), *values = init_dl_tab(32);
    dl_tab *want_positions = init_dl_tab(64), *want_values = init_dl_tab(32);
    std::mt19937 random(11);
    uint32_t matches = 0;
    for (int round = 0; round < 400; round++) {
        const std::string text = random_text(random);
        for (uint32_t mode : {MATCH_LONGEST, MATCH_ALL}) {
            SCOPED_TRACE("text '" + text + "' mode " + std::to_string(mode));
            const uint32_t want = match_string_fso_with_info_iterator(want_positions, want_values, text.c_str(), f,
                                                                      mode, nullptr);
            const uint32_t got = match_string_fso_byte_table(positions, values, text.c_str(), table, mode, false);
            ASSERT_EQ(treg_sample::listed(positions, values, got), treg_sample::listed(want_positions, want_values, want));
            matches += got;
        }
    }
    EXPECT_GT(matches, 1000u);   // the texts do reach the expressions
    for (dl_tab *t : {positions, values, want_positions, want_values})
        free_dl_tab(t);
    rm_fso_byte_tables(cache, 0);
    rm_fsobject(f);
}

}  // namespace
