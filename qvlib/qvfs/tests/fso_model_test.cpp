// Result automata made from band alphabets or from a model automaton: which representation
// each shape gives, which alphabets it holds and what it takes of the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_engine.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// An alphabet the test holds one use of for its whole life.
struct Held {
    explicit Held(alph_o *a) : a(a) { add_count_alph_o(a); }
    ~Held() { rm_alph_o(a, 0); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    alph_o *a;
};

alph_o *int_alphabet(uint32_t weight_kind) { return new_alp_int_alph_o(weight_kind); }

// A word alphabet passing for a dictionary one: the shape is chosen by the kind tag alone.
alph_o *dictionary_alphabet()
{
    alph_o *a = fso_toy::word_alphabet({"x", "y"});
    a->type = ALPH_DICTIONARY;
    return a;
}

props *props_of(fso *f) { return f->slots.props(f); }

TEST(FsoModel, ShapesChooseTheRepresentation)
{
    Held bytes(get_alp_ascii_alph_o('e'));
    Held ints(int_alphabet(ALP_INT_MULTIPLICATIVE));   // epsilon 1, not the default 0
    Held dict(dictionary_alphabet());
    struct Case {
        const char *name;
        std::vector<alph_o *> bands;
        uint32_t type;
        uint32_t dim;
    };
    const Case cases[] = {
        {"char", {bytes.a}, FSO_AT_L13, 1},
        {"dictionary", {dict.a}, FSO_AT_L44, 1},
        {"int", {ints.a}, FSO_AT_L44, 1},
        {"char char", {bytes.a, bytes.a}, FSO_TR_L143, 2},
        {"char int", {bytes.a, ints.a}, FSO_TR_L143, 2},
        {"char dictionary", {bytes.a, dict.a}, FSO_MUL_L4, 2},
        {"int char", {ints.a, bytes.a}, FSO_MUL_L4, 2},
        {"missing first", {nullptr, bytes.a}, FSO_MUL_L4, 2},
        {"missing only", {nullptr}, FSO_MUL_L4, 1},
        {"three char", {bytes.a, bytes.a, bytes.a}, FSO_MUL_L4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fso *f = init_fso_from_model(static_cast<uint32_t>(c.bands.size()), c.bands.data(), 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, c.type);
        EXPECT_EQ(f->slots.spaceDim(f), c.dim);
        EXPECT_EQ(f->nb_states, 0u);
        // Editable: a state and a transition go in and come out.
        const uint32_t s = f->slots.addState(f);
        f->slots.addState(f);
        const uint32_t letters[3] = {1, 2, 3};
        f->slots.addTrans(f, s, letters, 1);
        EXPECT_EQ(f->nb_states, 2u);
        EXPECT_EQ(f->nb_transitions, 1u);
        rm_fsobject(f);
    }
    EXPECT_EQ(bytes.a->count, 1u);
    EXPECT_EQ(ints.a->count, 1u);
    EXPECT_EQ(dict.a->count, 1u);
}

TEST(FsoModel, SharedAlphabetsAreHeldAndNewOnesAreOwn)
{
    Held bytes(get_alp_ascii_alph_o('e'));
    Held ints(int_alphabet(ALP_INT_MULTIPLICATIVE));
    Held dict(dictionary_alphabet());
    {
        alph_o *one[] = {dict.a};
        fso *f = init_fso_from_model(1, one, 1);
        EXPECT_EQ(f->slots.getAlph(f, 0), dict.a);
        EXPECT_EQ(dict.a->count, 2u);
        rm_fsobject(f);
        EXPECT_EQ(dict.a->count, 1u);
    }
    {
        // An INT band always gets a new alphabet; the new one's epsilon is in props.
        alph_o *one[] = {ints.a};
        fso *f = init_fso_from_model(1, one, 1);
        alph_o *own = f->slots.getAlph(f, 0);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, ints.a);
        EXPECT_EQ(own->type, ALPH_INT);
        EXPECT_EQ(props_of(f)->epsilon[0], own->slots.epsilon(own));
        EXPECT_EQ(ints.a->count, 1u);
        rm_fsobject(f);
    }
    {
        // The transducer records the output kind and takes the INT epsilon; with share its
        // band alphabets are the given ones, without it makes its own.
        alph_o *two[] = {bytes.a, ints.a};
        fso *f = init_fso_from_model(2, two, 1);
        EXPECT_EQ(static_cast<tr_l143 *>(f->surface)->output_kind, TR_L143_OUT_INTEGERS);
        EXPECT_EQ(props_of(f)->epsilon[1], 1u);
        EXPECT_EQ(props_of(f)->epsilon[0], QV_NONE);
        EXPECT_EQ(f->slots.getAlph(f, 0), bytes.a);
        EXPECT_EQ(f->slots.getAlph(f, 1), ints.a);
        EXPECT_EQ(bytes.a->count, 2u);
        fso *own = init_fso_from_model(2, two, 0);
        EXPECT_NE(own->slots.getAlph(own, 0), bytes.a);
        EXPECT_NE(own->slots.getAlph(own, 1), ints.a);
        EXPECT_EQ(props_of(own)->epsilon[1], 1u);
        rm_fsobject(own);
        rm_fsobject(f);
        EXPECT_EQ(bytes.a->count, 1u);
        EXPECT_EQ(ints.a->count, 1u);
    }
    {
        alph_o *three[] = {bytes.a, ints.a, dict.a};
        fso *shared = init_fso_from_model(3, three, 1);
        for (uint32_t b = 0; b < 3; b++)
            EXPECT_EQ(shared->slots.getAlph(shared, b), three[b]);
        EXPECT_EQ(props_of(shared)->epsilon[1], 1u);
        EXPECT_EQ(props_of(shared)->epsilon[0], QV_NONE);
        EXPECT_EQ(bytes.a->count, 2u);
        rm_fsobject(shared);

        alph_o *mul[] = {ints.a, bytes.a};
        fso *fresh = init_fso_from_model(2, mul, 0);
        ASSERT_EQ(fresh->type, FSO_MUL_L4);
        for (uint32_t b = 0; b < 2; b++) {
            alph_o *a = fresh->slots.getAlph(fresh, b);
            ASSERT_NE(a, nullptr);
            EXPECT_NE(a, mul[b]);
            EXPECT_EQ(a->type, mul[b]->type);
        }
        EXPECT_EQ(props_of(fresh)->epsilon[0], 0u);   // the new INT alphabet's epsilon
        rm_fsobject(fresh);
    }
    EXPECT_EQ(bytes.a->count, 1u);
    EXPECT_EQ(ints.a->count, 1u);
    EXPECT_EQ(dict.a->count, 1u);
}

// The scratch pool hands an automaton out again only when its band alphabets are the ones
// asked for: every shape it makes must match its own request.
TEST(FsoModel, ScratchPoolReusesEveryShape)
{
    Held bytes(get_alp_ascii_alph_o('e'));
    Held ints(int_alphabet(ALP_INT_PLAIN));
    Held dict(dictionary_alphabet());
    const std::vector<std::vector<alph_o *>> shapes = {
        {bytes.a}, {dict.a}, {ints.a}, {bytes.a, bytes.a}, {bytes.a, ints.a}, {ints.a, dict.a, bytes.a}};
    fso_engine *e = init_fso_engine();
    for (const auto &shape : shapes) {
        const auto n = static_cast<uint32_t>(shape.size());
        fso *first = get_fso_fso_engine(e, n, shape.data());
        ASSERT_NE(first, nullptr);
        release_fso_fso_engine(e, first);
        EXPECT_EQ(get_fso_fso_engine(e, n, shape.data()), first) << n << " bands of kind " << shape[n - 1]->type;
        release_fso_fso_engine(e, first);
    }
    EXPECT_EQ(e->nb_fso, shapes.size());
    rm_fso_engine(e, 0);
}

// Memory running out at any point gives null and leaks nothing, shared or own alphabets.
TEST(FsoModel, EveryShapeSurvivesAllocationFailures)
{
    Held bytes(get_alp_ascii_alph_o('e'));
    Held ints(int_alphabet(ALP_INT_PLAIN));
    Held dict(dictionary_alphabet());
    const std::vector<std::vector<alph_o *>> shapes = {
        {bytes.a}, {dict.a}, {ints.a}, {bytes.a, ints.a}, {ints.a, bytes.a, ints.a}};
    for (const auto &shape : shapes)
        for (int share : {1, 0}) {
            if (share == 0 && shape[0] == dict.a)
                continue;   // no kind makes a new dictionary alphabet
            SCOPED_TRACE(std::to_string(shape.size()) + " bands, share " + std::to_string(share));
            qv_test::run_fault_loop(
                [&] { return init_fso_from_model(static_cast<uint32_t>(shape.size()), shape.data(), share); },
                [](fso *f) { rm_fsobject(f); });
        }
    EXPECT_EQ(bytes.a->count, 1u);
    EXPECT_EQ(ints.a->count, 1u);
    EXPECT_EQ(dict.a->count, 1u);
}

TEST(FsoModel, ImpossibleShapesFailWithTheirError)
{
    Held dict(dictionary_alphabet());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_fso_from_model(0, nullptr, 1), nullptr);
    EXPECT_EQ(errors.last(), "No editable representation for 0 bands of kinds \n");
    // A new alphabet of a kind nothing can make (FLOAT is only made directly): no automaton
    // half made.
    Held floats(new_alp_float_alph_o(ALP_FLOAT_ADDITIVE));
    alph_o *one[] = {floats.a};
    EXPECT_EQ(init_fso_from_model(1, one, 0), nullptr);
    EXPECT_EQ(errors.last(), "I can't create this type of alphabet in init_alph_o_from_type");
    alph_o *two[] = {dict.a, floats.a};
    EXPECT_EQ(init_fso_from_model(2, two, 0), nullptr);
    EXPECT_EQ(dict.a->count, 1u);
    EXPECT_EQ(floats.a->count, 1u);
}

TEST(FsoModel, ModelKindAndWhatIsTakenOfIt)
{
    Held ints(int_alphabet(ALP_INT_PLAIN));
    Held words(dictionary_alphabet());
    {
        // AT_L44: room for the model's states, its alphabet with share, no props.
        at_l44 *a = init_at_l44(5);
        set_alph_o_at_l44(a, words.a);
        for (int i = 0; i < 7; i++)
            add_state_at_l44(a);
        a->props->deterministic = PROP_YES;
        fso *model = at_l44_to_fsobject(a);
        fso *shared = init_fso_from_fso_model(model, 1);
        ASSERT_EQ(shared->type, FSO_AT_L44);
        EXPECT_EQ(shared->nb_states, 0u);
        EXPECT_GE(static_cast<at_l44 *>(shared->surface)->capacity, 7u);
        EXPECT_EQ(shared->slots.getAlph(shared, 0), words.a);
        EXPECT_EQ(props_of(shared)->deterministic, PROP_UNKNOWN);
        const uint32_t held = words.a->count;
        // Without share the model is not written to: no use of its alphabet is taken.
        fso *own = init_fso_from_fso_model(model, 0);
        EXPECT_EQ(own->type, FSO_AT_L44);
        EXPECT_EQ(own->slots.getAlph(own, 0), nullptr);
        EXPECT_EQ(words.a->count, held);
        rm_fsobject(own);
        rm_fsobject(shared);
        rm_fsobject(model);
    }
    {
        // TR_L143 with a general output alphabet: the same object with share, a new one
        // of its kind without; props and output kind always.
        tr_l143 *tr = init_tr_l143(30);
        tr->output_kind = TR_L143_OUT_ALPH_O;
        keep_alph_fsobject(&tr->out_alph, ints.a, 0);
        tr->props->tree = PROP_YES;
        fso *model = tr_l143_to_fsobject(tr);
        alph_o *input = model->slots.getAlph(model, 0);
        fso *shared = init_fso_from_fso_model(model, 1);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->type, FSO_TR_L143);
        EXPECT_EQ(shared->slots.getAlph(shared, 1), ints.a);
        EXPECT_EQ(shared->slots.getAlph(shared, 0), input);
        EXPECT_EQ(props_of(shared)->tree, PROP_YES);
        const uint32_t held = ints.a->count;
        fso *own = init_fso_from_fso_model(model, 0);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->type, FSO_TR_L143);
        EXPECT_NE(own->slots.getAlph(own, 1), ints.a);
        EXPECT_EQ(own->slots.getAlph(own, 1)->type, ALPH_INT);
        EXPECT_EQ(static_cast<tr_l143 *>(own->surface)->output_kind, TR_L143_OUT_ALPH_O);
        EXPECT_EQ(props_of(own)->tree, PROP_YES);
        EXPECT_EQ(ints.a->count, held);
        rm_fsobject(own);
        rm_fsobject(shared);
        rm_fsobject(model);
    }
    {
        // Any other kind goes through the alphabets and takes a copy of the props.
        alph_o *bands[] = {ints.a, words.a, ints.a};
        fso *model = init_fso_from_model(3, bands, 1);
        props_of(model)->acyclic = PROP_YES;
        props_of(model)->defaults[2] = 9;
        fso *copy = init_fso_from_fso_model(model, 1);
        ASSERT_EQ(copy->type, FSO_MUL_L4);
        EXPECT_EQ(copy->slots.spaceDim(copy), 3u);
        EXPECT_EQ(copy->slots.getAlph(copy, 1), words.a);
        EXPECT_EQ(props_of(copy)->acyclic, PROP_YES);
        EXPECT_EQ(props_of(copy)->defaults[2], 9u);
        rm_fsobject(copy);
        rm_fsobject(model);
    }
    {
        Held bytes(get_alp_ascii_alph_o('e'));
        alph_o *one[] = {bytes.a};
        fso *model = init_fso_from_model(1, one, 1);
        props_of(model)->trash_state = 7;
        fso *copy = init_fso_from_fso_model(model, 1);
        EXPECT_EQ(copy->slots.getAlph(copy, 0), bytes.a);
        EXPECT_EQ(props_of(copy)->trash_state, QV_NONE);
        rm_fsobject(copy);
        rm_fsobject(model);
    }
    EXPECT_EQ(ints.a->count, 1u);
    EXPECT_EQ(words.a->count, 1u);
}

}   // namespace
