// Tests of fpat_words: word-dictionary lookups (words alone, longest phrases) and lattice
// matching, each checked on random inputs against a naive search.
#include "qvltk/fpat_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/tests/fpat_match_test_support.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvstd/dl_tab.h"

namespace {

using fpat_match_test::WordTables;

// char_end is one past the last byte. word_end depends on the lookup: one past the last word for
// phrases, but equal to word_first for words alone. In "new york" the phrase has words 0-2, while
// york alone has 1-1.
struct WordHit {
    int32_t char_start, char_end, word_first, word_end, info;
    bool operator==(const WordHit &o) const
    {
        return char_start == o.char_start && char_end == o.char_end && word_first == o.word_first &&
               word_end == o.word_end && info == o.info;
    }
};

// gtest finds this operator through the type's namespace and uses it to print hits when a
// comparison fails, instead of dumping bytes.
std::ostream &operator<<(std::ostream &os, const WordHit &h)
{
    return os << "chars " << h.char_start << "-" << h.char_end << " words " << h.word_first << "-" << h.word_end
              << " info " << h.info;
}

// Keeps the hits in the order the lookup gave them, so comparisons also check the order. Chars and
// words hold two values per hit, at 2k and 2k + 1, while infos holds one, at k.
std::vector<WordHit> hits_of(const WordTables &t, uint32_t n)
{
    std::vector<WordHit> out;
    for (uint32_t k = 0; k < n; k++)
        out.push_back({get_at_dl_tab(t.chars, 2 * k), get_at_dl_tab(t.chars, 2 * k + 1),
                       get_at_dl_tab(t.words, 2 * k), get_at_dl_tab(t.words, 2 * k + 1), get_at_dl_tab(t.infos, k)});
    return out;
}

// A word-dictionary matcher of the entries (sorted here), words of [a-z].
fpat *word_dictionary(std::vector<std::string> entries)
{
    // The list is taken by value, so sorting and dropping repeats leave the caller's entries
    // alone, and tests may pass them unordered or twice.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    fpat *m = init_fpat();
    m->single_words = 1;
    m->forward = fpat_test::number_transducer(entries);
    // The lookups split the text with this tokenizer; a dictionary without it finds nothing, as a
    // test below shows.
    m->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    m->tokenizer->count = 1;
    return m;
}

// Expected infos are asked from the dictionary's own transducer, so that tests need not know how
// entries are numbered. The cast holds only for matchers whose forward automaton came from
// number_transducer, and callers pass only entries that the dictionary contains.
int32_t number_of(fpat *m, const char *entry)
{
    return static_cast<int32_t>(app_trans_tr_d143(nullptr, entry, static_cast<const tr_d143 *>(m->forward->surface)));
}

// Releases the matcher at the end of the scope, also when an ASSERT leaves the test early. Each
// matcher may have only one Holder, since each one releases what it points to.
struct Holder {
    fpat *m;
    explicit Holder(fpat *matcher) : m(matcher) {}
    ~Holder() { rm_fpat(m, 0); }
};

// A slash joins the words of a phrase. Since new is both an entry and the start of new/york, a
// lookup has to decide between the shorter and the longer.
const std::vector<std::string> kNewYork = {"new", "new/york", "york"};

TEST(FpatWords, LongestPhraseTakesBothWordsAndEachWordAloneGivesTwo)
{
    Holder h(word_dictionary(kNewYork));
    WordTables t;
    // One hit is wanted, not three: the phrase covers bytes 0 to 8, and scanning resumes behind
    // it, so york is not reported again.
    uint32_t n = match_s_word_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, h.m, t.engine);
    EXPECT_EQ(hits_of(t, n), (std::vector<WordHit>{{0, 8, 0, 2, number_of(h.m, "new/york")}}));
    // Word matching hands a word dictionary over to the same lookup.
    n = match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, h.m, t.engine);
    EXPECT_EQ(hits_of(t, n), (std::vector<WordHit>{{0, 8, 0, 2, number_of(h.m, "new/york")}}));
    n = match_fword_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, h.m, t.engine);
    EXPECT_EQ(hits_of(t, n), (std::vector<WordHit>{{0, 3, 0, 0, number_of(h.m, "new")},
                                                   {4, 8, 1, 1, number_of(h.m, "york")}}));
}

// Hit k of want takes its info from entries[k], so the two lists must be equally long; the 0
// written as info in the cases is replaced before comparing.
struct PhraseCase {
    const char *text;
    std::vector<WordHit> want;   // info filled from the entry named in entries below
    std::vector<const char *> entries;
};

TEST(FpatWords, PhrasesSkipSeparatorsAndKeepTheLastAcceptedLength)
{
    Holder h(word_dictionary(kNewYork));
    // Offsets count every byte, word numbers only words. In "new, -- york" the phrase runs from 0
    // to 12 although its words are numbers 0 and 1. In "new yolk york" the unknown yolk still
    // takes number 1, so york is word 2. Entries match whole words only, which is why york is not
    // found in yorkshire, nor new in "ne".
    const PhraseCase cases[] = {
        // Any run of non-word bytes between the words, and around them.
        {"new, -- york", {{0, 12, 0, 2, 0}}, {"new/york"}},
        {"  ..new\t\tyork!", {{4, 13, 0, 2, 0}}, {"new/york"}},
        // The second word fails inside it: the first word's entry is kept, and scanning
        // goes on at the next word.
        {"new yolk york", {{0, 3, 0, 1, 0}, {9, 13, 2, 3, 0}}, {"new", "york"}},
        {"new yorkshire", {{0, 3, 0, 1, 0}}, {"new"}},
        // A word that fails is skipped whole; words after a phrase are numbered on.
        {"old new york new", {{4, 12, 1, 3, 0}, {13, 16, 3, 4, 0}}, {"new/york", "new"}},
        {"", {}, {}},
        {"...", {}, {}},
        {"ne", {}, {}},
    };
    WordTables t;
    for (const PhraseCase &c : cases) {
        SCOPED_TRACE(c.text);
        // A copy is needed because the cases are const and the infos are known only once the
        // dictionary is built.
        std::vector<WordHit> want = c.want;
        for (size_t k = 0; k < want.size(); k++)
            want[k].info = number_of(h.m, c.entries[k]);
        const uint32_t n = match_s_word_string_fpat(t.words, t.chars, nullptr, t.infos, c.text, 0, h.m, t.engine);
        EXPECT_EQ(hits_of(t, n), want);
    }
}

TEST(FpatWords, OtherMatchersGiveNothingAndUnionsAppendInMemberOrder)
{
    WordTables t;
    {
        // Both words are entries here, but without the single_words flag these two lookups return
        // 0.
        Holder ordinary(fpat_match_test::matcher({"new", "york"}, fpat_match_test::form::direct));
        EXPECT_EQ(match_fword_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, ordinary.m, t.engine),
                  0u);
        EXPECT_EQ(match_s_word_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, ordinary.m, t.engine),
                  0u);
    }
    {
        // A word dictionary whose tokenizer is not the character-set kind finds nothing.
        Holder untokenized(word_dictionary(kNewYork));
        rm_tokenizer_o(untokenized.m->tokenizer, 0);
        // The pointer has to be cleared, or the Holder would release the tokenizer a second time
        // along with the matcher.
        untokenized.m->tokenizer = nullptr;
        EXPECT_EQ(
            match_fword_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, untokenized.m, t.engine), 0u);
    }
    Holder u(fpat_test::union_of({word_dictionary({"york"}), word_dictionary({"new"})}));
    const uint32_t n = match_fword_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, u.m, t.engine);
    // York comes first although it stands later in the text, because its member is first. Both
    // infos are 0, since each member numbers its own single entry.
    EXPECT_EQ(hits_of(t, n), (std::vector<WordHit>{{4, 8, 1, 1, 0}, {0, 3, 0, 0, 0}}));
    // The tokenizer knows only [a-z], so finding both words shows that the text is lowered before
    // it is cut into words.
    const uint32_t lowered =
        match_fword_string_fpat_insensitive(t.words, t.chars, nullptr, t.infos, "NEW York", 0, u.m, t.engine);
    EXPECT_EQ(lowered, 2u);
}

// Random dictionaries of one- to three-word phrases over a small vocabulary, random texts:
// the longest phrase from each word and each word alone, as a naive search gives them.
TEST(FpatWords, LookupsEqualANaiveSearchOnRandomTexts)
{
    const std::vector<std::string> vocabulary = {"a", "bb", "c", "dd", "e"};
    const std::vector<std::string> separators = {" ", ", ", "--", "\t", " . "};
    std::mt19937 rng(6211);
    WordTables t;
    for (int round = 0; round < 60; round++) {
        std::vector<std::string> entries;
        // Between 1 and 8 phrases are drawn and may repeat; the dictionary and the set of known
        // entries both drop the repeats.
        const int count = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < count; k++) {
            std::string e = vocabulary[rng() % vocabulary.size()];
            for (uint32_t w = rng() % 3; w > 0; w--)
                e += "/" + vocabulary[rng() % vocabulary.size()];
            entries.push_back(e);
        }
        Holder h(word_dictionary(entries));
        const std::set<std::string> known(entries.begin(), entries.end());
        std::vector<std::string> words;
        std::vector<std::pair<int32_t, int32_t>> spans;
        std::string text;
        // Half of the texts start with a separator, so that word 0 does not always start at byte
        // 0.
        if (rng() % 2 == 0)
            text = ";";
        for (uint32_t w = rng() % 12; w > 0; w--) {
            words.push_back(vocabulary[rng() % vocabulary.size()]);
            // With the x added, "bb" becomes "bbx", which starts with a known word but must count
            // as one unknown word.
            if (rng() % 4 == 0)
                words.back() += "x";   // a word the dictionary does not hold
            const int32_t start = static_cast<int32_t>(text.size());
            text += words.back();
            spans.push_back({start, static_cast<int32_t>(text.size())});
            // A separator follows every word, the last one too. Without it neighbours would run
            // together, "a" and "bb" reading as the single word "abb".
            text += separators[rng() % separators.size()];
        }
        SCOPED_TRACE(text);
        std::vector<WordHit> longest, alone;
        // Takes the longest known phrase from word i, then jumps behind it, or goes on by one word
        // if there is none.
        for (size_t i = 0; i < words.size();) {
            size_t best = 0;
            std::string phrase;
            // The loop does not stop at the first unknown phrase, because a longer one may still
            // be known. With entries a and a/bb/c and the words a, bb, c, length 1 sets best to 1,
            // length 2 is unknown and length 3 sets it to 3, so the hit has words 0-3 and the
            // search goes on at word 3.
            for (size_t l = 1; i + l <= words.size(); l++) {
                phrase += (l > 1 ? "/" : "") + words[i + l - 1];
                if (known.count(phrase) != 0)
                    best = l;
            }
            if (best == 0) {
                i++;
                continue;
            }
            std::string entry = words[i];
            for (size_t l = 1; l < best; l++)
                entry += "/" + words[i + l];
            longest.push_back({spans[i].first, spans[i + best - 1].second, static_cast<int32_t>(i),
                               static_cast<int32_t>(i + best), number_of(h.m, entry.c_str())});
            i += best;
        }
        // Words alone are looked up one by one, so a word inside a phrase counts here too, and
        // word_end repeats the word's own number.
        for (size_t i = 0; i < words.size(); i++)
            if (known.count(words[i]) != 0)
                alone.push_back({spans[i].first, spans[i].second, static_cast<int32_t>(i), static_cast<int32_t>(i),
                                 number_of(h.m, words[i].c_str())});
        uint32_t n = match_s_word_string_fpat(t.words, t.chars, nullptr, t.infos, text.c_str(), 0, h.m, t.engine);
        EXPECT_EQ(hits_of(t, n), longest);
        n = match_fword_string_fpat(t.words, t.chars, nullptr, t.infos, text.c_str(), 0, h.m, t.engine);
        EXPECT_EQ(hits_of(t, n), alone);
    }
}

// ---------------------------------------------------------------------------------------
// Lattices

// A lattice by hand: (from, letter, to) transitions over states 0 .. states - 1.
fso *lattice(uint32_t states, const std::vector<std::tuple<uint32_t, char, uint32_t>> &arcs)
{
    at_l13 *a = init_at_l13(states + 1);
    // States are numbered in the order they are added, and must all exist before the transitions
    // that name them.
    for (uint32_t s = 0; s < states; s++)
        add_state_atl13(a);
    // The cast keeps a byte above 127 from becoming a negative char, which would turn into a huge
    // label. The arcs need not be sorted by letter; a test gives s before h.
    for (const auto &[from, letter, to] : arcs)
        add_tr_atl13_ordered(a, from, static_cast<unsigned char>(letter), to);
    return at_l13_to_fsobject(a);
}

// State k stands before byte k, so a text of n bytes has n + 1 states, and "new" has four. An
// empty text gives one state and no transitions.
fso *linear_lattice(const std::string &text)
{
    std::vector<std::tuple<uint32_t, char, uint32_t>> arcs;
    for (uint32_t k = 0; k < text.size(); k++)
        arcs.emplace_back(k, text[k], k + 1);
    return lattice(static_cast<uint32_t>(text.size() + 1), arcs);
}

using state_pairs = std::set<std::pair<int32_t, int32_t>>;

// Here n is the total count in the table, not a number of pairs to read: pairs from up to n - 1
// are taken. The set hides order and repeats.
state_pairs pairs_of(dl_tab *occ, uint32_t from, uint32_t n)
{
    state_pairs out;
    for (uint32_t k = from; k < n; k++)
        out.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1)});
    return out;
}

// Frees the lattice at the end of the scope; as with Holder, only one may own a given lattice.
struct LatticeHolder {
    fso *f;
    explicit LatticeHolder(fso *l) : f(l) {}
    ~LatticeHolder() { rm_fsobject(f); }
};

TEST(FpatLattice, OccurrencesAreStatePairsOverAlternativesAndCycles)
{
    Holder h(fpat_match_test::matcher({"he", "she", "his", "hers"}, fpat_match_test::form::direct));
    dl_tab *occ = init_dl_tab(4);
    {
        LatticeHolder l(linear_lattice("ushers"));
        const uint32_t n = match_fso_fpat(occ, nullptr, l.f, h.m, 0);
        // The pairs name states, so the second is one past the last byte: she is (1, 4), he (2, 4)
        // and hers (2, 6). Checking the count as well shows that no pair is reported twice.
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(pairs_of(occ, 0, n), (state_pairs{{1, 4}, {2, 4}, {2, 6}}));
    }
    {
        // Two paths spell "she" and "his" through shared states: s|h then h|i then e|s.
        LatticeHolder l(lattice(4, {{0, 's', 1}, {0, 'h', 1}, {1, 'h', 2}, {1, 'i', 2}, {2, 'e', 3}, {2, 's', 3}}));
        const uint32_t n = match_fso_fpat(occ, nullptr, l.f, h.m, 0);
        EXPECT_EQ(pairs_of(occ, 0, n), (state_pairs{{0, 3}, {1, 3}}));   // she, his; he
    }
    {
        // A loop on "h" then "e": every "he" ends at state 1 and starts at 0 or 1; the
        // exploration ends although the lattice's paths do not.
        LatticeHolder l(lattice(2, {{0, 'h', 0}, {0, 'e', 1}, {1, 'h', 1}}));
        const uint32_t n = match_fso_fpat(occ, nullptr, l.f, h.m, 0);
        EXPECT_EQ(pairs_of(occ, 0, n), (state_pairs{{0, 1}}));
    }
    {
        LatticeHolder upper(linear_lattice("SHE"));
        // Case counts in the plain call, so the capitals give nothing; the insensitive call on the
        // same lattice then finds she and he.
        EXPECT_EQ(match_fso_fpat(occ, nullptr, upper.f, h.m, 0), 0u);
        const uint32_t n = match_fso_fpat_insensitive(occ, nullptr, upper.f, h.m, 0);
        EXPECT_EQ(pairs_of(occ, 0, n), (state_pairs{{0, 3}, {1, 3}}));
        // "H" and "h" to different states: both paths stay once lowered.
        LatticeHolder both(lattice(5, {{0, 'H', 1}, {0, 'h', 2}, {1, 'E', 3}, {2, 'i', 4}, {4, 's', 3}}));
        const uint32_t m = match_fso_fpat_insensitive(occ, nullptr, both.f, h.m, 0);
        EXPECT_EQ(pairs_of(occ, 0, m), (state_pairs{{0, 3}}));   // he by 1, his by 2 and 4
        // Now both paths spell he but end in different states, 3 and 4. Were only one of the two
        // transitions kept after lowering, one of the pairs would be missing.
        LatticeHolder split(lattice(5, {{0, 'H', 1}, {0, 'h', 2}, {1, 'E', 3}, {2, 'e', 4}}));
        const uint32_t k = match_fso_fpat_insensitive(occ, nullptr, split.f, h.m, 0);
        EXPECT_EQ(pairs_of(occ, 0, k), (state_pairs{{0, 3}, {0, 4}}));
    }
    {
        LatticeHolder empty(lattice(0, {}));
        // The last argument is the number of occurrences already in the table. A lattice without
        // states adds none, so the 7 comes back unchanged.
        EXPECT_EQ(match_fso_fpat_internal(occ, nullptr, empty.f, h.m, 0, 7), 7u);
        Holder words(word_dictionary(kNewYork));   // no failure table, no reversed automaton
        LatticeHolder l(linear_lattice("new"));
        EXPECT_EQ(match_fso_fpat_internal(occ, nullptr, l.f, words.m, 0, 7), 7u);
    }
    {
        // A union appends member after member.
        Holder u(fpat_test::union_of({fpat_match_test::matcher({"b"}, fpat_match_test::form::direct),
                                      fpat_match_test::matcher({"a"}, fpat_match_test::form::numbered)}));
        LatticeHolder l(linear_lattice("ab"));
        ASSERT_EQ(match_fso_fpat(occ, nullptr, l.f, u.m, 0), 2u);
        // The member with b is first, so its start, 1, is written before the start of a, which is
        // 0.
        EXPECT_EQ(get_at_dl_tab(occ, 0), 1);
        EXPECT_EQ(get_at_dl_tab(occ, 2), 0);
    }
    free_dl_tab(occ);
}

// A linear lattice finds what string matching finds: (start, end + 1) of every occurrence.
TEST(FpatLattice, LinearLatticesEqualStringMatchingOnRandomTexts)
{
    std::mt19937 rng(6212);
    dl_tab *occ = init_dl_tab(4);
    dl_tab *infos = init_dl_tab(4);
    for (int round = 0; round < 80; round++) {
        std::vector<std::string> entries;
        for (uint32_t k = 1 + rng() % 6; k > 0; k--) {
            std::string e;
            for (uint32_t l = 1 + rng() % 4; l > 0; l--)
                e.push_back(static_cast<char>('a' + rng() % 3));
            entries.push_back(e);
        }
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        std::string text;
        for (uint32_t l = rng() % 20; l > 0; l--)
            text.push_back(static_cast<char>('a' + rng() % 3));
        SCOPED_TRACE(text);
        for (fpat_match_test::form f : {fpat_match_test::form::editable, fpat_match_test::form::direct,
                                        fpat_match_test::form::numbered}) {
            Holder h(fpat_match_test::matcher(entries, f));
            state_pairs want;
            // String matching and lattice matching share the table occ, so the wanted pairs are
            // copied into the set before the second call writes to it.
            const uint32_t found = match_string_fpat(occ, nullptr, infos, text.c_str(), h.m, 0);
            for (uint32_t k = 0; k < found; k++)
                want.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1) + 1});
            LatticeHolder l(linear_lattice(text));
            const uint32_t n = match_fso_fpat(occ, nullptr, l.f, h.m, 0);
            // The entries are distinct and a linear lattice has one path, so each pair can stand
            // for one entry only, and the count must equal the size of the set; a repeat would
            // show here though not in the next check.
            EXPECT_EQ(n, want.size());
            EXPECT_EQ(pairs_of(occ, 0, n), want);
        }
    }
    free_dl_tab(occ);
    free_dl_tab(infos);
}

}  // namespace
