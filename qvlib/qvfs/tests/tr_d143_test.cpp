// The direct-access transducer: word numbers against the TR_L143 it was compiled from,
// marker letters that are also letters in use, target widths, the fso slots, the file
// form, the memory image (moved, mapped from a file, damaged) and the large Debian word
// list numbered, written, read and mapped elsewhere.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/tests/tr_compiled_test_support.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using trc_test::State;

// A unique_ptr does not call its deleter on a null pointer, so a refused compilation can be
// wrapped in a D143Ptr as it comes and compared with nullptr.
struct D143Deleter {
    void operator()(tr_d143 *tr) const { rm_tr_d143(tr, 0); }
};
using D143Ptr = std::unique_ptr<tr_d143, D143Deleter>;

// The source lives in a local L143Ptr and is freed on return, so the compiled form must hold
// tables of its own. The source is marked pruned without a check: a caller that needs dead or
// unreached states removed has to build its transducer with that mark off. When bases is given,
// entry s receives the base of state s.
D143Ptr compile(const std::vector<State> &states, int wide = 0, dl_tab *bases = nullptr)
{
    trc_test::L143Ptr tr = trc_test::transducer(states);
    return D143Ptr(tr_l143_to_tr_d143(tr.get(), bases, wide));
}

// Every probe answers as the TR_L143 walk: the sum and, on a terminal end, the type.
void expect_same_numbers(const tr_l143 *source, const tr_d143 *d, const std::vector<std::string> &probes)
{
    // The ASSERT below leaves this helper at the first wrong number, not the test that called it,
    // so the caller goes on with its next check.
    for (const std::string &w : probes) {
        SCOPED_TRACE(testing::PrintToString(w));
        uint32_t want_type = 0;
        const uint32_t want = trc_test::walk(source, w, &want_type);
        // A mark that no source state here has as its type, so an untouched type can be told from
        // one that was written.
        uint32_t type = 12345;
        ASSERT_EQ(app_trans_tr_d143(&type, w.c_str(), d), want);
        // Walk sets its type only when it reaches the end of the word, so after a missing cell
        // there is no type to compare. After a complete walk to a state of type 0, the compiled
        // lookup must leave 12345 in place.
        if (want != QV_NONE) {
            EXPECT_EQ(type, want_type != 0 ? want_type : 12345u);
        }
    }
}

// The start state is not terminal, so its count begins at 0: the cell on 'a' carries 0, and the
// cell on 'b' carries 2 for the two words "a" and "ab" before it. The state after 'a' is terminal
// and counts itself, so its cell on 'b' carries 1. Hence "ab" gives 0 + 1 = 1 and "b" gives 2.
TEST(TrD143Lookup, TheWordsOfASmallDictionaryGetTheirRanks)
{
    trc_test::L13Ptr dict = trc_test::dictionary({"a", "ab", "b"}, {5, 6, 7});
    trc_test::L143Ptr numbers = trc_test::numbering(dict.get());
    D143Ptr d(tr_l143_to_tr_d143(numbers.get(), nullptr, 0));
    ASSERT_NE(d, nullptr);
    struct Case {
        const char *word;
        uint32_t number;
        uint32_t type;   // 99: left unchanged
    };
    // The empty word ends on the start state: it has a number, 0, but no type, so 99 stays. "ba"
    // and "abc" run out of cells and give QV_NONE, again with 99 kept.
    for (const Case &c : {Case{"a", 0, 5}, Case{"ab", 1, 6}, Case{"b", 2, 7}, Case{"ba", QV_NONE, 99},
                          Case{"", 0, 99}, Case{"abc", QV_NONE, 99}}) {
        SCOPED_TRACE(c.word);
        uint32_t type = 99;
        EXPECT_EQ(app_trans_tr_d143(&type, c.word, d.get()), c.number);
        EXPECT_EQ(type, c.type);
    }
    EXPECT_EQ(app_trans_tr_d143(nullptr, "ab", d.get()), 1u);
    // The automaton numbered directly gives the same table.
    fso *f = at_l13_to_fsobject(dict.get());
    // This path takes the automaton itself and needs no numbering transducer beforehand. The
    // length is asserted before the memcmp calls, since both read as many slots as d has from each
    // table.
    D143Ptr direct(order_fso_tr_d143(f, nullptr, 0));
    free_fso_surface(&f);
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(direct->len, d->len);
    EXPECT_EQ(memcmp(direct->check, d->check, d->len), 0);
    EXPECT_EQ(memcmp(direct->output, d->output, 4 * d->len), 0);
    EXPECT_EQ(direct->props->output_space, 1);
    EXPECT_EQ(direct->props->functional, 1);
    EXPECT_EQ(direct->props->subsequential[0], 1);
}

TEST(TrD143Lookup, AWordEndingOnANonTerminalStateGivesItsSumAndLeavesTheType)
{
    // On "a" the sum 4 comes back although state 1 has type 0, and type keeps its 1. On "ab" the
    // sum is 4 + 3 = 7 and state 2 supplies the 9. A caller that must know whether a word is
    // accepted therefore has to look at the type, not just at the number.
    D143Ptr d = compile({{0, {{'a', 4, 1}}}, {0, {{'b', 3, 2}}}, {9, {}}});
    uint32_t type = 1;
    EXPECT_EQ(app_trans_tr_d143(&type, "a", d.get()), 4u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(app_trans_tr_d143(&type, "ab", d.get()), 7u);
    EXPECT_EQ(type, 9u);
}

TEST(TrD143Lookup, AnAutomatonWithACycleIsNotNumbered)
{
    trc_test::L13Ptr loop = trc_test::dictionary({"ab"});
    // The path "ab" uses states 0, 1 and 2, and this cell leads from the last back to the first.
    // The words ab, abcab, abcabcab and so on have no finite count, so there is no number to give
    // to the transitions. The refusal must raise exactly one error.
    add_tr_atl13_ordered(loop.get(), 2, 'c', 0);
    fso *f = at_l13_to_fsobject(loop.get());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(order_fso_tr_d143(f, nullptr, 0), nullptr);
    EXPECT_EQ(errors.count(), 1u);
    free_fso_surface(&f);
}

TEST(TrD143Lookup, AnEmptyRecordNumbersNothing)
{
    // A new record has no table, so even the empty word gives QV_NONE here, whereas in a compiled
    // transducer the empty word gives 0.
    D143Ptr d(init_tr_d143());
    EXPECT_EQ(app_trans_tr_d143(nullptr, "", d.get()), QV_NONE);
    EXPECT_EQ(state_type_tr_d143(d.get(), 0), 0u);
}

TEST(TrD143Packing, StatesTakeTheFirstFreeBasesAndTheBaseTableHoldsThem)
{
    dl_tab *bases = init_dl_tab(1);
    D143Ptr d = compile({{0, {{0, 1, 1}, {1, 2, 2}}}, {5, {{0, 0, 2}}}, {5, {}}}, 0, bases);
    ASSERT_NE(d, nullptr);
    // Letters 0 and 1 are used: 2 is free, 3 final. State 0 takes base 0 (slots 0, 1);
    // state 1 needs slots for 0 and 3: base 2; state 2 needs 3: base 1 is free (slot 4).
    EXPECT_EQ(d->free_letter, 2);
    // A terminal state keeps its type in the slot of the final letter, at base + 3. That is why
    // states 1 and 2 need that slot while state 0, of type 0, does not.
    EXPECT_EQ(d->final_letter, 3);
    EXPECT_EQ(d->marks, 0);
    EXPECT_EQ(get_at_dl_tab(bases, 0), 0);
    EXPECT_EQ(get_at_dl_tab(bases, 1), 2);
    // Slot 3 is free, so base 0 would have room for state 2, but state 0 holds that base. A state
    // is known by its base alone: with both on base 0, the mark in slot 3 would make state 0
    // terminal too. Two states therefore never share a base, even when their slots would not
    // collide.
    EXPECT_EQ(get_at_dl_tab(bases, 2), 1);
    // The length is the highest base plus a full row of 256. From base 2 the highest byte reaches
    // slot 2 + 255 = 257, the last one, so a lookup from a state's base stays inside the table
    // whatever the byte.
    EXPECT_EQ(d->len, 2u + 256u);
    free_dl_tab(bases);
}

// The first-fit window: once a base passes the window's end, the search starts 300 higher.
TEST(TrD143Packing, TheSearchWindowMovesUpOnceABasePassesItsEnd)
{
    // A chain of states each on letter 'a': bases 0, 1, 2, ... each one slot apart.
    std::vector<State> chain;
    // Each of these states needs the single slot base + 97, so the lowest free base for state s is
    // s itself.
    for (uint32_t s = 0; s < 2100; s++)
        chain.push_back({0, {{'a', 1, s + 1}}});
    chain.push_back({5, {}});
    dl_tab *bases = init_dl_tab(1);
    D143Ptr d = compile(chain, 0, bases);
    ASSERT_NE(d, nullptr);
    // A window that moved up past a base still free would give some state a base higher than its
    // number, and this would show it.
    for (uint32_t s = 0; s < 2100; s++)
        ASSERT_EQ(get_at_dl_tab(bases, s), static_cast<int32_t>(s)) << s;
    uint32_t type = 0;
    // Each of the 2100 transitions carries 1, so the sum also proves that the targets lead through
    // the whole chain.
    EXPECT_EQ(app_trans_tr_d143(&type, std::string(2100, 'a').c_str(), d.get()), 2100u);
    EXPECT_EQ(type, 5u);
    free_dl_tab(bases);
}

TEST(TrD143Packing, TargetsTake32BitsWhenAskedForLongTablesOrWideTypes)
{
    struct Case {
        std::vector<State> states;
        int wide;
        bool wide_targets;
    };
    std::vector<State> long_table;   // states that each need a row of their own
    // The 250 transitions of each state take 300 x 250 = 75000 slots, and the 300 final marks take
    // 300 more. Slots are not shared, so bases pass 65535 and no longer fit in 16 bits. The
    // targets form a ring, which makes each state reachable from state 0.
    for (uint32_t s = 0; s < 300; s++) {   // each spans most of a row: 300 rows
        long_table.push_back({5, {}});
        for (uint32_t l = 0; l < 250; l++)
            long_table.back().cells.emplace_back(static_cast<uint8_t>(l), l, (s + 1) % 300);
    }
    const Case cases[] = {
        {{{0, {{'a', 1, 1}}}, {5, {}}}, 0, false},
        {{{0, {{'a', 1, 1}}}, {5, {}}}, 1, true},
        {{{0, {{'a', 1, 1}}}, {70000, {}}}, 0, true},   // a type word that 16 bits would cut
        {long_table, 0, true},
    };
    for (const Case &c : cases) {
        D143Ptr d = compile(c.states, c.wide);
        ASSERT_NE(d, nullptr);
        // Exactly one of the two target arrays exists, so the pointer that is not null also tells
        // the width.
        EXPECT_EQ(d->targets32 != nullptr, c.wide_targets);
        EXPECT_EQ(d->targets16 != nullptr, !c.wide_targets);
    }
    D143Ptr typed = compile({{0, {{'a', 1, 1}}}, {70000, {}}});
    uint32_t type = 0;
    EXPECT_EQ(app_trans_tr_d143(&type, "a", typed.get()), 1u);
    // The type is stored as a target word. Cut to 16 bits, 70000 would come back as 70000 - 65536
    // = 4464.
    EXPECT_EQ(type, 70000u);
}

// A state has one slot for a letter, base + letter, so a second transition on 'a' (97) has nowhere
// to go. The whole compilation is refused and the message names the letter and the state.
TEST(TrD143Packing, TwoTransitionsOnOneLetterAreRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(compile({{0, {{'a', 1, 1}, {'a', 2, 1}}}, {5, {}}}), nullptr);
    EXPECT_EQ(errors.last(), "The transducer has two transitions on letter 97 at state 0\n");
}

TEST(TrD143Packing, AnUnprunedTransducerIsCompiledFromItsUsefulPart)
{
    // State 2 leads nowhere; state 3 is not reached.
    trc_test::L143Ptr tr =
        trc_test::transducer({{0, {{'a', 1, 1}, {'b', 2, 2}}}, {5, {}}, {0, {}}, {5, {{'c', 0, 1}}}}, false);
    D143Ptr d(tr_l143_to_tr_d143(tr.get(), nullptr, 0));
    ASSERT_NE(d, nullptr);
    // States 0 and 1 remain. The transition on 'b' goes away with state 2, so "b" has no number at
    // all instead of the sum 2.
    EXPECT_EQ(d->nb_states, 2u);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "a", d.get()), 1u);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "b", d.get()), QV_NONE);
    EXPECT_EQ(tr->nb_states, 4u);   // the source is left as it was
}

// The wrapper that prunes an unpruned source gives its use back: a holder's count is as it was.
TEST(TrD143Packing, CompilingLeavesTheSourceUseCountAsItWas)
{
    // The release hands the source to the holder made next, whose rm_fsobject frees the two
    // together. An L143Ptr kept here would free it a second time.
    tr_l143 *tr = trc_test::transducer({{0, {{'a', 1, 1}, {'b', 2, 2}}}, {5, {}}, {0, {}}}, false).release();
    fso *holder = tr_l143_to_fsobject(tr);
    ASSERT_NE(holder, nullptr);
    // The count is taken once the holder exists, so its use is included and the comparison sees
    // just what the compilation adds and gives back.
    const uint32_t before = tr->count;
    D143Ptr d(tr_l143_to_tr_d143(tr, nullptr, 0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tr->count, before);
    rm_fsobject(holder);   // frees the source: a use left behind would leak it
}

// ------------------------------------------------------------- marker letters in use

// States over letters from a set, with random outputs and types; every state reachable.
std::vector<State> random_states(std::mt19937 &random, const std::vector<uint8_t> &letters, uint32_t n,
                                 bool terminal_without_cells)
{
    // The caller must pass n of at least 1, because the last state is written after the loop
    // without a check, and a list of letters that is not empty.
    std::vector<State> states(n);
    for (uint32_t s = 0; s < n; s++) {
        std::vector<uint8_t> mine = letters;
        std::shuffle(mine.begin(), mine.end(), random);
        // Between 1 and 40 letters are kept, fewer when the list itself is shorter.
        mine.resize(1 + random() % std::min<size_t>(mine.size(), 40));
        if (s + 1 < n)
            mine[0] = letters[s % letters.size()];   // a chain through every state and letter
        // The letter put in front may also be among the shuffled ones. Sorting and then removing
        // equal neighbours leaves one cell for each letter; a repeated letter would make the
        // compiler refuse the state.
        std::sort(mine.begin(), mine.end());
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        const bool terminal = random() % 3 == 0;
        states[s].type = terminal ? 1 + random() % 9 : 0;
        if (terminal && terminal_without_cells && s + 1 < n)
            states[s].type = 0;
        if (terminal && terminal_without_cells)
            continue;
        for (uint8_t l : mine)
            states[s].cells.emplace_back(l, random() % 1000,
                                         l == letters[s % letters.size()] && s + 1 < n ? s + 1 : random() % n);
    }
    // The last state is terminal in each transducer, so there is at least one type to store.
    states[n - 1].type = 3;
    if (terminal_without_cells)
        states[n - 1].cells.clear();
    // Every letter used somewhere, by a state that may have cells.
    for (uint8_t l : letters) {
        // The letter is added to a state only when no state has it, so the addition cannot make a
        // second transition on the same letter.
        bool used = false;
        for (const State &state : states)
            for (auto [in, out, target] : state.cells)
                used |= in == l;
        for (uint32_t s = 1; !used && s < n; s++) {
            // When terminal states must stay without cells, the letter goes to a state of type 0.
            // A terminal state that held all its letters could leave no letter for its final mark.
            if (terminal_without_cells && states[s].type != 0)
                continue;
            states[s].cells.emplace_back(l, 7, random() % n);
            used = true;
        }
    }
    return states;
}

std::vector<std::string> probes_of(std::mt19937 &random, const std::vector<uint8_t> &letters, size_t count)
{
    // The empty word comes first: it checks the start state without following a transition.
    std::vector<std::string> probes = {""};
    for (size_t i = 0; i < count; i++) {
        std::string w;
        for (size_t k = random() % 12; k > 0; k--)
            w.push_back(static_cast<char>(letters[random() % letters.size()]));
        // The lookup takes a C string and stops at a zero byte, while the reference walk goes
        // through the whole std::string. A word with a zero inside would be two different words to
        // them.
        if (w.find('\0') == std::string::npos)
            probes.push_back(w);
    }
    // Random words may miss a byte, so each byte except zero also gets a word of its own, three
    // times over. This is what brings the bytes that serve as markers into the probes.
    for (uint8_t l : letters)
        if (l != 0)
            probes.push_back(std::string(3, static_cast<char>(l)));
    return probes;
}

// Sources leaving two, one or no byte unused: the compilation goes on, and every byte,
// markers included, numbers as the source does.
TEST(TrD143Markers, SourcesUsingAllButOneOrEveryByteCompileAndNumberEveryByte)
{
    struct Case {
        const char *name;
        uint32_t unused;   // bytes left unused, from 200 up
        bool terminal_without_cells;
        uint8_t marks;
    };
    // With 200 and 201 unused, both markers get a byte of their own. With just 200 unused, the
    // final letter takes it and the free letter has to share a byte with real transitions. With
    // none unused, both share, which needs terminal states that leave a letter open.
    const Case cases[] = {
        {"two unused", 2, false, 0},
        {"one unused", 1, false, TR_D143_FREE_IN_USE},
        {"none unused", 0, true, TR_D143_FREE_IN_USE | TR_D143_FINAL_IN_USE},
    };
    // The seed is fixed, so a failure comes back with the same transducers when the same build
    // runs again.
    std::mt19937 random(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> letters;
        for (uint32_t l = 0; l < 256; l++)
            if (l < 200 || l >= 200 + c.unused)
                letters.push_back(static_cast<uint8_t>(l));
        for (int round = 0; round < 3; round++) {
            std::vector<State> states = random_states(random, letters, 60, c.terminal_without_cells);
            trc_test::L143Ptr source = trc_test::transducer(states);
            for (int wide : {0, 1}) {
                D143Ptr d(tr_l143_to_tr_d143(source.get(), nullptr, wide));
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->marks, c.marks);
                expect_same_numbers(source.get(), d.get(), probes_of(random, letters, 3000));
                // Through the fso, every letter of the start state, and nothing else.
                fso *f = tr_d143_to_fsobject(d.get());
                std::vector<uint32_t> listed;
                {
                    // The inner block ends the iterator before the fso it reads is freed.
                    fso_trans_iterator it(f);
                    for (void *t = it.first(0); t != nullptr; t = it.next())
                        listed.push_back(f->slots.labelX(f, t, 0));
                }
                std::vector<uint32_t> want;
                for (auto [in, out, target] : states[0].cells)
                    want.push_back(in);
                std::sort(want.begin(), want.end());
                // The wanted labels are sorted and the listed ones are not, so the iterator must
                // give the letters in ascending order. A free or final slot taken for a transition
                // would show up as an extra label.
                EXPECT_EQ(listed, want);
                free_fso_surface(&f);
            }
        }
    }
}

TEST(TrD143Markers, AFinalLetterIsRefusedOnlyWhenEveryByteIsUsedByATerminalState)
{
    // State 0 terminal, with every letter: no final letter can be told apart.
    std::vector<State> states = {{5, {}}, {5, {}}};
    // The type of state 0 would have to stand in the slot of some letter, but its transitions
    // occupy the full row. State 1 has no cells, so it would accept any final letter.
    for (uint32_t l = 0; l < 256; l++)
        states[0].cells.emplace_back(static_cast<uint8_t>(l), l, 1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(compile(states), nullptr);
    EXPECT_EQ(errors.last(), "The input automaton should have at least one ASCII character not used.\n");
    // The same numbered straight from an automaton.
    trc_test::L13Ptr every(init_at_l13(4));
    add_state_atl13(every.get());
    add_state_atl13(every.get());
    set_type_at_l13(every.get(), 0, 5);
    set_type_at_l13(every.get(), 1, 5);
    // The direct numbering meets the same obstacle as the compiler but reports it with a message
    // of its own, so the two texts are checked separately.
    for (uint32_t l = 0; l < 256; l++)
        add_tr_atl13_ordered(every.get(), 0, l, 1);
    fso *f = at_l13_to_fsobject(every.get());
    EXPECT_EQ(order_fso_tr_d143(f, nullptr, 0), nullptr);
    EXPECT_EQ(errors.last(), "The input FSOBJECT must have at least one unused ASCII character.\n");
    free_fso_surface(&f);
    // Not terminal, it compiles, and so does a terminal one that leaves out one letter.
    states[0].type = 0;
    // With type 0, state 0 stores no type and may fill its whole row, and the final mark is needed
    // by state 1 alone.
    EXPECT_NE(compile(states), nullptr);
    states[0].type = 5;
    // Dropping the cell on 255 leaves that one byte for the final letter. The cell on 254 (\xfe)
    // is still there with output 254, and the empty word now reads type 5 from the terminal start
    // state.
    states[0].cells.pop_back();
    D143Ptr d = compile(states);
    ASSERT_NE(d, nullptr);
    uint32_t type = 0;
    EXPECT_EQ(app_trans_tr_d143(&type, "\xfe", d.get()), 254u);
    EXPECT_EQ(app_trans_tr_d143(&type, "", d.get()), 0u);
    EXPECT_EQ(type, 5u);
}

// ---------------------------------------------------------------------- the fso slots

TEST(TrD143Fso, SlotsReadTheTransducerByBases)
{
    dl_tab *bases = init_dl_tab(1);
    D143Ptr d = compile({{0, {{'b', 7, 1}, {'a', 3, 2}}}, {4, {}}, {0, {{'c', 1, 1}}}}, 0, bases);
    fso *f = tr_d143_to_fsobject(d.get());
    ASSERT_NE(f, nullptr);
    // The wrapper counts as a use of the transducer but does not own it: after free_fso_surface
    // the count is 0 again and the D143Ptr still has the transducer to free.
    EXPECT_EQ(d->count, 1u);
    EXPECT_EQ(f->type, 164u);
    EXPECT_EQ(f->slots.spaceDim(f), 2u);
    EXPECT_EQ(f->slots.sizeTransX(f), 12u);
    EXPECT_EQ(f->slots.directAccess(f, 0), 1);
    // The fso names states by their bases. These may have gaps between them, so code that runs
    // from 0 to nb_states - 1 would not visit the states.
    EXPECT_EQ(f->slots.consecutiveStates(f), 0);
    EXPECT_EQ(f->slots.addTrans, nullptr);
    const uint32_t b1 = static_cast<uint32_t>(get_at_dl_tab(bases, 1));
    const uint32_t b2 = static_cast<uint32_t>(get_at_dl_tab(bases, 2));
    EXPECT_EQ(f->slots.stateType(f, 0), 0);
    EXPECT_EQ(f->slots.stateType(f, b1), 4);
    EXPECT_EQ(f->slots.stateType(f, 0xFFFFFFF0u), 0);   // no state there
    // The iterator is on the heap so that it can be deleted before free_fso_surface releases the
    // fso it works on.
    auto *it_holder = new fso_trans_iterator(f);
    fso_trans_iterator &it = *it_holder;
    void *t = it.first(0);
    ASSERT_NE(t, nullptr);
    uint32_t L[2];
    f->slots.labelsX(f, L, t);
    EXPECT_EQ(L[0], 'a');
    // The cells were given with 'b' first, but they come back in letter order, 'a' with its output
    // 3 and then 'b' with 7.
    EXPECT_EQ(L[1], 3u);
    EXPECT_EQ(f->slots.arrStateX(f, t), b2);
    t = it.next();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(f->slots.labelX(f, t, 0), 'b');
    EXPECT_EQ(f->slots.labelX(f, t, 1), 7u);
    // The labels are numbered 0 and 1, and an index past them reads as 0.
    EXPECT_EQ(f->slots.labelX(f, t, 2), 0u);
    EXPECT_EQ(it.next(), nullptr);
    EXPECT_EQ(it.first(b1), nullptr);
    EXPECT_NE(f->slots.firstTransLetX(f, it.get(), b2, 'c', 0), nullptr);
    // The transition found by firstTransLetX is left in the iterator's storage, so it can be read
    // through it.get() as well as through the returned pointer.
    EXPECT_EQ(f->slots.arrStateX(f, it.get()), b1);
    EXPECT_EQ(f->slots.nextTransLetX(f, it.get(), 'c', 0), nullptr);
    EXPECT_EQ(f->slots.firstTransLetX(f, it.get(), b2, d->free_letter, 0), nullptr);
    // State 1 is terminal, so its slot for the final letter is filled, but with its type 4. Taking
    // that slot for a transition would turn the type into a base.
    EXPECT_EQ(f->slots.firstTransLetX(f, it.get(), b1, d->final_letter, 0), nullptr);
    delete it_holder;
    alph_o *a0 = f->slots.getAlph(f, 0);
    EXPECT_NE(a0, nullptr);
    // Space 0 holds letters and space 1 outputs, yet the slot answers with one and the same
    // alphabet for both.
    EXPECT_EQ(f->slots.getAlph(f, 1), a0);
    EXPECT_EQ(assert_struct_tr_d143(d.get()), 1);
    free_fso_surface(&f);
    EXPECT_EQ(d->count, 0u);
    free_dl_tab(bases);
}

TEST(TrD143Fso, TheStreamFormGoesThroughTheSlotsAndRefusesOtherCounts)
{
    D143Ptr d = compile({{0, {{'a', 3, 1}}}, {4, {}}});
    fso *f = tr_d143_to_fsobject(d.get());
    const std::string bytes = qv_test::bytes_written_by([f](FILE *file) { EXPECT_EQ(f->slots.write(f, file), 1); });
    EXPECT_EQ(bytes.substr(0, 12), qv_test::le32(164) + qv_test::le32(2) + qv_test::le32(1));
    fso *back = init_fso_tr_d143();
    // The read slot starts after the type word, so the first four bytes are left out.
    FILE *in = qv_test::stream_of(bytes.substr(4));
    ASSERT_EQ(back->slots.read(back, in), 1);
    p_fclose(in);
    EXPECT_EQ(back->nb_states, 2u);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "a", static_cast<tr_d143 *>(back->surface)), 3u);
    // The record read back owns its transducer, and rm_fsobject frees both. The wrapper f only
    // borrows d, so it goes through free_fso_surface instead.
    rm_fsobject(back);
    std::string wrong = bytes.substr(4);
    // The first byte left is the low byte of the fso's state count. It now says 3 while the
    // transducer that follows has 2 states.
    wrong[0] = 3;
    qv_test::ErrorRecorder errors;
    qvfs_test::expect_read_leaves_record_empty(init_fso_tr_d143, wrong);
    EXPECT_EQ(errors.last(), "Corrupt TR_D143 transducer: the fso counts differ from the transducer's\n");
    free_fso_surface(&f);
}

// -------------------------------------------------------------------------- the file form

std::string body_of(const tr_d143 *d)
{
    return qv_test::bytes_written_by([d](FILE *f) { EXPECT_EQ(write_tr_d143(f, d), 1); });
}

D143Ptr read_body(const std::string &bytes)
{
    return D143Ptr(qv_test::read_from_bytes(bytes, read_tr_d143));
}

void expect_same_tables(const tr_d143 *a, const tr_d143 *b)
{
    // The lengths are asserted first because the comparisons below read a->len slots from both
    // tables.
    ASSERT_EQ(a->len, b->len);
    EXPECT_EQ(a->nb_states, b->nb_states);
    EXPECT_EQ(a->nb_trans, b->nb_trans);
    EXPECT_EQ(a->free_letter, b->free_letter);
    EXPECT_EQ(a->final_letter, b->final_letter);
    EXPECT_EQ(a->marks, b->marks);
    EXPECT_EQ(a->targets32 != nullptr, b->targets32 != nullptr);
    EXPECT_EQ(memcmp(a->check, b->check, a->len), 0);
    EXPECT_EQ(memcmp(a->output, b->output, 4 * uint64_t{a->len}), 0);
    // The targets go through the accessor because they lie in one of two arrays, depending on the
    // width. Slots that no state uses are compared too, so the copies must agree there as well.
    for (uint32_t slot = 0; slot < a->len; slot++)
        ASSERT_EQ(target_tr_d143(a, slot), target_tr_d143(b, slot)) << slot;
}

TEST(TrD143File, TheBodyHasItsFieldsInOrderAndReadsBack)
{
    for (int wide : {0, 1}) {
        D143Ptr d = compile({{0, {{'a', 3, 1}}}, {4, {}}}, wide);
        const std::string bytes = body_of(d.get());
        EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(164) + qv_test::le32(1));
        // The length of the properties is measured by writing them alone, so the offsets below
        // hold whatever their size.
        const std::string props_bytes = qv_test::bytes_written_by([&](FILE *f) { write_props(f, d->props); });
        size_t at = 8 + props_bytes.size();
        // The five words are the free letter 0, the final letter 1, 2 states, 1 transition and the
        // length 257. State 1 has base 1, since state 0 holds base 0, which gives 1 + 256 slots.
        EXPECT_EQ(bytes.substr(at, 20), qv_test::le32(0) + qv_test::le32(1) + qv_test::le32(2) + qv_test::le32(1) +
                                            qv_test::le32(1 + 256));
        // The five words take 20 bytes, the letters one byte for each of the 257 slots and the
        // outputs four, 1305 bytes together. The word that follows tells the target width: 1 for
        // 32 bits, 2 for 16.
        at += 20 + 257 + 4 * 257;
        EXPECT_EQ(bytes.substr(at, 4), qv_test::le32(wide ? 1 : 2));
        EXPECT_EQ(bytes.size(), at + 4 + 257u * (wide ? 4 : 2));
        D143Ptr back = read_body(bytes);
        ASSERT_NE(back, nullptr);
        expect_same_tables(d.get(), back.get());
    }
}

TEST(TrD143File, MarkersInUseAreKeptInTheFreeLetterWord)
{
    std::vector<State> states = {{0, {}}, {5, {}}};
    for (uint32_t l = 0; l < 256; l++)
        states[0].cells.emplace_back(static_cast<uint8_t>(l), l, 1);
    D143Ptr d = compile(states);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->marks, 3);
    D143Ptr back = read_body(body_of(d.get()));
    ASSERT_NE(back, nullptr);
    expect_same_tables(d.get(), back.get());
    // The loop starts at 1 because a zero byte would end the word before it was read. Both marker
    // letters are also real letters here, so losing the marks on the way through the file would
    // break the answers for those bytes.
    for (uint32_t l = 1; l < 256; l++) {
        const char word[2] = {static_cast<char>(l), 0};
        uint32_t type = 0;
        ASSERT_EQ(app_trans_tr_d143(&type, word, back.get()), l) << l;
        EXPECT_EQ(type, 5u);
    }
}

TEST(TrD143File, ReadingRefusesAnotherTypeOrVersionBadFieldsAndEveryCut)
{
    D143Ptr d = compile({{0, {{'a', 3, 1}, {'b', 1, 1}}}, {4, {}}});
    const std::string bytes = body_of(d.get());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_body(qv_test::le32(165) + bytes.substr(4)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown data type.");
    EXPECT_EQ(read_body(bytes.substr(0, 4) + qv_test::le32(2) + bytes.substr(8)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version");
    // Counted from the end: 4 bytes for the width word and 7 for each of the 257 slots, one
    // letter, four of output and two of target. The 20 before them are the five words from the
    // free letter to the length.
    const size_t fields = bytes.size() - 20 - 257 * 7 - 4;
    struct Damage {
        size_t at;
        int32_t value;
        const char *error;
    };
    // The third case makes both markers 0 while the marks say that neither is in use, so they
    // could not be told apart. 300 states cannot fit in 257 slots because each needs its own base.
    // Target 2 is below 257 but still refused: its row would end at 2 + 255 = 257, one past the
    // last slot, so 1 is the highest base allowed.
    const Damage damages[] = {
        {fields, 0x400 | 'z', "Corrupt TR_D143 transducer: marker letters out of range\n"},
        {fields + 4, 256, "Corrupt TR_D143 transducer: marker letters out of range\n"},
        {fields + 4, 0, "Corrupt TR_D143 transducer: markers 0 and 0 with marks 0\n"},
        {fields + 8, 300, "Corrupt TR_D143 transducer: 300 states in 257 slots\n"},
        {fields + 16, 100, "Corrupt TR_D143 transducer: 100 slots, fewer than one row\n"},
        {bytes.size() - 2 * 257 - 4, 7, "Corrupt TR_D143 transducer: unknown target width\n"},
        // The target of the transition on 'a' (slot 97), two bytes wide.
        {bytes.size() - 2 * 257 + 2 * 'a', 2, "Corrupt TR_D143 transducer: target 2 at slot 97 past the 257 slots\n"},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.error);
        std::string bad = bytes;
        bad.replace(damage.at, 4, qv_test::le32(damage.value));
        // Targets are two bytes wide here. The four-byte replacement above would also overwrite
        // the target of 'b' in slot 98, so this case is rebuilt with two bytes changed.
        if (damage.at == bytes.size() - 2 * 257 + 2 * 'a')
            bad = bytes.substr(0, damage.at) + qv_test::le32(damage.value).substr(0, 2) + bytes.substr(damage.at + 2);
        errors.raised().clear();
        EXPECT_EQ(read_body(bad), nullptr);
        EXPECT_TRUE(errors.any_starts_with(damage.error) || (damage.at == fields + 16 && errors.count() == 1))
            << errors.last();
    }
    // Each shorter form, down to the empty one, must give no transducer and raise one error,
    // neither none nor a series of them.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        errors.raised().clear();
        ASSERT_EQ(read_body(bytes.substr(0, cut)), nullptr) << cut;
        ASSERT_EQ(errors.count(), 1u) << cut;
    }
}

TEST(TrD143File, WritersReportEveryRefusedWrite)
{
    for (int wide : {0, 1}) {
        D143Ptr d = compile({{0, {{'a', 3, 1}, {'b', 1, 1}}}, {4, {}}}, wide);
        // The stream writers report success with 1 and the image writers with the size written, so
        // the two kinds need different tests for success.
        qv_test::run_write_failure_loop([&](FILE *f) { return write_tr_d143(f, d.get()) == 1; });
        qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_tr_d143(f, d.get()) != 0; });
        fso *w = tr_d143_to_fsobject(d.get());
        qv_test::run_write_failure_loop([&](FILE *f) { return w->slots.write(w, f) == 1; });
        qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_fsobject(f, w) != 0; });
        free_fso_surface(&w);
    }
}

// ---------------------------------------------------------------------- memory images

std::vector<uint64_t> image_of(const tr_d143 *d)
{
    // Words of 64 bits give the image the alignment its record needs, and the extra word covers a
    // size that is not a multiple of 8.
    std::vector<uint64_t> buffer(mem_tr_d143(d) / 8 + 1, 0);
    EXPECT_EQ(serialize_tr_d143(buffer.data(), d), mem_tr_d143(d));
    return buffer;
}

TEST(TrD143Image, AnImageCopiedElsewhereRelocatesAndNumbers)
{
    trc_test::L13Ptr dict = trc_test::dictionary({"a", "abc", "abd", "b", "ba"});
    trc_test::L143Ptr numbers = trc_test::numbering(dict.get());
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        D143Ptr d(tr_l143_to_tr_d143(numbers.get(), nullptr, wide));
        const uint64_t size = mem_tr_d143(d.get());
        // The record takes 64 bytes, and each table behind it is rounded up by amem_size on its
        // own, so padding may stand between them. Only the targets change with the width.
        EXPECT_EQ(size, 64 + amem_size(mem_props(d->props)) + amem_size(d->len) + amem_size(4 * d->len) +
                            amem_size(d->len * (wide ? 4 : 2)));
        std::vector<uint64_t> built = image_of(d.get());
        std::vector<uint64_t> moved(built);
        std::fill(built.begin(), built.end(), ~uint64_t{0});   // nothing may still point at the first place
        // The extent ties the address where the image was built to the one where it now lies. The
        // pointers stored inside still refer to the first place and are moved by the difference.
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
        D143Ptr back(offset_pointers_tr_d143(moved.data(), &extent));
        ASSERT_NE(back, nullptr);
        // The tables stay in the moved buffer and the record does not own them. The buffer must
        // outlive the record, which holds here because back is declared after moved and so is
        // destroyed first.
        EXPECT_EQ(back->owner, -1);
        expect_same_tables(d.get(), back.get());
        // The numbers are a 0, abc 1, abd 2, b 3 and ba 4: for abd, 'a' adds 0, 'b' adds 1 for the
        // word "a", and 'd' adds 1 for "abc". The last three probes are not words of the
        // dictionary.
        expect_same_numbers(numbers.get(), back.get(), {"a", "abc", "abd", "b", "ba", "ab", "", "bb"});
    }
}

TEST(TrD143Image, ARelocatedRecordMayComeFromARegionAndAFileImageFromItsOffsets)
{
    D143Ptr d = compile({{0, {{'a', 3, 1}}}, {4, {}}});
    std::vector<uint64_t> image = image_of(d.get());
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), mem_tr_d143(d.get()));
    plmr *region = init_plmr(4096);
    tr_d143 *back = offset_pointers_tr_d143_with_plmr(image.data(), &extent, region);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "a", back), 3u);
    rm_tr_d143(back, 0);   // the region's: nothing freed here
    free_plmr(region);

    const std::string bytes = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(serialize_to_file_tr_d143(f, d.get()), mem_tr_d143(d.get())); });
    // The copy below fills these words exactly, so the file image must be a multiple of 8 bytes
    // long.
    std::vector<uint64_t> words(bytes.size() / 8);
    memcpy(words.data(), bytes.data(), bytes.size());
    // A file image holds offsets from its own start instead of addresses, so the place it was
    // built at is given as null.
    const image_extent file_extent = qv_test::extent_between(nullptr, words.data(), bytes.size());
    D143Ptr mapped(offset_pointers_tr_d143(words.data(), &file_extent));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "a", mapped.get()), 3u);
}

TEST(TrD143Image, TheFsoImageIsRebuiltThroughItsKind)
{
    D143Ptr d = compile({{0, {{'a', 3, 1}, {'b', 1, 2}}}, {4, {}}, {6, {}}});
    fso *f = tr_d143_to_fsobject(d.get());
    const uint64_t size = f->slots.memFSO(f);
    EXPECT_EQ(size, amem_size(sizeof(fso)) + mem_tr_d143(d.get()));
    std::vector<uint64_t> built(size / 8, 0);
    ASSERT_EQ(f->slots.serializeFSO(f, built.data()), size);
    std::vector<uint64_t> moved(built);
    std::fill(built.begin(), built.end(), ~uint64_t{0});
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    // The transducer is rebuilt by the kind found through the type word 164, so the kinds must
    // have been registered before this call.
    fso *back = offset_pointers_fsobject(moved.data(), &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(back->type, 164u);
    EXPECT_EQ(back->nb_states, 3u);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "b", static_cast<tr_d143 *>(back->surface)), 1u);
    rm_fsobject(back);
    free_fso_surface(&f);
}

// Narrow targets, and every byte in use (wide targets, both markers told apart by the
// table): the images stored on disk are read in place, so their bytes never change.
template <int Every> tr_d143 *pinned_transducer()
{
    std::vector<State> states = {{0, {{'a', 3, 1}, {'b', 1, 2}}}, {4, {{'c', 2, 2}}}, {70000, {}}};
    if (Every)
        for (uint32_t l = 0; l < 256; l++)
            if (l != 'a' && l != 'b')
                states[0].cells.emplace_back(static_cast<uint8_t>(l), l, 1);
    // The caller gets the transducer to free, by a D143Ptr in the functions below or by the
    // function handed to buffer_image_of.
    return compile(states).release();
}
// The choice is a template parameter so that each variant is a function without arguments, which
// is what the table of pins takes.
template <int Every> std::string pinned_file()
{
    D143Ptr d(pinned_transducer<Every>());
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_tr_d143(f, d.get()), 0u); });
}
template <int Every> std::string pinned_buffer()
{
    return qv_test::buffer_image_of<tr_d143>(pinned_transducer<Every>, mem_tr_d143, serialize_tr_d143,
                                             [](tr_d143 *d) { rm_tr_d143(d, 0); });
}
template <int Every> std::string pinned_body()
{
    D143Ptr d(pinned_transducer<Every>());
    return body_of(d.get());
}

TEST(TrD143Image, KeepsItsExactBytes)
{
    // The digests depend on the packing as well as on the layout. A change in how bases are chosen
    // alters them even when each word keeps its number, and images already stored keep the old
    // form.
    const qv_test::pinned_image pins[] = {
        {"two unused letters", pinned_file<0>, pinned_buffer<0>, 0xa6a51f6e1e788c70ull},
        {"every letter used", pinned_file<1>, pinned_buffer<1>, 0x92c5cf71724bc7caull},
    };
    for (const qv_test::pinned_image &pin : pins) {
        SCOPED_TRACE(pin.name);
        qv_test::check_pinned_image(pin);
    }
    EXPECT_EQ(qv_test::digest_of(pinned_body<0>()), 0xcaa19d7eebf15073ull);
    EXPECT_EQ(qv_test::digest_of(pinned_body<1>()), 0x3c98e2fba177f279ull);
}

TEST(TrD143Image, DamagedImagesAreRefusedOrSafe)
{
    static const qv_test::damaged_image_kind kinds[] = {
        {"tr_d143",
         [] {
             D143Ptr d = compile({{0, {{'a', 1, 1}, {'b', 2, 2}}}, {3, {{'c', 4, 2}}}, {4, {}}});
             return qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_tr_d143(f, d.get()); });
         },
         [](const void *image, const image_extent *extent) -> void * { return offset_pointers_tr_d143(image, extent); },
         [](const void *object) {
             const auto *d = static_cast<const tr_d143 *>(object);
             uint32_t type = 0;
             // The words cover a full path ("ac", 1 + 4 = 5), one that breaks off ("abc", as state
             // 1 has just 'c') and bytes without transitions, among them 1, which is the final
             // letter here because 0 and 1 are the lowest unused bytes.
             for (const char *w : {"a", "ac", "b", "abc", "\x01", "", "\x02\x03"})
                 app_trans_tr_d143(&type, w, d);
             // Each byte is tried from the start state and followed to the type of its target.
             // This reads the letter, the target and the final slot, the places where a damaged
             // table could lead outside its bounds.
             for (uint32_t x = 0; x < 256; x++)
                 if (const uint32_t slot = transition_tr_d143(d, 0, x); slot != QV_NONE)
                     state_type_tr_d143(d, target_tr_d143(d, slot));
         },
         [](void *object) { rm_tr_d143(static_cast<tr_d143 *>(object), 0); }},
        {"tr_d143 fso",
         [] {
             D143Ptr d = compile({{0, {{'a', 1, 1}, {'b', 2, 2}}}, {3, {{'c', 4, 2}}}, {4, {}}});
             fso *f = tr_d143_to_fsobject(d.get());
             std::string bytes = qv_test::bytes_written_by([f](FILE *file) { serialize_to_file_fsobject(file, f); });
             free_fso_surface(&f);
             return bytes;
         },
         [](const void *image, const image_extent *extent) -> void * {
             return offset_pointersFSO_tr_d143_with_plmr(image, extent, nullptr);
         },
         [](const void *object) {
             // The slots take an fso that is not const, so the cast is needed even though the walk
             // just reads.
             fso *f = static_cast<fso *>(const_cast<void *>(object));
             fso_trans_iterator it(f);
             for (void *t = it.first(0); t != nullptr; t = it.next())
                 f->slots.stateType(f, f->slots.arrStateX(f, t));
             app_trans_tr_d143(nullptr, "abc", static_cast<tr_d143 *>(f->surface));
         },
         [](void *object) { rm_fsobject(static_cast<fso *>(object)); }},
    };
    for (const qv_test::damaged_image_kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        qv_test::check_damaged_images(kind);
    }
}

TEST(TrD143Memory, CompilingReadingAndRelocatingUnderFailingAllocationsLeakNothing)
{
    trc_test::L13Ptr dict = trc_test::dictionary({"a", "abc", "abd", "b"});
    trc_test::L143Ptr numbers = trc_test::numbering(dict.get());
    D143Ptr d(tr_l143_to_tr_d143(numbers.get(), nullptr, 0));
    // Takes over each result: it compares the result with the undisturbed one and then frees it,
    // so whatever is still allocated afterwards was lost by the call under test.
    auto same = [&](tr_d143 *back) {
        expect_same_tables(d.get(), back);
        rm_tr_d143(back, 0);
    };
    qv_test::run_fault_loop([&] { return tr_l143_to_tr_d143(numbers.get(), nullptr, 0); }, same);
    const std::string body = body_of(d.get());
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(body, read_tr_d143); }, same);
    std::vector<uint64_t> image = image_of(d.get());
    // The image and its extent are made once outside the loop, so the allocations made to fail are
    // those of the relocation. The same image serves for each attempt.
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), mem_tr_d143(d.get()));
    qv_test::run_fault_loop([&] { return offset_pointers_tr_d143(image.data(), &extent); }, same);
}

// ------------------------------------------------------- the large Debian word list


TEST(TrD143WordList, TheWholeListIsNumberedWrittenReadAndMappedElsewhere)
{
    std::vector<std::string> words = qv_test::debian_words("american-english-huge");
    // A list that is missing or cut short would let the loops below pass on almost nothing.
    ASSERT_GT(words.size(), 50000u);
    // The test expects the number of a word to be its index, which needs byte order and no
    // repeats. In a, a, b the index of b would be 2 while its number is 1.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    trc_test::L13Ptr dict = trc_test::dictionary(words);
    fso *automaton = at_l13_to_fsobject(dict.get());
    // The numbers depend on the set of words and the order of letters, not on the shape of the
    // graph, so merging states leaves them as they were. All the words end with type 5, so common
    // endings can share states.
    gmnm_fso(automaton, 0, nullptr, nullptr, nullptr);
    fso *minimal = prune_fso(automaton, PRUNE_INTO_RESULT);
    free_fso_surface(&automaton);
    ASSERT_NE(minimal, nullptr);
    // This pointer belongs to minimal. The numberings that read it have to be made before minimal
    // is freed further down; the compiled tables no longer need it.
    at_l13 *l13 = static_cast<at_l13 *>(minimal->surface);
    // Set by hand, because a finite list of words gives an automaton without cycles, as a
    // numbering needs.
    l13->props->acyclic = PROP_YES;

    // Numbered directly and through the numbering TR_L143: the same numbers, the ranks.
    D143Ptr direct(order_fso_tr_d143(minimal, nullptr, 0));
    ASSERT_NE(direct, nullptr);
    trc_test::L143Ptr numbers = trc_test::numbering(l13);
    D143Ptr compiled(tr_l143_to_tr_d143(numbers.get(), nullptr, 0));
    ASSERT_NE(compiled, nullptr);
    // The dictionary transducer of the library: every word has the number it gives.
    trc_test::L143Ptr dictionary(init_tr_l143(l13->nb_states + 1));
    ASSERT_EQ(order_atl13_trl143(dictionary.get(), l13), 1);
    D143Ptr from_dictionary(tr_l143_to_tr_d143(dictionary.get(), nullptr, 0));
    ASSERT_NE(from_dictionary, nullptr);
    for (size_t i = 0; i < words.size(); i++) {
        const uint32_t want = apply_trans_nadd(words[i].c_str(), dictionary.get());
        ASSERT_EQ(want, i) << words[i];
        ASSERT_EQ(app_trans_tr_d143(nullptr, words[i].c_str(), from_dictionary.get()), want) << words[i];
    }
    rm_fsobject(minimal);

    D143Ptr read_back = read_body(body_of(compiled.get()));
    ASSERT_NE(read_back, nullptr);
    std::vector<uint64_t> built = image_of(compiled.get());
    std::vector<uint64_t> moved(built);
    // The extent is taken while built still has its memory, since its address is part of it.
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), mem_tr_d143(compiled.get()));
    // Swapping with an empty vector gives the memory back at once, which clear would not do. A
    // pointer left unmoved would then no longer point into a live image.
    std::vector<uint64_t>().swap(built);
    D143Ptr mapped(offset_pointers_tr_d143(moved.data(), &extent));
    ASSERT_NE(mapped, nullptr);
    // The same ranks are asked of the table numbered directly, the one compiled from the
    // numbering, its copy read from a stream and its relocated image, so a difference in one of
    // them shows which step caused it.
    for (const tr_d143 *d : {direct.get(), compiled.get(), read_back.get(), mapped.get()})
        for (size_t i = 0; i < words.size(); i++) {
            uint32_t type = 0;
            ASSERT_EQ(app_trans_tr_d143(&type, words[i].c_str(), d), i) << words[i];
            ASSERT_EQ(type, 5u) << words[i];
        }
    EXPECT_EQ(app_trans_tr_d143(nullptr, "zzzzzzzzzq", mapped.get()), QV_NONE);
}

}  // namespace
