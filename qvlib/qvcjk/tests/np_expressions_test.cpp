// Noun phrases by expressions over the tag string of a dictionary tagger's result: phrases
// from blank to blank, the first of overlapping matches kept, texts and roots of the covered
// results, and result positions that stay the results' own after phrases were added.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/dtagger_result.h"
#include "qvcjk/np_expressions.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds tagger results by hand, runs a compiled expression over their tags and checks the noun
// phrases that are added to the same result. The tags are seen as one string with a blank before,
// between and after them, and each match from blank to blank is mapped back to the results it
// covers. Character positions count from 0 and are inclusive at both ends. The later tests look at
// the result record itself: cut tags and what clearing leaves.
struct unit {
    int32_t start, end;
    const char *tag, *root;
};
struct phrase {
    // The text is cut from the original string; the roots are those of the covered results joined
    // by '#'.
    std::string text, roots;
    int32_t start, end;
    // Indices into the results, both inclusive: 0 and 2 cover three results.
    uint32_t first, last;
    bool operator==(const phrase &) const = default;
};
void PrintTo(const phrase &p, std::ostream *out)
{
    *out << "{\"" << p.text << "\" \"" << p.roots << "\" " << p.start << "-" << p.end << " results " << p.first << "-"
         << p.last << "}";
}

struct np_case {
    const char *name;
    const char *text;
    std::vector<unit> results;
    const char *expression;
    std::vector<phrase> want;
};

// For the tags A A N N the string is " A A N N ". The first match is " A A N "; the shorter ones
// inside it are dropped. The blank that closes it may open the next match, so " N " gives the last
// car as a phrase of its own. Results with the same start and end are joined by '/', as in " N/PL
// N ".
const np_case kPhrases[] = {
    {"a phrase at the first token", "car runs", {{0, 2, "N", "car"}, {4, 7, "V", "run"}}, " N ",
     {{"car", "car", 0, 2, 0, 0}}},
    {"of overlapping matches the first is kept",
     "big red car car",
     {{0, 2, "A", "big"}, {4, 6, "A", "red"}, {8, 10, "N", "car"}, {12, 14, "N", "car"}},
     " (?:A )*N ",
     {{"big red car", "big#red#car", 0, 10, 0, 2}, {"car", "car", 12, 14, 3, 3}}},
    {"a match right after the last phrase is taken",
     "dog ran cat",
     {{0, 2, "N", "dog"}, {4, 6, "V", "run"}, {8, 10, "N", "cat"}},
     " N(?: V)? ",
     {{"dog ran", "dog#run", 0, 6, 0, 1}, {"cat", "cat", 8, 10, 2, 2}}},
    {"the text keeps what lies between the tokens",
     "car,  bus",
     {{0, 2, "N", "car"}, {3, 3, "PUNC", ","}, {6, 8, "N", "bus"}},
     " N PUNC N ",
     {{"car,  bus", "car#,#bus", 0, 8, 0, 2}}},
    {"the morphemes of one token share it",
     "books shelf",
     {{0, 4, "N", "book"}, {0, 4, "PL", "s"}, {6, 10, "N", "shelf"}},
     " N/PL N ",
     {{"books shelf", "book#s#shelf", 0, 10, 0, 2}}},
    {"no match", "run", {{0, 2, "V", "run"}}, " N ", {}},
    {"a match inside a tag names no token", "xy", {{0, 1, "NN", "xy"}}, "N ", {}},
    {"no results", "", {}, " N ", {}},
};

fso *compiled(const char *expression)
{
    // The caller owns the compiled expression and has to release it with rm_fsobject.
    fso *f = regex_to_fso_treg(expression, nullptr, nullptr, nullptr);
    EXPECT_NE(f, nullptr) << expression;
    return f;
}

dtagger_result *tagged(const np_case &c, int32_t kind)
{
    dtagger_result *result = init_dtagger_result(kind);
    set_original_string_dtagger_result(result, c.text);
    // The same string serves as word and as root, so the cases can't tell the two apart.
    for (const unit &u : c.results)
        EXPECT_EQ(add_dtagger_result(result, u.start, u.end, u.tag, u.root, u.root), 1);
    return result;
}

std::vector<phrase> phrases_of(const dtagger_result *result)
{
    std::vector<phrase> got;
    for (uint32_t i = 0; i < get_nb_np_results_dtagger_result(result); i++)
        got.push_back({get_np_dtagger_result(result, i), get_root_np_dtagger_result(result, i),
                       get_np_start_pos_dtagger_result(result, i), get_np_end_pos_dtagger_result(result, i),
                       get_word_pos_start_dtagger_result(result, i), get_word_pos_end_dtagger_result(result, i)});
    return got;
}

TEST(NpExpressions, FindsThePhrasesOfTheExpressions)
{
    for (const np_case &c : kPhrases) {
        SCOPED_TRACE(c.name);
        fso *grammar = compiled(c.expression);
        // The tags in the table hold no dot, so the kinds that cut their tags and the one that
        // doesn't have to give the same phrases.
        for (int32_t kind : {DTAGGER_AR, DTAGGER_FA, DTAGGER_KR, DTAGGER_THAI}) {
            dtagger_result *result = tagged(c, kind);
            EXPECT_EQ(extract_np_expressions(result, grammar), c.want.size());
            EXPECT_EQ(phrases_of(result), c.want);
            free_dtagger_result(result);
        }
        rm_fsobject(grammar);
    }
}

TEST(NpExpressions, ResultPositionsStayTheResultsOwn)
{
    // The first phrase spans characters 0-6 and the second 8-10. If a result's position were read
    // from the phrases, result 0 would end at 6 instead of 2 and result 1 would start at 8 instead
    // of 4.
    const np_case &c = kPhrases[2];   // phrases over results 0-1 and 2
    fso *grammar = compiled(c.expression);
    dtagger_result *result = tagged(c, DTAGGER_AR);
    ASSERT_EQ(extract_np_expressions(result, grammar), 2u);
    for (uint32_t i = 0; i < c.results.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(get_char_start_pos_dtagger_result(result, i), c.results[i].start);
        EXPECT_EQ(get_char_end_pos_dtagger_result(result, i), c.results[i].end);
    }
    EXPECT_EQ(get_np_start_pos_dtagger_result(result, 1), 8);
    rm_fsobject(grammar);
    free_dtagger_result(result);
}

TEST(NpExpressions, WithoutExpressionsThePhrasesAlreadyFoundStay)
{
    dtagger_result *result = tagged(kPhrases[0], DTAGGER_THAI);
    ASSERT_EQ(add_np_dtagger_result(result, "car", "car", 0, 2, 0, 0), 1);
    // Without a grammar nothing is searched, and the return value is the number of phrases already
    // in the result, here the one added by hand. A null result counts as 0.
    EXPECT_EQ(extract_np_expressions(result, nullptr), 1u);
    EXPECT_EQ(extract_np_expressions(nullptr, nullptr), 0u);
    free_dtagger_result(result);
}

TEST(NpExpressions, InconsistentResultsAndExpressionsAreReported)
{
    qv_test::ErrorRecorder errors;
    // A result sharing only its start with the token before it: no tag string can be made.
    const np_case shifted{"", "cars", {{0, 2, "N", "car"}, {0, 3, "PL", "s"}}, " N", {}};
    fso *noun = compiled(" N");
    // The second result starts at 0 like the first but ends at 3, not 2. It is neither a further
    // morpheme of that token nor a new token, so extraction stops with 0 phrases and a warning.
    dtagger_result *result = tagged(shifted, DTAGGER_FA);
    EXPECT_EQ(extract_np_expressions(result, noun), 0u);
    EXPECT_EQ(errors.last(), "mismatch start end position");
    EXPECT_EQ(errors.raised().back().code, QV_ERR_WARNING);
    free_dtagger_result(result);
    rm_fsobject(noun);

    // An expression that matches a blank alone covers no result; the other matches stay.
    fso *blank = compiled(" | N ");
    result = tagged(kPhrases[0], DTAGGER_FA);
    // The tags N V give " N V ". The match " N " yields car, while a blank matched alone lies on
    // no tag; it raises the warning and adds no phrase, so the count stays 1.
    EXPECT_EQ(extract_np_expressions(result, blank), 1u);
    EXPECT_EQ(errors.last(), "np match postion mismatch");
    EXPECT_EQ(phrases_of(result), (std::vector<phrase>{{"car", "car", 0, 2, 0, 0}}));
    free_dtagger_result(result);
    rm_fsobject(blank);
}

// ---------------------------------------------------------------- the result record

TEST(DtaggerResult, TheGrammarTaggersCutTheirTagsAtTheFirstDot)
{
    struct cut_case {
        int32_t kind;
        const char *want;
    };
    // Three kinds cut "NNG.x.y" to "NNG", and the Thai and Korean ones keep it whole.
    for (const cut_case &c : {cut_case{DTAGGER_AR, "NNG"}, cut_case{DTAGGER_FA, "NNG"}, cut_case{DTAGGER_KR, "NNG"},
                              cut_case{DTAGGER_THAI, "NNG.x.y"}, cut_case{DTAGGER_KOREAN, "NNG.x.y"}}) {
        SCOPED_TRACE(c.kind);
        dtagger_result *result = init_dtagger_result(c.kind);
        ASSERT_EQ(add_dtagger_result(result, 0, 2, "NNG.x.y", "abc", "abc"), 1);
        // Here the first dot is also the first character, so the kinds that cut are left with an
        // empty tag. The result is stored all the same and counts among the two.
        ASSERT_EQ(add_dtagger_result(result, 4, 4, ".", "d", "d"), 1);
        EXPECT_STREQ(get_tag_name_dtagger_result(result, 0), c.want);
        EXPECT_STREQ(get_tag_name_dtagger_result(result, 1), c.kind == DTAGGER_THAI || c.kind == DTAGGER_KOREAN ? "." : "");
        EXPECT_STREQ(get_root_dtagger_result(result, 0), "abc");
        EXPECT_STREQ(get_word_dtagger_result(result, 1), "d");
        EXPECT_STREQ(get_tag_name_dtagger_result(result, 2), "");   // past the end
        EXPECT_EQ(get_nb_results_dtagger_result(result), 2u);
        free_dtagger_result(result);
    }
}

TEST(DtaggerResult, ARefusedAllocationGivesNoResultAndLeaksNothing)
{
    qv_test::run_fault_loop([] { return init_dtagger_result(DTAGGER_AR); }, free_dtagger_result);
}

TEST(DtaggerResult, ClearingKeepsTheTextOnlyForTheArabicAndThaiKinds)
{
    for (int32_t kind : {DTAGGER_DEF, DTAGGER_ARABIC, DTAGGER_KOREAN, DTAGGER_THAI, DTAGGER_KR, DTAGGER_AR, DTAGGER_FA}) {
        SCOPED_TRACE(kind);
        dtagger_result *result = init_dtagger_result(kind);
        set_original_string_dtagger_result(result, "abc");
        add_dtagger_result(result, 0, 2, "N", "abc", "abc");
        add_np_dtagger_result(result, "abc", "abc", 0, 2, 0, 0);
        clear_dtagger_result(result);
        EXPECT_EQ(get_nb_results_dtagger_result(result), 0u);
        EXPECT_EQ(get_nb_np_results_dtagger_result(result), 0u);
        EXPECT_STREQ(get_np_dtagger_result(result, 0), "");
        // Of the seven kinds two keep their text. DTAGGER_AR and DTAGGER_KR lose it, so the answer
        // for one kind can't be carried over to another with a similar name.
        const bool kept = kind == DTAGGER_ARABIC || kind == DTAGGER_THAI;
        // A text that was cleared reads as an empty string, not as null.
        EXPECT_STREQ(get_original_string_dtagger_result(result)->buff, kept ? "abc" : "");
        free_dtagger_result(result);
    }
}

}   // namespace
