// The slot-table transducer: slots laid out from a TR_L143 and refused when they cannot hold
// it, the fso slots, the file form and the memory image.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/tr_compiled_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_lt114.h"
#include "qvfs/repr/tr_lt114_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using trc_test::State;

// As a unique_ptr deleter this does not run for null, which is what a refused conversion leaves in
// the pointer.
struct LT114Deleter {
    void operator()(tr_lt114 *tr) const { rm_tr_lt114(tr, 0); }
};
using LT114Ptr = std::unique_ptr<tr_lt114, LT114Deleter>;

// Converts a state list by way of a TR_L143 that is freed on return, so the slot table must not
// depend on it. Refusals come back as an empty pointer.
LT114Ptr compile(const std::vector<State> &states)
{
    trc_test::L143Ptr tr = trc_test::transducer(states);
    return LT114Ptr(tr_l143_to_tr_lt114(tr.get()));
}

// State 0 has two transitions to the terminal state 1, which has none. That makes 2 + 1 slots for
// the first state and 1 for the second, 4 in all.
const std::vector<State> kSmall = {{0, {{'a', 'x', 1}, {'b', 'y', 1}}}, {5, {}}};

TEST(TrLt114Compile, EachStateGetsItsSlotsAndAnEndSlot)
{
    LT114Ptr tr = compile(kSmall);
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->nb_states, 2u);
    EXPECT_EQ(tr->nb_trans, 2u);
    // Slots 0 and 1 hold a:x and b:y, slot 2 ends state 0, and so state 1 starts at slot 3. Unlike
    // a transition's target, which is a state number, these values are slot numbers.
    EXPECT_EQ(std::vector<uint32_t>(tr->first, tr->first + 2), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(std::vector<int32_t>(tr->types, tr->types + 2), (std::vector<int32_t>{0, 5}));
    // Two label bytes a slot, input then output, give 8 bytes for 4 slots. An end slot has zero
    // labels and QV_NONE as its target.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(tr->labels), tr->label_len), std::string("axby\0\0\0\0", 8));
    const int32_t none = static_cast<int32_t>(QV_NONE);
    EXPECT_EQ(std::vector<int32_t>(tr->targets, tr->targets + tr->target_count),
              (std::vector<int32_t>{1, 1, none, none}));
}

TEST(TrLt114Compile, CellsOnLetterZeroAndWrongTransitionCountsAreRefused)
{
    qv_test::ErrorRecorder errors;
    // An input letter 0 is what marks an end slot, so a transition on it would cut the state
    // short.
    EXPECT_EQ(compile({{0, {{'a', 'x', 1}}}, {5, {{0, 'z', 1}}}}), nullptr);
    EXPECT_EQ(errors.last(), "A TR_LT114 cannot hold a transition on input letter 0 (state 1)\n");
    // The count is tried one too low and one too high, as the conversion has to notice a mismatch
    // in both directions.
    for (int delta : {-1, 1}) {
        trc_test::L143Ptr source = trc_test::transducer(kSmall);
        source->nb_trans += delta;
        errors.raised().clear();
        EXPECT_EQ(tr_l143_to_tr_lt114(source.get()), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect number of transitions in the input\n");
        // The true count is restored before the source is freed at the end of the turn.
        source->nb_trans -= delta;
    }
}

TEST(TrLt114Fso, SlotsWalkStatesAndFindLettersOnEitherBand)
{
    LT114Ptr tr = compile(kSmall);
    fso *f = tr_lt114_to_fsobject(tr.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, 2308039u);
    // States are numbered 0, 1 and so on here, so a caller may loop over them up to nb_states.
    EXPECT_EQ(f->slots.consecutiveStates(f), 1);
    // The slot table keeps the type of each state, so the answer is the 5 it was built with.
    EXPECT_EQ(f->slots.stateType(f, 1), 5);
    // A state number past the last one is answered with 0 rather than read from beyond the types.
    EXPECT_EQ(f->slots.stateType(f, 9), 0);
    {
        // The block ends the iterator's life before free_fso_surface is called on f.
        fso_trans_iterator it(f);
        void *t = it.first(0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(f->slots.labelX(f, t, 0), 'a');
        t = it.next();
        ASSERT_NE(t, nullptr);
        uint32_t L[2];
        f->slots.labelsX(f, L, t);
        EXPECT_EQ(L[0], 'b');
        EXPECT_EQ(L[1], 'y');
        EXPECT_EQ(f->slots.arrStateX(f, t), 1u);
        // The walk stops at end slot 2 and does not run on into the slots of state 1.
        EXPECT_EQ(it.next(), nullptr);
        EXPECT_EQ(it.first(1), nullptr);
        // State 7 does not exist and is treated like state 1, which exists but has no transitions.
        EXPECT_EQ(it.first(7), nullptr);
        t = f->slots.firstTransLetX(f, it.get(), 0, 'y', 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(f->slots.labelX(f, t, 0), 'b');
        EXPECT_EQ(f->slots.nextTransLetX(f, t, 'y', 1), nullptr);
        // The letter y occurs as an output only, so the same search on band 0 finds nothing.
        EXPECT_EQ(f->slots.firstTransLetX(f, it.get(), 0, 'y', 0), nullptr);
        // This target is not put back. State 0 is a legal target, so the structure check at the
        // end still passes.
        f->slots.chgArrStateX(f, t, 0);
        EXPECT_EQ(f->slots.arrStateX(f, t), 0u);
        qv_test::ErrorRecorder errors;
        // With 2 states the legal targets are 0 and 1, so 2 is the first number refused. The
        // message names slot 1, where b:y lies.
        f->slots.chgArrStateX(f, t, 2);   // no such state
        EXPECT_EQ(errors.last(), "Cannot set target 2 of TR_LT114 slot 1\n");
    }
    EXPECT_NE(f->slots.getAlph(f, 1), nullptr);
    EXPECT_EQ(f->slots.getAlph(f, 2), nullptr);
    EXPECT_EQ(assert_struct_tr_lt114(tr.get()), 1);
    free_fso_surface(&f);
}

std::string body_of(const tr_lt114 *tr)
{
    return qv_test::bytes_written_by([tr](FILE *f) { EXPECT_EQ(write_tr_lt114(f, tr), 1); });
}

TEST(TrLt114File, TheBodyHasItsFieldsInOrderAndReadsBack)
{
    LT114Ptr tr = compile(kSmall);
    const std::string bytes = body_of(tr.get());
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(2308039) + qv_test::le32(1));
    // In order: two counts of 2, the types 0 and 5, the first slots 0 and 3, the label length 8
    // and the labels, then the target count 4 and the targets. QV_NONE is stored as 100000000.
    // Comparing from the end leaves out whatever lies between the version and the counts.
    const std::string tail = qv_test::le32(2) + qv_test::le32(2) + qv_test::le32(0) + qv_test::le32(5) +
                             qv_test::le32(0) + qv_test::le32(3) + qv_test::le32(8) + std::string("axby\0\0\0\0", 8) +
                             qv_test::le32(4) + qv_test::le32(1) + qv_test::le32(1) + qv_test::le32(100000000) +
                             qv_test::le32(100000000);
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    LT114Ptr back(qv_test::read_from_bytes(bytes, read_tr_lt114));
    ASSERT_NE(back, nullptr);
    // Writing the object again and comparing all the bytes covers every field of the body at once.
    EXPECT_EQ(body_of(back.get()), bytes);
    fso *f = tr_lt114_to_fsobject(tr.get());
    EXPECT_EQ(qv_test::bytes_written_by([f](FILE *file) { EXPECT_EQ(f->slots.write(f, file), 1); }),
              qv_test::le32(2308039) + bytes);
    free_fso_surface(&f);
}

TEST(TrLt114File, ReadingRefusesAnotherTypeOrVersionBadArraysAndEveryCut)
{
    LT114Ptr tr = compile(kSmall);
    const std::string bytes = body_of(tr.get());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(7) + bytes.substr(4), read_tr_lt114), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect object type (7)\n");
    EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, 4) + qv_test::le32(2) + bytes.substr(8), read_tr_lt114), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (2)\n");
    // Counted back from the end: 4 targets take 16 bytes, their count 4, the labels 8, the label
    // length 4 and the two first slots 8.
    const size_t targets = bytes.size() - 16, first = bytes.size() - 16 - 4 - 8 - 4 - 8;
    struct Damage {
        size_t at;
        int32_t value;
        const char *error;
    };
    // The first case names state 2 where only 0 and 1 exist, and the second starts state 1 at slot
    // 4 where the slots end at 3. In the third, the bytes at targets - 8 are the labels of slots 2
    // and 3. The value gives slot 2 the input letter 0x79, so its QV_NONE target is now checked as
    // a real one, while slot 3 stays an end slot.
    const Damage damages[] = {
        {targets, 2, "Corrupt TR_LT114 transducer: target 2 at slot 0\n"},
        {first + 4, 4, "Corrupt TR_LT114 transducer: first slot 4 of state 1 past the 4 slots\n"},
        {targets - 8, 0x79, "Corrupt TR_LT114 transducer: target 100000000 at slot 2\n"},   // an end slot made a transition
    };
    for (const Damage &d : damages) {
        std::string bad = bytes;
        bad.replace(d.at, 4, qv_test::le32(d.value));
        EXPECT_EQ(qv_test::read_from_bytes(bad, read_tr_lt114), nullptr);
        EXPECT_EQ(errors.last(), d.error);
    }
    std::string unended = bytes;
    // The labels end 4 bytes before the targets, so targets - 6 is the first label byte of slot 3.
    // Without an end slot there, a walk over state 1 would leave the table.
    unended[targets - 6] = 'q';   // the input letter of the last slot
    EXPECT_EQ(qv_test::read_from_bytes(unended, read_tr_lt114), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt TR_LT114 transducer: the last slot is no end slot\n");
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        // Cleared on each turn, so that an error from a shorter cut cannot pass for one raised by
        // this cut.
        errors.raised().clear();
        ASSERT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_tr_lt114), nullptr) << cut;
        ASSERT_GE(errors.count(), 1u) << cut;
    }
}

TEST(TrLt114File, WritersReportEveryRefusedWrite)
{
    LT114Ptr tr = compile(kSmall);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_tr_lt114(f, tr.get()) == 1; });
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_tr_lt114(f, tr.get()) != 0; });
    // The fso has a file writer of its own, so its failures are tried separately from those of the
    // plain transducer.
    fso *w = tr_lt114_to_fsobject(tr.get());
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_fsobject(f, w) != 0; });
    free_fso_surface(&w);
}

TEST(TrLt114Image, AnImageMovedElsewhereAndTheFsoImageRelocate)
{
    LT114Ptr tr = compile(kSmall);
    const uint64_t size = mem_tr_lt114(tr.get());
    // After the 72 bytes and the properties come the arrays: 2 first slots, 2 types and 4 label
    // pairs take 8 bytes each, and 4 targets take 16.
    EXPECT_EQ(size, 72 + amem_size(mem_props(tr->props)) + 8 + 8 + 8 + 16);
    std::vector<uint64_t> built(size / 8, 0);
    ASSERT_EQ(serialize_tr_lt114(built.data(), tr.get()), size);
    std::vector<uint64_t> moved(built);
    // Wiping the source buffer exposes a pointer that was not moved, since comparing the two
    // bodies below reads the arrays through the relocated object.
    std::fill(built.begin(), built.end(), ~uint64_t{0});
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    LT114Ptr back(offset_pointers_tr_lt114(moved.data(), &extent));
    ASSERT_NE(back, nullptr);
    // The image belongs to the vector, which is declared earlier and so outlives back.
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(body_of(back.get()), body_of(tr.get()));

    fso *f = tr_lt114_to_fsobject(tr.get());
    const uint64_t fsize = f->slots.memFSO(f);
    // The fso image is the fso structure, rounded by amem_size, plus the full image of the
    // transducer.
    EXPECT_EQ(fsize, amem_size(sizeof(fso)) + size);
    std::vector<uint64_t> fbuilt(fsize / 8, 0);
    ASSERT_EQ(f->slots.serializeFSO(f, fbuilt.data()), fsize);
    std::vector<uint64_t> fmoved(fbuilt);
    const image_extent fextent = qv_test::extent_between(fbuilt.data(), fmoved.data(), fsize);
    fso *fback = offset_pointers_fsobject(fmoved.data(), &fextent);
    ASSERT_NE(fback, nullptr);
    EXPECT_EQ(fback->type, 2308039u);
    // Asking for a type goes through the slots to the relocated types array, so both levels of
    // pointers must be right.
    EXPECT_EQ(fback->slots.stateType(fback, 1), 5);
    rm_fsobject(fback);
    free_fso_surface(&f);
}

void release_pinned(tr_lt114 *t)
{
    rm_tr_lt114(t, 0);
}

// The images stored on disk are read in place, so their bytes never change.
tr_lt114 *pinned_transducer()
{
    // The pointer is released because the image helpers take a raw pointer and call release_pinned
    // on it themselves.
    return compile(kSmall).release();
}
std::string pinned_file()
{
    std::unique_ptr<tr_lt114, decltype(&release_pinned)> t(pinned_transducer(), release_pinned);
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_tr_lt114(f, t.get()), 0u); });
}
std::string pinned_buffer()
{
    // Takes the functions that build, measure, write and release, so that the helper controls the
    // whole life of the object.
    return qv_test::buffer_image_of<tr_lt114>(pinned_transducer, mem_tr_lt114, serialize_tr_lt114, release_pinned);
}

TEST(TrLt114Image, KeepsItsExactBytes)
{
    // The digest stands for the exact layout. A change in field order, size or padding shows up
    // here before it can clash with images already stored.
    qv_test::check_pinned_image({"tr_lt114", pinned_file, pinned_buffer, 0xed8c6ff72d9692b7ull});
    tr_lt114 *t = pinned_transducer();
    EXPECT_EQ(qv_test::digest_of(body_of(t)), 0xce596728799fd3eull);
    release_pinned(t);
}

TEST(TrLt114Image, DamagedImagesAreRefusedOrSafe)
{
    static const qv_test::damaged_image_kind kinds[] = {
        {"tr_lt114",
         [] {
             LT114Ptr tr = compile(kSmall);
             return qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_tr_lt114(f, tr.get()); });
         },
         [](const void *image, const image_extent *extent) -> void * { return offset_pointers_tr_lt114(image, extent); },
         [](const void *object) {
             // The image is opened as a plain transducer, so it is wrapped in a temporary fso to
             // be walked through the slots.
             fso *f = tr_lt114_to_fsobject(static_cast<tr_lt114 *>(const_cast<void *>(object)));
             {
                 fso_trans_iterator it(f);
                 // Unlike byte offsets, state numbers can simply be counted, so the walk visits
                 // the slots of each state and looks up the type of each target.
                 for (uint32_t s = 0; s < f->nb_states; s++)
                     for (void *t = it.first(s); t != nullptr; t = it.next())
                         f->slots.stateType(f, f->slots.arrStateX(f, t));
             }
             // Only the wrapper goes here. The transducer is still needed by the release step,
             // which frees it afterwards.
             free_fso_surface(&f);
         },
         [](void *object) { rm_tr_lt114(static_cast<tr_lt114 *>(object), 0); }},
        {"tr_lt114 fso",
         [] {
             LT114Ptr tr = compile(kSmall);
             fso *f = tr_lt114_to_fsobject(tr.get());
             std::string bytes = qv_test::bytes_written_by([f](FILE *file) { serialize_to_file_fsobject(file, f); });
             free_fso_surface(&f);
             return bytes;
         },
         [](const void *image, const image_extent *extent) -> void * {
             return offset_pointersFSO_tr_lt114_with_plmr(image, extent, nullptr);
         },
         [](const void *object) {
             fso *f = static_cast<fso *>(const_cast<void *>(object));
             fso_trans_iterator it(f);
             for (uint32_t s = 0; s < f->nb_states; s++)
                 for (void *t = it.first(s); t != nullptr; t = it.next())
                     f->slots.stateType(f, f->slots.arrStateX(f, t));
         },
         [](void *object) { rm_fsobject(static_cast<fso *>(object)); }},
    };
    for (const qv_test::damaged_image_kind &kind : kinds) {
        // Both kinds share one checker, so the trace is what tells which of them failed.
        SCOPED_TRACE(kind.name);
        qv_test::check_damaged_images(kind);
    }
}

}  // namespace
