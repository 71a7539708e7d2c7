// Runs the built _rux, the plain edition: it names itself, prints -h on standard output,
// answers every command line as _rux_mox does, runs the sample collection's build and
// query, and authorises results over our own HTTP client with no kernel image in reach:
// allowed and refused documents, servers that cannot be reached, refuse or stay silent.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "qvrux/rux_usage.h"
#include "qvstd/common_options.h"
#include "qvtest/qv_test_support.h"
#include "tests/rux_program_fixture.h"

namespace {

using rux_test::AuthorisedIndex;
using rux_test::Child;
using rux_test::ProgramRun;
using rux_test::run_with_input;
using rux_test::TokenServer;

ProgramRun run_rux(const std::vector<std::string> &words, const std::string &input = "")
{
    return run_with_input(QV_RUX_PROGRAM, words, input);
}

std::string fsearch(const std::string &query, int last = 4)
{
    return "FSEARCH FROM=0 TO=" + std::to_string(last) + " FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 " +
           "TYPE=\"body\" QUERY=\"" + query + "\" ENDTYPE ENDRQ\n";
}

TEST(RuxPlain, VersionNamesTheEditionAndHelpGoesToStandardOutput)
{
    const std::string common =
        std::string("pp version: v2.06\nPPVERSION ID: 106\nQVLib version: ") + get_qvlib_version_string() + "\n";
    ProgramRun version = run_rux({"-version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, common + "Edition: _rux\n");

    const std::string usage = qv_test::bytes_written_by([](FILE *out) { print_usage(out); });
    ProgramRun help = run_rux({"-h", "-build", "-query"});   // -h wins: nothing runs
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.err, "");
    // Without a run mode the usage stays on standard error, as in _rux_mox.
    ProgramRun no_mode = run_rux({"-callback_coll", "-prefix", "p", "-list", "l", "-ext", "txt", "txt", "-tkzo",
                                  "t", "-fields", "f", "-sent_tkzo", "s"});
    EXPECT_EQ(no_mode.status, 0);
    EXPECT_EQ(no_mode.err, usage);
    EXPECT_EQ(no_mode.out, "");
}

// One main program and one option map: every command line gets the same answer from both
// editions, refusals and unavailable run modes included.
TEST(RuxPlain, EveryCommandLineIsAnsweredAsTheKernelEditionDoes)
{
    qv_test::ScratchDir dir;
    const std::string missing = dir.path() + "/missing";
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"-not_a_mode"},
        {"-query", "-protocol", "RUXP_SIMPLE", "-prefix", missing},
        {"-build", "-query", "-prefix", "p", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s"},
        {"-query", "-prefix", missing},
        {"-query", "-prefix", missing, "-mox_params"},
        {"-check", "-prefix", missing},
        {"-check_sorted", "-prefix", missing},
        {"-union", "-prefix", "a", "-prefix2", "b", "-new_prefix", "c"},
        {"-list_urls", "-prefix", "a"},
        {"-unindex", "-prefix", "a"},
        {"-virtual_builder_server", "-tbs_port", "0", "-tbs_allow", "not-an-address", "-log_level", "0"},
        {"-pph"},
    };
    for (const std::vector<std::string> &words : lines) {
        SCOPED_TRACE(words.empty() ? "(nothing)" : words.front() + " ... " + words.back());
        const ProgramRun plain = run_rux(words);
        const ProgramRun kernel = rux_test::run_rux_mox(words);
        EXPECT_EQ(plain.status, kernel.status);
        EXPECT_EQ(plain.out, kernel.out);
        EXPECT_EQ(plain.err, kernel.err);
    }
}

// The README's main job: the sample collection built and asked by _rux.
TEST(RuxPlain, BuildsAndAnswersOnTheSampleCollection)
{
    qv_test::ScratchDir dir;
    const std::string tokenizers = dir.path() + "/sample";
    ASSERT_EQ(rux_test::run_program(QV_MAKE_TOKENIZERS_PROGRAM, {tokenizers}), 0);
    // The list names the documents from the source tree's root.
    std::ifstream relative(qv_test::source_path("samples/sample.list"));
    std::string list, line;
    while (std::getline(relative, line))
        if (!line.empty())
            list += qv_test::source_path(line) + "\n";
    ASSERT_FALSE(list.empty());
    dir.write("sample.list", list);
    const std::string prefix = dir.path() + "/sample";
    ProgramRun build = run_rux({"-build", "-prefix", prefix, "-list", dir.at("sample.list"), "-ext", "xml", "xml",
                                "-tkzo", tokenizers + ".tkzo", "-fields", qv_test::source_path("samples/sample.fields"),
                                "-sent_tkzo", tokenizers + ".stkzo"});
    ASSERT_EQ(build.status, 0) << build.err;

    const std::string requests = fsearch("lighthouse") +
                                 "FSEARCH INTCONSTR={_year:[2020:]} FROM=0 TO=4 FROMDATE=0 TODATE=99999999 SORT=0 "
                                 "BLNDISP=0 TYPE=\"body\" QUERY=\"lighthouse\" ENDTYPE ENDRQ\n";
    ProgramRun plain = run_rux({"-query", "-prefix", prefix}, requests);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("NB_DOC=", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.rfind("NB_DOC=0\n", 0), 0u) << plain.out;
    // The same index asked by the kernel edition gives the same replies.
    ProgramRun kernel = rux_test::run_rux_mox({"-query", "-prefix", prefix}, requests);
    EXPECT_EQ(kernel.status, 0) << kernel.err;
    EXPECT_EQ(plain.out, kernel.out);
}

// The authorised collection built by _rux; the kernel's places lead nowhere, so nothing
// could be booted even by mistake.
class RuxPlainAuthorised : public AuthorisedIndex {
  protected:
    void SetUp() override { build_with(QV_RUX_PROGRAM); }
    qv_test::ScratchDir nowhere;
    qv_test::EnvGuard no_kernel{"VXMK", nowhere.path().c_str()};
    qv_test::EnvGuard no_path{"VXPATH", nowhere.path().c_str()};
};

// The stored index keeps no types: both restricted documents go to the one server, which
// allows a and refuses b; c has no token and is public. -mox_params mean nothing here.
TEST_F(RuxPlainAuthorised, TheServerDecidesOverOurOwnHttpClient)
{
    TokenServer auth("tok-a");
    ProgramRun run = run_rux({"-query", "-prefix", prefix, "-authenticator", "1 " + auth.url(), "-mox_params",
                              "realm=x"},
                             fsearch_as("bob", "lighthouse") + "\n");
    auth.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(shown(run), "ac") << run.out;
    EXPECT_EQ(run.out.rfind("NB_DOC=1\n", 0), 0u) << run.out;
    EXPECT_EQ(auth.head.rfind("POST / HTTP/1.0\r\n", 0), 0u) << auth.head;
    EXPECT_NE(auth.head.find("Content-Type: application/octet-stream"), std::string::npos) << auth.head;
    // The user, then both tokens in result order.
    const std::string a = rux_test::big_endian(5) + "tok-a", b = rux_test::big_endian(5) + "tok-b";
    const std::string head = rux_test::big_endian(0) + rux_test::big_endian(3) + "bob" + rux_test::big_endian(2);
    EXPECT_TRUE(auth.body == head + a + b || auth.body == head + b + a) << auth.body.size();
}

// A server that cannot be reached, refuses or has no TLS client to speak to hides the
// restricted documents and says why; the public one is still shown.
TEST_F(RuxPlainAuthorised, AServerThatGivesNoVerdictHidesItsDocuments)
{
    const int closed_port = rux_test::free_loopback_port();
    TokenServer busy("tok-a", TokenServer::Reply::unavailable);
    const struct {
        std::string url;
        std::string line;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed_port) + "/",
         "Fail to authenticate, unable to connect authorization server\n"},
        {"https://127.0.0.1:" + std::to_string(closed_port) + "/",
         "Fail to authenticate, unable to connect authorization server\n"},
        {busy.url(), "Fail to authenticate, authorization server return 503\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        ProgramRun run = run_rux({"-query", "-prefix", prefix, "-authenticator", "1 " + c.url},
                                 fsearch_as("bob", "lighthouse") + "\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(shown(run), "c") << run.out;
        EXPECT_EQ(run.out.rfind("NB_DOC=0\n", 0), 0u) << run.out;
    }
    busy.join();
    EXPECT_EQ(busy.body.substr(0, 11), rux_test::big_endian(0) + rux_test::big_endian(3) + "bob");
}

// A server that takes the request and never answers: the query server's -timeout bounds the
// exchange, and the reply comes with the restricted documents hidden.
TEST_F(RuxPlainAuthorised, ASilentServerIsGivenUpAtTheTimeout)
{
    TokenServer silent("tok-a", TokenServer::Reply::silent);
    const int port = rux_test::free_loopback_port();
    Child server({"-query", "-prefix", prefix, "-port", std::to_string(port), "-thread", "1", "-timeout", "1000000",
                  "-authenticator", "1 " + silent.url()},
                 QV_RUX_PROGRAM);
    const std::string reply = rux_test::ask(port, server.pid, fsearch_as("bob", "lighthouse"));
    silent.join();   // the program closed its side
    EXPECT_EQ(shown(reply), "c") << reply;
    EXPECT_EQ(reply.rfind("NB_DOC=0\n", 0), 0u) << reply;
    kill(server.pid, SIGTERM);
    ProgramRun run = server.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Fail to authenticate, unable to connect authorization server\n"), std::string::npos)
        << run.err;
}

}  // namespace
