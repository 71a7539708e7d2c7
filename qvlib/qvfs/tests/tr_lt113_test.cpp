// The byte-table transducer: runs written from a TR_L143 and refused when they cannot hold
// it, application with several paths side by side and its bounds, files, the automaton
// through the transducer, the fso slots, the file form and the memory image.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/tr_compiled_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvfs/repr/tr_lt113.h"
#include "qvfs/repr/tr_lt113_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/slp.h"

namespace {

using trc_test::State;

// unique_ptr skips its deleter when it holds null, so a refused conversion needs no special case
// in the tests.
struct LT113Deleter {
    void operator()(tr_lt113 *tr) const { rm_tr_lt113(tr, 0); }
};
using LT113Ptr = std::unique_ptr<tr_lt113, LT113Deleter>;
struct ApplierDeleter {
    // free_apply_tr_lt113 wants the address of a pointer, and here it gets that of the by-value
    // parameter. The unique_ptr does not read its own copy again after this call.
    void operator()(apply_tr_lt113 *a) const { free_apply_tr_lt113(&a); }
};
using ApplierPtr = std::unique_ptr<apply_tr_lt113, ApplierDeleter>;

// Builds a TR_L143 from the list and converts it. A state is its type, with 0 for not terminal,
// followed by its transitions as input letter, output letter and target state number. A refused
// conversion comes back as an empty pointer. The source is freed on return, so the result has to
// stand without it.
LT113Ptr compile(const std::vector<State> &states, uint32_t epsilon = QV_NONE)
{
    trc_test::L143Ptr tr = trc_test::transducer(states);
    // The epsilon must be set before the conversion, which is the last use made of the source.
    // QV_NONE stands for a transducer without an epsilon.
    tr->props->epsilon[0] = epsilon;
    return LT113Ptr(tr_l143_2_tr_lt113(tr.get()));
}

// {ab:xy, ab:zw}.
const std::vector<State> kTwoOutputs = {
    {0, {{'a', 'x', 1}, {'a', 'z', 2}}}, {0, {{'b', 'y', 3}}}, {0, {{'b', 'w', 3}}}, {5, {}}};

// Runs a fresh applier over s. Band 1 reads input letters and writes output letters; band 2 does
// the reverse. The multiset makes the order in which paths finish irrelevant but keeps duplicates,
// so two paths that write the same string still count as two.
std::multiset<std::string> apply(const tr_lt113 *tr, const char *s, uint32_t band, uint32_t paths = 10,
                                 uint32_t width = 20)
{
    ApplierPtr a(alloc_apply_tr_lt113(paths, width));
    char **outputs = nullptr;
    const uint32_t n = apply_tr_lt113_buff(&outputs, s, tr, a.get(), band, 0);
    std::multiset<std::string> all;
    // The strings are copied here because the applier is freed on return, and nothing in this
    // function frees the outputs themselves.
    for (uint32_t i = 0; i < n; i++)
        all.insert(outputs[i]);
    return all;
}

TEST(TrLt113Compile, RunsHoldTheMarkerTheTransitionsAndTheEnd)
{
    // Type 7 is chosen to show that a run records only that its state is terminal: the expected
    // bytes hold the marker 0xff and no 7.
    LT113Ptr tr = compile({{0, {{'a', 'x', 1}}}, {7, {{'b', 'y', 0}}}});
    ASSERT_NE(tr, nullptr);
    // A transition takes five bytes: input, output, then the target as a three-byte offset, low
    // byte first. Run 0 is 5 + 1 = 6 bytes long, so the transition to state 1 holds 6, the place
    // where run 1 starts, and not 1. The explicit lengths 6 and 7 keep the zero bytes, and the
    // literal is split after \xff because the b that follows would be read as another hex digit.
    const std::string want = std::string("ax\x06\0\0\xfe", 6) + std::string("\xff" "by\0\0\0\xfe", 7);
    ASSERT_EQ(tr->len, want.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(tr->table), tr->len), want);
    EXPECT_EQ(tr->nb_states, 2u);
    EXPECT_EQ(tr->nb_trans, 2u);
}

TEST(TrLt113Compile, InputLettersTheRunsUseAsMarkersAreRefusedWithNothingMade)
{
    // Where an input letter would stand, byte 254 closes a run and byte 255 marks it terminal, so
    // neither can be a letter there. Each case puts its letter in state 1, the state that the
    // message has to name.
    struct Case {
        uint8_t letter;
        const char *error;
    };
    for (const Case &c : {Case{254, "Conflict at state 1 with END_TRANSI_TR_LT113.\n"},
                          Case{255, "Conflict at state 1 with IS_TERMINAL_TR_LT113.\n"}}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(compile({{0, {{'a', 'x', 1}}}, {0, {{c.letter, 'y', 2}}}, {5, {}}}), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
    // As output letters they are plain bytes.
    LT113Ptr tr = compile({{0, {{'a', 254, 1}, {'b', 255, 1}}}, {5, {}}});
    ASSERT_NE(tr, nullptr);
    // In b:255 the 255 is the second byte of its transition, where no marker is expected, so it
    // reaches the output unchanged.
    EXPECT_EQ(apply(tr.get(), "b", 1), std::multiset<std::string>{"\xff"});
}

TEST(TrLt113Compile, RunsPastThreeByteOffsetsAreRefused)
{
    // 16,777,216 bytes of runs: 13,108 states of 256 transitions each (1,281 bytes a run).
    tr_l143 *source = init_tr_l143(13109);
    // 13,108 runs of 1,281 bytes come to 16,791,348 bytes, while the highest offset three bytes
    // can hold is 16,777,215.
    const uint32_t n = 13108;
    // The bound is inclusive: state n is the extra one that ends the chain. All states exist
    // before the transitions are added, since each state s points to s + 1.
    for (uint32_t s = 0; s <= n; s++)
        add_state_tr_l143(source);
    set_type_tr_l143(source, n, 5);
    // The condition leaves letters 0 to 127, each with outputs 1 and 0, which makes 256
    // transitions a state and 256 * 5 + 1 = 1,281 bytes a run. No input letter reaches 254, so the
    // refusal cannot come from a marker conflict.
    for (uint32_t s = 0; s < n; s++)
        for (uint32_t l = 254; l-- > 0;)   // descending: each cell goes first, at no cost
            for (uint32_t out : {1u, 0u})
                if (l * 2 + out < 256)
                    add_tr_trl143_ordered(source, s, l, out, s + 1);
    // Both flags hold by construction: each state is reached from the one before it and leads on
    // to the terminal state.
    source->props->pruned = PROP_YES;
    source->props->accessible = PROP_YES;
    qv_test::ErrorRecorder errors;
    tr_lt113 *tr = tr_l143_2_tr_lt113(source);
    free_tr_l143(source);
    EXPECT_EQ(tr, nullptr);
    EXPECT_EQ(errors.last(), "Unable to do 3-byte tr_lt113 conversion\n");
    rm_tr_lt113(tr, 0);
}

TEST(TrLt113Compile, AnUnprunedSourceIsCompiledFromItsUsefulPart)
{
    // The last argument leaves the source unpruned. State 2 is not terminal and has no way out, so
    // b:y can never end a word. The useful part is states 0 and 1 with a:x, which is why two
    // states remain and "b" gives nothing.
    trc_test::L143Ptr source = trc_test::transducer({{0, {{'a', 'x', 1}, {'b', 'y', 2}}}, {5, {}}, {0, {}}}, false);
    LT113Ptr tr(tr_l143_2_tr_lt113(source.get()));
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->nb_states, 2u);
    EXPECT_EQ(apply(tr.get(), "a", 1), std::multiset<std::string>{"x"});
    EXPECT_TRUE(apply(tr.get(), "b", 1).empty());
}

// The wrapper that prunes an unpruned source gives its use back: a holder's count is as it was.
TEST(TrLt113Compile, CompilingLeavesTheSourceUseCountAsItWas)
{
    // The source is released from its smart pointer because the fso takes over freeing it; two
    // owners would free it twice.
    tr_l143 *source = trc_test::transducer({{0, {{'a', 'x', 1}, {'b', 'y', 2}}}, {5, {}}, {0, {}}}, false).release();
    fso *holder = tr_l143_to_fsobject(source);
    ASSERT_NE(holder, nullptr);
    // Read after the holder is made, so the holder's own use is already in the figure that the
    // conversion has to restore.
    const uint32_t before = source->count;
    LT113Ptr tr(tr_l143_2_tr_lt113(source));
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(source->count, before);
    rm_fsobject(holder);   // frees the source: a use left behind would leak it
}

// --------------------------------------------------------------------------- application

TEST(TrLt113Apply, EveryPathGivesItsOutputOnEitherBand)
{
    LT113Ptr tr = compile(kTwoOutputs);
    EXPECT_EQ(apply(tr.get(), "ab", 1), (std::multiset<std::string>{"xy", "zw"}));
    // A newline at the end of the string is not taken as a letter, so lines can be passed in as
    // they were read.
    EXPECT_EQ(apply(tr.get(), "ab\n", 1), (std::multiset<std::string>{"xy", "zw"}));
    // On band 2 the z picks the second path and the w finishes it, and the inputs a and b are what
    // gets written.
    EXPECT_EQ(apply(tr.get(), "zw", 2), std::multiset<std::string>{"ab"});
    EXPECT_EQ(apply(tr.get(), "zw", 3), std::multiset<std::string>{""});   // reads outputs, writes nothing
    // Reading "a" ends on states 1 and 2, neither of them terminal. In "abc" the terminal state is
    // reached too early, with c still unread and no transition to take it.
    EXPECT_TRUE(apply(tr.get(), "a", 1).empty());
    EXPECT_TRUE(apply(tr.get(), "abc", 1).empty());
}

TEST(TrLt113Apply, EpsilonLettersAreNeitherReadNorWritten)
{
    // e = '#': a:x, then #:q without reading, then c read without writing. At the end of
    // the string a path stops where it is: "a" ends on a state that is not terminal.
    LT113Ptr tr = compile({{0, {{'a', 'x', 1}}}, {0, {{'#', 'q', 2}}}, {0, {{'c', '#', 3}}}, {5, {}}}, '#');
    EXPECT_TRUE(apply(tr.get(), "a", 1).empty());
    // A '#' in the string changes nothing: "a#c" and "ac" both give xq, and both give it once.
    EXPECT_EQ(apply(tr.get(), "a#c", 1), std::multiset<std::string>{"xq"});
    EXPECT_EQ(apply(tr.get(), "ac", 1), std::multiset<std::string>{"xq"});
}

TEST(TrLt113Apply, PathsThatOutgrowTheirBuffersOrFindNoSlotAreDropped)
{
    LT113Ptr chain = compile({{5, {{'a', 'b', 0}}}});
    // Width 6 leaves room for 4 letters, so "aaaa" is the longest input that this applier takes.
    EXPECT_EQ(apply(chain.get(), "aaaa", 1, 4, 6), std::multiset<std::string>{"bbbb"});
    EXPECT_TRUE(apply(chain.get(), "aaaaa", 1, 4, 6).empty());   // input past width - 2
    // An epsilon loop that writes: the output would overflow, so the path goes.
    LT113Ptr loop = compile({{5, {{'#', 'o', 0}}}}, '#');
    // The loop writes an o on each turn without reading the x, so the path can never finish and
    // has to be dropped for the call to return.
    EXPECT_TRUE(apply(loop.get(), "x", 1, 4, 6).empty());
    // With nothing to read, the path stops at once on the terminal state, before the loop writes
    // anything.
    EXPECT_EQ(apply(loop.get(), "", 1, 4, 6), std::multiset<std::string>{""});
    // Three continuations for two paths: one is given up.
    LT113Ptr three = compile({{0, {{'a', 'x', 1}, {'a', 'y', 1}, {'a', 'z', 1}}}, {5, {}}});
    // The test checks how many outputs survive and not which ones, so the choice of the path that
    // is given up stays open.
    EXPECT_EQ(apply(three.get(), "a", 1, 2).size(), 2u);
    EXPECT_EQ(apply(three.get(), "a", 1, 3).size(), 3u);
}

TEST(TrLt113Apply, AppliersAreRefusedOutsideTheirBounds)
{
    qv_test::ErrorRecorder errors;
    // The three pairs fail on one bound each: no path, a width just under 2 and a width just over
    // 256.
    for (auto [paths, width] : {std::pair{0u, 10u}, {10u, 1u}, {10u, 257u}}) {
        EXPECT_EQ(alloc_apply_tr_lt113(paths, width), nullptr);
        EXPECT_EQ(errors.last(), "The applier of a TR_LT113 needs 1 path or more and a width from 2 to 256 (" +
                                     std::to_string(paths) + " paths, width " + std::to_string(width) + ")\n");
    }
    ApplierPtr widest(alloc_apply_tr_lt113(1, 256));
    EXPECT_NE(widest, nullptr);
}

TEST(TrLt113Apply, FilesGetOneLinePerOutputOrOut)
{
    LT113Ptr tr = compile(kTwoOutputs);
    for (int flag : {0, 1}) {
        // The input covers a plain line, a line ending in \r\n and a last line without a newline.
        // The first and last must give the same output, and "zz" matches no path.
        FILE *in = qv_test::stream_of(std::string("ab\nzz\r\nab"));
        const std::string out = qv_test::bytes_written_by(
            [&](FILE *f) { EXPECT_EQ(apply_tr_lt113_to_file(f, in, tr.get(), 1, flag), 1); });
        p_fclose(in);
        // With flag 1 each output line starts with the input and a comma. The OUT line stays the
        // same under both flags and does not show the input.
        EXPECT_EQ(out, flag ? "ab,xy\nab,zw\nOUT\nab,xy\nab,zw\n" : "xy\nzw\nOUT\nxy\nzw\n");
    }
}

// ------------------------------------------------------- the automaton through the transducer

TEST(TrLt113Inter, TheLanguageOfTheAutomatonGoesThroughWithItsOutputs)
{
    LT113Ptr tr = compile(kTwoOutputs);
    // Both words are in the automaton, but the transducer reads only "ab": its start state has no
    // transition on b. The result therefore keeps "ab" and loses "b".
    trc_test::L13Ptr words = trc_test::dictionary({"ab", "b"});
    trc_test::L143Ptr result(init_tr_l143(4));
    EXPECT_EQ(inter_apply_tr_lt113_at_l13_tr_l143(result.get(), tr.get(), words.get()), 1);
    uint32_t type = 0;
    EXPECT_NE(trc_test::walk(result.get(), "ab", &type), QV_NONE);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(trc_test::walk(result.get(), "b", &type), QV_NONE);
    // The two paths share no state between start and end, so both b transitions are kept along
    // with both a transitions.
    EXPECT_EQ(result->nb_trans, 4u);   // a:x, a:z, b:y, b:w
    trc_test::L13Ptr other = trc_test::dictionary({"b"});
    // The return value tells an empty result from a useful one: no word of this automaton is read
    // by the transducer, hence 0. The same result object is passed in again, still holding the
    // first answer.
    EXPECT_EQ(inter_apply_tr_lt113_at_l13_tr_l143(result.get(), tr.get(), other.get()), 0);
}

TEST(TrLt113Inter, ATerminalRunStillMatchesItsTransitionsAndEpsilonMoves)
{
    // State 1 is terminal with its own transitions; '#' is epsilon.
    LT113Ptr tr = compile({{0, {{'a', 'x', 1}}}, {5, {{'#', 'e', 2}, {'b', 'y', 2}}}, {5, {}}}, '#');
    trc_test::L13Ptr words = trc_test::dictionary({"a", "ab"});
    trc_test::L143Ptr result(init_tr_l143(4));
    // Starts with room for 2 although 4 pairs are coming, so the table of pairs has to grow during
    // the call.
    slp *pairs = init_slp(2);
    EXPECT_EQ(inter_apply_tr_lt113_at_l13_tr_l143_B(result.get(), tr.get(), words.get(), pairs), 1);
    // Pairs: (0,0), (1,run 1), (2,run 2) over b, (1,run 2) over the epsilon.
    EXPECT_EQ(result->nb_states, 4u);
    // Each distinct pair of an automaton state and a run becomes one state of the result, so the
    // two counts have to agree.
    EXPECT_EQ(nb_elts_slp(pairs), 4u);
    uint32_t type = 0;
    EXPECT_NE(trc_test::walk(result.get(), "ab", &type), QV_NONE);
    EXPECT_EQ(type, 5u);
    // The epsilon move leaves the automaton where it is, after "a", and moves the transducer to
    // run 2. It appears in the result as a transition on '#' itself.
    EXPECT_NE(trc_test::walk(result.get(), "a#", &type), QV_NONE);
    EXPECT_EQ(type, 5u);   // "a" is a word and the epsilon move ends on a terminal run
    free_slp(pairs);
}

// ------------------------------------------------------------------------- the fso slots

TEST(TrLt113Fso, SlotsWalkRunsByOffsetsAndFindLettersOnEitherBand)
{
    // The transitions start at bytes 0, 5 and 10, the end byte is at 15, and so the second run
    // starts at 16. A state is named by the offset of its run.
    LT113Ptr tr = compile({{0, {{'a', 'x', 1}, {'b', 'x', 1}, {'b', 'y', 1}}}, {5, {}}});
    fso *f = tr_lt113_to_fsobject(tr.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, 29u);
    const uint32_t run1 = 16;   // three transitions and the end byte
    EXPECT_EQ(f->slots.stateType(f, 0), 0);
    // The state was built with type 5, but the slot answers 1, as the run keeps no more than the
    // terminal marker.
    EXPECT_EQ(f->slots.stateType(f, run1), 1);
    // An offset past the end of the table is answered with 0, like a state that is not terminal.
    EXPECT_EQ(f->slots.stateType(f, 1000), 0);
    {
        // The iterator lives in its own block so that it is destroyed before free_fso_surface is
        // called on f.
        fso_trans_iterator it(f);
        std::vector<std::pair<uint32_t, uint32_t>> seen;
        for (void *t = it.first(0); t != nullptr; t = it.next()) {
            uint32_t L[2];
            f->slots.labelsX(f, L, t);
            seen.emplace_back(L[0], L[1]);
            EXPECT_EQ(f->slots.arrStateX(f, t), run1);
        }
        EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{'a', 'x'}, {'b', 'x'}, {'b', 'y'}}));
        // A run with no transitions gives null at once, although it starts with a marker byte.
        EXPECT_EQ(it.first(run1), nullptr);
        // Searching on band 1 matches output letters. Both a:x and b:x carry the x, and b:y is
        // passed over, so the second step finds nothing more.
        void *t = f->slots.firstTransLetX(f, it.get(), 0, 'x', 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(f->slots.labelX(f, t, 0), 'a');
        t = f->slots.nextTransLetX(f, t, 'x', 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(f->slots.labelX(f, t, 0), 'b');
        EXPECT_EQ(f->slots.nextTransLetX(f, t, 'x', 1), nullptr);
        t = f->slots.firstTransLetX(f, it.get(), 0, 'b', 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(f->slots.labelX(f, t, 1), 'x');
        f->slots.chgArrStateX(f, t, 0);
        EXPECT_EQ(f->slots.arrStateX(f, t), 0u);
        // The target is put back so that the structure check further down sees the table as it was
        // compiled.
        f->slots.chgArrStateX(f, t, run1);
    }
    // The old interface: handles are positions + 1.
    uint32_t h = f->slots.firstTransLet(f, 0, 'y', 1);
    // The transition b:y starts at byte 10, hence handle 11. Adding one keeps 0 free to mean that
    // there is no transition, as nextTrans answers after the last one.
    EXPECT_EQ(h, 11u);
    EXPECT_EQ(f->slots.label(f, h, 0), 'b');
    EXPECT_EQ(f->slots.arrState(f, h), run1);
    EXPECT_EQ(f->slots.nextTrans(f, h), 0u);
    EXPECT_EQ(f->slots.firstTrans(f, 0), 1u);
    // The first match on b is b:x at byte 5, handle 6, and the search goes on from there to b:y.
    EXPECT_EQ(f->slots.nextTransLet(f, 'b', 0, f->slots.firstTransLet(f, 0, 'b', 0)), 11u);
    EXPECT_NE(f->slots.getAlph(f, 0), nullptr);
    EXPECT_NE(f->slots.getAlph(f, 1), f->slots.getAlph(f, 0));
    // Bands are numbered 0 and 1, so band 2 has no alphabet.
    EXPECT_EQ(f->slots.getAlph(f, 2), nullptr);
    EXPECT_EQ(assert_struct_tr_lt113(tr.get()), 1);
    // The fso is released this way because tr still owns the transducer that it wraps.
    free_fso_surface(&f);
}

// ------------------------------------------------------------------- file form and display

std::string body_of(const tr_lt113 *tr)
{
    return qv_test::bytes_written_by([tr](FILE *f) { EXPECT_EQ(write_tr_lt113(f, tr), 1); });
}

TEST(TrLt113File, TheBodyReadsBackAndItsTransitionsAreCounted)
{
    LT113Ptr tr = compile(kTwoOutputs);
    const std::string bytes = body_of(tr.get());
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(106) + qv_test::le32(29));
    // The table is the last thing in the body, with its length, 25 here, stored just before it.
    // Counting back from the end avoids depending on the size of what comes earlier.
    EXPECT_EQ(bytes.substr(bytes.size() - tr->len - 8, 8), qv_test::le32(4) + qv_test::le32(static_cast<int32_t>(tr->len)));
    LT113Ptr back(qv_test::read_from_bytes(bytes, read_tr_lt113));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_trans, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back->table), back->len),
              std::string(reinterpret_cast<char *>(tr->table), tr->len));
    fso *f = tr_lt113_to_fsobject(tr.get());
    const std::string through_slot = qv_test::bytes_written_by([f](FILE *file) { EXPECT_EQ(f->slots.write(f, file), 1); });
    // The slot writes the type number in front of the body, which has that number as its second
    // field as well.
    EXPECT_EQ(through_slot, qv_test::le32(29) + bytes);
    free_fso_surface(&f);
}

TEST(TrLt113File, ReadingRefusesAnotherTypeRunsThatDoNotParseAndEveryCut)
{
    LT113Ptr tr = compile(kTwoOutputs);
    const std::string bytes = body_of(tr.get());
    qv_test::ErrorRecorder errors;
    // The type is the second field, bytes 4 to 7, so the first field is kept and 30 takes the
    // place of 29.
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(106) + qv_test::le32(30) + bytes.substr(8), read_tr_lt113), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect object type\n");
    const size_t table = bytes.size() - tr->len;
    struct Damage {
        size_t at;
        char value;
        const char *error;
    };
    // The runs start at bytes 0, 11, 17 and 23 of a 25-byte table. The first damage turns target
    // 11 into 7, inside run 0. The second replaces the last end byte, at 24, with a letter that
    // lacks the other four bytes of a transition. The third hits the end byte of run 0, and the
    // fourth the input letter of its second transition.
    const Damage damages[] = {
        {table + 2, 7, "Corrupt TR_LT113 transducer: target 7 is not a run\n"},
        {bytes.size() - 1, 'q', "Corrupt TR_LT113 transducer: a transition cut at byte 24\n"},
        {table + 10, '\x01', "Corrupt TR_LT113 transducer: "},   // run 0 loses its end
        {table + 5, '\xfe', "Corrupt TR_LT113 transducer: "},    // run 0 ends early
    };
    for (const Damage &d : damages) {
        std::string bad = bytes;
        bad[d.at] = d.value;
        EXPECT_EQ(qv_test::read_from_bytes(bad, read_tr_lt113), nullptr);
        // Only the start of the message is compared, because the last two cases leave the rest of
        // it open.
        EXPECT_EQ(errors.last().rfind(d.error, 0), 0u) << errors.last();
    }
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        // Earlier errors are cleared so that the count below proves that this very cut was
        // reported.
        errors.raised().clear();
        ASSERT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_tr_lt113), nullptr) << cut;
        ASSERT_GE(errors.count(), 1u) << cut;
    }
}

TEST(TrLt113File, WritersReportEveryRefusedWrite)
{
    LT113Ptr tr = compile(kTwoOutputs);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_tr_lt113(f, tr.get()) == 1; });
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_tr_lt113(f, tr.get()) != 0; });
    fso *w = tr_lt113_to_fsobject(tr.get());
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_fsobject(f, w) != 0; });
    free_fso_surface(&w);
}

TEST(TrLt113File, TheDisplayListsEveryRun)
{
    LT113Ptr tr = compile({{0, {{'a', 'x', 1}}}, {5, {}}});
    const std::string shown = qv_test::bytes_written_by([&](FILE *f) { display_tr_lt113(f, tr.get()); });
    EXPECT_EQ(shown.rfind("Transducer of type TR_L113\n--- PROPERTIES-----------.\n", 0), 0u);
    // Run 0 takes 6 bytes and run 1 takes 2, which gives the size 8. Runs are listed by offset, so
    // the target shows as 6 and the second line starts with 6.
    EXPECT_NE(shown.find("Nb of states\t:\t2\nSize of transitions\t:\t8\n[0,0]:-a,x->6,\n[6,5]:\n"), std::string::npos)
        << shown;
}

// ---------------------------------------------------------------------------- memory images

TEST(TrLt113Image, AnImageMovedElsewhereAndTheFsoImageRelocate)
{
    LT113Ptr tr = compile(kTwoOutputs);
    const uint64_t size = mem_tr_lt113(tr.get());
    EXPECT_EQ(size, 40 + amem_size(mem_props(tr->props)) + amem_size(tr->len));
    // The division is exact only if the size is a multiple of 8; otherwise the buffer would be too
    // short. Using uint64_t elements also gives the image 8-byte alignment.
    std::vector<uint64_t> built(size / 8, 0);
    ASSERT_EQ(serialize_tr_lt113(built.data(), tr.get()), size);
    std::vector<uint64_t> moved(built);
    // The first buffer is overwritten after the copy, so a pointer still aimed at the old place
    // would read wrong bytes and the apply below would fail.
    std::fill(built.begin(), built.end(), ~uint64_t{0});
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    LT113Ptr back(offset_pointers_tr_lt113(moved.data(), &extent));
    ASSERT_NE(back, nullptr);
    // The object lies inside the vector's memory, which the vector frees. Since moved is declared
    // before back, the bytes outlive the object that uses them.
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(apply(back.get(), "ab", 1), (std::multiset<std::string>{"xy", "zw"}));

    fso *f = tr_lt113_to_fsobject(tr.get());
    const uint64_t fsize = f->slots.memFSO(f);
    std::vector<uint64_t> fbuilt(fsize / 8, 0);
    ASSERT_EQ(f->slots.serializeFSO(f, fbuilt.data()), fsize);
    std::vector<uint64_t> fmoved(fbuilt);
    const image_extent fextent = qv_test::extent_between(fbuilt.data(), fmoved.data(), fsize);
    fso *fback = offset_pointers_fsobject(fmoved.data(), &fextent);
    ASSERT_NE(fback, nullptr);
    EXPECT_EQ(fback->type, 29u);
    EXPECT_EQ(fback->nb_transitions, 4u);
    // Applying through the surface pointer shows that the transducer inside the fso image was
    // relocated too, and not just the fso around it.
    EXPECT_EQ(apply(static_cast<tr_lt113 *>(fback->surface), "ab", 1).size(), 2u);
    rm_fsobject(fback);
    free_fso_surface(&f);
}

// A plain function, since it is passed by address as the release step for the raw pointers that
// pinned_transducer hands out.
void release_pinned(tr_lt113 *t)
{
    rm_tr_lt113(t, 0);
}

// The images stored on disk are read in place, so their bytes never change.
tr_lt113 *pinned_transducer()
{
    return compile(kTwoOutputs).release();
}
std::string pinned_file()
{
    // The smart pointer frees the transducer after the bytes are returned, even if the expectation
    // inside the lambda fails.
    std::unique_ptr<tr_lt113, decltype(&release_pinned)> t(pinned_transducer(), release_pinned);
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_tr_lt113(f, t.get()), 0u); });
}
std::string pinned_buffer()
{
    return qv_test::buffer_image_of<tr_lt113>(pinned_transducer, mem_tr_lt113, serialize_tr_lt113, release_pinned);
}

TEST(TrLt113Image, KeepsItsExactBytes)
{
    qv_test::check_pinned_image({"tr_lt113", pinned_file, pinned_buffer, 0x3bfce07ba3b84903ull});
    // The body written by write_tr_lt113 has its own digest, because it is a different form from
    // the image checked above and could change separately.
    tr_lt113 *t = pinned_transducer();
    EXPECT_EQ(qv_test::digest_of(body_of(t)), 0x8e62b69691bba1e3ull);
    release_pinned(t);
}

TEST(TrLt113Image, DamagedImagesAreRefusedOrSafe)
{
    // Each entry gives a name, a builder of the intact bytes, a way to open an image, a use of the
    // opened object and its release.
    static const qv_test::damaged_image_kind kinds[] = {
        {"tr_lt113",
         [] {
             LT113Ptr tr = compile(kTwoOutputs);
             return qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_tr_lt113(f, tr.get()); });
         },
         [](const void *image, const image_extent *extent) -> void * { return offset_pointers_tr_lt113(image, extent); },
         [](const void *object) {
             // Applying on both bands makes the walk follow the targets stored in the table, so an
             // accepted image is really read and not just opened.
             apply(static_cast<const tr_lt113 *>(object), "ab", 1);
             apply(static_cast<const tr_lt113 *>(object), "zw", 2);
         },
         [](void *object) { rm_tr_lt113(static_cast<tr_lt113 *>(object), 0); }},
        {"tr_lt113 fso",
         [] {
             LT113Ptr tr = compile(kTwoOutputs);
             fso *f = tr_lt113_to_fsobject(tr.get());
             std::string bytes = qv_test::bytes_written_by([f](FILE *file) { serialize_to_file_fsobject(file, f); });
             free_fso_surface(&f);
             return bytes;
         },
         [](const void *image, const image_extent *extent) -> void * {
             return offset_pointersFSO_tr_lt113_with_plmr(image, extent, nullptr);
         },
         [](const void *object) {
             fso *f = static_cast<fso *>(const_cast<void *>(object));
             // The walk covers the run at offset 0 and looks up each target. Other runs cannot be
             // counted off by state number, since a state here is a byte offset.
             fso_trans_iterator it(f);
             for (void *t = it.first(0); t != nullptr; t = it.next())
                 f->slots.stateType(f, f->slots.arrStateX(f, t));
         },
         [](void *object) { rm_fsobject(static_cast<fso *>(object)); }},
    };
    for (const qv_test::damaged_image_kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        qv_test::check_damaged_images(kind);
    }
}

}  // namespace
