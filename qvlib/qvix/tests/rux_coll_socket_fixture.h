// Shared by the socket collection tests: a collection over a small configuration whose
// listening socket the test opens itself on a free loopback port (so clients can connect
// before the walk starts, the kernel keeping them in the listen queue), the walk into units,
// and the feed's bytes as the client writes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_coll_socket.h"
#include "qvix/build/rux_feed_client.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace feed_test {

struct Unit {
    std::string url, text;
    int32_t type, date, int_sorter;
};

// One document record as it travels.
inline std::string word(uint32_t n)
{
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}
inline std::string record(const std::string &uri, const std::string &content)
{
    return std::string(1, '\0') + word(static_cast<uint32_t>(uri.size())) + uri +
           word(static_cast<uint32_t>(content.size())) + content;
}

class FeedCollTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        tokenizer_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
        ASSERT_NE(tokenizer_, nullptr);
        alph_ = init_rux_alph();
        ASSERT_NE(alph_, nullptr);
    }
    void TearDown() override
    {
        for (rux_dcp_client *cli : clients_)
            free_rux_dcp_client(cli);
        if (coll_ != nullptr) {
            coll_->rmDocO(coll_, doc_);
            coll_->rmO(coll_, 0);
        }
        rm_coll_context(config_, 0);
        rm_rux_alph(alph_, 0);
        rm_tokenizer_o(tokenizer_, 0);
    }
    // The first type listed is the one every feed document is parsed as.
    void configure(const std::string &fields, std::initializer_list<const char *> types = {"txt"})
    {
        FILE *in = qv_test::stream_of(fields);
        config_ = read_config_coll_context(in, "fields");
        fclose(in);
        ASSERT_NE(config_, nullptr);
        for (const char *type : types) {
            set_extension_coll_context(config_, type, type);
            set_parser_coll_context(config_, type, reinterpret_cast<void *>(find_parser_ig_doc(type, nullptr)),
                                    nullptr);
        }
        config_->connect_timeout = 10000;
        config_->reconnect_timeout = 10000;
    }
    // The collection, listening already; port_ is where clients connect.
    void open()
    {
        coll_ = create_coll_o_skt_coll(config_, tokenizer_, nullptr, alph_, 1);
        ASSERT_NE(coll_, nullptr);
        EXPECT_EQ(coll_->kind, QV_SOCKET_COLL_KIND);
        EXPECT_EQ(coll_->getContext(coll_), config_);
        EXPECT_EQ(coll_->getTokenizer(coll_), tokenizer_);
        feed()->listen_socket = skt_listen("127.0.0.1", 0);
        ASSERT_GE(feed()->listen_socket, 0);
        port_ = skt_local_port(feed()->listen_socket);
        doc_ = coll_->initDoc_o(coll_);
        ASSERT_NE(doc_, nullptr);
        EXPECT_EQ(doc_->kind, QV_IG_DOC_KIND);   // line documents are never made here
    }
    skt_coll *feed() const { return static_cast<skt_coll *>(coll_->object); }
    rux_dcp_client *client()
    {
        rux_dcp_client *cli = init_rux_dcp_client("127.0.0.1", port_);
        EXPECT_NE(cli, nullptr);
        clients_.push_back(cli);
        return cli;
    }
    // A raw connection for bytes no client call writes.
    int raw_client(const std::string &bytes)
    {
        const int s = skt_open("127.0.0.1", port_);
        EXPECT_GE(s, 0);
        EXPECT_EQ(write_n_skt(s, bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
        return s;
    }
    std::vector<Unit> walk()
    {
        std::vector<Unit> units;
        for (doc_o *d = coll_->firstDoc(coll_, doc_); d != nullptr; d = coll_->nextDoc(coll_, doc_)) {
            const ig_doc *doc = static_cast<ig_doc *>(d->object);
            units.push_back({d->getUrl(d), get_buff_d_string(doc->text), d->getType(d), d->getDate(d),
                             d->getIntSorter(d)});
        }
        return units;
    }
    static std::vector<std::string> urls(const std::vector<Unit> &units)
    {
        std::vector<std::string> out;
        for (const Unit &u : units)
            out.push_back(u.url);
        return out;
    }

    tokenizer_o *tokenizer_ = nullptr;
    rux_alph *alph_ = nullptr;
    coll_context *config_ = nullptr;
    coll_o *coll_ = nullptr;
    doc_o *doc_ = nullptr;
    int port_ = -1;
    std::vector<rux_dcp_client *> clients_;
};

}  // namespace feed_test
