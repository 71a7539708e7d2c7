// The protocol object and its readers: the slots the default protocol fills, files of
// requests with bad lines among good ones, the string and client readers, and the request
// line as it may be logged, and the connection reader with its locks.
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/bool_constraint_expr.h"
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux_alph.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/index/rux_engine.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/serve/rux_query.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/query/simple_query_expr.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/query/vterm.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvltk/ty_stack.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/plmr.h"
#include "qvstd/string_pools.h"
#include "qvtest/qv_test_support.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "zade/at_val.h"
#include "zade/dt_ntree.h"

namespace {

const std::string kFsearch =
    "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";

class Protocol : public default_protocol_fixture::DefaultProtocolTest {
protected:
    void SetUp() override
    {
        query = init_rux_query();
        engine = init_rux_engine();
        ASSERT_NE(query, nullptr);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        rm_rux_engine(engine, 0);
        rm_rux_query(query, 0);
    }

    // What the file reader gives for the text, one request text per query read.
    std::vector<std::string> read_file(const std::string &text)
    {
        FILE *file = tmpfile();
        fwrite(text.data(), 1, text.size(), file);
        rewind(file);
        std::vector<std::string> out;
        while (protocol->get_next_query_file(query, protocol, nullptr, engine, file, nullptr) == 1)
            out.emplace_back(query->search_query->ping != 0 ? "PING" : get_buff_d_string(query->search_query->request));
        fclose(file);
        return out;
    }

    rux_query *query = nullptr;
    rux_engine *engine = nullptr;
};

TEST_F(Protocol, DefaultProtocolFillsItsReadersAndOwnsItsParsers)
{
    EXPECT_NE(protocol->data, nullptr);
    EXPECT_NE(protocol->rm, nullptr);
    EXPECT_NE(protocol->get_next_query_file, nullptr);
    EXPECT_NE(protocol->get_next_query_rux_client_query, nullptr);
    EXPECT_NE(protocol->get_next_query_socket, nullptr);
    EXPECT_NE(protocol->get_next_result_socket, nullptr);
    EXPECT_NE(protocol->write_results, nullptr);
    const rux_query_parsers parsers = get_parsers_rux_protocol_o(protocol);
    EXPECT_NE(parsers.bsearch, nullptr);
    EXPECT_NE(parsers.simple, nullptr);
    EXPECT_NE(parsers.blnconstr, nullptr);
    EXPECT_NE(parsers.intconstr, nullptr);
    EXPECT_NE(parsers.sortexpr, nullptr);

    // Another protocol's object is not taken for this one.
    rux_protocol_o *other = init_rux_protocol_o();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(get_rux_protocol_rux_protocol_o(other), nullptr);
    EXPECT_EQ(get_parsers_rux_protocol_o(other).bsearch, nullptr);
    EXPECT_EQ(get_next_query_string_rux_protocol(query, other, nullptr, engine, "PING ENDRQ", nullptr), 0);
    free_rux_protocol_o(other);
}

TEST_F(Protocol, FileReaderSkipsWhatDoesNotParseOrConvert)
{
    // A bad line, an empty one, a request that parses but does not convert (TO below FROM)
    // and CR LF line ends among good requests.
    const std::string bad_range =
        "FSEARCH FROM=5 TO=2 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";
    EXPECT_EQ(read_file(kFsearch + "\nnot a request\n\n" + bad_range + "\r\nPING ENDRQ\r\n" + kFsearch),
              (std::vector<std::string>{kFsearch, "PING", kFsearch}));
    EXPECT_EQ(read_file(""), std::vector<std::string>{});
    EXPECT_EQ(read_file("junk\n\n"), std::vector<std::string>{});
}

TEST_F(Protocol, StringAndClientReadersEmptyTheQueryFirst)
{
    ASSERT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr, engine, "MORE PING ENDRQ", nullptr), 1);
    EXPECT_EQ(query->more, 1u);
    // A line that does not parse leaves nothing of the last request behind.
    EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr, engine, "PING  ENDRQ", nullptr), 0);
    EXPECT_EQ(query->more, 0u);
    EXPECT_EQ(query->search_query->ping, 0);

    EXPECT_EQ(protocol->get_next_query_rux_client_query(query, protocol, nullptr, engine, nullptr, "PING ENDRQ",
                                                        nullptr),
              1);
    EXPECT_EQ(query->search_query->ping, 1);
    EXPECT_EQ(protocol->get_next_query_rux_client_query(query, protocol, nullptr, engine, nullptr, nullptr, nullptr),
              0);
    // A client query object is read as the line it renders, before any text given with it.
    rux_client_query *client = init_rux_client_query();
    set_isearch_terms_rux_client_query(client, "a,b");
    EXPECT_EQ(protocol->get_next_query_rux_client_query(query, protocol, nullptr, engine, client, "PING ENDRQ",
                                                        nullptr),
              1);
    EXPECT_EQ(query->search_query->ping, 0);
    EXPECT_EQ(query->search_query->isearch, 1);
    EXPECT_STREQ(get_buff_d_string(query->search_query->isearch_terms), "a,b");
    set_isearch_terms_rux_client_query(client, "a\"b");   // renders a line the grammar refuses
    EXPECT_EQ(protocol->get_next_query_rux_client_query(query, protocol, nullptr, engine, client, nullptr, nullptr),
              0);
    rm_rux_client_query(client);
    EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr, engine, nullptr, nullptr), 0);
}

struct RedactCase {
    const char *what;
    std::string line;
    std::string logged;
};

TEST_F(Protocol, CredentialsNeverReachTheLog)
{
    const RedactCase cases[] = {
        {"nothing to hide", kFsearch, kFsearch},
        {"quoted session key", "FSEARCH SESSION_KEY=\"alice:secret\" FROM=0 ENDRQ",
         "FSEARCH SESSION_KEY=\"*\" FROM=0 ENDRQ"},
        {"quote inside the key", "FSEARCH SESSION_KEY=\"a\\\"b c\" TO=9 ENDRQ", "FSEARCH SESSION_KEY=\"*\" TO=9 ENDRQ"},
        {"bare value", "X PASSWORD=hunter2 Y=1", "X PASSWORD=* Y=1"},
        {"braced value kept whole", "BSEARCH QUERY={a=b SESSION_KEY=x} AUTH_TOKEN={t} ENDRQ",
         "BSEARCH QUERY={a=b SESSION_KEY=x} AUTH_TOKEN={*} ENDRQ"},
        {"unclosed quote", "FSEARCH SESSION_KEY=\"abc", "FSEARCH SESSION_KEY=\"*\""},
        {"value at the end", "FSEARCH SESSION_KEY=", "FSEARCH SESSION_KEY=*"},
    };
    d_string *out = init_d_string(10);
    for (const RedactCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(redact_request_rux_protocol(out, c.line.c_str()), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out)), c.logged);
    }
    free_d_string(out);
}

// A server record over a socket pair: the test writes requests at one end.
class SocketReader : public Protocol {
protected:
    void SetUp() override
    {
        Protocol::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        server.index_lock = init_qvrwlock();
        server.loaded_lock = init_qvnlock();
        server.index_loaded = 1;
        server.close_socket = 1;
        server.timeout = 200000;
    }
    void TearDown() override
    {
        close(ends[0]);
        close(ends[1]);
        free_qvnlock(server.loaded_lock);
        free_qvrwlock(server.index_lock);
        Protocol::TearDown();
    }
    void send(const std::string &bytes) { ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    int next(FILE *log = nullptr)
    {
        return protocol->get_next_query_socket(query, protocol, ends[0], &server, engine, log);
    }
    // The read lock is free when a writer can take it at once.
    bool read_lock_free()
    {
        if (lock_writer_with_timeout_qvrwlock(server.index_lock, 0) == 0)
            return false;
        unlock_writer_qvrwlock(server.index_lock);
        return true;
    }

    int ends[2] = {-1, -1};
    rux_server server{};
};

TEST_F(SocketReader, ARequestIsReadThenConvertedUnderTheReadLock)
{
    ASSERT_NE(protocol->get_next_query_socket, nullptr);
    // CR LF ends a line like LF alone.
    send("MORE PING ENDRQ\r\n");
    ASSERT_EQ(next(), 1);
    EXPECT_EQ(query->more, 1u);
    EXPECT_EQ(query->search_query->ping, 1);
    EXPECT_FALSE(read_lock_free());   // held until the reply is written
    unlock_reader_qvrwlock(server.index_lock);

    // A line that does not parse gets nothing and takes no lock; nor does a failed conversion.
    send("PING  ENDRQ\n");
    EXPECT_EQ(next(), 0);
    EXPECT_TRUE(read_lock_free());
    send("FSEARCH FROM=5 TO=2 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ\n");
    EXPECT_EQ(next(), 0);
    EXPECT_TRUE(read_lock_free());

    // An idle connection is given up after the time-out; a closed one at once.
    EXPECT_EQ(next(), 0);
    close(ends[1]);
    ends[1] = -1;
    EXPECT_EQ(next(), 0);
    EXPECT_TRUE(read_lock_free());
}

// Several requests in one write are read one by one; a line far longer than any request is
// refused instead of growing without end, and leaves no lock taken.
TEST_F(SocketReader, RequestsAreTakenLineByLineAndAnEndlessLineIsRefused)
{
    // The last line reaches past one piece of the reader before its LF.
    send("PING ENDRQ\nMORE PING ENDRQ\r\r\nPING ENDRQ" + std::string(5000, '\r') + "\n");
    for (const uint32_t more : {0u, 1u, 0u}) {
        ASSERT_EQ(next(), 1);
        EXPECT_EQ(query->more, more);
        unlock_reader_qvrwlock(server.index_lock);
    }
    // A line that never ends is given up once it is that long, not read for as long as the
    // client keeps writing: the client is cut off before it has written all it meant to.
    server.timeout = 2000000;
    constexpr int kBlocks = 32;   // 2 MiB, well past the limit and what the socket buffers
    int written = 0;
    std::thread writer([this, &written] {
        const std::string block(1 << 16, 'x');
        for (int i = 0; i < kBlocks; i++, written++)
            if (::send(ends[1], block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size()))
                break;
    });
    EXPECT_EQ(next(), 0);
    EXPECT_TRUE(read_lock_free());
    shutdown(ends[0], SHUT_RDWR);
    writer.join();
    EXPECT_LT(written, kBlocks);
}

TEST_F(SocketReader, TheLogShowsTheRequestWithoutItsCredentials)
{
    FILE *log = tmpfile();
    server.log_level = 1;
    send("PING SESSION_KEY=\"alice:secret\" ENDRQ\nPING ENDRQ\n");
    next(log);   // parses or not: the line is logged as read
    EXPECT_EQ(next(log), 1);
    unlock_reader_qvrwlock(server.index_lock);
    rewind(log);
    std::string logged;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, log) != nullptr)
        logged += buffer;
    fclose(log);
    EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
    EXPECT_NE(logged.find("SESSION_KEY=\"*\""), std::string::npos) << logged;
    EXPECT_NE(logged.find("\nPING ENDRQ\n"), std::string::npos) << logged;
}

// The session key is read wherever the grammar places options: anywhere among the leading
// options, and among the options after a BSEARCH expression, alone or beside another. At a
// place where no option stands the request fails whole: no query, no lock, no reply.
TEST_F(SocketReader, TheSessionKeyIsReadWhereverOptionsStand)
{
    const std::string range = "FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 ";
    const std::string group = "TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";
    struct KeyCase {
        const char *what;
        std::string line;
        int read;
    };
    const KeyCase cases[] = {
        {"first leading option", "FSEARCH SESSION_KEY=\"k\" " + range + group, 1},
        {"after another", "FSEARCH REL=COSINE:1 SESSION_KEY=\"k\" " + range + group, 1},
        {"between two", "BSEARCH LOC_X=1 SESSION_KEY=\"k\" CCD_DISP=2 " + range + "QUERY={^cats^} ENDRQ", 1},
        {"after a quoted one", "BSEARCH FIELD_WEIGHTS=\"body:1\" SESSION_KEY=\"k\" " + range + "QUERY={^cats^} ENDRQ", 1},
        {"behind MORE", "MORE BSEARCH SESSION_KEY=\"k\" " + range + "QUERY={^cats^} ENDRQ", 1},
        {"after the expression", "BSEARCH " + range + "QUERY={^cats^} SESSION_KEY=\"k\" ENDRQ", 1},
        {"after the expression, then sampling",
         "BSEARCH " + range + "BTERM=\"x\" QUERY={^cats^} SESSION_KEY=\"k\" TIMESAMPLING ENDRQ", 1},
        {"after sampling", "BSEARCH " + range + "BTERM=\"x\" QUERY={^cats^} TIMESAMPLING SESSION_KEY=\"k\" ENDRQ", 1},
        {"inside the ranges", "BSEARCH FROM=0 TO=9 SESSION_KEY=\"k\" FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 "
                              "QUERY={^cats^} ENDRQ",
         0},
        {"after the type groups", "FSEARCH " + range + "TYPE=\"body\" QUERY=\"cats\" ENDTYPE SESSION_KEY=\"k\" ENDRQ",
         0},
        {"in ISEARCH", "ISEARCH SESSION_KEY=\"k\" TERMS=\"a\" ENDRQ", 0},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        send(c.line + "\n");
        ASSERT_EQ(next(), c.read) << c.line;
        if (c.read == 0) {
            EXPECT_TRUE(read_lock_free());
        } else {
            EXPECT_STREQ(get_buff_d_string(query->search_query->session_key), "k");
            unlock_reader_qvrwlock(server.index_lock);
        }
        // The string reader reads the same line the same way.
        EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr,
                                                     engine, c.line.c_str(), nullptr),
                  c.read);
    }
    const std::string both = "BSEARCH " + range + "BTERM=\"x\" QUERY={^cats^} SESSION_KEY=\"k\" TIMESAMPLING ENDRQ";
    ASSERT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr, engine,
                                                 both.c_str(), nullptr),
              1);
    EXPECT_STREQ(get_buff_d_string(query->search_query->session_key), "k");
    EXPECT_NE(query->search_query->time_sampling, 0);
}

// Why a socket read gave no query, for the reply the server sends instead.
TEST_F(SocketReader, AReadThatGivesNoQuerySaysWhy)
{
    const std::string bad_range =
        "FSEARCH FROM=5 TO=2 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";
    struct Case {
        const char *what;
        std::string sent;
        int32_t failure;
    };
    const Case cases[] = {
        {"not a request", "PING  ENDRQ\n", RUX_REQUEST_NOT_PARSED},
        {"an empty line", "\n", RUX_REQUEST_NOT_PARSED},
        // The parser would see "PING ENDRQ" alone.
        {"a NUL byte", std::string("PING ENDRQ\0 and more\n", 21), RUX_REQUEST_NOT_PARSED},
        {"not a valid request", bad_range + "\n", RUX_REQUEST_NOT_VALID},
        {"half a line, then nothing", "PING EN", RUX_REQUEST_INCOMPLETE},
        {"nothing at all", "", RUX_REQUEST_NOTHING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.sent.empty())
            send(c.sent);
        EXPECT_EQ(next(), 0);
        EXPECT_EQ(engine->request_failure, c.failure);
        EXPECT_TRUE(read_lock_free());
    }
    // A line the server's reader already took is parsed without reading the socket.
    strcpy_d_string(engine->request_line, "PING ENDRQ");
    engine->request_line_ready = 1;
    send("not this one\n");
    ASSERT_EQ(next(), 1);
    EXPECT_EQ(query->search_query->ping, 1);
    EXPECT_EQ(engine->request_line_ready, 0);
    unlock_reader_qvrwlock(server.index_lock);
}

TEST_F(Protocol, ARequestWhoseListsPassTheValuesBoundIsRefusedWhileItParses)
{
    qv_test::ErrorRecorder errors;
    engine->limits.max_values = 4;   // the type group counts with its fields
    const std::string head = "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=";
    const std::string three = head + "\"a\",\"b\",\"c\" QUERY=\"cats\" ENDTYPE ENDRQ";
    const std::string four = head + "\"a\",\"b\",\"c\",\"d\" QUERY=\"cats\" ENDTYPE ENDRQ";
    EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr, engine, four.c_str(), nullptr), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Request refused: more than 4 values in lists");
    // Each request has the whole allowance again.
    EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr, engine, three.c_str(), nullptr), 1);
    EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, nullptr, engine, three.c_str(), nullptr), 1);
    EXPECT_EQ(errors.count(), 1u);
}

TEST_F(Protocol, AQueryTextWithMoreTermsThanTheBoundIsRefusedBeforeItsTermsAreMade)
{
    qv_test::ErrorRecorder errors;
    rux_router *router = init_rux_router();
    router->alph = init_rux_alph();
    router->fields = init_field_mapping();
    add_std_field_field_mapping(router->fields, "body");
    engine->limits.max_terms = 3;
    const std::string head = "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=";
    const std::string within = head + "\"a b c\" ENDTYPE ENDRQ";
    const std::string past = head + "\"a b c d\" ENDTYPE ENDRQ";
    // Two groups share the request's allowance.
    const std::string two = head + "\"a b\" ENDTYPE TYPE=\"body\" QUERY=\"c d\" ENDTYPE ENDRQ";
    EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, router, engine, within.c_str(), nullptr), 1);
    EXPECT_EQ(query->search_query->vterms->nb_vterms, 3u);
    for (const std::string *line : {&past, &two}) {
        errors.raised().clear();
        EXPECT_EQ(get_next_query_string_rux_protocol(query, protocol, router, engine, line->c_str(), nullptr), 0);
        EXPECT_EQ(errors.last(), "Request refused: more than 3 query terms");
    }
    EXPECT_LE(query->search_query->vterms->nb_vterms, 2u);   // the group past the bound made none
    rm_rux_router(router, 0);
}

// Everything a worker keeps from request to request within the bounds of what it keeps:
// each parser's stack, token records and texts, the request tree, the request line, the
// pooled strings and the query's texts.
void expect_scratch_within_bounds(const rux_engine *engine, const rux_query *query)
{
    for (const ty_engine *parser : {engine->grammar, engine->simple_parser->grammar, engine->bsearch_parser->grammar,
                                    engine->blnconstr_parser->grammar}) {
        const ty_stack *stack = parser->stack;
        EXPECT_LE(stack->capacity, TY_STACK_KEEP);
        EXPECT_LE(stack->nb_records, TY_STACK_KEEP);
        EXPECT_LE(stack->room_spare, TY_STACK_KEEP);
        EXPECT_LE(stack->room_records, TY_STACK_KEEP);
        for (uint32_t k = 0; k < stack->nb_spare; k++)
            EXPECT_LE(stack->spare[k]->match->capacity, TY_STACK_KEEP_TEXT);
        EXPECT_LE(parser->token->match->capacity, TY_STACK_KEEP_TEXT);
        EXPECT_LE(parser->values_room, TY_STACK_KEEP);
    }
    const rux_protocol_parsed_obj *parsed = engine->parsed;
    EXPECT_LE(mem_plmr(parsed->tree->node_pool), RUX_PROTOCOL_KEEP);
    EXPECT_LE(parsed->tree->attributes->values->chars->capacity, RUX_PROTOCOL_KEEP);
    EXPECT_LE(parsed->request->capacity, RUX_PROTOCOL_KEEP);
    EXPECT_LE(engine->request_line->capacity, RUX_ENGINE_KEEP);
    for (uint32_t k = 0; k < engine->strings->object_count; k++)
        EXPECT_LE(static_cast<d_string *>(get_at_dp_tab(engine->strings->objects, k))->capacity, RUX_ENGINE_KEEP);
    EXPECT_LE(query->search_query->request->capacity, RUX_SEARCH_QUERY_KEEP);
    EXPECT_LE(query->search_query->query_text->capacity, RUX_SEARCH_QUERY_KEEP);
}

// A refused request of 10,000 fields and one of 50,000 words grow the worker's scratch far
// past what it keeps; given back after the request, it is within its bounds again. An
// ordinary request's scratch is left as it is, so the next one allocates nothing anew.
TEST_F(Protocol, AHostileRequestsScratchIsGivenBackAndAnOrdinaryOnesIsKept)
{
    qv_test::ErrorRecorder errors;
    rux_router *router = init_rux_router();
    router->alph = init_rux_alph();
    router->fields = init_field_mapping();
    add_std_field_field_mapping(router->fields, "body");
    const auto read = [&](const std::string &line) {
        // As the server's reader hands a worker its line.
        strcpy_d_string(engine->request_line, line.c_str());
        return get_next_query_string_rux_protocol(query, protocol, router, engine, line.c_str(), nullptr);
    };
    ASSERT_EQ(read(kFsearch), 1);
    EXPECT_EQ(give_back_scratch_rux_engine(engine), 0);
    const uint32_t tree = mem_plmr(engine->parsed->tree->node_pool);
    const uint32_t ordinary_records = engine->grammar->stack->nb_spare;

    const std::string head = "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=";
    std::string fields, words;
    for (int i = 0; i < 10000; i++)
        fields += (i > 0 ? ",\"f" : "\"f") + std::to_string(i) + "\"";
    for (int i = 0; i < 50000; i++)
        words += (i > 0 ? " w" : "w") + std::to_string(i);
    const std::string many_fields = head + fields + " QUERY=\"cats\" ENDTYPE ENDRQ";
    const std::string many_words = head + "\"body\" QUERY=\"" + words + "\" ENDTYPE ENDRQ";
    for (const std::string *line : {&many_fields, &many_words}) {
        SCOPED_TRACE(line->substr(0, 90));
        errors.raised().clear();
        EXPECT_EQ(read(*line), 0);
        EXPECT_TRUE(errors.any_starts_with("Request refused: more than 1000"));
        EXPECT_EQ(give_back_scratch_rux_engine(engine), 1);
        clear_rux_query(query);
        expect_scratch_within_bounds(engine, query);
        // The worker goes on as before, with the records it kept.
        const uint32_t records = engine->grammar->stack->nb_spare;
        EXPECT_GE(records, ordinary_records);
        EXPECT_EQ(read(kFsearch), 1);
        EXPECT_EQ(give_back_scratch_rux_engine(engine), 0);
        EXPECT_EQ(engine->grammar->stack->nb_spare, records);
        EXPECT_EQ(mem_plmr(engine->parsed->tree->node_pool), tree);
    }
    rm_rux_router(router, 0);
}

}  // namespace

namespace {

// The question service's reader over a socket pair: a peer that stays silent, one that sends
// part of a line and stops, one that sends a whole request and one whose line does not parse.
TEST_F(Protocol, TheQuestionReaderGivesUpOnAPeerThatSendsNoWholeLineInTime)
{
    constexpr uint32_t kShort = 50000;   // 50 ms for the whole line
    struct Case {
        const char *what;
        std::string sent;
        int want;
    };
    const Case cases[] = {
        {"silent peer", "", 0},
        {"a line never ended", "QASEARCH FROM_A=0 TO_A=1", 0},
        {"a whole request", "MORE PING ENDRQ\r\n", 1},
        {"a line that does not parse", "QASEARCH nonsense\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        if (!c.sent.empty()) {
            ASSERT_EQ(write(pair[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
        }
        // The peer's end stays open: only the time-out can end a read that waits for more.
        EXPECT_EQ(get_next_qa_query_socket_rux_protocol(query, protocol, pair[0], engine, kShort), c.want);
        if (c.want == 1) {
            EXPECT_EQ(query->search_query->ping, 1);
            EXPECT_EQ(query->more, 1u);
        }
        close(pair[0]);
        close(pair[1]);
    }
}

}  // namespace

// A protocol made and released while the languages are held elsewhere leaves that hold alone.
// Other tests of the process may hold them too: what holds afterwards is what held before.
TEST(ProtocolLanguages, AProtocolGivesBackOnlyItsOwnHoldOfTheLanguages)
{
    const bool held_before = get_parse_repository() != nullptr;
    ASSERT_EQ(create_parse_repository(), 1);
    parse_repository *held = get_parse_repository();
    ASSERT_NE(held, nullptr);
    rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    ASSERT_NE(protocol, nullptr);
    rmProtocolO_rux_protocol(protocol, 0);
    EXPECT_EQ(get_parse_repository(), held);
    EXPECT_EQ(delete_parse_repository(), 1);
    EXPECT_EQ(get_parse_repository() != nullptr, held_before);
}
