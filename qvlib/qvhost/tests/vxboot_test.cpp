// Tests of vxboot: booting the host toolkit kernel from its image.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvhost/skprim.h"
#include "qvhost/vxboot.h"
#include "qvtest/qv_test_support.h"

namespace {

// Checks which directories and image names the boot search accepts, how it builds its path list
// and variables, and what a booted kernel offers. The search tests run vxBoot through boot(),
// which answers the message of a failed boot, and then read the environment the search left
// behind. BootEnv clears the variables first, because a boot both reads and writes the process
// environment. The BootedKernel tests load the image from the kernel folder beside the test
// program, so that folder and those above it have to pass vx_boot_dir_allowed themselves.
std::string kernel_dir()
{
    return qv_test::program_dir() + "/kernel";
}

// Every variable the search reads or writes, unset for the test and restored after it.
struct BootEnv {
    // Building the guards unsets the variables, so a BootEnv has to be declared before a test's
    // first setenv; a value set earlier would be gone.
    qv_test::EnvGuard guards[16] = {
        {"VXMK", nullptr},          {"VXPATH", nullptr},        {"PRE_VXPATH", nullptr},
        {"POST_VXPATH", nullptr},   {"CMDLINE_VXPATH", nullptr}, {"VXMKNAME", nullptr},
        {"VXDEBUG", nullptr},       {"MOXV9_OPTIONS", nullptr}, {"MOXROOT", nullptr},
        {"VX_PATHLIST", nullptr},   {"VX_Default_Options", nullptr}, {"VX_CMDLINE_OPTIONS", nullptr},
        {"WHICHVX", nullptr},       {"VX_RTRACE_ON", nullptr},  {"VXCONFIG", nullptr},
        {VX_BOOT_VERBOSE_VARIABLE, nullptr},
    };
};

// Answers "(unset)" for a variable that does not exist, so a test can tell it from one holding an
// empty text.
std::string env_text(const char *name)
{
    const char *v = getenv(name);
    return v == nullptr ? "(unset)" : v;
}

// The pointers lead into the strings of words, so words must outlive the result and stay unchanged
// while it is used. The closing null follows the C convention for argv and is not counted in argc.
std::vector<char *> args(std::vector<std::string> &words)
{
    std::vector<char *> out;
    for (std::string &w : words)
        out.push_back(w.data());
    out.push_back(nullptr);
    return out;
}

// Boots and answers the loader's message; the kernel, when one booted, goes to *kernel.
std::string boot(std::vector<std::string> words, vx_kernel **kernel = nullptr, int32_t capacity = 512)
{
    std::vector<char *> argv = args(words);
    std::string message(static_cast<size_t>(capacity > 0 ? capacity : 1), '\0');
    // Goes in as the capacity and comes back as the length of the message, which is why the answer
    // is cut to it below.
    int32_t length = capacity;
    vx_kernel *k = vxBoot(static_cast<int>(words.size()), words.empty() ? nullptr : argv.data(), message.data(),
                          &length);
    // A caller that asks for the kernel has to destroy it. Otherwise it goes at once, and
    // vxDestroy takes the null of a failed boot too.
    if (kernel != nullptr)
        *kernel = k;
    else
        vxDestroy(k);
    // An empty answer means that the kernel booted.
    return k != nullptr ? std::string() : message.substr(0, static_cast<size_t>(length));
}

struct DirCase {
    // Borrowed: the strings behind c_str() have to live until the loop over the cases is done.
    const char *path;
    const char *reason;   // part of the refusal; null: allowed
};

TEST(VxBoot, LoadsOnlyFromAbsoluteDirectoriesNobodyElseCanWrite)
{
    qv_test::ScratchDir scratch;
    const std::string open_dir = scratch.path() + "/open";
    ASSERT_EQ(mkdir(open_dir.c_str(), 0755), 0);
    // The umask cuts the mode given to mkdir, so chmod sets the write bits the case depends on.
    ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
    const std::string group_dir = scratch.path() + "/group";
    ASSERT_EQ(mkdir(group_dir.c_str(), 0775), 0);
    ASSERT_EQ(chmod(group_dir.c_str(), 0775), 0);
    const std::string under_open = open_dir + "/inner";
    ASSERT_EQ(mkdir(under_open.c_str(), 0755), 0);
    const std::string file = scratch.path() + "/file";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const std::string kernel = kernel_dir();

    // "/tmp" is refused as the directory to load from, while a scratch directory below it is
    // allowed: the sticky bit excuses a parent, not the directory itself.
    const DirCase cases[] = {
        {"", "empty directory"},
        {".", "not an absolute path"},
        {"lib/vx", "not an absolute path"},
        {"./lib", "not an absolute path"},
        {"/usr/../tmp", "dot path component"},
        {"/usr/./lib", "dot path component"},
        {"/usr//lib", "empty path component"},
        {"/no/such/qvlib/dir", "not a directory"},
        {file.c_str(), "not a directory"},
        {"/tmp", "writable by group or others"},
        {open_dir.c_str(), "writable by group or others"},
        {group_dir.c_str(), "writable by group or others"},
        {under_open.c_str(), "writable by group or others"},   // a parent anyone may rename
        {"/", nullptr},
        {scratch.path().c_str(), nullptr},                      // below the sticky /tmp
        {kernel.c_str(), nullptr},
    };
    for (const DirCase &c : cases) {
        SCOPED_TRACE(c.path);
        char why[256] = "";
        EXPECT_EQ(vx_boot_dir_allowed(c.path, why, sizeof why), c.reason == nullptr ? 1 : 0);
        if (c.reason != nullptr) {
            // The text in why starts with the path, so only the reason is looked for inside it.
            EXPECT_NE(strstr(why, c.reason), nullptr) << why;
        }
    }
    // A null directory is refused like an empty one, and a null buffer of size 0 means that no
    // reason is written.
    EXPECT_EQ(vx_boot_dir_allowed(nullptr, nullptr, 0), 0);

    // A slash refuses the name even in an absolute path, because the search joins the name to a
    // directory it has checked; "." and ".." would name a directory.
    for (const char *name : {"", ".", "..", "../vxmk.so", "lib/vxmk.so", "/lib/vxmk.so"})
        EXPECT_EQ(vx_boot_name_allowed(name), 0) << name;
    EXPECT_EQ(vx_boot_name_allowed("vxmk.so"), 1);
}

TEST(VxBoot, RefusedPlacesAreNeverLoadedFrom)
{
    BootEnv env;
    // The kernel image sits in a directory everyone may write: no boot from there, nor
    // from a relative entry naming it.
    qv_test::ScratchDir scratch;
    const std::string open_dir = scratch.path() + "/open";
    ASSERT_EQ(mkdir(open_dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
    // The link leads to the good image, so only the directory rule keeps this boot from
    // succeeding.
    ASSERT_EQ(symlink((kernel_dir() + "/vxmk.so").c_str(), (open_dir + "/vxmk.so").c_str()), 0);
    setenv("VXMK", open_dir.c_str(), 1);
    setenv("VXPATH", (".:kernel:" + open_dir).c_str(), 1);
    // rfind(text, 0) answers 0 only when the message starts with text. The test counts on the
    // built-in directories holding no vxmk.so, since the search goes on to them after the
    // refusals.
    EXPECT_EQ(boot({"/usr/bin/prog"}).rfind(" Cannot Locate [vxmk.so] in [", 0), 0u);

    setenv("VXMK", kernel_dir().c_str(), 1);
    // VXMK now names an allowed directory and the joined path would lead to a real image; the
    // slash in the name stops the boot before a directory is searched.
    setenv("VXMKNAME", "../kernel/vxmk.so", 1);
    EXPECT_EQ(boot({"/usr/bin/prog"}), " Refused image name [../kernel/vxmk.so]: a file name without '/' is needed\n");
}

TEST(VxBoot, PathListJoinsItsPartsInOrder)
{
    BootEnv env;
    setenv("PRE_VXPATH", "/a", 1);
    setenv("VXPATH", "/b:/c", 1);
    // A name found nowhere makes the boot fail after the list is built, so the message shows the
    // list.
    setenv("VXMKNAME", "absent.so", 1);
    const std::string builtin = std::string(vx_get_install_vxpath()).substr(1);   // flag dropped

    std::string list = "/a:/b:/c:" + builtin;
    // /usr/bin is the program's folder here. A definition library in it could replace the built-in
    // list, so the expectation counts on there being none.
    EXPECT_EQ(boot({"/usr/bin/prog"}), " Cannot Locate [absent.so] in [" + list + "]");
    EXPECT_EQ(env_text("VX_PATHLIST"), list);

    // -set vxpath comes second, before VXPATH.
    list = "/a:/x:/b:/c:" + builtin;
    EXPECT_EQ(boot({"/usr/bin/prog", "-set", "vxpath", "/x"}), " Cannot Locate [absent.so] in [" + list + "]");
    EXPECT_EQ(env_text("CMDLINE_VXPATH"), "/x");

    // A later boot clears what the command line set.
    boot({"/usr/bin/prog"});
    // bk_find_vx clears this variable before it reads the arguments, so the /x of the earlier boot
    // does not reach the new list.
    EXPECT_EQ(env_text("CMDLINE_VXPATH"), "(unset)");
}

TEST(VxBoot, ImageNameFollowsDebugAndNameVariables)
{
    BootEnv env;
    setenv("VXPATH", "/nonexistent-qvlib", 1);
    // The chosen name is read from the failure message, since no listed directory is expected to
    // hold the image.
    EXPECT_NE(boot({"/usr/bin/prog"}).find("[vxmk.so]"), std::string::npos);
    setenv("VXDEBUG", "1", 1);
    EXPECT_NE(boot({"/usr/bin/prog"}).find("[vxmkd.so]"), std::string::npos);
    // 254 characters are the longest name taken. VXDEBUG is still set, yet the answer is vxmk.so
    // and not vxmkd.so: a VXMKNAME that is set, usable or not, keeps VXDEBUG from being looked at.
    setenv("VXMKNAME", std::string(255, 'n').c_str(), 1);   // too long: the default name
    EXPECT_NE(boot({"/usr/bin/prog"}).find("[vxmk.so]"), std::string::npos);
}

TEST(VxBoot, CommandLineRootWinsOverTheOptionsVariable)
{
    BootEnv env;
    setenv("VXMKNAME", "absent.so", 1);
    // Both the tab and the blank after -set are skipped, and the value ends at the next blank,
    // which leaves "/r1".
    setenv("MOXV9_OPTIONS", "-x 1 -set\t moxroot /r1 -y", 1);
    boot({"/usr/bin/prog"});
    // /r1 need not exist: a root without a moxexe folder adds no install path but still becomes
    // MOXROOT.
    EXPECT_EQ(env_text("MOXROOT"), "/r1");
    boot({"/usr/bin/prog", "-set", "MOXROOT", "/r2"});
    EXPECT_EQ(env_text("MOXROOT"), "/r2");

    // A root holding moxexe puts its two folders in the install list.
    qv_test::ScratchDir root;
    ASSERT_EQ(mkdir((root.path() + "/moxexe").c_str(), 0755), 0);
    boot({"/usr/bin/prog", "-set", "moxroot", root.path()});
    // The two folders take the place of the built-in list, and the other parts are unset, so they
    // are the whole list.
    EXPECT_EQ(env_text("VX_PATHLIST"), root.path() + "/moxexe:" + root.path() + "/utilities/bin");
}

TEST(VxBoot, SetArgumentsBecomeVariables)
{
    BootEnv env;
    std::vector<std::string> words = {"prog", "-set", "vxopt", "-q", "-set", "nosuch", "vxconfig", "-set",
                                      "vxconfig", "/etc/vx", "-rtrace", "7", "-set", "VXCONFIG"};
    std::vector<char *> argv = args(words);
    // "-set vxopt -q" takes three words. "-set nosuch" takes two, so the "vxconfig" after it is a
    // plain word. "-set vxconfig /etc/vx" and "-rtrace 7" then set their variables. The closing
    // "-set VXCONFIG" changes nothing, because the table has that name in small letters only.
    bk_initialize_option_environment(static_cast<int>(words.size()), argv.data(), vx_startup_env_table);
    EXPECT_EQ(env_text("VX_CMDLINE_OPTIONS"), "-q");
    EXPECT_EQ(env_text("VXCONFIG"), "/etc/vx");   // the unknown name went alone
    EXPECT_EQ(env_text("VX_RTRACE_ON"), "7");
    bk_clear_option_environment(vx_startup_clear_env_table);
    EXPECT_EQ(env_text("VX_CMDLINE_OPTIONS"), "(unset)");
    // VXCONFIG is not in the clearing table, so it outlasts the call.
    EXPECT_EQ(env_text("VXCONFIG"), "/etc/vx");
}

TEST(VxBoot, ImageThatFailsToLoadEndsTheSearch)
{
    BootEnv env;
    qv_test::ScratchDir broken;
    FILE *f = fopen((broken.path() + "/vxmk.so").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("not a library", f);
    fclose(f);
    setenv("VXMK", broken.path().c_str(), 1);
    setenv("VXPATH", kernel_dir().c_str(), 1);   // holds a good image, never reached
    // The file passes the directory and file checks, so it is opened, and its failure is the
    // result of the boot. Only the start is compared because the rest is the loader's own text.
    EXPECT_EQ(boot({"/usr/bin/prog"}).rfind(" Cannot dlopen [vxmk.so] : [", 0), 0u);

    // A library without the entry.
    qv_test::ScratchDir other;
    // The file check follows the link, so the owner and mode of libc itself count. The library
    // loads but has no vxBoot6.
    ASSERT_EQ(symlink("/lib/x86_64-linux-gnu/libc.so.6", (other.path() + "/vxmk.so").c_str()), 0);
    setenv("VXMK", other.path().c_str(), 1);
    if (qv_test::exists("/lib/x86_64-linux-gnu/libc.so.6")) {
        EXPECT_EQ(boot({"/usr/bin/prog"}), " 'vxBoot'  Entry point missing : [vxmk.so]\n");
    }

    // The message is cut to the caller's capacity.
    setenv("VXMK", broken.path().c_str(), 1);
    // Capacity 10 leaves room for 9 characters and the closing zero.
    EXPECT_EQ(boot({"/usr/bin/prog"}, nullptr, 10), " Cannot d");
}

TEST(VxBoot, HandleRegistryKeepsTheLastRegistered)
{
    // Registering &a and &b brings the count to 2. The first release leaves &b in place, and the
    // second, at count 0, puts back the handle from before &a; the registry does not step back to
    // &a.
    vx_kernel *before = Exported_VXHandle;
    // Only the addresses are used, so empty kernels will do.
    vx_kernel a{}, b{};
    vxboot_handle_manager(&a);
    vxboot_handle_manager(&b);
    EXPECT_EQ(Exported_VXHandle, &b);
    vxboot_handle_manager(nullptr);
    EXPECT_EQ(Exported_VXHandle, &b);
    vxboot_handle_manager(nullptr);
    EXPECT_EQ(Exported_VXHandle, before);
    vxboot_handle_manager(nullptr);   // nothing left to release
    EXPECT_EQ(Exported_VXHandle, before);
    EXPECT_EQ(vxDestroy(nullptr), 0);
}

// ---------------------------------------------------------------- the kernel image
class BootedKernel : public ::testing::Test {
  protected:
    // env_ is built before SetUp runs, so VXMK is set in a cleared environment and put back when
    // the fixture goes.
    void SetUp() override
    {
        setenv("VXMK", kernel_dir().c_str(), 1);
        const std::string message = boot({"/usr/bin/prog"}, &kernel_);
        // On failure googletest skips the test body but still runs TearDown, where vxDestroy
        // accepts the null kernel.
        ASSERT_NE(kernel_, nullptr) << message;
    }
    void TearDown() override
    {
        vxDestroy(kernel_);
        // Destroying the kernel has to release its registration; a handle left behind by this or
        // an earlier test shows up here.
        EXPECT_EQ(Exported_VXHandle, nullptr);
    }
    BootEnv env_;
    vx_kernel *kernel_ = nullptr;
};

TEST_F(BootedKernel, RegistersItselfAndGivesPools)
{
    EXPECT_EQ(Exported_VXHandle, kernel_);
    const uint8_t attributes[24] = {};
    vx_pool *pool = kernel_->create_pool(kernel_, attributes, 0, "VXQV memory pool");
    ASSERT_NE(pool, nullptr);
    // 18 counts the 17 characters and the closing zero, which the comparison below needs.
    void *kept = skMemDup("left for the pool", 18, pool);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(static_cast<char *>(kept), "left for the pool");
    void *given = pool->allocate(pool, 100000, 0);
    ASSERT_NE(given, nullptr);
    skMemSet(given, 1, 100000);
    // The size given back is the one passed to allocate.
    pool->free(pool, given, 100000);
    pool->destroy(pool);   // takes the block never given back
}

TEST_F(BootedKernel, TranscodesUtf8ToVxChar)
{
    vx_pipeline *pipeline = kernel_->transcoding(kernel_)->create_pipeline(kernel_->transcoding(kernel_), 62, 0, 0);
    ASSERT_NE(pipeline, nullptr);
    VXChar out[8] = {};
    size_t count = 99;
    // Ten bytes for four characters of one, two, three and four bytes; C3 A9, for example, gives
    // (3 << 6) | 0x29 = 0xE9.
    const char text[] = "h\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    // sizeof text - 1 leaves out the closing zero of the literal. The destination size is in
    // bytes, while count is in VXChar units.
    ASSERT_EQ(pipeline->convert(pipeline, text, sizeof text - 1, out, sizeof out, &count, 0), VX_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(out[0], 'h');
    EXPECT_EQ(out[1], 0xE9u);
    EXPECT_EQ(out[2], 0x4E2Du);
    EXPECT_EQ(out[3], 0x1F600u);
    EXPECT_EQ(out[4], 0u);

    // Malformed input and a short destination convert nothing.
    for (const char *bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF"}) {
        // In turn: a sequence cut short, an overlong '/', a surrogate and a byte that UTF-8 does
        // not use. The count has to fall from the earlier 4 to 0.
        EXPECT_NE(pipeline->convert(pipeline, bad, strlen(bad), out, sizeof out, &count, 0), VX_OK) << bad;
        EXPECT_EQ(count, 0u);
    }
    // 8 bytes cannot take three units that are each wide enough for 0x1F600.
    EXPECT_NE(pipeline->convert(pipeline, "abc", 3, out, 8, &count, 0), VX_OK);
    pipeline->destroy(pipeline);
    // The call answers null for 61 where it gave a pipeline for 62, so a caller has to test the
    // result.
    EXPECT_EQ(kernel_->transcoding(kernel_)->create_pipeline(kernel_->transcoding(kernel_), 61, 0, 0), nullptr);
}

TEST_F(BootedKernel, ParametersAreDefinedThenSet)
{
    const VXChar name[] = {'t', 'o', 0};
    const VXChar first[] = {'a', 0};
    const VXChar second[] = {'b', 'c', 0, 0};
    vx_status result = 1;
    // Setting does not create a parameter: define_parameter has to come first. The failure shows
    // in the answer and in result.
    EXPECT_NE(kernel_->set_parameter(kernel_, name, 2, 4, second, &result), VX_OK);   // not defined yet
    EXPECT_NE(result, VX_OK);
    ASSERT_EQ(kernel_->define_parameter(kernel_, name, 2, 1, 4, first, sizeof first, nullptr, nullptr), VX_OK);
    EXPECT_EQ(kernel_->set_parameter(kernel_, name, 2, 4, second, &result), VX_OK);
    EXPECT_EQ(result, VX_OK);
    VXChar value[4] = {};
    // The answer counts units without the closing zero, 2 for "bc", and the zero still lands in
    // the buffer.
    EXPECT_EQ(kernel_->get_parameter(kernel_, name, 2, value, sizeof value), 2);
    EXPECT_EQ(value[0], 'b');
    EXPECT_EQ(value[2], 0u);
}

TEST_F(BootedKernel, ThreadValuesAreKeptPerKey)
{
    uint32_t key = 0;
    ASSERT_EQ(kernel_->create_thread_key(kernel_, &key, nullptr, nullptr), VX_OK);
    vx_thread_context *context = kernel_->current_thread_context(kernel_);
    int here = 0;
    // Starts as a non-null pointer, so the null read next is known to come from get_thread_value.
    void *value = &here;
    ASSERT_EQ(context->get_thread_value(context, key, &value), VX_OK);
    EXPECT_EQ(value, nullptr);
    ASSERT_EQ(context->set_thread_value(context, key, &here), VX_OK);
    ASSERT_EQ(context->get_thread_value(context, key, &value), VX_OK);
    EXPECT_EQ(value, &here);
    EXPECT_EQ(kernel_->delete_thread_key(kernel_, key), VX_OK);
}

TEST_F(BootedKernel, LoadsItsTwoExtensionsOnly)
{
    // The names have no closing zero; the length passed with them ends them.
    const VXChar http[] = {'v', 'x', 'h', 't', 't', 'p'};
    const VXChar essl[] = {'v', 'x', 'e', 's', 's', 'l'};
    const VXChar other[] = {'v', 'x', 'f', 't', 'p', 'x'};
    vx_extension *h = kernel_->load_extension(kernel_, http, 6, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->open_client, nullptr);
    vx_extension *e = kernel_->load_extension(kernel_, essl, 6, 0);
    ASSERT_NE(e, nullptr);
    // An extension may have no client side, so open_client has to be tested before it is called.
    EXPECT_EQ(e->open_client, nullptr);
    EXPECT_EQ(kernel_->load_extension(kernel_, other, 6, 0), nullptr);
    // Length 5 gives "vxhtt": the start of a known name is not enough.
    EXPECT_EQ(kernel_->load_extension(kernel_, http, 5, 0), nullptr);
    vx_http_params params{};
    EXPECT_EQ(h->open_client(h, &params, nullptr, nullptr), nullptr);   // no URL
    h->destroy(h);
    e->destroy(e);
}

}   // namespace
