// The alphabet set: one numbering over a primary and secondary members, additions going to
// the last member, resets of the last member, and the stream body that leaves the primary
// to its owner.
#include "qvfs/alph/alph_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/tests/alph_test_support.h"

using alph_test::text_of;
using qv_test::ErrorRecorder;

namespace {

class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

// A dictionary alphabet of the empty string and p1 .. p9: ten letters.
alph_o *primary_of_ten()
{
    alph_o *a = init_default_alph_o(10);
    for (int i = 1; i < 10; i++)
        inAddString_alph_o(a, ("p" + std::to_string(i)).c_str());
    return a;
}

// A growable hash table of the texts, letters in order: the kind that fills clearO.
alph_o *table_of(std::initializer_list<const char *> texts)
{
    hash_string *table = init_hash_string(16, 1);
    set_id_mapping_hash_string(table);
    alph_o *a = hash_string_to_alph_o(table);
    for (const char *t : texts)
        inAddString_alph_o(a, t);
    return a;
}

// A set of primary and secondary in a shell; the members' uses are the set's.
alph_o *set_of(alph_o *primary, alph_o *secondary)
{
    alph_set *set = init_alph_set();
    EXPECT_EQ(set_primary_alph_alph_set(set, primary), 1);
    EXPECT_EQ(add_secondary_alph_alph_set(set, secondary), 1);
    return alph_set_to_alph_o(set);
}

TEST(AlphSet, MembersNumberTheirLettersInARow)
{
    alph_o *primary = primary_of_ten();
    alph_o *secondary = table_of({"s0", "s1", "s2"});
    alph_o *a = set_of(primary, secondary);
    EXPECT_EQ(nbStrings_alph_o(a), 13u);
    EXPECT_EQ(text_of(a, 11), "s1");
    EXPECT_EQ(text_of(a, 3), "p3");
    EXPECT_EQ(inString_alph_o(a, "s2", nullptr), 12u);
    EXPECT_EQ(inString_alph_o(a, "p4", nullptr), 4u);
    EXPECT_EQ(inString_alph_o(a, "zz", nullptr), QV_NONE);
    char buffer[8];
    EXPECT_EQ(a->slots.getString(a, buffer, sizeof buffer, 9), 1);
    // A letter past the set leaves the text as it was.
    d_string *text = init_d_string(8);
    strcpy_d_string(text, "kept");
    EXPECT_EQ(getDString_alph_o(a, text, 13), 0);
    EXPECT_STREQ(get_buff_d_string(text), "kept");
    free_d_string(text);
    // Known strings add nothing; a new one goes to the last member.
    EXPECT_EQ(inAddString_alph_o(a, "p2"), 2u);
    EXPECT_EQ(inAddString_alph_o(a, "s0"), 10u);
    EXPECT_EQ(nbStrings_alph_o(a), 13u);
    EXPECT_EQ(inAddString_alph_o(a, "new"), 13u);
    EXPECT_EQ(nbStrings_alph_o(a), 14u);
    EXPECT_EQ(inString_alph_o(secondary, "new", nullptr), 3u);
    // Emptying the last member takes the set back to the primary's letters.
    EXPECT_EQ(reset_last_alph_alph_set(static_cast<alph_set *>(a->object)), 1);
    EXPECT_EQ(nbStrings_alph_o(a), 10u);
    EXPECT_EQ(inAddString_alph_o(a, "again"), 10u);
    rm_alph_o(a, 0);
}

TEST(AlphSet, ASetWithoutMembersRefusesSecondariesAndAdditions)
{
    alph_set *set = init_alph_set();
    alph_o *table = table_of({"x"});
    EXPECT_EQ(add_secondary_alph_alph_set(set, table), 0);
    EXPECT_EQ(set->nb_alphs, 0u);
    EXPECT_EQ(reset_last_alph_alph_set(set), 0);
    alph_o *a = alph_set_to_alph_o(set);
    EXPECT_EQ(nbStrings_alph_o(a), 0u);
    EXPECT_EQ(inAddString_alph_o(a, "x"), QV_NONE);
    EXPECT_EQ(inString_alph_o(a, "x", nullptr), QV_NONE);
    rm_alph_o(a, 0);
    rm_alph_o(table, 0);
}

TEST(AlphSet, StreamHoldsTheSecondariesAndTheOwnerPlugsThePrimaryBackIn)
{
    alph_o *primary = primary_of_ten();
    add_count_alph_o(primary);   // this test's use, beside the sets'
    alph_o *a = set_of(primary, table_of({"s0", "s1"}));
    inAddString_alph_o(a, "added");
    FILE *file = tmpfile();
    ASSERT_EQ(write_alph_o(file, a), 1);
    ASSERT_EQ(write_alph_o(file, a), 1);   // a reference the second time
    rewind(file);
    alph_o *back = read_alph_o(file);
    alph_o *again = read_alph_o(file);
    p_fclose(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(again, back);
    EXPECT_EQ(back->type, ALPH_SET);
    alph_set *set = static_cast<alph_set *>(back->object);
    EXPECT_EQ(set->nb_alphs, 2u);
    ASSERT_EQ(set_primary_alph_alph_set(set, primary), 1);
    EXPECT_EQ(nbStrings_alph_o(back), 13u);
    for (uint32_t letter = 0; letter < 13; letter++)
        EXPECT_EQ(text_of(back, letter), text_of(a, letter)) << letter;
    EXPECT_EQ(inString_alph_o(back, "added", nullptr), 12u);
    rm_alph_o(back, 0);
    rm_alph_o(a, 0);
    rm_alph_o(primary, 0);
}

TEST(AlphSet, DamagedBodiesAndRefusedWrites)
{
    alph_o *a = set_of(primary_of_ten(), table_of({"s0"}));
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_alph_o(f, a) == 1; }, 256);
    ErrorRecorder errors;
    // Every cut of the set's own words and of its member's framing (a hash table's own reader
    // takes a body without its id tail as an older one).
    for (size_t cut = 0; cut < 4 * 13 + 4 * 6; cut++) {
        FILE *in = qv_test::stream_of(whole.substr(0, cut));
        alph_o *back = read_alph_o(in);
        p_fclose(in);
        EXPECT_EQ(back, nullptr) << cut;
        rm_alph_o(back, 0);
    }
    // Framing (4 words), kind header (2), then type, version, cookie (2), count, ends.
    struct Case {
        size_t word;
        int32_t value;
        const char *error;
    };
    const Case cases[] = {
        {6, 2309484, "Incorrect file type"},
        {7, 2, "Unknown version"},
        {10, -1, "Corrupt alphabet set: member count"},
        {12, 5, "Corrupt alphabet set: member ends"},
    };
    for (const Case &c : cases) {
        std::string bytes = whole;
        memcpy(bytes.data() + 4 * c.word, &c.value, 4);
        FILE *in = qv_test::stream_of(bytes);
        EXPECT_EQ(read_alph_o(in), nullptr);
        p_fclose(in);
        EXPECT_EQ(errors.last(), c.error);
    }
    rm_alph_o(a, 0);
}

}  // namespace
