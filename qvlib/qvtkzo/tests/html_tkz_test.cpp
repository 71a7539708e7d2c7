// The HTML tokenizer: both scanners over a table of texts, tokens with and without tags,
// release by owner, the image mapped read-only elsewhere, and the spellers' word tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace html_tkz_test {

// Every scan of the text as "end:kind", from 0, each from the previous end + 1.
std::string scans(const char *text, int (*scan)(const char *, int32_t, int32_t *, int32_t *))
{
    std::string out;
    int32_t start = 0, end = -1, kind = 0;
    while (scan(text, start, &end, &kind) == 1) {
        out += std::to_string(end) + ":" + std::to_string(kind) + " ";
        EXPECT_LT(end, static_cast<int32_t>(strlen(text))) << "past the text";
        EXPECT_GE(end, start);
        start = end + 1;
    }
    return out;
}

struct ScanCase {
    const char *text;
    const char *plain;    // find_next_html_token
    const char *script;   // find_next_html_token2
};
const ScanCase kScans[] = {
    {"", "", ""},
    {"<b>Hi</b>", "2:2 4:1 8:2 ", "2:2 4:1 8:2 "},
    {"text", "3:1 ", "3:1 "},
    {"a<b", "0:1 2:3 ", "0:1 2:3 "},                 // ends inside a tag
    {"<", "0:3 ", "0:3 "},
    {"<>", "1:2 ", "1:2 "},
    {"x<<y>", "0:1 4:2 ", "0:1 4:2 "},              // a "<" inside a tag is the tag's
    {"> a >", "4:1 ", "4:1 "},
    // <script>a<b</script>c : the plain scanner cuts inside the script
    {"<script>a<b</script>c", "7:2 8:1 19:2 20:1 ", "19:2 20:1 "},
    {"<SCRIPT>x</SCRIPT>", "7:2 8:1 17:2 ", "17:2 "},
    {"<script>x</SCRIPT>", "7:2 8:1 17:2 ", "17:2 "},   // either closing form
    {"<Script>x</script>", "7:2 8:1 17:2 ", "7:2 8:1 17:2 "},   // only the two exact forms
    {"<script>a</b></Script></script>", "7:2 8:1 12:2 21:2 30:2 ", "30:2 "},   // other closings pass
    {"<script>x</script >y", "7:2 8:1 18:2 19:1 ", "17:3 19:1 "},   // no ">" right after
    {"<script>x</script", "7:2 8:1 16:3 ", "16:3 "},   // the text ends with the eight bytes
    {"<script>x", "7:2 8:1 ", "8:3 "},                 // the text ends inside the element
    {"<script src=a></script><p>", "13:2 22:2 25:2 ", "22:2 25:2 "},
};

TEST(HtmlTkz, ScannersCutTagsTextRunsAndScripts)
{
    for (const ScanCase &c : kScans) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scans(c.text, find_next_html_token), c.plain);
        EXPECT_EQ(scans(c.text, find_next_html_token2), c.script);
    }
}

// Every token as "start-end:text".
std::vector<std::string> tokens(tokenizer_o *tk, const char *text)
{
    std::vector<std::string> out;
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + get_buff_d_string(k->text));
    // A call after the end still gives nothing.
    EXPECT_EQ(next_token_tokenizer_o(tk, t, text), nullptr);
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

using Tokens = std::vector<std::string>;

TEST(HtmlTkz, TokensWithAndWithoutTags)
{
    tokenizer_o *text_only = init_html_tkzo_o(0);
    tokenizer_o *with_tags = init_html_tkzo_o(1);
    ASSERT_NE(text_only, nullptr);
    ASSERT_NE(with_tags, nullptr);
    EXPECT_EQ(text_only->kind, TKZO_HTML_WORD);
    EXPECT_EQ(tokens(text_only, "<b>Hi</b>"), (Tokens{"3-4:Hi"}));
    EXPECT_EQ(tokens(with_tags, "<b>Hi</b>"), (Tokens{"0-2:<b>", "3-4:Hi", "5-8:</b>"}));
    // A text that ends inside a tag: the tag is the last token, to the last byte.
    EXPECT_EQ(tokens(with_tags, "one <a href=x"), (Tokens{"0-3:one ", "4-12:<a href=x"}));
    EXPECT_EQ(tokens(text_only, "one <a href=x"), (Tokens{"0-3:one "}));
    EXPECT_EQ(tokens(text_only, ""), Tokens{});
    EXPECT_EQ(tokens(with_tags, ""), Tokens{});
    EXPECT_EQ(tokens(text_only, "<p><br>"), Tokens{});
    EXPECT_EQ(tokens(text_only, "<p>a<br>b\n"), (Tokens{"3-3:a", "8-9:b\n"}));
    rm_tokenizer_o(text_only, 0);
    rm_tokenizer_o(with_tags, 0);
    // Without a record the kind cuts text runs only.
    tokenizer_o *bare = init_html_tkz_tokenizer_o();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(tokens(bare, "<i>x</i>y"), (Tokens{"3-3:x", "8-8:y"}));
    rm_tokenizer_o(bare, 0);
}

TEST(HtmlTkz, ReleaseFollowsOwnersAndCounts)
{
    html_tkz *record = init_html_tkz(1);
    ASSERT_NE(record, nullptr);
    tokenizer_o *tk = html_tkz_to_tokenizer_o(record);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(record->count, 1);   // the object's use
    EXPECT_EQ(tk->object, record);
    tk->count = 2;
    rm_tokenizer_o(tk, 7);   // another owner: nothing
    EXPECT_EQ(tk->count, 2);
    rm_tokenizer_o(tk, 0);   // the owner: one use less
    EXPECT_EQ(tk->count, 1);
    // A record held twice loses one use to its owner only.
    record->count = 2;
    rm_html_tkz(record, 3);
    EXPECT_EQ(record->count, 2);
    rm_html_tkz(record, 0);
    EXPECT_EQ(record->count, 1);
    rm_tokenizer_o(tk, 0);   // frees both (the sanitizers see any leak)
}

TEST(HtmlTkz, ImageMappedElsewhereCutsTheSameTokens)
{
    const char text[] = "<h1 class=t>Title</h1><p>Body &amp; more<br>";
    for (int32_t keep_tags : {0, 1}) {
        SCOPED_TRACE(keep_tags);
        tokenizer_o *tk = init_html_tkzo_o(keep_tags);
        ASSERT_NE(tk, nullptr);
        const uint64_t size = mem_tokenizer_o(tk);
        EXPECT_EQ(size, amem_size(TKZO_IMAGE_RECORD) + 16);
        std::vector<uint64_t> built(size / 8);
        ASSERT_EQ(serialize_tokenizer_o(built.data(), tk), size);
        qv_test::ReadOnlyMapping mapped(built.data(), size);
        ASSERT_NE(mapped.address, nullptr);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
        tokenizer_o *image = offset_pointers_tokenizer_o(mapped.address, &extent);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->owner, -1);
        auto *record = static_cast<html_tkz *>(image->object);
        EXPECT_EQ(record->keep_tags, keep_tags);
        EXPECT_EQ(tokens(image, text), tokens(tk, text));
        // The record in the image is no one's: releasing it as owner 0 must leave the mapping.
        ASSERT_EQ(record->owner, -1);
        rm_html_tkz(record, 0);
        rm_tokenizer_o(image, -1);   // over an image: rm leaves it, rm_client_shmem frees it
        image->slots.rm_client_shmem(image);
        rm_tokenizer_o(tk, 0);
    }
}

TEST(HtmlTkz, CutImagesAreRefused)
{
    tokenizer_o *tk = init_html_tkzo_o(1);
    const uint64_t size = mem_tokenizer_o(tk);
    std::vector<uint64_t> built(size / 8);
    serialize_tokenizer_o(built.data(), tk);
    for (uint64_t cut : {uint64_t{0}, uint64_t{8}, TKZO_IMAGE_RECORD, size - 8}) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        const image_extent extent = qv_test::extent_between(built.data(), built.data(), cut);
        EXPECT_EQ(offset_pointers_html_tkzo_o(built.data(), &extent, nullptr), nullptr);
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    }
    rm_tokenizer_o(tk, 0);
}

TEST(HtmlTkz, WordTokenizerCutsLettersOfTextRunsWithWholeTextOffsets)
{
    tokenizer_o *words = init_word_html_tkz(0);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(tokens(words, "<p class=x>Caf\xE9 na\xEFve, d\xE9j\xE0 42</p>x"),
              (Tokens{"11-14:Caf\xE9", "16-20:na\xEFve", "23-26:d\xE9j\xE0", "34-34:x"}));
    // Digits and punctuation are not letters.
    EXPECT_EQ(tokens(words, "a_b7c"), (Tokens{"0-0:a", "2-2:b", "4-4:c"}));
    rm_tokenizer_o(words, 0);
    tokenizer_o *with_tags = init_word_html_tkz(1);
    ASSERT_NE(with_tags, nullptr);
    EXPECT_EQ(tokens(with_tags, "<em>Hi</em>"), (Tokens{"1-2:em", "4-5:Hi", "8-9:em"}));
    rm_tokenizer_o(with_tags, 0);
}

TEST(HtmlTkz, EveryAllocationFailureOfTheWordTokenizerGivesNull)
{
    for (uint64_t nth = 1;; nth++) {
        qv_test::ErrorRecorder errors;   // pooled regions raise "Unable to allocate plmr memory."
        tokenizer_o *tk = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(nth);
            tk = init_word_html_tkz(0);
            failed = fail.failed();
        }
        if (!failed) {
            ASSERT_NE(tk, nullptr);
            EXPECT_EQ(tokens(tk, "<b>ok</b>"), (Tokens{"3-4:ok"}));
            rm_tokenizer_o(tk, 0);
            break;
        }
        EXPECT_EQ(tk, nullptr) << nth;
        rm_tokenizer_o(tk, 0);
    }
}

}  // namespace html_tkz_test
