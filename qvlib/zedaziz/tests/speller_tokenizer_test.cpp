/*
 * Checks how two tokenizers, one for plain words and one for TeX, cut text, and that the cut stays
 * the same once a tokenizer has been stored as an image. The fixture registers the kinds and then
 * builds one tokenizer of each kind for every test. A helper turns a cut into strings, which are
 * compared with a table or with the cut of another tokenizer. The image tests write a tokenizer to
 * memory or to a file, relocate the bytes at a new address and compare the cuts. The remaining
 * tests cover truncated images, owner-based release and the hyphen switch.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

// Each token as "text@start-end".
std::vector<std::string> tokens(tokenizer_o *tk, const char *text)
{
    std::vector<std::string> out;
    held_token t(tk);
    // The same held token is handed to every call, so its text and offsets are copied out before
    // the next token is asked for.
    for (token *got = first_token_tokenizer_o(tk, t.get(), text); got != nullptr;
         got = next_token_tokenizer_o(tk, t.get(), text))
        out.push_back(std::string(get_buff_d_string(got->text)) + "@" + std::to_string(got->start) + "-" +
                      std::to_string(got->end));
    return out;
}

struct CutCase {
    const char *text;
    std::vector<std::string> word;   // the word tokenizer's tokens
    std::vector<std::string> tex;    // the TeX tokenizer's
};

// Offsets count bytes from 0 and the end is the last byte of the token, so "can't" is 0-4 and
// "stop" after the space is 6-9.
const CutCase kCuts[] = {
    {"can't stop", {"can't@0-4", "stop@6-9"}, {"can't@0-4", "stop@6-9"}},
    {"O'Brien", {"O'Brien@0-6"}, {"O'Brien@0-6"}},
    {"l'eau", {"l@0-0", "'eau@1-4"}, {"l@0-0", "eau@2-4"}},   // TeX takes no leading apostrophe
    {"they're", {"they're@0-6"}, {"they're@0-6"}},
    {"x+y ok", {"ok@4-5"}, {"ok@4-5"}},
    {"abc2 def", {"abc2@0-3", "def@5-7"}, {"def@5-7"}},
    {"\\emph{word}", {"\\emph@0-4", "word@6-9"}, {"word@6-9"}},
    {"etc. end", {"etc@0-2", "end@5-7"}, {"etc@0-2", "end@5-7"}},
    {"e.g.x", {"e.g.x@0-4"}, {"e.g.x@0-4"}},
    {"end.", {"end@0-2"}, {"end.@0-3"}},
    {"a..b", {"a@0-0", "b@3-3"}, {"a..b@0-3"}},
    {"'tis", {"'tis@0-3"}, {"tis@1-3"}},
    {"' ", {}, {}},
    {"", {}, {}},
    {"  ...  ", {}, {"..@2-3"}},
    {"\xBFqu\xE9?", {"qu\xE9@1-3"}, {"\xBFqu\xE9@0-3"}},
    {"a\\b", {"a\\b@0-2"}, {"a@0-0"}},
};

class SpellerTokenizerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // SetUp runs before each test, so registering has to return 1 on repeated calls too.
        ASSERT_EQ(register_zedaziz_kinds(), 1);
        word_ = init_tokenizer_o_speller_tokenizer();
        tex_ = init_tokenizer_o_speller_tex_tokenizer();
        ASSERT_NE(word_, nullptr);
        ASSERT_NE(tex_, nullptr);
    }
    void TearDown() override
    {
        rm_tokenizer_o(word_, 0);
        rm_tokenizer_o(tex_, 0);
    }
    // Null from the start, because TearDown also runs when an assertion in SetUp fails before
    // these are set.
    tokenizer_o *word_ = nullptr;
    tokenizer_o *tex_ = nullptr;
};

}  // namespace

TEST_F(SpellerTokenizerTest, BothKindsCutTheEdgeCases)
{
    EXPECT_EQ(word_->kind, SPELLER_TOKENIZER_KIND);
    EXPECT_EQ(tex_->kind, SPELLER_TEX_TOKENIZER_KIND);
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens(word_, c.text), c.word);
        EXPECT_EQ(tokens(tex_, c.text), c.tex);
    }
}

TEST_F(SpellerTokenizerTest, ImagesMappedElsewhereCutTheSameWords)
{
    const char text[] = "can't stop \\emph{word} abc2 e.g.x";
    for (tokenizer_o *tk : {word_, tex_}) {
        SCOPED_TRACE(tk->kind);
        const uint64_t size = mem_tokenizer_o(tk);
        EXPECT_EQ(size, TKZO_IMAGE_RECORD + 8);
        // Words of eight bytes give the image its alignment; the size checked above is the record
        // plus 8.
        std::vector<uint64_t> *built = new std::vector<uint64_t>(size / 8);
        ASSERT_EQ(serialize_tokenizer_o(built->data(), tk), size);
        std::vector<uint64_t> moved(*built);
        // The extent needs both addresses, so it is taken while the first buffer still exists.
        // That buffer is freed before relocation, so a pointer left unadjusted would lead into
        // freed memory.
        const image_extent extent = qv_test::extent_between(built->data(), moved.data(), size);
        delete built;
        tokenizer_o *image = offset_pointers_tokenizer_o(moved.data(), &extent);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->owner, -1);
        EXPECT_EQ(static_cast<speller_tokenizer *>(image->object)->owner, -1);
        EXPECT_EQ(tokens(image, text), tokens(tk, text));
        rm_tokenizer_o(image, -1);   // over an image: rm leaves it, rm_client_shmem frees it
        image->slots.rm_client_shmem(image);
    }
}

TEST_F(SpellerTokenizerTest, AnImageWrittenToAFileMatchesTheOneInMemory)
{
    for (tokenizer_o *tk : {word_, tex_}) {
        SCOPED_TRACE(tk->kind);
        const std::string bytes = qv_test::bytes_written_by([&](FILE *s) {
            return serialize_to_file_tokenizer_o(s, tk) == mem_tokenizer_o(tk);
        });
        ASSERT_EQ(bytes.size(), TKZO_IMAGE_RECORD + 8);
        // The bytes are copied out of the string into 64-bit words to align them for the image.
        std::vector<uint64_t> copy(bytes.size() / 8);
        memcpy(copy.data(), bytes.data(), bytes.size());
        // The old base is null here, not a buffer address as in the test above.
        const image_extent extent = qv_test::extent_between(nullptr, copy.data(), bytes.size());
        tokenizer_o *image = offset_pointers_tokenizer_o(copy.data(), &extent);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(tokens(image, "can't \\emph{word} abc2"), tokens(tk, "can't \\emph{word} abc2"));
        image->slots.rm_client_shmem(image);
    }
    qv_test::run_write_failure_loop([&](FILE *s) { return serialize_to_file_tokenizer_o(s, word_) != 0; });
}

TEST_F(SpellerTokenizerTest, CutImagesAreRefused)
{
    const uint64_t size = mem_tokenizer_o(word_);
    std::vector<uint64_t> built(size / 8);
    serialize_tokenizer_o(built.data(), word_);
    // The last cut keeps the whole record and loses only the 8 bytes that follow it.
    for (uint64_t cut : {uint64_t{0}, uint64_t{8}, TKZO_IMAGE_RECORD}) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        // Source and target are the same address, so only the length differs between the rounds.
        const image_extent extent = qv_test::extent_between(built.data(), built.data(), cut);
        EXPECT_EQ(offset_pointers_speller_tokenizer_with_plmr(built.data(), &extent, nullptr), nullptr);
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    }
    // The TeX relocator refuses a word tokenizer's image.
    qv_test::ErrorRecorder errors;
    // This extent covers the full image, so its length cannot be the reason for the refusal.
    const image_extent extent = qv_test::extent_between(built.data(), built.data(), size);
    EXPECT_EQ(offset_pointers_speller_tex_tokenizer(built.data(), &extent, nullptr), nullptr);
}

TEST_F(SpellerTokenizerTest, RecordsLoseTheOwnersReferenceOnly)
{
    speller_tokenizer *record = init_speller_tokenizer();
    tokenizer_o *tk = speller_tokenizer_to_tokenizer_o(record);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(record->count, 1u);
    // A second reference is set by hand and given to owner 3: a release by 4 leaves the count at
    // 2, one by 3 brings it to 1.
    record->count = 2;
    record->owner = 3;
    rm_speller_tokenizer(record, 4);
    EXPECT_EQ(record->count, 2u);
    rm_speller_tokenizer(record, 3);
    EXPECT_EQ(record->count, 1u);
    rm_tokenizer_o(tk, 0);   // the last use frees record and object (the sanitizers see leaks)
}

// Keeping hyphens is process-wide and permanent: this test runs last and nothing else
// here depends on the switch.
TEST(SpellerTokenizerZLast, HyphensStayInsideWordsOnceKept)
{
    tokenizer_o *word = init_tokenizer_o_speller_tokenizer();
    tokenizer_o *tex = init_tokenizer_o_speller_tex_tokenizer();
    const std::vector<std::string> two = {"well@0-3", "known@5-9"};
    EXPECT_EQ(tokens(word, "well-known"), two);
    // The tokenizer was built before the switch and still cuts differently after it, so the switch
    // is read when cutting.
    set_keep_hyphens();
    EXPECT_EQ(tokens(word, "well-known"), std::vector<std::string>{"well-known@0-9"});
    EXPECT_EQ(tokens(tex, "well-known"), two);   // the TeX separators keep theirs
    rm_tokenizer_o(word, 0);
    rm_tokenizer_o(tex, 0);
}
