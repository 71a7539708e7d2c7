// File cookies: a shared object is written once and referenced afterwards, readers get the
// one object back, streams are numbered apart, and the registry goes with the last stream.
#include "qvstd/file_cookies.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;
using qv_test::RaisedError;

namespace {

std::vector<RaisedError> &raised = ErrorRecorder::raised();


// Every test starts and must end without a registry, and records what it raises.
class FileCookies : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gf_cookies, nullptr); }
    void TearDown() override { EXPECT_EQ(gf_cookies, nullptr) << "a registered stream was left open"; }
    ErrorRecorder errors;
};

// A shareable object whose own record is one int32.
struct Shared {
    int32_t value;
};

// An owner: an int32 of its own, then its shared object through the cookies.
void write_owner(FILE *file, int32_t own, const Shared *shared)
{
    qv_write_int32_t(file, own);
    int32_t cookie;
    if (already_cooked_write_file_cookies(file, shared, &cookie)) {
        write_cookie_file_cookies(file, cookie);
        return;
    }
    cookie = get_new_write_cookie_file_cookies(file, shared);
    write_cookie_first_time_file_cookies(file, cookie);
    qv_write_int32_t(file, shared->value);
}

struct Owner {
    int32_t own;
    Shared *shared;
};

// Reads an owner back; objects read for the first time go into `made`, which owns them.
Owner read_owner(FILE *file, std::vector<std::unique_ptr<Shared>> &made)
{
    Owner owner{qv_read_int32_t(file), nullptr};
    int32_t first_time;
    const int32_t cookie = read_cookie(file, &first_time);
    if (first_time) {
        made.push_back(std::make_unique<Shared>(Shared{qv_read_int32_t(file)}));
        owner.shared = made.back().get();
        EXPECT_EQ(add_object_file_cookies(cookie, owner.shared, file), 1);
    } else {
        owner.shared = static_cast<Shared *>(get_object_from_file_cookies(cookie, file));
    }
    return owner;
}

std::vector<int32_t> words_of(FILE *file)
{
    fflush(file);
    rewind(file);
    std::vector<int32_t> words;
    for (int32_t word; qv_try_read_int32_t(file, &word);)
        words.push_back(word);
    return words;
}

TEST_F(FileCookies, SharedObjectIsWrittenOnceAndReadBackShared)
{
    const Shared x{4242};
    FILE *out = tmpfile();
    write_owner(out, 10, &x);
    write_owner(out, 20, &x);
    // Owner A: 10, flag 1, cookie 0, X's record; owner B: 20, flag 0, cookie 0.
    EXPECT_EQ(words_of(out), (std::vector<int32_t>{10, 1, 0, 4242, 20, 0, 0}));
    EXPECT_EQ(p_fclose(out), 0);
    EXPECT_EQ(gf_cookies, nullptr);

    FILE *in = tmpfile();
    for (int32_t word : {10, 1, 0, 4242, 20, 0, 0})
        qv_write_int32_t(in, word);
    rewind(in);
    std::vector<std::unique_ptr<Shared>> made;
    const Owner a = read_owner(in, made);
    const Owner b = read_owner(in, made);
    EXPECT_EQ(a.own, 10);
    EXPECT_EQ(b.own, 20);
    ASSERT_NE(a.shared, nullptr);
    EXPECT_EQ(a.shared, b.shared);
    EXPECT_EQ(a.shared->value, 4242);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(raised.empty());
    p_fclose(in);
}

TEST_F(FileCookies, CookiesAreNumberedPerStream)
{
    const Shared x{1};
    const Shared y{2};
    FILE *first = tmpfile();
    FILE *second = tmpfile();
    EXPECT_EQ(get_new_write_cookie_file_cookies(first, &x), 0);
    EXPECT_EQ(get_new_write_cookie_file_cookies(first, &y), 1);
    EXPECT_EQ(get_new_write_cookie_file_cookies(first, &x), 0);   // already there
    EXPECT_EQ(get_new_write_cookie_file_cookies(second, &y), 0);
    EXPECT_EQ(get_new_write_cookie_file_cookies(second, &x), 1);

    int32_t cookie = -1;
    EXPECT_EQ(already_cooked_write_file_cookies(first, &y, &cookie), 1);
    EXPECT_EQ(cookie, 1);
    EXPECT_EQ(already_cooked_write_file_cookies(second, &y, &cookie), 1);
    EXPECT_EQ(cookie, 0);

    p_fclose(first);
    EXPECT_NE(gf_cookies, nullptr);   // the second stream still holds it
    EXPECT_EQ(already_cooked_write_file_cookies(first, &x, &cookie), 0);
    p_fclose(second);
}

TEST_F(FileCookies, ReleasedStreamHandleStartsAgainAtCookieZero)
{
    const Shared x{1};
    const Shared y{2};
    FILE *kept_open = tmpfile();
    FILE *reused = tmpfile();
    get_new_write_cookie_file_cookies(kept_open, &x);
    get_new_write_cookie_file_cookies(reused, &x);
    EXPECT_EQ(get_new_write_cookie_file_cookies(reused, &y), 1);

    // As if the stream were closed and the C library handed out the same handle again.
    release_file_file_cookies(reused);
    int32_t cookie;
    EXPECT_EQ(already_cooked_write_file_cookies(reused, &y, &cookie), 0);
    EXPECT_EQ(get_new_write_cookie_file_cookies(reused, &y), 0);
    EXPECT_EQ(gf_cookies->nb_files, 3u);

    p_fclose(reused);
    p_fclose(kept_open);
}

TEST_F(FileCookies, RegistryGoesWithItsLastStream)
{
    const Shared x{1};
    FILE *registered = tmpfile();
    FILE *other = tmpfile();
    get_new_write_cookie_file_cookies(registered, &x);
    ASSERT_NE(gf_cookies, nullptr);
    EXPECT_EQ(p_fclose(other), 0);   // never registered: closed, registry kept
    EXPECT_NE(gf_cookies, nullptr);
    EXPECT_EQ(p_fclose(registered), 0);
    EXPECT_EQ(gf_cookies, nullptr);

    // Whatever handle the next stream gets, it starts at cookie 0 in a new registry.
    FILE *next = tmpfile();
    EXPECT_EQ(get_new_write_cookie_file_cookies(next, &x), 0);
    p_fclose(next);
}

TEST_F(FileCookies, ReadCookieTakesAnyNonZeroFlagAsFirstTime)
{
    struct FlagCase { int32_t flag; int32_t want_first_time; };
    const FlagCase cases[] = {{7, 1}, {1, 1}, {-1, 1}, {0, 0}};
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.flag);
        FILE *file = tmpfile();
        qv_write_int32_t(file, c.flag);
        qv_write_int32_t(file, 5);
        rewind(file);
        int32_t first_time = -9;
        EXPECT_EQ(read_cookie(file, &first_time), 5);
        EXPECT_EQ(first_time, c.want_first_time);
        fclose(file);
    }
}

TEST_F(FileCookies, TruncatedCookieRecordMatchesNoObject)
{
    const Shared x{1};
    FILE *file = tmpfile();
    ASSERT_EQ(add_object_file_cookies(0, &x, file), 1);
    // Flag 0 and half a cookie: must not come back as the object under cookie 0.
    for (unsigned char byte : {0, 0, 0, 0, 0, 0})
        fputc(byte, file);
    rewind(file);
    int32_t first_time = 9;
    const int32_t cookie = read_cookie(file, &first_time);
    EXPECT_EQ(cookie, -1);
    EXPECT_EQ(first_time, 0);
    EXPECT_EQ(get_object_from_file_cookies(cookie, file), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "Object not recovered from cookie.");
    p_fclose(file);
}

TEST_F(FileCookies, TypedReferenceNeverHandsOverAnotherTypesObject)
{
    const Shared x{1};
    FILE *file = tmpfile();
    ASSERT_EQ(add_typed_object_file_cookies(0, &x, 8533, file), 1);
    ASSERT_EQ(add_object_file_cookies(1, &x, file), 1);
    EXPECT_EQ(get_typed_object_from_file_cookies(0, 8533, file), &x);
    EXPECT_EQ(get_object_from_file_cookies(0, file), &x);   // untyped asks for any type
    // A damaged stream naming a lexer's cookie where an alphabet belongs gets nothing.
    EXPECT_EQ(get_typed_object_from_file_cookies(0, 23897438, file), nullptr);
    EXPECT_EQ(get_typed_object_from_file_cookies(1, 8533, file), nullptr);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].text, "Object not recovered from cookie.");
    p_fclose(file);
}

TEST_F(FileCookies, GapsLeftByAddObjectAreNotRecovered)
{
    const Shared x{1};
    FILE *file = tmpfile();
    EXPECT_EQ(add_object_file_cookies(3, &x, file), 1);
    EXPECT_EQ(get_object_from_file_cookies(3, file), &x);
    EXPECT_TRUE(raised.empty());

    for (int32_t missing : {0, 1, 2, 4, -1}) {
        SCOPED_TRACE(missing);
        raised.clear();
        EXPECT_EQ(get_object_from_file_cookies(missing, file), nullptr);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
        EXPECT_EQ(raised[0].text, "Object not recovered from cookie.");
    }

    // A later registration under an earlier cookie fills its gap.
    const Shared y{2};
    EXPECT_EQ(add_object_file_cookies(1, &y, file), 1);
    EXPECT_EQ(get_object_from_file_cookies(1, file), &y);
    EXPECT_EQ(gf_cookies->nb_objects[0], 4u);
    p_fclose(file);
}

TEST_F(FileCookies, ObjectIsNotRecoveredWithoutRegistryOrEntry)
{
    FILE *file = tmpfile();
    EXPECT_EQ(get_object_from_file_cookies(0, file), nullptr);   // no registry at all
    const Shared x{1};
    FILE *other = tmpfile();
    add_object_file_cookies(0, &x, other);
    EXPECT_EQ(get_object_from_file_cookies(0, file), nullptr);   // registry, but no entry
    EXPECT_EQ(raised.size(), 2u);
    p_fclose(other);
    fclose(file);
}

TEST_F(FileCookies, CorruptCookiesAreRefusedBeforeAllocating)
{
    const Shared x{1};
    FILE *file = tmpfile();
    for (int32_t bad : {-1, INT32_MIN, INT32_MAX, FILE_COOKIES_MAX_GAP + 1}) {
        SCOPED_TRACE(bad);
        raised.clear();
        EXPECT_EQ(add_object_file_cookies(bad, &x, file), 0);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
    }
    EXPECT_EQ(add_object_file_cookies(FILE_COOKIES_MAX_GAP, &x, file), 1);   // the largest gap allowed
    p_fclose(file);
}

TEST_F(FileCookies, ManyStreamsAndObjectsGrowTheArrays)
{
    // Past the first 10 entries and 10 cookies, with every earlier registration kept.
    std::vector<FILE *> files;
    std::vector<Shared> objects(25);
    for (int i = 0; i < 25; i++) {
        files.push_back(tmpfile());
        for (int j = 0; j <= i; j++)
            EXPECT_EQ(get_new_write_cookie_file_cookies(files[i], &objects[j]), j);
    }
    EXPECT_GE(gf_cookies->capacity, 25u);
    for (int i = 0; i < 25; i++) {
        int32_t cookie = -1;
        EXPECT_EQ(already_cooked_write_file_cookies(files[i], &objects[i], &cookie), 1);
        EXPECT_EQ(cookie, i);
        EXPECT_EQ(get_object_from_file_cookies(0, files[i]), &objects[0]);
    }
    for (FILE *file : files)
        p_fclose(file);
}

TEST_F(FileCookies, FailedAllocationsLoseNoRegistrationAndLeakNothing)
{
    // Stream handles serve only as keys: 12 fake ones, past the first growth of every array.
    char keys[12];
    std::vector<Shared> objects(12);
    for (int fail_at = 1;; fail_at++) {
        SCOPED_TRACE(fail_at);
        bool allocation_failed;
        {
            FailNthAllocation failing(fail_at);
            for (char &key : keys) {
                FILE *file = reinterpret_cast<FILE *>(&key);
                for (const Shared &object : objects) {
                    const int32_t cookie = get_new_write_cookie_file_cookies(file, &object);
                    int32_t found = -1;
                    if (cookie >= 0) {   // a cookie handed out is a registration that holds
                        EXPECT_EQ(already_cooked_write_file_cookies(file, &object, &found), 1);
                        EXPECT_EQ(found, cookie);
                    } else {
                        EXPECT_EQ(cookie, -1);
                        EXPECT_EQ(already_cooked_write_file_cookies(file, &object, &found), 0);
                    }
                }
            }
            allocation_failed = failing.failed();
        }
        for (char &key : keys)
            release_file_file_cookies(reinterpret_cast<FILE *>(&key));
        ASSERT_EQ(gf_cookies, nullptr);
        if (!allocation_failed)
            break;   // every allocation of the run succeeded: all paths were tried
    }
}

TEST_F(FileCookies, LowerLevelOperationsOnAPrivateRegistry)
{
    file_cookies *registry = init_file_cookies();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->capacity, 10u);
    FILE *file = tmpfile();
    uint32_t index = 99;
    EXPECT_EQ(isin_file_file_cookies(file, registry, &index), 0);
    EXPECT_EQ(add_new_file_file_cookies(registry, file), 0u);
    EXPECT_EQ(isin_file_file_cookies(file, registry, &index), 1);
    EXPECT_EQ(index, 0u);

    const Shared x{1};
    const Shared y{2};
    EXPECT_EQ(add_new_object_file_cookies(registry, 0, &x), 0);
    EXPECT_EQ(add_new_object_file_cookies(registry, 0, &y), 1);
    EXPECT_EQ(add_new_object_file_cookies(registry, 0, &x), 2);   // appended again, no lookup
    int32_t cookie = -1;
    EXPECT_EQ(isin_object_file_cookies(file, registry, 0, &x, &cookie), 1);
    EXPECT_EQ(cookie, 0);   // the first cookie
    EXPECT_EQ(isin_object_file_cookies(file, registry, 0, &file, &cookie), 0);
    EXPECT_EQ(gf_cookies, nullptr);   // the process's registry was not touched
    rm_file_cookies(registry, 0);     // frees the arrays, never the objects
    fclose(file);
}

TEST_F(FileCookies, CloseOfNullStreamWarnsAndFails)
{
    EXPECT_EQ(p_fclose(nullptr), EOF);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].code, QV_ERR_WARNING);
    EXPECT_EQ(raised[0].text, "Condition failed: file != NULL");
}

}  // namespace
