// Tests of the error slot: handlers that record and return, the default handler's
// texts and exit statuses, argument checks, assertions and the unconditional abort.
#include "qvstd/pup_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

namespace {

// Bound once to the recorder's shared list, so tests can index the errors in the order they were
// raised. The size checks count from an empty list, so each test relies on starting without
// leftovers from the one before.
std::vector<qv_test::RaisedError> &raised = qv_test::ErrorRecorder::raised();

// Never called here: only its address matters, as a handler that is neither the default nor the
// silent one.
void other_handler(uint32_t, const char *) {}

class PupException : public ::testing::Test {
protected:
    qv_test::ErrorRecorder errors;
};

// Covers a ready-made string, a formatted text, a plain text, a code outside the named ones and a
// null message. Each call must return 1 to its caller instead of ending the process.
TEST_F(PupException, RaisingReachesTheHandlerAndReturnsOne)
{
    // The message string is handed over and freed once the handler returns (ASan
    // reports a leak otherwise).
    EXPECT_EQ(pup_throw_exception(QV_ERR_ERROR, "f.cpp", 1, "f", init_sprintf_d_string("Unknown version (%u)", 7u)), 1);
    EXPECT_EQ(QV_RAISE(QV_ERR_MESSAGE, "%s and %d", "text", 5), 1);
    EXPECT_EQ(qv_exception(QV_ERR_WARNING, "plain"), 1);
    EXPECT_EQ(pup_exeption(9, "odd code"), 1);
    // A null message is still raised; it is recorded as an empty text, not skipped.
    EXPECT_EQ(pup_throw_exception(QV_ERR_ERROR, "f.cpp", 2, "f", nullptr), 1);

    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(raised.size(), 5u);
    EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
    EXPECT_EQ(raised[0].text, "Unknown version (7)");
    EXPECT_EQ(raised[1].code, QV_ERR_MESSAGE);
    EXPECT_EQ(raised[1].text, "text and 5");
    EXPECT_EQ(raised[2].code, QV_ERR_WARNING);
    EXPECT_EQ(raised[2].text, "plain");
    EXPECT_EQ(raised[3].code, 9u);
    EXPECT_EQ(raised[4].text, "");
}

TEST_F(PupException, TheTextSurvivesWhenNoStringCanBeMadeForIt)
{
    // Declared outside the block so that the checks run after no_memory is gone, when allocation
    // works again.
    int result;
    {
        // Failure starts with allocation 1 and goes on for the rest of the block, so a retry
        // inside the raise cannot succeed either.
        qv_test::FailNthAllocation no_memory(1, qv_test::FailMode::nth_and_later);
        result = QV_RAISE(QV_ERR_MEMORY, "I can't allocate %s.", "more memory");
    }
    EXPECT_EQ(result, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].code, QV_ERR_MEMORY);
    // The argument is already filled in, so formatting must not depend on a string that has to be
    // allocated.
    EXPECT_EQ(raised[0].text, "I can't allocate more memory.");
}

TEST_F(PupException, FailedWarnsOnlyWhenTheConditionIsFalse)
{
    // The result is the inverse of the condition: a non-zero first argument gives 0 and raises
    // nothing, while 0 gives 1 and a warning.
    EXPECT_EQ(pup_failed(1, "handle != NULL", "f.cpp", 3, "f"), 0);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(pup_failed(0, "handle != NULL", "f.cpp", 3, "f"), 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].code, QV_ERR_WARNING);
    EXPECT_EQ(raised[0].text, "Condition failed: handle != NULL");

    const char *buffer = nullptr;
    EXPECT_EQ(QV_FAILED(buffer != nullptr), 1);
    // The macro quotes the condition as it is spelled in the source, not its value.
    EXPECT_EQ(raised.back().text, "Condition failed: buffer != nullptr");
    int value = 3;
    EXPECT_EQ(QV_FAILED(value == 3), 0);
    // Still 2, one from pup_failed and one from the null buffer; the check on value added nothing.
    EXPECT_EQ(raised.size(), 2u);
}

TEST_F(PupException, FailedEvaluatesItsConditionOnceAndKeepsItsValueAndText)
{
    // The check is an expression: usable in conditions, its condition evaluated once
    // whichever way it goes.
    struct Case {
        int value;
        int failed;
    };
    // The -4 row shows that any non-zero value counts as true, not just 1.
    const Case cases[] = {{1, 0}, {-4, 0}, {0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Cleared in each round, because the checks below expect the list to hold this round's
        // error alone.
        raised.clear();
        int evaluations = 0;
        // Counts its own calls, so a macro that evaluated its argument again to build the result
        // or the message would show up as 2.
        auto condition = [&]() {
            evaluations++;
            return c.value;
        };
        const int result = QV_FAILED(condition());
        EXPECT_EQ(result, c.failed);
        EXPECT_EQ(evaluations, 1);
        if (c.failed) {
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].code, QV_ERR_WARNING);
            EXPECT_EQ(raised[0].text, "Condition failed: condition()");
        } else {
            EXPECT_TRUE(raised.empty());
        }
    }
    // A bare pointer also serves as a condition, with null counting as false.
    const int *missing = nullptr;
    int calls = 0;
    if (QV_FAILED(missing) || QV_FAILED(++calls > 0))
        calls += 10;
    // Had the second check run, ++calls would have made this 11.
    EXPECT_EQ(calls, 10);   // the first check failed, so the second never ran
    EXPECT_EQ(raised.back().text, "Condition failed: missing");
}

TEST_F(PupException, AssertPrintsItsReportAndRaisesAnError)
{
    ::testing::internal::CaptureStderr();
    // A true condition leaves no trace: nothing on stderr and nothing raised.
    new_pup_assert(1, "never", "x > 0", "f.cpp", 10, "f");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(raised.empty());

    ::testing::internal::CaptureStderr();
    new_pup_assert(0, "the table is empty", "count > 0", "table.cpp", 42, "get_table");
    // The printed report carries the place and the condition; the message "the table is empty"
    // travels only in the raised error checked below.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "****\n**** In table.cpp:42, get_table():\n**** ASSERT FAILED: count > 0\n****\n");
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
    EXPECT_EQ(raised[0].text, "the table is empty");
}

TEST_F(PupException, OneSlotAndUnsetAlwaysRestoresTheDefault)
{
    set_pcatch(other_handler);
    EXPECT_EQ(get_pcatch(), other_handler);
    // Replaces other_handler outright. The unset that follows therefore has only the default to go
    // back to.
    set_silent_pcatch();
    EXPECT_EQ(get_pcatch(), silent_p_catch);
    unset_pcatch();
    EXPECT_EQ(get_pcatch(), p_catch);   // not other_handler: there is no stack
}

TEST_F(PupException, SilentHandlerPrintsNothing)
{
    // Takes the slot over from the recorder, so the checks look at stderr and the return value.
    // Under the default handler both raises would end the process.
    set_silent_pcatch();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QV_RAISE(QV_ERR_ERROR, "quiet %d", 1), 1);
    EXPECT_EQ(QV_RAISE(QV_ERR_MEMORY, "quiet"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Shared with record_report, which is a plain function and gets no context argument through which
// a test could hand it a list.
std::vector<std::string> reported;
void record_report(uint32_t code, const char *text)
{
    // Joins code and text, so one comparison checks both: code 0 with "first 1" becomes "0:first
    // 1".
    reported.push_back(std::to_string(code) + ":" + text);
}

TEST(PupErrorTrap, ErrorsUnderATrapNeverReachTheDefaultHandler)
{
    // Under the default handler an error would end this test's process.
    unset_pcatch();
    reported.clear();
    // Zero-initialised, so the error count starts at 0 and no report function is set until the
    // next line.
    qv_error_trap trap{};
    trap.report = record_report;
    set_qv_error_trap(&trap);
    EXPECT_EQ(get_qv_error_trap(), &trap);
    EXPECT_EQ(QV_RAISE(QV_ERR_ERROR, "first %d", 1), 1);
    EXPECT_EQ(QV_RAISE(QV_ERR_ERROR, "second"), 1);
    ::testing::internal::CaptureStderr();
    // A warning passes by the trap: it is printed by the default handler, is not reported and
    // leaves nb_errors at 2.
    EXPECT_EQ(qv_exception(QV_ERR_WARNING, "still printed"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: still printed\n");
    unset_qv_error_trap(&trap);
    // Null because no trap was set before this one.
    EXPECT_EQ(get_qv_error_trap(), nullptr);
    EXPECT_EQ(trap.nb_errors, 2u);
    // Only the first error's text is kept in the trap, while the report function receives each of
    // them.
    EXPECT_STREQ(trap.first, "first 1");
    EXPECT_EQ(reported, (std::vector<std::string>{"0:first 1", "0:second"}));
}

TEST(PupErrorTrap, NestedTrapsRestoreTheOuterOneAndLongTextsAreCut)
{
    qv_test::ErrorRecorder errors;
    qv_error_trap outer{};
    qv_error_trap inner{};
    set_qv_error_trap(&outer);
    // The inner trap now takes the errors. Traps are handed over by address and live on this stack
    // frame, so they are unset in reverse order before the function ends.
    set_qv_error_trap(&inner);
    const std::string longer(2 * QV_ERROR_TRAP_TEXT_SIZE, 'x');
    qv_exception(QV_ERR_ERROR, longer.c_str());
    unset_qv_error_trap(&inner);
    qv_exception(QV_ERR_ERROR, "outer");
    unset_qv_error_trap(&outer);
    // One byte of the trap's buffer goes to the terminating NUL, so a text of twice the size is
    // cut to QV_ERROR_TRAP_TEXT_SIZE - 1 characters.
    EXPECT_EQ(std::string(inner.first), longer.substr(0, QV_ERROR_TRAP_TEXT_SIZE - 1));
    EXPECT_EQ(inner.nb_errors, 1u);
    // The long text is absent here: an error counts in the innermost trap only and is not passed
    // outwards.
    EXPECT_STREQ(outer.first, "outer");
    // With no trap left, errors go to the handler again; a memory limit always did.
    set_qv_error_trap(&outer);
    // Reaches the recorder although outer is set, which makes it the first entry in the list.
    qv_exception(QV_ERR_MEMORY, "memory");
    unset_qv_error_trap(&outer);
    qv_exception(QV_ERR_ERROR, "free");
    // Two entries, "memory" and "free"; the two trapped errors never got to the handler.
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 2u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_MEMORY);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[1].text, "free");
}

TEST(PupDefaultHandler, WarningsMessagesAndUnknownCodesPrintAndReturn)
{
    unset_pcatch();
    struct ReturningCase {
        uint32_t code;
        const char *printed;
    };
    // For a code it does not know the default handler prints the number and leaves out the text,
    // so "x" is missing from the last two rows.
    const ReturningCase cases[] = {
        {QV_ERR_WARNING, "WARNING: x\n"},
        {QV_ERR_MESSAGE, "MESSAGE: x\n"},
        {3, "p_catch(): unrecognized exception code (3)\n"},
        {77, "p_catch(): unrecognized exception code (77)\n"},
    };
    for (const ReturningCase &c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(qv_exception(c.code, "x"), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QV_FAILED(1 == 2), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: Condition failed: 1 == 2\n");
}

TEST(PupDefaultHandlerDeathTest, ErrorsAndMemoryLimitsExitWithStatusOne)
{
    unset_pcatch();
    // Death tests run the statement in a child process, so the exit does not end the test run. The
    // anchors make the pattern cover the child's whole stderr.
    EXPECT_EXIT(QV_RAISE(QV_ERR_ERROR, "x"), ::testing::ExitedWithCode(1), "^ERROR: x\n$");
    EXPECT_EXIT(QV_RAISE(QV_ERR_MEMORY, "the text is not shown"), ::testing::ExitedWithCode(1),
                "^MEMORY LIMIT\n$");
    // There is no leading anchor because the report's location lines come first. The pattern also
    // fixes the order: report, then the handler's error line.
    EXPECT_EXIT(new_pup_assert(0, "broken", "a == b", "f.cpp", 5, "f"), ::testing::ExitedWithCode(1),
                "ASSERT FAILED: a == b\n\\*\\*\\*\\*\nERROR: broken\n$");
}

void exit_seven(uint32_t, const char *)
{
    // Ends the process at once without exit handlers, with a status the library's own endings in
    // these tests do not use.
    _Exit(7);
}

TEST(PupDefaultHandlerDeathTest, XabortIgnoresTheHandler)
{
    // Through the handler the process would end with status 7 instead of SIGABRT.
    set_pcatch(exit_seven);
    EXPECT_EXIT(xabort("bad state %d", 3), ::testing::KilledBySignal(SIGABRT),
                "^bad state 3\nAbort at file .*pup_exception\\.cpp, line [0-9]+\n$");
    // Still needed after the death test: the child was the one to abort, and this process has
    // exit_seven in its slot.
    unset_pcatch();
}

TEST(PupDefaultHandlerDeathTest, DebugWaitPrintsAndReadsOneWord)
{
    // The rewind writes out the buffered text and moves back to the start before dup2 makes stdin
    // share that file position. Of "go on\n" the wait consumes the word "go", so the fread finds
    // the four bytes " on\n".
    EXPECT_EXIT(
        {
            FILE *input = tmpfile();
            fputs("go on\n", input);
            rewind(input);
            dup2(fileno(input), fileno(stdin));
            debug_wait("paused here");
            std::string rest(8, '\0');
            size_t n = fread(rest.data(), 1, rest.size(), stdin);
            fprintf(stderr, "rest=[%s]\n", rest.substr(0, n).c_str());
            exit(0);
        },
        ::testing::ExitedWithCode(0), "^paused here\nrest=\\[ on\n\\]\n$");
}

}  // namespace
