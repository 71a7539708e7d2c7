// Match selection: the two record orders, the relation decision, pruning under every
// policy, the removal of matches over backquoted words, and reporting the survivors.
#include "qvtcat/tx/tx_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/tx_sources.h"
#include "qvtest/qv_test_support.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// Mirrors the first four fields of a match record. The fifth, the match number, is left out, so
// comparisons do not depend on the order in which matches arrived. Rows that give no weight get 1.
struct rec {
    uint32_t first, last, pattern, weight = 1;
    bool operator==(const rec &o) const
    {
        return first == o.first && last == o.last && pattern == o.pattern && weight == o.weight;
    }
};

void PrintTo(const rec &r, std::ostream *os)
{
    *os << r.first << "-" << r.last << " p" << r.pattern << " w" << r.weight;
}

// An integer table freed with its holder.
struct table_holder {
    // Owned by the holder. Copying is deleted because two holders would free the same table.
    dl_tab *t;
    explicit table_holder(const std::vector<uint32_t> &values, uint32_t extra = 0)
        : t(init_dl_tab(static_cast<uint32_t>(values.size()) + extra))
    {
        for (size_t i = 0; i < values.size(); i++)
            set_at_dl_tab(t, static_cast<uint32_t>(i), static_cast<int32_t>(values[i]));
    }
    ~table_holder() { free_dl_tab(t); }
    table_holder(const table_holder &) = delete;
    table_holder &operator=(const table_holder &) = delete;
};

// The match table as the sources fill it: match numbers in order of arrival.
std::vector<uint32_t> records_of(const std::vector<rec> &records)
{
    // Five values per record: first word, last word, pattern, weight, match number. The number is
    // the record's place in the input, so reversing the input also changes which record gets which
    // number.
    std::vector<uint32_t> t;
    for (size_t i = 0; i < records.size(); i++) {
        const rec &r = records[i];
        t.insert(t.end(), {r.first, r.last, r.pattern, r.weight, static_cast<uint32_t>(i)});
    }
    return t;
}

// Pruning does not take records out of the table; it overwrites the match number with one of two
// marks. Both count as removed here.
bool removed(const uint32_t *record)
{
    return record[TX_MATCH_NUMBER] == TX_REMOVED || record[TX_MATCH_NUMBER] == TX_REMOVED_BY_PRIORITY;
}

// Returns the unmarked records among the first n, in the order the table has after pruning. The
// values are read as unsigned, so a pattern such as QV_NONE compares as the large number it is.
std::vector<rec> survivors(const dl_tab *t, uint32_t n)
{
    std::vector<rec> out;
    const auto *v = reinterpret_cast<const uint32_t *>(t->values);
    for (uint32_t i = 0; i < n; i++, v += TX_MATCH_FIELDS)
        if (!removed(v))
            out.push_back({v[0], v[1], v[2], v[3]});
    return out;
}

// Patterns A 0, B 1, C 2.
struct pattern_names {
    // Maps the names used in priority lines to pattern numbers; the table is needed only while
    // such lines or a filter name are being read.
    hash_string *ids = init_hash_string(31, 0);
    pattern_names()
    {
        add_elt_hash_string(ids, "A", 0);
        add_elt_hash_string(ids, "B", 1);
        add_elt_hash_string(ids, "C", 2);
    }
    ~pattern_names() { free_hash_string(ids); }
};
// The number of names above and of entries in the per-pattern arrays below, so the three must
// change together.
constexpr uint32_t NB_PATTERNS = 3;

// Takes over the context it is given, or makes a default one, and removes it at the end of the
// scope.
struct context_holder {
    tx_context *c;
    explicit context_holder(tx_context *given = init_tx_context()) : c(given) {}
    ~context_holder() { rm_tx_context(c, 0); }
};

// Returns void because gtest's ASSERT macros leave a function by a plain return. A failed
// assertion ends this helper, not the test that called it.
void load_priorities(tx_context *c, const char *lines)
{
    pattern_names names;
    FILE *in = qv_test::stream_of(std::string(lines));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(read_pattern_priorities_tx_context(c, in, names.ids, NB_PATTERNS), 1);
    fclose(in);
}

// One row of the selection table: three policy settings, optional priority lines, the records
// going in and those expected to stay. The backquoted word numbers come last with an empty
// default, so most rows omit them.
struct prune_case {
    const char *name;
    int32_t match_type;
    int32_t longest_match;
    int32_t nonoverlapping;
    const char *priorities;   // lines of a priority file, or null
    std::vector<rec> in;
    std::vector<rec> want;    // in position order
    std::vector<int32_t> backquotes = {};
};

// Sets the three policies on the context but leaves its priorities alone, so these must be loaded
// before the call. The want field is not used here; the caller compares.
std::vector<rec> run_prune(const prune_case &c, tx_context *context)
{
    context->match_type = c.match_type;
    context->longest_match = c.longest_match;
    context->nonoverlapping = c.nonoverlapping;
    table_holder records(records_of(c.in));
    std::vector<uint32_t> words(c.backquotes.begin(), c.backquotes.end());
    // The list always gets its end marker, also when it is empty. The flag passed to the pruning
    // says separately whether the text has a backquoted word.
    words.push_back(TX_LIST_END);
    table_holder backquotes(words);
    const uint32_t n = static_cast<uint32_t>(c.in.size());
    prune_matches_new(records.t, n, NB_PATTERNS, backquotes.t, !c.backquotes.empty(), context, nullptr);
    return survivors(records.t, n);
}

// Spans are inclusive word numbers. In the chain, 2-4, 4-5 and 5-9 share words 4 and 5 and unite
// to 2-9, while 11-12 stays apart. In "a removed record still decides", B removes A on word 1, and
// A, though removed, still removes the weaker C at 1-2, so only B is left. In the last row the
// backquote on word 2 lies in 0-5 and in 1-2 but not in 4-4.
const prune_case kPrune[] = {
    // A pattern's own overlaps under the three match types, no selection policy.
    {"type 0 keeps overlapping matches", 0, 0, 0, nullptr, {{2, 4, 0}, {3, 6, 0}}, {{2, 4, 0}, {3, 6, 0}}},
    {"type 1 unites overlapping matches", 1, 0, 0, nullptr, {{3, 6, 0}, {2, 4, 0}}, {{2, 6, 0}}},
    {"type 1 unites a chain", 1, 0, 0, nullptr, {{2, 4, 0}, {4, 5, 0}, {5, 9, 0}, {11, 12, 0}},
     {{2, 9, 0}, {11, 12, 0}}},
    {"type 1 leaves other patterns apart", 1, 0, 0, nullptr, {{2, 4, 0}, {3, 6, 1}}, {{2, 4, 0}, {3, 6, 1}}},
    {"type 2 keeps a match reaching further", 2, 0, 0, nullptr, {{2, 4, 0}, {3, 6, 0}}, {{2, 4, 0}, {3, 6, 0}}},
    {"type 2 removes a contained match", 2, 0, 0, nullptr, {{3, 4, 0}, {2, 6, 0}}, {{2, 6, 0}}},
    {"type 2 removes a prefix", 2, 0, 0, nullptr, {{2, 3, 0}, {2, 6, 0}}, {{2, 6, 0}}},
    // Exact duplicates go whatever the match type.
    {"type 0 duplicates", 0, 0, 0, nullptr, {{1, 2, 0}, {1, 2, 0}, {1, 2, 0}}, {{1, 2, 0}}},
    {"type 1 duplicates", 1, 0, 0, nullptr, {{1, 2, 0}, {1, 2, 0}, {1, 2, 0}}, {{1, 2, 0}}},
    {"type 2 duplicates", 2, 0, 0, nullptr, {{1, 2, 0}, {1, 2, 0}, {1, 2, 0}}, {{1, 2, 0}}},
    {"type 7 duplicates", 7, 0, 0, nullptr, {{1, 2, 0}, {1, 2, 0}}, {{1, 2, 0}}},
    {"duplicates of two patterns stay", 0, 0, 0, nullptr, {{1, 2, 1}, {1, 2, 0}}, {{1, 2, 0}, {1, 2, 1}}},
    // Longest match and non-overlapping.
    {"longest keeps the longer", 0, 1, 0, nullptr, {{2, 2, 1}, {1, 3, 0}}, {{1, 3, 0}}},
    {"non-overlapping keeps the shorter", 0, 0, 1, nullptr, {{2, 2, 1}, {1, 3, 0}}, {{2, 2, 1}}},
    {"longest takes precedence", 0, 1, 1, nullptr, {{2, 2, 1}, {1, 3, 0}}, {{1, 3, 0}}},
    {"equal lengths keep the first by position", 0, 1, 0, nullptr, {{2, 3, 0}, {1, 2, 1}}, {{1, 2, 1}}},
    {"equal spans keep the lower pattern", 0, 1, 0, nullptr, {{1, 2, 1}, {1, 2, 0}}, {{1, 2, 0}}},
    {"weight wins over length", 0, 1, 0, nullptr, {{1, 3, 0, 1}, {2, 2, 1, 5}}, {{2, 2, 1, 5}}},
    {"weight wins over shortness", 0, 0, 1, nullptr, {{1, 3, 0, 5}, {2, 2, 1, 1}}, {{1, 3, 0, 5}}},
    {"a later winner removes its leader", 0, 1, 0, nullptr, {{0, 1, 0}, {1, 4, 1}, {5, 5, 2}},
     {{1, 4, 1}, {5, 5, 2}}},
    {"separate groups are decided apart", 0, 1, 0, nullptr, {{0, 1, 0}, {1, 1, 1}, {3, 3, 0}, {3, 5, 2}},
     {{0, 1, 0}, {3, 5, 2}}},
    {"merged records take no part", 1, 1, 0, nullptr, {{2, 4, 0}, {3, 8, 0}, {5, 6, 1}}, {{2, 8, 0}}},
    // Priorities: the later record's relation to the earlier one decides.
    {"A >> B: longer A starting with B removes B", 0, 1, 0, "A>>B\n", {{1, 1, 1}, {1, 3, 0}}, {{1, 3, 0}}},
    {"A > B: the longer A goes", 0, 1, 0, "A > B\n", {{1, 1, 1}, {1, 3, 0}}, {{1, 1, 1}}},
    {"A << B: the longer A goes", 0, 1, 0, "A<<B\n", {{1, 1, 1}, {1, 3, 0}}, {{1, 1, 1}}},
    {"B >> A on equal spans removes A", 0, 1, 0, "B>>A\n", {{1, 2, 0}, {1, 2, 1}}, {{1, 2, 1}}},
    {"A > B on equal spans removes B", 0, 1, 0, "A > B\n", {{1, 2, 0}, {1, 2, 1}}, {{1, 2, 0}}},
    {"a ranking on partial overlap removes both", 0, 1, 0, "A>>B\n", {{1, 3, 0}, {2, 4, 1}}, {}},
    {"a weak ranking on containment removes both", 0, 1, 0, "A < B\n", {{1, 4, 0}, {2, 3, 1}}, {}},
    {"~ keeps both on equal spans", 0, 1, 0, "A ~ B\n", {{1, 2, 0}, {1, 2, 1}}, {{1, 2, 0}, {1, 2, 1}}},
    {"~ keeps both on partial overlap", 0, 1, 0, "A ~ B\n", {{1, 3, 0}, {2, 4, 1}}, {{1, 3, 0}, {2, 4, 1}}},
    {"an unnamed pair keeps both on equal spans", 0, 1, 0, "A>>C\n", {{1, 2, 0}, {1, 2, 1}},
     {{1, 2, 0}, {1, 2, 1}}},
    {"an unnamed pair keeps both on partial overlap", 0, 1, 0, "A>>C\n", {{1, 3, 0}, {2, 4, 1}},
     {{1, 3, 0}, {2, 4, 1}}},
    {"priorities replace longest match", 0, 1, 0, "A>>C\n", {{2, 2, 1}, {1, 3, 0}}, {{1, 3, 0}, {2, 2, 1}}},
    {"disjoint records are never compared", 0, 0, 0, "A>>B\n", {{1, 1, 0}, {2, 3, 1}}, {{1, 1, 0}, {2, 3, 1}}},
    {"a removed record still decides", 0, 0, 0, "B>>A\nC<<A\n", {{1, 1, 0}, {1, 1, 1}, {1, 2, 2}},
     {{1, 1, 1}}},
    // Words beginning with a backquote.
    {"a match over a backquoted word goes", 0, 0, 0, nullptr, {{0, 1, 0}, {2, 4, 1}, {5, 5, 0}},
     {{0, 1, 0}, {5, 5, 0}}, {3}},
    {"backquotes at both ends of spans", 0, 0, 0, nullptr, {{0, 1, 0}, {2, 4, 1}, {5, 5, 0}, {7, 8, 2}},
     {{5, 5, 0}}, {1, 2, 8}},
    {"a backquote between matches removes none", 0, 0, 0, nullptr, {{0, 1, 0}, {3, 4, 1}}, {{0, 1, 0}, {3, 4, 1}},
     {2}},
    {"one backquote inside nested spans", 0, 0, 0, nullptr, {{0, 5, 0}, {1, 2, 1}, {4, 4, 2}}, {{4, 4, 2}}, {2}},
};

}  // namespace

// Each case also runs with its matches arriving in the opposite order: the outcome may not
// depend on which source found a match first.
TEST(TxSelect, PruningFollowsTheSelectionTable)
{
    for (const prune_case &c : kPrune) {
        SCOPED_TRACE(c.name);
        prune_case reversed = c;
        // Only the input is turned round. The expected records stay the same, since they are
        // written in position order and not in order of arrival.
        std::reverse(reversed.in.begin(), reversed.in.end());
        for (const prune_case *run : {&c, static_cast<const prune_case *>(&reversed)}) {
            // A new context for each run keeps the priorities loaded for one row from ranking the
            // records of the next.
            context_holder h;
            if (c.priorities != nullptr)
                load_priorities(h.c, c.priorities);
            EXPECT_EQ(run_prune(*run, h.c), c.want);
        }
    }
}

// Here the context holds one number per pattern instead of relations between pairs. The higher
// number wins whatever the lengths are, and equal numbers keep both matches even though longest
// match is switched on.
TEST(TxSelect, OnePriorityPerPatternLetsTheHigherWin)
{
    // Pattern B has 5 while A and C share 1, so B beats either of them and A against C is a tie.
    const int32_t priorities[NB_PATTERNS] = {1, 5, 1};
    struct priority_case {
        const char *name;
        std::vector<rec> in, want;
    };
    const priority_case cases[] = {
        {"equal spans", {{1, 2, 0}, {1, 2, 1}}, {{1, 2, 1}}},
        {"higher and longer", {{1, 1, 0}, {1, 3, 1}}, {{1, 3, 1}}},
        {"higher and shorter", {{1, 1, 1}, {1, 3, 0}}, {{1, 1, 1}}},
        {"equal priorities keep both", {{1, 1, 0}, {1, 3, 2}}, {{1, 1, 0}, {1, 3, 2}}},
        // Unlike a relation matrix, priorities also rank two matches that only overlap.
        {"partial overlap, the higher first", {{1, 2, 1}, {2, 3, 0}}, {{1, 2, 1}}},
        {"partial overlap, the higher later", {{1, 2, 0}, {2, 3, 1}}, {{2, 3, 1}}},
        {"the higher inside the lower", {{1, 4, 0}, {2, 3, 1}}, {{2, 3, 1}}},
        {"the lower inside the higher", {{1, 4, 1}, {2, 3, 2}}, {{1, 4, 1}}},
        {"equal priorities overlapping keep both", {{1, 2, 0}, {2, 3, 2}}, {{1, 2, 0}, {2, 3, 2}}},
    };
    for (const priority_case &c : cases) {
        SCOPED_TRACE(c.name);
        context_holder h(get_from_data_tx_context(1, priorities, NB_PATTERNS));
        ASSERT_NE(h.c, nullptr);
        // The name and the expected records only fill the struct; the values that matter are match
        // type 0, longest match 1 and non-overlapping 0.
        EXPECT_EQ(run_prune({c.name, 0, 1, 0, nullptr, c.in, c.want}, h.c), c.want);
    }
}

TEST(TxSelect, APriorityTableOfAnotherSizeIsNotConsulted)
{
    // Four priorities for a set of three: neither a matrix nor one per pattern.
    const int32_t priorities[4] = {1, 5, 1, 9};
    context_holder h(get_from_data_tx_context(1, priorities, 4));
    ASSERT_NE(h.c, nullptr);
    // Priorities are switched on in this context, so it is the size of the table that keeps them
    // from being used.
    ASSERT_EQ(h.c->use_priorities, 1);
    // The longest-match policy decides instead.
    EXPECT_EQ(run_prune({"", 0, 1, 0, nullptr, {{1, 1, 1}, {1, 3, 0}}, {}}, h.c), (std::vector<rec>{{1, 3, 0}}));
}

// Patterns 40 and QV_NONE have no place in a relation table for three patterns, so a pair with
// either of them must not be looked up. Such pairs count as unranked, and all three equal spans
// stay.
TEST(TxSelect, PatternsOutsideTheSetAreNeverRanked)
{
    context_holder h;
    load_priorities(h.c, "A>>B\nB>>C\nA>>C\n");
    EXPECT_EQ(run_prune({"", 0, 1, 0, nullptr, {{1, 2, 0}, {1, 2, 40}, {1, 2, QV_NONE}}, {}}, h.c),
              (std::vector<rec>{{1, 2, 0}, {1, 2, 40}, {1, 2, QV_NONE}}));
}

TEST(TxSelect, PruningStaysInsideItsTables)
{
    context_holder h;
    h.c->match_type = 0;
    h.c->longest_match = 1;
    // A null table with a count of 3 must simply return. The backquote list and the engine are
    // null as well.
    prune_matches_new(nullptr, 3, NB_PATTERNS, nullptr, 0, h.c, nullptr);

    // A count beyond the table is cut to the records it holds.
    table_holder two(records_of({{1, 3, 0}, {2, 2, 1}}));
    // The table holds two records, so the count of 1000 is cut to 2. The pruning itself still
    // works: 1-3 removes the shorter 2-2 inside it.
    prune_matches_new(two.t, 1000, NB_PATTERNS, nullptr, 0, h.c, nullptr);
    EXPECT_EQ(survivors(two.t, 2), (std::vector<rec>{{1, 3, 0}}));

    // Only the first n records take part; the rest stay as they were.
    table_holder three(records_of({{4, 4, 0}, {1, 3, 0}, {2, 2, 1}}));
    // With n at 2, the first two records are put in position order, 1-3 before 4-4. The third,
    // 2-2, lies inside 1-3 and would lose to it, but it is outside the count and stays.
    prune_matches_new(three.t, 2, NB_PATTERNS, nullptr, 0, h.c, nullptr);
    EXPECT_EQ(survivors(three.t, 3), (std::vector<rec>{{1, 3, 0}, {4, 4, 0}, {2, 2, 1}}));

    // A reversed span is still one record.
    table_holder one(records_of({{4, 2, 0}}));
    // The last word, 2, is before the first, 4. A length taken from last minus first would wrap in
    // unsigned arithmetic, yet the record must come through unchanged.
    prune_matches_new(one.t, 1, NB_PATTERNS, nullptr, 0, h.c, nullptr);
    EXPECT_EQ(survivors(one.t, 1), (std::vector<rec>{{4, 2, 0}}));
}

// The list is read up to its end marker, to the first number that does not ascend, or to the end
// of the table, whichever comes first.
TEST(TxSelect, TheBackquoteListEndsAtItsEndMarker)
{
    context_holder h;
    h.c->longest_match = 0;
    // The spans share no word, so pruning by overlap has nothing to do and any record that goes
    // was removed by the backquote list.
    const std::vector<rec> in = {{0, 0, 0}, {2, 2, 0}, {5, 6, 1}};
    struct list_case {
        const char *name;
        std::vector<uint32_t> words;
        int has_backquote;
        std::vector<rec> want;
    };
    // In the first case word 2 removes 2-2, but the 5 behind the marker must not remove 5-6. In
    // the third, 0 after 2 ends the list, so the 5 is not read either. In the fourth there is no
    // marker: 0 removes 0-0, and 6 removes 5-6 by its last word.
    const list_case cases[] = {
        // Values an older call left behind the end marker are not this call's.
        {"stale words after the end", {2, TX_LIST_END, 5, 0}, 1, {{0, 0, 0}, {5, 6, 1}}},
        {"empty list over stale zeros", {TX_LIST_END, 0, 0}, 1, in},
        {"a list that stops ascending ends there", {2, 0, 5}, 1, {{0, 0, 0}, {5, 6, 1}}},
        {"a list filling its table", {0, 6}, 1, {{2, 2, 0}}},
        {"no backquote in the text", {0, 2, 6, TX_LIST_END}, 0, in},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.name);
        table_holder records(records_of(in));
        table_holder words(c.words);
        // The flag is passed apart from the list: with 0 the list is ignored, even though it names
        // words inside all three records.
        prune_matches_new(records.t, 3, NB_PATTERNS, words.t, c.has_backquote, h.c, nullptr);
        EXPECT_EQ(survivors(records.t, 3), c.want);
    }
}

// Calls the decision function directly, one pair of spans and one code at a time. This also
// reaches disjoint spans, which pruning itself never compares.
TEST(TxSelect, RelationDecisionTable)
{
    // Spans of the earlier (a-b) and the later (c-d) record.
    struct spans {
        uint32_t a, b, c, d;
    };
    // The earlier record's span comes first. In longer_later both start at word 2 and the later
    // one reaches 5 instead of 3; shorter_later is the same pair turned round. In partial, words 3
    // and 4 are shared and neither span holds the other.
    const spans identical{2, 4, 2, 4}, longer_later{2, 3, 2, 5}, partial{2, 4, 3, 6}, disjoint{2, 3, 5, 6},
        shorter_later{2, 5, 2, 3};
    struct decision_case {
        spans s;
        int32_t code, want;
    };
    // For codes 2 to 5, identical spans always pick one side, 1 or -1, while a partial overlap
    // gives 0 for each of them. Code 5 shows that the spans matter too: it gives -1 for identical
    // spans and 1 when the later one is longer.
    const decision_case cases[] = {
        {identical, 2, 1},     {identical, 3, 1},     {identical, 4, -1},    {identical, 5, -1},
        {longer_later, 2, 1},  {longer_later, 3, 1},  {longer_later, 4, -1}, {longer_later, 5, 1},
        {partial, 2, 0},       {partial, 3, 0},       {partial, 4, 0},       {partial, 5, 0},
        {disjoint, 2, 1},      {disjoint, 3, 0},      {disjoint, 4, -1},     {disjoint, 5, 0},
        {shorter_later, 2, 0}, {shorter_later, 4, 0},
    };
    for (const decision_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s.a << "-" << c.s.b << " " << c.s.c << "-" << c.s.d << " code " << c.code);
        EXPECT_EQ(get_choice_based_on_priority(c.s.a, c.s.b, c.s.c, c.s.d, c.code), c.want);
    }
    // "~", an undeclared pair and codes no file produces keep both, whatever the spans.
    for (const spans &s : {identical, longer_later, partial, disjoint, shorter_later})
        for (int32_t code : {0, 1, -1, 6, 1000}) {
            SCOPED_TRACE(testing::Message() << s.a << "-" << s.b << " " << s.c << "-" << s.d << " code " << code);
            EXPECT_EQ(get_choice_based_on_priority(s.a, s.b, s.c, s.d, code), 2);
        }
}

// Rows are whole records of five values. The pattern order goes by pattern, first word, longer
// span, lower weight and match number. The position order goes by first word, shorter span,
// pattern, higher weight and match number. As the match number breaks the last tie, no two rows
// compare equal and a sort has just one possible outcome.
TEST(TxSelect, BothOrdersAreTotalAndAsDocumented)
{
    // Records differing in one field at a time, in pattern order.
    const std::vector<uint32_t> by_pat = {
        0, 1, 0, 1, 0,  //
        0, 0, 0, 1, 0,  // shorter after longer
        1, 1, 0, 1, 0,  //
        1, 1, 0, 2, 0,  // heavier after lighter
        1, 1, 0, 2, 3,  //
        0, 0, 1, 1, 0,  //
        0xFFFFFFFF, 0, 1, 1, 0,   // unsigned: the largest first word sorts last
    };
    const std::vector<uint32_t> by_pos = {
        0, 0, 0, 1, 0,  //
        0, 0, 1, 1, 0,  //
        0, 1, 0, 1, 0,  //
        1, 1, 0, 2, 0,  // heavier before lighter
        1, 1, 0, 2, 3,  //
        1, 1, 0, 1, 0,  //
        0xFFFFFFFF, 0, 1, 1, 0,
    };
    // A fixed seed makes the five shuffles the same in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 5; round++) {
        using order = std::pair<const std::vector<uint32_t> *, pheap_compare>;
        for (auto [want, compare] : {order{&by_pat, compare_by_pat}, order{&by_pos, compare_by_pos}}) {
            std::vector<std::vector<uint32_t>> rows;
            // The values are split into rows before shuffling, since a record's five fields must
            // move together.
            for (size_t i = 0; i < want->size(); i += 5)
                rows.emplace_back(want->begin() + i, want->begin() + i + 5);
            std::shuffle(rows.begin(), rows.end(), random);
            std::vector<uint32_t> t;
            for (const auto &r : rows)
                t.insert(t.end(), r.begin(), r.end());
            // 20 is the size of one record in bytes, five values of 4 bytes.
            ASSERT_EQ(hsort(t.data(), static_cast<uint32_t>(rows.size()), 20, compare, nullptr), 1);
            EXPECT_EQ(t, *want);
            // Neighbouring rows are compared in both directions and a row with itself. The exact
            // values -1, 1 and 0 are checked, because sorting alone would not show an inconsistent
            // comparison.
            for (size_t i = 0; i + 5 < want->size(); i += 5) {
                EXPECT_EQ(compare(&(*want)[i], &(*want)[i + 5]), -1);
                EXPECT_EQ(compare(&(*want)[i + 5], &(*want)[i]), 1);
                EXPECT_EQ(compare(&(*want)[i], &(*want)[i]), 0);
            }
        }
    }
}

// Prunes the same 200 records twice with one engine. The first call may grow the engine's scratch
// memory; the second must get by with what is there and give the same survivors.
TEST(TxSelect, WarmPruningAllocatesNothing)
{
    // The engine struct lives on the stack with only its dt_engine set, so that part is removed by
    // hand at the end instead of the whole engine.
    tx_engine engine{};
    engine.dt_engine = init_dt_engine();
    ASSERT_NE(engine.dt_engine, nullptr);
    context_holder h;
    load_priorities(h.c, "A>>B\n");
    std::vector<rec> in;
    // Spans of 1, 2 and 3 words take turns with patterns A, B and C: word 3 gives 3-3 for A, word
    // 4 gives 4-5 for B and word 5 gives 5-7 for C. Neighbours therefore overlap and the policies
    // have work to do.
    for (uint32_t w = 0; w < 200; w++)
        in.push_back({w, w + w % 3, w % NB_PATTERNS});
    std::vector<uint32_t> bq = {5, 17, 90, TX_LIST_END};
    table_holder words(bq);
    for (int longest = 0; longest < 2; longest++) {
        h.c->longest_match = longest;
        // The first round runs with priorities and without longest match, the second the other way
        // round, so both selection paths are measured.
        h.c->use_priorities = 1 - longest;
        table_holder cold(records_of(in));
        prune_matches_new(cold.t, 200, NB_PATTERNS, words.t, 1, h.c, &engine);
        // Built again from the input because pruning reorders and marks its table, and before the
        // counting starts so that its own allocation is not counted.
        table_holder warm(records_of(in));
        uint64_t calls;
        {
            qv_test::FailNthAllocation counting(0);
            prune_matches_new(warm.t, 200, NB_PATTERNS, words.t, 1, h.c, &engine);
            // The count is taken while the guard is still in place; the checks follow outside,
            // where gtest may allocate freely.
            calls = qv_test::alloc_calls();
        }
        EXPECT_EQ(calls, 0u);
        EXPECT_EQ(survivors(warm.t, 200), survivors(cold.t, 200));
    }
    rm_dt_engine(engine.dt_engine, 0);
}

// ---- reporting

namespace {

// "the cat sat on a mat": the 0-2, cat 4-6, sat 8-10, on 12-13, a 15-15, mat 17-19.
const char kText[] = "the cat sat on a mat";
// First and last byte of each word, both inclusive: "cat" is 4-6, so a match over words 1 and 2
// runs from byte 4 to byte 10.
const int32_t kWordBytes[][2] = {{0, 2}, {4, 6}, {8, 10}, {12, 13}, {15, 15}, {17, 19}};
const char *const kWords[] = {"the", "cat", "sat", "on", "a", "mat"};
constexpr uint32_t NB_WORDS = 6;

// A match as a caller would see it through the getters. Its pattern is the first one in the
// match's pattern list, or TX_NO_PATTERN when it has no list.
struct reported {
    int32_t first_word, last_word, first_byte, last_byte;
    uint32_t pattern;
    std::string text, info, analysis;
    bool operator==(const reported &o) const
    {
        return first_word == o.first_word && last_word == o.last_word && first_byte == o.first_byte &&
               last_byte == o.last_byte && pattern == o.pattern && text == o.text && info == o.info &&
               analysis == o.analysis;
    }
};

void PrintTo(const reported &r, std::ostream *os)
{
    *os << r.first_word << "-" << r.last_word << " [" << r.first_byte << "-" << r.last_byte << "] p" << r.pattern
        << " /" << r.text << "/ info={" << r.info << "} analysis={" << r.analysis << "}";
}

// Patterns: 0 a classifier entry, 1 a grammar with its network, 2 a normalizer.
struct report_fixture {
    // The result and the context are owned here and removed by the destructor.
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    int32_t types[NB_PATTERNS] = {TX_PATTERN_CLASSIFIER, TX_PATTERN_GRAMMAR, TX_PATTERN_NORMALIZER};
    uint8_t has_rtn[NB_PATTERNS] = {0, 1, 0};
    // Filled by hand and never given to rm_tx_data: its pointers lead to the arrays of this
    // fixture. The fields not set in the constructor stay null or zero.
    tx_data data{};
    tx_match_table table{};
    // Two values per word, the first byte at 2 * w and the last byte at 2 * w + 1.
    dl_tab *word_offsets = init_dl_tab(2 * NB_WORDS);
    // Starts with no offset map and no shifts, so unless a test sets them the reported positions
    // are those of the text itself.
    tx_report_maps maps{};

    report_fixture()
    {
        data.nb_patterns = NB_PATTERNS;
        data.pattern_types = types;
        data.has_rtn = has_rtn;
        table.records = init_dl_tab(5);
        table.infos = init_d_string(16);
        table.info_offsets = init_dl_tab(4);
        table.analyses = init_d_string(16);
        table.analysis_offsets = init_dl_tab(4);
        table.regex_positions = init_dl_tab(4);
        strcpy_d_string(result->text, kText);
        // Makes the sentence only where the result has none yet, so a sentence that is already
        // there is neither replaced nor lost.
        if (result->sentence == nullptr)
            result->sentence = init_sent_info();
        // The same bytes go into the sentence and into the offset table. A test can then take the
        // table away and still expect the same positions.
        for (uint32_t w = 0; w < NB_WORDS; w++) {
            add_word_si(result->sentence, nullptr, kWords[w], kWordBytes[w][0], kWordBytes[w][1], w, w);
            set_at_dl_tab(word_offsets, 2 * w, kWordBytes[w][0]);
            set_at_dl_tab(word_offsets, 2 * w + 1, kWordBytes[w][1]);
        }
        maps.word_offsets = word_offsets;
    }
    ~report_fixture()
    {
        free_dl_tab(table.records);
        free_d_string(table.infos);
        free_dl_tab(table.info_offsets);
        free_d_string(table.analyses);
        free_dl_tab(table.analysis_offsets);
        free_dl_tab(table.regex_positions);
        free_dl_tab(word_offsets);
        rm_tx_result(result, 0);
        rm_tx_context(context, 0);
    }
    report_fixture(const report_fixture &) = delete;
    report_fixture &operator=(const report_fixture &) = delete;

    // Records in table order; their match numbers are given, as pruning leaves them.
    void set_records(const std::vector<std::array<uint32_t, 4>> &records, uint32_t count)
    {
        // The weight is fixed at 1, as it plays no part in reporting. The fourth value given is
        // the match number, which says what source a record came from and which entry belongs to
        // it.
        std::vector<uint32_t> values;
        for (const auto &r : records)
            values.insert(values.end(), {r[0], r[1], r[2], 1, r[3]});
        clear_dl_tab(table.records);
        lcpy_from_to_dl_tab(table.records, 0, static_cast<uint32_t>(values.size()),
                            reinterpret_cast<const int32_t *>(values.data()));
        // The count is set apart from the number of records, so a test can claim more records than
        // the table holds.
        table.count = count;
    }
    // Entries laid end to end with their offsets; with_nul as each source writes them.
    static void set_entries(d_string *buffer, dl_tab *offsets, const std::vector<std::pair<std::string, bool>> &entries)
    {
        // Both are emptied first so that offsets count from 0 again when a test lays out new
        // entries.
        clear_d_string(buffer);
        clear_dl_tab(offsets);
        uint32_t i = 0;
        for (const auto &[text, with_nul] : entries) {
            // An entry's offset is the buffer length before it is added. For "animal" with a NUL,
            // an empty entry without one and "rx" with a NUL, the offsets are 0, 7 and 7.
            set_at_dl_tab(offsets, i++, static_cast<int32_t>(buffer->length));
            memcat_d_string(buffer, text.data(), text.size());
            if (with_nul)
                d_string_add_char(buffer, 0);
        }
        // One more offset closes the last entry, 10 in that example. An entry is what lies between
        // two neighbouring offsets, so an empty one shows as two equal numbers.
        set_at_dl_tab(offsets, i, static_cast<int32_t>(buffer->length));
    }
    void set_regex(const std::vector<std::pair<int32_t, int32_t>> &spans)
    {
        // Pairs of first and last byte, inclusive, one pair for each expression match.
        for (uint32_t i = 0; i < spans.size(); i++) {
            set_at_dl_tab(table.regex_positions, 2 * i, spans[i].first);
            set_at_dl_tab(table.regex_positions, 2 * i + 1, spans[i].second);
        }
        table.regex_count = static_cast<uint32_t>(spans.size());
    }

    // Runs the reporting on a cleared result and collects what it added. Match numbers below
    // nb_classifier are classifier matches, those from there up to nb_nonlevel are expression
    // matches, and the rest are level matches. With 3 and 2, number 2 is an expression and number
    // 4 is the second level match.
    std::vector<reported> report(uint32_t nb_nonlevel, uint32_t nb_classifier)
    {
        clear_tx_result(result);
        const uint32_t added =
            add_valid_matches_to_result(result, &table, nb_nonlevel, nb_classifier, &maps, context, nullptr, &data);
        EXPECT_EQ(added, get_nb_matches_tx_result(result));
        std::vector<reported> out;
        d_string *s = init_d_string(16);
        for (uint32_t i = 0; i < get_nb_matches_tx_result(result); i++) {
            reported r{get_word_start_tx_result(i, result), get_word_end_tx_result(i, result),
                       get_char_start_tx_result(i, result), get_char_end_tx_result(i, result), TX_NO_PATTERN,
                       "", "", ""};
            // The list start is checked before it is used as an index, because a match without
            // patterns has TX_NO_PATTERN there.
            const int32_t start = get_at_dl_tab(result->pattern_list_starts, i);
            if (static_cast<uint32_t>(start) != TX_NO_PATTERN)
                r.pattern = static_cast<uint32_t>(get_at_dl_tab(result->pattern_lists, static_cast<uint32_t>(start)));
            get_match_string_tx_result(s, i, result);
            r.text = s->buff;
            get_string_info_tx_result(s, i, result);
            r.info = s->buff;
            get_string_analysis_tx_result(s, i, result);
            r.analysis = s->buff;
            out.push_back(r);
        }
        free_d_string(s);
        return out;
    }

    // Two classifier matches, one regular expression, three level matches (grammar,
    // normalizer, classifier-type), and two removed records.
    void fill_every_kind()
    {
        // The order follows the match numbers: 0 and 1 for the classifier, 2 for the expression, 3
        // to 5 for the level matches. The last two records carry removal marks instead of numbers
        // and must not be reported.
        set_records({{1, 2, 0, 0},
                     {3, 3, 0, 1},
                     {0, 1, 0, 2},
                     {4, 5, 1, 3},
                     {0, 0, 2, 4},
                     {2, 2, 0, 5},
                     {1, 1, 1, TX_REMOVED},
                     {1, 1, 2, TX_REMOVED_BY_PRIORITY}},
                    8);
        // The second classifier match has empty information, which leaves no NUL.
        set_entries(table.infos, table.info_offsets, {{"animal", true}, {"", false}, {"rx", true}});
        // One entry for each level match, so match number 3 reads entry 0. The entry "no" belongs
        // to a classifier pattern and must not appear in the report.
        set_entries(table.analyses, table.analysis_offsets, {{"(NP a mat)", true}, {"norm", true}, {"no", true}});
        // Bytes 1-5 of the text are "he ca", which does not fall on word borders. That tells the
        // recorded bytes apart from those of words 0-1.
        set_regex({{1, 5}});
    }
};

}  // namespace

// Classifier matches take their bytes from the word offsets and the expression from its recorded
// span, and both have information. Level matches have no information, and only the grammar and
// normalizer patterns show an analysis.
TEST(TxSelectReport, EachSourceKindTakesItsOwnBytesInformationAndAnalysis)
{
    report_fixture f;
    f.fill_every_kind();
    const std::vector<reported> want = {
        {1, 2, 4, 10, 0, "cat sat", "animal", ""},
        {3, 3, 12, 13, 0, "on", "", ""},
        {0, 1, 1, 5, 0, "he ca", "rx", ""},
        {4, 5, 15, 19, 1, "a mat", "", "(NP a mat)"},
        {0, 0, 0, 2, 2, "the", "", "norm"},
        {2, 2, 8, 10, 0, "sat", "", ""},   // a classifier pattern has no analysis
    };
    EXPECT_EQ(f.report(3, 2), want);

    // Switching analyses off must clear that one field and leave the matches, positions and
    // information as they were.
    f.context->showanalysis = 0;
    std::vector<reported> plain = want;
    for (reported &r : plain)
        r.analysis.clear();
    EXPECT_EQ(f.report(3, 2), plain);
}

TEST(TxSelectReport, ClassifierBytesComeFromTheSentenceWithoutWordOffsets)
{
    report_fixture f;
    // Without the table, the bytes must come from the words stored in the sentence: words 1-2 give
    // 4 and 10.
    f.maps.word_offsets = nullptr;
    f.set_records({{1, 2, 0, 0}, {5, 5, 0, 1}}, 2);
    f.set_entries(f.table.infos, f.table.info_offsets, {{"a", true}, {"b", true}});
    EXPECT_EQ(f.report(2, 2), (std::vector<reported>{{1, 2, 4, 10, 0, "cat sat", "a", ""},
                                                     {5, 5, 17, 19, 0, "mat", "b", ""}}));
}

// Word offsets that count bytes of the converted string are taken back through the offset map,
// exactly once. The loop then removes one condition at a time and expects the offsets unchanged.
TEST(TxSelectReport, ConvertedTextMapsWordOffsetsBackOnce)
{
    // The converted input string is the working text with one byte more in front.
    report_fixture f;
    dl_tab *offset_map = init_dl_tab(32);
    // Each converted byte b maps to b - 1, the reverse of the 1 added to the word offsets below.
    for (uint32_t b = 0; b < 32; b++)
        set_at_dl_tab(offset_map, b, static_cast<int32_t>(b) - 1);
    for (uint32_t w = 0; w < NB_WORDS; w++) {
        set_at_dl_tab(f.word_offsets, 2 * w, kWordBytes[w][0] + 1);
        set_at_dl_tab(f.word_offsets, 2 * w + 1, kWordBytes[w][1] + 1);
    }
    int marker = 0;
    f.data.character_map = reinterpret_cast<chmap *>(&marker);   // present; never read here
    // The context's encoding and the internal one only have to differ and be known for the mapping
    // to apply.
    f.context->encoding = 3;
    f.maps.offset_map = offset_map;
    f.maps.internal_encoding = 7;
    f.set_records({{1, 2, 0, 0}}, 1);
    f.set_entries(f.table.infos, f.table.info_offsets, {{"x", true}});
    const reported mapped{1, 2, 4, 10, 0, "cat sat", "x", ""};
    // The converted offsets as they stand: word 1 starts at 4 + 1 and word 2 ends at 10 + 1. Only
    // these two bytes are compared, so the empty text is not an expected value.
    const reported unmapped{1, 2, 5, 11, 0, "", "x", ""};
    EXPECT_EQ(f.report(1, 1), std::vector<reported>{mapped});

    struct condition_case {
        const char *name;
        void (*change)(report_fixture &);
    };
    // Each change undoes a single condition of the conversion, which shows that one missing
    // condition is enough to stop the mapping.
    const condition_case unconverted[] = {
        {"same encoding", [](report_fixture &g) { g.maps.internal_encoding = g.context->encoding; }},
        {"unknown internal encoding", [](report_fixture &g) { g.maps.internal_encoding = 0; }},
        {"no character map", [](report_fixture &g) { g.data.character_map = nullptr; }},
        {"segmented text", [](report_fixture &g) { g.data.utf8_tokenizer = reinterpret_cast<u_tokenizer_o *>(&g); }},
        // Offsets made from a tagged sentence already count the working text's bytes.
        {"words from the sentence", [](report_fixture &g) { g.result->tagged = 1; }},
    };
    for (const condition_case &c : unconverted) {
        SCOPED_TRACE(c.name);
        report_fixture g;
        g.data.character_map = reinterpret_cast<chmap *>(&marker);
        g.context->encoding = 3;
        // Borrows the offset tables of f, which outlives g. The destructor of g frees its own
        // word_offsets member and not what maps points to.
        g.maps = f.maps;
        g.set_records({{1, 2, 0, 0}}, 1);
        g.set_entries(g.table.infos, g.table.info_offsets, {{"x", true}});
        // Cleared before the change is made, since clearing sets tagged back to 0. That is also
        // why report is not used here: it would clear after the change and undo the tagged case.
        clear_tx_result(g.result);
        c.change(g);
        ASSERT_EQ(add_valid_matches_to_result(g.result, &g.table, 1, 1, &g.maps, g.context, nullptr, &g.data), 1u);
        EXPECT_EQ(get_char_start_tx_result(0, g.result), unmapped.first_byte);
        EXPECT_EQ(get_char_end_tx_result(0, g.result), unmapped.last_byte);
    }
    free_dl_tab(offset_map);
}

TEST(TxSelectReport, AMappedLastByteTakesInTheWholeLastCharacter)
{
    // The working text in UTF-8, the input string in ISO-8859-1 where the e with acute is
    // one byte: un 0-1, cafe 3-6, noir 8-11 there; the map gives each converted byte the
    // first byte of its character.
    report_fixture f;
    const char text[] = "un caf\xc3\xa9 noir";
    strcpy_d_string(f.result->text, text);
    // Converted byte 6, the e with acute, maps to 6, and the space after it maps to 8, since the
    // letter takes bytes 6 and 7 of the working text.
    const int32_t map[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
    dl_tab *offset_map = init_dl_tab(16);
    for (uint32_t b = 0; b < 12; b++)
        set_at_dl_tab(offset_map, b, map[b]);
    const int32_t converted_words[][2] = {{0, 1}, {3, 6}, {8, 11}};
    clear_dl_tab(f.word_offsets);
    for (uint32_t w = 0; w < 3; w++) {
        set_at_dl_tab(f.word_offsets, 2 * w, converted_words[w][0]);
        set_at_dl_tab(f.word_offsets, 2 * w + 1, converted_words[w][1]);
    }
    int marker = 0;
    f.data.character_map = reinterpret_cast<chmap *>(&marker);   // present; never read here
    f.context->encoding = QV_ENCODING_UTF8;
    f.maps.offset_map = offset_map;
    f.maps.internal_encoding = 3;
    // The three spans end on the two-byte letter, on a later word and before the letter, so only
    // the first needs its last byte moved on.
    f.set_records({{1, 1, 0, 0}, {1, 2, 0, 1}, {0, 0, 0, 2}}, 3);
    f.set_entries(f.table.infos, f.table.info_offsets, {{"", false}, {"", false}, {"", false}});
    // Word 1 ends at converted byte 6, which maps to 6, the first byte of the letter; the reported
    // end is 7 so that the text is whole. The end of "noir" maps from 11 to 12, and "un" stays at
    // 0-1.
    EXPECT_EQ(f.report(3, 3), (std::vector<reported>{{1, 1, 3, 7, 0, "caf\xc3\xa9", "", ""},
                                                     {1, 2, 3, 12, 0, "caf\xc3\xa9 noir", "", ""},
                                                     {0, 0, 0, 1, 0, "un", "", ""}}));
    free_dl_tab(offset_map);
}

TEST(TxSelectReport, PatternFilterAndShifts)
{
    report_fixture f;
    f.fill_every_kind();
    pattern_names names;
    // Of the records reported without a filter, only match number 4 has pattern 2, so it alone is
    // left.
    ASSERT_EQ(add_pattern_filter_tx_context(f.context, "C", names.ids, NB_PATTERNS), 2u);
    // The shifts are added to the reported positions only: word 0 becomes 10 and bytes 0-2 become
    // 100-102, while the text is still cut from the unshifted bytes.
    f.maps.byte_shift = 100;
    f.maps.word_shift = 10;
    EXPECT_EQ(f.report(3, 2), (std::vector<reported>{{10, 10, 100, 102, 2, "the", "", "norm"}}));
}

// A record that points outside its tables is either left out or reported with an empty field, as
// the notes on the rows and the expected list show.
TEST(TxSelectReport, OutOfRangeRecordsReadNoTablePastItsEnd)
{
    report_fixture f;
    // Word 6 does not exist, as the six words are 0 to 5. The reversed span takes its start from
    // word 2 and its end from word 1, hence bytes 8 and 6.
    f.set_records({{5, 6, 0, 0},     // last word past the word offsets
                   {2, 1, 0, 1},     // reversed span: reported with an empty text
                   {0, 0, 0, 2},     // regular expression without recorded bytes
                   {9, 9, 1, 3},     // level match past the sentence
                   {4, 5, 1, 4},     // level match whose analysis offset lies past the buffer
                   {0, 0, 0, 40},    // match number past the count
                   {1, 1, 0, 1},
                   {1, 1, 7, 1}},    // pattern outside the set
                  8);
    f.set_entries(f.table.infos, f.table.info_offsets, {{"a", true}, {"b", true}, {"c", true}});
    f.set_entries(f.table.analyses, f.table.analysis_offsets, {{"x", true}, {"y", true}});
    // Match number 4 is the second level match, so it reads entry 1. Its offset of 500 lies far
    // past the 4 bytes in the buffer, and the match must be reported without an analysis.
    set_at_dl_tab(f.table.analysis_offsets, 1, 500);
    f.table.regex_count = 0;
    // Three of the eight records are reported. The first and last share match number 1 and
    // therefore the information "b".
    EXPECT_EQ(f.report(3, 2), (std::vector<reported>{{2, 1, 8, 6, 0, "", "b", ""},
                                                     {4, 5, 15, 19, 1, "a mat", "", ""},
                                                     {1, 1, 4, 6, 0, "cat", "b", ""}}));

    // A count beyond the records the table holds.
    free_dl_tab(f.table.records);
    // A new table is used so that no older records lie behind the single one set next, which the
    // count of 1000 would otherwise reach. The fixture's destructor frees this one.
    f.table.records = init_dl_tab(5);
    f.set_records({{1, 1, 0, 0}}, 1000);
    EXPECT_EQ(f.report(1, 1).size(), 1u);
}

// Runs pruning and reporting together, as one selection, twice on the same engine, context and
// result. The second pass must reuse the memory of the first.
TEST(TxSelect, WarmSelectionAllocatesNothing)
{
    report_fixture f;
    tx_engine engine{};
    engine.dt_engine = init_dt_engine();
    ASSERT_NE(engine.dt_engine, nullptr);
    f.fill_every_kind();
    // Keeps the eight records as they were, since pruning reorders and marks them in place and
    // both passes must start from the same input.
    const std::vector<uint32_t> sources(reinterpret_cast<const uint32_t *>(f.table.records->values),
                                        reinterpret_cast<const uint32_t *>(f.table.records->values) + 8 * 5);
    // The list holds only its end marker while the flag says there are backquotes, so the list is
    // looked at but removes nothing.
    std::vector<uint32_t> bq = {TX_LIST_END};
    table_holder words(bq);
    // Restoring the records and clearing the result are part of the measured work, so neither may
    // allocate in the second pass.
    auto select = [&] {
        lcpy_from_to_dl_tab(f.table.records, 0, 8 * 5, reinterpret_cast<const int32_t *>(sources.data()));
        clear_tx_result(f.result);
        prune_matches_new(f.table.records, 8, NB_PATTERNS, words.t, 1, f.context, &engine);
        return add_valid_matches_to_result(f.result, &f.table, 3, 2, &f.maps, f.context, &engine, &f.data);
    };
    const uint32_t cold = select();
    // A selection that reported nothing would trivially need no memory, so the first pass has to
    // add at least one match.
    EXPECT_GT(cold, 0u);
    uint64_t calls;
    uint32_t warm;
    {
        qv_test::FailNthAllocation counting(0);
        warm = select();
        calls = qv_test::alloc_calls();
    }
    EXPECT_EQ(warm, cold);
    EXPECT_EQ(calls, 0u);
    rm_dt_engine(engine.dt_engine, 0);
}
