// The crawler's URL filters: pattern forms, restricted and excluded lists together.
#include "qvcrawler/url_filters.h"

#include <gtest/gtest.h>

#include "qvfs/algo/qvfs_kinds.h"

namespace {

// The kinds are registered once, before the first test of the suite. Each test gets a new, empty
// set, so patterns added in one do not act in another.
class UrlFilters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvfs_kinds(), 1); }
    void SetUp() override { set_ = init_url_filters(); ASSERT_NE(set_, nullptr); }
    void TearDown() override { free_url_filters(set_); }
    url_filters *set_ = nullptr;
};

struct FilterCase {
    const char *url;
    int allowed;
};

TEST_F(UrlFilters, AnEmptySetPassesEverything)
{
    EXPECT_EQ(is_allowed_url_filters(set_, "http://a.example/x"), 1);
    EXPECT_EQ(is_allowed_url_filters(set_, ""), 1);
    // Without patterns even the empty URL passes, but a null URL is refused.
    EXPECT_EQ(is_allowed_url_filters(set_, nullptr), 0);
}

TEST_F(UrlFilters, APrefixKeepsTheMeaningOfItsDot)
{
    const char *prefixes[] = {"http://a.example/"};
    EXPECT_EQ(add_prefix_list_url_filters(prefixes, 1, set_, 0), 1u);
    static const FilterCase cases[] = {
        {"http://a.example/", 1},
        {"http://a.example/deep/page.html", 1},
        {"http://aXexample/page", 1},   // "." is any character, as written
        {"http://b.example/", 0},
        {"https://a.example/", 0},
        {"http://a.example", 0},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(is_allowed_url_filters(set_, c.url), c.allowed);
    }
}

TEST_F(UrlFilters, AnExcludedExtensionAlsoMatchesWithAQuery)
{
    const char *extensions[] = {"pdf", "zip"};
    // The dot belongs to the match, so a path ending in "/pdf" passes. After the extension only
    // the end of the URL or a query may follow, which lets ".pdfx" through.
    EXPECT_EQ(add_extension_list_url_filters(extensions, 2, set_, 1), 2u);
    static const FilterCase cases[] = {
        {"http://a.example/doc.pdf", 0},
        {"http://a.example/doc.pdf?page=2", 0},
        {"http://a.example/all.zip", 0},
        {"http://a.example/doc.pdfx", 1},
        {"http://a.example/pdf", 1},
        {"http://a.example/doc.html", 1},
        {"http://a.example/doc.html?f=x.pdf", 0},   // any URL ending in ".pdf" matches
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(is_allowed_url_filters(set_, c.url), c.allowed);
    }
}

TEST_F(UrlFilters, RestrictedAndExcludedListsApplyTogether)
{
    const char *sites[] = {"http://a.example/", "http://b.example/"};
    const char *regexes[] = {".*/private/.*", "(unclosed"};
    EXPECT_EQ(add_prefix_list_url_filters(sites, 2, set_, 0), 2u);
    EXPECT_EQ(add_regex_list_url_filters(regexes, 2, set_, 1), 1u);   // the broken one is refused
    // Two prefixes were accepted but make a single entry, so count is not the number of prefixes
    // added.
    EXPECT_EQ(set_->restricted.count, 1u);
    EXPECT_EQ(set_->excluded.count, 1u);
    static const FilterCase cases[] = {
        {"http://a.example/index.html", 1},
        {"http://b.example/x", 1},
        {"http://a.example/private/x", 0},
        {"http://c.example/x", 0},
        {"http://c.example/private/x", 0},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(is_allowed_url_filters(set_, c.url), c.allowed);
    }
}

TEST_F(UrlFilters, APatternThatDoesNotCompileLeavesTheListAsItWas)
{
    EXPECT_EQ(add_restricted_url_filters(set_, "[a-"), 0);
    EXPECT_EQ(set_->restricted.count, 0u);
    // A list left empty by a refused pattern restricts nothing, so URLs still pass.
    EXPECT_EQ(is_allowed_url_filters(set_, "http://a.example/"), 1);
    EXPECT_EQ(add_restricted_url_filters(set_, "http://a\\.example/.*"), 1);
    // A refused pattern must not disturb the one already there: the next two checks show it still
    // in force, with its escaped dot matching only a dot.
    EXPECT_EQ(add_restricted_url_filters(set_, "(("), 0);
    EXPECT_EQ(is_allowed_url_filters(set_, "http://a.example/x"), 1);
    EXPECT_EQ(is_allowed_url_filters(set_, "http://aXexample/x"), 0);
}

}  // namespace
