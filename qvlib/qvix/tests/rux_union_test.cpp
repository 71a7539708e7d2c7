// Union of indexes: two indexes united read back as the collection built in one go, with
// and without merging word tables, contexts and concordance; the first posting of the
// second's terms, skip pairs across the join, expanders, the word table that is written and
// the refusals.
#include "qvix/maint/rux_union.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_result.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvix/tests/rux_load_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"
#include "qvzp/vbyte.h"

namespace {

using builder_test::Builder;
using rewrite_test::Index;
using rewrite_test::Posting;
using rewrite_test::bool_strings;
using rewrite_test::postings_of;
using rewrite_test::text_of;
using builder_test::Doc;
using builder_test::Loader;
using builder_test::sample_docs;
using builder_test::Source;
using builder_test::xml_doc;
using qv_test::bytes_of_file;
using qv_test::ScratchDir;

// Looks the word up through a local copy, because the call gets a writable buffer from w.data().
// Tests compare the result with QV_NONE before they use it as an index into the per-term arrays.
uint32_t id_of(const rux *index, const std::string &word)
{
    std::string w = word;
    return get_id_rux_alph(index->alph, w.data(), 0, 0, 0, nullptr);
}

// The offset in P.toc of the term's posting number n.
uint64_t offset_of_posting(const rux *index, uint32_t term, uint32_t n)
{
    // Postings vary in length, so posting n is reached by stepping over the n before it from the
    // start of the term's list. With n = 0 the result is the start of the list itself. The caller
    // must keep n within the term's postings, as nothing here stops at the end of the list.
    const unsigned char *p = index->toc + index->term_toc_offset[term];
    uint32_t doc = 0;
    for (uint32_t i = 0; i < n; i++)
        p = skip_posting_rux(p, &doc);
    return static_cast<uint64_t>(p - index->toc);
}

// The words of each context record of doc (term ids come first in every level's record).
std::vector<std::string> contexts_of(const rux *index, uint32_t doc)
{
    std::vector<std::string> out;
    const uint64_t C = index->nb_context_table;
    const uint64_t first = index->context_offsets[doc];
    // A document's records run up to where the next document's begin; the last document has no
    // successor, so its range ends at the size of the table.
    const uint64_t last = doc + 1 < index->docs->nb_docs ? index->context_offsets[doc + 1] : C;
    for (uint64_t c = first; c < last; c++) {
        const unsigned char *p = index->ctx + index->context_table[c];
        // A record opens with its length in four bytes, lowest first, not counting those four:
        // bytes 5, 0, 0, 0 give length 5 and an end at p + 9. The top byte is widened to unsigned
        // before the shift, since a value of 128 or more shifted by 24 does not fit a signed int.
        const uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        const unsigned char *end = p + 4 + length;
        std::string words;
        // Each decoding returns the number of bytes it used, which moves p to the next value. The
        // ids are turned into words because two indexes may number the same word differently; an
        // id without a word leaves a question mark, so that it still shows in the comparison.
        for (p += 4; p < end;) {
            uint64_t term = 0;
            p += decompress_one_long_alpha_byte_64(&term, p);
            const char *word = get_string_rux_alph(index->alph, static_cast<uint32_t>(term));
            words += std::string(word != nullptr ? word : "?") + " ";
        }
        out.push_back(words);
    }
    return out;
}

// Returns what the check writes to its output file; the tests take an empty string to mean that it
// found nothing to report.
std::string check_output(rux *index)
{
    return qv_test::bytes_written_by([&](FILE *out) { check_without_context_to_rux(out, index); });
}

// The united index against the collection built in one go.
void expect_same_collection(rux *got, rux *want)
{
    // The two counts are asserted before anything else because the loops below index the arrays of
    // both indexes with the counts of got. A failed assertion leaves this helper only, and the
    // calling test goes on.
    const rux_docs *g = got->docs, *w = want->docs;
    ASSERT_EQ(g->nb_vdocs, w->nb_vdocs);
    ASSERT_EQ(g->nb_docs, w->nb_docs);
    EXPECT_EQ(got->context_level, want->context_level);
    // Counts the context records compared. Two indexes without any records would agree trivially,
    // so the total must exceed the number of documents, which means that some document has more
    // than one.
    size_t records = 0;
    for (uint32_t v = 0; v < g->nb_vdocs; v++) {
        EXPECT_STREQ(get_url_rux_docs(g, v), get_url_rux_docs(w, v));
        EXPECT_STREQ(get_info_rux_docs(g, v), get_info_rux_docs(w, v));
        EXPECT_EQ(g->first_doc[v], w->first_doc[v]);
        EXPECT_EQ(bool_strings(got, v), bool_strings(want, v)) << v;
    }
    for (uint32_t d = 0; d < g->nb_docs; d++) {
        EXPECT_EQ(g->vdoc_of_doc[d], w->vdoc_of_doc[d]);
        EXPECT_EQ(g->field_of_doc[d], w->field_of_doc[d]);
        if (want->has_concordance != 0) {
            EXPECT_EQ(text_of(got, d), text_of(want, d)) << d;
        }
        if (want->context_level >= RUX_CONTEXT_FILE) {
            EXPECT_EQ(contexts_of(got, d), contexts_of(want, d)) << d;
            records += contexts_of(got, d).size();
        }
    }
    if (want->context_level >= RUX_CONTEXT_FILE) {
        EXPECT_GT(records, g->nb_docs);
    }
    uint32_t words = 0;
    // Goes through the ids of want but looks postings up by word in both indexes, since a merged
    // table may give a word another id than the table built in one go. Ids with a null or empty
    // word are skipped, and the count of words afterwards shows that the loop really compared a
    // vocabulary.
    for (uint32_t t = 0; t < want->alph->nb_ids; t++) {
        const char *word = get_string_rux_alph(want->alph, t);
        if (word != nullptr && *word != '\0') {
            EXPECT_EQ(postings_of(got, word), postings_of(want, word)) << word;
            words++;
        }
    }
    EXPECT_GT(words, 20u);
    EXPECT_EQ(check_output(got), "");
    if (want->context_level >= RUX_CONTEXT_FILE) {
        testing::internal::CaptureStderr();   // its progress
        // What the full check reports need not be empty here: the requirement is that it reports
        // the same for the united index as for the one built in one go.
        const std::string found = qv_test::bytes_written_by([&](FILE *out) { check_to_rux(out, got); });
        const std::string expected = qv_test::bytes_written_by([&](FILE *out) { check_to_rux(out, want); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, expected);
    }
}

// The tests work through saved files in a scratch directory that is new for every test. build
// saves an index under a name, unite loads two such names and saves a third, and the tests load
// that one again, so the comparisons cover what a reader of the saved union sees and not just the
// union in memory.
class RuxUnion : public default_protocol_fixture::DefaultProtocolTest {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        // The normalizer is global to the process, so it is cleared before and after each test; a
        // setting left by another test could otherwise change how words are matched here.
        set_global_character_normalizer(nullptr);
    }
    void TearDown() override { set_global_character_normalizer(nullptr); }

    std::string prefix(const std::string &name) const { return dir.path() + "/" + name; }

    // Builds name from docs; on_alph, when given, is the word table the build starts from.
    void build(const std::string &name, const std::vector<Doc> &docs, int32_t context_level = 2,
               int32_t concordance = 1, rux_alph *on_alph = nullptr)
    {
        // The callback gets the address of this local during build_rux, so it has to stay alive
        // until the build returns.
        Source source{docs};
        Builder b = builder_test::make_builder(prefix(name), 0, context_level, concordance);
        if (on_alph != nullptr) {
            // The builder's own table is released first and on_alph takes its place without its
            // count being raised: the caller's reference passes to the builder, and the caller
            // must not release it as well.
            rm_rux_alph(b->alph, 0);
            b->alph = on_alph;
        }
        set_callback_coll_callback_rux_builder(b.get(), Source::serve, &source);
        testing::internal::CaptureStdout();
        rux *index = build_rux(b.get(), nullptr);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(save_rux(prefix(name).c_str(), index), 0);
        rm_rux(index, 0);
    }

    // Builds name from docs with its own field lines, without contexts or concordance.
    void build_with_fields(const std::string &name, const std::vector<Doc> &docs, const std::string &fields)
    {
        Source source{docs};
        Builder b = builder_test::make_builder(prefix(name), 0, 0, 0);
        // The field lines and the extension type are set before build_rux, because the documents
        // are fetched through the callback and indexed during that call.
        set_coll_context_rux_builder(b.get(), builder_test::configuration(fields));
        set_ext_type_rux_builder(b.get(), "xml", "xml");
        set_callback_coll_callback_rux_builder(b.get(), Source::serve, &source);
        testing::internal::CaptureStdout();
        rux *index = build_rux(b.get(), nullptr);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(save_rux(prefix(name).c_str(), index), 0);
        rm_rux(index, 0);
    }

    // The reply to a request line from a server with an authenticator, for a request that
    // gives no user value.
    std::string reply_without_user(rux *index, const std::string &line)
    {
        rux_query *query = init_rux_query();
        rux_engine *engine = init_rux_engine();
        rux_result *result = init_rux_result();
        rux_router *router = init_rux_router();
        // The router shares the word table and the fields of the index instead of holding its own.
        // Each count is raised for this extra holder, so that removing the router below leaves the
        // index its own reference.
        router->alph = index->alph;
        router->alph->count++;
        router->fields = index->fields;
        router->fields->count++;
        query->search_query->constraints->auth->asked = 1;
        // The text starts as a marker that stays if the request line is not accepted, and becomes
        // another if the reply cannot be written. Neither contains a URL, and every caller looks
        // for at least one URL that must appear, so a failure cannot pass for a reply that
        // withholds documents.
        std::string text = "not read";
        if (get_next_query_string_rux_protocol(query, protocol, router, engine, line.c_str(), index) == 1) {
            start_query_rux(result, query, index, nullptr, nullptr, engine, protocol);
            finish_query_rux(result, query, index, nullptr, engine, protocol);
            d_string *out = init_d_string(100);
            text = write_results_rux_protocol(out, result, index, query, nullptr, engine) == 1 ? get_buff_d_string(out)
                                                                                              : "not written";
            free_d_string(out);
        }
        rm_rux_router(router, 0);
        rm_rux_result(result, 0);
        rm_rux_engine(engine, 0);
        rm_rux_query(query, 0);
        return text;
    }

    // Loads a and b, unites them into name and saves it.
    void unite(const std::string &a, const std::string &b, const std::string &name, int merge)
    {
        // If a load or the union fails, the assertion leaves this helper before anything is saved
        // under name. Both inputs stay loaded until the end of the scope, past the removal of u,
        // which shares the tokenizer of the first.
        Index first(prefix(a)), second(prefix(b));
        ASSERT_NE(first.index, nullptr);
        ASSERT_NE(second.index, nullptr);
        rux *u = union_rux(first.index, second.index, prefix(name).c_str(), merge, nullptr);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->docs->stat_nb_docs, 0);
        EXPECT_EQ(u->tokenizer, first.index->tokenizer);
        // An expectation and not an assertion, so that u is removed even when saving fails.
        EXPECT_EQ(save_rux(prefix(name).c_str(), u), 0);
        rm_rux(u, 0);
        if (first.index->has_concordance != 0) {   // the first keeps what it had
            EXPECT_NE(first.index->concordance->coder, nullptr);
        }
    }

    ScratchDir dir;
};

// One way of building and uniting. merge goes to union_rux, the other two numbers go to build for
// the halves and for the whole alike. name becomes the end of the test's name, so it must be
// unique and hold only letters, digits or underscores, as GoogleTest demands.
struct Mode {
    const char *name;
    int merge;
    int32_t context_level;
    int32_t concordance;
};

class RuxUnionModes : public RuxUnion, public testing::WithParamInterface<Mode> {};

// 150 + 110 documents: "common" straddles skip boundaries in both halves and at the join.
TEST_P(RuxUnionModes, ReadsBackAsTheCollectionBuiltInOneGo)
{
    const Mode &m = GetParam();
    const std::vector<Doc> head = sample_docs(0, 150);
    std::vector<Doc> tail = sample_docs(150, 260);
    // Added after the 110 sample documents, so the second index holds 111 and this one becomes
    // number 150 + 110 = 260 of the union, counted from 0. Its URL is already in the first index,
    // while newword is new to the union.
    tail.push_back(xml_doc("http://example.org/0", "Again", "A repeated url with newword.", "de"));
    std::vector<Doc> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    build("a", head, m.context_level, m.concordance);
    build("whole", all, m.context_level, m.concordance);
    if (m.merge != 0) {
        build("b", tail, m.context_level, m.concordance);
    } else {   // numbered in one space: the second built on the first's words
        // Without merging, a term number must mean the same word in both indexes, so the second
        // build continues from the table saved with the first. That is why a has to be built
        // before this line.
        build("b", tail, m.context_level, m.concordance, load_rux_alph(prefix("a.alph").c_str()));
    }
    unite("a", "b", "u", m.merge);
    Index got(prefix("u")), want(prefix("whole"));
    ASSERT_NE(got.index, nullptr);
    EXPECT_EQ(got.index->has_concordance, m.concordance != 0 ? 1 : 0);
    expect_same_collection(got.index, want.index);
    // A URL in both indexes stays twice.
    EXPECT_STREQ(get_url_rux_docs(got.index->docs, 260), "http://example.org/0");
    // newword stands in the text and not in the title, and its posting falls on the second of the
    // entries that belong to document 260, one after first_doc.
    EXPECT_EQ(postings_of(got.index, "newword").at(0).doc, got.index->docs->first_doc[260] + 1);
    if (m.merge == 0) {   // without merging the second's table is written unchanged
        EXPECT_EQ(bytes_of_file(prefix("u.alph")), bytes_of_file(prefix("b.alph")));
    }
}

// The merged and the shared word table are each run with contexts and concordance and with
// neither; the last mode adds context level 3, without a concordance.
INSTANTIATE_TEST_SUITE_P(Modes, RuxUnionModes,
                         testing::Values(Mode{"SharedWordsContexts", 0, 2, 1}, Mode{"MergedWordsContexts", 1, 2, 1},
                                         Mode{"SharedWordsPlain", 0, 0, 0}, Mode{"MergedWordsPlain", 1, 0, 0},
                                         Mode{"MergedWordsConceptLevel", 1, 3, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RuxUnion, OneDocumentEachSharingATerm)
{
    for (int merge : {0, 1}) {
        SCOPED_TRACE(merge);
        build("a", {xml_doc("http://a/", "", "shared alone", "en")});
        // With merge 0 the second index is built on the first's words, so that shared has one id
        // in both; with merge 1 it numbers its words by itself and the union has to map them.
        build("b", {xml_doc("http://b/", "", "shared only", "en")}, 2, 1,
              merge != 0 ? nullptr : load_rux_alph(prefix("a.alph").c_str()));
        unite("a", "b", "u", merge);
        Index got(prefix("u"));
        ASSERT_NE(got.index, nullptr);
        Index a(prefix("a")), b(prefix("b"));
        // Documents of the second index move up by the size of the first. If the first had 4
        // entries and shared stood at entry 1 in both, the moved posting would be at 4 + 1 = 5
        // with a delta of 5 - 1 = 4, whereas a term found only in the second would keep the whole
        // 5 as its delta.
        const uint32_t D1 = a.index->docs->nb_docs;
        const uint32_t shared = id_of(got.index, "shared");
        ASSERT_NE(shared, QV_NONE);
        const std::vector<Posting> postings = postings_of(got.index, "shared");
        ASSERT_EQ(postings.size(), 2u);
        const uint32_t moved = D1 + postings_of(b.index, "shared").at(0).doc;
        // The per-term figures must cover both halves: the frequencies add up, 1 + 1 = 2, and the
        // last document is the second's one after the move, not its number in the second index.
        EXPECT_EQ(got.index->term_df[shared], 2u);
        EXPECT_EQ(got.index->term_last_doc[shared], moved);
        EXPECT_EQ(postings[0], postings_of(a.index, "shared").at(0));
        EXPECT_EQ(postings[1].doc, moved);
        EXPECT_EQ(postings[1].delta, moved - postings[0].doc);
        // A term only in the second: its first delta is its document moved by D1, and with
        // merging its id follows the first's words.
        const std::vector<Posting> only = postings_of(got.index, "only");
        ASSERT_EQ(only.size(), 1u);
        EXPECT_EQ(only[0].delta, D1 + postings_of(b.index, "only").at(0).doc);
        // Holds in both modes: a word new to the union gets an id past all terms of the first,
        // either from the mapping or because the second was built on the first's table. Words of
        // the first keep their ids, as the next line checks.
        EXPECT_GE(id_of(got.index, "only"), a.index->nb_terms);
        EXPECT_EQ(id_of(got.index, "alone"), id_of(a.index, "alone"));
        EXPECT_EQ(check_output(got.index), "");
    }
}

// 99 postings of "common" in the first: the second's first is posting 99 and gets no pair,
// its second (posting 100) gets one based on the second's first document.
TEST_F(RuxUnion, SkipPairAtTheHundredthPostingAcrossTheJoin)
{
    build("a", sample_docs(0, 99), 0, 0);
    build("b", sample_docs(99, 102), 0, 0);
    unite("a", "b", "u", 1);
    Index got(prefix("u"));
    ASSERT_NE(got.index, nullptr);
    const uint32_t common = id_of(got.index, "common");
    ASSERT_NE(common, QV_NONE);
    const std::vector<Posting> postings = postings_of(got.index, "common");
    ASSERT_EQ(postings.size(), 102u);
    // Skip entries are single numbers, two to a pair, and term_first_skip counts numbers and not
    // pairs. With 102 postings there are pairs for postings 0 and 100, hence the 4 numbers
    // expected below. The list of the last term has no successor and ends at nb_skip.
    const uint64_t *pairs = got.index->skip + got.index->term_first_skip[common];
    const uint32_t end = common + 1 < got.index->nb_terms ? got.index->term_first_skip[common + 1] : got.index->nb_skip;
    ASSERT_EQ(end - got.index->term_first_skip[common], 4u);
    EXPECT_EQ(pairs[0], 0u);
    // The first number of a pair is the document of the posting before the one it points to, the
    // base to which that posting's delta is added. For posting 100 this is posting 99, which comes
    // from the second index, so its moved number must stand here; for posting 0 nothing precedes
    // and the base is 0.
    EXPECT_EQ(pairs[2], postings[99].doc);
    Index a(prefix("a")), b(prefix("b"));
    EXPECT_EQ(postings[99].doc, a.index->docs->nb_docs + postings_of(b.index, "common").at(0).doc);
    // The second number is where posting 100 starts in the united toc, found here by walking the
    // list, so a jump through the pair and a plain read must arrive at the same byte.
    EXPECT_EQ(pairs[3], offset_of_posting(got.index, common, 100));
    EXPECT_EQ(check_output(got.index), "");
}

// An expander present in one index is carried over byte for byte, but a concordance is written
// only when both have one: a was built without it, so b's is dropped and the result says it has
// none.
TEST_F(RuxUnion, ExpanderAndConcordanceOfOnlyOneIndex)
{
    build("a", sample_docs(0, 5), 2, 0);
    build("b", sample_docs(5, 9), 2, 1);
    ASSERT_TRUE(qv_test::exists(prefix("b.expo")));
    // Leaves b as the only one with an expander. The result of the removal is ignored, so it does
    // not matter whether a had such a file.
    std::remove(prefix("a.expo").c_str());
    unite("a", "b", "u", 1);
    EXPECT_EQ(bytes_of_file(prefix("u.expo")), bytes_of_file(prefix("b.expo")));
    EXPECT_FALSE(qv_test::exists(prefix("u.ccd")));
    Index got(prefix("u"));
    ASSERT_NE(got.index, nullptr);
    EXPECT_EQ(got.index->has_concordance, 0);

    // Neither has an expander: none is written.
    std::remove(prefix("b.expo").c_str());
    // Saved under a fresh name, because u.expo from the first union is still in the directory and
    // would hide whether this union writes one.
    unite("a", "b", "v", 1);
    EXPECT_FALSE(qv_test::exists(prefix("v.expo")));
}

// The second built with the first's word table as its parent: its own words join the
// parent, which is written as the result's table.
TEST_F(RuxUnion, SecondWithParentWordTable)
{
    build("a", {xml_doc("http://a/", "", "alpha shared", "en")});
    {
        Index first(prefix("a"));
        ASSERT_NE(first.index, nullptr);
        // own starts empty and refers to the first's table as its parent, whose count is raised
        // for that link. build takes own over, so it is not released here.
        rux_alph *own = init_rux_alph();
        own->parent = first.index->alph;
        first.index->alph->count++;
        build("b", {xml_doc("http://b/", "", "shared beta", "en")}, 2, 1, own);
    }
    Index first(prefix("a")), second(prefix("b"));
    ASSERT_NE(second.index, nullptr);
    ASSERT_EQ(second.index->alph->parent, nullptr);   // a saved table holds its own words
    // The link to the parent is not restored by loading, so it is set again by hand, with the
    // count raised because both indexes now hold the first's table.
    second.index->alph->parent = first.index->alph;
    first.index->alph->count++;
    const uint32_t before = first.index->alph->nb_ids;
    rux *u = union_rux_without_alph_merge(first.index, second.index, prefix("u").c_str());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->alph, second.index->alph);
    // The union changes the first's table in memory: the second's own words are added to the
    // parent, so its number of ids grows, although u itself points to the second's table.
    EXPECT_GT(first.index->alph->nb_ids, before);
    EXPECT_EQ(save_rux(prefix("u").c_str(), u), 0);
    rm_rux(u, 0);
    Index got(prefix("u"));
    ASSERT_NE(got.index, nullptr);
    EXPECT_EQ(postings_of(got.index, "shared").size(), 2u);
    EXPECT_EQ(postings_of(got.index, "beta").size(), 1u);
    // alpha occurs in the first index alone, so finding it in the reloaded union shows that the
    // saved table holds the parent's words too, not just those of the second.
    EXPECT_EQ(postings_of(got.index, "alpha").size(), 1u);
    EXPECT_EQ(check_output(got.index), "");
}

// An empty first index: the second's postings come through unmoved, its document 0 too.
TEST_F(RuxUnion, EmptyFirstIndex)
{
    // With no documents in the first index the shift is 0. It has no words either, so the second
    // can be united without merging although it was not built on the first's table: there are no
    // ids that could disagree.
    ASSERT_TRUE(rux_load_fixture::save_small_index(prefix("e"), {}, {}, {}));
    build("b", sample_docs(0, 4), 0, 0);
    for (int merge : {0, 1}) {
        SCOPED_TRACE(merge);
        unite("e", "b", "u", merge);
        Index got(prefix("u")), b(prefix("b"));
        ASSERT_NE(got.index, nullptr);
        ASSERT_EQ(got.index->docs->nb_docs, b.index->docs->nb_docs);
        for (const char *word : {"common", "title", "w1", "sentence"}) {
            // Two empty lists would compare equal on the next line, so each word must first be
            // shown to occur.
            EXPECT_FALSE(postings_of(b.index, word).empty()) << word;
            EXPECT_EQ(postings_of(got.index, word), postings_of(b.index, word)) << word;
        }
        EXPECT_EQ(check_output(got.index), "");
    }
}

// Levels 2 and 0 cannot be joined. This refusal is an ordinary null result with a message on
// stderr, so the caller carries on, unlike the clash of word ids in the last test, which ends the
// process.
TEST_F(RuxUnion, RefusesIndexesOfDifferentContextLevels)
{
    build("a", sample_docs(0, 3), 2, 0);
    build("b", sample_docs(3, 6), 0, 0);
    Index first(prefix("a")), second(prefix("b"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(union_rux(first.index, second.index, prefix("u").c_str(), 1, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("different context levels"), std::string::npos);
}

// Only one of the two indexes has access strings, in either order: the united index has
// them, each document keeps its own or none, and a query without a user value still gets
// none of the restricted documents.
TEST_F(RuxUnion, RestrictedDocumentsOfEitherIndexStayRestricted)
{
    // Makes three documents; when restricted, numbers 0 and 2 carry an access string and number 1
    // does not, so a single index holds both kinds.
    auto docs = [](const std::string &host, bool restricted) {
        std::vector<Doc> out;
        for (int i = 0; i < 3; i++) {
            std::string xml = "<doc><body>common text " + std::to_string(i) + "</body>";
            if (restricted && i != 1)
                xml += "<acl>staff</acl><k>2</k>";
            out.push_back({"http://" + host + "/" + std::to_string(i), "xml", xml + "</doc>"});
        }
        return out;
    };
    build_with_fields("open", docs("open", false), builder_test::kFields);
    // The two added field lines tie the acl and k elements to access control. The open index is
    // built without them and so has no access strings at all, which is the case the union has to
    // fill in.
    build_with_fields("closed", docs("closed", true), std::string(builder_test::kFields) + "auth:acl\nauthtype:k\n");
    const std::string request = "FSEARCH FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 TYPE=\"body\" "
                                "QUERY=\"common\" ENDTYPE ENDRQ";
    {
        Index closed(prefix("closed"));
        ASSERT_NE(closed.index, nullptr);
        ASSERT_EQ(closed.index->docs->has_access, 1);
        // The behaviour before the union, as a baseline: the closed index alone already shows
        // document 1 and withholds document 0 when no user value is given.
        const std::string alone = reply_without_user(closed.index, request);
        EXPECT_NE(alone.find("http://closed/1"), std::string::npos) << alone;
        EXPECT_EQ(alone.find("http://closed/0"), std::string::npos) << alone;
    }
    // The order decides which half has to be given empty entries: with open first the documents
    // lacking access strings come before those that have them, with closed first they come after.
    for (bool closed_first : {false, true}) {
        SCOPED_TRACE(closed_first);
        unite(closed_first ? "closed" : "open", closed_first ? "open" : "closed", "u", 1);
        Index got(prefix("u"));
        ASSERT_NE(got.index, nullptr);
        const rux_docs *t = got.index->docs;
        ASSERT_EQ(t->nb_vdocs, 6u);
        rux_constraints *set = init_rux_constraints();
        set->auth->asked = 1;
        std::string passing;
        // Applies the constraints directly to the first entry of each document, apart from any
        // query. Four of the six should pass, and as they are collected in document order the
        // expected string also shows which index came first.
        for (uint32_t v = 0; v < t->nb_vdocs; v++)
            if (apply_rux_constraints(nullptr, 0, set, t->first_doc[v], 0, got.index, nullptr) == 1)
                passing += std::string(get_url_rux_docs(t, v)) + " ";
        rm_rux_constraints(set, 0);
        EXPECT_EQ(passing, closed_first ? "http://closed/1 http://open/0 http://open/1 http://open/2 "
                                        : "http://open/0 http://open/1 http://open/2 http://closed/1 ");
        EXPECT_EQ(t->has_access, 1);
        // The expectation above does not stop the test, so the loop tests has_access again before
        // it reads the access arrays.
        for (uint32_t v = 0; t->has_access != 0 && v < t->nb_vdocs; v++) {
            const std::string url = get_url_rux_docs(t, v);
            const bool restricted = url == "http://closed/0" || url == "http://closed/2";
            // Each string is cut out by offset and length; a document without restriction must
            // have length 0 and not pick up a neighbour's text.
            EXPECT_EQ(std::string(t->access + t->access_offsets[v], t->access_lengths[v]), restricted ? "staff" : "")
                << url;
        }
        // The same rule seen through a whole request, from the parsed line to the written reply.
        const std::string answer = reply_without_user(got.index, request);
        for (const char *url : {"http://open/0", "http://open/2", "http://closed/1"})
            EXPECT_NE(answer.find(url), std::string::npos) << url << "\n" << answer;
        for (const char *url : {"http://closed/0", "http://closed/2"})
            EXPECT_EQ(answer.find(url), std::string::npos) << url << "\n" << answer;
    }
}

// A first word table whose words collide once normalised cannot keep its ids.
TEST_F(RuxUnion, FirstWordChangingIdIsFatal)
{
    ASSERT_TRUE(rux_load_fixture::save_small_index(prefix("a"), {"http://a/"}, {1}, {"Word", "word"}));
    ASSERT_TRUE(rux_load_fixture::save_small_index(prefix("b"), {"http://b/"}, {1}, {"other"}));
    Index first(prefix("a")), second(prefix("b"));
    ASSERT_NE(first.index, nullptr);
    ASSERT_NE(second.index, nullptr);
    // Word and word have separate ids in the first table but fall together in the merged one, so
    // one of them would change its id, while the union relies on the first's ids staying as they
    // are. The call ends the process with code 1; EXPECT_EXIT runs it in a child process, so the
    // test itself goes on.
    EXPECT_EXIT(union_rux(first.index, second.index, prefix("u").c_str(), 1, nullptr), testing::ExitedWithCode(1),
                "wrong mapping for main index alph");
}

}  // namespace
