// Concept grammars: the search over tagged sentences (the longest concept without the ones
// inside it, the leftmost start, overlaps, lexical concepts, word symbols whatever the case,
// empty texts, the earlier search), and the file form: round trip, the older layout, every
// cut, damaged headers and a writer on a failing device.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_dicnum.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvtag/tests/hntagger_stage_test_support.h"

using namespace hntagger_stage_test;

namespace {

// Runs concept grammars over short texts and compares the matches as pairs of word indexes.
// grammar() installs a grammar in the shared tagger, concepts() tags and searches a text into the
// shared result, and matches() reads that result back, also after a test has filled it by other
// calls. The file tests write a grammar to bytes, change or cut them, read them again and, where
// the reader accepts them, put the new grammar in the tagger's place for the old one to search
// once more.
class HntaggerConcepts : public StageTest {
  protected:
    // The tagger holds the grammar too, in tagger_->concepts, so tests do not release the returned
    // pointer. Null when the file cannot be opened.
    hntagger_concept *grammar(const std::string &lines)
    {
        return add_concept_hntagger(tagger_, file("concepts.txt", lines).c_str());
    }
    // (first, last) word of every concept match of the text.
    std::vector<std::pair<int32_t, int32_t>> concepts(const char *text)
    {
        // The returned count is dropped; the matches are read from result_, which the next search
        // fills anew.
        match_concept_hntagger(result_, text, tagger_, engine_, nullptr);
        return matches();
    }
    std::vector<std::pair<int32_t, int32_t>> matches() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (uint32_t m = 0; m < result_->concept_count; m++) {
            // Both indexes are inclusive: {0, 2} covers three words. The -1 start values make a
            // failed call visible as a pair that no test expects.
            int32_t first = -1, last = -1;
            EXPECT_EQ(get_concept_word_pos_hntagger_result(&first, &last, m, result_), 1);
            out.emplace_back(first, last);
        }
        return out;
    }
};

using Matches = std::vector<std::pair<int32_t, int32_t>>;

struct SearchCase {
    const char *grammar;
    const char *text;
    Matches want;
};

// In a grammar line a symbol with a colon is a tag and a bare one a word; the number follows the
// comma. Take ":DT/:JJ" and ":NN" on "the big dog the dog": words 0 and 1 match, the search goes
// on at 2 and finds "dog", the "the" at 3 has no adjective after it, and "dog" at 4 matches alone.
const SearchCase kSearches[] = {
    // The whole group, not the pair inside it.
    {":DT/:JJ/:NN,1\n:JJ/:NN,2\n", "the big dog", {{0, 2}}},
    {":DT/:JJ/:NN,1\n:JJ/:NN,2\n", "walked big dog", {{1, 2}}},
    // Several starts for one end: the leftmost.
    {":NN,1\n:JJ/:NN,2\n:DT/:JJ/:NN,3\n", "walked the big dog", {{1, 3}}},
    // Overlapping concepts: the one that starts first is kept, the search goes on after it.
    {":DT/:JJ,1\n:JJ/:NN,2\n", "the big dog", {{0, 1}}},
    {":DT/:JJ,1\n:NN,2\n", "the big dog the dog", {{0, 1}, {2, 2}, {4, 4}}},
    // Word symbols are lower forms: any case in the text.
    {"dog/:VBD,1\n", "the DOG walked", {{1, 2}}},
    {"dog/:VBD,1\n", "The Dog walked", {{1, 2}}},   // a proper noun by its tag, "dog" by its symbol
    {":DT/:NN,1\n", "", {}},
    {":DT/:NN,1\n", "walked walked", {}},
};

TEST_F(HntaggerConcepts, TheSearchKeepsLeftmostLongestConceptsWithoutOverlap)
{
    for (const SearchCase &c : kSearches) {
        SCOPED_TRACE(std::string(c.grammar) + "[" + c.text + "]");
        // All cases share one tagger, so each new grammar has to replace the one of the case
        // before.
        ASSERT_NE(grammar(c.grammar), nullptr);
        EXPECT_EQ(concepts(c.text), c.want);
        EXPECT_EQ(result_->concept_count, c.want.size());
    }
}

TEST_F(HntaggerConcepts, ALexicalConceptSymbolSpansItsWords)
{
    // The lexical line makes the two words "new york" the concept city, which the grammar below
    // refers to as _city.
    ASSERT_NE(add_lexical_hntagger(tagger_, file("lexical.txt", "new/york,;city\n").c_str()), nullptr);
    ASSERT_NE(grammar("_city/:VBD,1\n:DT/_city,2\n"), nullptr);
    // Two symbols but three words: _city takes words 0 and 1, :VBD takes word 2.
    EXPECT_EQ(concepts("new york walked"), (Matches{{0, 2}}));
    EXPECT_EQ(concepts("the new york"), (Matches{{0, 2}}));
    int32_t start = -1, end = -1;
    // Positions in the text, the end inclusive: "the new york" has 12 characters, so its last one
    // is at 11.
    ASSERT_EQ(get_concept_pos_hntagger_result(&start, &end, 0, result_), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 11);
    // The earlier search reads no lexical concepts.
    tag_string_hntagger(result_, "new york walked", tagger_, engine_, nullptr, nullptr);
    // This search works on a text that is already tagged, hence the separate tagging call before
    // it.
    EXPECT_EQ(find_concept_hntagger_old(result_, engine_->internal, tagger_, engine_), 0u);
    EXPECT_EQ(engine_->internal->lexcon_count, 0u);
}

TEST_F(HntaggerConcepts, ASubGrammarMatchesTheWordBufferAsText)
{
    hntagger_concept *c = grammar(":DT/:JJ/:NN,1\n");
    ASSERT_NE(c, nullptr);
    // The sub-grammar is an ordinary pattern automaton whose pattern spells the words between
    // slashes, so it matches word forms where the main grammar matches tags.
    c->subgrammar = build_dicnum_fpat(file("sub.txt", "/york/city/,1\n").c_str(), 0, 0, 0);
    ASSERT_NE(c->subgrammar, nullptr);
    // The pointer was stored by hand, so the reference the grammar now holds has to be counted by
    // hand as well.
    c->subgrammar->top.count++;
    // Words 0 to 2 come from the tag grammar and words 3 and 4 from the sub-grammar; both kinds
    // end up in one list of matches.
    EXPECT_EQ(concepts("the big dog york city"), (Matches{{0, 2}, {3, 4}}));
    EXPECT_EQ(concepts("big york city"), (Matches{{1, 2}}));
    // Written and read back with it.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger_concept(f, c), 1); });
    hntagger_concept *back = qv_test::read_from_bytes(bytes, read_hntagger_concept);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->subgrammar, nullptr);
    // Never given to the tagger, so it is released here.
    rm_hntagger_concept(back, 0);
}

TEST_F(HntaggerConcepts, ATaggerWithoutConceptsLeavesTheResultAlone)
{
    tag_string_hntagger(result_, "the big dog", tagger_, engine_, nullptr, nullptr);
    // A match put in by hand: a search without a grammar must return 0 and still leave it there.
    ASSERT_EQ(add_concept_match_hntagger(result_, 1, 2), 1);
    EXPECT_EQ(find_concept_hntagger(result_, engine_->internal, tagger_, engine_), 0u);
    EXPECT_EQ(matches(), (Matches{{1, 2}}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_concept_hntagger(tagger_, dir_.at("none.txt").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir_.at("none.txt") + ".");
    EXPECT_EQ(tagger_->concepts, nullptr);
}

TEST_F(HntaggerConcepts, UTF8TextIsSearchedWithItsOwnOffsets)
{
    ASSERT_NE(grammar(":DT/:NN,1\n"), nullptr);
    // Offsets count bytes. Each accented letter takes two, so the first word fills bytes 0 to 4,
    // "the" starts at 6 and "dog" ends at 12; counted in letters it would be 4 and 10.
    EXPECT_EQ(match_concept_with_encoding_hntagger(result_, "\xc3\xa9t\xc3\xa9 the dog", tagger_, engine_, nullptr),
              1u);
    int32_t start = -1, end = -1;
    ASSERT_EQ(get_concept_pos_hntagger_result(&start, &end, 0, result_), 1);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 12);
}

std::string bytes_of(const hntagger_concept *c)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger_concept(f, c), 1); });
}

TEST_F(HntaggerConcepts, FileRoundTripSearchesAlike)
{
    hntagger_concept *built = grammar(":DT/:JJ/:NN,1\n:JJ/:NN,2\n:DT/:NN,3\n");
    ASSERT_NE(built, nullptr);
    const std::string bytes = bytes_of(built);
    const Matches before = concepts("the big dog walked the dog");
    ASSERT_EQ(before, (Matches{{0, 2}, {4, 5}}));
    // The date picks the layout of everything written from here on. It has to go back to 0 before
    // the loop, which expects the newest layout from its own writes.
    set_qv_write_time_stamp(20041202);
    const std::string old = bytes_of(built);
    set_qv_write_time_stamp(0);
    // The version is the second 32-bit field, after the file type.
    EXPECT_EQ(old.substr(4, 4), qv_test::le32(1));   // the layout without sub-grammar
    for (const std::string &written : {bytes, old}) {
        SCOPED_TRACE(written.size());
        hntagger_concept *back = qv_test::read_from_bytes(written, read_hntagger_concept);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->subgrammar, nullptr);
        // A grammar fresh from a file belongs to nobody. It gets the tagger's owner and a
        // reference first, then the old grammar is released and its pointer replaced. The first
        // pass releases the grammar behind built, so built must not be used from then on.
        back->owner = tagger_->owner;
        back->count++;
        rm_hntagger_concept(tagger_->concepts, tagger_->owner);
        tagger_->concepts = back;
        EXPECT_EQ(concepts("the big dog walked the dog"), before);
        EXPECT_EQ(bytes_of(back), bytes);   // written again in the newest layout
    }
}

TEST_F(HntaggerConcepts, EveryCutAndDamagedHeaderIsRefused)
{
    hntagger_concept *built = grammar(":DT/:JJ/:NN,1\n:JJ/:NN,2\n");
    ASSERT_NE(built, nullptr);
    const std::string bytes = bytes_of(built);
    qv_test::ErrorRecorder errors;
    // Every proper prefix, from the empty file to one byte short; the full length is left out
    // because it is valid.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_hntagger_concept), nullptr);
    }
    struct bad_case {
        size_t offset;
        int32_t value;
        const char *message;
    };
    // Each value overwrites one 32-bit field. The versions 0 and 3 lie just outside the known 1
    // and 2. This grammar has no sub-grammar, so the mark telling whether one follows is the last
    // four bytes.
    const bad_case cases[] = {
        {0, 20394894, "Incorrect file type."},
        {4, 0, "Unknown version"},
        {4, 3, "Unknown version"},
        {bytes.size() - 4, 7, "Corrupt concept grammar: sub-grammar mark"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh copy each time, so that only one field is wrong and the message can be tied to
        // it.
        std::string damaged = bytes;
        damaged.replace(c.offset, 4, qv_test::le32(c.value));
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_hntagger_concept), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST_F(HntaggerConcepts, TheWriterSurvivesEveryFailingWrite)
{
    hntagger_concept *built = grammar(":DT/:JJ/:NN,1\n:JJ/:NN,2\n");
    ASSERT_NE(built, nullptr);
    // The callback has to report whether the write succeeded; the loop brings the failures.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_hntagger_concept(s, built) == 1; });
}

}   // namespace

namespace {

// A failure link naming a state outside the forward automaton is refused, whatever else the
// grammar holds; then a flip of every byte is either refused or searched without harm.
TEST_F(HntaggerConcepts, DamagedFailureLinksAreRefusedAndNoFlipCrashesTheSearch)
{
    hntagger_concept *built = grammar(":DT/:JJ/:NN,1\n:JJ/:NN,2\n:DT/:NN,3\n");
    ASSERT_NE(built, nullptr);
    const std::string bytes = bytes_of(built);
    qv_test::ErrorRecorder errors;
    fpat *g = built->grammar;
    // Link 1 is overwritten below, so there must be at least two.
    ASSERT_GE(g->fail_count, 2u);
    // The first number past the states, one far beyond them and a negative one.
    for (int32_t outside : {static_cast<int32_t>(g->forward->nb_states), 70000, -1}) {
        SCOPED_TRACE(outside);
        const int32_t kept = get_at_dl_tab(g->fail, 1);
        set_at_dl_tab(g->fail, 1, outside);
        const std::string damaged = bytes_of(built);
        // The link is put back as soon as the damaged bytes are taken, so the next round saves the
        // true value again.
        set_at_dl_tab(g->fail, 1, kept);
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_hntagger_concept), nullptr);
        EXPECT_EQ(errors.last(), "Corrupt concept grammar: failure link outside the automaton");
    }
    for (size_t i = 0; i < bytes.size(); i++) {
        std::string damaged = bytes;
        // One bit changes in each byte in turn, always starting from the intact bytes, which were
        // taken before any grammar was replaced.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x04);
        hntagger_concept *back = qv_test::read_from_bytes(damaged, read_hntagger_concept);
        if (back == nullptr)
            continue;
        SCOPED_TRACE(i);
        back->owner = tagger_->owner;
        back->count++;
        rm_hntagger_concept(tagger_->concepts, tagger_->owner);
        tagger_->concepts = back;
        // The matches are not compared: a flip may turn the grammar into another valid one, and
        // the search only has to finish.
        concepts("the big dog walked the dog");
    }
}

}   // namespace
