// The diagnostics sink: a capturing sink sees each text whole with its kind, the default is
// put back by null, the sink-backed streams and the default handler's reports reach it, and
// the error-log hook is called only while set.
#include "qvstd/qv_diag.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvstd/pup_exception.h"

namespace {

// The sink is a plain function without a context argument, so it reaches the test's list through
// this function. The static is built on first use and handed out by reference.
std::vector<std::pair<uint32_t, std::string>> &captured()
{
    static std::vector<std::pair<uint32_t, std::string>> texts;
    return texts;
}

void capture_sink(uint32_t kind, const char *text, size_t length)
{
    // Uses the length it is given instead of looking for a NUL, so a wrong length shows up in the
    // comparison.
    captured().emplace_back(kind, std::string(text, length));
}

// Installs the capturing sink for one test and always puts the default back.
struct CapturedDiagnostics : ::testing::Test {
    void SetUp() override
    {
        // Emptied before the sink goes in, because the list outlives each test.
        captured().clear();
        set_qv_diag_sink(capture_sink);
    }
    // GoogleTest runs this even when a failed ASSERT ends the test body early.
    void TearDown() override { set_qv_diag_sink(nullptr); }
};

using Texts = std::vector<std::pair<uint32_t, std::string>>;

TEST_F(CapturedDiagnostics, EachReportArrivesWholeWithItsKind)
{
    // Three times the size forces the path for long texts; the "|" appended below proves that the
    // end of the text arrived too.
    const std::string longer(QV_DIAG_TEXT_SIZE * 3, 'x');   // past the stack buffer
    qv_diag(QV_DIAG_PROGRESS, "%u states: ", 12u);
    qv_diag(QV_DIAG_ERROR, "%s|", longer.c_str());
    qv_diag_text(QV_DIAG_OUTPUT, "line\n");
    qv_diag_char(QV_DIAG_WARNING, '.');
    qv_diag_text(QV_DIAG_ERROR, "");        // empty texts and null ones are not sent
    qv_diag_text(QV_DIAG_ERROR, nullptr);
    // Here the format is not empty but its result is, and that is dropped as well. Seven calls
    // therefore leave four entries.
    qv_diag(QV_DIAG_ERROR, "%s", "");
    EXPECT_EQ(captured(), (Texts{{QV_DIAG_PROGRESS, "12 states: "},
                                 {QV_DIAG_ERROR, longer + "|"},
                                 {QV_DIAG_OUTPUT, "line\n"},
                                 {QV_DIAG_WARNING, "."}}));
}

// Direct calls and stream writes are mixed without any fflush. The order holds only if each stream
// write reaches the sink before the next call starts.
TEST_F(CapturedDiagnostics, StreamsWriteThroughTheSinkInOrder)
{
    FILE *out = qv_diag_stream(QV_DIAG_OUTPUT);
    ASSERT_NE(out, nullptr);
    // Handing out stdout itself would bypass the sink.
    EXPECT_NE(out, stdout);
    fprintf(out, "a %d\n", 1);
    qv_diag_text(QV_DIAG_OUTPUT, "b\n");
    fputs("c\n", out);
    // Has no line end and is still expected, so the stream must not hold text back until a
    // newline.
    fprintf(qv_diag_stream(QV_DIAG_PROGRESS), "p");
    EXPECT_EQ(qv_diag_stream(QV_DIAG_OUTPUT), out);   // made once
    EXPECT_EQ(captured(), (Texts{{QV_DIAG_OUTPUT, "a 1\n"},
                                 {QV_DIAG_OUTPUT, "b\n"},
                                 {QV_DIAG_OUTPUT, "c\n"},
                                 {QV_DIAG_PROGRESS, "p"}}));
}

TEST_F(CapturedDiagnostics, DefaultErrorHandlerReportsThroughTheSink)
{
    // Saved and put back at the end, because the error slot is separate from the sink and TearDown
    // restores only the sink.
    qv_error_handler before = get_pcatch();
    unset_pcatch();
    QV_RAISE(QV_ERR_WARNING, "odd %d", 3);
    QV_RAISE(QV_ERR_MESSAGE, "note");
    qv_exception(3, "x");
    // The condition holds, so this must add no entry: three are expected from four calls.
    new_pup_assert(1, "fine", "a == a", "f.cpp", 1, "f");
    set_pcatch(before);
    EXPECT_EQ(captured(), (Texts{{QV_DIAG_WARNING, "WARNING: odd 3\n"},
                                 {QV_DIAG_WARNING, "MESSAGE: note\n"},
                                 {QV_DIAG_WARNING, "p_catch(): unrecognized exception code (3)\n"}}));
}

TEST(DiagSink, NullPutsTheDefaultBackAndItWritesTheStandardStreams)
{
    // Depends on earlier tests having put the default sink back.
    EXPECT_EQ(get_qv_diag_sink(), default_qv_diag_sink);
    set_qv_diag_sink(capture_sink);
    EXPECT_EQ(get_qv_diag_sink(), capture_sink);
    set_qv_diag_sink(nullptr);
    EXPECT_EQ(get_qv_diag_sink(), default_qv_diag_sink);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    qv_diag(QV_DIAG_OUTPUT, "out %d\n", 1);
    // Mixed with a direct call to check that both ways of writing end up on stdout in call order.
    fprintf(qv_diag_stream(QV_DIAG_OUTPUT), "via stream\n");
    qv_diag(QV_DIAG_ERROR, "err\n");
    qv_diag_text(QV_DIAG_PROGRESS, "0...");
    qv_diag_flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "out 1\nvia stream\n");
    // Errors and progress share stderr, and the progress text gets no line end added.
    EXPECT_EQ(err, "err\n0...");
}

std::vector<std::string> &errlog_lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void record_errlog(const char *text)
{
    // Copies the text, so the entry does not depend on the caller's buffer staying valid.
    errlog_lines().emplace_back(text);
}

TEST(ErrlogHook, CalledOnlyWhileSet)
{
    errlog_lines().clear();
    // The hook found here is put back at the end, so the test leaves the process as it was.
    qv_errlog_hook before = get_qv_errlog_hook();
    // With no hook set the call must simply return; "dropped" may not turn up later, when a hook
    // is installed.
    set_qv_errlog_hook(nullptr);
    qv_errlog("dropped");
    set_qv_errlog_hook(record_errlog);
    qv_errlog("kept");
    set_qv_errlog_hook(before);
    EXPECT_EQ(errlog_lines(), std::vector<std::string>{"kept"});
}

}  // namespace
