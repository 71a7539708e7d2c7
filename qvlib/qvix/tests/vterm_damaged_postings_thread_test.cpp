// A query server over an index with damaged postings, on loopback: a search that walks a
// damaged term is answered with the walk's error, and the server answers the next search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/rux_index_server_fixture.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvstd/pup_exception.h"

namespace {

using rux_server_fixture::Client;
using rux_server_fixture::read_reply;
using vterm_test::TestIndex;

// A search by date (SORT=3): the walk reads the term backward.
std::string fsearch(const std::string &word)
{
    return "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"" + word +
           "\" ENDTYPE ENDRQ\n";
}

class DamagedPostingsServer : public default_protocol_fixture::DefaultProtocolTest {
  protected:
    void SetUp() override
    {
        // Under the default handler an error raised for one request would end this process.
        previous_ = get_pcatch();
        unset_pcatch();
        index_ = std::make_unique<TestIndex>(
            std::vector<vterm_test::Vdoc>{{20200101, {{"cats dogs"}}}, {20200102, {{"cats"}}}, {20200103, {{"fish"}}}});
        // Damaged before the server starts: its workers only ever read the postings.
        std::string bytes = index_->toc();
        // Cats' last back length past the term's bytes, for a search that reads it backward.
        const uint32_t cats = index_->id("cats");
        ASSERT_LT(cats + 1, index_->get()->nb_terms);
        bytes[index_->get()->term_toc_offset[cats + 1] - 1] = 0x7F;
        bytes[index_->get()->term_toc_offset[index_->id("dogs")]] = 0x7F;   // a delta past dogs' last doc
        index_->set_toc(bytes);
        server_ = std::make_unique<rux_index_server_fixture::IndexServer>(*index_, protocol, 2);
        ASSERT_TRUE(server_->started());
    }
    void TearDown() override
    {
        server_.reset();
        set_pcatch(previous_);
    }
    std::string ask(const std::string &line)
    {
        Client client(server_->port());
        if (!client.send(line))
            return "(not sent)";
        return read_reply(client);
    }

    std::unique_ptr<TestIndex> index_;
    std::unique_ptr<rux_index_server_fixture::IndexServer> server_;
    qv_error_handler previous_ = nullptr;
};

TEST_F(DamagedPostingsServer, ASearchOverADamagedTermGetsItsErrorAndTheServerServesOn)
{
    struct Case {
        const char *word;
        const char *reply;   // the start of the error reply
    };
    const Case cases[] = {
        {"cats", "ERROR index corrupted. v->tocpos<size_back_size+back_size v->tocpos="},
        {"dogs", "ERROR index corrupted. v->prev_doc<del_doc v->prev_doc=0 del_doc=127\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const std::string got = ask(fsearch(c.word));
        EXPECT_EQ(got.rfind(c.reply, 0), 0u) << got;
        EXPECT_EQ(got.find('\n'), got.size() - 1) << got;   // one line
        EXPECT_EQ(ask(fsearch("fish")).rfind("NB_DOC=1\n", 0), 0u);
    }
}

}  // namespace
