// The document for indexing: its life cycle keeps the shared tokenizer's uses straight,
// content resets leave the URL, and the allocation-failure loop leaks nothing.
#include "qvix/ig_doc.h"

#include <gtest/gtest.h>

#include "qvltk/gram_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"

namespace {

TEST(IgDocLife, TakesOneTokenizerUseAndGivesItBack)
{
    tokenizer_o *tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    ASSERT_NE(tokenizer, nullptr);
    ig_doc *doc = init_ig_doc(tokenizer);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->tokenizer, tokenizer);
    EXPECT_NE(doc->word_token, nullptr);
    EXPECT_EQ(tokenizer->count, 2);   // the holder's use and the document's
    EXPECT_EQ(get_xml_doc_ig_doc(doc), doc->xml);
    EXPECT_EQ(doc->next_type, 0u);
    EXPECT_EQ(doc->fresh, 0);
    rm_ig_doc(doc, 0);
    EXPECT_EQ(tokenizer->count, 1);
    rm_tokenizer_o(tokenizer, 0);
    rm_ig_doc(nullptr, 0);
}

TEST(IgDocLife, ContentResetKeepsTheUrl)
{
    ig_doc *doc = init_ig_doc(nullptr);
    ASSERT_NE(doc, nullptr);
    set_url_ig_doc(doc, "http://a/");
    set_auth_ig_doc(doc, "group");
    set_authtype_ig_doc(doc, 3);
    set_type_ig_doc(doc, 2);
    strcpy_d_string(doc->text, "unit");
    strcpy_d_string(doc->info, "title=x\n");
    strcpy_d_string(doc->wildcard_text, "w ");
    set_at_dl_tab(doc->int_fields, 0, 7);
    doc->nb_int_fields = 1;
    doc->next_type = 1;
    doc->int_sorter = 9;
    initialize_content_ig_doc(doc);
    EXPECT_STREQ(get_buff_d_string(doc->url), "http://a/");
    for (d_string *s : {doc->text, doc->info, doc->auth, doc->wildcard_text, doc->concordance})
        EXPECT_EQ(last_c_d_string(s), 0u);
    EXPECT_EQ(get_at_dl_tab(doc->int_fields, 0), 0);
    EXPECT_EQ(doc->nb_int_fields, 0);
    EXPECT_EQ(doc->current_type, 0);
    EXPECT_EQ(doc->next_type, 0u);
    EXPECT_EQ(doc->auth_type, 0);
    EXPECT_EQ(doc->int_sorter, 0);
    set_url_ig_doc(doc, nullptr);
    EXPECT_EQ(last_c_d_string(doc->url), 0u);
    rm_ig_doc(doc, 0);
}

TEST(IgDocLife, AllocationFailuresLeaveNothingBehind)
{
    tokenizer_o *tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    ASSERT_NE(tokenizer, nullptr);
    add_count_tokenizer_o(tokenizer);
    qv_test::run_fault_loop([&] { return init_ig_doc(tokenizer); },
                            [&](ig_doc *doc) {
                                rm_ig_doc(doc, 0);
                                EXPECT_EQ(tokenizer->count, 1);
                            });
    rm_tokenizer_o(tokenizer, 0);
}

TEST(IgDocLife, SeparatorIsSemicolonUntilSet)
{
    EXPECT_EQ(get_boolean_term_separator_ig_doc(), ';');
    set_boolean_term_separator_ig_doc('|');
    EXPECT_EQ(get_boolean_term_separator_ig_doc(), '|');
    set_boolean_term_separator_ig_doc(';');
}

}  // namespace
