// Tests of t_sort and its comparators: each order over files sorted in memory and through
// many runs (a small chunk size), unique, reverse, the edge cases of long numbers and
// classifier keys, the failure values and messages, and that no run file outlives the
// call (no descriptor left open, nothing in the working directory), also when
// allocations fail.
#include "zade/tsort.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace {

// The count includes "." and "..", and the descriptor that opendir itself holds, so the number
// means nothing alone. These extras are the same on each call, so two counts are equal when
// nothing was left open between them.
int open_descriptors()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            count++;
        closedir(dir);
    }
    return count;
}

// Expects the last line of text to end in '\n', as make_input builds it. The pieces come back
// without their '\n' but keep a '\r' before it, and an empty line gives an empty string:
// "a\r\n\nb\n" becomes "a\r", "", "b".
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Each call gets its own scratch directory, so no output of an earlier sort can be read by
// mistake. The check inside is an EXPECT because gtest allows ASSERT only in functions that return
// void; after a failed sort the caller's comparison still runs.
std::string sort_text(const std::string &input, int mode, int reverse, int unique, uint64_t chunk_size)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in.txt", input), out = dir.at("out.txt");
    EXPECT_EQ(t_sort(in.c_str(), out.c_str(), mode, reverse, unique, chunk_size), 0);
    return qv_test::bytes_of_file(out);
}

TEST(TSort, UniqueDropsRepeatsAndEmptyLinesGo)
{
    // A chunk of 1000 bytes holds the whole input, so this case is about the in-memory path.
    EXPECT_EQ(sort_text("b\na\nb\n\n", TSORT_MODE_BYTES, 0, 1, 1000), "a\nb\n");
    // The second line holds nothing but its CR LF and is dropped like an empty one. With unique
    // off, both "b" lines stay, the last of them gaining the LF it lacked.
    EXPECT_EQ(sort_text("b\r\n\r\na\r\nb", TSORT_MODE_BYTES, 0, 0, 1000), "a\nb\nb\n");   // CR LF and no final LF
    EXPECT_EQ(sort_text("", TSORT_MODE_BYTES, 0, 0, 1000), "");
}

TEST(TSort, NumericOrderHoldsForNumbersOfAnyLength)
{
    // As bytes "10" would come before "9"; as numbers it comes after. "none" has no leading
    // digits, counts as 0 and so comes first.
    EXPECT_EQ(sort_text("10 ten\n9 nine\nnone\n", TSORT_MODE_NUMERIC, 0, 0, 1000), "none\n9 nine\n10 ten\n");
    // 12345678901 does not fit 32 bits, and the last value, 10 to the power 20, does not fit 64
    // (about 1.8 times 10 to the power 19), so a comparison through a fixed-width integer would
    // get this order wrong.
    EXPECT_EQ(sort_text("12345678901\n99\n9876543210\n100000000000000000000\n", TSORT_MODE_NUMERIC, 0, 0, 1000),
              "99\n9876543210\n12345678901\n100000000000000000000\n");
    EXPECT_EQ(sort_text("1\n30\n200\n", 7, 1, 0, 1000), "200\n30\n1\n");   // any other mode is numeric
}

TEST(TSort, ChunkOfFourWritesOneRunPerLineAndMergesThem)
{
    // Each line with its LF takes at least 3 bytes, so no two of them fit a chunk of 4. The order
    // of the output is therefore the work of the merge alone.
    EXPECT_EQ(sort_text("cc\nbb\naaaa\n", TSORT_MODE_BYTES, 0, 0, 4), "aaaa\nbb\ncc\n");
    // The same lines already in order: the merge must take the runs one after the other without
    // swapping any.
    EXPECT_EQ(sort_text("aaaa\nbb\ncc\n", TSORT_MODE_BYTES, 0, 0, 4), "aaaa\nbb\ncc\n");
    // Lines longer than the chunk stay alone in theirs.
    EXPECT_EQ(sort_text("zzzzzzzzzz\nyy\nxxxxxxxxxxxxxxxx\n", TSORT_MODE_BYTES, 1, 0, 4),
              "zzzzzzzzzz\nyy\nxxxxxxxxxxxxxxxx\n");
    // With 2 bytes per chunk the repeated lines land in different runs, so they can meet only in
    // the merge, and it is there that they must be dropped.
    EXPECT_EQ(sort_text("b\na\nb\na\nb\n", TSORT_MODE_BYTES, 0, 1, 2), "a\nb\n");   // unique across runs
}

// Lines that share, end within or differ past their first four bytes, bytes above 0x7F among
// them: byte order must hold whether the first bytes decide or the whole text does.
TEST(TSort, ByteOrderHoldsAcrossAndPastTheFirstFourBytes)
{
    // The expected ascending order is a, ab, abc, abcd, abcd\x01, abcdd, abcde, abcd\xff, ab\x80,
    // b, \x7f, \xff. A comparison of signed chars would put \xff first and ab\x80 ahead of abc;
    // one that stopped after four bytes would leave the lines starting with abcd tied.
    const std::vector<std::string> lines = {"abcd\xff", "abcd", "abc",   "ab\x80", "ab",     "abcde",
                                            "\xff",     "a",    "abcdd", "b",      "abcd\x01", "\x7f"};
    std::string input;
    for (const std::string &line : lines)
        input += line + "\n";
    std::vector<std::string> ascending = lines;
    std::sort(ascending.begin(), ascending.end());   // char_traits<char> compares bytes unsigned
    std::string want_up, want_down;
    for (const std::string &line : ascending)
        want_up += line + "\n";
    // The lines are all different, so the descending result is the exact reverse of the ascending
    // one. With ties this would not hold, since equal keys keep their input order in both
    // directions.
    for (auto at = ascending.rbegin(); at != ascending.rend(); ++at)
        want_down += *at + "\n";
    // The input is 48 bytes long: it fits the first chunk whole, and the second splits it into
    // runs.
    for (uint64_t chunk : {uint64_t{1000}, uint64_t{9}}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(sort_text(input, TSORT_MODE_BYTES, 0, 0, chunk), want_up);
        EXPECT_EQ(sort_text(input, TSORT_MODE_BYTES, 1, 0, chunk), want_down);
    }
}

// Lines with equal keys come out in their order of input, in either direction, whether
// sorted in memory or merged from runs of one or two lines.
TEST(TSort, EqualKeysKeepTheirOrderOfInput)
{
    const std::string numbers = "2 b\n1 z\n2 a\n1 y\n2 c\n";
    for (uint64_t chunk : {uint64_t{1000}, uint64_t{20}, uint64_t{40}}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(sort_text(numbers, TSORT_MODE_NUMERIC, 0, 0, chunk), "1 z\n1 y\n2 b\n2 a\n2 c\n");
        // Reverse turns round the keys, not the output: the lines with 2 still read b, a, c as in
        // the input. Printing the ascending result backwards would give c, a, b.
        EXPECT_EQ(sort_text(numbers, TSORT_MODE_NUMERIC, 1, 0, chunk), "2 b\n2 a\n2 c\n1 z\n1 y\n");
        // Only the first two fields form the key, so "k,1,b" and "k,1,a" tie and stay in input
        // order although their bytes differ.
        EXPECT_EQ(sort_text("k,1,b\nj,1\nk,1,a\n", TSORT_MODE_CLASSIFIER, 0, 0, chunk), "j,1\nk,1,b\nk,1,a\n");
    }
}

TEST(TSort, ClassifierOrderIgnoresReverse)
{
    const std::string input = "abc,1\nab,2\nb,0\nab,1\n";
    const std::string want = "ab,1\nab,2\nabc,1\nb,0\n";
    EXPECT_EQ(sort_text(input, TSORT_MODE_CLASSIFIER, 0, 0, 1000), want);
    EXPECT_EQ(sort_text(input, TSORT_MODE_CLASSIFIER, 1, 0, 1000), want);
    // A chunk of 6 bytes sends the lines through the merge, whose comparator is chosen apart from
    // the in-memory one and must ignore the reverse flag as well.
    EXPECT_EQ(sort_text(input, TSORT_MODE_CLASSIFIER, 1, 0, 6), want);
}

// Reference keys, computed independently of the comparators under test.
using reference_key = std::tuple<std::string, uint64_t, std::string>;

// Tuples compare part by part from the left, and the parts a mode does not use are the same for
// every line, so one type serves all three orders.
reference_key key_of(const std::string &line, int mode)
{
    if (mode == TSORT_MODE_BYTES)
        return {line, 0, ""};
    if (mode == TSORT_MODE_CLASSIFIER) {
        const size_t comma = line.find(',');
        // Two characters are the whole second field here because make_input always writes two
        // letters there; a ",tail" after them stays out of the key.
        return {line.substr(0, comma), 0, line.substr(comma + 1, 2)};
    }
    size_t digits = 0;
    while (digits < line.size() && isdigit(static_cast<unsigned char>(line[digits])))
        digits++;
    // stoull throws on text without digits and on overflow. The first is handled by the 0; the
    // second cannot happen, as make_input writes at most 19 digits after its optional "00", and
    // 9999999999999999999 is still below 2 to the power 64.
    return {"", digits == 0 ? 0 : std::stoull(line.substr(0, digits)), ""};
}

// A few KB of lines for the mode, with repeats, empty lines, CR LF endings and bytes above 127.
std::string make_input(int mode, std::mt19937 &random)
{
    std::string text;
    // The length of the alphabet comes from strlen, so a NUL cannot be one of its letters.
    auto letter = [&](const char *alphabet) { return alphabet[random() % strlen(alphabet)]; };
    for (int i = 0; i < 300; i++) {
        std::string line;
        if (mode == TSORT_MODE_BYTES) {
            const int length = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < length; k++)
                line += letter("abc\xe9\x7f");
        } else if (mode == TSORT_MODE_NUMERIC) {
            // About one line in ten has no number and so the key 0, which the other lines cannot
            // have since their first digit after any "00" is 1 to 9.
            if (random() % 10 != 0) {
                if (random() % 5 == 0)
                    line += "00";
                const int length = 1 + static_cast<int>(random() % 19);
                line += letter("123456789");
                for (int k = 1; k < length; k++)
                    line += letter("0123456789");
            }
            // This character is not a digit, so it ends the number, and the letter after it makes
            // lines with equal keys differ in text.
            line += letter(" ab");
            line += letter("xyz");
        } else {
            // One to three letters out of two give 14 first fields, times 4 second fields: 56 keys
            // for 300 lines, so ties are certain.
            const int length = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < length; k++)
                line += letter("ab");
            line += ',';
            line += letter("xy");
            line += letter("xy");
            if (random() % 2 == 0)
                line += ",tail";
        }
        text += line;
        text += random() % 7 == 0 ? "\r\n" : "\n";
        if (random() % 20 == 0)
            text += "\n";
    }
    return text;
}

TEST(TSort, RunsAndMergeAgreeWithTheInMemorySortInEveryOrder)
{
    // The fixed seed repeats the same input on each run of the test. The three modes draw from one
    // generator, so changing their order or the draws of one mode changes the input of the modes
    // after it.
    std::mt19937 random(23);
    for (int mode : {TSORT_MODE_BYTES, TSORT_MODE_NUMERIC, TSORT_MODE_CLASSIFIER}) {
        const std::string input = make_input(mode, random);
        std::vector<std::string> given;
        // Builds what must come out, as a set of lines without regard to order: trailing CRs are
        // stripped first, so that a line of nothing but "\r" counts as empty and is left out.
        for (std::string line : lines_of(input)) {
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                given.push_back(line);
        }
        for (int reverse = 0; reverse <= 1; reverse++) {
            for (int unique = 0; unique <= 1; unique++) {
                const std::string whole = sort_text(input, mode, reverse, unique, 1 << 20);
                for (uint64_t chunk : {uint64_t{1} << 20, uint64_t{200}, uint64_t{7}}) {
                    SCOPED_TRACE("mode " + std::to_string(mode) + " reverse " + std::to_string(reverse) +
                                 " unique " + std::to_string(unique) + " chunk " + std::to_string(chunk));
                    const std::string text = sort_text(input, mode, reverse, unique, chunk);
                    const std::vector<std::string> out = lines_of(text);
                    const bool descending = reverse != 0 && mode != TSORT_MODE_CLASSIFIER;
                    // Written as i + 1 < size because size() - 1 would wrap round for an empty
                    // output.
                    for (size_t i = 0; i + 1 < out.size(); i++) {
                        const reference_key a = key_of(out[i], mode), b = key_of(out[i + 1], mode);
                        // Tests that the neighbours are not in the wrong order, rather than that
                        // one is less than the other, so equal keys pass in both directions.
                        EXPECT_TRUE(descending ? !(a < b) : !(b < a)) << out[i] << " | " << out[i + 1];
                        if (unique != 0) {
                            EXPECT_NE(out[i], out[i + 1]);
                        }
                    }
                    if (unique != 0) {
                        // Lines that share a key but differ in text must all survive: unique goes
                        // by the whole line, not by the key.
                        EXPECT_EQ(std::set<std::string>(out.begin(), out.end()),
                                  std::set<std::string>(given.begin(), given.end()));
                    } else {
                        // Comparing sorted copies also counts the repeats, so a line lost or
                        // written twice shows up.
                        std::vector<std::string> a = out, b = given;
                        std::sort(a.begin(), a.end());
                        std::sort(b.begin(), b.end());
                        EXPECT_EQ(a, b);
                    }
                    if (mode == TSORT_MODE_BYTES) {
                        EXPECT_EQ(text, whole);   // byte order leaves no freedom
                    }
                }
            }
        }
    }
}

TEST(TSort, FailuresAreReportedAndLeaveNoRunBehind)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    const std::string in = dir.write("in.txt", "c\nb\na\nd\n");
    // Taken after the input was written and the recorder set up, so that only what t_sort leaves
    // open can change the count.
    const int descriptors = open_descriptors();

    EXPECT_EQ(t_sort(dir.at("missing.txt").c_str(), dir.at("out.txt").c_str(), 0, 0, 0, 100), TSORT_FAILED);
    EXPECT_FALSE(qv_test::exists(dir.at("out.txt")));
    EXPECT_TRUE(qv_test::ErrorRecorder::raised().empty());   // silent

    const std::string unwritable = dir.at("no/such/dir/out.txt");
    for (uint64_t chunk : {uint64_t{100}, uint64_t{2}}) {   // in memory, then through runs
        SCOPED_TRACE(chunk);
        // Drops the message of the previous chunk size; the check for exactly one message below
        // would otherwise see two in the second round.
        qv_test::ErrorRecorder::raised().clear();
        EXPECT_EQ(t_sort(in.c_str(), unwritable.c_str(), 0, 0, 0, chunk), TSORT_FAILED);
        // An ASSERT, since the next two lines index element 0 and must not run on an empty list.
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, unwritable + ": cannot open file for writing\n");
        EXPECT_EQ(open_descriptors(), descriptors);
    }
}

TEST(TSort, RunsNeverTouchTheWorkingDirectory)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in.txt", "5\n3\n4\n1\n2\n"), out = dir.at("out.txt");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // From here until the old directory is restored nothing may return early, or later tests would
    // run inside a scratch directory. The results are therefore kept in variables and checked
    // afterwards.
    const int descriptors = open_descriptors();
    const int sorted = t_sort("in.txt", "out.txt", TSORT_MODE_NUMERIC, 0, 0, 1);
    const int descriptors_after = open_descriptors();
    std::vector<std::string> entries;
    if (DIR *d = opendir(".")) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                entries.push_back(e->d_name);
        closedir(d);
    }
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(sorted, 0);
    EXPECT_EQ(qv_test::bytes_of_file(out), "1\n2\n3\n4\n5\n");
    // readdir gives the names in no fixed order, so they are sorted before the comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"in.txt", "out.txt"}));
    EXPECT_EQ(descriptors_after, descriptors);   // every run file closed, and so gone
}

// The temporary directory is unusable here: every run must go to the directory given, and
// none outlives the call.
TEST(TSort, RunsOfTheDirectoryFormStayInsideTheirDirectory)
{
    qv_test::ScratchDir dir;
    qv_test::EnvGuard tmpdir("TMPDIR", dir.at("no-such-dir").c_str());
    const std::string in = dir.write("in.txt", "e\nc\nd\na\nb\nc\n"), out = dir.at("out.txt");
    const int descriptors = open_descriptors();
    // A chunk of 1 byte puts each line in a run of its own, and the two "c" lines, now in
    // different runs, must still come out as one.
    EXPECT_EQ(t_sort_in(dir.path().c_str(), in.c_str(), out.c_str(), TSORT_MODE_BYTES, 0, 1, 1), 0);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(qv_test::bytes_of_file(out), "a\nb\nc\nd\ne\n");
    std::vector<std::string> entries;
    if (DIR *d = opendir(dir.path().c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                entries.push_back(e->d_name);
        closedir(d);
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"in.txt", "out.txt"}));

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("gone");
    EXPECT_EQ(t_sort_in(missing.c_str(), in.c_str(), out.c_str(), TSORT_MODE_BYTES, 0, 1, 1), TSORT_FAILED);
    // The message names the directory that was asked for, not a file inside it.
    EXPECT_EQ(errors.last(), missing + ": cannot open file for writing\n");
}

TEST(TSort, DashWritesToStandardOutput)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in.txt", "b\na\n");
    testing::internal::CaptureStdout();
    const int sorted = t_sort(in.c_str(), "-", TSORT_MODE_BYTES, 0, 0, 1);
    // The capture ends before anything is checked, because the report of a failed check goes to
    // standard output too and would end up in the captured text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\nb\n");
    EXPECT_EQ(sorted, 0);
}

TEST(TSort, FailingAllocationsEndInTheRightOutputOrACleanFailure)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    const std::string in = dir.write("in.txt", "delta\nalpha\ncharlie\nbravo\nalpha\necho\n");
    const std::string out = dir.at("out.txt");
    const int descriptors = open_descriptors();
    for (uint64_t chunk : {uint64_t{1000}, uint64_t{12}}) {
        // The loop has no upper bound: it fails the first allocation, then the second and so on,
        // and ends at the first nth that the sort never reaches, so each allocation of the call
        // has had its turn.
        for (uint64_t nth = 1;; nth++) {
            SCOPED_TRACE("chunk " + std::to_string(chunk) + " nth " + std::to_string(nth));
            // Without this, the correct output of an earlier round could pass for the output of
            // this one.
            remove(out.c_str());
            int sorted;
            bool failed;
            {
                // The guard lives only around the sort. failed() is read while it still exists,
                // and the checks below, which allocate themselves, run after it is gone.
                qv_test::FailNthAllocation failing(nth);
                sorted = t_sort(in.c_str(), out.c_str(), TSORT_MODE_BYTES, 0, 1, chunk);
                failed = failing.failed();
            }
            // A sort may get over a failed allocation and still return 0; that is accepted, but
            // then the output must be complete and in order.
            if (sorted == 0) {
                EXPECT_EQ(qv_test::bytes_of_file(out), "alpha\nbravo\ncharlie\ndelta\necho\n");
            } else {
                EXPECT_EQ(sorted, TSORT_FAILED);
            }
            EXPECT_EQ(open_descriptors(), descriptors);
            if (!failed) {
                EXPECT_EQ(sorted, 0);
                break;
            }
        }
    }
}

// Comparator cases: the plain forms take pointers to string pointers, the heap forms merge
// records (a 32-bit run number, then the text).
struct comparator_case {
    int (*plain)(const void *, const void *);
    int (*merge)(const void *, const void *);
    const char *a;
    const char *b;
    // The exact result for a against b, not just its sign: the test compares with EXPECT_EQ, so
    // the comparators must return -1, 0 or 1.
    int want;
};

// The rows for the reverse comparators already hold the turned sign. "007b" against "7a" gives 0
// because leading zeros and the text after the digits do not count, and the pair of 20 and 21
// digits lies beyond 64 bits, so there the number of digits has to decide.
const comparator_case kComparators[] = {
    {comp_string, comp_heap_string, "abc", "abd", -1},
    {comp_string, comp_heap_string, "ab", "abc", -1},
    {comp_string, comp_heap_string, "\xe9", "z", 1},   // bytes are unsigned
    {comp_string, comp_heap_string, "same", "same", 0},
    {comp_string_reverse, comp_heap_string_reverse, "abc", "abd", 1},
    {comp_numerical, comp_heap_numerical, "9", "10", -1},
    {comp_numerical, comp_heap_numerical, "x", "0", 0},   // no digits is 0
    {comp_numerical, comp_heap_numerical, "007b", "7a", 0},
    {comp_numerical, comp_heap_numerical, "4294967296", "4294967295", 1},   // past 32 bits
    {comp_numerical, comp_heap_numerical, "99999999999999999999", "100000000000000000000", -1},
    {comp_numerical_reverse, comp_heap_numerical_reverse, "9", "10", 1},
    {comp_classifier_entry, comp_heap_classifier_entry, "ab,2", "abc,1", -1},   // shorter key first
    {comp_classifier_entry, comp_heap_classifier_entry, "ab,xy", "ab,x", 0},
    {comp_classifier_entry, comp_heap_classifier_entry, "ab,x,9", "ab,x,1", 0},  // second field only
    {comp_classifier_entry, comp_heap_classifier_entry, "ab,y", "ab,x", 1},
    {comp_classifier_entry, comp_heap_classifier_entry, "b,a", "a,z", 1},
};

// The run number goes in as its raw bytes in the machine's own order, so the text starts at offset
// 4, and the NUL after it is part of the record.
std::string merge_record(int32_t run, const char *text)
{
    std::string record(reinterpret_cast<const char *>(&run), sizeof run);
    record += text;
    record += '\0';
    return record;
}

TEST(TSortComparators, PlainAndMergeFormsAgree)
{
    for (const comparator_case &c : kComparators) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(c.plain(&c.a, &c.b), c.want);
        // Swapping the arguments must turn the sign, and a tie must stay 0; sorting relies on this
        // symmetry.
        EXPECT_EQ(c.plain(&c.b, &c.a), -c.want);
        // The two records carry different run numbers, 0 and 7. Equal texts must still give 0, so
        // the merge comparators leave ties between runs to their caller.
        const std::string x = merge_record(0, c.a), y = merge_record(7, c.b);
        EXPECT_EQ(c.merge(x.data(), y.data()), c.want);
        EXPECT_EQ(c.merge(y.data(), x.data()), -c.want);
    }
}

}  // namespace
