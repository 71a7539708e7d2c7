// UCS-2 look-ups over a UTF-8 string classifier: present and absent keys, keys and infos
// beyond ASCII, numbers read from infos, a classifier without string infos, and the file
// form that is exactly the classifier's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/u_classifier.h"
#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// "中" is U+4E2D, "é" U+00E9.
const char kEntries[] =
    "apple,red\n"
    "twelve,12\n"
    "caf\xc3\xa9,7 cups\n"
    "\xe4\xb8\xad,\xe4\xb8\xad\xe5\x9b\xbd\n"
    "word,none\n";

// Takes a key as bare code units and ends it with a 0, because the look-ups here get a pointer
// without a length: units({0x4E2D}) becomes {0x4E2D, 0}.
std::vector<uint16_t> units(std::initializer_list<uint16_t> u)
{
    std::vector<uint16_t> v(u);
    v.push_back(0);
    return v;
}

std::vector<uint16_t> ascii(const char *text)
{
    // An empty text still yields one unit, the terminator, so data() points at a readable 0 for
    // the "" key.
    std::vector<uint16_t> v;
    for (const char *c = text; *c != 0; c++)
        v.push_back(static_cast<unsigned char>(*c));
    v.push_back(0);
    return v;
}

// Copies the units up to the string's length and leaves any terminator out, so the expected lists
// below carry no final 0.
std::vector<uint16_t> contents(const d_ustring *s)
{
    const uint16_t *b = get_buff_d_ustring(s);
    return std::vector<uint16_t>(b, b + last_c_d_ustring(s));
}

class UClassifierTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test, so the kinds are registered by the time SetUp
    // builds a classifier.
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcl_kinds(), 1); }

    void SetUp() override
    {
        const std::string path = dir.write("entries", kEntries);
        u = init_u_classifier();
        ASSERT_NE(u, nullptr);
        // The comma splits each line of kEntries into key and info: "twelve,12" files the info
        // "12" under "twelve".
        u->cl = build_classifier_with_strings(path.c_str(), '/', ',', 0);
        ASSERT_NE(u->cl, nullptr);
        // The cl field is filled by hand, so the use that u holds on the classifier has to be
        // counted by hand too.
        inc_refcount_classifier(u->cl);
    }
    // googletest also calls this after a fatal failure in SetUp, when u may be null or have no
    // classifier yet.
    void TearDown() override { rm_u_classifier(u, 0); }

    qv_test::ScratchDir dir;
    u_classifier *u = nullptr;
};

TEST_F(UClassifierTest, StringInfosComeBackAsUcs2)
{
    // One output serves the three cases in turn. The infos are 3, 6 and 2 units long, so a look-up
    // that appended, or left the tail of a longer result, would fail the comparison.
    d_ustring *out = init_d_ustring(4);
    const struct {
        const char *name;
        std::vector<uint16_t> key;
        std::vector<uint16_t> info;
    } cases[] = {
        {"ascii", ascii("apple"), {'r', 'e', 'd'}},
        {"a key beyond ascii", units({'c', 'a', 'f', 0xE9}), {'7', ' ', 'c', 'u', 'p', 's'}},
        {"a CJK key and info", units({0x4E2D}), {0x4E2D, 0x56FD}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fatal on failure, since out would otherwise still hold the previous case's info when it
        // is compared.
        ASSERT_EQ(lookup_string_entry_u_classifier(out, c.key.data(), 0, u), 1);
        EXPECT_EQ(contents(out), c.info);
    }
    free_d_ustring(out);
}

TEST_F(UClassifierTest, AbsentKeysLeaveTheOutputAlone)
{
    d_ustring *out = init_d_ustring(4);
    strcpy_ascii_d_ustring(out, "kept");
    // The last key differs from the stored one in its final unit alone, 0xE8 for 0xE9, so a match
    // on the first three letters must not count.
    for (const auto &key : {ascii("pear"), ascii(""), units({'c', 'a', 'f', 0xE8})}) {
        EXPECT_EQ(lookup_string_entry_u_classifier(out, key.data(), 0, u), 0);
        // Absence is QV_NONE and not 0, because 0 is the answer for a key that is present with an
        // info that has no digits.
        EXPECT_EQ(lookup_num_entry_u_classifier(key.data(), 0, u), QV_NONE);
    }
    EXPECT_EQ(contents(out), (std::vector<uint16_t>{'k', 'e', 'p', 't'}));
    free_d_ustring(out);
}

TEST_F(UClassifierTest, NumbersAreTheInfosLeadingDigits)
{
    // The temporary vector lives until the end of the full expression, so the pointer from data()
    // stays valid during the call.
    EXPECT_EQ(lookup_num_entry_u_classifier(ascii("twelve").data(), 0, u), 12u);
    // The info is "7 cups": reading stops at the space and gives 7.
    EXPECT_EQ(lookup_num_entry_u_classifier(units({'c', 'a', 'f', 0xE9}).data(), 0, u), 7u);
    EXPECT_EQ(lookup_num_entry_u_classifier(ascii("word").data(), 0, u), 0u);   // no digits
}

TEST_F(UClassifierTest, TheEngineFormReadsStretchesOfATextWithoutAllocating)
{
    // "xtwelvecaf\u00e9y": keys are stretches of it, none ends on a NUL.
    const std::vector<uint16_t> text{'x', 't', 'w', 'e', 'l', 'v', 'e', 'c', 'a', 'f', 0xE9, 'y'};
    // Offsets into text: 1 is the 't' and 7 the 'c'. From 1, six units spell "twelve" and five
    // "twelv"; from 7, four units spell the key with 0xE9 and five take in the 'y'. A count that
    // is off by one therefore has to miss.
    const struct {
        const char *name;
        uint32_t start, count, want;
    } cases[] = {
        {"a stretch inside the text", 1, 6, 12},
        {"a stretch beyond ascii", 7, 4, 7},
        {"one unit short of a key", 1, 5, QV_NONE},
        {"one unit past a key", 7, 5, QV_NONE},
    };
    // Made before the block that refuses allocations, so that what the engine itself needs is
    // already there when the look-ups start.
    u_classifier_engine *engine = init_u_classifier_engine();
    ASSERT_NE(engine, nullptr);
    {
        qv_test::FailNthAllocation failing(1);   // any allocation would be refused and seen
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(lookup_num_entry_u_classifier_engine(text.data() + c.start, c.count, 0, u, engine), c.want);
        }
        EXPECT_FALSE(failing.failed());
    }
    // Count 0 reads up to the NUL, as the one-shot form does.
    EXPECT_EQ(lookup_num_entry_u_classifier_engine(ascii("twelve").data(), 0, 0, u, engine), 12u);
    // This one has no classifier attached, and the look-up must answer absent even though the
    // engine is valid.
    u_classifier *empty = init_u_classifier();
    EXPECT_EQ(lookup_num_entry_u_classifier_engine(ascii("twelve").data(), 0, 0, empty, engine), QV_NONE);
    rm_u_classifier(empty, 0);
    {
        // An error raised over the null engine goes to the recorder, so the call can return and
        // its answer be checked.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(lookup_num_entry_u_classifier_engine(text.data(), 6, 0, u, nullptr), QV_NONE);
    }
    free_u_classifier_engine(engine);
    free_u_classifier_engine(nullptr);
}

TEST_F(UClassifierTest, AClassifierWithoutStringInfosAnswersAbsent)
{
    const std::string path = dir.write("percents", "apple,5-120\n");
    u_classifier *percents = init_u_classifier();
    percents->cl = build_classifier_with_percentages(path.c_str(), '/', ',');
    ASSERT_NE(percents->cl, nullptr);
    inc_refcount_classifier(percents->cl);
    u_classifier *empty = init_u_classifier();
    d_ustring *out = init_d_ustring(4);
    // The two reach the same answer from different states: percents has a classifier, but of
    // percentages, while empty has none at all.
    for (u_classifier *c : {percents, empty}) {
        EXPECT_EQ(lookup_string_entry_u_classifier(out, ascii("apple").data(), 0, c), 0);
        EXPECT_EQ(lookup_num_entry_u_classifier(ascii("apple").data(), 0, c), QV_NONE);
    }
    // The string was fresh, so a length of 0 shows that neither failed look-up wrote to it.
    EXPECT_EQ(last_c_d_ustring(out), 0u);
    free_d_ustring(out);
    rm_u_classifier(empty, 0);
    rm_u_classifier(percents, 0);
}

TEST_F(UClassifierTest, TheFileIsTheClassifiersAndReadsBackAlike)
{
    const std::string bytes =
        qv_test::bytes_written_by([this](FILE *s) { return write_u_classifier(s, u) == 1; });
    // Equal bytes mean that the wrapper adds no header of its own. The second half of the test
    // rests on this: a file from save_classifier is opened with load_u_classifier.
    EXPECT_EQ(bytes, qv_test::bytes_written_by([this](FILE *s) { return write_classifier(s, u->cl) == 1; }));
    u_classifier *back = qv_test::read_from_bytes(bytes, [](FILE *s) { return read_u_classifier(s); });
    ASSERT_NE(back, nullptr);
    // A classifier just read starts with count 0, and the single rm_u_classifier below is its
    // release.
    EXPECT_EQ(back->count, 0);
    EXPECT_EQ(lookup_num_entry_u_classifier(ascii("twelve").data(), 0, back), 12u);
    EXPECT_EQ(lookup_num_entry_u_classifier(ascii("pear").data(), 0, back), QV_NONE);
    rm_u_classifier(back, 0);

    const std::string path = dir.at("saved");
    ASSERT_EQ(save_classifier(path.c_str(), u->cl), 1);
    u_classifier *loaded = load_u_classifier(path.c_str());
    ASSERT_NE(loaded, nullptr);
    d_ustring *out = init_d_ustring(4);
    ASSERT_EQ(lookup_string_entry_u_classifier(out, units({0x4E2D}).data(), 0, loaded), 1);
    EXPECT_EQ(contents(out), (std::vector<uint16_t>{0x4E2D, 0x56FD}));
    free_d_ustring(out);
    rm_u_classifier(loaded, 0);

    // Failures are expected from here on, for a path with no file and for a record cut to half its
    // bytes; both must give null.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_u_classifier(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, bytes.size() / 2),
                                       [](FILE *s) { return read_u_classifier(s); }),
              nullptr);
}

TEST_F(UClassifierTest, TheWriterSurvivesEveryFailingWrite)
{
    // The lambda reduces the writer's result to success or not: a return other than 1 counts as a
    // reported failure.
    qv_test::run_write_failure_loop([this](FILE *s) { return write_u_classifier(s, u) == 1; });
}

TEST_F(UClassifierTest, TheCountAndTheOwnerDecideTheRelease)
{
    // Stands for two holders. The call with 5 leaves the count at 2, and the one with 0, the
    // owner, takes it to 1.
    u->count = 2;
    rm_u_classifier(u, 5);   // not its owner
    EXPECT_EQ(u->count, 2);
    rm_u_classifier(u, 0);
    EXPECT_EQ(u->count, 1);   // TearDown releases the last use
}

}  // namespace
