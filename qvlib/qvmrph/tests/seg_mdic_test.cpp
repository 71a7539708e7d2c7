// The segmenting dictionaries' record: the builders on small lists, the file body's round
// trip and its damaged forms, the writer on failing streams, and the memory images of every
// kind relocated at another address, in memory and written directly to a file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_build.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "seg_mdic_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;
using seg_mdic_test::affix_strings_of;
using seg_mdic_test::analyses;
using seg_mdic_test::entries_of;
using seg_mdic_test::expect_same_seg_mdic;
using seg_mdic_test::word_analyses;

// Names left in a directory.
std::vector<std::string> entries_in(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(d);
    return names;
}

// Gives each test a scratch directory for its input lists and, inside it, a separate working
// directory for the builders. Keeping the two apart is what lets a test check that a build cleaned
// up: whatever entries_in(tmp) finds was left by a builder, not written by the test.
class SegMdicTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }

    ScratchDir dir;
    // Has to stay below dir: members are initialised in declaration order, and make_tmp() asks dir
    // for its path.
    std::string tmp = make_tmp();

    std::string make_tmp()
    {
        const std::string t = dir.at("tmp");
        mkdir(t.c_str(), 0700);
        return t;
    }
    std::string list(const std::string &name, const std::string &content) { return dir.write(name, content); }

    // A small dictionary of each kind over the same lists.
    seg_mdic *build(int32_t type)
    {
        // Words are numbered in sorted order and pattern entries follow the list's. Stems: abc 0,
        // kitab 1, and /NUM 2 where the kind takes stem patterns. Affixes: al 0, wa 1, and q 2 for
        // MDIC_O_AR_SEG alone. Tests below index these tables directly.
        const std::string stems = list("stems.txt", "abc,x:N\nabc,y:V\nkitab,k:N\n");
        const std::string stem_patterns = list("stem_patterns.txt", "/NUM,[0-9]+\n");
        const std::string affixes = list("affixes.txt", "al,a,b,\nwa,w\n");
        const std::string affix_patterns = list("affix_patterns.txt", "q,x+\n");
        const std::string sequences = list("sequences.txt", "P/N/\nN/\n");   // as written, unsorted
        const std::string sequence_patterns = list("sequence_patterns.txt", "(?:N/)+\n,skipped\n");
        switch (type) {
        case MDIC_O_AR_SEG:
            return build_ar_mdic(stems.c_str(), stem_patterns.c_str(), affixes.c_str(), affix_patterns.c_str(),
                                 sequences.c_str(), tmp.c_str());
        case MDIC_O_FA_SEG:
            return build_fa_mdic(stems.c_str(), stem_patterns.c_str(), affixes.c_str(), nullptr, sequences.c_str(),
                                 tmp.c_str());
        case MDIC_O_KR_SEG:
            return build_kr_mdic(stems.c_str(), stem_patterns.c_str(), affixes.c_str(), sequence_patterns.c_str(),
                                 tmp.c_str());
        default:
            return build_def_mdic(stems.c_str(), affixes.c_str(), sequence_patterns.c_str(), tmp.c_str());
        }
    }
};

std::string body_of(const seg_mdic *d)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(fwrite_seg_mdic_body(d, f), 1); });
}

// Returns nullptr when the body is refused. The type comes from the caller because the body does
// not hold it: in a whole file the type word stands in front.
seg_mdic *read_body(const std::string &bytes, int32_t type)
{
    FILE *stream = qv_test::stream_of(bytes);
    seg_mdic *d = fread_seg_mdic_body(stream, type);
    p_fclose(stream);
    return d;
}

TEST_F(SegMdicTest, TheBuilderGroupsAnalysesAndSharesStrings)
{
    ErrorRecorder errors;
    std::string many;
    for (int i = 0; i < 1000; i++)
        many += "w" + std::to_string(i) + ",r:N\n";
    const std::string stems = list("s.txt", "abc,x:N\nabc,y:V\nb,x:A,,y:B\n" + many);
    const std::string affixes = list("a.txt", "al,a,b,\n");
    seg_mdic *d = build_def_mdic(stems.c_str(), affixes.c_str(), nullptr, tmp.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, MDIC_O_DEFAULT);
    EXPECT_EQ(word_analyses(d, "abc"), (analyses{{"x", "N"}, {"y", "V"}}));
    EXPECT_EQ(word_analyses(d, "b"), (analyses{{"x", "A"}, {"y", "B"}}));
    EXPECT_EQ(word_analyses(d, "w999"), (analyses{{"r", "N"}}));
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), SEG_MDIC_EMPTY_TAG);
    const std::vector<uint32_t> al = entries_of(d->affix_fso, "al");
    ASSERT_EQ(al.size(), 1u);
    EXPECT_EQ(affix_strings_of(d, al[0]), (std::vector<std::string>{"a", "b", ""}));
    // "N" once for a thousand and one entries; "r" once too.
    const std::string pool(d->text->buff, d->text_len);
    size_t tags = 0;
    // Counts whole strings equal to "N" in the pool: a match has to start the pool or follow a
    // zero byte, otherwise the end of a longer tag such as "AN" would count too.
    for (size_t at = 0; (at = pool.find(std::string("N\0", 2), at)) != std::string::npos; at++)
        if (at == 0 || pool[at - 1] == '\0')
            tags++;
    EXPECT_EQ(tags, 1u);
    // Stored per entry, the thousand copies of "r" and "N" with their zeros alone would take 4000
    // bytes. The words themselves are not in the pool; they live in the stem automaton.
    EXPECT_LT(d->text_len, 64u);
    EXPECT_EQ(d->sequence_fso, nullptr);
    free_def_mdic(d);
    EXPECT_TRUE(entries_in(tmp).empty()) << "the working directory was left behind";
}

TEST_F(SegMdicTest, OnlyTheDefaultKindReportsEmptyRoots)
{
    const std::string stems = list("r.txt", "a,:N\n");
    // An empty file stands for no stem patterns, since a null path in that place makes
    // build_kr_mdic fail.
    const std::string none = list("none.txt", "");
    for (int32_t type : {MDIC_O_DEFAULT, MDIC_O_AR_SEG, MDIC_O_KR_SEG}) {
        SCOPED_TRACE(type);
        ErrorRecorder errors;
        seg_mdic *d = type == MDIC_O_DEFAULT ? build_def_mdic(stems.c_str(), nullptr, nullptr, tmp.c_str())
                      : type == MDIC_O_AR_SEG
                          ? build_ar_mdic(stems.c_str(), none.c_str(), nullptr, nullptr, nullptr, tmp.c_str())
                          : build_kr_mdic(stems.c_str(), none.c_str(), nullptr, nullptr, tmp.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(word_analyses(d, "a"), (analyses{{"", "N"}}));   // the item keeps its empty root
        EXPECT_EQ(errors.count(), type == MDIC_O_DEFAULT ? 1u : 0u);
        if (type == MDIC_O_DEFAULT) {
            EXPECT_EQ(errors.last(), SEG_MDIC_EMPTY_ROOT);
        }
        free_seg_mdic(d);
    }
}

TEST_F(SegMdicTest, AMarkedUtf8ListKeepsItsWordsTogether)
{
    const std::string stems = list("bom.txt", "\xEF\xBB\xBF" "abc,x:N\nabc,y:V\nzz,z:N\n");
    const std::string none = list("none.txt", "");
    seg_mdic *d = build_fa_mdic(stems.c_str(), none.c_str(), nullptr, nullptr, nullptr, tmp.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(word_analyses(d, "abc"), (analyses{{"x", "N"}, {"y", "V"}}));
    EXPECT_EQ(word_analyses(d, "zz"), (analyses{{"z", "N"}}));
    // Two entries, not three: with the mark left on, the first line would be a word of its own and
    // abc would lose its x:N.
    EXPECT_EQ(d->nb_entries, 2u);
    free_seg_mdic(d);
    EXPECT_TRUE(entries_in(tmp).empty());
}

TEST_F(SegMdicTest, EveryKindBuildsWithItsAutomata)
{
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_FA_SEG, MDIC_O_KR_SEG, MDIC_O_DEFAULT}) {
        SCOPED_TRACE(type);
        seg_mdic *d = build(type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, type);
        EXPECT_EQ(word_analyses(d, "abc"), (analyses{{"x", "N"}, {"y", "V"}}));
        EXPECT_EQ(word_analyses(d, "kitab"), (analyses{{"k", "N"}}));
        // The stem pattern's entry follows the list's: its info keeps the leading '/'.
        if (type != MDIC_O_DEFAULT) {
            // The digits reach the entry through the pattern [0-9]+. Its info "/NUM" has no colon,
            // so all of it is the tag and the root is empty.
            EXPECT_EQ(word_analyses(d, "2024"), (analyses{{"", "/NUM"}}));
        }
        ASSERT_NE(d->affix_fso, nullptr);
        const std::vector<uint32_t> al = entries_of(d->affix_fso, "al");
        ASSERT_EQ(al.size(), 1u);
        EXPECT_EQ(affix_strings_of(d, al[0]), (std::vector<std::string>{"a", "b", ""}));
        if (type == MDIC_O_AR_SEG) {
            const std::vector<uint32_t> q = entries_of(d->affix_fso, "xxx");
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(affix_strings_of(d, q[0]), (std::vector<std::string>{"q"}));
        }
        ASSERT_NE(d->sequence_fso, nullptr);
        const bool by_patterns = type == MDIC_O_KR_SEG || type == MDIC_O_DEFAULT;
        // The two inputs accept different sequences, which shows which one was used. The pattern
        // (?:N/)+ takes any run of N/ and so "N/N/" but not "P/N/"; the list holds just "P/N/" and
        // "N/" as whole strings.
        EXPECT_EQ(entries_of(d->sequence_fso, "N/N/").size(), by_patterns ? 1u : 0u);
        EXPECT_EQ(entries_of(d->sequence_fso, "P/N/").size(), by_patterns ? 0u : 1u);
        // Directly indexed where the kind asks for it.
        EXPECT_EQ(d->stem_fso->type == FSO_AT_DIR_13, type != MDIC_O_DEFAULT);
        EXPECT_EQ(d->affix_fso->type == FSO_AT_DIR_13, type == MDIC_O_AR_SEG);
        free_seg_mdic(d);
    }
    EXPECT_TRUE(entries_in(tmp).empty());
}

TEST_F(SegMdicTest, PatternEntriesKeepTheirNumbersPastSkippedLines)
{
    ErrorRecorder errors;
    const std::string stems = list("s.txt", "abc,x:N\n");
    // The second line has no pattern: it is skipped on both sides, so "bbb" still gets /B.
    const std::string patterns = list("p.txt", "/A,a+\n/E,\nplain,c+\n/B,b+\n/W\n");
    seg_mdic *d = build_kr_mdic(stems.c_str(), patterns.c_str(), nullptr, nullptr, tmp.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(word_analyses(d, "aa"), (analyses{{"", "/A"}}));
    EXPECT_EQ(word_analyses(d, "bbb"), (analyses{{"", "/B"}}));
    EXPECT_TRUE(word_analyses(d, "cc").empty());   // lines not beginning with '/' are not stem patterns
    // abc is 0, /A is 1 and /B is 2. The other three lines take no number: /E has an empty
    // pattern, plain lacks the slash and /W has no comma.
    EXPECT_EQ(d->nb_entries, 3u);
    EXPECT_TRUE(errors.any_starts_with("err:empty pattern in regex"));
    EXPECT_TRUE(errors.any_starts_with("err:wrong format in regex"));
    free_seg_mdic(d);

    // Affix patterns: an empty info still numbers its line.
    const std::string affixes = list("a.txt", "al,a\n");
    const std::string affix_patterns = list("ap.txt", ",y+\nq,\nr,z+\n");
    const std::string empty = list("e.txt", "");
    d = build_ar_mdic(stems.c_str(), empty.c_str(), affixes.c_str(), affix_patterns.c_str(), nullptr, tmp.c_str());
    ASSERT_NE(d, nullptr);
    // Here al is 0, the line with the empty info is 1 and r is 2, as "q," has no pattern and is
    // skipped. Had the empty info been passed over in the table alone, "zz" would name an entry
    // that is not there.
    const std::vector<uint32_t> z = entries_of(d->affix_fso, "zz");
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(affix_strings_of(d, z[0]), (std::vector<std::string>{"r"}));
    const std::vector<uint32_t> y = entries_of(d->affix_fso, "y");
    ASSERT_EQ(y.size(), 1u);
    EXPECT_TRUE(affix_strings_of(d, y[0]).empty());
    free_seg_mdic(d);
}

// A list of real size: 50,000 lines of 25,000 words, every word twice, over 50 tags.
TEST_F(SegMdicTest, AListOfFiftyThousandLinesBuilds)
{
    std::string lines;
    lines.reserve(50000 * 24);
    for (int i = 0; i < 25000; i++) {
        // 7919 shares no factor with 25000, so i * 7919 % 25000 takes each value from 0 to 24999
        // once, in scattered order. That leaves the sort real work and gives every word exactly
        // the two lines written here. The largest product, 24999 * 7919, is about 198 million and
        // fits an int.
        const std::string word = "w" + std::to_string(i * 7919 % 25000);
        lines += word + ",r" + std::to_string(i % 100) + ":T" + std::to_string(i % 50) + "\n";
        lines += word + ",s:T" + std::to_string((i + 1) % 50) + "\n";
    }
    const std::string stems = list("big.txt", lines);
    const std::string no_patterns = list("none.txt", "");
    for (int32_t type : {MDIC_O_DEFAULT, MDIC_O_AR_SEG}) {
        SCOPED_TRACE(type);
        seg_mdic *d = type == MDIC_O_DEFAULT
                          ? build_def_mdic(stems.c_str(), nullptr, nullptr, tmp.c_str())
                          : build_ar_mdic(stems.c_str(), no_patterns.c_str(), nullptr, nullptr, nullptr, tmp.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nb_entries, 25000u);
        // For i = 123 the word is w24037, as 123 * 7919 = 974037. Its lines are r23:T23, from 123
        // % 100 and 123 % 50, and s:T24, from 124 % 50.
        const std::string w = "w" + std::to_string(123 * 7919 % 25000);
        EXPECT_EQ(word_analyses(d, w), (analyses{{"r23", "T23"}, {"s", "T24"}}));
        // One past the last word, and longer by a digit than the listed w2500: a walk that stopped
        // at a prefix would find something.
        EXPECT_TRUE(word_analyses(d, "w25000").empty());
        free_seg_mdic(d);
    }
    EXPECT_TRUE(entries_in(tmp).empty());
}

TEST_F(SegMdicTest, ARegexLineWithoutTagEndsTheBuildAndLeavesNothing)
{
    ErrorRecorder errors;
    const std::string stems = list("s.txt", "abc,x:N\n");
    const std::string patterns = list("p.txt", "/,a+\n");
    // A slash with no name after it ends the whole build, whereas a line with an empty pattern or
    // a wrong format is reported and skipped.
    EXPECT_EQ(build_ar_mdic(stems.c_str(), patterns.c_str(), nullptr, nullptr, nullptr, tmp.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "no tag for regex");
    EXPECT_TRUE(entries_in(tmp).empty());
    // Missing inputs are errors, not crashes.
    const std::string missing = dir.at("none.txt");
    EXPECT_EQ(build_kr_mdic(missing.c_str(), patterns.c_str(), nullptr, nullptr, tmp.c_str()), nullptr);
    EXPECT_EQ(build_kr_mdic(stems.c_str(), nullptr, nullptr, nullptr, tmp.c_str()), nullptr);
    EXPECT_EQ(build_ar_mdic(stems.c_str(), patterns.c_str(), stems.c_str(), nullptr, nullptr, tmp.c_str()), nullptr);
    // An optional input that is named has to open: null would build without sequences, a missing
    // file does not.
    EXPECT_EQ(build_def_mdic(stems.c_str(), nullptr, missing.c_str(), tmp.c_str()), nullptr);
    EXPECT_TRUE(entries_in(tmp).empty());
}

// A folder opens as a file but cannot be read: every input read so is an error, never an
// empty input.
TEST_F(SegMdicTest, UnreadableInputsEndTheBuild)
{
    ErrorRecorder errors;
    const std::string stems = list("s.txt", "abc,x:N\n");
    const std::string patterns = list("p.txt", "/NUM,[0-9]+\n");
    const std::string folder = dir.at("folder");
    mkdir(folder.c_str(), 0700);
    // Each of the five calls puts the folder in the place of one input and gives the others as
    // readable files or null, so that input alone can make the build fail: first the sequence
    // patterns of two kinds, then the stem patterns, the stem list and the sequence list.
    EXPECT_EQ(build_def_mdic(stems.c_str(), nullptr, folder.c_str(), tmp.c_str()), nullptr);
    EXPECT_EQ(build_kr_mdic(stems.c_str(), patterns.c_str(), nullptr, folder.c_str(), tmp.c_str()), nullptr);
    EXPECT_EQ(build_kr_mdic(stems.c_str(), folder.c_str(), nullptr, nullptr, tmp.c_str()), nullptr);
    EXPECT_EQ(build_def_mdic(folder.c_str(), nullptr, nullptr, tmp.c_str()), nullptr);
    EXPECT_EQ(build_ar_mdic(stems.c_str(), patterns.c_str(), nullptr, nullptr, folder.c_str(), tmp.c_str()), nullptr);
    EXPECT_TRUE(entries_in(tmp).empty());
}

TEST_F(SegMdicTest, InputsGivenWithFoldersBuild)
{
    const std::string data = dir.at("data");
    mkdir(data.c_str(), 0700);
    dir.write("data/ar.txt", "abc,x:N\n");
    dir.write("data/p.txt", "/NUM,[0-9]+\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    seg_mdic *relative = build_ar_mdic("data/ar.txt", "data/p.txt", nullptr, nullptr, nullptr, "tmp");
    // Goes back before the result is checked: the current directory belongs to the process, and an
    // assertion leaving the test early would hand the wrong one to the tests after it.
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(word_analyses(relative, "abc"), (analyses{{"x", "N"}}));
    free_seg_mdic(relative);
    const std::string absolute = data + "/ar.txt";
    const std::string patterns = data + "/p.txt";
    seg_mdic *d = build_fa_mdic(absolute.c_str(), patterns.c_str(), absolute.c_str(), nullptr, nullptr, tmp.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(word_analyses(d, "abc"), (analyses{{"x", "N"}}));
    free_seg_mdic(d);
    EXPECT_TRUE(entries_in(tmp).empty());
}

TEST_F(SegMdicTest, AWrittenRecordReadsBackAlike)
{
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_FA_SEG, MDIC_O_KR_SEG, MDIC_O_DEFAULT}) {
        SCOPED_TRACE(type);
        seg_mdic *d = build(type);
        ASSERT_NE(d, nullptr);
        const std::string bytes = body_of(d);
        seg_mdic *back = read_body(bytes, type);
        expect_same_seg_mdic(d, back);
        EXPECT_EQ(word_analyses(back, "abc"), (analyses{{"x", "N"}, {"y", "V"}}));
        EXPECT_EQ(body_of(back), bytes);
        free_seg_mdic(back);
        free_seg_mdic(d);
    }
}

// The body rebuilt field by field from the record: little-endian words, each automaton in
// its stream form behind its flag, the pool's bytes last.
std::string expected_body(const seg_mdic *d)
{
    // Built without fwrite_seg_mdic_body, so a change of the format made alike in the writer and
    // the reader, which a round trip would not notice, shows here.
    std::string out;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto automaton = [&](fso *f) {
        out += qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_fso_stream(file, f), 1); });
    };
    word(1);
    word(d->affix_fso != nullptr ? 1 : 0);
    if (d->affix_fso != nullptr)
        automaton(d->affix_fso);
    word(d->nb_affix_entries);
    for (uint32_t k = 0; k < d->nb_affix_entries; k++) {
        word(d->affix_counts[k]);
        for (uint32_t i = 0; i < d->affix_counts[k]; i++)
            word(static_cast<uint32_t>(d->affix_strings[k][i]));
    }
    word(d->nb_entries);
    // The stem automaton is written without a flag: it follows the number of entries directly, and
    // the other two are the ones that may be absent.
    automaton(d->stem_fso);
    for (uint32_t k = 0; k < d->nb_entries; k++) {
        word(d->entry_counts[k]);
        // Stems and tags are two arrays in memory but alternate in the file: an entry with x:N and
        // y:V is the count 2, then the offsets of x, N, y and V.
        for (uint32_t i = 0; i < d->entry_counts[k]; i++) {
            word(static_cast<uint32_t>(d->entry_stems[k][i]));
            word(static_cast<uint32_t>(d->entry_tags[k][i]));
        }
    }
    word(d->sequence_fso != nullptr ? 1 : 0);
    if (d->sequence_fso != nullptr)
        automaton(d->sequence_fso);
    word(d->text_len);
    out.append(d->text->buff, d->text_len);
    return out;
}

TEST_F(SegMdicTest, TheBodyIsLaidFieldByField)
{
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_DEFAULT}) {
        SCOPED_TRACE(type);
        seg_mdic *d = build(type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(body_of(d), expected_body(d));
        free_seg_mdic(d);
    }
    const std::string stems = list("plain.txt", "a,x:N\n");
    seg_mdic *bare = build_def_mdic(stems.c_str(), nullptr, nullptr, tmp.c_str());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(body_of(bare), expected_body(bare));
    free_seg_mdic(bare);
}

TEST_F(SegMdicTest, AbsentAutomataWriteFlagsZero)
{
    const std::string stems = list("s.txt", "a,x:N\n");
    seg_mdic *d = build_def_mdic(stems.c_str(), nullptr, nullptr, tmp.c_str());
    ASSERT_NE(d, nullptr);
    const std::string bytes = body_of(d);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("\1\0\0\0\0\0\0\0\0\0\0\0", 12));   // version, no affixes, 0 entries
    // The sequence flag sits before the pool: text_len and the pool end the body.
    const size_t pool_at = bytes.size() - d->text_len;
    // text_len takes the 4 bytes just before the pool and the flag the 4 before that, so the flag
    // starts 8 bytes ahead of pool_at.
    EXPECT_EQ(bytes.substr(pool_at - 8, 4), std::string("\0\0\0\0", 4));
    seg_mdic *back = read_body(bytes, MDIC_O_DEFAULT);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->affix_fso, nullptr);
    EXPECT_EQ(back->sequence_fso, nullptr);
    free_seg_mdic(back);
    free_seg_mdic(d);
}

TEST_F(SegMdicTest, DamagedBodiesAreRefused)
{
    seg_mdic *d = build(MDIC_O_AR_SEG);
    ASSERT_NE(d, nullptr);
    const std::string bytes = body_of(d);
    free_seg_mdic(d);
    ErrorRecorder errors;
    std::string wrong = bytes;
    wrong[0] = 2;
    EXPECT_EQ(read_body(wrong, MDIC_O_AR_SEG), nullptr);
    EXPECT_EQ(errors.last(), SEG_MDIC_BAD_VERSION);
    // Every shorter length is tried, from nothing to all but the last byte. None may pass: the
    // pool ends the body, so even one byte less leaves it short of text_len.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_body(bytes.substr(0, cut), MDIC_O_AR_SEG), nullptr);
    }
    // An offset past the pool, and a pool that does not end its last string.
    std::string far = bytes;
    // The last byte is the zero that ends the pool's last string; without it a read of that string
    // would run past the pool.
    far[far.size() - 1] = 'x';
    EXPECT_EQ(read_body(far, MDIC_O_AR_SEG), nullptr);
    // Through the dispatch, with the type word in front.
    const std::string whole = std::string("\5\0\0\0", 4) + bytes;
    FILE *stream = qv_test::stream_of(whole);
    mdic_o *o = fread_mdic_o(stream);
    p_fclose(stream);
    if (o != nullptr) {   // when the Arabic kind is registered
        EXPECT_EQ(o->type, MDIC_O_AR_SEG);
        free_mdic_o(o);
    }
}

// Walks index the entry tables by the automata's final types: a body whose automaton names
// an entry past its table is refused by the reader.
TEST_F(SegMdicTest, AutomataNamingEntriesPastTheTablesAreRefused)
{
    seg_mdic *d = build(MDIC_O_AR_SEG);
    ASSERT_NE(d, nullptr);
    // Both tables hold three entries, so after the decrement the body lists two while an automaton
    // still names number 2. The writer goes by the lowered count, which keeps the body well formed
    // otherwise. The count is put back before the next round, so each round has a single damage
    // and the final free sees the full tables.
    uint32_t *counts[] = {&d->nb_entries, &d->nb_affix_entries};
    for (uint32_t *nb : counts) {
        SCOPED_TRACE(nb == &d->nb_entries ? "stems" : "affixes");
        ErrorRecorder errors;
        (*nb)--;   // the last entry is still named by its pattern's final states
        const std::string bytes = body_of(d);
        EXPECT_EQ(read_body(bytes, MDIC_O_AR_SEG), nullptr);
        EXPECT_TRUE(errors.any_contains("Corrupt segmenting dictionary"));
        (*nb)++;
    }
    free_seg_mdic(d);
}

TEST_F(SegMdicTest, OffsetsOutsideThePoolAreRefused)
{
    seg_mdic *d = build(MDIC_O_AR_SEG);
    ASSERT_NE(d, nullptr);
    // The offsets of "x" and "V" in the entry of abc, and of the empty third string in that of al:
    // one in each of the three offset arrays.
    int32_t *const offsets[] = {&d->entry_stems[0][0], &d->entry_tags[0][1], &d->affix_strings[0][2]};
    for (int32_t *offset : offsets) {
        // text_len is the smallest offset outside the pool, whose last valid one is text_len - 1;
        // -1 turns into a huge number if taken as unsigned.
        for (int32_t bad : {static_cast<int32_t>(d->text_len), -1, INT32_MAX}) {
            SCOPED_TRACE(bad);
            ErrorRecorder errors;
            const int32_t kept = *offset;
            *offset = bad;
            EXPECT_EQ(read_body(body_of(d), MDIC_O_AR_SEG), nullptr);
            EXPECT_TRUE(errors.any_contains("an offset lies outside the strings"));
            // The same damage goes through the image as well, which is read by another function
            // than the body. The vector of 64-bit words keeps the block aligned, and size / 8
            // needs the size to be a multiple of 8.
            const uint64_t size = mem_seg_mdic(d);
            std::vector<uint64_t> image(size / 8);
            ASSERT_EQ(serialize_seg_mdic(image.data(), d), size);
            const image_extent extent = qv_test::extent_between(image.data(), image.data(), size);
            EXPECT_EQ(offset_pointers_seg_mdic(image.data(), &extent), nullptr);
            *offset = kept;
        }
    }
    free_seg_mdic(d);
}

TEST_F(SegMdicTest, TheWriterSurvivesEveryFailingWrite)
{
    seg_mdic *d = build(MDIC_O_AR_SEG);
    ASSERT_NE(d, nullptr);
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *file) { return fwrite_seg_mdic_body(d, file) == 1; });
    EXPECT_EQ(whole, body_of(d));
    free_seg_mdic(d);
}

// The image in a block built at one address, copied to another, the first block freed.
seg_mdic *relocated_copy(const seg_mdic *d, std::vector<uint64_t> *moved)
{
    // The returned header points into *moved, so the vector has to outlive it and must not be
    // resized. The first block is freed before relocation: a pointer left unshifted would lead
    // into released memory instead of quietly reading the old copy.
    const uint64_t size = mem_seg_mdic(d);
    EXPECT_GT(size, 0u);
    auto *built = static_cast<uint64_t *>(qv_alloc0(size));
    EXPECT_EQ(serialize_seg_mdic(built, d), size);
    moved->assign(size / 8, 0);
    std::memcpy(moved->data(), built, size);
    qv_free(built);
    const image_extent extent = qv_test::extent_between(built, moved->data(), size);
    return offset_pointers_seg_mdic(moved->data(), &extent);
}

void expect_answers_alike(const seg_mdic *d, const seg_mdic *image)
{
    expect_same_seg_mdic(d, image);
    // "ab" and "abcd" are a prefix and an extension of a listed word and must find nothing, which
    // is compared too. The expected answers come from d and are not fixed, because "2024" is known
    // just to the kinds with stem patterns.
    for (const char *word : {"abc", "kitab", "2024", "ab", "abcd"})
        EXPECT_EQ(word_analyses(image, word), word_analyses(d, word)) << word;
    if (d->affix_fso != nullptr) {
        for (const char *affix : {"al", "wa", "xx", "a"})
            EXPECT_EQ(entries_of(image->affix_fso, affix), entries_of(d->affix_fso, affix)) << affix;
    }
    if (d->sequence_fso != nullptr) {
        for (const char *sequence : {"N/", "P/N/", "N/N/"})
            EXPECT_EQ(entries_of(image->sequence_fso, sequence), entries_of(d->sequence_fso, sequence));
    }
}

TEST_F(SegMdicTest, ImagesRelocatedElsewhereAnswerAlike)
{
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_FA_SEG, MDIC_O_KR_SEG, MDIC_O_DEFAULT}) {
        SCOPED_TRACE(type);
        seg_mdic *d = build(type);
        ASSERT_NE(d, nullptr);
        std::vector<uint64_t> moved;
        seg_mdic *image = relocated_copy(d, &moved);
        ASSERT_NE(image, nullptr);
        expect_answers_alike(d, image);
        rm_offset_seg_mdic(image, nullptr);

        // Written directly to a file: pointers as file offsets, read back and relocated.
        const std::string path = dir.at("image" + std::to_string(type));
        ASSERT_EQ(create_mmapfile_direct_seg_mdic(d, path.c_str()), 1);
        const std::string file = qv_test::bytes_of_file(path);
        ASSERT_EQ(file.size() % 8, 0u);
        std::vector<uint64_t> words(file.size() / 8);
        // Copied into 64-bit words because the bytes of a std::string are not promised the
        // alignment the image's fields need.
        std::memcpy(words.data(), file.data(), file.size());
        // The stored pointers count from the start of the file, so the address they were built for
        // is given as null.
        const image_extent extent = qv_test::extent_between(nullptr, words.data(), file.size());
        seg_mdic *mapped = offset_pointers_seg_mdic(words.data(), &extent);
        ASSERT_NE(mapped, nullptr);
        expect_answers_alike(d, mapped);
        rm_offset_seg_mdic(mapped, nullptr);
        free_seg_mdic(d);
    }
}

TEST_F(SegMdicTest, ImagesRelocatedIntoAPoolAnswerAlike)
{
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_DEFAULT}) {
        SCOPED_TRACE(type);
        seg_mdic *d = build(type);
        ASSERT_NE(d, nullptr);
        const uint64_t size = mem_seg_mdic(d);
        auto *built = static_cast<uint64_t *>(qv_alloc0(size));
        ASSERT_EQ(serialize_seg_mdic(built, d), size);
        std::vector<uint64_t> moved(size / 8);
        std::memcpy(moved.data(), built, size);
        qv_free(built);
        const image_extent extent = qv_test::extent_between(built, moved.data(), size);
        plmr *region = init_plmr(4096);
        // The header comes from the region here, so the same region has to be passed to
        // rm_offset_seg_mdic and may be freed only after that call.
        seg_mdic *pooled = offset_pointers_seg_mdic_with_plmr(moved.data(), &extent, region);
        ASSERT_NE(pooled, nullptr);
        expect_answers_alike(d, pooled);
        // The pool form leaves the image's bytes alone: a second header over them answers too.
        seg_mdic *again = offset_pointers_seg_mdic(moved.data(), &extent);
        ASSERT_NE(again, nullptr);
        rm_offset_seg_mdic(pooled, region);
        free_plmr(region);
        expect_answers_alike(d, again);
        rm_offset_seg_mdic(again, nullptr);
        free_seg_mdic(d);
    }
}

TEST_F(SegMdicTest, TheShellReleasesTheImageHeadersOfEachKind)
{
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_FA_SEG, MDIC_O_KR_SEG}) {
        SCOPED_TRACE(type);
        seg_mdic *d = build(type);
        ASSERT_NE(d, nullptr);
        // The mdic_o functions choose the kind by the record's type, which they have to read
        // through this cast.
        const uint64_t size = mem_mdic_o(reinterpret_cast<mdic_o *>(d));
        ASSERT_GT(size, 0u);
        // The extra word leaves room for a size that is not a multiple of 8.
        std::vector<uint64_t> block(size / 8 + 1);
        ASSERT_EQ(serialize_mdic_o(block.data(), reinterpret_cast<mdic_o *>(d)), size);
        // The cast gives both list elements the type plmr *, without which the loop could not
        // deduce one. Both rounds relocate the same block, so the first must leave its bytes
        // usable, and free_plmr is called with null in the first.
        for (plmr *pool : {static_cast<plmr *>(nullptr), init_plmr(4096)}) {
            const image_extent extent = qv_test::extent_between(block.data(), block.data(), size);
            mdic_o *r = offset_pointers_mdic_o_with_plmr(block.data(), &extent, pool);
            ASSERT_NE(r, nullptr);
            expect_answers_alike(d, reinterpret_cast<seg_mdic *>(r));
            rm_offset_mdic_o(r, pool);   // the arrays inside the image are never freed
            free_plmr(pool);
        }
        free_seg_mdic(d);
    }
    // The default kind has no image dispatch: its release is refused like its relocation.
    ErrorRecorder errors;
    seg_mdic *d = init_def_mdic();
    // Nothing is released by the refused call, so the record is still owned here and freed below
    // with free_seg_mdic.
    rm_offset_mdic_o(reinterpret_cast<mdic_o *>(d), nullptr);
    EXPECT_EQ(errors.last(), MDIC_O_INVALID_TYPE);
    free_seg_mdic(d);
}

TEST_F(SegMdicTest, DamagedImagesAreRefusedAndFailedFilesRemoved)
{
    seg_mdic *d = build(MDIC_O_KR_SEG);
    ASSERT_NE(d, nullptr);
    const std::string image = qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_seg_mdic(f, d), 0u); });
    {
        ErrorRecorder errors;
        // cut marks a shortened image, which has to be refused. Other damage may leave an image
        // that still reads as valid, so a header is accepted then, provided the walks below stay
        // within the bytes.
        qv_test::for_each_damaged_image(image, [&](const void *bytes, const image_extent &extent, bool cut) {
            seg_mdic *r = offset_pointers_seg_mdic(bytes, &extent);
            if (cut) {
                EXPECT_EQ(r, nullptr);
            }
            if (r == nullptr)
                return;
            // What relocation accepts is safe to walk and to read.
            for (const char *word : {"abc", "kitab", "2024", "al", "xx"}) {
                // The answers are not compared: on a damaged image they may differ, and what
                // counts is that the walk ends without touching memory outside.
                word_analyses(r, word);
                if (r->affix_fso != nullptr)
                    entries_of(r->affix_fso, word);
            }
            if (r->sequence_fso != nullptr)
                entries_of(r->sequence_fso, "N/N/");
            rm_offset_seg_mdic(r, nullptr);
        });
    }
    const std::string whole = qv_test::run_save_failure_loop(
        [&](const std::string &path) {
            // After a failure the file must not exist under its name, as a partial image could
            // later be opened as if it were complete.
            const bool ok = create_mmapfile_direct_seg_mdic(d, path.c_str()) == 1;
            if (!ok) {
                EXPECT_NE(access(path.c_str(), F_OK), 0) << "a partial image was left";
            }
            return ok;
        },
        64);
    EXPECT_EQ(whole, image);
    {
        ErrorRecorder errors;
        EXPECT_EQ(create_mmapfile_direct_seg_mdic(d, dir.at("no/such/dir").c_str()), 0);
        EXPECT_TRUE(errors.any_contains("cannot open file for writing"));
    }
    free_seg_mdic(d);
}

}  // namespace
