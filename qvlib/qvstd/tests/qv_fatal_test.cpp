// The fatal hook: a test hook that throws sees each ending with its text and manner, the
// library's own endings (the default error handler, xabort, damaged data without a trap)
// reach it, a trap turns the trapped form into a raise, the default ends the process as
// programs expect, and fixed-buffer texts are cut safely.
#include "qvstd/qv_fatal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

struct Ended {
    uint32_t how;
    std::string text;
};

void throwing_hook(uint32_t how, const char *text)
{
    throw Ended{how, text};
}

// The throwing hook for one test; the default is always put back.
struct ThrowingFatalHook : ::testing::Test {
    void SetUp() override { set_qv_fatal_hook(throwing_hook); }
    void TearDown() override { set_qv_fatal_hook(nullptr); }
};

template <class Call> Ended ending_of(Call call)
{
    try {
        call();
    } catch (const Ended &e) {
        return e;
    }
    ADD_FAILURE() << "the call did not reach the fatal hook";
    return {};
}

TEST_F(ThrowingFatalHook, SeesTheFormattedTextAndTheManner)
{
    Ended e = ending_of([] { qv_fatal("index %s at %d\n", "corrupted", 7); });
    EXPECT_EQ(e.how, QV_FATAL_EXIT);
    EXPECT_EQ(e.text, "index corrupted at 7\n");
    e = ending_of([] { qv_fatal_how(QV_FATAL_ABORT, "x"); });
    EXPECT_EQ(e.how, QV_FATAL_ABORT);
    EXPECT_EQ(ending_of([] { qv_fatal_text(nullptr); }).text, "");
    EXPECT_EQ(get_qv_fatal_hook(), throwing_hook);
}

TEST_F(ThrowingFatalHook, LibraryEndingsReachIt)
{
    qv_error_handler before = get_pcatch();
    unset_pcatch();
    Ended e = ending_of([] { QV_RAISE(QV_ERR_ERROR, "bad %d", 1); });
    EXPECT_EQ(e.text, "ERROR: bad 1\n");
    e = ending_of([] { QV_RAISE(QV_ERR_MEMORY, "not shown"); });
    EXPECT_EQ(e.text, "MEMORY LIMIT\n");
    set_pcatch(before);
    e = ending_of([] { xabort("state %d", 3); });
    EXPECT_EQ(e.how, QV_FATAL_ABORT);
    EXPECT_EQ(e.text.rfind("state 3\nAbort at file ", 0), 0u) << e.text;
    e = ending_of([] { qv_fatal_unless_trapped("the index corrupt\n"); });
    EXPECT_EQ(e.text, "the index corrupt\n");
}

TEST_F(ThrowingFatalHook, UnderATrapDamagedDataRaisesInstead)
{
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    const int raised = qv_fatal_unless_trapped("error, index %s\n\n", "corrupt");
    unset_qv_error_trap(&trap);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_STREQ(trap.first, "error, index corrupt");   // a reply line: no line end
}

TEST(FatalHookDeathTest, DefaultWritesTheTextAndEnds)
{
    EXPECT_EQ(get_qv_fatal_hook(), default_qv_fatal_hook);
    EXPECT_EXIT(qv_fatal("bug found\n"), ::testing::ExitedWithCode(1), "^bug found\n$");
    EXPECT_EXIT(qv_fatal_how(QV_FATAL_ABORT, "gone\n"), ::testing::KilledBySignal(SIGABRT), "^gone\n$");
    // A hook that returns is followed by the default ending, without the text twice.
    EXPECT_EXIT(
        {
            set_qv_fatal_hook([](uint32_t, const char *) {});
            qv_fatal("once\n");
        },
        ::testing::ExitedWithCode(1), "^$");
}

struct CutCase {
    const char *text;
    size_t capacity;
    const char *want;
};

// "\xC3\xA9" is a 2-byte character, "\xE2\x82\xAC" 3 bytes, "\xF0\x9F\x98\x80" 4 bytes.
const CutCase kCuts[] = {
    {"abc", 8, "abc"},
    {"abcdefg", 8, "abcdefg"},                       // exactly fills the buffer
    {"abcdefgh", 8, "abcdefg"},                      // one byte too many
    {"abcdef\xC3\xA9", 8, "abcdef"},                 // the cut would split the last character
    {"abcde\xC3\xA9z", 8, "abcde\xC3\xA9"},          // a whole character fits before the cut
    {"ab\xE2\x82\xAC\xE2\x82\xAC", 7, "ab\xE2\x82\xAC"},
    {"a\xF0\x9F\x98\x80", 5, "a"},
    {"\xF0\x9F\x98\x80", 4, ""},
    {"xyz", 1, ""},
};

std::string cut_of(size_t capacity, const char *format, ...) __attribute__((format(printf, 2, 3)));
std::string cut_of(size_t capacity, const char *format, ...)
{
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    va_list args;
    va_start(args, format);
    const size_t kept = format_fixed_qv_text(buffer, capacity, format, args);
    va_end(args);
    EXPECT_EQ(buffer[capacity], '#') << "written past the capacity";
    EXPECT_EQ(std::strlen(buffer), kept);
    return buffer;
}

TEST(FixedText, CutsLongTextsAtACharacterBoundary)
{
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cut_of(c.capacity, "%s", c.text), c.want);
    }
}

std::string raised_text;
void record_raise(uint32_t, const char *text)
{
    raised_text = text;
}

TEST(FixedText, RaisedMessagesAreCutToTheRaiseBuffer)
{
    const std::string longer(QV_RAISE_TEXT_SIZE * 2, 'y');
    qv_error_handler before = get_pcatch();
    set_pcatch(record_raise);
    QV_RAISE(QV_ERR_WARNING, "%s", longer.c_str());
    set_pcatch(before);
    EXPECT_EQ(raised_text, longer.substr(0, QV_RAISE_TEXT_SIZE - 1));
}

}  // namespace
