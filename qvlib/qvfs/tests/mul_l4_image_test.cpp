// Tests of the MUL_L4 memory image: mapped read-only at another address it gives back the
// same automaton, into a pool or on the heap; damaged images are refused or stay walkable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using mul_l4_test::MulL4Ptr;

// The small automaton with an INT alphabet on band 1 and none on band 0.
MulL4Ptr imaged_automaton()
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_PLAIN);
    add_count_alph_o(numbers);
    m->alph[1] = numbers;
    m->props->deterministic = 1;
    return m;
}

std::string image_of(const mul_l4 *m) { return qv_test::buffer_image_as_offsets(m, mem_image_mul_l4, serialize_mul_l4); }

TEST(MulL4Image, MappedElsewhereItIsTheSameAutomatonWithOrWithoutAPool)
{
    MulL4Ptr m = imaged_automaton();
    qv_test::ErrorRecorder errors;
    const uint64_t size = mem_image_mul_l4(m.get());
    ASSERT_GT(size, 0u);
    std::vector<uint64_t> built(size / 8);
    ASSERT_EQ(serialize_mul_l4(built.data(), m.get()), size);
    qv_test::ReadOnlyMapping mapped(built.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
    std::fill(built.begin(), built.end(), 0);   // nothing may still point there

    plmr *pool = init_plmr(4096);
    for (plmr *region : {static_cast<plmr *>(nullptr), pool}) {
        SCOPED_TRACE(region != nullptr ? "pooled" : "on the heap");
        mul_l4 *back = offset_pointers_mul_l4_with_plmr(mapped.address, &extent, region);
        ASSERT_NE(back, nullptr);
        mul_l4_test::expect_same_automaton(m.get(), back);
        EXPECT_EQ(back->alph[0], nullptr);
        ASSERT_NE(back->alph[1], nullptr);
        EXPECT_EQ(back->alph[1]->type, ALPH_INT);
        EXPECT_EQ(back->props->dim, 2u);
        EXPECT_EQ(back->props->deterministic, 1);
        EXPECT_EQ(back->owner, region != nullptr ? -1 : 0);
        if (region == nullptr) {
            // A heap automaton like a read one: it can be edited and freed.
            const uint32_t cell[2] = {5, 5};
            EXPECT_NE(add_tr_mul_l4_ordered(back, 1, cell, 0), nullptr);
            free_mul_l4(back);
        }
    }
    free_plmr(pool);   // the pooled automaton goes with it (the sanitizers watch)
    EXPECT_EQ(errors.count(), 0u);
}

TEST(MulL4Image, AnAlphabetWithoutAnImageIsRefused)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    alph_o *floats = new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
    add_count_alph_o(floats);
    m->alph[0] = floats;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mem_image_mul_l4(m.get()), 0u);
    std::vector<uint64_t> buffer(64);
    EXPECT_EQ(serialize_mul_l4(buffer.data(), m.get()), 0u);
    EXPECT_TRUE(errors.any_starts_with("Alphabet kind 77940 has no memory image.")) << errors.last();
}

TEST(MulL4Image, DamagedImagesAreRefusedOrStayWalkable)
{
    MulL4Ptr m = imaged_automaton();
    const std::string image = image_of(m.get());
    int loaded = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder errors;
        mul_l4 *back = offset_pointers_mul_l4_with_plmr(copy, &extent, nullptr);
        if (back == nullptr) {
            EXPECT_GE(errors.count(), 1u);
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        loaded++;
        // Every list is walkable and every arrival is a state.
        for (uint32_t s = 0; s < back->nb_states; s++)
            for (const mul_l4_node *c = back->state[s]->trans; c != nullptr; c = c->next)
                EXPECT_LT(c->cell[back->nb_bands], back->nb_states);
        free_mul_l4(back);
    });
    EXPECT_GT(loaded, 0);   // flips of plain values load
}

}  // namespace
