// Tests of character_normalizer, byte-by-byte rewriting of text.
#include "qvtkzo/character_normalizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds byte-to-string normalisers through their C interface and checks what they do to text, to
// files and to the process-wide slot. Most tests start from sample(), whose mappings cover bytes 1
// to 255, then compare what normalized() returns or the serialised bytes that bytes_of() captures.
// Those bytes serve as a full picture of a normaliser's state, so a change that no applied text
// would reveal still shows. The smart pointers free what a test builds, except in the tests of the
// process-wide slot, where raw pointers are used because the slot frees what it holds.
struct normalizer_deleter {
    void operator()(character_normalizer *n) const { free_character_normalizer(n); }
};
using normalizer_ptr = std::unique_ptr<character_normalizer, normalizer_deleter>;

// Same pattern for the output strings, so a failed ASSERT that leaves a test early still frees
// them.
struct string_deleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
using string_ptr = std::unique_ptr<d_string, string_deleter>;

// Gives 255 characters. Byte 0 is left out because the normaliser takes C strings, which end at
// it.
std::string all_bytes()
{
    std::string text;
    // The counter is an int: a char could never reach 256, and the loop would not end.
    for (int b = 1; b < 256; b++)
        text.push_back(static_cast<char>(b));
    return text;
}

std::string normalized(const character_normalizer *n, const std::string &text)
{
    // The output starts small, so longer results also make the string grow while it is written.
    string_ptr out(init_d_string(4));
    const char *result = apply_character_normalizer(n, text.c_str(), out.get());
    EXPECT_NE(result, nullptr);
    // The extent copied comes from the output string's own record, not from a search for a
    // terminator. EXPECT_NE does not leave the function, so null needs its own answer: building a
    // std::string from it would be undefined.
    return result == nullptr ? std::string("<null>") : std::string(result, last_c_d_string(out.get()));
}

// Identity on every byte, then a few folds and a multi-byte expansion.
normalizer_ptr sample()
{
    // The order matters. A later mapping of a byte replaces the earlier one, so the identity pass
    // has to run first; run last, it would undo the folds.
    normalizer_ptr n(init_character_normalizer());
    for (uint32_t b = 1; b < 256; b++) {
        const char one[2] = {static_cast<char>(b), 0};
        EXPECT_EQ(add_mapping_character_normalizer(n.get(), b, one), 0);
    }
    EXPECT_EQ(add_mapping_character_normalizer(n.get(), 0xC9, "E"), 0);
    EXPECT_EQ(add_mapping_character_normalizer(n.get(), 'A', "a"), 0);
    EXPECT_EQ(add_mapping_character_normalizer(n.get(), 0xDF, "ss"), 0);
    // An empty replacement deletes the byte, which is how "a-b--c" becomes "abc".
    EXPECT_EQ(add_mapping_character_normalizer(n.get(), '-', ""), 0);
    return n;
}

// Serialises into a temporary stream and returns what was written. Equal results mean equal
// mappings, which is how the tests compare two normalisers.
std::string bytes_of(const character_normalizer *n)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_character_normalizer(n, f), 0); });
}

TEST(CharacterNormalizer, FreshOneDeletesEveryByte)
{
    normalizer_ptr n(init_character_normalizer());
    ASSERT_NE(n, nullptr);
    // The replacements vector is full from the start, one empty string per byte value, so applying
    // the normaliser never meets a missing entry.
    EXPECT_EQ(get_nb_strings_d_strings(n->replacements), CHARACTER_NORMALIZER_ENTRIES);
    EXPECT_EQ(normalized(n.get(), all_bytes()), "");
    EXPECT_EQ(normalized(n.get(), ""), "");
}

TEST(CharacterNormalizer, ReplacesEachByteInOrder)
{
    normalizer_ptr n = sample();
    struct apply_case {
        std::string text, want;
    };
    // The literals are split after the hex escapes because an escape takes every hex digit that
    // follows it: "\xC9c" would be read as one oversized character.
    const apply_case cases[] = {
        {"\xC9" "c", "Ec"},
        {"Abc", "abc"},
        {"stra\xDF" "e", "strasse"},
        {"a-b--c", "abc"},
        {"", ""},
    };
    for (const apply_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalized(n.get(), c.text), c.want);
    }
    // Untouched bytes come through as they are.
    std::string expected = all_bytes();
    // The expected text is derived separately from the 255 input bytes: two are folded in place,
    // '-' is erased and 0xDF becomes two letters, so the length is 255 - 1 + 1 = 255 again.
    for (char &c : expected)
        c = c == '\xC9' ? 'E' : c == 'A' ? 'a' : c;
    std::string got = normalized(n.get(), all_bytes());
    expected.erase(expected.find('-'), 1);
    expected.replace(expected.find('\xDF'), 1, "ss");
    EXPECT_EQ(got, expected);
}

TEST(CharacterNormalizer, LongReplacementLengthensTheOutput)
{
    normalizer_ptr n = sample();
    ASSERT_EQ(add_mapping_character_normalizer(n.get(), 'x', "abc"), 0);
    const std::string text(1000, 'x');
    // Each of the 1000 bytes becomes three, 3000 in all, far beyond the output's initial size.
    EXPECT_EQ(normalized(n.get(), text).size(), text.size() + 2 * 1000);
    EXPECT_EQ(normalized(n.get(), "yxy"), "yabcy");
    // A shorter mapping over a longer one replaces it whole.
    ASSERT_EQ(add_mapping_character_normalizer(n.get(), 'x', "q"), 0);
    // If the tail of the old "abc" survived, this would give "yqbcy".
    EXPECT_EQ(normalized(n.get(), "yxy"), "yqy");
}

TEST(CharacterNormalizer, RefusedMappingsChangeNothing)
{
    normalizer_ptr n = sample();
    // Comparing serialised bytes also catches a half-made change to an entry. Valid byte values
    // run from 1 to 255, so 0 and 256 probe both sides of the range.
    const std::string before = bytes_of(n.get());
    EXPECT_EQ(add_mapping_character_normalizer(n.get(), 0, "z"), -1);
    EXPECT_EQ(add_mapping_character_normalizer(n.get(), 256, "z"), -1);
    EXPECT_EQ(add_mapping_character_normalizer(n.get(), 'a', nullptr), -1);
    EXPECT_EQ(add_mapping_character_normalizer(nullptr, 'a', "z"), -1);
    EXPECT_EQ(bytes_of(n.get()), before);
}

TEST(CharacterNormalizer, NullArgumentsFail)
{
    normalizer_ptr n = sample();
    string_ptr out(init_d_string(4));
    strcpy_d_string(out.get(), "kept");
    EXPECT_EQ(apply_character_normalizer(nullptr, "a", out.get()), nullptr);
    EXPECT_EQ(apply_character_normalizer(n.get(), nullptr, out.get()), nullptr);
    EXPECT_EQ(apply_character_normalizer(n.get(), "a", nullptr), nullptr);
    // Two of the failed calls above were given this output, and neither may have emptied it before
    // noticing the null argument.
    EXPECT_STREQ(get_buff_d_string(out.get()), "kept");
    EXPECT_EQ(free_character_normalizer(nullptr), -1);
    EXPECT_EQ(clear_character_normalizer(nullptr), -1);
    EXPECT_EQ(write_character_normalizer(nullptr, stdout), -1);
    EXPECT_EQ(write_character_normalizer(n.get(), nullptr), -1);
    EXPECT_EQ(read_character_normalizer(nullptr, stdin), -1);
    EXPECT_EQ(read_character_normalizer(n.get(), nullptr), -1);
    EXPECT_EQ(save_character_normalizer(nullptr, "/tmp/x"), -1);
    EXPECT_EQ(load_character_normalizer(n.get(), nullptr), -1);
}

TEST(CharacterNormalizer, AppliesToTextHeldByTheOutputItself)
{
    normalizer_ptr n = sample();
    string_ptr out(init_d_string(4));
    strcpy_d_string(out.get(), "A\xDF-\xC9");
    // The input is the output's own buffer. Writing in place would go wrong: after 'A' and 0xDF
    // the result is already the three bytes "ass", which would cover the '-' and reach the next
    // byte before either is read.
    EXPECT_STREQ(apply_character_normalizer(n.get(), get_buff_d_string(out.get()), out.get()), "assE");
    // The buffer now holds "assE", and the input starts one byte inside it, so a check for equal
    // start addresses alone would miss the overlap.
    EXPECT_STREQ(apply_character_normalizer(n.get(), get_buff_d_string(out.get()) + 1, out.get()), "ssE");
}

TEST(CharacterNormalizer, ClearForgetsMappings)
{
    normalizer_ptr n = sample();
    ASSERT_EQ(clear_character_normalizer(n.get()), 0);
    EXPECT_EQ(normalized(n.get(), "abc"), "");
    normalizer_ptr fresh(init_character_normalizer());
    // The first 20 bytes are the five 32-bit words that come before the per-byte offsets.
    EXPECT_EQ(bytes_of(n.get()).substr(0, 20), bytes_of(fresh.get()).substr(0, 20));
}

TEST(CharacterNormalizer, FileHasTheGoldenBytes)
{
    normalizer_ptr n(init_character_normalizer());
    ASSERT_EQ(add_mapping_character_normalizer(n.get(), 'A', "a"), 0);
    ASSERT_EQ(add_mapping_character_normalizer(n.get(), 0xDF, "ss"), 0);
    using qv_test::le32;
    // The fifth word, 6, is the size of the string store at the end: 1 byte for the empty string,
    // 2 for "a" and 3 for "ss", terminators included.
    std::string want = le32(226040706) + le32(1) + le32(256) + le32(255) + le32(6);
    // One offset into the store per byte value. Unmapped bytes share the empty string at 0, "a"
    // starts at 1 and "ss" at 3.
    for (uint32_t b = 0; b < 256; b++)
        want += le32(b == 'A' ? 1 : b == 0xDF ? 3 : 0);
    // The length is given because the store begins with a NUL, where a plain C string would end.
    want += le32(0) + std::string("\0a\0ss\0", 6);
    EXPECT_EQ(bytes_of(n.get()), want);
}

TEST(CharacterNormalizer, SavedFileLoadsBackTheSameMappings)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("n.cn");
    normalizer_ptr n = sample();
    ASSERT_EQ(save_character_normalizer(n.get(), path.c_str()), 0);
    normalizer_ptr back(init_character_normalizer());
    ASSERT_EQ(load_character_normalizer(back.get(), path.c_str()), 0);
    EXPECT_EQ(normalized(back.get(), all_bytes()), normalized(n.get(), all_bytes()));
    EXPECT_EQ(bytes_of(back.get()), bytes_of(n.get()));
    // Reading replaces whatever the normaliser held.
    ASSERT_EQ(add_mapping_character_normalizer(back.get(), 'q', "QQQQ"), 0);
    // The file has no trace of the "QQQQ" mapping, so loading has to drop it, not merge with it.
    ASSERT_EQ(load_character_normalizer(back.get(), path.c_str()), 0);
    EXPECT_EQ(normalized(back.get(), "q"), "q");
    EXPECT_EQ(load_character_normalizer(back.get(), dir.at("absent").c_str()), -1);
    EXPECT_EQ(save_character_normalizer(n.get(), dir.at("no/such/dir").c_str()), -1);
}

// A refused file leaves the normaliser cleared, whatever it held before.
void expect_refused(const std::string &bytes)
{
    normalizer_ptr n = sample();
    const int result = qv_test::read_from_bytes(bytes, [&](FILE *f) { return read_character_normalizer(n.get(), f); });
    EXPECT_EQ(result, -1);
    // The sample maps "abc" to itself, so an empty result proves that the old mappings are gone.
    // The entry count checked next shows that the vector was still refilled with its empty
    // strings.
    EXPECT_EQ(normalized(n.get(), "abc"), "");
    EXPECT_EQ(get_nb_strings_d_strings(n->replacements), CHARACTER_NORMALIZER_ENTRIES);
}

TEST(CharacterNormalizer, BadHeadersAreRefusedLeavingItCleared)
{
    using qv_test::le32;
    qv_test::ErrorRecorder errors;
    // Drops the marker and the version, 4 bytes each, so that every case below differs from a good
    // file in its header alone.
    const std::string body = bytes_of(sample().get()).substr(8);
    expect_refused(le32(226040707) + le32(1) + body);
    expect_refused(le32(1) + le32(226040706) + body);   // the common file header order
    expect_refused(le32(226040706) + le32(2) + body);
    expect_refused("");
    // The reader tells of a refusal through its return value and raises no error message.
    EXPECT_EQ(errors.count(), 0u);
}

TEST(CharacterNormalizer, VectorOfAnotherSizeIsRefused)
{
    qv_test::ErrorRecorder errors;
    d_strings *v = init_d_strings(4);
    for (const char *text : {"", "a", "b"})
        d_strings_add_str(v, text);
    // The header is right and the vector is well formed, with 3 strings where 256 are needed, so
    // the count is the ground for refusal. write_d_strings returns 1 on success, unlike the
    // normaliser's writer, which returns 0.
    std::string bytes = qv_test::le32(226040706) + qv_test::le32(1) +
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_d_strings(f, v), 1); });
    rm_d_strings(v, 0);
    expect_refused(bytes);
}

TEST(CharacterNormalizer, EveryTruncationIsRefusedCleanly)
{
    qv_test::ErrorRecorder errors;
    const std::string whole = bytes_of(sample().get());
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        expect_refused(whole.substr(0, cut));
    }
    // Through a pipe, which cannot tell how much is left.
    for (size_t cut : {size_t{10}, size_t{30}, whole.size() - 1}) {
        normalizer_ptr n = sample();
        FILE *pipe = qv_test::pipe_of(whole.substr(0, cut));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_character_normalizer(n.get(), pipe), -1);
        fclose(pipe);
        EXPECT_EQ(normalized(n.get(), "abc"), "");
    }
}

TEST(CharacterNormalizer, WritersReportFailedWrites)
{
    normalizer_ptr n = sample();
    // The loop wants true for success, hence the comparison of the writer's 0.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_character_normalizer(n.get(), f) == 0; }, 64);
    EXPECT_EQ(whole, bytes_of(n.get()));
    qv_test::run_save_failure_loop([&](const std::string &path) {
        return save_character_normalizer(n.get(), path.c_str()) == 0;
    }, 64);
}

TEST(CharacterNormalizer, ConstructionSurvivesAllocationFailures)
{
    qv_test::run_fault_loop([] { return init_character_normalizer(); },
                            [](character_normalizer *n) { free_character_normalizer(n); });
}

// The process-wide normaliser starts absent, and each one replaced is freed: the leak
// checker of the sanitizer flavour reports one that is not, and the use-after-free checker
// one freed while still installed.
TEST(CharacterNormalizer, GlobalReleasesTheOneItReplaces)
{
    // Holds only while no other test leaves a normaliser installed, so any test that sets one must
    // also remove it.
    EXPECT_EQ(get_global_character_normalizer(), nullptr);
    // release() gives up ownership, because the slot frees the object when another one takes its
    // place. From the next change of the slot on, first must not be used.
    character_normalizer *first = sample().release();
    character_normalizer *second = init_character_normalizer();
    EXPECT_EQ(set_global_character_normalizer(first), 0);
    EXPECT_EQ(get_global_character_normalizer(), first);
    EXPECT_EQ(set_global_character_normalizer(first), 0);   // the same again: kept
    EXPECT_EQ(normalized(get_global_character_normalizer(), "A"), "a");
    EXPECT_EQ(set_global_character_normalizer(second), 0);
    EXPECT_EQ(get_global_character_normalizer(), second);
    EXPECT_EQ(normalized(get_global_character_normalizer(), "A"), "");
    // Installing null frees second and empties the slot, which also keeps the next test's starting
    // point.
    EXPECT_EQ(set_global_character_normalizer(nullptr), 0);
    EXPECT_EQ(get_global_character_normalizer(), nullptr);
}

TEST(CharacterNormalizer, FreeingTheInstalledOneUninstallsIt)
{
    character_normalizer *installed = init_character_normalizer();
    character_normalizer *other = init_character_normalizer();
    ASSERT_EQ(set_global_character_normalizer(installed), 0);
    EXPECT_EQ(free_character_normalizer(other), 0);   // another one: the installed stays
    EXPECT_EQ(get_global_character_normalizer(), installed);
    // Freeing must also empty the slot, or it would keep a dangling pointer that the next set call
    // would free again.
    EXPECT_EQ(free_character_normalizer(installed), 0);
    EXPECT_EQ(get_global_character_normalizer(), nullptr);
    EXPECT_EQ(set_global_character_normalizer(nullptr), 0);   // nothing left to free twice
}

}  // namespace
