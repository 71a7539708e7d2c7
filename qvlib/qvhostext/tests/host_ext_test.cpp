// host_ext_test: the export vector's layout, its entries and failures over a recording
// kernel, the waiting slots by subsystem, and the shared object as a host loads it.
#include "qvhostext/host_ext.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qvhost/vxboot.h"
#include "qvrux/rux_args.h"
#include "qvrux/rux_options.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// A kernel that records what the entries ask of it and can be made to refuse.
struct recording_kernel {
    // The pool function pointers and the kernel function pointers both lead back to this struct
    // through owner_of, so one object holds the switches a test sets and the results it reads
    // afterwards.
    vx_kernel kernel;                 // first: the entries see only this
    vx_pool pool;
    bool refuse_pool = false;
    bool refuse_vector = false;
    int refuse_key = -1;              // the key creation (0, 1...) that fails
    int keys_created = 0;
    uint32_t pool_flags = 0;
    std::string pool_name;
    std::string pool_attributes;      // as bytes
    bool pool_live = false;
    int pool_destroyed = 0;
    std::vector<void *> blocks;
    std::vector<uint32_t> deleted_keys;
};

// The kernel member sits at offset zero, so its address is also the address of the whole recorder.
// Moving that member would break this cast.
recording_kernel *owner_of(vx_kernel *kernel)
{
    return reinterpret_cast<recording_kernel *>(kernel);
}

// The pool is not the first member, so its offset is subtracted from its address to reach the
// start of the recorder.
recording_kernel *owner_of(vx_pool *pool)
{
    return reinterpret_cast<recording_kernel *>(reinterpret_cast<char *>(pool) - offsetof(recording_kernel, pool));
}

// Each block is remembered in blocks, which lets destroy_recording free it and lets a test see
// whether any is left. A refused request returns null and records nothing.
void *allocate_recording(vx_pool *pool, size_t size, uint32_t)
{
    recording_kernel *k = owner_of(pool);
    if (k->refuse_vector)
        return nullptr;
    void *block = malloc(size);
    k->blocks.push_back(block);
    return block;
}

// A single free does nothing, because the block is still listed and destroy_recording will free
// it. Freeing it here as well would free it twice.
void free_recording(vx_pool *, void *, size_t) {}

// TearDown calls this again after a test that already destroyed its pool. The list is empty by
// then, so the second call frees nothing and just raises the counter, after the test has read it.
void destroy_recording(vx_pool *pool)
{
    recording_kernel *k = owner_of(pool);
    for (void *block : k->blocks)
        free(block);
    k->blocks.clear();
    k->pool_live = false;
    k->pool_destroyed++;
}

vx_pool *create_pool_recording(vx_kernel *kernel, const void *attributes, uint32_t flags, const char *name)
{
    recording_kernel *k = owner_of(kernel);
    // The request is written down before the refusal is considered, so the recorded flags, name
    // and attributes are set even when the pool is refused.
    k->pool_flags = flags;
    k->pool_name = name;
    k->pool_attributes.assign(static_cast<const char *>(attributes), HOST_EXT_POOL_ATTRIBUTE_BYTES);
    if (k->refuse_pool)
        return nullptr;
    k->pool_live = true;
    return &k->pool;
}

vx_status create_key_recording(vx_kernel *kernel, uint32_t *key, void *r1, void *r2)
{
    recording_kernel *k = owner_of(kernel);
    EXPECT_EQ(r1, nullptr);
    EXPECT_EQ(r2, nullptr);
    // A refused call does not advance the counter, so repeating it is refused again. With
    // refuse_key at 1, the first call gives key 70 and the second fails. The default of -1 matches
    // no count, as counting starts at 0.
    if (k->keys_created == k->refuse_key)
        return VX_STATUS_FAILED;
    *key = 70 + uint32_t(k->keys_created++);
    return VX_OK;
}

// Deletion succeeds for any key, and the list keeps the order of the calls, which the destroy
// tests compare.
vx_status delete_key_recording(vx_kernel *kernel, uint32_t key)
{
    owner_of(kernel)->deleted_keys.push_back(key);
    return VX_OK;
}

// Only the function pointers are set here, not the switches, counters or lists. A test that reuses
// the recorder has to reset those itself. Kernel functions outside these three stay null, so a
// call to one of them would crash the test.
void init_recording(recording_kernel *k)
{
    memset(&k->kernel, 0, sizeof k->kernel);
    k->kernel.create_pool = create_pool_recording;
    k->kernel.create_thread_key = create_key_recording;
    k->kernel.delete_thread_key = delete_key_recording;
    k->pool = {allocate_recording, free_recording, destroy_recording};
}

class HostExt : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_recording(&host);
        // The handle and the three keys are globals of the test program and outlive a single test.
        // They are put into a known state here and again in TearDown, so one test cannot hand its
        // keys to the next.
        saved_handle = Exported_VXHandle;
        tls_mc = tls_jmpbuf = tls_poolh = HOST_KEY_UNSET;
    }
    void TearDown() override
    {
        // This frees the blocks of a test that stopped at a failed assertion before it destroyed
        // its vector.
        destroy_recording(&host.pool);
        Exported_VXHandle = saved_handle;
        tls_mc = tls_jmpbuf = tls_poolh = HOST_KEY_UNSET;
    }
    recording_kernel host;
    vx_kernel *saved_handle = nullptr;
};

// The slot of a library function by its name; 0 when none has it.
uint32_t slot_named(const char *name)
{
    size_t count = 0;
    const host_slot_row *rows = get_rows_host_ext(&count);
    for (size_t i = 0; i < count; i++)
        if (strcmp(rows[i].name, name) == 0)
            return rows[i].slot;
    // The failure is recorded and the search returns 0, so the calling test goes on but is already
    // marked as failed.
    ADD_FAILURE() << name << " has no slot";
    return 0;
}

// The first slot still waiting for its subsystem, the next one waiting too.
uint32_t first_waiting_slot()
{
    size_t count = 0;
    const host_slot_row *rows = get_rows_host_ext(&count);
    // Comparing i + 1 with count keeps rows[i + 1] inside the table, and an empty table ends the
    // loop at once. Two neighbours are wanted because one test compares a waiting slot with the
    // one after it.
    for (size_t i = 0; i + 1 < count; i++)
        if (rows[i].function == nullptr && rows[i + 1].function == nullptr)
            return rows[i].slot;
    ADD_FAILURE() << "no two waiting slots in a row";
    return 0;
}

// The slots are untyped pointers, so a function of any signature is turned into one before the two
// are compared.
template <typename Function>
void *address_of(Function *function)
{
    return reinterpret_cast<void *>(function);
}

// This walks the whole vector: first the fixed slots, then the library slots against the table,
// then the keys. A change to the layout should fail here first.
TEST_F(HostExt, FreshVectorHoldsTheFixedSlotsAndEveryLibrarySlot)
{
    void **vector = vxqv(&host.kernel, 0x25);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(host.pool_name, "VXQV memory pool");
    EXPECT_EQ(host.pool_attributes, std::string(24, '\0'));
    EXPECT_EQ(host.pool_flags, 0x25u);                         // the pool option passed through
    // Slot 0 holds the four characters themselves and not a pointer to them, so the bytes of the
    // slot are compared.
    EXPECT_EQ(memcmp(&vector[0], "nevo", 4), 0);
    EXPECT_EQ(vector[3], address_of(&_get_req_version));
    EXPECT_EQ(vector[4], address_of(&_get_version));
    EXPECT_EQ(vector[6], address_of(&_real_destroy));
    EXPECT_EQ(vector[9], &host.pool);
    EXPECT_EQ(vector[3191], address_of(&get_tls_mc_key));
    EXPECT_EQ(vector[3192], address_of(&get_tls_jmpbuf_key));
    EXPECT_EQ(vector[3193], address_of(&enable_vxm_bucketing));

    size_t count = 0;
    const host_slot_row *rows = get_rows_host_ext(&count);
    // The library slots run from 10 to 3190 without a gap, which gives 3190 - 10 + 1 = 3181 rows.
    ASSERT_EQ(count, 3181u);
    EXPECT_STREQ(rows[0].name, "add_count_alph_o");            // slot 10
    EXPECT_STREQ(rows[count - 1].name, "compare_col_loc");     // slot 3190
    void *waiting = address_of(&not_available_host_ext);
    // Functions already seen are collected here, so a function entered under two names is caught
    // when its second insertion fails. Waiting slots are left out, since they share one entry by
    // design.
    std::set<void *> functions;
    for (size_t i = 0; i < count; i++) {
        // This stops the test at once, because the slot number indexes the vector on the next line
        // and a wrong one could reach past its end.
        ASSERT_EQ(rows[i].slot, 10 + i);
        void *slot = vector[rows[i].slot];
        EXPECT_NE(slot, nullptr) << rows[i].name;
        EXPECT_EQ(slot, rows[i].function != nullptr ? rows[i].function : waiting) << rows[i].name;
        if (rows[i].function != nullptr) {
            EXPECT_TRUE(functions.insert(slot).second) << rows[i].name << " shares a function with another slot";
        }
    }
    // Built functions sit in their own slots.
    EXPECT_EQ(vector[10], address_of(&add_count_alph_o));
    EXPECT_EQ(vector[slot_named("init_d_string")], address_of(&init_d_string));
    EXPECT_EQ(vector[2570], address_of(&check_rux_args));     // the command line's own two
    EXPECT_EQ(vector[2571], address_of(&parse_rux_args));

    EXPECT_EQ(host.keys_created, 2);
    // The recorder numbers keys from 70 in the order of creation, so these two values also show
    // that the mc key is created before the jmpbuf key.
    EXPECT_EQ(get_tls_mc_key(), 70u);
    EXPECT_EQ(get_tls_jmpbuf_key(), 71u);
    EXPECT_EQ(_real_destroy(vector), 0);
    EXPECT_EQ(host.pool_destroyed, 1);
}

TEST_F(HostExt, DestroyDeletesTheSetKeysInOrderThenThePool)
{
    void **vector = vxqv(&host.kernel, 0);
    ASSERT_NE(vector, nullptr);
    // The vector creates two keys and this third one is set from outside, yet destroy has to
    // delete it too. The value 55 lies apart from 70 and 71, so its place in the deletion order
    // can be seen.
    tls_poolh = 55;   // the host's own key
    EXPECT_EQ(_real_destroy(vector), 0);
    EXPECT_EQ(host.deleted_keys, (std::vector<uint32_t>{71, 55, 70}));   // jmpbuf, poolh, mc
    EXPECT_EQ(host.pool_destroyed, 1);
    EXPECT_FALSE(host.pool_live);
    EXPECT_EQ(get_tls_mc_key(), HOST_KEY_UNSET);
    EXPECT_EQ(get_tls_jmpbuf_key(), HOST_KEY_UNSET);
}

TEST_F(HostExt, DestroyWithNoKeyCreatedDeletesNoneAndStillDestroysThePool)
{
    // The vector is built by hand, without vxqv, so no key exists. Destroy receives just the
    // vector, so the kernel handle has to be stored beforehand.
    Exported_VXHandle = &host.kernel;
    vx_pool *pool = create_pool_recording(&host.kernel, std::string(24, '\0').data(), 0, "VXQV memory pool");
    void **vector = static_cast<void **>(pool->allocate(pool, HOST_EXT_VECTOR_BYTES, 0));
    memset(vector, 0, HOST_EXT_VECTOR_BYTES);
    // Apart from this slot the vector is all zero, so destroy must manage with the pool pointer
    // alone.
    vector[9] = pool;
    EXPECT_EQ(_real_destroy(vector), 0);
    EXPECT_TRUE(host.deleted_keys.empty());
    EXPECT_EQ(host.pool_destroyed, 1);
}

// One vector at a time: a second is refused and the first keeps its keys, which its
// destroy deletes.
TEST_F(HostExt, SecondVectorBeforeDestroyIsRefused)
{
    void **first = vxqv(&host.kernel, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vxqv(&host.kernel, 0), nullptr);
    // The count is still 2, so the refused call created no keys of its own, and the checks below
    // show that the first vector's keys kept their values.
    EXPECT_EQ(host.keys_created, 2);
    EXPECT_EQ(get_tls_mc_key(), 70u);
    EXPECT_EQ(get_tls_jmpbuf_key(), 71u);
    EXPECT_EQ(_real_destroy(first), 0);
    EXPECT_EQ(host.deleted_keys, (std::vector<uint32_t>{71, 70}));
    void **again = vxqv(&host.kernel, 0);   // after the destroy a new one is made
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(_real_destroy(again), 0);
}

TEST_F(HostExt, EveryFailureReturnsNullAndLeavesNothingBehind)
{
    struct failure_case {
        const char *what;
        bool no_pool, no_vector, no_kernel;
        int refuse_key;
    };
    // Each row breaks one step of vxqv, in the order kernel, pool, vector, first key, second key,
    // so the clean-up is tried after each amount of work already done.
    const failure_case cases[] = {
        {"no kernel", false, false, true, -1},
        {"no pool", true, false, false, -1},
        {"no vector", false, true, false, -1},
        {"first key refused", false, false, false, 0},
        {"second key refused", false, false, false, 1},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        // One recorder serves all the cases, so what the previous case recorded is cleared before
        // the new switches are set.
        init_recording(&host);
        host.keys_created = 0;
        host.deleted_keys.clear();
        host.pool_destroyed = 0;
        host.refuse_pool = c.no_pool;
        host.refuse_vector = c.no_vector;
        host.refuse_key = c.refuse_key;
        // Without a stored handle, the case that passes a null kernel has nothing to fall back on.
        // A handle left over from an earlier case would make that call succeed.
        Exported_VXHandle = nullptr;
        EXPECT_EQ(vxqv(c.no_kernel ? nullptr : &host.kernel, 0), nullptr);
        EXPECT_FALSE(host.pool_live);
        EXPECT_TRUE(host.blocks.empty());
        // When the second key is refused, one key was created and one deletion must be recorded.
        // In the other cases both numbers are 0.
        EXPECT_EQ(host.deleted_keys.size(), size_t(host.keys_created));   // each created key deleted
        EXPECT_EQ(get_tls_mc_key(), HOST_KEY_UNSET);
        EXPECT_EQ(get_tls_jmpbuf_key(), HOST_KEY_UNSET);
    }
}

TEST_F(HostExt, VersionEntriesAndRecord)
{
    int32_t major = 0, minor = 0, third = 0;
    EXPECT_EQ(_get_req_version(nullptr, &major, &minor, &third), 0);
    // Comparing vectors checks the three numbers together and prints them all when one differs.
    EXPECT_EQ((std::vector<int32_t>{major, minor, third}), (std::vector<int32_t>{5, 1, 1}));
    EXPECT_EQ(_get_version(nullptr, &major, &minor, &third), 0);
    EXPECT_EQ((std::vector<int32_t>{major, minor, third}), (std::vector<int32_t>{1, 0, 145429200}));
    major = minor = 0;
    // The call does two things: it reports the numbers and it stores the kernel handle. vxextent
    // with null then clears that handle again.
    EXPECT_EQ(vxextver(&host.kernel, &major, &minor), 0);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(Exported_VXHandle, &host.kernel);
    EXPECT_EQ(vxextent(nullptr), 0);
    EXPECT_EQ(Exported_VXHandle, nullptr);

    void *record[26];
    // The fill makes untouched fields differ from null, so the check on fields 16 to 25 passes
    // only if vxvercn1 wrote them.
    memset(record, 0xAB, sizeof record);
    vxvercn1(record);
    auto text = [&](int field) { return std::string(static_cast<const char *>(record[field])); };
    EXPECT_EQ(text(2).size(), 21u);
    // This field carries a number in the space of a pointer, so it must not be read through text,
    // which would follow it as an address.
    EXPECT_NE(reinterpret_cast<uintptr_t>(record[3]), 0u);   // seconds since 1970
    EXPECT_EQ(text(4), "vxtxtan");
    EXPECT_EQ(text(5).size(), 4u);
    EXPECT_EQ(text(6), "vxqv");
    EXPECT_EQ(text(7), text(2));
    EXPECT_EQ(text(8), "");
    EXPECT_EQ(text(9), "version");
    EXPECT_EQ(text(10), "::");
    EXPECT_EQ(text(11), "");
    // The text is padded with spaces to 65 characters. The name with its equals sign takes 26,
    // which leaves 39 spaces; field 14 has a name of 25 and so 40 spaces.
    EXPECT_EQ(text(12), "MOX_VERSION_HOTFIX_NUMBER=" + std::string(65 - 26, ' '));
    EXPECT_EQ(text(13), "");
    EXPECT_EQ(text(14), "VERCON_IMAGE_DESCRIPTION=" + std::string(65 - 25, ' '));
    EXPECT_FALSE(text(15).empty());
    for (int field = 16; field < 26; field++) {
        EXPECT_EQ(record[field], nullptr) << field;
    }
}

// The slots still waiting for their subsystems, printed by subsystem for the issue tracker
// and checked against the data file the table is generated from.
TEST_F(HostExt, WaitingSlotsBySubsystemMatchTheDataFile)
{
    std::ifstream file(qv_test::source_path("qvlib/qvhostext/host_slots.txt"));
    ASSERT_TRUE(file) << "qvlib/qvhostext/host_slots.txt";
    size_t count = 0;
    const host_slot_row *rows = get_rows_host_ext(&count);
    std::map<std::string, std::vector<std::string>> waiting;
    std::string line;
    size_t i = 0;
    while (std::getline(file, line)) {
        // Blank lines and comment lines do not count as rows, so i advances only for lines that
        // describe a slot.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        uint32_t slot = 0;
        std::string name, subsystem, header;
        fields >> slot >> name >> subsystem >> header;
        // A file with more rows than the table would read past the end of rows, so the test stops
        // here. A file with fewer rows is caught by comparing i with count after the loop.
        ASSERT_LT(i, count);
        EXPECT_EQ(rows[i].slot, slot);
        EXPECT_EQ(rows[i].name, name);
        EXPECT_EQ(rows[i].subsystem, subsystem);
        // The rule runs one way: a row without a header cannot have a function, while a row with a
        // header may still be waiting.
        if (header == "-") {
            EXPECT_EQ(rows[i].function, nullptr) << name << " has no header, yet a function";
        }
        if (rows[i].function == nullptr)
            waiting[subsystem].push_back(std::to_string(slot) + " " + name);
        i++;
    }
    EXPECT_EQ(i, count);
    size_t total = 0;
    for (const auto &[subsystem, slots] : waiting) {
        total += slots.size();
        std::string list;
        for (const std::string &slot : slots)
            list += (list.empty() ? "" : ", ") + slot;
        printf("waiting, %s (%zu): %s\n", subsystem.c_str(), slots.size(), list.c_str());
    }
    printf("waiting in all: %zu of %zu library slots\n", total, count);
    EXPECT_LT(total, count);   // the base runtime's functions are in place
}

TEST_F(HostExt, AWaitingSlotRaisesNotAvailable)
{
    void **vector = vxqv(&host.kernel, 0);
    ASSERT_NE(vector, nullptr);
    // The trap catches the error that the entry raises, so the call returns here and the test can
    // count the errors and read the first message.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    auto entry = reinterpret_cast<int64_t (*)()>(vector[first_waiting_slot()]);
    EXPECT_EQ(entry(), 0);
    // The trap is a local variable, so it is taken off before the test returns and its memory goes
    // away.
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_NE(strstr(trap.first, "not available"), nullptr) << trap.first;
    _real_destroy(vector);
}

// The entries over our own kernel image: a real pool and real thread keys.
class HostExtOverKernel : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string program = "/usr/bin/prog";
        char *argv[] = {program.data(), nullptr};
        char message[VX_BOOT_MESSAGE_CAPACITY] = {};
        int32_t length = VX_BOOT_MESSAGE_CAPACITY;
        kernel = vxBoot(1, argv, message, &length);
        // A fatal failure in SetUp makes gtest skip the test body, but TearDown still runs, which
        // is why it checks the pointer before destroying the kernel.
        ASSERT_NE(kernel, nullptr) << message;
    }
    void TearDown() override
    {
        if (kernel != nullptr)
            vxDestroy(kernel);
    }

    // The guards are members, so they are constructed before SetUp boots the kernel and destroyed
    // after TearDown has finished with it. The environment they arrange therefore covers the
    // kernel's whole life.
    qv_test::EnvGuard vxmk{"VXMK", QV_VXMK_DIR};
    qv_test::EnvGuard vxpath{"VXPATH", nullptr};
    qv_test::EnvGuard vxname{"VXMKNAME", nullptr};
    qv_test::EnvGuard options{"MOXV9_OPTIONS", nullptr};
    vx_kernel *kernel = nullptr;
};

TEST_F(HostExtOverKernel, VectorPoolAndKeysComeFromTheKernelAndGoWithDestroy)
{

    void **vector = vxqv(kernel, 0);
    ASSERT_NE(vector, nullptr);
    ASSERT_NE(vector[9], nullptr);
    EXPECT_EQ(memcmp(&vector[0], "nevo", 4), 0);
    uint32_t mc = get_tls_mc_key(), jmpbuf = get_tls_jmpbuf_key();
    ASSERT_NE(mc, HOST_KEY_UNSET);
    ASSERT_NE(jmpbuf, HOST_KEY_UNSET);
    EXPECT_NE(mc, jmpbuf);
    // The host sets the thread's values under the keys the vector's getters give.
    vx_thread_context *thread = kernel->current_thread_context(kernel);
    ASSERT_NE(thread, nullptr);
    int context = 0;
    EXPECT_EQ(thread->set_thread_value(thread, mc, &context), VX_OK);
    void *value = nullptr;
    EXPECT_EQ(thread->get_thread_value(thread, mc, &value), VX_OK);
    EXPECT_EQ(value, &context);
    // The value points to a local variable, so it is cleared before the key is deleted and the
    // variable goes out of scope.
    EXPECT_EQ(thread->set_thread_value(thread, mc, nullptr), VX_OK);

    EXPECT_EQ(_real_destroy(vector), 0);
    EXPECT_EQ(get_tls_mc_key(), HOST_KEY_UNSET);
    EXPECT_EQ(get_tls_jmpbuf_key(), HOST_KEY_UNSET);
    // The keys are gone: deleting again is refused by the kernel.
    EXPECT_NE(kernel->delete_thread_key(kernel, mc), VX_OK);
}

// A host that hands its kernel to vxqv without calling vxextent: the adapter reads the
// thread's context on that kernel, so allocations succeed.
TEST_F(HostExtOverKernel, AllocationsWorkWithoutExtent)
{
    vx_kernel *saved = Exported_VXHandle;
    // Clearing the handle first shows that vxqv itself stores the kernel it is given, as the check
    // after the call expects.
    Exported_VXHandle = nullptr;

    void **vector = vxqv(kernel, 0);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(Exported_VXHandle, kernel);
    // A zero context over the vector's pool, as the host hands one to a thread.
    std::vector<uint64_t> context((HOST_MEM_CONTEXT_BYTES + 7) / 8, 0);
    // The first word of the context names the pool to allocate from. The buffer is counted in
    // 64-bit words, rounded up, so a size of 17 bytes would give 3 words.
    context[0] = reinterpret_cast<uint64_t>(vector[HOST_EXT_POOL_SLOT]);
    vx_thread_context *thread = kernel->current_thread_context(kernel);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->set_thread_value(thread, get_tls_mc_key(), context.data()), VX_OK);
    void *p = use_vxmAlloc(32, nullptr, 0);
    EXPECT_NE(p, nullptr);
    use_vxmRelease(p, nullptr, 0);
    // The context lives in a local vector, so the thread lets go of it here. This must come before
    // the destroy, which resets the key that the getter returns.
    EXPECT_EQ(thread->set_thread_value(thread, get_tls_mc_key(), nullptr), VX_OK);

    EXPECT_EQ(_real_destroy(vector), 0);   // the pool takes the chunks with it
    EXPECT_EQ(Exported_VXHandle, nullptr);
    Exported_VXHandle = saved;
}

// The shared object as a host uses it: loaded by name, entries found by symbol, library
// functions reached by slot only.
TEST_F(HostExt, SharedObjectExportsTheEntriesAndServesTheVector)
{
    std::string path = QV_HOST_EXT_PATH;
    // RTLD_NOW resolves the symbols during loading, so an unresolved function fails here and not
    // at its first call. RTLD_LOCAL keeps the library's names out of the program's symbol search,
    // so both keep their own globals.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *entry : {"vxqv", "_get_req_version", "_get_version", "_real_destroy", "get_tls_mc_key",
                              "get_tls_jmpbuf_key", "enable_vxm_bucketing", "vxextver", "vxextent", "vxvercn1",
                              "Exported_VXHandle", "tls_mc", "tls_jmpbuf", "tls_poolh"})
        EXPECT_NE(dlsym(library, entry), nullptr) << entry;
    EXPECT_EQ(dlsym(library, "init_d_string"), nullptr);   // reached through the vector alone

    auto extent = reinterpret_cast<int (*)(vx_kernel *)>(dlsym(library, "vxextent"));
    auto entry = reinterpret_cast<void **(*)(vx_kernel *, uint32_t)>(dlsym(library, "vxqv"));
    auto mc_key = reinterpret_cast<uint32_t (*)()>(dlsym(library, "get_tls_mc_key"));
    // The three pointers are checked before the first call, because dlsym gives null for a name it
    // does not find.
    ASSERT_TRUE(extent && entry && mc_key);
    EXPECT_EQ(extent(&host.kernel), 0);
    EXPECT_EQ(*static_cast<vx_kernel **>(dlsym(library, "Exported_VXHandle")), &host.kernel);
    EXPECT_EQ(Exported_VXHandle, saved_handle);   // the program's own copy is untouched

    void **vector = entry(nullptr, 0);   // through the handle vxextent stored
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(memcmp(&vector[0], "nevo", 4), 0);
    EXPECT_EQ(vector[9], &host.pool);
    EXPECT_EQ(vector[3193], dlsym(library, "enable_vxm_bucketing"));
    EXPECT_EQ(vector[3191], reinterpret_cast<void *>(mc_key));
    EXPECT_EQ(mc_key(), 70u);
    EXPECT_EQ(tls_mc, HOST_KEY_UNSET);   // the program's key variable is another

    // The extension's own string functions, called by slot as the host would.
    auto slot_of = [&](const char *name) { return vector[slot_named(name)]; };
    // A slot has no type of its own, so the caller casts it to the exact signature of the function
    // before calling it.
    d_string *s = reinterpret_cast<d_string *(*)(uint64_t)>(slot_of("init_d_string"))(8);
    ASSERT_NE(s, nullptr);
    reinterpret_cast<int (*)(d_string *, const char *)>(slot_of("strcpy_d_string"))(s, "slot");
    EXPECT_STREQ(reinterpret_cast<char *(*)(const d_string *)>(slot_of("get_buff_d_string"))(s), "slot");
    reinterpret_cast<void (*)(d_string *)>(slot_of("free_d_string"))(s);
    EXPECT_NE(slot_of("init_d_string"), address_of(&init_d_string));   // the program's copy is another
    // Two waiting slots share the one not-available entry.
    EXPECT_EQ(vector[first_waiting_slot()], vector[first_waiting_slot() + 1]);
    // Destroy is reached through slot 6, so a host that holds nothing but the vector can end it.
    auto destroy = reinterpret_cast<int (*)(void **)>(vector[6]);
    EXPECT_EQ(destroy(vector), 0);
    EXPECT_EQ(host.pool_destroyed, 1);
    EXPECT_EQ(host.deleted_keys, (std::vector<uint32_t>{71, 70}));
    // The library is closed last, since the vector's functions live in it and would be gone after
    // this.
    dlclose(library);
}

}   // namespace
