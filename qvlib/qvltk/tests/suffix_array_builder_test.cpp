// Tests of the word suffix array: known arrays, agreement with a naive sort of the suffixes
// on random word sequences, the linear check, and bad calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qvltk/suffix_array_builder.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Carries one result out of the C tables as plain vectors, so that what build and naive return can
// be compared with ==. Index i of both vectors is the same rank: suffixes[i] is a start position,
// prefixes[i] the number of words it shares with the suffix at rank i - 1, and 0 at rank 0.
struct Built {
    std::vector<int32_t> suffixes;
    std::vector<int32_t> prefixes;
    // Set by build alone. A Built from naive keeps false, so the tests compare the two vectors and
    // not this flag.
    bool checked = false;
};

// The index of a text in the vector becomes its word number. The caller owns the result and
// releases it with rm_d_strings.
d_strings *texts_of(const std::vector<std::string> &texts)
{
    d_strings *v = init_d_strings(16);
    for (const std::string &t : texts)
        d_strings_add_str(v, t.c_str());
    return v;
}

// The table gets exactly as many entries as there are values; the builder measures that size
// against its own length, as the bad calls below show. The caller frees the table.
dl_tab *table_of(const std::vector<int32_t> &values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        set_at_dl_tab(t, static_cast<uint32_t>(i), values[i]);
    return t;
}

Built build(const std::vector<int32_t> &sequence, const std::vector<std::string> &texts)
{
    Built out;
    d_strings *v = texts_of(texts);
    dl_tab *seq = table_of(sequence);
    // Both outputs start at size 1 whatever the sequence length, so the call under test has to
    // bring them to size itself.
    dl_tab *sa = init_dl_tab(1);
    dl_tab *lcp = init_dl_tab(1);
    suffix_array_builder *b = init_suffix_array_builder(static_cast<int32_t>(sequence.size()));
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
    // Built cannot do. After a failure the clean-up below still runs.
    EXPECT_EQ(get_suffix_array_suffix_array_builder(sa, lcp, seq, nullptr, v, b), 1);
    for (size_t i = 0; i < sequence.size(); ++i) {
        out.suffixes.push_back(get_at_dl_tab(sa, static_cast<uint32_t>(i)));
        out.prefixes.push_back(get_at_dl_tab(lcp, static_cast<uint32_t>(i)));
    }
    // The check gets neither the sequence nor the texts, so what it knows of the words comes from
    // the builder. It must run on the builder that just sorted them, before that is released.
    out.checked = check_suffix_array_suffix_array_builder(sa, lcp, b) == 1;
    rm_suffix_array_builder(b, 0);
    free_dl_tab(sa);
    free_dl_tab(lcp);
    free_dl_tab(seq);
    rm_d_strings(v, 0);
    return out;
}

// The reference: suffixes as vectors of texts, sorted by std::sort; shared lengths counted.
Built naive(const std::vector<int32_t> &sequence, const std::vector<std::string> &texts)
{
    static const std::string none;
    // A word number outside the texts, negative or too large, reads as the shared empty string.
    // That string is static and the return type is spelled out, so the lambda hands back a
    // reference that stays valid, not a copy.
    auto text = [&](int32_t w) -> const std::string & {
        return w >= 0 && static_cast<size_t>(w) < texts.size() ? texts[static_cast<size_t>(w)] : none;
    };
    // Orders two start positions word by word. std::string compares char as unsigned bytes, which
    // is why a text starting with byte 0xc3 lands after an ASCII one.
    auto less = [&](int32_t a, int32_t b) {
        size_t n = sequence.size();
        for (size_t i = static_cast<size_t>(a), j = static_cast<size_t>(b);; ++i, ++j) {
            // The loop ends here at the latest, when one suffix runs out: the shorter one is the
            // smaller. When a equals b both run out together and the answer is false, as std::sort
            // needs of a strict order.
            if (i == n || j == n)
                return i == n && j != n;
            int c = text(sequence[i]).compare(text(sequence[j]));
            if (c != 0)
                return c < 0;
        }
    };
    Built out;
    for (size_t i = 0; i < sequence.size(); ++i)
        out.suffixes.push_back(static_cast<int32_t>(i));
    std::sort(out.suffixes.begin(), out.suffixes.end(), less);
    for (size_t i = 0; i < sequence.size(); ++i) {
        int32_t shared = 0;
        if (i > 0) {
            size_t a = static_cast<size_t>(out.suffixes[i - 1]), b = static_cast<size_t>(out.suffixes[i]);
            // Compares texts, not numbers, so two numbers with one text count as shared. For a b a
            // b $ at rank 2 the positions are 2 and 0: a and b match, then $ meets a, which gives
            // 2.
            while (a + shared < sequence.size() && b + shared < sequence.size() &&
                   text(sequence[a + shared]) == text(sequence[b + shared]))
                ++shared;
        }
        out.prefixes.push_back(shared);
    }
    return out;
}

TEST(SuffixArrayBuilder, RepeatedPairGivesKnownArrayAndSharedLengths)
{
    // a b a b $: the suffixes $; a b $; a b a b $; b $; b a b $.
    Built got = build({0, 1, 0, 1, 2}, {"a", "b", "$"});
    EXPECT_EQ(got.suffixes, (std::vector<int32_t>{4, 2, 0, 3, 1}));
    // Rank 4 compares b a b $ with b $ before it: one word shared. Rank 3 starts with b after a
    // suffix that starts with a, so it shares nothing.
    EXPECT_EQ(got.prefixes, (std::vector<int32_t>{0, 0, 2, 0, 1}));
    EXPECT_TRUE(got.checked);
}

struct KnownCase {
    const char *name;
    std::vector<int32_t> sequence;
    std::vector<std::string> texts;
    std::vector<int32_t> suffixes;
    std::vector<int32_t> prefixes;
};

TEST(SuffixArrayBuilder, OrdersByTextsNotByWordNumbers)
{
    // In the first case the texts sort as $, apple, pear, zoo, so the positions are 3 1 0 2, where
    // an order by number would give 0 1 2 3. In the last case 7 is past the single text: the
    // suffixes at 2 and 0 both begin with the empty word and share it, and the one at 1 begins
    // with "a".
    const KnownCase cases[] = {
        {"distinct words: text order, nothing shared", {0, 1, 2, 3}, {"pear", "apple", "zoo", "$"},
         {3, 1, 0, 2}, {0, 0, 0, 0}},
        {"one word", {0}, {"x"}, {0}, {0}},
        {"bytes above 127 sort after ASCII", {0, 1, 2}, {"\xc3\xa9t\xc3\xa9", "ete", "$"}, {2, 1, 0}, {0, 0, 0}},
        // Numbers 0 and 1 share a text: they are one word.
        {"equal texts are one word", {0, 1, 2}, {"same", "same", "$"}, {2, 1, 0}, {0, 0, 1}},
        // The last word occurs earlier too: the shorter suffix comes first.
        {"last word not unique", {0, 0, 0}, {"a"}, {2, 1, 0}, {0, 1, 2}},
        {"word numbers past the texts read as empty", {7, 0, 7}, {"a"}, {2, 0, 1}, {0, 1, 0}},
    };
    for (const KnownCase &c : cases) {
        SCOPED_TRACE(c.name);
        Built got = build(c.sequence, c.texts);
        EXPECT_EQ(got.suffixes, c.suffixes);
        EXPECT_EQ(got.prefixes, c.prefixes);
        EXPECT_TRUE(got.checked);
    }
}

TEST(SuffixArrayBuilder, AgreesWithNaiveSortOnRandomWordSequences)
{
    // The fixed seed repeats the same rounds on each run, so the vocabulary and round in the trace
    // are enough to find a failing case again.
    std::mt19937 rng(62);
    // Small vocabularies make long repeats; large word numbers take the second radix digit.
    const uint32_t vocabularies[] = {1, 2, 3, 5, 40, 70000};
    for (uint32_t vocabulary : vocabularies) {
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(testing::Message() << "vocabulary " << vocabulary << " round " << round);
            // With 70000 numbers and at most 200 texts, nearly all the words drawn lie past the
            // texts and read as empty, while their numbers still spread over the full range.
            std::vector<std::string> texts(std::min<uint32_t>(vocabulary, 200));
            // One letter out of four, repeated one to three times, makes at most 12 different
            // texts. From a vocabulary of 40 on, different numbers must therefore share a text.
            for (size_t w = 0; w < texts.size(); ++w)
                texts[w] = std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 4));   // some texts repeat
            size_t n = 1 + rng() % 300;
            std::vector<int32_t> sequence(n);
            for (int32_t &w : sequence)
                w = static_cast<int32_t>(rng() % vocabulary);
            // This runs independently of the odd rounds below: round 3 is both periodic and ended
            // by "$", round 0 is periodic only. With four words or fewer the loop changes nothing.
            if (round % 3 == 0) {
                // Periodic text: the longest repeat is most of the sequence.
                for (size_t i = 4; i < n; ++i)
                    sequence[i] = sequence[i % 4];
            }
            if (round % 2 == 1) {
                texts.push_back("$");   // a unique last word, as the extractor ends its texts
                sequence.push_back(static_cast<int32_t>(texts.size() - 1));
            }
            Built got = build(sequence, texts);
            Built want = naive(sequence, texts);
            EXPECT_EQ(got.suffixes, want.suffixes);
            EXPECT_EQ(got.prefixes, want.prefixes);
            EXPECT_TRUE(got.checked);
        }
    }
}

// One builder serves every sequence up to its capacity: what an earlier, longer build
// left in its tables does not leak into a shorter one.
TEST(SuffixArrayBuilder, AReusedBuilderAgreesWithNaiveSortOnShorterSequences)
{
    std::mt19937 rng(150);
    constexpr int32_t kCapacity = 300;
    suffix_array_builder *b = init_suffix_array_builder(kCapacity);
    ASSERT_NE(b, nullptr);
    // A refused length must leave the builder as it was: 301 and -1 both return 0, and n stays
    // 300.
    EXPECT_EQ(set_length_suffix_array_builder(b, kCapacity + 1), 0);
    EXPECT_EQ(set_length_suffix_array_builder(b, -1), 0);
    EXPECT_EQ(b->n, kCapacity);
    const std::vector<std::string> texts = {"a", "b", "ab", "c", "$"};
    d_strings *v = texts_of(texts);
    dl_tab *seq = init_dl_tab(kCapacity), *sa = init_dl_tab(1), *lcp = init_dl_tab(1);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Round 0 uses the full capacity, so the later rounds, of 1 to 300 words, run on tables
        // that have already been filled.
        const auto n = static_cast<size_t>(round == 0 ? kCapacity : 1 + rng() % kCapacity);
        std::vector<int32_t> sequence(n);
        // Even rounds draw from "a" and "b" only, for long repeats. Odd rounds add "ab" and "c";
        // "a" is a prefix of "ab", so the order has to hold word by word and not over joined
        // letters.
        for (int32_t &w : sequence)
            w = static_cast<int32_t>(rng() % (round % 2 == 0 ? 2 : 4));
        // The words drawn are below 4, so number 4 stands at the end alone. n is at least 1, so
        // there is a last entry to overwrite.
        sequence.back() = 4;
        // Entries from n on keep words of earlier rounds. The length set on the builder, not the
        // table's size, has to bound what is read.
        for (size_t i = 0; i < n; ++i)
            set_at_dl_tab(seq, static_cast<uint32_t>(i), sequence[i]);
        ASSERT_EQ(set_length_suffix_array_builder(b, static_cast<int32_t>(n)), 1);
        ASSERT_EQ(get_suffix_array_suffix_array_builder(sa, lcp, seq, nullptr, v, b), 1);
        Built want = naive(sequence, texts);
        std::vector<int32_t> suffixes, prefixes;
        for (size_t i = 0; i < n; ++i) {
            suffixes.push_back(get_at_dl_tab(sa, static_cast<uint32_t>(i)));
            prefixes.push_back(get_at_dl_tab(lcp, static_cast<uint32_t>(i)));
        }
        EXPECT_EQ(suffixes, want.suffixes);
        EXPECT_EQ(prefixes, want.prefixes);
        EXPECT_EQ(check_suffix_array_suffix_array_builder(sa, lcp, b), 1);
    }
    rm_suffix_array_builder(b, 0);
    for (dl_tab *t : {seq, sa, lcp})
        free_dl_tab(t);
    rm_d_strings(v, 0);
}

TEST(SuffixArrayBuilder, LongSequencesPassTheLinearCheck)
{
    // Deep recursions of the induced sort: long periods, tiny and large vocabularies.
    std::mt19937 rng(151);
    struct Shape {
        uint32_t vocabulary;
        size_t period;   // 0: random words throughout
    };
    // {1, 1} is one word 50000 times, so each suffix is the start of all longer ones. {26, 1000}
    // repeats a block of 1000 words 50 times.
    const Shape shapes[] = {{2, 0}, {50, 0}, {100000, 0}, {3, 7}, {1, 1}, {26, 1000}};
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.vocabulary << " words, period " << shape.period);
        std::vector<std::string> texts(std::min<uint32_t>(shape.vocabulary, 1000));
        for (size_t w = 0; w < texts.size(); ++w)
            texts[w] = "w" + std::to_string(w);
        std::vector<int32_t> sequence(50000);
        // i % period is below period, so it points at a word already drawn in this loop.
        for (size_t i = 0; i < sequence.size(); ++i)
            sequence[i] = shape.period != 0 && i >= shape.period ? sequence[i % shape.period]
                                                                  : static_cast<int32_t>(rng() % shape.vocabulary);
        // There is no naive sort here: with long repeats a single comparison could walk tens of
        // thousands of words.
        EXPECT_TRUE(build(sequence, texts).checked);
    }
}

TEST(SuffixArrayBuilder, CheckRefusesWrongArrays)
{
    std::vector<int32_t> sequence = {0, 1, 0, 1, 2};
    d_strings *v = texts_of({"a", "b", "$"});
    dl_tab *seq = table_of(sequence);
    dl_tab *sa = init_dl_tab(1);
    dl_tab *lcp = init_dl_tab(1);
    suffix_array_builder *b = init_suffix_array_builder(5);
    ASSERT_EQ(get_suffix_array_suffix_array_builder(sa, lcp, seq, nullptr, v, b), 1);
    // One write into otherwise correct tables, which hold 4 2 0 3 1 and 0 0 2 0 1.
    struct Damage {
        const char *name;
        dl_tab *table;
        uint32_t index;
        int32_t value;
    };
    // The shared lengths fail for different reasons: rank 2 really shares 2 words, not 1; rank 3
    // compares a suffix starting with a to one starting with b; at rank 1 the suffix before is the
    // single word $, so 2 cannot be shared.
    const Damage damages[] = {
        {"two neighbours swapped", sa, 1, 0},   // 4 0 0 3 1 after the first write below
        {"a position twice", sa, 0, 2},
        {"a position out of range", sa, 0, 5},
        {"a shared length too short", lcp, 2, 1},
        {"shared words where the first words differ", lcp, 3, 1},
        {"a shared length past the shorter suffix", lcp, 1, 2},
        {"entry 0 shares", lcp, 0, 1},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        int32_t kept = get_at_dl_tab(d.table, d.index);
        set_at_dl_tab(d.table, d.index, d.value);
        // Swapping needs a second write. With one alone position 0 would stand twice, which is the
        // fault the next case covers.
        if (d.table == sa && d.index == 1)
            set_at_dl_tab(sa, 2, 2);   // 4 0 2 3 1: a permutation, in the wrong order
        EXPECT_EQ(check_suffix_array_suffix_array_builder(sa, lcp, b), 0);
        set_at_dl_tab(d.table, d.index, kept);
        if (d.table == sa && d.index == 1)
            set_at_dl_tab(sa, 2, 0);
        // Passing again after the repair shows that the refusal came from this damage alone, and
        // lets the next case start from correct tables.
        EXPECT_EQ(check_suffix_array_suffix_array_builder(sa, lcp, b), 1);
    }
    rm_suffix_array_builder(b, 0);
    free_dl_tab(sa);
    free_dl_tab(lcp);
    free_dl_tab(seq);
    rm_d_strings(v, 0);
}

TEST(SuffixArrayBuilder, BadCallsRaiseAndFail)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_suffix_array_builder(-1), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Negative sequence length"));

    suffix_array_builder *b = init_suffix_array_builder(4);
    dl_tab *seq = table_of({0, 1});
    dl_tab *sa = init_dl_tab(1);
    dl_tab *lcp = init_dl_tab(1);
    // The texts are null here as well, so the recorded message is what proves that the length
    // caused the 0.
    EXPECT_EQ(get_suffix_array_suffix_array_builder(sa, lcp, seq, nullptr, nullptr, b), 0);
    EXPECT_TRUE(errors.any_starts_with("Sequence shorter than the suffix array builder (2 < 4)"));
    EXPECT_EQ(get_suffix_array_suffix_array_builder(nullptr, lcp, seq, nullptr, nullptr, b), 0);
    rm_suffix_array_builder(b, 0);

    suffix_array_builder *empty = init_suffix_array_builder(0);
    // The sequence has two words and the builder length is 0: a sequence longer than the builder
    // is accepted, only a shorter one is refused.
    EXPECT_EQ(get_suffix_array_suffix_array_builder(sa, lcp, seq, nullptr, nullptr, empty), 1);   // nothing to sort
    EXPECT_EQ(check_suffix_array_suffix_array_builder(sa, lcp, empty), 1);
    rm_suffix_array_builder(empty, 0);
    free_dl_tab(seq);
    free_dl_tab(sa);
    free_dl_tab(lcp);
}

TEST(SuffixArrayBuilder, RefusedAllocationsLeaveNoBuilder)
{
    // The first lambda makes a builder and the second releases it.
    qv_test::run_fault_loop([] { return init_suffix_array_builder(50); },
                            [](suffix_array_builder *b) { rm_suffix_array_builder(b, 0); });
}

}  // namespace
