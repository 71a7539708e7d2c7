// The CHAR, INT and FLOAT alphabets: the shell contract over every kind this program
// registers, the letters of each kind, epsilon letters and their checks, the stream bodies
// (exact bytes, truncation, write failures) and the release rules.
#include "qvfs/alph/alph_kinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/alph/alp_overlay.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_set.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/tests/alph_contract.h"
#include "zade/tests/alph_test_support.h"

using alph_test::int32_bytes;
using alph_test::text_of;
using alph_test::written_bytes;
using qv_test::ErrorRecorder;

namespace {

// This library's kinds, registered before any test runs as a program does at start-up.
class RegisteredQvfsKinds : public ::testing::Environment {
public:
    // ASSERT rather than EXPECT: a fatal failure in an environment's SetUp makes googletest skip
    // the tests, so none of them runs against types that were never registered.
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
::testing::Environment *const registered_qvfs_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredQvfsKinds);

// A CHAR alphabet with a stored epsilon other than the default, so that round trips show it.
alph_o *make_char()
{
    return get_alp_ascii_alph_o('#');
}

// Plain is also the weight kind that a read INT alphabet comes back with, so this fixture keeps
// its meaning over a round trip; a multiplicative one would not.
alph_o *make_int()
{
    return new_alp_int_alph_o(ALP_INT_PLAIN);
}

// Additive for the same reason as plain in make_int: the record does not store the weight kind,
// and reading gives additive.
alph_o *make_float()
{
    return new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
}

alph_o *make_dictionary()
{
    // The fresh dictionary already holds the empty string as letter 0, so "alpha" becomes 1 and
    // "beta" 2 without any call for "".
    alph_o *a = init_default_alph_o(10);
    inAddString_alph_o(a, "alpha");
    inAddString_alph_o(a, "beta");
    return a;
}

// An overlay over a dictionary alphabet of "alpha" and "beta", with "gamma" of its own.
alph_o *make_overlay()
{
    // No pointer to the dictionary is kept here, so releasing the overlay is the one way left to
    // let go of it. "gamma" then takes letter 3, right after the base's 0 to 2.
    alph_o *a = init_alp_overlay_alph_o(make_dictionary());
    inAddString_alph_o(a, "gamma");
    return a;
}

alph_o *make_sequences()
{
    alph_o *a = init_alph_o_from_type(ALPH_WORD_SEQUENCE);
    // Words go in by index so that their letters run in the same order as in the word table the
    // fixture is compared with.
    for (uint32_t i = 0; i < alph_test::kNbWords; i++)
        inAddString_alph_o(a, alph_test::kWords[i]);
    return a;
}

alph_o *make_set()
{
    // The primary has to be set before the secondary is added, because a set without members
    // refuses secondaries. The results are not checked here, so a refusal would show up only as
    // missing letters. As the primary is empty, the secondary's letters start at 0 in the set's
    // numbering too.
    alph_set *set = init_alph_set();
    alph_o *primary = hash_string_to_alph_o(init_hash_string(8, 1));
    set_primary_alph_alph_set(set, primary);
    add_secondary_alph_alph_set(set, alph_test::make_alphabet(alph_test::Kind::HashString));
    return alph_set_to_alph_o(set);
}

const std::vector<alph_test::kind_fixture> &qvfs_fixtures()
{
    // A local static is built at the first call, so it is ready even when the suite below asks for
    // it during set-up of the tests, and its address stays valid for as long as the cases point to
    // it.
    static const std::vector<alph_test::kind_fixture> fixtures = {
        // Every text has a letter (its first byte) and every letter a text.
        {ALPH_CHAR, make_char, {{"a", 'a'}, {"bb", 'b', "b"}, {"", 0}, {"\xff", 0xff}}, 256, true, {}, {},
         {"dddd", 'd', "d"}, 256},
        // Letters are not stored: inString knows none, and nothing is counted.
        {ALPH_INT, make_int, {{"-5", 0xFFFFFFFBu}, {"+12", 12, "12"}, {"0", 0}, {"2147483647", 0x7FFFFFFFu}},
         QV_NONE, false, {"7"}, {}, {"42", 42}, QV_NONE},
        // Letters as first seen, after the empty string; letters past the last have no text.
        {ALPH_DICTIONARY, make_dictionary, {{"", 0}, {"alpha", 1}, {"beta", 2}}, 3, true, {"zz", "alph"}, {3, QV_NONE},
         {"dddd", 3}, 4},
        // An empty primary (not stored with the set) and the words in the secondary, so that a
        // set read back without its primary still holds every letter.
        {ALPH_SET, make_set, alph_test::held_words(), alph_test::kNbWords, true, {"zz"}, {alph_test::kNbWords},
         {"dddd", alph_test::kNbWords}, alph_test::kNbWords + 1},
        // Sequences of one word each: the same letters and texts as the words.
        {ALPH_WORD_SEQUENCE, make_sequences, alph_test::held_words(), alph_test::kNbWords, true, {"zz", "a/bb"},
         {alph_test::kNbWords}, {"dddd", alph_test::kNbWords}, alph_test::kNbWords + 1},
        // The base's letters, then its own; it writes no record (it lives for calls only).
        {ALPH_OVERLAY, make_overlay, {{"", 0}, {"alpha", 1}, {"beta", 2}, {"gamma", 3}}, 4, true, {"zz"}, {4, QV_NONE},
         {"dddd", 4}, 5},
        {ALPH_FLOAT, make_float, {{"1.5", 0x3FC00000u, "1.500000"}, {"-2", 0xC0000000u, "-2.000000"}}, QV_NONE,
         false, {"1.5"}, {}, {"0.25", 0x3E800000u, "0.250000"}, QV_NONE},
    };
    return fixtures;
}

}  // namespace

// Googletest generates the parameters while it registers tests, before the SetUp of any
// environment has run. The cases therefore cannot count on RegisteredQvfsKinds, and the
// registration function is handed over together with the two fixture lists.
INSTANTIATE_TEST_SUITE_P(Registered, AlphabetKinds,
                         ::testing::ValuesIn(alph_test::contract_cases(register_qvfs_kinds,
                                                                       {&alph_test::zade_fixtures(),
                                                                        &qvfs_fixtures()})),
                         alph_test::contract_case_name);

// ---------------------------------------------------------------------------------------
// Letters.

TEST(AlpAscii, EveryByteIsALetterWhateverWasAdded)
{
    alph_o *a = get_alp_ascii_alph_o(0);
    EXPECT_EQ(nbStrings_alph_o(a), 256u);   // never used
    // Only the first byte of a text counts: "abc" gives 97, the code of 'a', and the empty string
    // gives 0, its terminator. Neither call adds anything, so the count remains 256.
    EXPECT_EQ(inAddString_alph_o(a, "abc"), 97u);
    EXPECT_EQ(inAddString_alph_o(a, ""), 0u);
    // The byte must be widened as unsigned. Where char is signed, a plain conversion would give
    // 0xFFFFFF80 instead of 0x80.
    EXPECT_EQ(inString_alph_o(a, "\x80", nullptr), 0x80u);
    EXPECT_EQ(nbStrings_alph_o(a), 256u);
    // A letter past a byte is read as its low byte, as "%c" does.
    EXPECT_EQ(text_of(a, 0x100 + 'x'), "x");
    // The same shell comes back, not a copy, so the single release below is enough.
    EXPECT_EQ(a->slots.compress(a), a);
    rm_alph_o(a, 0);
}

TEST(AlpAscii, EpsilonIsTheStoredByteAndDefaultsToTheDigitZero)
{
    // Zero stands for "no epsilon given" here and is replaced by 48, the code of '0'.
    alp_ascii *record = init_alp_ascii(0);
    EXPECT_EQ(record->epsilon_char, 48);
    alph_o *a = alp_ascii_to_alph_o(record);
    EXPECT_EQ(a->slots.epsilon(a), 48u);
    // 0x100 + '_' is 0x15F; cut to a byte it is 0x5F, which is '_' again.
    a->slots.setEpsilon(a, 0x100 + '_');   // the low byte is kept
    EXPECT_EQ(a->slots.epsilon(a), static_cast<uint32_t>('_'));
    rm_alph_o(a, 0);
}

TEST(AlpAscii, StarIsADictionaryWhoseConcatenationIgnoresTheEpsilonByte)
{
    alph_o *a = get_alp_ascii_alph_o('#');
    // The star of a CHAR alphabet is a separate dictionary, because strings of several bytes need
    // letters of their own. It has its own release at the end, unlike the star of an INT alphabet,
    // which is the alphabet itself.
    alph_o *star = a->slots.getStar(a);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->type, ALPH_DICTIONARY);
    const uint32_t ab = inAddString_alph_o(star, "ab");
    // '#' is the epsilon given above, so appending it returns the letter of "ab" unchanged. '0'
    // would be the default epsilon, but this alphabet has another one, so it is appended like any
    // other byte and gives "ab0".
    EXPECT_EQ(star->slots.concatStrLet(star, ab, '#'), ab);
    EXPECT_EQ(text_of(star, star->slots.concatStrLet(star, ab, '0')), "ab0");
    rm_alph_o(star, 0);
    rm_alph_o(a, 0);
}

TEST(AlpInt, WeightOperationsAreSignedSumMinimumAndDifference)
{
    alph_o *a = new_alp_int_alph_o(ALP_INT_PLAIN);
    // Weights travel as unsigned letters holding the two's complement pattern, so -2 is
    // 0xFFFFFFFE. The cases mix signs on purpose: an unsigned minimum of 3 and -2 would wrongly
    // pick 3.
    const auto letter = [](int32_t value) { return static_cast<uint32_t>(value); };
    EXPECT_EQ(a->slots.lcpO(a, 3, letter(-2)), letter(-2));
    EXPECT_EQ(a->slots.lcpO(a, letter(-7), 4), letter(-7));
    // The result is the second argument minus the first: 10 - 3 is 7, and with the arguments
    // swapped 3 - 10 is -7.
    EXPECT_EQ(a->slots.invAB(a, 3, 10), 7u);
    EXPECT_EQ(a->slots.invAB(a, 10, 3), letter(-7));
    EXPECT_EQ(a->slots.concatStrLet(a, 3, 4), 7u);
    EXPECT_EQ(a->slots.concatStrLet(a, letter(-3), 1), letter(-2));
    // The sum of two weights is again a weight, so the alphabet serves as its own star and must
    // not be released twice. compress gives null here, where CHAR and FLOAT give back their own
    // shell, so a caller has to check its result.
    EXPECT_EQ(a->slots.getStar(a), a);
    EXPECT_EQ(a->slots.compress(a), nullptr);
    rm_alph_o(a, 0);
}

TEST(AlpInt, TextsOutOfRangeOrNotNumbersStillGiveALetter)
{
    alph_o *a = new_alp_int_alph_o(ALP_INT_PLAIN);
    // Reading skips leading blanks and stops at the first character that is no digit, so "12abc"
    // gives 12 and "abc" gives 0. Of a larger value the low 32 bits remain: 4294967296 is 2 to the
    // 32nd and leaves 0. The last text is too long even for 64 bits; the result matches a value
    // held at the 64-bit signed maximum, whose low half is all ones.
    const struct {
        const char *text;
        uint32_t letter;
    } cases[] = {
        {"abc", 0}, {"12abc", 12}, {"  -3", 0xFFFFFFFDu}, {"4294967296", 0}, {"99999999999999999999999", 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inAddString_alph_o(a, c.text), c.letter) << c.text;
    // A null text is the one input here that is refused; unreadable texts still give a number.
    EXPECT_EQ(inAddString_alph_o(a, nullptr), QV_NONE);
    rm_alph_o(a, 0);
}

TEST(AlpFloat, TextsAreNarrowedToSinglePrecisionPatterns)
{
    alph_o *a = new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
    // The letter is the bit pattern of the float, not its value: sign 0, biased exponent 127 and a
    // fraction of one half make 1.5.
    EXPECT_EQ(inAddString_alph_o(a, "1.5"), 0x3FC00000u);
    EXPECT_EQ(text_of(a, 0x3FC00000u), "1.500000");
    // 1e300 fits a double but lies far above the largest float, about 3.4e38, so the narrowing
    // gives infinity and keeps the sign.
    EXPECT_EQ(inAddString_alph_o(a, "1e300"), 0x7F800000u);    // too large: infinity
    EXPECT_EQ(inAddString_alph_o(a, "-1e300"), 0xFF800000u);
    EXPECT_EQ(text_of(a, 0x7F800000u), "inf");
    // The largest float has 39 digits before the point: the text grows past 30 bytes.
    EXPECT_EQ(text_of(a, 0x7F7FFFFFu), "340282346638528859811704183484516925440.000000");
    EXPECT_EQ(a->slots.compress(a), a);
    rm_alph_o(a, 0);
}

TEST(AlphKinds, GetStringNeverWritesPastTheBuffer)
{
    struct Case {
        alph_o *(*make)();
        uint32_t letter;
        uint32_t size;
        const char *want;
    };
    // The size counts the terminator. "1.500000" has eight characters and fits exactly in 9 bytes,
    // while 4 bytes leave room for "1.5" only. A cut text still returns 1, so the result does not
    // tell a caller that the text was shortened.
    const Case cases[] = {
        {make_char, 'q', 2, "q"},           {make_char, 'q', 1, ""},
        {make_int, 0xFFFFFFFBu, 8, "-5"},   {make_int, 123456, 4, "123"},
        {make_float, 0x3FC00000u, 9, "1.500000"}, {make_float, 0x3FC00000u, 4, "1.5"},
    };
    for (const Case &c : cases) {
        alph_o *a = c.make();
        SCOPED_TRACE(std::to_string(a->type) + " " + c.want);
        char buffer[16];
        // The fill makes a stray write visible. The largest size used is 9, so the byte checked
        // just past the size stays inside the 16 of the buffer.
        memset(buffer, '!', sizeof buffer);
        EXPECT_EQ(a->slots.getString(a, buffer, c.size, c.letter), 1);
        EXPECT_STREQ(buffer, c.want);
        EXPECT_EQ(buffer[c.size], '!');   // nothing past the size given
        EXPECT_EQ(a->slots.getString(a, buffer, 0, c.letter), 1);   // room for nothing: nothing written
        // The buffer still begins as the previous call left it. In the case of size 1 both sides
        // of the comparison are the terminator.
        EXPECT_EQ(buffer[0], c.want[0]);
        rm_alph_o(a, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Epsilon letters of weights.

TEST(AlphKinds, WeightKindsChooseTheEpsilonAndSetEpsilonOnlyChecks)
{
    const std::string additive = "Epsilon can only be 0 in the case of additive weights";
    const std::string multiplicative = "Epsilon can only be 1 in the case of multiplicative weights";
    struct Case {
        uint32_t type;
        uint32_t weight_kind;
        uint32_t epsilon;
        uint32_t letter;              // given to setEpsilon
        const char *location;         // the warning's location line, or null: no warning
        const std::string *warning;
    };
    // The epsilon follows from the weight kind: 0 for additive and plain, 1 for multiplicative. A
    // warning is due when the letter given differs from it. The rows with weight kinds 3 and 2
    // match none of the named kinds: they have no epsilon, and setEpsilon accepts a letter in
    // silence.
    const Case cases[] = {
        {ALPH_INT, ALP_INT_ADDITIVE, 0, 3, "error setEpsilon_alp_int 0.\n", &additive},
        {ALPH_INT, ALP_INT_PLAIN, 0, 0, nullptr, nullptr},
        {ALPH_INT, ALP_INT_PLAIN, 0, 1, "error setEpsilon_alp_int 0.\n", &additive},
        {ALPH_INT, ALP_INT_MULTIPLICATIVE, 1, 0, "error setEpsilon_alp_int 1.\n", &multiplicative},
        {ALPH_INT, ALP_INT_MULTIPLICATIVE, 1, 1, nullptr, nullptr},
        {ALPH_INT, 3, QV_NONE, 5, nullptr, nullptr},
        {ALPH_FLOAT, ALP_FLOAT_ADDITIVE, 0, 7, "error setEpsilon_alp_float 0.\n", &additive},
        {ALPH_FLOAT, ALP_FLOAT_MULTIPLICATIVE, 1, 0, "error setEpsilon_alp_float 1.\n", &multiplicative},
        {ALPH_FLOAT, ALP_FLOAT_MULTIPLICATIVE, 1, 1, nullptr, nullptr},
        {ALPH_FLOAT, 2, QV_NONE, 0, nullptr, nullptr},
    };
    ErrorRecorder errors;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " weight kind " + std::to_string(c.weight_kind));
        // The record of errors is shared by all the cases, so it is emptied before each one;
        // otherwise the count of one below would include earlier warnings.
        ErrorRecorder::raised().clear();
        alph_o *a = c.type == ALPH_INT ? new_alp_int_alph_o(c.weight_kind)
                                       : new_alp_float_alph_o(c.weight_kind);
        EXPECT_EQ(a->slots.epsilon(a), c.epsilon);
        a->slots.setEpsilon(a, c.letter);
        EXPECT_EQ(a->slots.epsilon(a), c.epsilon);   // never changed
        if (c.location == nullptr) {
            EXPECT_TRUE(ErrorRecorder::raised().empty());
        } else {
            // Fatal, because the next line takes element 0 and must not run on an empty list.
            ASSERT_EQ(ErrorRecorder::raised().size(), 1u);
            const qv_test::RaisedError &e = ErrorRecorder::raised()[0];
            EXPECT_EQ(e.code, QV_ERR_WARNING);
            // A search from the end that finds position 0 proves that the text starts with '[' and
            // has no other one further on.
            EXPECT_EQ(e.text.rfind('['), 0u);
            // The bracketed prefix varies, so only its closing "] " is matched, followed directly
            // by the location line and the warning.
            EXPECT_NE(e.text.find(std::string("] ") + c.location + *c.warning), std::string::npos) << e.text;
            EXPECT_TRUE(e.text.ends_with(*c.warning)) << e.text;
        }
        rm_alph_o(a, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Stream bodies.

TEST(AlphKindsStream, RecordsHoldTheHeaderAndOnlyCharHasABody)
{
    // These five words come first in all three records; a sixth differs by kind. That makes 24
    // bytes, and CHAR adds its epsilon byte for 25, the sizes the write failure test expects.
    const std::string framing = int32_bytes({8533, 1, 1, 0, 106});
    struct Case {
        alph_o *(*make)();
        std::string bytes;
    };
    const Case cases[] = {
        {make_char, framing + int32_bytes({72923}) + "#"},
        {make_int, framing + int32_bytes({77927})},
        {make_float, framing + int32_bytes({77940})},
    };
    for (const Case &c : cases) {
        alph_o *a = c.make();
        SCOPED_TRACE(a->type);
        EXPECT_EQ(written_bytes([&](FILE *file) { EXPECT_EQ(write_alph_o(file, a), 1); }), c.bytes);
        rm_alph_o(a, 0);
    }
}

TEST(AlphKindsStream, ReadAlphabetsTakeTheStoredEpsilonOrTheDefaultWeightKind)
{
    alph_o *multiplicative = new_alp_int_alph_o(ALP_INT_MULTIPLICATIVE);
    alph_o *weights = new_alp_float_alph_o(ALP_FLOAT_MULTIPLICATIVE);
    alph_o *bytes_alph = get_alp_ascii_alph_o('\x01');
    // The order of the writes matters twice: the reads below follow it, and the second write of
    // weights can be a reference only because the full record is already in the stream.
    const std::string bytes = written_bytes([&](FILE *file) {
        write_alph_o(file, multiplicative);
        write_alph_o(file, weights);
        write_alph_o(file, bytes_alph);
        write_alph_o(file, weights);   // a second owner: a reference
    });
    FILE *in = qv_test::stream_of(bytes);
    alph_o *first = read_alph_o(in);
    alph_o *second = read_alph_o(in);
    alph_o *third = read_alph_o(in);
    alph_o *fourth = read_alph_o(in);
    p_fclose(in);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // Written as multiplicative, read back as plain: a round trip turns this alphabet's epsilon
    // from 1 into 0, and the weight kind is lost unless its owner keeps it elsewhere.
    EXPECT_EQ(static_cast<alp_int *>(first->object)->weight_kind, ALP_INT_PLAIN);   // not stored
    EXPECT_EQ(first->slots.epsilon(first), 0u);
    EXPECT_EQ(static_cast<alp_float *>(second->object)->weight_kind, ALP_FLOAT_ADDITIVE);
    EXPECT_EQ(third->slots.epsilon(third), 1u);   // stored
    EXPECT_EQ(fourth, second);                    // one shell for both owners
    // fourth is left out because it is the same shell as second; listing it would release that
    // shell twice.
    for (alph_o *a : {first, second, third, multiplicative, weights, bytes_alph})
        rm_alph_o(a, 0);
}

TEST(AlphKindsStream, TruncatedCharBodyGivesACleanError)
{
    ErrorRecorder errors;
    // The stream ends right after the six header words, where the epsilon byte should follow. The
    // reader has to notice this before it builds a shell, and nothing is left for the caller to
    // release.
    FILE *in = qv_test::stream_of(int32_bytes({8533, 1, 1, 0, 106, 72923}));
    EXPECT_EQ(read_alph_o(in), nullptr);
    p_fclose(in);
    ASSERT_EQ(ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(ErrorRecorder::raised()[0].text, "Truncated CHAR alphabet: 1 bytes announced, 0 bytes left");
}

TEST(AlphKindsStream, ReadingSurvivesEveryFailedAllocation)
{
    alph_o *bytes = make_char();
    alph_o *numbers = make_int();
    alph_o *weights = make_float();
    const std::string records = written_bytes([&](FILE *file) {
        for (alph_o *a : {bytes, numbers, weights, bytes})
            write_alph_o(file, a);
    });
    ErrorRecorder errors;
    // Each pass makes a later allocation fail, beginning with the first. The loop ends with the
    // pass in which no allocation failed, which means that every one made by the reads has had its
    // turn.
    for (uint64_t nth = 1;; nth++) {
        FILE *in = qv_test::stream_of(records);
        std::vector<alph_o *> read;
        bool failed;
        {
            // The block limits the failures to the reads: closing the stream and releasing the
            // alphabets happen after it. The outcome must be fetched inside, while the object
            // still exists.
            qv_test::FailNthAllocation failure(nth);
            for (int i = 0; i < 4; i++) {
                alph_o *a = read_alph_o(in);
                if (a == nullptr)
                    break;
                read.push_back(a);
            }
            failed = failure.failed();
        }
        p_fclose(in);
        // An undisturbed pass has to read all four records, the last being a reference to the
        // first shell.
        if (!failed) {
            ASSERT_EQ(read.size(), 4u);
            EXPECT_EQ(read[3], read[0]);
            EXPECT_EQ(read[0]->slots.epsilon(read[0]), static_cast<uint32_t>('#'));
        }
        // At most three releases, since a fourth entry is the first shell again. After a failed
        // pass the list is shorter, and whatever was read before the failure is still released.
        for (size_t i = 0; i < read.size() && i < 3; i++)
            rm_alph_o(read[i], 0);
        if (!failed)
            break;
        // An upper bound, so that a failure that keeps being reported cannot make the loop
        // endless.
        ASSERT_LT(nth, 200u);
    }
    for (alph_o *a : {bytes, numbers, weights})
        rm_alph_o(a, 0);
}

TEST(AlphKindsStream, WritersReportEveryFailedWrite)
{
    for (alph_o *(*make)() : {make_char, make_int, make_float}) {
        alph_o *a = make();
        SCOPED_TRACE(a->type);
        // The callback runs again and again with a write failing at another place, so it must
        // leave no trace of the previous stream behind. The bytes returned are those of the
        // complete record.
        const std::string whole = qv_test::run_write_failure_loop([&](FILE *file) {
            const bool ok = write_alph_o(file, a) == 1;
            release_file_file_cookies(file);   // the next stream may reuse the address
            return ok;
        });
        EXPECT_EQ(whole.size(), a->type == ALPH_CHAR ? 25u : 24u);
        rm_alph_o(a, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Release.

TEST(AlphKinds, RecordsGoAtTheirLastUseAndCountDownOnlyForTheirOwner)
{
    // The count goes from 3 to 2 and then 1 through owner 4. Owner 9 changes nothing at 3, but at
    // 1 its call frees the record, so shared must not be touched after the last call.
    alp_ascii *shared = init_alp_ascii('x');
    shared->count = 3;
    shared->owner = 4;
    rm_alp_ascii(shared, 9);   // another owner: nothing
    EXPECT_EQ(shared->count, 3u);
    rm_alp_ascii(shared, 4);
    EXPECT_EQ(shared->count, 2u);
    rm_alp_ascii(shared, 4);
    rm_alp_ascii(shared, 9);   // below 2: freed whatever the owner (the sanitizers watch)

    // Fresh records have no counted use, so one release frees them, even by an owner they do not
    // belong to.
    alp_int *numbers = init_alp_int(ALP_INT_PLAIN);
    alp_float *weights = init_alp_float(ALP_FLOAT_ADDITIVE);
    rm_alp_int(numbers, 12);
    rm_alp_float(weights, 12);

    // freeO frees at once: shell and the record it held.
    for (alph_o *(*make)() : {make_char, make_int, make_float}) {
        alph_o *a = make();
        // With the extra use a normal release would only count down; freeFSO ignores the count.
        add_count_alph_o(a);
        a->slots.freeFSO(a);
    }

    // A record held by another owner stays with it when its shell goes.
    alp_int *owned = init_alp_int(ALP_INT_PLAIN);
    // The owner is set before wrapping, so the shell sees a record that is not its own and takes
    // no use of it: the count stays 0. Reading weight_kind after the shell is gone shows that the
    // record survived, and its owner 3 then frees it.
    owned->owner = 3;
    alph_o *a = alp_int_to_alph_o(owned);
    EXPECT_EQ(owned->count, 0u);
    rm_alph_o(a, 0);
    EXPECT_EQ(owned->weight_kind, ALP_INT_PLAIN);
    rm_alp_int(owned, 3);
}
