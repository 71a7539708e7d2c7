// The direct-access multi-band automaton: compilation (fill letter, final marker, bases),
// the fso slots, the file body, the memory image (moved, pooled, damaged) and the large
// word list compiled, stored, mapped and looked up.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_build.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

using mul_l4_test::automaton;
using mul_l4_test::Cell;
using mul_l4_test::MulL4Ptr;

// Deletes only the automaton. An fso record laid over the same automaton has to be freed
// separately with free_fso_surface, which leaves the automaton to its DirPtr. Where a test hands
// the automaton over with release(), the record's rmO slot frees both.
struct RmDir {
    void operator()(mul_dir_4 *a) const { rm_mul_dir_4(a, 0); }
};
using DirPtr = std::unique_ptr<mul_dir_4, RmDir>;

// Compiles m with key band key through a temporary record; the state map when asked.
DirPtr compile(mul_l4 *m, uint32_t key, std::vector<int32_t> *bases = nullptr)
{
    // The record only borrows m: it is freed below while the caller goes on using m.
    fso *f = mul_l4_to_fsobject(m);
    // One entry per state of m, indexed by m's own numbering even when the compiler prunes the
    // source first. A dropped state reads back as a negative base.
    dl_tab *map = bases != nullptr ? init_dl_tab(m->nb_states) : nullptr;
    DirPtr a(fso_to_mul_dir_4_ext(f, key, map));
    if (map != nullptr) {
        // Copied out before the table is freed, because values belongs to it.
        bases->assign(map->values, map->values + m->nb_states);
        free_dl_tab(map);
    }
    free_fso_surface(&f);
    return a;
}

// Every transition of the state at base through the slots, in visiting order.
std::vector<Cell> transitions_at(fso *f, uint32_t base)
{
    // Collects cells with their full letter vector, so that a comparison checks both the letters
    // on the other bands and the visiting order.
    std::vector<Cell> out;
    fso_trans_iterator it(f);
    const uint32_t n = f->slots.spaceDim(f);
    // Sized to the number of bands, since labelsX writes one letter per band into it.
    std::vector<uint32_t> L(n);
    for (void *t = it.first(base); t != nullptr; t = it.next()) {
        f->slots.labelsX(f, L.data(), t);
        out.push_back({L, f->slots.arrStateX(f, t)});
    }
    return out;
}

// The compiled automaton holds exactly m: per state the same type and the same cells with
// arrivals renamed by the bases, visited in increasing key-letter order.
void expect_same_as_source(mul_l4 *m, mul_dir_4 *a, uint32_t key, const std::vector<int32_t> &bases)
{
    // A borrowed record over a, which the caller still owns after it is freed at the end.
    fso *f = mul_dir_4_to_fsobject(a);
    for (uint32_t s = 0; s < m->nb_states; s++) {
        SCOPED_TRACE("state " + std::to_string(s));
        // In the compiled automaton a state is named by its base, not by its source number, so the
        // slots below are asked about the base.
        const uint32_t base = static_cast<uint32_t>(bases[s]);
        EXPECT_EQ(f->slots.stateType(f, base), m->state[s]->type);
        std::vector<Cell> expected;
        for (const Cell &c : mul_l4_test::cells_of(m, s))
            expected.push_back({c.letters, static_cast<uint32_t>(bases[c.target])});
        // The compiled form meets cells by key letter, whereas the source keeps its own order. For
        // key band 1, the cells (1,9), (1,4), (2,6), (0,0) are expected as (0,0), (1,4), (2,6),
        // (1,9).
        std::stable_sort(expected.begin(), expected.end(),
                         [key](const Cell &x, const Cell &y) { return x.letters[key] < y.letters[key]; });
        EXPECT_EQ(transitions_at(f, base), expected);
    }
    free_fso_surface(&f);
}

MulL4Ptr one_band(std::vector<std::pair<uint32_t, Cell>> cells, uint32_t states, std::vector<uint32_t> finals)
{
    // Each pair is a source state followed by its cell. States listed in finals get type 5, and
    // the others keep what automaton() gave them.
    MulL4Ptr m = automaton(1, states, cells);
    for (uint32_t s : finals)
        m->state[s]->type = 5;
    return m;
}

// ---------------------------------------------------------------------------------------
// Compilation.

struct FillCase {
    std::vector<uint32_t> keys;   // letters of state 0's transitions to state 1
    // fill is the smallest letter missing from keys and mark the next missing one. largest covers
    // the keys and both of these: keys 0, 1, 3 give fill 2, mark 4 and largest 4, while keys 5, 7
    // give 0, 1 and 7.
    uint32_t fill, mark, largest;
};

// The cases cover a gap inside the keys, keys without a gap, keys that leave out 0, and no keys at
// all.
class MulDir4Fill : public ::testing::TestWithParam<FillCase> {};

// Builds state 0 with one transition to state 1 per key letter, compiles it on its only band and
// compares the chosen letters. The full comparison at the end shows that the two reserved letters
// do not turn up as transitions.
TEST_P(MulDir4Fill, FillLetterAndMarkerAreTheFirstUnusedKeyLetters)
{
    const FillCase &c = GetParam();
    std::vector<std::pair<uint32_t, Cell>> cells;
    for (uint32_t l : c.keys)
        cells.push_back({0, {{l}, 1}});
    MulL4Ptr m = one_band(cells, 2, {1});
    m->props->pruned = PROP_YES;   // compiled whole, also when state 1 cannot be reached
    m->props->accessible = PROP_YES;
    std::vector<int32_t> bases;
    DirPtr a = compile(m.get(), 0, &bases);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fill, c.fill);
    EXPECT_EQ(a->final_mark, c.mark);
    EXPECT_EQ(a->largest[0], c.largest);
    // Even the largest letter in these cases fits in one byte, the fill letter and marker
    // included.
    EXPECT_EQ(a->widths[0], 1u);
    EXPECT_EQ(bases[0], 0);   // the start state is placed first
    expect_same_as_source(m.get(), a.get(), 0, bases);
}

INSTANTIATE_TEST_SUITE_P(Keys, MulDir4Fill,
                         ::testing::Values(FillCase{{0, 1, 3}, 2, 4, 4}, FillCase{{0, 1, 2}, 3, 4, 4},
                                           FillCase{{5, 7}, 0, 1, 7}, FillCase{{0, 2}, 1, 3, 3},
                                           FillCase{{}, 0, 1, 1}));

// Each band gets the narrowest of 1, 2 or 4 bytes that holds its letters: 2 on band 0 takes one
// byte, 300 on band 1 two, 70000 on band 2 four. The targets are widened on their own, by a state
// type here.
TEST(MulDir4, WidthsFollowTheLargestLetters)
{
    MulL4Ptr m = automaton(3, 3, {{0, {{1, 300, 70000}, 1}}, {1, {{2, 5, 9}, 2}}});
    m->state[2]->type = 70000;   // a type above 16 bits widens the targets
    std::vector<int32_t> bases;
    DirPtr a = compile(m.get(), 0, &bases);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->widths[0], 1u);
    EXPECT_EQ(a->widths[1], 2u);
    EXPECT_EQ(a->widths[2], 4u);
    EXPECT_EQ(a->target_width, 4u);
    expect_same_as_source(m.get(), a.get(), 0, bases);
}

// The key-band slots of f over a, compiled from m with bases.
void expect_key_band_slots(fso *f, mul_dir_4 *a, mul_l4 *m, const std::vector<int32_t> &bases)
{
    // The checks are written for the caller's automaton: three states, transitions 0 to 1 on
    // letter 1 and 1 to 2 on letter 3, and a start state at base 0.
    EXPECT_EQ(f->slots.directAccess(f, 0), 1);
    EXPECT_EQ(f->slots.consecutiveStates(f), 0);
    EXPECT_EQ(f->slots.sizeTransX(f), 8u);
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < 3; s++) {
        const uint32_t base = static_cast<uint32_t>(bases[s]);
        EXPECT_EQ(f->slots.stateType(f, base), m->state[s]->type);
        // The fill letter and the marker lie inside the letter range but must never be reported as
        // transitions. The other three lie above the largest letter; 0xFFFFFFFF is the extreme
        // one, since adding it to a base in 32 bits wraps round to the cell just before that base.
        for (uint32_t l : {a->fill, a->final_mark, a->largest[0] + 1, 1000u, 0xFFFFFFFFu})
            EXPECT_EQ(f->slots.firstTransLetX(f, it.get(), base, l, 0), nullptr) << "state " << s << " letter " << l;
    }
    // Base 0 is the start state, whose one transition carries letter 1.
    void *t = f->slots.firstTransLetX(f, it.get(), 0, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(f->slots.labelX(f, t, 0), 1u);
    EXPECT_EQ(f->slots.arrStateX(f, t), static_cast<uint32_t>(bases[1]));
    // A state has at most one cell per key letter, so there is no second match to go on to.
    EXPECT_EQ(f->slots.nextTransLetX(f, t, 1, 0), nullptr);
    // A number that is not the base of a state answers with type 0, not with an error.
    EXPECT_EQ(state_type_mul_dir_4(a, 12345), 0);
    // Letter 1 leads from state 0 to state 1 and letter 3 on to state 2, so the walk ends on the
    // base of state 2.
    const uint32_t word[] = {1, 3};
    EXPECT_EQ(walk_mul_dir_4(a, 0, word, 2), static_cast<uint32_t>(bases[2]));
}

// With key letters 1 and 3 the first unused ones are 0 for the fill and 2 for the marker, so both
// fall among the real letters, where a lookup could most easily mistake them for transitions.
TEST(MulDir4, expect_key_band_slotsTheKeyBandFindOneCellAndNeverTheMarkers)
{
    // 0 -a-> 1 (final, 7), 1 -b-> 2 (final, 9); letters a=1, b=3.
    MulL4Ptr m = one_band({{0, {{1}, 1}}, {1, {{3}, 2}}}, 3, {});
    // Two different types, so that a state answering with the other one's type is noticed.
    m->state[1]->type = 7;
    m->state[2]->type = 9;
    std::vector<int32_t> bases;
    DirPtr a = compile(m.get(), 0, &bases);
    ASSERT_NE(a, nullptr);
    fso *f = mul_dir_4_to_fsobject(a.get());
    expect_key_band_slots(f, a.get(), m.get(), bases);
    free_fso_surface(&f);
}

TEST(MulDir4, AnotherKeyBandStillVisitsEachTransitionOnceInKeyOrder)
{
    // Band 0 repeats letters, band 1 (the key) tells the cells apart.
    MulL4Ptr m = automaton(2, 4,
                           {{0, {{1, 9}, 1}}, {0, {{1, 4}, 2}}, {0, {{2, 6}, 3}}, {0, {{0, 0}, 3}}, {2, {{7, 2}, 3}}});
    m->state[1]->type = 5;
    m->state[3]->type = 5;
    std::vector<int32_t> bases;
    // Keyed on band 1, state 0 has the distinct letters 9, 4, 6 and 0. Band 0 would be refused as
    // key, because letter 1 occurs twice there.
    DirPtr a = compile(m.get(), 1, &bases);
    ASSERT_NE(a, nullptr);
    expect_same_as_source(m.get(), a.get(), 1, bases);
    // On a band other than the key, the letter is looked for among the state's transitions.
    fso *f = mul_dir_4_to_fsobject(a.get());
    std::vector<uint32_t> keys;
    {
        // The inner scope ends the iterator before its record f is freed.
        fso_trans_iterator it(f);
        for (void *t = f->slots.firstTransLetX(f, it.get(), 0, 1, 0); t != nullptr;
             t = f->slots.nextTransLetX(f, t, 1, 0))
            keys.push_back(f->slots.labelX(f, t, 1));
    }
    // Letter 1 on band 0 matches (1,9) and (1,4). They come back as 4, then 9, because the search
    // still follows the order of the key band.
    EXPECT_EQ(keys, (std::vector<uint32_t>{4, 9}));
    free_fso_surface(&f);
}

TEST(MulDir4, RandomAutomataCompileToTheSameTransitions)
{
    // A fixed seed gives the same automata on every run. The order of the random() calls is part
    // of that: adding or moving one changes the cases that follow.
    std::mt19937 random(7);
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        // 1 to 60 states, 1 to 3 bands, and a key band that is one of those bands.
        const uint32_t states = 1 + random() % 60, bands = 1 + random() % 3, key = random() % bands;
        MulL4Ptr m = automaton(bands, states);
        for (uint32_t s = 0; s < states; s++) {
            // About a third of the states are final, with types 1 to 4.
            if (random() % 3 == 0)
                m->state[s]->type = 1 + static_cast<int32_t>(random() % 4);
            // Key letters already used by this state. A repeat is skipped, since the compiler
            // refuses two cells of one state with the same key letter.
            std::set<uint32_t> keys;
            for (uint32_t i = random() % 6; i > 0; i--) {
                std::vector<uint32_t> letters(bands);
                // Odd rounds keep letters below 40, which fit in one byte. Even rounds go up to
                // 399, so that two-byte bands occur as well.
                for (uint32_t &l : letters)
                    l = random() % (round % 2 ? 40 : 400);
                if (!keys.insert(letters[key]).second)
                    continue;
                add_tr_mul_l4_ordered(m.get(), s, letters.data(), random() % states);
            }
        }
        m->props->pruned = PROP_YES;   // compiled as it is, unreachable states included
        m->props->accessible = PROP_YES;
        std::vector<int32_t> bases;
        DirPtr a = compile(m.get(), key, &bases);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->nb_states, states);
        // A base is the only name a state has after compilation, so two states on one base could
        // not be told apart.
        EXPECT_EQ(std::set<int32_t>(bases.begin(), bases.end()).size(), states) << "two states share a base";
        expect_same_as_source(m.get(), a.get(), key, bases);
    }
}

TEST(MulDir4, AnUnprunedSourceIsCompiledFromItsUsefulPartAndTheMapFollowsIt)
{
    // State 1 leads nowhere useful; state 2 is the final one.
    MulL4Ptr m = one_band({{0, {{1}, 1}}, {0, {{2}, 2}}}, 3, {2});
    // The map keeps the three source numbers although only two states are compiled, which is why
    // bases[2] can still be read below.
    std::vector<int32_t> bases;
    DirPtr a = compile(m.get(), 0, &bases);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_states, 2u);
    EXPECT_EQ(bases[0], 0);
    EXPECT_LT(bases[1], 0);   // pruned away
    const uint32_t through2[] = {2}, through1[] = {1};
    EXPECT_EQ(walk_mul_dir_4(a.get(), 0, through2, 1), static_cast<uint32_t>(bases[2]));
    // The transition on letter 1 went away with state 1, so the walk has no arrival.
    EXPECT_EQ(walk_mul_dir_4(a.get(), 0, through1, 1), QV_NONE);
}

TEST(MulDir4, TwoCellsOfOneKeyLetterAreRefused)
{
    // Both cells carry letter 1 on band 0 but letters 2 and 3 on band 1, so the same source is
    // refused with key 0 and accepted with key 1.
    MulL4Ptr m = automaton(2, 2, {{0, {{1, 2}, 1}}, {0, {{1, 3}, 1}}});
    m->state[1]->type = 5;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(compile(m.get(), 0), nullptr);
    EXPECT_EQ(errors.last(), "The automaton is not deterministic on band 0 (state 0, letter 1)\n");
    EXPECT_NE(compile(m.get(), 1), nullptr);   // unique on band 1
    // The two bands are numbered 0 and 1, so 2 is the first key band out of range.
    EXPECT_EQ(compile(m.get(), 2), nullptr);
    EXPECT_EQ(errors.last(), "Key band 2 of an automaton of 2 bands\n");
}

TEST(MulDir4, ADeterministicOneBandSourceIsMarkedSubsequential)
{
    MulL4Ptr m = one_band({{0, {{1}, 1}}}, 2, {1});
    m->props->deterministic = PROP_YES;
    // Cleared first, so that the 1 found afterwards can only come from the compilation. It is
    // written to the source's props as well as to the result's.
    m->props->subsequential[0] = 0;
    DirPtr a = compile(m.get(), 0);
    EXPECT_EQ(m->props->subsequential[0], 1);
    EXPECT_EQ(a->props->subsequential[0], 1);
}

TEST(MulDir4, TheTraceNamesTheStates)
{
    MulL4Ptr m = one_band({{0, {{1}, 1}}}, 2, {1});
    // The trace switch outlives the call, so it is turned off again below; otherwise later
    // compilations would write to stderr too.
    set_trace_fso_to_mul_dir_4(1);
    testing::internal::CaptureStderr();
    DirPtr a = compile(m.get(), 0);
    const std::string trace = testing::internal::GetCapturedStderr();
    set_trace_fso_to_mul_dir_4(0);
    EXPECT_EQ(trace, "Compressing 2 states: 0...2.\n");
}

// ---------------------------------------------------------------------------------------
// Files.

// Two bands with a byte alphabet on band 0 and none on band 1.
MulL4Ptr two_band_sample()
{
    // Letter 300 makes band 1 two bytes wide while the byte letters keep band 0 at one, so the
    // file and image tests meet both widths.
    MulL4Ptr m = automaton(2, 4, {{0, {{'a', 300}, 1}}, {0, {{'b', 2}, 2}}, {1, {{'c', 5}, 3}}, {2, {{'c', 6}, 3}}});
    m->state[3]->type = 5;
    // A second type besides the 5 of state 3, on a state that also has a transition of its own.
    m->state[1]->type = 11;
    alph_o *bytes = get_alp_ascii_alph_o('0');
    // The automaton holds a counted use of its alphabet, so the use is added before the alphabet
    // is stored in the band.
    add_count_alph_o(bytes);
    m->alph[0] = bytes;
    return m;
}

void expect_same_tables(const mul_dir_4 *a, const mul_dir_4 *b)
{
    // The sizes are asserted because they bound the loop and the memcmp calls below: with unequal
    // ones the comparison could read past the shorter table. An assertion that fails here leaves
    // this helper only, not the test that called it.
    ASSERT_EQ(a->nb_bands, b->nb_bands);
    EXPECT_EQ(a->key_band, b->key_band);
    EXPECT_EQ(a->fill, b->fill);
    EXPECT_EQ(a->final_mark, b->final_mark);
    EXPECT_EQ(a->nb_states, b->nb_states);
    EXPECT_EQ(a->nb_trans, b->nb_trans);
    ASSERT_EQ(a->len, b->len);
    ASSERT_EQ(a->target_width, b->target_width);
    for (uint32_t band = 0; band < a->nb_bands; band++) {
        ASSERT_EQ(a->widths[band], b->widths[band]);
        EXPECT_EQ(a->largest[band], b->largest[band]);
        // A table is len cells of the band's width in bytes, so 100 cells of width 2 compare 200
        // bytes.
        EXPECT_EQ(memcmp(a->tables[band], b->tables[band], uint64_t{a->len} * a->widths[band]), 0);
        // Only the presence of an alphabet is compared here; its type is checked by the tests that
        // need it.
        EXPECT_EQ(a->alph[band] == nullptr, b->alph[band] == nullptr);
    }
    EXPECT_EQ(memcmp(a->targets, b->targets, uint64_t{a->len} * a->target_width), 0);
}

std::string body_of(mul_dir_4 *a)
{
    // Returns the bytes of the body alone, without the tag that the record's write slot puts in
    // front.
    return mul_l4_test::written([&](FILE *f) { EXPECT_EQ(write_mul_dir_4(f, a), 1); });
}

TEST(MulDir4File, ABodyReadsBackToTheSameTables)
{
    MulL4Ptr m = two_band_sample();
    DirPtr a = compile(m.get(), 0);
    const std::string body = body_of(a.get());
    DirPtr back(mul_l4_test::read_from(body, read_mul_dir_4));
    ASSERT_NE(back, nullptr);
    expect_same_tables(a.get(), back.get());
    ASSERT_NE(back->alph[0], nullptr);
    EXPECT_EQ(back->alph[0]->type, ALPH_CHAR);
    // Writing the automaton that was read gives the same bytes again, which also covers fields
    // that the table comparison leaves out.
    EXPECT_EQ(body_of(back.get()), body);
}

TEST(MulDir4File, TheRecordStreamsThroughItsSlots)
{
    MulL4Ptr m = two_band_sample();
    // release() hands the automaton to the record, so rmO at the end frees the two together.
    fso *f = mul_dir_4_to_fsobject(compile(m.get(), 0).release());
    const std::string bytes = mul_l4_test::written([&](FILE *out) { EXPECT_EQ(f->slots.write(f, out), 1); });
    fso *back = init_fso_mul_dir_4();
    FILE *in = qv_test::stream_of(bytes.substr(4));   // the tag is read by the dispatcher
    ASSERT_EQ(back->slots.read(back, in), 1);
    p_fclose(in);
    EXPECT_EQ(back->nb_states, f->nb_states);
    EXPECT_EQ(back->nb_transitions, f->nb_transitions);
    expect_same_tables(static_cast<mul_dir_4 *>(f->surface), static_cast<mul_dir_4 *>(back->surface));
    back->slots.rmO(back, 0);
    f->slots.rmO(f, 0);
}

TEST(MulDir4File, DamagedBodiesAreRefusedWithTheirError)
{
    MulL4Ptr m = two_band_sample();
    DirPtr a = compile(m.get(), 0);
    const std::string body = body_of(a.get());
    qv_test::ErrorRecorder errors;
    // Overwrites four bytes in a fresh copy of the body, so one damage never carries over into the
    // next check.
    auto with_word = [&body](size_t at, uint32_t value) {
        std::string copy = body;
        memcpy(copy.data() + at, &value, 4);
        return copy;
    };
    // The header words used here are the version at byte 4, the number of bands at byte 8 and the
    // key band at byte 12.
    EXPECT_EQ(mul_l4_test::read_from(with_word(4, 2), read_mul_dir_4), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (2)\n");
    EXPECT_EQ(mul_l4_test::read_from(with_word(8, 0), read_mul_dir_4), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt MUL_DIR_4 automaton: 0 bands");
    EXPECT_EQ(mul_l4_test::read_from(with_word(12, 2), read_mul_dir_4), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt MUL_DIR_4 automaton: key band 2 of 2 bands");
    // Widths follow the five counts after the props, which end 4 × 2 + 20 + 8 bytes before
    // the tables; found from the end instead: tables, target width, targets.
    const uint64_t tail = uint64_t{a->len} * (a->widths[0] + a->widths[1]) + 4 + uint64_t{a->len} * a->target_width;
    // The tail spans the two letter tables, the four-byte target width and the targets. The eight
    // bytes before it are the two band widths, band 0 first.
    const size_t widths_at = body.size() - tail - 8;
    EXPECT_EQ(mul_l4_test::read_from(with_word(widths_at, 3), read_mul_dir_4), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt MUL_DIR_4 automaton: band 0 of width 3");
    // Every cut is refused without a crash.
    for (size_t cut = 0; cut < body.size(); cut += 3)
        EXPECT_EQ(mul_l4_test::read_from(body.substr(0, cut), read_mul_dir_4), nullptr) << cut;
}

// Walkers size their tables by the arrivals they meet: each arrival, and the state count,
// must stay below the cells, in a body, in the record's slot header and in an image.
TEST(MulDir4File, ArrivalsAndStateCountsBeyondTheCellsAreRefused)
{
    MulL4Ptr m = two_band_sample();
    DirPtr a = compile(m.get(), 0);
    // The offsets and values below assume two-byte arrivals: cell number cell starts 2 * cell
    // bytes into the targets.
    ASSERT_EQ(a->target_width, 2u);
    const std::string body = body_of(a.get());
    // The cell of the transition on 'a' out of the start state, so the damage lands on a real
    // arrival and not on an unused cell.
    const uint32_t cell = cell_mul_dir_4(a.get(), 0, 'a');
    ASSERT_NE(cell, MUL_DIR_4_NO_CELL);
    const size_t targets_at = body.size() - uint64_t{a->len} * a->target_width;
    // Counted back from the targets: the four-byte target width, the letter tables, two widths of
    // four bytes, then five counts of four bytes, the first of which is the number of states.
    const size_t nb_states_at = targets_at - 4 - uint64_t{a->len} * (a->widths[0] + a->widths[1]) - 8 - 20;
    struct Damage {
        const char *what;
        size_t at;
        std::string value;
    };
    // Cells run from 0 to len - 1, so an arrival of len is the smallest wrong one. It is written
    // low byte first: a len of 300 would give the bytes 0x2C, 0x01.
    const Damage damages[] = {
        {"arrival at the cell count", targets_at + 2 * cell, std::string{static_cast<char>(a->len & 0xFF),
                                                                          static_cast<char>(a->len >> 8)}},
        {"arrival far away", targets_at + 2 * cell, std::string("\xFF\xFF", 2)},
        {"more states than cells", nb_states_at, qv_test::le32(static_cast<int32_t>(a->len + 1))},
    };
    qv_test::ErrorRecorder errors;
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        std::string bad = body;
        // The new bytes replace as many old ones, so the body keeps its length and only the value
        // is wrong.
        bad.replace(d.at, d.value.size(), d.value);
        EXPECT_EQ(mul_l4_test::read_from(bad, read_mul_dir_4), nullptr);
        // rfind with position 0 tests for a prefix; the rest of the message depends on the damage.
        EXPECT_EQ(errors.last().rfind("Corrupt MUL_DIR_4 automaton: ", 0), 0u) << errors.last();
    }
    // The slot header's state count: the body itself is sound.
    fso *f = mul_dir_4_to_fsobject(a.release());
    // Without the four-byte tag, the record's stream starts with its own state count, which is the
    // word replaced below.
    std::string slot = mul_l4_test::written([&](FILE *out) { EXPECT_EQ(f->slots.write(f, out), 1); }).substr(4);
    const std::string many = qv_test::le32(static_cast<int32_t>(static_cast<mul_dir_4 *>(f->surface)->len + 1));
    slot.replace(0, 4, many);
    fso *back = init_fso_mul_dir_4();
    FILE *in = qv_test::stream_of(slot);
    EXPECT_EQ(back->slots.read(back, in), 0);
    p_fclose(in);
    EXPECT_EQ(errors.last().rfind("Corrupt MUL_DIR_4 automaton: ", 0), 0u) << errors.last();
    back->slots.freeSurface(back);
    // An image whose arrival leaves the cells.
    auto *sound = static_cast<mul_dir_4 *>(f->surface);
    const uint64_t size = mem_mul_dir_4(sound);
    // Words of eight bytes keep the image aligned, and the extra one covers a size that is not a
    // multiple of eight.
    std::vector<uint64_t> image(size / 8 + 1, 0);
    ASSERT_EQ(serialize_mul_dir_4(image.data(), sound), size);
    // Both addresses are the same, as the image is read where it was built.
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), size);
    mul_dir_4 *mapped = offset_pointers_mul_dir_4(image.data(), &extent);
    ASSERT_NE(mapped, nullptr);
    // This pointer leads into the image, not into memory of the mapped automaton, so it stays
    // valid after the removal on the next line.
    auto *targets = static_cast<uint16_t *>(mapped->targets);
    rm_mul_dir_4(mapped, 0);
    // 0xFFFF is an arrival beyond the cells. The image was accepted a moment ago, so the refusal
    // that follows is due to this one value.
    targets[cell] = 0xFFFF;
    EXPECT_EQ(offset_pointers_mul_dir_4(image.data(), &extent), nullptr);
    f->slots.rmO(f, 0);
}

TEST(MulDir4File, WithoutATargetTableArrivalsAreNone)
{
    MulL4Ptr m = two_band_sample();
    alph_o *bytes = m->alph[0];
    m->alph[0] = nullptr;   // its use comes back at the end
    DirPtr a = compile(m.get(), 0);
    std::string body = body_of(a.get());
    const uint64_t targets = uint64_t{a->len} * a->target_width;
    // The targets are the last part of the body. Once they are cut off, the last four bytes are
    // the target width, which is set to 0 to say that no table follows.
    body.resize(body.size() - targets);
    const uint32_t none = 0;
    memcpy(body.data() + body.size() - 4, &none, 4);
    DirPtr back(mul_l4_test::read_from(body, read_mul_dir_4));
    ASSERT_NE(back, nullptr);
    fso *f = mul_dir_4_to_fsobject(back.get());
    {
        // Labels come from the letter tables, so the first transition is still found and only its
        // arrival is unknown. The iterator ends with this scope, before the record is freed.
        fso_trans_iterator it(f);
        void *t = it.first(0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(f->slots.arrStateX(f, t), QV_NONE);
    }
    free_fso_surface(&f);
    rm_alph_o(bytes, 0);
}

TEST(MulDir4File, TheWriterReportsEveryFailedWrite)
{
    MulL4Ptr m = two_band_sample();
    DirPtr a = compile(m.get(), 0);
    // The lambda reports success only for a return of exactly 1, so a write that fails part of the
    // way must show in the writer's result.
    qv_test::run_write_failure_loop([&](FILE *f) {
        const bool ok = write_mul_dir_4(f, a.get()) == 1;
        release_file_file_cookies(f);
        return ok;
    });
}

// ---------------------------------------------------------------------------------------
// Memory images.

std::vector<uint64_t> fso_image_of(fso *f)
{
    // The announced size is what the buffer is built from, so serializeFSO must write exactly that
    // many bytes; more than the buffer holds would overrun it.
    const uint64_t size = f->slots.memFSO(f);
    EXPECT_GT(size, 0u);
    std::vector<uint64_t> image(size / 8 + 1, 0);
    EXPECT_EQ(f->slots.serializeFSO(f, image.data()), size);
    return image;
}

TEST(MulDir4Image, AnImageCopiedElsewhereRelocatesAndAnswers)
{
    MulL4Ptr m = two_band_sample();
    fso *f = mul_dir_4_to_fsobject(compile(m.get(), 0).release());
    std::vector<uint64_t> built = fso_image_of(f);
    std::vector<uint64_t> moved = built;
    // Fills the first place with ones after the copy is taken, so a pointer that was not relocated
    // reads garbage and fails the comparisons.
    std::fill(built.begin(), built.end(), ~uint64_t{0});   // nothing may still point at the first place
    plmr *pool = init_plmr(4096);
    // Relocates the same copy twice, once with records on the heap and once with records in the
    // pool. This works because relocation leaves the image bytes as they were. The cast gives both
    // list elements the same type.
    for (plmr *region : {static_cast<plmr *>(nullptr), pool}) {
        SCOPED_TRACE(region != nullptr ? "pooled" : "heap");
        // The extent takes the address the image was built at, then the address it is read at,
        // then its size in bytes.
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), moved.size() * 8);
        fso *back = offset_pointers_fsobject_with_plmr(moved.data(), &extent, region);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, static_cast<uint32_t>(MUL_DIR_4_TYPE));
        auto *a = static_cast<mul_dir_4 *>(back->surface);
        // The mark of an automaton whose tables lie in an image, here on the heap and in the pool
        // alike.
        EXPECT_EQ(a->owner, -1);
        expect_same_tables(static_cast<mul_dir_4 *>(f->surface), a);
        EXPECT_EQ(a->alph[0]->type, ALPH_CHAR);
        EXPECT_EQ(a->alph[1], nullptr);
        EXPECT_EQ(transitions_at(back, 0), transitions_at(f, 0));
        // The tables are read in the image itself.
        const char *begin = reinterpret_cast<const char *>(moved.data());
        EXPECT_GE(static_cast<const char *>(a->tables[0]), begin);
        EXPECT_LT(static_cast<const char *>(a->targets), begin + moved.size() * 8);
        if (region == nullptr)
            back->slots.rmO(back, 0);   // frees what relocation made, never the image's tables
        else
            rm_mul_dir_4(a, 0);   // the alphabet shells; the records stay with the region
    }
    // Only after the last use of the pooled records, which go away with the region.
    free_plmr(pool);
    f->slots.rmO(f, 0);
}

TEST(MulDir4Image, ReleasingARecordOverAnImageLeavesTheImageWhole)
{
    MulL4Ptr m = two_band_sample();
    DirPtr a = compile(m.get(), 0);
    const uint64_t size = mem_mul_dir_4(a.get());
    // The image in one heap block: freeing any table inside it would be a bad free.
    auto *image = static_cast<uint64_t *>(qv_alloc0(size));
    ASSERT_EQ(serialize_mul_dir_4(image, a.get()), size);
    // Whole words only, so the comparison at the end covers the entire image when its size is a
    // multiple of eight.
    const std::vector<uint64_t> before(image, image + size / 8);
    const image_extent extent = qv_test::extent_between(image, image, size);
    // The second round relocates what the first one released, so damage done by the release shows
    // as a refusal or a wrong walk.
    for (int i = 0; i < 2; i++) {
        mul_dir_4 *back = offset_pointers_mul_dir_4(image, &extent);
        ASSERT_NE(back, nullptr);
        // The temporary vector lives until the end of the whole expression, so its data pointer is
        // good for the call.
        EXPECT_EQ(walk_mul_dir_4(back, 0, std::vector<uint32_t>{'a', 'c'}.data(), 2),
                  walk_mul_dir_4(a.get(), 0, std::vector<uint32_t>{'a', 'c'}.data(), 2));
        rm_mul_dir_4(back, 0);
    }
    EXPECT_EQ(std::vector<uint64_t>(image, image + size / 8), before);
    qv_free(image);
}

TEST(MulDir4Image, AnAlphabetWithoutAnImageIsRefused)
{
    MulL4Ptr m = two_band_sample();
    alph_o *floats = new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
    add_count_alph_o(floats);
    // Band 1 had no alphabet before. The automaton still compiles with this one, and it is the
    // size query that refuses, with 0 and a reported error.
    m->alph[1] = floats;
    DirPtr a = compile(m.get(), 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mem_mul_dir_4(a.get()), 0u);
    EXPECT_GT(errors.count(), 0u);
}

// A file image of an automaton without alphabets (alphabet images are built in memory only).
std::string file_image()
{
    // The same shape as the two-band sample but with small numbers for letters: 1 then 3 leads
    // from state 0 through 1 to the final state 3.
    MulL4Ptr m = automaton(2, 4, {{0, {{1, 300}, 1}}, {0, {{2, 2}, 2}}, {1, {{3, 5}, 3}}, {2, {{3, 6}, 3}}});
    m->state[3]->type = 5;
    DirPtr a = compile(m.get(), 0);
    return qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(serialize_to_file_mul_dir_4(f, a.get()), mem_mul_dir_4(a.get())); });
}

TEST(MulDir4Image, AFileImageRelocatesFromItsOffsets)
{
    const std::string bytes = file_image();
    // The copy below fits only when the image size is a multiple of eight, since the division
    // drops a remainder.
    std::vector<uint64_t> words(bytes.size() / 8);
    memcpy(words.data(), bytes.data(), bytes.size());
    // A file image is written as if it started at address 0, so its pointers are plain offsets and
    // the first address is null.
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), bytes.size());
    DirPtr back(offset_pointers_mul_dir_4(words.data(), &extent));
    ASSERT_NE(back, nullptr);
    const uint32_t word[] = {1, 3};
    EXPECT_EQ(state_type_mul_dir_4(back.get(), walk_mul_dir_4(back.get(), 0, word, 2)), 5);
}

TEST(MulDir4Image, DamagedImagesAreRefusedOrSafe)
{
    // Tells the shared checker how to make an image, relocate it, exercise what was accepted and
    // remove it. A damaged image may be refused, but one that is accepted must survive the
    // exercise.
    static const qv_test::damaged_image_kind kind = {
        "mul_dir_4",
        file_image,
        [](const void *image, const image_extent *extent) -> void * {
            return offset_pointers_mul_dir_4(image, extent);
        },
        [](const void *object) {
            // The checker passes a const object while the record and its slots take a mutable one.
            auto *a = const_cast<mul_dir_4 *>(static_cast<const mul_dir_4 *>(object));
            fso *f = mul_dir_4_to_fsobject(a);
            // Bases 0 to 15 are tried whether or not a state lies there. The results are dropped:
            // what counts is that lookups over damaged tables stay within the cells.
            for (uint32_t base = 0; base < 16; base++) {
                state_type_mul_dir_4(a, base);
                transitions_at(f, base);
                fso_trans_iterator it(f);
                for (uint32_t l = 0; l < 8; l++)
                    f->slots.firstTransLetX(f, it.get(), base, l, 0);
                // Letter 3 is looked up on both bands, since band 1 is not the key and takes the
                // search through the state's transitions instead of the direct access.
                for (uint32_t b = 0; b < 2; b++)
                    f->slots.firstTransLetX(f, it.get(), base, 3, b);
            }
            free_fso_surface(&f);
        },
        [](void *object) { rm_mul_dir_4(static_cast<mul_dir_4 *>(object), 0); },
    };
    qv_test::check_damaged_images(kind);
}

// ---------------------------------------------------------------------------------------
// The large word list: compiled, written and read, mapped at another address, every word
// found and its near misses not.

TEST(MulDir4Words, TheLargeWordListCompilesStoresMapsAndAnswers)
{
    const std::vector<std::string> words = qv_test::debian_words("american-english-huge");
    // Stops the test when the list is missing or cut short, as the checks below would pass on an
    // empty one.
    ASSERT_GT(words.size(), 300000u);
    MulL4Ptr m(init_mul_l4(1u << 20, 1));
    alph_o *bytes = get_alp_ascii_alph_o('0');
    add_count_alph_o(bytes);
    m->alph[0] = bytes;
    // The start state, number 0, has to exist before paths are added from it.
    ASSERT_NE(add_state_mul_l4(m.get()), 0u);
    std::vector<uint32_t> path;
    for (const std::string &w : words) {
        // Read as unsigned char so that bytes above 127 become letters 128 to 255. Through a
        // signed char, 0xC3 would turn into the letter 0xFFFFFFC3.
        path.assign(reinterpret_cast<const unsigned char *>(w.data()),
                    reinterpret_cast<const unsigned char *>(w.data()) + w.size());
        path.push_back(MUL_L4_PATH_END);
        // The path runs up to MUL_L4_PATH_END and its last state gets type 5, the value the
        // lookups expect for a known word.
        ASSERT_EQ(add_path_tree_mul_l4(m.get(), 0, path.data(), 5), 1);
    }
    m->props->pruned = PROP_YES;   // a tree of words: every state useful
    m->props->accessible = PROP_YES;
    DirPtr a = compile(m.get(), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_states, m->nb_states);
    // The source goes first, so the lookups show that the compiled automaton does not depend on
    // it.
    m.reset();

    DirPtr read(mul_l4_test::read_from(body_of(a.get()), read_mul_dir_4));
    ASSERT_NE(read, nullptr);
    // Built at one address, read at another.
    fso *f = mul_dir_4_to_fsobject(a.get());
    std::vector<uint64_t> image = fso_image_of(f);
    free_fso_surface(&f);
    std::vector<uint64_t> elsewhere(image);
    const image_extent extent = qv_test::extent_between(image.data(), elsewhere.data(), elsewhere.size() * 8);
    // Overwrites the first place, so a pointer still aimed at it cannot answer correctly by
    // chance.
    image.assign(image.size(), ~uint64_t{0});
    fso *mapped = offset_pointers_fsobject(elsewhere.data(), &extent);
    ASSERT_NE(mapped, nullptr);
    // The compiled automaton, the one read from its file body and the one mapped from the moved
    // image must give the same answers.
    const mul_dir_4 *all[] = {a.get(), read.get(), static_cast<const mul_dir_4 *>(mapped->surface)};

    const std::set<std::string> known(words.begin(), words.end());
    for (const std::string &w : words) {
        const std::string longer = w + "q";
        // A word with a "q" added may itself be in the list, so it counts as a miss only when it
        // is not.
        const bool miss = known.count(longer) == 0;
        for (const mul_dir_4 *x : all) {
            ASSERT_EQ(isin_bytes_mul_dir_4(x, w.c_str()), 5u) << w;
            if (miss) {
                // The path of a longer string may leave the tree or stop at a state that ends no
                // word; either way the answer must not be 5.
                EXPECT_NE(isin_bytes_mul_dir_4(x, longer.c_str()), 5u) << longer;
            }
        }
    }
    mapped->slots.rmO(mapped, 0);
}

}  // namespace

namespace {

// Over a dictionary alphabet the fill letter and the marker are the first numbers past its
// strings, whatever the key letters in use.
TEST(MulDir4, ADictionaryKeyBandTakesTheNumbersPastItsStrings)
{
    alph_o *bytes = get_alp_ascii_alph_o('0');
    // An alphabet may lack the getStar slot, so it is tested before the call.
    alph_o *strings = bytes->slots.getStar != nullptr ? bytes->slots.getStar(bytes) : nullptr;
    if (strings == nullptr || strings->type != ALPH_DICTIONARY) {
        rm_alph_o(strings, 0);
        // Released before the skip, because GTEST_SKIP returns from the test at once.
        rm_alph_o(bytes, 0);
        GTEST_SKIP() << "no dictionary alphabet of strings here";
    }
    for (const char *text : {"x", "y", "z", "w"})
        inAddString_alph_o(strings, text);
    // Counted after the four strings went in, since the expected letters start at this number.
    const uint32_t count = nbStrings_alph_o(strings);
    MulL4Ptr m = one_band({{0, {{1}, 1}}, {1, {{2}, 2}}}, 3, {2});
    add_count_alph_o(strings);
    m->alph[0] = strings;
    DirPtr a = compile(m.get(), 0);
    ASSERT_NE(a, nullptr);
    // By the letters in use alone, 1 and 2, the choice would be fill 0 and marker 3. Here 0 is
    // passed over, as it is a number of the dictionary even though no transition uses it.
    EXPECT_EQ(a->fill, count);
    EXPECT_EQ(a->final_mark, count + 1);
    EXPECT_EQ(a->largest[0], count + 1);
    const uint32_t word[] = {1, 2};
    EXPECT_EQ(state_type_mul_dir_4(a.get(), walk_mul_dir_4(a.get(), 0, word, 2)), 5);
    // Only bytes is released here: the use of strings was handed to m when it was stored in the
    // band.
    rm_alph_o(bytes, 0);
}

TEST(MulDir4Image, TheImageWriterReportsEveryFailedWrite)
{
    MulL4Ptr m = automaton(2, 3, {{0, {{1, 300}, 1}}, {1, {{2, 2}, 2}}});
    m->state[2]->type = 5;
    DirPtr a = compile(m.get(), 0);
    // Success means that the writer returned the full image size, so a short count is a reported
    // failure. The bytes the loop hands back must have that size too.
    const std::string whole = qv_test::run_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_mul_dir_4(f, a.get()) == mem_mul_dir_4(a.get()); });
    EXPECT_EQ(whole.size(), mem_mul_dir_4(a.get()));
}

}  // namespace
