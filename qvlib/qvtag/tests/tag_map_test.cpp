// The tag map: longest-prefix answers and their classes, the build's messages and its private
// working file, the binary record and the file header.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "qvfs/repr/at_dir_13.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtag/hntagger/tag_map.h"
#include "qvtest/qv_test_support.h"

namespace {

// Entries of a directory other than "." and "..".
int entries_of(const std::string &dir)
{
    // A directory that cannot be opened gives -1, which no expected count equals, so it cannot
    // pass for an empty one.
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return -1;
    int n = 0;
    while (dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            n++;
    closedir(d);
    return n;
}

// Inputs and working files live in separate scratch directories, with TMPDIR pointing at the
// second, so whatever a build leaves behind can be counted apart from the files the test wrote.
// temp_ is declared last and so is destroyed before the directories.
class TagMap : public testing::Test {
  protected:
    void SetUp() override { temp_ = std::make_unique<qv_test::EnvGuard>("TMPDIR", work_.path().c_str()); }
    void TearDown() override
    {
        // Every build removes its working directory, also when it failed.
        EXPECT_EQ(entries_of(work_.path()), 0);
        temp_.reset();
    }

    // Writes both inputs and builds from them: mapping lines are "prefix,tag name" and code lines
    // "tag name,code". Directories in mapping_name must already exist. The caller releases the map
    // it gets.
    tag_map *build(const std::string &mapping, const std::string &codes, const std::string &mapping_name = "map.txt")
    {
        const std::string m = inputs_.write(mapping_name, mapping);
        const std::string c = inputs_.write("codes.txt", codes);
        return build_tag_map(m.c_str(), c.c_str());
    }
    tag_map *sample() { return build("a,A\nabc,B\n", "A,10003\nB,5\n"); }

    struct answer {
        int32_t code;
        int32_t result;
        bool operator==(const answer &) const = default;
    };
    // The code starts at 0, so a map_tag that left it unset would read as code 0.
    static answer ask(const tag_map *map, const char *text)
    {
        answer a{0, 0};
        a.result = map_tag(&a.code, text, map);
        return a;
    }

    qv_test::ScratchDir inputs_;
    qv_test::ScratchDir work_;
    std::unique_ptr<qv_test::EnvGuard> temp_;
};

TEST_F(TagMap, AnswersWithTheLongestPrefixKeyAndItsClass)
{
    tag_map *map = sample();
    ASSERT_NE(map, nullptr);
    struct query_case {
        const char *text;
        answer expected;
    };
    // With a=10003 and abc=5, "abcd" takes the longer key, while "ab" falls back to "a". Text that
    // starts with no key gets 16. In these pairs a code above 10000 comes with the code less 10000
    // as its class, as 10003 gives 3, and the small codes come with 2.
    const query_case cases[] = {
        {"abcd", {5, 2}}, {"abc", {5, 2}}, {"ab", {10003, 3}}, {"a", {10003, 3}},
        {"x", {16, 2}},   {"", {16, 2}},   {"ba", {16, 2}},
    };
    for (const query_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ask(map, c.text), c.expected);
    }
    rm_tag_map(map, 0);
}

TEST_F(TagMap, AKeyOfCodeZeroAnswersOnlyWhereTheWalkEnds)
{
    // Contrast with "ab" in the sample map, which falls back to the code of "a". Here "them" moves
    // past "the" towards "themes", and a passed key of code 0 is not kept as a fallback, so the
    // answer is 16.
    tag_map *map = build("the,Z\nthemes,T\n", "Z,0\nT,10042\n");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ask(map, "the"), (answer{0, 2}));     // the whole string
    EXPECT_EQ(ask(map, "thex"), (answer{0, 2}));    // the walk stops on the key
    EXPECT_EQ(ask(map, "them"), (answer{16, 2}));   // only a prefix, nothing longer
    EXPECT_EQ(ask(map, "themes!"), (answer{10042, 42}));
    rm_tag_map(map, 0);
}

TEST_F(TagMap, AnUnknownTagNameIsRaisedAndGivesNoKey)
{
    qv_test::ErrorRecorder errors;
    tag_map *map = build("a,A\nzz,NOPE\n", "A,10003\n");
    // An unknown tag name does not fail the build: only its own line is lost, and the key "a"
    // before it still answers.
    ASSERT_NE(map, nullptr);
    const std::string expected = "Unknown tag code NOPE in file " + inputs_.at("map.txt");
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), expected);
    EXPECT_EQ(ask(map, "zz"), (answer{16, 2}));
    EXPECT_EQ(ask(map, "a"), (answer{10003, 3}));
    rm_tag_map(map, 0);
}

TEST_F(TagMap, AMappingWithoutUsableLinesGivesAnEmptyMap)
{
    qv_test::ErrorRecorder errors;
    tag_map *map = build("\nzz,NOPE\n", "A,10003\n");
    // Neither the blank line nor the unknown name yields a key, yet the result is a map that can
    // be asked and not null.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ask(map, "zz"), (answer{16, 2}));
    EXPECT_EQ(ask(map, ""), (answer{16, 2}));
    rm_tag_map(map, 0);
}

TEST_F(TagMap, MalformedLinesAreWarningsAndSkipped)
{
    qv_test::ErrorRecorder errors;
    // Three bad lines, three warnings: blank lines pass silently, and a negative code counts as
    // bad syntax. The order of the messages shows that the codes file is read before the mapping.
    // Key "b" stands after the bad lines, so its answer proves that reading went on.
    tag_map *map = build("a,A\nnocomma\n\nb,B\n", "A,10001\nbroken\n\nB,7\nC,-4\n");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(errors.count(), 3u);
    for (const qv_test::RaisedError &e : errors.raised())
        EXPECT_EQ(e.code, QV_ERR_WARNING) << e.text;
    EXPECT_EQ(errors.raised()[0].text, "Incorrect syntax on the line [broken] in file " + inputs_.at("codes.txt"));
    EXPECT_EQ(errors.raised()[1].text, "Incorrect syntax on the line [C,-4] in file " + inputs_.at("codes.txt"));
    EXPECT_EQ(errors.raised()[2].text, "Incorrect syntax on the line [nocomma] in file " + inputs_.at("map.txt"));
    EXPECT_EQ(ask(map, "a"), (answer{10001, 1}));
    EXPECT_EQ(ask(map, "b"), (answer{7, 2}));
    rm_tag_map(map, 0);
}

TEST_F(TagMap, UnopenableInputsAreRefused)
{
    qv_test::ErrorRecorder errors;
    const std::string codes = inputs_.write("codes.txt", "A,1\n");
    const std::string missing = inputs_.at("missing.txt");
    EXPECT_EQ(build_tag_map(missing.c_str(), codes.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // The codes file stands in for the mapping here; it only has to open, so that the missing
    // codes file is what gets refused.
    EXPECT_EQ(build_tag_map(codes.c_str(), missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

TEST_F(TagMap, AMappingPathWithDirectoriesWorks)
{
    // mkdir makes one level at a time, so the parent comes first.
    ASSERT_EQ(mkdir(inputs_.at("deep").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(inputs_.at("deep/er").c_str(), 0700), 0);
    tag_map *map = build("a,A\nabc,B\n", "A,10003\nB,5\n", "deep/er/map.txt");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ask(map, "ab"), (answer{10003, 3}));
    rm_tag_map(map, 0);
    // Nothing was written beside the inputs.
    EXPECT_EQ(entries_of(inputs_.at("deep/er")), 1);
}

TEST_F(TagMap, RecordRoundTripAndCutRecordsAreRefused)
{
    tag_map *map = sample();
    ASSERT_NE(map, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tag_map(f, map), 1); });
    // The record opens with its type and then version 1, four little-endian bytes each; the header
    // cases below replace exactly these words.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(TAG_MAP_TYPE) + qv_test::le32(1));
    tag_map *back = qv_test::read_from_bytes(bytes, read_tag_map);
    ASSERT_NE(back, nullptr);
    for (const char *text : {"abcd", "ab", "x", "a", "abc"})
        EXPECT_EQ(ask(back, text), ask(map, text)) << text;
    // Writing the map that was read back must give the same bytes, which also covers content the
    // five queries do not reach.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tag_map(f, back), 1); }), bytes);
    rm_tag_map(back, 0);

    qv_test::ErrorRecorder errors;
    // Every proper prefix is tried, from no bytes to all but the last. The recorder keeps adding
    // up, so the count is taken before each read to show that this very cut raised something.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        const size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_tag_map), nullptr);
        EXPECT_GT(errors.count(), before);
    }
    struct header_case {
        std::string bytes;
        const char *message;
    };
    // Each case changes one header word and keeps the rest of the record intact, so only that word
    // can cause the refusal.
    const header_case headers[] = {
        {qv_test::le32(TAG_MAP_TYPE + 1) + bytes.substr(4), "Unknown data type in read_tag_map"},
        {qv_test::le32(TAG_MAP_TYPE) + qv_test::le32(2) + bytes.substr(8), "Unknown version in read_tag_map"},
    };
    for (const header_case &h : headers) {
        EXPECT_EQ(qv_test::read_from_bytes(h.bytes, read_tag_map), nullptr);
        EXPECT_EQ(errors.last(), h.message);
    }
    rm_tag_map(map, 0);
}

TEST_F(TagMap, TheWriterSurvivesEveryFailingWrite)
{
    tag_map *map = sample();
    ASSERT_NE(map, nullptr);
    // The map is only written, never changed, so one map serves all runs; the lambda turns the
    // writer's 1 into true.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_tag_map(f, map) == 1; });
    rm_tag_map(map, 0);
}

TEST_F(TagMap, LoadChecksTheFileHeader)
{
    tag_map *map = sample();
    ASSERT_NE(map, nullptr);
    const std::string record = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tag_map(f, map), 1); });
    const std::string good = inputs_.write("good.bin", qv_test::le32(1) + qv_test::le32(TAG_MAP_TYPE) + record);
    // Both files hold the same valid record and differ only in the type word of the file header,
    // so the refusal must come from that check and not from the record.
    const std::string wrong = inputs_.write("wrong.bin", qv_test::le32(1) + qv_test::le32(AT_DIR_13_TYPE) + record);
    tag_map *loaded = load_tag_map(good.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ask(loaded, "abcd"), (answer{5, 2}));
    rm_tag_map(loaded, 0);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_tag_map(wrong.c_str()), nullptr);
    EXPECT_EQ(errors.last(), wrong + ": incorrect file type (" + std::to_string(AT_DIR_13_TYPE) + ")\n");
    const std::string missing = inputs_.at("missing.bin");
    EXPECT_EQ(load_tag_map(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    rm_tag_map(map, 0);
}

TEST_F(TagMap, AnAutomatonWithoutWideValuesAnswersNothing)
{
    tag_map *map = sample();
    ASSERT_NE(map, nullptr);
    at_dir_13 *wide = map->code_fso;
    // This is a shallow copy on the stack: it shares every array with the original, and clearing
    // targets32 in it leaves the original untouched.
    at_dir_13 narrow = *wide;
    narrow.targets32 = nullptr;
    map->code_fso = &narrow;
    EXPECT_EQ(ask(map, "abc"), (answer{16, 2}));
    // The original must be back before the release, or rm_tag_map would be handed a stack object
    // whose arrays belong to another automaton.
    map->code_fso = wide;
    rm_tag_map(map, 0);
}

TEST_F(TagMap, ReleaseFollowsTheOwner)
{
    tag_map *map = sample();
    ASSERT_NE(map, nullptr);
    // Two uses let the test read the count after a release: owner 7 leaves it at 2, owner 0 lowers
    // it to 1, and the last call ends the map, so nothing may read it afterwards.
    map->count = 2;
    rm_tag_map(map, 7);   // another owner: nothing
    EXPECT_EQ(map->count, 2u);
    rm_tag_map(map, 0);
    EXPECT_EQ(map->count, 1u);
    rm_tag_map(map, 0);
}

}   // namespace
