// String path tree: ancestors added first, dense ids, the stream round trip, writers on a
// failing device, and the reader over truncated and corrupted streams.
#include "zade/stree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// unique_ptr calls its deleter with one argument while rm_stree takes two, hence the wrapper.
// Holding trees this way also releases them when a failed ASSERT leaves the test early.
struct StreeDeleter {
    void operator()(stree *t) const { rm_stree(t, 0); }
};
using stree_ptr = std::unique_ptr<stree, StreeDeleter>;

// Returns what display_stree_node prints for the node, as a string that can be compared.
std::string shown(const stree *t, uint32_t id)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    display_stree_node(stream, t, id);
    // The buffer and size of open_memstream are only up to date after a flush or close, so the
    // stream is closed before they are read. The buffer then belongs to the caller, who frees it.
    fclose(stream);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

// Gives six nodes: /a 0, /a/b 1, /a/b/c 2, /a/x 3, /a/b/d 4 and /science 5. Nodes 0 and 1 have two
// children, and there are two top-level paths.
stree_ptr sample()
{
    stree_ptr t(init_stree());
    add_path_stree(t.get(), "/a/b/c");
    add_path_stree(t.get(), "/a/x");
    add_child_stree(t.get(), 1, "d");
    add_path_stree(t.get(), "/science");
    return t;
}

std::string written(const stree *t)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_stree(f, t), 1); });
}

TEST(StringPathTree, AncestorsComeFirstWithDenseIds)
{
    stree_ptr t(init_stree());
    // The id returned is that of the last component; /a and /a/b were filed on the way as 0 and 1.
    EXPECT_EQ(add_path_stree(t.get(), "/a/b/c"), 2u);
    EXPECT_STREQ(get_path_stree(t.get(), 0), "/a");
    EXPECT_STREQ(get_path_stree(t.get(), 1), "/a/b");
    EXPECT_EQ(get_nb_children_stree(t.get(), 0), 1u);
    EXPECT_EQ(get_at_child_stree(t.get(), 0, 0), 1u);
    EXPECT_EQ(get_at_child_stree(t.get(), 1, 0), 2u);
    // A position past the last child gives 0. That cannot be mistaken for a child, since a child's
    // id is above its parent's and so is at least 1.
    EXPECT_EQ(get_at_child_stree(t.get(), 1, 1), 0u);
    // Adding a known path returns its existing id and leaves the count at 3. The same holds for
    // add_child_stree with the known name c below.
    EXPECT_EQ(add_path_stree(t.get(), "/a/b"), 1u);
    EXPECT_EQ(t->count, 3u);
    EXPECT_EQ(add_child_stree(t.get(), 1, "c"), 2u);
    EXPECT_EQ(add_child_stree(t.get(), 1, "e"), 3u);
    EXPECT_EQ(get_nb_children_stree(t.get(), 1), 2u);
    EXPECT_STREQ(get_node_name_stree(t.get(), 1), "b");
    // A path without a slash still gets an id, but it has no node name.
    EXPECT_EQ(add_path_stree(t.get(), "plain"), 4u);
    EXPECT_EQ(get_node_name_stree(t.get(), 4), nullptr);
    EXPECT_EQ(add_path_stree(t.get(), ""), QV_NONE);
    EXPECT_EQ(get_path_stree(t.get(), 99), nullptr);
    EXPECT_EQ(get_nb_children_stree(t.get(), 99), 0u);
    EXPECT_EQ(add_child_stree(t.get(), 99, "x"), QV_NONE);
    // The listing covers the node and its descendants, parents before children, so the unrelated
    // "plain" does not appear.
    EXPECT_EQ(shown(t.get(), 0), "/a\n/a/b\n/a/b/c\n/a/b/e\n");

    d_string *parent = init_d_string(8);
    // The result tells whether there is a parent path: 1 for /a/b, but 0 for a top-level path or
    // one without a slash.
    EXPECT_EQ(get_parent_path_stree(parent, t.get(), "/a/b"), 1);
    EXPECT_STREQ(get_buff_d_string(parent), "/a");
    EXPECT_EQ(get_parent_path_stree(parent, t.get(), "/a"), 0);
    EXPECT_EQ(get_parent_path_stree(parent, t.get(), "plain"), 0);
    free_d_string(parent);
    // Clearing keeps the tree usable and restarts the ids at 0.
    clear_stree(t.get());
    EXPECT_EQ(add_path_stree(t.get(), "/z"), 0u);
}

TEST(StringPathTree, StreamRoundTripKeepsIdsPathsAndChildren)
{
    stree_ptr t = sample();
    const std::string bytes = written(t.get());
    stree_ptr back(qv_test::read_from_bytes(bytes, [](FILE *f) { return read_stree(f); }));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, t->count);
    // Ids are compared one by one because stored ids would point to other paths if reading
    // renumbered the nodes.
    for (uint32_t id = 0; id < t->count; id++) {
        EXPECT_STREQ(get_path_stree(back.get(), id), get_path_stree(t.get(), id));
        ASSERT_EQ(get_nb_children_stree(back.get(), id), get_nb_children_stree(t.get(), id));
        for (uint32_t k = 0; k < get_nb_children_stree(t.get(), id); k++)
            EXPECT_EQ(get_at_child_stree(back.get(), id, k), get_at_child_stree(t.get(), id, k));
    }
    // The tree read back must also accept additions. Both trees file /a/x/d as 6, which brings t
    // to 7 nodes, so the next new path in back gets id 7.
    EXPECT_EQ(add_path_stree(back.get(), "/a/x/d"), add_path_stree(t.get(), "/a/x/d"));
    EXPECT_EQ(add_path_stree(back.get(), "/a/q"), t->count);
}

TEST(StringPathTree, WriterReportsEveryDeviceFailure)
{
    stree_ptr t = sample();
    // The lambda turns the writer's result into success or failure, where only 1 counts as
    // success. The bytes handed back must equal those of an undisturbed write.
    std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_stree(f, t.get()) == 1; });
    EXPECT_EQ(whole, written(t.get()));
}

TEST(StringPathTree, ReaderRefusesEveryTruncation)
{
    stree_ptr t = sample();
    const std::string bytes = written(t.get());
    qv_test::ErrorRecorder errors;
    // Prefixes run from the empty stream up to one byte short of the whole, so none of them is
    // complete.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        stree *back = qv_test::read_from_bytes(bytes.substr(0, n), [](FILE *f) { return read_stree(f); });
        EXPECT_EQ(back, nullptr);
        rm_stree(back, 0);
    }
}

TEST(StringPathTree, ReaderRefusesBadCountsAndLinks)
{
    // /a, /a/b, /a/c: node 0 lists 1 and 2.
    stree_ptr t(init_stree());
    add_path_stree(t.get(), "/a/b");
    add_path_stree(t.get(), "/a/c");
    const std::string bytes = written(t.get());
    // Per node the stream holds the number of children, then their ids: 2, 1, 2 for node 0, then 0
    // for node 1 and 0 for node 2.
    const std::string good_nodes = qv_test::le32(2) + qv_test::le32(1) + qv_test::le32(2) + qv_test::le32(0) +
                                   qv_test::le32(0);
    // Pins the layout that the cases rely on. If the writer changes, this stops the test before it
    // cuts the stream in the wrong place.
    ASSERT_EQ(bytes.substr(bytes.size() - good_nodes.size()), good_nodes);
    // The 4 further bytes dropped are the node count, so a case supplies its own count followed by
    // its node lists.
    const std::string head = bytes.substr(0, bytes.size() - good_nodes.size() - 4);
    using qv_test::le32;
    struct Case {
        const char *why;
        std::string tail;
        const char *message;
    };
    // The reader requires a child id above its parent's, below the count, and listed once overall.
    // In "two parents" nodes 0 and 1 both list 2; in "more children than later ids" node 0 claims
    // 3 children though only ids 1 and 2 follow it. A child count of -1 is written as the largest
    // 32-bit value.
    const Case cases[] = {
        {"count too high", le32(4) + good_nodes, "node count disagrees with the paths"},
        {"count too low", le32(2) + good_nodes, "node count disagrees with the paths"},
        {"child out of range", le32(3) + le32(2) + le32(1) + le32(3) + le32(0) + le32(0), "bad child link"},
        {"child before parent", le32(3) + le32(1) + le32(1) + le32(1) + le32(0) + le32(0), "bad child link"},
        {"child of itself", le32(3) + le32(1) + le32(1) + le32(1) + le32(1) + le32(0), "bad child link"},
        {"child listed twice", le32(3) + le32(2) + le32(1) + le32(1) + le32(0) + le32(0), "bad child link"},
        {"two parents", le32(3) + le32(1) + le32(2) + le32(1) + le32(2) + le32(0), "bad child link"},
        {"huge child count", le32(3) + le32(-1) + le32(1), "child list truncated or too long"},
        {"more children than later ids", le32(3) + le32(3) + le32(1) + le32(2) + le32(2), "child list truncated or too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        qv_test::ErrorRecorder errors;
        stree *back = qv_test::read_from_bytes(head + c.tail, [](FILE *f) { return read_stree(f); });
        EXPECT_EQ(back, nullptr);
        rm_stree(back, 0);
        EXPECT_TRUE(errors.any_starts_with(std::string("Corrupted string path tree: ") + c.message)) << errors.last();
    }
    // A path table that disagrees with the index.
    stree_ptr other(init_stree());
    add_path_stree(other.get(), "/a/b");
    add_path_stree(other.get(), "/a/d");
    std::string mixed = written(other.get());
    size_t at = mixed.rfind("/a/d");   // the path table's copy; the index's comes first
    // Differing first and last positions prove that the stream holds the path twice, so just one
    // copy gets changed.
    ASSERT_NE(at, mixed.find("/a/d"));
    // Offset 3 is the final letter. Swapping it keeps the length, so the stream still parses and
    // only the match between table and index is broken.
    mixed[at + 3] = 'c';
    qv_test::ErrorRecorder errors;
    stree *back = qv_test::read_from_bytes(mixed, [](FILE *f) { return read_stree(f); });
    EXPECT_EQ(back, nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupted string path tree: path not filed under its id")) << errors.last();
}

TEST(StringPathTree, ReaderFailsCleanlyAtEveryAllocation)
{
    stree_ptr t = sample();
    const std::string bytes = written(t.get());
    qv_test::ErrorRecorder errors;
    // The first lambda is the work repeated under failing allocations; the second releases the
    // tree of a run that succeeds.
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_stree(f); }); },
                            [](stree *back) { rm_stree(back, 0); });
}


TEST(StringPathTree, CreationFailsCleanlyAtEveryAllocation)
{
    qv_test::run_fault_loop([] { return init_stree(); }, [](stree *t) { rm_stree(t, 0); });
}

}  // namespace
