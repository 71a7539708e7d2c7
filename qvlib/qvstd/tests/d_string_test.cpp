// Tests of the growable string: exact growth rules, the two end positions (length field
// and first NUL), editing, formatting that never cuts, strings inside a region, and
// growth failure under a memory handler that returns.
#include "qvstd/d_string.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

// Takes n raw bytes from the start of the buffer, NULs included, so a test can see padding and
// terminators that a C string comparison would hide. The caller keeps n within the capacity,
// because nothing here checks it.
std::string bytes_of(const d_string *s, uint64_t n)
{
    return std::string(get_buff_d_string(s), n);
}

// Cuts at the string's own end position and not at the first NUL. Text with an embedded NUL is
// therefore compared in full, as in the five bytes a, NUL, b, NUL, c further down.
std::string text_of(const d_string *s)
{
    return bytes_of(s, last_c_d_string(s));
}

// The text invariant of every operation that keeps one: a NUL at the length, inside the buffer.
void expect_terminated(const d_string *s)
{
    // A fatal assertion in a void helper leaves only the helper, so the calling test goes on. It
    // has to come first: with a length at or past the capacity, the next line would read outside
    // the buffer.
    ASSERT_LT(s->length, s->capacity);
    EXPECT_EQ(s->buff[s->length], '\0');
}

d_string *make(const char *text)
{
    // The capacity starts at strlen + 1, so a string made here has no spare room and the next
    // append must grow it. The growth tests count on that.
    d_string *s = strdup_d_string(text);
    // EXPECT and not ASSERT, since a fatal gtest assertion cannot be used in a function that
    // returns a value. After a failure the null still goes back to the test.
    EXPECT_NE(s, nullptr);
    return s;
}

TEST(DString, ConstructorsGiveTheDocumentedCapacity)
{
    // The heap constructor adds one byte for the NUL to the size asked, so 0 gives a capacity of 1
    // and a buffer that already reads as "".
    d_string *empty = init_d_string(0);
    EXPECT_EQ(empty->capacity, 1u);
    EXPECT_EQ(empty->length, 0u);
    EXPECT_EQ(empty->count, 1u);
    EXPECT_EQ(empty->pool, nullptr);
    EXPECT_STREQ(get_buff_d_string(empty), "");
    free_d_string(empty);

    d_string *sized = init_d_string(10);
    EXPECT_EQ(sized->capacity, 11u);
    // Compares the 11 bytes of the whole buffer, so a constructor that zeroed only the first byte
    // would fail here.
    EXPECT_EQ(std::string(sized->buff, 11), std::string(11, '\0'));
    free_d_string(sized);

    d_string *copy = make("hello");
    EXPECT_EQ(copy->capacity, 6u);
    EXPECT_EQ(text_of(copy), "hello");
    free_d_string(copy);

    d_string *formatted = init_sprintf_d_string("%s=%d", "x", 42);
    EXPECT_EQ(text_of(formatted), "x=42");
    // The four characters of "x=42" fit the first buffer of the formatting constructor, which
    // stays at 100 + 1 bytes and is not trimmed to the text.
    EXPECT_EQ(formatted->capacity, 101u);
    free_d_string(formatted);

    // Releasing null must do nothing, so cleanup code can call it without a test.
    free_d_string(nullptr);
}

TEST(DString, SetAtGrowsAndKeepsTheLengthAtThePosition)
{
    d_string *s = init_d_string(2);   // capacity 3
    // Position 5 needs six bytes and the capacity is 3. The result, 6, is the position plus one
    // and also twice the old capacity.
    ASSERT_NE(set_at_d_string(s, 5, 'x'), nullptr);
    EXPECT_EQ(s->capacity, 6u);
    // The length becomes the position written, not the position plus one, so 'x' sits at
    // buff[length], where a text would have its NUL.
    EXPECT_EQ(s->length, 5u);
    EXPECT_EQ(get_at_d_string(s, 5), static_cast<unsigned>('x'));
    // A write below the length changes one byte and must not pull the length back to 2.
    set_at_d_string(s, 2, 'y');
    EXPECT_EQ(s->length, 5u);
    free_d_string(s);

    d_string *abc = init_d_string(0);
    set_at_d_string(abc, 0, 'a');
    set_at_d_string(abc, 1, 'b');
    set_at_d_string(abc, 2, 'c');
    // After 'c' is stored at 2 the length is 2, one short of the text. Storing the NUL at 3 raises
    // it to 3 and closes the string, so text built this way needs this last call.
    set_at_d_string(abc, 3, '\0');
    EXPECT_EQ(abc->length, 3u);
    EXPECT_STREQ(abc->buff, "abc");

    // A count of 0 marks a string that must not be written: the call returns null and the text
    // stays "abc". The count goes back to 1 before the release, the value a new string has.
    abc->count = 0;
    EXPECT_EQ(set_at_d_string(abc, 0, 'z'), nullptr);
    EXPECT_STREQ(abc->buff, "abc");
    abc->count = 1;
    free_d_string(abc);
}

TEST(DString, GetAtTestsTheCapacityNotTheLength)
{
    // The capacity is 10, so position 7 is readable though the length is 2, and position 10 is the
    // first one outside, which reads as 0.
    d_string *s = init_d_string(9);
    strcpy_d_string(s, "ab");
    s->buff[7] = 'q';   // past the length, inside the capacity
    EXPECT_EQ(get_at_d_string(s, 1), static_cast<unsigned>('b'));
    EXPECT_EQ(get_at_d_string(s, 7), static_cast<unsigned>('q'));
    EXPECT_EQ(get_at_d_string(s, 10), 0u);
    // Where char is signed, 0xE9 is stored as -23. Widened without a cast through unsigned char it
    // would come back as 0xFFFFFFE9.
    s->buff[0] = static_cast<char>(0xE9);
    EXPECT_EQ(get_at_d_string(s, 0), 0xE9u);   // unsigned, not sign-extended
    free_d_string(s);
}

// Capacities after each growth rule, from a fresh string of a known capacity.
struct GrowthCase {
    const char *name;
    const char *start;                       // strdup_d_string: capacity strlen + 1
    // Wraps one call so that a single loop can run them all. The formatting calls return a
    // character count and the others a success flag, hence the casts to int.
    std::function<int(d_string *)> operation;
    uint64_t want_capacity;
    // The length field, which can differ from strlen: memcpy_pos_d_string writes at position 3 and
    // leaves the length at 0.
    uint64_t want_length;
};

TEST(DString, GrowthRulesGiveExactCapacities)
{
    const std::string long_text(20, 'z');
    // The expected numbers pin the spare room each rule adds. "abc" plus "xy" by strcat_d_string
    // gives 2 × (3 + 2) + 4 + 1000 = 1014, strcat_sep_d_string on "ab" and "x" gives 4 + 1 + 1000
    // = 1005, and memcpy_pos_d_string takes just 3 + 2 + 1 = 6. A change to one growth rule shows
    // up as a wrong capacity in its row.
    const GrowthCase cases[] = {
        {"strcpy grows to n + 1", "", [](d_string *s) { return strcpy_d_string(s, "abc"); }, 4, 3},
        {"strcpy within capacity", "abcdef", [](d_string *s) { return strcpy_d_string(s, "ab"); }, 7, 2},
        {"strncpy to n + 1", "", [](d_string *s) { return strncpy_d_string(s, "ab", 4); }, 5, 4},
        {"ncpy to n + 2 + 1000", "", [](d_string *s) { return ncpy_d_string(s, "abcde", 5); }, 1007, 5},
        {"memcpy from old length", "abc", [](d_string *s) { return memcpy_d_string(s, "xy", 2); }, 1014, 2},
        {"memcat", "abc", [](d_string *s) { return memcat_d_string(s, "xy", 2); }, 1014, 5},
        {"memcpy_pos exact", "", [](d_string *s) { return memcpy_pos_d_string(s, 3, "xy", 2); }, 6, 0},
        {"strcat doubles", "abc", [](d_string *s) { return strcat_d_string(s, "xy"); }, 1014, 5},
        {"strncat doubles", "abc", [](d_string *s) { return strncat_d_string(s, "xyz", 2); }, 1014, 5},
        {"fast_strcat four thirds", "abc", [](d_string *s) { return fast_strcat_d_string(s, "xy"); }, 1008, 5},
        {"strcat_sep", "ab", [](d_string *s) { return strcat_sep_d_string(s, "x"); }, 1005, 4},
        {"add_char doubles", "", [](d_string *s) { return d_string_add_char(s, 'a'); }, 2, 1},
        {"add_char_pos doubles", "", [](d_string *s) { return d_string_add_char_pos(s, 'a', 0); }, 2, 0},
        {"add_char_pos far", "a", [](d_string *s) { return d_string_add_char_pos(s, 'a', 10); }, 20, 10},
        {"reverse as set_at", "", [](d_string *s) { return reverse_strcpy_d_string(s, "abcdef"); }, 8, 6},
        {"adjust exact", "ab", [](d_string *s) { return d_string_adjust_size(s, 50); }, 50, 2},
        {"adjust never shrinks", "abcdef", [](d_string *s) { return d_string_adjust_size(s, 3); }, 7, 6},
        {"adapt adds 1000", "ab", [](d_string *s) { return d_string_adapt_size(s, 50); }, 1050, 2},
        {"adapt within capacity", "abcdef", [](d_string *s) { return d_string_adapt_size(s, 7); }, 7, 6},
        {"inc_size", "ab", [](d_string *s) { return d_string_inc_size(s, 5); }, 8, 2},
        {"additional_space", "ab", [](d_string *s) { return d_string_additional_space(s, 5); }, 1007, 2},
        {"double", "ab", [](d_string *s) { return d_string_double_size_buff(s); }, 6, 2},
        {"exp factor wins", "", [](d_string *s) {
             // Brings the capacity to 100 first, so the factor has a known base: 100 × 1.3 = 130
             // is more than the 101 asked, and 130 wins.
             d_string_adjust_size(s, 100);
             return exp_adjust_size_d_string(s, 101, 1.3f);
         }, 130, 0},
        {"exp size wins", "", [](d_string *s) {
             // Same base of 100, but the 200 asked is more than the 130 the factor gives, so the
             // size asked is used as it is.
             d_string_adjust_size(s, 100);
             return exp_adjust_size_d_string(s, 200, 1.3f);
         }, 200, 0},
        {"format into empty", "", [](d_string *s) { return static_cast<int>(append_sprintf_d_string(s, "%d", 7)); }, 1035, 1},
        {"format appended", "abc", [](d_string *s) { return static_cast<int>(append_sprintf_d_string(s, "x")); }, 1014, 4},
    };
    for (const GrowthCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new string for each row, because the expected capacity depends on the one the string
        // starts with. Reusing a string that had already grown would hide the rule.
        d_string *s = make(c.start);
        // Tests for non-zero and not for 1, since the formatting rows return how many characters
        // they added.
        EXPECT_NE(c.operation(s), 0);
        EXPECT_EQ(s->capacity, c.want_capacity);
        EXPECT_EQ(s->length, c.want_length);
        free_d_string(s);
    }
}

TEST(DString, GrowthZeroFillsTheNewTail)
{
    d_string *s = make("abc");
    // The capacity goes from 4 to 64. The 61 zero bytes compared below are the old NUL and the 60
    // new bytes, which would hold leftovers if growth only moved the block.
    ASSERT_EQ(d_string_adjust_size(s, 64), 1);
    EXPECT_EQ(bytes_of(s, 64), std::string("abc") + std::string(61, '\0'));
    free_d_string(s);
}

TEST(DString, CopiesKeepTheirBytesAndTerminator)
{
    // One string serves the whole test, so later copies land on bytes left by earlier ones. That
    // is what makes the terminator checks mean something.
    d_string *s = init_d_string(0);

    // The source has two characters and n is 4: positions 2 and 3 are filled with NUL, the
    // terminator follows at 4, and the length is n, not the length of the source.
    strncpy_d_string(s, "ab", 4);
    EXPECT_EQ(s->length, 4u);
    EXPECT_EQ(bytes_of(s, 5), std::string("ab\0\0\0", 5));

    strcpy_d_string(s, "hello");
    // Two characters over "hello" leave an old 'l' at position 2 unless the copy writes its own
    // NUL there, which expect_terminated checks.
    ncpy_d_string(s, "xyz", 2);
    EXPECT_EQ(text_of(s), "xy");
    expect_terminated(s);

    memcpy_d_string(s, "a\0b", 3);   // embedded NUL kept by the byte forms
    memcat_d_string(s, "\0c", 2);
    EXPECT_EQ(text_of(s), std::string("a\0b\0c", 5));
    expect_terminated(s);

    strcpy_d_string(s, "abcd");
    // Overwrites positions 1 and 2 of "abcd". This form neither ends the text nor moves the
    // length, so 'd' must survive.
    memcpy_pos_d_string(s, 1, "XY", 2);
    EXPECT_EQ(text_of(s), "aXYd");   // length unchanged, no NUL written

    reverse_strcpy_d_string(s, "abc");
    EXPECT_EQ(text_of(s), "cba");
    expect_terminated(s);
    // A count of zero still counts as a copy: the old "cba" is replaced by an empty text.
    reverse_strncpy_d_string(s, "", 0);
    EXPECT_EQ(text_of(s), "");

    // No bytes at all: callers with an empty buffer pass (null, 0).
    strcpy_d_string(s, "ab");
    // Adding nothing reports success and leaves the text alone, so a null source with a zero size
    // is not treated as an error.
    EXPECT_EQ(memcat_d_string(s, nullptr, 0), 1);
    EXPECT_EQ(memcpy_pos_d_string(s, 1, nullptr, 0), 1);
    EXPECT_EQ(text_of(s), "ab");
    // The copying form differs from the two calls above: copying zero bytes replaces "ab" by an
    // empty text.
    EXPECT_EQ(memcpy_d_string(s, nullptr, 0), 1);
    EXPECT_EQ(text_of(s), "");
    free_d_string(s);
}

TEST(DString, StrcatWritesAtTheFirstNulAndFastStrcatAtTheLength)
{
    d_string *plain = init_d_string(20);
    strcpy_d_string(plain, "ab");
    // Moves the length to 5 while the text still ends at 2. The two end positions now disagree,
    // which makes it visible which one an append starts from.
    set_last_char_pos_d_string(plain, 5);
    // Starts at the first NUL, position 2, so the text is "abxyz" and the length is recomputed as
    // 2 + 3 = 5.
    strcat_d_string(plain, "xyz");
    EXPECT_EQ(plain->length, 5u);
    EXPECT_STREQ(plain->buff, "abxyz");
    free_d_string(plain);

    d_string *fast = init_d_string(20);
    strcpy_d_string(fast, "ab");
    set_last_char_pos_d_string(fast, 5);
    // Starts at the length field without looking for a NUL, so the NULs at 2 to 4 stay inside the
    // text and the length becomes 5 + 3 = 8.
    fast_strcat_d_string(fast, "xyz");
    EXPECT_EQ(fast->length, 8u);
    EXPECT_EQ(bytes_of(fast, 9), std::string("ab\0\0\0xyz\0", 9));
    free_d_string(fast);

    d_string *n = make("ab");
    // The length grows by n and not by the characters found: 2 + 3 = 5, with two NULs after the
    // 'c'.
    strncat_d_string(n, "c", 3);   // NUL-fills up to n
    EXPECT_EQ(n->length, 5u);
    EXPECT_EQ(bytes_of(n, 6), std::string("abc\0\0\0", 6));
    // Appends at the length, 5, past those NULs. Two characters bring it to 7, and the eighth byte
    // compared is the terminator.
    fast_strncat_d_string(n, "defg", 2);
    EXPECT_EQ(bytes_of(n, 8), std::string("abc\0\0de\0", 8));
    free_d_string(n);
}

TEST(DString, StrcatNeverRunsPastTheBufferWhenTheLengthIsStale)
{
    // The first NUL lies beyond a length field that was set smaller: the need must be
    // measured from the NUL, or the copy runs past the 7-byte buffer.
    d_string *s = make("abcdef");
    // The text ends at 6 while the field says 1. Measured from the field, 1 + 3 + 1 = 5 bytes
    // would seem to fit in 7, but the copy starts at the NUL and needs 6 + 3 + 1 = 10.
    set_last_char_pos_d_string(s, 1);
    ASSERT_EQ(strcat_d_string(s, "xyz"), 1);
    EXPECT_EQ(text_of(s), "abcdefxyz");
    expect_terminated(s);
    free_d_string(s);

    // No NUL at all inside the capacity.
    d_string *full = init_d_string(3);
    // Overwrites the four bytes of the buffer, terminator included. The search for a NUL must then
    // stop at the capacity and append there, which gives "qqqqr".
    memset(full->buff, 'q', 4);
    ASSERT_EQ(strcat_d_string(full, "r"), 1);
    EXPECT_EQ(text_of(full), "qqqqr");
    expect_terminated(full);
    free_d_string(full);
}

TEST(DString, StrcatSepKeepsTheOldNulAsSeparator)
{
    d_string *s = make("ab");
    // The old terminator at 2 stays as the separator and 'x' goes to 3, so the length is 2 + 1 + 1
    // = 4. The next call adds one NUL and two characters and reaches 7.
    strcat_sep_d_string(s, "x");
    EXPECT_EQ(s->length, 4u);
    EXPECT_EQ(bytes_of(s, 5), std::string("ab\0x\0", 5));
    strcat_sep_d_string(s, "yz");
    EXPECT_EQ(bytes_of(s, 8), std::string("ab\0x\0yz\0", 8));
    free_d_string(s);

    d_string *empty = init_d_string(0);
    // An empty string has nothing to separate, so no leading NUL is stored and the length is 1,
    // not 2.
    strcat_sep_d_string(empty, "x");
    EXPECT_EQ(empty->length, 1u);
    EXPECT_STREQ(empty->buff, "x");
    free_d_string(empty);
}

TEST(DString, SourcesInsideTheOwnBufferSurviveGrowth)
{
    d_string *s = make("abc");
    // The source is the buffer being grown, and seven bytes do not fit in a capacity of 4. The
    // append must cope with the block moving under the source, and with its first byte landing on
    // the NUL that ends the source.
    ASSERT_EQ(strcat_d_string(s, get_buff_d_string(s)), 1);
    EXPECT_EQ(text_of(s), "abcabc");
    // The source is now the second "abc" inside the string, so its end and the place written to
    // are the same position again.
    ASSERT_EQ(fast_strcat_d_string(s, get_buff_d_string(s) + 3), 1);
    EXPECT_EQ(text_of(s), "abcabcabc");
    free_d_string(s);

    d_string *hello = make("hello");   // capacity 6: taking a substring grows it
    // Positions 1 to 3 of "hello" move to the front of the same buffer, so source and destination
    // overlap as well as the buffer growing.
    ASSERT_EQ(get_substring_d_string(hello, get_buff_d_string(hello), 1, 3), 1);
    EXPECT_EQ(text_of(hello), "ell");
    ASSERT_EQ(strcpy_d_string(hello, get_buff_d_string(hello) + 1), 1);
    EXPECT_EQ(text_of(hello), "ll");
    ASSERT_EQ(ncpy_d_string(hello, get_buff_d_string(hello), 2), 1);
    EXPECT_EQ(text_of(hello), "ll");
    ASSERT_EQ(reverse_strcpy_d_string(hello, "ab"), 1);
    // Turns "ba" back into "ab" from its own buffer. Writing the reversed characters straight over
    // the source would destroy the half not yet read.
    ASSERT_EQ(reverse_strcpy_d_string(hello, get_buff_d_string(hello)), 1);
    EXPECT_EQ(text_of(hello), "ab");
    free_d_string(hello);
}

TEST(DString, AddCharBuildsTextAndAddCharPosSetsAPosition)
{
    d_string *s = init_d_string(0);
    std::string want;
    // Starts from a capacity of 1 and so passes through many growths. The text is compared once at
    // the end, so a byte lost in one of the moves shows there.
    for (int i = 0; i < 3000; i++) {
        char c = static_cast<char>('a' + i % 26);
        // ASSERT stops at the first failed character, where EXPECT could report thousands of
        // times.
        ASSERT_EQ(d_string_add_char(s, c), 1);
        want += c;
    }
    EXPECT_EQ(text_of(s), want);
    expect_terminated(s);
    free_d_string(s);

    d_string *p = init_d_string(0);
    // As with set_at_d_string, the length becomes the position, so 'x' is at buff[length] and
    // expect_terminated does not apply to this string.
    d_string_add_char_pos(p, 'x', 4);
    EXPECT_EQ(p->length, 4u);
    EXPECT_EQ(get_at_d_string(p, 4), static_cast<unsigned>('x'));
    // A position below the length changes the byte and leaves the length at 4.
    d_string_add_char_pos(p, 'y', 1);
    EXPECT_EQ(p->length, 4u);
    free_d_string(p);
}

TEST(DString, AppendNumbersKeepTheirFullRange)
{
    struct NumberCase {
        const char *name;
        std::function<int(d_string *)> append;
        const char *want;
    };
    // Values picked at the edges of the types. 4294967297 cut to 32 bits would print 1, 4294967295
    // read as a signed 32-bit number would print -1, and INT64_MIN has no positive counterpart, so
    // code that negates before printing overflows. The int minimum is written as a subtraction
    // because 2147483648 does not fit in an int.
    const NumberCase cases[] = {
        {"int", [](d_string *s) { return append_int_d_string(s, -2147483647 - 1); }, "-2147483648"},
        {"fast int", [](d_string *s) { return fast_append_int_d_string(s, 17); }, "17"},
        {"long 2^32 + 1", [](d_string *s) { return append_long_d_string(s, 4294967297LL); }, "4294967297"},
        {"fast long min", [](d_string *s) { return fast_append_long_d_string(s, INT64_MIN); }, "-9223372036854775808"},
        {"ulong", [](d_string *s) { return append_ulong_d_string(s, 4294967295u); }, "4294967295"},
        {"fast ulong", [](d_string *s) { return fast_append_ulong_d_string(s, 0); }, "0"},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The existing "n=" shows that the number is appended; a form that replaced the text would
        // lose it.
        d_string *s = make("n=");
        ASSERT_EQ(c.append(s), 1);
        EXPECT_EQ(text_of(s), std::string("n=") + c.want);
        free_d_string(s);
    }
}

TEST(DString, ReplaceScansLeftToRightWithoutRescanning)
{
    struct ReplaceCase {
        const char *text, *pattern, *replacement, *want;
        // The return value is the number of replacements made, also when the text ends up
        // unchanged: replacing "ab" by "ab" in "abab" counts 2.
        int count;
    };
    // "aaa" with pattern "aa" matches at 0, the scan goes on at 2, and the last 'a' has no
    // partner: "ba", one replacement. Replacing "a" by "aa" would not end if inserted text were
    // scanned again. An empty pattern matches nothing.
    const ReplaceCase cases[] = {
        {"aaa", "aa", "b", "ba", 1},
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"a\r\nb\r\n", "\r", "", "a\nb\n", 2},
        {"abc", "", "x", "abc", 0},
        {"abc", "z", "x", "abc", 0},
        {"", "a", "b", "", 0},
        {"xabx", "x", "<long>", "<long>ab<long>", 2},
        {"abab", "ab", "ab", "abab", 2},
    };
    for (const ReplaceCase &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        d_string *s = make(c.text);
        EXPECT_EQ(replace_d_string(s, c.pattern, c.replacement), c.count);
        EXPECT_EQ(text_of(s), c.want);
        expect_terminated(s);
        free_d_string(s);
    }
}

TEST(DString, EditingInPlace)
{
    d_string *s = init_d_string(0);

    // Both positions are included, so 1 to 3 of "hello" is "ell".
    EXPECT_EQ(get_substring_d_string(s, "hello", 1, 3), 1);
    EXPECT_EQ(text_of(s), "ell");
    // Position 5 is the NUL of "hello" and counts as outside, as end here and as start below. Both
    // calls return 0 and leave the earlier "ell" in place.
    EXPECT_EQ(get_substring_d_string(s, "hello", 1, 5), 0);
    EXPECT_EQ(get_substring_d_string(s, "hello", 5, 1), 0);
    EXPECT_EQ(text_of(s), "ell");
    // Both positions exist but the start lies after the end. This is accepted and gives an empty
    // text, unlike the refused ranges above.
    EXPECT_EQ(get_substring_d_string(s, "hello", 3, 1), 1);
    EXPECT_EQ(text_of(s), "");

    const char line[] = "ab\r\ncd";
    // Returns the bytes consumed, line ending included: "ab" and "\r\n" make 4, though only "ab"
    // is stored. The caller adds that to its pointer to reach the next line, as the next call does
    // with line + 4.
    EXPECT_EQ(d_string_get_line(s, line), 4u);
    EXPECT_EQ(text_of(s), "ab");
    // The last line has no line ending, so the count is just its two characters.
    EXPECT_EQ(d_string_get_line(s, line + 4), 2u);
    EXPECT_EQ(text_of(s), "cd");
    EXPECT_EQ(d_string_get_line(s, "\n"), 1u);
    EXPECT_EQ(text_of(s), "");

    strcpy_d_string(s, "  a b  ");
    trim_d_string(s);
    EXPECT_EQ(text_of(s), "a b");
    expect_terminated(s);
    // With spaces only, the trims from both ends meet. The result must be a terminated empty text
    // and not a negative length.
    strcpy_d_string(s, "   ");
    trim_d_string(s);
    EXPECT_EQ(text_of(s), "");
    expect_terminated(s);

    strcpy_d_string(s, "a.b.c");
    // Returns how many characters were changed, here the two dots.
    EXPECT_EQ(sedchar_d_string(s, '.', '/'), 2u);
    EXPECT_EQ(text_of(s), "a/b/c");

    strcpy_d_string(s, "MiXeD 12!");
    to_lower_case_d_string(s);
    EXPECT_EQ(text_of(s), "mixed 12!");
    to_upper_case_d_string(s);
    EXPECT_EQ(text_of(s), "MIXED 12!");
    free_d_string(s);
}

TEST(DString, ClearGivesBackOnlyHugeBuffers)
{
    // The two lengths sit on either side of the limit: 999999 keeps its buffer of 1000000 bytes,
    // while 1000000 gives the buffer back and leaves a capacity of 1.
    for (uint64_t length : {uint64_t{999999}, uint64_t{1000000}}) {
        SCOPED_TRACE(length);
        d_string *s = init_d_string(length);
        memset(s->buff, 'a', length);
        // memset bypasses the string, so the length has to be set by hand. The last byte of the
        // buffer is still the NUL from the constructor.
        set_last_char_pos_d_string(s, length);
        clear_d_string(s);
        EXPECT_EQ(s->capacity, length >= 1000000 ? 1u : length + 1);
        EXPECT_EQ(s->length, 0u);
        EXPECT_STREQ(s->buff, "");
        free_d_string(s);
    }

    d_string *s = make("abc");
    // The four bytes are checked and not just the first, so the old characters must be wiped and
    // not merely cut off by a NUL.
    clean_d_string(s);
    EXPECT_EQ(s->length, 0u);
    EXPECT_EQ(bytes_of(s, 4), std::string(4, '\0'));
    // The size asked is the new capacity as it stands, 40, without an extra byte.
    EXPECT_EQ(renew_d_string(s, 40), 1);
    EXPECT_EQ(s->capacity, 40u);
    EXPECT_EQ(assert_struct_d_string(s), 1);
    free_d_string(s);
}

// Only a string past the bound is touched; it comes back empty with its first room.
TEST(DString, ShrinkGivesBackOnlyABufferPastTheBound)
{
    d_string *s = make("abc");
    char *buffer = s->buff;
    const uint64_t capacity = s->capacity;
    // The capacity equals the bound, which does not count as past it: the call returns 0 and the
    // buffer keeps its address.
    EXPECT_EQ(shrink_d_string(s, capacity, 10), 0);
    EXPECT_EQ(s->buff, buffer);
    EXPECT_EQ(text_of(s), "abc");
    const std::string big(5000, 'b');
    // 5000 characters and a NUL take the capacity to 5001, over the bound of 4096 used next.
    ASSERT_EQ(strcpy_d_string(s, big.c_str()), 1);
    // The last argument is the room wanted afterwards, and one byte for the NUL is added: 10 gives
    // a capacity of 11. The text is lost, so a caller must be done with it.
    EXPECT_EQ(shrink_d_string(s, 4096, 10), 1);
    EXPECT_EQ(s->capacity, 11u);
    EXPECT_EQ(s->length, 0u);
    EXPECT_STREQ(s->buff, "");
    ASSERT_EQ(strcpy_d_string(s, "again"), 1);   // still a working string
    EXPECT_EQ(text_of(s), "again");
    EXPECT_EQ(shrink_d_string(nullptr, 0, 10), 0);
    free_d_string(s);
}

// append_vsprintf_d_string takes a va_list, which can only be started inside a variadic function.
// This wrapper lets a test case call it with plain arguments.
uint64_t append_through_va_list(d_string *s, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    uint64_t n = append_vsprintf_d_string(s, format, args);
    va_end(args);
    return n;
}

TEST(DString, FormattingNeverCutsTheText)
{
    char expected[512];
    // 1e300 in %f has 301 digits, a point and six decimals, 308 characters, so the 512 bytes hold
    // it. The same value is a hard case for the string, which starts with a capacity of 1.
    snprintf(expected, sizeof expected, "%f", 1e300);

    d_string *s = init_d_string(0);
    uint64_t n = sprintf_d_string(s, "%f", 1e300);
    EXPECT_EQ(n, strlen(expected));
    EXPECT_EQ(text_of(s), expected);
    expect_terminated(s);

    // Appending after existing text, long strings, padding given by "*", a precision
    // over an unterminated array, positional arguments and a long double.
    const std::string big(5000, 'x');
    // The return value counts the appended characters alone, 5000 plus two bars, not the new
    // length.
    EXPECT_EQ(append_sprintf_d_string(s, "|%s|", big.c_str()), big.size() + 2);
    EXPECT_EQ(text_of(s), std::string(expected) + "|" + big + "|");

    // There is no NUL after the three characters. The formatter must respect the precision of 3
    // while it measures the text too, or it would read past the array.
    const char unterminated[3] = {'a', 'b', 'c'};
    struct FormatCase {
        std::function<uint64_t(d_string *)> format;
        std::string want;
    };
    // Each row is built so that the format string says little about the output size: "[%*d]" takes
    // its width of 300 from an argument and yields 302 characters. 2.25 prints as 002.2 because
    // the tie rounds to the even digit and zeros fill the width of 5.
    const FormatCase cases[] = {
        {[](d_string *d) { return sprintf_d_string(d, "[%*d]", 300, 5); }, "[" + std::string(299, ' ') + "5]"},
        {[&](d_string *d) { return sprintf_d_string(d, "%.*s", 3, unterminated); }, "abc"},
        {[](d_string *d) { return sprintf_d_string(d, "%2$s-%1$s", "a", "b"); }, "b-a"},
        {[](d_string *d) { return sprintf_d_string(d, "%.300Lf", 1.0L); }, "1." + std::string(300, '0')},
        {[](d_string *d) {
             // volatile keeps the compiler from seeing a constant null for %s, which it could warn
             // about or rewrite, so the pointer reaches the formatter at run time.
             const char *volatile none = nullptr;   // glibc prints "(null)"
             return sprintf_d_string(d, "%lld %s %c %%", -5LL, none, 'q');
         },
         "-5 (null) q %"},
        {[](d_string *d) { return sprintf_d_string(d, "%s", ""); }, ""},
        {[](d_string *d) { return append_through_va_list(d, "%05.1f|%x", 2.25, 255u); }, "002.2|ff"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.want.substr(0, 40));
        // The va_list row appends, so text from the row before would end up in its result.
        clear_d_string(s);
        // For the row that formats an empty string the right count is 0, so a caller cannot read 0
        // alone as a failure.
        EXPECT_EQ(c.format(s), c.want.size());
        EXPECT_EQ(text_of(s), c.want);
        expect_terminated(s);
    }
    free_d_string(s);
}

// Allocations fail on demand while the handlers record and return.
std::vector<qv_test::RaisedError> &memory_reports = qv_test::memory_reports();
// A second list beside the memory reports above. Errors raised by the string and region code
// arrive here, while failed growth in the big table below is looked up in memory_reports.
std::vector<qv_test::RaisedError> &error_reports = qv_test::ErrorRecorder::raised();

class DStringFailure : public ::testing::Test {
protected:
    // Held by the fixture so that recording is in force for the whole test body, including the
    // constructors called there.
    qv_test::ErrorRecorder errors;
    qv_test::FailNthAllocation failing{0};   // each test says when allocations fail
};

TEST_F(DStringFailure, FailedGrowthWritesNothingAndSaysSo)
{
    const std::string big(3000, 'b');
    struct FailCase {
        const char *name;
        std::function<uint64_t(d_string *)> operation;
    };
    // In each row the result needs more than the four bytes of "aaa". The lambdas turn failure
    // into 0 in one common type: set_at_d_string, for instance, signals it with a null pointer.
    const FailCase cases[] = {
        {"strcpy", [&](d_string *s) { return strcpy_d_string(s, big.c_str()); }},
        {"strncpy", [](d_string *s) { return strncpy_d_string(s, "ab", 100); }},
        {"ncpy", [](d_string *s) { return ncpy_d_string(s, "ab", 100); }},
        {"memcpy", [&](d_string *s) { return memcpy_d_string(s, big.data(), big.size()); }},
        {"memcat", [&](d_string *s) { return memcat_d_string(s, big.data(), big.size()); }},
        {"memcpy_pos", [](d_string *s) { return memcpy_pos_d_string(s, 100, "ab", 2); }},
        {"strcat", [&](d_string *s) { return strcat_d_string(s, big.c_str()); }},
        {"strncat", [&](d_string *s) { return strncat_d_string(s, big.c_str(), 50); }},
        {"fast_strcat", [&](d_string *s) { return fast_strcat_d_string(s, big.c_str()); }},
        {"strcat_sep", [&](d_string *s) { return strcat_sep_d_string(s, big.c_str()); }},
        {"reverse", [&](d_string *s) { return reverse_strcpy_d_string(s, big.c_str()); }},
        {"append_long", [](d_string *s) { return append_long_d_string(s, 123456789012LL); }},
        {"fast_append_int", [](d_string *s) { return fast_append_int_d_string(s, 1234567); }},
        {"add_char", [](d_string *s) {
             // "aaa" and its NUL fill the buffer, so the first call already has to grow and fails.
             // The loop must stop there, because the text is compared with "aaa" afterwards.
             for (int i = 0; i < 10; i++)
                 if (d_string_add_char(s, 'c') == 0)
                     return 0;
             return 1;
         }},
        {"append_sprintf", [&](d_string *s) { return append_sprintf_d_string(s, "%s", big.c_str()); }},
        {"append_sprintf float", [](d_string *s) { return append_sprintf_d_string(s, "%f", 1e300); }},
        {"replace", [](d_string *s) { return static_cast<uint64_t>(replace_d_string(s, "a", "bbbbbbbb")); }},
        {"get_substring", [](d_string *s) { return get_substring_d_string(s, "0123456789", 0, 9); }},
        {"adjust", [](d_string *s) { return d_string_adjust_size(s, 1u << 20); }},
        {"set_at", [](d_string *s) { return set_at_d_string(s, 5000, 'x') != nullptr ? 1 : 0; }},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Made while allocation still works, and the reports are cleared after that, so what is
        // recorded comes from the operation alone.
        d_string *s = make("aaa");
        ASSERT_EQ(s->capacity, 4u);
        qv_test::fail_allocations_after(0);
        memory_reports.clear();
        EXPECT_EQ(c.operation(s), 0u);
        // Allocation works again before the checks, which build strings of their own.
        qv_test::stop_failing_allocations();
        // Text, capacity and terminator must be as before the call. An operation that cut or
        // cleared the text before asking for memory would fail here.
        EXPECT_EQ(text_of(s), "aaa");
        EXPECT_EQ(s->capacity, 4u);
        expect_terminated(s);
        ASSERT_FALSE(memory_reports.empty());
        EXPECT_EQ(memory_reports[0].code, 2u);
        // rfind with position 0 tests for a prefix. The rest of the message is left open.
        EXPECT_EQ(memory_reports[0].text.rfind("Unable to allocate ", 0), 0u) << memory_reports[0].text;
        free_d_string(s);
    }
}

TEST_F(DStringFailure, AddCharPosRaisesAMemoryLimitInsteadOfExiting)
{
    d_string *s = make("ab");
    qv_test::fail_allocations_after(0);
    EXPECT_EQ(d_string_add_char_pos(s, 'x', 100), 0);
    qv_test::stop_failing_allocations();
    // Exactly one error is expected and the list is not cleared here, so the test needs it to be
    // empty when the fixture starts.
    ASSERT_EQ(error_reports.size(), 1u);
    EXPECT_EQ(error_reports[0].code, 2u);
    EXPECT_EQ(error_reports[0].text, "I can't allocate more memory.");
    EXPECT_EQ(text_of(s), "ab");
    free_d_string(s);
}

TEST_F(DStringFailure, ConstructorsGiveNullWhenMemoryRunsOut)
{
    // With 0 the first allocation, the record, fails. With 1 the record exists and its buffer
    // fails, so the constructor must release the record before it returns null.
    for (long left : {0L, 1L}) {
        SCOPED_TRACE(left);
        qv_test::fail_allocations_after(left);
        EXPECT_EQ(init_d_string(10), nullptr);
        // Armed again because the constructor before it has used up the allocations that were
        // allowed.
        qv_test::fail_allocations_after(left);
        EXPECT_EQ(strdup_d_string("abc"), nullptr);
    }
    qv_test::fail_allocations_after(2);   // record and buffer, then the formatted text needs more
    EXPECT_EQ(init_sprintf_d_string("%s", std::string(500, 'm').c_str()), nullptr);
    qv_test::stop_failing_allocations();
    EXPECT_FALSE(memory_reports.empty());
}

// Fail the first, second, third ... allocation of a builder that uses most growing
// operations: each run either completes with the right text or stops at a step that
// reported failure and left the text of the step before. The sanitizers catch leaks and
// overruns.
TEST_F(DStringFailure, AllocationFailureLoopOverABuilder)
{
    using Step = std::function<bool(d_string *, std::string &)>;
    // Each step changes the model only for what it really did, so a failed step must
    // leave exactly the model's text.
    const std::vector<Step> steps = {
        [](d_string *s, std::string &m) {
            // The model changes after success is known, the pattern of the steps below. Updating
            // it first would make a correct failure look like a lost text.
            if (strcpy_d_string(s, "hello") == 0)
                return false;
            m = "hello";
            return true;
        },
        [](d_string *s, std::string &m) {
            if (strcat_d_string(s, " world") == 0)
                return false;
            m += " world";
            return true;
        },
        [](d_string *s, std::string &m) {
            std::string part(1500, 'p');
            if (fast_strcat_d_string(s, part.c_str()) == 0)
                return false;
            m += part;
            return true;
        },
        [](d_string *s, std::string &m) {
            // Puts a NUL inside the text on purpose. From here on length and first NUL differ,
            // which the replace step further down depends on.
            if (memcat_d_string(s, "\0x", 2) == 0)
                return false;
            m += std::string("\0x", 2);
            return true;
        },
        [](d_string *s, std::string &m) {
            char text[512];
            int n = snprintf(text, sizeof text, "<%f>", 1e300);
            // Compares with the full count instead of testing for non-zero, so a partly written
            // number would count as a failure too.
            if (append_sprintf_d_string(s, "<%f>", 1e300) != static_cast<uint64_t>(n))
                return false;
            m += std::string(text, n);
            return true;
        },
        [](d_string *s, std::string &m) {
            if (fast_append_long_d_string(s, 4294967297LL) == 0)
                return false;
            m += "4294967297";
            return true;
        },
        [](d_string *s, std::string &m) {
            for (int i = 0; i < 2000; i++) {
                // A failure can come after many characters were added. They stay in the string, so
                // the model follows one character at a time.
                if (d_string_add_char(s, 'c') == 0)
                    return false;
                m += 'c';
            }
            return true;
        },
        [](d_string *s, std::string &m) {
            // The text holds a NUL: replacing works on the part before it.
            std::string head = m.substr(0, m.find('\0'));
            std::string replaced;
            for (char c : head)
                replaced += c == 'o' ? std::string("OOO") : std::string(1, c);
            // The part before the NUL is "hello world" and the run of 'p', with two 'o' in it.
            // Whatever was appended after the NUL is gone once the replacement is done, and the
            // model is cut the same way.
            if (replace_d_string(s, "o", "OOO") != 2)
                return false;
            m = replaced;
            return true;
        },
        [](d_string *s, std::string &m) {
            // Formatting replaces the text, so the last step ends with "x" however long the string
            // was.
            if (sprintf_d_string(s, "%s", "x") != 1)
                return false;
            m = "x";
            return true;
        },
    };
    bool completed = false;
    // Each round lets one more allocation succeed than the round before. The limit of 200 ends the
    // loop if the builder never gets through.
    for (long fail_after = 0; !completed && fail_after < 200; fail_after++) {
        SCOPED_TRACE(fail_after);
        qv_test::fail_allocations_after(fail_after);
        d_string *s = init_d_string(0);
        // The constructor itself failed, so there is no string to check or release. completed is
        // still false and the next round follows.
        if (s == nullptr) {
            qv_test::stop_failing_allocations();
            continue;
        }
        std::string model;
        // Assumed true until a step fails, so it stays true only when the whole list of steps ran.
        completed = true;
        for (const Step &step : steps) {
            bool done = step(s, model);
            // Checked after failed steps as well: a step that returned false must have left the
            // text of the model and a terminator.
            EXPECT_EQ(text_of(s), model);
            expect_terminated(s);
            if (!done) {
                completed = false;
                EXPECT_FALSE(memory_reports.empty());
                break;
            }
        }
        qv_test::stop_failing_allocations();
        free_d_string(s);
    }
    // Fails if the loop ended at its limit, in which case the later steps might not have been
    // reached at all.
    EXPECT_TRUE(completed);
}

class DStringRegion : public ::testing::Test {
protected:
    // A new region for each test. TearDown runs after a failed ASSERT too, so strings living in
    // the region need no release of their own.
    void SetUp() override { region = init_plmr(4096); }
    void TearDown() override { free_plmr(region); }
    plmr *region = nullptr;
};

TEST_F(DStringRegion, RegionStringHasExactCapacityAndGrowsInsideTheRegion)
{
    d_string *s = init_d_string_with_plmr(20, region);
    ASSERT_NE(s, nullptr);
    // A region string gets exactly the size asked, while init_d_string adds a byte: 20 here
    // against 11 for init_d_string(10). Callers must count the NUL themselves.
    EXPECT_EQ(s->capacity, 20u);
    EXPECT_EQ(s->length, 0u);
    EXPECT_EQ(s->count, 1u);
    EXPECT_EQ(s->pool, region);
    EXPECT_EQ(bytes_of(s, 20), std::string(20, '\0'));

    strcpy_d_string(s, "abc");
    ASSERT_EQ(d_string_adjust_size(s, 37), 1);   // exactly the size asked, not rounded
    EXPECT_EQ(s->capacity, 37u);
    EXPECT_EQ(text_of(s), "abc");
    EXPECT_EQ(bytes_of(s, 37), std::string("abc") + std::string(34, '\0'));

    const std::string big(10000, 'r');   // past the first block: a new one from the region
    ASSERT_EQ(strcat_d_string(s, big.c_str()), 1);
    // The same rule as on the heap, 2 × (old + added) + 4 + 1000 = 21010, so the region changes
    // where the bytes come from and not how many are asked for.
    EXPECT_EQ(s->capacity, 2u * (3 + 10000) + 4 + 1000);
    EXPECT_EQ(text_of(s), "abc" + big);
    EXPECT_EQ(assert_struct_d_string(s), 1);

    free_d_string(s);   // nothing: the region releases it (ASan would flag a heap free)
    EXPECT_EQ(text_of(s), "abc" + big);

    d_string *other = plmr_init_d_string(8, region);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->capacity, 8u);
    // Without a region the call falls back to the heap rule, 5 + 1 = 6, and this string has to be
    // released by hand.
    d_string *heap = init_d_string_with_plmr(5, nullptr);   // no region: a heap string
    EXPECT_EQ(heap->pool, nullptr);
    EXPECT_EQ(heap->capacity, 6u);
    free_d_string(heap);
}

TEST_F(DStringRegion, ClearingKeepsTheBufferWhateverItsLength)
{
    // As large as the heap string that gives its buffer back on clearing. In the region the buffer
    // must stay, so address and capacity are compared afterwards.
    d_string *s = init_d_string_with_plmr(1000001, region);
    ASSERT_NE(s, nullptr);
    memset(s->buff, 'a', 1000000);
    set_last_char_pos_d_string(s, 1000000);
    char *buffer = s->buff;
    clear_d_string(s);
    EXPECT_EQ(s->buff, buffer);
    EXPECT_EQ(s->capacity, 1000001u);
    EXPECT_EQ(s->length, 0u);
    EXPECT_STREQ(s->buff, "");
}

TEST_F(DStringRegion, ShrinkLeavesARegionStringAlone)
{
    d_string *s = init_d_string_with_plmr(10000, region);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(strcpy_d_string(s, "kept"), 1);
    // The capacity of 10000 is far past the bound of 100, so the region alone is the reason for
    // the 0.
    EXPECT_EQ(shrink_d_string(s, 100, 10), 0);   // a region frees nothing one by one
    EXPECT_EQ(s->capacity, 10000u);
    EXPECT_EQ(text_of(s), "kept");
}

TEST_F(DStringRegion, ZeroSizeStillHoldsATerminator)
{
    d_string *s = init_d_string_with_plmr(0, region);
    ASSERT_NE(s, nullptr);
    // The capacity is 0, yet the calls below write and read a NUL at buff[0], so the buffer must
    // hold one byte more than it reports. expect_terminated cannot be used yet, since length 0 is
    // not below capacity 0.
    EXPECT_EQ(s->capacity, 0u);
    clear_d_string(s);
    EXPECT_STREQ(s->buff, "");
    // Doubling a capacity of 0 would stay at 0, so growth needs a minimum of its own for this
    // string.
    ASSERT_EQ(d_string_add_char(s, 'a'), 1);
    EXPECT_EQ(text_of(s), "a");
    expect_terminated(s);
}

TEST_F(DStringFailure, RegionGrowthFailureLeavesTheStringAlone)
{
    // Uses the failure fixture for its recorders and so creates and frees its region by hand. 64
    // bytes are far too few for the append below, which forces the region to ask for a new block.
    plmr *region = init_plmr(64);
    ASSERT_NE(region, nullptr);
    d_string *s = init_d_string_with_plmr(8, region);
    ASSERT_NE(s, nullptr);
    strcpy_d_string(s, "abc");
    qv_test::fail_allocations_after(0);
    EXPECT_EQ(strcat_d_string(s, std::string(500, 'x').c_str()), 0);
    qv_test::stop_failing_allocations();
    EXPECT_EQ(text_of(s), "abc");
    EXPECT_EQ(s->capacity, 8u);
    ASSERT_FALSE(error_reports.empty());
    // The message is the region's and not the "Unable to allocate " of the heap strings, so code
    // that reads these texts must expect both.
    EXPECT_EQ(error_reports.back().text, "Unable to allocate plmr memory.");
    free_plmr(region);
}

}  // namespace
