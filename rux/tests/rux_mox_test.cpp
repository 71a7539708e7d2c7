// Runs the built _rux_mox and checks its exit status and output: common options only, help
// and the usage text, the parse repository, the index checks and maintenance modes,
// answering requests on standard input and on a port, and index builds of a small text
// collection (plain, chunk-only then extended, with memory images loaded at level 2, GETDOC
// under its document root).
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cstring>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvhttp/tests/http_test_support.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_loader.h"
#include "qvix/tests/rux_load_fixture.h"
#include "qvltk/parse_repository.h"
#include "qvltk/qvltk_kinds.h"
#include "qvrux/rux_authenticator_kernel.h"
#include "qvrux/rux_edition.h"
#include "qvrux/rux_query_mode.h"
#include "qvrux/rux_usage.h"
#include "qvstd/common_options.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "tests/rux_program_fixture.h"
#include "zade/at_val.h"

namespace {

using rux_test::ask;
using rux_test::big_endian;
using rux_test::Child;
using rux_test::exchange_when_listening;
using rux_test::free_loopback_port;
using rux_test::ProgramRun;
using rux_test::read_big_endian;
using rux_test::run_program;
using rux_test::run_rux_mox;
using rux_test::TokenServer;

// Collects the help text of the common options from the library linked into the test, so the
// program's output is compared with the current text and not with a copy kept here.
std::string help_text()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    globoptionhelp(stream);
    // The stream has to be closed before text and size are read: open_memstream sets them on a
    // flush or a close. The buffer is the caller's to free.
    fclose(stream);
    std::string copy(text, size);
    free(text);
    return copy;
}

TEST(RuxMox, CommonOptionsAloneSucceed)
{
    ProgramRun version = run_rux_mox({"-version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("pp version: v2.06\nPPVERSION ID: 106\nQVLib version: ") +
                               get_qvlib_version_string() + "\nEdition: _rux_mox\n");

    ProgramRun log = run_rux_mox({"-log"});
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(log.out, "");

    // The date option takes the next word as its value. Were it not taken, 20110418 would be
    // refused as an unrecognized option, as the stray x is in the refused lines below.
    ProgramRun several = run_rux_mox({"-log", "-compatibility_date", "20110418", "-fd"});
    EXPECT_EQ(several.status, 0) << several.err;
}

TEST(RuxMox, HelpPrintsTheCommonOptions)
{
    ProgramRun help = run_rux_mox({"-pph"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, help_text());
    // The line count is fixed as well, because the comparison above would also hold if the shared
    // help text had become empty on both sides.
    EXPECT_EQ(std::count(help.out.begin(), help.out.end(), '\n'), 30);
}

TEST(RuxMox, CommandLinesAreCheckedBeforeTheRunMode)
{
    struct Refused {
        std::vector<std::string> words;
        std::string err;
    };
    // Each row has one fault and the exact message for it. The last row gives -build its other
    // options, so that the second run mode is what remains to complain about.
    const std::vector<Refused> refused = {
        {{}, "Error:  You must specify a run mode.  Use the option \"-h\" for help.\n"},
        {{"-not_a_mode"}, "Error:  Unrecognized option \"-not_a_mode\".\n"},
        {{"-log", "x"}, "Error:  Unrecognized option \"x\".\n"},
        {{"-build", "-query", "-prefix", "p", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s"},
         "Error:  The option \"-query\" is not valid for the run mode \"-build\".\n"},
    };
    for (const Refused &r : refused) {
        // The first row has no words, and back() on an empty vector is undefined, so that row gets
        // a name of its own in the trace.
        SCOPED_TRACE(r.words.empty() ? "(nothing)" : r.words.back());
        ProgramRun run = run_rux_mox(r.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, r.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(RuxMox, HelpAndACommandLineWithoutARunModeGetTheUsage)
{
    // The expected text comes from print_usage called in the test process. The checks after it pin
    // its first words, its line count, one heading and its last line, so an emptied or cut text
    // does not pass as equal to itself.
    const std::string usage = qv_test::bytes_written_by([](FILE *out) { print_usage(out); });
    EXPECT_EQ(usage.rfind("\n_rux -build -prefix foo [-list flist|", 0), 0u);
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 27);
    EXPECT_NE(usage.find("\n------------- INTERNAL ---------------------------------\n"), std::string::npos);
    const std::string last = "\n_rux -list_words_in_alph -alph foo.alph -op\n";
    EXPECT_EQ(usage.substr(usage.size() - last.size()), last);

    // Three lines ask for help, and the fourth has a full set of options but still gets the usage.
    // All of them end with status 0, unlike the refused lines of the test before.
    const std::vector<std::vector<std::string>> lines = {
        {"-h", "-prefix", "p"},
        {"--help"},
        {"-h", "-build", "-query"},   // -h wins over any run mode: nothing runs
        {"-callback_coll", "-prefix", "p", "-list", "l", "-ext", "txt", "txt", "-tkzo", "t", "-fields", "f",
         "-sent_tkzo", "s"},
    };
    for (const std::vector<std::string> &words : lines) {
        SCOPED_TRACE(words.back());
        ProgramRun run = run_rux_mox(words);
        EXPECT_EQ(run.status, 0);
        // The usage goes to standard error here because the _rux_mox edition leaves help_on_stdout
        // unset; the _rux edition sets it.
        EXPECT_EQ(run.err, usage);
        EXPECT_EQ(run.out, "");
    }
}

TEST(RuxMox, ParseRepositoryIsWrittenAndAFullDiskIsAFailure)
{
    // The repository is read back by the test process and not by the program, so the kinds have to
    // be registered here before the load.
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/repository";
    // The third argument names the file that receives the program's standard output, which is
    // where this mode writes the repository.
    ProgramRun written = run_rux_mox({"-create_parse_repository"}, "", path);
    ASSERT_EQ(written.status, 0) << written.err;
    parse_repository *read_back = load_parse_repository(path.c_str());
    ASSERT_NE(read_back, nullptr);
    EXPECT_NE(read_back->ty_ty, nullptr);
    rm_parse_repository(read_back, 0);

    // Writes to /dev/full fail with a full disk on Linux. Output held in a buffer meets that error
    // just when it is flushed, so the mode has to look at the result of the flush to end with
    // status 1.
    ProgramRun full = run_rux_mox({"-create_parse_repository"}, "", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Error:  The parse repository could not be written.\n");
}

TEST(RuxMox, MissingCompatibilityDateEndsWithTheError)
{
    // The option is the last word, so there is nothing to take as its value. The message starts
    // with "ERROR: " and not with the "Error:  " of the run mode checks.
    ProgramRun run = run_rux_mox({"-compatibility_date"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ERROR: Missing argument after the option -compatibility_date\n");
}


// ------------------------------------------------------------------ index checks

class RuxMoxChecks : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    // Saves a small index in the scratch directory and returns its prefix. The two lists run in
    // parallel, so urls[i] has the date dates[i]. The check inside is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value; a failed save is reported and the test
    // goes on.
    std::string index(const std::string &name, const std::vector<std::string> &urls, const std::vector<uint32_t> &dates)
    {
        const std::string p = dir.path() + "/" + name;
        EXPECT_TRUE(rux_load_fixture::save_small_index(p, urls, dates, {"alpha", "beta"}));
        return p;
    }
    qv_test::ScratchDir dir;
};

TEST_F(RuxMoxChecks, DateOrderIsReportedOnlyForAnUnsortedIndex)
{
    // The dates rise from document to document, so the check is silent.
    const std::string sorted = index("sorted", {"u0", "u1"}, {20200101, 20200202});
    ProgramRun quiet = run_rux_mox({"-check_sorted", "-prefix", sorted, "-load_ccd", "0"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");

    // The dates go 20200303, 20200101, 20200505. Just u1 is earlier than the document before it,
    // and it is the one the message names.
    const std::string unsorted = index("unsorted", {"u0", "u1", "u2"}, {20200303, 20200101, 20200505});
    ProgramRun told = run_rux_mox({"-check_sorted", "-prefix", unsorted});
    // An unsorted index is a finding and not a failure of the run: the message goes to standard
    // output and the status stays 0.
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(told.out, "the index is not sorted, the url not in order is u1, with a date 20200101\n");
}

TEST_F(RuxMoxChecks, InclusionOfOneIndexInAnother)
{
    // An index contains itself, which gives the passing case. The other index shares u0 but has x9
    // where this one has u1, which gives the failing case.
    const std::string whole = index("whole", {"u0", "u1"}, {20200101, 20200202});
    const std::string other = index("other", {"u0", "x9"}, {20200101, 20200202});
    ProgramRun passed = run_rux_mox({"-check_inclusive", "-prefix", whole, "-prefix2", whole, "-op"});
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_EQ(passed.out, "inclusive check passed\n");
    ProgramRun failed = run_rux_mox({"-check_inclusive", "-prefix", whole, "-prefix2", other});
    EXPECT_EQ(failed.status, 0) << failed.err;
    // The end of the output alone is compared, which leaves room for lines before the verdict.
    EXPECT_EQ(failed.out.substr(failed.out.size() - std::strlen("inclusive check failed\n")), "inclusive check failed\n");
}

TEST_F(RuxMoxChecks, StructuralCheckOfASoundIndexAndRefusedCommandLines)
{
    const std::string sound = index("sound", {"u0"}, {20200101});
    // The expected output comes from running the same check in this process on the same files. The
    // lambda is called on the spot, so the loaded index and its loader are gone before the program
    // opens those files.
    const ProgramRun reference = [&] {
        rux_loader *loader = init_rux_loader();
        set_prefix_rux_loader(loader, sound.c_str());
        rux *loaded = load_from_loader_rux(loader, nullptr, nullptr);
        ProgramRun expected{0, "", ""};
        expected.out = qv_test::bytes_written_by([&](FILE *out) { check_without_context_to_rux(out, loaded); });
        rm_rux(loaded, 0);
        rm_rux_loader(loader, 0);
        return expected;
    }();
    ProgramRun check = run_rux_mox({"-check", "-prefix", sound, "-load_ccd", "0"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, reference.out);

    struct Refused {
        std::vector<std::string> words;
        std::string err;
    };
    // Two rows leave out an option the mode needs; the other two name a prefix that was not saved.
    // Both kinds end with status 1 and print nothing on standard output.
    const std::vector<Refused> refused = {
        {{"-check_inclusive", "-prefix", sound},
         "Error:  You must specify the option \"-prefix2\" for the run mode \"-check_inclusive\".\n"},
        {{"-check_sorted"}, "Error:  You must specify the option \"-prefix\" for the run mode \"-check_sorted\".\n"},
        {{"-check", "-prefix", dir.path() + "/absent"}, "Could not load index " + dir.path() + "/absent.\n"},
        {{"-check_sorted", "-prefix", dir.path() + "/absent"}, "Could not load index " + dir.path() + "/absent.\n"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.words.back());
        ProgramRun run = run_rux_mox(r.words);
        EXPECT_EQ(run.status, 1);
        // Compares the tail of standard error, so that diagnostics may stand before the message.
        // The min keeps the start from falling below zero: if less text came than expected, all of
        // it is compared and the test fails with a readable difference.
        EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), r.err.size())), r.err);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace

// ------------------------------------------------------------------ answering requests

std::string fsearch(const std::string &query)
{
    // Makes the text of one search over the body field, with a date range wide enough for every
    // date used here. It has no line end: callers that write to standard input add one, and those
    // that ask over a port send it as it is.
    return "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"" + query +
           "\" ENDTYPE ENDRQ";
}

// An index with two documents and the word alpha, in which a search for alpha is expected to count
// 0 documents. These tests are about the protocol, the options and the life of the server; finding
// documents is tested on built indexes further down.
class RuxMoxQuery : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        prefix = dir.path() + "/small";
        ASSERT_TRUE(rux_load_fixture::save_small_index(prefix, {"u0", "u1"}, {20200101, 20200202}, {"alpha"}));
    }
    qv_test::ScratchDir dir;
    std::string prefix;
};

TEST_F(RuxMoxQuery, StandaloneAnswersEachLineOfTheInput)
{
    const std::string repository = dir.path() + "/repository";
    ASSERT_EQ(run_rux_mox({"-create_parse_repository"}, "", repository).status, 0);
    // The same input is given to a run without a repository file and to one that loads the file
    // written above, and both must answer alike.
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"-query", "-prefix", prefix},
          std::vector<std::string>{"-query", "-prefix", prefix, "-parse_repository", repository, "-acc_size", "10"}}) {
        SCOPED_TRACE(words.back());
        // Four lines go in and four replies come out in the same order, each followed by an empty
        // line. The third line is no request, and the fourth is still answered.
        ProgramRun run = run_rux_mox(words, "PING ENDRQ\n" + fsearch("alpha") + "\nnot a request\nPING ENDRQ\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  "ping_version=1\nOK\n\nNB_DOC=0\nOK\n\nERROR request does not parse\n\nping_version=1\nOK\n\n");
    }
}

TEST_F(RuxMoxQuery, WhatCannotBeLoadedStopsTheModeBeforeAnyAnswer)
{
    struct Refused {
        std::vector<std::string> words;
        std::string out, err;
    };
    const std::string missing = dir.path() + "/missing";
    // Each row names one thing that cannot be loaded or read: the index, a phrase recogniser's
    // file and a list of authorisation servers. A PING waits on standard input, so an answer to it
    // would show that the mode had started serving.
    const std::vector<Refused> refused = {
        {{"-query", "-prefix", missing}, "", "Could not load index " + missing + ".\n"},
        {{"-query", "-prefix", prefix, "-phrase_recognizer", "en", missing + ".cm"},
         "Cannot load phrase recognizer \"" + missing + ".cm\".\n", ""},
        // An authenticator without a server URL would be a server without authorisation.
        {{"-query", "-prefix", prefix, "-authenticator", "1"}, "",
         "Error:  The authorization servers \"1\" cannot be read.\n"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.words.back());
        ProgramRun run = run_rux_mox(r.words, "PING ENDRQ\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.find("ping_version"), std::string::npos);
        // Two outcomes are accepted for the missing recogniser: the mode's own line on standard
        // output or, when that is empty, a message on standard error that names the file.
        if (!r.out.empty() && run.out.empty())   // a real matcher reader reports the file itself
            EXPECT_NE(run.err.find(missing + ".cm"), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.out, r.out);
        // For a row with an empty err this compares an empty tail with an empty string, so that
        // row says nothing about standard error.
        EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), r.err.size())), r.err);
    }
}

TEST(RuxMoxQueryParams, AuthenticatorParametersAreNameValuePairs)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char *value;
        Pairs want;
    };
    // In the first row b has nothing after its '=' and c has no '=', so just a=1 is left. An empty
    // name is kept, as "=x" shows. In the third row the piece is trimmed to "key = v=w" and then
    // cut at its first '=', so the name keeps its trailing blank and the value its leading blank
    // and the second '='. The blank piece disappears.
    const Case cases[] = {
        {"a=1;b=;c", {{"a", "1"}}},
        {"=x", {{"", "x"}}},
        {" key = v=w ; ;other=2", {{"key ", " v=w"}, {"other", "2"}}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(split_mox_params_rux(c.value), c.want);
    }
    // A null value is allowed and gives no pairs.
    EXPECT_TRUE(split_mox_params_rux(nullptr).empty());
}

TEST_F(RuxMoxQuery, ServerOnAPortAnswersEachConnection)
{
    const int port = free_loopback_port();
    Child server({"-query", "-prefix", prefix, "-port", std::to_string(port), "-thread", "2", "-timeout", "5000000"});
    // Over a port the reply ends with its OK line. The empty line that closes a reply on standard
    // output is not sent.
    EXPECT_EQ(ask(port, server.pid, "PING ENDRQ"), "ping_version=1\nOK\n");
    EXPECT_EQ(ask(port, server.pid, fsearch("alpha")), "NB_DOC=0\nOK\n");
}

// A request that raises an error gets its error reply and the server serves on; SIGTERM and
// SIGINT stop it in order with status 0.
TEST_F(RuxMoxQuery, AnErrorEndsOneRequestAndAStopSignalEndsTheServerCleanly)
{
    // SORT=21 with a location is a sort that this small index does not support, so carrying out
    // the request raises an error although its text parses.
    const std::string distance = "FSEARCH LOC_X=1 LOC_Y=2 FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=21 BLNDISP=0 "
                                 "TYPE=\"body\" QUERY=\"alpha\" ENDTYPE ENDRQ";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const int port = free_loopback_port();
        Child server({"-query", "-prefix", prefix, "-port", std::to_string(port), "-thread", "2", "-timeout", "5000000"});
        // The three requests go to one server process. The error of the first and the parse
        // failure of the third, caused by a second blank, must not keep it from answering.
        EXPECT_EQ(ask(port, server.pid, distance),
                  "ERROR CODE 43897560: this sort method is not supported for the index\n");
        EXPECT_EQ(ask(port, server.pid, "PING ENDRQ"), "ping_version=1\nOK\n");
        EXPECT_EQ(ask(port, server.pid, "PING  ENDRQ"), "ERROR request does not parse\n");
        ASSERT_EQ(kill(server.pid, signal), 0);
        // The exit status is read after the signal, so 0 means that the program ended by itself; a
        // process killed by the signal would not report it.
        ProgramRun run = server.wait();
        EXPECT_EQ(run.status, 0) << run.err;
        // The operator still hears of the error the request raised.
        EXPECT_NE(run.err.find("ERROR: ERROR CODE 43897560"), std::string::npos) << run.err;
    }
    // Standard input: the error reply in the request's place, and the next line answered;
    // a line that does not parse, or parses into no query, is answered as on a connection.
    const std::string not_valid = "FSEARCH FROM=9 TO=1 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
                                  "TYPE=\"body\" QUERY=\"alpha\" ENDTYPE ENDRQ";
    // The four lines bring out the four outcomes one after the other: a raised error, a text that
    // does not parse, a request that is not valid and a proper answer.
    ProgramRun run =
        run_rux_mox({"-query", "-prefix", prefix}, distance + "\nPING  ENDRQ\n" + not_valid + "\nPING ENDRQ\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ERROR CODE 43897560: this sort method is not supported for the index\n\n"
                       "ERROR request does not parse\n\n"
                       "ERROR request not valid\n\n"
                       "ping_version=1\nOK\n\n");
}

// The Shutdown page ends the program as a stop signal does; an administration port that
// cannot be had is a failure named after that port.
TEST_F(RuxMoxQuery, TheShutdownPageEndsTheServerCleanlyAndABusyAdminPortIsNamed)
{
    const int port = free_loopback_port();
    int admin = free_loopback_port();
    // The first port is not held while the second is looked for, so the same number could come
    // back; the loop repeats until the two differ.
    while (admin == port)
        admin = free_loopback_port();
    Child server({"-query", "-prefix", prefix, "-port", std::to_string(port), "-thread", "2", "-timeout", "5000000",
                  "-admin-port", std::to_string(admin)});
    // No signal is sent in this part. Fetching the page has to be enough to end the program, which
    // the wait below confirms with status 0.
    const std::string page = exchange_when_listening(admin, server.pid, "GET /admin/Shutdown HTTP/1.0\r\n\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.0 200 OK\n", 0), 0u) << page;
    EXPECT_NE(page.find("<p><b>Info:</b>  Shutting down server now.</p>\n"), std::string::npos) << page;
    ProgramRun run = server.wait();
    EXPECT_EQ(run.status, 0) << run.err;

    // The administration port is the one taken here, while the query port is free, so the message
    // has to name the right one of the two.
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    const std::string busy = std::to_string(skt_local_port(taken));
    run = run_rux_mox({"-query", "-prefix", prefix, "-port", std::to_string(free_loopback_port()), "-admin-port", busy});
    skt_close(taken);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error:  The query server cannot listen on 127.0.0.1 port " + busy +
                           " for its administration pages.\n");
}

TEST_F(RuxMoxQuery, TheServersExposureAndBoundsAreChecked)
{
    // A malformed allow-list starts no server; the bounds take positive numbers; the
    // server's own options need a port.
    ProgramRun run = run_rux_mox(
        {"-query", "-prefix", prefix, "-port", std::to_string(free_loopback_port()), "-allow", "not-an-address"});
    // Just the start of the message is checked, together with the status. The port was free and
    // the index sound, so the allow-list is what stops the start.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
    // A port that cannot be had is a failure, not a clean end.
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    const std::string busy = std::to_string(skt_local_port(taken));
    run = run_rux_mox({"-query", "-prefix", prefix, "-port", busy});
    skt_close(taken);
    EXPECT_EQ(run.status, 1);
    // The same failure on the query port has a shorter message, without the part about
    // administration pages, which is how an operator tells the two apart.
    EXPECT_EQ(run.err, "Error:  The query server cannot listen on 127.0.0.1 port " + busy + ".\n");
    // Zero is no value for this bound. The line is refused by the option check instead of running
    // with a limit that no query could meet.
    run = run_rux_mox({"-query", "-prefix", prefix, "-max_query_terms", "0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Error:  You must specify a value for the option \"-max_query_terms\"", 0), 0u) << run.err;
    run = run_rux_mox({"-query", "-prefix", prefix, "-bind", "127.0.0.1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error:  You can only specify the option \"-bind\" for the run mode \"-query\" if you also "
                       "specify \"-port\".\n");
    // Bounds apply to standard input too.
    std::string words;
    // Makes " w0 w1 w2"; substr(1) below drops the leading blank. That is three terms against a
    // limit of two.
    for (int i = 0; i < 3; i++)
        words += " w" + std::to_string(i);
    run = run_rux_mox({"-query", "-prefix", prefix, "-max_query_terms", "2"}, fsearch(words.substr(1)) + "\n");
    // A refused request is answered like any other one, so the run still ends with status 0.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ERROR Request refused: more than 2 query terms\n\n");
}

// ------------------------------------------------------------------ the virtual builder server

TEST(RuxMoxVirtualBuilderServer, ServesUntilStopAndFailsOnAPortInUse)
{
    const int port = free_loopback_port();
    // This mode starts from a port and a log level alone; no tokenizer, fields file or index has
    // to be there.
    Child server({"-virtual_builder_server", "-tbs_port", std::to_string(port), "-log_level", "0"});
    EXPECT_EQ(ask(port, server.pid, "COMMAND=STOP\nEND_COMMAND"), "OK");
    EXPECT_EQ(server.wait().status, 0);

    // The port taken: the error on standard error and status 1.
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    const std::string busy = std::to_string(skt_local_port(taken));
    ProgramRun run = run_rux_mox({"-virtual_builder_server", "-tbs_port", busy, "-log_level", "0"});
    skt_close(taken);
    EXPECT_EQ(run.status, 1);
    // The wording differs from that of -builder_server for the same cause, and the whole text is
    // compared.
    EXPECT_EQ(run.err, "Error can not open socket " + busy + "\n");
    EXPECT_EQ(run.out, "");

    // A malformed allow-list starts no server that would take commands from anyone.
    run = run_rux_mox({"-virtual_builder_server", "-tbs_port", "0", "-tbs_allow", "not-an-address", "-log_level", "0"});
    // Port 0 lets the system choose, so the port cannot be the cause here and the failure has to
    // come from the allow-list.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
}

// ------------------------------------------------------------------ building an index

class RuxMoxBuild : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The kinds are registered in the test process as well, because some tests load the built
        // files here and not through the program.
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        const std::string tool = QV_MAKE_TOKENIZERS_PROGRAM;
        tokenizers = dir.path() + "/words";
        // The tool appends .tkzo and .stkzo to the path it is given, so tokenizers holds the path
        // without an extension.
        ASSERT_EQ(run_program(tool, {tokenizers}), 0);
        write_collection("docs",
                         {{"a.txt", "The lighthouse keeper lit the lantern.\n\nFog came in at night!"},
                          {"b.txt", "A garden of beans and roses. The keeper watered it."},
                          {"c.txt", "Ships passed the lighthouse at dawn? Gulls followed."}},
                         "std:body:body\n");
        // The directory index is not made here; a build has to create it.
        prefix = dir.path() + "/index/p";
    }
    // The documents, their list NAME.list and the fields file NAME.fields.
    void write_collection(const std::string &name, const std::vector<std::pair<std::string, std::string>> &docs,
                          const std::string &fields) const
    {
        // The list gets one full path per line in the order of docs. That order matters to the
        // tests that compare listed URLs and words, and the full path is the URL by which a
        // document is found again.
        std::string list;
        for (const auto &[file, text] : docs) {
            write_file(dir.path() + "/" + file, text);
            list += dir.path() + "/" + file + "\n";
        }
        write_file(dir.path() + "/" + name + ".list", list);
        write_file(dir.path() + "/" + name + ".fields", fields);
    }
    static void write_file(const std::string &path, const std::string &text)
    {
        FILE *file = fopen(path.c_str(), "w");
        // An ASSERT in this helper leaves the helper alone; the test that called it goes on and
        // then fails on the missing file.
        ASSERT_NE(file, nullptr);
        // The length is passed along, so a NUL inside the text is written like any other byte.
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    // The command line of an ordinary build. Several tests replace element 4, the path of the
    // list, so the first five words have to keep their places: -build, -prefix, the prefix, -list,
    // the list. Extra words are added at the end.
    std::vector<std::string> build_words(const std::vector<std::string> &extra = {}) const
    {
        std::vector<std::string> words = {"-build", "-prefix", prefix, "-list", dir.path() + "/docs.list", "-ext",
                                          "txt", "txt", "-tkzo", tokenizers + ".tkzo", "-fields",
                                          dir.path() + "/docs.fields", "-sent_tkzo", tokenizers + ".stkzo"};
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    }
    // Looks at the current value of prefix and is also true for a directory, since access with
    // F_OK just asks whether the name is there.
    bool exists(const std::string &extension) const { return access((prefix + extension).c_str(), F_OK) == 0; }
    qv_test::ScratchDir dir;
    std::string tokenizers, prefix;
};

TEST_F(RuxMoxBuild, AFileListBuildIsQueriedByTheQueryMode)
{
    ProgramRun build = run_rux_mox(build_words());
    ASSERT_EQ(build.status, 0) << build.err;
    for (const char *extension : {".idx", ".toc", ".alph"})
        EXPECT_TRUE(exists(extension)) << extension;
    // The builder state is saved by a -chunk_only build; this one writes the finished index and
    // leaves no state behind.
    EXPECT_FALSE(exists(".bdr"));
    EXPECT_FALSE(exists(".del.txt"));
    EXPECT_FALSE(exists(".0.cnk"));   // merged into P.toc

    // One run answers the three searches. Lighthouse is in a.txt and c.txt, roses in b.txt, and
    // nowhere in none of them, hence the counts 2, 1 and 0.
    ProgramRun query = run_rux_mox({"-query", "-prefix", prefix}, fsearch("lighthouse") + "\n" + fsearch("roses") +
                                                                   "\n" + fsearch("nowhere") + "\n");
    EXPECT_EQ(query.status, 0) << query.err;
    std::vector<std::string> counts;
    // Collects the NB_DOC lines in the order of the requests. The at++ moves past the match just
    // taken, without which find would return the same place again.
    for (size_t at = 0; (at = query.out.find("NB_DOC=", at)) != std::string::npos; at++)
        counts.push_back(query.out.substr(at, query.out.find('\n', at) - at));
    EXPECT_EQ(counts, (std::vector<std::string>{"NB_DOC=2", "NB_DOC=1", "NB_DOC=0"})) << query.out;
    EXPECT_NE(query.out.find(dir.path() + "/a.txt"), std::string::npos) << query.out;
    EXPECT_NE(query.out.find(dir.path() + "/c.txt"), std::string::npos) << query.out;
}

// The maintenance and tool run modes over an index the program built: a sorted index
// checks silently, URLs and words list in order, images of a sorted copy land under the
// new prefix alone, a deletion makes a smaller index; a refused run says "Error:  " and
// ends with status 1 having written nothing.
TEST_F(RuxMoxBuild, MaintenanceModesRunOnABuiltIndex)
{
    ProgramRun build = run_rux_mox(build_words());
    ASSERT_EQ(build.status, 0) << build.err;

    ProgramRun sorted = run_rux_mox({"-check_sorted", "-prefix", prefix});
    EXPECT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(sorted.out, "");

    ProgramRun urls = run_rux_mox({"-list_urls", "-prefix", prefix});
    EXPECT_EQ(urls.status, 0) << urls.err;
    EXPECT_EQ(urls.out, dir.path() + "/a.txt\n" + dir.path() + "/b.txt\n" + dir.path() + "/c.txt\n");

    // Twenty-three words are expected, none of them twice. The first file brings ten, the second
    // adds eight (a, garden, of, beans, and, roses, watered, it) and the third five. "The" and
    // "the" count as one word because the tokenizer lowers capitals.
    ProgramRun words = run_rux_mox({"-list_words_in_alph", "-alph", prefix + ".alph"});
    EXPECT_EQ(words.status, 0) << words.err;
    // Each word under the id it got when the build first met it, in the files' order.
    EXPECT_EQ(words.out, "the\nlighthouse\nkeeper\nlit\nlantern\nfog\ncame\nin\nat\nnight\na\ngarden\nof\nbeans\nand\n"
                         "roses\nwatered\nit\nships\npassed\ndawn\ngulls\nfollowed\n");

    const std::string copy = dir.path() + "/index/sorted";
    ProgramRun images = run_rux_mox({"-create_mmap", "-prefix", prefix, "-sort", "-new_prefix", copy});
    EXPECT_EQ(images.status, 0) << images.err;
    for (const char *extension : {".sidx", ".tkzo", ".salph"}) {
        EXPECT_EQ(access((copy + extension).c_str(), F_OK), 0) << extension;
        // This call looks under the source prefix, where the images must not appear: the mode
        // writes to -new_prefix and leaves the index it read alone.
        EXPECT_FALSE(exists(extension)) << extension;
    }
    // The copy is also queried through its images, so the test covers their content and not just
    // the presence of the files.
    ProgramRun mapped = run_rux_mox({"-query", "-prefix", copy, "-mmap", "2", "-salph", copy + ".salph"},
                                    fsearch("lighthouse") + "\n");
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    EXPECT_NE(mapped.out.find("NB_DOC=2"), std::string::npos) << mapped.out;

    // The list names the document by the path it was indexed under, which is its URL.
    write_file(dir.path() + "/gone.list", dir.path() + "/a.txt\n");
    const std::string smaller = dir.path() + "/index/smaller";
    ProgramRun deleted =
        run_rux_mox({"-delete_doc", "-prefix", prefix, "-list", dir.path() + "/gone.list", "-new_prefix", smaller});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    // Lists the new index. The two documents that stay keep their order.
    ProgramRun left = run_rux_mox({"-list_urls", "-prefix", smaller});
    EXPECT_EQ(left.out, dir.path() + "/b.txt\n" + dir.path() + "/c.txt\n");

    // The rows are a deletion without -new_prefix, a union with an index that is not there, a
    // patch run on an index without a patch and an expander file that does not exist.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"-delete_doc", "-prefix", prefix, "-list", dir.path() + "/gone.list"}, "Error:  "},
        {{"-union", "-prefix", prefix, "-prefix2", dir.path() + "/none", "-new_prefix", dir.path() + "/u"}, "Error:  "},
        {{"-apply_patch", "-prefix", prefix, "-new_prefix", dir.path() + "/u"}, "ERROR: No patch available\n"},
        {{"-match_wildcard_expander", dir.path() + "/none.expo"}, "Error:  "},
    };
    for (const auto &[line, message] : refused) {
        SCOPED_TRACE(line.front());
        ProgramRun run = run_rux_mox(line);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The path u is where the union and the patch run would have written, so no index file may
        // be found under it after any row.
        EXPECT_NE(access((dir.path() + "/u.idx").c_str(), F_OK), 0);
    }
}

// Real text as users have it, built with the standard tokenizers and queried through the
// query mode: line ends of every kind, a NUL, capitals of several scripts, punctuation
// beyond ASCII, and a Boolean field whose value has a capital. The memory images of the
// build answer the same.
TEST_F(RuxMoxBuild, RealTextIsFoundWhateverItsLineEndsScriptOrPunctuation)
{
    // The text with a NUL is given its length, 13 bytes (6 + 1 + 5 + 1), because a plain literal
    // would end at the NUL. Some literals are split after a \x escape, as in "\x89" "COLE": the
    // escape takes as many hexadecimal digits as follow, and C would be read as one of them.
    write_collection("real", {
        {"cr.txt", "vary by\rstate\rfog lamp\r"},
        {"crlf.txt", "first line\r\nsecond line\r\n"},
        {"nul.txt", std::string("before\0after\n", 13)},
        {"latin.txt", "\xC3\x89" "COLE \xC3\x85NGSTR\xC3\x96M\n"},
        {"greek.txt", "\xCE\x91\xCE\x92\xCE\x93 \xCE\xB4\xCE\xAD\xCE\xBB\xCF\x84\xCE\xB1\n"},
        {"cyrillic.txt", "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90\n"},
        {"punct.txt", "word\xE2\x80\x94" "dash \xE2\x80\x9Cquoted\xE2\x80\x9D bad\xEF\xBF\xBD" "char\n"},
        {"topic.xml", "<?xml?><doc><body>harbour lights</body><topic>Harbour</topic></doc>"},
    }, "std:body:body\nbol:topic\n");
    // Each file extension is given with its type, here two pairs. With -mmap 1 the same build also
    // writes the images that are queried at the end of the test.
    ProgramRun build = run_rux_mox({"-build", "-prefix", prefix, "-list", dir.path() + "/real.list", "-ext", "txt",
                                    "txt", "xml", "xml", "-tkzo", tokenizers + ".tkzo", "-fields",
                                    dir.path() + "/real.fields", "-sent_tkzo", tokenizers + ".stkzo", "-mmap", "1"});
    ASSERT_EQ(build.status, 0) << build.err;

    struct Hit {
        std::string request;
        std::vector<std::string> files;   // the documents found, in file name order
    };
    // The rows that expect no document matter as much as the others. "bystate" and "statefog"
    // would be found if a lone carriage return did not part words, and "dash—word" shows that the
    // order of the two words counts. The Boolean field keeps its capital: ^Harbour^ selects the
    // document and ^harbour^ does not, while the body word is found in lower case.
    const Hit hits[] = {
        {fsearch("vary"), {"cr.txt"}},
        {fsearch("by"), {"cr.txt"}},
        {fsearch("state"), {"cr.txt"}},
        {fsearch("bystate"), {}},
        {fsearch("lamp"), {"cr.txt"}},
        {fsearch("statefog"), {}},
        {fsearch("second"), {"crlf.txt"}},
        {fsearch("line"), {"crlf.txt"}},
        {fsearch("before"), {"nul.txt"}},
        {fsearch("after"), {"nul.txt"}},
        {fsearch("\xC3\xA9" "cole"), {"latin.txt"}},
        {fsearch("\xC3\x89" "COLE"), {"latin.txt"}},
        {fsearch("\xC3\xA5ngstr\xC3\xB6m"), {"latin.txt"}},
        {fsearch("\xCE\xB1\xCE\xB2\xCE\xB3"), {"greek.txt"}},
        {fsearch("\xCE\x91\xCE\x92\xCE\x93"), {"greek.txt"}},
        {fsearch("\xCE\x94\xCE\x88\xCE\x9B\xCE\xA4\xCE\x91"), {"greek.txt"}},
        {fsearch("\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"), {"cyrillic.txt"}},
        {fsearch("word"), {"punct.txt"}},
        {fsearch("dash"), {"punct.txt"}},
        {fsearch("word\xE2\x80\x94" "dash"), {"punct.txt"}},
        {fsearch("dash\xE2\x80\x94word"), {}},
        {fsearch("quoted"), {"punct.txt"}},
        {fsearch("\xE2\x80\x9Cquoted\xE2\x80\x9D"), {"punct.txt"}},
        {fsearch("bad"), {"punct.txt"}},
        {fsearch("char"), {"punct.txt"}},
        {fsearch("^\xC3\x89" "COLE \xC3\x85NGSTR\xC3\x96M^"), {"latin.txt"}},
        {"FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNCONSTR={_topic=^Harbour^} BLNDISP=0 "
         "TYPE=\"body\" QUERY=\"harbour\" ENDTYPE ENDRQ",
         {"topic.xml"}},
        {"FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNCONSTR={_topic=^harbour^} BLNDISP=0 "
         "TYPE=\"body\" QUERY=\"harbour\" ENDTYPE ENDRQ",
         {}},
    };
    std::string requests;
    // The requests go in as one input and the replies are matched to them by position.
    for (const Hit &h : hits)
        requests += h.request + "\n";
    ProgramRun query = run_rux_mox({"-query", "-prefix", prefix}, requests);
    ASSERT_EQ(query.status, 0) << query.err;
    // One reply per request, each "NB_DOC=n" and its "url=" lines.
    std::vector<std::vector<std::string>> found;
    // Cuts the output into replies, each reaching from one NB_DOC= to the next. The last one has
    // no successor, so it takes the rest of the output.
    for (size_t at = 0; (at = query.out.find("NB_DOC=", at)) != std::string::npos; at++) {
        const size_t next = query.out.find("NB_DOC=", at + 1);
        const std::string reply = query.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::vector<std::string> files;
        // The marker "\nurl=" is five characters long, hence u + 5. What follows up to the line
        // end is the URL, and the part after its last slash is the file name: "\nurl=/x/cr.txt\n"
        // gives cr.txt.
        for (size_t u = 0; (u = reply.find("\nurl=", u)) != std::string::npos; u++) {
            const std::string url = reply.substr(u + 5, reply.find('\n', u + 5) - u - 5);
            files.push_back(url.substr(url.rfind('/') + 1));
        }
        // The order of the results is not under test, so the names are sorted to match the order
        // used in the table.
        std::sort(files.begin(), files.end());
        found.push_back(files);
    }
    // This has to be an ASSERT: with a reply missing, the loop below would read past the end of
    // found and compare replies with the wrong requests.
    ASSERT_EQ(found.size(), std::size(hits)) << query.out;
    for (size_t i = 0; i < std::size(hits); i++)
        EXPECT_EQ(found[i], hits[i].files) << hits[i].request;
    ProgramRun mapped = run_rux_mox({"-query", "-prefix", prefix, "-mmap", "2", "-salph", prefix + ".salph"}, requests);
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    // The images must give the same output byte for byte, including the order of the results.
    EXPECT_EQ(mapped.out, query.out);
}

// The two bounded answers the query examples describe: a prefix stands for its first
// -max_wildcard_expansions words (50 unless set), and FSEARCH counts are exact while the
// matches fit the accumulator, which -acc_size 0 sizes to the whole index.
TEST_F(RuxMoxBuild, PrefixesAndCountsAreBoundedByTheirSettings)
{
    std::vector<std::pair<std::string, std::string>> docs;
    // Makes d00.txt to d59.txt. Each holds the word common and one word of its own, word00 to
    // word59, so the number of words a prefix stands for equals the number of documents it finds.
    for (int i = 0; i < 60; i++) {
        char name[16], text[32];
        snprintf(name, sizeof name, "d%02d.txt", i);
        snprintf(text, sizeof text, "common word%02d\n", i);
        docs.emplace_back(name, text);
    }
    write_collection("many", docs, "std:body:body\n");
    ProgramRun build = run_rux_mox({"-build", "-prefix", prefix, "-list", dir.path() + "/many.list", "-ext", "txt",
                                    "txt", "-tkzo", tokenizers + ".tkzo", "-fields", dir.path() + "/many.fields",
                                    "-sent_tkzo", tokenizers + ".stkzo"});
    ASSERT_EQ(build.status, 0) << build.err;
    // NB_DOC and the count of documents listed, for one request.
    const auto count = [&](const std::vector<std::string> &extra, const std::string &request) {
        // Returns the count the reply states and the number of documents it lists, because the two
        // can differ. The 7 skips "NB_DOC=", atol stops at the line end, and -1 stands for a reply
        // without a count.
        std::vector<std::string> words = {"-query", "-prefix", prefix};
        words.insert(words.end(), extra.begin(), extra.end());
        ProgramRun run = run_rux_mox(words, request + "\n");
        EXPECT_EQ(run.status, 0) << run.err;
        size_t urls = 0;
        for (size_t u = 0; (u = run.out.find("\nurl=", u)) != std::string::npos; u++)
            urls++;
        const size_t at = run.out.find("NB_DOC=");
        return std::pair<long, size_t>(at == std::string::npos ? -1 : atol(run.out.c_str() + at + 7), urls);
    };
    const std::string prefixed =
        "BSEARCH FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 QUERY={_body:\"word*\"} ENDRQ";
    using Count = std::pair<long, size_t>;
    // The prefix word* fits 60 words. With the default of 50 it finds 50 documents, with a limit
    // of 7 it finds 7, and a limit above the number of words changes nothing. TO=99 leaves room to
    // list them all.
    EXPECT_EQ(count({}, prefixed), Count(50, 50));
    EXPECT_EQ(count({"-max_wildcard_expansions", "7"}, prefixed), Count(7, 7));
    EXPECT_EQ(count({"-max_wildcard_expansions", "100000"}, prefixed), Count(60, 60));
    // The word common is in all 60 documents, so a smaller number can come from the accumulator
    // setting alone.
    const std::string common = "FSEARCH FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" "
                               "QUERY=\"common\" ENDTYPE ENDRQ";
    EXPECT_EQ(count({}, common), Count(60, 60));
    EXPECT_EQ(count({"-acc_size", "0"}, common), Count(60, 60));
    // Ten places in the accumulator list ten documents; the count of a single word stays whole.
    EXPECT_EQ(count({"-acc_size", "10"}, common), Count(60, 10));
}

// The tokenizer maker without its Unicode database, or with nowhere to write, says so and
// fails; its usage is status 2.
TEST_F(RuxMoxBuild, TheTokenizerMakerReportsWhatItCannotDo)
{
    const std::string tool = QV_MAKE_TOKENIZERS_PROGRAM;
    // The database path lies in a directory that does not exist. The tool tests the file before it
    // makes a tokenizer, so no output file may be there afterwards.
    Child missing({dir.path() + "/none", dir.path() + "/no/UnicodeData.txt"}, tool);
    ProgramRun run = missing.wait();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error:  Cannot read the Unicode database " + dir.path() +
                           "/no/UnicodeData.txt (the Debian package unicode-data installs it).\n");
    EXPECT_NE(access((dir.path() + "/none.tkzo").c_str(), F_OK), 0);
    // Without a second argument the tool reads its default database, so this part needs the
    // unicode-data package installed. The error names words.tkzo because that is the first of the
    // two files to be written.
    Child nowhere({dir.path() + "/no/such/dir/words"}, tool);
    run = nowhere.wait();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error:  Cannot write " + dir.path() + "/no/such/dir/words.tkzo.\n");
    // With no arguments at all the tool prints its usage and returns 2, which sets a wrong call
    // apart from a failed run.
    EXPECT_EQ(run_program(tool, {}), 2);
}

TEST_F(RuxMoxBuild, ChunkOnlyKeepsTheBuilderStateAndWritesNoIndexRecord)
{
    // The opposite of an ordinary build: the state and its first chunk stay on disk for a later
    // run to continue from, and the record that makes a finished index is missing.
    ProgramRun build = run_rux_mox(build_words({"-chunk_only"}));
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_TRUE(exists(".bdr"));
    EXPECT_TRUE(exists(".0.cnk"));
    EXPECT_FALSE(exists(".idx"));
}

TEST_F(RuxMoxBuild, MemoryMappedBuildWritesTheImagesItIsLoadedFrom)
{
    ProgramRun build = run_rux_mox(build_words({"-mmap", "1"}));
    ASSERT_EQ(build.status, 0) << build.err;
    for (const char *extension : {".idx", ".sidx", ".tkzo", ".salph"})
        EXPECT_TRUE(exists(extension)) << extension;
    // Each image reads back: the index record, its tokenizer and its word table.
    rux *image = get_mmap_rux((prefix + ".sidx").c_str());
    // The images are opened here with the mapping functions, independently of the program, and
    // given back with the matching free functions. Three documents went into the build, so the
    // record must count three.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(get_nb_vdocs_rux(image), 3u);
    free_mmap_rux(image);
    tokenizer_o *tokenizer = universal_load_tokenizer_o((prefix + ".tkzo").c_str());
    EXPECT_NE(tokenizer, nullptr);
    rm_tokenizer_o(tokenizer, 0);
    rux_alph *words = get_mmap_rux_alph((prefix + ".salph").c_str());
    EXPECT_NE(words, nullptr);
    free_mmap_rux_alph(words);
}

// The images of a -mmap 1 build answer at level 2 exactly as the ordinary load answers.
TEST_F(RuxMoxBuild, TheMemoryImagesAnswerAsTheOrdinaryLoad)
{
    ASSERT_EQ(run_rux_mox(build_words({"-mmap", "1"})).status, 0);
    // The requests are of several kinds (a ping, searches with one and two words, a Boolean search
    // and a list of terms), so that more than one way into the index is compared. One word is in
    // no document.
    const std::string requests =
        "PING ENDRQ\n" + fsearch("lighthouse") + "\n" + fsearch("keeper") + "\n" + fsearch("nowhere") + "\n" +
        "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=0 TYPE=\"body\" QUERY=\"keeper lighthouse\" "
        "ENDTYPE ENDRQ\n"
        "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 QUERY={(AND,_body:\"keeper\","
        "_body:\"lighthouse\")} ENDRQ\n"
        "ISEARCH TERMS=\"keeper,roses,nowhere\" ENDRQ\n";
    ProgramRun ordinary = run_rux_mox({"-query", "-prefix", prefix}, requests);
    ASSERT_EQ(ordinary.status, 0) << ordinary.err;
    // Makes sure that the reference run found something; two runs that both find nothing would
    // also be equal.
    EXPECT_NE(ordinary.out.find("NB_DOC=2"), std::string::npos) << ordinary.out;
    for (const std::vector<std::string> &extra :
         {std::vector<std::string>{"-mmap", "1"}, std::vector<std::string>{"-mmap", "2", "-salph", prefix + ".salph"},
          std::vector<std::string>{"-mmap", "2", "-salph", prefix + ".salph", "-load_ccd", "0"}}) {
        // Shows the last word for the longer lines and the level for the short one, which is
        // enough to tell the three runs apart.
        SCOPED_TRACE(extra.size() > 2 ? extra.back() : extra[1]);
        std::vector<std::string> words = {"-query", "-prefix", prefix};
        words.insert(words.end(), extra.begin(), extra.end());
        ProgramRun mapped = run_rux_mox(words, requests);
        EXPECT_EQ(mapped.status, 0) << mapped.err;
        EXPECT_EQ(mapped.out, ordinary.out);
    }

    // Level 2 takes its word table from -salph alone: without it, or with a file that is not
    // there, the mode stops before answering.
    struct Refused {
        std::vector<std::string> words;
        std::string err;
    };
    const Refused refused[] = {
        {{"-query", "-prefix", prefix, "-mmap", "2"}, "A serialized alphabet file (.salph) must be specified"},
        {{"-query", "-prefix", prefix, "-mmap", "2", "-salph", prefix + ".none"},
         prefix + ".none: cannot open file"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.err);
        ProgramRun run = run_rux_mox(r.words, "PING ENDRQ\n");
        // A PING is waiting on standard input, and the empty output shows that it was not
        // answered.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
    }
}

// GETDOC stays off until -get_doc_root names the directory the index's documents are read
// from; then it serves the index's own documents, and answers anything else as a document
// that cannot be opened.
TEST_F(RuxMoxBuild, GetDocServesTheIndexDocumentsUnderTheDocumentRoot)
{
    ASSERT_EQ(run_rux_mox(build_words()).status, 0);
    const std::string a = dir.path() + "/a.txt";
    // The link leads to a document of the index and lies under the document root, but its own name
    // is not one of the index's URLs.
    ASSERT_EQ(symlink(a.c_str(), (dir.path() + "/link.txt").c_str()), 0);
    // A served document is its text followed by the marker _END_DOC. A refusal is the marker
    // alone, so the client is not told the reason.
    const std::string served = "The lighthouse keeper lit the lantern.\n\nFog came in at night!\n_END_DOC";
    struct Case {
        std::vector<std::string> extra;
        std::string request;
        std::string want;
    };
    // A root with a trailing slash is the same root. Refused are a document outside the root, a
    // file under the root that is not in the index, a link, and a name without its directory,
    // since the index knows a.txt by its full path.
    const Case cases[] = {
        {{}, "GETDOC " + a, "_END_DOC"},   // off by default
        {{"-get_doc_root", dir.path()}, "GETDOC " + a, served},
        {{"-get_doc_root", dir.path() + "/"}, "GETDOC " + a, served},
        {{"-get_doc_root", dir.path() + "/index"}, "GETDOC " + a, "_END_DOC"},   // not under that root
        {{"-get_doc_root", dir.path()}, "GETDOC " + dir.path() + "/docs.list", "_END_DOC"},   // not the index's
        {{"-get_doc_root", dir.path()}, "GETDOC " + dir.path() + "/link.txt", "_END_DOC"},
        {{"-get_doc_root", dir.path()}, "GETDOC a.txt", "_END_DOC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request + (c.extra.empty() ? "" : " under " + c.extra.back()));
        std::vector<std::string> words = {"-query", "-prefix", prefix};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        // The request after it is answered too: a refused document ends nothing.
        ProgramRun run = run_rux_mox(words, c.request + "\nPING ENDRQ\n");
        EXPECT_EQ(run.status, 0) << run.err;
        // The document reply is closed by one line end, and the PING after it gets its usual
        // answer.
        EXPECT_EQ(run.out, c.want + "\nping_version=1\nOK\n\n");
    }

    // Over a port, as a client sees it.
    const int port = free_loopback_port();
    Child server({"-query", "-prefix", prefix, "-get_doc_root", dir.path(), "-port", std::to_string(port), "-thread",
                  "1", "-timeout", "5000000"});
    // The reply over a port is the document and the marker without the line end that standard
    // output adds.
    EXPECT_EQ(ask(port, server.pid, "GETDOC " + a), served);
    EXPECT_EQ(ask(port, server.pid, "GETDOC /etc/passwd"), "_END_DOC");

    // A document root that does not exist ends the mode at the start with status 1, and the
    // waiting PING is not answered.
    ProgramRun missing = run_rux_mox({"-query", "-prefix", prefix, "-get_doc_root", dir.path() + "/none"}, "PING ENDRQ\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("can't open the document directory " + dir.path() + "/none"), std::string::npos)
        << missing.err;
    // With -vsvr the option -get_doc_root is refused while the command line is checked, as the
    // exact message shows.
    ProgramRun remote = run_rux_mox({"-query", "-vsvr", "1", "127.0.0.1", "1", "-get_doc_root", dir.path()});
    EXPECT_EQ(remote.status, 1);
    EXPECT_EQ(remote.err, "Error:  If you specify the option \"-vsvr\" for the run mode \"-query\", you must not "
                          "specify the option \"-get_doc_root\".\n");
}

TEST_F(RuxMoxBuild, APrefixTooLongForItsFileNamesIsRefused)
{
    // The prefix has to be changed before build_words is called, since that function copies its
    // current value into the command line.
    prefix = dir.path() + "/" + std::string(1000, 'p');
    ProgramRun build = run_rux_mox(build_words());
    EXPECT_EQ(build.status, 1);
    EXPECT_EQ(build.err.rfind("Error:  The index prefix is too long", 0), 0u) << build.err;
}

// Finishing a restored builder with more documents keeps what it held: the new postings,
// contexts and concordance go after the earlier ones instead of over them.
TEST_F(RuxMoxBuild, ARestoredBuilderFinishedWithMoreDocumentsAnswersForAllOfThem)
{
    // The three documents are split over two runs, a.txt and b.txt first and then c.txt.
    write_file(dir.path() + "/first.list", dir.path() + "/a.txt\n" + dir.path() + "/b.txt\n");
    write_file(dir.path() + "/more.list", dir.path() + "/c.txt\n");
    std::vector<std::string> first = build_words({"-chunk_only"});
    // Element 4 is the path of the list in build_words.
    first[4] = dir.path() + "/first.list";
    ASSERT_EQ(run_rux_mox(first).status, 0);
    // The second run restores the saved state together with its word table. It has no -chunk_only,
    // so it goes on to write the finished index.
    std::vector<std::string> more = build_words({"-builder", prefix + ".bdr", "-alph", prefix + ".alph"});
    more[4] = dir.path() + "/more.list";
    ProgramRun finished = run_rux_mox(more);
    ASSERT_EQ(finished.status, 0) << finished.err;

    ProgramRun query = run_rux_mox({"-query", "-prefix", prefix}, fsearch("lighthouse") + "\n" + fsearch("roses") +
                                                                   "\n" + fsearch("nowhere") + "\n");
    EXPECT_EQ(query.status, 0) << query.err;
    std::vector<std::string> counts;
    for (size_t at = 0; (at = query.out.find("NB_DOC=", at)) != std::string::npos; at++)
        counts.push_back(query.out.substr(at, query.out.find('\n', at) - at));
    // Both halves are needed for these counts: lighthouse is in a.txt of the first run and c.txt
    // of the second, and roses is in b.txt, which the second run did not read.
    EXPECT_EQ(counts, (std::vector<std::string>{"NB_DOC=2", "NB_DOC=1", "NB_DOC=0"})) << query.out;
    EXPECT_NE(query.out.find(dir.path() + "/c.txt"), std::string::npos) << query.out;
}

TEST_F(RuxMoxBuild, AChunkOnlyBuildRestoredAndExtendedIsQueriedAsABuilderOnlyIndex)
{
    write_file(dir.path() + "/first.list", dir.path() + "/a.txt\n");
    write_file(dir.path() + "/more.list", dir.path() + "/b.txt\n" + dir.path() + "/c.txt\n");
    std::vector<std::string> first = build_words({"-chunk_only"});
    first[4] = dir.path() + "/first.list";
    ASSERT_EQ(run_rux_mox(first).status, 0);
    // The state holds no word table: the one saved beside it keeps the term ids.
    std::vector<std::string> more = build_words({"-chunk_only", "-builder", prefix + ".bdr", "-alph", prefix + ".alph"});
    more[4] = dir.path() + "/more.list";
    ProgramRun extended = run_rux_mox(more);
    ASSERT_EQ(extended.status, 0) << extended.err;
    // Both runs used -chunk_only, so there is still no index record and the queries below have to
    // work from the builder state.
    EXPECT_FALSE(exists(".idx"));

    // The state is named with -builder_prefix, and the tokenizer and the fields are given on the
    // command line; the run at the end of this test shows what happens without them.
    ProgramRun query = run_rux_mox({"-query", "-builder_prefix", prefix, "-tkzo", tokenizers + ".tkzo", "-fields",
                                    dir.path() + "/docs.fields"},
                                   fsearch("lighthouse") + "\n" + fsearch("roses") + "\n");
    EXPECT_EQ(query.status, 0) << query.err;
    std::vector<std::string> urls;
    // Gathers the URLs of both replies into one list; the 4 is the length of "url=".
    for (size_t at = 0; (at = query.out.find("url=", at)) != std::string::npos; at++)
        urls.push_back(query.out.substr(at + 4, query.out.find('\n', at) - at - 4));
    // The first two URLs belong to the search for lighthouse and may come in either order. The
    // last one, for roses, is left out of the sort so that it stays in its place: a.txt, c.txt,
    // then b.txt.
    std::sort(urls.begin(), urls.end() - 1);
    EXPECT_EQ(urls, (std::vector<std::string>{dir.path() + "/a.txt", dir.path() + "/c.txt", dir.path() + "/b.txt"}))
        << query.out;

    ProgramRun unfit = run_rux_mox({"-query", "-builder_prefix", prefix}, fsearch("lighthouse") + "\n");
    EXPECT_EQ(unfit.status, 1);
    EXPECT_EQ(unfit.err, "ERROR: when query a index builder only, you also need to specify -tkzo and -fields "
                         "options\n");
    EXPECT_EQ(unfit.out, "");
}

// A Latin-1 file is indexed to its end: each byte that is not UTF-8 ends the word before
// it, the words around it are found, and the build says once how many documents had such
// bytes.
TEST_F(RuxMoxBuild, BytesThatAreNotUtf8EndWordsAndAreCountedOnce)
{
    write_file(dir.path() + "/latin1.txt", "Un caf\xE9 lighthouse, na\xEFve keeper\xA0gardens.");
    // Replaces the fixture's list. The collection is now the Latin-1 file and a.txt, which is
    // plain ASCII.
    write_file(dir.path() + "/docs.list", dir.path() + "/latin1.txt\n" + dir.path() + "/a.txt\n");
    ProgramRun build = run_rux_mox(build_words());
    ASSERT_EQ(build.status, 0) << build.err;
    // The message counts documents and not bytes: the file has three such bytes and the count is
    // 1.
    const std::string line = "1 documents held bytes that are not UTF-8: each such byte ended a word\n";
    EXPECT_NE(build.out.find(line), std::string::npos) << build.out;
    // The first and the last place of "UTF-8" are the same, so the message came once.
    EXPECT_EQ(build.out.find("UTF-8"), build.out.rfind("UTF-8")) << build.out;
    std::string requests;
    for (const char *word : {"caf", "lighthouse", "na", "ve", "keeper", "gardens"})
        requests += fsearch(word) + "\n";
    ProgramRun query = run_rux_mox({"-query", "-prefix", prefix}, requests);
    EXPECT_EQ(query.status, 0) << query.err;
    std::vector<std::string> counts;
    for (size_t at = 0; (at = query.out.find("NB_DOC=", at)) != std::string::npos; at++)
        counts.push_back(query.out.substr(at, query.out.find('\n', at) - at));
    // The word café is found as caf and naïve as na and ve, because the odd byte ends a word.
    // Lighthouse and keeper are in a.txt as well, hence their count of 2.
    EXPECT_EQ(counts, (std::vector<std::string>{"NB_DOC=1", "NB_DOC=2", "NB_DOC=1", "NB_DOC=1", "NB_DOC=2", "NB_DOC=1"}))
        << query.out;
}

// The build says on standard error which listed files it passed over, one line per cause
// with their names, and ends with one summary line; progress lines come only with a log
// level when standard error is no terminal.
TEST_F(RuxMoxBuild, TheBuildSaysWhatItSkippedAndSumsItselfUp)
{
    write_file(dir.path() + "/empty.txt", "");
    write_file(dir.path() + "/x.pdf", "%PDF");
    // Six files are listed. One has an extension without a type, one was not written and one is
    // empty, which leaves the three text files of the fixture.
    const std::string listed = dir.path() + "/a.txt\n" + dir.path() + "/x.pdf\n" + dir.path() + "/missing.txt\n" +
                               dir.path() + "/b.txt\n" + dir.path() + "/empty.txt\n" + dir.path() + "/c.txt\n";
    write_file(dir.path() + "/docs.list", listed);
    ProgramRun build = run_rux_mox(build_words());
    ASSERT_EQ(build.status, 0) << build.err;
    const std::string lines[] = {
        "Skipped 1 file of the list (extension not registered with -ext): " + dir.path() + "/x.pdf\n",
        "Skipped 1 file of the list (missing or not readable): " + dir.path() + "/missing.txt\n",
        "Skipped 1 file of the list (no text to index): " + dir.path() + "/empty.txt\n",
    };
    for (const std::string &line : lines)
        EXPECT_NE(build.err.find(line), std::string::npos) << line << build.err;
    // The summary is looked for from the end of the output. Its later parts are searched from
    // there and without their figures, which change from run to run.
    const size_t summary = build.err.rfind("Indexed 3 documents (3 field documents), ");
    ASSERT_NE(summary, std::string::npos) << build.err;
    EXPECT_NE(build.err.find(" words in ", summary), std::string::npos) << build.err;
    EXPECT_NE(build.err.find("; index ", summary), std::string::npos) << build.err;
    EXPECT_EQ(build.err.back(), '\n');
    // Standard error is captured here and is no terminal, so the counting lines must stay away.
    // The "Document ID: " lines go to standard output and come regardless.
    EXPECT_EQ(build.err.find("Reading documents"), std::string::npos) << build.err;
    EXPECT_EQ(build.out.rfind("Document ID: ", 0), 0u) << build.out;

    // With a log level set, the same build does write its progress to standard error.
    ProgramRun logged = run_rux_mox(build_words({"-log_level", "1", "-log_prefix", dir.path() + "/build"}));
    ASSERT_EQ(logged.status, 0) << logged.err;
    for (const char *line : {"Reading documents: 0, 0.0 MB, ", "Writing postings: 0 of "})
        EXPECT_NE(logged.err.find(line), std::string::npos) << line << logged.err;
}

// A build that fails leaves no index files behind, not even those of the index it was to
// replace: only the error is left.
TEST_F(RuxMoxBuild, AFailedBuildLeavesNoIndexBehind)
{
    // A good build comes first, so that there are older files which the failing build has to clear
    // away.
    ASSERT_EQ(run_rux_mox(build_words()).status, 0);
    ASSERT_TRUE(exists(".idx"));
    ASSERT_EQ(std::remove((prefix + ".toc").c_str()), 0);
    ASSERT_EQ(mkdir((prefix + ".toc").c_str(), 0755), 0);   // pass 2 cannot create its posting file
    ProgramRun build = run_rux_mox(build_words());
    EXPECT_EQ(build.status, 1);
    EXPECT_NE(build.err.find("ERROR: " + prefix + ".toc: cannot create posting file"), std::string::npos) << build.err;
    // Since exists() is true for a directory too, .toc has to be gone even though the test turned
    // it into one.
    for (const char *extension : {".idx", ".toc", ".alph", ".0.cnk"})
        EXPECT_FALSE(exists(extension)) << extension;
    // The summary line belongs to a finished build and must not follow an error.
    EXPECT_EQ(build.err.find("Indexed "), std::string::npos) << build.err;
}

// Integer fields are searchable by name on every built index: one built in one go, one
// finished from its builder state with more documents and one finished with none.
TEST_F(RuxMoxBuild, IntegerConstraintsSelectOnEveryBuiltIndex)
{
    std::string all;
    // The sizes are 1000, 2541 and 4000, and each document holds the word lighthouse, so the
    // integer constraint alone decides what is found.
    for (const auto &[name, size] : {std::pair{"s1.xml", 1000}, {"s2.xml", 2541}, {"s3.xml", 4000}}) {
        write_file(dir.path() + "/" + name, "<doc><body>lighthouse number " + std::to_string(size) +
                                                "</body><size>" + std::to_string(size) + "</size></doc>");
        all += dir.path() + "/" + name + "\n";
    }
    write_file(dir.path() + "/all.list", all);
    // The search for a newline starts before the closing one and so finds the end of the second
    // line. first.list gets s1.xml and s2.xml, and last.list gets s3.xml.
    write_file(dir.path() + "/first.list", all.substr(0, all.rfind('\n', all.size() - 2) + 1));
    write_file(dir.path() + "/last.list", all.substr(all.rfind('\n', all.size() - 2) + 1));
    write_file(dir.path() + "/sized.fields", "std:body:body\nint:size\n");
    // Makes one build command line. With an empty list name it leaves out -list and -ext, which is
    // how a saved state is finished without reading more documents.
    const auto words = [&](const std::string &to, const std::string &list, std::vector<std::string> extra) {
        std::vector<std::string> w = {"-build", "-prefix", to, "-tkzo", tokenizers + ".tkzo", "-fields",
                                      dir.path() + "/sized.fields", "-sent_tkzo", tokenizers + ".stkzo"};
        if (!list.empty())   // finishing alone reads no documents
            w.insert(w.end(), {"-list", dir.path() + "/" + list, "-ext", "xml", "xml"});
        w.insert(w.end(), extra.begin(), extra.end());
        return w;
    };
    const auto restored = [](const std::string &to) {
        return std::vector<std::string>{"-builder", to + ".bdr", "-alph", to + ".alph"};
    };
    const std::string one = prefix + "1", more = prefix + "2", alone = prefix + "3";
    // The runs of one entry depend on each other and have to stay in order: the second restores
    // the state and the word table that the first one saved under the same prefix.
    const struct {
        std::string prefix;
        std::vector<std::vector<std::string>> runs;
    } builds[] = {
        {one, {words(one, "all.list", {})}},
        {more, {words(more, "first.list", {"-chunk_only"}), words(more, "last.list", restored(more))}},
        {alone, {words(alone, "all.list", {"-chunk_only"}), words(alone, "", restored(alone))}},
    };
    for (const auto &b : builds) {
        SCOPED_TRACE(b.prefix);
        for (const std::vector<std::string> &run : b.runs) {
            ProgramRun built = run_rux_mox(run);
            ASSERT_EQ(built.status, 0) << built.err;
        }
        std::string requests;
        // The constraints leave 3, 2, 2 and 0 documents: all of them, those from 1500 up (2541 and
        // 4000), those other than 2541 (1000 and 4000), and those from 5000 up.
        for (const char *constraint : {"{_size:[0:]}", "{_size:[1500:]}", "{(NOT, _size:2541)}", "{_size:[5000:]}"})
            requests += "FSEARCH INTCONSTR=" + std::string(constraint) +
                        " FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" "
                        "QUERY=\"lighthouse\" ENDTYPE ENDRQ\n";
        ProgramRun query = run_rux_mox({"-query", "-prefix", b.prefix}, requests);
        EXPECT_EQ(query.status, 0) << query.err;
        std::vector<std::string> counts;
        for (size_t at = 0; (at = query.out.find("NB_DOC=", at)) != std::string::npos; at++)
            counts.push_back(query.out.substr(at, query.out.find('\n', at) - at));
        EXPECT_EQ(counts, (std::vector<std::string>{"NB_DOC=3", "NB_DOC=2", "NB_DOC=2", "NB_DOC=0"})) << query.out;
    }
}

// The sample collection built with its own fields file, as the README builds it. RELDOC
// finds the document that holds a word and relates it to the others of its topic: the topic
// must have the standard terms that the second query's `_topic="..."` looks up.
TEST(RuxMoxSample, RelatedDocumentsShareTheTopicOfTheSource)
{
    qv_test::ScratchDir dir;
    const std::string tokenizers = dir.path() + "/sample";
    ASSERT_EQ(run_program(QV_MAKE_TOKENIZERS_PROGRAM, {tokenizers}), 0);
    // The list names the documents from the source tree's root.
    std::ifstream relative(qv_test::source_path("samples/sample.list"));
    std::string list, line;
    uint32_t harbour = 0;
    // Turns the names into full paths so that the build works from any directory, and counts the
    // documents about harbours by their file names. That count is what the topic search must give
    // later.
    while (std::getline(relative, line))
        if (!line.empty()) {
            list += qv_test::source_path(line) + "\n";
            harbour += line.ends_with("-harbour.xml") ? 1 : 0;
        }
    // Stops the test when the list could not be read or names no harbour document, since the
    // comparisons below would then say nothing.
    ASSERT_GT(harbour, 0u);
    dir.write("sample.list", list);
    const std::string prefix = dir.path() + "/sample";
    ProgramRun build = run_rux_mox({"-build", "-prefix", prefix, "-list", dir.at("sample.list"), "-ext", "xml",
                                    "xml", "-tkzo", tokenizers + ".tkzo", "-fields",
                                    qv_test::source_path("samples/sample.fields"), "-sent_tkzo",
                                    tokenizers + ".stkzo"});
    ASSERT_EQ(build.status, 0) << build.err;

    const std::string range = "FROM=0 TO=299 FROMDATE=0 TODATE=99999999";
    // The first request asks for documents related to the one found by lighthouse through a shared
    // topic. The second counts the documents of the topic harbour, and the third those of them
    // without the word lighthouse, which is what the first should come to.
    const std::string requests =
        "RELDOC INDEX_PREFIX=\"sample\" " + range +
        " BOOL_FIELD=\"topic/1/OR/topic\" QUERY_FIELD=\"body\" QUERY=\"lighthouse\" ENDRQ\n"
        "BSEARCH " + range + " SORT=0 BLNDISP=0 QUERY={_topic=\"harbour\"} ENDRQ\n"
        "BSEARCH " + range + " SORT=0 BLNDISP=0 QUERY={(AND,_topic=\"harbour\",(NOT,_body:\"lighthouse\"))} ENDRQ\n";
    ProgramRun query = run_rux_mox({"-query", "-prefix", prefix}, requests);
    ASSERT_EQ(query.status, 0) << query.err;
    // Each reply's count, and the documents the first one names.
    std::vector<std::string> counts;
    std::vector<std::string> related;
    std::istringstream replies(query.out);
    // While counts holds one entry the lines belong to the first reply, so just its URLs are kept
    // as related documents.
    while (std::getline(replies, line)) {
        if (line.starts_with("NB_DOC="))
            counts.push_back(line.substr(7));
        else if (line.starts_with("url=") && counts.size() == 1)
            related.push_back(line.substr(4));
    }
    ASSERT_EQ(counts.size(), 3u) << query.out;
    // The topic is found under the lower-case word harbour as often as the file names say.
    EXPECT_EQ(counts[1], std::to_string(harbour)) << "the topic's standard terms";
    EXPECT_NE(counts[0], "0") << query.out;
    EXPECT_EQ(counts[0], counts[2]) << query.out;
    // The range asked for is wide enough that each counted document is also listed.
    EXPECT_EQ(related.size(), static_cast<size_t>(std::stoul(counts[0])));
    for (const std::string &url : related)
        EXPECT_TRUE(url.ends_with("-harbour.xml")) << url;
}

// ------------------------------------------------------------------ authorising results

// The authorised collection built by _rux_mox, its kernel found in the build tree.
class RuxMoxAuthorised : public rux_test::AuthorisedIndex {
  protected:
    void SetUp() override { build_with(QV_RUX_MOX_PROGRAM); }
    // Sets the variable through which the program finds the kernel; the child process inherits it.
    qv_test::EnvGuard kernel_place{"VXMK", QV_VXMK_DIR};
};

// The program boots the kernel, and the kernel's HTTP extension carries the exchange: the
// allowed document and the public one are shown, the refused one is not.
TEST_F(RuxMoxAuthorised, TheQueryModeShowsOnlyWhatTheServerAllows)
{
    // The server runs beside the test and takes part in one exchange. The option names it with the
    // number 1 followed by its address.
    TokenServer auth("tok-a");
    ProgramRun run = run_rux_mox({"-query", "-prefix", prefix, "-authenticator", "1 " + auth.url()},
                                 fsearch_as("bob", "lighthouse") + "\n");
    // The exchange has to be finished before the recorded head and body are read below.
    auth.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(shown(run), "ac") << run.out;
    EXPECT_EQ(run.out.rfind("NB_DOC=1\n", 0), 0u) << run.out;   // the documents the server allowed
    // The stored index keeps no types (b's is 2): both restricted documents went to the one server.
    EXPECT_EQ(auth.body.substr(0, 11), big_endian(0) + big_endian(3) + "bob");
    // The message starts with two four-byte numbers, 0 and the length of the name, and then the
    // three bytes of "bob". That makes 4 + 4 + 3 = 11, so the number of tokens stands at offset
    // 11; it is 2 for the two restricted documents.
    EXPECT_EQ(read_big_endian(auth.body, 11), 2u);
    EXPECT_NE(auth.head.find("Content-Type: application/octet-stream"), std::string::npos) << auth.head;
}

// A builder-only index keeps each document's authorisation type: each server is asked
// about its own documents only.
TEST_F(RuxMoxAuthorised, ABuilderOnlyIndexAsksEachDocumentsOwnServer)
{
    const std::string live = dir.path() + "/index/live";
    std::vector<std::string> words = xml_build_words(live);
    // With -chunk_only the index stays a builder state, which is queried below with
    // -builder_prefix, a tokenizer and a fields file.
    words.push_back("-chunk_only");
    ProgramRun build = run_rux_mox(words);
    ASSERT_EQ(build.status, 0) << build.err;
    TokenServer first("tok-a"), second("tok-b");
    ProgramRun run = run_rux_mox({"-query", "-builder_prefix", live, "-tkzo", tokenizers + ".tkzo", "-fields",
                                  dir.path() + "/xml.fields", "-authenticator", "1 " + first.url() + " 2 " +
                                  second.url()},
                                 fsearch_as("bob", "lighthouse") + "\n");
    first.join();
    second.join();
    EXPECT_EQ(run.status, 0) << run.err;
    // The three documents are shown: each server allows the one document it was asked about, and
    // the third needs no permission.
    EXPECT_EQ(shown(run), "abc") << run.out;
    // The expected message in full up to the token: 0, the length 3 and "bob", then one token of
    // length 5. Comparing the whole body shows that neither server saw the other's token.
    const std::string one_token = big_endian(0) + big_endian(3) + "bob" + big_endian(1) + big_endian(5);
    EXPECT_EQ(first.body, one_token + "tok-a");
    EXPECT_EQ(second.body, one_token + "tok-b");
}

// Never a server without authorisation: a kernel that cannot be booted ends the mode.
TEST_F(RuxMoxAuthorised, AKernelThatCannotBeBootedEndsTheQueryMode)
{
    qv_test::ScratchDir nowhere;
    // Points the variable at an empty directory for the length of this test, in place of the value
    // the fixture set.
    qv_test::EnvGuard place("VXMK", nowhere.path().c_str());
    ProgramRun run = run_rux_mox({"-query", "-prefix", prefix, "-authenticator", "1 http://127.0.0.1:1/"},
                                 "PING ENDRQ\n" + fsearch_as("bob", "lighthouse") + "\n");
    EXPECT_EQ(run.status, 1);
    // Even the PING, which needs no permission, is left without an answer: the mode ends before it
    // reads a request.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(" Cannot Locate [vxmk.so] in ["), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ERROR: Unable to load vx\n"), std::string::npos) << run.err;
}

// -mox_params reach the kernel as name=value pairs; the time-out is the server's with -port.
TEST(RuxMoxQueryParams, AuthenticatorParametersReachTheKernel)
{
    qv_test::EnvGuard kernel_place("VXMK", QV_VXMK_DIR);
    struct Case {
        std::vector<std::pair<const char *, const char *>> options;
        std::vector<std::pair<std::u32string, std::u32string>> set;   // value "" : absent
        int32_t timeout;
    };
    // The third column is the time-out expected in the authenticator: 10 without a port, 60 with
    // one, and 5 when -timeout gives 5000000, so the option's unit is a millionth of the
    // authenticator's. In the first row b and c give no pair and must be absent from the kernel.
    const Case cases[] = {
        {{{"-mox_params", "a=1;b=;c"}}, {{U"a", U"1"}, {U"b", U""}, {U"c", U""}}, 10},
        {{{"-mox_params", "=x"}, {"-port", "9"}}, {{U"", U"x"}}, 60},
        {{{"-port", "9"}, {"-timeout", "5000000"}}, {{U"a", U""}}, 5},
    };
    for (const Case &c : cases) {
        // The option map is filled by hand, without a command line, so the option check takes no
        // part in this test.
        at_val *options = init_at_val();
        set_info_at_val(options, "-authenticator", "1 http://127.0.0.1:1/");
        for (const auto &[name, value] : c.options)
            set_info_at_val(options, name, value);
        rux_authenticator *a = nullptr;
        ASSERT_TRUE(make_authenticator_rux(options, &RUX_MOX_EDITION, &a));
        ASSERT_NE(a, nullptr);
        vx_kernel *kernel = get_kernel_rux_authenticator(a);
        ASSERT_NE(kernel, nullptr);
        EXPECT_EQ(a->timeout, c.timeout);
        for (const auto &[name, want] : c.set) {
            // The size is passed in bytes, while the result is used as a number of characters; a
            // negative result means that there is no such parameter.
            VXChar value[16] = {};
            const int64_t n = kernel->get_parameter(kernel, reinterpret_cast<const VXChar *>(name.data()), name.size(),
                                                    value, sizeof value);
            EXPECT_EQ(n < 0 ? std::u32string() : std::u32string(value, value + n), want);
            // The text alone could not tell an absent parameter from one with an empty value, so
            // the sign of the result is checked too.
            EXPECT_EQ(n >= 0, !want.empty());
        }
        free_rux_authenticator(a);
        rm_at_val(options, 0);
    }
    at_val *without = init_at_val();
    set_info_at_val(without, "-mox_params", "a=1");
    // The pointer starts out as a value other than null and is not followed. That way the check
    // below proves that the call itself sets it to null when no -authenticator is given, and that
    // this counts as success.
    rux_authenticator *none = reinterpret_cast<rux_authenticator *>(1);
    EXPECT_TRUE(make_authenticator_rux(without, &RUX_MOX_EDITION, &none));
    EXPECT_EQ(none, nullptr);
    rm_at_val(without, 0);
}
