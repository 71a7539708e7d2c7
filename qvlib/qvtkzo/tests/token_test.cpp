// Tests of token, the cursor every tokenizer kind fills.
#include "qvtkzo/token.h"

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

TEST(Token, TypeNamesAndUnknownOutsideTheTable)
{
    // Covers both edges of the table: type 0 is itself named UNKNOWN, and -1 and 11, just outside,
    // get the same name and not a null pointer.
    const struct {
        int32_t type;
        const char *name;
    } cases[] = {{0, "UNKNOWN"}, {1, "DEFAULT"},  {2, "SIMPLE_WORD"}, {3, "COMPOUND"},
                 {4, "NUM"},     {5, "PUNCT"},    {6, "NEWLINE"},     {7, "FILE"},
                 {8, "URL"},     {9, "DATE"},     {10, "TIME"},       {11, "UNKNOWN"},
                 {-1, "UNKNOWN"}};
    for (const auto &c : cases)
        EXPECT_STREQ(get_token_type_name(c.type), c.name) << c.type;
}

TEST(Token, NewRecordIsZeroWithEmptyTextAndSubtokens)
{
    token *t = init_token();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->start, 0);
    EXPECT_EQ(t->type, 0);
    EXPECT_EQ(t->kind_data, nullptr);
    EXPECT_EQ(t->categories, nullptr);
    EXPECT_STREQ(f_token_word(t), "");
    // The slot is already filled in a new record, so callers can go through it before any
    // tokenizer kind has put in its own.
    EXPECT_EQ(t->nth_subtoken, f_token_nth_subtoken);
    EXPECT_EQ(assert_struct_token(t), 1);
    // The result is the count that remains, and 0 means the record is gone.
    EXPECT_EQ(rm_token(t, 0), 0);
}

TEST(Token, WordLengthCountsWordsUnlessVariable)
{
    token *t = init_token();
    f_token_set_word_start(t, 3);
    f_token_set_word_end(t, 5);
    // Both ends are word positions and the end is included: 3 to 5 is 5 - 3 + 1 = 3 words.
    EXPECT_EQ(f_token_word_length(t), 3);
    f_token_set_length_is_variable(t, 1);
    EXPECT_EQ(f_token_word_length(t), 0);
    rm_token(t, 0);
}

TEST(Token, NthSubtokenOnlyBelowTheCount)
{
    token *t = init_token();
    d_strings_add_str(t->subtokens, "can");
    d_strings_add_str(t->subtokens, "not");
    // Adding strings does not by itself set this count, and it is the count that bounds the
    // lookup.
    t->nb_subtokens = 2;
    EXPECT_STREQ(t->nth_subtoken(t, 0), "can");
    EXPECT_STREQ(f_token_nth_subtoken(t, 1), "not");
    EXPECT_EQ(f_token_nth_subtoken(t, 2), nullptr);
    EXPECT_EQ(f_token_nth_subtoken(t, -1), nullptr);
    EXPECT_EQ(f_token_nth_subtoken(nullptr, 0), nullptr);
    rm_token(t, 0);
}

TEST(Token, ReleaseFreesBelowTwoWhateverTheOwnerElseNeedsTheOwner)
{
    token *fresh = init_token();
    fresh->owner = 12;
    // A count below 2 means nobody else holds the record, so even owner 99 frees a token of owner
    // 12.
    EXPECT_EQ(rm_token(fresh, 99), 0);   // freed: the sanitizer sees any leak or double free

    token *shared = init_token();
    shared->owner = 12;
    f_token_increment_count(shared);
    f_token_increment_count(shared);
    f_token_increment_count(shared);
    // With three uses the owner does matter: 99 leaves the count at 3, while 12 brings it down to
    // 2 and then 1. At 1 the release by 99 frees it again.
    EXPECT_EQ(rm_token(shared, 99), 3);   // a stranger changes nothing
    EXPECT_EQ(rm_token(shared, 12), 2);
    EXPECT_EQ(rm_token(shared, 12), 1);
    EXPECT_EQ(rm_token(shared, 99), 0);
}

TEST(Token, CopyTakesPositionsAndTextButNotTheKindsParts)
{
    token *src = init_token();
    token *dst = init_token();
    src->start = 4;
    src->end = 9;
    src->word_start = 2;
    src->word_end = 3;
    src->length_is_variable = 1;
    src->progress = 10;
    src->type = TOKEN_NUM;
    src->case_type = 1;
    src->sentence_end = 1;
    src->dash_glued = 1;
    src->sent_id = 7;
    src->para_id = 8;
    strcpy_d_string(src->text, "twelve");
    // Only its address is used, to give the source some kind data that the copy must not take
    // over.
    int marker = 0;
    src->kind_data = &marker;
    // The two counts differ, so a copy that overwrote the target's own use count would show.
    src->count = 5;
    dst->count = 2;
    d_strings_add_str(dst->subtokens, "kept");
    dst->nb_subtokens = 1;

    EXPECT_EQ(cp_token(dst, src), 1);
    EXPECT_EQ(dst->start, 4);
    EXPECT_EQ(dst->end, 9);
    EXPECT_EQ(dst->word_start, 2);
    EXPECT_EQ(dst->word_end, 3);
    EXPECT_EQ(dst->length_is_variable, 1);
    EXPECT_EQ(dst->progress, 10);
    EXPECT_EQ(dst->type, TOKEN_NUM);
    EXPECT_EQ(dst->case_type, 1);
    EXPECT_EQ(dst->sentence_end, 1);
    EXPECT_EQ(dst->dash_glued, 1);
    EXPECT_EQ(dst->sent_id, 7);
    EXPECT_EQ(dst->para_id, 8);
    EXPECT_STREQ(f_token_word(dst), "twelve");
    EXPECT_EQ(dst->kind_data, nullptr);
    EXPECT_EQ(dst->count, 2);
    // The target keeps the subtokens it had; the source has none, so copying them would have made
    // this lookup null.
    EXPECT_STREQ(f_token_nth_subtoken(dst, 0), "kept");

    clear_token(dst);
    EXPECT_EQ(dst->start, 0);
    EXPECT_EQ(dst->end, 0);
    EXPECT_EQ(dst->dash_glued, 0);
    EXPECT_EQ(dst->nb_subtokens, 0);
    EXPECT_EQ(dst->word_start, 2);   // not part of a clear

    // The counts were set by hand. Back at 0, one release frees each token, whereas a count of 5
    // would merely be lowered.
    src->count = 0;
    dst->count = 0;
    rm_token(src, 0);
    rm_token(dst, 0);
}

}  // namespace
