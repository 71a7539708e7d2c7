// Global information of a distributed search: the record, its sums and its text, and the
// request rewrites that carry the sums and the index prefix to the components.
#include "qvix/index/rux_global_info.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;

// The position of a frequency in the list is its term number, counted from 0: info_of(2, {5, 7})
// stores 5 for term 0 and 7 for term 1. The caller owns the record and gives it to
// rm_rux_global_info_result.
rux_global_info_result *info_of(int32_t nb_docs, std::initializer_list<int32_t> ft)
{
    rux_global_info_result *info = init_rux_global_info_result();
    set_nb_docs_rux_global_info_result(info, nb_docs);
    uint32_t i = 0;
    for (int32_t f : ft)
        set_ft_rux_global_info_result(info, f, i++);
    return info;
}

std::string text_of(const rux_global_info_result *info)
{
    d_string *out = init_d_string(10);
    to_string_rux_global_info_result(out, info);
    // The text is copied into a std::string before free_d_string, because the buffer belongs to
    // out and goes with it.
    std::string s = get_buff_d_string(out);
    free_d_string(out);
    return s;
}

TEST(GlobalInfo, PrintsDocumentsTermCountAndFrequencies)
{
    rux_global_info_result *info = info_of(2, {5, 7});
    EXPECT_EQ(text_of(info), "NB_GLOBAL_DOCS=2\nNB_ORS=2\n5\n7\n");
    // Clearing drops the term count as well as the document count, so no frequency lines are
    // printed afterwards.
    clear_rux_global_info_result(info);
    EXPECT_EQ(text_of(info), "NB_GLOBAL_DOCS=0\nNB_ORS=0\n");
    // A frequency set out of order raises the count to cover it.
    set_ft_rux_global_info_result(info, 9, 2);
    // Term 2 makes the count 3, and the two terms below it print as 0, not as the 5 and 7 held
    // before the clear.
    EXPECT_EQ(text_of(info), "NB_GLOBAL_DOCS=0\nNB_ORS=3\n0\n0\n9\n");
    rm_rux_global_info_result(info, 0);
    rm_rux_global_info_result(nullptr, 0);
}

TEST(GlobalInfo, CombiningAddsTermByTermAndRefusesOtherTermCounts)
{
    // The sum starts without terms and takes its term count from the first record combined into
    // it; from then on other counts are refused.
    rux_global_info_result *sum = init_rux_global_info_result();
    rux_global_info_result *a = info_of(3, {1, 2});
    rux_global_info_result *b = info_of(4, {10, 20});
    rux_global_info_result *odd = info_of(50, {1, 1, 1});
    combine_rux_global_info_result(sum, a);
    combine_rux_global_info_result(sum, b);
    EXPECT_EQ(text_of(sum), "NB_GLOBAL_DOCS=7\nNB_ORS=2\n11\n22\n");
    combine_rux_global_info_result(sum, odd);
    // The refusal is complete: neither the 50 documents nor the three frequencies of odd reach the
    // sum, which stays at 3+4, 1+10 and 2+20.
    EXPECT_EQ(text_of(sum), "NB_GLOBAL_DOCS=7\nNB_ORS=2\n11\n22\n");
    for (auto *r : {sum, a, b, odd})
        rm_rux_global_info_result(r, 0);
}

struct Rewrite {
    const char *what;
    const char *before;
    const char *prefix;   // null: the global update
    const char *after;    // null: refused
};

// The values 7 and 11,22 in the first row come from the record the test builds. The refused rows
// lack the blank behind the command word, where new text goes in, or the quote that ends the old
// prefix.
const Rewrite kRewrites[] = {
    {"global values after the command word", "FSEARCH TYPE=\"x\" INDEX_PREFIX=\"/a/b\" SORT=2", nullptr,
     "FSEARCH GLOBAL_NB_DOCS=7 GLOBAL_FT=\"11,22\" TYPE=\"x\" INDEX_PREFIX=\"/a/b\" SORT=2"},
    {"global values need a blank", "FSEARCH", nullptr, nullptr},
    {"prefix replaced", "FSEARCH INDEX_PREFIX=\"/old\" TO=9", "/new/p", "FSEARCH INDEX_PREFIX=\"/new/p\" TO=9"},
    {"empty prefix replaced", "FSEARCH X=1 INDEX_PREFIX=\"\"", "/p", "FSEARCH X=1 INDEX_PREFIX=\"/p\""},
    {"prefix inserted", "FSEARCH TO=9", "/p", "FSEARCH INDEX_PREFIX=\"/p\" TO=9"},
    {"prefix without its closing quote", "FSEARCH INDEX_PREFIX=\"/old TO=9", "/p", nullptr},
    {"prefix needs a blank", "FSEARCH", "/p", nullptr},
};

class RequestRewrite : public ::testing::TestWithParam<Rewrite> {};

TEST_P(RequestRewrite, KeepsTheCommandWordFirst)
{
    const Rewrite &c = GetParam();
    rux_global_info_result *info = info_of(7, {11, 22});
    d_string *request = strdup_d_string(c.before);
    // The recorder must exist before the rewrite is called, or the error raised there would not be
    // caught.
    ErrorRecorder errors;
    const int done = c.prefix == nullptr ? update_global_information_request_text(request, info)
                                         : set_index_path_request_text(request, c.prefix);
    if (c.after == nullptr) {
        EXPECT_EQ(done, 0);
        // ASSERT, not EXPECT, because the next line reads element 0.
        ASSERT_EQ(errors.raised().size(), 1u);
        EXPECT_EQ(errors.raised()[0].text, "query structure malformated\n");
        // A refused rewrite leaves the request as it was, not half changed.
        EXPECT_STREQ(get_buff_d_string(request), c.before);
    } else {
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(errors.raised().empty());
        EXPECT_STREQ(get_buff_d_string(request), c.after);
    }
    free_d_string(request);
    rm_rux_global_info_result(info, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestRewrite, ::testing::ValuesIn(kRewrites),
                         [](const auto &info) {
                             // GoogleTest takes letters, digits and underscores in these names, so
                             // "prefix replaced" becomes prefix_replaced. Two descriptions that
                             // differ just in punctuation would collide.
                             std::string name = info.param.what;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}   // namespace
