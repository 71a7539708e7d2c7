// Tests of l_list and plist: ordered insertion and merge (tables of cases), unlinking,
// copies and reordering, the stream form (golden bytes, round trip, truncation at every
// length, a pipe that ends early, failed allocations) and the pointer list.
#include "zade/l_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using values = std::vector<int32_t>;

// Copies the values out in link order so that lists can be compared with ==; a null head gives an
// empty vector.
values values_of(const l_list *head)
{
    values v;
    for (const l_list *node = head; node != nullptr; node = node->next)
        v.push_back(node->value);
    return v;
}

// A list holding v in order, nodes from the region (or the allocator).
l_list *list_of(const values &v, plmr *region)
{
    // Each value is put in front of the head, so v is walked backwards: for {1, 2, 3} the nodes
    // are made as 3, 2, 1 and the list reads 1, 2, 3.
    l_list *head = nullptr;
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        add_elt_l_list(&head, *it, region);
    return head;
}

// Every list test takes its nodes from one region unless it frees them itself.
class LList : public ::testing::Test {
  protected:
    // Each test gets a fresh region, and TearDown releases all nodes taken from it at once. Lists
    // built with region_ therefore need no freeing, even when a loop drops its head and starts the
    // next case.
    void SetUp() override { region_ = init_plmr(256); }
    void TearDown() override { free_plmr(region_); }
    plmr *region_ = nullptr;
};

// With duplicates at 0 a value already in the list is dropped, with 1 it is inserted again. The
// size of want is also the number of insertions that must report a new node.
struct OrderedCase {
    values inserted;
    int duplicates;
    values want;
};

TEST_F(LList, OrderedInsertionKeepsTheListAscending)
{
    const OrderedCase cases[] = {
        {{5, 3, 5}, 0, {3, 5}},
        {{5, 3, 5}, 1, {3, 5, 5}},
        {{9, 1, 4, 1, 9, 0}, 0, {0, 1, 4, 9}},
        {{2, 2, 2}, 1, {2, 2, 2}},
        {{-1, 7, 0}, 0, {0, 7, -1}},   // unsigned order: -1 is the largest
    };
    for (const OrderedCase &c : cases) {
        l_list *head = nullptr;
        int added = 0;
        // The return values are summed: inserting 5, 3, 5 without duplicates gives 1 + 1 + 0 = 2,
        // the length of {3, 5}.
        for (int32_t v : c.inserted)
            added += add_elt_l_list_ordered(&head, v, c.duplicates, region_);
        EXPECT_EQ(values_of(head), c.want);
        EXPECT_EQ(added, static_cast<int>(c.want.size()));
    }
}

struct MergeCase {
    values into;
    values other;
    values want;
};

TEST_F(LList, MergeInsertsCopiesAndSkipsValuesMet)
{
    const MergeCase cases[] = {
        {{1, 4, 9}, {2, 4}, {1, 2, 4, 9}},
        {{}, {2, 4}, {2, 4}},
        {{3}, {}, {3}},
        {{5, 6}, {1, 2}, {1, 2, 5, 6}},           // in front of the head
        {{1, 2}, {7, 8}, {1, 2, 7, 8}},           // past the end
        {{1, 5}, {1, 3, 5, 9}, {1, 3, 5, 9}},
        {{0, -1}, {3, -2}, {0, 3, -2, -1}},       // unsigned order
    };
    for (const MergeCase &c : cases) {
        l_list *head = list_of(c.into, region_);
        l_list *other = list_of(c.other, region_);
        // The node addresses are noted before the merge, because equal values alone would not show
        // whether a node had been replaced by a copy.
        std::vector<const l_list *> own_nodes;
        for (const l_list *n = head; n != nullptr; n = n->next)
            own_nodes.push_back(n);
        ASSERT_EQ(merge_l_list(&head, other, region_), 1);
        EXPECT_EQ(values_of(head), c.want);
        EXPECT_EQ(values_of(other), c.other);    // other is copied, not taken
        for (const l_list *own : own_nodes) {     // the list's own nodes stay in it
            bool found = false;
            for (const l_list *n = head; n != nullptr; n = n->next)
                found = found || n == own;
            EXPECT_TRUE(found);
        }
    }
}

// The field removed is the number of nodes unlinked, not the number of values asked for: taking 1
// out of {1, 1} gives 2 and leaves a null head.
struct RemoveCase {
    values list;
    int32_t value;
    values want;
    uint32_t removed;
};

TEST_F(LList, RemoveUnlinksEveryMatchingNode)
{
    const RemoveCase cases[] = {
        {{1, 2, 3, 2}, 3, {1, 2, 2}, 1},
        {{1, 1}, 1, {}, 2},
        {{1, 2, 3, 2}, 2, {1, 3}, 2},
        {{4}, 5, {4}, 0},
        {{}, 5, {}, 0},
    };
    for (const RemoveCase &c : cases) {
        l_list *head = list_of(c.list, region_);
        // No region is passed here: the nodes are only unlinked, and their memory stays with
        // region_ until TearDown.
        EXPECT_EQ(rm_elt_l_list(&head, c.value), c.removed);
        EXPECT_EQ(values_of(head), c.want);
    }
}

TEST_F(LList, PrependAndPresence)
{
    l_list *head = nullptr;
    // Prepending changes the first node, so the returned head must be stored; the old pointer
    // would miss the new value.
    head = addEltList(head, 1, region_);
    head = addEltList(head, 2, region_);
    EXPECT_EQ(values_of(head), (values{2, 1}));
    // Value 1 is already there, so the same head comes back and no node is added; 3 is absent and
    // becomes the new head.
    EXPECT_EQ(add_elt_if_absent_llist(head, 1, region_), head);
    head = add_elt_if_absent_llist(head, 3, region_);
    EXPECT_EQ(values_of(head), (values{3, 2, 1}));
    EXPECT_EQ(is_in_llist(2, head), 1);
    EXPECT_EQ(is_in_llist(4, head), 0);
    EXPECT_EQ(is_in_llist(4, nullptr), 0);
}

TEST_F(LList, CopyCatAndReverse)
{
    l_list *head = list_of({1, 2, 3}, region_);
    l_list *copy = copy_llist(head, region_);
    EXPECT_EQ(values_of(copy), (values{1, 2, 3}));
    EXPECT_NE(copy, head);
    EXPECT_EQ(copy_llist(nullptr, region_), nullptr);

    l_list *front = list_of({7, 8}, region_);
    // The values of front arrive reversed, as if each were put before the head in turn: 7 gives 7
    // 1 2 3, then 8 gives 8 7 1 2 3. The new head is both returned and stored through the first
    // argument.
    EXPECT_EQ(values_of(l_list_cat(&head, front, region_)), (values{8, 7, 1, 2, 3}));
    EXPECT_EQ(values_of(head), (values{8, 7, 1, 2, 3}));

    // Reversing stores the former last node in head, so a caller needs no return value; a null
    // head stays null.
    reverse_l_list(&head);
    EXPECT_EQ(values_of(head), (values{3, 2, 1, 7, 8}));
    l_list *empty = nullptr;
    reverse_l_list(&empty);
    EXPECT_EQ(empty, nullptr);
}

TEST(LListHeap, DetFreesAllocatorNodesAndEmptiesTheHead)
{
    l_list *head = list_of({1, 2, 3}, nullptr);
    l_list *copy = copy_llist(head, nullptr);
    det_llist(&head);
    EXPECT_EQ(head, nullptr);
    // The copy has nodes of its own, so it can still be read after the original has been freed.
    EXPECT_EQ(values_of(copy), (values{1, 2, 3}));
    det_llist(&copy);   // the sanitizers check that nothing is left
}

// ---------------------------------------------------------------------------------------
// Stream form

std::string written(const l_list *head)
{
    // The file starts empty, so ftell after the write is the number of bytes written. The rewind
    // is needed before reading, since a stream may not switch from writing to reading without
    // repositioning.
    FILE *file = tmpfile();
    EXPECT_EQ(write_l_list(file, head), 1);
    std::string bytes(static_cast<size_t>(ftell(file)), '\0');
    rewind(file);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
    return bytes;
}

TEST_F(LList, WritesCountThenValuesLittleEndian)
{
    // The explicit lengths matter: without them the string would end at its first zero byte.
    EXPECT_EQ(written(nullptr), std::string("\0\0\0\0", 4));
    l_list *head = list_of({1, -2}, region_);
    // Count 2 and two values make 4 + 2 * 4 = 12 bytes; -2 is stored in two's complement as fe ff
    // ff ff.
    EXPECT_EQ(written(head), std::string("\x02\0\0\0\x01\0\0\0\xfe\xff\xff\xff", 12));
}

TEST_F(LList, ReadsBackWhatWasWritten)
{
    // The long case runs from -100000 to 4999 * 7919 - 100000 = 39487081, which stays inside
    // int32_t, and takes 20004 bytes.
    values long_list;
    for (int32_t i = 0; i < 5000; i++)
        long_list.push_back(i * 7919 - 100000);
    for (const values &v : {values{}, values{42}, values{3, 1, 2, -1}, long_list}) {
        l_list *head = list_of(v, region_);
        // Each list is read once into the region and once with allocator nodes. Only the second
        // kind has to be freed by hand; the cast gives both entries of the list the same type.
        for (plmr *home : {region_, static_cast<plmr *>(nullptr)}) {
            FILE *file = qv_test::stream_of(written(head));
            l_list *back = read_l_list(file, home);
            EXPECT_EQ(values_of(back), v);
            EXPECT_EQ(ftell(file), static_cast<long>(4 + 4 * v.size()));   // reads no further
            fclose(file);
            if (home == nullptr)
                det_llist(&back);
        }
    }
}

TEST(LListStream, EveryTruncationIsACleanError)
{
    plmr *region = init_plmr(64);
    const std::string bytes = written(list_of({1, 2, 3, 4, 5}, region));
    free_plmr(region);
    // Five values make 24 bytes, so the cuts run from 0 to 23 and fall inside the count, between
    // values and inside a value.
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        FILE *file = qv_test::stream_of(bytes.substr(0, length));
        EXPECT_EQ(read_l_list(file, nullptr), nullptr);
        fclose(file);
        // The number of errors is asserted first, since raised()[0] may only be read when there is
        // one.
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
        // Searching backwards from position 0 can match at the start alone, so a result of 0 means
        // that the text begins with these words.
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text.rfind("Truncated list", 0), 0u)
            << qv_test::ErrorRecorder::raised()[0].text;
    }
}

struct CorruptCase {
    std::string bytes;
    const char *message;
};

// The count is judged before any node is made, so the message names the count.
TEST(LListStream, ImpossibleCountsAreRefusedBeforeReadingValues)
{
    // Four ff bytes read as -1. The second count is 2147483647, and 4 bytes for each value make
    // 8589934588, which needs 64-bit arithmetic; of the 8 bytes given, 4 are left after the count.
    const CorruptCase cases[] = {
        {std::string("\xff\xff\xff\xff", 4), "Corrupt list: -1 values announced"},
        {std::string("\xff\xff\xff\x7f\x01\0\0\0", 8), "Truncated list: 8589934588 bytes announced, 4 bytes left"},
    };
    for (const CorruptCase &c : cases) {
        qv_test::ErrorRecorder errors;
        FILE *file = qv_test::stream_of(c.bytes);
        EXPECT_EQ(read_l_list(file, nullptr), nullptr);
        fclose(file);
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, c.message);
    }
}

// A pipe cannot tell its length: the reader finds the end value by value and frees what
// it built.
TEST(LListStream, StreamEndingInsideTheValuesOfAPipe)
{
    const char bytes[] = "\x0a\0\0\0\x01\0\0\0\x02\0\0\0";   // 10 values announced, 2 present
    // The length is given as 12 so that the zero byte ending the literal is not sent: 4 bytes of
    // count and two values.
    FILE *file = qv_test::pipe_of(bytes, 12);
    ASSERT_NE(file, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_l_list(file, nullptr), nullptr);
    fclose(file);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Truncated list: 10 values announced, 2 read");
}

TEST(LListStream, FailedAllocationWhileReadingLeavesNothingBehind)
{
    plmr *region = init_plmr(64);
    const values v = {5, 4, 3, 2, 1, 0};
    const std::string bytes = written(list_of(v, region));
    free_plmr(region);
    for (uint64_t nth = 1;; nth++) {
        qv_test::ErrorRecorder errors;
        FILE *file = qv_test::stream_of(bytes);
        l_list *back = nullptr;
        bool failed = false;
        {
            // The inner block limits refusals to the read itself, so opening and closing the
            // stream are not affected. The outcome is copied to failed because failing ends with
            // the block.
            qv_test::FailNthAllocation failing(nth);
            back = read_l_list(file, nullptr);
            failed = failing.failed();
        }
        fclose(file);
        if (failed)
            EXPECT_EQ(back, nullptr);
        else
            EXPECT_EQ(values_of(back), v);
        // This also runs after a failed read, when back is null, so det_llist has to accept an
        // empty list.
        det_llist(&back);
        if (!failed)
            break;
    }
}

// ---------------------------------------------------------------------------------------
// plist

std::vector<void *> data_of(const plist *list)
{
    // Nodes with null data are recorded too, which makes the node from init_plist visible at the
    // end of each expected vector.
    std::vector<void *> d;
    for (const plist *node = list; node != nullptr; node = node->next)
        d.push_back(node->data);
    return d;
}

TEST(Plist, InsertDeleteAndFree)
{
    int a = 0, b = 0, c = 0;
    // The list starts as one node with null data. Insertions go in front of it, so it stays last:
    // after a, b and c the data read c, b, a, null.
    plist *list = init_plist();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->data, nullptr);
    list = insert_plist(list, &a);
    list = insert_plist(list, &b);
    list = insert_plist(list, &c);
    EXPECT_EQ(data_of(list), (std::vector<void *>{&c, &b, &a, nullptr}));
    list = delete_plist(list, &b);   // from the middle
    EXPECT_EQ(data_of(list), (std::vector<void *>{&c, &a, nullptr}));
    list = delete_plist(list, &c);   // the head: the next node comes back
    EXPECT_EQ(data_of(list), (std::vector<void *>{&a, nullptr}));
    int absent = 0;
    // Deleting a pointer that is not in the list gives back the same head and changes nothing.
    EXPECT_EQ(delete_plist(list, &absent), list);
    EXPECT_EQ(data_of(list), (std::vector<void *>{&a, nullptr}));
    // The list now holds the address of a twice, so the next deletion can show that it stops after
    // one node.
    list = insert_plist(list, &a);
    list = delete_plist(list, &a);   // only the first match goes
    EXPECT_EQ(data_of(list), (std::vector<void *>{&a, nullptr}));
    free_plist(list);
}

}  // namespace
