// Tests of the TR_L143 memory image: mapped read-only at another address it gives back the
// same transducer, into a pool or on the heap; damaged images are refused or stay walkable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/tests/tr_l143_test_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using tr_l143_test::TrPtr;

void expect_same_transducer(const tr_l143 *a, const tr_l143 *b)
{
    ASSERT_EQ(a->nb_states, b->nb_states);
    EXPECT_EQ(a->nb_trans, b->nb_trans);
    EXPECT_EQ(a->output_kind, b->output_kind);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        SCOPED_TRACE("state " + std::to_string(s));
        EXPECT_EQ(a->state[s]->type, b->state[s]->type);
        EXPECT_EQ(tr_l143_test::cells_of(a, s), tr_l143_test::cells_of(b, s));
        for (uint32_t band = 0; band < TR_L143_BANDS; band++)
            EXPECT_EQ(tr_l143_test::rho_of(a, band, s), tr_l143_test::rho_of(b, band, s));
    }
}

// Output kinds with and without an alphabet object (an INT one, which has an image).
TrPtr sample_of(uint32_t kind)
{
    TrPtr tr = tr_l143_test::sample(kind);
    if (kind == TR_L143_OUT_ALPH_O) {
        tr->out_alph = new_alp_int_alph_o(ALP_INT_PLAIN);
        add_count_alph_o(tr->out_alph);
    }
    tr->props->functional = 1;
    return tr;
}

TEST(TrL143Image, MappedElsewhereItIsTheSameTransducerWithOrWithoutAPool)
{
    for (uint32_t kind : {TR_L143_OUT_BYTES, TR_L143_OUT_INTEGERS, TR_L143_OUT_ALPH_O}) {
        SCOPED_TRACE(kind);
        TrPtr tr = sample_of(kind);
        qv_test::ErrorRecorder errors;
        const uint64_t size = mem_image_tr_l143(tr.get());
        ASSERT_GT(size, 0u);
        std::vector<uint64_t> built(size / 8);
        ASSERT_EQ(serialize_tr_l143(built.data(), tr.get()), size);
        qv_test::ReadOnlyMapping mapped(built.data(), size);
        ASSERT_NE(mapped.address, nullptr);
        const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
        std::fill(built.begin(), built.end(), 0);   // nothing may still point there

        plmr *pool = init_plmr(4096);
        for (plmr *region : {static_cast<plmr *>(nullptr), pool}) {
            SCOPED_TRACE(region != nullptr ? "pooled" : "on the heap");
            tr_l143 *back = offset_pointers_tr_l143_with_plmr(mapped.address, &extent, region);
            ASSERT_NE(back, nullptr);
            expect_same_transducer(tr.get(), back);
            EXPECT_EQ(back->out_alph != nullptr, kind == TR_L143_OUT_ALPH_O);
            EXPECT_EQ(back->props->functional, 1);
            EXPECT_EQ(back->owner, region != nullptr ? -1 : 0);
            if (region == nullptr) {
                // A heap transducer like a read one: it can be edited and freed.
                EXPECT_NE(add_tr_trl143_ordered(back, 1, 'c', 'w', 0), nullptr);
                free_tr_l143(back);
            }
        }
        free_plmr(pool);   // the pooled transducer goes with it (the sanitizers watch)
        EXPECT_EQ(errors.count(), 0u);
    }
}

TEST(TrL143Image, DamagedImagesAreRefusedOrStayWalkable)
{
    TrPtr tr = sample_of(TR_L143_OUT_ALPH_O);
    const std::string image = qv_test::buffer_image_as_offsets(static_cast<const tr_l143 *>(tr.get()),
                                                               mem_image_tr_l143, serialize_tr_l143);
    int loaded = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder errors;
        tr_l143 *back = offset_pointers_tr_l143_with_plmr(copy, &extent, nullptr);
        if (back == nullptr) {
            EXPECT_GE(errors.count(), 1u);
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        loaded++;
        for (uint32_t s = 0; s < back->nb_states; s++)
            for (const tr_l143_cell *c = back->state[s]->trans; c != nullptr; c = c->next)
                EXPECT_LT(cel_d_l143(c), back->nb_states);
        free_tr_l143(back);
    });
    EXPECT_GT(loaded, 0);   // flips of plain values load
}

}  // namespace
