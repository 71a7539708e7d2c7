// Duplicate detection against a real builder server and query server on loopback: documents
// signed and sent to two segments of a unique index, found again from a new document's
// signature (the document itself excluded by its id), removed from every segment, merged,
// and the segments' sizes read from the files the builder wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvcl/near_dup.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/client/rux_client_handle.h"
#include "qvix/client/unq_commands.h"
#include "qvix/client/unq_context.h"
#include "qvix/client/unq_search.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvltk/ltk_engine.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"

namespace {

constexpr char kFields[] = "std:body:body\nbol:id\ninfo:sortedbody\ninfo:link\n";
constexpr uint32_t kWait = 10000000;
// An id that would end the constraint's term, and the constraint, were it not escaped.
constexpr char kSelf[] = "se\\l}f";

const char kRiver[] =
    "The quick brown fox jumps over the lazy dog near the river bank. A second sentence tells of cats and "
    "mice playing in the old barn until the farmer comes home.";
const char kOther[] =
    "Markets opened higher on Monday as investors weighed fresh data. Analysts expect rates to stay unchanged "
    "through the summer months.";

builder_test::Builder unique_builder(const std::string &prefix)
{
    builder_test::Builder b(init_rux_builder(0));
    set_prefix_rux_builder(b.get(), prefix.c_str());
    b->alph = init_rux_alph();
    coll_context *conf = builder_test::configuration(kFields);
    set_max_info_size_coll_context(conf, 1 << 20);   // a signature is longer than the usual info
    set_coll_context_rux_builder(b.get(), conf);
    set_ext_type_rux_builder(b.get(), "xml", "xml");
    tokenizer_o *words = builder_test::word_tokenizer();
    EXPECT_EQ(set_tokenizer_o_rux_builder(b.get(), words), 1);
    rm_tokenizer_o(words, 0);
    EXPECT_EQ(set_sent_tokenizer_o_rux_builder(b.get(), builder_test::sentence_tokenizer()), 1);
    b->context_level = 2;
    b->concordance_level = 1;
    return b;
}

struct Servers {
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers{dir.path()};
    builder_test::Builder shared = unique_builder(dir.at("unused"));
    bs_test::Options options;
    bs_test::RunningServer builder{shared.get(), options.map};
    bs_test::QueryServer query;
    ~Servers() { set_index_root_rux(""); }
};

struct Unique {
    unq_context *context = init_unq_context();
    ltk_engine *engine = init_ltk_engine();
    d_string *xml = init_d_string(256);
    d_string *scratch = init_d_string(256);
    Unique()
    {
        context->atom_size = 3;
        context->retry_pause = 1000;
        set_tokenizers_unq_context(context, builder_test::word_tokenizer(), builder_test::sentence_tokenizer());
    }
    ~Unique()
    {
        free_d_string(xml);
        free_d_string(scratch);
        rm_ltk_engine(engine, 0);
        rm_unq_context(context);
    }
    dupdoc_signature *sign(const char *text)
    {
        return text_to_unique_signature(text, context, engine, nullptr, init_dupdoc_signature("", nullptr, 1));
    }
    // The document as the writer stores it: id, words, signature and link.
    int32_t send(int port, const std::string &prefix, const std::string &id, const char *text)
    {
        dupdoc_signature *sig = sign(text);
        EXPECT_NE(sig, nullptr);
        dupdoc_sig_to_xml(xml, sig, ("link-" + id).c_str(), id.c_str(), scratch);
        rm_dupdoc_signature(sig);
        return send_doc_to_rux_server(get_buff_d_string(xml), "127.0.0.1", port, kWait, prefix.c_str(),
                                      ("http://docs/" + id).c_str());
    }
};

std::vector<std::string> names_of(const d_strings *names, int32_t n)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; i++)
        out.emplace_back(get_at_d_strings(nullptr, names, static_cast<uint32_t>(i)));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(UnqWithServers, DuplicatesAreFoundInEverySegmentAndGoneOnceRemoved)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    Servers s;
    Unique u;
    const int port = s.builder.port();
    const std::string prefix = "uq/docs.index";
    std::string second;
    get_index_name(1, prefix.c_str(), second);
    ASSERT_EQ(second, "uq/docs_1.index");

    ASSERT_EQ(u.send(port, prefix, "a", kRiver), 0);
    ASSERT_EQ(u.send(port, prefix, kSelf, kRiver), 0);
    ASSERT_EQ(u.send(port, prefix, "other", kOther), 0);
    ASSERT_EQ(u.send(port, second, "b", kRiver), 0);
    EXPECT_EQ(commit_docs_to_rux_server("127.0.0.1", port, kWait, prefix.c_str(), 1), 0);

    rux_client_handle *handle = init_rux_client_handle();
    add_server_rux_client_handle(handle, "127.0.0.1", s.query.port());
    set_timeout_rux_client_handle(handle, kWait);
    unq_result *result = init_unq_result();
    result->names = init_d_strings(4);
    result->scores = init_df_tab(8);
    result->threshold = 0.9f;
    dupdoc_signature *sig = u.sign(kRiver);
    ASSERT_NE(sig, nullptr);
    ASSERT_GT(sig->nb_atoms, 0u);

    u.context->current_segment = 1;
    int32_t found = find_duplicate_documents(u.context, result, sig, kSelf, prefix.c_str(), nullptr, handle);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(names_of(result->names, std::max(found, 0)), (std::vector<std::string>{"link-a", "link-b"}));
    float ratio = 0;
    get_df_tab(result->scores, 0, &ratio);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    // Only the first segment searched: the copy in the second is not seen.
    u.context->current_segment = 0;
    EXPECT_EQ(find_duplicate_documents(u.context, result, sig, kSelf, prefix.c_str(), nullptr, handle), 1);

    u.context->current_segment = 1;
    EXPECT_EQ(remove_doc_from_rux_server("127.0.0.1", port, kWait, prefix.c_str(), "http://docs/a", 1), 0);
    found = find_duplicate_documents(u.context, result, sig, kSelf, prefix.c_str(), nullptr, handle);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(names_of(result->names, std::max(found, 0)), std::vector<std::string>{"link-b"});

    // Another text finds only itself, which its id keeps out.
    dupdoc_signature *other = u.sign(kOther);
    EXPECT_EQ(find_duplicate_documents(u.context, result, other, "other", prefix.c_str(), nullptr, handle), 0);
    rm_dupdoc_signature(other);

    // Both segments have their files; full ones send new documents to a third.
    EXPECT_GT(get_segment_size_unq(s.dir.at(prefix)), 0);
    EXPECT_GT(get_segment_size_unq(s.dir.at(second)), 0);
    u.context->max_segment_size = 1;
    EXPECT_EQ(set_current_unique_index(u.context, s.dir.at(prefix).c_str()), 2);

    // With the builder gone a command fails: never a silent success.
    s.builder.stop();
    EXPECT_EQ(u.send(port, prefix, "late", kRiver), UNQ_NO_SERVER);
    EXPECT_EQ(commit_docs_to_rux_server("127.0.0.1", port, kWait, prefix.c_str(), 0), UNQ_NO_SERVER);

    rm_dupdoc_signature(sig);
    rm_d_strings(result->names, 0);
    free_df_tab(result->scores);
    rm_unq_result(result);
    rm_rux_client_handle(handle, 0);
}

}  // namespace
