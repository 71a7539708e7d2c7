// Answer filters: the accept rules of every kind built here, filter files read back (also
// older layouts and corrupt bytes), and the plug-in pipe protocol against a tiny plug-in:
// this test program itself, started again with a filter file to serve.
#include "qvix/client/vqa/vqa_filter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvix/client/vqa/vqa_plugin_filter.h"
#include "qvix/tests/vqa_filter_support.h"
#include "qvltk/treg.h"
#include "qvstd/binio.h"
#include "qvtest/qv_test_support.h"

namespace {

using vqa_filter_support::Filter;
using vqa_filter_support::accepts;
using vqa_filter_support::file_of;
using vqa_filter_support::read_back;

constexpr char kPluginVariable[] = "QV_VQA_TEST_PLUGIN";
// "silent": the plug-in sends its version and then never reads nor answers; "mute": it
// sends not even the version.
constexpr char kPluginModeVariable[] = "QV_VQA_TEST_PLUGIN_MODE";

// A plug-in that stopped answering: it waits on a pipe nobody writes, bounded so that one
// left behind by a failing test still ends.
[[noreturn]] void hang()
{
    int never[2];
    if (pipe(never) == 0) {
        pollfd one{never[0], POLLIN, 0};
        poll(&one, 1, 60000);
    }
    _exit(1);
}

// The tiny plug-in: started with kPluginVariable naming a filter file, this program serves
// that filter over its standard streams and ends before any test runs.
const bool plugin_mode = [] {
    const char *path = getenv(kPluginVariable);
    if (path == nullptr || *path == '\0')
        return false;
    const char *mode = getenv(kPluginModeVariable);
    if (mode != nullptr && strcmp(mode, "mute") == 0)
        hang();
    if (mode != nullptr && strcmp(mode, "silent") == 0) {
        const int32_t version = VQA_PLUGIN_PROTOCOL_VERSION;
        fwrite(&version, sizeof version, 1, stdout);
        fflush(stdout);
        hang();
    }
    register_qvfs_kinds();
    vqa_filter *filter = load_vqa_filter(path);
    const int ok = filter != nullptr && run_cmdline_plugin_vqa_filter(filter, stdin, stdout) != 0;
    free_vqa_filter(filter);
    fflush(stdout);
    _exit(ok ? 0 : 1);
}();

vqa_filter *regex(const char *expression, int case_sensitive = 0)
{
    vqa_filter *filter = init_regex_vqa_filter(expression);
    if (filter != nullptr && case_sensitive != 0)
        set_case_sensitive_regex_vqa_filter(filter, 1);
    return filter;
}

// A filter that counts the questions it was asked and answers as told.
struct counting {
    int asked = 0;
    int answer = 0;
};

vqa_filter *counting_filter(counting *c)
{
    vqa_filter *filter = _init_vqa_filter(T_GENERIC_VQA_FILTER, 1);
    filter->data = c;
    filter->should_accept = [](const vqa_filter *me, const char *, int32_t, void *) {
        auto *own = static_cast<counting *>(me->data);
        own->asked++;
        return own->answer;
    };
    return filter;
}

std::string header(int32_t version, uint32_t type)
{
    return qv_test::bytes_written_by([&](FILE *f) { write_file_type(f, version, static_cast<int32_t>(type)); });
}

std::string int32_bytes(int32_t value)
{
    return qv_test::bytes_written_by([&](FILE *f) { qv_write_int32_t(f, value); });
}

std::string self_program()
{
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// A plug-in serving the given filter from a file in dir.
Filter start_plugin(const qv_test::ScratchDir &dir, const vqa_filter *served, const char *name)
{
    const std::string path = dir.path() + "/" + name;
    EXPECT_EQ(save_vqa_filter(served, path.c_str()), 1);
    qv_test::EnvGuard env(kPluginVariable, path.c_str());
    const std::string program = self_program();
    const char *arguments[] = {program.c_str(), nullptr};
    return Filter(init_cmdline_plugin_vqa_filter(arguments));
}

// Tells when a plug-in has ended: it inherits the write end of a pipe whose other copies are
// closed, so the read end reports the end once the plug-in is gone.
class EndWatch {
  public:
    EndWatch()
    {
        EXPECT_EQ(pipe(ends_), 0);   // inheritable on purpose
    }
    ~EndWatch()
    {
        close(ends_[0]);
        if (ends_[1] >= 0)
            close(ends_[1]);
    }
    EndWatch(const EndWatch &) = delete;
    EndWatch &operator=(const EndWatch &) = delete;
    // Called once the plug-in is started: from then on only it holds the write end.
    void started()
    {
        close(ends_[1]);
        ends_[1] = -1;
    }
    // True when every holder of the write end has ended within the bound.
    bool ended_within(int milliseconds) const
    {
        pollfd one{ends_[0], POLLIN, 0};
        char byte;
        return poll(&one, 1, milliseconds) == 1 && read(ends_[0], &byte, 1) == 0;
    }

  private:
    int ends_[2] = {-1, -1};
};

// The test program as a plug-in in one of the modes above, given microseconds to answer.
vqa_filter *start_plugin_in_mode(const char *mode, uint32_t microseconds)
{
    qv_test::EnvGuard env(kPluginVariable, "unused");
    qv_test::EnvGuard how(kPluginModeVariable, mode);
    d_strings *arguments = init_d_strings(1);
    d_strings_add_str(arguments, self_program().c_str());
    vqa_filter *filter = init_dss_with_timeout_cmdline_plugin_vqa_filter(arguments, microseconds);
    rm_d_strings(arguments, 0);
    return filter;
}

// Automata in filter files are read through the kinds a program registers at start-up.
class VqaFilter : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvfs_kinds(), 1); }
};

TEST_F(VqaFilter, ShortOrMissingTextsAreRejectedAtEveryLevel)
{
    Filter all(init_generic_vqa_filter());
    Filter inverse(init_inverse_vqa_filter(init_generic_vqa_filter()));
    Filter empty_union(init_union_vqa_filter());
    Filter empty_intersection(init_intersection_vqa_filter());
    // An inverse of an inverse of accept-all: the inner level rejects "a", the outer one too.
    Filter twice(init_inverse_vqa_filter(init_inverse_vqa_filter(init_generic_vqa_filter())));
    for (const vqa_filter *filter : {all.get(), inverse.get(), empty_union.get(), empty_intersection.get(),
                                     twice.get()}) {
        SCOPED_TRACE(filter->type);
        EXPECT_EQ(should_accept_vqa_filter(filter, "a", -1, nullptr), 0);
        EXPECT_EQ(should_accept_vqa_filter(filter, "", -1, nullptr), 0);
        EXPECT_EQ(should_accept_vqa_filter(filter, nullptr, -1, nullptr), 0);
        EXPECT_EQ(should_accept_vqa_filter(filter, "abc", 1, nullptr), 0);
    }
    EXPECT_EQ(accepts(all.get(), "ab"), 1);
    EXPECT_EQ(accepts(inverse.get(), "ab"), 0);
    EXPECT_EQ(accepts(empty_union.get(), "ab"), 1);
    EXPECT_EQ(accepts(empty_intersection.get(), "ab"), 1);
    EXPECT_EQ(accepts(twice.get(), "ab"), 1);
    EXPECT_EQ(should_accept_vqa_filter(nullptr, "abc", -1, nullptr), 0);
    vqa_filter *bare = _init_vqa_filter(T_GENERIC_VQA_FILTER, 1);
    EXPECT_EQ(should_accept_vqa_filter(bare, "abc", -1, nullptr), 0);   // no slot: reject
    free_vqa_filter(bare);
}

TEST_F(VqaFilter, UnionStopsAtFirstAcceptIntersectionAtFirstReject)
{
    counting yes{0, 1}, no{0, 0}, after_yes{0, 1}, after_no{0, 1};
    Filter any(init_union_vqa_filter());
    ASSERT_EQ(add_filter_union_vqa_filter(any.get(), counting_filter(&no)), 1);
    ASSERT_EQ(add_filter_union_vqa_filter(any.get(), counting_filter(&yes)), 1);
    ASSERT_EQ(add_filter_union_vqa_filter(any.get(), counting_filter(&after_yes)), 1);
    EXPECT_EQ(accepts(any.get(), "text"), 1);
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(yes.asked, 1);
    EXPECT_EQ(after_yes.asked, 0);

    counting first{0, 1}, rejecting{0, 0};
    Filter every(init_intersection_vqa_filter());
    ASSERT_EQ(add_filter_intersection_vqa_filter(every.get(), counting_filter(&first)), 1);
    ASSERT_EQ(add_filter_intersection_vqa_filter(every.get(), counting_filter(&rejecting)), 1);
    ASSERT_EQ(add_filter_intersection_vqa_filter(every.get(), counting_filter(&after_no)), 1);
    EXPECT_EQ(accepts(every.get(), "text"), 0);
    EXPECT_EQ(first.asked + rejecting.asked, 2);
    EXPECT_EQ(after_no.asked, 0);
}

TEST_F(VqaFilter, RefusedPreconditionsWarnAndChangeNothing)
{
    qv_test::ErrorRecorder errors;
    Filter all(init_generic_vqa_filter());
    vqa_filter *child = init_generic_vqa_filter();
    EXPECT_EQ(add_filter_union_vqa_filter(all.get(), child), 0);
    EXPECT_EQ(errors.last(), "Condition failed: me->type == T_UNION_VQA_FILTER || me->type == T_INTERSECTION_VQA_FILTER");
    free_vqa_filter(child);
    Filter any(init_union_vqa_filter());
    EXPECT_EQ(add_filter_union_vqa_filter(any.get(), nullptr), 0);
    EXPECT_EQ(errors.last(), "Condition failed: filter != NULL");
    EXPECT_EQ(init_inverse_vqa_filter(nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: wrapped != NULL");
    set_case_sensitive_regex_vqa_filter(all.get(), 1);
    EXPECT_EQ(errors.last(), "Condition failed: me->type == T_REGEX_VQA_FILTER");
    EXPECT_EQ(is_case_sensitive_regex_vqa_filter(all.get()), 0);
    EXPECT_EQ(init_regex_vqa_filter("(unclosed"), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: aut != NULL");
}

TEST_F(VqaFilter, RegexMatchesWholeTextWithCaseChoice)
{
    Filter loose(regex("[a-z]+ [a-z]+"));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->version, 2u);
    EXPECT_EQ(is_case_sensitive_regex_vqa_filter(loose.get()), 0);
    struct {
        const char *text;
        int loose;
        int strict;
    } cases[] = {
        {"New York", 1, 0},
        {"new york", 1, 1},
        {"new york city", 0, 0},   // the whole text, not a part
        {"newyork", 0, 0},
    };
    Filter strict(regex("[a-z]+ [a-z]+", 1));
    EXPECT_EQ(is_case_sensitive_regex_vqa_filter(strict.get()), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(accepts(loose.get(), c.text), c.loose);
        EXPECT_EQ(accepts(strict.get(), c.text), c.strict);
        EXPECT_EQ(should_accept_vqa_filter(loose.get(), c.text, -1, nullptr), c.loose);   // no engine
    }
    // A length shorter than the text judges only that prefix.
    EXPECT_EQ(should_accept_vqa_filter(loose.get(), "new york!!", 8, nullptr), 1);
}

TEST_F(VqaFilter, CalculatorAcceptsOnlyEvaluableExplicitArithmetic)
{
    Filter calc(init_tcalc_vqa_filter());
    ASSERT_NE(calc, nullptr);
    struct {
        const char *text;
        int expected;
    } cases[] = {{"2 + 3", 1}, {"12 * 4", 1}, {"paris", 0}, {"42", 0}, {"1 / 0", 0}};
    void *engine = create_engine_vqa_filter(calc.get());
    ASSERT_NE(engine, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(should_accept_vqa_filter(calc.get(), c.text, -1, engine), c.expected);
    }
    free_engine_vqa_filter(calc.get(), engine);
    EXPECT_EQ(header(1, T_TCALC_VQA_FILTER), file_of(calc.get()));   // no payload
}

TEST_F(VqaFilter, FilesReadBackToTheSameJudgement)
{
    // A union holding an inverse of a regular expression accepts exactly what it rejects.
    Filter any(init_union_vqa_filter());
    add_filter_union_vqa_filter(any.get(), init_inverse_vqa_filter(regex("[a-z]+ [a-z]+")));
    Filter both(init_intersection_vqa_filter());
    add_filter_intersection_vqa_filter(both.get(), regex("[A-Z][a-z]+", 1));
    add_filter_intersection_vqa_filter(both.get(), init_generic_vqa_filter());
    const std::string any_bytes = file_of(any.get());
    const std::string both_bytes = file_of(both.get());
    EXPECT_EQ(any_bytes.substr(0, 12), header(1, T_UNION_VQA_FILTER) + int32_bytes(1));
    Filter any_copy = read_back(any_bytes);
    Filter both_copy = read_back(both_bytes);
    ASSERT_NE(any_copy, nullptr);
    ASSERT_NE(both_copy, nullptr);
    EXPECT_EQ(file_of(any_copy.get()), any_bytes);
    EXPECT_EQ(file_of(both_copy.get()), both_bytes);
    for (const char *text : {"new york", "New York", "paris", "new york city", "Paris", "ab"}) {
        SCOPED_TRACE(text);
        Filter plain(regex("[a-z]+ [a-z]+"));
        EXPECT_EQ(accepts(any_copy.get(), text), 1 - accepts(plain.get(), text));
        EXPECT_EQ(accepts(both_copy.get(), text), accepts(both.get(), text));
    }
    EXPECT_EQ(accepts(both_copy.get(), "Paris"), 1);

    // Saving and loading by path.
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/any.filter";
    ASSERT_EQ(save_vqa_filter(any.get(), path.c_str()), 1);
    Filter loaded(load_vqa_filter(path.c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(file_of(loaded.get()), any_bytes);
    EXPECT_EQ(load_vqa_filter((dir.path() + "/none").c_str()), nullptr);
}

TEST_F(VqaFilter, RegexVersionOneFileReadsAsNotCaseSensitive)
{
    Filter strict(regex("[a-z]+ [a-z]+", 1));
    const std::string bytes = file_of(strict.get());
    ASSERT_EQ(bytes.substr(0, 8), header(2, T_REGEX_VQA_FILTER));
    // Version 1: the same automaton, no flag.
    const std::string old = header(1, T_REGEX_VQA_FILTER) + bytes.substr(8, bytes.size() - 12);
    Filter copy = read_back(old);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(is_case_sensitive_regex_vqa_filter(copy.get()), 0);
    EXPECT_EQ(accepts(copy.get(), "New York"), 1);
    Filter strict_copy = read_back(bytes);
    ASSERT_NE(strict_copy, nullptr);
    EXPECT_EQ(is_case_sensitive_regex_vqa_filter(strict_copy.get()), 1);
}

TEST_F(VqaFilter, BadFilesGiveNull)
{
    qv_test::ErrorRecorder errors;
    Filter strict(regex("[a-z]+", 1));
    const std::string regex_bytes = file_of(strict.get());
    struct {
        const char *name;
        std::string bytes;
        const char *warning;
    } cases[] = {
        {"empty", "", nullptr},
        {"half header", header(1, T_GENERIC_VQA_FILTER).substr(0, 6), nullptr},
        {"unknown tag", header(1, 12345), nullptr},
        {"accept-all version 2", header(2, T_GENERIC_VQA_FILTER), "Condition failed: version == 1"},
        {"union version 2", header(2, T_UNION_VQA_FILTER) + int32_bytes(0), "Condition failed: version == 1"},
        {"inverse version 3", header(3, T_INVERSE_VQA_FILTER), "Condition failed: version == 1"},
        {"regex version 3", header(3, T_REGEX_VQA_FILTER), "Condition failed: version == 1 || version == 2"},
        {"union missing child", header(1, T_UNION_VQA_FILTER) + int32_bytes(2) + header(1, T_GENERIC_VQA_FILTER),
         nullptr},
        {"negative count", header(1, T_INTERSECTION_VQA_FILTER) + int32_bytes(-1), nullptr},
        {"inverse of nothing", header(1, T_INVERSE_VQA_FILTER), nullptr},
        {"regex without flag", regex_bytes.substr(0, regex_bytes.size() - 2), nullptr},
        {"regex cut automaton", regex_bytes.substr(0, 12), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = errors.count();
        EXPECT_EQ(read_back(c.bytes), nullptr);
        if (c.warning != nullptr) {
            EXPECT_GT(errors.count(), before);
            EXPECT_EQ(errors.last(), c.warning);
        }
    }
    // Nesting without end is refused before the stack runs out.
    std::string deep;
    for (uint32_t i = 0; i <= VQA_FILTER_MAX_NESTING; i++)
        deep += header(1, T_INVERSE_VQA_FILTER);
    deep += header(1, T_GENERIC_VQA_FILTER);
    EXPECT_EQ(read_back(deep), nullptr);
    EXPECT_EQ(errors.last(), "Answer filter nested too deeply.");
}

// Another library's kind is read through the same registry; a tag built in keeps its reader.
TEST_F(VqaFilter, RegisteredKindsAreReadAndBuiltInTagsKept)
{
    qv_test::ErrorRecorder errors;
    constexpr uint32_t kTestKind = 245874499;
    const vqa_filter_reader reader = [](FILE *, uint32_t version) {
        return version == 7 ? init_generic_vqa_filter() : nullptr;
    };
    ASSERT_EQ(register_vqa_filter_kind(kTestKind, "test kind", reader), 1);
    EXPECT_EQ(register_vqa_filter_kind(kTestKind, "test kind", reader), 1);   // the same row again
    Filter read = read_back(header(7, kTestKind));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->type, T_GENERIC_VQA_FILTER);

    EXPECT_EQ(register_vqa_filter_kind(T_UNION_VQA_FILTER, "not a union", reader), 0);
    EXPECT_EQ(errors.last(), "Answer filter kind 245874417 is already registered.");
    Filter any = read_back(header(1, T_UNION_VQA_FILTER) + int32_bytes(0));
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->type, T_UNION_VQA_FILTER);
}

TEST_F(VqaFilter, WritesToAFullDeviceFail)
{
    Filter any(init_union_vqa_filter());
    add_filter_union_vqa_filter(any.get(), regex("[a-z]+"));
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_vqa_filter(any.get(), full), 0);
    fclose(full);
    qv_test::ScratchDir dir;
    EXPECT_EQ(save_vqa_filter(any.get(), (dir.path() + "/no/such/dir").c_str()), 0);
}

TEST_F(VqaFilter, PluginAnswersOverThePipes)
{
    qv_test::ScratchDir dir;
    Filter all(init_generic_vqa_filter());
    Filter plugin = start_plugin(dir, all.get(), "all.filter");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->type, T_CMDLINE_PLUGIN_VQA_FILTER);
    for (const char *text : {"ab", "any text at all", "New York"})
        EXPECT_EQ(accepts(plugin.get(), text), 1) << text;
    EXPECT_EQ(accepts(plugin.get(), "a"), 0);   // never sent

    // An accepting plug-in first in a union: the second child is never asked.
    counting second{0, 1};
    Filter any(init_union_vqa_filter());
    add_filter_union_vqa_filter(any.get(), plugin.release());
    add_filter_union_vqa_filter(any.get(), counting_filter(&second));
    EXPECT_EQ(accepts(any.get(), "a question"), 1);
    EXPECT_EQ(second.asked, 0);

    // A plug-in judging with a regular expression, and its filter file starting it again.
    Filter pair(regex("[a-z]+ [a-z]+"));
    Filter judge = start_plugin(dir, pair.get(), "pair.filter");
    ASSERT_NE(judge, nullptr);
    EXPECT_EQ(accepts(judge.get(), "New York"), 1);
    EXPECT_EQ(accepts(judge.get(), "Paris"), 0);
    const std::string bytes = file_of(judge.get());
    EXPECT_EQ(bytes.substr(0, 8), header(1, T_CMDLINE_PLUGIN_VQA_FILTER));
    qv_test::EnvGuard env(kPluginVariable, (dir.path() + "/pair.filter").c_str());
    Filter again = read_back(bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(accepts(again.get(), "old town"), 1);
    EXPECT_EQ(accepts(again.get(), "x y z"), 0);
}

TEST_F(VqaFilter, PluginStartsOnlyFromAnAbsolutePath)
{
    qv_test::ErrorRecorder errors;
    const char *relative[] = {"true", nullptr};
    EXPECT_EQ(init_cmdline_plugin_vqa_filter(relative), nullptr);
    EXPECT_EQ(errors.last(), "Plug-in program path is not absolute: true");
    const char *missing[] = {"/nonexistent/plugin", nullptr};
    EXPECT_EQ(init_cmdline_plugin_vqa_filter(missing), nullptr);
    const char *none[] = {nullptr};
    EXPECT_EQ(init_cmdline_plugin_vqa_filter(none), nullptr);
    // A program that ends without a protocol version.
    const char *silent[] = {"/bin/true", nullptr};
    EXPECT_EQ(init_cmdline_plugin_vqa_filter(silent), nullptr);
    EXPECT_EQ(errors.last(), "Plug-in sent no protocol version: /bin/true");

    // A filter file is outside bytes: the program it names is held to the same rule.
    auto plugin_file = [](std::initializer_list<const char *> words) {
        d_strings *vector = init_d_strings(4);
        for (const char *word : words)
            d_strings_add_str(vector, word);
        const std::string bytes = header(1, T_CMDLINE_PLUGIN_VQA_FILTER) +
                                  qv_test::bytes_written_by([vector](FILE *f) { write_d_strings(f, vector); });
        rm_d_strings(vector, 0);
        return bytes;
    };
    EXPECT_EQ(read_back(plugin_file({"sh", "-c", "exit 3"})), nullptr);
    EXPECT_EQ(errors.last(), "Plug-in program path is not absolute: sh");
    EXPECT_EQ(read_back(plugin_file({"", "x"})), nullptr);
    EXPECT_EQ(errors.last(), "Plug-in program path is not absolute: ");
    EXPECT_EQ(read_back(plugin_file({})), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: get_nb_strings_d_strings(arguments) > 0");
    const std::string cut = plugin_file({"/bin/true"});
    EXPECT_EQ(read_back(cut.substr(0, cut.size() - 3)), nullptr);
}

TEST_F(VqaFilter, SilentPluginIsStoppedAtTheDeadline)
{
    qv_test::ErrorRecorder errors;
    const std::string program = self_program();
    // Either wait runs out: the answer that never comes, or the question the plug-in never
    // takes in (more than a pipe holds).
    struct {
        const char *name;
        std::string question;
    } cases[] = {{"answer", "a question"}, {"question", std::string(1 << 20, 'q')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EndWatch watch;
        Filter silent(start_plugin_in_mode("silent", 2000000));
        watch.started();
        ASSERT_NE(silent, nullptr);
        EXPECT_EQ(get_timeout_cmdline_plugin_vqa_filter(silent.get()), 2000000u);
        set_timeout_cmdline_plugin_vqa_filter(silent.get(), 100000);
        EXPECT_EQ(accepts(silent.get(), c.question), 0);
        EXPECT_EQ(errors.last(), "Plug-in did not answer in time and was stopped: " + program);
        EXPECT_TRUE(watch.ended_within(10000));   // killed, not left waiting
        // Later questions are rejected at once; freeing sends nothing to the stopped plug-in.
        const size_t before = errors.count();
        EXPECT_EQ(accepts(silent.get(), "another question"), 0);
        EXPECT_EQ(errors.count(), before);
    }

    // One that never sends its version is stopped as well.
    EndWatch watch;
    EXPECT_EQ(start_plugin_in_mode("mute", 100000), nullptr);
    watch.started();
    EXPECT_EQ(errors.last(), "Plug-in sent no protocol version: " + program);
    EXPECT_TRUE(watch.ended_within(10000));

    // The time-out belongs to the plug-in kind; a new one starts with the default.
    qv_test::ScratchDir dir;
    Filter all(init_generic_vqa_filter());
    Filter plugin = start_plugin(dir, all.get(), "all.filter");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(get_timeout_cmdline_plugin_vqa_filter(plugin.get()), VQA_PLUGIN_DEFAULT_TIMEOUT);
    set_timeout_cmdline_plugin_vqa_filter(all.get(), 1);
    EXPECT_EQ(errors.last(), "Condition failed: me->type == T_CMDLINE_PLUGIN_VQA_FILTER");
    EXPECT_EQ(get_timeout_cmdline_plugin_vqa_filter(all.get()), 0u);
}

TEST_F(VqaFilter, PluginLoopFollowsTheProtocol)
{
    Filter pair(regex("[a-z]+ [a-z]+"));
    auto question = [](int32_t command, const std::string &text) {
        std::string bytes(reinterpret_cast<const char *>(&command), 4);
        const int32_t length = static_cast<int32_t>(text.size());
        bytes.append(reinterpret_cast<const char *>(&length), 4);
        return bytes + text;
    };
    const int32_t unknown = 7, end = 0;
    const std::string input = question(1, "new york") + std::string(reinterpret_cast<const char *>(&unknown), 4) +
                              question(1, "Paris") + std::string(reinterpret_cast<const char *>(&end), 4) +
                              question(1, "never read");
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    EXPECT_EQ(run_cmdline_plugin_vqa_filter(pair.get(), in, out), 1);
    const std::string answers = qv_test::bytes_of_stream(out);
    const int32_t expected[] = {1, 1, 0};   // version, then the two answers
    EXPECT_EQ(answers, std::string(reinterpret_cast<const char *>(expected), sizeof expected));
    fclose(in);
    fclose(out);
    // The end of input ends the loop as 0 does; a length beyond the input fails it.
    FILE *empty = qv_test::stream_of(std::string());
    FILE *sink = tmpfile();
    EXPECT_EQ(run_cmdline_plugin_vqa_filter(pair.get(), empty, sink), 1);
    fclose(empty);
    fclose(sink);
    FILE *cut = qv_test::stream_of(question(1, "new york").substr(0, 11));
    FILE *sink2 = tmpfile();
    EXPECT_EQ(run_cmdline_plugin_vqa_filter(pair.get(), cut, sink2), 0);
    fclose(cut);
    fclose(sink2);
}

}  // namespace
