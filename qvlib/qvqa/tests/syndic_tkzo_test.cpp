// The synonym tokenizer over a character-set tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvqa/syndic/syndic_tkzo.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Holds one token copied out of the record that the tokenizer fills again on each call. Both
// offsets are inclusive, so an eight-character tag at the front of a text has start 0 and end 7.
struct Tok {
    std::string text;
    int32_t start, end;
};

// Both registrations come before any tokenizer is made. The caller gets a single handle and
// releases it with rm_tokenizer_o under the handle's own owner; the inner tokenizer is not
// released separately.
tokenizer_o *make_synonym_tokenizer()
{
    register_qvtkzo_kinds();
    register_syndic_tokenizer_kind();
    tokenizer_o *inner = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    syndic_tokenizer *object = init_syndic_tokenizer(inner);
    // The synonym tokenizer takes the new record over.
    return syndic_tokenizer_to_tokenizer_o(object);
}

// Runs the first/next protocol over one token record and copies each result before the next call
// refills it. The cap of 50 ends the loop even if a tokenizer never returns null, so a longer text
// would come back cut.
std::vector<Tok> tokens_of(tokenizer_o *tk, const char *text)
{
    std::vector<Tok> out;
    held_token held(tk);
    token *t = held.get();
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr && out.size() < 50;
         at = next_token_tokenizer_o(tk, t, text))
        out.push_back({get_buff_d_string(at->text), at->start, at->end});
    return out;
}

TEST(SyndicTokenizer, BracketedTagsAreSingleTokens)
{
    tokenizer_o *tk = make_synonym_tokenizer();
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_QUESTION_ROUTING);
    // Blanks give no token but still count in the offsets: "was" covers 9 to 11, "born" 13 to 16,
    // "in" 18 to 19, which puts "<LOC>" at 21 to 25.
    std::vector<Tok> got = tokens_of(tk, "<PERSON> was born in <LOC>");
    std::vector<std::string> texts;
    for (const Tok &t : got)
        texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"<PERSON>", "was", "born", "in", "<LOC>"}));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].start, 0);
    EXPECT_EQ(got[0].end, 7);
    EXPECT_EQ(got.back().start, 21);
    EXPECT_EQ(got.back().end, 25);

    // Without its closing bracket the tag still stays one token, and its seven characters end at
    // offset 6.
    std::vector<Tok> open = tokens_of(tk, "<PERSON");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].text, "<PERSON");
    EXPECT_EQ(open[0].end, 6);
    EXPECT_TRUE(tokens_of(tk, "").empty());
    rm_tokenizer_o(tk, tk->owner);
}

TEST(SyndicTokenizer, FileRoundTripAndRefusals)
{
    tokenizer_o *tk = make_synonym_tokenizer();
    FILE *file = tmpfile();
    ASSERT_EQ(write_tokenizer_o(tk, file), 1);
    rewind(file);
    // The header is the kind, the kind again as file type, then version 1. The refusals below
    // damage these three numbers one at a time.
    EXPECT_EQ(qv_read_int32_t(file), static_cast<int32_t>(TKZO_QUESTION_ROUTING));
    EXPECT_EQ(qv_read_int32_t(file), static_cast<int32_t>(TKZO_QUESTION_ROUTING));
    EXPECT_EQ(qv_read_int32_t(file), 1);
    // The reader takes the header itself, so it has to start from the first byte again.
    rewind(file);
    tokenizer_o *back = read_syndic_tokenizer_o(file);
    std::fclose(file);
    ASSERT_NE(back, nullptr);
    std::vector<Tok> got = tokens_of(back, "who is <PERSON>");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].text, "<PERSON>");
    rm_tokenizer_o(back, back->owner);
    rm_tokenizer_o(tk, tk->owner);

    struct Case {
        // The numbers are written as the whole file. An empty list therefore tests a missing kind,
        // and two numbers test a missing version, which is reported like an unknown one.
        std::vector<int32_t> words;
        const char *error;
    } cases[] = {
        {{12345}, "Unknown tokenizer type."},
        {{}, "Unknown tokenizer type."},
        // A grammar tokenizer without its body: refused whether or not another test of the
        // process has registered the grammar kind (then its own reader names what is missing).
        {{243359}, nullptr},
        {{223498, 223499, 1}, "Incorrect file type."},
        {{223498, 223498, 2}, "Unknown version."},
        {{223498, 223498}, "Unknown version."},
    };
    for (const Case &c : cases) {
        // A fresh recorder for each case keeps a message raised by an earlier case from satisfying
        // this one.
        qv_test::ErrorRecorder errors;
        FILE *in = tmpfile();
        for (int32_t w : c.words)
            qv_write_int32_t(in, w);
        rewind(in);
        EXPECT_EQ(read_syndic_tokenizer_o(in), nullptr);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.any_contains(""));
        } else {
            EXPECT_TRUE(errors.any_contains(c.error)) << c.error;
            EXPECT_TRUE(errors.any_contains("VXQV.qvqa.syndic.syndic_tkzo")) << c.error;
        }
        std::fclose(in);
    }
}

// A shell tagged with a worker's thread still gives back the wrapped tokenizer when released.
TEST(SyndicTokenizer, ReleaseAfterAcquireThreadFreesTheWrappedTokenizer)
{
    register_qvtkzo_kinds();
    register_syndic_tokenizer_kind();
    tokenizer_o *inner = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    ASSERT_NE(inner, nullptr);
    tokenizer_o *tk = syndic_tokenizer_to_tokenizer_o(init_syndic_tokenizer(inner));
    ASSERT_NE(tk, nullptr);
    // Without this extra use, releasing the shell could free the inner record, and reading its
    // count afterwards would touch freed memory.
    add_count_tokenizer_o(inner);   // the test's own use, to watch the synonym tokenizer's go
    const int32_t held = inner->count;
    tk->slots.acquireThread(tk, 7, 1);
    EXPECT_EQ(tk->owner, 7);
    // The release must name owner 7, since the tag has replaced the owner the shell was created
    // with.
    rm_tokenizer_o(tk, 7);
    EXPECT_EQ(inner->count, held - 1);
    rm_tokenizer_o(inner, inner->owner);
}

TEST(SyndicTokenizer, WriterReportsAFullDevice)
{
    tokenizer_o *tk = make_synonym_tokenizer();
    // On Linux this device opens normally but fails every write for lack of space.
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // With buffering on, the few header bytes could sit in memory and fail only at fclose, after
    // the writer had already reported success.
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_tokenizer_o(tk, full), 0);
    std::fclose(full);
    rm_tokenizer_o(tk, tk->owner);
}

}  // namespace

#include "qvfs/alph/alph_dispatch.h"
#include "qvqa/syndic/syndic.h"
#include "zade/alph_o.h"

namespace {

TEST(SyndicTokenizer, EntryTokensCarryLinkNumbers)
{
    tokenizer_o *tk = make_synonym_tokenizer();
    alph_o *words = init_alph_o_from_type(ALPH_DICTIONARY);
    ASSERT_NE(words, nullptr);
    std::vector<int32_t> letters, links;
    // A number at the end of a word becomes its link and is cut from the word, so "city2" is
    // stored as "city" with link 2; words without one get 0. The count of 4 leaves out the end
    // mark, which makes letters one longer. The last argument lets new words into the alphabet.
    EXPECT_EQ(tok_syn_entry(&letters, &links, "capital1 of city2 <LOC>", tk, words, 1), 4);
    EXPECT_EQ(links, (std::vector<int32_t>{1, 0, 2, 0}));
    ASSERT_EQ(letters.size(), 5u);
    EXPECT_EQ(letters.back(), SYNDIC_END);
    EXPECT_EQ(static_cast<uint32_t>(letters[2]), inString_alph_o(words, "city", nullptr));
    EXPECT_EQ(static_cast<uint32_t>(letters[3]), inString_alph_o(words, "<LOC>", nullptr));
    // Looking up never adds: an unknown word is absent and the alphabet keeps its size.
    uint32_t size = nbStrings_alph_o(words);
    // The links may be left out by passing null. The unknown word still counts as a token, so
    // positions stay aligned with the text.
    EXPECT_EQ(tok_syn_entry(&letters, nullptr, "city unknown", tk, words), 2);
    EXPECT_EQ(letters[1], SYNDIC_ABSENT);
    EXPECT_EQ(nbStrings_alph_o(words), size);
    rm_alph_o(words, 0);
    rm_tokenizer_o(tk, tk->owner);
}

}  // namespace
