// The dense walk against the walk over the automaton's slots: random automata, deterministic
// or not, with and without anchors, on random texts in every mode; the per-thread cache's
// keys (a freed or edited automaton is never served a stale table) and its warm calls.
#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_byte_table.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/fso_match_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace fso_match_test;

struct Found {
    std::vector<int32_t> positions;
    std::vector<int32_t> values;
    bool operator==(const Found &) const = default;
};

Found collect(const dl_tab *positions, const dl_tab *values, uint32_t n)
{
    Found out;
    for (uint32_t m = 0; m < 2 * n; m++)
        out.positions.push_back(get_at_dl_tab(positions, m));
    for (uint32_t m = 0; m < n; m++)
        out.values.push_back(get_at_dl_tab(values, m));
    return out;
}

struct Tabs {
    dl_tab *positions = init_dl_tab(4);
    dl_tab *values = init_dl_tab(4);
    ~Tabs()
    {
        free_dl_tab(positions);
        free_dl_tab(values);
    }
};

Found by_slots(fso *f, const std::string &text, uint32_t mode)
{
    Tabs t;
    const uint32_t n = match_string_fso_with_info_iterator(t.positions, t.values, text.c_str(), f, mode, nullptr);
    return collect(t.positions, t.values, n);
}

Found by_table(const fso_byte_table *table, const std::string &text, uint32_t mode, bool lower = false)
{
    Tabs t;
    const uint32_t n = match_string_fso_byte_table(t.positions, t.values, text.c_str(), table, mode, lower);
    return collect(t.positions, t.values, n);
}

// Random automata over a few letters (the anchors among them when asked): two labels may
// leave one state, so that the first transition's choice is tested too.
FsoPtr random_automaton(Rep rep, std::mt19937 &random, bool anchors)
{
    const uint32_t states = 2 + random() % 12;
    std::vector<int32_t> types(states);
    for (int32_t &t : types)
        t = random() % 3 == 0 ? static_cast<int32_t>(1 + random() % 9) : 0;
    const std::vector<uint32_t> letters = anchors ? std::vector<uint32_t>{'a', 'b', 'c', 'A', MATCH_START_ANCHOR,
                                                                          MATCH_END_ANCHOR}
                                                  : std::vector<uint32_t>{'a', 'b', 'c', 'A', ' '};
    std::vector<Edge> edges;
    const uint32_t nb_edges = states * (1 + random() % 4);
    for (uint32_t e = 0; e < nb_edges; e++)
        edges.push_back({static_cast<uint32_t>(random() % states), letters[random() % letters.size()],
                         static_cast<uint32_t>(random() % states)});
    FsoPtr f = automaton(rep, types, edges);
    if (anchors) {
        f->slots.props(f.get())->start_anchor = random() % 2;
        f->slots.props(f.get())->end_anchor = random() % 2;
    }
    return f;
}

std::string random_text(std::mt19937 &random)
{
    static const char letters[] = "abcA bx";
    std::string text(1 + random() % 24, ' ');
    for (char &c : text)
        c = letters[random() % (sizeof letters - 1)];
    return text;
}

class DenseWalk : public testing::TestWithParam<Rep> {};

TEST_P(DenseWalk, FindsWhatTheSlotWalkFinds)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; round++) {
        FsoPtr f = random_automaton(GetParam(), random, round % 2 == 1);
        fso_byte_table *table = init_fso_byte_table(f.get());
        ASSERT_NE(table, nullptr);
        EXPECT_LE(table->nb_classes, 7u);   // the letters used and every other byte
        for (int k = 0; k < 8; k++) {
            const std::string text = random_text(random);
            std::string lowered = text;
            for (char &c : lowered)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            for (uint32_t mode : {MATCH_LONGEST, MATCH_ALL, MATCH_SHORTEST}) {
                SCOPED_TRACE("round " + std::to_string(round) + " text '" + text + "' mode " + std::to_string(mode));
                ASSERT_EQ(by_table(table, text, mode), by_slots(f.get(), text, mode));
                ASSERT_EQ(by_table(table, text, mode, true), by_slots(f.get(), lowered, mode));
                // The callers without an iterator take either walk: the same matches.
                Tabs t;
                const uint32_t n = match_string_fso_with_info(t.positions, t.values, text.c_str(), f.get(), mode);
                ASSERT_EQ(collect(t.positions, t.values, n), by_slots(f.get(), text, mode));
            }
        }
        free_fso_byte_table(table);
    }
}

INSTANTIATE_TEST_SUITE_P(Representations, DenseWalk, testing::Values(Rep::AtL13, Rep::AtL44), rep_name);

// Many states that each read a hundred bytes: the build renumbers its classes as it goes,
// and the table must still split the bytes exactly as the states do.
TEST(DenseWalk, WideAutomatonKeepsItsClasses)
{
    std::mt19937 random(11);
    const uint32_t states = 1500;
    std::vector<int32_t> types(states);
    for (int32_t &t : types)
        t = random() % 5 == 0 ? 1 + static_cast<int32_t>(random() % 4) : 0;
    std::vector<Edge> edges;
    for (uint32_t s = 0; s < states; s++)
        for (uint32_t b = 40; b < 140; b++)
            if (random() % 4 != 0)
                edges.push_back({s, b, static_cast<uint32_t>(random() % states)});
    FsoPtr f = automaton(Rep::AtL13, types, edges);
    fso_byte_table *table = init_fso_byte_table(f.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->nb_classes, 101u);   // each byte read, and every other byte
    for (int k = 0; k < 20; k++) {
        std::string text(1 + random() % 40, ' ');
        for (char &c : text)
            c = static_cast<char>(35 + random() % 110);
        for (uint32_t mode : {MATCH_LONGEST, MATCH_ALL, MATCH_SHORTEST})
            ASSERT_EQ(by_table(table, text, mode), by_slots(f.get(), text, mode)) << text;
    }
    free_fso_byte_table(table);
}

// The direct-access form answers each label through its own search, not a list.
TEST(DenseWalk, DirectAccessFormFindsWhatItsSlotsFind)
{
    FsoPtr list = automaton(Rep::AtL13, {0, 0, 7, 3, 0, 9},
                            {{0, 'a', 1}, {1, 'b', 2}, {0, 'b', 3}, {3, 'c', 4}, {4, 'd', 5}, {2, 'b', 3}});
    FsoPtr direct(at_dir_13_to_fsobject(at_l13_to_at_dir_13(static_cast<at_l13 *>(list->surface), nullptr, 0)));
    ASSERT_NE(direct, nullptr);
    fso_byte_table *table = init_fso_byte_table(direct.get());
    ASSERT_NE(table, nullptr);
    std::mt19937 random(3);
    for (int k = 0; k < 200; k++) {
        std::string text(1 + random() % 16, 'a');
        for (char &c : text)
            c = "abcdx"[random() % 5];
        for (uint32_t mode : {MATCH_LONGEST, MATCH_ALL, MATCH_SHORTEST}) {
            SCOPED_TRACE(text + " mode " + std::to_string(mode));
            ASSERT_EQ(by_table(table, text, mode), by_slots(direct.get(), text, mode));
        }
    }
    free_fso_byte_table(table);
}

TEST(DenseWalk, EdgeCasesOfTheText)
{
    FsoPtr f = automaton(Rep::AtL13, {0, 7}, {{0, 'a', 1}, {1, 'a', 1}});
    fso_byte_table *table = init_fso_byte_table(f.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(by_table(table, "", MATCH_ALL), Found{});
    EXPECT_EQ(by_table(table, "aa", 3), Found{});   // an unknown mode finds nothing
    Tabs t;
    EXPECT_EQ(match_string_fso_byte_table(t.positions, t.values, nullptr, table, MATCH_ALL, false), 0u);
    EXPECT_EQ(match_string_fso_byte_table(t.positions, t.values, "a", nullptr, MATCH_ALL, false), 0u);
    EXPECT_EQ(match_string_fso_byte_table(nullptr, nullptr, "aaa", table, MATCH_LONGEST, false), 3u);
    // Bytes from 128 up are read as bytes, not as negative chars.
    FsoPtr high = automaton(Rep::AtL13, {0, 3}, {{0, 0xE9, 1}});
    fso_byte_table *high_table = init_fso_byte_table(high.get());
    ASSERT_NE(high_table, nullptr);
    EXPECT_EQ(by_table(high_table, "x\xE9y", MATCH_ALL), (Found{{1, 1}, {3}}));
    free_fso_byte_table(high_table);
    free_fso_byte_table(table);
    EXPECT_EQ(init_fso_byte_table(nullptr), nullptr);
    free_fso_byte_table(nullptr);
}

TEST(DenseWalk, KindsWithoutATable)
{
    // Transducers and multi-band kinds keep the slot walk.
    FsoPtr transducer = automaton(Rep::TrL143, {0, 7}, {{0, 'a', 1}});
    EXPECT_EQ(init_fso_byte_table(transducer.get()), nullptr);
    FsoPtr empty(empty_of(Rep::AtL13));
    EXPECT_EQ(init_fso_byte_table(empty.get()), nullptr);
}

TEST(DenseWalk, ATableRefusedForWantOfMemoryLeavesNothing)
{
    FsoPtr f = automaton(Rep::AtL13, {0, 7, 0}, {{0, 'a', 1}, {1, 'b', 2}, {2, 'a', 1}});
    for (uint64_t nth = 1; nth < 8; nth++) {
        fso_byte_table *table = nullptr;
        {
            qv_test::FailNthAllocation failing(nth);
            table = init_fso_byte_table(f.get());
        }
        if (table != nullptr) {
            EXPECT_EQ(by_table(table, "abab", MATCH_ALL), by_slots(f.get(), "abab", MATCH_ALL));
        }
        free_fso_byte_table(table);
    }
}

TEST(ByteTables, HitsAllocateNothingAndStaleKeysRebuild)
{
    fso_byte_tables *cache = init_fso_byte_tables();
    ASSERT_NE(cache, nullptr);
    FsoPtr f = automaton(Rep::AtL13, {0, 7}, {{0, 'a', 1}});
    const fso_byte_table *first = get_fso_byte_tables(cache, f.get());
    ASSERT_NE(first, nullptr);
    {
        qv_test::FailNthAllocation counting(0);
        for (int call = 0; call < 3; call++)
            EXPECT_EQ(get_fso_byte_tables(cache, f.get()), first);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    // An edit that adds a transition is seen: the new table reads it.
    const uint32_t L[1] = {'b'};
    f->slots.addTrans(f.get(), 1, L, 1);
    const fso_byte_table *edited = get_fso_byte_tables(cache, f.get());
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(by_table(edited, "ab", MATCH_LONGEST), (Found{{0, 1}, {7}}));
    // Another automaton at the same address (freed, then made again) has another serial.
    f.reset();
    FsoPtr other = automaton(Rep::AtL13, {0, 4}, {{0, 'c', 1}});
    const fso_byte_table *fresh = get_fso_byte_tables(cache, other.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(by_table(fresh, "c", MATCH_ALL), (Found{{0, 0}, {4}}));
    // More automata than slots: the least recently used goes, the others stay served.
    std::vector<FsoPtr> more;
    for (uint32_t k = 0; k < FSO_BYTE_TABLES_SLOTS + 2; k++) {
        more.push_back(automaton(Rep::AtL13, {0, static_cast<int32_t>(k + 1)}, {{0, 'a', 1}}));
        const fso_byte_table *table = get_fso_byte_tables(cache, more.back().get());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(by_table(table, "a", MATCH_ALL), (Found{{0, 0}, {static_cast<int32_t>(k + 1)}}));
    }
    // An automaton that can have none is answered null, every time.
    FsoPtr transducer = automaton(Rep::TrL143, {0, 7}, {{0, 'a', 1}});
    EXPECT_EQ(get_fso_byte_tables(cache, transducer.get()), nullptr);
    EXPECT_EQ(get_fso_byte_tables(cache, transducer.get()), nullptr);
    EXPECT_EQ(get_fso_byte_tables(nullptr, transducer.get()), nullptr);
    rm_fso_byte_tables(cache, 1);   // another owner's release changes nothing
    rm_fso_byte_tables(cache, 0);
}

}  // namespace
