// Local determinisation with default letters, checked against a brute-force reading: for
// every input word up to length 5 the result relates it to exactly the outputs the source
// does, with marks carried where every contributor was marked.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_local_det.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvfs/algo/tr_l143_local_det.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace {

constexpr uint32_t D = '#';    // default letter of band 0
constexpr uint32_t DO = '=';   // default letter of band 1: copies the letter read

struct Edge {
    uint32_t from;
    char input, output;
    uint32_t to;
    bool marked;
};

struct Transducer {
    uint32_t states = 1;
    std::vector<Edge> edges;
    std::vector<uint32_t> types;   // per state, 0 not terminal
};

struct Built {
    tr_l143 *tr;
    hash_long *marks;
};

Built build(const Transducer &t)
{
    tr_l143 *tr = init_tr_l143(t.states);
    for (uint32_t s = 0; s < t.states; s++)
        add_state_tr_l143(tr);
    hash_long *marks = init_hash_long(100);
    for (const Edge &e : t.edges) {
        tr_l143_cell *c = add_tr_trl143_ordered(tr, e.from, static_cast<uint8_t>(e.input),
                                                static_cast<uint8_t>(e.output), e.to);
        if (e.marked)
            add_elt_hash_long(marks, static_cast<int32_t>(cell_handle_tr_l143(tr, c)), 1);
    }
    for (uint32_t s = 0; s < t.states && s < t.types.size(); s++)
        set_type_tr_l143(tr, s, t.types[s]);
    tr->props->default_band = 0;
    tr->props->defaults[0] = D;
    tr->props->defaults[1] = DO;
    tr->props->epsilon_transitions = PROP_NO;
    return {tr, marks};
}

// The cells a state reads x with: its x-cells, else its default cells with the output
// default copying x.
std::vector<std::pair<char, uint32_t>> step(const tr_l143 *tr, uint32_t s, char x)
{
    std::vector<std::pair<char, uint32_t>> explicit_cells, default_cells;
    for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next) {
        const char out = c->output == DO ? x : static_cast<char>(c->output);
        if (cel_g1_l143(c) == static_cast<uint8_t>(x))
            explicit_cells.push_back({out, cel_d_l143(c)});
        else if (cel_g1_l143(c) == D)
            default_cells.push_back({out, cel_d_l143(c)});
    }
    return explicit_cells.empty() ? default_cells : explicit_cells;
}

std::set<std::string> outputs(const tr_l143 *tr, const std::string &word)
{
    std::set<std::pair<uint32_t, std::string>> now = {{0, ""}};
    for (char x : word) {
        std::set<std::pair<uint32_t, std::string>> next;
        for (const auto &[s, done] : now)
            for (const auto &[out, to] : step(tr, s, x))
                next.insert({to, done + out});
        now.swap(next);
    }
    std::set<std::string> out;
    for (const auto &[s, done] : now)
        if (get_type_tr_l143(tr, s) != 0)
            out.insert(done);
    return out;
}

// No state of the result has two cells with one pair of letters.
bool deterministic_on_pairs(const tr_l143 *tr)
{
    for (uint32_t s = 0; s < tr->nb_states; s++) {
        std::set<std::pair<uint32_t, uint32_t>> seen;
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
            if (!seen.insert({cel_g1_l143(c), c->output}).second)
                return false;
    }
    return true;
}

std::vector<std::string> words_up_to(uint32_t length, const std::string &letters)
{
    std::vector<std::string> words = {""};
    for (size_t from = 0; words.back().size() < length;) {
        const size_t to = words.size();
        for (size_t i = from; i < to; i++)
            for (char c : letters)
                words.push_back(words[i] + c);
        from = to;
    }
    return words;
}

struct Result {
    tr_l143 *tr;
    hash_long *marks;
    ~Result()
    {
        free_tr_l143(tr);
        free_hash_long(marks);
    }
};

void determinise(const Built &source, Result &r, bool through_fso)
{
    r.tr = init_tr_l143(10);
    r.marks = init_hash_long(100);
    if (through_fso) {
        fso *rf = tr_l143_to_fsobject(r.tr), *sf = tr_l143_to_fsobject(source.tr);
        EXPECT_EQ(det_default_loc_fsobject_buff(rf, r.marks, sf, source.marks, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr),
                  rf);
        free_fso_surface(&rf);
        free_fso_surface(&sf);
    } else {
        EXPECT_EQ(det_default_loc_tr_l143_buff(r.tr, r.marks, source.tr, source.marks, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr),
                  1);
    }
}

class LocalDetRandom : public ::testing::TestWithParam<bool> {};

TEST_P(LocalDetRandom, KeepsTheRelationOfSmallRandomTransducers)
{
    std::mt19937 random(99);
    const std::string inputs = "ab#", outs = "xy=";
    for (int sample = 0; sample < 80; sample++) {
        SCOPED_TRACE("sample " + std::to_string(sample));
        Transducer t;
        t.states = 2 + random() % 4;
        for (uint32_t s = 0; s < t.states; s++)
            t.types.push_back(random() % 2 ? 5 : 0);
        const uint32_t n = t.states + random() % (2 * t.states);
        for (uint32_t i = 0; i < n; i++)
            t.edges.push_back({static_cast<uint32_t>(random() % t.states), inputs[random() % 3], outs[random() % 3],
                               static_cast<uint32_t>(random() % t.states), true});
        Built source = build(t);
        Result r{};
        qv_test::ErrorRecorder errors;   // types are all 5: no warning expected
        determinise(source, r, GetParam());
        EXPECT_EQ(errors.count(), 0u) << errors.last();
        EXPECT_TRUE(deterministic_on_pairs(r.tr));
        for (const std::string &w : words_up_to(5, "abc")) {
            SCOPED_TRACE("word \"" + w + "\"");
            EXPECT_EQ(outputs(r.tr, w), outputs(source.tr, w));
            if (outputs(r.tr, w) != outputs(source.tr, w))
                break;
        }
        // Every source cell marked: every result cell is.
        for (uint32_t s = 0; s < r.tr->nb_states; s++)
            for (const tr_l143_cell *c = first_cell_tr_l143(r.tr, s); c != nullptr; c = c->next)
                EXPECT_NE(get_info_hash_long(static_cast<int32_t>(cell_handle_tr_l143(r.tr, c)), r.marks), QV_NONE);
        free_tr_l143(source.tr);
        free_hash_long(source.marks);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, LocalDetRandom, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("fso") : std::string("tr_l143"); });

struct Target {
    char input, output;
    std::set<uint32_t> members;   // the source states of the target subset
};

// The cells of result state s with the source states of their targets, found by reading
// the result again from the start: subsets are numbered in order of discovery, so the
// test reads them through the relation instead.
std::vector<std::pair<char, char>> pairs_of(const tr_l143 *tr, uint32_t s)
{
    std::vector<std::pair<char, char>> pairs;
    for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
        pairs.push_back({static_cast<char>(cel_g1_l143(c)), static_cast<char>(c->output)});
    return pairs;
}

uint32_t target_of(const tr_l143 *tr, uint32_t s, char input, char output)
{
    for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
        if (cel_g1_l143(c) == static_cast<uint8_t>(input) && c->output == static_cast<uint8_t>(output))
            return cel_d_l143(c);
    return QV_NONE;
}

// 0 -z:z-> {1, 2}: the subset {p = 1, q = 2} of the cases below; targets are told apart
// by their types.
Transducer subset_of(std::vector<Edge> p_and_q)
{
    Transducer t;
    t.states = 7;
    t.types = {0, 0, 0, 11, 12, 13, 14};
    t.edges = {{0, 'z', 'z', 1, true}, {0, 'z', 'z', 2, true}};
    t.edges.insert(t.edges.end(), p_and_q.begin(), p_and_q.end());
    return t;
}

TEST(TrL143LocalDet, MergesTheDefaultOfAStateWithoutTheLetter)
{
    // p: (a:a) -> 3, (#:=) -> 4; q: (#:=) -> 5.
    Built source = build(subset_of({{1, 'a', 'a', 3, true}, {1, '#', '=', 4, true}, {2, '#', '=', 5, true}}));
    Result r{};
    qv_test::ErrorRecorder errors;
    determinise(source, r, false);
    const uint32_t pq = target_of(r.tr, 0, 'z', 'z');
    ASSERT_NE(pq, QV_NONE);
    EXPECT_EQ(pairs_of(r.tr, pq), (std::vector<std::pair<char, char>>{{'#', '='}, {'a', 'a'}}));
    // {3, 5}: types 11 then 13, the later stands after the warning.
    EXPECT_EQ(get_type_tr_l143(r.tr, target_of(r.tr, pq, 'a', 'a')), 13u);
    EXPECT_EQ(get_type_tr_l143(r.tr, target_of(r.tr, pq, '#', '=')), 13u);   // {4, 5}: 12, then 13
    ASSERT_FALSE(errors.raised().empty());
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_NE(errors.raised()[0].text.find("Merging states with different terminal types"), std::string::npos);
    free_tr_l143(source.tr);
    free_hash_long(source.marks);
}

TEST(TrL143LocalDet, AResultCellWithAnUnmarkedContributorIsNotMarked)
{
    // p: (a:x) -> 3 marked; q: (#:x) -> 4 unmarked; p: (b:y) -> 5 marked.
    Built source = build(subset_of({{1, 'a', 'x', 3, true}, {2, '#', 'x', 4, false}, {1, 'b', 'y', 5, true}}));
    Result r{};
    determinise(source, r, false);
    const uint32_t pq = target_of(r.tr, 0, 'z', 'z');
    auto marked = [&](char in, char out) {
        for (const tr_l143_cell *c = first_cell_tr_l143(r.tr, pq); c != nullptr; c = c->next)
            if (cel_g1_l143(c) == static_cast<uint8_t>(in) && c->output == static_cast<uint8_t>(out))
                return get_info_hash_long(static_cast<int32_t>(cell_handle_tr_l143(r.tr, c)), r.marks) != QV_NONE;
        ADD_FAILURE() << "no cell " << in << ":" << out;
        return false;
    };
    EXPECT_FALSE(marked('a', 'x'));   // with q's unmarked default
    EXPECT_FALSE(marked('#', 'x'));
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(cell_handle_tr_l143(r.tr, first_cell_tr_l143(r.tr, 0))), r.marks),
              1u);
    free_tr_l143(source.tr);
    free_hash_long(source.marks);
}

// Without mark tables the global determinisation runs. q's defaults with outputs no
// explicit cell has, and of two different outputs, each keep their meaning.
TEST(TrL143LocalDet, WithoutMarksIsTheGlobalDeterminisation)
{
    Built source = build(
        subset_of({{1, 'a', 'x', 3, true}, {2, '#', 'y', 4, true}, {2, '#', '=', 5, true}, {1, '#', 'x', 6, true}}));
    tr_l143 *r = init_tr_l143(10);
    EXPECT_EQ(det_default_loc_tr_l143_buff(r, nullptr, source.tr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr),
              1);
    for (const std::string &w : words_up_to(3, "abz"))
        EXPECT_EQ(outputs(r, w), outputs(source.tr, w)) << w;
    free_tr_l143(r);
    free_tr_l143(source.tr);
    free_hash_long(source.marks);
}

}  // namespace
