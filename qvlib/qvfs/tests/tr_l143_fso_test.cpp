// A TR_L143 through the fso record: walking and editing by the X interface, band-1 letter
// search, refused targets, old-interface errors, alphabets per output kind, the kinds row and
// the stream form read back by its tag.
#include <string>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/tr_l143_test_support.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

using tr_l143_test::Cell;
using tr_l143_test::cells_of;
using tr_l143_test::rho_of;
using tr_l143_test::sample;
using tr_l143_test::TrPtr;

namespace {

// Holds a wrapper record for the length of a scope. The destructor gives back the record's use but
// leaves the transducer to its owner, so the TrPtr has to be declared before the FsoOf in order to
// outlive it. Copying one would free the record twice.
struct FsoOf {
    tr_l143 *tr;
    fso *f;
    explicit FsoOf(tr_l143 *t) : tr(t), f(tr_l143_to_fsobject(t)) {}
    ~FsoOf() { free_fso_surface(&f); }
};

// Every cell the X interface visits from s, with its labels and target.
std::vector<Cell> walk(fso *f, uint32_t s)
{
    std::vector<Cell> cells;
    // The cursor belongs to the caller. It is t that goes back to freeTransX at the end, since at
    // is null once the loop is over.
    void *t = f->slots.getTransX(f);
    for (void *at = f->slots.firstTransX(f, t, s); at != nullptr; at = f->slots.nextTransX(f, at)) {
        // One letter per band, which matches the dimension 2 that the record reports.
        uint32_t L[2];
        f->slots.labelsX(f, L, at);
        EXPECT_EQ(f->slots.labelX(f, at, 0), L[0]);
        EXPECT_EQ(f->slots.labelX(f, at, 1), L[1]);
        cells.push_back({L[0], L[1], f->slots.arrStateX(f, at)});
    }
    f->slots.freeTransX(f, t);
    return cells;
}

// Like walk, but visits just the cells whose letter in the given band matches: band 0 is the
// input, band 1 the output. The same letter and band must go to both the first and the next call.
std::vector<Cell> walk_letter(fso *f, uint32_t s, uint32_t letter, uint32_t band)
{
    std::vector<Cell> cells;
    void *t = f->slots.getTransX(f);
    for (void *at = f->slots.firstTransLetX(f, t, s, letter, band); at != nullptr;
         at = f->slots.nextTransLetX(f, at, letter, band))
        cells.push_back({f->slots.labelX(f, at, 0), f->slots.labelX(f, at, 1), f->slots.arrStateX(f, at)});
    f->slots.freeTransX(f, t);
    return cells;
}

TEST(TrL143Fso, WrapperTakesOneUseAndCopiesCounts)
{
    TrPtr tr = sample();
    {
        FsoOf w(tr.get());
        ASSERT_NE(w.f, nullptr);
        // The sample starts with no uses, so this one is the wrapper's.
        EXPECT_EQ(tr->count, 1u);
        EXPECT_EQ(w.f->type, FSO_TR_L143);
        EXPECT_EQ(w.f->nb_states, 3u);
        EXPECT_EQ(w.f->nb_transitions, 4u);
        EXPECT_EQ(w.f->slots.spaceDim(w.f), 2u);
        EXPECT_EQ(w.f->slots.directAccess(w.f, 0), 0);
        EXPECT_EQ(w.f->slots.consecutiveStates(w.f), 1);
        EXPECT_EQ(w.f->slots.memFSO(w.f), mem_fso_image(w.f, mem_image_tr_l143(tr.get())));
        EXPECT_EQ(w.f->slots.props(w.f), tr->props);
        EXPECT_NE(w.f->slots.serializeFSO, nullptr);
    }
    // Freeing the record drops the count to 0 without destroying the transducer, which is still
    // examined below.
    EXPECT_EQ(tr->count, 0u);
    EXPECT_EQ(assert_struct_tr_l143(tr.get()), 1);
    // The structure check must leave the count as it found it.
    EXPECT_EQ(tr->count, 0u);
}

TEST(TrL143Fso, XInterfaceWalksAndSearchesEachBand)
{
    TrPtr tr = sample();
    FsoOf w(tr.get());
    EXPECT_EQ(walk(w.f, 0), (std::vector<Cell>{{'a', 'x', 1}, {'a', 'x', 2}, {'a', 'y', 2}}));
    // State 2 has no cells: the first call gives null and the loop body is never entered.
    EXPECT_TRUE(walk(w.f, 2).empty());
    EXPECT_EQ(walk_letter(w.f, 0, 'a', 0).size(), 3u);
    // Cells are ordered by input letter first, so an output search can't stop at the first cell
    // that differs: y comes behind two cells with x.
    EXPECT_EQ(walk_letter(w.f, 0, 'y', 1), (std::vector<Cell>{{'a', 'y', 2}}));
    EXPECT_EQ(walk_letter(w.f, 0, 'x', 1), (std::vector<Cell>{{'a', 'x', 1}, {'a', 'x', 2}}));
    EXPECT_TRUE(walk_letter(w.f, 0, 'b', 0).empty());
    EXPECT_EQ(walk_letter(w.f, 0, 'a' + 256, 0).size(), 3u);   // input letters compare as bytes
}

TEST(TrL143Fso, EditingThroughSlotsKeepsBothCounts)
{
    TrPtr tr(init_tr_l143(0));
    FsoOf w(tr.get());
    fso *f = w.f;
    EXPECT_EQ(f->slots.addState(f), 0u);
    EXPECT_EQ(f->slots.addState(f), 1u);
    EXPECT_EQ(f->nb_states, 2u);
    // Set by hand so that the drop to unknown can be seen. The added transitions form no cycle,
    // but the slot doesn't work that out and withdraws both claims.
    tr->props->acyclic = PROP_YES;
    tr->props->tree = PROP_YES;
    const uint32_t L[][2] = {{'b', 1}, {'a', 7}, {'a', 2}};
    for (const auto &l : L)
        f->slots.addTrans(f, 0, l, 1);
    EXPECT_EQ(f->nb_transitions, 3u);
    EXPECT_EQ(tr->props->acyclic, PROP_UNKNOWN);
    EXPECT_EQ(tr->props->tree, PROP_UNKNOWN);
    // Added as b:1, a:7, a:2 and found sorted by input, then output.
    EXPECT_EQ(cells_of(tr.get(), 0), (std::vector<Cell>{{'a', 2, 1}, {'a', 7, 1}, {'b', 1, 1}}));
    f->slots.setStateType(f, 1, 5);
    EXPECT_EQ(f->slots.stateType(f, 1), 5);

    // Deleting from the linked cells needs the one before, hence two cursors: prev stays on a:2
    // while t moves on to a:7.
    void *t = f->slots.getTransX(f), *prev = f->slots.getTransX(f);
    f->slots.firstTransX(f, prev, 0);
    f->slots.firstTransX(f, t, 0);
    f->slots.nextTransX(f, t);   // (a,7)
    f->slots.chgArrStateX(f, t, 0);
    // The deletion hands back the same cursor, already on the following cell, so a loop that
    // deletes must not step forward again.
    EXPECT_EQ(f->slots.deleteTransX(f, 0, prev, t), t);   // now at (b,1)
    EXPECT_EQ(f->slots.labelX(f, t, 0), static_cast<uint32_t>('b'));
    // Removes a:2, the cell prev still stands on. From here on prev is only freed, not read.
    f->slots.deleteFirstTransX(f, 0);
    EXPECT_EQ(cells_of(tr.get(), 0), (std::vector<Cell>{{'b', 1, 1}}));
    EXPECT_EQ(tr->nb_trans, 1u);
    EXPECT_EQ(f->nb_transitions, 1u);
    f->slots.firstTransX(f, t, 0);
    // A null predecessor means that t is on the first cell. Nothing follows b:1, so the result is
    // null and the list is empty.
    EXPECT_EQ(f->slots.deleteTransX(f, 0, nullptr, t), nullptr);
    EXPECT_EQ(f->nb_transitions, 0u);
    f->slots.freeTransX(f, t);
    f->slots.freeTransX(f, prev);

    f->slots.addRho(f, 1, 1, 9);
    f->slots.addRho(f, 1, 1, 4);
    f->slots.addRho(f, 1, 1, 9);
    // Added as 9, 4, 9: the values come out sorted and the repeated one is kept once.
    EXPECT_EQ(rho_of(tr.get(), 1, 1), (std::vector<int32_t>{4, 9}));
    // Changes the transducer behind the record's back, so that only reAdjust can bring the
    // record's own count in line.
    tr->nb_states = 7;
    f->slots.reAdjust(f);
    EXPECT_EQ(f->nb_states, 7u);
    // The true number goes back before clear, because just two states exist and a count of 7 would
    // reach past them.
    tr->nb_states = 2;
    f->slots.clear(f);
    EXPECT_EQ(f->nb_states, 0u);
    EXPECT_EQ(tr->nb_states, 0u);
}

TEST(TrL143Fso, TargetsPastTwentyFourBitsAreRefusedBySlots)
{
    qv_test::ErrorRecorder errors;
    TrPtr tr = sample();
    FsoOf w(tr.get());
    fso *f = w.f;
    const uint32_t L[2] = {'c', 1};
    // Targets have 24 bits, so 16777215 is the largest and this is the first one too big. The
    // refusal must leave the count of transitions at 4.
    f->slots.addTrans(f, 1, L, 1u << 24);
    EXPECT_EQ(f->nb_transitions, 4u);
    EXPECT_EQ(errors.count(), 1u);
    void *t = f->slots.getTransX(f);
    f->slots.firstTransX(f, t, 1);
    f->slots.chgArrStateX(f, t, 1u << 24);
    // The cursor is on b:z from state 1, whose target 2 has to survive the refused change.
    EXPECT_EQ(f->slots.arrStateX(f, t), 2u);
    f->slots.freeTransX(f, t);
    const uint32_t h = cell_handle_tr_l143(tr.get(), tr->state[1]->trans);
    // The same number again, this time through a cell handle instead of a cursor.
    f->slots.chgArrState(f, h, 0x1000000u);
    EXPECT_EQ(f->slots.arrState(f, h), 2u);
    // One report for each of the three refused calls.
    EXPECT_EQ(errors.count(), 3u);
}

TEST(TrL143Fso, CellHandlesReadAndChangeLetters)
{
    TrPtr tr = sample(TR_L143_OUT_INTEGERS);
    FsoOf w(tr.get());
    fso *f = w.f;
    const uint32_t h = cell_handle_tr_l143(tr.get(), tr->state[1]->trans);
    // A handle of 0 would make the calls below meaningless, so the test stops here.
    ASSERT_NE(h, 0u);
    uint32_t L[2];
    f->slots.labels(f, L, h);
    EXPECT_EQ(L[0], static_cast<uint32_t>('b'));
    EXPECT_EQ(L[1], static_cast<uint32_t>('z'));
    // There are two bands, 0 and 1. Asking for a third gives 0 rather than a letter.
    EXPECT_EQ(f->slots.label(f, h, 2), 0u);
    f->slots.chgLabel(f, h, 'c', 0);
    f->slots.chgLabel(f, h, 77, 1);
    f->slots.chgArrState(f, h, 0);
    EXPECT_EQ(cells_of(tr.get(), 1), (std::vector<Cell>{{'c', 77, 0}}));
    struct VlabelCase {
        uint32_t kind, band;
        const char *want;
    };
    // The output 77 is unchanged in all rows and just the kind decides how it prints: the digits
    // 77 as an integer, the letter M as a byte. A band out of range adds no text.
    const VlabelCase cases[] = {{TR_L143_OUT_INTEGERS, 0, "c"}, {TR_L143_OUT_INTEGERS, 1, "77"},
                                {TR_L143_OUT_BYTES, 1, "M"}, {TR_L143_OUT_INTEGERS, 2, ""}};
    for (const VlabelCase &c : cases) {
        tr->output_kind = c.kind;
        d_string *ds = init_d_string(10);
        f->slots.vlabel(ds, f, h, c.band);
        EXPECT_STREQ(get_buff_d_string(ds), c.want) << c.kind << " " << c.band;
        free_d_string(ds);
    }
}

TEST(TrL143Fso, OldInterfaceSlotsReportTheirErrors)
{
    qv_test::ErrorRecorder errors;
    TrPtr tr = sample();
    FsoOf w(tr.get());
    fso *f = w.f;
    EXPECT_EQ(f->slots.firstTrans(f, 0), QV_NONE);
    EXPECT_EQ(f->slots.nextTrans(f, 1), QV_NONE);
    EXPECT_EQ(f->slots.firstTransLet(f, 0, 'a', 0), QV_NONE);
    EXPECT_EQ(f->slots.nextTransLet(f, 'a', 0, 1), QV_NONE);
    uint32_t out = 0;
    EXPECT_EQ(f->slots.firstRho(f, &out, 0, 0), nullptr);
    EXPECT_EQ(f->slots.nextRho(f, &out, nullptr), nullptr);
    // Six calls, six reports. The test stops on another number, as the loop below is about exactly
    // these.
    ASSERT_EQ(errors.count(), 6u);
    for (const qv_test::RaisedError &e : errors.raised())
        EXPECT_EQ(e.text, "Do not use this function\n");
    f->slots.deleteFirstTrans(f, 0);
    f->slots.deleteTrans(f, 0, 0, 0);
    // The two deleting slots use a different text and bring the total to 8.
    EXPECT_EQ(errors.last(), "Obsolete function\n");
    EXPECT_EQ(errors.count(), 8u);
    // Both deletions must have been without effect.
    EXPECT_EQ(tr->nb_trans, 4u);
}

TEST(TrL143Fso, AlphabetsFollowTheOutputKind)
{
    struct AlphCase {
        uint32_t kind;
        uint32_t want_band1;   // kind tag of the band-1 alphabet, 0 for none
    };
    // The last kind is none of those the transducer knows, so its output band has no alphabet.
    const AlphCase cases[] = {{TR_L143_OUT_BYTES, ALPH_CHAR}, {TR_L143_OUT_INTEGERS, ALPH_INT}, {4242, 0}};
    for (const AlphCase &c : cases) {
        SCOPED_TRACE(c.kind);
        TrPtr tr = sample(c.kind);
        FsoOf w(tr.get());
        alph_o *band0 = w.f->slots.getAlph(w.f, 0);
        ASSERT_NE(band0, nullptr);
        EXPECT_EQ(band0->type, ALPH_CHAR);
        EXPECT_EQ(w.f->slots.getAlph(w.f, 0), band0);   // cached
        // Asking twice must not add a use: the record keeps the alphabet and lends out the
        // pointer.
        EXPECT_EQ(band0->count, 1u);
        alph_o *band1 = w.f->slots.getAlph(w.f, 1);
        // A missing alphabet is turned into 0 here, to match the entry for none in the table.
        EXPECT_EQ(band1 != nullptr ? band1->type : 0u, c.want_band1);
        EXPECT_EQ(w.f->slots.getAlph(w.f, 2), nullptr);
    }
}

TEST(TrL143Fso, SetAlphOnBandOneSetsTheTransducersOutputAlphabet)
{
    TrPtr tr = sample(TR_L143_OUT_ALPH_O);
    alph_o *alphabet = get_alp_ascii_alph_o('#');
    {
        FsoOf w(tr.get());
        w.f->slots.setAlph(w.f, 1, alphabet);
        w.f->slots.setAlph(w.f, 1, alphabet);   // the same object again: nothing
        // Setting the same alphabet again keeps the count at 1. Releasing the old one before
        // taking the new would drop the only use there is.
        EXPECT_EQ(alphabet->count, 1u);
        EXPECT_EQ(tr->out_alph, alphabet);
        EXPECT_EQ(tr->output_kind, TR_L143_OUT_ALPH_O);
        EXPECT_EQ(w.f->slots.getAlph(w.f, 1), alphabet);
        // Without this use, the null below would take away the last one and the alphabet could not
        // be set again. The count goes from 2 to 1 and then back to 2.
        add_count_alph_o(alphabet);   // a holder of our own
        w.f->slots.setAlph(w.f, 1, nullptr);
        EXPECT_EQ(alphabet->count, 1u);
        w.f->slots.setAlph(w.f, 1, alphabet);
    }
    // The wrapper is gone but the count is still 2, so the second use belongs to the transducer
    // and not to the record.
    EXPECT_EQ(alphabet->count, 2u);
    tr.reset();
    EXPECT_EQ(alphabet->count, 1u);
    rm_alph_o(alphabet, 0);
}

TEST(TrL143Fso, EmptyRecordReadsTheStreamFormByItsTag)
{
    const fso_kind *kind = find_fso_kind(FSO_TR_L143);
    ASSERT_NE(kind, nullptr);
    fso *empty = kind->reader();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->type, FSO_TR_L143);
    // The reader gives a record with its slots filled in but no transducer yet. Freeing its
    // surface has to cope with that null.
    EXPECT_EQ(empty->surface, nullptr);
    EXPECT_NE(empty->slots.deleteTransX, nullptr);
    empty->slots.freeSurface(empty);

    // The second kind also carries an alphabet, so the stream must bring that back along with the
    // cells.
    for (uint32_t out : {TR_L143_OUT_INTEGERS, TR_L143_OUT_ALPH_O}) {
        SCOPED_TRACE(out);
        TrPtr tr = sample(out);
        if (out == TR_L143_OUT_ALPH_O)
            tr->out_alph = get_alp_ascii_alph_o(0), add_count_alph_o(tr->out_alph);
        FsoOf w(tr.get());
        FILE *stream = tmpfile();
        ASSERT_EQ(write_fso_stream(stream, w.f), 1);
        // Switching from writing to reading on one stream needs a repositioning call in between,
        // and the record starts at the beginning.
        rewind(stream);
        fso *back = read_fsobject(stream);
        p_fclose(stream);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, FSO_TR_L143);
        EXPECT_EQ(back->nb_states, 3u);
        EXPECT_EQ(back->nb_transitions, 4u);
        auto *read = static_cast<tr_l143 *>(back->surface);
        // The record holds the only use, so the rmO at the end releases the transducer as well.
        EXPECT_EQ(read->count, 1u);
        EXPECT_EQ(read->output_kind, out);
        EXPECT_EQ(walk(back, 0), walk(w.f, 0));
        // Compares the final outputs too, which walk doesn't visit.
        EXPECT_EQ(rho_of(read, 1, 2), rho_of(tr.get(), 1, 2));
        // A record read from a container edits like a wrapper.
        back->slots.deleteFirstTransX(back, 0);
        EXPECT_EQ(back->nb_transitions, 3u);
        back->slots.rmO(back, 0);
    }
}

TEST(TrL143Fso, NewFsoFromAModelHasRoomForItsStates)
{
    TrPtr tr = sample();
    FsoOf w(tr.get());
    fso *fresh = w.f->slots.init_new_fso(w.f);
    ASSERT_NE(fresh, nullptr);
    auto *made = static_cast<tr_l143 *>(fresh->surface);
    // The room comes from the model's three states, while the new transducer itself starts with
    // none.
    EXPECT_EQ(made->size_tab, 3u);
    EXPECT_EQ(made->nb_states, 0u);
    EXPECT_EQ(made->count, 1u);
    fresh->slots.rmO(fresh, 0);   // gives back the last use: the transducer goes too
}

TEST(TrL143Fso, WriteSlotReportsEveryRefusedWrite)
{
    TrPtr tr = sample();
    FsoOf w(tr.get());
    // The callback is true just for a complete write, so each failure has to come back as a result
    // other than 1.
    const std::string bytes =
        qv_test::run_write_failure_loop([&](FILE *file) { return w.f->slots.write(w.f, file) == 1; });
    // The stream form opens with a 32-bit number, lowest byte first.
    EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(154));
    // The same loop over the general save function, which has to pass on the failures of the slot
    // it uses.
    const std::string saved =
        qv_test::run_write_failure_loop([&](FILE *file) { return save_fso_std(file, w.f) == 1; });
    EXPECT_FALSE(saved.empty());
}

}  // namespace
