// Tests of lang_tokenizer, the word tokenizer over a lexer specification.
#include "qvltk/lang_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/parse_repository.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tlex.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using Tokens = std::vector<std::string>;

// Every token of a pass through the object as "start-end:text", "|se" added for a sentence end.
Tokens cut(tokenizer_o *tk, const char *text)
{
    Tokens out;
    // The token comes from the tokenizer's own getToken and goes back through rmToken: the lexer's
    // state for the pass lives in the token, and one made by plain init_token lacks it.
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text)) {
        EXPECT_EQ(k->type, TOKEN_DEFAULT);
        EXPECT_EQ(k->case_type, TOKEN_CASE_UNKNOWN);
        // Both offsets count bytes from 0 and the end is inclusive, so "Hello" at the start of a
        // text gives "0-4:Hello".
        out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + f_token_word(k) +
                      (k->sentence_end != 0 ? "|se" : ""));
    }
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

// No test here makes a repository current. TearDown checks that compiling a specification,
// successful or not, left none behind.
class LangTokenizer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    void TearDown() override { EXPECT_EQ(get_parse_repository(), nullptr); }   // every compilation let it go
};

TEST_F(LangTokenizer, DefaultSpecificationCutsWordsAndSeparators)
{
    // Language 0 falls back to 2, and a null specification selects the default one.
    lang_tokenizer *lt = init_lang_tokenizer(0, nullptr);
    ASSERT_NE(lt, nullptr);
    EXPECT_EQ(lt->language, 2);
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(lt);
    EXPECT_EQ(tk->kind, TKZO_LANGUAGE);
    // The blank at byte 6 yields no token, so "world" starts at 7 right after the comma at 5. The
    // lone dot at 12 ends a sentence, the comma does not.
    EXPECT_EQ(cut(tk, "Hello, world."), (Tokens{"0-4:Hello", "5-5:,", "7-11:world", "12-12:.|se"}));
    // A single dot ends a sentence even with no blank after it, while three dots form one token, 4
    // to 6, that ends none.
    EXPECT_EQ(cut(tk, "x.y ..."), (Tokens{"0-0:x", "1-1:.|se", "2-2:y", "4-6:..."}));
    EXPECT_EQ(cut(tk, ""), Tokens{});
    token *t = getToken_tokenizer_o(tk);
    ASSERT_NE(first_token_tokenizer_o(tk, t, "a b c"), nullptr);
    ASSERT_NE(next_token_tokenizer_o(tk, t, nullptr), nullptr);   // the text is the lexer's
    // word_start counts tokens from 0, so "b", the second token, has 1.
    EXPECT_EQ(t->word_start, 1);
    EXPECT_STREQ(f_token_word(t), "b");
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}

// Each token carries its own place in its own text: two passes over one record interleave.
TEST_F(LangTokenizer, TokensOfOneRecordReadTheirTextsIndependently)
{
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    token *a = getToken_tokenizer_o(tk);
    token *b = getToken_tokenizer_o(tk);
    ASSERT_NE(first_token_tokenizer_o(tk, a, "one two three"), nullptr);
    ASSERT_NE(first_token_tokenizer_o(tk, b, "x, y"), nullptr);
    ASSERT_NE(next_token_tokenizer_o(tk, a, nullptr), nullptr);
    EXPECT_STREQ(f_token_word(a), "two");
    // The pass over a has moved on to "two" in between; b must still continue right after its own
    // "x".
    ASSERT_NE(next_token_tokenizer_o(tk, b, nullptr), nullptr);
    EXPECT_STREQ(f_token_word(b), ",");
    ASSERT_NE(next_token_tokenizer_o(tk, a, nullptr), nullptr);
    EXPECT_STREQ(f_token_word(a), "three");
    // The end of a's text ends only a's pass: b still delivers "y" afterwards.
    EXPECT_EQ(next_token_tokenizer_o(tk, a, nullptr), nullptr);
    ASSERT_NE(next_token_tokenizer_o(tk, b, nullptr), nullptr);
    EXPECT_STREQ(f_token_word(b), "y");
    rmToken_tokenizer_o(tk, a, 0);
    rmToken_tokenizer_o(tk, b, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(LangTokenizer, RussianSpecificationKeepsCyrillicRunsWhole)
{
    tokenizer_o *tk = create_russian_tokenizer_o();
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(static_cast<lang_tokenizer *>(tk->object)->language, 15);
    // "мир" then "x", "!" each alone; blanks and a tab dropped; digits stay a word.
    EXPECT_EQ(cut(tk, "\xD0\xBC\xD0\xB8\xD1\x80 x!\t42"),
              (Tokens{"0-5:\xD0\xBC\xD0\xB8\xD1\x80", "7-7:x", "8-8:!|se", "10-11:42"}));
    // A two-byte letter outside the Cyrillic range directly before a Cyrillic one: the run is cut
    // between them at byte 2, and neither letter is split into its bytes.
    EXPECT_EQ(cut(tk, "\xC3\xA9\xD0\xB0"), (Tokens{"0-1:\xC3\xA9", "2-3:\xD0\xB0"}));
    rm_tokenizer_o(tk, 0);
}

TEST_F(LangTokenizer, SpecificationsThatDoNotCompileAndTheEmptyOne)
{
    qv_test::ErrorRecorder errors;
    // The character class is never closed, so the rule cannot compile; the constructor returns
    // null and reports an error instead of handing out a half-built object.
    EXPECT_EQ(init_lang_tokenizer(2, "[0,/[a-/,\"W\",0]"), nullptr);
    EXPECT_TRUE(errors.any_contains("does not compile")) << errors.last();
    // Created with a language but no specification, the object keeps its language number and
    // delivers no token for any text tried here.
    lang_tokenizer *empty = create_lang_tokenizer(3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->language, 3);
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(empty);
    EXPECT_EQ(cut(tk, "abc"), Tokens{});
    rm_tokenizer_o(tk, 0);
    // A token without lexer state is refused, not dereferenced.
    lang_tokenizer *lt = init_lang_tokenizer(2, nullptr);
    // Made by init_token on purpose, not by getToken_tokenizer_o, so that it lacks the lexer
    // state.
    token *plain = init_token();
    EXPECT_EQ(first_token_lang_tokenizer(plain, lt, "abc"), nullptr);
    EXPECT_TRUE(errors.any_contains("This token holds no lexer state.")) << errors.last();
    rm_token(plain, 0);
    rm_lang_tokenizer(lt, 0);
}

TEST_F(LangTokenizer, BodyRoundTripsAndRefusesOtherVersions)
{
    lang_tokenizer *lt = create_russian_lang_tokenizer();
    ASSERT_NE(lt, nullptr);
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(lt);
    // A case semantic is attached before writing so that the copy read back can be checked for one
    // as well.
    tk->slots.setCaseSemantic(tk, init_case_semantic());
    const char text[] = "\xD0\xBC\xD0\xB8\xD1\x80, x";
    const Tokens want = cut(tk, text);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tokenizer_o(tk, f), 1); });
    using qv_test::le32;
    // Five little-endian numbers of four bytes: the first stands before the body, which opens with
    // the same number again, then the version 1, the language 15 and one more number.
    EXPECT_EQ(bytes.substr(0, 20), le32(8265028) + le32(8265028) + le32(1) + le32(15) + le32(23897438));
    tokenizer_o *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tokenizer_o(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cut(back, text), want);
    EXPECT_NE(back->slots.caseSemantic(back), nullptr);
    rm_tokenizer_o(back, 0);
    rm_tokenizer_o(tk, 0);

    qv_test::ErrorRecorder errors;
    // Dropping the first four bytes leaves what read_lang_tokenizer expects; in the body the
    // version is at bytes 4 to 7, which is where the replacement below puts a 2.
    const std::string body = bytes.substr(4);
    std::string bad = body;
    bad.replace(4, 4, le32(2));
    EXPECT_EQ(qv_test::read_from_bytes(bad, [](FILE *f) { return read_lang_tokenizer(f); }), nullptr);
    EXPECT_NE(errors.last().find("[qvltk/lang_tokenizer/lang_tokenizer,"), std::string::npos) << errors.last();
    EXPECT_NE(errors.last().find(",read_lang_tokenizer] error 0.\nUnknown input version.\n"), std::string::npos)
        << errors.last();
    // Cuts at nothing at all, before the language (8), after it (12), after the fourth number
    // (16), and further inside the body. Each must give null and add at least one error of its
    // own, hence the count taken before each read.
    for (size_t n : {size_t{0}, size_t{8}, size_t{12}, size_t{16}, size_t{40}, body.size() / 2, body.size() - 4}) {
        SCOPED_TRACE(n);
        const size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(body.substr(0, n), [](FILE *f) { return read_lang_tokenizer(f); }),
                  nullptr);
        EXPECT_GT(errors.count(), before);
    }
}

TEST_F(LangTokenizer, WriterReportsEveryFailedWrite)
{
    lang_tokenizer *lt = init_lang_tokenizer(2, nullptr);
    // The callback counts a write as done only when the writer returns 1, so a failure has to show
    // in the return value.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_lang_tokenizer(f, lt) == 1; }, 256);
    rm_lang_tokenizer(lt, 0);
}

TEST_F(LangTokenizer, ReleaseFollowsTheOwner)
{
    lang_tokenizer *lt = init_lang_tokenizer(2, nullptr);
    // The first owner stays: the second call, with 6, leaves owner at 5.
    acquire_thread_lang_tokenizer(lt, 5, 0);
    acquire_thread_lang_tokenizer(lt, 6, 0);
    EXPECT_EQ(lt->owner, 5);
    rm_lang_tokenizer(lt, 6);   // another owner: nothing happens
    // Reading a field after the refused release relies on the object still being alive; only the
    // call with owner 5 frees it.
    EXPECT_EQ(lt->language, 2);
    rm_lang_tokenizer(lt, 5);
}

}  // namespace
