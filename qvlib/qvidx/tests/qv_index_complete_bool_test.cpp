// Complete Boolean queries over a small built index: the parser's operator names, numbers,
// terms and syntax errors (nesting depth included); the joins and document groups, field
// types, pair keys, weights and date filters; the thesaurus widening and its keys; the
// test-only id file.
#include "qvidx/qv_index/qv_index_complete_bool.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvcl/classifier.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace {

// Builds the index word that stands for a pair of words. The number is printed as a signed 32-bit
// value, so one with the top bit set gets a minus sign; a key spelled unsigned would be a
// different word and the pair would not be found.
std::string pair_key(const char *pair)
{
    return "__c" + std::to_string(static_cast<int32_t>(bigram_to_num(pair)));
}

// Five documents; 0, 1, 2 and 4 are titles (type 0), 3 a body (type 1) that joins group 2.
// Only document 0 carries the pair key of "new york"; document 4 has both words too.
struct Corpus : qvidx_test::mem_built_index {
    Corpus()
        : mem_built_index({"alpha beta new york " + pair_key("new york"), "alpha gamma", "beta gamma",
                           "alpha beta gamma delta", "new york alpha"})
    {
        const unsigned types[] = {0, 0, 0, 1, 0};
        for (uint32_t d = 0; d < 5; d++)
            set_doc_type_qv_index_docs(index->docs, d, types[d]);
        // The place in the list is the type number: "title" is 0 and "body" is 1, matching the
        // types set above.
        d_strings *names = init_d_strings(4);
        d_strings_add_str(names, "title");
        d_strings_add_str(names, "body");
        set_field_mapping_qv_index_idocs(index, names);
        rm_d_strings(names, 0);
    }
    // The thesaurus is the test's: the index must not release it.
    ~Corpus() { index->thesaurus = nullptr; }
    // The table is made on the first call and then reused, so dates stay on the shared corpus
    // until they are set again. It is sized for the five documents, one date each in document
    // order.
    void set_dates(const std::vector<int32_t> &dates)
    {
        if (index->docs->dates == nullptr)
            index->docs->dates = init_dl_tab(5);
        for (uint32_t d = 0; d < dates.size(); d++)
            set_at_dl_tab(index->docs->dates, d, dates[d]);
    }
    // Counts over the whole index, bodies included, so for "alpha" it is larger than the number of
    // titles a query returns.
    int32_t ft(const char *w) const
    {
        return get_at_dl_tab(index->ft, inString_alph_o(index->alph, w, nullptr));
    }
};

// docs and weights run in parallel. The error flag starts at -1, a value that neither a good query
// (0) nor a bad one (1) gives.
struct Answer {
    std::vector<int32_t> docs;
    std::vector<float> weights;
    int64_t syntax_error = -1;
};

// Runs a query and copies the result out before releasing it. A syntax error still returns 1 from
// complete_bool and shows only in the flag, so the check here holds for bad texts as well. The
// default range takes in every eight-digit date and also the date 0.
Answer run(const qv_index *index, const std::string &text, int32_t from = 0, int32_t to = 99999999)
{
    query_result *r = init_query_result();
    EXPECT_EQ(complete_bool(r, text.c_str(), index, from, to), 1);
    Answer a;
    a.syntax_error = r->syntax_error;
    for (uint32_t i = 0; i < r->count; i++) {
        a.docs.push_back(get_at_dl_tab(r->docs, i));
        float w = 0;
        get_df_tab(r->weights, i, &w);
        a.weights.push_back(w);
    }
    rm_query_result(r, 0);
    return a;
}

using Docs = std::vector<int32_t>;

// Built on first use and then shared by the tests, which is why a test that changes dates, groups
// or the thesaurus must put them back before it ends.
Corpus &corpus()
{
    static Corpus c;
    return c;
}

// Checks how the name picks the kind, and which of the three numbers the suffix fills: the minimum
// for min and minoc, the distance for dist and orddist, the paragraph for parpos. The others stay
// 0, as does the distance of "dist_" with no digits.
TEST(CompleteBoolParse, OperatorNamesNumbersAndTerms)
{
    struct Case {
        const char *text;
        uint32_t kind, minimum, distance, paragraph;
        uint32_t children;
    } cases[] = {
        {"(and,\"a\")", COMPLETE_BOOL_AND, 0, 0, 0, 1},
        {"(AND,\"a\",\"b\")", COMPLETE_BOOL_AND, 0, 0, 0, 2},
        {"(sent,\"a\")", COMPLETE_BOOL_SENT, 0, 0, 0, 1},
        {"(minoc_3,\"a\")", COMPLETE_BOOL_MINOC, 3, 0, 0, 1},
        {"(MIN_2,\"a\",\"b\",\"c\")", COMPLETE_BOOL_MIN, 2, 0, 0, 3},
        {"(dist_5,\"a\",\"b\")", COMPLETE_BOOL_DIST, 0, 5, 0, 2},
        {"(dist_,\"a\")", COMPLETE_BOOL_DIST, 0, 0, 0, 1},
        {"(orddist_7,\"a\",\"b\")", COMPLETE_BOOL_ORDDIST, 0, 7, 0, 2},
        {"(or,\"a\")", COMPLETE_BOOL_OR, 0, 0, 0, 1},
        {"(parpos_12,\"a\")", COMPLETE_BOOL_PARPOS, 0, 0, 12, 1},
        {"(NOT,\"a\")", COMPLETE_BOOL_NOT, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        const char *p = c.text;
        // The dates 1 and 2 are merely two different marks, to show that both reach the node and
        // are not swapped.
        complete_bool_node *n = parse_complete_bool(&p, 1, 2);
        ASSERT_NE(n, nullptr) << c.text;
        EXPECT_EQ(n->op->kind, c.kind) << c.text;
        EXPECT_EQ(n->op->minimum, c.minimum) << c.text;
        EXPECT_EQ(n->op->distance, c.distance) << c.text;
        EXPECT_EQ(n->op->paragraph, c.paragraph) << c.text;
        EXPECT_EQ(n->nb_children, c.children) << c.text;
        // The parser moves the caller's pointer to just behind the expression, here the end of the
        // text.
        EXPECT_EQ(*p, '\0') << c.text;
        EXPECT_EQ(n->date_from, 1);
        EXPECT_EQ(n->date_to, 2);
        rm_complete_bool(n, 0);
    }

    // A field term, a plain one, and text after the root left to the caller.
    const char *text = "(or,_title:\"oil price\",\"x, y\")tail";
    const char *p = text;
    complete_bool_node *n = parse_complete_bool(&p, 0, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(p, "tail");
    auto *t0 = static_cast<complete_bool_node *>(get_at_dp_tab(n->children, 0));
    auto *t1 = static_cast<complete_bool_node *>(get_at_dp_tab(n->children, 1));
    EXPECT_EQ(t0->is_term, 1);
    EXPECT_STREQ(t0->field->buff, "title");
    EXPECT_STREQ(t0->text->buff, "oil price");
    EXPECT_STREQ(t1->field->buff, "");
    EXPECT_STREQ(t1->text->buff, "x, y");
    EXPECT_EQ(t1->date_from, 0);
    rm_complete_bool(n, 0);
}

TEST(CompleteBoolParse, SyntaxErrorsGiveNullAndAnEmptyFlaggedResult)
{
    std::string deep;
    // Runs one time more than the limit, so the text nests COMPLETE_BOOL_MAX_DEPTH + 1 operators
    // around the term.
    for (uint32_t i = 0; i <= COMPLETE_BOOL_MAX_DEPTH; i++)
        deep += "(and,";
    deep += "\"a\"" + std::string(COMPLETE_BOOL_MAX_DEPTH + 1, ')');
    // Among the errors are an operator without children, a not with two, a min without its number
    // and a name in mixed case: names are taken in all lower or all upper case only.
    const std::string errors[] = {
        "(and)", "(and,\"alpha\"", "(and,\"alpha\";\"beta\")", "(not,\"alpha\",\"beta\")", "(min,\"a\",\"b\")",
        "(And,\"alpha\")", "(xor,\"a\")", "\"al???pha\"", "\"alpha", "_title\"alpha\"", "_title:alpha",
        "(and,_title:\"alpha)", "alpha", "", "(and,)", deep,
    };
    for (const std::string &e : errors) {
        // Each text is tried twice, on the parser, which must give null, and as a whole query,
        // which must give an empty answer with the flag set.
        const char *p = e.c_str();
        EXPECT_EQ(parse_complete_bool(&p, 0, 0), nullptr) << e;
        const Answer a = run(corpus().index, e);
        EXPECT_EQ(a.syntax_error, 1) << e;
        EXPECT_TRUE(a.docs.empty()) << e;
    }
    // A missing index or text is a failure, not a syntax error.
    query_result *r = init_query_result();
    EXPECT_EQ(complete_bool(r, "\"alpha\"", nullptr, 0, 0), 0);
    EXPECT_EQ(complete_bool(r, nullptr, corpus().index, 0, 0), 0);
    EXPECT_EQ(r->syntax_error, 0);
    EXPECT_EQ(r->count, 0u);
    rm_query_result(r, 0);
    // One level less than the limit still parses.
    const std::string ok = deep.substr(5, deep.size() - 6);
    const char *p = ok.c_str();
    complete_bool_node *n = parse_complete_bool(&p, 0, 0);
    EXPECT_NE(n, nullptr);
    rm_complete_bool(n, 0);
}

// The cases rest on the field type as much as on the words. For min_3 document 3 has all three
// words but is a body, so nothing is left. A not only takes away: alone in an and it gives
// nothing, and in an or it adds nothing.
TEST(CompleteBoolQuery, JoinsFieldsGroupsAndPairs)
{
    struct Case {
        const char *text;
        Docs docs;
    } cases[] = {
        {"(and,_title:\"alpha\")", {0, 1, 4}},
        {"_title:\"alpha\"", {0, 1, 4}},
        {"(and,_title:\"alpha\",_title:\"beta\")", {0}},
        {"(and,_title:\"alpha\",(not,_title:\"beta\"))", {1, 4}},
        {"(and,(not,_title:\"beta\"))", {}},
        {"(or,_title:\"alpha\",(not,_title:\"beta\"))", {0, 1, 4}},
        {"(or,_title:\"beta\",_title:\"gamma\")", {0, 1, 2}},
        {"(min_2,_title:\"alpha\",_title:\"beta\",_title:\"gamma\")", {0, 1, 2}},
        {"(min_3,_title:\"alpha\",_title:\"beta\",_title:\"gamma\")", {}},
        {"(dist_5,_title:\"alpha\",_title:\"beta\")", {}},
        {"(sent,_title:\"alpha\")", {}},
        // The body document 3 counts as its group, title document 2.
        {"_body:\"delta\"", {2}},
        {"(and,_title:\"gamma\",_body:\"delta\")", {2}},
        {"_title:\"delta\"", {}},
        // No field, or one the mapping lacks, matches no type.
        {"\"alpha\"", {}},
        {"_summary:\"alpha\"", {}},
        // Both words and the indexed pair key; document 4 has the words but no key.
        {"_title:\"new york\"", {0}},
        {"_title:\"york alpha\"", {}},
        {"_title:\"unknownword alpha\"", {}},
        {"_title:\"unknownword\"", {}},
    };
    for (const Case &c : cases) {
        const Answer a = run(corpus().index, c.text);
        EXPECT_EQ(a.syntax_error, 0) << c.text;
        EXPECT_EQ(a.docs, c.docs) << c.text;
    }
}

// Every word occurs once per document here, so a weight is just the squared log. Alpha is in four
// documents, body included: ln(6/4)² ≈ 0.164, beta in three: ln(6/3)² ≈ 0.480, and the and of both
// weighs about 0.645.
TEST(CompleteBoolQuery, WeightsAreFrequencyTimesSquaredLogAndSumInJoins)
{
    Corpus &c = corpus();
    // The count that goes into the log is the number of documents plus one.
    const double total = 5 + 1;
    const double wa = std::pow(std::log(total / c.ft("alpha")), 2);
    const double wb = std::pow(std::log(total / c.ft("beta")), 2);
    const Answer a = run(c.index, "_title:\"alpha\"");
    ASSERT_EQ(a.weights.size(), 3u);
    for (float w : a.weights)
        EXPECT_NEAR(w, wa, 1e-5);
    const Answer both = run(c.index, "(and,_title:\"alpha\",_title:\"beta\")");
    ASSERT_EQ(both.weights.size(), 1u);
    EXPECT_NEAR(both.weights[0], wa + wb, 1e-5);
    const Answer phrase = run(c.index, "_title:\"new york\"");
    ASSERT_EQ(phrase.weights.size(), 1u);
    EXPECT_TRUE(std::isfinite(phrase.weights[0]));
}

TEST(CompleteBoolQuery, DatesFilterAndEndAWalkOnlyWhenNewestFirst)
{
    Corpus &c = corpus();
    // Newest first: the walk may stop at the first date below the range.
    c.set_dates({20240105, 20240104, 20240103, 20240102, 20240101});
    // Document 0 lies above the range and is passed over, not taken as the end; document 1
    // matches, and document 4 is older than the range.
    EXPECT_EQ(run(c.index, "_title:\"alpha\"", 20240104, 20240104).docs, Docs({1}));
    EXPECT_EQ(run(c.index, "_title:\"alpha\"", 20240101, 20240104).docs, Docs({1, 4}));
    // Oldest first: document 0 is below the range, yet later documents still count.
    c.set_dates({20240101, 20240102, 20240103, 20240104, 20240105});
    EXPECT_EQ(run(c.index, "_title:\"alpha\"", 20240102, 20240105).docs, Docs({1, 4}));
    // Start and end dates: a document counts when its span meets the range.
    qv_index_docs *docs = c.index->docs;
    docs->date_range = 1;
    docs->end_dates = init_dl_tab(5);
    const int32_t ends[] = {20240110, 20240102, 20240103, 20240104, 20240105};
    for (uint32_t d = 0; d < 5; d++)
        set_at_dl_tab(docs->end_dates, d, ends[d]);
    // Only document 0, running from 20240101 to 20240110, reaches into the range, although neither
    // of its own dates lies inside it. The other spans are one day long and end by 20240105.
    EXPECT_EQ(run(c.index, "_title:\"alpha\"", 20240106, 20240108).docs, Docs({0}));
    // Taken back by hand, as the corpus is shared: with date_range left on, later queries would go
    // by spans again.
    free_dl_tab(docs->end_dates);
    docs->end_dates = nullptr;
    docs->date_range = 0;
    c.set_dates({0, 0, 0, 0, 0});
}

TEST(CompleteBoolQuery, DocumentsWithoutAGroupMatchNothing)
{
    Corpus &c = corpus();
    // The table is only set aside, not released, and goes back before the checks so that the
    // shared corpus is whole again for the next test.
    dl_tab *groups = c.index->docs->groups;
    c.index->docs->groups = nullptr;
    const Answer a = run(c.index, "_title:\"alpha\"");
    c.index->docs->groups = groups;
    EXPECT_EQ(a.syntax_error, 0);
    EXPECT_TRUE(a.docs.empty());
}

// An index of the given titles (type 0), its words numbered by first appearance.
struct Titles : qvidx_test::mem_built_index {
    // Makes the date table with one place per text but leaves the dates to the test; the field
    // mapping is left to it as well.
    explicit Titles(const std::vector<std::string> &texts) : mem_built_index(texts)
    {
        for (uint32_t d = 0; d < texts.size(); d++)
            set_doc_type_qv_index_docs(index->docs, d, 0);
        index->docs->dates = init_dl_tab(static_cast<uint32_t>(texts.size()));
    }
};

// Aux documents are numbered on from the main ones: with two main documents, aux 0 and 1 come back
// as 2 and 3. Word counts are added over both indexes before weighting, so a word weighs the same
// wherever it is found.
TEST(CompleteBoolQuery, AuxDocumentsFollowTheMainOnesAndShareTheWeights)
{
    setlocale(LC_ALL, "C");
    Titles main({"alpha beta", "beta"});
    Titles aux({"alpha beta", "alpha zeta"});
    d_strings *names = init_d_strings(2);
    d_strings_add_str(names, "title");
    // Only the main index is given the field names, yet "_title" has to match documents of the aux
    // as well.
    set_field_mapping_qv_index_idocs(main.index, names);
    rm_d_strings(names, 0);
    main.index->aux = aux.index;
    main.index->has_aux = 1;
    // Main newest first; the aux's first document is below the range, its second in it.
    const int32_t main_dates[] = {20240102, 20240101}, aux_dates[] = {20230101, 20240105};
    for (uint32_t d = 0; d < 2; d++) {
        set_at_dl_tab(main.index->docs->dates, d, main_dates[d]);
        set_at_dl_tab(aux.index->docs->dates, d, aux_dates[d]);
    }
    // Five documents in all (2 + 1 + 2); alpha is in three of them, zeta only in the aux.
    const double total = 5;
    // Alpha is once in the main index and twice in the aux, so ln(5/3)² ≈ 0.261 for all three
    // hits; zeta gives ln(5/1)² ≈ 2.590.
    const double wa = std::pow(std::log(total / 3), 2), wz = std::pow(std::log(total / 1), 2);
    const Answer alpha = run(main.index, "_title:\"alpha\"");
    EXPECT_EQ(alpha.docs, Docs({0, 2, 3}));
    ASSERT_EQ(alpha.weights.size(), 3u);
    for (float w : alpha.weights)
        EXPECT_NEAR(w, wa, 1e-5);
    // The main index has never seen this word, so a lookup there finds nothing; the query must not
    // stop at that point.
    const Answer zeta = run(main.index, "_title:\"zeta\"");
    EXPECT_EQ(zeta.docs, Docs({3}));
    ASSERT_EQ(zeta.weights.size(), 1u);
    EXPECT_NEAR(zeta.weights[0], wz, 1e-5);
    EXPECT_EQ(run(main.index, "(and,_title:\"alpha\",_title:\"beta\")").docs, Docs({0, 2}));
    // The aux walk never ends early: its later document still counts.
    EXPECT_EQ(run(main.index, "_title:\"alpha\"", 20240102, 20240110).docs, Docs({0, 3}));
    // Unlinked while both are alive. The locals are destroyed in reverse order, aux first, which
    // would leave the main index holding a pointer to a released one.
    main.index->aux = nullptr;
    main.index->has_aux = 0;
}

TEST(CompleteBoolQuery, SharedNodeSurvivesTheTree)
{
    const char *p = "(and,_title:\"alpha\",_title:\"beta\")";
    complete_bool_node *root = parse_complete_bool(&p, 0, 99999999);
    ASSERT_NE(root, nullptr);
    auto *kept = static_cast<complete_bool_node *>(get_at_dp_tab(root->children, 0));
    // Takes a second hold on the child, so that releasing the root below drops one of the two and
    // the node lives on. The final rm_complete_bool gives up the other.
    kept->use_count++;
    evaluate_complete_bool(root, corpus().index);
    EXPECT_EQ(root->count, 1u);
    EXPECT_EQ(kept->count, 3u);   // consumed by the join, still held here
    // Evaluating again must give the same three documents, not add them to those already there.
    EXPECT_EQ(evaluate_complete_bool(kept, corpus().index), 1);
    EXPECT_EQ(kept->count, 3u);
    rm_complete_bool(root, 0);
    rm_complete_bool(kept, 0);
}

// A thesaurus classifier with exact keys (query terms are outside text); "\\c" writes a
// comma inside a key.
struct Thesaurus {
    qv_test::ScratchDir dir;
    classifier *cl = nullptr;
    explicit Thesaurus(const std::string &lines)
    {
        // In the file '/' parts the words of a key or entry and ',' parts the key from its entries
        // and these from each other, which is why a real comma needs its own spelling.
        cl = build_classifier_with_exact_strings(dir.write("ths.txt", lines).c_str(), '/', ',', 0);
    }
    ~Thesaurus() { rm_classifier(cl, 0); }
};

// Gives the entries for a term as plain strings, copied before the list that holds them is
// released; an unknown term gives an empty vector.
std::vector<std::string> entries_of(const qv_index *index, const char *term)
{
    d_strings *out = init_d_strings(8);
    const uint32_t n = check_term_complete_bool_ths(out, term, index);
    std::vector<std::string> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back(get_at_d_strings(nullptr, out, i));
    rm_d_strings(out, 0);
    return v;
}

// The call is expected to return 1 even for a malformed text; such a text shows only in an output
// that breaks off.
std::string expand(const qv_index *index, const char *text)
{
    d_string *out = init_d_string(16);
    EXPECT_EQ(expand_complete_bool_thsrs(out, text, index), 1);
    std::string s = out->buff;
    free_d_string(out);
    return s;
}

TEST(CompleteBoolThesaurus, KeysEntriesAndExpansion)
{
    // The second line ends in a comma, which must not make an empty third entry.
    Thesaurus t("opec,Alpha,GAMMA\n"
                "a/\\c/b,one/\\ctwo,three/four,\n"
                "oil/price,Crude(Oil)\n");
    ASSERT_NE(t.cl, nullptr);
    Corpus &c = corpus();
    c.index->thesaurus = t.cl;
    using V = std::vector<std::string>;
    EXPECT_EQ(entries_of(c.index, "opec"), V({"Alpha", "GAMMA"}));
    EXPECT_EQ(entries_of(c.index, "a, b"), V({"one,two", "three four"}));
    EXPECT_EQ(entries_of(c.index, "oil price"), V({"Crude(Oil)"}));
    EXPECT_EQ(entries_of(c.index, "nothing"), V());

    // Entries are lowercased when put into a query, and brackets become blanks, so "Crude(Oil)"
    // gives "crude oil " with a blank at the end. A term without a field is not widened. At a
    // broken field term the output stops, so the parser afterwards finds the syntax error.
    struct Case {
        const char *text, *expanded;
    } cases[] = {
        {"_title:\"opec\"", "(or,_title:\"alpha\",_title:\"gamma\")"},
        {"(and,_t:\"oil price\",_t:\"none\")", "(and,(or,_t:\"crude oil \"),_t:\"none\")"},
        {"(and,\"opec\",\"a_b\")", "(and,\"opec\",\"a_b\")"},
        {"(and,_title\"opec\")", "(and,"},
        // The "_" of a numbered operator starts no field term.
        {"(min_1,_title:\"opec\",_t:\"none\")", "(min_1,(or,_title:\"alpha\",_title:\"gamma\"),_t:\"none\")"},
        {"(MINOC_2,_t:\"opec\")", "(MINOC_2,(or,_t:\"alpha\",_t:\"gamma\"))"},
        {"(and,_title:\"opec", "(and,"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(expand(c.index, k.text), k.expanded) << k.text;

    EXPECT_EQ(run(c.index, "_title:\"opec\"").docs, Docs({0, 1, 2, 4}));
    // The widened term counts as one child however many of its entries match. Document 1 has both
    // alpha and gamma but no beta, so it reaches 1 and not 2; documents 0 and 2 each have beta and
    // one of the entries.
    const Answer widened_min = run(c.index, "(min_2,_title:\"opec\",_title:\"beta\")");
    EXPECT_EQ(widened_min.syntax_error, 0);
    EXPECT_EQ(widened_min.docs, Docs({0, 2}));
    EXPECT_EQ(run(c.index, "(and,_title\"opec\")").syntax_error, 1);
    // Needed beyond the checks that follow: the corpus outlives t, whose classifier is released at
    // the end of this test. Without a thesaurus the text comes back unchanged, and "opec" is not a
    // word of the index.
    c.index->thesaurus = nullptr;
    EXPECT_EQ(expand(c.index, "_title:\"opec\""), "_title:\"opec\"");
    EXPECT_TRUE(run(c.index, "_title:\"opec\"").docs.empty());
}

#ifdef QVIDX_COMPLETE_BOOL_ID_FILE
// The place in the file is kept between calls and not in the node, since every round uses a new
// one. An empty line gives an empty list and still uses up a call, and after the last line the
// lists stay empty.
TEST(CompleteBoolIdFile, EachCallReadsTheNextLine)
{
    qv_test::ScratchDir dir;
    dir.write("fake_ids.txt", "3,5,9\n\n7\n");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The id file is looked up in the working directory, hence the move; the old directory was
    // asserted first so that there is a way back.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::vector<Docs> got;
    for (int i = 0; i < 4; i++) {
        complete_bool_node *n = init_complete_bool(0, 0);
        compute_terminal_doclist_complete_bool_old(n);
        Docs d;
        for (uint32_t k = 0; k < n->count; k++)
            d.push_back(get_at_dl_tab(n->docs, k));
        got.push_back(d);
        rm_complete_bool(n, 0);
    }
    // Goes back before the comparison, so that a wrong list cannot leave later tests in the
    // scratch directory.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(got, std::vector<Docs>({{3, 5, 9}, {}, {7}, {}}));
}
#endif

}   // namespace
