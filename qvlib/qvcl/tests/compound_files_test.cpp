// A matcher over a compound dictionary, whose words are an alphabet, saved and loaded by
// path: the file's stream must release its file cookies on closing, or the next stream at
// its address takes them over and its writer stores a reference where the alphabet belongs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

TEST(CompoundFiles, SavedAndLoadedMatcherLeavesNoCookiesBehind)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    qv_test::ScratchDir dir;
    classifier *cl = build_classifier_compounds2(dir.write("compounds.txt", "new york,5\n").c_str(), ' ', ',');
    ASSERT_NE(cl, nullptr);
    ASSERT_NE(cl->compounds, nullptr);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    ASSERT_NE(tk, nullptr);
    inc_refcount_classifier(cl);   // the test's own uses, beside the matcher's
    add_count_tokenizer_o(tk);
    clmatcher *cm = build_clmatcher(tk, cl, nullptr);
    ASSERT_NE(cm, nullptr);
    auto record = [&] { return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_classifier(s, cl), 1); }); };
    const std::string first = record();

    const std::string path = dir.at("compounds.cm");
    ASSERT_EQ(save_clmatcher(path.c_str(), cm), 1);
    EXPECT_TRUE(record() == first);   // no dump of two long byte strings
    clmatcher *back = load_clmatcher(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(record() == first);
    EXPECT_TRUE(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_classifier(s, back->cl), 1); }) == first);

    rm_clmatcher(back, 0);
    rm_clmatcher(cm, 0);
    rm_classifier(cl, 0);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
