// The index token: a new token's fields, the copy from a tokenizer token (word length,
// growth past the first capacity, fields the document kind owns left alone), the print
// line and its write failure, and refused allocations.
#include "qvidx/collection_context/index_token.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"

namespace {

TEST(IndexToken, StartsZeroedWithItsTextsAndTables)
{
    index_token *t = init_index_token();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->text, nullptr);
    ASSERT_NE(t->text2, nullptr);
    ASSERT_NE(t->table1, nullptr);
    ASSERT_NE(t->table2, nullptr);
    // The capacities and table sizes are lower bounds, so larger first sizes also pass.
    EXPECT_GE(t->text->capacity, 100u);
    EXPECT_GE(t->text2->capacity, 1000u);
    EXPECT_GE(t->table1->size, 100u);
    EXPECT_GE(t->table2->size, 100u);
    EXPECT_STREQ(get_buff_d_string(t->text), "");
    for (int32_t v : {t->field, t->start, t->first_slash, t->length, t->word_start, t->word_end, t->word_length,
                      t->resume, t->text2_length, t->extra, t->is_boolean})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(t->table_count, 0u);
    EXPECT_EQ(t->payload_length, 0u);
    EXPECT_EQ(t->payload, nullptr);
    rm_index_token(t);
    // Releasing null must do nothing; the test passes here by simply coming back from the call.
    rm_index_token(nullptr);
}

TEST(IndexToken, RefusedAllocationsGiveNullAndLeakNothing)
{
    qv_test::run_fault_loop([] { return init_index_token(); }, [](index_token *t) { rm_index_token(t); });
}

struct CopyCase {
    std::string text;
    int32_t start;
    int32_t word_start;
    int32_t word_end;
    uint8_t variable;
    // This is word_end - word_start + 1 for a token of fixed length, so bounds 4 and 5 give 2, and
    // 0 when the length is variable. An empty text with bounds 0 and 0 still counts as one word.
    int32_t want_word_length;
};

TEST(IndexToken, CopyTakesTheTokenAndLeavesTheKindsFields)
{
    // All cases go through the same two tokens in this order, so "after" also checks that a short
    // text fully replaces the 300 characters copied just before it.
    const CopyCase cases[] = {
        {"word", 10, 3, 3, 0, 1},
        {"new york", 0, 4, 5, 0, 2},
        {"span", 7, 2, 9, 1, 0},           // variable length: 0 whatever the bounds
        {"", 0, 0, 0, 0, 1},
        {std::string(300, 'x'), 1, 0, 0, 0, 1},   // past the text's first capacity
        {"after", 3, 1, 1, 1, 0},
    };
    index_token *t = init_index_token();
    token *from = init_token();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(from, nullptr);
    // The payload lives on the stack and is still set when rm_index_token runs at the end, so the
    // release must not free it.
    unsigned char payload[] = {1, 2, 3};
    // A new token has zeros in these fields. Values other than zero are set once before the loop,
    // so a copy that cleared or overwrote one of them would show in any case.
    t->field = 7;
    t->is_boolean = 1;
    t->payload = payload;
    t->payload_length = 3;
    t->extra = 42;
    t->first_slash = 5;
    for (const CopyCase &c : cases) {
        // Only the first 20 characters go into the trace, which keeps the 300-character case
        // readable.
        SCOPED_TRACE(c.text.substr(0, 20));
        strcpy_d_string(from->text, c.text.c_str());
        from->start = c.start;
        from->word_start = c.word_start;
        from->word_end = c.word_end;
        from->length_is_variable = c.variable;
        cp_token_to_index_token(t, from);
        EXPECT_EQ(std::string(get_buff_d_string(t->text)), c.text);
        EXPECT_EQ(t->length, static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(t->start, c.start);
        EXPECT_EQ(t->word_start, c.word_start);
        EXPECT_EQ(t->word_end, c.word_end);
        EXPECT_EQ(t->word_length, c.want_word_length);
        EXPECT_EQ(t->field, 7);
        EXPECT_EQ(t->is_boolean, 1);
        EXPECT_EQ(t->payload, payload);
        EXPECT_EQ(t->payload_length, 3u);
        EXPECT_EQ(t->extra, 42);
        EXPECT_EQ(t->first_slash, 5);
    }
    rm_token(from, 0);
    rm_index_token(t);
}

TEST(IndexToken, PrintWritesTextFieldAndWordStart)
{
    index_token *t = init_index_token();
    ASSERT_NE(t, nullptr);
    strcpy_d_string(t->text, "xybt-section-x103");
    t->field = 2;
    t->word_start = 17;
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(print_index_token(out, t), 1);
    // The buffer and size of open_memstream are only up to date after a flush or close, so the
    // stream is closed before they are compared. The buffer then belongs to the test, which frees
    // it.
    fclose(out);
    EXPECT_EQ(std::string(buffer, size), "[xybt-section-x103,2,17]\n");
    free(buffer);
    // The first write and those after it are refused, and the print line must then report 0
    // instead of 1.
    qv_test::FailingStream failing({.fail_call = 1, .later_calls_fail = true});
    EXPECT_EQ(print_index_token(failing.file(), t), 0);
    rm_index_token(t);
}

}   // namespace
