// The workbench's request, response and error-list records, and the term-type names.
#include <gtest/gtest.h>

#include <string>

#include "qvkowa/workbench/wb_requests.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

TEST(WbErrors, FormatsMessagesAndOverwritesAfterClear)
{
    lo_error *errors = init_lo_error();
    ASSERT_NE(errors, nullptr);
    add_lo_error(errors, "The \"%s\" term does not existed.", "fruit");
    add_lo_error(errors, "%s", "plain");
    ASSERT_EQ(get_nb_errors_lo_error(errors), 2u);
    EXPECT_STREQ(get_lo_error(errors, 0), "The \"fruit\" term does not existed.");
    EXPECT_STREQ(get_lo_error(errors, 1), "plain");
    EXPECT_EQ(get_lo_error(errors, 2), nullptr);

    clear_lo_error(errors);
    EXPECT_EQ(get_nb_errors_lo_error(errors), 0u);
    EXPECT_EQ(get_lo_error(errors, 0), nullptr);   // no stale message past the count
    add_lo_error(errors, "x");
    EXPECT_STREQ(get_lo_error(errors, 0), "x");
    EXPECT_EQ(get_lo_error(errors, 1), nullptr);

    add_lo_error(nullptr, "ignored");
    add_lo_error(errors, nullptr);
    EXPECT_EQ(get_nb_errors_lo_error(errors), 1u);
    EXPECT_EQ(get_nb_errors_lo_error(nullptr), 0u);
    free_lo_error(errors);
    free_lo_error(nullptr);
}

TEST(WbRequest, KeepsTypeAndAttributesUntilCleared)
{
    lo_request *request = init_lo_request();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(get_type_lo_request(request), 0);
    set_type_lo_request(request, LO_COMPILE);
    EXPECT_EQ(set_attribute_lo_request(request, "CONCEPT_NAME", "first"), 1);
    EXPECT_EQ(set_attribute_lo_request(request, "CONCEPT_NAME", "second"), 1);
    EXPECT_EQ(set_attribute_lo_request(request, "TOKENIZER_NAME", ""), 1);
    EXPECT_EQ(set_attribute_lo_request(request, nullptr, "v"), 0);
    EXPECT_EQ(set_attribute_lo_request(request, "n", nullptr), 0);
    EXPECT_EQ(get_type_lo_request(request), LO_COMPILE);
    EXPECT_STREQ(get_attribute_lo_request(request, "CONCEPT_NAME"), "second");
    EXPECT_STREQ(get_attribute_lo_request(request, "TOKENIZER_NAME"), "");   // empty is not missing
    EXPECT_EQ(get_attribute_lo_request(request, "PROJ_NAME"), nullptr);
    EXPECT_EQ(nb_attributes_at_val(get_params_lo_request(request)), 2u);

    clear_lo_request(request);
    EXPECT_EQ(get_type_lo_request(request), 0);
    EXPECT_EQ(get_attribute_lo_request(request, "CONCEPT_NAME"), nullptr);
    free_lo_request(request);
    free_lo_request(nullptr);
}

TEST(WbResponse, CopiesAreWholeAndIndependent)
{
    lo_request *request = init_lo_request();
    lo_response *a = init_lo_response();
    lo_response *b = init_lo_response();
    ASSERT_TRUE(request && a && b);
    set_type_lo_request(request, LO_OPEN_CORPUS);
    set_attribute_lo_request(request, "CORPUS_NAME", "news");

    add_lo_error(get_error_lo_response(a), "kept");
    ASSERT_EQ(copy_lo_request_to_lo_response(a, request), 1);
    EXPECT_EQ(get_type_lo_response(a), LO_OPEN_CORPUS);
    EXPECT_STREQ(get_attribute_lo_response(a, "CORPUS_NAME"), "news");
    EXPECT_EQ(get_nb_errors_lo_error(get_error_lo_response(a)), 1u);   // errors are not the request's

    // The destination's own attributes and errors go before the copy.
    set_type_lo_response(b, 77);
    set_attribute_lo_response(b, "STALE", "x");
    add_lo_error(get_error_lo_response(b), "stale");
    ASSERT_EQ(copy_lo_response(a, b), 1);
    EXPECT_EQ(get_type_lo_response(b), LO_OPEN_CORPUS);
    EXPECT_EQ(get_attribute_lo_response(b, "STALE"), nullptr);
    EXPECT_STREQ(get_attribute_lo_response(b, "CORPUS_NAME"), "news");
    ASSERT_EQ(get_nb_errors_lo_error(get_error_lo_response(b)), 1u);
    EXPECT_STREQ(get_lo_error(get_error_lo_response(b), 0), "kept");

    set_attribute_lo_response(a, "CORPUS_NAME", "changed");
    EXPECT_STREQ(get_attribute_lo_response(b, "CORPUS_NAME"), "news");
    EXPECT_EQ(copy_lo_response(b, b), 1);
    EXPECT_STREQ(get_attribute_lo_response(b, "CORPUS_NAME"), "news");
    EXPECT_EQ(copy_lo_response(nullptr, b), 0);

    clear_lo_response(b);
    EXPECT_EQ(get_type_lo_response(b), 0);
    EXPECT_EQ(get_attribute_lo_response(b, "CORPUS_NAME"), nullptr);
    EXPECT_EQ(get_nb_errors_lo_error(get_error_lo_response(b)), 0u);
    EXPECT_EQ(get_error_lo_response(nullptr), nullptr);
    free_lo_response(a);
    free_lo_response(b);
    free_lo_response(nullptr);
    free_lo_request(request);
}

TEST(WbRequest, ConstructorsFailCleanlyWithoutMemory)
{
    bool completed = false;
    for (uint64_t nth = 1; nth < 1000 && !completed; nth++) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failing(nth);
        lo_request *request = init_lo_request();
        lo_response *response = init_lo_response();
        lo_error *errors = init_lo_error();
        free_lo_request(request);
        free_lo_response(response);
        free_lo_error(errors);
        completed = !failing.failed();
    }
    EXPECT_TRUE(completed);
}

TEST(WbTermType, NamesMapToTheirNumbers)
{
    struct Case { const char *name; int32_t type; };
    static const Case kCases[] = {
        {"NODE", LO_TERM_NODE}, {"CONCEPT", LO_TERM_CONCEPT}, {"PREDICATE", LO_TERM_PREDICATE},
        {"node", LO_TERM_NONE}, {"", LO_TERM_NONE}, {"CONCEPTS", LO_TERM_NONE}, {nullptr, LO_TERM_NONE},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
        EXPECT_EQ(get_term_type_by_string_lo_controller(c.name), c.type);
    }
}

}  // namespace
