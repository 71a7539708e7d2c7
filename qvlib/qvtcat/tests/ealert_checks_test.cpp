// Registration checks and the rule number of a matched category.
#include "qvtcat/alerts/ealert_checks.h"

#include <gtest/gtest.h>

namespace {

TEST(EalertChecksTest, AddressesAndPlainTexts)
{
    // An address may follow a display name after spaces, and bytes above 0x7f pass, as the two
    // UTF-8 bytes of the third text show.
    for (const char *good : {"a@x.org", "Alice Smith a@x.org", "\xc3\xa9@x.fr"})
        EXPECT_EQ(check_address_ealert(good), 1) << good;
    // A line break inside an address could begin another mail header, so it is refused even at the
    // very end.
    for (const char *bad : {"", "a@x.org\r\nBcc: e@vil", "a@x.org\n", "<a@x.org>", "a@x.org,b@y.org", "a;b", "a\tb"})
        EXPECT_EQ(check_address_ealert(bad), 0) << bad;
    // Commas and angle brackets, refused in an address, pass in a plain text.
    EXPECT_EQ(check_plain_text_ealert("Sports, news <and> more"), 1);
    for (const char *bad : {"", "two\nlines", "cr\r", "del\x7f", "tab\t"})
        EXPECT_EQ(check_plain_text_ealert(bad), 0) << bad;
    EXPECT_EQ(check_plain_text_ealert(nullptr), 0);
}

TEST(EalertChecksTest, RuleNumberFromCategoryIsChecked)
{
    // Valid numbers run from 0 to nb_rules - 1, so "3" of 3 gives -1 while "2" gives 2. Leading
    // zeros are accepted; signs, spaces and trailing letters are not. The twenty nines exceed 64
    // bits and must not wrap to a small number.
    struct Case {
        const char *id;
        uint32_t nb_rules;
        int32_t rule;
    } cases[] = {
        {"0", 3, 0},   {"2", 3, 2},   {"3", 3, -1},  {"", 3, -1},    {"-1", 3, -1},
        {"+1", 3, -1}, {"1x", 3, -1}, {" 1", 3, -1}, {"007", 10, 7}, {"99999999999999999999", 4000000000u, -1},
        {"0", 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rule_number_from_category_ealert(c.id, c.nb_rules), c.rule) << c.id << " of " << c.nb_rules;
}

}  // namespace
