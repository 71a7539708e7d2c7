// Locale-free number reading and writing agree with the C library in the "C" locale, and
// stay the same under a comma-decimal locale.
#include "qvstd/c_numbers.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// Most of these texts test where reading must stop. "1e" and "1e+" end after the 1 because the
// exponent has no digits, "0x" and "0xg" end after the 0, and ".", "-" and "e5" convert nothing,
// so the end pointer stays at the start.
const char *const kTexts[] = {
    "0", "12", "  -3.5e2x", "+.5", "1.", ".", "-", "e5", "1e", "1e+", "0x1p3", "0x.8",
    "0x", "0xg", "inf", "-Infinity", "nan", "1e400", "-1e400", "1e-400", "4.9e-324",
    "123456789012345678901234567890", "\t\n 7", "3,25", "10 %",
};

const double kValues[] = {
    0.0, -0.0, 1.0, 5.0, 212.0, 1.609344, 1e6, 1e-5, 123456.789, 0.1, 2e21, -7.25e-300,
    1.0 / 3.0, 6.02214076e23, 273.15,
};

// Restores the process locale however the test ends.
struct LocaleGuard {
    // Copied into a string because a later setlocale call may overwrite the storage it returned.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ~LocaleGuard() { std::setlocale(LC_ALL, saved.c_str()); }
};

// The caller must have set the "C" locale first, since strtod and snprintf follow the process
// locale.
void expect_same_as_c_library()
{
    for (const char *text : kTexts) {
        char *want_end = nullptr;
        char *got_end = nullptr;
        errno = 0;
        const double want = std::strtod(text, &want_end);
        const int want_errno = errno;
        // strtod leaves errno alone on success, so without a reset before each call the ERANGE of
        // "1e400" would carry over.
        errno = 0;
        const double got = c_strtod(text, &got_end);
        SCOPED_TRACE(text);
        EXPECT_EQ(got_end - text, want_end - text);
        EXPECT_EQ(errno, want_errno);
        // NaN is unequal even to itself, so EXPECT_EQ could not pass for "nan".
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, want);
            // 0.0 and -0.0 compare equal, so the sign needs its own check.
            EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
    }
    for (double value : kValues) {
        // 25 goes past the 17 digits that identify a double: 0.1 must then print as
        // 0.1000000000000000055511151.
        for (int precision : {1, 6, 10, 17, 25}) {
            char want[128];
            char got[128];
            std::snprintf(want, sizeof want, "%.*g", precision, value);
            EXPECT_EQ(c_format_g(got, sizeof got, value, precision),
                      static_cast<int>(std::string(want).size()));
            EXPECT_STREQ(got, want) << value << " at " << precision;
        }
    }
}

}  // namespace

TEST(CNumbers, ReadAndWriteAsTheCLibraryInTheCLocale)
{
    LocaleGuard guard;
    std::setlocale(LC_ALL, "C");
    expect_same_as_c_library();
}

TEST(CNumbers, CommaDecimalLocaleChangesNothing)
{
    LocaleGuard guard;
    std::setlocale(LC_ALL, "C");
    char before[64];
    c_format_g(before, sizeof before, 2.5, 6);
    // The test command installs this locale; its comma decimal point is what must not leak.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char c_library[64];
    std::snprintf(c_library, sizeof c_library, "%g", 2.5);
    // Proves the comma is really in force; otherwise the checks below would pass without testing
    // anything.
    ASSERT_STREQ(c_library, "2,5");
    char after[64];
    c_format_g(after, sizeof after, 2.5, 6);
    EXPECT_STREQ(after, before);
    EXPECT_STREQ(after, "2.5");
    char *end = nullptr;
    const char *text = "3.25,1";
    EXPECT_EQ(c_strtod(text, &end), 3.25);
    // Four characters, "3.25", are read; the comma ends the number even in this locale.
    EXPECT_EQ(end, text + 4);
}

TEST(CNumbers, OutputIsCutAsSnprintfCutsIt)
{
    char small[4] = {'x', 'x', 'x', 'x'};
    // The result is the full length, 6, although only three characters and the NUL fit.
    EXPECT_EQ(c_format_g(small, sizeof small, 123456.0, 6), 6);
    EXPECT_STREQ(small, "123");
    EXPECT_EQ(c_format_g(nullptr, 0, 0.5, 6), 3);
}

TEST(CNumbers, SaturatedDecimalReadsAsAtolAndStopsAtTheRange)
{
    // Saturation is symmetric: the lowest result is -INT64_MAX, not INT64_MIN.
    struct {
        const char *text;
        int64_t value;
    } const cases[] = {
        {"42", 42}, {" \t\n-17x", -17}, {"+8", 8}, {"", 0}, {"x1", 0}, {"- 1", 0}, {"12 34", 12},
        {"9223372036854775806", INT64_MAX - 1}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"99999999999999999999999999", INT64_MAX}, {"-99999999999999999999999999", -INT64_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c_atol_saturated(c.text), c.value) << c.text;
}
