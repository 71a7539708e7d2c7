#include "qvcrawler/content_plugins.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qvstd/d_string.h"
#include "file_text.h"
#include "qvtest/qv_test_support.h"

namespace {

struct SetDeleter {
    void operator()(content_plugin_set *s) const { free_content_plugin_set(s); }
};
using set_ptr = std::unique_ptr<content_plugin_set, SetDeleter>;

struct StringDeleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
using string_ptr = std::unique_ptr<d_string, StringDeleter>;

std::string plugin_program()
{
    return QV_TEST_CONTENT_PLUGIN;
}

// Starts the test plug-in in mode, optionally recording what it reads to record.
int attach(content_plugin_set *set, const std::string &mode, const std::string &record = "",
           uint32_t greeting_ms = 10000)
{
    std::string program = plugin_program();
    std::vector<char *> argv{program.data(), const_cast<char *>(mode.c_str())};
    if (!record.empty())
        argv.push_back(const_cast<char *>(record.c_str()));
    argv.push_back(nullptr);
    return attach_content_plugin_with_timeout(set, argv.data(), greeting_ms, 10000);
}

content_plugin_entry entry_at(content_plugin_set *set, int32_t i)
{
    content_plugin_entry e{};
    EXPECT_EQ(get_entry_content_plugin_set(set, i, &e), 1);
    return e;
}

std::string le32(int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
}

std::string text_of(d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// No child of this process is left unreaped.
bool no_child_left()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(ContentPlugins, AnExternalPluginIsGreetedAndSpokenToWithTheExactBytes)
{
    qv_test::ScratchDir dir;
    const std::string record = dir.at("exchange");
    string_ptr out(init_d_string(16));
    {
        set_ptr set(init_content_plugin_set());
        ASSERT_EQ(attach(set.get(), "greet", record), 1);
        ASSERT_EQ(get_nb_plugins_content_plugin_set(set.get()), 1);
        const content_plugin_entry e = entry_at(set.get(), 0);
        ASSERT_NE(e.close, nullptr);
        EXPECT_EQ(e.recognize_mime("text/plain", e.data), 200);
        EXPECT_EQ(e.recognize_url("http://a/b", e.data), 100);
        EXPECT_EQ(e.recognize_content("abcde", 5, e.data), 5);
        int32_t type = -1;
        EXPECT_EQ(e.convert("page", 4, "http://a/", nullptr, out.get(), &type, e.data), 1);
        EXPECT_EQ(text_of(out.get()), "PAGE");
        EXPECT_EQ(type, 2);
    }
    // The set is freed: the child had the close message and is gone.
    EXPECT_TRUE(no_child_left());
    const std::string expected = le32(2) + le32(10) + "text/plain" + le32(3) + le32(10) + "http://a/b" + le32(4) +
        le32(5) + "abcde" + le32(5) + le32(9) + "http://a/" + le32(0) + le32(4) + "page" + le32(1);
    EXPECT_EQ(qv_crawler_test::file_text(record), expected);
}

TEST(ContentPlugins, APluginGreetingZeroAnswersNothingButStillGetsTheCloseMessage)
{
    qv_test::ScratchDir dir;
    const std::string record = dir.at("exchange");
    {
        qv_test::ErrorRecorder errors;
        set_ptr set(init_content_plugin_set());
        ASSERT_EQ(attach(set.get(), "zero", record), 1);
        const content_plugin_entry e = entry_at(set.get(), 0);
        string_ptr out(init_d_string(16));
        int32_t type = -1;
        EXPECT_EQ(e.recognize_mime("text/html", e.data), 0);
        EXPECT_EQ(e.recognize_content("abc", 3, e.data), 0);
        EXPECT_EQ(e.convert("abc", 3, nullptr, nullptr, out.get(), &type, e.data), 0);
        EXPECT_EQ(type, -1);
        EXPECT_TRUE(errors.any_contains("Condition failed: assert_crawler_content_plugin(plugin)"));
    }
    EXPECT_TRUE(no_child_left());
    EXPECT_EQ(qv_crawler_test::file_text(record), le32(1));
}

TEST(ContentPlugins, APluginThatNeverGreetsIsKilledAndReaped)
{
    qv_test::ErrorRecorder errors;
    set_ptr set(init_content_plugin_set());
    EXPECT_EQ(attach(set.get(), "silent", "", 100), 0);
    EXPECT_EQ(get_nb_plugins_content_plugin_set(set.get()), 0);
    EXPECT_TRUE(errors.any_contains("gave no greeting within 100 ms"));
    EXPECT_TRUE(no_child_left());
}

TEST(ContentPlugins, APluginThatEndsBeforeItsGreetingIsReapedAndNotRegistered)
{
    qv_test::ErrorRecorder errors;
    set_ptr set(init_content_plugin_set());
    char program[] = "/bin/false";
    char *argv[] = {program, nullptr};
    EXPECT_EQ(attach_content_plugin(set.get(), argv), 0);
    EXPECT_EQ(get_nb_plugins_content_plugin_set(set.get()), 0);
    EXPECT_TRUE(errors.any_contains("'/bin/false' gave no greeting"));
    EXPECT_TRUE(no_child_left());
}

TEST(ContentPlugins, AConvertedTextLongerThanTheCapIsRefusedAndThePluginDropped)
{
    qv_test::ErrorRecorder errors;
    set_ptr set(init_content_plugin_set());
    ASSERT_EQ(attach(set.get(), "long"), 1);
    const content_plugin_entry e = entry_at(set.get(), 0);
    string_ptr out(init_d_string(16));
    int32_t type = -1;
    EXPECT_EQ(e.convert("abc", 3, nullptr, nullptr, out.get(), &type, e.data), 0);
    EXPECT_TRUE(errors.any_contains("Content plugin reply of 1073741824 bytes refused"));
    EXPECT_EQ(last_c_d_string(out.get()), 0u);
    EXPECT_LT(out->capacity, 1u << 20);
    // The streams are out of step now: nothing more is asked.
    EXPECT_EQ(e.recognize_mime("text/html", e.data), 0);
    set.reset();
    EXPECT_TRUE(no_child_left());
}

TEST(ContentPlugins, ProgramsAreNamedByAbsolutePathOnly)
{
    set_ptr set(init_content_plugin_set());
    for (const char *name : {"content_plugin", "./content_plugin", "sh"}) {
        qv_test::ErrorRecorder errors;
        char *argv[] = {const_cast<char *>(name), nullptr};
        EXPECT_EQ(attach_content_plugin(set.get(), argv), 0) << name;
        EXPECT_TRUE(errors.any_contains("must be named by an absolute path")) << name;
    }
    char missing[] = "/nonexistent/content_plugin";
    char *argv[] = {missing, nullptr};
    EXPECT_EQ(attach_content_plugin(set.get(), argv), 0);
    EXPECT_EQ(get_nb_plugins_content_plugin_set(set.get()), 0);
    EXPECT_TRUE(no_child_left());
}

TEST(ContentPlugins, TheChildInheritsNoDescriptorOfTheCrawler)
{
    // Opened without close-on-exec on purpose: the start itself must keep them out.
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    const int file_fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(socket_fd, 3);
    ASSERT_GE(file_fd, 3);
    set_ptr set(init_content_plugin_set());
    ASSERT_EQ(attach(set.get(), "greet"), 1);
    const content_plugin_entry e = entry_at(set.get(), 0);
    string_ptr out(init_d_string(16));
    int32_t type = -1;
    EXPECT_EQ(e.convert("", 0, "fds", nullptr, out.get(), &type, e.data), 1);
    EXPECT_EQ(text_of(out.get()), "");
    close(socket_fd);
    close(file_fd);
}

TEST(ContentPlugins, TheRawPluginAnswersItsModeToEveryQuestion)
{
    for (const uint8_t mode : {CONTENT_PLUGIN_RAW_OFF, CONTENT_PLUGIN_RAW_ENABLED, CONTENT_PLUGIN_RAW_FORCED}) {
        set_ptr set(init_content_plugin_set());
        ASSERT_EQ(register_builtin_content_plugins(set.get(), mode), 1);
        // Forced raw leaves HTML out.
        EXPECT_EQ(get_nb_plugins_content_plugin_set(set.get()), mode == CONTENT_PLUGIN_RAW_FORCED ? 1 : 2);
        const content_plugin_entry raw = entry_at(set.get(), 0);
        EXPECT_EQ(raw.recognize_mime("text/html", raw.data), mode);
        EXPECT_EQ(raw.recognize_url("http://a/", raw.data), mode);
        EXPECT_EQ(raw.recognize_content("<html>", 6, raw.data), mode);
        EXPECT_EQ(raw.close, nullptr);
        string_ptr out(init_d_string(4));
        int32_t type = -1;
        EXPECT_EQ(raw.convert(std::string("a\0b", 3).c_str(), 3, nullptr, nullptr, out.get(), &type, raw.data), 1);
        EXPECT_EQ(text_of(out.get()), std::string("a\0b", 3));
        EXPECT_EQ(type, 4);
    }
}

TEST(ContentPlugins, TheHtmlPluginRecognisesMimeTypes)
{
    const struct {
        const char *mime;
        uint8_t certainty;
    } cases[] = {
        {"text/html", 255},       {"text/html; charset=utf-8", 255}, {"application/xhtml+xml; charset=utf-8", 255},
        {"text/plain", 0},        {"application/xml", 0},            {"", 0},
        {nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recognize_mime_html_content_plugin(c.mime, nullptr), c.certainty) << (c.mime ? c.mime : "null");
    set_ptr set(init_content_plugin_set());
    ASSERT_EQ(register_builtin_content_plugins(set.get(), CONTENT_PLUGIN_RAW_ENABLED), 1);
    const content_plugin_entry html = entry_at(set.get(), 1);
    EXPECT_EQ(html.recognize_url, nullptr);
    string_ptr out(init_d_string(4));
    int32_t type = -1;
    EXPECT_EQ(html.convert("<p>", 3, nullptr, nullptr, out.get(), &type, html.data), 1);
    EXPECT_EQ(text_of(out.get()), "<p>");
    EXPECT_EQ(type, 0);
}

TEST(ContentPlugins, TheHtmlPluginScansTheStartOfTheContent)
{
    const std::string blanks(300, ' ');
    const std::string near(251, ' ');   // "<html" ends at offset 255
    const std::string edge(252, ' ');   // ends at 256: still inside
    const std::string past(253, ' ');   // ends at 257
    const struct {
        std::string content;
        uint8_t certainty;
    } cases[] = {
        {"<!DOCTYPE HTML><html>", 255},
        {"<HtMl lang=en>", 255},
        {"<head><title>x</title>", 170},
        {"<title>x</title>", 128},
        {"<body><h1>x</h1><!-- c -->", 0},   // rows whose window ends at 0 never match
        {blanks + "<html>", 0},
        {near + "<html>", 255},
        {edge + "<html", 255},
        {past + "<html>", 0},
        {"<htm", 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recognize_content_html_content_plugin(c.content.data(), static_cast<int32_t>(c.content.size()),
                                                        nullptr),
                  c.certainty)
            << c.content.size() << ": " << c.content.substr(0, 40);
}

TEST(ContentPlugins, TheThresholdIsKeptAsOneByte)
{
    set_ptr set(init_content_plugin_set());
    EXPECT_EQ(get_certainty_threshold_content_plugin_set(set.get()), 0);
    set_certainty_threshold_content_plugin_set(set.get(), 128);
    EXPECT_EQ(get_certainty_threshold_content_plugin_set(set.get()), 128);
    set_certainty_threshold_content_plugin_set(set.get(), 300);
    EXPECT_EQ(get_certainty_threshold_content_plugin_set(set.get()), 300 & 255);
    content_plugin_entry e{};
    EXPECT_EQ(get_entry_content_plugin_set(set.get(), 0, &e), 0);
    EXPECT_EQ(get_entry_content_plugin_set(set.get(), -1, &e), 0);
}

TEST(ContentPlugins, RegistrationKeepsTheOrderAndClosesEachPluginOnce)
{
    static int closed[8];
    std::fill(std::begin(closed), std::end(closed), 0);
    const close_content_plugin close_one = [](void *data) { closed[reinterpret_cast<uintptr_t>(data)]++; };
    {
        set_ptr set(init_content_plugin_set());
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(register_content_plugin(
                          set.get(), nullptr, nullptr, nullptr, convert_raw_content_plugin,
                          i % 2 == 0 ? close_one : nullptr,
                          reinterpret_cast<void *>(static_cast<uintptr_t>(i))),
                      1);
        ASSERT_EQ(get_nb_plugins_content_plugin_set(set.get()), 8);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(entry_at(set.get(), i).data, reinterpret_cast<void *>(static_cast<uintptr_t>(i)));
    }
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(closed[i], i % 2 == 0 ? 1 : 0) << i;
}

TEST(ContentPlugins, AShortOrLateAnswerOfAPeerLeavesZero)
{
    // A peer on plain pipes that answers with half a status word and then stops.
    int requests[2];
    int answers[2];
    ASSERT_EQ(pipe(requests), 0);
    ASSERT_EQ(pipe(answers), 0);
    crawler_content_plugin *plugin = init_crawler_content_plugin(requests[1], answers[0], 1, 50);
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(write(answers[1], "\1\0", 2), 2);
    string_ptr out(init_d_string(4));
    int32_t type = -1;
    EXPECT_EQ(convert_content_crawler_content_plugin("x", 1, nullptr, nullptr, out.get(), &type, plugin), 0);
    EXPECT_EQ(plugin->broken, 1);
    EXPECT_EQ(recognize_url_crawler_content_plugin("http://a/", plugin), 0);
    close_crawler_content_plugin(plugin);
    close(requests[0]);
    close(answers[1]);
}

}  // namespace

namespace {

TEST(ContentPlugins, APeerThatClosedItsInputFailsTheRequestWithoutEndingTheCrawler)
{
    int requests[2];
    int answers[2];
    ASSERT_EQ(pipe(requests), 0);
    ASSERT_EQ(pipe(answers), 0);
    close(requests[0]);   // writing now raises SIGPIPE unless the exchange holds it back
    crawler_content_plugin *plugin = init_crawler_content_plugin(requests[1], answers[0], 1, 1000);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(recognize_mime_crawler_content_plugin("text/html", plugin), 0);
    EXPECT_EQ(plugin->broken, 1);
    close_crawler_content_plugin(plugin);
    close(answers[1]);
}

}  // namespace
