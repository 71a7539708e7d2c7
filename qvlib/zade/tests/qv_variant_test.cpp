// Variants: references and recycling (records and pooled strings come back), dictionary
// positions and replacement, and the type-mismatch answers.
#include "zade/qv_variant.h"

#include <gtest/gtest.h>

#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Strings the pool has handed out and not had back.
uint32_t strings_in_use(const qv_variant_engine *pool)
{
    // Counts the flags equal to 1 among the pool's objects. in_use holds one flag per string
    // object, at the same index as the object.
    uint32_t n = 0;
    for (uint32_t i = 0; i < pool->strings->object_count; i++)
        n += get_at_d_string(pool->strings->in_use, i) == 1;
    return n;
}

// A global, since the free callback receives only the data pointer and has no other way to reach
// the test. SetUp clears it so that one test does not see another's calls.
std::vector<void *> freed;
void record_free(void *data) { freed.push_back(data); }

// GoogleTest builds a new fixture object for each test, so each starts with its own pool and a
// recycled_count of 0. The exact counts in the tests rely on that.
struct VariantTest : ::testing::Test {
    qv_variant_engine *pool = init_qv_variant_engine();
    void SetUp() override { freed.clear(); }
    void TearDown() override { free_qv_variant_engine(pool); }
};

TEST_F(VariantTest, ListReleaseRecyclesEveryRecordAndString)
{
    qv_variant *list = get_empty_list_qv_variant_engine(pool);
    // Adding hands the new variant's only reference to the list. The test keeps none and releases
    // only the list.
    add_list_entry_qv_variant(list, get_string_qv_variant_engine(pool, "one"));
    add_list_entry_qv_variant(list, get_string_qv_variant_engine(pool, "two"));
    EXPECT_EQ(get_number_of_list_entries_qv_variant(list), 2u);
    EXPECT_STREQ(get_string_value_qv_variant(get_list_entry_qv_variant(list, 1)), "two");
    EXPECT_EQ(get_list_entry_qv_variant(list, 2), nullptr);
    EXPECT_EQ(strings_in_use(pool), 2u);
    unref_qv_variant(list);
    // Three records come back: the list and its two strings. The pooled texts of the strings
    // return with them.
    EXPECT_EQ(pool->recycled_count, 3u);
    EXPECT_EQ(strings_in_use(pool), 0u);
    // Handed out again last in, first out: the list record comes back first.
    qv_variant *again = get_int_qv_variant_engine(pool, 4);
    EXPECT_EQ(again, list);
    EXPECT_EQ(pool->recycled_count, 2u);
    unref_qv_variant(again);
}

TEST_F(VariantTest, DictionaryKeepsFirstInsertionPositionsAndDropsReplacedValue)
{
    qv_variant *dict = get_empty_dict_qv_variant_engine(pool);
    qv_variant *first = get_int_qv_variant_engine(pool, 1);
    // The count is now 2. set_dict_value takes over one reference, and replacing the value of "b"
    // drops it again, which leaves the count of 1 checked below.
    ref_qv_variant(first);   // ours, to watch it lose the dictionary's reference
    set_dict_value_qv_variant(dict, "b", first);
    set_dict_value_qv_variant(dict, "a", get_int_qv_variant_engine(pool, 2));
    set_dict_value_qv_variant(dict, "b", get_int_qv_variant_engine(pool, 3));
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(get_number_of_dict_entries_qv_variant(dict), 2u);
    // Replacing "b" keeps its position 0; it does not move behind "a".
    EXPECT_STREQ(get_dict_entry_name_qv_variant(dict, 0), "b");
    EXPECT_STREQ(get_dict_entry_name_qv_variant(dict, 1), "a");
    EXPECT_EQ(get_dict_entry_name_qv_variant(dict, 2), nullptr);
    EXPECT_EQ(get_int_value_qv_variant(get_dict_value_qv_variant(dict, "b")), 3);
    EXPECT_EQ(get_int_value_qv_variant(get_dict_entry_value_qv_variant(dict, 1)), 2);
    EXPECT_EQ(get_dict_value_qv_variant(dict, "c"), nullptr);
    // The empty name is a name like any other.
    set_dict_value_qv_variant(dict, "", get_int_qv_variant_engine(pool, 5));
    set_dict_value_qv_variant(dict, "", get_int_qv_variant_engine(pool, 6));
    EXPECT_EQ(get_number_of_dict_entries_qv_variant(dict), 3u);
    EXPECT_EQ(get_int_value_qv_variant(get_dict_value_qv_variant(dict, "")), 6);
    EXPECT_STREQ(get_dict_entry_name_qv_variant(dict, 2), "");
    // Gives up the test's own reference, the last one, so the replaced variant is recycled as
    // well.
    unref_qv_variant(first);
    unref_qv_variant(dict);
    // The dictionary and the five integers 1, 2, 3, 5 and 6, whether replaced or still stored at
    // the end.
    EXPECT_EQ(pool->recycled_count, 6u);
    // A recycled dictionary starts empty.
    qv_variant *fresh = get_empty_dict_qv_variant_engine(pool);
    EXPECT_EQ(get_dict_value_qv_variant(fresh, "a"), nullptr);
    EXPECT_EQ(get_number_of_dict_entries_qv_variant(fresh), 0u);
    unref_qv_variant(fresh);
}

TEST_F(VariantTest, AddingIntoTheWrongTypeDropsTheAddedValue)
{
    qv_variant *number = get_int_qv_variant_engine(pool, 7);
    add_list_entry_qv_variant(number, get_string_qv_variant_engine(pool, "x"));
    set_dict_value_qv_variant(number, "k", get_int_qv_variant_engine(pool, 1));
    EXPECT_EQ(get_int_value_qv_variant(number), 7);
    // The refused string's record is recycled (count 1), taken again for the integer (0), and
    // recycled once more when that is refused (1). The call therefore consumes the added value
    // even on failure, and callers must not release it again.
    EXPECT_EQ(pool->recycled_count, 1u);
    EXPECT_EQ(strings_in_use(pool), 0u);
    // Readers of another type answer 0 or null.
    EXPECT_EQ(get_string_value_qv_variant(number), nullptr);
    EXPECT_EQ(get_number_of_list_entries_qv_variant(number), 0u);
    EXPECT_EQ(get_pointer_value_qv_variant(number), nullptr);
    EXPECT_EQ(get_type_qv_variant(nullptr), QV_VARIANT_NONE);
    unref_qv_variant(number);
}

TEST_F(VariantTest, SharedVariantSurvivesOneUnref)
{
    qv_variant *s = get_string_qv_variant_engine(pool, "kept");
    // ref answers its argument, so a reference can be taken inside an expression; for null it
    // answers null.
    EXPECT_EQ(ref_qv_variant(s), s);
    unref_qv_variant(s);
    EXPECT_STREQ(get_string_value_qv_variant(s), "kept");
    EXPECT_EQ(pool->recycled_count, 0u);
    // The new text is the variant's own current text. The setter must not release or clear the old
    // string before it has finished with the argument.
    set_string_value_qv_variant(s, get_string_value_qv_variant(s));   // its own text
    EXPECT_STREQ(get_string_value_qv_variant(s), "kept");
    unref_qv_variant(s);
    EXPECT_EQ(pool->recycled_count, 1u);
    EXPECT_EQ(ref_qv_variant(nullptr), nullptr);
    unref_qv_variant(nullptr);
}

TEST_F(VariantTest, PointerFreeCallbackRunsWhenContentIsReplacedOrReleased)
{
    int data = 0, other = 0;
    qv_variant *p = get_pointer_qv_variant_engine(pool, &data);
    set_pointer_free_callback_qv_variant(p, record_free);
    // Storing an integer over the pointer runs the callback at once on the old data, not later
    // when the variant is released.
    set_int_value_qv_variant(p, 9);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0], &data);
    EXPECT_EQ(get_int_value_qv_variant(p), 9);
    // Had this callback been kept, the release below would have recorded &other and made the size
    // 2.
    set_pointer_free_callback_qv_variant(p, record_free);   // not a pointer: ignored
    set_pointer_value_qv_variant(p, &other);
    unref_qv_variant(p);
    EXPECT_EQ(freed.size(), 1u);   // set_pointer_value_ installs no callback

    // The other path to the callback: the content is never replaced, and the last unref runs it.
    qv_variant *q = get_pointer_qv_variant_engine(pool, &other);
    set_pointer_free_callback_qv_variant(q, record_free);
    unref_qv_variant(q);
    ASSERT_EQ(freed.size(), 2u);
    EXPECT_EQ(freed[1], &other);
}

TEST_F(VariantTest, NestedTreeIsReleasedWholeByItsLastReference)
{
    qv_variant *root = get_empty_dict_qv_variant_engine(pool);
    qv_variant *items = get_empty_list_qv_variant_engine(pool);
    for (int i = 0; i < 50; i++)
        add_list_entry_qv_variant(items, get_string_qv_variant_engine(pool, "item"));
    set_dict_value_qv_variant(root, "items", items);
    // A null text is stored as the empty string, so the reader answers "" and not null. items is
    // still usable here because the dictionary, which took over its reference, keeps it alive.
    set_string_value_qv_variant(get_list_entry_qv_variant(items, 3), nullptr);
    EXPECT_STREQ(get_string_value_qv_variant(get_list_entry_qv_variant(items, 3)), "");
    unref_qv_variant(root);
    // The root, the list and its 50 strings make 52: one unref of the root releases both levels
    // below it.
    EXPECT_EQ(pool->recycled_count, 52u);
    EXPECT_EQ(strings_in_use(pool), 0u);
}


TEST(VariantPool, CreationFailsCleanlyAtEveryAllocation)
{
    // Runs the creation under failing allocations, with the pool's own release function for
    // whatever it returns.
    qv_test::run_fault_loop([] { return init_qv_variant_engine(); }, free_qv_variant_engine);
}

}  // namespace
