// The recursive network's record: sub-automata and spares, growth of the slots, clearing,
// flattening between "#c" and "c#", the stream form with its failures, the display, the
// pool of networks and the tag engine's life cycle.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/ltk_engine.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvfs/algo/p_engine.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_cookies.h"
#include "qvtag/bup_rtn/bup_rtn.h"
#include "qvtag/bup_rtn/bup_rtn_apply.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/bup_rtn_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using bup_rtn_test::listing;
using bup_rtn_test::release;

// The record is tested through networks made by hand, which fix the state numbers, and through
// applied(), which gives one with real units. The automaton a network was started from is freed
// with it by rm_bup_rtn, unless the caller holds a use of its own.
class BupRtnRecordTest : public testing::Test {
protected:
    bup_rtn_test::grammar gram;   // the alphabets and kinds

    fso *word_path(const std::vector<std::string> &words) { return bup_rtn_test::flat_lattice(&gram.alph, 1, words); }

    // A network over the sentence with the grammar applied: two units.
    bup_rtn *applied()
    {
        fso *input = gram.sentence({"in", "new", "york", "city"});
        alph_o *bands[2] = {gram.alph, gram.integers};
        fso *main = init_fso_from_model(2, bands, 1);
        // main is not released here, since the network made from it frees it. The input goes as
        // soon as the grammar is applied, so the network must not lean on it later.
        bup_rtn *r = init_bup_rtn_from_fso(main);
        EXPECT_EQ(apply_botup_gram_word(r, input, gram.g), 1);
        release(input);
        return r;
    }
};

TEST_F(BupRtnRecordTest, SparesAreReusedBeforeANewAutomatonIsMade)
{
    bup_rtn *r = init_bup_rtn();
    ASSERT_NE(r, nullptr);
    fso *f = word_path({"a", "b"});
    std::set<fso *> made;
    // The same automaton is added three times and gives three different ones, so the network
    // stores copies and f stays the caller's to release.
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_EQ(add_sub_fso_rfso(r, f), i);
        made.insert(r->subs[i]);
    }
    EXPECT_EQ(made.size(), 3u);
    clear_bup_rtn(r);
    EXPECT_EQ(r->nb_subs, 0u);
    EXPECT_EQ(r->nb_spares, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        // The spare is looked up before the call because the call takes it off the tab. Spares
        // come off the end: with 3 of them the first new unit gets entry 2, then 1, then 0.
        fso *last_spare = static_cast<fso *>(get_at_dp_tab(r->spares, r->nb_spares - 1));
        ASSERT_EQ(add_sub_fso_rfso(r, f), i);
        EXPECT_EQ(r->subs[i], last_spare);
        EXPECT_EQ(listing(r->subs[i]), listing(f));
    }
    EXPECT_EQ(r->nb_spares, 0u);
    ASSERT_EQ(add_sub_fso_rfso(r, f), 3u);
    // The three earlier automata are still alive inside the network, so a new one cannot happen to
    // have the address of one of them.
    EXPECT_EQ(made.count(r->subs[3]), 0u);   // no spare left: a new one
    EXPECT_EQ(listing(r->subs[3]), listing(f));
    release(f);
    rm_bup_rtn(r, 0);
}

TEST_F(BupRtnRecordTest, AFullArrayOfAHundredGrowsToTwoHundredKeepingItsEntries)
{
    bup_rtn *r = init_bup_rtn();
    fso *f = word_path({"a"});
    std::vector<fso *> first;
    for (uint32_t i = 0; i < 100; i++) {
        ASSERT_EQ(add_sub_fso_rfso(r, f), i);
        first.push_back(r->subs[i]);
    }
    EXPECT_EQ(r->capacity, 100u);
    // The hundredth entry fills the array without growing it; the next one, at index 100, doubles
    // the capacity.
    ASSERT_EQ(add_sub_fso_rfso(r, f), 100u);
    EXPECT_EQ(r->capacity, 200u);
    for (uint32_t i = 0; i < 100; i++)
        ASSERT_EQ(r->subs[i], first[i]) << i;
    for (uint32_t i = 101; i < 200; i++)
        EXPECT_EQ(r->subs[i], nullptr);
    release(f);
    rm_bup_rtn(r, 0);
}

TEST_F(BupRtnRecordTest, FlatteningInsertsTheUnitBetweenItsMarks)
{
    // The "#c" first among its state's transitions, then after another one.
    struct flatten_case {
        const char *name;
        bool other_first;
        const char *expected;
    };
    // Unit 0 is the path a b with states 0, 1 and 2. Its start falls on state 0, where "#c" left,
    // its final on state 3, where "c#" arrived, and its middle state becomes the new state 4. Only
    // the "#c" transition goes: states 1 and 2 keep theirs but can no longer be reached from 0.
    const flatten_case cases[] = {
        {"first transition", false, "0 -a-> 4\n1 -ID0-> 2\n2 -c#-> 3\n4 -b-> 3\n3:5\n"},
        {"later transition", true, "0 -x-> 3\n0 -a-> 4\n1 -ID0-> 2\n2 -c#-> 3\n4 -b-> 3\n3:5\n"},
    };
    for (const flatten_case &c : cases) {
        SCOPED_TRACE(c.name);
        fso *main = init_fso_from_model(1, &gram.alph, 1);
        for (int i = 0; i < 4; i++)
            main->slots.addState(main);
        const uint32_t x = bup_rtn_test::letter(gram.alph, "x"), open = bup_rtn_test::letter(gram.alph, "#c");
        const uint32_t id = bup_rtn_test::letter(gram.alph, "ID0"), close = bup_rtn_test::letter(gram.alph, "c#");
        // Added first, x puts "#c" second among the transitions of state 0, where taking it out
        // has to keep the one before it.
        if (c.other_first)
            main->slots.addTrans(main, 0, &x, 3);
        main->slots.addTrans(main, 0, &open, 1);
        main->slots.addTrans(main, 1, &id, 2);
        main->slots.addTrans(main, 2, &close, 3);
        main->slots.setStateType(main, 3, FSO_FINAL);
        bup_rtn *r = init_bup_rtn_from_fso(main);
        fso *unit = word_path({"a", "b"});
        ASSERT_EQ(add_sub_fso_rfso(r, unit), 0u);
        de_recusivizes_bup_rtn(r);
        EXPECT_EQ(listing(r->main), c.expected);
        EXPECT_EQ(r->nb_subs, 0u);
        EXPECT_EQ(r->nb_spares, 1u);
        release(unit);
        rm_bup_rtn(r, 0);
    }
}

TEST_F(BupRtnRecordTest, FlatteningLeavesMarksWithoutAUnitAlone)
{
    // A "#c" that opens no unit letter, a unit number that does not exist, a chain without
    // "c#" that turns round: nothing is expanded, and the loop ends.
    fso *main = init_fso_from_model(1, &gram.alph, 1);
    for (int i = 0; i < 6; i++)
        main->slots.addState(main);
    // Each row is start, label, target. From 0 one "#c" leads to "word" and another to "ID5",
    // while only unit 0 exists. From 2 a "#c" leads to "ID0", but from there the path runs 5 -z->
    // 4 -ID0-> 5 round and round without meeting "c#".
    const char *labels[][3] = {{"0", "#c", "1"}, {"1", "word", "2"}, {"0", "#c", "3"},
                               {"3", "ID5", "2"}, {"2", "#c", "4"}, {"4", "ID0", "5"}, {"5", "z", "4"}};
    for (const auto &t : labels) {
        const uint32_t l = bup_rtn_test::letter(gram.alph, t[1]);
        main->slots.addTrans(main, static_cast<uint32_t>(atoi(t[0])), &l, static_cast<uint32_t>(atoi(t[2])));
    }
    bup_rtn *r = init_bup_rtn_from_fso(main);
    fso *unit = word_path({"a"});
    add_sub_fso_rfso(r, unit);
    const std::string before = listing(main);
    de_recusivizes_bup_rtn(r);
    EXPECT_EQ(listing(r->main), before);
    EXPECT_EQ(r->nb_subs, 0u);
    release(unit);
    rm_bup_rtn(r, 0);
}

TEST_F(BupRtnRecordTest, TheStreamFormReadsBackAlike)
{
    bup_rtn *r = applied();
    ASSERT_EQ(r->nb_subs, 2u);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_bup_rtn(f, r) == 1; });
    ASSERT_GT(bytes.size(), 8u);
    // The stream opens with two 32-bit little-endian numbers; the second is the version, which the
    // test of refused streams changes to 2.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(384742) + qv_test::le32(1));
    FILE *in = qv_test::stream_of(bytes);
    bup_rtn *back = read_bup_rtn(in);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_subs, 2u);
    EXPECT_EQ(back->capacity, r->capacity);
    EXPECT_EQ(listing(back->main), listing(r->main));
    for (uint32_t i = 0; i < 2; i++)
        EXPECT_EQ(listing(back->subs[i]), listing(r->subs[i]));
    // The display names its parts.
    const std::string shown = qv_test::bytes_written_by([&](FILE *f) {
        display_bup_rtn(f, back);
        return true;
    });
    EXPECT_EQ(shown.rfind("BUP_RTN:\nMAIN FSOBJECT:\n", 0), 0u);
    EXPECT_NE(shown.find("2 sub fsos:\nSUB FSO 0:\n"), std::string::npos);
    EXPECT_NE(shown.find("SUB FSO 1:\n"), std::string::npos);
    rm_bup_rtn(back, 0);
    rm_bup_rtn(r, 0);
}

TEST_F(BupRtnRecordTest, CutOrForeignStreamsAreRefused)
{
    bup_rtn *r = applied();
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_bup_rtn(f, r) == 1; });
    rm_bup_rtn(r, 0);
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        bup_rtn *back = read_bup_rtn(in);
        p_fclose(in);
        EXPECT_EQ(back, nullptr) << "cut at " << cut;
        // A refused read gives null, which rm_bup_rtn accepts; the call has something to free only
        // if a cut stream was taken after all.
        rm_bup_rtn(back, 0);
    }
    EXPECT_GT(errors.count(), 0u);
    // The first number and all that follows the second are kept, so the version alone is the
    // reason for the refusal.
    FILE *in = qv_test::stream_of(qv_test::le32(384742) + qv_test::le32(2) + bytes.substr(8));
    EXPECT_EQ(read_bup_rtn(in), nullptr);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "Unknown version.");
    // Counts beyond the stream: sub-automata that cannot be there, slots out of all measure.
    fso *path = word_path({"a"});
    bup_rtn *empty = init_bup_rtn_from_fso(path);
    std::string plain = qv_test::bytes_written_by([&](FILE *f) { return write_bup_rtn(f, empty) == 1; });
    rm_bup_rtn(empty, 0);
    release(path);
    // With no units the stream ends in the number of sub-automata and the capacity, 4 bytes each,
    // so cutting 8 bytes lets the loop put its own two numbers there.
    const std::string head = plain.substr(0, plain.size() - 8);
    // The pairs are a million units with no bytes behind them, two thousand million slots for no
    // unit at all, and a count of -1, which would be 4294967295 if taken as unsigned.
    for (const auto &[subs, capacity] : {std::pair{1000000, 1000000}, std::pair{0, 2000000000}, std::pair{-1, 0}}) {
        FILE *bad = qv_test::stream_of(head + qv_test::le32(subs) + qv_test::le32(capacity));
        EXPECT_EQ(read_bup_rtn(bad), nullptr) << subs << " " << capacity;
        p_fclose(bad);
    }
}

TEST_F(BupRtnRecordTest, TheWriterSurvivesEveryFailingWrite)
{
    bup_rtn *r = applied();
    qv_test::run_write_failure_loop([&](FILE *s) { return write_bup_rtn(s, r) == 1; });
    rm_bup_rtn(r, 0);
}

TEST_F(BupRtnRecordTest, TheReleaseFollowsTheUseCount)
{
    bup_rtn *r = applied();
    // Count and owner are set by hand to stand for two holders. The owner decides only while the
    // count is 2 or more.
    r->count = 2;
    r->owner = 7;
    rm_bup_rtn(r, 3);   // not the owner: kept at 2
    EXPECT_EQ(r->count, 2);
    rm_bup_rtn(r, 7);
    EXPECT_EQ(r->count, 1);
    rm_bup_rtn(r, 3);   // below 2: freed whatever the owner (ASan checks the rest)
}

TEST_F(BupRtnRecordTest, ThePoolHandsOutOneNetworkPerNumberOfBands)
{
    bup_rtn_engine *e = init_bup_rtn_engine();
    ASSERT_NE(e, nullptr);
    alph_o *two[2] = {gram.alph, gram.integers};
    alph_o *one[1] = {gram.alph};
    tag_engine *te = init_tag_engine();
    fso *input = gram.sentence({"new", "york", "city"});
    // Two networks are out at the same time in each round, one per number of bands. If release did
    // not free their slots, n would reach 100 instead of staying at 2.
    for (int sentence = 0; sentence < 50; sentence++) {
        bup_rtn *r = get_rfso_bup_rtn_engine(e, 2, two);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(apply_botup_gram_word_buff(r, input, gram.g, te), 1);
        bup_rtn *flat = get_rfso_bup_rtn_engine(e, 1, one);
        ASSERT_NE(flat, nullptr);
        EXPECT_NE(flat, r);
        release_rfso_bup_rtn_engine(e, flat);
        release_rfso_bup_rtn_engine(e, r);
    }
    EXPECT_EQ(e->n, 2u);
    bup_rtn *a = get_rfso_bup_rtn_engine(e, 2, two);
    bup_rtn *b = get_rfso_bup_rtn_engine(e, 2, two);
    EXPECT_NE(a, b);   // the first is busy
    EXPECT_EQ(e->n, 3u);
    // Only a goes back. b stays out and the idle one-band network does not fit the next request,
    // so a is the one to expect.
    release_rfso_bup_rtn_engine(e, a);
    EXPECT_EQ(get_rfso_bup_rtn_engine(e, 2, two), a);   // its slot is free again
    release_rfso_bup_rtn_engine(e, nullptr);            // not handed out: nothing
    release(input);
    rm_tag_engine(te, 0);
    e->count = 2;
    rm_bup_rtn_engine(e, 5);
    EXPECT_EQ(e->count, 2);
    rm_bup_rtn_engine(e, 0);
    EXPECT_EQ(e->count, 1);
    rm_bup_rtn_engine(e, 5);   // below 2: freed with its networks
}

TEST_F(BupRtnRecordTest, TheTagEngineHoldsItsPoolsAndFreesThemWithItsOwner)
{
    tag_engine *e = init_tag_engine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 0u);
    EXPECT_EQ(e->mrph_engine->count, 1u);
    EXPECT_EQ(e->p_engine->count, 1u);
    EXPECT_EQ(e->ltk_engine->count, 1u);
    EXPECT_EQ(e->wdic_tfw_engine->count, 1);
    EXPECT_EQ(e->bup_rtn_engine->count, 1);
    // Unlike a network or its pool, the tag engine heeds the owner even when its count is 0, so
    // this call must free nothing. The check after it reads through the engine, which has to be
    // alive still.
    rm_tag_engine(e, 9);   // another owner: nothing
    EXPECT_EQ(e->mrph_engine->count, 1u);
    e->count = 2;
    rm_tag_engine(e, 0);
    EXPECT_EQ(e->count, 1u);
    rm_tag_engine(e, 0);   // freed with every pool (ASan checks)
    rm_tag_engine(nullptr, 0);
}

TEST_F(BupRtnRecordTest, TheTagEngineFreesPooledCursorsBeforeTheAutomataTheyWalk)
{
    // A lattice from the morphology pool walked with a cursor pooled by the automaton pool:
    // the cursor is freed through its automaton, which must still be there then.
    tag_engine *e = init_tag_engine();
    ASSERT_NE(e, nullptr);
    alph_o *bands[1] = {gram.alph};
    fso *lattice = get_fso_mrph_engine(e->mrph_engine, 1, bands);
    ASSERT_NE(lattice, nullptr);
    void *cursor = get_transX_p_engine(e->p_engine, lattice);
    ASSERT_NE(cursor, nullptr);
    // Both releases only hand things back to their pools: the idle cursor still refers to the idle
    // lattice, which belongs to another pool. Freeing the morphology pool first would leave the
    // cursor pointing at freed memory.
    release_transX_p_engine(e->p_engine, cursor);
    release_fso_mrph_engine(e->mrph_engine, lattice);
    rm_tag_engine(e, 0);   // ASan: no read of a freed automaton
}

}  // namespace
