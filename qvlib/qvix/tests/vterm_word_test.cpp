// The word iterator over small hand-made indexes: walks in both directions (through the
// skip pairs for long terms), positional and context bounds, the patch's two marks, the
// live builder's postings, constraints, dates, weights, and the stops on damaged postings.
#include "qvix/query/vterm_word.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_patch.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvix/query/vterm.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvltk/aut_tokenizer_unicode.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/unicode_db.h"

namespace {

using vterm_test::Doc;
using vterm_test::TestIndex;
using vterm_test::Vdoc;
using vterm_test::walk_backward;
using vterm_test::walk_forward;

// Owns an iterator parsed as a word against the index's table.
struct Word {
    vterm *v;
    Word(TestIndex &index, const char *text)
    {
        v = init_vterm(0);
        // A word absent from the index still parses with 1 and simply has no term, so this check
        // fails only on a parse that went wrong. It is the non-fatal EXPECT because GoogleTest's
        // fatal checks can't be used in a constructor.
        EXPECT_EQ(parse_vterm(v, text, VTERM_WORD, nullptr, index.router(), nullptr), 1);
    }
    ~Word() { rm_vterm(v, 0); }
    // The destructor releases v, so a copy would release the same iterator twice.
    Word(const Word &) = delete;
    Word &operator=(const Word &) = delete;
};

// Docs are numbered from 0 straight across the virtual documents: 0 and 1 in the first, 2 (apple)
// in the second, 3 and 4 in the third, 5 (solo) in the fourth. The number after a text is its
// field, and "|" starts a new sentence without taking a position. So new and york are both in docs
// 0, 1, 3 and 4. Many expected values below rest on this numbering, so a doc added before the end
// shifts them.
std::vector<Vdoc> small_docs()
{
    return {
        {20200101, {{"new york is big"}, {"york new"}}},
        {20200102, {{"apple"}}},
        {20200103, {{"new big york", 1}, {"new york new york | york", 2}}},
        {0, {{"solo"}}},
    };
}

// Loaded index and live builder answer the same.
class WordWalk : public ::testing::TestWithParam<bool> {};

TEST_P(WordWalk, ForwardAndBackwardGiveEveryPostingOnce)
{
    TestIndex index(small_docs(), 1, GetParam());
    for (const char *w : {"new", "york", "apple", "solo", "big"}) {
        SCOPED_TRACE(w);
        Word word(index, w);
        EXPECT_EQ(walk_forward(word.v, index.get()), index.docs_of(w));
        EXPECT_EQ(walk_backward(word.v, index.get()), index.docs_of(w));
    }
}

// The expected list comes from the fixture's own record of the occurrences, so the iterator is
// compared with something it didn't compute itself.
TEST_P(WordWalk, EveryOccurrenceComesOutInOrderWithItsContext)
{
    TestIndex index(small_docs(), 1, GetParam());
    Word word(index, "york");
    initiate_vterm(word.v, index.get(), nullptr);
    match_pos start{}, match{};
    // The fourth flag asks for the context and the fifth for the position; the tests below switch
    // them separately.
    const match_flags flags{0, 1, 0, 1, 1};
    std::vector<std::pair<uint32_t, uint32_t>> got, want;
    // Position and context are packed into one number to keep the pairs simple: york at position 4
    // in context 1 of doc 4 becomes {4, 41}. This stays unambiguous as long as contexts are below
    // 10.
    for (uint32_t d : index.docs_of("york"))
        for (const auto &o : index.occurrences("york", d))
            want.push_back({d, o.pos * 10 + o.cid});
    while (next_min_match_vterm(&match, word.v, index.get(), &start, &flags, 0, nullptr) != QV_NONE) {
        got.push_back({match.doc, match.pos * 10 + match.cid});
        start = match;
        // The bound is inclusive, so without this step the same occurrence would come out again
        // and the loop would never end.
        start.pos++;
    }
    EXPECT_EQ(got, want);
}

TEST_P(WordWalk, BackwardMatchTakesTheLastOccurrenceNotAboveTheBounds)
{
    TestIndex index(small_docs(), 1, GetParam());
    Word word(index, "york");
    initiate_reverse_vterm(word.v, index.get(), nullptr);
    match_pos match{};
    const match_flags flags{0, 1, 0, 0, 1};
    // doc 4: "new york new york | york" has york at 1, 3, 4.
    struct Step { uint32_t doc, pos, want_doc, want_pos; };
    // The bounds only go down, because one backward iterator serves all the steps without being
    // set up again. {4, 0} finds no york that early in doc 4 and falls back to doc 3, where the
    // position bound no longer applies and york at 2 is taken. {3, 1} lies before that york,
    // passes over doc 2 and ends on doc 1, position 0. {0, 0} lies before york at 1 in doc 0, and
    // nothing is left.
    const Step steps[] = {{4, 100, 4, 4}, {4, 3, 4, 3}, {4, 2, 4, 1}, {4, 0, 3, 2}, {3, 1, 1, 0}, {0, 0, QV_NONE, 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.doc * 1000 + s.pos);
        match_pos start{};
        start.doc = s.doc;
        start.pos = s.pos;
        EXPECT_EQ(next_max_match_vterm(&match, word.v, index.get(), &start, &flags, 0, nullptr), s.want_doc);
        EXPECT_EQ(match.pos, s.want_pos);
    }
}

// Long postings: "x" 1 to 40 times in a doc, and around the run length the cursor decodes
// ahead, with gaps of none to a few hundred words ("f", itself in long postings) and a
// sentence break now and then, so that positions go through the run decoder at every
// length and at the term's end. Forward, every occurrence comes out with its context;
// backward, each match is the last occurrence not above its bound.
std::vector<Vdoc> long_posting_docs()
{
    // The seed is fixed and the standard defines this generator's output exactly, so each run
    // builds the same texts and a failure can be repeated.
    std::mt19937 random(9);
    std::vector<uint32_t> counts;
    for (uint32_t tf = 1; tf <= 40; tf++)
        counts.push_back(tf);
    // Counts just below, at and just above 64, one a little further on, and 129, which is one more
    // than twice 64.
    for (uint32_t tf : {63u, 64u, 65u, 72u, 129u})
        counts.push_back(tf);
    std::vector<Vdoc> vdocs;
    for (uint32_t tf : counts) {
        // This word takes position 0, so x and f begin at position 1 or later.
        std::string text = "start";
        for (uint32_t k = 0; k < tf; k++) {
            // About one gap in four has 0 to 299 words, and the others 0 to 2, so small and large
            // position differences are mixed within one posting.
            const uint32_t gap = random() % 4 == 0 ? static_cast<uint32_t>(random() % 300) : static_cast<uint32_t>(random() % 3);
            for (uint32_t g = 0; g < gap; g++)
                text += " f";
            if (random() % 5 == 0)
                text += " |";
            text += " x";
        }
        // One doc per virtual document, so both numbers agree. Doc d holds d + 1 times x for the
        // first 40 docs, and five longer ones follow, 45 in all.
        vdocs.push_back({0, {{text}}});
    }
    return vdocs;
}

TEST_P(WordWalk, LongPostingsGiveEveryOccurrenceBothWays)
{
    TestIndex index(long_posting_docs(), 1, GetParam());
    for (const char *w : {"x", "f"}) {
        SCOPED_TRACE(w);
        Word word(index, w);
        initiate_vterm(word.v, index.get(), nullptr);
        match_pos start{}, match{};
        const match_flags forward{0, 1, 0, 1, 1};
        std::vector<std::array<uint32_t, 3>> got, want;
        for (uint32_t d : index.docs_of(w))
            for (const auto &o : index.occurrences(w, d))
                want.push_back({d, o.pos, o.cid});
        while (next_min_match_vterm(&match, word.v, index.get(), &start, &forward, 0, nullptr) != QV_NONE) {
            got.push_back({match.doc, match.pos, match.cid});
            start = match;
            start.pos++;
        }
        EXPECT_EQ(got, want);

        initiate_reverse_vterm(word.v, index.get(), nullptr);
        const match_flags backward{0, 1, 0, 0, 1};
        // The test comes before the decrement, so the unsigned index goes from the last occurrence
        // down to 0 and stops there. Walking downwards also keeps the bounds descending, which
        // lets one iterator answer them all.
        for (size_t k = want.size(); k-- > 0;)
            for (uint32_t below : {0u, 1u}) {
                // Positions are unsigned, so taking 1 from position 0 would wrap to a huge bound
                // instead of one before the occurrence.
                if (want[k][1] < below)
                    continue;
                SCOPED_TRACE(k * 2 + below);
                match_pos bound{};
                bound.doc = want[k][0];
                bound.pos = want[k][1] - below;
                const bool none = below == 1 && k == 0;
                // A bound exactly on occurrence k must give k itself. A bound one position lower
                // must give k - 1, whether that lies in the same doc or at the end of an earlier
                // one. Only the very first occurrence has nothing before it. The next round then
                // asks for k - 1 with its own position, so the iterator must also give its current
                // occurrence a second time.
                const auto &expected = want[below == 1 && k > 0 ? k - 1 : k];
                ASSERT_EQ(next_max_match_vterm(&match, word.v, index.get(), &bound, &backward, 0, nullptr),
                          none ? QV_NONE : expected[0]);
                if (!none) {
                    ASSERT_EQ(match.pos, expected[1]);
                }
            }
    }
}

// Contexts placed after positions were decoded ahead: the context cursor lands on the
// occurrence last read, not on the last one decoded.
TEST_P(WordWalk, ContextsPlacedAfterALongRunOfPositionsBelongToTheOccurrenceRead)
{
    TestIndex index(long_posting_docs(), 1, GetParam());
    Word word(index, "x");
    // Contexts are left out of the match, so the context cursor is still behind when it is placed
    // by the separate call below.
    const match_flags positions_only{0, 1, 0, 0, 1};
    for (uint32_t d : index.docs_of("x")) {
        const auto &occurrences = index.occurrences("x", d);
        // First, middle and last occurrence. In a doc with a single x all three are index 0. The
        // size is at least 1, since only docs that contain x are visited, so the subtraction can't
        // wrap.
        for (size_t k : {size_t{0}, occurrences.size() / 2, occurrences.size() - 1}) {
            SCOPED_TRACE(d * 1000 + k);
            initiate_vterm(word.v, index.get(), nullptr);
            match_pos start{}, match{};
            start.doc = d;
            start.pos = occurrences[k].pos;
            ASSERT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &positions_only, 0, nullptr), d);
            ASSERT_EQ(match.pos, occurrences[k].pos);
            // This call works on the word inside the vterm and leaves its result in the word's
            // cid, not in the match, so the check reads it there.
            compute_cid_pos_and_pid_pos_vterm_word(word.v->word, index.get());
            EXPECT_EQ(word.v->word->cid, occurrences[k].cid);
        }
    }
}

// Each WordWalk test runs twice, with false and then true, the value the tests hand to the index
// through GetParam().
INSTANTIATE_TEST_SUITE_P(LoadedAndBuilder, WordWalk, ::testing::Bool());

TEST(VtermWord, PosBoundInAnEarlierDocIsLiftedInTheNextOne)
{
    std::vector<Vdoc> vdocs;
    for (uint32_t d = 0; d < 8; d++) {
        std::string text = "x";
        if (d == 5)
            text = "w";
        // Doc 7 has w at position 3, then a at 4 to 149, then w again at 150. The early w is below
        // the bound of 100 used later and the late one above it, so the match shows whether the
        // bound was still applied.
        if (d == 7) {
            text = "a a a w";
            for (int i = 4; i < 150; i++)
                text += " a";
            text += " w";
        }
        vdocs.push_back({0, {{text}}});
    }
    TestIndex index(vdocs);
    Word word(index, "w");
    initiate_vterm(word.v, index.get(), nullptr);
    match_pos start{}, match{};
    start.vdoc = 5;
    start.doc = 5;
    // Doc 5 holds w only at position 0, below this bound, so the search has to leave the doc. In
    // doc 7 the positions count from the start again and 3 is the right answer; a bound kept
    // across docs would give 150.
    start.pos = 100;
    const match_flags flags{1, 1, 0, 0, 1};
    EXPECT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &flags, 0, nullptr), 7u);
    EXPECT_EQ(match.vdoc, 7u);
    EXPECT_EQ(match.pos, 3u);
    // A bound below the current occurrence gives it again; a higher one moves on.
    start = match;
    EXPECT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &flags, 0, nullptr), 7u);
    EXPECT_EQ(match.pos, 3u);
    start.pos = 4;
    EXPECT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &flags, 0, nullptr), 7u);
    EXPECT_EQ(match.pos, 150u);
    start.pos = 151;
    EXPECT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &flags, 0, nullptr), QV_NONE);
}

TEST(VtermWord, ContextBoundSkipsToALaterSentenceOrIsIgnoredWithoutContexts)
{
    // The three a's are at positions 0, 3 and 4, in contexts 0, 1 and 2.
    const std::vector<Vdoc> vdocs = {{0, {{"a b | c a | a"}}}};
    match_pos start{}, match{};
    start.cid = 1;
    const match_flags flags{0, 1, 0, 1, 0};
    {
        TestIndex index(vdocs, 1);
        Word word(index, "a");
        initiate_vterm(word.v, index.get(), nullptr);
        EXPECT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &flags, 0, nullptr), 0u);
        EXPECT_EQ(match.cid, 1u);
        start.cid = 2;
        const match_flags with_pos{0, 1, 0, 1, 1};
        EXPECT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &with_pos, 0, nullptr), 0u);
        EXPECT_EQ(match.cid, 2u);
        EXPECT_EQ(match.pos, 4u);
    }
    {
        // With level 0 the index holds no contexts, so the bound of 2 must not exclude anything.
        // Only the position bound counts, and the match reports context 0.
        TestIndex index(vdocs, 0);
        Word word(index, "a");
        initiate_vterm(word.v, index.get(), nullptr);
        start.cid = 2;
        start.pos = 1;
        const match_flags with_pos{0, 1, 0, 1, 1};
        EXPECT_EQ(next_min_match_vterm(&match, word.v, index.get(), &start, &with_pos, 0, nullptr), 0u);
        EXPECT_EQ(match.pos, 3u);   // the first occurrence at or after position 1
        EXPECT_EQ(match.cid, 0u);
    }
}

// A term in 250 of 300 docs has three skip pairs; every target (bases among them) lands
// on the first posting at or after it, forward, and the last at or before it, backward.
TEST(VtermWord, SkipJumpsLandOnTheSamePostingsAsAPlainWalk)
{
    std::vector<Vdoc> vdocs;
    // Every sixth doc, from 5 up to 299, lacks a: 50 of the 300, which leaves 250. Target 5
    // therefore gives 6 forward and 4 backward, and target 299 gives none forward and 298
    // backward.
    for (uint32_t d = 0; d < 300; d++)
        vdocs.push_back({0, {{d % 6 == 5 ? "b" : "a b"}}});
    TestIndex index(vdocs);
    const std::vector<uint32_t> docs = index.docs_of("a");
    ASSERT_EQ(docs.size(), 250u);
    const rux *r = index.get();
    const uint32_t t = index.id("a");
    // Each skip pair takes two entries, so three pairs make 6. The check ensures the term is
    // really long enough to have jumps; without them the loop below would test only plain walking.
    ASSERT_EQ(r->term_first_skip[t + 1] - r->term_first_skip[t], 6u);
    std::vector<uint32_t> targets = {0, 1, 5, 6, 299, 300};
    for (uint32_t k = 1; k < 3; k++) {   // the skip bases and their neighbours
        // Pair k begins 2 * k entries after the term's first one, and the first entry of a pair is
        // the doc it is based on.
        const auto base = static_cast<uint32_t>(r->skip[r->term_first_skip[t] + 2 * k]);
        for (uint32_t d : {base - 1, base, base + 1, base + 2})
            targets.push_back(d);
    }
    for (uint32_t target : targets) {
        SCOPED_TRACE(target);
        // A new iterator for each target makes every jump start from the beginning of the term,
        // whatever the order of the targets.
        Word word(index, "a");
        initiate_vterm(word.v, index.get(), nullptr);
        uint32_t vdoc;
        const auto it = std::lower_bound(docs.begin(), docs.end(), target);
        EXPECT_EQ(next_doc_min_vterm_old(&vdoc, word.v, index.get(), target, 0, nullptr),
                  it == docs.end() ? QV_NONE : *it);
        initiate_reverse_vterm(word.v, index.get(), nullptr);
        // upper_bound gives the first doc above the target, so the one before it is the last doc
        // not above it.
        const auto at = std::upper_bound(docs.begin(), docs.end(), target);
        EXPECT_EQ(next_doc_max_vterm(&vdoc, word.v, index.get(), target, 0, nullptr),
                  at == docs.begin() ? QV_NONE : *(at - 1));
    }
}

TEST(VtermWord, PastTheLastPostingTheIteratorStaysAtNone)
{
    TestIndex index(small_docs());
    Word word(index, "apple");
    initiate_vterm(word.v, index.get(), nullptr);
    uint32_t vdoc;
    EXPECT_EQ(next_doc_min_vterm(&vdoc, word.v, index.get(), 3, 0, nullptr), QV_NONE);
    EXPECT_EQ(word.v->word->doc, QV_NONE);
    // A lower target doesn't bring the iterator back once it has run out; it has to be initiated
    // again, as is done next.
    EXPECT_EQ(next_doc_min_vterm(&vdoc, word.v, index.get(), 0, 0, nullptr), QV_NONE);
    // A start past every doc gives none at once.
    initiate_vterm(word.v, index.get(), nullptr);
    // The index has docs 0 to 5, so 6 is the first number past them.
    EXPECT_EQ(next_doc_min_vterm(&vdoc, word.v, index.get(), 6, 0, nullptr), QV_NONE);
    EXPECT_EQ(next_doc_min_vterm(&vdoc, word.v, index.get(), 1000, 0, nullptr), QV_NONE);
}

TEST(VtermWord, MissingWordMatchesNothingAndAddsNoPath)
{
    // The extra word ghost is in none of the documents, so it must behave like a word that was
    // never given to the index.
    TestIndex index(small_docs(), 0, false, {"ghost"});
    rux_search_query *query = init_rux_search_query();
    for (const char *w : {"nowhere", "ghost"}) {
        SCOPED_TRACE(w);
        Word word(index, w);
        EXPECT_EQ(walk_forward(word.v, index.get()), std::vector<uint32_t>{});
        EXPECT_EQ(walk_backward(word.v, index.get()), std::vector<uint32_t>{});
        EXPECT_EQ(get_ft_vterm(word.v, index.get()), 0u);
    }
    Word missing(index, "nowhere");
    EXPECT_EQ(missing.v->word->term, QV_NONE);
    // The return value is the number of paths added to the query. A missing word adds none, so
    // after the word below the query holds exactly one.
    EXPECT_EQ(add_to_ccd_vterm(missing.v, query), 0u);
    Word present(index, "NEW");   // looked up lower-cased
    EXPECT_EQ(present.v->word->term, index.id("new"));
    EXPECT_EQ(add_to_ccd_vterm(present.v, query), 1u);
    EXPECT_EQ(query->nb_ccd_paths, 1u);
    rm_rux_search_query(query, 0);
}

// A query word is cut and lowered by the index's tokenizer, as the documents were: a word
// beyond ASCII is found whatever its case, punctuation around it falls away, and a word the
// tokenizer cuts in two is the phrase of the two.
TEST(VtermWord, TheIndexTokenizerCutsAndLowersTheQueryWord)
{
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
    // and the c of cole is one. The same goes for the splits before COLE and dash below. The two
    // docs hold word and dash in opposite orders, which is how the phrase case tells them apart.
    TestIndex index({{20200101, {{"\xC3\xA9" "cole word dash"}}}, {20200102, {{"dash word"}}}}, 0, false);
    // The standard tokenizer over a database of E acute, the em dash and the curly quotes.
    qv_test::ScratchDir dir;
    // The capital's entry names 00E9 as its lower case, which is what lets the upper-case query
    // find the lower-case word in doc 0.
    unicode_db *db = load_from_txt_unicode_db(dir.write("UnicodeData.txt",
                                                        "00C9;LATIN CAPITAL LETTER E WITH ACUTE;Lu;0;L;;;;;N;;;;00E9;\n"
                                                        "00E9;LATIN SMALL LETTER E WITH ACUTE;Ll;0;L;;;;;N;;;00C9;;00C9\n"
                                                        "2014;EM DASH;Pd;0;ON;;;;;N;;;;;\n"
                                                        "201C;LEFT DOUBLE QUOTATION MARK;Pi;0;ON;;;;;N;;;;;\n"
                                                        "201D;RIGHT DOUBLE QUOTATION MARK;Pf;0;ON;;;;;N;;;;;\n").c_str());
    ASSERT_NE(db, nullptr);
    // This must be in place before a Word is made, since the text is cut while it is being parsed.
    index.router()->tokenizer = build_unicode_tokenizer_o(db);
    rm_unicode_db(db, 0);
    ASSERT_NE(index.router()->tokenizer, nullptr);
    struct Case {
        const char *text;
        int32_t kind;
        std::vector<uint32_t> docs;
    };
    // The word joined by an em dash turns into a phrase although a word was asked for, and matches
    // only doc 0, where word comes directly before dash. The dash alone leaves nothing to look up,
    // so it stays a word and matches no doc.
    const Case cases_[] = {
        {"\xC3\x89" "COLE", VTERM_WORD, {0}},
        {"\xC3\xA9" "cole", VTERM_WORD, {0}},
        {"\xE2\x80\x9Cword\xE2\x80\x9D", VTERM_WORD, {0, 1}},
        {"word\xE2\x80\x94" "dash", VTERM_PHRASE, {0}},
        {"\xE2\x80\x94", VTERM_WORD, {}},
    };
    for (const Case &c : cases_) {
        SCOPED_TRACE(c.text);
        Word word(index, c.text);
        EXPECT_EQ(word.v->kind, c.kind);
        EXPECT_EQ(walk_forward(word.v, index.get()), c.docs);
    }
    // The word slot alone looks a word the tokenizer cuts in two up as written.
    vterm_word *alone = init_vterm_word();
    // Parsing succeeds even though nothing is found, and the same slot can be parsed again: the
    // second word replaces the first one's term.
    ASSERT_EQ(parse_vterm_word(alone, "word\xE2\x80\x94" "dash", nullptr, index.router(), nullptr), 1);
    EXPECT_EQ(alone->term, QV_NONE);
    ASSERT_EQ(parse_vterm_word(alone, "DASH", nullptr, index.router(), nullptr), 1);
    EXPECT_EQ(alone->term, index.id("dash"));
    rm_vterm_word(alone, 0);
}

TEST(VtermWord, PatchClearsATermOrReplacesItsPostingsByAList)
{
    TestIndex index(small_docs());
    rux_patch *patch = init_rux_patch();
    index.get()->patch = patch;
    const uint32_t cleared = index.id("new"), listed = index.id("york");
    // One state byte per term, indexed by term number. The zeroed ones carry neither mark, so
    // those terms keep their own postings. 64 bytes are plenty for the six different words of
    // these documents.
    patch->term_states = static_cast<unsigned char *>(qv_alloc0(64));
    patch->nb_term_states = 64;
    patch->term_states[cleared] = RUX_PATCH_CLEARED;
    patch->term_states[listed] = RUX_PATCH_REPLACED;
    // List of york: docs 1 and 3, then the end mark.
    set_at_dl_tab(patch->doc_lists, 1, 1);
    set_at_dl_tab(patch->doc_lists, 2, 3);
    set_at_dl_tab(patch->doc_lists, 3, static_cast<int32_t>(QV_NONE));
    patch->nb_doc_lists = 4;
    set_at_dl_tab(patch->term_starts, listed, 1);
    patch->nb_term_starts = listed + 1;

    Word gone(index, "new");
    EXPECT_EQ(walk_forward(gone.v, index.get()), std::vector<uint32_t>{});
    EXPECT_EQ(walk_backward(gone.v, index.get()), std::vector<uint32_t>{});
    Word list(index, "york");
    // The list takes the place of the postings and isn't merged with them: docs 0 and 4, which do
    // contain york, are gone.
    EXPECT_EQ(walk_forward(list.v, index.get()), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(get_ft_vterm(list.v, index.get()), 2u);
    EXPECT_EQ(walk_backward(list.v, index.get()), (std::vector<uint32_t>{1, 3}));
    initiate_vterm(list.v, index.get(), nullptr);
    match_pos start{}, match{};
    // In its own postings york stands at position 0 of doc 1, below this bound. Doc 1 is still
    // given, because a listed doc has no positions to hold against it.
    start.pos = 5;
    const match_flags flags{0, 1, 0, 0, 1};
    EXPECT_EQ(next_min_match_vterm(&match, list.v, index.get(), &start, &flags, 0, nullptr), 1u);
    EXPECT_EQ(match.pos, 0u);   // no positions from a list
    EXPECT_EQ(match.vdoc, 0u);
}

TEST(VtermWord, FieldConstraintKeepsOnlyDocsOfThatFieldBothWays)
{
    TestIndex index(small_docs());
    Word word(index, "new");
    // Doc 3 is in field 1 and doc 4 in field 2. Setting a field keeps doc 4 alone; adding field 1
    // then widens the choice to docs 3 and 4.
    ASSERT_EQ(set_field_constraint_vterm(word.v, 2), 1);
    EXPECT_EQ(walk_forward(word.v, index.get()), std::vector<uint32_t>{4});
    EXPECT_EQ(walk_backward(word.v, index.get()), std::vector<uint32_t>{4});
    ASSERT_EQ(add_field_constraint_vterm(word.v, 1), 1);
    EXPECT_EQ(walk_forward(word.v, index.get()), (std::vector<uint32_t>{3, 4}));
    uint32_t vdoc;
    initiate_vterm(word.v, index.get(), nullptr);
    EXPECT_EQ(next_doc_min_vterm(&vdoc, word.v, index.get(), 0, 1, nullptr), 0u);   // unconstrained
}

TEST(VtermWord, DateOperationsStartFromTheQualifyingVirtualDocument)
{
    TestIndex index(small_docs());
    Word word(index, "new");
    uint32_t vdoc = 0;
    struct Case { uint32_t date; uint32_t min_doc, max_doc; };
    // new is in docs 0, 1, 3, 4; vdoc 3 has no date.
    const Case cases[] = {{20190101, 0, QV_NONE}, {20200102, 3, 1}, {20200103, 3, 4}, {20990101, QV_NONE, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        initiate_vterm(word.v, index.get(), nullptr);
        EXPECT_EQ(next_doc_min_date_vterm(&vdoc, word.v, index.get(), c.date, 0, nullptr), c.min_doc);
        initiate_reverse_vterm(word.v, index.get(), nullptr);
        EXPECT_EQ(next_doc_max_date_vterm(&vdoc, word.v, index.get(), c.date, 0, nullptr), c.max_doc);
    }
    initiate_vterm(word.v, index.get(), nullptr);
    // This variant returns the doc and also reports its virtual document through the first
    // argument: doc 3 lies in virtual document 2.
    EXPECT_EQ(next_min_date_match_vterm(&vdoc, word.v, index.get(), 20200102, 0, nullptr), 3u);
    EXPECT_EQ(vdoc, 2u);
    initiate_reverse_vterm(word.v, index.get(), nullptr);
    EXPECT_EQ(next_max_date_match_vterm(&vdoc, word.v, index.get(), 20200101, 0, nullptr), 1u);
    EXPECT_EQ(vdoc, 0u);
}

TEST(VtermWord, WeightFollowsTheDocumentFrequencyAndFieldWeights)
{
    TestIndex index(small_docs());   // 6 docs; new in 4 of them, twice in doc 4
    Word word(index, "new");
    // Starts at a value no check expects, so a call that leaves w unwritten shows up.
    float w = -1;
    initiate_vterm(word.v, index.get(), nullptr);
    uint32_t vdoc;
    // The weight is taken at the doc the iterator stands on, so it is moved to doc 4 first. Asking
    // about doc 3 from there gives 0, although doc 3 contains new.
    EXPECT_EQ(next_doc_min_vterm(&vdoc, word.v, index.get(), 4, 0, nullptr), 4u);
    get_weight_vterm(&w, word.v, 3, 0, nullptr, index.get());
    EXPECT_EQ(w, 0.0f);   // not on doc 3
    const double idf = std::log(7.0 / 4.0);
    get_weight_vterm(&w, word.v, 4, 0, nullptr, index.get());
    // ln(7/4) is about 0.5596, its square 0.3132, and the two occurrences of new in doc 4 make
    // about 0.626. The 7 is the 6 docs plus one.
    EXPECT_FLOAT_EQ(w, static_cast<float>(idf * idf * 2));

    rux_search_query *query = init_rux_search_query();
    query->global_nb_docs = 99;
    get_weight_vterm(&w, word.v, 4, 10, query, index.get());   // df given: the index's counts unused
    // With a df of 10 the query's 99 docs are used: (99 + 1) / 10 = 10, so the weight is 2 *
    // ln(10)^2, about 10.6.
    EXPECT_FLOAT_EQ(w, static_cast<float>(std::log(10.0) * std::log(10.0) * 2));
    query->field_weights_given = 1;
    // Doc 4 is in field 2, so its weight is halved. The df below is 0 again, which brings back the
    // index's own 6 docs and 4 postings even though the query still says 99.
    set_at_df_tab(query->field_weights, 2, 0.5f);
    get_weight_vterm(&w, word.v, 4, 0, query, index.get());
    EXPECT_FLOAT_EQ(w, static_cast<float>(idf * idf * 2 * 0.5));
    query->auth_pass = 1;
    // Under auth_pass the weight is 1 even for doc 3, which isn't the current doc and gave 0
    // above.
    get_weight_vterm(&w, word.v, 3, 0, query, index.get());
    EXPECT_EQ(w, 1.0f);
    rm_rux_search_query(query, 0);
}

TEST(VtermWord, CountsOffsetsAndDisplay)
{
    TestIndex index(small_docs());
    Word word(index, "york");
    initiate_vterm(word.v, index.get(), nullptr);
    uint32_t vdoc;
    uint64_t offset = 0;
    EXPECT_EQ(get_ft_vterm(word.v, index.get()), 4u);
    // No doc has been read yet, so the result is QV_NONE, but the offset already points at the
    // start of york's postings. The virtual document pointer may be null here.
    EXPECT_EQ(first_doc_vterm(nullptr, &offset, word.v, index.get()), QV_NONE);
    EXPECT_EQ(offset, index.get()->term_toc_offset[index.id("york")]);
    EXPECT_EQ(get_current_tocpos_vterm(word.v), offset);
    EXPECT_EQ(last_doc_vterm(&vdoc, &offset, word.v, index.get()), 4u);
    EXPECT_EQ(vdoc, 2u);
    // Asking for the last doc didn't move the iterator: a forward step from doc 2 still finds doc
    // 3.
    EXPECT_EQ(next_doc_min_vterm(&vdoc, word.v, index.get(), 2, 0, nullptr), 3u);
    EXPECT_EQ(get_match_count_vterm(word.v, 3, nullptr), 1u);
    // Doc 4 has york three times, but the iterator stands on doc 3, so the count for any other doc
    // is 0.
    EXPECT_EQ(get_match_count_vterm(word.v, 4, nullptr), 0u);
    EXPECT_EQ(next_hoc_vterm(word.v, index.get()), 0u);
    const std::string text =
        qv_test::bytes_written_by([&](FILE *f) { display_vterm(word.v, index.get()->alph, f, 0); });
    char want[200];
    // The addresses differ from run to run, so the expected text is printed from the same pointers
    // with the same format.
    snprintf(want, sizeof want, "(VTERM)(%p)\n   (VTERM_WORD)(%p)\n      term = %u (\"york\")\n",
             static_cast<void *>(word.v), static_cast<void *>(word.v->word), index.id("york"));
    EXPECT_EQ(text, want);
}

// ---------------------------------------------------------------- damaged postings

using VtermWordDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others. EXPECT_EXIT runs its
// statement in a child process, so the iterator and the index here are unchanged afterwards and
// can be used again. The expected message is a regular expression matched against the error
// output, hence the escaped plus signs.
TEST(VtermWordDeathTest, DamagedPostingsStopTheProcessWithTheirLine)
{
    TestIndex index(small_docs());
    const uint32_t solo = index.id("solo");
    const uint64_t begin = index.get()->term_toc_offset[solo];
    // Each damaged copy is made from these bytes, so only one byte is wrong at a time.
    const std::string good = index.toc();
    uint32_t vdoc;
    {
        // The back length of solo's only posting claims more bytes than there are.
        std::string bad = good;
        // This relies on solo's posting being the last one in the toc: its back length is then the
        // very last byte. A backward walk reads that byte first, and 127 reaches back further than
        // the bytes before it.
        bad[index.get()->toc_length - 1] = 0x7F;
        index.set_toc(bad);
        Word word(index, "solo");
        initiate_reverse_vterm(word.v, index.get(), nullptr);
        EXPECT_EXIT(next_doc_max_vterm(&vdoc, word.v, index.get(), 0, 0, nullptr), ::testing::ExitedWithCode(1),
                    "index corrupted. v->tocpos<size_back_size\\+back_size");
    }
    {
        // A delta past the doc the table gives as last.
        std::string bad = good;
        // The first byte of the posting is the doc delta. The table says that solo's last doc is
        // 5, and going back 127 from there would fall below 0.
        bad[begin] = 0x7F;
        index.set_toc(bad);
        Word word(index, "solo");
        initiate_reverse_vterm(word.v, index.get(), nullptr);
        EXPECT_EXIT(next_doc_max_vterm(&vdoc, word.v, index.get(), 0, 0, nullptr), ::testing::ExitedWithCode(1),
                    "index corrupted. v->prev_doc<del_doc");
        // Forward the same posting names doc 127, past the index's documents.
        initiate_vterm(word.v, index.get(), nullptr);
        EXPECT_EXIT(next_doc_min_vterm(&vdoc, word.v, index.get(), 0, 0, nullptr), ::testing::ExitedWithCode(1),
                    "Data corrupted error, please contact Corvane to report this error");
    }
    {
        // A rest length running past the term's bytes is refused before anything is read there.
        std::string bad = good;
        // The byte after the delta is the length of the rest of the posting.
        bad[begin + 1] = 0x7F;
        index.set_toc(bad);
        Word word(index, "solo");
        initiate_vterm(word.v, index.get(), nullptr);
        EXPECT_EXIT(next_doc_min_vterm(&vdoc, word.v, index.get(), 0, 0, nullptr), ::testing::ExitedWithCode(1),
                    "index corrupted");
    }
    // The blocks below damage something else, so the toc has to be whole again.
    index.set_toc(good);
    {
        // Moving the start by one leaves solo with an odd number of skip entries, which can't be
        // split into pairs. The stop comes while the iterator is being set up, before any posting
        // is read. The count is put back afterwards because the index is used again below.
        index.get()->term_first_skip[solo] += 1;
        Word word(index, "solo");
        EXPECT_EXIT(initiate_reverse_vterm(word.v, index.get(), nullptr), ::testing::ExitedWithCode(1),
                    "index corrupted v->skip_pos mod 2!=0");
        index.get()->term_first_skip[solo] -= 1;
    }
    {
        Word word(index, "new");
        initiate_vterm(word.v, index.get(), nullptr);
        // The iterator has to stand on a doc before contexts can be asked for. The index was built
        // without a context level, so the request itself is what stops the process here, not
        // damaged data.
        uint32_t doc = next_doc_min_vterm(&vdoc, word.v, index.get(), 0, 0, nullptr);
        ASSERT_EQ(doc, 0u);
        EXPECT_EXIT(compute_cid_pos_and_pid_pos_vterm_word(word.v->word, index.get()), ::testing::ExitedWithCode(1),
                    "can't do that without context level >=1");
    }
}

}  // namespace
