// Tests of the stored rule-language classifier: the layout chosen by compatibility date,
// golden bytes of one small classifier per layout, read(write(x)) extracting as x does but
// for what a layout cannot hold, the exact bytes of an empty classifier, bad streams with
// their messages, every truncation, and the writer on a failing device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/tests/li_classifier_test_support.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/case_mapping.h"
#include "zade/dt_engine.h"

namespace {

using li_test::entry;
using qv_test::le32;

// Owns a classifier for one scope, so an assertion that returns early still releases it. It may
// hold null, as after a refused read, in which case the destructor passes null on to
// rm_li_classifier. Not to be copied: two owners would release the same classifier.
struct Classifier {
    li_classifier *c;
    explicit Classifier(li_classifier *made) : c(made) {}
    ~Classifier() { rm_li_classifier(c, 0); }
};

// One entry of each kind: plain, export with a coreference export, REGEX as written and
// case-insensitive, a case-insensitive plain entry and a priority.
li_classifier *small_classifier()
{
    // The numbering the tests rely on follows the list order: NUM 0, LOWRE 1, CITY 2, PAIR 3 and
    // CI 4 as concepts. Regex and export entries are numbered apart from that, NUM 0, LOWRE 1 and
    // PAIR 2, so entry 2 is the one with the two exports.
    li_test::fill_options options;
    options.priorities["CITY"] = 4;
    return li_test::fill_li_classifier(
        {
            {.name = "NUM", .regex = "[0-9]+", .info = "n,digits"},
            {.name = "LOWRE", .regex = "usa", .info = "country", .lower = true},
            {.name = "CITY", .tokens = {"new", "york"}},
            {.name = "PAIR", .tokens = {"big", "apple"},
             .exports = {{"CITY", {{"big"}, {"apple"}}, false}, {"PAIR", {{"apple"}}, true}}},
            {.name = "CI", .tokens = {"Paris"}, .lower = true},
        },
        options);
}

// Seven tokens, 0 to 6, in which the five entries match once each: CITY at 0 to 1, NUM at 2, PAIR
// at 3 to 4, LOWRE at 5 and CI at 6. The upper case of the last two makes them reachable through
// the lower-cased matchers alone.
const char kText[] = "new york 42 big apple USA PARIS";

// A match as compared across layouts: kind, set, tokens, characters, information.
using Match = std::tuple<bool, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, std::string>;

// Collects the matches of kText in sorted order. A vector is used, so a match reported twice would
// show up. Without with_sets the set number is replaced by 0, for layout 1, which has no maps to
// give comparable numbers.
std::vector<Match> extract(const li_classifier *c, bool with_sets)
{
    li_test::token_view v(kText);
    li_classifier_results *r = init_li_classifier_results(0, 0, 0, nullptr);
    dt_engine *pool = init_dt_engine();
    EXPECT_EQ(extract_li_classifier(r, v.text.c_str(), v.lower_text.c_str(), v.token_string.c_str(),
                                    v.token_map.data(), v.char_to_token.data(), v.lower_token_string.c_str(),
                                    v.lower_token_map.data(), v.starts.data(), v.ends.data(), v.sentences.data(),
                                    static_cast<uint32_t>(v.tokens.size()), c, pool),
              1);
    std::vector<Match> out;
    uint32_t ft, lt, fc, lc, s;
    int32_t origin;
    for (uint32_t i = 0; i < get_nb_concept_matches_li_classifier_result(r); i++) {
        get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, r, i);
        out.emplace_back(false, with_sets ? get_concept_set_id_li_classifier_result(r, i) : 0, ft, lt, fc, lc,
                         get_concept_set_info_li_classifier_result(nullptr, r, i));
    }
    for (uint32_t i = 0; i < get_nb_export_matches_li_classifier_result(r); i++) {
        get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, &origin, r, i);
        // A match of origin 1 keeps its set number even without with_sets, because the filter of
        // the layout test has to tell set 1 from set 0 at layout 1 as well.
        out.emplace_back(true, with_sets || origin == 1 ? get_entry_set_id_li_classifier_result(r, i) : 0, ft, lt,
                         fc, lc, get_entry_set_info_li_classifier_result(nullptr, r, i));
    }
    rm_li_classifier_results(r);
    rm_dt_engine(pool, 0);
    std::sort(out.begin(), out.end());
    return out;
}

// Writes with the layout given, whatever the process-wide date says, and checks that the writer
// reports success.
std::string written(const li_classifier *c, int32_t layout)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_layout_li_classifier(f, c, layout), 1); });
}

// Returns null when the bytes are refused; otherwise the caller owns the classifier.
li_classifier *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_li_classifier(f); });
}

TEST(LiClassifierFile, LayoutFollowsTheCompatibilityDate)
{
    // The dates come in pairs around each change, the last day of one layout and the first day of
    // the next: 20100104 still gives 3, 20100105 gives 4. Date 0 stands for no compatibility date
    // and selects the newest layout.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0, 9},        {19990101, 1}, {20090302, 1}, {20090303, 2}, {20090514, 2}, {20090515, 3},
        {20100104, 3}, {20100105, 4}, {20100324, 4}, {20100325, 5}, {20100505, 5}, {20100506, 6},
        {20100510, 6}, {20100511, 7}, {20100615, 7}, {20100616, 8}, {20110417, 8}, {20110418, 9},
        {20120406, 9},
    };
    for (const auto &[date, layout] : cases)
        EXPECT_EQ(layout_for_date_li_classifier(date), layout) << date;
    // The writer asks the process-wide date.
    Classifier c(init_li_classifier());
    // 20100320 lies between 20100105 and 20100324, so the writer has to pick layout 4 without
    // being told.
    set_qv_write_time_stamp(20100320);
    const std::string march = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_li_classifier(f, c.c), 1); });
    set_qv_write_time_stamp(0);
    EXPECT_EQ(march, written(c.c, 4));
}

TEST(LiClassifierFile, AnEmptyClassifierIsItsAbsencesAlone)
{
    Classifier c(init_li_classifier());
    const std::string none = le32(static_cast<int32_t>(QV_NONE));
    std::string nine = le32(9283749) + le32(9);
    for (int block = 0; block < 6; block++)   // TOK SENT POS FPAT(P) FSO(A1) FSO(A2)
        nine += none;
    for (int block = 0; block < 3; block++)   // FPAT X, LP, LX
        nine += none;
    nine += none;                              // CIS
    nine += none + none;                       // MAP(P), MAP(LP)
    for (int block = 0; block < 6; block++)   // UHT PARA CASE_SEM PRIO TEMPLATES CASE_MAP
        nine += none;
    // After the two header numbers come 18 absence marks, 80 bytes in all. The maps have count 0
    // in this classifier and are written as absent at layout 9, which is why setting them to
    // QV_NONE below leaves these bytes unchanged.
    EXPECT_EQ(written(c.c, 9), nine);
    // Layout 4 has no A2 and ends with CASE_SEM; the new classifier's empty maps keep their count 0.
    std::string four = le32(9283749) + le32(4) + none + none + none + none + none + none + none + none + none +
                       le32(0) + le32(0) + none + none + none;
    EXPECT_EQ(written(c.c, 4), four);
    // A missing map is its count 100000000 at layout 4; at layouts 7 to 9 both are absent.
    c.c->plain_map_count = QV_NONE;
    c.c->lower_plain_map_count = QV_NONE;
    // The header takes 8 bytes and nine absence marks take 36, so the map counts lie at 44 to 51
    // and the rest resumes at 52.
    EXPECT_EQ(written(c.c, 4), four.substr(0, 44) + none + none + four.substr(52));   // the two map counts
    EXPECT_EQ(written(c.c, 9), nine);
}

TEST(LiClassifierFile, EachLayoutReadsBackExtractingAllItCanHold)
{
    Classifier c(small_classifier());
    const std::vector<Match> all = extract(c.c, true);
    ASSERT_EQ(all.size(), 5u);
    ASSERT_TRUE(li_test::kinds_registered);
    for (int32_t layout = 1; layout <= 9; layout++) {
        SCOPED_TRACE(layout);
        Classifier back(read_bytes(written(c.c, layout)));
        ASSERT_NE(back.c, nullptr);
        // What the layout holds: lower-cased matchers from 4, templates from 7, A2 from 9,
        // the match-id maps from 2.
        std::vector<Match> want;
        // The expectation is derived from the original's own matches by removing what the layout
        // drops. All five remain at layout 9 and four at layout 8, without USA; at layout 3 PARIS
        // goes as well, leaving three, and the match of 42 loses its info.
        for (Match m : extract(c.c, layout >= 2)) {
            // Sets 0 and 1 belong to the two regex entries. The colon in the info is asked for as
            // well, since a set number below 2 is no proof when numbers have been replaced by 0.
            const bool regex_match = std::get<0>(m) && std::get<1>(m) < 2 && std::get<6>(m).find(':') != std::string::npos;
            if (layout < 4 && std::get<2>(m) == 6 && !regex_match)
                continue;   // "PARIS": the lower-cased plain matcher
            if (layout < 9 && regex_match && std::get<1>(m) == 1)
                continue;   // "USA": the second automaton
            if (layout < 7 && regex_match)
                std::get<6>(m).clear();
            want.push_back(m);
        }
        // Emptying an info text can change the place of a match in the order, so the list is
        // sorted again before it is compared with the sorted extraction.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(extract(back.c, layout >= 2), want);
        // Concept 2 is CITY with its priority of 4. Layouts below 6 do not store priorities, and
        // the reader then leaves 10.
        EXPECT_EQ(get_concept_priority_li_classifier(back.c, 2), layout >= 6 ? 4 : 10);
        EXPECT_EQ(is_cis_concept_li_classifier(back.c, 4), layout >= 4 ? 1 : 0);
        if (layout >= 5)
            EXPECT_STREQ(get_is_coref_export_li_classifier(back.c, 2), "01");
        else
            EXPECT_EQ(get_is_coref_export_li_classifier(back.c, 2), nullptr);
        EXPECT_STREQ(get_export_string_li_classifier(back.c, 2, 1), "apple");
        EXPECT_STREQ(get_concept_name_li_classifier(back.c, 3), "PAIR");
        // The read classifier starts with no use counted, while its plain matcher is already held
        // once, by the classifier.
        EXPECT_EQ(back.c->count, 0u);
        EXPECT_EQ(back.c->plain->top.count, 1u);
        // Written again at the same layout, the read classifier gives the same bytes.
        EXPECT_EQ(written(back.c, layout), written(c.c, layout));
    }
}

// The case mapping block follows the case semantic from layout 8 on and lowers as before.
TEST(LiClassifierFile, TheCaseMappingIsKeptFromLayoutEight)
{
    Classifier c(init_li_classifier());
    c.c->case_mapping = init_case_mapping();
    ASSERT_NE(c.c->case_mapping, nullptr);
    // The tables are indexed by code point, not by UTF-8 byte: 0xC9 is the letter whose bytes in
    // the strings below are C3 89, and 0xE9 is C3 A9.
    set_at_dl_tab(c.c->case_mapping->lower, 0xC9, 0xE9);   // "É" lowers to "é"
    set_at_dl_tab(c.c->case_mapping->upper, 0xE9, 0xC9);
    d_string *out = init_d_string(16);
    for (int32_t layout : {7, 8, 9}) {
        SCOPED_TRACE(layout);
        Classifier back(read_bytes(written(c.c, layout)));
        ASSERT_NE(back.c, nullptr);
        ASSERT_EQ(back.c->case_mapping != nullptr, layout >= 8);
        // The literal is split because a hex escape takes all hex digits that follow, and the C of
        // COLE would be read as one of them.
        EXPECT_EQ(tolower_match_string_li_classifier(out, "\xC3\x89" "COLE", back.c), 1);
        // With the mapping, characters missing from its table stay as they are, so COLE keeps its
        // capitals. Without it, at layout 7, the ASCII letters are lowered and the two-byte letter
        // is left alone.
        EXPECT_STREQ(get_buff_d_string(out), layout >= 8 ? "\xC3\xA9" "COLE" : "\xC3\x89" "cole");
        EXPECT_EQ(is_first_char_upper_li_classifier("\xC3\x89" "cole", back.c), layout >= 8 ? 1 : 0);
        if (layout >= 8) {
            EXPECT_EQ(back.c->case_mapping->count, 1);
        }
    }
    free_d_string(out);
}

// Each golden is the block written under a compatibility date that selects its layout, so
// its sub-objects are in the formats of that date too.
TEST(LiClassifierFile, GoldenBytesOfEachLayoutStillRead)
{
    Classifier c(small_classifier());
    const bool regenerate = getenv("QV_WRITE_GOLDENS") != nullptr;
    // Indexed by layout, so element 0 is unused. The others are the last date of their layout, for
    // example 20100104 for layout 3, and 0 selects layout 9.
    const uint32_t dates[] = {0, 20090302, 20090514, 20100104, 20100324, 20100505, 20100510, 20100615, 20110417, 0};
    // Sets the date for a single write and puts it back to 0 at once, so the reads in this test
    // run without a compatibility date.
    auto written_on = [](const li_classifier *x, uint32_t date) {
        set_qv_write_time_stamp(static_cast<int32_t>(date));
        const std::string bytes =
            qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_li_classifier(f, x), 1); });
        set_qv_write_time_stamp(0);
        return bytes;
    };
    for (int32_t layout = 1; layout <= 9; layout++) {
        SCOPED_TRACE(layout);
        const std::string path =
            qv_test::source_path("qvlib/qvkowa/tests/data/li_classifier_layout_" + std::to_string(layout) + ".bin");
        const std::string bytes = written_on(c.c, dates[layout]);
        ASSERT_GE(bytes.size(), 8u);
        // Checks that the date selected the intended layout before the bytes are stored or
        // compared; the layout number follows the 4-byte type number.
        EXPECT_EQ(bytes.substr(4, 4), le32(layout));
        if (regenerate) {
            FILE *f = fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
            // A regenerating run is made to fail, so it cannot be mistaken for a passing one. The
            // new bytes are compared in the next run with the variable unset; any value, even an
            // empty one, turns regeneration on.
            ADD_FAILURE() << "golden written: " << path;
            continue;
        }
        const std::string golden = qv_test::bytes_of_file(path);
        ASSERT_FALSE(golden.empty()) << path;
        EXPECT_EQ(bytes, golden);
        Classifier back(read_bytes(golden));
        ASSERT_NE(back.c, nullptr);
        // The second write uses the same date as the golden, since under another date the
        // sub-objects could take other formats.
        EXPECT_EQ(written_on(back.c, dates[layout]), golden);
    }
}

TEST(LiClassifierFile, BadStreamsAreRefusedWithTheirMessage)
{
    Classifier c(small_classifier());
    const std::string good = written(c.c, 9);
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Layouts 0 and 10 lie just outside the known range of 1 to 9. The marker 543 stands where the
    // tokenizer block begins, the first one after the header.
    const Case cases[] = {
        {"type", le32(9283748) + le32(9), "Incorrect file type"},
        {"layout 0", le32(9283749) + le32(0), "Unknown version"},
        {"layout 10", le32(9283749) + le32(10), "Unknown version"},
        {"a marker of another block", le32(9283749) + le32(9) + le32(543), "Incorrect marker 543 for the tokenizer block"},
        {"empty", "", "Truncated"},
        {"cut inside a block", good.substr(0, good.size() - 3), "Truncated"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(k.bytes), nullptr);
        EXPECT_GE(errors.count(), 1u);
        EXPECT_TRUE(errors.any_contains(k.message)) << errors.last();
        // Converted to std::string because comparing two char pointers would compare addresses,
        // not text.
        if (std::string(k.message) == "Incorrect file type") {
            EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_classifier.li_classifier")) << errors.last();
        }
    }
}

// Stored sizes that callers iterate are weighed against what they count: a set's size
// against its row, an entry's export count against the records.
TEST(LiClassifierFile, SizesBeyondWhatTheyCountAreRefused)
{
    struct Case {
        const char *name;
        void (*damage)(li_classifier *);
        const char *message;
    };
    // The damages cover a size larger than its row, a negative size, a count so large that adding
    // any start above 0 overflows 32 bits, and a start of 1048576 that lies past the records.
    // Index 2 is the entry of PAIR, which has exports.
    const Case cases[] = {
        {"concept set", [](li_classifier *c) { c->concept_set_sizes[0] = 1000; }, "concept set size"},
        {"entry set", [](li_classifier *c) { c->entry_set_sizes[2] = -1; }, "entry set size"},
        {"export count", [](li_classifier *c) { c->entry_export_counts[2] = 0x7fffffff; }, "export count"},
        {"export start", [](li_classifier *c) { c->entry_export_starts[2] = 1 << 20; }, "export count"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Made anew for each case, since the damage is done in place and must not carry over. The
        // writer stores the damaged numbers as they are; refusing them is the reader's part.
        Classifier c(small_classifier());
        k.damage(c.c);
        for (int32_t layout : {1, 9}) {
            qv_test::ErrorRecorder errors;
            EXPECT_EQ(read_bytes(written(c.c, layout)), nullptr) << layout;
            EXPECT_TRUE(errors.any_contains(std::string("Corrupt rule-language classifier: ") + k.message))
                << errors.last();
        }
    }
}

TEST(LiClassifierFile, EveryTruncationFailsCleanly)
{
    Classifier c(small_classifier());
    for (int32_t layout : {3, 6, 9}) {
        SCOPED_TRACE(layout);
        const std::string good = written(c.c, layout);
        qv_test::ErrorRecorder errors;
        // Byte by byte through the first 64, then in steps of 7. As 7 shares no factor with 4, the
        // cuts go on to fall at all four positions within a 4-byte number: 64, 71, 78 and 85 leave
        // remainders 0, 3, 2 and 1.
        for (size_t cut = 0; cut < good.size(); cut += (cut < 64 ? 1 : 7)) {
            li_classifier *back = read_bytes(good.substr(0, cut));
            EXPECT_EQ(back, nullptr) << cut;
            // Normally a release of null; it matters when a cut is accepted against the
            // expectation, so that the classifier is not left behind.
            rm_li_classifier(back, 0);
        }
        // Through a pipe, where the stream cannot tell what is left.
        FILE *pipe = qv_test::pipe_of(good.substr(0, good.size() / 2));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_li_classifier(pipe), nullptr);
        fclose(pipe);
    }
}

TEST(LiClassifierFile, ARefusedAllocationFailsTheReadWithoutLeaks)
{
    Classifier c(small_classifier());
    const std::string bytes = written(c.c, 9);
    // The bytes are produced before the loop, so the refused allocations hit the reading. The
    // second function releases the result of a read.
    qv_test::run_sampled_fault_loop([&] { return read_bytes(bytes); },
                                    [](li_classifier *back) { rm_li_classifier(back, 0); });
}

TEST(LiClassifierFile, TheWriterReportsAFailingDevice)
{
    Classifier c(small_classifier());
    // The callback tells the loop whether the write succeeded, so a writer that returned 1 on a
    // failing stream would be noticed. The bytes handed back must equal an undisturbed write.
    const std::string bytes = qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_layout_li_classifier(f, c.c, 9) == 1; }, 256);
    EXPECT_EQ(bytes, written(c.c, 9));
}

TEST(LiClassifierFile, TheTokenizerBlockCarriesTheRuleTokenizer)
{
    qv_test::ScratchDir dir;
    tokenizer_o *tk = li_test::rule_language_tokenizer(dir);
    ASSERT_NE(tk, nullptr);
    using T = std::tuple<std::string, int32_t, int32_t>;
    // Text with first and last character, both inclusive. The closing brace is read by what
    // follows it: "}_F" at 6 to 8 and "}>" at 10 to 11 are single tokens, and the lone "}" at 15
    // stays by itself. In the same way "_c" is a token with or without a brace.
    const std::vector<T> want = {T{"_c{", 0, 2}, T{"ORG", 3, 5}, T{"}_F", 6, 8}, T{"}>", 10, 11}, T{"x", 13, 13},
                                 T{"}", 15, 15}, T{"_c", 17, 18}};
    // Checked before anything is stored, so that a difference after reading back points to the
    // file and not to the rules.
    EXPECT_EQ(li_test::rule_tokens(tk, "_c{ORG}_F }> x } _c"), want);
    Classifier c(init_li_classifier());
    // From here the classifier holds the tokenizer, and the test does not release it separately.
    c.c->tokenizer = tk;
    for (int32_t layout : {1, 9}) {
        Classifier back(read_bytes(written(c.c, layout)));
        ASSERT_NE(back.c, nullptr);
        ASSERT_NE(get_tokenizer_li_classifier(back.c), nullptr);
        EXPECT_EQ(li_test::rule_tokens(get_tokenizer_li_classifier(back.c), "_c{ORG}_F }> x } _c"), want);
    }
}

}  // namespace
