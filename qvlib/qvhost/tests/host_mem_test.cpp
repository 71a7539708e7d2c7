// Tests of host_mem: the memory adapter driven by a host of our own over the kernel image.
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_mem_harness.h"
#include "qvhost/host_mem.h"
#include "qvhost/vxboot.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace host_mem_harness;

// Runs the memory adapter on a booted kernel, with a counting pool placed between the adapter and
// a real kernel pool. Each test allocates and releases through the adapter, then reads block
// headers, class lists and pool counters to see where the memory came from and went. SetUp builds
// kernel, pool, context and thread keys in that order, because each step uses earlier ones, and
// TearDown unwinds them. The context and jump buffer are registered for the calling thread, so the
// tests work on that thread alone.
class HostMem : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string program = "/usr/bin/prog";
        char *argv[] = {program.data(), nullptr};
        char message[VX_BOOT_MESSAGE_CAPACITY] = {};
        int32_t length = VX_BOOT_MESSAGE_CAPACITY;
        kernel_ = vxBoot(1, argv, message, &length);
        ASSERT_NE(kernel_, nullptr) << message;
        const uint8_t attributes[24] = {};
        kernel_pool_ = kernel_->create_pool(kernel_, attributes, 0, "VXQV memory pool");
        ASSERT_NE(kernel_pool_, nullptr);
        init_pool(pool_, kernel_pool_);
        context_ = make_context(&pool_.ops);
        keys_ = std::make_unique<host_keys>(kernel_);
        enter_thread(kernel_, context_, &jump_);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp fails, so a failed boot arrives here with
        // nothing to undo.
        if (kernel_ == nullptr)
            return;
        // The thread's values are cleared while the keys still exist; the next line deletes the
        // keys, which needs the kernel alive.
        enter_thread(kernel_, nullptr, nullptr);
        keys_.reset();
        kernel_pool_->destroy(kernel_pool_);   // takes the chunks the adapter keeps
        // make_context took this memory from aligned_alloc, not from the pool, so destroying the
        // pool does not release it.
        free(context_);
        vxDestroy(kernel_);
    }

    host_mem_class *cls(uint32_t k) { return host_mem_class_of(context_, k); }

    qv_test::EnvGuard vxmk_{"VXMK", (qv_test::program_dir() + "/kernel").c_str()};
    qv_test::EnvGuard vxpath_{"VXPATH", nullptr};
    qv_test::EnvGuard vxname_{"VXMKNAME", nullptr};
    qv_test::EnvGuard options_{"MOXV9_OPTIONS", nullptr};
    vx_kernel *kernel_ = nullptr;
    vx_pool *kernel_pool_ = nullptr;
    counting_pool pool_;
    void *context_ = nullptr;
    std::unique_ptr<host_keys> keys_;
    // SetUp registers only the address. A test that expects exhaustion must fill the buffer with
    // setjmp before the failing call, or the jump would land in an unset buffer.
    std::jmp_buf jump_;
};

TEST_F(HostMem, ZeroBytesIsADistinctBlockOfClassTwo)
{
    void *a = use_vxmAlloc(0, nullptr, 0);
    void *b = use_vxmAlloc(0, nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A block is a 16-byte header plus the request rounded up to 8, and its class is that size
    // divided by 8. Zero bytes leaves the header alone: 16 / 8 = class 2.
    EXPECT_EQ(header_of(a)->size, 16u);
    EXPECT_EQ(header_of(a)->context, context_);
    EXPECT_NE(cls(2)->first_chunk, nullptr);
    // Both blocks come out of one chunk, a 16-byte chunk head followed by 64 blocks: 64 * 16 + 16
    // = 1040 bytes.
    EXPECT_EQ(pool_.allocations, 1);
    EXPECT_EQ(pool_.last_size, 64u * 16 + 16);
    use_vxmRelease(a, nullptr, 0);
    use_vxmRelease(b, nullptr, 0);
    // Releases join the list at the tail, so the first block released is the head.
    EXPECT_EQ(cls(2)->free_head, header_of(a));
    EXPECT_EQ(cls(2)->free_tail, header_of(b));
}

// The largest request of the last class and the first that goes straight to the pool.
TEST_F(HostMem, ThresholdSplitsClassesFromThePool)
{
    struct Case {
        uint64_t n;
        uint64_t block_size;
        size_t pool_request;
        bool in_class;
    };
    // 40944 + 16 = 40960 is the largest block a class serves. 40945 rounds up to 40952, and with
    // the header makes 40968, which is requested from the pool by itself. The two small cases use
    // different classes, 5120 and 3, so each needs a fresh chunk and every row costs exactly one
    // pool request.
    const Case cases[] = {
        {40944, 40960, 64u * 40960 + 16, true},
        {40945, 40968, 40968, false},
        {1, 24, 64u * 24 + 16, true},
        {100000, 100016, 100016, false},
    };
    for (const Case &c : cases) {
        const int before = pool_.allocations;
        void *p = use_vxmAlloc(c.n, nullptr, 0);
        ASSERT_NE(p, nullptr) << c.n;
        // Filling all n bytes before the header is read also shows that the data does not overlap
        // the header.
        memset(p, 0xAB, c.n);
        EXPECT_EQ(header_of(p)->size, c.block_size) << c.n;
        EXPECT_EQ(pool_.allocations, before + 1) << c.n;
        EXPECT_EQ(pool_.last_size, c.pool_request) << c.n;
        if (c.in_class) {
            EXPECT_NE(cls(static_cast<uint32_t>(c.block_size / 8))->current_chunk, nullptr) << c.n;
        }
        const int frees = pool_.frees;
        use_vxmRelease(p, nullptr, 0);
        // A large block goes back to the pool with its size; a small one stays in its class.
        EXPECT_EQ(pool_.frees, frees + (c.in_class ? 0 : 1)) << c.n;
        if (!c.in_class) {
            EXPECT_EQ(pool_.last_freed_size, c.block_size) << c.n;
        }
    }
    EXPECT_NE(cls(5120)->free_head, nullptr);
}

TEST_F(HostMem, SixtyFifthAllocationTakesASecondChunk)
{
    const uint64_t s = host_mem_block_size(24);   // class 5
    ASSERT_EQ(s, 40u);
    std::vector<void *> blocks;
    for (int i = 0; i < 64; ++i)
        blocks.push_back(use_vxmAlloc(24, nullptr, 0));
    EXPECT_EQ(pool_.allocations, 1);
    void *first = cls(5)->first_chunk;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cls(5)->current_chunk, first);
    EXPECT_EQ(chunk_remaining(first), 0);
    // The chunk's count of blocks left doubles as the index: the first allocation takes block 63
    // and the sixty-fourth takes block 0.
    for (uint32_t i = 0; i < 64; ++i)   // from the last block downward
        EXPECT_EQ(blocks[i], chunk_block_data(first, s, 63 - i)) << i;

    void *next = use_vxmAlloc(24, nullptr, 0);
    EXPECT_EQ(pool_.allocations, 2);
    void *second = cls(5)->current_chunk;
    EXPECT_NE(second, first);
    // New chunks are linked behind the older ones, so first_chunk stays put while current_chunk
    // moves to the newest.
    EXPECT_EQ(cls(5)->first_chunk, first);
    EXPECT_EQ(chunk_next(first), second);
    EXPECT_EQ(chunk_next(second), nullptr);
    EXPECT_EQ(chunk_remaining(second), 63);
    EXPECT_EQ(next, chunk_block_data(second, s, 63));
}

TEST_F(HostMem, FreedBlocksComeBackFirstFreedFirst)
{
    void *a = use_vxmAlloc(50, nullptr, 0);
    void *b = use_vxmAlloc(50, nullptr, 0);
    void *c = use_vxmAlloc(50, nullptr, 0);
    use_vxmRelease(b, nullptr, 0);
    use_vxmRelease(nullptr, nullptr, 0);   // ignored
    use_vxmRelease(c, nullptr, 0);
    use_vxmRelease(a, nullptr, 0);
    // Requests of 49, 50 and 56 bytes all round to 56, giving 72-byte blocks of class 9, so they
    // share one list and receive b, c, a in release order.
    EXPECT_EQ(use_vxmAlloc(50, nullptr, 0), b);
    EXPECT_EQ(use_vxmAlloc(49, nullptr, 0), c);   // the same class
    EXPECT_EQ(use_vxmAlloc(56, nullptr, 0), a);
    EXPECT_EQ(cls(9)->free_head, nullptr);
    EXPECT_EQ(cls(9)->free_tail, nullptr);
    // With the free list empty, the next block is carved from the chunk and must differ from the
    // three in use.
    void *fresh = use_vxmAlloc(50, nullptr, 0);
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    EXPECT_NE(fresh, c);
}

TEST_F(HostMem, GrowingKeepsTheOldDataAndFreesTheOldBlock)
{
    auto *p = static_cast<unsigned char *>(use_vxmAlloc(10, nullptr, 0));
    for (int i = 0; i < 16; ++i)   // the old block's whole data: 10 rounded up to 16
        p[i] = static_cast<unsigned char>(i + 1);
    auto *q = static_cast<unsigned char *>(use_vxmRealloc(p, 100, nullptr, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(q[i], i + 1) << i;
    // 100 rounds up to 104, and the header makes it 120.
    EXPECT_EQ(header_of(q)->size, 120u);
    EXPECT_EQ(header_of(q)->context, context_);
    // The old block was 16 + 16 = 32 bytes, class 4. Being the only one released there, it is both
    // head and tail.
    EXPECT_EQ(cls(4)->free_head, header_of(p));
    EXPECT_EQ(cls(4)->free_tail, header_of(p));

    // Shrinking copies only what the new size holds; null is a plain allocation.
    auto *r = static_cast<unsigned char *>(use_vxmRealloc(q, 3, nullptr, 0));
    EXPECT_EQ(header_of(r)->size, 24u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[2], 3);
    void *s = use_vxmRealloc(nullptr, 8, nullptr, 0);
    EXPECT_EQ(header_of(s)->size, 24u);
    EXPECT_NE(s, static_cast<void *>(r));
}

// Exhaustion never returns: it jumps to the thread's buffer with the failure code.
TEST_F(HostMem, ExhaustionJumpsBackWithTheFailureCode)
{
    // Taken before the pool starts refusing, so class 10 already owns a chunk. The failing cases
    // below use sizes that no existing chunk can serve.
    void *kept = use_vxmAlloc(64, nullptr, 0);
    pool_.refuse = true;
    struct Case {
        const char *what;
        void (*call)(void *kept);
    };
    // UINT64_MAX - 3 rounded up to 8 wraps to 0, and with the header would look like a 16-byte
    // block of class 2, so the size has to be rejected before it is used. The last case reaches
    // the adapter only because the hooks are enabled below.
    const Case cases[] = {
        {"large", [](void *) { use_vxmAlloc(50000, nullptr, 0); }},
        {"new chunk", [](void *) { use_vxmAlloc(200, nullptr, 0); }},
        {"realloc", [](void *p) { use_vxmRealloc(p, 300, nullptr, 0); }},
        {"unrepresentable", [](void *) { use_vxmAlloc(UINT64_MAX - 3, nullptr, 0); }},
        {"through the base allocator", [](void *) { qv_alloc(70000); }},
    };
    enable_vxm_bucketing();
    for (const Case &c : cases) {
        // Stays 0 if the call returns normally, which makes the check below fail. It is volatile
        // so that its value stays reliable across the jump.
        volatile int jumped = 0;
        // The jump skips the frames of the lambdas, so they must not hold objects that need
        // destructors.
        const int code = setjmp(jump_);
        if (code == 0)
            c.call(kept);
        else
            jumped = code;
        EXPECT_EQ(static_cast<uint32_t>(jumped), 0x803FC002u) << c.what;
    }
    reset_extern_malloc();
    pool_.refuse = false;
    // What the chunk already holds is still served, and the kept block is intact.
    EXPECT_NE(use_vxmAlloc(64, nullptr, 0), nullptr);
    use_vxmRelease(kept, nullptr, 0);
}

// A thread without a context or jump buffer gets null, which the base allocator reports.
TEST_F(HostMem, NoContextIsARefusalNotACrash)
{
    // With no jump buffer registered there is nowhere to jump, so the refusal comes back as null;
    // once a buffer is set, the same request jumps.
    enter_thread(kernel_, nullptr, nullptr);
    EXPECT_EQ(use_vxmAlloc(8, nullptr, 0), nullptr);
    enter_thread(kernel_, nullptr, &jump_);
    volatile int jumped = 0;
    if (const int code = setjmp(jump_); code == 0)
        use_vxmAlloc(8, nullptr, 0);
    else
        jumped = code;
    EXPECT_EQ(static_cast<uint32_t>(jumped), 0x803FC002u);
    // The pool is reached through the context, so without one no request can be made.
    EXPECT_EQ(pool_.allocations, 0);
}

TEST_F(HostMem, BaseAllocatorGoesThroughTheHooksOnceEnabled)
{
    EXPECT_EQ(enable_vxm_bucketing(), 0);
    auto *p = static_cast<char *>(qv_alloc(30));
    ASSERT_NE(p, nullptr);
    // A header naming this context shows that qv_alloc was served by the adapter.
    EXPECT_EQ(header_of(p)->context, context_);
    strcpy(p, "kept across growth");
    p = static_cast<char *>(qv_realloc(p, 60000));
    EXPECT_STREQ(p, "kept across growth");
    EXPECT_EQ(header_of(p)->size, 60016u);
    // The block must be freed while the hooks are still in place, so that it returns to the
    // allocator it came from.
    qv_free(p);
    reset_extern_malloc();
    EXPECT_EQ(pool_.last_freed_size, 60016u);
}

// The kernel as the adapter sees it, counting how often it is asked for the thread's values.
struct counting_kernel {
    // A full copy of the real kernel's table, in which the test replaces one entry; the adapter is
    // handed the address of this member.
    vx_kernel ops;
    vx_kernel *real;
    int thread_lookups;
};
// A plain function pointer carries no state, so the replacement entry finds its counter here. It
// must be set whenever that entry is installed.
counting_kernel *counted = nullptr;

vx_thread_context *counted_thread_context(vx_kernel *)
{
    ++counted->thread_lookups;
    return counted->real->current_thread_context(counted->real);
}

// A release asks the host nothing: the owner's small and large blocks go straight back.
TEST_F(HostMem, ReleaseMakesNoHostCall)
{
    void *small = use_vxmAlloc(24, nullptr, 0);
    // The header pushes a request of exactly the threshold past the class limit, so this block
    // comes straight from the pool.
    void *large = use_vxmAlloc(HOST_MEM_THRESHOLD, nullptr, 0);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    counting_kernel wrapper{*kernel_, kernel_, 0};
    wrapper.ops.current_thread_context = counted_thread_context;
    counted = &wrapper;
    // The handle is swapped only around the two releases and restored before the checks, since the
    // wrapper lives on this stack frame and TearDown needs the real kernel.
    vx_kernel *saved = Exported_VXHandle;
    Exported_VXHandle = &wrapper.ops;
    use_vxmRelease(small, nullptr, 0);
    use_vxmRelease(large, nullptr, 0);
    Exported_VXHandle = saved;
    counted = nullptr;
    EXPECT_EQ(wrapper.thread_lookups, 0);
    EXPECT_EQ(cls(5)->free_head, header_of(small));
    // The single free is the large block; the small one went to its class list instead.
    EXPECT_EQ(pool_.frees, 1);
}

}   // namespace
