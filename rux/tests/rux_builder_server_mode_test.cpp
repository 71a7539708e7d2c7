// The -builder_server run mode of the built _rux_mox: its options, a server on a port that
// STOP, SIGTERM or SIGINT end with status 0, a port in use that ends it with status 1 and
// the message, the standalone mode reading a file of commands, and the virtual builder
// server stopped by a signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/build/rux_builder_server_command.h"
#include "qvrux/rux_args.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "tests/rux_program_fixture.h"

namespace {

using rux_test::Child;
using rux_test::free_loopback_port;
using rux_test::exchange_when_listening;
using rux_test::ProgramRun;

// Builds the wire text of one ADD_DOCS command. NB_DOCS is the number of bodies, and DOC_LEN is
// the byte count of a body without the newline that follows it: "The lighthouse keeper." gives
// DOC_LEN=22. The index in the URL keeps the documents of one command apart, so prefix idx/p with
// two bodies gives URLs ending in idx/p/0 and idx/p/1.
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
        // Text after the last newline is a reply word, since replies carry no line end, so it is
        // kept as it stands.
        if (end == std::string::npos) {
            replies += out.substr(at);
            break;
        }
        // a progress line ends with ".\n"; the reply words before it have no line end
        std::string line = out.substr(at, end - at);
        // Both markers are tried on the same line, so the cut falls at whichever comes first.
        // "OKDocument ID: 0 ..." leaves "OK", and a line that starts with a marker leaves nothing.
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

// Gives the tests a scratch directory with the two tokenizer files and a fields file of one field.
// The same directory is the index root, so a command's prefix idx/p means files under
// dir.at("idx/p").
class RuxMoxBuilderServer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const std::string tool = QV_MAKE_TOKENIZERS_PROGRAM;
        tokenizers = dir.at("words");
        Child make({tokenizers}, tool);
        // A fatal failure in SetUp keeps the test body from running, so no server is started
        // without its tokenizers.
        ASSERT_EQ(make.wait().status, 0);
        FILE *fields = fopen(dir.at("docs.fields").c_str(), "w");
        ASSERT_NE(fields, nullptr);
        fputs("std:body:body\n", fields);
        fclose(fields);
    }
    // The command line that the tests share. With -tbs_port in extra it starts a TCP server;
    // without a port the program reads its commands from -log_file or standard input.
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
    // Nothing in the fixture makes idx, so finding it shows that the server created the directory
    // under its index root.
    EXPECT_TRUE(qv_test::is_directory(dir.at("idx")));
    // The prefix ../p points above the index root and is answered with a command error. The UNION
    // after it goes to the same process, which shows that the error did not end the server.
    EXPECT_EQ(exchange_when_listening(port, server.pid, "COMMAND=DEL_INDEX\nINDEX_PREFIX=../p\nEND_COMMAND\n"),
              RUX_BS_REPLY_COMMAND_ERROR);
    EXPECT_EQ(exchange_when_listening(port, server.pid, "COMMAND=UNION\nINDEX_PREFIX=idx/p\nEND_COMMAND\n"), RUX_BS_REPLY_OK);
    EXPECT_EQ(exchange_when_listening(port, server.pid, kStop), RUX_BS_REPLY_OK);
    const ProgramRun run = server.wait();
    EXPECT_EQ(run.status, 0) << run.err;
}

// A stop signal ends a serving server in order: a command still arriving is refused, the
// indexes are left whole and unlocked, and the status is 0.
TEST_F(RuxMoxBuilderServer, StopSignalsEndTheServerInOrderWithStatusZero)
{
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        // The signal number goes into the prefix (idx/s15, idx/s2 on Linux), so the second round
        // starts with an index of its own and not with what the first one left.
        const std::string prefix = "idx/s" + std::to_string(signal_number);
        const int port = free_loopback_port();
        Child server(words({"-tbs_port", std::to_string(port)}));
        ASSERT_EQ(exchange_when_listening(port, server.pid, add_docs(prefix, {"The lighthouse keeper."})), RUX_BS_REPLY_OK);
        // This connection gets half a command, cut inside a key and without END_COMMAND, and stays
        // open, so the server is still waiting for the rest when the signal comes.
        const int arriving = skt_open("127.0.0.1", port);
        ASSERT_GE(arriving, 0);
        const std::string part = "COMMAND=UNION\nINDEX_PRE";
        ASSERT_EQ(write_n_skt_size_t(arriving, part.data(), part.size()), static_cast<int64_t>(part.size()));
        // Connections are taken in the order they came: once a later one is answered, the
        // one still arriving is the server's.
        EXPECT_EQ(exchange_when_listening(port, server.pid, "COMMAND=UNION\nINDEX_PREFIX=" + prefix + "\nEND_COMMAND\n"),
                  RUX_BS_REPLY_OK);
        ASSERT_EQ(kill(server.pid, signal_number), 0);
        d_string *reply = init_d_string(16);
        // The reply must be read before the socket is closed: it is the proof that the half
        // command was answered and not just dropped.
        skt_read_fully(reply, arriving, 60000000);
        EXPECT_STREQ(get_buff_d_string(reply), RUX_BS_REPLY_PROTOCOL_ERROR);
        free_d_string(reply);
        skt_close(arriving);
        const ProgramRun run = server.wait();
        EXPECT_EQ(run.status, 0) << run.err;
        // The .sidx file shows that the first command's index survived the stop, and the missing
        // .lockdir that its lock was given back.
        EXPECT_TRUE(qv_test::exists(dir.at(prefix + ".sidx")));
        EXPECT_FALSE(qv_test::exists(dir.at(prefix + ".lockdir")));
    }
}

TEST_F(RuxMoxBuilderServer, AStopSignalEndsTheVirtualBuilderServerWithStatusZero)
{
    const int port = free_loopback_port();
    // This mode gets neither tokenizers nor fields; from the fixture it uses just the scratch
    // directory as index root.
    Child server({"-virtual_builder_server", "-tbs_port", std::to_string(port), "-log_level", "0", "-index_root",
                  dir.path()});
    // an index without segments: nothing to forward, answered at once
    EXPECT_EQ(exchange_when_listening(port, server.pid, "COMMAND=UNION\nINDEX_PREFIX=v\nEND_COMMAND\n"), "OK");
    ASSERT_EQ(kill(server.pid, SIGTERM), 0);
    const ProgramRun run = server.wait();
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(RuxMoxBuilderServer, APortInUseEndsWithStatusOneAndTheMessage)
{
    skt_init();
    // The test takes the port itself: listening on port 0 lets the system choose a free one, and
    // skt_local_port then tells its number.
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    const int port = skt_local_port(taken);
    Child server(words({"-tbs_port", std::to_string(port)}));
    const ProgramRun run = server.wait();
    // The socket is closed after the child has ended. Closed earlier, the port could be free by
    // the time the child tries it.
    skt_close(taken);
    EXPECT_EQ(run.status, 1);
    // The whole of standard error is compared, so a further diagnostic line would fail the test
    // too.
    EXPECT_EQ(run.err, "Error:  The builder server cannot listen on port " + std::to_string(port) + ".\n");
}

TEST_F(RuxMoxBuilderServer, StandaloneReadsTheCommandFile)
{
    const std::string path = dir.at("commands");
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Both commands name idx/p, so the second one adds to the index the first one made. No STOP
    // follows them.
    const std::string commands = add_docs("idx/p", {"The lighthouse keeper."}) + add_docs("idx/p", {"Fog at night."});
    fwrite(commands.data(), 1, commands.size(), file);
    fclose(file);
    Child standalone(words({"-log_file", path}));
    const ProgramRun run = standalone.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    // Two commands give two OK. The file then ends where another command could begin, which is
    // answered with the protocol error while the exit status stays 0. The words run together
    // because replies have no line end.
    EXPECT_EQ(replies_of(run.out), "OKOKERROR in protocol") << run.out;
    EXPECT_TRUE(qv_test::exists(dir.at("idx/p.sidx")));   // under the index root
}

// Without a port and a command file the commands come from standard input.
TEST_F(RuxMoxBuilderServer, StandaloneReadsStandardInputWithoutACommandFile)
{
    // This input ends with STOP, so the replies are one OK for the documents and one for STOP,
    // without the protocol error that a bare end of input brings.
    FILE *input = qv_test::stream_of(add_docs("idx/q", {"Gulls followed the ships."}) + kStop);
    ASSERT_NE(input, nullptr);
    Child standalone(words({}), QV_RUX_MOX_PROGRAM, input);
    const ProgramRun run = standalone.wait();
    // The stream is the child's standard input and is kept open until the child has been waited
    // for.
    fclose(input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(replies_of(run.out), "OKOK") << run.out;
}

// The auxiliary part of an index kept by the server is checked over the main part's word
// table, as query servers load it: its Boolean terms are the main index's words.
TEST_F(RuxMoxBuilderServer, CheckOfTheAuxiliaryPartReadsItOverTheMainWordTable)
{
    FILE *fields = fopen(dir.at("bool.fields").c_str(), "w");
    ASSERT_NE(fields, nullptr);
    // The second field, topic, is of the Boolean kind, which the fixture's own fields file lacks;
    // hence the command line further down is written out instead of taken from words().
    fputs("std:body:body\nbol:topic\n", fields);
    fclose(fields);
    std::string commands;
    for (const char *topic : {"garden", "harbour", "garden"}) {
        const std::string body = std::string("<doc><body>the keeper of the ") + topic + "</body><topic>" + topic +
                                 "</topic></doc>";
        // The length of the text gathered so far is put into the URL. It is 0 for the first
        // document (garden0) and grows with each command, so the two garden documents get
        // different URLs.
        commands += "COMMAND=ADD_DOCS\nINDEX_PREFIX=idx/b\nNB_DOCS=1\nDOC_URL=" + std::string(topic) +
                    std::to_string(commands.size()) + "\nDOC_TYPE=xml\nDOC_LEN=" + std::to_string(body.size()) + "\n" +
                    body + "\nEND_COMMAND\n";
    }
    FILE *input = qv_test::stream_of(commands);
    Child server({"-builder_server", "-tkzo", tokenizers + ".tkzo", "-sent_tkzo", tokenizers + ".stkzo", "-fields",
                  dir.at("bool.fields"), "-ext", "xml", "xml", "-index_root", dir.path()},
                 QV_RUX_MOX_PROGRAM, input);
    const ProgramRun built = server.wait();
    fclose(input);
    ASSERT_EQ(replies_of(built.out), "OKOKOKERROR in protocol") << built.err;
    // Without an auxiliary part on disk the check below would have nothing to read, so its
    // presence is made a condition first.
    ASSERT_TRUE(qv_test::exists(dir.at("idx/b.aux.bdr")));
    // The auxiliary part is named with -builder_prefix and the main part with -prefix. In both
    // runs empty output means that the check had nothing to report.
    const ProgramRun aux = rux_test::run_rux_mox({"-check", "-builder_prefix", dir.at("idx/b.aux")});
    EXPECT_EQ(aux.status, 0) << aux.err;
    EXPECT_EQ(aux.out, "");
    const ProgramRun main = rux_test::run_rux_mox({"-check", "-prefix", dir.at("idx/b")});
    EXPECT_EQ(main.status, 0) << main.err;
    EXPECT_EQ(main.out, "");
}

// Runs the option check inside the test process, without starting the program. The vector gets the
// program name first and a null last, and the null is not counted: the 12 words of the base line
// below make 14 entries and an argc of 13. The pointers borrow from words, which outlives the
// call.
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
    // A complete and valid line, so that a fault can come from the extra words alone. No files are
    // made for t, f and s, yet the accepted rows expect no fault: the words are judged, not what
    // they name.
    const std::vector<std::string> base = {"-builder_server", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s",
                                           "-ext", "txt", "txt", "-tbs_port", "5"};
    struct Case {
        std::vector<std::string> extra;
        std::string fault;
    };
    const std::string value = "Error:  You must specify a value for the option ";
    // An empty fault means the line is accepted. The document length limit stops at the largest
    // signed 32-bit number, so 2147483648 is refused, while the limit on command bytes takes
    // 5000000000. In the last row -tbs_bind is followed by another option, which does not count as
    // its value.
    const Case cases[] = {
        {{"-tbs_bind", "0.0.0.0", "-tbs_allow", "10.0.0.0/8,::1", "-index_root", "/srv/idx"}, ""},
        {{"-tbs_max_doc_len", "1000", "-tbs_max_nb_docs", "10", "-tbs_max_command_bytes", "5000000000"}, ""},
        {{"-tbs_command_deadline", "500"}, ""},
        {{"-tbs_command_deadline", "0"}, value + "\"-tbs_command_deadline\", the number of milliseconds within "
                                                "which a whole builder server command must arrive.\n"},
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
