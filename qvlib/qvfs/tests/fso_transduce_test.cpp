// Sequential transduction through the slots: byte outputs, integer sums, a walk that stops,
// the numbering of words both ways, and a letter band that is not bytes.
#include "qvfs/algo/fso_transduce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/alp4.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/fso_default_letters.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "qvtest/qv_test_support.h"

namespace {

// The unnamed namespace keeps this class apart from others of the same name. Google Test owns the
// registered object and runs SetUp before the first test, so the kinds are known by the time a
// transducer is wrapped.
class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

// The linear transducer of "abc" with the given outputs, its end final with type 7.
fso *abc_transducer(uint32_t output_kind, const uint32_t (&outputs)[3])
{
    // A chain of four states, with 'a' + s as the letter from s to s + 1. The outputs come as a
    // reference to an array of three, so a longer list does not compile.
    tr_l143 *tr = init_tr_l143(8);
    for (int s = 0; s < 4; s++)
        add_state_tr_l143(tr);
    for (uint32_t s = 0; s < 3; s++)
        add_tr_trl143_ordered(tr, s, 'a' + s, outputs[s], s + 1);
    set_type_tr_l143(tr, 3, 7);
    // Set before wrapping. It decides how the same kind of label is read: as a byte to write or as
    // a number to add.
    tr->output_kind = output_kind;
    return tr_l143_to_fsobject(tr);
}

// The type of the final state reached, or QV_NONE when the walk fails, together with the text
// written up to then.
struct Transduced {
    uint32_t result;
    std::string out;
};

Transduced run(fso *f, const char *text)
{
    d_string *out = init_d_string(4);
    d_string *scratch = init_d_string(4);
    // Braced initialisers are evaluated from left to right, so the call has filled out before its
    // buffer is read; in a plain argument list that order would not be guaranteed. The text is
    // copied into a std::string, so freeing out afterwards is fine.
    Transduced t{sequ_transduce_ascii_fso(out, text, f, 0, 1, scratch), get_buff_d_string(out)};
    free_d_string(out);
    free_d_string(scratch);
    return t;
}

TEST(FsoTransduce, SequentialWalkWritesOutputsByTheOutputAlphabet)
{
    fso *bytes = abc_transducer(TR_L143_OUT_BYTES, {'x', 'y', 'z'});
    fso *sums = abc_transducer(TR_L143_OUT_INTEGERS, {1, 2, 3});
    // 7 is the type of the last state. "abx" stops at x after writing xy, and "ab" ends at state
    // 2, which is not final. With integers, "abc" gives 1 + 2 + 3, written as "6", while the
    // partial sum 1 of "ax" is dropped.
    const struct {
        const char *name;
        fso *f;
        const char *text;
        uint32_t result;
        const char *out;
    } cases[] = {
        {"bytes", bytes, "abc", 7, "xyz"},
        {"a byte without transition keeps the prefix's output", bytes, "abx", QV_NONE, "xy"},
        {"not final", bytes, "ab", QV_NONE, "xy"},
        {"integer outputs add up", sums, "abc", 7, "6"},
        {"no sum printed for a walk that stops", sums, "ax", QV_NONE, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Transduced t = run(c.f, c.text);
        EXPECT_EQ(t.result, c.result);
        EXPECT_EQ(t.out, c.out);
    }
    rm_fsobject(bytes);
    rm_fsobject(sums);
}

TEST(FsoTransduce, NumbersOfAStringAndBack)
{
    // The number of "abc" is 0 + 4 + 1 = 5, and it is the one word of this transducer.
    fso *sums = abc_transducer(TR_L143_OUT_INTEGERS, {0, 4, 1});
    dl_tab *table = init_dl_tab(1);
    EXPECT_EQ(sequ_transduce_string_to_long_fso_buff(table, sums, 0, 1, "abc", ',', nullptr), 1);
    EXPECT_EQ(get_at_dl_tab(table, 0), 5);
    EXPECT_EQ(sequ_transduce_string_to_long_fso_buff(table, sums, 0, 1, "ab", ',', nullptr), 0);
    // This form returns the number itself and therefore QV_NONE on failure, where the table form
    // returns 0. "abcd" reaches the final state but has a letter left over.
    EXPECT_EQ(transduce_string_to_long_fso("abcd", ',', sums, 0, 1), QV_NONE);
    d_string *text = init_d_string(4);
    // The bands are given the other way round from the calls above: the numbers on band 1 are
    // followed to find the letters on band 0.
    ASSERT_NE(nb_to_dstring_fso(text, 5, sums, 1, 0), nullptr);
    EXPECT_STREQ(get_buff_d_string(text), "abc");
    EXPECT_EQ(nb_to_dstring_fso(text, 6, sums, 1, 0), nullptr);   // past every word
    // The letters must be bytes.
    qv_test::ErrorRecorder errors;
    // With the bands swapped the letters would come from the integer band, which is refused with a
    // null result and an error. The recorder catches the message so that it can be checked.
    EXPECT_EQ(nb_to_dstring_fso(text, 5, sums, 0, 1), nullptr);
    EXPECT_EQ(errors.last(), "TODO\n");
    free_d_string(text);
    free_dl_tab(table);
    rm_fsobject(sums);
}

TEST(FsoTransduce, GeneralApplicationGivesOneLinePerOutputPath)
{
    // a reads as x or y, then b as z: two outputs for "ab".
    tr_l143 *tr = init_tr_l143(8);
    for (int s = 0; s < 3; s++)
        add_state_tr_l143(tr);
    add_tr_trl143_ordered(tr, 0, 'a', 'x', 1);
    add_tr_trl143_ordered(tr, 0, 'a', 'y', 1);
    add_tr_trl143_ordered(tr, 1, 'b', 'z', 2);
    set_type_tr_l143(tr, 2, 5);
    fso *f = tr_l143_to_fsobject(tr);
    d_string *out = init_d_string(4);
    EXPECT_EQ(transduce_string_fso(out, f, 0, "ab", ','), 2u);
    // Both outputs are ended by a newline, the last one too, and the exact comparison fixes their
    // order as well.
    EXPECT_EQ(std::string(get_buff_d_string(out)), "xz\nyz\n");
    EXPECT_EQ(transduce_string_fso(out, f, 0, "ac", ','), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "");
    EXPECT_EQ(transduce_string_fso(out, f, 0, "a", ','), 0u);   // a prefix only
    // Read the other way: the outputs become the inputs.
    EXPECT_EQ(transduce_string_fso(out, f, 1, "yz", ','), 1u);
    // Read from band 1, y picks the second of the two transitions from state 0, so a single path
    // is left.
    EXPECT_EQ(std::string(get_buff_d_string(out)), "ab\n");
    free_d_string(out);
    rm_fsobject(f);
}

}  // namespace

namespace {

TEST(FsoTransduce, IdSequencesExpandThroughTheOutputAlphabetAndFillTheDefaultLetter)
{
    // 1 -> (10 11), then any id d -> (d 12) to a final state; 2 -> (13) to it directly.
    constexpr uint32_t d = 99;
    alph_o *ids = new_alp_int_alph_o(ALP_INT_PLAIN);
    alp4 *record = init_alp4(100, nullptr, 0);
    alph_o *sequences = alp4_to_alph_o(record);
    alph_o *bands[2] = {ids, sequences};
    fso *f = init_fso_from_model(2, bands, 1);
    ASSERT_NE(f, nullptr);
    for (int s = 0; s < 3; s++)
        f->slots.addState(f);
    // Stores a sequence in the record and returns its number, which serves as the output label: a
    // transition holds that number, not the ids. The list must end with QV_END_OF_LIST; seq is a
    // copy, so it can be extended.
    auto letter = [&](std::vector<uint32_t> seq) {
        seq.push_back(QV_END_OF_LIST);
        return in_add_num_alp4(nullptr, seq.data(), record);
    };
    const uint32_t t1[2] = {1, letter({10, 11})}, t2[2] = {d, letter({d, 12})}, t3[2] = {2, letter({13})};
    f->slots.addTrans(f, 0, t1, 1);
    f->slots.addTrans(f, 1, t2, 2);
    f->slots.addTrans(f, 0, t3, 2);
    f->slots.setStateType(f, 2, 5);
    const uint32_t band0[1] = {0};
    // Makes d on band 0 stand for an id that has no transition of its own. In {1, 7}, 1 writes 10
    // 11, then 7 takes the transition of d at state 1, and the d in its output (d 12) becomes 7,
    // giving 10 11 7 12.
    sets_default_char(f, 0, 1, band0, d);
    const struct {
        std::vector<uint32_t> in;
        uint32_t result;
        std::vector<uint32_t> out;
    } cases[] = {
        {{1, 7}, 5, {10, 11, 7, 12}},
        {{2}, 5, {13}},
        {{1}, QV_NONE, {10, 11}},   // not final
        {{3}, QV_NONE, {}},         // no transition, no default at state 0
        {{}, QV_NONE, {}},
    };
    dl_tab *out = init_dl_tab(2);
    for (const auto &c : cases) {
        std::vector<uint32_t> in = c.in;
        in.push_back(QV_END_OF_LIST);
        EXPECT_EQ(sequ_transduce_ID_IDstar_fso_(out, in.data(), f, 0, 1), c.result);
        std::vector<uint32_t> got;
        // The loop relies on the end mark being written even for an empty output. Entries are cast
        // back to unsigned because the mark is compared as an unsigned value.
        for (uint32_t i = 0; static_cast<uint32_t>(get_at_dl_tab(out, i)) != QV_END_OF_LIST; i++)
            got.push_back(static_cast<uint32_t>(get_at_dl_tab(out, i)));
        EXPECT_EQ(got, c.out);
    }
    // The outputs must be word sequences.
    qv_test::ErrorRecorder errors;
    const uint32_t in[2] = {1, QV_END_OF_LIST};
    // Swapped bands make the plain id alphabet the output, which has no sequences to expand, so
    // the call fails before giving a result.
    EXPECT_EQ(sequ_transduce_ID_IDstar_fso_(out, in, f, 1, 0), QV_NONE);
    EXPECT_EQ(errors.last(), "The output band of the transducer must have a word-sequence alphabet\n");
    free_dl_tab(out);
    rm_fsobject(f);   // the alphabets' one use goes with it
}

}  // namespace
