// A chunk-only build kept in its state file, restored, extended and loaded as a
// builder-only index answers as the index built from all its documents in one go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_loader.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "rux_builder_fixture.h"

namespace {

using namespace builder_test;

// Builds 55 sample documents twice: as a chunk-only build in two runs under the prefix "live", and
// in one run under "whole". The second live run starts from the state file the first one saved,
// and configure_restored must give the builder its settings before any more documents are built.
// Both results are then loaded and compared from the outside in: documents, stored texts, context
// tables, then the postings of each word that has any. postings_of hides where the bytes come
// from, since one index answers through its builder and the other from its own posting table. The
// damaged-file case comes last because it cuts short a file that the earlier loads need.
struct IndexFree {
    void operator()(rux *index) const { rm_rux(index, 0); }
};
using Index = std::unique_ptr<rux, IndexFree>;

// What a restored builder's caller gives it again: everything the state file leaves out.
void configure_restored(rux_builder *b, const std::string &prefix)
{
    set_prefix_rux_builder(b, prefix.c_str());
    // The restored builder already has a word table, so it is freed before the pointer is
    // replaced. The table loaded here is the one the earlier run left under the same prefix;
    // per-term data such as term_df is indexed by its ids, so an empty table would number the
    // words afresh and mismatch the restored counts.
    rm_rux_alph(b->alph, 0);
    b->alph = load_rux_alph((prefix + ".alph").c_str());
    ASSERT_NE(b->alph, nullptr);
    set_coll_context_rux_builder(b, configuration());
    set_ext_type_rux_builder(b, "xml", "xml");
    tokenizer_o *words = word_tokenizer();
    EXPECT_EQ(set_tokenizer_o_rux_builder(b, words), 1);
    rm_tokenizer_o(words, 0);
    EXPECT_EQ(set_sent_tokenizer_o_rux_builder(b, sentence_tokenizer()), 1);
    b->chunk_only = 1;
}

// The posting bytes of word in index, "" when it has none.
std::string postings_of(rux *index, const char *word)
{
    // The look-up takes a writable buffer, so it gets a copy and the caller's literal stays
    // untouched.
    std::string copy(word);
    const uint32_t t = get_id_rux_alph(index->alph, copy.data(), 0, 0, 1, nullptr);
    if (t == QV_NONE)
        return "<no such word>";
    if (index->builder != nullptr) {
        d_string *out = init_d_string(64);
        const uint64_t n = mmap_load_toc_from_builder_chunk_rux_builder(out, index, t, nullptr);
        // The length is passed explicitly because postings are binary: a zero byte inside them
        // would otherwise end the string early.
        std::string bytes = n == QV_NONE ? std::string() : std::string(get_buff_d_string(out), n);
        free_d_string(out);
        return bytes;
    }
    // The word table can hold ids past the index's per-term arrays; such a word has no postings,
    // and reading its offset would run off the array.
    if (t >= index->nb_terms)
        return "";
    const uint64_t begin = index->term_toc_offset[t];
    // Only start offsets are stored, so the end is the smallest start beyond this one, or the
    // table's length for the last list. All terms are scanned because the lists need not lie in id
    // order. With starts 0, 40 and 25 and a length of 60, term 0 moves its end from 60 to 40 to
    // 25, while term 1 keeps 60. Terms with no documents are passed over, as their offsets bound
    // no list.
    uint64_t end = index->toc_length;
    for (uint32_t u = 0; u < index->nb_terms; u++)   // the next term's postings in the file
        if (index->term_toc_offset[u] > begin && index->term_toc_offset[u] < end && index->term_df[u] > 0)
            end = index->term_toc_offset[u];
    return index->term_df[t] == 0 ? std::string() : std::string(reinterpret_cast<const char *>(index->toc) + begin, end - begin);
}

}  // namespace

TEST(RuxBuilderOnlyIndex, RestoredAndExtendedChunkOnlyBuildAnswersLikeOneBuild)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);   // the index file names its tokenizer's kind
    ASSERT_EQ(register_qvix_kinds(), 1);     // a builder-only index loads through the live builder's kinds
    qv_test::ScratchDir dir;
    const std::string live = dir.at("live"), whole = dir.at("whole");
    // The upper bound is excluded: documents 0 to 29, then 30 to 54, which gives the counts of 30
    // and 55 checked below.
    const std::vector<Doc> first = sample_docs(0, 30), second = sample_docs(30, 55);

    {   // first run: chunk-only, then the state
        Builder b = make_builder(live, 0, 2, 1, 1);
        set_command(b.get(), first);
        // A chunk-only build hands back no index, so null is the expected result here, unlike the
        // full build further down.
        ASSERT_EQ(build_rux(b.get(), nullptr), nullptr);
        ASSERT_EQ(save_rux_builder(b.get(), (live + ".bdr").c_str()), 0);
    }
    {   // second run: restored, extended, saved again
        Builder b(load_rux_builder((live + ".bdr").c_str()));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->nb_vdocs, 30);
        configure_restored(b.get(), live);
        set_command(b.get(), second);
        ASSERT_EQ(build_rux(b.get(), nullptr), nullptr);
        EXPECT_EQ(b->nb_vdocs, 55);
        ASSERT_EQ(save_rux_builder(b.get(), (live + ".bdr").c_str()), 0);
    }
    std::vector<Doc> all = first;
    all.insert(all.end(), second.begin(), second.end());
    Builder one = make_builder(whole, 0, 2, 1, 0);
    set_command(one.get(), all);
    {
        Index built(build_rux(one.get(), nullptr));
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(save_rux(whole.c_str(), built.get()), 0);
    }
    Loader whole_loader(whole);
    Index expected(whole_loader.load());
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(expected->toc, nullptr);

    rux_loader *loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, live.c_str());
    Index got(load_from_loader_rux(loader, nullptr, nullptr));
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got->builder, nullptr);

    // Fatal on a mismatch, because the loops below use one index's count to read both.
    ASSERT_EQ(get_nb_vdocs_rux(got.get()), get_nb_vdocs_rux(expected.get()));
    ASSERT_EQ(get_nb_docs_rux(got.get()), get_nb_docs_rux(expected.get()));
    for (uint32_t v = 0; v < get_nb_vdocs_rux(got.get()); v++) {
        EXPECT_STREQ(general_get_url_rux(got.get(), v), general_get_url_rux(expected.get(), v));
        EXPECT_EQ(get_first_doc_id_rux(got.get())[v], get_first_doc_id_rux(expected.get())[v]);
        d_string *a = init_d_string(16), *e = init_d_string(16);
        general_get_bool_strings_rux(a, got.get(), v);
        general_get_bool_strings_rux(e, expected.get(), v);
        EXPECT_STREQ(get_buff_d_string(a), get_buff_d_string(e)) << v;
        free_d_string(a);
        free_d_string(e);
    }
    ASSERT_NE(got->concordance, nullptr);
    d_string *a = init_d_string(64), *e = init_d_string(64);
    for (uint32_t d = 0; d < get_nb_docs_rux(got.get()); d++) {
        EXPECT_EQ(general_get_info_id_rux(got.get(), d), general_get_info_id_rux(expected.get(), d));
        EXPECT_EQ(get_type_rux(got.get())[d], get_type_rux(expected.get())[d]);
        // Requiring some text keeps two empty strings from passing as a match.
        EXPECT_GT(get_text_rux_concordance(a, got->concordance, d, nullptr), 0u) << d;
        get_text_rux_concordance(e, expected->concordance, d, nullptr);
        EXPECT_STREQ(get_buff_d_string(a), get_buff_d_string(e)) << d;
    }
    free_d_string(a);
    free_d_string(e);
    // Contexts are found through the same tables in the same P.ctx bytes.
    ASSERT_EQ(got->nb_context_table, expected->nb_context_table);
    ASSERT_GT(got->nb_context_table, 0u);
    for (uint32_t d = 0; d < get_nb_docs_rux(got.get()); d++)
        ASSERT_EQ(got->context_offsets[d], expected->context_offsets[d]) << d;
    for (uint64_t c = 0; c < got->nb_context_table; c++)
        ASSERT_EQ(got->context_table[c], expected->context_table[c]) << c;
    // The lengths must agree before the bytes are compared, as one length bounds the read of both.
    ASSERT_EQ(got->ctx_length, expected->ctx_length);
    EXPECT_EQ(std::memcmp(got->ctx, expected->ctx, got->ctx_length), 0);
    // Every word of the one build has the same postings, byte for byte, and the same counts.
    uint32_t compared = 0;
    for (uint32_t t = 0; t < expected->nb_terms; t++) {
        const char *word = get_string_rux_alph(expected->alph, t);
        if (word == nullptr || expected->term_df[t] == 0)
            continue;
        SCOPED_TRACE(word);
        std::string copy(word);
        // Words are matched by spelling, so the comparison does not depend on both tables giving a
        // word the same id.
        const uint32_t u = get_id_rux_alph(got->alph, copy.data(), 0, 0, 1, nullptr);
        ASSERT_NE(u, QV_NONE);
        EXPECT_EQ(got->builder->term_df[u], expected->term_df[t]);
        EXPECT_EQ(got->builder->term_last_doc[u], expected->term_last_doc[t]);
        EXPECT_EQ(postings_of(got.get(), word), postings_of(expected.get(), word));
        compared++;
    }
    // Guards against a loop that skipped nearly every word and so proved nothing.
    EXPECT_GT(compared, 20u);
    rm_rux_loader(loader, 0);

    // Without the load-concordance flag the texts are read from the open file instead.
    loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, live.c_str());
    set_load_concordance_rux_loader(loader, 0);
    Index streamed(load_from_loader_rux(loader, nullptr, nullptr));
    ASSERT_NE(streamed, nullptr);
    ASSERT_NE(streamed->concordance, nullptr);
    EXPECT_EQ(streamed->concordance->map, nullptr);
    a = init_d_string(64);
    e = init_d_string(64);
    // The last document is read first, so the text must be found by its offset and not by reading
    // on from the start.
    const uint32_t last = get_nb_docs_rux(streamed.get()) - 1;
    EXPECT_GT(get_text_rux_concordance(a, streamed->concordance, last, nullptr), 0u);
    get_text_rux_concordance(e, expected->concordance, last, nullptr);
    EXPECT_STREQ(get_buff_d_string(a), get_buff_d_string(e));
    free_d_string(a);
    free_d_string(e);
    rm_rux_loader(loader, 0);

    // A P.ccd of another length than the state recorded loads nothing.
    ASSERT_EQ(truncate((live + ".ccd").c_str(), 10), 0);
    testing::internal::CaptureStderr();
    loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, live.c_str());
    // The result is expected to be null, so no owner is set up for it.
    EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error in concordance"), std::string::npos);
    rm_rux_loader(loader, 0);
}
