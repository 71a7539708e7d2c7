// A build whose documents a feeding program pushes over loopback gives the index a file
// list of the same documents gives.
#include "qvix/build/rux_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/build/rux_build.h"
#include "qvix/index/rux_docs.h"
#include "qvix/build/rux_feed_client.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

using builder_test::Doc;
using builder_test::Loader;
using builder_test::xml_doc;

// Builds with the options and the word tokenizer, saves the index; false when none came.
bool build(const std::vector<std::pair<std::string, std::string>> &pairs, const std::string &prefix)
{
    // Nothing after make_rux_builder reads the option list, so it is released before the null test
    // and both ways out leave it freed.
    at_val *options = init_at_val();
    for (const auto &[k, v] : pairs)
        set_info_at_val(options, k.c_str(), v.c_str());
    rux_builder *b = make_rux_builder(nullptr, options);
    rm_at_val(options, 0);
    if (b == nullptr)
        return false;
    // This function gives up its own hold on the tokenizer before build_rux runs, so during the
    // build the tokenizer lives by the builder's hold.
    tokenizer_o *words = builder_test::word_tokenizer();
    set_tokenizer_o_rux_builder(b, words);
    rm_tokenizer_o(words, 0);
    // The build's standard output is captured and dropped to keep it out of the test log. Google
    // Test allows one capture at a time, so it must be closed here before another build opens its
    // own.
    testing::internal::CaptureStdout();
    rux *index = build_rux(b, nullptr);
    testing::internal::GetCapturedStdout();
    const bool saved = index != nullptr && save_rux(prefix.c_str(), index) == 0;
    rm_rux(index, 0);
    rm_rux_builder(b, 0);
    return saved;
}

// URLs come back in virtual document order, so comparing two results compares the numbering as
// well. A failed load records a failure and gives an empty list.
std::vector<std::string> urls_of(const std::string &prefix)
{
    std::vector<std::string> urls;
    Loader loader(prefix);
    rux *index = loader.load();
    EXPECT_NE(index, nullptr) << prefix;
    if (index != nullptr)
        for (uint32_t v = 0; v < get_nb_vdocs_rux(index); v++)
            urls.push_back(general_get_url_rux(index, v));
    rm_rux(index, 0);
    return urls;
}

TEST(RuxBuilderFeed, PushedDocumentsBuildTheIndexAFileListBuilds)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string fields = dir.write("fields", builder_test::kFields);
    std::vector<Doc> docs;
    std::string list;
    // Titles repeat every three documents, bodies are empty for 0, 4 and 8, and the languages
    // alternate.
    for (int i = 0; i < 12; i++) {
        docs.push_back(xml_doc("http://feed/" + std::to_string(i), "Title " + std::to_string(i % 3),
                               i % 4 == 0 ? "" : "Body w" + std::to_string(i), i % 2 ? "en" : "fr"));
        // A file list names files, so its URLs are their paths: the feed sends the same.
        docs.back().url = dir.write("d" + std::to_string(i) + ".xml", docs.back().content);
        list += docs.back().url + "\n";
    }
    // Both builds get these options, so what differs between them is the prefix and the source of
    // the documents.
    const std::string common[][2] = {{"-fields", fields}, {"-ext", "xml xml"}, {"-ctx", "0"}, {"-ccd", "1"}};
    std::vector<std::pair<std::string, std::string>> listed{{"-prefix", dir.at("list")}, {"-list", dir.write("list", list)}};
    for (const auto &c : common)
        listed.push_back({c[0], c[1]});
    ASSERT_TRUE(build(listed, dir.at("list")));

    // A free loopback port for the builder to listen on.
    const int probe = skt_listen("127.0.0.1", 0);
    // Port 0 lets the system choose a port. Its number is read back before the socket closes, so
    // that the builder can bind it.
    ASSERT_GE(probe, 0);
    const int port = skt_local_port(probe);
    skt_close(probe);
    // build() blocks the main thread while it waits for documents, so the client needs a thread of
    // its own. The captured locals outlive it because of the join below.
    std::thread feeder([&] {
        rux_dcp_client *client = nullptr;
        // The builder listens once its walk starts; refused connections end at once.
        for (int attempt = 0; client == nullptr && attempt < 200000; attempt++) {
            client = init_rux_dcp_client("127.0.0.1", port);
            if (client == nullptr)
                std::this_thread::yield();
        }
        // A fatal assertion here leaves just the lambda; the thread still ends and can be joined.
        ASSERT_NE(client, nullptr);
        // Documents go out in the order of the list, which the comparison of numbering relies on.
        for (const Doc &d : docs)
            EXPECT_GT(write_doc_rux_dcp_client(client, d.url.c_str(), d.content.c_str(),
                                               static_cast<uint32_t>(d.content.size())),
                      0);
        close_rux_dcp_client(client);
        free_rux_dcp_client(client);
    });
    std::vector<std::pair<std::string, std::string>> fed{
        {"-prefix", dir.at("feed")}, {"-port", std::to_string(port)}, {"-connect_timeout", "20000"},
        {"-reconnect_timeout", "1"}};
    for (const auto &c : common)
        fed.push_back({c[0], c[1]});
    // The result is kept and asserted after the join: returning earlier would destroy a joinable
    // std::thread, which terminates the program.
    const bool built = build(fed, dir.at("feed"));
    feeder.join();
    ASSERT_TRUE(built);
    EXPECT_EQ(urls_of(dir.at("feed")), urls_of(dir.at("list")));
    for (const char *extension : {".toc", ".ccd", ".alph"})
        EXPECT_EQ(qv_test::bytes_of_file(dir.at("feed") + extension), qv_test::bytes_of_file(dir.at("list") + extension))
            << extension;
}

}  // namespace
