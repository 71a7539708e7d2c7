// Seeding the QA alphabet: the built-in lists, the initialisation file with its traces and
// malformed lines, and the build record's small growing tables.
#include "qvidx/index_qa/index_qa_alph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_build_struct.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Collects the progress traces while it lives.
class TraceRecorder {
  public:
    // Saves the sink in force before installing its own, so that the destructor can put it back.
    // The text is static and outlives a recorder, hence the clearing here.
    TraceRecorder() : previous_(get_qv_diag_sink())
    {
        text().clear();
        // The lambda captures nothing and so cannot reach a recorder object; it appends to the
        // static string instead. Traces of other kinds are dropped.
        set_qv_diag_sink([](uint32_t kind, const char *t, size_t length) {
            if (kind == QV_DIAG_PROGRESS)
                text().append(t, length);
        });
    }
    ~TraceRecorder() { set_qv_diag_sink(previous_); }
    static std::string &text()
    {
        static std::string traces;
        return traces;
    }

  private:
    qv_diag_sink previous_;
};

// Frees the build record also when an ASSERT leaves the test early.
struct build_guard {
    index_qa_build_struct *build = init_empty_index_qa_build_struct();
    ~build_guard() { rm_index_qa_build_struct(build); }
};

uint32_t number_of(index_qa_build_struct *build, const char *text)
{
    return inString_alph_o(build->alph, text, nullptr);
}

uint32_t map_at(const index_qa_build_struct *build, uint32_t word)
{
    return static_cast<uint32_t>(get_at_dl_tab(build->word_map, word));
}

// Gives "?" when the alphabet has no string for the number, so a failed lookup shows up in the
// comparison.
std::string text_of(index_qa_build_struct *build, uint32_t word)
{
    d_string *s = init_d_string(16);
    std::string out = getDString_alph_o(build->alph, s, word) == 1 ? std::string(s->buff, s->length) : "?";
    free_d_string(s);
    return out;
}

class IndexQaAlph : public testing::Test {
  protected:
    qv_test::ScratchDir dir;
    // The name is the same for each call, so a test that still needs an earlier file must use it
    // before calling this again.
    std::string init(const std::string &lines) { return dir.write("alph.init", lines); }
};

TEST_F(IndexQaAlph, BuiltInListsHaveTheirSizesAndClasses)
{
    struct list_case {
        bool ves;
        uint32_t stop_words;
        const char *sentence_end;
        const char *last_label;
        uint32_t labels;
    };
    const list_case cases[] = {
        {false, INDEX_QA_NB_STOP_WORDS, "qqq.", "JOB_POSITION_", INDEX_QA_NB_CONCEPTS},
        {true, INDEX_QA_NB_STOP_WORDS_VES, "\n", "DRUG_", INDEX_QA_NB_CONCEPTS_VES},
    };
    // The sizes are pinned as plain numbers because the checks below are computed from the same
    // constants and would follow a changed list unnoticed.
    EXPECT_EQ(INDEX_QA_NB_STOP_WORDS, 345u);
    EXPECT_EQ(INDEX_QA_NB_STOP_WORDS_VES, 347u);
    EXPECT_EQ(INDEX_QA_NB_CONCEPTS, 88u);
    EXPECT_EQ(INDEX_QA_NB_CONCEPTS_VES, 136u);
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.ves);
        build_guard g;
        ASSERT_NE(g.build, nullptr);
        alph_o *alph = c.ves ? init_alph_o_for_index_qa_ves(g.build) : init_alph_o_for_index_qa(g.build);
        ASSERT_EQ(alph, g.build->alph);
        const uint32_t end = c.stop_words;   // the sentence end follows the stop words
        // The numbers run in the order of seeding: stop words, one sentence end, three punctuation
        // marks, the skips, then the concept labels. For the first list that is 345 + 1 + 3 + 1000
        // + 88 = 1437 words, with SKIP0 at 349 and NHUM_ at 1349.
        EXPECT_EQ(g.build->nb_words, end + 1 + 3 + INDEX_QA_NB_SKIPS + c.labels);
        EXPECT_EQ(nbStrings_alph_o(alph), g.build->nb_words);
        EXPECT_EQ(number_of(g.build, "I"), 0u);
        EXPECT_EQ(number_of(g.build, "without"), 344u);
        for (uint32_t i = 0; i < end; i++)
            ASSERT_EQ(map_at(g.build, i), INDEX_MAP_STOPWORD) << i;
        EXPECT_EQ(number_of(g.build, c.sentence_end), end);
        EXPECT_EQ(map_at(g.build, end), INDEX_MAP_FINAL_PUNCTUATION);
        for (const char *mark : {".", "?", "!"})
            EXPECT_EQ(map_at(g.build, number_of(g.build, mark)), INDEX_MAP_PUNCTUATION) << mark;
        EXPECT_EQ(number_of(g.build, "SKIP0"), end + 4);
        // A skip word maps to 100000010 plus its number: 7 gives 100000017 and 999 gives
        // 100001009.
        EXPECT_EQ(map_at(g.build, number_of(g.build, "SKIP7")), 100000017u);
        EXPECT_EQ(map_at(g.build, number_of(g.build, "SKIP999")), 100001009u);
        EXPECT_EQ(number_of(g.build, "NHUM_"), end + 4 + INDEX_QA_NB_SKIPS);
        EXPECT_EQ(number_of(g.build, c.last_label), g.build->nb_words - 1);
        for (uint32_t i = number_of(g.build, "NHUM_"); i < g.build->nb_words; i++)
            ASSERT_EQ(map_at(g.build, i), INDEX_MAP_CONCEPT) << text_of(g.build, i);
    }
    build_guard ves;
    init_alph_o_for_index_qa_ves(ves.build);
    // Both lists agree up to "without" at 344; the longer one adds the comma and the hyphen behind
    // it, which moves its sentence end to 347.
    EXPECT_EQ(number_of(ves.build, ","), 345u);
    EXPECT_EQ(number_of(ves.build, "-"), 346u);
    EXPECT_EQ(number_of(ves.build, "TITLE_"), number_of(ves.build, "NHUM_") + 2);
    EXPECT_EQ(number_of(ves.build, "ORG_"), number_of(ves.build, "NHUM_") + 11);
    EXPECT_EQ(number_of(ves.build, "BAC_"), number_of(ves.build, "JOB_POSITION_") + 1);
}

struct init_case {
    const char *name;
    const char *lines;
    uint32_t nb_words;
    std::vector<std::pair<const char *, uint32_t>> maps;   // token, word map entry
};

TEST_F(IndexQaAlph, InitialisationFileGivesEachTokenItsClass)
{
    // An unknown word maps to the number of its lower-case form, which is added if needed: Paris
    // is 0, paris becomes 1, and both map to 1. A compound maps to INDEX_MAP_COMPOUND plus the
    // place where its component list starts, not plus its word number: new_york is word 1 in the
    // case of known words and still maps to + 0. SKIP without digits keeps the bare class code.
    // Twelve fields, a token, its class and ten components, are the most a line may have.
    const init_case cases[] = {
        {"stop word", "the INDEX_MAP_STOPWORD\n", 1, {{"the", INDEX_MAP_STOPWORD}}},
        {"unknown to its lower case", "Paris INDEX_MAP_UNKNOWN\n", 2, {{"Paris", 1}, {"paris", 1}}},
        {"unknown already lower case", "paris INDEX_MAP_UNKNOWN\n", 1, {{"paris", 0}}},
        {"compound", "new_york INDEX_MAP_COMPOUND new york\n", 3,
         {{"new_york", INDEX_MAP_COMPOUND}, {"new", INDEX_MAP_UNKNOWN}, {"york", INDEX_MAP_UNKNOWN}}},
        {"compound of known words", "new INDEX_MAP_CONTENT\nnew_york INDEX_MAP_COMPOUND new york\n", 3,
         {{"new", INDEX_MAP_CONTENT}, {"new_york", INDEX_MAP_COMPOUND}, {"york", INDEX_MAP_UNKNOWN}}},
        {"repeated token", "the INDEX_MAP_STOPWORD\nthe INDEX_MAP_STOPWORD\n", 1, {{"the", INDEX_MAP_STOPWORD}}},
        {"skip number", "SKIP7 INDEX_MAP_SKIP\n", 1, {{"SKIP7", 100000017}}},
        {"skip without digits", "SKIP INDEX_MAP_SKIP\nSK INDEX_MAP_SKIP\n", 2, {{"SKIP", INDEX_MAP_SKIP}, {"SK", INDEX_MAP_SKIP}}},
        {"every other class", "a INDEX_MAP_PUNCTUATION\nb INDEX_MAP_FINAL_PUNCTUATION\nc INDEX_MAP_CONCEPT\n"
                              "d INDEX_MAP_CONTENT", 4,
         {{"a", INDEX_MAP_PUNCTUATION}, {"b", INDEX_MAP_FINAL_PUNCTUATION}, {"c", INDEX_MAP_CONCEPT},
          {"d", INDEX_MAP_CONTENT}}},
        {"tabs, blanks and a CR", "  x\t INDEX_MAP_STOPWORD  \r\n", 1, {{"x", INDEX_MAP_STOPWORD}}},
        {"twelve fields", "c INDEX_MAP_COMPOUND 1 2 3 4 5 6 7 8 9 10\n", 11, {{"c", INDEX_MAP_COMPOUND}, {"10", INDEX_MAP_UNKNOWN}}},
        {"empty file", "", 0, {}},
    };
    for (const init_case &c : cases) {
        SCOPED_TRACE(c.name);
        build_guard g;
        TraceRecorder traces;
        ASSERT_EQ(init_index_qa_alph(init(c.lines).c_str(), g.build), 1);
        EXPECT_EQ(g.build->nb_words, c.nb_words);
        for (const auto &[token, code] : c.maps)
            EXPECT_EQ(map_at(g.build, number_of(g.build, token)), code) << token;
        // The file is read twice, and the trace appears between the passes even when the file is
        // empty.
        EXPECT_NE(TraceRecorder::text().find("REWIND\n"), std::string::npos);
    }
}

TEST_F(IndexQaAlph, CompoundsListTheirComponentsAndTraceEachLine)
{
    build_guard g;
    TraceRecorder traces;
    ASSERT_EQ(init_index_qa_alph(init("new_york INDEX_MAP_COMPOUND new york\n"
                                      "Paris INDEX_MAP_UNKNOWN\n"
                                      "SKIP7 INDEX_MAP_SKIP\n"
                                      "la_paz INDEX_MAP_COMPOUND la paz\n"
                                      "the INDEX_MAP_STOPWORD\n")
                                     .c_str(),
                                 g.build),
              1);
    // The first pass numbers the tokens: new_york 0, Paris 1, SKIP7 2, la_paz 3, the 4; the
    // second the rest as met: new 5, york 6, paris 7, la 8, paz 9.
    EXPECT_EQ(g.build->nb_words, 10u);
    // The component lists lie one after another in a shared table. The list of new_york starts at
    // entry 0 and takes three entries with its end mark, so the list of la_paz starts at 3, which
    // here happens to be its word number too.
    EXPECT_EQ(map_at(g.build, 0), INDEX_MAP_COMPOUND + 0);
    EXPECT_EQ(map_at(g.build, 3), INDEX_MAP_COMPOUND + 3);
    // INDEX_QA_NO_WORD closes each list; the map entry gives only the start, so the mark is what
    // tells a reader where a compound ends.
    const std::vector<int32_t> components = {5, 6, static_cast<int32_t>(INDEX_QA_NO_WORD), 8, 9,
                                             static_cast<int32_t>(INDEX_QA_NO_WORD)};
    ASSERT_EQ(g.build->nb_compound_entries, components.size());
    for (uint32_t i = 0; i < components.size(); i++)
        EXPECT_EQ(get_at_dl_tab(g.build->compounds, i), components[i]) << i;
    EXPECT_EQ(map_at(g.build, 5), INDEX_MAP_UNKNOWN);
    // Paris is word 1 and points to paris, word 7, which points to itself.
    EXPECT_EQ(map_at(g.build, 1), 7u);
    EXPECT_EQ(map_at(g.build, 7), 7u);
    // A compound gives two lines, the source line and then its number, token, map entry and
    // component numbers. An upper-case unknown word gives two as well, the second for the
    // lower-case word it added.
    EXPECT_EQ(TraceRecorder::text(), "REWIND\n"
                                     "COMPOUND new_york INDEX_MAP_COMPOUND new york\n"
                                     "0\tnew_york\t100002000 5 6\n"
                                     "1\tParis\t7\tparis\t7\n"
                                     "paris\t7\t7\n"
                                     "2\tSKIP7\t100000017 7\n"
                                     "COMPOUND la_paz INDEX_MAP_COMPOUND la paz\n"
                                     "3\tla_paz\t100002003 8 9\n"
                                     "4\tthe\t100000001\n");
}

TEST_F(IndexQaAlph, MalformedLinesAreRefusedWithoutEndingTheProcess)
{
    const std::string long_field(INDEX_QA_INIT_FIELD_MAX + 1, 'w');
    // The class and the token already take 21 bytes, so this is longer than the limit and can be
    // cut to exactly one byte above it.
    const std::string long_line = "x INDEX_MAP_COMPOUND " + std::string(INDEX_QA_INIT_LINE_MAX, 'y');
    struct bad_case {
        const char *name;
        std::string lines;
        std::string shown;   // the line as the message gives it
    };
    // Blanks are shown as they stand in the file. A line that is too long is shown only up to
    // INDEX_QA_INIT_LINE_MAX bytes, and one with a NUL byte ends there in the message. The length
    // 23 is passed to the string because the constructor would otherwise stop at that byte.
    const bad_case cases[] = {
        {"one field", "the INDEX_MAP_STOPWORD\nlonely\n", "lonely"},
        {"unknown class", "the INDEX_MAP_NOTHING\n", "the INDEX_MAP_NOTHING"},
        {"thirteen fields", "c INDEX_MAP_COMPOUND 1 2 3 4 5 6 7 8 9 10 11\n", "c INDEX_MAP_COMPOUND 1 2 3 4 5 6 7 8 9 10 11"},
        {"empty line", "a INDEX_MAP_STOPWORD\n\nb INDEX_MAP_STOPWORD\n", ""},
        {"blank line", "   \n", "   "},
        {"field of 100 bytes", long_field + " INDEX_MAP_STOPWORD\n", long_field + " INDEX_MAP_STOPWORD"},
        {"line of 999 bytes", long_line.substr(0, INDEX_QA_INIT_LINE_MAX + 1) + "\n",
         long_line.substr(0, INDEX_QA_INIT_LINE_MAX)},
        {"skip number past the skip codes", "SKIP99999999999 INDEX_MAP_SKIP\n", "SKIP99999999999 INDEX_MAP_SKIP"},
        {"NUL byte", std::string("a\0b INDEX_MAP_STOPWORD\n", 23), "a"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        build_guard g;
        qv_test::ErrorRecorder errors;
        TraceRecorder traces;
        EXPECT_EQ(init_index_qa_alph(init(c.lines).c_str(), g.build), 0);
        // One error per file: reading ends at the first bad line, so the valid line after the
        // empty one adds nothing.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, 0u);
        EXPECT_EQ(errors.last(), "Bad alph_qa init line " + c.shown + "\n");
    }
    // At the limits the line is accepted.
    build_guard g;
    const std::string field(INDEX_QA_INIT_FIELD_MAX, 'f');
    std::string line = field + " INDEX_MAP_STOPWORD ";
    // Trailing blanks bring the line to the exact limit without adding a field, so the longest
    // field and the longest line are tried together.
    line += std::string(INDEX_QA_INIT_LINE_MAX - line.size(), ' ');
    TraceRecorder traces;
    ASSERT_EQ(line.size(), INDEX_QA_INIT_LINE_MAX);
    EXPECT_EQ(init_index_qa_alph(init(line + "\n").c_str(), g.build), 1);
    EXPECT_EQ(map_at(g.build, number_of(g.build, field.c_str())), INDEX_MAP_STOPWORD);
}

TEST_F(IndexQaAlph, BuildRecordIsSeededFromAFileOrTheBuiltInLists)
{
    qv_test::ErrorRecorder errors;
    TraceRecorder traces;
    struct seed_case {
        bool ves;
        const char *path;
        uint32_t nb_words;
    };
    const std::string path = init("Paris INDEX_MAP_UNKNOWN\n");
    // The built-in lists give 1437 and 1487 words. With a file they are not used at all: Paris and
    // its lower-case form are the only two words, whichever function is called.
    const seed_case cases[] = {{false, nullptr, 1437}, {true, nullptr, 1487}, {false, path.c_str(), 2},
                               {true, path.c_str(), 2}};
    for (const seed_case &c : cases) {
        index_qa_build_struct *build =
            c.ves ? init_index_qa_build_struct_ves(c.path) : init_index_qa_build_struct(c.path);
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(build->nb_words, c.nb_words);
        EXPECT_EQ(build->index_type, nullptr);
        EXPECT_EQ(build->tokenizer, nullptr);
        EXPECT_EQ(build->description, nullptr);
        EXPECT_EQ(build->buffer_size, INDEX_QA_INITIAL_BUFFER_SIZE);
        // The tables start small: nothing is sized for millions of entries up front.
        EXPECT_LT(build->word_map->size, 100000u);
        EXPECT_LT(build->context_offsets->size, 100000u);
        EXPECT_LT(build->idoc_offsets->size, 100000u);
        // A new description replaces the old one, and null removes it.
        EXPECT_EQ(set_description_index_qa_build_struct(build, "a description"), 1);
        EXPECT_STREQ(build->description, "a description");
        EXPECT_EQ(set_description_index_qa_build_struct(build, nullptr), 1);
        EXPECT_EQ(build->description, nullptr);
        rm_index_qa_build_struct(build);
    }
    EXPECT_EQ(errors.count(), 0u);
    // A file that cannot be opened or holds a bad line gives null instead of a partly seeded
    // record, so the caller has nothing to free.
    EXPECT_EQ(init_index_qa_build_struct(dir.at("missing").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("missing: cannot open file"));
    EXPECT_EQ(init_index_qa_build_struct_ves(init("bad\n").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Bad alph_qa init line bad\n");
    rm_index_qa_build_struct(nullptr);
}

TEST_F(IndexQaAlph, AlphabetKeepsItsNumbersAsItGrows)
{
    build_guard g;
    const uint32_t n = 40000;   // several rehashes of the alphabet's table
    for (uint32_t i = 0; i < n; i++)
        ASSERT_EQ(in_add_word_index_qa_build_struct(g.build, ("w" + std::to_string(i)).c_str()), i);
    // Adding a known word again must return its old number and not count it twice, which the total
    // at the end confirms. The step of 997 samples the whole range without repeating all 40000
    // lookups.
    for (uint32_t i = 0; i < n; i += 997) {
        EXPECT_EQ(in_add_word_index_qa_build_struct(g.build, ("w" + std::to_string(i)).c_str()), i);
        EXPECT_EQ(text_of(g.build, i), "w" + std::to_string(i));
    }
    EXPECT_EQ(nbStrings_alph_o(g.build->alph), n);
}

TEST_F(IndexQaAlph, SeedingFailsCleanlyWhenMemoryRunsOut)
{
    qv_test::ErrorRecorder errors;
    TraceRecorder traces;
    const std::string path = init("new_york INDEX_MAP_COMPOUND new york\nParis INDEX_MAP_UNKNOWN\n");
    bool completed = false;
    // Makes the first allocation fail, then the second, and so on, until a run finishes before
    // reaching the chosen one. The bound of 400 keeps the loop finite if that does not happen.
    for (uint64_t nth = 1; !completed && nth < 400; nth++) {
        SCOPED_TRACE(nth);
        index_qa_build_struct *build = nullptr;
        bool failed = false;
        {
            // The inner scope limits the failures to the seeding itself, so the checks and the
            // release below allocate normally. The flag has to be copied out before the object is
            // gone.
            qv_test::FailNthAllocation failing(nth);
            build = init_index_qa_build_struct(path.c_str());
            failed = failing.failed();
        }
        if (build != nullptr) {
            // A record that is returned must be complete, even if an allocation failed on the way:
            // new_york, Paris, new, york and paris make five words.
            EXPECT_EQ(build->nb_words, 5u);
        }
        completed = !failed;
        rm_index_qa_build_struct(build);
    }
    EXPECT_TRUE(completed);
}

}  // namespace
