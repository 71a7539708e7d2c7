// The -builder_server run mode of the built _rux_mox: its options, a server on a port that
// STOP ends with status 0, a port in use that ends it with status 1 and the message, and
// the standalone mode reading a file of commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/rux_builder_server_command.h"
#include "qvskt/skt.h"
#include "qvtest/qv_test_support.h"
#include "rux_args.h"
#include "tests/rux_program_fixture.h"

namespace {

using rux_test::Child;
using rux_test::free_loopback_port;
using rux_test::exchange_when_listening;
using rux_test::ProgramRun;

std::string add_docs(const std::string &prefix, const std::vector<std::string> &bodies)
{
    std::string wire = "COMMAND=ADD_DOCS\nINDEX_PREFIX=" + prefix + "\nNB_DOCS=" + std::to_string(bodies.size()) + "\n";
    for (size_t i = 0; i < bodies.size(); i++)
        wire += "DOC_URL=http://example.org/" + prefix + "/" + std::to_string(i) + "\nDOC_TYPE=txt\nDOC_LEN=" +
                std::to_string(bodies[i].size()) + "\n" + bodies[i] + "\n";
    return wire + "END_COMMAND\n";
}

// Standard output without the build's progress lines ("Document ID: ...", "Processing ..."):
// the reply words alone.
std::string replies_of(const std::string &out)
{
    std::string replies;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        if (end == std::string::npos) {
            replies += out.substr(at);
            break;
        }
        // a progress line ends with ".\n"; the reply words before it have no line end
        std::string line = out.substr(at, end - at);
        for (const char *progress : {"Document ID: ", "Processing "}) {
            const size_t p = line.find(progress);
            if (p != std::string::npos)
                line.erase(p);
        }
        replies += line;
        at = end + 1;
    }
    return replies;
}

class RuxMoxBuilderServer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const std::string tool = QV_MAKE_TOKENIZERS_PROGRAM;
        tokenizers = dir.at("words");
        Child make({tokenizers}, tool);
        ASSERT_EQ(make.wait().status, 0);
        FILE *fields = fopen(dir.at("docs.fields").c_str(), "w");
        ASSERT_NE(fields, nullptr);
        fputs("std:body:body\n", fields);
        fclose(fields);
    }
    std::vector<std::string> words(const std::vector<std::string> &extra) const
    {
        std::vector<std::string> w = {"-builder_server", "-tkzo", tokenizers + ".tkzo", "-sent_tkzo",
                                      tokenizers + ".stkzo", "-fields", dir.at("docs.fields"), "-ext", "txt", "txt",
                                      "-index_root", dir.path()};
        w.insert(w.end(), extra.begin(), extra.end());
        return w;
    }
    qv_test::ScratchDir dir;
    std::string tokenizers;
};

const std::string kStop = "COMMAND=STOP\nEND_COMMAND\n";

// A failing command is answered and the server goes on; STOP ends it with status 0.
TEST_F(RuxMoxBuilderServer, ServesCommandsUntilStopThenEndsWithStatusZero)
{
    const int port = free_loopback_port();
    Child server(words({"-tbs_port", std::to_string(port), "-thread", "2", "-timeout", "5000000"}));
    EXPECT_EQ(exchange_when_listening(port, server.pid, add_docs("idx/p", {"The lighthouse keeper.", "Fog at night."})),
              RUX_BS_REPLY_OK);
    EXPECT_TRUE(qv_test::is_directory(dir.at("idx")));
    EXPECT_EQ(exchange_when_listening(port, server.pid, "COMMAND=DEL_INDEX\nINDEX_PREFIX=../p\nEND_COMMAND\n"),
              RUX_BS_REPLY_COMMAND_ERROR);
    EXPECT_EQ(exchange_when_listening(port, server.pid, "COMMAND=UNION\nINDEX_PREFIX=idx/p\nEND_COMMAND\n"), RUX_BS_REPLY_OK);
    EXPECT_EQ(exchange_when_listening(port, server.pid, kStop), RUX_BS_REPLY_OK);
    const ProgramRun run = server.wait();
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(RuxMoxBuilderServer, APortInUseEndsWithStatusOneAndTheMessage)
{
    skt_init();
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    const int port = skt_local_port(taken);
    Child server(words({"-tbs_port", std::to_string(port)}));
    const ProgramRun run = server.wait();
    skt_close(taken);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error:  The builder server cannot listen on port " + std::to_string(port) + ".\n");
}

TEST_F(RuxMoxBuilderServer, StandaloneReadsTheCommandFile)
{
    const std::string path = dir.at("commands");
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const std::string commands = add_docs("idx/p", {"The lighthouse keeper."}) + add_docs("idx/p", {"Fog at night."});
    fwrite(commands.data(), 1, commands.size(), file);
    fclose(file);
    Child standalone(words({"-log_file", path}));
    const ProgramRun run = standalone.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(replies_of(run.out), "OKOKERROR in protocol") << run.out;
    EXPECT_TRUE(qv_test::exists(dir.at("idx/p.sidx")));   // under the index root
}

// Without a port and a command file the commands come from standard input.
TEST_F(RuxMoxBuilderServer, StandaloneReadsStandardInputWithoutACommandFile)
{
    FILE *input = qv_test::stream_of(add_docs("idx/q", {"Gulls followed the ships."}) + kStop);
    ASSERT_NE(input, nullptr);
    Child standalone(words({}), QV_RUX_MOX_PROGRAM, input);
    const ProgramRun run = standalone.wait();
    fclose(input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(replies_of(run.out), "OKOK") << run.out;
}

std::string fault_of(const std::vector<std::string> &words)
{
    std::vector<const char *> argv{"_rux_mox"};
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return find_fault_rux_args(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(RuxMoxBuilderServerOptions, BindAllowListLimitsAndIndexRootAreChecked)
{
    const std::vector<std::string> base = {"-builder_server", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s",
                                           "-ext", "txt", "txt", "-tbs_port", "5"};
    struct Case {
        std::vector<std::string> extra;
        std::string fault;
    };
    const std::string value = "Error:  You must specify a value for the option ";
    const Case cases[] = {
        {{"-tbs_bind", "0.0.0.0", "-tbs_allow", "10.0.0.0/8,::1", "-index_root", "/srv/idx"}, ""},
        {{"-tbs_max_doc_len", "1000", "-tbs_max_nb_docs", "10", "-tbs_max_command_bytes", "5000000000"}, ""},
        {{"-tbs_max_doc_len", "0"}, value + "\"-tbs_max_doc_len\", the largest document length one builder server "
                                            "command may carry.\n"},
        {{"-tbs_max_doc_len", "2147483648"}, value + "\"-tbs_max_doc_len\", the largest document length one "
                                                     "builder server command may carry.\n"},
        {{"-tbs_max_nb_docs", "x"}, value + "\"-tbs_max_nb_docs\", the largest number of documents one builder "
                                            "server command may carry.\n"},
        {{"-tbs_max_command_bytes", "-1"}, value + "\"-tbs_max_command_bytes\", the largest number of bytes of "
                                                   "URLs, types and documents one builder server command may carry.\n"},
        {{"-tbs_allow"}, value + "\"-tbs_allow\", the comma-separated addresses or CIDR blocks of the peers "
                                 "allowed to send commands to the builder server.\n"},
        {{"-tbs_bind", "-thread", "2"}, value + "\"-tbs_bind\", the address the builder server will listen on.\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> line = base;
        line.insert(line.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(c.extra.front());
        EXPECT_EQ(fault_of(line), c.fault);
    }
}

}  // namespace
