// The phrase iterator over small hand-made indexes: which docs hold a phrase (both
// directions, loaded and live builder, past skip pairs), the phrase starts inside a doc,
// the text forms it parses, patched and missing words, counts and weights.
#include "qvix/query/vterm_phrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvix/query/vterm.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using vterm_test::TestIndex;
using vterm_test::Vdoc;

// Owns one phrase iterator for the length of a scope: the constructor parses the text through the
// index's router, and the destructor releases the iterator. Copying is deleted because two holders
// of the same raw pointer would release it twice.
struct Phrase {
    vterm *v;
    Phrase(TestIndex &index, const char *text)
    {
        v = init_vterm(0);
        EXPECT_EQ(parse_vterm(v, text, VTERM_PHRASE, nullptr, index.router(), nullptr), 1);
    }
    ~Phrase() { rm_vterm(v, 0); }
    Phrase(const Phrase &) = delete;
    Phrase &operator=(const Phrase &) = delete;
};

// The shared forward walk, and the kind's own document routine agrees with it.
std::vector<uint32_t> forward_docs(vterm *v, rux *index)
{
    // The shared walk runs first and its list is the one returned. The iterator is then initiated
    // again, since the walk has left it at its end and the second loop has to begin from doc 0.
    const std::vector<uint32_t> out = vterm_test::walk_forward(v, index);
    initiate_vterm(v, index, nullptr);
    std::vector<uint32_t> old;
    uint32_t vdoc = 0;
    // Asking again from d + 1 is what moves the loop on; asking from d would allow the same doc to
    // be the answer once more.
    for (uint32_t d = next_doc_min_vterm_old(&vdoc, v, index, 0, 0, nullptr); d != QV_NONE;
         d = next_doc_min_vterm_old(&vdoc, v, index, d + 1, 0, nullptr))
        old.push_back(d);
    EXPECT_EQ(old, out);
    return out;
}

using vterm_test::walk_backward;

// Docs are numbered straight through the vdocs: vdoc 0 holds docs 0 and 1, vdoc 1 holds doc 2, and
// vdoc 2 holds docs 3 and 4. The expected lists in the tests below are these numbers, so adding or
// moving a doc shifts them. The number after a text is its field, which is how a constraint on
// field 2 picks out doc 4.
std::vector<Vdoc> small_docs()
{
    return {
        {0, {{"new york is big"}, {"york new"}}},
        {0, {{"apple"}}},
        {0, {{"new big york", 1}, {"new york new york | york", 2}}},
    };
}

struct DocsCase {
    const char *phrase;
    std::vector<uint32_t> docs;
};

class PhraseDocs : public ::testing::TestWithParam<bool> {};

TEST_P(PhraseDocs, OnlyAdjacentWordsInOrderMatch)
{
    const DocsCase cases[] = {
        {"new york", {0, 4}},           // not 'york new', not 'new big york'
        {"york new", {1, 4}},
        {"new york new york york", {4}},   // a sentence break does not cut a phrase
        {"big york", {3}},
        {"york is big", {0}},
        {"apple", {2}},
        {"new nowhere", {}},            // a word missing from the table
        {"new apple", {}},              // both words occur, never together
    };
    // The context level is 1 here, so the sentence break in doc 4 is indexed and the phrase that
    // runs across it is a real test. The last argument is the suite's parameter, which chooses
    // between the loaded index and the builder.
    TestIndex index(small_docs(), 1, GetParam());
    for (const DocsCase &c : cases) {
        SCOPED_TRACE(c.phrase);
        Phrase phrase(index, c.phrase);
        EXPECT_EQ(forward_docs(phrase.v, index.get()), c.docs);
        EXPECT_EQ(walk_backward(phrase.v, index.get()), c.docs);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadedAndBuilder, PhraseDocs, ::testing::Bool());

// 300 docs: "a b" in every third, "b a" or "a x b" in the others; the words have three
// skip pairs each, so the jumps are taken.
TEST(VtermPhrase, LongPostingListsAgreeWithAPlainScanInBothDirections)
{
    std::vector<Vdoc> vdocs;
    std::vector<uint32_t> want;
    for (uint32_t d = 0; d < 300; d++) {
        // "a x b" has both words in the right order with a gap of one, and "b a" has them adjacent
        // in the wrong order. Both words therefore occur in all 300 docs, and only the positions
        // can tell the docs apart.
        const char *text = d % 3 == 0 ? "a b" : d % 3 == 1 ? "b a" : "a x b";
        vdocs.push_back({0, {{text}}});
        if (d % 3 == 0)
            want.push_back(d);
    }
    TestIndex index(vdocs);
    Phrase phrase(index, "a b");
    EXPECT_EQ(forward_docs(phrase.v, index.get()), want);
    EXPECT_EQ(walk_backward(phrase.v, index.get()), want);
    // The targets take in both ends of the index and places on, just before and just after a
    // matching doc, such as 98, 99 and 100.
    for (uint32_t target : {0u, 1u, 98u, 99u, 100u, 150u, 199u, 200u, 298u, 299u}) {
        SCOPED_TRACE(target);
        uint32_t vdoc;
        // Both directions use the same iterator, so each target sets it up afresh before asking.
        initiate_vterm(phrase.v, index.get(), nullptr);
        // The nearest matching doc at or above the target is the next multiple of 3: 98 gives 100
        // / 3 * 3 = 99, and 99 stays 99. Target 298 gives 300, which is past the last doc, so the
        // answer must be QV_NONE.
        const uint32_t up = (target + 2) / 3 * 3;
        EXPECT_EQ(next_doc_min_vterm(&vdoc, phrase.v, index.get(), target, 0, nullptr), up < 300 ? up : QV_NONE);
        initiate_reverse_vterm(phrase.v, index.get(), nullptr);
        // Going down, the answer is the multiple of 3 at or below the target: 98 gives 96 and 299
        // gives 297. Doc 0 matches, so this direction has an answer for each of the targets.
        EXPECT_EQ(next_doc_max_vterm(&vdoc, phrase.v, index.get(), target, 0, nullptr), target / 3 * 3);
    }
}

TEST(VtermPhrase, MatchesGiveEveryStartInsideADocThenMoveOn)
{
    // In doc 0 the words stand at positions 0 to 5, so "a b" starts at 1 and 3, and the last "a"
    // has no "b" after it. Doc 1 holds one start, at 0.
    TestIndex index({{0, {{"x a b a b a"}, {"a b"}}}});
    Phrase phrase(index, "a b");
    initiate_vterm(phrase.v, index.get(), nullptr);
    // The last flag is set in the tests that bound a match by its position. The context tests
    // further down set the fourth one instead and bound by cid.
    const match_flags flags{0, 1, 0, 0, 1};
    match_pos start{}, match{};
    std::vector<std::pair<uint32_t, uint32_t>> got;
    // The start is an inclusive bound, so the position is raised by one after each match, or the
    // same match would come back without end. The position limits only the start's own doc: after
    // (0, 3) the bound is (0, 4), yet the next answer is (1, 0).
    while (next_min_match_vterm(&match, phrase.v, index.get(), &start, &flags, 0, nullptr) != QV_NONE) {
        got.push_back({match.doc, match.pos});
        // The count is expected to be 1 at both starts of doc 0, so it is not the number of starts
        // the doc holds.
        EXPECT_EQ(get_match_count_vterm(phrase.v, match.doc, nullptr), 1u);
        start = match;
        start.pos++;
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 3}, {1, 0}}));

    // next_hoc walks the starts of the current doc.
    initiate_vterm(phrase.v, index.get(), nullptr);
    uint32_t vdoc;
    // This stops on doc 0 at its first start, position 1. The next call therefore gives 3, and the
    // one after it gives QV_NONE instead of going on to doc 1.
    ASSERT_EQ(next_doc_min_vterm_old(&vdoc, phrase.v, index.get(), 0, 0, nullptr), 0u);
    EXPECT_EQ(next_hoc_vterm(phrase.v, index.get()), 3u);
    EXPECT_EQ(next_hoc_vterm(phrase.v, index.get()), QV_NONE);
    // Doc 1 does hold the phrase, but the iterator stands on doc 0, and the count is given only
    // for the doc it stands on.
    EXPECT_EQ(get_match_count_vterm(phrase.v, 1, nullptr), 0u);   // not on doc 1

    // Backward: the first start of the doc, taken when below the start's position.
    initiate_reverse_vterm(phrase.v, index.get(), nullptr);
    match_pos back{};
    back.doc = 0;
    // The bound is exclusive in this direction: with 2 the start at 1 is taken, with 1 it is not.
    // There is no doc below 0 to fall back on, so the second call ends with QV_NONE.
    back.pos = 2;
    EXPECT_EQ(next_max_match_vterm(&match, phrase.v, index.get(), &back, &flags, 0, nullptr), 0u);
    EXPECT_EQ(match.pos, 1u);
    back.pos = 1;
    EXPECT_EQ(next_max_match_vterm(&match, phrase.v, index.get(), &back, &flags, 0, nullptr), QV_NONE);
}

TEST(VtermPhrase, ContextQuestionNeedsAnIndexWithContexts)
{
    // Context level 0 stores no contexts. Docs 0 and 4 hold the phrase, so the QV_NONE below comes
    // from the refused question and not from a lack of matches.
    TestIndex index(small_docs(), 0);
    Phrase phrase(index, "new york");
    initiate_vterm(phrase.v, index.get(), nullptr);
    const match_flags flags{0, 1, 0, 1, 0};
    match_pos start{}, match{};
    // The recorder has to exist before the call, because it is the call that raises the error.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(next_min_match_vterm(&match, phrase.v, index.get(), &start, &flags, 0, nullptr), QV_NONE);
    EXPECT_EQ(errors.last(), "you need to build the index with context level >=1");
    EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
}

TEST(VtermPhrase, ContextBoundFindsThePhraseInALaterSentence)
{
    TestIndex index({{0, {{"a b | a b | c"}}}}, 1);
    Phrase phrase(index, "a b");
    initiate_vterm(phrase.v, index.get(), nullptr);
    const match_flags flags{0, 1, 0, 1, 0};
    match_pos start{}, match{};
    // The sentences are numbered from 0, so the phrase stands in contexts 0 and 1, and context 2
    // holds only "c". A bound of 1 must pass over the first occurrence and give the second; a
    // bound of 2 leaves nothing.
    start.cid = 1;
    EXPECT_EQ(next_min_match_vterm(&match, phrase.v, index.get(), &start, &flags, 0, nullptr), 0u);
    EXPECT_EQ(match.cid, 1u);
    start.cid = 2;
    EXPECT_EQ(next_min_match_vterm(&match, phrase.v, index.get(), &start, &flags, 0, nullptr), QV_NONE);
}

TEST(VtermPhrase, PatchedWordMakesThePhraseEmpty)
{
    TestIndex index(small_docs());
    rux_patch *patch = init_rux_patch();
    index.get()->patch = patch;
    // The array has one byte per term, indexed by term number, and nb_term_states gives its
    // length. Zeroed bytes leave the other words unpatched, so "new" keeps its postings and only
    // "york" is replaced. One such word is enough to empty the phrase, which would otherwise match
    // docs 0 and 4.
    patch->term_states = static_cast<unsigned char *>(qv_alloc0(64));
    patch->nb_term_states = 64;
    patch->term_states[index.id("york")] = RUX_PATCH_REPLACED;
    Phrase phrase(index, "new york");
    EXPECT_EQ(forward_docs(phrase.v, index.get()), std::vector<uint32_t>{});
    EXPECT_EQ(walk_backward(phrase.v, index.get()), std::vector<uint32_t>{});
}

TEST(VtermPhrase, BracesKeepTextVerbatimAndBackslashesQuote)
{
    TestIndex index(small_docs(), 0, false, {"R&D", "shares", "a{b"});
    rux_router *router = index.router();
    // The tokenizer must be in place before a Phrase is built, since the constructor parses the
    // text at once.
    router->tokenizer = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    struct Case {
        const char *text;
        std::vector<std::string> words;   // "" for a word missing from the table
    };
    // Outside braces words are lowered, so "New York" finds "new" and "york", and an opening brace
    // ends the word before it without a space. A backslash makes the brace an ordinary letter, so
    // a\{b} is the single word "a{b". An empty text still parses, as a phrase of no words.
    const Case cases[] = {
        {"{R&D} shares", {"R&D", "shares"}},
        {"New York{R&D}", {"new", "york", "R&D"}},
        {"{r&d}", {""}},                 // verbatim: no lower-casing
        {"a\\{b}", {"a{b"}},
        {"apple\\", {"apple"}},          // a trailing backslash is dropped
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Phrase phrase(index, c.text);
        const vterm_phrase *p = phrase.v->phrase;
        // The loop below indexes the expected words by the phrase's own count, so a difference in
        // length has to stop the test here.
        ASSERT_EQ(p->nb_words, c.words.size());
        for (uint32_t i = 0; i < p->nb_words; i++)
            EXPECT_EQ(p->words[i], c.words[i].empty() ? QV_NONE : index.id(c.words[i]));
    }
}

TEST(VtermPhrase, CountsPathsWeightAndDisplay)
{
    TestIndex index(small_docs());   // 5 docs; new in 4, york in 4
    Phrase phrase(index, "new york");
    uint32_t vdoc;
    initiate_vterm(phrase.v, index.get(), nullptr);
    // This figure comes from the words and not from the phrase: each word is in 4 docs, while the
    // two stand together only in docs 0 and 4.
    EXPECT_EQ(get_ft_vterm(phrase.v, index.get()), 4u);
    // The weight is taken for the doc the iterator stands on, so the test cannot go on unless it
    // has reached doc 4.
    ASSERT_EQ(next_doc_min_vterm(&vdoc, phrase.v, index.get(), 1, 0, nullptr), 4u);
    float w = 0;
    get_weight_vterm(&w, phrase.v, 4, 0, nullptr, index.get());
    // Each word contributes its doc count over the number of docs plus one, 4 / 6, and the two are
    // multiplied as if independent. That gives log(1 / p) of about 0.811, and a weight of 2 *
    // 0.811 * 0.811, about 1.315. Doc 4 has "new" twice and "york" three times, and the smaller
    // count is the factor.
    const double p = (4.0 / 6) * (4.0 / 6);
    EXPECT_FLOAT_EQ(w, static_cast<float>(2 * std::log(1 / p) * std::log(1 / p)));   // the fewer occurrences: new has 2
    rux_search_query *query = init_rux_search_query();
    EXPECT_EQ(add_to_ccd_vterm(phrase.v, query), 1u);
    Phrase missing(index, "new nowhere");
    // A phrase with a missing word adds no path, so the query still has the single one from the
    // first phrase.
    EXPECT_EQ(add_to_ccd_vterm(missing.v, query), 0u);
    EXPECT_EQ(query->nb_ccd_paths, 1u);
    rm_rux_search_query(query, 0);
    const std::string text =
        qv_test::bytes_written_by([&](FILE *f) { display_vterm(missing.v, index.get()->alph, f, 0); });
    char want[300];
    // The addresses differ from run to run, so the expected text is built from the live pointers.
    // A missing word is still listed, with QV_NONE as its number and NULL in place of its text.
    snprintf(want, sizeof want,
             "(VTERM)(%p)\n   (VTERM_PHRASE)(%p)\n      term = %u (\"new\")\n      term = %u (NULL)\n",
             static_cast<void *>(missing.v), static_cast<void *>(missing.v->phrase), index.id("new"), QV_NONE);
    EXPECT_EQ(text, want);
}

TEST(VtermPhrase, FieldConstraintAndDatesNarrowTheDocs)
{
    std::vector<Vdoc> vdocs = small_docs();
    // The dates go in before the index is built from the vdocs. Vdoc 1 keeps date 0, but it holds
    // only "apple" and cannot answer for this phrase.
    vdocs[0].date = 20200101;
    vdocs[2].date = 20200301;
    TestIndex index(vdocs);
    Phrase phrase(index, "new york");
    // The constraint is set on the parsed iterator, before the walks initiate it. Of the two
    // matching docs, 0 and 4, only doc 4 is in field 2.
    ASSERT_EQ(set_field_constraint_vterm(phrase.v, 2), 1);
    EXPECT_EQ(forward_docs(phrase.v, index.get()), std::vector<uint32_t>{4});
    EXPECT_EQ(walk_backward(phrase.v, index.get()), std::vector<uint32_t>{4});
    // The constraint stays on the first iterator, so the date questions use a second one that has
    // none.
    Phrase any(index, "new york");
    uint32_t vdoc;
    initiate_vterm(any.v, index.get(), nullptr);
    // The bound falls between the two dates: going up, it skips doc 0 of 20200101 and gives doc 4
    // of 20200301; going down, it gives doc 0. A bound of 20191231 lies before both dates, so
    // nothing is left.
    EXPECT_EQ(next_doc_min_date_vterm(&vdoc, any.v, index.get(), 20200201, 0, nullptr), 4u);
    EXPECT_EQ(vdoc, 2u);
    initiate_reverse_vterm(any.v, index.get(), nullptr);
    EXPECT_EQ(next_doc_max_date_vterm(&vdoc, any.v, index.get(), 20200201, 0, nullptr), 0u);
    initiate_reverse_vterm(any.v, index.get(), nullptr);
    EXPECT_EQ(next_doc_max_date_vterm(&vdoc, any.v, index.get(), 20191231, 0, nullptr), QV_NONE);
}

using VtermPhraseDeathTest = ::testing::Test;

TEST(VtermPhraseDeathTest, DamagedBackLengthStopsWithThePhraseLine)
{
    TestIndex index(small_docs());
    std::string bad = index.toc();
    bad[bad.size() - 1] = 0x7F;   // the back length of the last term's last posting
    index.set_toc(bad);
    std::string last_word;
    // Term numbers do not follow from the texts alone, so the word whose postings end the table is
    // found by its number, the highest one. The changed byte belongs to that word, and a phrase of
    // another word would not read it.
    for (const char *w : {"new", "york", "is", "big", "apple"})
        if (index.id(w) + 1 == index.get()->nb_terms)
            last_word = w;
    ASSERT_FALSE(last_word.empty());
    Phrase phrase(index, last_word.c_str());
    initiate_reverse_vterm(phrase.v, index.get(), nullptr);
    uint32_t vdoc;
    // The statement runs in a child process, which must exit with code 1 and print a matching line
    // to stderr. The dots in the pattern match any character.
    EXPECT_EXIT(next_doc_max_vterm(&vdoc, phrase.v, index.get(), 0, 0, nullptr), ::testing::ExitedWithCode(1),
                "index corrupted. v->dl_tocpos->buff.i.<size_back_size.back_size v->dl_tocpos->buff.i.=");
}

}  // namespace

namespace {

// Generated docs over a four-word vocabulary, long enough for skip pairs: every match the
// iterators give, in both directions, is compared with a scan of the texts.
struct Generated {
    std::vector<std::vector<std::string>> words;   // per doc
    std::vector<Vdoc> vdocs;
    // The seed is fixed, so the same docs come out on each run, and the unsigned arithmetic wraps
    // by definition. The values are taken from the bits above 16 because the low bits of such a
    // generator repeat after a short period.
    explicit Generated(uint32_t nb_docs)
    {
        static const char *const vocabulary[] = {"a", "b", "c", "d"};
        uint32_t seed = 12345;
        for (uint32_t d = 0; d < nb_docs; d++) {
            std::vector<std::string> doc;
            seed = seed * 1103515245 + 12345;
            const uint32_t length = 1 + (seed >> 16) % 7;
            std::string text;
            for (uint32_t i = 0; i < length; i++) {
                seed = seed * 1103515245 + 12345;
                doc.push_back(vocabulary[(seed >> 16) % 4]);
                text += doc.back() + " ";
            }
            words.push_back(doc);
            // A new vdoc begins at every third doc, so doc d belongs to vdoc d / 3; the test
            // relies on this. Doc 0 opens the first one, so back() below has a vdoc to return.
            if (d % 3 == 0)
                vdocs.push_back({0, {}});
            vdocs.back().docs.push_back({text});
        }
    }
    // (doc, start) of every occurrence of the phrase, in order.
    std::vector<std::pair<uint32_t, uint32_t>> starts(const std::vector<std::string> &phrase) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t d = 0; d < words.size(); d++)
            for (uint32_t s = 0; s + phrase.size() <= words[d].size(); s++)
                if (std::equal(phrase.begin(), phrase.end(), words[d].begin() + s))
                    out.push_back({d, s});
        return out;
    }
};

class GeneratedMatches : public ::testing::TestWithParam<bool> {};

TEST_P(GeneratedMatches, EveryMatchAgreesWithAScanOfTheTexts)
{
    const Generated g(400);
    TestIndex index(g.vdocs, 0, GetParam());
    const match_flags flags{0, 1, 0, 0, 1};
    const std::vector<std::vector<std::string>> terms = {{"a"}, {"d"}, {"a", "b"}, {"c", "c"}, {"b", "a", "d"}};
    for (const auto &term : terms) {
        std::string text;
        for (const std::string &w : term)
            text += (text.empty() ? "" : " ") + w;
        SCOPED_TRACE(text);
        const auto want = g.starts(term);
        // With no occurrence in the texts the comparisons below would pass without testing
        // anything.
        ASSERT_FALSE(want.empty());
        vterm *v = init_vterm(0);
        ASSERT_EQ(parse_vterm(v, text.c_str(), term.size() == 1 ? VTERM_WORD : VTERM_PHRASE, nullptr,
                              index.router(), nullptr),
                  1);
        // Forward: every start in order.
        initiate_vterm(v, index.get(), nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        match_pos start{}, match{};
        while (next_min_match_vterm(&match, v, index.get(), &start, &flags, 0, nullptr) != QV_NONE) {
            EXPECT_EQ(match.vdoc, match.doc / 3);
            got.push_back({match.doc, match.pos});
            start = match;
            start.pos++;
        }
        EXPECT_EQ(got, want);
        // Backward by doc: the docs holding it, last first.
        std::vector<uint32_t> docs;
        // The starts are sorted by doc, so repeats of a doc are neighbours and comparing with the
        // last one is enough to keep each doc once.
        for (const auto &[d, s] : want)
            if (docs.empty() || docs.back() != d)
                docs.push_back(d);
        initiate_reverse_vterm(v, index.get(), nullptr);
        std::vector<uint32_t> back;
        uint32_t vdoc;
        // Doc 399 is the last of the 400. Doc 0 has to end the loop by itself, since d - 1 would
        // wrap to the largest unsigned number.
        for (uint32_t d = next_doc_max_vterm(&vdoc, v, index.get(), 399, 0, nullptr); d != QV_NONE;
             d = d == 0 ? QV_NONE : next_doc_max_vterm(&vdoc, v, index.get(), d - 1, 0, nullptr))
            back.insert(back.begin(), d);
        EXPECT_EQ(back, docs);
        if (term.size() == 1) {   // a word walks back through every occurrence too
            initiate_reverse_vterm(v, index.get(), nullptr);
            std::vector<std::pair<uint32_t, uint32_t>> rev;
            match_pos bound{};
            bound.doc = 399;
            // The docs are at most 7 words long, so 1000 lies beyond the last position of each of
            // them.
            bound.pos = 1000;
            while (next_max_match_vterm(&match, v, index.get(), &bound, &flags, 0, nullptr) != QV_NONE) {
                rev.insert(rev.begin(), {match.doc, match.pos});
                // The bound moves to the place just before the match, and an occurrence exactly
                // there must still be found: after (5, 3) it is (5, 2), and after (5, 0) it is (4,
                // 1000). A match at (0, 0) has nothing before it, and stepping down would wrap.
                if (match.pos > 0) {
                    bound = match;
                    bound.pos--;
                } else if (match.doc > 0) {
                    bound.doc = match.doc - 1;
                    bound.pos = 1000;
                } else {
                    break;
                }
            }
            EXPECT_EQ(rev, want);
        }
        rm_vterm(v, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadedAndBuilder, GeneratedMatches, ::testing::Bool());

}  // namespace
