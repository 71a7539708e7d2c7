// Tests of the categoriser's thesaurus: the build from a text file (phrases cut and
// trimmed, category sets shared), its record and file, and the custom expansions.
#include "qvtcat/mcatobj/mcat_thesaurus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvstd/d_string.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// Makes the tokenizer and the table of category names that each build borrows. Both belong to the
// fixture and are freed in TearDown, whereas every thesaurus that a test builds must be freed by
// that test.
struct Thesaurus : ::testing::Test {
    const qv_test::QuietProgress quiet;
    qv_test::ScratchDir dir;
    tokenizer_o *tokenizer = nullptr;
    static_hash_string *names = nullptr;

    void SetUp() override
    {
        register_qvltk_kinds();
        tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        ASSERT_NE(tokenizer, nullptr);
        // Takes a count for the fixture itself, which TearDown gives back with rm_tokenizer_o.
        add_count_tokenizer_o(tokenizer);
        hash_string *h = init_hash_string(16, 0);
        // The place in this list is the category number: sport 0, vehicle 1, a:b 2, spare 3. The
        // rows and flags expected below rest on this order.
        const char *categories[] = {"sport", "vehicle", "a:b", "spare"};
        for (uint32_t i = 0; i < 4; i++)
            add_elt_hash_string(h, categories[i], i);
        names = hash_string_to_static_hash_string(h);
        rm_hash_string(h, 0);
        ASSERT_NE(names, nullptr);
    }
    void TearDown() override
    {
        rm_static_hash_string(names, 0);
        rm_tokenizer_o(tokenizer, 0);
    }
    // Each call overwrites the same input file in the scratch directory. The build leaves its
    // numbered phrases in a second file next to it, so numbered() shows the latest build.
    mcatobj_thsrs *build(const std::string &text)
    {
        return build_thesaurus_mcatobj(dir.write("thesaurus.txt", text).c_str(), names, tokenizer, nullptr);
    }
    std::string numbered() const { return qv_test::bytes_of_file(dir.at("thesaurus.txt.th4")); }
};

// Copies the category sets out row by row, so two thesauruses can be compared by value. The place
// of a row is the set number that phrases refer to.
std::vector<std::vector<int32_t>> rows_of(const mcatobj_thsrs *t)
{
    std::vector<std::vector<int32_t>> rows;
    for (uint32_t r = 0; r < t->category_sets->nb_rows; r++) {
        const int32_t *line = get_line_static_dl2_tab(t->category_sets, r);
        rows.emplace_back(line, line + get_row_size_static_dl2_tab(t->category_sets, r));
    }
    return rows;
}

TEST_F(Thesaurus, PhrasesAreTrimmedInFrontAndSetsShared)
{
    // "ball" is under two categories; "football" and "soccer " share sport alone.
    mcatobj_thsrs *t = build("sport:  football, soccer ,ball\nvehicle:ball,car\nunknown:x\nno colon line\n"
                             "a__QV_COLON__b:colon\nspare:\n");
    ASSERT_NE(t, nullptr);
    // Phrases come out sorted, and sets are numbered as they first appear: ball {0, 1} gets 0, car
    // {1} gets 1, colon {2} gets 2, football {0} gets 3. "soccer " loses its leading blank but
    // keeps the trailing one, and shares set 3. The unknown category, the line without a colon and
    // the empty list add nothing.
    EXPECT_EQ(numbered(), "ball,0\ncar,1\ncolon,2\nfootball,3\nsoccer ,3\n");
    EXPECT_EQ(rows_of(t), (std::vector<std::vector<int32_t>>{{0, 1}, {1}, {2}, {0}}));
    EXPECT_NE(t->phrase_matcher, nullptr);
    // The thesaurus holds the only count on its matcher and its sets, so removing it releases
    // both.
    EXPECT_EQ(t->phrase_matcher->top.count, 1u);
    EXPECT_EQ(t->category_sets->count, 1u);
    rm_mcatobj_thsrs(t, 0);
}

// The categories a whole text stands for, as the categoriser reads the matcher's info.
// The lookup takes the words' normal form, "/w1/w2/".
std::vector<int32_t> categories_of(const mcatobj_thsrs *t, const char *text, tokenizer_o *tokenizer)
{
    d_string *scratch = init_d_string(64);
    int32_t info = 0;
    int found = normalize_cl_line_fpat(scratch, text, tokenizer);
    // A copy is needed because the lookup below is handed scratch as well as the text to look up.
    std::string normal(get_buff_d_string(scratch), static_cast<size_t>(last_c_d_string(scratch)));
    // The test for empty keeps size() - 1 from wrapping round to a huge length.
    normal.resize(normal.empty() ? 0 : normal.size() - 1);   // the "," before the empty info
    found = found == 1 ? lookup_string_fpat(&info, scratch, normal.c_str(), t->phrase_matcher) : 0;
    free_d_string(scratch);
    if (found != 1)
        return {};
    // With a table of numeric infos, the info found is a key into that table. Without one it is
    // the row plus one, so info 1 stands for row 0.
    const int32_t row = has_num_info_fpat(t->phrase_matcher) != 0
                            ? get_num_info_fpat(static_cast<uint32_t>(info), t->phrase_matcher)
                            : info - 1;
    // A row out of range gives {-1}, which no real set holds, so a bad number can be told from a
    // phrase not found, which gives an empty list.
    if (row < 0 || static_cast<uint32_t>(row) >= t->category_sets->nb_rows)
        return {{-1}};
    const int32_t *line = get_line_static_dl2_tab(t->category_sets, static_cast<uint32_t>(row));
    // Pointers do not convert to int32_t, so these braces copy the range between them instead of
    // listing two elements.
    return {line, line + get_row_size_static_dl2_tab(t->category_sets, static_cast<uint32_t>(row))};
}

// A word tokenizer gives no "," word, yet every phrase must still find its own set.
TEST_F(Thesaurus, PhrasesFindTheirCategoriesWithAWordTokenizer)
{
    mcatobj_thsrs *t = build("sport:football,ball game\nvehicle:car,football\n");
    ASSERT_NE(t, nullptr);
    // The whole text has to be a phrase: "ball" only begins "ball game", and "football 2" has a
    // word too many, so both find nothing. "football" is listed on both lines and gets both
    // categories.
    const struct {
        const char *text;
        std::vector<int32_t> categories;
    } cases[] = {{"football", {0, 1}}, {"car", {1}}, {"ball game", {0}}, {"ball", {}}, {"football 2", {}}};
    for (const auto &c : cases)
        EXPECT_EQ(categories_of(t, c.text, tokenizer), c.categories) << c.text;
    rm_mcatobj_thsrs(t, 0);
}

// An unknown category, a known one without phrases and a line without a colon leave nothing to
// build, which gives null just as a file that cannot be opened does.
TEST_F(Thesaurus, NothingKnownGivesNoThesaurus)
{
    EXPECT_EQ(build("unknown:a,b\nsport:\nplain line\n"), nullptr);
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none.txt");
    EXPECT_EQ(build_thesaurus_mcatobj(missing.c_str(), names, tokenizer, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

// A few real entries: each headword of the English thesaurus with its first synonyms.
std::string mythes_lines(const std::vector<std::string> &headwords, size_t per_word)
{
    // In this file a line "word|count" is followed by that many meaning lines, each a part of
    // speech and its synonyms separated by bars.
    std::ifstream in("/usr/share/mythes/th_en_US_v2.dat");
    std::string line, out;
    size_t found = 0;
    while (found < headwords.size() && std::getline(in, line)) {
        const size_t bar = line.find('|');
        const std::string word = line.substr(0, bar);
        size_t category = 0;
        while (category < headwords.size() && headwords[category] != word)
            category++;
        // The order of the tests matters: the next line is read only once a wanted headword is
        // found, so it is that word's first meaning and no other line is swallowed.
        if (bar == std::string::npos || category == headwords.size() || !std::getline(in, line))
            continue;
        // "(noun)|synonym|synonym (generic term)|..."
        std::vector<std::string> synonyms;
        // at stands on the bar before a synonym. After the last one next is npos, which takes the
        // rest of the line and then ends the loop. Pieces with a bracket, such as "sport (generic
        // term)", are skipped and do not count towards per_word.
        for (size_t at = line.find('|'); at != std::string::npos && synonyms.size() < per_word;) {
            const size_t next = line.find('|', at + 1);
            std::string s = line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (s.find('(') == std::string::npos)
                synonyms.push_back(s);
            at = next;
        }
        out += (category == 0 ? "sport:" : "vehicle:") + word;
        for (const std::string &s : synonyms)
            out += "," + s;
        out += "\n";
        found++;
    }
    // All or nothing: if a headword is missing or the file is not there, the result is empty and
    // the caller skips its test.
    return found == headwords.size() ? out : std::string();
}

TEST_F(Thesaurus, RecordAndFileKeepEnglishEntries)
{
    const std::string lines = mythes_lines({"football", "automobile"}, 4);
    if (lines.empty())
        GTEST_SKIP() << "the English thesaurus of mythes-en-us is not installed";
    mcatobj_thsrs *t = build(lines);
    ASSERT_NE(t, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_mcatobj_thsrs(f, t), 1); });
    mcatobj_thsrs *back = qv_test::read_from_bytes(bytes, read_mcatobj_thsrs);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rows_of(back), rows_of(t));
    EXPECT_EQ(back->phrase_matcher->top.count, 1u);
    EXPECT_EQ(back->category_sets->count, 1u);
    // Writing the object that was read back must give the same bytes, which also covers contents
    // that the row comparison does not look at.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { write_mcatobj_thsrs(f, back); }), bytes);

    const std::string path = dir.at("names.th");
    ASSERT_EQ(save_mcatobj_thsrs(path.c_str(), t), 1);
    mcatobj_thsrs *loaded = load_mcatobj_thsrs(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(rows_of(loaded), rows_of(t));
    rm_mcatobj_thsrs(loaded, 0);
    rm_mcatobj_thsrs(back, 0);
    rm_mcatobj_thsrs(t, 0);
}

TEST_F(Thesaurus, WrongRecordsAreRefusedQuietlyAndFailingWritesReported)
{
    mcatobj_thsrs *t = build("sport:goal\n");
    ASSERT_NE(t, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_mcatobj_thsrs(f, t); });
    // Writes that fail part way must be reported by the return value, and the record the loop ends
    // with must equal one written without trouble.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *f) { return write_mcatobj_thsrs(f, t) == 1; }, 256), bytes);
    qv_test::ErrorRecorder errors;
    // Overwrites one of the first two 32-bit numbers at a time, each in a fresh copy, so each has
    // to be checked by the reader on its own.
    for (const auto &[at, value] : {std::pair{0, 7}, std::pair{4, 2}}) {
        std::string damaged = bytes;
        damaged.replace(at, 4, qv_test::le32(value));
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_mcatobj_thsrs), nullptr);
    }
    // Counted before the truncated records are read, so silence is required for the damaged
    // numbers only; a cut record just has to give null.
    EXPECT_EQ(errors.count(), 0u);
    for (size_t n : qv_test::failure_points(bytes.size(), 256))
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, n), read_mcatobj_thsrs), nullptr) << n;
    // Other file types and missing files: null without a message.
    const std::string other = dir.write("other.bin", qv_test::le32(1) + qv_test::le32(5));
    EXPECT_EQ(load_mcatobj_thsrs(other.c_str()), nullptr);
    EXPECT_EQ(load_mcatobj_thsrs(dir.at("none").c_str()), nullptr);
    mcatobj_thsrs *empty = init_mcatobj_thsrs();
    // An object fresh from init has nothing built in it yet. Writing it gives 0 and a message,
    // unlike loading a wrong file, which fails in silence.
    EXPECT_EQ(write_mcatobj_thsrs(stdout, empty), 0);
    EXPECT_EQ(errors.last(), "Incomplete thesaurus cannot be written\n");
    rm_mcatobj_thsrs(empty, 0);
    rm_mcatobj_thsrs(t, 0);
}

TEST_F(Thesaurus, CustomExpansionsFillFlaggedCategories)
{
    mcatobj *obj = init_mcatobj();
    // Must be set before the build: the flags are read below as one entry per rule, and the names
    // table numbers its categories 0 to 3.
    obj->nb_rules = 4;
    const std::string missing = dir.at("none.txt");
    // A missing file counts as success and leaves no flags, since custom expansions are optional.
    EXPECT_EQ(build_custom_expansion_mcatobj(obj, missing.c_str(), names), 1);
    EXPECT_EQ(obj->custom_expansion_flags, nullptr);
    EXPECT_EQ(build_custom_expansion_mcatobj(obj, dir.write("empty.txt", "\n\n").c_str(), names), 1);
    EXPECT_EQ(obj->custom_expansion_flags, nullptr);
    EXPECT_EQ(obj->custom_expansions, nullptr);

    // Only the first colon splits a line, so "a:b", written with its escape, gets "p:q". The text
    // after it is kept whole, commas included. The unknown name is passed over, and "spare"
    // without a colon leaves its flag at 0.
    const std::string path = dir.write("custom.txt", "vehicle:car,bus\nunknown:x\na__QV_COLON__b:p:q\nspare\n");
    ASSERT_EQ(build_custom_expansion_mcatobj(obj, path.c_str(), names), 1);
    ASSERT_NE(obj->custom_expansion_flags, nullptr);
    EXPECT_EQ(std::vector<int>(obj->custom_expansion_flags, obj->custom_expansion_flags + 4),
              (std::vector<int>{0, 1, 1, 0}));
    // Expansions are looked up by category number, the same index as the flags.
    EXPECT_STREQ(get_at_d_strings(nullptr, obj->custom_expansions, 1), "car,bus");
    EXPECT_STREQ(get_at_d_strings(nullptr, obj->custom_expansions, 2), "p:q");
    // A later file without a non-empty line leaves the categoriser without custom expansions.
    EXPECT_EQ(build_custom_expansion_mcatobj(obj, dir.write("blank.txt", "\n").c_str(), names), 1);
    // The flags and strings from custom.txt must be gone, not kept, although the call again
    // returns 1.
    EXPECT_EQ(obj->custom_expansion_flags, nullptr);
    EXPECT_EQ(obj->custom_expansions, nullptr);
    rm_mcatobj(obj, 0);
}

}  // namespace
