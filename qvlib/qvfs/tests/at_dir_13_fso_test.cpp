// The direct-access automaton behind an fso: its read-only slots, the uses the wrapper
// takes and gives back, the stream form through the slots and the fso image (moved,
// relocated through the kinds registry, damaged).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/alph/alph_kinds.h"
#include "zade/alph_o.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_dir_13_test_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// 0 -a-> 1 (2) -b-> 2 -c-> 3 (3), 0 -b-> 4 (5).
at_dir_13 *small_automaton()
{
    // The words end in states of type 2, 3 and 5, in the order given. "a" is a prefix of "abc" and
    // shares its first state, so there are 5 states and 4 transitions; "ab" is a state that
    // accepts nothing.
    at_l13 *l13 = dir_test::dictionary({"a", "abc", "b"}, {2, 3, 5});
    at_dir_13 *a = at_l13_to_at_dir_13(l13, nullptr, 0);
    // The list form can go at once, since the compiled automaton holds nothing that belongs to it.
    free_at_l13(l13);
    return a;
}

// Lists the transitions leaving s as "label->state " with a space after each, the last included,
// so expected texts need that space too. A state without transitions gives an empty string,
// because firstTransX then returns null.
std::string transitions_of(fso *f, uint32_t s)
{
    std::string out;
    // One cursor serves the whole walk: firstTransX fills it, nextTransX moves it on, and it is
    // given back once the loop has ended.
    void *t = f->slots.getTransX(f);
    uint32_t L[1] = {0};
    for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
        f->slots.labelsX(f, L, x);
        // The label can be fetched through two slots, into an array or by band; both must agree on
        // every transition.
        EXPECT_EQ(f->slots.labelX(f, x, 0), L[0]);
        out += static_cast<char>(L[0]);
        out += "->" + std::to_string(f->slots.arrStateX(f, x)) + " ";
    }
    f->slots.freeTransX(f, t);
    return out;
}

TEST(AtDir13Fso, SlotsReadTheAutomatonByBases)
{
    at_dir_13 *a = small_automaton();
    fso *f = at_dir_13_to_fsobject(a);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, 486949u);
    EXPECT_EQ(f->nb_states, 5u);
    EXPECT_EQ(f->nb_transitions, 4u);
    EXPECT_EQ(f->slots.spaceDim(f), 1u);
    EXPECT_EQ(f->slots.sizeTransX(f), 8u);
    EXPECT_EQ(f->slots.directAccess(f, 0), 1);
    EXPECT_EQ(f->slots.directAccess(f, 1), 0);
    // States are numbered by their base in the table, not from 0 to nb_states - 1. Code that loops
    // over the numbers below nb_states would therefore miss real states and ask about numbers that
    // are none.
    EXPECT_EQ(f->slots.consecutiveStates(f), 0);
    EXPECT_EQ(f->slots.props(f), a->props);
    // The automaton is read-only behind an fso, and null slots are how callers learn that they
    // cannot edit it.
    for (auto slot : {f->slots.setStateType != nullptr, f->slots.addState != nullptr, f->slots.addTrans != nullptr,
                      f->slots.chgArrStateX != nullptr, f->slots.setAlph != nullptr, f->slots.clear != nullptr})
        EXPECT_FALSE(slot) << "an editing slot is filled";

    // Bases depend on how the rows were packed, so the expected state numbers are asked from the
    // automaton instead of being written down.
    const uint32_t after_a = transition_at_dir_13(a, 0, 'a');
    const uint32_t after_b = transition_at_dir_13(a, 0, 'b');
    EXPECT_EQ(transitions_of(f, 0), "a->" + std::to_string(after_a) + " b->" + std::to_string(after_b) + " ");
    EXPECT_EQ(f->slots.stateType(f, 0), 0);
    EXPECT_EQ(f->slots.stateType(f, after_a), 2);
    EXPECT_EQ(f->slots.stateType(f, after_b), 5);
    EXPECT_EQ(transitions_of(f, after_b), "");

    void *t = f->slots.getTransX(f);
    // firstTransLetX leaves the cursor on the transition found, which is why t itself can be
    // passed to arrStateX next. The automaton is deterministic, so there is no second transition
    // on 'b'.
    ASSERT_NE(f->slots.firstTransLetX(f, t, 0, 'b', 0), nullptr);
    EXPECT_EQ(f->slots.arrStateX(f, t), after_b);
    EXPECT_EQ(f->slots.nextTransLetX(f, t, 'b', 0), nullptr);
    // 'c' is an ordinary byte with no transition here, while filler and final_mark are values the
    // table uses for its own cells. 256 is past a byte: cut to eight bits it would pass for label
    // 0, and used as it is it would reach beyond the row.
    for (uint32_t none : {uint32_t{'c'}, uint32_t{a->filler}, uint32_t{a->final_mark}, 256u})
        EXPECT_EQ(f->slots.firstTransLetX(f, t, 0, none, 0), nullptr) << none;
    // A final state's mark cell is never handed out as a transition.
    EXPECT_EQ(f->slots.firstTransLetX(f, t, after_a, a->final_mark, 0), nullptr);
    f->slots.freeTransX(f, t);

    // Any state number is safe to ask about: past the last row there is no state.
    EXPECT_EQ(transitions_of(f, a->len - 255), "");
    // Adding a label to this number in 32 bits would wrap round to a small index, so the range
    // check must not depend on that sum.
    EXPECT_EQ(f->slots.stateType(f, 0xFFFFFFFFu), 0);
    uint32_t state = 0;
    EXPECT_EQ(is_det_fso(f, &state), 1);   // walks the numbers below nb_states, which are no bases

    EXPECT_EQ(nb_transitions_fsobject(f), 4u);   // counted from state 0, states being bases
    EXPECT_EQ(assert_struct_at_dir_13(a), 1);
    rm_fsobject(f);
}

TEST(AtDir13Fso, TheWrapperTakesOneUseAndGivesItBack)
{
    at_dir_13 *a = small_automaton();
    // A new automaton has count 0. With the caller's use set to 1, wrapping makes it 2 and freeing
    // the wrapper brings it back to 1, so the automaton can still be read below.
    a->count = 1;   // the caller's own use
    fso *f = at_dir_13_to_fsobject(a);
    EXPECT_EQ(a->count, 2u);
    // Takes the address of the pointer, because it sets the caller's variable to null as well.
    free_fso_surface(&f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(a->count, 1u);
    // The last holder's release frees the automaton (the sanitizer sees any leak).
    a->count = 0;
    f = at_dir_13_to_fsobject(a);
    EXPECT_EQ(a->count, 1u);
    rm_fsobject(f);

    // An automaton held by another owner is not counted by the wrapper.
    at_dir_13 *owned = small_automaton();
    // With owner 7 the uses are that owner's business: the count remains 1 through wrapping and
    // freeing. It is then set to 0 by hand, so that the release by owner 7 frees the automaton.
    owned->owner = 7;
    owned->count = 1;
    f = at_dir_13_to_fsobject(owned);
    EXPECT_EQ(owned->count, 1u);
    free_fso_surface(&f);
    EXPECT_EQ(owned->count, 1u);
    owned->count = 0;
    rm_at_dir_13(owned, 7);

    // destroy frees wrapper and automaton whatever the counts.
    f = at_dir_13_to_fsobject(small_automaton());
    // At a count of 3 an ordinary release would keep the wrapper; destroy does not look at it.
    f->count = 3;
    f->slots.destroy(f);
}

TEST(AtDir13Fso, AnAtL13FsoIsCompiledAndOtherKindsAreNot)
{
    at_l13 *l13 = dir_test::dictionary({"a", "abc", "b"}, {2, 3, 5});
    // From here the list wrapper holds l13, which is not released on its own. The loop below still
    // walks l13, so the wrapper has to outlive it.
    fso *list = at_l13_to_fsobject(l13);
    fso *compiled = at_l13_fso_to_at_dir_13_fso(list);
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->type, 486949u);
    EXPECT_EQ(static_cast<at_dir_13 *>(compiled->surface)->count, 1u);   // the wrapper's use alone
    // Beside the three words, "ab" stops in a state that is not final and "" stays in the start
    // state, so both forms must also agree on refusals.
    for (const char *w : {"a", "abc", "b", "ab", ""})
        EXPECT_EQ(isin_asword_det_fso(compiled, w), dir_test::walk_at_l13(l13, w)) << w;
    rm_fsobject(compiled);
    rm_fsobject(list);

    fso *dir = at_dir_13_to_fsobject(small_automaton());
    // A refusal leaves the argument with the caller, who still has to release it.
    EXPECT_EQ(at_l13_fso_to_at_dir_13_fso(dir), nullptr);
    EXPECT_EQ(at_l13_fso_to_at_dir_13_fso(nullptr), nullptr);
    rm_fsobject(dir);
}

TEST(AtDir13Fso, EveryBandHasTheOneByteAlphabetKeptInTheWrapper)
{
    fso *f = at_dir_13_to_fsobject(small_automaton());
    // The shell is kept in alph0 and lent out: the count stays 1 and band 1 gets the same pointer,
    // so callers must not release what getAlph returns.
    alph_o *alphabet = f->slots.getAlph(f, 0);
    ASSERT_NE(alphabet, nullptr);
    EXPECT_EQ(alphabet->type, ALPH_CHAR);
    EXPECT_EQ(alphabet->count, 1u);
    EXPECT_EQ(f->slots.getAlph(f, 1), alphabet);
    EXPECT_EQ(f->alph0, alphabet);
    EXPECT_EQ(isin_det_fso("abc", f, '|', ' ', nullptr), 3u);   // a CHAR band takes the bytes
    rm_fsobject(f);   // the alphabet goes with the wrapper (the sanitizer sees a leak)
}

TEST(AtDir13Fso, TheDisplayLeavesTheAutomatonAsItWas)
{
    at_dir_13 *a = small_automaton();
    testing::internal::CaptureStdout();
    display_at_dir_13_std(a);
    const std::string shown = testing::internal::GetCapturedStdout();
    // With position 0 rfind tests for a prefix only. The heading has 11 characters, so a size
    // above 12 means that something was printed after it.
    EXPECT_EQ(shown.rfind("AT_DIR_13:\n", 0), 0u) << shown;
    EXPECT_GT(shown.size(), 12u);
    // The caller's pointer is not counted, so the display's use was the only one. Giving it back
    // must not free the automaton as a last release would, because it is still needed here.
    EXPECT_EQ(a->count, 0u);   // the display's wrapper took and gave back its use
    rm_at_dir_13(a, 0);
}

TEST(AtDir13Fso, TheStreamFormGoesThroughTheSlots)
{
    fso *f = at_dir_13_to_fsobject(small_automaton());
    const std::string bytes = qv_test::bytes_written_by([f](FILE *file) { EXPECT_EQ(write_fsobject(f, file), 1); });
    // The kind's tag stands first, then the counts of 5 states and 4 transitions, then the
    // automaton's own body, which opens with the same number again.
    EXPECT_EQ(bytes.substr(0, 16), qv_test::le32(486949) + qv_test::le32(5) + qv_test::le32(4) + qv_test::le32(486949));
    // The read slot starts after the tag, which a general loader has already consumed to find the
    // kind, so the first 4 bytes are dropped.
    FILE *in = qv_test::stream_of(bytes.substr(4));
    const fso_kind *kind = find_fso_kind(486949);
    ASSERT_NE(kind, nullptr);
    // The reader makes an empty wrapper with its slots filled in; its surface is null until read
    // succeeds.
    fso *back = kind->reader();
    ASSERT_EQ(back->slots.read(back, in), 1);
    p_fclose(in);
    EXPECT_EQ(back->nb_states, 5u);
    EXPECT_EQ(back->nb_transitions, 4u);
    EXPECT_EQ(static_cast<at_dir_13 *>(back->surface)->count, 1u);
    for (const char *w : {"a", "abc", "b", "ab", ""})
        EXPECT_EQ(isin_asword_det_fso(back, w), isin_asword_det_fso(f, w)) << w;
    rm_fsobject(back);

    qv_test::ErrorRecorder errors;
    // Six bytes hold the first count and half of the second. The same wrapper is used again for
    // the next damaged stream, which works because a failed read leaves its surface null.
    fso *cut = kind->reader();
    in = qv_test::stream_of(bytes.substr(4, 6));
    EXPECT_EQ(cut->slots.read(cut, in), 0);
    p_fclose(in);
    EXPECT_EQ(cut->surface, nullptr);
    // A wrapper whose counts are not the automaton's would mislead the generic walks.
    std::string counts = bytes.substr(4);
    // Offset 0 is the state count, now that the tag is gone. The automaton's body is intact, so
    // only a comparison of the two can reject this stream.
    counts.replace(0, 4, qv_test::le32(-1));
    in = qv_test::stream_of(counts);
    EXPECT_EQ(cut->slots.read(cut, in), 0);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "Corrupt AT_DIR_13 automaton: the fso counts differ from the automaton's\n");
    EXPECT_EQ(cut->surface, nullptr);
    // There is no surface to let go of after the failed reads, so the record alone is freed.
    free_fso_record(cut);

    qv_test::run_write_failure_loop([f](FILE *file) { return write_fsobject(f, file) == 1; });
    rm_fsobject(f);
}

TEST(AtDir13Fso, ASavedFsoFileLoadsBackByItsTag)
{
    qv_test::ScratchDir dir;
    fso *f = at_dir_13_to_fsobject(small_automaton());
    const std::string path = dir.at("dict.fso");
    ASSERT_EQ(save_fso(path.c_str(), f), 1);
    fso *back = load_fsobject(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, 486949u);
    for (const char *w : {"a", "abc", "b", "ab", ""})
        EXPECT_EQ(isin_asword_det_fso(back, w), isin_asword_det_fso(f, w)) << w;
    rm_fsobject(back);
    rm_fsobject(f);
}

std::vector<uint64_t> fso_image_of(fso *f)
{
    // Whole 64-bit words give the image the alignment its structures need. The division relies on
    // memFSO being a multiple of 8, and serializeFSO must write exactly the size announced.
    std::vector<uint64_t> buffer(f->slots.memFSO(f) / 8, 0);
    EXPECT_EQ(f->slots.serializeFSO(f, buffer.data()), f->slots.memFSO(f));
    return buffer;
}

TEST(AtDir13Fso, TheImageMovedElsewhereIsRebuiltThroughItsKind)
{
    fso *f = at_dir_13_to_fsobject(small_automaton());
    const uint64_t size = f->slots.memFSO(f);
    // The image is the wrapper, rounded up by amem_size, followed by the automaton.
    EXPECT_EQ(size, amem_size(sizeof(fso)) + mem_at_dir_13(static_cast<at_dir_13 *>(f->surface)));
    std::vector<uint64_t> built = fso_image_of(f);
    std::vector<uint64_t> moved(built);
    // Once copied, the first image is overwritten with ones, so a pointer still leading there
    // would read nonsense instead of passing unnoticed.
    std::fill(built.begin(), built.end(), ~uint64_t{0});
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    fso *back = offset_pointers_fsobject(moved.data(), &extent);
    ASSERT_NE(back, nullptr);
    // Owner -1 marks objects living in memory that is not theirs. The bytes belong to the vector,
    // so rm_fsobject(back) must not free them.
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(back->type, 486949u);
    EXPECT_EQ(back->nb_states, 5u);
    EXPECT_EQ(static_cast<at_dir_13 *>(back->surface)->owner, -1);
    for (const char *w : {"a", "abc", "b", "ab", "", "c"})
        EXPECT_EQ(isin_asword_det_fso(back, w), isin_asword_det_fso(f, w)) << w;
    // State numbers are positions in the table, not addresses, so they are the same after the
    // move.
    EXPECT_EQ(transitions_of(back, 0), transitions_of(f, 0));
    rm_fsobject(back);
    rm_fsobject(f);
}

// Relocated into a pool, the wrapper, the automaton and the alphabet it gives are the
// pool's: walked and asked for its alphabet, then released with the pool, nothing is left
// behind; releasing the automaton alone frees nothing.
TEST(AtDir13Fso, RelocatedIntoAPoolEverythingGoesWithThePool)
{
    fso *f = at_dir_13_to_fsobject(small_automaton());
    std::vector<uint64_t> built = fso_image_of(f);
    // Source and destination are the same buffer, so nothing is shifted, and the one image serves
    // both passes of the loop.
    const image_extent extent = qv_test::extent_between(built.data(), built.data(), f->slots.memFSO(f));
    for (uint32_t block : {4096u, 0u}) {   // a block pool and a tracked one
        plmr *pool = init_plmr(block);
        fso *back = offset_pointersFSO_at_dir_13_with_plmr(built.data(), &extent, pool);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->owner, -1);
        alph_o *letters = back->slots.getAlph(back, 0);
        ASSERT_NE(letters, nullptr);
        EXPECT_EQ(letters->type, ALPH_CHAR);
        EXPECT_EQ(back->slots.getAlph(back, 0), letters);   // made once
        for (const char *w : {"a", "abc", "b", "ab", "", "c"})
            EXPECT_EQ(isin_asword_det_fso(back, w), isin_asword_det_fso(f, w)) << w;
        EXPECT_EQ(transitions_of(back, 0), transitions_of(f, 0));
        // The release does nothing because the owner is -1; walking the automaton once more proves
        // it is still there.
        rm_at_dir_13(static_cast<at_dir_13 *>(back->surface), 0);   // the pool's: nothing freed here
        EXPECT_EQ(transitions_of(back, 0), transitions_of(f, 0));
        // This also ends back and letters, which is why neither is released separately. f was
        // built outside the pool and has its own release after the loop.
        free_plmr(pool);
    }
    rm_fsobject(f);
}

TEST(AtDir13Fso, DamagedFsoImagesAreRefusedOrSafe)
{
    // The four functions build an image, load it, use what was loaded and release it;
    // check_damaged_images combines them.
    static const qv_test::damaged_image_kind kind = {
        "at_dir_13 fso",
        [] {
            fso *f = at_dir_13_to_fsobject(small_automaton());
            std::string bytes = qv_test::bytes_written_by([f](FILE *file) { serialize_to_file_fsobject(file, f); });
            rm_fsobject(f);
            return bytes;
        },
        [](const void *image, const image_extent *extent) -> void * {
            // Without a pool the wrapper is released through rm_fsobject, as the last function
            // does.
            return offset_pointersFSO_at_dir_13_with_plmr(image, extent, nullptr);
        },
        [](const void *object) {
            fso *f = static_cast<fso *>(const_cast<void *>(object));
            // The answers are ignored, since a damaged table may accept other words. What matters
            // is that the walks stay inside the image, also for "\x01", a byte that is in none of
            // the words.
            for (const char *w : {"a", "abc", "b", "\x01", ""})
                isin_asword_det_fso(f, w);
            transitions_of(f, 0);
            f->slots.stateType(f, 0);
        },
        [](void *object) { rm_fsobject(static_cast<fso *>(object)); },
    };
    qv_test::check_damaged_images(kind);
}

}  // namespace
