// Tests of the weighted category matcher: the weights-file cases, scores, spans and the
// build's refusals.
#include "qvtcat/wcat/wcat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvltk/fpat.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/wcat_test_support.h"
#include "qvtcat/wcat/wcat_build.h"
#include "qvuni/case_mapping.h"

namespace {

using wcat_test::BuildFiles;
using wcat_test::DiagRecorder;
using wcat_test::reported;
using wcat_test::Reported;
using wcat_test::wcat_guard;

// One weights file, one text and what matching must report. Each expected entry holds the category
// number, its score and its count of matches, and the entries stand in the order of the report.
struct WeightsCase {
    const char *name;
    const char *weights;
    const char *text;
    std::vector<Reported> expected;
};

// "goal" alone gives 1 and stays below 2.5, while "goal" with "match point" gives 1 + 2 = 3 and
// crosses it.
const char kSports[] = "__threshold,sports:2.5\ngoal,sports:1\nmatch point,sports:2\n";

// Categories are numbered from 0 in the order of their __threshold lines, and reaching the
// threshold exactly is enough. A score goes on growing after that: "run run run" passes 2 at the
// second match and is still reported with 3.0 and three matches. The report follows the order of
// crossing: in "x y x" category 1 gets there at the second word and category 0 at the third, so 1
// comes first.
const WeightsCase kCases[] = {
    {"one term below the threshold", kSports, "one goal here", {}},
    {"two terms cross it", kSports, "a goal and later a match point", {{0, 3.0f, 2}}},
    {"reported once, every match counted", "__threshold,a:2\nrun,a:1\n", "run run run", {{0, 3.0f, 3}}},
    {"case-sensitive term in its case", "__threshold,space:1\nNASA_C,space:1\n", "the NASA probe", {{0, 1.0f, 1}}},
    {"case-sensitive term in another case", "__threshold,space:1\nNASA_C,space:1\n", "the nasa probe", {}},
    {"plain term in upper case", "__threshold,space:1\nNASA,space:1\n", "the NASA probe", {{0, 1.0f, 1}}},
    {"plain term in lower case", "__threshold,space:1\nNASA,space:1\n", "the nasa probe", {{0, 1.0f, 1}}},
    {"equal keys: the later weight replaces", "__threshold,a:1\nnew york,a:0.5\nNew  York,a:2\n", "in New York",
     {{0, 2.0f, 1}}},
    {"threshold 0 never reported", "__threshold,z:0\nx,z:1\n__threshold,b:1\nx,b:1\n", "x", {{1, 1.0f, 1}}},
    {"weights 0 and below add nothing", "__threshold,a:0.5\nbad,a:0\nworse,a:-1\n", "bad worse bad", {}},
    {"a weight below 0 beside a good one", "__threshold,a:0.5\nworse,a:-1\ngood,a:1\n", "worse good worse",
     {{0, 1.0f, 1}}},
    {"categories in the order reached", "__threshold,a:2\nx,a:1\n__threshold,b:1\ny,b:1\n", "x y x",
     {{1, 1.0f, 1}, {0, 2.0f, 2}}},
    {"one term in two categories", "__threshold,a:1\nx,a:1\n__threshold,b:1\nx,b:2\n", "x",
     {{0, 1.0f, 1}, {1, 2.0f, 1}}},
    {"line ends and empty lines", "__threshold,a:1\r\n\r\n\ngoal,a:1\r\n", "goal", {{0, 1.0f, 1}}},
    {"upper-case threshold keyword", "__THRESHOLD,a:1\ngoal,a:1\n", "GOAL", {{0, 1.0f, 1}}},
    {"no match at all", kSports, "nothing here", {}},
};

TEST(Wcat, WeightsFileCases)
{
    BuildFiles files;
    for (const WeightsCase &c : kCases) {
        SCOPED_TRACE(c.name);
        wcat_guard g{files.build(c.weights)};
        ASSERT_NE(g.w, nullptr);
        EXPECT_EQ(reported(g.w, c.text), c.expected);
    }
}

// One engine over every case in turn: each record is built, matched and freed, and the next
// may take its place in memory, so the engine's category index must follow the record.
TEST(Wcat, OneEngineOverManyRecordsReportsAsFreshEngines)
{
    BuildFiles files;
    wcat_engine *engine = init_wcat_engine();
    ASSERT_NE(engine, nullptr);
    // In the second pass the first case meets an engine that has already served the whole table,
    // so state left by any record can show.
    for (int pass = 0; pass < 2; pass++) {
        for (const WeightsCase &c : kCases) {
            SCOPED_TRACE(c.name);
            wcat_guard g{files.build(c.weights)};
            ASSERT_NE(g.w, nullptr);
            EXPECT_EQ(reported(g.w, c.text, engine), c.expected);
            // The same match again, with no other record between: scores and counts must start
            // from zero, or the sums would double.
            EXPECT_EQ(reported(g.w, c.text, engine), c.expected);
        }
    }
    // Two live records met alternately.
    wcat_guard a{files.build("__threshold,a:1\nx,a:1\n__threshold,b:1\ny,b:1\n")};
    // Both records call their first category 0, but with different terms and thresholds. For "x y
    // x" record b gives c the 2 of y, and d only 1 + 1 = 2 against a threshold of 3, so just c is
    // reported. An index kept from record a would give other scores.
    wcat_guard b{files.build("__threshold,c:1\ny,c:2\n__threshold,d:3\nx,d:1\n")};
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(reported(a.w, "x y", engine), (std::vector<Reported>{{0, 1.0f, 1}, {1, 1.0f, 1}}));
        EXPECT_EQ(reported(b.w, "x y x", engine), (std::vector<Reported>{{0, 2.0f, 1}}));
    }
    rm_wcat_engine(engine, 0);
}

TEST(Wcat, EqualKeysShareOneTermId)
{
    BuildFiles files;
    // The two plain spellings lower to one key despite the double space, while the _C term keeps
    // its capitals and so gets a key of its own.
    wcat_guard g{files.build("__threshold,a:1\nnew york,a:0.5\nNew  York,a:2\nNEW YORK_C,a:3\nboston,a:1\n")};
    ASSERT_NE(g.w, nullptr);
    EXPECT_EQ(g.w->nb_terms, 3);   // /new/york/, /NEW/YORK/, /boston/
    EXPECT_EQ(g.w->nb_categories, 1);
    EXPECT_NE(g.w->case_matcher, nullptr);
    EXPECT_EQ(g.w->tokenizer, nullptr);
    EXPECT_NE(get_tkzo_fpat(g.w->matcher), nullptr);   // attached at build, not at a match
}

TEST(Wcat, SpansScoresAndWeightTable)
{
    BuildFiles files;
    wcat_guard g{files.build(kSports)};
    ASSERT_NE(g.w, nullptr);
    mcat_result *result = init_mcat_result();
    wcat_engine *engine = init_wcat_engine();
    result->nb_rules = 1;   // an entry made before: the matcher appends after it
    // A span takes two numbers, so the one counted here fills positions 0 and 1, and the new spans
    // start at index 2.
    result->nb_positions = 1;
    std::vector<float> weights;
    // Maps byte i of the text to i + 100. Its 40 entries cover the 24 bytes of the text.
    std::vector<int32_t> shifted(40);
    for (int32_t i = 0; i < 40; i++)
        shifted[static_cast<size_t>(i)] = i + 100;
    wcat_match_tables tables{&weights, shifted.data(), 40};
    const char text[] = "a goal and a match point";
    ASSERT_EQ(match_wcat(result, text, 1, nullptr, g.w, engine, &tables), 1);
    EXPECT_EQ(result->nb_rules, 2);
    EXPECT_EQ(result->rule_ids[1], 0);
    EXPECT_FLOAT_EQ(result->rule_weights[1], 3.0f);
    EXPECT_EQ(result->nb_positions, 3);
    // Spans name their first and last byte, both included. "goal" is at 2 to 5 and "match point"
    // at 13 to 23, and the mapping adds 100 to each end.
    EXPECT_EQ(std::vector<int32_t>(result->positions.begin() + 2, result->positions.begin() + 6),
              (std::vector<int32_t>{102, 105, 113, 123}));
    // Words count from 0 and are not shifted by the mapping: "goal" is word 1, and "match point"
    // runs from word 4 to 5.
    EXPECT_EQ(std::vector<int32_t>(result->word_positions.begin() + 2, result->word_positions.begin() + 6),
              (std::vector<int32_t>{1, 1, 4, 5}));
    // The same spans are also kept per entry, where they start at index 0 because the earlier span
    // belongs to another entry.
    EXPECT_EQ(std::vector<int32_t>(result->rule_positions[1].begin(), result->rule_positions[1].begin() + 4),
              (std::vector<int32_t>{102, 105, 113, 123}));
    EXPECT_EQ(std::vector<int32_t>(result->rule_word_positions[1].begin(),
                                   result->rule_word_positions[1].begin() + 4),
              (std::vector<int32_t>{1, 1, 4, 5}));
    ASSERT_GE(weights.size(), 3u);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(weights[1], 3.0f);
    EXPECT_EQ(weights[2], 0.0f);

    // Without mapping the spans are the text's own, and the engine is reused cleanly.
    clear_mcat_result(result);
    // After the clear the new entry is number 0 and its spans start at index 0. The third argument
    // is now 0, so the offset table is not applied although it is still passed.
    ASSERT_EQ(match_wcat(result, text, 0, nullptr, g.w, engine, &tables), 1);
    EXPECT_EQ(std::vector<int32_t>(result->positions.begin(), result->positions.begin() + 4),
              (std::vector<int32_t>{2, 5, 13, 23}));
    EXPECT_EQ(result->rule_nb_matches[0], 2);
    rm_wcat_engine(engine, 0);
    rm_mcat_result(result, 0);
}

TEST(Wcat, IdMapCoversOnlyItsLength)
{
    BuildFiles files;
    wcat_guard g{files.build("__threshold,a:1\na,a:1\n__threshold,b:1\nb,b:1\n__threshold,c:1\n"
                             "c,c:1\n__threshold,d:1\nd,d:1\n")};
    ASSERT_NE(g.w, nullptr);
    // Two ids for four categories: b is category 1 and is reported as 41, while d is category 3,
    // past the map, and is reported as 3.
    g.w->id_map = new int32_t[2]{40, 41};
    g.w->id_map_length = 2;
    EXPECT_EQ(reported(g.w, "b d"), (std::vector<Reported>{{41, 1.0f, 1}, {3, 1.0f, 1}}));
}

TEST(Wcat, RefusedBuilds)
{
    BuildFiles files;
    const std::string weights = files.dir.write("w.txt", kSports);
    const std::string other = files.dir.write("other.bin", std::string("\1\0\0\0\7\0\0\0", 8));
    struct Refusal {
        const char *name;
        const char *weights;
        const char *tokenizer;
        const char *semantic;
        std::string message;
    };
    const std::string missing = files.dir.at("none.txt");
    // Each row spoils one argument and leaves the other two usable, so the message can come only
    // from that argument.
    const Refusal refusals[] = {
        {"no weights", nullptr, files.tokenizer.c_str(), files.semantic.c_str(), "No weight file specified.\n"},
        {"no tokenizer", weights.c_str(), nullptr, files.semantic.c_str(), "No tokenizer file specified.\n"},
        {"no case semantics", weights.c_str(), files.tokenizer.c_str(), nullptr,
         "No case semantic file specified.\n"},
        {"tokenizer missing", weights.c_str(), missing.c_str(), files.semantic.c_str(),
         "Unable to open " + missing + ".\n"},
        {"tokenizer of another type", weights.c_str(), other.c_str(), files.semantic.c_str(),
         "Unknown file type in " + other + ".\n"},
        {"weights missing", missing.c_str(), files.tokenizer.c_str(), files.semantic.c_str(),
         "Could not open file " + missing + "\n"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        // A new recorder for each row, so that texts() holds the messages of this build alone.
        // Comparing the whole text also rules out a second message.
        DiagRecorder diag;
        EXPECT_EQ(build_from_file_wcat(r.weights, r.tokenizer, r.semantic, nullptr), nullptr);
        EXPECT_EQ(diag.texts(), r.message);
    }
}

TEST(Wcat, TermBeforeTheFirstThresholdIsRefusedWithItsLine)
{
    BuildFiles files;
    DiagRecorder diag;
    const std::string path = files.dir.write("early.txt", "\n__THRESHOLD_NOT,a:1\n");
    EXPECT_EQ(build_from_file_wcat(path.c_str(), files.tokenizer.c_str(), files.semantic.c_str(), nullptr),
              nullptr);
    EXPECT_EQ(diag.texts(), "Term line 2 of " + path + " comes before the first __threshold line.\n");
}

TEST(Wcat, EmptyWeightsFileGivesNothingSilently)
{
    BuildFiles files;
    DiagRecorder diag;
    // An empty file gives null as the refusals do, but without a message, so a caller cannot count
    // on finding one.
    EXPECT_EQ(files.build(""), nullptr);
    EXPECT_EQ(diag.texts(), "");
}

TEST(Wcat, BuildLeavesNoFileBesideItsInput)
{
    BuildFiles files;
    wcat_guard g{files.build(kSports, "w.txt")};
    ASSERT_NE(g.w, nullptr);
    // Looks for the names a build could leave next to w.txt. access gives 0 for a file that
    // exists, so any other value means that the name is absent.
    for (const char *suffix : {".fpat", ".fpat.cs", ".fpat.m1.tmp", ".fpat.m2.tmp", ".fpat.m3.tmp"})
        EXPECT_NE(access(files.dir.at(std::string("w.txt") + suffix).c_str(), F_OK), 0) << suffix;
}

TEST(Wcat, TermKeysAndLowering)
{
    BuildFiles files;
    tokenizer_o *tk = fpat_tokenised_test::punctuation_tokenizer();
    ASSERT_NE(tk, nullptr);
    d_string *out = init_d_string(10);
    // A key has a slash before its first token and one after each token, so the number of spaces
    // between words does not matter. Text without tokens gives the single slash, and a comma is a
    // token of its own here.
    EXPECT_STREQ(tokenize_wcat_term("new  york", tk, out), "/new/york/");
    clear_d_string(out);
    EXPECT_STREQ(tokenize_wcat_term("  ", tk, out), "/");
    clear_d_string(out);
    EXPECT_STREQ(tokenize_wcat_term("a,b", tk, out), "/a/,/b/");
    EXPECT_EQ(tokenize_wcat_term(nullptr, tk, out), nullptr);
    EXPECT_EQ(tokenize_wcat_term("x", nullptr, out), nullptr);
    clear_d_string(out);
    // The byte table moves A-Z and 0xC0-0xDF up by 32.
    EXPECT_STREQ(normalize_text_for_wcat("AbZ\xC9", nullptr, out), "abz\xE9");
    EXPECT_EQ(normalize_text_for_wcat(nullptr, nullptr, out), nullptr);

    // With a mapping, whole UTF-8 characters are replaced; a stray byte stays as it is.
    case_mapping *cm = init_case_mapping();
    ASSERT_NE(cm, nullptr);
    set_at_dl_tab(cm->lower, 0xC9, 0xE9);    // É
    set_at_dl_tab(cm->lower, 0x41F, 0x43F);  // П
    set_at_dl_tab(cm->lower, 0x41, 0x61);
    clear_d_string(out);
    // T has no entry in the table and stays as it is, unlike with the byte table above. The lone
    // \xC3 is followed by a space, which cannot continue a UTF-8 character, so it is copied alone
    // and the A after it is still lowered.
    EXPECT_STREQ(normalize_text_for_wcat("\xC3\x89T\xC3\x89 \xD0\x9F\xC3 A", cm, out),
                 "\xC3\xA9T\xC3\xA9 \xD0\xBF\xC3 a");
    rm_case_mapping(cm, 0);
    free_d_string(out);
    rm_tokenizer_o(tk, 0);
}

TEST(Wcat, ReleaseFollowsOwnerAndUseCount)
{
    BuildFiles files;
    wcat *w = files.build(kSports);
    ASSERT_NE(w, nullptr);
    // Stands for two holders: the first release with the right owner only lowers the count, and
    // the second frees the record. The count may be read after the first but not after the second.
    w->use_count = 2;
    rm_wcat(w, 7);   // another owner: nothing
    EXPECT_EQ(w->use_count, 2);
    rm_wcat(w, 0);
    EXPECT_EQ(w->use_count, 1);
    rm_wcat(w, 0);   // freed; ASan reports a leak otherwise
    rm_wcat(nullptr, 0);
    EXPECT_EQ(match_wcat(nullptr, "x", 0, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace

namespace {

// A mapping of A-Z, É and П to their lower case, and of Q to a two-byte character, which
// makes the lowered text longer than the text.
case_mapping *test_mapping()
{
    case_mapping *cm = init_case_mapping();
    for (uint32_t c = 'A'; c <= 'Z'; c++)
        set_at_dl_tab(cm->lower, c, static_cast<int32_t>(c + 32));
    set_at_dl_tab(cm->lower, 0xC9, 0xE9);
    set_at_dl_tab(cm->lower, 0x41F, 0x43F);
    // Has to come after the loop, which has already mapped Q to q. The tables hold code points and
    // not bytes, and 0xE0 takes two bytes in UTF-8 where Q takes one.
    set_at_dl_tab(cm->lower, 'Q', 0xE0);
    return cm;
}

TEST(Wcat, CaseMappingAtBuildAndMatch)
{
    BuildFiles files;
    case_mapping *cm = test_mapping();
    const std::string mapping = files.dir.at("case.map");
    // The build takes the mapping as a file and the match takes it as an object. Both must be the
    // same mapping, or the lowered terms and the lowered text would not meet.
    ASSERT_EQ(save_case_mapping(mapping.c_str(), cm), 1);
    const std::string weights = files.dir.write("w.txt", "__threshold,a:1\n\xC3\x89T\xC3\x89,a:1\nx,a:1\n");
    wcat_guard g{build_from_file_wcat(weights.c_str(), files.tokenizer.c_str(), files.semantic.c_str(),
                                      mapping.c_str())};
    ASSERT_NE(g.w, nullptr);
    struct MatchCase {
        const char *text;
        // One number serves for both because each text holds a single term once, and either term
        // alone reaches the threshold of 1.
        int32_t expected;   // categories, and matches
    };
    // In "QQQQ QQQQ x" the x is byte 10 of 11, but byte 18 of the lowered text, since eight Q take
    // sixteen bytes there. A span left in lowered offsets would end past the text and fail the
    // range check below.
    const MatchCase cases[] = {
        {"un \xC3\x89T\xC3\x89 chaud", 1},   // ÉTÉ lowered character by character
        {"un \xC3\xA9t\xC3\xA9 chaud", 1},
        // Lowered longer than the text: the match is cut from the text where it stands.
        {"QQQQ QQQQ x", 1},
        {"QQ \xC3\x89T\xC3\x89", 1},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.text);
        mcat_result *result = init_mcat_result();
        wcat_engine *engine = init_wcat_engine();
        const int32_t n = match_wcat(result, c.text, 0, cm, g.w, engine, nullptr);
        EXPECT_EQ(n, c.expected);
        // Every span cut from the text is a term as written there.
        ASSERT_EQ(result->nb_positions, c.expected);
        for (int32_t p = 0; p < result->nb_positions; p++) {
            const int32_t start = result->positions[2 * static_cast<size_t>(p)];
            const int32_t end = result->positions[2 * static_cast<size_t>(p) + 1];
            // Checked before the cut, because a negative start or a reversed span would make the
            // pointer or the cast length meaningless. The end is inclusive, hence the + 1 in the
            // length.
            ASSERT_TRUE(start >= 0 && start <= end && end < static_cast<int32_t>(strlen(c.text)));
            const std::string cut(c.text + start, static_cast<size_t>(end - start + 1));
            EXPECT_TRUE(cut == "x" || cut == "\xC3\x89T\xC3\x89" || cut == "\xC3\xA9t\xC3\xA9") << cut;
        }
        rm_wcat_engine(engine, 0);
        rm_mcat_result(result, 0);
    }
    rm_case_mapping(cm, 0);
}

}  // namespace

namespace {

TEST(Wcat, OnlyCaseSensitiveOrNoTerms)
{
    BuildFiles files;
    DiagRecorder diag;
    wcat_guard cs{files.build("__threshold,space:1\nNASA_C,space:1\n")};
    // A threshold line without terms still gives a record, unlike an empty file, and matching it
    // reports nothing.
    wcat_guard none{files.build("__threshold,space:1\n", "none.txt")};
    EXPECT_EQ(diag.texts(), "");
    ASSERT_NE(cs.w, nullptr);
    // The score of 1.0 with one match shows that the lower-case "nasa" was not counted, though the
    // record has no plain term at all.
    EXPECT_EQ(reported(cs.w, "NASA nasa"), (std::vector<Reported>{{0, 1.0f, 1}}));
    ASSERT_NE(none.w, nullptr);
    EXPECT_TRUE(reported(none.w, "anything").empty());
}

}  // namespace
