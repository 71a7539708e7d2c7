// Tests of suffarr: the worked phrase example, the refusal of an unclosed sequence, the
// suffix listing, and maximal repeats checked against a brute-force count on random
// segmented sequences.
#include "zade/suffarr.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Tokens separated by spaces; "." closes a segment.
suffarr *make_suffarr(const std::vector<std::string> &tokens)
{
    suffarr *array = init_suffarr(16);
    for (const std::string &t : tokens) {
        // The end marker is stored directly and gets no token id, so length has to be advanced by
        // hand here. Three sentences over a, b, c, d and x thus leave next_id at 5.
        if (t == ".")
            set_at_dl_tab(array->ids, array->length++, static_cast<int32_t>(QV_END_OF_LIST));
        else
            add_token_suffarr(array, t.c_str());
    }
    return array;
}

// Positions refer to the id sequence and end is one past the last token, so start 4 and end 6
// cover two tokens.
struct phrase {
    uint32_t frequency, start, end;
    bool operator==(const phrase &) const = default;
};

// Collects the three result tables into one vector. Entry i of starts, ends and frequencies
// describes the same phrase, and only the returned count of entries is read.
std::vector<phrase> phrases_of(const suffarr *array, uint32_t min_frequency, uint32_t min_length,
                               uint32_t max_length)
{
    dl_tab *starts = init_dl_tab(1), *ends = init_dl_tab(1), *frequencies = init_dl_tab(1);
    const uint32_t count =
        discover_frequent_phrases_suffarr(starts, ends, frequencies, array, min_frequency, min_length, max_length);
    // The values are copied out so that the tables can be freed before returning.
    std::vector<phrase> found;
    for (uint32_t i = 0; i < count; i++)
        found.push_back({static_cast<uint32_t>(get_at_dl_tab(frequencies, i)),
                         static_cast<uint32_t>(get_at_dl_tab(starts, i)), static_cast<uint32_t>(get_at_dl_tab(ends, i))});
    free_dl_tab(starts);
    free_dl_tab(ends);
    free_dl_tab(frequencies);
    return found;
}

TEST(Suffarr, FindsTheMaximalRepeatsOfThreeSentences)
{
    suffarr *array = make_suffarr({"a", "b", "c", ".", "a", "b", "d", ".", "x", "a", "b", "c", "."});
    ASSERT_EQ(array->length, 13u);
    EXPECT_EQ(array->next_id, 5u);
    const std::vector<phrase> found = phrases_of(array, 2, 1, 10);
    // Only "a b" and "a b c" remain: b always follows a, and c always follows "a b", so the
    // shorter pieces are not maximal.
    ASSERT_EQ(found.size(), 2u);
    // "a b" starts at 0, 4 and 9; the occurrence at 4 is the one that stands for it.
    EXPECT_EQ(found[0], (phrase{3, 4, 6}));
    EXPECT_EQ(found[1].frequency, 2u);
    // "a b c" occurs at 0 and 9, and the test accepts either as its representative.
    EXPECT_TRUE(found[1].start == 0 || found[1].start == 9) << found[1].start;
    EXPECT_EQ(found[1].end, found[1].start + 3);
    free_suffarr(array);
}

// Phrases as "frequency:text", for checks where several occurrences could stand for one.
std::vector<std::string> texts_of(const suffarr *array, uint32_t min_frequency, uint32_t min_length,
                                  uint32_t max_length)
{
    const int32_t *ids = get_pointer_dl_tab(array->ids);
    std::vector<std::string> texts;
    for (const phrase &p : phrases_of(array, min_frequency, min_length, max_length)) {
        std::string text = std::to_string(p.frequency) + ":";
        // The ids are joined without a separator, which stays unambiguous only while they have one
        // digit, as the ids 0 to 3 do here.
        for (uint32_t i = p.start; i < p.end; i++)
            text += std::to_string(ids[i]);
        texts.push_back(text);
    }
    return texts;
}

TEST(Suffarr, LimitsAndRepeatedSentences)
{
    // Ids p 0, q 1, r 2, s 3: p q r twice (a whole sentence), q r three times; r alone
    // always follows q, so it is never maximal.
    suffarr *array = make_suffarr({"p", "q", "r", ".", "p", "q", "r", ".", "q", "r", "s", "."});
    using texts = std::vector<std::string>;
    // The more frequent phrase comes first: q r three times, then p q r twice.
    EXPECT_EQ(texts_of(array, 2, 1, 10), (texts{"3:12", "2:012"}));
    EXPECT_EQ(texts_of(array, 3, 1, 10), (texts{"3:12"}));
    EXPECT_EQ(texts_of(array, 2, 3, 10), (texts{"2:012"}));
    // The maximum length is inclusive, so q r with its 2 tokens passes and p q r does not.
    EXPECT_EQ(texts_of(array, 2, 1, 2), (texts{"3:12"}));
    // Minimum frequencies 0 and 1 act like 2, because a phrase found once is no repeat.
    EXPECT_EQ(texts_of(array, 0, 1, 10), texts_of(array, 2, 1, 10));
    EXPECT_EQ(texts_of(array, 1, 1, 10), texts_of(array, 2, 1, 10));
    free_suffarr(array);
}

TEST(Suffarr, EqualFrequenciesComeOutWithTheLargerStartFirst)
{
    suffarr *array = make_suffarr({"a", ".", "b", ".", "a", ".", "b", "."});
    // a stands at 0 and 4, b at 2 and 6. Both occur twice, so the reported starts 6 and 4 decide
    // the order.
    EXPECT_EQ(phrases_of(array, 2, 1, 10), (std::vector<phrase>{{2, 6, 7}, {2, 4, 5}}));
    free_suffarr(array);
}

TEST(Suffarr, EmptyAndUnclosedSequences)
{
    suffarr *array = init_suffarr(4);
    EXPECT_TRUE(phrases_of(array, 2, 1, 10).empty());
    add_token_suffarr(array, "a");
    add_token_suffarr(array, "a");
    // Created after the empty case, so the single error counted belongs to the unclosed sequence.
    qv_test::ErrorRecorder errors;
    // a occurs twice and would be reported if a marker closed the sequence; the refusal yields no
    // phrases at all.
    EXPECT_TRUE(phrases_of(array, 2, 1, 10).empty());
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "suffix array does not end correctly\n");
    free_suffarr(array);
}

TEST(Suffarr, ListsSuffixesInSuffixOrder)
{
    suffarr *array = make_suffarr({"a", "b", "."});
    // The table stores signed ids and sorting takes unsigned ones. Reading them through the
    // unsigned type restores the end marker to the value it is compared with.
    const uint32_t *ids = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(array->ids));
    const uint32_t **sa = sort_suffarr(ids, array->length);
    d_string *out = init_d_string(8);
    to_string_suffarr(out, array, sa);
    // The empty first line is the suffix made of the end marker alone, which sorts ahead of the
    // tokens.
    EXPECT_STREQ(get_buff_d_string(out), "\na b \nb \n");
    free_d_string(out);
    qv_free(sa);
    free_suffarr(array);
}

// Maximal repeats by brute force: every segment substring with two or more occurrences
// that no token extends on the right, nor on the left, at all of its occurrences.
std::map<std::vector<uint32_t>, uint32_t> brute_maximal_repeats(const std::vector<uint32_t> &s)
{
    std::map<std::vector<uint32_t>, std::vector<uint32_t>> occurrences;
    // The inner loop stops at an end marker, so no phrase spans two segments.
    for (size_t i = 0; i < s.size(); i++)
        for (size_t j = i; j < s.size() && s[j] != QV_END_OF_LIST; j++)
            occurrences[std::vector<uint32_t>(s.begin() + i, s.begin() + j + 1)].push_back(static_cast<uint32_t>(i));
    std::map<std::vector<uint32_t>, uint32_t> repeats;
    for (const auto &[p, at] : occurrences) {
        if (at.size() < 2)
            continue;
        // True when one and the same token stands beside all occurrences, so the phrase could be
        // extended that way. A negative offset looks left, any other looks right.
        auto same_neighbour = [&](int offset) {
            std::set<uint32_t> seen;
            for (uint32_t i : at) {
                // Signed 64-bit arithmetic turns the left neighbour of position 0 into -1 instead
                // of a huge index. The right neighbour exists because the sequence ends with a
                // marker, which p never contains.
                const int64_t k = offset < 0 ? int64_t{i} - 1 : int64_t{i} + int64_t(p.size());
                seen.insert(k < 0 ? QV_END_OF_LIST : s[size_t(k)]);
            }
            // A marker on one side throughout does not count as an extension, since a phrase
            // cannot take it in.
            return seen.size() == 1 && *seen.begin() != QV_END_OF_LIST;
        };
        if (!same_neighbour(-1) && !same_neighbour(1))
            repeats[p] = static_cast<uint32_t>(at.size());
    }
    return repeats;
}

TEST(Suffarr, AgreesWithBruteForceOnRandomSequences)
{
    // The fixed seed repeats the same sequences on each run, so a reported round can be
    // reproduced.
    std::mt19937 random(36);
    for (int round = 0; round < 200; round++) {
        // Two to five letters over at most 40 tokens make repeats frequent, including overlapping
        // ones.
        const uint32_t alphabet = 2 + round % 4;
        const uint32_t n = 1 + random() % 40;
        std::vector<std::string> tokens;
        for (uint32_t i = 0; i < n; i++)
            tokens.push_back(random() % 6 == 0 ? "." : std::string(1, char('a' + random() % alphabet)));
        // An unclosed sequence would be refused, so a marker is added whatever the last random
        // token was.
        tokens.push_back(".");
        suffarr *array = make_suffarr(tokens);
        const uint32_t *ids = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(array->ids));
        const std::vector<uint32_t> s(ids, ids + array->length);
        const auto want = brute_maximal_repeats(s);
        std::map<std::vector<uint32_t>, uint32_t> got;
        uint32_t last_frequency = UINT32_MAX;
        // The limits let everything through: frequency 0 acts as 2, and 1000 is far above the 41
        // tokens possible.
        for (const phrase &p : phrases_of(array, 0, 1, 1000)) {
            EXPECT_LE(p.frequency, last_frequency);
            last_frequency = p.frequency;
            // Keyed by the ids rather than the position, because which occurrence is reported does
            // not matter here.
            got[std::vector<uint32_t>(s.begin() + p.start, s.begin() + p.end)] = p.frequency;
        }
        ASSERT_EQ(got, want) << "round " << round;
        free_suffarr(array);
    }
}

}  // namespace
