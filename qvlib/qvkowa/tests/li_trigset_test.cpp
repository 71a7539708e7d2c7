/*
 * Checks a trigger automaton in two forms, a packed one with bases and slots and a list one that
 * can grow, against a plain at_l44 that serves as the reference. Build tests turn a Source into an
 * at_l44 with automaton_of, pack it with compact_of and compare both through expect_same. File
 * tests write the packed form with bytes_of, change or cut the bytes, and read them back with
 * read_bytes. Dynamic tests add triggers to a list form that works on an at_l44 held beside it, so
 * that automaton has to live as long as the trigger set.
 */
#include "qvkowa/li/li_trigset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/at_l44_incmin.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Lets a unique_ptr release the automaton, so a failing ASSERT that leaves a test early still
// frees it.
struct FreeAtL44 {
    void operator()(at_l44 *a) const { free_at_l44(a); }
};
using AtL44Ptr = std::unique_ptr<at_l44, FreeAtL44>;
// A refused build or read gives a null pointer, and unique_ptr does not call its deleter for null,
// so such a result can be wrapped directly.
struct RmTrigset {
    void operator()(li_trigset *t) const { rm_li_trigset(t, 0); }
};
using TrigsetPtr = std::unique_ptr<li_trigset, RmTrigset>;

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// A source automaton: per state its type and (letter, target) pairs in list order.
struct Source {
    std::vector<int32_t> types;
    // Must be as long as types: automaton_of takes the state count from types and indexes trans
    // with it.
    std::vector<Pairs> trans;
};

AtL44Ptr automaton_of(const Source &src)
{
    AtL44Ptr a(init_at_l44(static_cast<uint32_t>(src.types.size())));
    // The argument of init_at_l44 creates no states, as NoStatesGivesNull relies on. They are
    // added before the first transition because a transition may point to a state with a higher
    // number.
    for (size_t s = 0; s < src.types.size(); s++)
        add_state_at_l44(a.get());
    for (size_t s = 0; s < src.types.size(); s++) {
        set_type_at_l44(a.get(), static_cast<uint32_t>(s), static_cast<uint32_t>(src.types[s]));
        for (const auto &[letter, target] : src.trans[s])
            add_tr_at_l44_ordered(a.get(), static_cast<uint32_t>(s), letter, target);
    }
    return a;
}

TrigsetPtr compact_of(at_l44 *a)
{
    fso *f = at_l44_to_fsobject(a);
    TrigsetPtr t(build_from_fso_li_trigset(f));
    // Only the wrapper goes here. The automaton stays with the caller, whose tests go on reading
    // it as the reference after packing.
    free_fso_surface(&f);
    return t;
}

Pairs listed(const li_trigset *t, uint32_t s)
{
    Pairs out;
    li_trigset_cursor c{};
    // The cursor functions return 1 while the cursor holds a transition, so a state without
    // transitions gives an empty list.
    for (int more = first_trans_li_trigset(t, &c, s); more == 1; more = next_trans_li_trigset(t, &c))
        out.emplace_back(c.letter, c.target);
    return out;
}

Pairs listed(const at_l44 *a, uint32_t s)
{
    Pairs out;
    for (const at_l44_trans *tr = first_trans_at_l44(a, s); tr != nullptr; tr = tr->next)
        out.emplace_back(tr->label, tr->target);
    return out;
}

// QV_NONE when the letter has no transition.
uint32_t lookup(const li_trigset *t, uint32_t s, uint32_t letter)
{
    li_trigset_cursor c{};
    return first_trans_with_let_li_trigset(t, &c, s, letter) == 1 ? c.target : QV_NONE;
}

uint32_t lookup(const at_l44 *a, uint32_t s, uint32_t letter)
{
    // A linear search that returns the first match. If a letter stood twice in the list, the later
    // target would stay unseen here.
    for (const at_l44_trans *tr = first_trans_at_l44(a, s); tr != nullptr; tr = tr->next)
        if (tr->label == letter)
            return tr->target;
    return QV_NONE;
}

// Every lookup of every state on letters 0 .. top, the stored runs, types and flags agree.
void expect_same(const li_trigset *t, const at_l44 *a, uint32_t top)
{
    // Comes first because the loops below use the reference's state count to index both forms. A
    // failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(t->n, a->nb_states);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        const Pairs pairs = listed(a, s);
        ASSERT_EQ(listed(t, s), pairs) << s;
        EXPECT_EQ(out_degree_li_trigset(t, s), static_cast<int32_t>(pairs.size()));
        EXPECT_EQ(state_type_li_trigset(t, s), static_cast<int32_t>(get_type_at_l44(a, s)));
        EXPECT_EQ(state_has_rtn_li(t, s), lookup(a, s, LI_TOP_START_RTN) != QV_NONE ? 1 : 0);
        for (uint32_t letter = 0; letter <= top; letter++)
            ASSERT_EQ(lookup(t, s, letter), lookup(a, s, letter)) << s << " " << letter;
        // Covers the letters above top, which the loop before it does not reach when a caller caps
        // top for a large automaton.
        for (const auto &[letter, target] : pairs)
            ASSERT_EQ(lookup(t, s, letter), target);
    }
}

// Random deterministic automata over the codes and term letters, some letters far apart.
Source random_source(std::mt19937 &rng, uint32_t n, uint32_t top)
{
    Source src;
    src.types.resize(n);
    src.trans.resize(n);
    // Fixed seeds make the draws repeatable with one standard library, but the distributions are
    // implementation-defined, so another library may yield other automata.
    std::uniform_int_distribution<uint32_t> state(0, n - 1), degree(0, 6), letter(0, top), kind(0, 9);
    for (uint32_t s = 0; s < n; s++) {
        src.types[s] = kind(rng) == 0 ? 5 : 0;
        // The map keeps one target per letter, which makes the state deterministic, and hands the
        // letters back in ascending order. A letter drawn twice overwrites its earlier target, so
        // a state can end up with fewer transitions than degree drew.
        std::map<uint32_t, uint32_t> out;
        // Six draws in ten are folded below LI_TOP_NB_CODES, so low letters are crowded and states
        // compete for the same slots, while the rest spread over 0 to top.
        for (uint32_t k = degree(rng); k > 0; k--)
            out[kind(rng) < 6 ? letter(rng) % LI_TOP_NB_CODES : letter(rng)] = state(rng);
        for (const auto &[l, target] : out)
            src.trans[s].emplace_back(l, target);
    }
    return src;
}

std::string bytes_of(const li_trigset *t)
{
    FILE *f = tmpfile();
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
    // in a function that returns a string.
    EXPECT_EQ(write_li_trigset(f, t), 1);
    // A stream opened for update needs a repositioning between writing and reading.
    rewind(f);
    std::string bytes = qv_test::rest_of_stream(f);
    fclose(f);
    return bytes;
}

// The caller owns the result: wrap it in a TrigsetPtr unless null is expected.
li_trigset *read_bytes(const std::string &bytes, const char *name = nullptr)
{
    FILE *f = qv_test::stream_of(bytes);
    li_trigset *t = read_li_trigset(f, name);
    fclose(f);
    return t;
}

void put_word(std::string &bytes, size_t at, uint32_t value)
{
    unsigned char b[4];
    qv_encode_le(b, value, 4);
    // Overwrites four bytes in place. At least four bytes must follow the position, otherwise
    // replace would lengthen the string and shift the layout, and a position past the end throws.
    bytes.replace(at, 4, reinterpret_cast<const char *>(b), 4);
}

std::string word(uint32_t value)
{
    std::string s(4, '\0');
    put_word(s, 0, value);
    return s;
}

// States 0 -2-> 1, 0 -17-> 2, 1 -2-> 2; state 2 final.
Source small_source() { return {{0, 0, 5}, {{{2, 1}, {17, 2}}, {{2, 2}}, {}}}; }

// With no transitions the list holds just its end marker and there are no slots (m is 0), so each
// letter tried below falls outside the table and must be answered without reading it.
TEST(LiTrigsetBuild, SingleStateWithoutTransitions)
{
    AtL44Ptr a = automaton_of({{0}, {{}}});
    TrigsetPtr t = compact_of(a.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n, 1u);
    EXPECT_EQ(t->m, 0u);
    ASSERT_EQ(t->trans_length, 1u);
    EXPECT_EQ(t->trans[0], QV_END_OF_LIST);
    EXPECT_EQ(t->bases[0], 0u);
    EXPECT_EQ(out_degree_li_trigset(t.get(), 0), 0);
    for (uint32_t letter : {0u, 1u, 2u, 17u, 68u, 100000001u})
        EXPECT_EQ(lookup(t.get(), 0, letter), QV_NONE) << letter;
    EXPECT_EQ(lookup(t.get(), 1, 2), QV_NONE);   // no such state
}

TEST(LiTrigsetBuild, NoStatesGivesNull)
{
    AtL44Ptr a(init_at_l44(1));
    EXPECT_EQ(compact_of(a.get()), nullptr);
}

// The check array stores only the letter and not the owning state, so the base alone tells states
// apart. If state 2, which has no letters, shared base 0 with state 0, it would seem to accept
// letters 3 and 5.
TEST(LiTrigsetBuild, StatesWithIdenticalLettersGetDifferentBases)
{
    AtL44Ptr a = automaton_of({{0, 0, 0}, {{{3, 1}, {5, 2}}, {{3, 2}, {5, 0}}, {}}});
    TrigsetPtr t = compact_of(a.get());
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->bases[0], t->bases[1]);
    EXPECT_NE(t->bases[1], t->bases[2]);
    EXPECT_NE(t->bases[0], t->bases[2]);
    expect_same(t.get(), a.get(), 10);
}

// A slot left unused holds 0 in the check array, which must not pass for an epsilon letter.
TEST(LiTrigsetBuild, LetterZeroOnlyWhereTheStateHasIt)
{
    AtL44Ptr a = automaton_of({{0, 0, 0}, {{{4, 1}}, {{0, 2}, {9, 0}}, {}}});
    TrigsetPtr t = compact_of(a.get());
    ASSERT_NE(t, nullptr);
    expect_same(t.get(), a.get(), 12);
    EXPECT_EQ(lookup(t.get(), 0, 0), QV_NONE);
    EXPECT_EQ(lookup(t.get(), 1, 0), 2u);
}

// A letter lookup leaves the cursor at the end of the state's transitions with that letter:
// stepping on never yields a transition of the state the cursor was at before.
TEST(LiTrigsetBuild, StepAfterALetterLookupStaysInTheLookedUpState)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    ASSERT_NE(t, nullptr);
    // Letter 2 exists in state 1 and letter 0 does not, so both the successful and the failed
    // lookup have to move the cursor off state 0. Letter 0 is the harder one: with base 1 it reads
    // slot 1, which is unused and holds 0 in the check array.
    for (uint32_t letter : {2u, 0u}) {
        li_trigset_cursor c{};
        ASSERT_EQ(first_trans_li_trigset(t.get(), &c, 0), 1);   // state 0's first pair; (17, 2) follows
        EXPECT_EQ(first_trans_with_let_li_trigset(t.get(), &c, 1, letter), letter == 2 ? 1 : 0);
        EXPECT_EQ(next_trans_li_trigset(t.get(), &c), 0) << letter << ": " << c.letter << " -> " << c.target;
    }
    // The list form goes on with the state's later transitions, letters above the one found.
    AtL44Ptr list = automaton_of(small_source());
    // The list form works on the automaton itself, so list has to outlive l; being declared first,
    // it is destroyed last.
    TrigsetPtr l(init_list_li_trigset(list.get()));
    li_trigset_cursor c{};
    ASSERT_EQ(first_trans_with_let_li_trigset(l.get(), &c, 0, 2), 1);
    ASSERT_EQ(next_trans_li_trigset(l.get(), &c), 1);
    EXPECT_EQ(c.letter, 17u);
    EXPECT_EQ(next_trans_li_trigset(l.get(), &c), 0);
}

TEST(LiTrigsetBuild, LargeRandomAutomataPassTheCheckAndAgreeWithTheSource)
{
    std::mt19937 rng(20240611);
    for (const auto &[n, top] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {2, 70}, {50, 200}, {800, 3000},
                                                                         {3000, 60000}}) {
        const Source src = random_source(rng, n, top);
        AtL44Ptr a = automaton_of(src);
        qv_test::ErrorRecorder errors;
        TrigsetPtr t = compact_of(a.get());
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_EQ(check_consistency_li_trigset(t.get()), 1);
        // For 3000 states, trying letters up to 60000 would mean about 180 million lookups in both
        // forms, hence the cap of 300. The smaller automata are tried two letters past the largest
        // that can occur.
        expect_same(t.get(), a.get(), n > 1000 ? 300 : top + 2);
        // Bases are distinct.
        std::vector<uint32_t> bases(t->bases, t->bases + t->n);
        std::sort(bases.begin(), bases.end());
        EXPECT_EQ(std::adjacent_find(bases.begin(), bases.end()), bases.end());
    }
}

// The compiler's route: sorted trigger sequences into a minimal automaton, then packed; each
// trigger walks by letter lookups to a final state of its value, and nothing else does.
TEST(LiTrigsetBuild, SortedTriggersWalkToTheirFinalStates)
{
    struct Triggers {
        std::vector<std::vector<uint32_t>> sequences;
        // Index of the next sequence to hand out; the callback below advances it.
        size_t at = 0;
    };
    Triggers triggers;
    std::mt19937 rng(3);
    std::uniform_int_distribution<uint32_t> code(2, 67), term(68, 400), length(3, 12);
    std::set<std::vector<uint32_t>> unique;
    while (unique.size() < 300) {
        std::vector<uint32_t> seq;
        for (uint32_t k = length(rng); k > 0; k--)
            seq.push_back(rng() % 2 ? code(rng) : term(rng));
        unique.insert(seq);
    }
    // No sequence may be a proper prefix of another (each trigger ends with its program part).
    for (const auto &seq : unique) {
        std::vector<uint32_t> ended = seq;
        ended.push_back(LI_TOP_SET_PROG_POINTER);
        ended.push_back(LIT_PROGT_CONCEPT_SEQUENCE);
        // The callback returns a bare pointer without a length, so the sequence has to carry its
        // own end marker.
        ended.push_back(QV_END_OF_LIST);
        triggers.sequences.push_back(ended);
    }
    // The set was already sorted, but the appended ending can change the order. For example {70}
    // comes before {70, 80}, yet {70, x, ...} comes after {70, 80, x, ...} when x is above 80. The
    // builder needs sorted input, and binary_search below relies on the same order.
    std::sort(triggers.sequences.begin(), triggers.sequences.end());
    // The lambda captures nothing so that it can serve as a plain function pointer; its position
    // travels through the state argument. A null return ends the input. The returned pointers stay
    // valid because sequences is not changed while the builder runs.
    fso *f = inc_build_from_long_iterator_at_l44(
        [](uintptr_t *, uint32_t *number, void *state) -> const uint32_t * {
            auto *t = static_cast<Triggers *>(state);
            if (t->at == t->sequences.size())
                return nullptr;
            *number = 4;   // a final state has the number plus one
            return t->sequences[t->at++].data();
        },
        &triggers);
    ASSERT_NE(f, nullptr);
    TrigsetPtr t(build_from_fso_li_trigset(f));
    // No other handle holds this automaton, so the whole object is removed here, unlike in
    // compact_of, where the caller keeps it.
    rm_fsobject(f);
    ASSERT_NE(t, nullptr);
    // Follows the letters from state 0 up to the end marker and returns the type of the state
    // reached, or QV_NONE as soon as a letter has no transition.
    auto walk = [&t](const std::vector<uint32_t> &seq) {
        uint32_t s = 0;
        for (uint32_t letter : seq) {
            if (letter == QV_END_OF_LIST)
                break;
            if ((s = lookup(t.get(), s, letter)) == QV_NONE)
                return QV_NONE;
        }
        return static_cast<uint32_t>(state_type_li_trigset(t.get(), s));
    };
    for (const auto &seq : triggers.sequences)
        EXPECT_EQ(walk(seq), 5u);
    // A term put in front makes a sequence that is no trigger, unless one was drawn so.
    for (auto seq : triggers.sequences) {
        seq.insert(seq.begin(), 69);
        if (!std::binary_search(triggers.sequences.begin(), triggers.sequences.end(), seq)) {
            // Either outcome is fine: the walk breaks off with QV_NONE, or it stops in a state
            // whose type is not 5.
            EXPECT_NE(walk(seq), 5u);
        }
    }
}

// Both transitions of state 0 want the same slot, base plus 4, which has room for one target. The
// list still names 1 and 2, so the comparison of list and slots fails and the build returns null.
TEST(LiTrigsetBuild, TwoTargetsOnOneLetterFailTheCheck)
{
    AtL44Ptr a = automaton_of({{0, 0, 0}, {{{4, 1}, {4, 2}}, {}, {}}});
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(compact_of(a.get()), nullptr);
    EXPECT_TRUE(errors.any_contains("Incompatible arrival state"));
    EXPECT_TRUE(errors.any_contains("check_consistency_li_trigset"));
}

TEST(LiTrigsetCheck, DamagedTablesRaiseTheirMessages)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    ASSERT_NE(t, nullptr);
    // State 1 has base 1, so its letter 2 sits in slot 3, with target 2.
    const uint32_t slot = t->bases[1] + 2;
    {
        qv_test::ErrorRecorder errors;
        t->targets[slot] = 0;
        EXPECT_EQ(check_consistency_li_trigset(t.get()), 0);
        EXPECT_TRUE(errors.any_contains("Incompatible arrival state"));
        EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li.li_match"));
        // Puts the right target back, so that the next block sees only the damage to the check
        // array.
        t->targets[slot] = 2;
    }
    {
        qv_test::ErrorRecorder errors;
        // State 1 loses its letter 2, because slot 3 no longer holds 2. At the same time state 0,
        // with base 0, appears to gain a letter 3 that its list does not have.
        t->check[slot] = 3;
        EXPECT_EQ(check_consistency_li_trigset(t.get()), 0);
        EXPECT_TRUE(errors.any_contains("Incompatible set of transitions"));
    }
}

TEST(LiTrigsetFile, ExactBytesOfASmallAutomaton)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    ASSERT_NE(t, nullptr);
    // Bases 0, 1, 2: state 0 fills slots 2 and 17, state 1 slot 3; state 2 takes base 2.
    std::string expected;
    // In order: file type, version, state count 3, then the three types 0, 0, 5 and the three
    // out-degrees 2, 1, 0.
    for (uint32_t w : {2039839u, 1u, 3u, 0u, 0u, 5u, 2u, 1u, 0u})
        expected += word(w);
    // One byte per state and not a word, so the words that follow are not aligned to four bytes.
    expected += std::string("\1\0\0", 3);
    // Run starts 0, 5, 8; list length 9; the list itself; bases 0, 1, 2; slot count 18. A run is
    // its letter and target pairs plus an end marker, so the lengths are 5, 3 and 1. The slot
    // count is the highest used slot, 17, plus one.
    for (uint32_t w : {0u, 5u, 8u, 9u, 2u, 1u, 17u, 2u, 100000001u, 2u, 2u, 100000001u, 100000001u, 0u, 1u, 2u, 18u})
        expected += word(w);
    std::vector<uint32_t> check(18, 0), targets(18, 0);
    // The slot is base plus letter: 0 + 2 and 0 + 17 for state 0, 1 + 2 for state 1. The check
    // array holds the letter, the target array the state reached.
    check[2] = 2, targets[2] = 1, check[17] = 17, targets[17] = 2, check[3] = 2, targets[3] = 2;
    for (uint32_t w : check)
        expected += word(w);
    expected += word(18);
    for (uint32_t w : targets)
        expected += word(w);
    EXPECT_EQ(bytes_of(t.get()), expected);
}

TEST(LiTrigsetFile, RoundTripGivesIdenticalLookups)
{
    std::mt19937 rng(77);
    const Source src = random_source(rng, 400, 5000);
    AtL44Ptr a = automaton_of(src);
    TrigsetPtr t = compact_of(a.get());
    ASSERT_NE(t, nullptr);
    const std::string bytes = bytes_of(t.get());
    TrigsetPtr back(read_bytes(bytes));
    ASSERT_NE(back, nullptr);
    // Neither owner nor count is part of the written block, so the reader has to set them itself.
    EXPECT_EQ(back->owner, 0u);
    EXPECT_EQ(back->count, 0u);
    expect_same(back.get(), a.get(), 5002);
    for (uint32_t s = 0; s < t->n; s++)
        EXPECT_EQ(state_has_rtn_li(back.get(), s), state_has_rtn_li(t.get(), s));
    // Writing the read copy again must give the same bytes, which also compares the stored arrays
    // that the lookups do not touch.
    EXPECT_EQ(bytes_of(back.get()), bytes);
}

TEST(LiTrigsetFile, WriterReportsEveryFailedWrite)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    const size_t total = bytes_of(t.get()).size();
    // The whole block is 255 bytes, so the device gives out at the first byte, after the first
    // word, after 127 bytes inside the check array, and one byte before the end. The writer has to
    // report the last case too, although almost everything was accepted.
    for (int64_t budget : {int64_t{0}, int64_t{4}, static_cast<int64_t>(total / 2), static_cast<int64_t>(total - 1)}) {
        qv_test::FailingStream device(qv_test::StreamFault{.byte_budget = budget});
        EXPECT_EQ(write_li_trigset(device.file(), t.get()), 0) << budget;
    }
    qv_test::FailingStream whole;
    EXPECT_EQ(write_li_trigset(whole.file(), t.get()), 1);
    EXPECT_EQ(whole.bytes().size(), total);
}

// Each case overwrites one word of a good block. The offsets hold for small_source and the present
// layout only; a change to either means working them out again.
TEST(LiTrigsetFile, DamagedBlocksAreRefusedWithTheirMessage)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    const std::string good = bytes_of(t.get());
    // n = 3, L = 9: the run starts at 12 + 24 + 3 = 39, L at 51, bases at 91, m at 103,
    // target length at 103 + 4 + 72 = 179.
    struct Case {
        const char *what;
        size_t at;
        uint32_t value;
        const char *message;
    };
    // The list begins at 55, after its length word, and the targets at 183, after theirs. So 55 +
    // 4 is the first target of state 0, 55 + 4 * 8 the end marker of state 2, and 183 + 4 * 2 the
    // target in slot 2. Target 3 is the smallest wrong one, as the states are 0 to 2. The three
    // huge counts are matched on a general phrase only.
    const std::vector<Case> cases = {
        {"type", 0, 2039838, "Incorrect file type"},
        {"version", 4, 2, "Unknown version"},
        {"target length", 179, 17, "rules.bin: 17 targets for 18 slots"},
        {"target beyond the states", 183 + 4 * 2, 3, "rules.bin: target 3 of slot 2 is not a state"},
        {"run start", 39 + 4, 1000, "rules.bin: transitions of state 1 are damaged"},
        {"run target", 55 + 4, 9, "rules.bin: transitions of state 0 are damaged"},
        {"run end", 55 + 4 * 8, 4, "rules.bin: transitions of state 2 are damaged"},
        {"huge state count", 8, 0x7fffffff, "trigger automaton"},
        {"huge list", 51, 0x7fffffff, "trigger automaton"},
        {"huge slot count", 103, 0x7fffffff, "trigger automaton"},
    };
    for (const Case &c : cases) {
        std::string bytes = good;
        put_word(bytes, c.at, c.value);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes, "rules.bin"), nullptr) << c.what;
        EXPECT_TRUE(errors.any_contains(c.message)) << c.what << ": " << errors.last();
    }
}

TEST(LiTrigsetFile, EveryCutIsRefused)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    const std::string good = bytes_of(t.get());
    // Cuts at each length from 0 to one byte short, so cuts between two arrays and in the middle
    // of a word are both covered.
    for (size_t cut = 0; cut < good.size(); cut++) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(good.substr(0, cut), "rules.bin"), nullptr) << cut;
        EXPECT_TRUE(errors.any_contains("Truncated trigger automaton in rules.bin")) << cut << ": " << errors.last();
    }
    // Here the stream itself fails after 20 bytes, and no name is given; the reader still has to
    // return null.
    FILE *broken = qv_test::stream_failing_after(good.substr(0, 20));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_li_trigset(broken), nullptr);
    fclose(broken);
}

// A list-form trigger set with its automaton. The member order matters: t is initialised from
// list, and since members are destroyed in reverse order, t goes before the automaton it works on.
struct Dynamic {
    AtL44Ptr list{init_at_l44(4)};
    TrigsetPtr t{init_list_li_trigset(list.get())};
};

// The letters from state 0 along the single path, up to a final state.
std::vector<uint32_t> path_from_start(const li_trigset *t)
{
    std::vector<uint32_t> out;
    uint32_t s = 0;
    li_trigset_cursor c{};
    // Follows the first transition only and stops at a type other than 0 or at a state without
    // transitions. A cycle of type 0 states would keep it running, so it suits single paths only.
    while (state_type_li_trigset(t, s) == 0 && first_trans_li_trigset(t, &c, s) == 1) {
        out.push_back(c.letter);
        s = c.target;
    }
    return out;
}

TEST(LiTrigsetDynamic, ConceptTriggerPathAndNoNewStateTheSecondTime)
{
    Dynamic d;
    const uint32_t words[] = {70, 71}, trailing[] = {58, 4};
    EXPECT_EQ(add_match_to_dynamic_li_trigset(d.t.get(), words, 2, trailing, 2, 12, 90, nullptr), 1);
    // The words 70, 71 follow the 4, the label 90 follows the 5, and 12 stands directly before the
    // trailing letters. Twelve letters on one path make the 13 states expected below.
    EXPECT_EQ(path_from_start(d.t.get()),
              (std::vector<uint32_t>{2, 4, 70, 71, 5, 90, 3, 7, 29, 12, 58, 4}));
    const uint32_t states = d.t->n;
    EXPECT_EQ(states, 13u);
    EXPECT_EQ(add_match_to_dynamic_li_trigset(d.t.get(), words, 2, trailing, 2, 12, 90, nullptr), 1);
    EXPECT_EQ(d.t->n, states);
    // Another label shares the prefix only.
    dl_tab *scratch = init_dl_tab(2);
    EXPECT_EQ(add_match_to_dynamic_li_trigset(d.t.get(), words, 2, trailing, 2, 12, 91, scratch), 1);
    // Label 91 shares the five letters 2, 4, 70, 71, 5. The remaining seven, from 91 to the last
    // 4, get new states, because the equal endings are not merged.
    EXPECT_EQ(d.t->n, states + 7);
    free_dl_tab(scratch);
    EXPECT_EQ(out_degree_li_trigset(d.t.get(), 0), 1);
    EXPECT_EQ(lookup(d.t.get(), 0, 2), 1u);
    EXPECT_EQ(lookup(d.t.get(), 0, 3), QV_NONE);
    EXPECT_EQ(state_has_rtn_li(d.t.get(), 0), 0);
}

TEST(LiTrigsetDynamic, RemovalTriggerPath)
{
    Dynamic d;
    const uint32_t words[] = {80};
    EXPECT_EQ(add_remove_item_to_dynamic_li_trigset(d.t.get(), words, 1, 75, nullptr), 1);
    // The label 75 is used three times, after 27, after 4 and after 5, while the word 80 occurs
    // once, between 2 and 3.
    EXPECT_EQ(path_from_start(d.t.get()),
              (std::vector<uint32_t>{27, 75, 21, 2, 4, 75, 5, 75, 3, 2, 80, 3, 22, 7, 30, 10}));
}

TEST(LiTrigsetDynamic, PathEndingInAStateOfAnotherTypeIsRefused)
{
    Dynamic d;
    const uint32_t words[] = {70};
    ASSERT_EQ(add_match_to_dynamic_li_trigset(d.t.get(), words, 1, nullptr, 0, 1, 90, nullptr), 1);
    uint32_t end = 0;
    li_trigset_cursor c{};
    while (first_trans_li_trigset(d.t.get(), &c, end) == 1)
        end = c.target;
    // The change goes through the automaton and is seen by the trigger set, since both work on the
    // same states. Adding the same trigger then reaches an end state with a foreign type, which
    // must be refused and left at 6.
    set_type_at_l44(d.list.get(), end, 6);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_match_to_dynamic_li_trigset(d.t.get(), words, 1, nullptr, 0, 1, 90, nullptr), 0);
    EXPECT_GE(errors.count(), 1u);
    EXPECT_EQ(get_type_at_l44(d.list.get(), end), 6u);
}

TEST(LiTrigsetDynamic, PartialMatchChainsNewStatesToTheTarget)
{
    Dynamic d;
    const uint32_t words[] = {70};
    ASSERT_EQ(add_match_to_dynamic_li_trigset(d.t.get(), words, 1, nullptr, 0, 1, 90, nullptr), 1);
    const uint32_t before = d.t->n, letters[] = {100, 101};
    EXPECT_EQ(add_partial_match_to_dynamic_li_trigset(d.t.get(), 2, 3, letters, 2, 90), 1);
    // Two letters and the code 5 need three new states; the label 90 then leads into the existing
    // state 3 and adds none.
    EXPECT_EQ(d.t->n, before + 3);
    uint32_t s = 2;
    for (uint32_t l : {100u, 101u, 5u}) {
        const uint32_t next = lookup(d.t.get(), s, l);
        ASSERT_GE(next, before) << l;
        s = next;
    }
    EXPECT_EQ(lookup(d.t.get(), s, 90), 3u);
    qv_test::ErrorRecorder errors;
    // State 1000 does not exist, so it cannot serve as the target.
    EXPECT_EQ(add_partial_match_to_dynamic_li_trigset(d.t.get(), 2, 1000, letters, 2, 90), 0);
}

TEST(LiTrigsetDynamic, CompactFormTakesNoDynamicTrigger)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    const uint32_t words[] = {70};
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_match_to_dynamic_li_trigset(t.get(), words, 1, nullptr, 0, 1, 90, nullptr), 0);
    FILE *out = tmpfile();
    // The reverse restriction: the list form is not written, and the position 0 shows that not
    // even a header went out. The temporary Dynamic lives to the end of the full expression, so
    // its pointer is valid during the call.
    EXPECT_EQ(write_li_trigset(out, Dynamic().t.get()), 0);
    EXPECT_EQ(ftell(out), 0);
    fclose(out);
}

TEST(LiTrigsetDisplay, StatesTypesAndTransitions)
{
    AtL44Ptr a = automaton_of(small_source());
    TrigsetPtr t = compact_of(a.get());
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_EQ(display_li_trigset_std(out, t.get(), nullptr), 1);
    // open_memstream guarantees text and size only after a flush or close, so the stream is closed
    // before they are read. The buffer then belongs to the caller and is freed below.
    fclose(out);
    EXPECT_EQ(std::string(text, size),
              "TRIGSET 3 states\n[0,0(out=2)]:-  (2) -> 1,-  (17) -> 2,\n[1,0(out=1)]:-  (2) -> 2,\n[2,5(out=0)]:\n");
    free(text);
}

}  // namespace
