// Index settings of the client API: the fields file they write and the tokenizer paths they
// accept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvix/client/rux_setting.h"
#include "qvtest/qv_test_support.h"

namespace rux_setting_test {

// Captures what the writer puts on a stream and also expects its return value to be 1, so a failed
// write cannot pass as a merely short text.
std::string written(const rux_setting *setting)
{
    return qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(fwrite_rux_setting(setting, file), 1); });
}

TEST(RuxSetting, WritesTheConfigurationLinesOfEachKindInOrder)
{
    // Each row gives fields and the exact file they must produce. A text field makes one std line;
    // the other known kinds put their own line before it, so a Boolean "name" gives "bol:name" and
    // then "std:name:name".
    const struct {
        std::vector<std::pair<const char *, int32_t>> fields;
        const char *lines;
    } cases[] = {
        {{}, ""},
        {{{"name", RUX_SETTING_BOOLEAN}, {"id", RUX_SETTING_TEXT}}, "bol:name\nstd:name:name\nstd:id:id\n"},
        {{{"a", RUX_SETTING_AUTH}}, "auth:a\nstd:a:a\n"},
        {{{"a", RUX_SETTING_AUTHTYPE}}, "authtype:a\nstd:a:a\n"},
        {{{"d", RUX_SETTING_DATE}}, "date:d\nstd:d:d\n"},
        {{{"u", RUX_SETTING_URL}}, "url:u\nstd:u:u\n"},
        {{{"i", RUX_SETTING_INFO}}, "info:i\nstd:i:i\n"},
        {{{"n", RUX_SETTING_INT}}, "int:n\nstd:n:n\n"},
        {{{"x", 0}, {"y", 9}, {"t", RUX_SETTING_TEXT}, {"z", -1}}, "std:t:t\n"},   // unknown kinds write nothing
    };
    for (const auto &c : cases) {
        rux_setting *setting = init_rux_setting();
        for (const auto &[name, kind] : c.fields)
            ASSERT_EQ(add_field_rux_setting(setting, name, kind), 1);
        EXPECT_EQ(written(setting), c.lines);
        clear_rux_setting(setting);
        // A cleared setting is still usable: it writes nothing, as a new one does, and still has
        // to be freed.
        EXPECT_EQ(written(setting), "");
        free_rux_setting(setting);
    }
}

TEST(RuxSetting, RefusesFieldNamesThatWouldBreakALineAndReportsAFailedWrite)
{
    rux_setting *setting = init_rux_setting();
    // A colon separates the parts of a line and a newline ends it, so "a\nbol:x" would slip in a
    // second line. The empty name and "9" are refused as well, and nb_fields stays 0.
    for (const char *name : {"a:b", "a\nbol:x", "", "9"})
        EXPECT_EQ(add_field_rux_setting(setting, name, RUX_SETTING_TEXT), 0) << name;
    EXPECT_EQ(setting->nb_fields, 0u);
    ASSERT_EQ(add_field_rux_setting(setting, "body", RUX_SETTING_TEXT), 1);
    EXPECT_EQ(fwrite_rux_setting(setting, nullptr), 1);   // nothing to write to
    // This device opens normally and fails when bytes reach it. The field added above is needed,
    // because a setting without fields has no bytes to fail on.
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(fwrite_rux_setting(setting, full), 0);
    fclose(full);
    free_rux_setting(setting);
}

TEST(RuxSetting, TakesOnlyTokenizerPathsOfExistingFiles)
{
    qv_test::ScratchDir dir;
    const std::string words = dir.write("words.tkzo", "w"), sentences = dir.write("sent.tkzo", "s");
    rux_setting *setting = init_rux_setting();
    EXPECT_STREQ(get_tokenizer_rux_setting(setting), "");
    EXPECT_EQ(set_tokenizer_rux_setting(setting, words.c_str()), 0);
    EXPECT_EQ(set_sent_tokenizer_rux_setting(setting, sentences.c_str()), 0);
    // A missing file, a directory, a real path with a newline added and an empty path are all
    // refused with -1.
    for (const std::string &bad : {dir.at("absent"), dir.path(), words + "\n", std::string()}) {
        EXPECT_EQ(set_tokenizer_rux_setting(setting, bad.c_str()), -1) << bad;
        EXPECT_EQ(set_sent_tokenizer_rux_setting(setting, bad.c_str()), -1) << bad;
    }
    EXPECT_EQ(set_tokenizer_rux_setting(setting, nullptr), -1);
    // The refused calls have left the earlier paths in place.
    EXPECT_EQ(get_tokenizer_rux_setting(setting), words);
    EXPECT_EQ(get_sent_tokenizer_rux_setting(setting), sentences);
    free_rux_setting(setting);
}

}  // namespace rux_setting_test
