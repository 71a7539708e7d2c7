// Suggestion lists: adding and ordering, merging a phase into the accumulated list, the flat
// form (window, maximum, separators, costs), capitals restored from the input word, the
// displays and the use count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_suggestions.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

struct entry {
    const char *word;
    float cost;
};

// Releases the list at the end of the scope, also when an ASSERT returns early. Copying is deleted
// because two guards would free the same list. state_guard below does the same for a word state
// and the lists in it.
struct list_guard {
    speller_suggestions *list = init_speller_suggestions();
    ~list_guard() { free_speller_suggestions(list); }
    list_guard() = default;
    list_guard(const list_guard &) = delete;
    list_guard &operator=(const list_guard &) = delete;
};

struct state_guard {
    speller_word_state *state = init_speller_word_state();
    ~state_guard() { free_speller_word_state(state); }
    state_guard() = default;
    state_guard(const state_guard &) = delete;
    state_guard &operator=(const state_guard &) = delete;
};

// Goes through the normal add function, so a repeated word is merged with its first entry and does
// not become a second item.
void fill(speller_suggestions *list, const std::vector<entry> &entries)
{
    for (const entry &e : entries)
        add_string_speller_suggestions(list, e.word, e.cost);
}

// The words and costs in item order.
std::vector<std::pair<std::string, float>> items_of(const speller_suggestions *list)
{
    std::vector<std::pair<std::string, float>> out;
    for (uint32_t i = 0; i < list->nb_solutions; i++)
        out.emplace_back(get_buff_d_string(list->items[i].word), list->items[i].cost);
    return out;
}

// The flat form of a list with its offsets and costs.
struct flat_form {
    d_string *text = init_d_string(4);
    dl_tab *offsets = init_dl_tab(2);
    df_tab *costs = init_df_tab(2);
    ~flat_form()
    {
        free_d_string(text);
        free_dl_tab(offsets);
        free_df_tab(costs);
    }
    flat_form() = default;
    flat_form(const flat_form &) = delete;
    flat_form &operator=(const flat_form &) = delete;
};

TEST(SpellerSuggestionsTest, ARepeatedWordKeepsItsLowerCost)
{
    list_guard g;
    ASSERT_NE(g.list, nullptr);
    EXPECT_EQ(add_string_speller_suggestions(g.list, "word", 0.5F), 1U);
    EXPECT_EQ(add_string_speller_suggestions(g.list, "word", 0.3F), 1U);
    EXPECT_FLOAT_EQ(g.list->items[0].cost, 0.3F);
    // Adding leaves the list marked as unordered (0). order_speller_suggestions sets 1, and a
    // merge leaves 2.
    EXPECT_EQ(g.list->order_state, 0);

    order_speller_suggestions(g.list);
    // The higher cost is dropped. As the list is unchanged, it also keeps its ordered mark.
    EXPECT_EQ(add_string_speller_suggestions(g.list, "word", 0.9F), 1U);
    EXPECT_FLOAT_EQ(g.list->items[0].cost, 0.3F);
    EXPECT_EQ(g.list->order_state, 1) << "a higher cost changes nothing";

    EXPECT_EQ(is_word_in_speller_suggestions(g.list, "word"), 0U);
    // A missing word gives QV_NONE, not 0, because 0 is the position of the first item.
    EXPECT_EQ(is_word_in_speller_suggestions(g.list, "Word"), QV_NONE) << "comparison is byte-exact";
}

TEST(SpellerSuggestionsTest, GrowsPastItsFirstHundredItemsAndOrdersByCost)
{
    list_guard g;
    // 37 and 150 have no common factor, so (i * 37) % 150 takes each value from 0 to 149 exactly
    // once: 0, 37, 74, 111, 148, 35 and so on. After ordering, index entry i must therefore have
    // cost i.
    for (uint32_t i = 0; i < 150; i++) {
        const std::string word = "w" + std::to_string(i) + std::string(i % 40, 'x');   // past the 20-byte room too
        add_string_speller_suggestions(g.list, word.c_str(), static_cast<float>((i * 37) % 150));
    }
    ASSERT_EQ(g.list->nb_solutions, 150U);
    EXPECT_GE(g.list->capacity, 150U);
    ASSERT_EQ(order_speller_suggestions(g.list), 1);
    EXPECT_EQ(g.list->order_state, 1);
    for (uint32_t i = 0; i < 150; i++)
        EXPECT_FLOAT_EQ(g.list->index[i]->cost, static_cast<float>(i));
    // The result is the item's position, still 149 after ordering, because the items themselves
    // did not move. The suffix has 149 % 40 = 29 letters.
    EXPECT_EQ(is_word_in_speller_suggestions(g.list, ("w149" + std::string(149 % 40, 'x')).c_str()), 149U);

    // Position 170 lies beyond the 150 counted items. The call makes room there but does not turn
    // it into a solution.
    ASSERT_EQ(set_str_at_speller_suggestions(g.list, 170, "far"), 1);
    EXPECT_EQ(g.list->nb_solutions, 150U) << "setting a string leaves the count";
    EXPECT_STREQ(get_buff_d_string(g.list->items[170].word), "far");

    // Clearing resets the count; the list can be filled again without a new init.
    clear_speller_suggestions(g.list);
    EXPECT_EQ(g.list->nb_solutions, 0U);
    EXPECT_EQ(add_string_speller_suggestions(g.list, "again", 1.0F), 1U) << "strings are reused";
}

TEST(SpellerSuggestionsTest, DirectOrderFollowsTheItemCosts)
{
    list_guard g;
    fill(g.list, {{"a", 0.1F}, {"b", 0.1F}, {"c", 0.4F}});
    // Equal neighbours count as ordered: 0.1, 0.1, 0.4 passes. Appending 0.2 after 0.4 breaks the
    // order of the items.
    EXPECT_EQ(check_direct_order_speller_suggestions(g.list), 1);
    add_string_speller_suggestions(g.list, "d", 0.2F);
    EXPECT_EQ(check_direct_order_speller_suggestions(g.list), 0);
    EXPECT_EQ(check_order_speller_suggestions(g.list), 1);
    EXPECT_EQ(sol_cmp(&g.list->items[2], &g.list->items[3]), 1);
    // At equal cost the first argument sorts first. The result depends on the argument order, so
    // it cannot be used to test two items for equality.
    EXPECT_EQ(sol_cmp(&g.list->items[0], &g.list->items[1]), -1) << "never 0";
}

TEST(SpellerSuggestionsTest, MergingIntoAnEmptyListCopiesThePhaseInAscendingCost)
{
    state_guard s;
    ASSERT_NE(s.state, nullptr);
    fill(s.state->phase_list, {{"bat", 0.4F}, {"cat", 0.2F}, {"hat", 0.6F}});
    // The phase list is ordered before each merge here, as the merge takes its words by ascending
    // cost.
    order_speller_suggestions(s.state->phase_list);
    // Kept to prove that the merge builds its result in the spare list and then exchanges the two
    // pointers. Code that holds on to the accumulated pointer across a merge ends up with the
    // emptied list.
    speller_suggestions *old_accumulated = s.state->accumulated;
    merge_phase_suggestion(s.state, nullptr);

    using items = std::vector<std::pair<std::string, float>>;
    EXPECT_EQ(items_of(s.state->accumulated), (items{{"cat", 0.2F}, {"bat", 0.4F}, {"hat", 0.6F}}));
    // In state 2 the items themselves lie in ascending cost, not just the index over them.
    EXPECT_EQ(s.state->accumulated->order_state, 2);
    EXPECT_EQ(s.state->spare, old_accumulated) << "the lists swap";
    EXPECT_EQ(s.state->spare->nb_solutions, 0U);
    // The merge empties the phase list, so the next phase can fill it at once.
    EXPECT_EQ(s.state->phase_list->nb_solutions, 0U);
    EXPECT_EQ(s.state->progress, 2);
}

TEST(SpellerSuggestionsTest, MergingPutsThePhaseWordFirstAtEqualCost)
{
    state_guard s;
    // The first merge leaves pane 0.2 and pine 0.4. The second phase brings pin 0.1, pane 0.1 and
    // pone 0.4, so the result is pin and pane at 0.1, then pone, then pine. Six entries in total
    // would be wrong, and so would five: pane appears once, at its lower cost.
    fill(s.state->phase_list, {{"pine", 0.4F}, {"pane", 0.2F}});
    order_speller_suggestions(s.state->phase_list);
    merge_phase_suggestion(s.state, nullptr);

    // The second phase: a word of equal cost, one cheaper, one already present at a lower cost.
    fill(s.state->phase_list, {{"pone", 0.4F}, {"pin", 0.1F}, {"pane", 0.1F}});
    order_speller_suggestions(s.state->phase_list);
    merge_phase_suggestion(s.state, nullptr);

    using items = std::vector<std::pair<std::string, float>>;
    const items merged = items_of(s.state->accumulated);
    ASSERT_EQ(merged.size(), 4U);
    // Only the costs are checked for the first two places, since the test leaves the order of pin
    // and pane open.
    EXPECT_FLOAT_EQ(merged[0].second, 0.1F);
    EXPECT_FLOAT_EQ(merged[1].second, 0.1F);
    EXPECT_EQ((items{merged[2], merged[3]}), (items{{"pone", 0.4F}, {"pine", 0.4F}}));
    EXPECT_LT(is_word_in_speller_suggestions(s.state->accumulated, "pane"), 2U) << "pane keeps 0.1";
    EXPECT_EQ(check_direct_order_speller_suggestions(s.state->accumulated), 1);
}

TEST(SpellerSuggestionsTest, FormatsTheFlatForm)
{
    struct format_case {
        const char *what;
        std::vector<entry> entries;
        char separator;
        uint32_t maximum;
        // Measured from the cost of the first word: with a first cost of 1.0 and a window of 1.0,
        // 1.5 is kept and 3.0 is not. The layout stops at the first word outside the window, so a
        // cheaper word after it is not reached.
        float window;
        std::vector<std::string> words;   // as laid out, in order
        std::string flat;                 // the out string's bytes up to the total
    };
    // Lists laid out in item order (unordered), so that ties keep their places.
    const std::vector<format_case> cases = {
        {"window 0 takes the ties of the first", {{"ab", 0.1F}, {"cd", 0.1F}, {"ef", 0.2F}}, 0, 10, 0.0F,
         {"ab", "cd"}, std::string("ab\0cd\0", 6)},
        {"the maximum cuts equal costs", {{"ab", 0.1F}, {"cd", 0.1F}, {"ef", 0.1F}}, 0, 2, 0.0F, {"ab", "cd"},
         std::string("ab\0cd\0", 6)},
        {"a line-feed separator", {{"one", 1.0F}, {"two", 1.5F}, {"six", 3.0F}}, '\n', 10, 1.0F, {"one", "two"},
         std::string("one\ntwo\0", 8)},
        {"the first failing word ends the list", {{"a", 0.0F}, {"b", 5.0F}, {"c", 0.5F}}, ' ', 10, 1.0F, {"a"},
         std::string("a\0", 2)},
        {"a single word", {{"solo", 2.0F}}, ',', 1, 0.0F, {"solo"}, std::string("solo\0", 5)},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.what);
        list_guard g;
        fill(g.list, c.entries);
        flat_form f;
        const uint32_t n = format_speller_suggestions(f.text, f.offsets, f.costs, c.separator, g.list, c.maximum, c.window);
        ASSERT_EQ(n, c.words.size());
        const char *bytes = get_buff_d_string(f.text);
        EXPECT_EQ(std::string(bytes, c.flat.size()), c.flat);
        EXPECT_EQ(static_cast<uint64_t>(get_at_dl_tab(f.offsets, n)), c.flat.size()) << "offsets[n] is the total";
        // The length counts the final NUL as well, so it equals the total in offsets[n].
        EXPECT_EQ(last_c_d_string(f.text), c.flat.size());
        for (uint32_t i = 0; i < n; i++) {
            const int32_t start = get_at_dl_tab(f.offsets, i);
            EXPECT_EQ(std::string(bytes + start, c.words[i].size()), c.words[i]);
            // Only with a NUL separator can a word be read as a C string from its offset; with
            // another separator the string would run on into the next word.
            if (c.separator == 0) {
                EXPECT_STREQ(bytes + start, c.words[i].c_str()) << "each word NUL-terminated at its offset";
            }
            // Starts at a value no entry uses, so a cost that was not written shows up as a
            // mismatch.
            float cost = -1;
            get_df_tab(f.costs, i, &cost);
            EXPECT_FLOAT_EQ(cost, g.list->items[i].cost);
        }
    }
}

TEST(SpellerSuggestionsTest, FormattingWritesNothingForMaximumZeroOrAnEmptyList)
{
    list_guard g;
    flat_form f;
    // Marker values: the offset must survive a call that lays out nothing, whereas the old text
    // must be emptied.
    set_at_dl_tab(f.offsets, 0, 77);
    strcpy_d_string(f.text, "old");
    EXPECT_EQ(format_speller_suggestions(f.text, f.offsets, nullptr, 0, g.list, 10, 1.0F), 0U);
    EXPECT_EQ(last_c_d_string(f.text), 0U);

    fill(g.list, {{"word", 0.2F}});
    EXPECT_EQ(format_speller_suggestions(f.text, f.offsets, f.costs, 0, g.list, 0, 1.0F), 0U);
    EXPECT_EQ(last_c_d_string(f.text), 0U);
    EXPECT_EQ(get_at_dl_tab(f.offsets, 0), 77) << "nothing written";
    // Four letters and one terminator.
    EXPECT_EQ(flat_size_speller_suggestions(g.list), 5U);

    // Unordered lists are laid out in item order, without a cost table.
    fill(g.list, {{"zz", 0.1F}});
    EXPECT_EQ(format_speller_suggestions(f.text, f.offsets, nullptr, '|', g.list, 5, 1.0F), 2U);
    EXPECT_STREQ(get_buff_d_string(f.text), "word|zz");
}

TEST(SpellerSuggestionsTest, CapitalsFollowTheInputWord)
{
    accentuated_char *latin = nullptr;
    {
        // Latin-1 bytes: C0 and E0 are À and à, C9 and E9 are É and é.
        FILE *stream = qv_test::stream_of(std::string("Aa \xC0\xE0\nEe \xC9\xE9\nOo\nTt\nUu\n\n"));
        latin = read_from_alphabet_file(stream);
        fclose(stream);
    }
    ASSERT_NE(latin, nullptr);
    // Value-initialised so that all other fields are zero; only the accent table is used. The
    // table stays owned by the test, which frees it after the last row.
    speller with_table{};
    with_table.accents = latin;
    struct case_row {
        const char *what;
        // accented selects the map used for capitals. With it, a leading é becomes É; without it,
        // é stays as it is even though the table is present. With both capital flags set, only the
        // first letter is raised.
        int first_capital, all_capitals, accented;
        const speller *sp;
        const char *word;
        const char *expected;
    };
    const case_row cases[] = {
        {"first capital, POSIX locale", 1, 0, 0, nullptr, "tea", "Tea"},
        {"all capitals, POSIX locale", 0, 1, 0, nullptr, "tea", "TEA"},
        {"no capitals", 0, 0, 0, nullptr, "tea", "tea"},
        {"the POSIX locale leaves accents", 0, 1, 0, nullptr, "\xE9t\xE9", "\xE9T\xE9"},
        {"first capital, plain map", 1, 0, 0, &with_table, "\xE9t\xE9", "\xE9t\xE9"},
        {"first capital, accent map", 1, 0, 1, &with_table, "\xE9t\xE9", "\xC9t\xE9"},
        {"all capitals, accent map", 0, 1, 1, &with_table, "\xE0tout", "\xC0TOUT"},
        {"all capitals, plain map", 0, 1, 0, &with_table, "tout", "TOUT"},
        {"first capital wins over all capitals", 1, 1, 0, nullptr, "tea", "Tea"},
    };
    for (const case_row &c : cases) {
        SCOPED_TRACE(c.what);
        state_guard s;
        list_guard g;
        add_string_speller_suggestions(g.list, c.word, 0.1F);
        // The empty word checks that raising a first letter does nothing when there is none.
        add_string_speller_suggestions(g.list, "", 0.2F);
        s.state->first_capital = c.first_capital;
        s.state->all_capitals = c.all_capitals;
        s.state->accented_capitals = c.accented;
        final_edit_speller_suggestions(g.list, s.state, c.sp);
        EXPECT_STREQ(get_buff_d_string(g.list->items[0].word), c.expected);
        EXPECT_STREQ(get_buff_d_string(g.list->items[1].word), "");
    }
    rm_accentuated_char(latin, 0);

    // An array, not a pointer to a literal, because str_toupper changes the text in place.
    char text[] = "mixed Case 1";
    str_toupper(text, nullptr);
    EXPECT_STREQ(text, "MIXED CASE 1");
}

TEST(SpellerSuggestionsTest, DisplaysWriteToTheGivenStream)
{
    list_guard g;
    fill(g.list, {{"beta", 0.5F}, {"alpha", 0.25F}});
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    // This display follows item order and shows the raw fields; 100 is the list's initial
    // capacity. The result display below lists by ascending cost, so alpha moves ahead of beta.
    display_speller_suggestions(stream, g.list);
    EXPECT_EQ(qv_test::bytes_of_stream(stream), "SPELLER_SUGGESTIONS:\nnsolutions: 2\nis_ordered: 0\nmaxcost: 0.000000\n"
                                 "mincost: 0.000000\nsize_solutions: 100\n[0]: beta 0.500000\n[1]: alpha 0.250000\n");
    fclose(stream);

    stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    display_result_speller_suggestions(stream, g.list);
    EXPECT_EQ(qv_test::bytes_of_stream(stream), "2 suggestions.\nalpha 0.250000\nbeta 0.500000\n");
    fclose(stream);
}

TEST(SpellerSuggestionsTest, ReferencesDropOnlyForTheOwner)
{
    // No guard here, because the test itself gives back the last reference and a guard would free
    // the list twice.
    speller_suggestions *list = init_speller_suggestions();
    ASSERT_NE(list, nullptr);
    list->count = 2;
    list->owner = 7;
    // While more than one reference is held, a call with an owner other than 7 is ignored and the
    // count stays at 2.
    rm_speller_suggestions(list, 3);
    EXPECT_EQ(list->count, 2U);
    rm_speller_suggestions(list, 7);
    EXPECT_EQ(list->count, 1U);
    EXPECT_EQ(assert_struct_speller_suggestions(list), 1);
    rm_speller_suggestions(list, 3);   // the last reference frees it, whoever gives it back
}

} // namespace
