// Sequential transduction through the slots: byte outputs, integer sums, a walk that stops,
// the numbering of words both ways, and a letter band that is not bytes.
#include "qvfs/fso_transduce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/alph_kinds.h"
#include "qvfs/fso.h"
#include "qvfs/qvfs_kinds.h"
#include "qvfs/tr_l143.h"
#include "qvfs/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

// The linear transducer of "abc" with the given outputs, its end final with type 7.
fso *abc_transducer(uint32_t output_kind, const uint32_t (&outputs)[3])
{
    tr_l143 *tr = init_tr_l143(8);
    for (int s = 0; s < 4; s++)
        add_state_tr_l143(tr);
    for (uint32_t s = 0; s < 3; s++)
        add_tr_trl143_ordered(tr, s, 'a' + s, outputs[s], s + 1);
    set_type_tr_l143(tr, 3, 7);
    tr->output_kind = output_kind;
    return tr_l143_to_fsobject(tr);
}

struct Transduced {
    uint32_t result;
    std::string out;
};

Transduced run(fso *f, const char *text)
{
    d_string *out = init_d_string(4);
    d_string *scratch = init_d_string(4);
    Transduced t{sequ_transduce_ascii_fso(out, text, f, 0, 1, scratch), get_buff_d_string(out)};
    free_d_string(out);
    free_d_string(scratch);
    return t;
}

TEST(FsoTransduce, SequentialWalkWritesOutputsByTheOutputAlphabet)
{
    fso *bytes = abc_transducer(TR_L143_OUT_BYTES, {'x', 'y', 'z'});
    fso *sums = abc_transducer(TR_L143_OUT_INTEGERS, {1, 2, 3});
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
    fso *sums = abc_transducer(TR_L143_OUT_INTEGERS, {0, 4, 1});
    dl_tab *table = init_dl_tab(1);
    EXPECT_EQ(sequ_transduce_string_to_long_fso_buff(table, sums, 0, 1, "abc", ',', nullptr), 1);
    EXPECT_EQ(get_at_dl_tab(table, 0), 5);
    EXPECT_EQ(sequ_transduce_string_to_long_fso_buff(table, sums, 0, 1, "ab", ',', nullptr), 0);
    EXPECT_EQ(transduce_string_to_long_fso("abcd", ',', sums, 0, 1), QV_NONE);
    d_string *text = init_d_string(4);
    ASSERT_NE(nb_to_dstring_fso(text, 5, sums, 1, 0), nullptr);
    EXPECT_STREQ(get_buff_d_string(text), "abc");
    EXPECT_EQ(nb_to_dstring_fso(text, 6, sums, 1, 0), nullptr);   // past every word
    // The letters must be bytes.
    qv_test::ErrorRecorder errors;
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
    EXPECT_EQ(std::string(get_buff_d_string(out)), "xz\nyz\n");
    EXPECT_EQ(transduce_string_fso(out, f, 0, "ac", ','), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "");
    EXPECT_EQ(transduce_string_fso(out, f, 0, "a", ','), 0u);   // a prefix only
    // Read the other way: the outputs become the inputs.
    EXPECT_EQ(transduce_string_fso(out, f, 1, "yz", ','), 1u);
    EXPECT_EQ(std::string(get_buff_d_string(out)), "ab\n");
    free_d_string(out);
    rm_fsobject(f);
}

}  // namespace
