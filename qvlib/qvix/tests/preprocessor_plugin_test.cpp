// Preprocessor plug-ins: a real converter process spoken to over pipes, command lines that
// must not reach a shell, a converter that dies mid-build, and the plug-in side's loop.
#include "qvix/build/preprocessor_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "qvtest/qv_test_support.h"

namespace {

// Tests both ends of the converter protocol. The building side starts a program, reads a 32-bit
// greeting and then sends documents one at a time; the plug-in side greets, answers requests
// through a callback and stops at an end frame. A request is the command 1, the extension with its
// length and the content with its length, and an answer is a status followed, when that is not 0,
// by a length and the result. The first tests run real programs, while the later ones replace the
// other end with prepared bytes and temporary files.
std::string plugin_command()
{
    return "perl " + qv_test::source_path("qvlib/qvix/tests/testdata/upper_plugin.pl");
}

// Owns the result string but not the plug-in, which the test closes itself. One result string
// serves successive calls, which is how a test can see that a skipped document leaves the earlier
// result in place. Do not copy an Apply: both copies would free the same string.
struct Apply {
    rux_doc_preprocessor_plugin *plugin;
    d_string *out = init_d_string(16);
    explicit Apply(rux_doc_preprocessor_plugin *p) : plugin(p) {}
    ~Apply() { free_d_string(out); }
    int32_t operator()(const char *extension, const std::string &content)
    {
        d_string *in = init_d_string(content.size());
        // The content is copied by length, not as a C string, so a zero byte inside a document is
        // sent too.
        memcpy_d_string(in, content.data(), content.size());
        const int32_t status = apply_rux_doc_preprocessor_plugin(plugin, extension, in, out);
        free_d_string(in);
        return status;
    }
    std::string text() const { return std::string(get_buff_d_string(out), last_c_d_string(out)); }
};

TEST(PreprocessorPlugin, ConvertsSkipsAndEmptiesDocumentsInTurn)
{
    rux_doc_preprocessor_plugin *plugin = open_rux_doc_preprocessor_plugin(plugin_command().c_str());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->greeting, 1);
    Apply apply(plugin);
    EXPECT_EQ(apply("doc", "hello"), 7);
    EXPECT_EQ(apply.text(), "doc:HELLO");
    // Status 0 leaves the previous result alone; the collection skips the document.
    EXPECT_EQ(apply("doc", "skip"), 0);
    EXPECT_EQ(apply.text(), "doc:HELLO");
    EXPECT_EQ(apply("doc", "empty"), 7);
    EXPECT_EQ(apply.text(), "");
    // An empty result must still be terminated, because callers may read the buffer as a C string.
    EXPECT_EQ(get_buff_d_string(apply.out)[0], '\0');
    // The explicit length 3 keeps the bytes after the zero; the expected result is the 4 bytes
    // "bin:" plus these 3, hence 7.
    const std::string binary("a\0b", 3);
    EXPECT_EQ(apply("bin", binary), 7);
    EXPECT_EQ(apply.text(), std::string("bin:A\0B", 7));
    close_rux_doc_preprocessor_plugin(plugin);
}

TEST(PreprocessorPlugin, CommandLineIsNeverGivenToAShell)
{
    qv_test::ScratchDir dir;
    const std::string marker = dir.path() + "/made-by-shell";
    // A shell would create the marker in two ways, by the redirection and by touch, so its absence
    // shows that neither was interpreted.
    const std::string line = "/bin/echo abcd > " + marker + " ; touch " + marker;
    rux_doc_preprocessor_plugin *plugin = open_rux_doc_preprocessor_plugin(line.c_str());
    // echo got the redirection and the ';' as words and printed them to our pipe.
    ASSERT_NE(plugin, nullptr);
    // The greeting is the first four bytes echo prints, "abcd" or 61 62 63 64, read with the low
    // byte first.
    EXPECT_EQ(plugin->greeting, 0x64636261);
    EXPECT_FALSE(qv_test::exists(marker));
    close_rux_doc_preprocessor_plugin(plugin);   // echo is gone: the end frame hits a closed pipe
}

TEST(PreprocessorPlugin, ProgramsThatCannotStartOrGreetGiveNull)
{
    // The first three lines hold no program name, the fourth names a program that does not exist,
    // and /bin/true starts but exits without writing a greeting.
    EXPECT_EQ(open_rux_doc_preprocessor_plugin(nullptr), nullptr);
    EXPECT_EQ(open_rux_doc_preprocessor_plugin(""), nullptr);
    EXPECT_EQ(open_rux_doc_preprocessor_plugin(" \t "), nullptr);
    EXPECT_EQ(open_rux_doc_preprocessor_plugin("/nonexistent/converter --x"), nullptr);
    EXPECT_EQ(open_rux_doc_preprocessor_plugin("/bin/true"), nullptr);
}

TEST(PreprocessorPlugin, ConverterThatDiesIsReportedAndLaterRequestsFailSafely)
{
    qv_test::ErrorRecorder errors;
    rux_doc_preprocessor_plugin *plugin = open_rux_doc_preprocessor_plugin(plugin_command().c_str());
    ASSERT_NE(plugin, nullptr);
    Apply apply(plugin);
    // The status is 0 here just as for a skipped document, so the recorded error is what tells the
    // two apart.
    EXPECT_EQ(apply("doc", "die"), 0);
    EXPECT_TRUE(errors.any_contains("does not answer"));
    // Its pipe is closed now: writing must fail, not end this process with SIGPIPE.
    EXPECT_EQ(apply("doc", std::string(100000, 'x')), 0);
    close_rux_doc_preprocessor_plugin(plugin);
}

TEST(PreprocessorPlugin, BrokenAnswersAreReported)
{
    using qv_test::le32;
    struct Case {
        const char *what;
        std::string answer;
    };
    // The answers break off at successive points: after the status, at the length, and inside the
    // result. The last one announces 2147483647 bytes and delivers one.
    const Case cases[] = {
        {"status without result", le32(1)},
        {"negative length", le32(1) + le32(-5)},
        {"result shorter than its length", le32(1) + le32(1000) + "abc"},
        {"length far beyond what is sent", le32(1) + le32(0x7fffffff) + "x"},
    };
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        FILE *sink = tmpfile();
        // Filled in by hand with no process behind it, which is why the streams are closed one by
        // one below instead of through the close function.
        rux_doc_preprocessor_plugin plugin{1, sink, qv_test::pipe_of(c.answer)};
        d_string *content = strdup_d_string("text");
        d_string *out = strdup_d_string("old");
        EXPECT_EQ(apply_rux_doc_preprocessor_plugin(&plugin, "txt", content, out), 0) << c.what;
        EXPECT_EQ(errors.count(), 1u) << c.what;
        // The request went out in full before the answer was read.
        EXPECT_EQ(qv_test::bytes_of_stream(sink), le32(1) + le32(3) + "txt" + le32(4) + "text") << c.what;
        free_d_string(content);
        free_d_string(out);
        fclose(sink);
        fclose(plugin.from_plugin);
    }
}

int32_t reverse_or_refuse(const d_string *extension, const d_string *content, d_string *result, void *user)
{
    // Counted before the refusal, so a refused request is included in the number of calls.
    ++*static_cast<int *>(user);
    if (std::string(get_buff_d_string(extension)) == "no")
        return 0;
    std::string text(get_buff_d_string(content), last_c_d_string(content));
    text.assign(text.rbegin(), text.rend());
    memcpy_d_string(result, text.data(), text.size());
    return 3;
}

TEST(PreprocessorPlugin, PluginSideServesRequestsUntilTheEndFrame)
{
    using qv_test::le32;
    const std::string request_abc = le32(1) + le32(3) + "txt" + le32(3) + "abc";
    const std::string refused = le32(1) + le32(2) + "no" + le32(1) + "z";
    struct Case {
        const char *what;
        std::string input;
        bool with_function;
        int returned;
        std::string output;
        int calls;
    };
    // In the first case the output is the greeting 1, then status 3, length 3 and "cba", then a
    // bare 0 for the refused request. Command 9 gets no answer and does not stop the loop, and the
    // request behind the end frame is not served, so the count stays at 2. An input that breaks
    // off inside a request leaves only the greeting and does not reach the callback.
    const Case cases[] = {
        {"requests, an unknown command, then the end", le32(1) + le32(3) + "txt" + le32(3) + "abc" + le32(9) + refused +
             le32(0) + request_abc,
         true, 1, le32(1) + le32(3) + le32(3) + "cba" + le32(0), 2},
        {"empty document", le32(1) + le32(1) + "x" + le32(0) + le32(0), true, 1, le32(1) + le32(3) + le32(0), 1},
        {"no function answers 0", request_abc + le32(0), false, 1, le32(1) + le32(0), 0},
        {"input ends without the end frame", request_abc, true, 0, le32(1) + le32(3) + le32(3) + "cba", 1},
        {"input ends inside a request", le32(1) + le32(3) + "tx", true, 0, le32(1), 0},
        {"negative length", le32(1) + le32(-1), true, 0, le32(1), 0},
    };
    for (const Case &c : cases) {
        FILE *in = qv_test::pipe_of(c.input);
        FILE *out = tmpfile();
        int calls = 0;
        EXPECT_EQ(run_rux_doc_preprocessor_plugin_on(c.with_function ? reverse_or_refuse : nullptr, &calls, in, out),
                  c.returned)
            << c.what;
        EXPECT_EQ(qv_test::bytes_of_stream(out), c.output) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        fclose(in);
        fclose(out);
    }
    // The program's loop gives its exit status: 0 only after the end frame.
    for (const Case &c : cases) {
        FILE *in = qv_test::pipe_of(c.input);
        FILE *out = tmpfile();
        int calls = 0;
        // The callback is passed in all cases here, even the one marked as having no function,
        // since only the exit status is compared.
        EXPECT_EQ(run_rux_doc_preprocessor_plugin(reverse_or_refuse, &calls, in, out), c.returned == 1 ? 0 : 1)
            << c.what;
        fclose(in);
        fclose(out);
    }
}

}  // namespace
