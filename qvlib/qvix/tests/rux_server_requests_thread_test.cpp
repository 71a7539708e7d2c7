// What a client of the query server sees for each kind of request, malformed and hostile
// ones above all, over a real index and the default protocol on loopback: every line gets
// the reply the server documents (an answer, an error reply, the close), and after each the
// server still answers the next client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_reader.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/rux_index_server_fixture.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvstd/pup_exception.h"

namespace {

using rux_server_fixture::Client;
using rux_server_fixture::read_reply;
using vterm_test::TestIndex;

const std::string kRange = "FROM=0 TO=9 FROMDATE=0 TODATE=99999999 ";
const std::string kFsearch = "FSEARCH " + kRange + "SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";
const std::string kPing = "ping_version=1\nOK\n";

std::string repeated(const std::string &piece, size_t n)
{
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; i++)
        out += piece;
    return out;
}

std::string nested_bsearch(size_t depth)
{
    return "BSEARCH " + kRange + "SORT=0 BLNDISP=0 QUERY={" + repeated("(OR,", depth) + "\"cats\"" +
           std::string(depth, ')') + "} ENDRQ";
}

std::string many_words(size_t n)
{
    std::string words;
    for (size_t i = 0; i < n; i++)
        words += (i > 0 ? " w" : "w") + std::to_string(i);
    return "FSEARCH " + kRange + "SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"" + words + "\" ENDTYPE ENDRQ";
}

std::string many_fields(size_t n)
{
    std::string fields;
    for (size_t i = 0; i < n; i++)
        fields += (i > 0 ? ",\"f" : "\"f") + std::to_string(i) + "\"";
    return "FSEARCH " + kRange + "SORT=0 BLNDISP=0 TYPE=" + fields + " QUERY=\"cats\" ENDTYPE ENDRQ";
}


// A query server over a small index with the default protocol.
class RequestServer : public default_protocol_fixture::DefaultProtocolTest {
  protected:
    void SetUp() override
    {
        // Under the default handler an error raised for one request would end this process.
        previous_ = get_pcatch();
        unset_pcatch();
        // A long run of a's for the pattern whose backtracking passes the match limit.
        index_ = std::make_unique<TestIndex>(
            std::vector<vterm_test::Vdoc>{{20200101, {{"cats dogs"}}}, {20200102, {{"cats"}}}, {20200103, {{"fish"}}}},
            0, false, std::vector<std::string>{std::string(40, 'a') + "b"});
        server_ = std::make_unique<rux_index_server_fixture::IndexServer>(*index_, protocol, 2);
        ASSERT_TRUE(server_->started());
        port_ = server_->port();
    }
    void TearDown() override
    {
        server_.reset();
        set_pcatch(previous_);
    }

    // The reply a lone client gets for one line.
    std::string ask(const std::string &bytes)
    {
        Client client(port_);
        if (!client.send(bytes))
            return "(not sent)";
        return read_reply(client);
    }

    std::unique_ptr<TestIndex> index_;
    std::unique_ptr<rux_index_server_fixture::IndexServer> server_;
    int port_ = -1;
    qv_error_handler previous_ = nullptr;
};

struct RequestCase {
    const char *what;
    std::string sent;
    std::string reply;   // exact; for answers the reply's first line, then "...OK"
};

const std::string kNotParsed = "ERROR request does not parse\n";
const std::string kNotValid = "ERROR request not valid\n";

const RequestCase kRequests[] = {
    // Well-formed.
    {"a search", kFsearch + "\n", "NB_DOC=2\n...OK"},
    {"a search ended by CR LF", kFsearch + "\r\n", "NB_DOC=2\n...OK"},
    {"a ping", "PING ENDRQ\n", kPing},
    {"MORE requests, then a plain one", "MORE PING ENDRQ\nPING ENDRQ\n", kPing + kPing},
    // Errors raised while the request is answered.
    {"a pattern past the match limit",
     "BSEARCH " + kRange + "SORT=0 BLNDISP=0 QUERY={\"^((((((((((a*)*)*)*)*)*)*)*)*)*)*$\"} ENDRQ\n",
     "ERROR Match limit exceeded in pattern \"^((((((((((a*)*)*)*)*)*)*)*)*)*)*$\".\n"},
    {"a distance sort without coordinates",
     "FSEARCH LOC_X=1 LOC_Y=2 " + kRange + "SORT=21 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ\n",
     "ERROR CODE 43897560: this sort method is not supported for the index\n"},
    {"a geographical distance sort without coordinates",
     "FSEARCH LOC_X=1 LOC_Y=2 " + kRange + "SORT=26 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ\n",
     "ERROR CODE 43897560: this sort method is not supported for the index\n"},
    {"a distance constraint without coordinates",
     "FSEARCH LOC_X=1 LOC_Y=2 MAX_DIST_FROM_LOC=5 " + kRange +
         "SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ\n",
     "ERROR distance constraint without coordinates\n"},
    // Past the request bounds.
    {"ten thousand nested ORs", nested_bsearch(10000) + "\n",
     "ERROR Request refused: query nested more than 100 deep\n"},
    {"fifty thousand query words", many_words(50000) + "\n", "ERROR Request refused: more than 1000 query terms\n"},
    {"ten thousand fields", many_fields(10000) + "\n", "ERROR Request refused: more than 1000 values in lists\n"},
    {"a hundred and one wildcards",
     "BSEARCH " + kRange + "SORT=0 BLNDISP=0 QUERY={(OR" + repeated(",\"c*\"", 101) + ")} ENDRQ\n",
     "ERROR Request refused: more than 100 wildcard terms\n"},
    // Not requests of the grammar.
    {"two blanks in a row", "FSEARCH  " + kFsearch.substr(8) + "\n", kNotParsed},
    {"INTCONSTR after BLNDISP",
     "FSEARCH " + kRange + "SORT=0 BLNDISP=0 INTCONSTR={_year:[2020:]} TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ\n",
     kNotParsed},
    {"an unterminated quote", "FSEARCH " + kRange + "SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats ENDTYPE ENDRQ\n",
     kNotParsed},
    {"an unknown command word", "SEARCH " + kRange + "ENDRQ\n", kNotParsed},
    {"a number past its field", "FSEARCH FROM=99999999999999999999 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 "
                                "BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ\n",
     kNotParsed},
    {"binary bytes", std::string("PING \x01\x02\xff\xfe ENDRQ\n"), kNotParsed},
    {"a NUL byte", std::string("PING ENDRQ\0 trailing\n", 21), kNotParsed},
    {"no ENDRQ", "FSEARCH " + kRange + "SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE\n", kNotParsed},
    {"an empty line", "\n", kNotParsed},
    // Parsed, but no query can be made of it.
    {"an unquoted Boolean value", "BSEARCH " + kRange + "SORT=0 BLNDISP=0 QUERY={_lang:en} ENDRQ\n", kNotValid},
    {"TO before FROM", "FSEARCH FROM=9 TO=1 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" "
                       "QUERY=\"cats\" ENDTYPE ENDRQ\n",
     kNotValid},
    {"a distance without a location",
     "FSEARCH MAX_DIST_FROM_LOC=5 " + kRange + "SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ\n",
     kNotValid},
    // Lines the reader refuses.
    {"a line past 1 MiB", std::string(RUX_SERVER_MAX_REQUEST_LINE + 10, 'x') + "\n",
     "ERROR request line too long\n"},
};

TEST_F(RequestServer, EachRequestGetsItsDocumentedReplyAndTheServerServesOn)
{
    const std::string search = ask(kFsearch + "\n");
    ASSERT_EQ(search.rfind("NB_DOC=2\n", 0), 0u) << search;
    for (const RequestCase &c : kRequests) {
        SCOPED_TRACE(c.what);
        Client client(port_);
        ASSERT_TRUE(client.send(c.sent));
        std::string got = read_reply(client);
        if (c.reply.size() > 5 && c.reply.compare(c.reply.size() - 5, 5, "...OK") == 0) {
            EXPECT_EQ(got.rfind(c.reply.substr(0, c.reply.size() - 5), 0), 0u) << got;
            EXPECT_EQ(got, search);
        } else {
            // Replies of several requests come together: read on to the length asked for.
            while (got.size() < c.reply.size()) {
                const std::string more = read_reply(client);
                if (more.empty())
                    break;
                got += more;
            }
            EXPECT_EQ(got, c.reply);
        }
        if (got.rfind("ERROR", 0) == 0) {
            EXPECT_TRUE(client.closed_by_server());
        }
        // The server answers the next client as it answered the first.
        EXPECT_EQ(ask(kFsearch + "\n"), search);
    }
}

TEST_F(RequestServer, AClientThatSendsNothingIsNeverAnswered)
{
    Client silent(port_);
    Client answered(port_);
    ASSERT_TRUE(answered.send("PING ENDRQ\n"));
    EXPECT_EQ(read_reply(answered), kPing);
    // Stopping closes the silent one without a reply.
    stop_rux_server(server_->server());
    EXPECT_TRUE(silent.closed_by_server());
}

}  // namespace
