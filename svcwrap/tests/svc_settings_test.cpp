// The settings store over its Linux stand-in: typed writes read back, reads sized from the
// query and terminated, read-only keys, key deletion and the restricted key.
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "svc_settings.h"
#include "svc_stand_in.h"

namespace {

class SvcSettings : public testing::Test {
  protected:
    void SetUp() override { set_root_svc_stand_in(scratch.path().c_str()); }
    void TearDown() override { set_root_svc_stand_in(nullptr); }

    qv_test::ScratchDir scratch;
    const svc_settings_slots *s = svc_settings_platform();
};

TEST_F(SvcSettings, TypedValuesReadBackAsWritten)
{
    svc_key *key = s->createKey("Software\\Corvane\\Test", SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(write_text_svc_settings(s, key, "Arg0", "C:\\a b\\c.exe"), 1);
    EXPECT_EQ(write_expand_text_svc_settings(s, key, "EventMessageFile", "%SystemRoot%\\x.exe"), 1);
    EXPECT_EQ(write_dword_svc_settings(s, key, "TypesSupported", 0x01020307u), 1);
    EXPECT_EQ(write_flag_svc_settings(s, key, "Watchdog"), 1);
    s->closeKey(key);

    key = s->openKey("Software\\Corvane\\Test", SVC_KEY_READ);
    ASSERT_NE(key, nullptr);
    char text[64];
    EXPECT_EQ(read_text_svc_settings(s, key, "Arg0", text, sizeof text), SVC_SETTINGS_OK);
    EXPECT_STREQ(text, "C:\\a b\\c.exe");
    EXPECT_EQ(read_text_svc_settings(s, key, "EventMessageFile", text, sizeof text), SVC_SETTINGS_OK);
    EXPECT_STREQ(text, "%SystemRoot%\\x.exe");
    uint32_t number = 0;
    EXPECT_EQ(read_dword_svc_settings(s, key, "TypesSupported", &number), SVC_SETTINGS_OK);
    EXPECT_EQ(number, 0x01020307u);
    EXPECT_EQ(query_presence_svc_settings(s, key, "Watchdog"), SVC_SETTINGS_OK);
    EXPECT_EQ(query_presence_svc_settings(s, key, "Arg1"), SVC_SETTINGS_ABSENT);
    EXPECT_EQ(read_text_svc_settings(s, key, "Arg1", text, sizeof text), SVC_SETTINGS_ABSENT);
    EXPECT_EQ(read_dword_svc_settings(s, key, "Missing", &number), SVC_SETTINGS_ABSENT);

    // The raw value: REG_SZ keeps its terminating zero, REG_NONE holds nothing.
    uint32_t type = 99;
    uint32_t size = 0;
    EXPECT_EQ(s->queryValue(key, "Arg0", &type, nullptr, &size), SVC_SETTINGS_OK);
    EXPECT_EQ(type, SVC_REG_SZ);
    EXPECT_EQ(size, strlen("C:\\a b\\c.exe") + 1);
    EXPECT_EQ(s->queryValue(key, "Watchdog", &type, nullptr, &size), SVC_SETTINGS_OK);
    EXPECT_EQ(type, SVC_REG_NONE);
    EXPECT_EQ(size, 0u);
    s->closeKey(key);
}

TEST_F(SvcSettings, ReadsAreSizedFromTheQueryAndTerminated)
{
    svc_key *key = s->createKey("K", SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    // A text stored without its zero, one that fills the buffer exactly with it, one a byte
    // longer, and values of the wrong type or size.
    ASSERT_EQ(s->writeValue(key, "Bare", SVC_REG_SZ, "abc", 3), 1);
    const std::string fits(15, 'x');
    ASSERT_EQ(write_text_svc_settings(s, key, "Fits", fits.c_str()), 1);
    ASSERT_EQ(write_text_svc_settings(s, key, "Long", (fits + "y").c_str()), 1);
    ASSERT_EQ(write_dword_svc_settings(s, key, "Number", 7), 1);
    ASSERT_EQ(s->writeValue(key, "Short", SVC_REG_DWORD, "ab", 2), 1);

    // (name, buffer size, status, text read)
    struct Read { const char *name; size_t size; int status; std::string want; };
    const Read reads[] = {
        {"Bare", 4, SVC_SETTINGS_OK, "abc"},          // terminated here
        {"Bare", 3, SVC_SETTINGS_TOO_BIG, ""},        // no room left for the zero
        {"Fits", 16, SVC_SETTINGS_OK, fits},          // its own zero ends the buffer
        {"Fits", 15, SVC_SETTINGS_TOO_BIG, ""},
        {"Long", 16, SVC_SETTINGS_TOO_BIG, ""},
        {"Long", 17, SVC_SETTINGS_OK, fits + "y"},
        {"Number", 17, SVC_SETTINGS_FAILED, ""},      // not a text
        {"Missing", 17, SVC_SETTINGS_ABSENT, ""},
    };
    for (const Read &r : reads) {
        SCOPED_TRACE(std::string(r.name) + " into " + std::to_string(r.size));
        std::vector<char> buffer(r.size, '#');
        EXPECT_EQ(read_text_svc_settings(s, key, r.name, buffer.data(), r.size), r.status);
        EXPECT_EQ(std::string(buffer.data(), strnlen(buffer.data(), r.size)), r.want);
        EXPECT_NE(memchr(buffer.data(), '\0', r.size), nullptr);
    }
    uint32_t number = 0;
    EXPECT_EQ(read_dword_svc_settings(s, key, "Short", &number), SVC_SETTINGS_FAILED);
    EXPECT_EQ(read_dword_svc_settings(s, key, "Bare", &number), SVC_SETTINGS_FAILED);
    EXPECT_EQ(number, 0u);

    // A raw query with too small a buffer tells the size and copies nothing.
    char small[2] = {'#', '#'};
    uint32_t type = 0;
    uint32_t size = sizeof small;
    EXPECT_EQ(s->queryValue(key, "Fits", &type, small, &size), SVC_SETTINGS_TOO_BIG);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(small[0], '#');
    s->closeKey(key);
}

TEST_F(SvcSettings, DamagedValueFailsTheRead)
{
    svc_key *key = s->createKey("K", SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    scratch.write("registry/K/Cut", "\x01\x00");   // shorter than its type
    char buffer[8];
    EXPECT_EQ(read_text_svc_settings(s, key, "Cut", buffer, sizeof buffer), SVC_SETTINGS_FAILED);
    EXPECT_EQ(query_presence_svc_settings(s, key, "Cut"), SVC_SETTINGS_FAILED);
    s->closeKey(key);
}

TEST_F(SvcSettings, KeyOpenedForReadingRefusesWritesAndRestriction)
{
    svc_key *key = s->createKey("K", SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    s->closeKey(key);
    key = s->openKey("K", SVC_KEY_READ);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(write_text_svc_settings(s, key, "Arg0", "x"), 0);
    EXPECT_EQ(s->restrictKey(key), 0);
    s->closeKey(key);
    EXPECT_EQ(s->openKey("Absent", SVC_KEY_READ), nullptr);
}

TEST_F(SvcSettings, RestrictedKeyIsTheOwnersAlone)
{
    svc_key *key = s->createKey("Software\\R", SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(s->restrictKey(key), 1);
    s->closeKey(key);
    struct stat st;
    ASSERT_EQ(stat(scratch.at("registry/Software/R").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SvcSettings, DeleteTakesValuesAndRefusesSubKeys)
{
    svc_key *key = s->createKey("A\\B", SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(write_text_svc_settings(s, key, "Arg0", "x"), 1);
    s->closeKey(key);
    EXPECT_EQ(s->deleteKey("A"), SVC_SETTINGS_FAILED);   // has the sub-key B
    EXPECT_EQ(s->deleteKey("A\\B"), SVC_SETTINGS_OK);
    EXPECT_EQ(s->openKey("A\\B", SVC_KEY_READ), nullptr);
    EXPECT_EQ(s->deleteKey("A\\B"), SVC_SETTINGS_ABSENT);
    EXPECT_EQ(s->deleteKey("A"), SVC_SETTINGS_OK);
}

TEST_F(SvcSettings, PathsThatWouldLeaveTheRootAreRefused)
{
    for (const char *path : {"", "A\\..\\..\\x", "A\\.", "A\\\\B", "A/B", "..", "\\A"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(s->createKey(path, SVC_KEY_ALL_ACCESS), nullptr);
        EXPECT_EQ(s->openKey(path, SVC_KEY_READ), nullptr);
        EXPECT_EQ(s->deleteKey(path), SVC_SETTINGS_FAILED);
    }
    svc_key *key = s->createKey("K", SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    for (const char *name : {"", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write_text_svc_settings(s, key, name, "x"), 0);
    }
    s->closeKey(key);
}

TEST_F(SvcSettings, WithoutRootEveryOperationFails)
{
    set_root_svc_stand_in(nullptr);
    EXPECT_EQ(s->createKey("K", SVC_KEY_ALL_ACCESS), nullptr);
    EXPECT_EQ(s->deleteKey("K"), SVC_SETTINGS_FAILED);
}

TEST(SvcSettingsPath, ServiceNameFillsTheFormatWhenItFits)
{
    char path[SVC_SETTINGS_PATH_SIZE];
    EXPECT_EQ(format_key_path_svc_settings(path, SVC_SETTINGS_KEY_FORMAT, "S"), 1);
    EXPECT_STREQ(path, "Software\\Corvane\\Corvane Service Wrapper\\1.0\\S");
    EXPECT_EQ(format_key_path_svc_settings(path, SVC_EVENT_SOURCE_KEY_FORMAT, "S"), 1);
    EXPECT_STREQ(path, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\S");
    const size_t room = SVC_SETTINGS_PATH_SIZE - 1 - (strlen(SVC_SETTINGS_KEY_FORMAT) - 2);
    EXPECT_EQ(format_key_path_svc_settings(path, SVC_SETTINGS_KEY_FORMAT, std::string(room, 'n').c_str()), 1);
    EXPECT_EQ(format_key_path_svc_settings(path, SVC_SETTINGS_KEY_FORMAT, std::string(room + 1, 'n').c_str()), 0);
    EXPECT_STREQ(path, "");
}

}  // namespace
