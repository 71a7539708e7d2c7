// Tests of fso_image: memory images written, relocated, mapped and refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso_image.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using fso_toy::listing;
using fso_toy::make_toy;

// The caller owns the result and releases it with rm_fsobject.
fso *sample()
{
    fso *f = make_toy({0, 4, 0}, {{0, 1, 2, 1}, {0, 3, 4, 2}, {1, 5, 6, 2}, {2, 7, 8, 0}}, 2);
    // A value kept in the props and not in the states or transitions, so that
    // expect_same_automaton can tell whether that piece came through the image as well.
    fso_toy::surface_of(f)->p->epsilon[1] = 6;
    return f;
}

void expect_same_automaton(fso *a, fso *b)
{
    // A fatal check ends only this helper, before b is read; the calling test goes on.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, a->type);
    // Compared with a fixed -1 and not with a's owner: an object brought back from an image must
    // carry this value whatever its source had.
    EXPECT_EQ(b->owner, -1);
    EXPECT_EQ(b->nb_states, a->nb_states);
    EXPECT_EQ(b->nb_transitions, a->nb_transitions);
    EXPECT_EQ(listing(b), listing(a));
    EXPECT_EQ(b->slots.props(b)->epsilon[1], a->slots.props(a)->epsilon[1]);
}

// The image as a file holds it, written at the stream's start.
std::string file_image(fso *f)
{
    return qv_test::bytes_written_by([f](FILE *file) { return serialize_to_file_fsobject(file, f) != 0; });
}

TEST(FsoImage, RecordIsCopiedWithoutTheProcesssPointers)
{
    fso *f = sample();
    alph_o *a = fso_toy::word_alphabet({"x"});
    set_alph_fsobject(f, 0, a);
    const uint64_t bytes = mem_fsobject(f);
    // The image is the record, padded by amem_size, followed directly by the surface.
    EXPECT_EQ(bytes, amem_size(sizeof(fso)) + fso_toy::mem_toy(f->surface));
    // Words of 8 bytes give the image its alignment; the division loses nothing as long as image
    // sizes are multiples of 8.
    std::vector<uint64_t> buffer(bytes / 8);
    ASSERT_EQ(serialize_fsobject(f, buffer.data()), bytes);
    fso stored;
    // The record is copied out to look at its fields. The copy owns nothing and its surface points
    // into buffer, so it must not be released as an object.
    std::memcpy(static_cast<void *>(&stored), buffer.data(), sizeof stored);
    const fso_slots empty{};
    // Slots hold addresses that mean something only in the process that wrote them, so the image
    // must carry zeros there.
    EXPECT_EQ(std::memcmp(&stored.slots, &empty, sizeof empty), 0);
    // The image records where it was built, so that a later reader can work out how far it has
    // moved.
    EXPECT_EQ(stored.self_address, reinterpret_cast<uintptr_t>(buffer.data()));
    EXPECT_EQ(stored.surface, reinterpret_cast<char *>(buffer.data()) + amem_size(sizeof(fso)));
    // The alphabet was set on f just above, yet the image must not keep a pointer to it.
    EXPECT_EQ(stored.alph0, nullptr);
    EXPECT_EQ(stored.type, fso_toy::TOY_TAG);
    rm_fsobject(f);   // the alphabet's only holder
}

// The image built at from, copied to to and relocated there.
fso *moved_image(fso *f, std::vector<uint64_t> &from, std::vector<uint64_t> &to, plmr *pool = nullptr)
{
    const uint64_t bytes = mem_fsobject(f);
    serialize_fsobject(f, from.data());
    // With the same vector given twice the image is relocated where it was built; memcpy must not
    // be called on overlapping ranges.
    if (&from != &to)
        std::memcpy(to.data(), from.data(), bytes);
    const image_extent extent = qv_test::extent_between(from.data(), to.data(), bytes);
    return offset_pointers_fsobject_with_plmr(to.data(), &extent, pool);
}

TEST(FsoImage, RelocatesWhereverTheImageLies)
{
    fso *f = sample();
    std::vector<uint64_t> one(mem_fsobject(f) / 8), two(mem_fsobject(f) / 8);
    // In place (a move of 0), then one way and the other: one of them moves down.
    for (fso *back : {moved_image(f, one, one), moved_image(f, one, two), moved_image(f, two, one)}) {
        expect_same_automaton(f, back);
        rm_fsobject(back);
    }
    // Pieces from a pool go with the pool.
    plmr *pool = init_plmr(4096);
    fso *pooled = moved_image(f, one, two, pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(listing(pooled), listing(f));
    // The props are reached through pooled, so this must come before free_plmr. There is no
    // rm_fsobject for pooled, whose pieces belong to the pool.
    rm_client_shmem_props(fso_toy::surface_of(pooled)->p);
    free_plmr(pool);
    rm_fsobject(f);
}

TEST(FsoImage, FileImageHasPositionsAndMapsBack)
{
    fso *f = sample();
    // Written behind 8 other bytes: its pointers are positions in the whole file.
    const std::string bytes = qv_test::bytes_written_by(
        [f](FILE *file) { return fwrite("header!!", 1, 8, file) == 8 && serialize_to_file_fsobject(file, f) != 0; });
    ASSERT_EQ(bytes.size(), 8 + amem_size(mem_fsobject(f)));
    uint64_t self = 0, surface = 0;
    // The image begins at position 8 of the file, so self_address must be 8, and the surface lies
    // one padded record further on.
    std::memcpy(&self, bytes.data() + 8 + offsetof(fso, self_address), 8);
    std::memcpy(&surface, bytes.data() + 8 + offsetof(fso, surface), 8);
    EXPECT_EQ(self, 8u);
    EXPECT_EQ(surface, 8 + amem_size(sizeof(fso)));
    std::vector<uint64_t> copy(bytes.size() / 8);
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    // Positions count from the start of the file, so the old base is null and the new one is the
    // start of the copy, header included. Position 8 thus becomes copy.data() + 1, the address
    // relocated next.
    const image_extent extent = qv_test::extent_between(nullptr, copy.data(), bytes.size());
    fso *back = offset_pointers_fsobject(copy.data() + 1, &extent);
    expect_same_automaton(f, back);
    rm_fsobject(back);

    // A file of its own maps back as it is.
    qv_test::ScratchDir dir;
    const std::string path = dir.write("toy.img", file_image(f));
    fso *mapped = get_mmap_fsobject(path.c_str());
    expect_same_automaton(f, mapped);
    rm_fsobject(mapped);
    rm_fsobject(f);
}

TEST(FsoImage, RefusalsHaveTheirMessages)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_mmap_fsobject(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to find " + dir.at("missing") + ".\n");
    // mmap does not accept a length of zero, so an empty file is found but fails at the mapping,
    // with another message than a missing one.
    EXPECT_EQ(get_mmap_fsobject(dir.write("empty", "").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "mmap error.");

    // An image whose record names an editable representation, or a kind without image.
    fso *f = sample();
    std::string image = file_image(f);
    for (uint32_t tag : {FSO_AT_L13, FSO_AT_L44, fso_toy::TOY_NO_IMAGE_TAG}) {
        SCOPED_TRACE(tag);
        // Only the tag changes and the rest of the image stays as written, so the refusal can come
        // from nothing else.
        std::memcpy(image.data() + offsetof(fso, type), &tag, 4);
        std::vector<uint64_t> copy(image.size() / 8);
        std::memcpy(copy.data(), image.data(), image.size());
        const image_extent extent = qv_test::extent_between(nullptr, copy.data(), image.size());
        // The rounds expect the same text, so a message left from the round before would hide a
        // missing one.
        errors.raised().clear();
        EXPECT_EQ(offset_pointers_fsobject(copy.data(), &extent), nullptr);
        EXPECT_EQ(errors.last(), "Unknown subobject type\n");
    }

    // A representation without image writes nothing.
    fso *plain = make_toy({0}, {}, 1, fso_toy::TOY_NO_IMAGE_TAG);
    // The callback is true when the writer returns 0, so here the refusal is the outcome it
    // reports as success.
    EXPECT_EQ(qv_test::bytes_written_by([plain](FILE *file) { return serialize_to_file_fsobject(file, plain) == 0; }),
              "");
    EXPECT_EQ(errors.last(), "The fso representation 7700002 has no memory image\n");
    EXPECT_EQ(mem_fsobject(plain), 0u);

    // An image that is not the same twice cannot be told apart from its pointers.
    f->slots.serializeFSO = [](fso *g, void *place) {
        // Static and not captured, so that the lambda still converts to a plain function pointer.
        static uint64_t calls = 0;
        const uint64_t used = fso_toy::serializeFSO(g, place);
        // Overwrites count after an ordinary serialization with 1, then 2 and so on, so two images
        // built from the same object never agree there.
        std::memcpy(static_cast<char *>(place) + offsetof(fso, count), &++calls, 4);
        return used;
    };
    errors.raised().clear();
    EXPECT_EQ(qv_test::bytes_written_by([f](FILE *file) { return serialize_to_file_fsobject(file, f) == 0; }), "");
    EXPECT_EQ(errors.last(), "Unstable fso image (type 7700001)\n");
    rm_fsobject(plain);
    rm_fsobject(f);
}

std::string toy_file_image()
{
    // The image is a string of its own, so the automaton can go before it is returned.
    fso *f = sample();
    std::string image = file_image(f);
    rm_fsobject(f);
    return image;
}

TEST(FsoImage, DamagedImagesAreRefusedOrSafe)
{
    const qv_test::damaged_image_kind kind = {
        "fso",
        toy_file_image,
        // The kind's relocator: a damaged tag is the dispatcher's refusal, tested above.
        [](const void *image, const image_extent *extent) -> void * {
            return fso_toy::relocate_toy_fso(image, extent, nullptr);
        },
        [](const void *object) {
            fso *f = static_cast<fso *>(const_cast<void *>(object));
            // The results are dropped because the walk itself is the check: it follows the
            // relocated pointers, so a damaged image that was let through is really read.
            listing(f);
            nb_transitions_fsobject(f);
        },
        [](void *object) { rm_fsobject(static_cast<fso *>(object)); },
    };
    qv_test::check_damaged_images(kind);
}

TEST(FsoImage, ImagesSurviveEveryFailedAllocation)
{
    fso *f = sample();
    const std::string image = file_image(f);
    std::vector<uint64_t> copy(image.size() / 8);
    std::memcpy(copy.data(), image.data(), image.size());
    const image_extent extent = qv_test::extent_between(nullptr, copy.data(), image.size());
    // The rounds share one copy of the image, which is not rebuilt, so an attempt that runs out of
    // memory must leave it fit for the next.
    qv_test::run_fault_loop([&] { return offset_pointers_fsobject(copy.data(), &extent); }, rm_fsobject);
    // The writer builds in memory first: without memory it writes nothing and says so.
    static std::string written;
    qv_test::run_fault_loop(
        [&]() -> std::string * {
            written = qv_test::bytes_written_by([f](FILE *file) { return serialize_to_file_fsobject(file, f) != 0; });
            // The loop takes null for a failure, so an empty output is turned into null. The
            // string is static, hence the releaser that does nothing.
            return written.empty() ? nullptr : &written;
        },
        [](std::string *) {});
    // Holds the output of the last round, the one that had all its memory.
    EXPECT_EQ(written, image);
    rm_fsobject(f);
}

}  // namespace
