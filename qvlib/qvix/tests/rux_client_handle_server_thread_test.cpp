// The query-server client handle against the real query server on loopback (its workers on
// threads of their own): searches from a request line and from a client query, the ping
// version, a kept connection carrying several requests, and an error reply read as a socket
// error after which the handle connects anew.
#include "qvix/client/rux_client_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/rux_index_server_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

const std::string kSearch =
    "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";

class RuxClientHandleServer : public default_protocol_fixture::DefaultProtocolTest {
  protected:
    void SetUp() override
    {
        skt_init();
        // Under the default handler an error raised for one request would end this process.
        previous_ = get_pcatch();
        unset_pcatch();
        index_ = std::make_unique<vterm_test::TestIndex>(std::vector<vterm_test::Vdoc>{
            {20200101, {{"cats dogs"}}}, {20200102, {{"cats"}}}, {20200103, {{"fish"}}}});
        server_ = std::make_unique<rux_index_server_fixture::IndexServer>(*index_, protocol, 2);
        ASSERT_TRUE(server_->started());
        handle_ = init_rux_client_handle();
        ASSERT_EQ(add_server_rux_client_handle(handle_, "127.0.0.1", server_->port()), 1);
        set_timeout_rux_client_handle(handle_, 5000000);
    }
    void TearDown() override
    {
        rm_rux_client_handle(handle_, 0);
        rm_rux_client_query_result(result_, 0);
        server_.reset();
        set_pcatch(previous_);
    }

    std::vector<std::string> urls()
    {
        std::vector<std::string> out;
        d_string *url = init_d_string(10);
        for (int32_t i = 0; i < result_->nb_results; i++)
            if (get_info_field_value_rux_client_query_result(result_, i, "url", url) == 1)
                out.emplace_back(get_buff_d_string(url));
        free_d_string(url);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<vterm_test::TestIndex> index_;
    std::unique_ptr<rux_index_server_fixture::IndexServer> server_;
    rux_client_handle *handle_ = nullptr;
    rux_client_query_result *result_ = init_rux_client_query_result();
    qv_error_handler previous_ = nullptr;
};

TEST_F(RuxClientHandleServer, SearchesPingsAndKeepsItsConnection)
{
    EXPECT_EQ(ping_rux_client_handle(result_, handle_), 1);
    EXPECT_EQ(raw_query_rux_client_handle(result_, kSearch.c_str(), handle_), 2);
    EXPECT_EQ(result_->total, 2);
    EXPECT_EQ(urls(), (std::vector<std::string>{"u0", "u1"}));
    EXPECT_EQ(handle_->sockets[0], -1);

    rux_client_query *query = init_rux_client_query();
    const char *body[] = {"body"};
    ASSERT_EQ(add_query_rux_client_query(query, "fish", body, 1, nullptr, 0, 1), 1);
    EXPECT_EQ(query_rux_client_handle(result_, query, handle_), 1);
    EXPECT_EQ(urls(), std::vector<std::string>{"u2"});

    // Three requests on one connection.
    set_keep_connection_rux_client_handle(handle_, 1);
    EXPECT_EQ(raw_query_rux_client_handle(result_, kSearch.c_str(), handle_), 2);
    const int32_t socket = handle_->sockets[0];
    EXPECT_GT(socket, 0);
    EXPECT_EQ(query_rux_client_handle(result_, query, handle_), 1);
    EXPECT_EQ(ping_rux_client_handle(result_, handle_), 1);
    EXPECT_EQ(handle_->sockets[0], socket);
    rm_rux_client_query(query);
}

TEST_F(RuxClientHandleServer, ErrorReplyIsASocketErrorAndTheNextExchangeConnectsAnew)
{
    set_keep_connection_rux_client_handle(handle_, 1);
    const std::string unparsed = "FSEARCH  " + kSearch.substr(8);   // two blanks: not of the grammar
    EXPECT_EQ(raw_query_rux_client_handle(result_, unparsed.c_str(), handle_), RUX_CLIENT_SOCKET_ERROR);
    EXPECT_EQ(result_->exception, "SOCKET ERROR");
    EXPECT_EQ(handle_->sockets[0], -1);
    EXPECT_EQ(raw_query_rux_client_handle(result_, kSearch.c_str(), handle_), 2);
    EXPECT_EQ(result_->exception, "");
}

}  // namespace
