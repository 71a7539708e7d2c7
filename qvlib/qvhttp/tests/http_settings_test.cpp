// HTTP settings: defaults and their text form, binary round trip, damaged streams, and the
// writer against a device that refuses writes.
#include "qvhttp/http_settings.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/binio.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace qv_test;

// Checks an http_settings object in its two outside forms, the printed text and the binary stream.
// Three helpers carry it between them: one captures the text, one captures the stream and expects
// the writer to return 1, and one reads an object back from bytes, giving null when the reader
// refuses them. The tests compare whole strings, so a changed label or field width shows up as a
// mismatch. Objects from init_http_settings or from a read belong to the test, which releases them
// with free_http_settings.
std::string settings_printed(const http_settings *settings)
{
    return bytes_written_by([&](FILE *out) { print_http_settings(settings, out); });
}

std::string settings_written(const http_settings *settings)
{
    // A failed write is reported, yet the captured bytes are still returned, so the caller's own
    // comparison runs as well.
    return bytes_written_by([&](FILE *out) { EXPECT_EQ(write_http_settings(settings, out), 1); });
}

http_settings *settings_read_back(const std::string &bytes)
{
    return read_from_bytes(bytes, [](FILE *in) { return read_http_settings(in); });
}

// A user agent that was never set prints as '' here, although its getter returns null.
const char kFreshSettingsText[] =
    "************ HTTP_SETTINGS ************\n"
    "number of retries = 0\n"
    "timeout = 15 seconds\n"
    "retry delay = 0 seconds\n"
    "max data size = 10000000 bytes\n"
    "user agent = ''\n"
    "disallow redirect = 0\n"
    "************ HTTP_SETTINGS ************\n";

TEST(HttpSettings, FreshSettingsHoldTheDefaultsAndPrintThem)
{
    http_settings *settings = init_http_settings();
    EXPECT_EQ(get_timeout_http_settings(settings), 15u);
    EXPECT_EQ(get_max_content_length_http_settings(settings), 10000000u);
    EXPECT_EQ(get_user_agent_http_settings(settings), nullptr);
    EXPECT_EQ(is_redirect_allowed_http_settings(settings), 1);
    EXPECT_EQ(settings_printed(settings), kFreshSettingsText);

    // The round trip must also carry a missing user agent: the copy prints the same text as the
    // original.
    http_settings *back = settings_read_back(settings_written(settings));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(settings_printed(back), kFreshSettingsText);
    free_http_settings(back);
    free_http_settings(settings);
}

TEST(HttpSettings, FreshSettingsHaveTheirExactBytes)
{
    http_settings *settings = init_http_settings();
    set_user_agent_http_settings(settings, "bot");
    // The user agent's record carries its whole buffer: capacity 33, length 3.
    const std::string agent = le32(33) + le32(3) + "bot" + std::string(30, '\0');
    // With 8-byte and 4-byte numbers the stream is 32 bytes of counters, 41 of user agent (4 + 4 +
    // 33) and 4 for the redirect flag, 77 in all. Changing the string's first capacity changes
    // these bytes too.
    EXPECT_EQ(settings_written(settings), le64(0) + le64(15) + le64(0) + le64(10000000) + agent + le32(0));
    free_http_settings(settings);
}

TEST(HttpSettings, EveryFieldSurvivesTheRoundTripAndPrints)
{
    http_settings *settings = init_http_settings();
    // Each value set here differs from its default (3 against 0, 40 against 15, and so on), so a
    // reader that left a field at its default would fail.
    set_num_retries_http_settings(settings, 3);
    set_timeout_http_settings(settings, 40);
    set_retry_delay_http_settings(settings, 2);
    set_max_content_length_http_settings(settings, 0);
    // Longer than the string's first capacity, so the record's length and capacity differ.
    const std::string agent = "crawler/2.1 (+http://example.org/bot; a longer comment)";
    ASSERT_EQ(set_user_agent_http_settings(settings, agent.c_str()), 1);
    set_disallow_redirect_http_settings(settings, 1);

    http_settings *back = settings_read_back(settings_written(settings));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(get_num_retries_http_settings(back), 3u);
    EXPECT_EQ(get_timeout_http_settings(back), 40u);
    EXPECT_EQ(get_retry_delay_http_settings(back), 2u);
    EXPECT_EQ(get_max_content_length_http_settings(back), 0u);
    ASSERT_NE(get_user_agent_http_settings(back), nullptr);
    EXPECT_EQ(std::string(get_user_agent_http_settings(back)), agent);
    // The getter answers the opposite question to the setter: disallow set to 1 reads back as
    // allowed 0.
    EXPECT_EQ(is_redirect_allowed_http_settings(back), 0);
    EXPECT_EQ(settings_printed(back),
              "************ HTTP_SETTINGS ************\n"
              "number of retries = 3\n"
              "timeout = 40 seconds\n"
              "retry delay = 2 seconds\n"
              "max data size = 0 bytes\n"
              "user agent = '" + agent + "'\n"
              "disallow redirect = 1\n"
              "************ HTTP_SETTINGS ************\n");
    free_http_settings(back);
    free_http_settings(settings);
}

TEST(HttpSettings, AnEmptyUserAgentReadsAsNone)
{
    http_settings *settings = init_http_settings();
    set_user_agent_http_settings(settings, "bot");
    ASSERT_NE(get_user_agent_http_settings(settings), nullptr);
    // Starts from a stored "bot", so this shows that an empty string clears an earlier value; the
    // null below must do the same.
    set_user_agent_http_settings(settings, "");
    EXPECT_EQ(get_user_agent_http_settings(settings), nullptr);
    set_user_agent_http_settings(settings, "bot");
    set_user_agent_http_settings(settings, nullptr);
    EXPECT_EQ(get_user_agent_http_settings(settings), nullptr);
    free_http_settings(settings);
}

TEST(HttpSettings, EveryTruncationIsRefusedWithAMessage)
{
    http_settings *settings = init_http_settings();
    set_user_agent_http_settings(settings, "bot");
    const std::string whole = settings_written(settings);
    free_http_settings(settings);
    // Stops one short of the full size, since the whole stream is valid. Cut 0 is an empty stream,
    // and the last cut loses a single byte of the redirect flag.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        // Made anew in each pass, so a message from an earlier cut cannot satisfy the count for
        // this one.
        ErrorRecorder errors;
        EXPECT_EQ(settings_read_back(whole.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST(HttpSettings, AUserAgentRecordWithAnImpossibleCountIsRefused)
{
    // The capacity claims 2147483632 bytes while only three follow. The length of 3 is itself
    // plausible, so the reader has to refuse on the capacity or on the missing bytes.
    const std::string bytes = le64(0) + le64(15) + le64(0) + le64(0) + le32(0x7ffffff0) + le32(3) + "bot";
    ErrorRecorder errors;
    EXPECT_EQ(settings_read_back(bytes), nullptr);
    EXPECT_GE(errors.count(), 1u);
}

TEST(HttpSettings, TheWriterReportsEveryRefusedWrite)
{
    http_settings *settings = init_http_settings();
    set_user_agent_http_settings(settings, "bot/1.0");
    const std::string whole = run_write_failure_loop([&](FILE *file) { return write_http_settings(settings, file) == 1; });
    // The bytes the loop hands back must equal those of an undisturbed write.
    EXPECT_EQ(whole, settings_written(settings));
    free_http_settings(settings);
}

TEST(HttpSettings, ConstructionAndReadingSurviveEveryAllocationFailure)
{
    http_settings *settings = init_http_settings();
    set_user_agent_http_settings(settings, "bot/1.0");
    const std::string whole = settings_written(settings);
    free_http_settings(settings);
    // Moves the failure one allocation further in each pass and stops at the first pass where none
    // failed, so the number of allocations need not be known.
    for (uint64_t nth = 1;; nth++) {
        FailNthAllocation fail(nth);
        http_settings *back = settings_read_back(whole);
        const bool failed = fail.failed();
        if (!failed) {
            EXPECT_NE(back, nullptr);
        }
        // Runs for a refused read too, so free_http_settings has to accept null.
        free_http_settings(back);
        if (!failed)
            break;
    }
}

}  // namespace
