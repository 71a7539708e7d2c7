// Tests of the rule-language classifier: extraction over framed token strings against a
// brute-force search over token sequences, the REGEX de-duplication and token alignment,
// information templates, and the getters over export records and concepts.
#include "qvkowa/li_classifier/li_classifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/tests/li_classifier_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

namespace {

using li_test::entry;
using li_test::token_view;

// Takes over the classifier it is given and gives up one reference under owner 0. A test that
// changes the owner or the count has to release the classifier itself, as the life-cycle test at
// the end does.
struct Classifier {
    li_classifier *c;
    explicit Classifier(li_classifier *made) : c(made) {}
    ~Classifier() { rm_li_classifier(c, 0); }
};

// The results and the scratch pool live as long as the object, so several runs can share them.
// Each run is expected to replace the rows of the one before, and tests that call run twice rely
// on that.
struct Extraction {
    li_classifier_results *results = init_li_classifier_results(0, 0, 0, nullptr);
    dt_engine *pool = init_dt_engine();
    ~Extraction()
    {
        rm_li_classifier_results(results);
        rm_dt_engine(pool, 0);
    }
    // A failed ASSERT leaves just this function, so the calling test goes on and reads whatever
    // the results then hold. With offsets false both offset tables are null, which changes what
    // the character columns mean and how REGEX matches are filtered.
    void run(const li_classifier *c, const token_view &v, bool offsets = true)
    {
        // One char_to_token map goes in for both the written and the lower-cased text, while the
        // token strings have a map each. The call borrows pointers into v, so v has to live until
        // it returns; a temporary in the caller's expression does.
        ASSERT_EQ(extract_li_classifier(results, v.text.c_str(), v.lower_text.c_str(), v.token_string.c_str(),
                                        v.token_map.data(), v.char_to_token.data(), v.lower_token_string.c_str(),
                                        v.lower_token_map.data(), offsets ? v.starts.data() : nullptr,
                                        offsets ? v.ends.data() : nullptr, v.sentences.data(),
                                        static_cast<uint32_t>(v.tokens.size()), c, pool),
                  1);
    }
};

// A match as names: (export?, sorted concept names of its set, first token, last token,
// first char, last char).
using Found = std::tuple<bool, std::vector<std::string>, uint32_t, uint32_t, uint32_t, uint32_t>;

// Translates set numbers into concept names, so that the outcome can be compared with a search
// that knows nothing of how sets are numbered. The sentence and the origin are read because the
// getters deliver them, but they are not part of the comparison.
std::vector<Found> found(const li_classifier *c, const li_classifier_results *r)
{
    std::vector<Found> out;
    uint32_t ft, lt, fc, lc, s;
    int32_t origin;
    for (uint32_t i = 0; i < get_nb_concept_matches_li_classifier_result(r); i++) {
        const uint32_t set = get_concept_set_id_li_classifier_result(r, i);
        std::vector<std::string> names;
        // A concept set lists concept numbers, which lead straight to a name.
        for (uint32_t k = 0; k < get_nb_concepts_for_concept_set_li_classifier(c, set); k++)
            names.push_back(get_concept_name_li_classifier(c, get_concept_in_concept_set_li_classifier(c, set, k)));
        std::sort(names.begin(), names.end());
        get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, r, i);
        out.emplace_back(false, names, ft, lt, fc, lc);
    }
    for (uint32_t i = 0; i < get_nb_export_matches_li_classifier_result(r); i++) {
        const uint32_t set = get_entry_set_id_li_classifier_result(r, i);
        std::vector<std::string> names;
        // An entry set lists entries, so one more step goes from the entry to its concept. Two
        // entries of one concept put its name here twice, and brute_force keeps such repeats for
        // exports as well.
        for (uint32_t k = 0; k < get_nb_entries_for_entry_set_li_classifier(c, set); k++)
            names.push_back(get_concept_name_li_classifier(
                c, get_concept_id_li_classifier(c, get_entry_in_entry_set_li_classifier(c, set, k))));
        std::sort(names.begin(), names.end());
        get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, &origin, r, i);
        out.emplace_back(true, names, ft, lt, fc, lc);
    }
    // Rows come out in the order of the passes, not of the text. Sorting on both sides makes the
    // comparison independent of that order; concepts come before exports because false sorts
    // before true.
    std::sort(out.begin(), out.end());
    return out;
}

// Every token sequence of the text compared with every phrase entry.
std::vector<Found> brute_force(const std::vector<entry> &entries, const token_view &v)
{
    std::vector<Found> out;
    const size_t n = v.tokens.size();
    for (size_t first = 0; first < n; first++)
        for (size_t last = first; last < n; last++)
            for (int exports = 0; exports < 2; exports++)
                for (int lower = 0; lower < 2; lower++) {
                    // Names are gathered separately for the four combinations of export and case,
                    // because each kind is matched by its own pass. One token span can therefore
                    // give up to four rows.
                    std::vector<std::string> names;
                    for (const entry &e : entries) {
                        // REGEX entries work on characters rather than on whole tokens, so this
                        // search leaves them out.
                        if (!e.regex.empty() || e.is_export() != (exports == 1) || e.lower != (lower == 1))
                            continue;
                        if (e.tokens.size() != last - first + 1)
                            continue;
                        bool same = true;
                        // For a lower-cased entry both sides are folded, so an entry "A" meets a
                        // text token "a" and the reverse. Otherwise the bytes must be equal. The
                        // loop stops at the first token that differs.
                        for (size_t k = 0; k < e.tokens.size() && same; k++)
                            same = lower ? li_test::lowered(e.tokens[k]) == li_test::lowered(v.tokens[first + k])
                                         : e.tokens[k] == v.tokens[first + k];
                        if (same)
                            names.push_back(e.name);
                    }
                    if (names.empty())
                        continue;
                    std::sort(names.begin(), names.end());
                    if (exports == 0)   // a concept set lists each concept once
                        names.erase(std::unique(names.begin(), names.end()), names.end());
                    // Both ends are inclusive: ends[last] is the position of the last character of
                    // the last token, not the one after it.
                    out.emplace_back(exports == 1, names, first, last, v.starts[first], v.ends[last]);
                }
    std::sort(out.begin(), out.end());
    return out;
}

// Building a phrase matcher is what costs, so each random dictionary is built once and
// asked over many random texts; every dictionary holds entries of all four phrase kinds.
TEST(LiClassifierExtract, PhrasePassesFindWhatABruteForceSearchFinds)
{
    // The words are chosen to collide: "a" followed by "b" must not pass for "ab", "A" and "B"
    // differ from "a" and "b" by case alone, and "x/y" contains the slash that frames tokens in
    // the token string.
    const std::vector<std::string> words = {"a", "b", "ab", "A", "B", "x/y"};
    // The seed is fixed and the standard defines this generator's sequence, so a failing round can
    // be repeated. Adding, removing or moving a call to random() changes all the dictionaries and
    // texts that follow.
    std::mt19937 random(1234);
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        std::vector<entry> entries;
        // Five to ten entries. They share four concept names, so at least two entries of a
        // dictionary belong to the same concept.
        const int nb = 5 + static_cast<int>(random() % 6);
        for (int i = 0; i < nb; i++) {
            // Kinds 0-3 once each (plain, export, lower-cased plain, lower-cased export) and of
            // two or three tokens, then any.
            const uint32_t kind = i < 4 ? static_cast<uint32_t>(i) : static_cast<uint32_t>(random() % 4);
            entry e;
            // A concept is case-insensitive in all its entries or in none: C2 and C3 are.
            e.lower = kind >= 2;
            e.name = "C" + std::to_string((e.lower ? 2 : 0) + random() % 2);
            // The first four entries get two or three tokens, the later ones one to three.
            const int length = (i < 4 ? 2 : 1) + static_cast<int>(random() % (i < 4 ? 2 : 3));
            for (int k = 0; k < length; k++)
                e.tokens.push_back(words[random() % words.size()]);
            // Odd kinds are the exports. The record has a single part holding the entry's first
            // token; the search looks at whether an entry exports, not at what it exports.
            if (kind % 2 == 1)
                e.exports.push_back({"X", {{e.tokens[0]}}, false});
            entries.push_back(e);
        }
        Classifier c(li_test::fill_li_classifier(entries));
        // All four matchers must exist, or a kind could be missing from the comparison without
        // anyone noticing.
        ASSERT_TRUE(c.c->plain != nullptr && c.c->exports != nullptr && c.c->lower_plain != nullptr &&
                    c.c->lower_exports != nullptr);
        // Shared by the sixteen texts of the round, so a row left over from an earlier text would
        // show up as a difference.
        Extraction x;
        for (int sample = 0; sample < 16; sample++) {
            std::vector<std::string> tokens;
            // Zero to nine tokens. With zero and no entry spliced in, the text is empty and both
            // sides must find nothing.
            const int length = static_cast<int>(random() % 10);
            for (int k = 0; k < length; k++)
                tokens.push_back(words[random() % words.size()]);
            // Most texts also hold one entry's tokens, case-changed for a lower-cased entry, so
            // that long entries of every kind are met too.
            if (random() % 4 != 0) {
                const entry &e = entries[random() % entries.size()];
                std::vector<std::string> spliced = e.tokens;
                // About half of the tokens are turned to upper case, so the lower-cased passes
                // have real folding to do. The cast to unsigned char is needed because toupper is
                // undefined for negative values other than EOF.
                if (e.lower)
                    for (std::string &t : spliced)
                        if (random() % 2 == 0)
                            for (char &ch : t)
                                ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
                // Adding one to the size allows insertion after the last token and avoids a
                // remainder by zero when there are no tokens yet.
                tokens.insert(tokens.begin() + static_cast<long>(random() % (tokens.size() + 1)), spliced.begin(),
                              spliced.end());
            }
            std::string text;
            for (size_t k = 0; k < tokens.size(); k++)
                text += (k ? " " : "") + tokens[k];
            token_view v(text);
            x.run(c.c, v);
            // The search reads the tokens of v, not the local list, so both sides work from the
            // same cutting of the text.
            EXPECT_EQ(found(c.c, x.results), brute_force(entries, v)) << text;
        }
    }
}

TEST(LiClassifierExtract, MatchesCarryTokenOffsetsOrFramedPositionsAndSentences)
{
    Classifier c(li_test::fill_li_classifier({{.name = "CITY", .tokens = {"new", "york"}}}));
    token_view v("in new york");
    // A different number for each token shows which one a match takes: the result is 4, the
    // sentence of "new", its first token.
    v.sentences = {3, 4, 5};
    Extraction x;
    x.run(c.c, v);
    uint32_t ft, lt, fc, lc, s;
    // In "in new york" the match covers tokens 1 and 2; "new" starts at character 3 and "york"
    // ends at 10.
    ASSERT_EQ(get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, x.results, 0), 1);
    EXPECT_EQ(std::make_tuple(ft, lt, fc, lc, s), std::make_tuple(1u, 2u, 3u, 10u, 4u));
    // An existing phrase match without information gives an empty text, whereas a row past the
    // count gives null, as the last check of this test shows.
    EXPECT_STREQ(get_concept_set_info_li_classifier_result(nullptr, x.results, 0), "");
    // Without offset tables the characters are positions in "/in/new/york/".
    x.run(c.c, v, false);
    // In the framed string position 3 is the slash before "new" and 11 is the "k" of "york". The
    // start thus includes the opening slash, while the end leaves out the closing one.
    ASSERT_EQ(get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, x.results, 0), 1);
    EXPECT_EQ(std::make_tuple(ft, lt, fc, lc), std::make_tuple(1u, 2u, 3u, 11u));
    EXPECT_EQ(get_concept_set_id_li_classifier_result(x.results, 1), QV_NONE);
    EXPECT_EQ(get_entry_set_id_li_classifier_result(x.results, 0), QV_NONE);
    EXPECT_EQ(get_entry_set_info_li_classifier_result(nullptr, x.results, 0), nullptr);
}

TEST(LiClassifierExtract, AnEmptyClassifierFindsNothingAndEmptiesTheResults)
{
    Classifier full(li_test::fill_li_classifier({{.name = "A", .tokens = {"a"}}}));
    Classifier empty(init_li_classifier());
    token_view v("a b a");
    Extraction x;
    // "a" matches at tokens 0 and 2. The second run must still return 1 and empty these rows,
    // although it has no matcher to run.
    x.run(full.c, v);
    EXPECT_EQ(get_nb_concept_matches_li_classifier_result(x.results), 2u);
    x.run(empty.c, v);
    EXPECT_EQ(get_nb_concept_matches_li_classifier_result(x.results), 0u);
    EXPECT_EQ(get_nb_export_matches_li_classifier_result(x.results), 0u);
}

// ---------------------------------------------------------------------------------------
// REGEX

struct DropCase {
    // The length of dropped gives the number of matches, and spans must hold two values for each
    // of them.
    const char *name;
    std::vector<int32_t> spans;   // start, end per match, all of one REGEX
    std::vector<int32_t> dropped;
};

TEST(LiClassifierRegex, DeDuplicationKeepsOrDropsByTheRetainedReference)
{
    // In the last case 1-6 starts and ends later than 0-2, so both stay and 1-6 becomes the
    // reference. 3-4 lies inside it and is dropped; measured against 0-2 it would have stayed.
    const DropCase cases[] = {
        {"later and longer: both stay", {0, 3, 2, 5}, {0, 0}},
        {"covers the reference: it replaces it", {2, 3, 1, 5}, {1, 0}},
        {"same start, ends later: covers", {2, 3, 2, 5}, {1, 0}},
        {"ends before, starts before: both stay", {2, 5, 0, 3}, {0, 0}},
        {"inside the reference: dropped", {0, 5, 1, 3}, {0, 1}},
        {"same end, starts later: dropped", {0, 5, 2, 5}, {0, 1}},
        {"same end, starts earlier: the old one goes", {2, 5, 0, 5}, {1, 0}},
        {"identical spans: both stay", {1, 4, 1, 4}, {0, 0}},
        {"inside the new reference, not the first", {0, 2, 1, 6, 3, 4}, {0, 0, 1}},
    };
    // All cases use REGEX number 1 and share this table, so a reference surviving from one call
    // would disturb the next.
    hash_long *scratch = init_hash_long(7);
    for (const DropCase &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.dropped.size());
        // Filling dropped with 7 shows that the call writes a flag for each match, including the
        // zeros.
        std::vector<int32_t> ids(n, 1), dropped(n, 7);
        mark_dropped_regex_matches_li_classifier(c.spans.data(), ids.data(), n, dropped.data(), scratch);
        EXPECT_EQ(dropped, c.dropped);
    }
    // Matches of different REGEX numbers never drop each other.
    const int32_t spans[] = {0, 5, 1, 3};
    // The same spans as in the case "inside the reference: dropped"; the differing numbers alone
    // keep the second match.
    const int32_t ids[] = {1, 2};
    int32_t dropped[2];
    mark_dropped_regex_matches_li_classifier(spans, ids, 2, dropped, scratch);
    EXPECT_EQ(dropped[1], 0);
    free_hash_long(scratch);
}

TEST(LiClassifierRegex, MatchesAreReportedOnlyOnTokenBoundariesWithTheirTemplate)
{
    Classifier c(li_test::fill_li_classifier({
        {.name = "NUM", .regex = "[0-9]+", .info = "number,digits"},
        {.name = "WORD", .regex = "ab", .info = ",lead"},
    }));
    // "12" is a token; "ab" sits inside "xaby" and so is not a token.
    token_view v("12 xaby ab");
    Extraction x;
    x.run(c.c, v);
    ASSERT_EQ(get_nb_export_matches_li_classifier_result(x.results), 2u);
    uint32_t ft, lt, fc, lc, s;
    int32_t origin;
    get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, &origin, x.results, 0);
    // Entries are numbered in list order, so NUM is 0 and WORD is 1. That number is the set id
    // here and also stands before the colon of the template.
    EXPECT_EQ(std::make_tuple(get_entry_set_id_li_classifier_result(x.results, 0), ft, lt, fc, lc, origin),
              std::make_tuple(0u, 0u, 0u, 0u, 1u, LI_CLASSIFIER_ORIGIN_REGEX));
    EXPECT_STREQ(get_entry_set_info_li_classifier_result(nullptr, x.results, 0), "0:number,,digits");
    get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, &origin, x.results, 1);
    // The "ab" at characters 8 to 9 is token 2. The one at 4 to 5 starts and ends within "xaby"
    // and is left out.
    EXPECT_EQ(std::make_tuple(get_entry_set_id_li_classifier_result(x.results, 1), ft, lt, fc, lc),
              std::make_tuple(1u, 2u, 2u, 8u, 9u));
    d_string *copy = init_d_string(4);
    EXPECT_STREQ(get_entry_set_info_li_classifier_result(copy, x.results, 1), "1:,,lead");
    EXPECT_STREQ(get_buff_d_string(copy), "1:,,lead");
    free_d_string(copy);
    // Without offsets the match inside a token is reported too.
    x.run(c.c, v, false);
    EXPECT_EQ(get_nb_export_matches_li_classifier_result(x.results), 3u);
}

TEST(LiClassifierRegex, TemplatesDoubleTheLeadingCommaAndTheFirstAfterEachColon)
{
    struct Case {
        const char *stored, *want;
    };
    // In "1:a,b,c:d,e,f" the comma after "a" is the first after a colon and is doubled, the one
    // after "b" is not, and the colon after "c" starts the rule afresh for the comma after "d".
    const Case cases[] = {
        {"3:Paris,France", "3:Paris,,France"},
        {",a,b", ",,a,b"},
        {"1:a,b,c:d,e,f", "1:a,,b,c:d,,e,f"},
        {"2:$1 and $2", "2:$1 and $2"},
        {"4:", "4:"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.stored);
        Classifier c(li_test::fill_li_classifier({{.name = "R", .regex = "z"}}));
        // The classifier frees this buffer on release, so its replacement must come from qv_alloc.
        // With a single REGEX the whole buffer is that entry's template.
        qv_free(c.c->templates);
        // The length counts the closing zero, which memcpy then copies along.
        c.c->templates_length = static_cast<uint32_t>(strlen(k.stored) + 1);
        c.c->templates = static_cast<char *>(qv_alloc(c.c->templates_length));
        memcpy(c.c->templates, k.stored, c.c->templates_length);
        token_view v("z");
        Extraction x;
        x.run(c.c, v);
        EXPECT_STREQ(get_entry_set_info_li_classifier_result(nullptr, x.results, 0), k.want);
    }
}

TEST(LiClassifierRegex, TheSecondAutomatonMatchesTheLowerCasedText)
{
    Classifier c(li_test::fill_li_classifier({
        {.name = "US", .regex = "usa", .info = "x", .lower = true},
        {.name = "Exact", .regex = "USA", .info = "y"},
    }));
    // The entry marked lower goes into this second automaton, while "USA" stays in the one that
    // reads the text as written.
    EXPECT_NE(c.c->lower_regex, nullptr);
    Extraction x;
    x.run(c.c, token_view("USA"));
    std::vector<uint32_t> sets;
    for (uint32_t i = 0; i < get_nb_export_matches_li_classifier_result(x.results); i++)
        sets.push_back(get_entry_set_id_li_classifier_result(x.results, i));
    // The as-written automaton runs first.
    EXPECT_EQ(sets, (std::vector<uint32_t>{1u, 0u}));
}

// A letter whose lower case takes more bytes ("\xC8\xBA" lowers to "\xE2\xB1\xA5") makes the
// lower-cased text longer than the text its character map was made for: a match of the
// second automaton past the map has no token and is not reported.
TEST(LiClassifierRegex, ALowerCasedMatchPastTheCharacterMapIsNotReported)
{
    Classifier c(li_test::fill_li_classifier({
        {.name = "LOW", .regex = "z", .info = "l", .lower = true},
        {.name = "AS", .regex = "z", .info = "w"},
    }));
    const std::string text = "\xC8\xBA\xC8\xBA z";                  // 6 bytes, "z" at 5
    const std::string lower = "\xE2\xB1\xA5\xE2\xB1\xA5 z";         // 8 bytes, "z" at 7
    const std::vector<int32_t> char_to_token = {0, 0, 0, 0, 0, 1};   // exactly the text's bytes
    li_classifier_results *r = init_li_classifier_results(0, 0, 0, nullptr);
    dt_engine *pool = init_dt_engine();
    // Without token strings there is nothing for the phrase passes to search, so the rows come
    // from the REGEX passes alone. The map has six entries, and the lower-cased "z" at 7 would be
    // read beyond them.
    ASSERT_EQ(extract_li_classifier(r, text.c_str(), lower.c_str(), nullptr, nullptr, char_to_token.data(), nullptr,
                                    nullptr, nullptr, nullptr, nullptr, 2, c.c, pool),
              1);
    ASSERT_EQ(get_nb_export_matches_li_classifier_result(r), 1u);
    EXPECT_STREQ(get_entry_set_info_li_classifier_result(nullptr, r, 0), "1:w");
    // Called alone on the lower-cased text, the pass takes the map to be that text's.
    const std::vector<int32_t> lower_map = {0, 0, 0, 0, 0, 0, 0, 1};
    // Emptied so that the count and row 0 below speak for this pass alone. Its map has eight
    // entries, and index 7 leads to token 1.
    clear_li_classifier_results(r);
    ASSERT_EQ(extract_fso_li_classifier_results(r, lower.c_str(), c.c->lower_regex, lower_map.data(), nullptr,
                                                nullptr, nullptr, 2, c.c, pool),
              1);
    ASSERT_EQ(get_nb_export_matches_li_classifier_result(r), 1u);
    EXPECT_STREQ(get_entry_set_info_li_classifier_result(nullptr, r, 0), "0:l");
    rm_li_classifier_results(r);
    rm_dt_engine(pool, 0);
}

// ---------------------------------------------------------------------------------------
// Getters

TEST(LiClassifierGetters, ExportRecordsAreFoundBySkippingEarlierRecords)
{
    Classifier c(li_test::fill_li_classifier({
        {.name = "PAIR",
         .tokens = {"x"},
         .exports = {{"FIRST", {{"alpha", "beta"}, {"gamma"}}, false}, {"SECOND", {{"delta"}}, true}}},
        {.name = "NONE", .tokens = {"y"}, .exports = {}},
        {.name = "ONE", .tokens = {"z"}, .exports = {{"THIRD", {{"eps"}}, false}}},
    }));
    // NONE has no exports and gets no export entry, so export entry 1 is ONE, the third in the
    // list.
    ASSERT_EQ(c.c->nb_export_entries, 2u);
    EXPECT_EQ(nb_exports_li_classifier(c.c, 0), 2u);
    EXPECT_EQ(nb_exports_li_classifier(c.c, 9), 0u);
    dl_tab *record = init_dl_tab(4);
    const uint32_t first = get_export_concept_id_li_classifier(c.c, 0, 0, record);
    EXPECT_STREQ(get_concept_name_li_classifier(c.c, first), "FIRST");
    // A record's length depends on its part count at index 2, followed by one token count per
    // part. Reaching a later record means working out the length of those before it.
    EXPECT_EQ(get_at_dl_tab(record, 2), 2);   // two parts
    EXPECT_EQ(get_at_dl_tab(record, 3), 2);   // of two tokens
    EXPECT_EQ(get_at_dl_tab(record, 4), 1);   // and one
    const uint32_t second = get_export_concept_id_li_classifier(c.c, 0, 1, record);
    EXPECT_STREQ(get_concept_name_li_classifier(c.c, second), "SECOND");
    // The string is the first token of the first part: "alpha" stands for an export that also
    // holds "beta" and "gamma".
    EXPECT_STREQ(get_export_string_li_classifier(c.c, 0, 0), "alpha");
    EXPECT_STREQ(get_export_string_li_classifier(c.c, 0, 1), "delta");
    EXPECT_STREQ(get_export_string_li_classifier(c.c, 1, 0), "eps");
    EXPECT_EQ(get_export_string_li_classifier(c.c, 0, 2), nullptr);
    EXPECT_EQ(get_export_concept_id_li_classifier(c.c, 0, 2, record), QV_NONE);
    // One character per export in record order, 1 where the flag is set: FIRST has it off and
    // SECOND on.
    EXPECT_STREQ(get_is_coref_export_li_classifier(c.c, 0), "01");
    EXPECT_STREQ(get_is_coref_export_li_classifier(c.c, 1), "0");
    EXPECT_EQ(get_is_coref_export_li_classifier(c.c, 2), nullptr);
    // A damaged part count never reads past the records.
    c.c->export_records[2] = 1000;
    // Export 1 is itself intact, but the way to it leads over the damaged record, so the string
    // getter below gives null for it too.
    EXPECT_EQ(get_export_concept_id_li_classifier(c.c, 0, 0, record), QV_NONE);
    EXPECT_EQ(get_export_string_li_classifier(c.c, 0, 1), nullptr);
    free_dl_tab(record);
}

TEST(LiClassifierGetters, ConceptsAnswerPriorityCaseAndSetsWithDefaultsOutOfRange)
{
    li_test::fill_options options;
    options.priorities["LOW"] = 3;
    // LOW and PLAIN share the token "a" and so form one concept set, number 0, with two concepts.
    // No entry exports anything, which is why the entry getters below answer with their defaults.
    Classifier c(li_test::fill_li_classifier(
        {{.name = "LOW", .tokens = {"a"}}, {.name = "PLAIN", .tokens = {"a"}}, {.name = "CI", .tokens = {"b"}, .lower = true}},
        options));
    EXPECT_EQ(get_concept_priority_li_classifier(c.c, 0), 3);
    EXPECT_EQ(get_concept_priority_li_classifier(c.c, 1), LI_CLASSIFIER_DEFAULT_PRIORITY);
    EXPECT_EQ(get_concept_priority_li_classifier(nullptr, 0), 10);
    EXPECT_EQ(is_cis_concept_li_classifier(c.c, 2), 1);
    EXPECT_EQ(is_cis_concept_li_classifier(c.c, 1), 0);
    EXPECT_STREQ(get_buff_d_string(c.c->cis_suffix), "_I");
    EXPECT_EQ(get_nb_concepts_for_concept_set_li_classifier(c.c, 0), 2u);
    EXPECT_EQ(get_nb_concepts_for_concept_set_li_classifier(c.c, 99), 0u);
    EXPECT_EQ(get_concept_in_concept_set_li_classifier(c.c, 0, 5), QV_NONE);
    EXPECT_EQ(get_nb_entries_for_entry_set_li_classifier(c.c, 0), 0u);
    EXPECT_EQ(get_concept_id_li_classifier(c.c, 0), QV_NONE);
    EXPECT_EQ(get_htagger_from_li_classifier(nullptr), nullptr);
    EXPECT_EQ(get_tokenizer_li_classifier(c.c), nullptr);
    EXPECT_EQ(get_nb_entries_for_match_li_classifier_result(nullptr, 0), 0u);
    // The default here is 0, which is also a possible entry number, so a caller has to ask for the
    // count first.
    EXPECT_EQ(get_entry_id_classifier_result(nullptr, 0, 0), 0u);
}

TEST(LiClassifierGetters, CaseFoldingFallsBackToAscii)
{
    Classifier c(init_li_classifier());
    // Reused for both foldings: the second result replaces the first instead of being added to it.
    d_string *out = init_d_string(8);
    EXPECT_EQ(tolower_match_string_li_classifier(out, "New YORK", c.c), 1);
    EXPECT_STREQ(get_buff_d_string(out), "new york");
    // Only A to Z: a UTF-8 letter's bytes stay as they are.
    EXPECT_EQ(tolower_match_string_li_classifier(out, "\xC3\x89" "COLE \xC3\x80", c.c), 1);
    // The literals are split after the escape because a hex escape takes in all hex digits that
    // follow, and the "C" or "c" of the word is one.
    EXPECT_STREQ(get_buff_d_string(out), "\xC3\x89" "cole \xC3\x80");
    EXPECT_EQ(is_first_char_upper_li_classifier("Paris", c.c), 1);
    EXPECT_EQ(is_first_char_upper_li_classifier("paris", c.c), 0);
    EXPECT_EQ(is_first_char_upper_li_classifier("", c.c), 0);
    free_d_string(out);
}

TEST(LiClassifierLifeCycle, ReleaseHonoursOwnerAndUseCount)
{
    li_classifier *c = li_test::fill_li_classifier({{.name = "A", .tokens = {"a"}}});
    // Stands for two holders: the first matching release lowers the count, the second frees the
    // classifier, after which c must not be read. A release under another owner leaves even the
    // count alone.
    c->count = 2;
    rm_li_classifier(c, 4);   // another owner: nothing
    EXPECT_EQ(c->count, 2u);
    rm_li_classifier(c, 0);
    EXPECT_EQ(c->count, 1u);
    rm_li_classifier(c, 0);   // freed with its parts (the sanitizers tell a leak)
    rm_li_classifier(nullptr, 0);
}

}  // namespace
