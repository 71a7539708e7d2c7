// Query text analysis over a small built index: keywords, negation, words absent from the
// word table with and without a conjunctive query, quoted phrases as pair keys (closed and
// never closed), the required-term count; and the relevant-document choice of terms by
// the two term sets.
#include "qvidx/qv_index/qv_index_bool_preprocess.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_transparency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <set>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace {

// The key is written in signed decimal, so a pair number above the int32_t range would appear with
// a minus sign. The corpus and the lookups both build the key here, so any change to its form
// reaches both sides.
std::string pair_key(const char *pair)
{
    return "__c" + std::to_string(static_cast<int32_t>(bigram_to_num(pair)));
}

// A built index with short cuts for the checks: term id by word, document frequency by id, and
// attaching a term set.
struct Built : qvidx_test::mem_built_index {
    using mem_built_index::mem_built_index;
    uint32_t word(const std::string &text) const { return inString_alph_o(index->alph, text.c_str(), nullptr); }
    int32_t ft(uint32_t id) const { return get_at_dl_tab(index->ft, id); }
    // A term set of the given words, attached as set 1 or 2.
    void attach_set(int which, const std::vector<std::string> &words)
    {
        std::string lines;
        // One entry per line, so {"t01", "t03"} becomes "t01,1" and "t03,1".
        for (const std::string &w : words)
            lines += w + ",1\n";
        std::string path = dir.write(which == 1 ? "corva.set1" : "corva.set2", lines);
        d_string *message = init_d_string(16);
        // The set is read with the index's own tokenizer, so its words are split as the index's
        // words are.
        clmatcher *cm = build_synonym_list(path.c_str(), 1, index->tokenizer, message);
        free_d_string(message);
        // A fatal assertion in a helper ends only the helper: the calling test runs on, with the
        // matcher left as it was.
        ASSERT_NE(cm, nullptr);
        (which == 1 ? index->set1_matcher : index->set2_matcher) = cm;
    }
};

// Plain copies of one analysis, so the tests can compare results after the engine and the lists
// they came from are gone.
struct Analysis {
    std::vector<uint32_t> ids;
    std::vector<std::string> texts;
    uint32_t required = 0;
    uint32_t excluded = 0;
    std::vector<std::string> not_found;
    std::vector<std::string> phrases;
};

// Runs one analysis with its own engine and lists, copies everything out and releases them before
// returning. Nothing carries over from one call to the next, so the order of the cases does not
// matter.
Analysis analyse(const Built &b, const char *text, int boolean)
{
    init_simple_tokenizer_boolquery();
    query_engine *engine = init_query_engine();
    dd_string *texts = init_dd_string(4);
    dl_tab *ids = init_dl_tab(4);
    fsearch_parsed_query *parsed = init_fsearch_parsed_query();
    Analysis a;
    uint32_t n = text_analysis_qv_index(texts, ids, text, b.index->alph, b.index, 1, boolean, &a.required,
                                        &a.excluded, parsed, engine);
    // The return value n bounds both lists: entry i of ids and entry i of texts describe the same
    // term.
    for (uint32_t i = 0; i < n; i++) {
        a.ids.push_back(static_cast<uint32_t>(get_at_dl_tab(ids, i)));
        a.texts.push_back(get_at_dd_string(texts, i));
    }
    for (uint32_t i = 0; i < parsed->nb_not_found; i++)
        a.not_found.push_back(get_at_dd_string(parsed->not_found, i));
    // Phrases lie one after another in a single buffer, and the offsets table says where each
    // begins. The copy ends at the phrase's terminating zero.
    for (uint32_t i = 0; i < parsed->nb_phrases; i++)
        a.phrases.push_back(parsed->phrase_buffer->buff + get_at_dl_tab(parsed->phrase_offsets, i));
    rm_fsearch_parsed_query(parsed);
    free_dl_tab(ids);
    rm_dd_string(texts, 0);
    rm_query_engine(engine, 0, 0);
    return a;
}

class BoolPreprocessTest : public ::testing::Test {
  protected:
    // Built on first use and then shared by every test of this fixture, so a test must not change
    // it. Document frequencies are york 4, beta 3, new 2, and 1 each for alpha, times and the pair
    // key; the expected orders below rest on these numbers.
    static Built &corpus()
    {
        static Built b({"alpha beta new york times " + pair_key("new york"), "beta new york", "beta york", "york"});
        return b;
    }
    // Turns ids back into words, keeping their order and repeats. An id outside the six known
    // terms is dropped silently, so a comparison of this list alone would not notice one.
    std::vector<std::string> words(const Analysis &a) const
    {
        std::vector<std::string> out;
        for (uint32_t id : a.ids) {
            for (const char *w : {"alpha", "beta", "new", "york", "times"})
                if (corpus().word(w) == id)
                    out.push_back(w);
            if (corpus().word(pair_key("new york")) == id)
                out.push_back("PAIR");
        }
        return out;
    }
};

TEST_F(BoolPreprocessTest, WordsKeywordsAndAbsentWords)
{
    // Listed terms come out rarest first whatever their order in the text: "york beta alpha" has
    // frequencies 4, 3 and 1 and is listed as alpha, beta, york. A repeated word is kept twice.
    struct Case {
        const char *text;
        int boolean;
        std::vector<std::string> listed;   // in order of ascending document frequency
        const char *excluded;              // null: none
        std::vector<std::string> not_found;
        uint32_t required;                 // checked with boolean on
    } cases[] = {
        {"alpha zzz", 0, {"alpha"}, nullptr, {"zzz"}, 0},
        {"alpha and zzz", 0, {}, nullptr, {"and", "zzz"}, 0},   // " and " makes it conjunctive
        {"york beta alpha", 0, {"alpha", "beta", "york"}, nullptr, {}, 0},
        {"NOT alpha beta", 0, {"beta"}, "alpha", {}, 0},
        {"NOT zzz beta", 0, {}, "beta", {"zzz"}, 0},
        {"not alpha corvanot beta york", 0, {"york"}, "beta", {}, 0},
        {"alpha or OR beta", 0, {"alpha", "beta"}, nullptr, {}, 0},
        {"alpha Or", 0, {"alpha"}, nullptr, {"Or"}, 0},   // mixed case is an ordinary word
        {"alpha and \xE9t\xE9", 1, {"alpha"}, nullptr, {}, 1},   // accented first byte: skipped
        {"york york", 0, {"york", "york"}, nullptr, {}, 0},
        {"alpha beta", 1, {"alpha", "beta"}, nullptr, {}, 1},
        {"alpha AND beta", 1, {"alpha", "beta"}, nullptr, {}, 2},
        {"alpha corvaand zzz", 1, {}, nullptr, {"zzz"}, 1},
        {"AND", 1, {}, nullptr, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Analysis a = analyse(corpus(), c.text, c.boolean);
        // Ids and texts are compared with the same list, which shows that the two outputs stay in
        // step and covers an unknown id that words() would drop.
        EXPECT_EQ(words(a), c.listed);
        EXPECT_EQ(a.texts, c.listed);
        // There is room for one excluded term only. With two negations the later one stands, as in
        // "not alpha corvanot beta york", which excludes beta; without any the value is QV_NONE.
        EXPECT_EQ(a.excluded, c.excluded ? corpus().word(c.excluded) : QV_NONE);
        EXPECT_EQ(a.not_found, c.not_found);
        if (c.boolean) {
            EXPECT_EQ(a.required, c.required);
        }
    }
}

TEST_F(BoolPreprocessTest, QuotedPhrasesBecomePairKeys)
{
    // Guards the setup: without this key in the word table the phrase below would take the path of
    // an absent pair.
    ASSERT_NE(corpus().word(pair_key("new york")), QV_NONE);
    Analysis a = analyse(corpus(), "'new york' times", 1);
    std::vector<std::string> listed = words(a);
    // The pair key and "times" both occur in one document, so their relative order is a tie. The
    // content is compared without order, and the loop below checks only that frequencies never
    // fall.
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
              (std::multiset<std::string>{"PAIR", "new", "york", "times"}));
    for (size_t i = 1; i < a.ids.size(); i++)
        EXPECT_LE(corpus().ft(a.ids[i - 1]), corpus().ft(a.ids[i]));
    // The phrase makes every listed term required: the pair key, new, york and times give 4,
    // whereas plain "alpha beta" requires 1.
    EXPECT_EQ(a.required, 4u);
    EXPECT_EQ(a.phrases, std::vector<std::string>{"new york"});

    // Without the pair key the phrase makes the query conjunctive: nothing listed.
    Analysis absent = analyse(corpus(), "'york times' new", 1);
    // The words "york times" do stand side by side in document 0, but only the "new york" key was
    // put in the corpus. The lookup goes by the key, not by the positions of the words.
    EXPECT_TRUE(absent.ids.empty());
    EXPECT_EQ(absent.required, 1u);
    EXPECT_EQ(absent.phrases, std::vector<std::string>{"york times"});

    // Without the Boolean switch quotes are only separators.
    Analysis plain = analyse(corpus(), "'york times' new", 0);
    EXPECT_EQ(plain.ids.size(), 3u);
    EXPECT_TRUE(plain.phrases.empty());
}

TEST_F(BoolPreprocessTest, UnclosedQuoteStillLooksUpPairs)
{
    // The pair is looked up as soon as its second word is read, while the phrase itself is
    // recorded only at a closing quote. So the key is listed here but phrases stays empty.
    Analysis a = analyse(corpus(), "'new york", 1);
    EXPECT_TRUE(a.phrases.empty());
    std::vector<std::string> listed = words(a);
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
              (std::multiset<std::string>{"PAIR", "new", "york"}));
    EXPECT_EQ(a.required, 3u);
    EXPECT_TRUE(analyse(corpus(), "'york times", 1).ids.empty());   // absent pair inside it
}

TEST_F(BoolPreprocessTest, CursorsAreReusedAcrossCalls)
{
    init_simple_tokenizer_boolquery();
    query_engine *engine = init_query_engine();
    dl_tab *ids = init_dl_tab(4);
    uint32_t required = 0, excluded = 0;
    // The text list and the parsed query are null here, and both are optional. Each round must
    // give the same four terms: the pair key, new, york and beta.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(text_analysis_qv_index(nullptr, ids, "'new york' beta", corpus().index->alph, corpus().index, 0,
                                         1, &required, &excluded, nullptr, engine),
                  4u);
    // The cursors belong to the engine and outlive the calls, so they are still set here; they go
    // when the engine is removed.
    EXPECT_NE(engine->index_cursor.object, nullptr);
    EXPECT_NE(engine->bool_cursor.object, nullptr);
    rm_query_engine(engine, 0, 0);
    free_dl_tab(ids);
}

// Relevant-document analysis: words t00..t24 with rising document frequency (t00 in one
// document, t01 in two, ...), so the rarest-first order is the word order.
struct Reldoc {
    Built built;
    Reldoc() : built(texts()) {}
    static std::vector<std::string> texts()
    {
        // Word w goes into documents 0 to w, so t02 is in three of them. Document 0 holds all 25
        // words, document 24 only t24, and document 25 stays empty, so no word is in every
        // document.
        std::vector<std::string> docs(26);
        for (int w = 0; w < 25; w++)
            for (int d = 0; d <= w; d++)
                docs[d] += name(w) + " ";
        return docs;
    }
    // Two digits for every number keep alphabetical order equal to frequency order.
    static std::string name(int w) { return (w < 10 ? "t0" : "t") + std::to_string(w); }
    // Returns the terms written and passes the function's own count through result. The two are
    // kept apart because they can differ, as when set 1 alone exceeds the limit.
    std::vector<std::string> run(const std::string &text, uint32_t *result)
    {
        dl_tab *ids = init_dl_tab(4);
        dd_string *texts = init_dd_string(4);
        *result = text_analysis_reldoc_qv_index(texts, ids, text.c_str(), built.index->alph, built.index, 1);
        std::vector<std::string> out;
        // Reads up to the null that ends the text list rather than up to *result, so terms written
        // beyond the returned count are seen too.
        for (uint32_t i = 0; get_at_dd_string(texts, i) != nullptr; i++) {
            out.push_back(get_at_dd_string(texts, i));
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(ids, i)), built.word(out.back()));
        }
        free_dl_tab(ids);
        rm_dd_string(texts, 0);
        return out;
    }
};

TEST(BoolPreprocessReldocTest, SetsOrderTheChoice)
{
    Reldoc r;
    uint32_t n = 0;
    // The unknown "zzz" is dropped and the repeated "t01" counts once, leaving 3 terms.
    EXPECT_EQ(r.run("t02 zzz t01 t00 t01", &n), (std::vector<std::string>{"t00", "t01", "t02"}));
    EXPECT_EQ(n, 3u);

    // Set 1 first, then set 2 repeated, set 2 once, then the rest, each rarest first.
    r.built.attach_set(1, {"t05"});
    r.built.attach_set(2, {"t01", "t03", "t04"});
    // t05 leads as the set 1 term. t04 occurs twice in the text and so passes t01 and t03, which
    // are rarer but occur once. The terms of neither set, t00 and t02, close the list.
    EXPECT_EQ(r.run("t00 t01 t03 t04 t04 t05 t02", &n),
              (std::vector<std::string>{"t05", "t04", "t01", "t03", "t00", "t02"}));
    EXPECT_EQ(n, 6u);

    std::string all;
    // The words are given most frequent first, so the expected order cannot come from the order of
    // the text.
    for (int w = 24; w >= 0; w--)
        all += Reldoc::name(w) + " ";
    std::vector<std::string> chosen = r.run(all, &n);
    // The 25 candidates are cut to 15: one from set 1, three from set 2 and eleven others.
    EXPECT_EQ(n, 15u);
    ASSERT_EQ(chosen.size(), 15u);
    EXPECT_EQ(chosen[0], "t05");
    EXPECT_EQ(std::vector<std::string>(chosen.begin(), chosen.begin() + 6),
              (std::vector<std::string>{"t05", "t01", "t03", "t04", "t00", "t02"}));
}

TEST(BoolPreprocessReldocTest, EveryTermOfSetOneIsWritten)
{
    Reldoc r;
    std::vector<std::string> set1;
    std::string text;
    for (int w = 0; w < 20; w++) {
        set1.push_back(Reldoc::name(w));
        text += Reldoc::name(w) + " ";
    }
    r.built.attach_set(1, set1);
    uint32_t n = 0;
    // All 20 terms of set 1 are written although the returned count stops at 15, and t22 and t23
    // get no place. A caller's lists must therefore be able to hold more than the count says.
    EXPECT_EQ(r.run(text + "t22 t23", &n), set1);
    EXPECT_EQ(n, 15u);
}

}   // namespace

namespace {

// group_count is the index of the last group, not the number of groups, hence the <=. A query
// never filled has no group_sizes and gives an empty list.
std::vector<std::vector<uint32_t>> groups_of(const internal_bool_query *q)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t g = 0; q->group_sizes != nullptr && g <= q->group_count; g++)
        out.emplace_back(q->group_terms[g], q->group_terms[g] + q->group_sizes[g]);
    return out;
}

TEST_F(BoolPreprocessTest, AndSeparatedTextMakesGroups)
{
    const Built &b = corpus();
    // Frequencies 1, 3, 4, 1 and 2 in this order explain the groups below: "york alpha" becomes
    // {alpha, york} and "beta zzz new" becomes {new, beta}, with the unknown word left out.
    const uint32_t alpha = b.word("alpha"), beta = b.word("beta"), york = b.word("york"), times = b.word("times"),
                   nw = b.word("new");
    struct Case {
        const char *text;
        std::vector<std::vector<uint32_t>> groups;
    } cases[] = {
        {"AND AND", {{}, {}, {}}},
        {"york alpha AND beta zzz new AND times", {{alpha, york}, {nw, beta}, {times}}},   // rarest first
        {"alpha and beta", {{alpha, beta}}},   // lower-case "and" is a word, absent here
        {"zzz", {{}}},
        {"", {{}}},
    };
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_NE(q, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The same query refilled each time: nothing of the last text stays.
        ASSERT_EQ(preprocess_bool_query_qv_index(q, c.text, b.index, nullptr, nullptr), 1);
        // Two separators make three groups even when all are empty, so "AND AND" has group_count
        // 2. Empty text still leaves group 0, with no terms.
        EXPECT_EQ(q->group_count + 1, c.groups.size());
        EXPECT_EQ(groups_of(q), c.groups);
    }
    rm_internal_bool_query(q);
}

// Boolean ranked queries from text: group 0 ranks, each "AND" group must match; a query
// whose text was set gets its ranking terms from that text; the standard form formats.
TEST(BoolRankQueryTest, GroupsFilterAndTextReplacesRankingTerms)
{
    // alpha, beta and gamma are in two documents each and delta in one. Ranking terms are
    // alternatives: "alpha beta" finds documents 0, 1 and 2, hence 3.
    Built b({"alpha beta", "alpha gamma", "beta gamma", "delta"});
    init_simple_tokenizer_boolquery();
    query_result *result = init_query_result();
    query_context *context = init_query_context();
    query_engine *engine = init_query_engine();
    ASSERT_NE(result, nullptr);
    struct row {
        const char *text;
        uint32_t count;
    };
    const row rows[] = {
        {"alpha", 2}, {"alpha beta", 3}, {"zzz", 0}, {"zzz delta", 1},
        // This index holds no Boolean terms per document, so a Boolean group (empty or
        // not) rejects every document.
        {"alpha AND zzz", 0}, {"alpha AND gamma", 0},
    };
    for (const row &r : rows) {
        // The same result, context and engine serve all rows, so a count left from an earlier row
        // would show up in the next one.
        EXPECT_EQ(bool_rank_query_qv_index(result, r.text, b.index, context, engine), r.count) << r.text;
        EXPECT_EQ(result->count, r.count) << r.text;
    }

    internal_bool_query *q = init_internal_bool_query();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(preprocess_bool_query_qv_index(q, "delta", b.index, context, engine), 1);
    ASSERT_EQ(set_text_internal_bool_query(q, "gamma beta"), 1);
    // The count tells which terms ranked: "gamma beta" matches documents 0, 1 and 2, while the
    // replaced "delta" would match one.
    EXPECT_EQ(internal_bool_query_qv_index(result, q, b.index, context, engine, 1), 3u);
    ASSERT_EQ(q->group_sizes[0], 2u);
    ASSERT_NE(result->transparency, nullptr);
    EXPECT_EQ(result->transparency->nb_terms, 2u);
    // beta and gamma have the same frequency, so the names are compared as a set, without relying
    // on their order.
    std::set<std::string> words;
    for (uint32_t i = 0; i < 2; i++)
        words.insert(get_at_dd_string(result->transparency->term_tokens, i));
    EXPECT_EQ(words, (std::set<std::string>{"beta", "gamma"}));
    rm_internal_bool_query(q);

    // A text set on a query with no groups yet still runs.
    q = init_internal_bool_query();
    ASSERT_EQ(set_text_internal_bool_query(q, "delta"), 1);
    EXPECT_EQ(internal_bool_query_qv_index(result, q, b.index, context, engine, 0), 1u);
    rm_internal_bool_query(q);

    // With an aux index of the same documents: both runs merged, the aux documents after
    // the index's four; the ranking terms of a query text come from the aux word table.
    Built aux({"alpha beta", "alpha gamma", "beta gamma", "delta"});
    ASSERT_EQ(switch_aux_qv_index(b.index, aux.index), 1);
    EXPECT_EQ(bool_rank_query_qv_index(result, "alpha", b.index, context, engine), 4u);
    std::set<int32_t> docs;
    for (uint32_t i = 0; i < result->count; i++)
        docs.insert(get_at_dl_tab(result->docs, i));
    // alpha is in documents 0 and 1 of both indexes; the aux ones are shifted by the four main
    // documents to 4 and 5.
    EXPECT_EQ(docs, (std::set<int32_t>{0, 1, 4, 5}));
    q = init_internal_bool_query();
    ASSERT_EQ(set_text_internal_bool_query(q, "delta"), 1);
    EXPECT_EQ(internal_bool_query_qv_index(result, q, b.index, context, engine, 0), 2u);
    rm_internal_bool_query(q);
    // Detached before the standard form runs, so that "alpha" counts 2 documents there and not 4.
    // The aux index is also destroyed before the main one, being declared later.
    unload_aux_idx_qv_index(b.index);

    d_string *out = init_d_string(64);
    EXPECT_EQ(bool_standard_qv_index(out, "alpha", b.index), 2u);
    // Only the beginning of the text is compared; what follows the count may change without
    // failing the test.
    EXPECT_EQ(std::string(out->buff).rfind("Number of documents: 2", 0), 0u) << out->buff;
    free_d_string(out);
    rm_query_result(result, 0);
    rm_query_context(context, 0);
    rm_query_engine(engine, 0, 0);
}

}   // namespace
