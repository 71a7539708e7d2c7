// Tests of hash_match: match modes, nested and overlapping patterns, escapes.
#include "qvcl/hash_match.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/huf_hash_string.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds a matcher from a pattern text and removes it at the end of the test. A failed build
// leaves m null, so each test checks it first; the destructor then still runs, with null.
struct Matcher {
    qv_test::ScratchDir dir;
    hash_match *m = nullptr;
    explicit Matcher(const std::string &source)
    {
        set_trace_build_classifier(0);
        // A comma separates the pattern from its number and a slash separates the words, in the
        // patterns as in the texts.
        m = build_from_file_hash_match(dir.write("patterns.txt", source).c_str(), ',', '/', 0, 1, 1, nullptr);
    }
    ~Matcher() { rm_hash_match(m, 0); }
};

// One match: the first and last word, counted from 0 and both included, and the byte range. low is
// the first byte. high is the last byte, except that a match ending with the text has the text's
// length: in "a/b/c" the match b is 2 to 2, but a/b/c is 0 to 5.
struct Found {
    int first, last, low, high;
    bool operator==(const Found &) const = default;
};
// Lets failed comparisons print matches in readable form instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Found &f)
{
    return out << "[" << f.first << "-" << f.last << "](" << f.low << "," << f.high << ")";
}

// Runs the matcher on a copy of the text and gathers its three result tables into one list. The
// copy is needed because the matcher takes a writable buffer and may change it while it works; it
// must be as before when the call returns.
std::vector<Found> match(const hash_match *m, const std::string &text, int mode, int single_word,
                         std::vector<uint32_t> *infos = nullptr)
{
    // Small starting sizes, so texts with many matches make the tables grow.
    dl_tab *wb = init_dl_tab(2), *cb = init_dl_tab(2), *en = init_dl_tab(1);
    std::string buffer = text;
    const uint32_t n = match_pattern_hash_match(wb, cb, en, buffer.data(), '/', m, mode, single_word);
    EXPECT_EQ(buffer, text) << "the text is restored";
    std::vector<Found> found;
    for (uint32_t j = 0; j < n; j++) {
        // The word and byte tables hold two numbers for each match, so match j is at 2 * j and 2 *
        // j + 1; the entry table holds one.
        found.push_back({get_at_dl_tab(wb, 2 * j), get_at_dl_tab(wb, 2 * j + 1), get_at_dl_tab(cb, 2 * j),
                         get_at_dl_tab(cb, 2 * j + 1)});
        if (infos != nullptr) {
            const auto at = static_cast<uint32_t>(get_at_dl_tab(en, j));
            // The entry is the data position of the number after the pattern.
            infos->push_back(at);
        }
    }
    free_dl_tab(wb);
    free_dl_tab(cb);
    free_dl_tab(en);
    return found;
}

struct ModeCase {
    int mode;
    int single_word;
    std::vector<Found> want;
};

TEST(HashMatch, ModesChooseAmongNestedMatches)
{
    Matcher p("a/b/c,1\nb,2\n");
    ASSERT_NE(p.m, nullptr);
    // The length is counted in words: a/b/c has three.
    EXPECT_EQ(p.m->longest, 3u);
    const Found outer{0, 2, 0, 5}, inner{1, 1, 2, 2};   // last word: the text's length
    // b lies inside a/b/c. Mode 0 gives both, mode 2 the inner one, modes 1 and 3 the outer one.
    // With single_word 0 a match of one word is left out, so mode 0 loses b. Modes 7 and -1 give
    // no matches.
    const ModeCase cases[] = {
        {0, 1, {outer, inner}}, {2, 1, {inner}}, {1, 1, {outer}}, {3, 1, {outer}},
        {0, 0, {outer}}, {7, 1, {}}, {-1, 1, {}},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " single " << c.single_word);
        EXPECT_EQ(match(p.m, "a/b/c", c.mode, c.single_word), c.want);
    }
}

TEST(HashMatch, TextEqualToAPatternGivesItAndEveryShorterOneInside)
{
    Matcher p("x/y/z,1\nx/y,2\ny,3\nz,4\nq,5\n");
    ASSERT_NE(p.m, nullptr);
    // q is a pattern but not in the text, so four of the five patterns are found.
    const std::vector<Found> want = {{0, 2, 0, 5}, {0, 1, 0, 2}, {1, 1, 2, 2}, {2, 2, 4, 5}};
    auto found = match(p.m, "x/y/z", 0, 1);
    // Sorts by first word and then longer matches first, the order of the expected list, so the
    // test does not depend on the order in which the matcher reports them.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.first != b.first ? a.first < b.first : a.last > b.last;
    });
    EXPECT_EQ(found, want);
}

TEST(HashMatch, LeftmostLongestDoesNotOverlapAndModeOneReachesBeyond)
{
    // The patterns form a chain: b/c/d shares b with the first and d with the third. In mode 1 d/e
    // is reported as well, since it ends at word 4 and b/c/d at word 3.
    Matcher p("a/b,1\nb/c/d,2\nd/e,3\n");
    ASSERT_NE(p.m, nullptr);
    // Mode 3 skips b/c/d (starts inside a/b); mode 1 takes it because it reaches beyond.
    EXPECT_EQ(match(p.m, "a/b/c/d/e", 3, 0), (std::vector<Found>{{0, 1, 0, 2}, {3, 4, 6, 9}}));
    EXPECT_EQ(match(p.m, "a/b/c/d/e", 1, 0), (std::vector<Found>{{0, 1, 0, 2}, {1, 3, 2, 6}, {3, 4, 6, 9}}));
}

TEST(HashMatch, EscapedCommaMatchesARealComma)
{
    // In the file this is a backslash and a c. A real comma would end the pattern there and leave
    // the rest to be read as its number.
    Matcher p("one\\ctwo/three,6\n");
    ASSERT_NE(p.m, nullptr);
    // "zero/" takes bytes 0 to 4, so the match starts at 5; its 13 bytes end at 17. More text
    // follows, so high is the last byte and not the length.
    EXPECT_EQ(match(p.m, "zero/one,two/three/four", 0, 0), (std::vector<Found>{{1, 2, 5, 17}}));
    // The escape belongs to the pattern file only. In a text, a backslash and c are ordinary
    // characters.
    EXPECT_TRUE(match(p.m, "one\\ctwo/three", 0, 0).empty());
}

TEST(HashMatch, WordFailingTheFactorFilterDoesNotStopTheExtensionByItself)
{
    // Patterns longer than any text here; the cross filter of the pairs decides.
    Matcher p("a/b/c/d,1\n");
    ASSERT_NE(p.m, nullptr);
    // zz is in no pattern, yet it only ends the extension; the match completed before it must
    // still be given.
    EXPECT_EQ(match(p.m, "a/b/c/d/zz", 0, 0), (std::vector<Found>{{0, 3, 0, 6}}));
    EXPECT_TRUE(match(p.m, "a/b/zz/d", 0, 0).empty());
    // A text that stops after the start of a pattern gives nothing.
    EXPECT_TRUE(match(p.m, "a/b/c", 0, 0).empty());
}

TEST(HashMatch, LongTextsUseTheGrowableTables)
{
    Matcher p("w7/w8,1\n");
    ASSERT_NE(p.m, nullptr);
    // 500 words counting w0 to w9 again and again, so w7/w8 occurs once in every ten: 50 matches,
    // far more than the tables start with room for.
    std::string text;
    for (int i = 0; i < 500; i++)
        text += (i ? "/w" : "w") + std::to_string(i % 10);
    EXPECT_EQ(match(p.m, text, 0, 0).size(), 50u);
}

TEST(HashMatch, FilterTestsAndNullMatcher)
{
    Matcher p("a/b/c,1\nb,2\n");
    ASSERT_NE(p.m, nullptr);
    // Both patterns count: a starts a/b/c, and b is a start only because it is a pattern itself.
    EXPECT_EQ(is_pref_hash_match("a", p.m), 1);
    EXPECT_EQ(is_pref_hash_match("b", p.m), 1);
    EXPECT_EQ(is_factor_hash_match("c", p.m), 1);
    // The cross filter is asked about two neighbouring words, here the two pairs inside a/b/c.
    EXPECT_EQ(is_cross_hash_match("a/b", p.m), 1);
    EXPECT_EQ(is_cross_hash_match("b/c", p.m), 1);
    EXPECT_EQ(p.m->prefix.bits, 108u);   // 4 × 2 lines + 100
    EXPECT_EQ(p.m->prefix.byte_count, 29u);

    qv_test::ErrorRecorder errors;
    dl_tab *t = init_dl_tab(2);
    char text[] = "a/b";
    // With a null matcher the call reports the failed condition and returns 0 matches, so one
    // table can serve for all three results.
    EXPECT_EQ(match_pattern_hash_match(t, t, t, text, '/', nullptr, 0, 1), 0u);
    EXPECT_NE(errors.last().find("hash_match != NULL"), std::string::npos);
    free_dl_tab(t);

    EXPECT_EQ(build_from_file_hash_match("/nonexistent/p", ',', '/', 0, 1, 1, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "/nonexistent/p: cannot open file\n");
}

// Feeds the input to one of the stream functions and returns what it printed. run is a plain
// function pointer, so lambdas given to it cannot capture; the matcher is therefore passed along
// as an argument.
std::string run_with_input(const std::string &input, void (*run)(FILE *, FILE *, const hash_match *), const hash_match *m)
{
    FILE *in = qv_test::stream_of(input);
    const std::string out = qv_test::bytes_written_by([&](FILE *o) { run(o, in, m); });
    fclose(in);
    return out;
}

TEST(HashMatch, FileMatcherPrintsEveryLine)
{
    Matcher p("a/b,1\n");
    ASSERT_NE(p.m, nullptr);
    // Three input lines give one list of matches, closed by a blank line, and a single "No match".
    const std::string out = run_with_input(
        "x/a/b\n\nnothing\n",
        [](FILE *o, FILE *i, const hash_match *m) { match_file_hash_match(o, i, m, 0, 1); }, p.m);
    // The number in parentheses is a position in the dictionary's data. It is looked up rather
    // than written out, so the test does not depend on the layout.
    const uint32_t entry = get_bv_pos(nullptr, "a/b", p.m->dict);
    EXPECT_EQ(out, "1 matches:\n[1-2](" + std::to_string(entry) + "): a/b.\n\nNo match\n");

    // A match of an empty word ends before it starts: it prints an empty text.
    Matcher empty(",1\n");
    ASSERT_NE(empty.m, nullptr);
    // Two slashes in a row enclose an empty word, which is word 1 and matches the empty pattern.
    const std::string printed = run_with_input(
        "a//b\n", [](FILE *o, FILE *i, const hash_match *m) { match_file_hash_match(o, i, m, 0, 1); }, empty.m);
    const uint32_t empty_entry = get_bv_pos(nullptr, "", empty.m->dict);
    EXPECT_EQ(printed, "1 matches:\n[1-1](" + std::to_string(empty_entry) + "): .\n\n");
}

TEST(HashMatch, TestShellAnswersInEachMode)
{
    Matcher p("a/b,4\n");
    ASSERT_NE(p.m, nullptr);
    // The shell starts by looking up whole patterns and prints their numbers; *pref, *factor and
    // *cross switch the question asked of the lines after them, and *member switches back. Two a/b
    // lines follow *q but only one answer does: *quit ends the run before the last.
    const std::string out = run_with_input("a/b\nzz\n*pref\na\nb\n*factor\nb\n*cross\na/b\n*q\n*member\na/b\n*quit\na/b\n",
                                           test_shell_hash_match, p.m);
    EXPECT_EQ(out, "a/b: 4.\nOUT: zz\nPREF: a.\nOUT PREF: b.\nFACTOR: b.\nCROSS: a/b.\na/b: 4.\n");
    const std::string help = run_with_input("*h\n", test_shell_hash_match, p.m);
    EXPECT_EQ(help.substr(0, 21), "*h: list of commands\n");
    EXPECT_NE(help.find("the value\n*q : quit\n"), std::string::npos);
}

TEST(HashMatch, RoundTripInBothVersions)
{
    Matcher p("a/b/c,1\nb,2\nx\\cy/z,3\n");
    ASSERT_NE(p.m, nullptr);
    // The flush is part of success. Bytes may sit in the stream's buffer, and a full device shows
    // only when they are written out.
    const std::string bytes = qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_hash_match(f, p.m) == 1 && fflush(f) == 0; }, 512);
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(398373) + qv_test::le32(2));
    hash_match *back = qv_test::read_from_bytes(bytes, read_hash_match);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->longest, 3u);
    EXPECT_EQ(match(back, "a/b/c", 0, 1), match(p.m, "a/b/c", 0, 1));
    // The pattern with the escaped comma must still match a real comma after reading back.
    EXPECT_EQ(match(back, "q/x,y/z", 0, 1).size(), 1u);
    // Writing the matcher that was read must give the very same bytes, so nothing is lost or
    // reordered on the way.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { write_hash_match(f, back); }), bytes);
    rm_hash_match(back, 0);

    // With this stamp set the writer uses layout 1. The setting is global, so it goes back to 0
    // straight after the write.
    set_qv_write_time_stamp(20000101);
    const std::string old = qv_test::bytes_written_by([&](FILE *f) { write_hash_match(f, p.m); });
    set_qv_write_time_stamp(0);
    EXPECT_EQ(old.substr(4, 4), qv_test::le32(1));
    // Layout 1 is four bytes shorter and does not give the longest pattern length, which then
    // reads as QV_NONE. Matching has to work without that limit.
    EXPECT_EQ(old.size() + 4, bytes.size());
    hash_match *v1 = qv_test::read_from_bytes(old, read_hash_match);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->longest, QV_NONE);
    EXPECT_EQ(match(v1, "a/b/c", 3, 1).size(), 1u);
    rm_hash_match(v1, 0);
}

TEST(HashMatch, DamagedFilesAreRefusedCleanly)
{
    Matcher p("a/b/c,1\nb,2\n");
    ASSERT_NE(p.m, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_hash_match(f, p.m); });
    qv_test::ErrorRecorder errors;
    // The type is changed by one while the record behind it stays whole; the message repeats the
    // number that was read.
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(398374) + bytes.substr(4), read_hash_match), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (398374)\n");
    EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, 4) + qv_test::le32(3) + bytes.substr(8), read_hash_match),
              nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (3)\n");
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        // Taken before each read, so that every cut has to add a message of its own.
        const size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_hash_match), nullptr);
        EXPECT_GT(errors.count(), before);   // a cut record says so, wherever it is cut
    }
    // Changes four bits of one byte at a time, after the type and version tested above. Many such
    // records may still be accepted, so no result is expected; an accepted matcher must only run
    // and be removed without a crash.
    for (size_t at = 8; at < bytes.size(); at++) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        hash_match *m = qv_test::read_from_bytes(damaged, read_hash_match);
        if (m != nullptr) {
            match(m, "a/b/c/b/a", 0, 1);
            rm_hash_match(m, 0);
        }
    }
}

}  // namespace

namespace {

TEST(HashMatch, ImageMappedElsewhereMatchesLikeTheMatcher)
{
    Matcher p("a/b/c,1\nb,2\nx\\cy/z,3\n");
    ASSERT_NE(p.m, nullptr);
    const uint64_t size = mem_hash_match(p.m);
    // The image is kept in 64-bit words, which gives it the alignment of its largest numbers and
    // pointers.
    std::vector<uint64_t> image(size / 8, 0);
    ASSERT_EQ(serialize_hash_match(image.data(), p.m), size);
    qv_test::ReadOnlyMapping mapped(image.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    // The third argument is the address the image was written for. The mapping lies elsewhere, so
    // the pointers stored in the image have to be moved by the difference.
    const image_extent extent = image_extent_of(mapped.address, size, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    hash_match *m = offset_pointers_hash_match(reinterpret_cast<const hash_match *>(mapped.address), &extent);
    ASSERT_NE(m, nullptr);
    // An owner of -1 marks a matcher whose parts lie in an image. Removing it must leave the
    // mapping alone, which is why rm_hash_match can be called on it here.
    EXPECT_EQ(m->owner, -1);
    for (const char *text : {"a/b/c", "q/x,y/z", "b/b/a/b/c/c"})
        for (int mode : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << text << " mode " << mode);
            EXPECT_EQ(match(m, text, mode, 1), match(p.m, text, mode, 1));
        }
    rm_hash_match(m, 0);

    FILE *file = tmpfile();
    ASSERT_EQ(serialize_to_file_hash_match(file, p.m), size);
    qv_test::ReadOnlyMapping from_file(file);
    // An image written to a file is based on address 0, unlike the one above, which is based on
    // the vector.
    const image_extent file_extent = image_extent_of(from_file.address, from_file.length, 0, "patterns.img");
    m = offset_pointers_hash_match(reinterpret_cast<const hash_match *>(from_file.address), &file_extent);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(match(m, "a/b/c", 2, 1), (std::vector<Found>{{1, 1, 2, 2}}));
    rm_hash_match(m, 0);
    fclose(file);

    // Damaged words: refused, or a matcher whose matching stays inside the mapping.
    qv_test::ErrorRecorder errors;
    for (size_t word = 0; word < image.size(); word++) {
        std::vector<uint64_t> damaged = image;
        // Flips bits 7, 8 and 45. A stored pointer is thrown far outside the image, and a word
        // holding two 32-bit numbers is changed in both of them.
        damaged[word] ^= 0x0000200000000180ULL;
        qv_test::ReadOnlyMapping bad(damaged.data(), size);
        // The base stays the address of the undamaged image, because the pointers in the copy
        // still refer to it.
        const image_extent bad_extent = image_extent_of(bad.address, size, reinterpret_cast<uintptr_t>(image.data()), nullptr);
        hash_match *d = offset_pointers_hash_match(reinterpret_cast<const hash_match *>(bad.address), &bad_extent);
        if (d != nullptr) {
            match(d, "a/b/c/x,y/z", 0, 1);
            rm_hash_match(d, 0);
        }
    }
}

}  // namespace

namespace {

TEST(HashMatch, RefusedAllocationsFailCleanlyInBuildAndRead)
{
    qv_test::ScratchDir dir;
    // The last two patterns have the same length and differ only in gh against XY, so the build
    // also has to tell apart keys that look nearly alike.
    const std::string path = dir.write("p.txt", "a/b/c,1\nb,2\nabcdefghi/j,3\nabcdefXYi/j,4\n");
    set_trace_build_classifier(0);
    qv_test::run_sampled_fault_loop(
        [&] { return build_from_file_hash_match(path.c_str(), ',', '/', 0, 1, 1, nullptr); },
        [](hash_match *m) { rm_hash_match(m, 0); });
    hash_match *m = build_from_file_hash_match(path.c_str(), ',', '/', 0, 1, 1, nullptr);
    ASSERT_NE(m, nullptr);
    // Written outside the loops, so the read loop starts from a complete record.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_hash_match(f, m); });
    rm_hash_match(m, 0);
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, read_hash_match); },
                            [](hash_match *back) { rm_hash_match(back, 0); });
}

}  // namespace

namespace {

// Files written by this library in each layout; they must keep reading the same.
TEST(HashMatch, StoredFilesOfBothLayoutsStillRead)
{
    for (const char *name : {"pattern_dictionary_v1.bin", "pattern_dictionary_v2.bin"}) {
        SCOPED_TRACE(name);
        const std::string bytes =
            qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvcl/tests/testdata/") + name));
        hash_match *m = qv_test::read_from_bytes(bytes, read_hash_match);
        ASSERT_NE(m, nullptr);
        // Character 20 of the name is the digit after "_v". Layout 1 stores no longest length,
        // layout 2 gives 3.
        EXPECT_EQ(m->longest, name[20] == '1' ? QV_NONE : 3u);
        EXPECT_EQ(match(m, "a/b/c", 2, 1), (std::vector<Found>{{1, 1, 2, 2}}));
        // The pattern is stored with a real comma; the match ends with the text, so high is its
        // length, 15.
        EXPECT_EQ(match(m, "x/one,two/three", 0, 1), (std::vector<Found>{{1, 2, 2, 15}}));
        EXPECT_EQ(in_huf_hash_string("one,two/three", nullptr, m->dict), 300u);
        // The two look-alike words must keep their own values, 5 and 4, in files of either layout.
        EXPECT_EQ(in_huf_hash_string("abcdefXYi/j", nullptr, m->dict), 5u);
        EXPECT_EQ(in_huf_hash_string("abcdefghi/j", nullptr, m->dict), 4u);
        rm_hash_match(m, 0);
    }
}

}  // namespace
