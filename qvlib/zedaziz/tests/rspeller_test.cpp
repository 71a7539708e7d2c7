// Tests of the dictionary speller's record: its configuration line (items, names in the
// configuration's folder, every failure naming the line), its file in the three layouts,
// the writer on a failing device, the context and the engine.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/tests/rspeller_test_support.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// The info of key in a list, or "-" when absent.
std::string info_of(const classifier *cl, const char *key)
{
    // The text is copied into a std::string before the buffer is freed, so the caller has nothing
    // to release. An entry whose info is itself "-" would look like an absent one.
    d_string *info = init_d_string(100);
    const int found = lookup_string_entry_classifier(info, key, '/', cl, nullptr);
    std::string text = found != 0 ? get_buff_d_string(info) : "-";
    free_d_string(info);
    return text;
}

// Puts a write time stamp in force for one scope. The destructor restores the earlier stamp, also
// when a failed assertion leaves the scope early, so later tests don't write in the wrong layout.
class TimeStampGuard {
  public:
    // The initialiser reads the old stamp before the body sets the new one. The order matters,
    // since otherwise the new stamp would be the one restored.
    explicit TimeStampGuard(int32_t stamp) : previous_(get_qv_write_time_stamp()) { set_qv_write_time_stamp(stamp); }
    ~TimeStampGuard() { set_qv_write_time_stamp(previous_); }

  private:
    int32_t previous_;
};

// A scratch folder with a tiny speller ("dic.s"), a dictionary speller file ("dic.rs") and
// small lists in both forms.
class RspellerLineTest : public testing::Test {
  protected:
    // Runs before the first test of the suite, and through inheritance for the derived file tests
    // as well, so the kinds are registered before a test loads data.
    static void SetUpTestSuite() { register_zedaziz_kinds(); }

    void SetUp() override
    {
        speller *sp = speller_test::make_tiny_speller(true);
        ASSERT_NE(sp, nullptr);
        // The speller goes to its own file first. After that it is handed to the record, and this
        // method has no separate release for it.
        rspeller_test::write_speller_file(dir_, sp, "dic.s");
        rspeller *rs = init_rspeller();
        rs->ts = init_thread_speller(sp, nullptr);
        // Counts the record's own use of the thread speller, to be given back when the record is
        // removed below.
        rs->ts->count++;
        save_rspeller(dir_.at("dic.rs").c_str(), rs);
        rm_rspeller(rs, 0);
        // The lists differ in the info of "cat": 12 here, "cats:cat's" in var.cl and 7 in
        // user.txt. A test can tell from that one entry which list was loaded.
        rspeller_test::write_classifier_file(dir_, "simple", "cat,12\nbat,40\n", false);
        rspeller_test::write_classifier_file(dir_, "var", "cat,cats:cat's\n", false);
        dir_.write("user.txt", "cat,7\n");
        dir_.write("words.txt", "zebra\nyak\n");
    }

    // GoogleTest makes a new fixture object for each test, so files written or replaced by one
    // test aren't seen by the next.
    ScratchDir dir_;
};

// What a line made of the lists, in one line of text.
std::string shape_of(const rspeller *rs)
{
    // A pointer becomes 1 or 0. The blacklist part has two digits, the flag and then the pointer,
    // so "11" means flagged and loaded, and a flag without its list would read "10".
    auto mark = [](const void *p) { return p != nullptr ? "1" : "0"; };
    return std::string("sp=") + mark(rs->ts->sp) + " var=" + mark(rs->variations) + " simple=" +
           mark(rs->simple_freq) + " usimple=" + mark(rs->user_simple_freq) + " comp=" + mark(rs->compound_freq) +
           " ucomp=" + mark(rs->user_compound_freq) + " cpre=" + mark(rs->compound_predefined) +
           " black=" + std::to_string(rs->has_blacklist) + mark(rs->blacklist) + " pre=" + mark(rs->ts->phrases) +
           " acc=" + mark(rs->ts->accepted) + " restrict=" + std::to_string(rs->restrict_whitespace);
}

// A line that loads and has no error text must raise no error at all. A line expected to fail
// needs its error text here, since without one the test would check the null result alone.
struct line_case {
    const char *line;
    const char *shape;   // null: the line fails
    const char *error;   // the error the line raises (a part of it), or null for none
};

// What a line with nothing but a data path gives. It is also the expected shape of such a record
// after it was written and read back.
const char kPlain[] = "sp=1 var=0 simple=0 usimple=0 comp=0 ucomp=0 cpre=0 black=00 pre=0 acc=0 restrict=0";

// Some cases show quiet handling. Absent files for USER_VARIATIONS and USER_PHRASES raise nothing,
// while an absent USER_SIMPLE_FREQ fails the line. When VARIATIONS comes twice the later name
// counts, and the missing earlier one raises no error. A RESTRICT_WHITESPACE_TO_COMPOUND of 2
// leaves the setting at 0.
const line_case kLines[] = {
    {"en : dic.s", kPlain, nullptr},
    {"  en\t:dic.s,", kPlain, nullptr},
    {"en: dic.rs", kPlain, nullptr},
    {"en : dic.s,, USER_VARIATIONS=none.txt, USER_PHRASES=none.txt", kPlain, nullptr},
    {"en : dic.s, RESTRICT_WHITESPACE_TO_COMPOUND=1,SIMPLE_FREQ=simple.cl",
     "sp=1 var=0 simple=1 usimple=0 comp=0 ucomp=0 cpre=0 black=00 pre=0 acc=0 restrict=1", nullptr},
    {"en : dic.s, RESTRICT_WHITESPACE_TO_COMPOUND=2", kPlain, nullptr},
    {"en : dic.s, USER_SIMPLE_FREQ=user.txt, USER_COMPOUND_FREQ=simple.cl",
     "sp=1 var=0 simple=0 usimple=1 comp=0 ucomp=1 cpre=0 black=00 pre=0 acc=0 restrict=0", nullptr},
    {"en : dic.s, VARIATIONS=missing.cl, VARIATIONS=var.cl, PREDEFINED=user.txt, COMP_PREDEFINED=user.txt",
     "sp=1 var=1 simple=0 usimple=0 comp=0 ucomp=0 cpre=1 black=00 pre=1 acc=0 restrict=0", nullptr},
    {"en : dic.s, BLACKLISTED_SUGG=var.cl, COMPOUND_FREQ=simple.cl, EXCLUDED_WORDS=words.txt",
     "sp=1 var=0 simple=0 usimple=0 comp=1 ucomp=0 cpre=0 black=11 pre=0 acc=1 restrict=0", nullptr},
    {"en : dic.s, USER_DIC=words.txt",
     "sp=1 var=0 simple=0 usimple=0 comp=0 ucomp=0 cpre=0 black=00 pre=0 acc=1 restrict=0", nullptr},
    // The line names itself in every failure.
    {"en dic.s", nullptr, "Ignoring invalid line in config file. en dic.s"},
    {"en : ", nullptr, "No data path in the dictionary speller line. en : "},
    {"en : VARIATIONS=var.cl", nullptr, "No data path in the dictionary speller line. en : VARIATIONS=var.cl"},
    {"en : missing.s", nullptr, "missing.s for the dictionary speller line. en : missing.s"},
    {"en : dic.srs", nullptr, "dic.srs: cannot open file\n"},   // an image, mapped
    {"en : dic.s, VARIATIONS=missing.cl", nullptr, "missing.cl for the dictionary speller line. en : dic.s"},
    {"en : dic.s, PREDEFINED=missing.txt", nullptr, "missing.txt for the dictionary speller line."},
    {"en : dic.s, COMP_PREDEFINED=missing.cl", nullptr, "missing.cl for the dictionary speller line."},
    {"en : dic.s, SIMPLE_FREQ=missing.cl", nullptr, "missing.cl for the dictionary speller line."},
    {"en : dic.s, USER_SIMPLE_FREQ=missing.txt", nullptr, "missing.txt for the dictionary speller line."},
    {"en : dic.s, BLACKLISTED_SUGG=words.txt", nullptr, "words.txt for the dictionary speller line."},
    {"en : dic.s, EXCLUDED_WORDS=missing.txt", nullptr, "missing.txt for the dictionary speller line."},
    {"en : dic.s, USER_DIC=missing.dic", nullptr, "missing.dic: cannot open file\n"},
};

TEST_F(RspellerLineTest, ItemsLoadTheirListsAndEveryFailureNamesTheLine)
{
    for (const line_case &c : kLines) {
        SCOPED_TRACE(c.line);
        // A recorder for each line, so that the check for zero errors concerns this line and not
        // the failures before it.
        ErrorRecorder errors;
        rspeller *rs = load_from_line_rspeller(c.line, dir_.path().c_str());
        if (c.shape == nullptr) {
            EXPECT_EQ(rs, nullptr);
        } else {
            ASSERT_NE(rs, nullptr) << errors.last();
            EXPECT_EQ(shape_of(rs), c.shape);
            EXPECT_EQ(rs->encoding, RSPELLER_DEFAULT_ENCODING);
            EXPECT_NE(get_tkzo_rspeller(rs), nullptr);
        }
        if (c.error != nullptr) {
            EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
        } else if (c.shape != nullptr) {
            EXPECT_EQ(errors.count(), 0u) << errors.last();
        }
        // Also reached by the lines that fail, where the pointer is null.
        rm_rspeller(rs, 0);
    }
}

TEST_F(RspellerLineTest, ALineWithoutAColonIsAWarningAndTheOtherFailuresErrors)
{
    struct level_case {
        const char *line;
        uint32_t code;
    };
    const level_case cases[] = {
        {"en dic.s", QV_ERR_WARNING},
        {"en : VARIATIONS=var.cl", QV_ERR_ERROR},
        {"en : dic.s, VARIATIONS=missing.cl", QV_ERR_ERROR},
    };
    for (const level_case &c : cases) {
        SCOPED_TRACE(c.line);
        ErrorRecorder errors;
        EXPECT_EQ(load_from_line_rspeller(c.line, dir_.path().c_str()), nullptr);
        // Must be an assertion that stops the test, because the next line takes the last element
        // of the raised errors, which an empty list doesn't have.
        ASSERT_GT(errors.count(), 0u);
        EXPECT_EQ(ErrorRecorder::raised().back().code, c.code);
    }
}

TEST_F(RspellerLineTest, BareNamesOpenInTheBaseDirectoryAndOtherNamesAsGiven)
{
    ErrorRecorder errors;
    // Joined with or without the directory's closing '/'; a name with '/' is taken as it is.
    for (const std::string &base : {dir_.path(), dir_.path() + "/"}) {
        rspeller *rs = load_from_line_rspeller("en : dic.s, VARIATIONS=var.cl", base.c_str());
        ASSERT_NE(rs, nullptr) << errors.last();
        EXPECT_EQ(info_of(rs->variations, "cat"), "cats:cat's");
        rm_rspeller(rs, 0);
    }
    const std::string absolute = "en : " + dir_.at("dic.s") + ", SIMPLE_FREQ=" + dir_.at("simple.cl");
    // The base directory here is one that isn't expected to exist, so the load can succeed only if
    // names with a '/' are not joined to it.
    rspeller *rs = load_from_line_rspeller(absolute.c_str(), "/nonexistent");
    ASSERT_NE(rs, nullptr) << errors.last();
    EXPECT_EQ(info_of(rs->simple_freq, "bat"), "40");
    rm_rspeller(rs, 0);
    // The list does exist as var.cl in the base directory. The '/' in the name keeps it from being
    // joined, and the message shows the name just as the line gave it.
    EXPECT_EQ(load_from_line_rspeller("en : dic.s, VARIATIONS=lists/var.cl", dir_.path().c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Cannot load lists/var.cl for the dictionary speller line.")) << errors.last();
    // Without a base directory a bare name is opened where the process stands.
    EXPECT_EQ(load_from_line_rspeller("en : dic.s", nullptr), nullptr);
}

TEST_F(RspellerLineTest, AConfigurationFileGivesItsFirstLineAndItsFolder)
{
    ErrorRecorder errors;
    // The second line has the form of a valid one but names a data file the folder lacks, so
    // taking it instead of the first would not give this record. The bare names resolve although
    // no folder is passed, because the loader uses that of the configuration file.
    const std::string path = dir_.write("sub.cfg", "en : dic.s, SIMPLE_FREQ=simple.cl\nnot : read\n");
    rspeller *rs = load_config_rspeller(path.c_str());
    ASSERT_NE(rs, nullptr) << errors.last();
    EXPECT_EQ(info_of(rs->simple_freq, "cat"), "12");
    rm_rspeller(rs, 0);
    EXPECT_EQ(load_config_rspeller(dir_.at("absent.cfg").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir_.at("absent.cfg") + ": cannot open file\n");
    // A file without any line, or whose first line is blank, has an invalid line.
    for (const char *text : {"", "\nen : dic.s\n"}) {
        EXPECT_EQ(load_config_rspeller(dir_.write("blank.cfg", text).c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains("Ignoring invalid line in config file.")) << errors.last();
        EXPECT_EQ(ErrorRecorder::raised().back().code, QV_ERR_WARNING);
    }
}

TEST_F(RspellerLineTest, ALaterDataFileKeepsTheListsOfTheFileUnlessTheLineReplacesThem)
{
    ErrorRecorder errors;
    rspeller *with_lists = load_from_line_rspeller(
        "en : dic.s, VARIATIONS=var.cl, SIMPLE_FREQ=simple.cl, BLACKLISTED_SUGG=var.cl, "
        "RESTRICT_WHITESPACE_TO_COMPOUND=1", dir_.path().c_str());
    ASSERT_NE(with_lists, nullptr) << errors.last();
    ASSERT_EQ(save_rspeller(dir_.at("full.rs").c_str(), with_lists), 1);
    rm_rspeller(with_lists, 0);
    // This line names SIMPLE_FREQ alone. The variations, the blacklist and the whitespace setting
    // in the shape below can therefore come only from full.rs.
    rspeller *rs = load_from_line_rspeller("en : full.rs, SIMPLE_FREQ=var.cl", dir_.path().c_str());
    ASSERT_NE(rs, nullptr) << errors.last();
    EXPECT_EQ(shape_of(rs), "sp=1 var=1 simple=1 usimple=0 comp=0 ucomp=0 cpre=0 black=11 pre=0 acc=0 restrict=1");
    // The file was saved with the info 12 for "cat". The value of var.cl in its place shows that
    // the list was replaced, not kept or merged.
    EXPECT_EQ(info_of(rs->simple_freq, "cat"), "cats:cat's");
    rm_rspeller(rs, 0);
}

// ---------------------------------------------------------------- the English configuration

TEST(RspellerEnglishTest, TheTestConfigurationLoadsEveryListOverTheEnglishSpeller)
{
    register_zedaziz_kinds();
    ScratchDir dir;
    const std::string config = rspeller_test::write_english_configuration(dir);
    const rspeller_test::list_texts texts = rspeller_test::make_list_texts();
    ErrorRecorder errors;
    rspeller *rs = load_config_rspeller(config.c_str());
    ASSERT_NE(rs, nullptr) << errors.last();
    // Every mark is 1 here, so one list that fails to load changes the string and can be read off
    // from the message.
    EXPECT_EQ(shape_of(rs), "sp=1 var=1 simple=1 usimple=1 comp=1 ucomp=1 cpre=1 black=11 pre=1 acc=1 restrict=1");
    EXPECT_EQ(info_of(rs->compound_freq, "york"), "new/_x;40");
    EXPECT_EQ(info_of(rs->compound_freq, "note book"), "note/book;30");
    EXPECT_EQ(info_of(rs->compound_predefined, "new/yrok"), "new york");
    // The first entry of each generated list reads back.
    auto first_entry = [](const std::string &text) {
        const std::string line = text.substr(0, text.find('\n'));
        return std::make_pair(line.substr(0, line.find(',')), line.substr(line.find(',') + 1));
    };
    // Goes through the lists whose texts are generated, taking the expected values from the same
    // texts the configuration was written from. The compound lists checked above have fixed
    // entries instead.
    for (auto [list, text] : std::vector<std::pair<const classifier *, std::string>>{
             {rs->ts->phrases, texts.predefined}, {rs->variations, texts.variations},
             {rs->simple_freq, texts.simple_freq}, {rs->user_simple_freq, texts.user_simple_freq},
             {rs->user_compound_freq, texts.user_compound_freq}}) {
        // An empty text would give an empty key and info, and the comparison below would say
        // nothing about the list.
        ASSERT_FALSE(text.empty());
        const auto [key, info] = first_entry(text);
        EXPECT_EQ(info_of(list, key.c_str()), info) << key;
    }
    const std::string excluded = texts.excluded.substr(0, texts.excluded.find('\n'));
    // The excluded words are kept as a hash of strings, where QV_NONE is the answer for a string
    // that isn't in it.
    EXPECT_NE(get_info_hash_string(excluded.c_str(), rs->ts->accepted), QV_NONE);
    EXPECT_NE(get_info_hash_string("notebook", rs->ts->accepted), QV_NONE);
    // The user dictionary is active in the speller.
    ASSERT_GE(nb_user_dic_speller(rs->ts->sp), 1u);
    // Looks at the last user dictionary of the speller. The assertion before it keeps the index
    // from going below zero when there is none.
    EXPECT_EQ(is_user_dic_active_speller(nb_user_dic_speller(rs->ts->sp) - 1, rs->ts->sp), 1);
    rm_rspeller(rs, 0);
}

// ---------------------------------------------------------------- file

class RspellerFileTest : public RspellerLineTest {
  protected:
    // The tiny speller with every stored list, the blacklist when asked.
    rspeller *sample(bool blacklist)
    {
        // An expectation doesn't end the test, so a failed load still returns null and the callers
        // must check for it before using the record.
        ErrorRecorder errors;
        const std::string line = std::string("en : dic.s, VARIATIONS=var.cl, SIMPLE_FREQ=simple.cl, ") +
                                 "COMPOUND_FREQ=var.cl, RESTRICT_WHITESPACE_TO_COMPOUND=1" +
                                 (blacklist ? ", BLACKLISTED_SUGG=var.cl" : "");
        rspeller *rs = load_from_line_rspeller(line.c_str(), dir_.path().c_str());
        EXPECT_NE(rs, nullptr) << errors.last();
        return rs;
    }
    // Gives the bytes of the bare record, without the eight bytes that a saved file has in front.
    // The stamp selects the layout and is in force only during this write.
    static std::string stored(const rspeller *rs, int32_t stamp)
    {
        TimeStampGuard guard(stamp);
        return qv_test::bytes_written_by([&](FILE *s) { return write_rspeller(s, rs) != 0; });
    }
};

// Pairs a write time stamp and the presence of a blacklist with the layout they must select.
struct version_case {
    int32_t stamp;
    bool blacklist;
    int32_t version;
};

// Stamp 0 selects layout 3, and so does the first of the two neighbouring stamps. One lower, the
// older layouts begin, and there the blacklist decides: 1 without it, 2 with it. In layout 3 the
// blacklist makes no difference to the version.
const version_case kVersions[] = {
    {0, false, 3}, {0, true, 3}, {20030729, true, 3}, {20030728, false, 1}, {20030728, true, 2}, {19990101, true, 2},
};

TEST_F(RspellerFileTest, EachTimeStampWritesItsVersionAndReadsBackTheSame)
{
    for (const version_case &c : kVersions) {
        SCOPED_TRACE(std::to_string(c.stamp) + (c.blacklist ? " with blacklist" : ""));
        EXPECT_EQ(rspeller_version_for_time_stamp(c.stamp, c.blacklist), c.version);
        rspeller *rs = sample(c.blacklist);
        ASSERT_NE(rs, nullptr);
        // A value other than the default, so that a layout that stores the encoding can be told
        // from one that drops it. Read back, layout 3 gives 85 and the others give the default.
        rs->encoding = 85;
        const std::string bytes = stored(rs, c.stamp);
        ASSERT_GT(bytes.size(), 12u);
        // The record begins with its type and its version, each as a little-endian value of four
        // bytes.
        EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(RSPELLER_TYPE) + qv_test::le32(c.version));
        if (c.version == 3 && !c.blacklist) {
            // Layout 3 writes a tag even for an absent blacklist, and as the last thing in the
            // record. The damage test below relies on this position.
            EXPECT_EQ(bytes.substr(bytes.size() - 4), qv_test::le32(static_cast<int32_t>(QV_NONE)));
        }
        ErrorRecorder errors;
        rspeller *back = qv_test::read_from_bytes(bytes, read_rspeller);
        ASSERT_NE(back, nullptr) << errors.last();
        EXPECT_EQ(back->encoding, c.version == 3 ? 85u : RSPELLER_DEFAULT_ENCODING);
        EXPECT_EQ(back->has_blacklist, c.blacklist ? 1 : 0);
        EXPECT_EQ(back->blacklist != nullptr, c.blacklist);
        EXPECT_EQ(back->restrict_whitespace, 1u);
        EXPECT_EQ(info_of(back->variations, "cat"), "cats:cat's");
        EXPECT_EQ(info_of(back->simple_freq, "bat"), "40");
        EXPECT_EQ(info_of(back->compound_freq, "cat"), "cats:cat's");
        EXPECT_EQ(back->ts->phrases, nullptr);
        EXPECT_EQ(back->user_simple_freq, nullptr);
        // Layouts 1 and 2 came back with the default encoding. Setting it as in the source record
        // leaves the two records alike in this field before their bytes are compared.
        back->encoding = rs->encoding;
        EXPECT_EQ(stored(back, c.stamp), bytes);
        rm_rspeller(back, 0);
        rm_rspeller(rs, 0);
    }
}

// One small file per layout in testdata/rspeller: each still reads and writes back to the
// same bytes. With QV_RSPELLER_GOLDEN set to a folder, the files are written there anew from
// the sample record instead (after a deliberate change of a stored layout).
TEST_F(RspellerFileTest, EachLayoutsGoldenFileReadsBackToTheSameBytes)
{
    // Each layout with a stamp that selects it. Layouts 1 and 2 share one stamp, so for them the
    // blacklist of the sample makes the difference.
    const std::pair<int32_t, int32_t> layouts[] = {{1, 20030728}, {2, 20030728}, {3, 0}};
    // Writing the files doesn't end the test. The loop below runs in either case, and it reads
    // from the source tree, so new files count there only once they are in that folder.
    if (const char *out = getenv("QV_RSPELLER_GOLDEN")) {
        for (auto [version, stamp] : layouts) {
            rspeller *rs = sample(version == 2);
            // Declared inside the loop so that the stamp is restored before the next layout sets
            // its own.
            TimeStampGuard guard(stamp);
            EXPECT_EQ(save_rspeller((std::string(out) + "/v" + std::to_string(version) + ".rs").c_str(), rs), 1);
            rm_rspeller(rs, 0);
        }
    }
    for (auto [version, stamp] : layouts) {
        SCOPED_TRACE(version);
        const std::string path = qv_test::source_path("qvlib/zedaziz/tests/testdata/rspeller/v" +
                                                      std::to_string(version) + ".rs");
        const std::string golden = qv_test::bytes_of_file(path);
        // Makes sure that the 16 bytes compared next are there: eight of the file header, then the
        // record's type and version.
        ASSERT_GT(golden.size(), 16u);
        EXPECT_EQ(golden.substr(8, 8), qv_test::le32(RSPELLER_TYPE) + qv_test::le32(version));
        ErrorRecorder errors;
        rspeller *rs = load_rspeller(path.c_str());
        ASSERT_NE(rs, nullptr) << errors.last();
        EXPECT_EQ(rs->has_blacklist, version == 2 ? 1 : 0);
        EXPECT_EQ(info_of(rs->simple_freq, "cat"), "12");
        // The header is cut off because stored() gives the bare record. Reading alone could miss a
        // field that is dropped in silence, whereas writing again under the same stamp would show
        // it.
        EXPECT_EQ(stored(rs, stamp), golden.substr(8));
        rm_rspeller(rs, 0);
    }
}

TEST_F(RspellerFileTest, AbsentStoredListsReadBackAbsent)
{
    ErrorRecorder errors;
    rspeller *rs = load_from_line_rspeller("en : dic.s", dir_.path().c_str());
    ASSERT_NE(rs, nullptr);
    // None of the optional lists is set here, so what is tested is how each absent list is marked
    // in the stored form.
    const std::string bytes = stored(rs, 0);
    rspeller *back = qv_test::read_from_bytes(bytes, read_rspeller);
    ASSERT_NE(back, nullptr) << errors.last();
    EXPECT_EQ(shape_of(back), kPlain);
    EXPECT_EQ(stored(back, 0), bytes);
    rm_rspeller(back, 0);
    rm_rspeller(rs, 0);
}

TEST_F(RspellerFileTest, DamagedFilesGiveTheirErrorAndNoRecord)
{
    rspeller *rs = sample(true);
    ASSERT_NE(rs, nullptr);
    // Two sources are needed: the one with a blacklist contains every stored part for the cuts
    // below, and the plain one has its blacklist tag in a known place, the last four bytes.
    const std::string bytes = stored(rs, 0);
    rm_rspeller(rs, 0);
    rs = sample(false);
    ASSERT_NE(rs, nullptr);
    const std::string plain = stored(rs, 0);   // ends with the tag of an absent blacklist
    rm_rspeller(rs, 0);
    // Everything after type and version. Other versions can be put in front of it while the rest
    // of the record stays intact.
    const std::string tail = bytes.substr(8);
    struct bad { std::string bytes; const char *error; };
    // Each case damages one thing and keeps the rest, so the error can be traced to it. The last
    // one cuts at six bytes, in the middle of the version.
    const bad cases[] = {
        {qv_test::le32(32098) + bytes.substr(4), "Incorrect file type (32098)\n"},
        {qv_test::le32(RSPELLER_TYPE) + qv_test::le32(4) + tail, "Unknown format version (4)\n"},
        {qv_test::le32(RSPELLER_TYPE) + qv_test::le32(0) + tail, "Unknown format version (0)\n"},
        {plain.substr(0, plain.size() - 4) + qv_test::le32(7), "Corrupt dictionary speller file: blacklist tag 7\n"},
        {bytes.substr(0, 6), "Truncated dictionary speller file.\n"},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.error);
        ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_rspeller), nullptr);
        EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
    }
    // Cut at every length: an error, never a record.
    for (size_t n = 0; n < bytes.size(); n += 1 + n / 64) {
        ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, n), read_rspeller), nullptr) << n;
        EXPECT_GT(errors.count(), 0u) << n;
    }
}

TEST_F(RspellerFileTest, FilesCarryTheirHeader)
{
    rspeller *rs = sample(false);
    ASSERT_NE(rs, nullptr);
    ErrorRecorder errors;
    ASSERT_EQ(save_rspeller(dir_.at("saved.rs").c_str(), rs), 1) << errors.last();
    const std::string saved = qv_test::bytes_of_file(dir_.at("saved.rs"));
    // A saved file is the value 1, the type and then the bare record, which repeats the type
    // before its version. The comparison needs the stamp in force at the save to select the same
    // layout as stamp 0.
    EXPECT_EQ(saved, qv_test::le32(1) + qv_test::le32(RSPELLER_TYPE) + stored(rs, 0));
    rspeller *back = load_rspeller(dir_.at("saved.rs").c_str());
    EXPECT_NE(back, nullptr) << errors.last();
    rm_rspeller(back, 0);
    rm_rspeller(rs, 0);
    // Changes the type in the header and leaves the one inside the record intact. The message
    // begins with the path and differs from that of the record's own check, so it shows which of
    // the two refused the file.
    const std::string wrong = dir_.write("wrong.rs", qv_test::le32(1) + qv_test::le32(32098) + saved.substr(8));
    EXPECT_EQ(load_rspeller(wrong.c_str()), nullptr);
    EXPECT_EQ(errors.last(), wrong + ": unknown file type (32098)\n");
    EXPECT_EQ(load_rspeller(dir_.at("none.rs").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir_.at("none.rs") + ": cannot open file\n");
}

TEST_F(RspellerFileTest, TheWriterSurvivesEveryFailingWrite)
{
    rspeller *rs = sample(true);
    ASSERT_NE(rs, nullptr);
    // The callback writes the same record again on each run, so a failed write must not change it.
    // The bytes of the run that succeeds are then compared with an undisturbed write.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *s) { return write_rspeller(s, rs) != 0; }, 256);
    EXPECT_EQ(whole, stored(rs, 0));
    rm_rspeller(rs, 0);
}

TEST_F(RspellerFileTest, ARecordWithoutFiniteStateSpellerIsNotWritten)
{
    rspeller *rs = init_rspeller();
    ErrorRecorder errors;
    // The empty result shows that the check comes before the first byte, so a refused record
    // doesn't leave half a header in the stream.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { return write_rspeller(s, rs) != 0; }), "");
    EXPECT_EQ(errors.last(), "A dictionary speller without a finite-state speller cannot be written.");
    // A save that fails leaves no file behind.
    const std::string path = dir_.at("unwritten.rs");
    EXPECT_EQ(save_rspeller(path.c_str(), rs), 0);
    // Opening for reading must fail. If the file is there after all, the expectation reports it
    // and the handle is still closed.
    FILE *left = fopen(path.c_str(), "rb");
    EXPECT_EQ(left, nullptr);
    if (left != nullptr)
        fclose(left);
    // The folder in this path doesn't exist, so the save fails on opening the file, before the
    // missing speller matters, and the message differs accordingly.
    const std::string nowhere = dir_.at("absent/dic.rs");
    EXPECT_EQ(save_rspeller(nowhere.c_str(), rs), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file\n");
    rm_rspeller(rs, 0);
}

// Every allocation of a load refused in turn: each run gives a whole record or null, and
// the sanitizer sees no leak.
template <class Load> void check_every_failed_allocation(Load load)
{
    ErrorRecorder errors;
    // Has no upper bound, because the number of allocations isn't known. A load that makes five
    // has one refused for n from 1 to 5, and with n = 6 none is refused, which ends the loop.
    for (uint64_t n = 1;; n++) {
        rspeller *rs = nullptr;
        bool failed = false;
        {
            // Lives in an inner block so that the load alone runs under it. Whether it struck is
            // read before the block closes, and the release and the expectations come after.
            qv_test::FailNthAllocation fail(n);
            rs = load();
            failed = fail.failed();
        }
        // A refused allocation may still leave a usable record, so the release is done whatever
        // the outcome, before the loop can end.
        rm_rspeller(rs, 0);
        if (!failed) {
            EXPECT_NE(rs, nullptr) << errors.last();
            break;
        }
    }
}

TEST_F(RspellerFileTest, ReadingAndLoadingSurviveEveryFailedAllocation)
{
    rspeller *rs = sample(true);
    ASSERT_NE(rs, nullptr);
    const std::string bytes = stored(rs, 0);
    rm_rspeller(rs, 0);
    check_every_failed_allocation([&] { return qv_test::read_from_bytes(bytes, read_rspeller); });
    // Combines a stored classifier, lists read from text, a word list and a user dictionary, so
    // that the refusals fall into each of these ways of loading.
    const std::string line = "en : dic.s, VARIATIONS=var.cl, USER_SIMPLE_FREQ=user.txt, EXCLUDED_WORDS=words.txt, "
                             "USER_DIC=words.txt, PREDEFINED=user.txt";
    check_every_failed_allocation([&] { return load_from_line_rspeller(line.c_str(), dir_.path().c_str()); });
}

// ---------------------------------------------------------------- ownership, context, engine

TEST_F(RspellerLineTest, OnlyTheOwnerGivesBackAUse)
{
    ErrorRecorder errors;
    rspeller *rs = load_from_line_rspeller("en : dic.s, SIMPLE_FREQ=simple.cl", dir_.path().c_str());
    ASSERT_NE(rs, nullptr) << errors.count() << " errors, the last: " << errors.last();
    // Two uses are set by hand. The call with 3 doesn't match the owner and leaves the count at 2,
    // the first with 7 lowers it to 1, and the second ends the record, which must not be touched
    // after that.
    rs->owner = 7;
    rs->count = 2;
    rm_rspeller(rs, 3);
    EXPECT_EQ(rs->count, 2u);
    rm_rspeller(rs, 7);
    EXPECT_EQ(rs->count, 1u);
    rm_rspeller(rs, 7);   // the last use: everything goes (the sanitizer sees a leak otherwise)
}

TEST(RspellerContextTest, ClearingKeepsTheMinimumWordLength)
{
    rspeller_context *c = init_rspeller_context();
    ASSERT_NE(c, nullptr);
    *c = {0, 0, 3, 1, 1, 1};
    clear_rspeller_context(c);
    EXPECT_EQ(c->min_word_length, 3u);
    // The fields were set to 1 before the clearing, so one that was left out would make the sum
    // greater than 0.
    EXPECT_EQ(c->simple_spelling + c->enable_merges + c->correct_to_phrase, 0);
    c->owner = 5;
    rm_rspeller_context(c, 4);   // not the owner: kept
    EXPECT_EQ(c->min_word_length, 3u);
    // The matching owner gives the context back. The reads above are valid only because the call
    // with 4 had no effect.
    rm_rspeller_context(c, 5);
}

TEST(RspellerEngineTest, EveryPartIsMadeWithAUseAndGivenBack)
{
    rspeller_engine *engine = init_rspeller_engine();
    ASSERT_NE(engine, nullptr);
    // The parts have different types, so they are compared as plain addresses in one loop.
    for (const void *part : std::initializer_list<const void *>{engine->queue, engine->pool, engine->sentences,
                                                                 engine->ts_engine, engine->costs, engine->compounds,
                                                                 engine->cl_engine, engine->empty_automaton})
        EXPECT_NE(part, nullptr);
    // These three parts carry a use count. A value of 1 means that the engine holds the one use,
    // which its removal below gives back.
    EXPECT_EQ(engine->ts_engine->count, 1u);
    EXPECT_EQ(engine->cl_engine->count, 1);
    EXPECT_EQ(engine->empty_automaton->count, 1u);
    rm_rspeller_engine(engine, 0);
}

TEST(RspellerEngineTest, EveryFailedAllocationGivesNullOrAnEngine)
{
    // The same scheme as for loading a record: refuse allocation n, release whatever came out, and
    // stop at the first n that is beyond the last allocation.
    for (uint64_t n = 1;; n++) {
        rspeller_engine *engine = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(n);
            engine = init_rspeller_engine();
            failed = fail.failed();
        }
        // Removing the engine has to cope with null, the result when a refused allocation stops
        // the making.
        rm_rspeller_engine(engine, 0);
        if (!failed) {
            EXPECT_NE(engine, nullptr);
            break;
        }
    }
}

}   // namespace
