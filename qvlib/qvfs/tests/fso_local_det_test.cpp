// The entry of the local determinisation for any representation: multi-band defaults,
// transducers the list form does not take, and marks through MUL_L4 node handles.
#include <gtest/gtest.h>

#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_local_det.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace {

// Builds small nondeterministic automata by hand, keeps their marks in a hash table keyed by
// transition handle, runs the local determinisation and inspects the labels, targets and marks
// that come out. The caller provides the result automaton and its mark table, and success is the
// result automaton being returned. In both tests two equally labelled transitions leave state 0,
// so states 1 and 2 have to be merged into one. The first test uses three-band MUL_L4 automata
// with default letters, the second TR_L143 transducers with integer outputs.
constexpr uint32_t D = 1000, D1 = 1001, D2 = 1002;   // default letters of bands 0, 1 and 2

struct Labelled {
    std::vector<uint32_t> labels;
    uint32_t target;
    bool marked;
    bool operator==(const Labelled &) const = default;
};

// 0 -z-> {1, 2}; p = 1 reads x, q = 2 has only the default (D, D1, D2).
TEST(FsoLocalDet, ADefaultOnEveryBandCopiesTheLetterReadOnAllThree)
{
    alph_o *bands[3] = {new_alp_int_alph_o(ALP_INT_PLAIN), new_alp_int_alph_o(ALP_INT_PLAIN),
                        new_alp_int_alph_o(ALP_INT_PLAIN)};
    fso *m = init_fso_from_model(3, bands, 1);
    // The surface is cast to mul_l4 below, which is valid only for this type.
    ASSERT_EQ(m->type, FSO_MUL_L4);
    for (int s = 0; s < 5; s++)
        m->slots.addState(m);
    hash_long *marks = init_hash_long(10);
    auto add = [&](uint32_t from, std::vector<uint32_t> L, uint32_t to, bool marked) {
        // The transition is added on the surface directly because its node is needed to compute
        // the handle that keys the mark. The count in the fso wrapper is therefore raised by hand.
        // L must hold one label for each of the three bands.
        mul_l4_node *node = add_tr_mul_l4_ordered(static_cast<mul_l4 *>(m->surface), from, L.data(), to);
        m->nb_transitions++;
        if (marked)
            add_elt_hash_long(marks, static_cast<int32_t>(handle_of_node_mul_l4(static_cast<mul_l4 *>(m->surface), node)), 1);
    };
    add(0, {7, 7, 7}, 1, true);
    add(0, {7, 7, 7}, 2, true);
    add(1, {'x', 'y', 'y'}, 3, true);
    add(2, {D, D1, D2}, 4, false);
    props *p = m->slots.props(m);
    // Band 0 is the band whose letter is read, and each band has a default letter of its own. On
    // reading x, the default of state 2 therefore stands for x:x:x.
    p->default_band = 0;
    p->defaults[0] = D;
    p->defaults[1] = D1;
    p->defaults[2] = D2;
    p->epsilon_transitions = PROP_NO;
    fso *r = init_fso_from_model(3, bands, 1);
    hash_long *result_marks = init_hash_long(10);
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(det_default_loc_fsobject_buff(r, result_marks, m, marks, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr),
              r);
    // State 1 is {1, 2}: x:y:y to {3}, x:x:x to {4} (q's default copying x), and the default.
    std::vector<Labelled> got;
    {
        // The iterator is confined to this block so that it is gone before r is released.
        fso_trans_iterator t(r);
        std::vector<uint32_t> L(3);
        for (void *c = t.first(1); c != nullptr; c = t.next()) {
            r->slots.labelsX(r, L.data(), c);
            // For this representation the iterator's position is a pointer to a node pointer, so
            // it is dereferenced once to reach the node whose handle keys the result marks.
            // QV_NONE from the lookup means the transition has no mark.
            const uint32_t h =
                handle_of_node_mul_l4(static_cast<mul_l4 *>(r->surface), *static_cast<mul_l4_node **>(c));
            got.push_back(
                {L, r->slots.arrStateX(r, c), get_info_hash_long(static_cast<int32_t>(h), result_marks) != QV_NONE});
        }
    }
    // The two transitions on x stay apart because their outputs differ, y:y against x:x. The
    // default remains as a third one for letters other than x.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].labels, (std::vector<uint32_t>{'x', 'x', 'x'}));
    EXPECT_FALSE(got[0].marked);   // q's default was not marked
    EXPECT_EQ(got[1].labels, (std::vector<uint32_t>{'x', 'y', 'y'}));
    EXPECT_TRUE(got[1].marked);
    EXPECT_EQ(got[2].labels, (std::vector<uint32_t>{D, D1, D2}));
    free_hash_long(result_marks);
    free_hash_long(marks);
    rm_fsobject(r);
    rm_fsobject(m);   // the two automata held the alphabets' only uses
}

// Integer outputs are not the list form's: the generic construction runs, once.
TEST(FsoLocalDet, ListTransducersOfAnotherOutputKindTakeTheGenericConstruction)
{
    tr_l143 *source = init_tr_l143(4);
    for (int s = 0; s < 4; s++)
        add_state_tr_l143(source);
    // The output kind is set on the source and again on the result, so both lists store their
    // outputs the same way.
    source->output_kind = TR_L143_OUT_INTEGERS;
    hash_long *marks = init_hash_long(10);
    for (uint32_t to : {1u, 2u}) {
        // Both cells read a and write 9, differing only in their target, so they collapse into a
        // single transition to {1, 2}.
        tr_l143_cell *c = add_tr_trl143_ordered(source, 0, 'a', 9, to);
        add_elt_hash_long(marks, static_cast<int32_t>(cell_handle_tr_l143(source, c)), 1);
    }
    add_tr_trl143_ordered(source, 2, 'b', 4, 3);
    set_type_tr_l143(source, 3, 5);
    source->props->epsilon_transitions = PROP_NO;
    tr_l143 *result = init_tr_l143(4);
    result->output_kind = TR_L143_OUT_INTEGERS;
    fso *rf = tr_l143_to_fsobject(result), *sf = tr_l143_to_fsobject(source);
    hash_long *result_marks = init_hash_long(10);
    EXPECT_EQ(det_default_loc_fsobject_buff(rf, result_marks, sf, marks, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr),
              rf);
    EXPECT_EQ(result->nb_states, 3u);   // {0}, {1, 2}, {3}
    EXPECT_EQ(result->nb_trans, 2u);
    // The a-cell has two marked contributors; the b-cell one unmarked.
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(cell_handle_tr_l143(result, first_cell_tr_l143(result, 0))),
                                 result_marks),
              1u);
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(cell_handle_tr_l143(result, first_cell_tr_l143(result, 1))),
                                 result_marks),
              QV_NONE);
    // The wrappers are released first and on their own; the two lists they wrap are still owned
    // here and are freed below.
    free_fso_surface(&rf);
    free_fso_surface(&sf);
    free_hash_long(result_marks);
    free_hash_long(marks);
    free_tr_l143(result);
    free_tr_l143(source);
}

}  // namespace
