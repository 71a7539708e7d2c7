// The Thai dictionary tokenizer: longest matches split into their listed parts, unlisted
// runs, the joining of pieces by the validator, spaces, dictionary faults, unknown-words
// output, files and the segmenter table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_test_support.h"

namespace {

using thai_support::entry;

// ก ข ค ง จ: dictionary letters; ฉ ends and starts no word.
const std::vector<entry> kWords = {
    {u"กข", ""},
    {u"คงจ", ""},
    {u"กขคงจ", "2/3"},
};

class ThaiUtkzoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    void TearDown() override
    {
        if (token_ != nullptr)
            rm_token_u_tokenizer_o(shell_, token_, token_->owner);
        rm_u_tokenizer_o(shell_, 0);
    }

    void make(const std::vector<entry> &entries, const std::vector<std::u16string> *valid = nullptr)
    {
        thai_utkzo *tk = thai_support::make_thai_utkzo(entries, {u"ฯ"}, valid);
        ASSERT_NE(tk, nullptr);
        adopt(init_u_tokenizer_o_thai(tk));
    }

    void adopt(u_tokenizer_o *shell)
    {
        ASSERT_NE(shell, nullptr);
        shell_ = shell;
        token_ = get_token_u_tokenizer_o(shell_);
        ASSERT_NE(token_, nullptr);
    }

    std::string words(const std::u16string &text) { return thai_support::words_of(shell_, token_, text); }

    thai_utkzo *tokenizer() const { return get_thai_utkzo(shell_); }

    u_tokenizer_o *shell_ = nullptr;
    utoken *token_ = nullptr;
};

TEST_F(ThaiUtkzoTest, PiecesAreJoinedUntilAValidJoint)
{
    make(kWords);
    struct row {
        std::u16string text;
        std::string expected;
    };
    const std::vector<row> rows = {
        {u"ฉฉฉ", "0-2:ฉฉฉ"},                       // nothing covered: one unlisted run
        {u"กขคงจ", "0-1:กข | 2-4:คงจ"},             // the listed parts 2 and 3, split at a valid joint
        {u"กขกข", "0-1:กข | 2-3:กข"},
        {u"ฉฉกข", "0-3:ฉฉกข"},                     // ฉ ends no word: joined with the next piece
        {u"กขฉ", "0-2:กขฉ"},                       // ฉ starts no word: joined with the run
        {u"กขabc", "0-1:กข | 2-4:abc"},            // outside the block never prevents a split
        {u"abcกข", "0-2:abc | 3-4:กข"},
        {u"กข คงจ", "0-1:กข | 3-5:คงจ"},          // the space is no word
        {u"กขฯคงจ\nกข", "0-5:กขฯคงจ | 7-8:กข"},   // ฯ starts and ends no word: joined across
        {u"กข.คงจ\nกข", "0-1:กข | 2-2:. | 3-5:คงจ | 7-8:กข"},
        {u"ฉ กข", "0-1:ฉ  | 2-3:กข"},                // an unlisted run takes in the space
        {u"", ""},
        {u" ", ""},
    };
    for (const row &r : rows)
        EXPECT_EQ(words(r.text), r.expected) << j_mdic_test::utf8_of(r.text);
}

TEST_F(ThaiUtkzoTest, AJoinedWordKeepsTheSpaceBetweenItsPieces)
{
    // ข ends no valid word here, so the joint before the space is not valid.
    const std::vector<std::u16string> valid = {u"คงจ"};
    make(kWords, &valid);
    EXPECT_EQ(words(u"กข คงจ"), "0-5:กข คงจ");
    EXPECT_EQ(words(u"คงจ คงจ"), "0-2:คงจ | 4-6:คงจ");
}

TEST_F(ThaiUtkzoTest, AReusedTokenGivesOnlyTheNewTextsWords)
{
    make(kWords);
    EXPECT_EQ(words(u"กขคงจกข"), "0-1:กข | 2-4:คงจ | 5-6:กข");
    EXPECT_EQ(words(u"ฉ"), "0-0:ฉ");
    EXPECT_EQ(words(u""), "");
    const std::u16string text = u"กข";
    EXPECT_EQ(next_token_u_tokenizer_o(shell_, token_, reinterpret_cast<const uint16_t *>(text.c_str())), nullptr);
}

TEST_F(ThaiUtkzoTest, ADamagedEntryWarnsAndStaysOnePiece)
{
    // Parts that do not tile the word, and a zero part: the reader refuses both, a tokenizer
    // put together in memory meets them here.
    make({{u"กขค", "2/2"}, {u"คงจ", "0/3"}, {u"ง", "1"}});
    thai_utkzo *tk = tokenizer();
    ASSERT_NE(tk, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(words(u"กขคง"), "0-2:กขค | 3-3:ง");
    EXPECT_TRUE(errors.any_starts_with("Error in type"));
    EXPECT_EQ(words(u"คงจ"), "0-2:คงจ");
    EXPECT_TRUE(errors.any_starts_with("num must be non-zero"));
    for (const auto &e : errors.raised())
        EXPECT_EQ(e.code, QV_ERR_WARNING);
    EXPECT_EQ(check_infos_thai_utkzo(tk), 0);
    // A final type past the info count names no info.
    tk->nb_infos = 2;
    qv_test::ErrorRecorder past;
    EXPECT_EQ(words(u"งกขค"), "0-0:ง | 1-3:กขค");
    EXPECT_TRUE(past.any_starts_with("Error in type"));
    for (const auto &e : past.raised())
        EXPECT_EQ(e.code, QV_ERR_WARNING);
}

TEST_F(ThaiUtkzoTest, NoDictionaryMatchCrossesASentenceEnd)
{
    // Words that span a mark or a line break are never matched: each sentence is scanned
    // alone.
    const std::vector<std::u16string> valid = {u"ก", u"ข", u"ฯ"};
    make({{u"กฯข", ""}, {u"ก\nข", ""}, {u"กข", ""}}, &valid);
    EXPECT_EQ(words(u"กฯข"), "0-1:กฯ | 2-2:ข");
    EXPECT_EQ(words(u"ก\nข"), "0-0:ก | 2-2:ข");
    EXPECT_EQ(words(u"ก\r\nกข"), "0-0:ก | 3-4:กข");
}

TEST_F(ThaiUtkzoTest, MoreSentencesTakeNoMoreAllocations)
{
    // A punctuation automaton walked through its transition cursor, as a stored Huffman
    // form is: one cursor serves the whole text, not one per sentence.
    make(kWords);
    thai_utkzo *tk = tokenizer();
    ASSERT_NE(tk, nullptr);
    fso *huffman = j_mdic_test::automaton_forms[2].convert(tk->sentences->punctuation);
    ASSERT_NE(huffman, nullptr);
    rm_fsobject(tk->sentences->punctuation);
    tk->sentences->punctuation = huffman;
    std::u16string few;
    std::u16string many;
    for (int i = 0; i < 2; i++)
        few += u"กขฯคงจ\n";
    for (int i = 0; i < 40; i++)
        many += u"กขฯคงจ\n";
    auto calls = [&](const std::u16string &text) {
        qv_test::FailNthAllocation count(0);
        words(text);
        return qv_test::alloc_calls();
    };
    words(many);   // the token's tables and text buffer have grown
    EXPECT_EQ(words(few), "0-5:กขฯคงจ | 7-12:กขฯคงจ");
    EXPECT_EQ(calls(many), calls(few));
}

TEST_F(ThaiUtkzoTest, TheReaderRefusesDictionaryFaults)
{
    struct row {
        std::string info;
        const char *message;
    };
    const std::vector<row> rows = {
        {"0", "num must be non-zero"}, {"2/0", "num must be non-zero"}, {"2/", "num must be non-zero"},
        {"x", "num must be non-zero"}, {"", "num must be non-zero"},    {"99999999999", "Error in type"},
        {"2x", "Error in type"},
    };
    for (const row &r : rows) {
        thai_utkzo *tk = thai_support::make_thai_utkzo({{u"กข", "2"}});
        ASSERT_NE(tk, nullptr);
        clear_d_strings(tk->infos);
        d_strings_add_str(tk->infos, r.info.c_str());
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(write_thai_utkzo(tk, f), 1);
        rewind(f);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_thai_utkzo(f), nullptr) << r.info;
        EXPECT_TRUE(errors.any_starts_with(r.message)) << r.info << ": " << errors.last();
        p_fclose(f);
        rm_thai_utkzo(tk, 0);
    }
    // An info count beyond the strings stored.
    thai_utkzo *tk = thai_support::make_thai_utkzo(kWords);
    ASSERT_NE(tk, nullptr);
    tk->nb_infos = 7;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(check_infos_thai_utkzo(tk), 0);
    EXPECT_TRUE(errors.any_starts_with("Error in type"));
    rm_thai_utkzo(tk, 0);
}

TEST_F(ThaiUtkzoTest, FileRoundTripThroughTheSegmenterTable)
{
    make(kWords);
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(qv_write_int32_t(f, static_cast<int32_t>(U_SEGMENTER_THAI)), 1);
    ASSERT_EQ(write_u_tokenizer_o_thai(f, shell_), 1);
    rewind(f);
    int32_t tag = 0;
    ASSERT_EQ(qv_try_read_int32_t(f, &tag), 1);
    u_tokenizer_o *back = read_body_u_segmenter(f, static_cast<uint32_t>(tag));
    p_fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, static_cast<int32_t>(THAI_UTKZO_TAG));
    utoken *t = get_token_u_tokenizer_o(back);
    ASSERT_NE(t, nullptr);
    for (const std::u16string text : {u"กขคงจ", u"ฉฉกข คงจฯกขabc\nกขฉ"})
        EXPECT_EQ(thai_support::words_of(back, t, text), words(text));
    rm_token_u_tokenizer_o(back, t, t->owner);
    rm_u_tokenizer_o(back, 0);

    // The same file loaded by path through the Unicode tokenizer loader.
    d_string *name = init_d_string(64);
    ASSERT_NE(name, nullptr);
    const std::string dir = qv_tempdir_in(nullptr, name);
    free_d_string(name);
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/thai.utkzo";
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(qv_write_int32_t(out, static_cast<int32_t>(U_SEGMENTER_THAI)), 1);
    EXPECT_EQ(write_u_tokenizer_o_thai(out, shell_), 1);
    ASSERT_EQ(p_fclose(out), 0);
    u_tokenizer_o *loaded = load_u_tokenizer_o(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(get_thai_utkzo(loaded), nullptr);
    utoken *lt = get_token_u_tokenizer_o(loaded);
    ASSERT_NE(lt, nullptr);
    EXPECT_EQ(thai_support::words_of(loaded, lt, u"กขคงจฉ"), words(u"กขคงจฉ"));
    rm_token_u_tokenizer_o(loaded, lt, lt->owner);
    rm_u_tokenizer_o(loaded, 0);
    qv_remove_tempdir(dir.c_str());
    qv_test::run_write_failure_loop([&](FILE *out) { return write_u_tokenizer_o_thai(out, shell_) == 1; });
}

TEST_F(ThaiUtkzoTest, TruncatedFilesAreRefused)
{
    make(kWords);
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write_thai_utkzo(tokenizer(), f), 1);
    const long size = ftell(f);
    std::vector<char> bytes(static_cast<size_t>(size));
    rewind(f);
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    p_fclose(f);
    for (long cut = 0; cut < size; cut += 7) {
        FILE *g = tmpfile();
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, static_cast<size_t>(cut), g), static_cast<size_t>(cut));
        rewind(g);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_thai_utkzo(g), nullptr) << cut;
        p_fclose(g);
    }
}

TEST_F(ThaiUtkzoTest, WordsEndingInAnUnlistedRunGoToTheUnknownWordsFile)
{
    make(kWords);
    d_string *name = init_d_string(64);
    ASSERT_NE(name, nullptr);
    const char *made = qv_tempdir_in(nullptr, name);
    ASSERT_TRUE(made != nullptr && made[0] != 0);
    const std::string dir = made;
    free_d_string(name);
    const std::string path = dir + "/unknown";
    ASSERT_EQ(set_output_unknown_words_u_tokenizer_o_thai(shell_, path.c_str()), 1);
    // Unlisted runs take in the spaces that follow them.
    EXPECT_EQ(words(u"กขฉ คงจ ฉฉกข ab"), "0-3:กขฉ  | 4-6:คงจ | 7-11: ฉฉกข | 12-14: ab");
    p_fclose(tokenizer()->unknown_words);
    tokenizer()->unknown_words = nullptr;
    FILE *in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string got;
    for (int c; (c = fgetc(in)) != EOF;)
        got.push_back(static_cast<char>(c));
    p_fclose(in);
    const std::string expected = std::string("\x0E\x01\x0E\x02\x0E\x09\x00 \x00\n\x00 \x00" "a\x00" "b\x00\n", 18);
    EXPECT_EQ(got, expected);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(set_output_unknown_words_thai_utkzo(tokenizer(), (dir + "/no/such").c_str()), 0);
        EXPECT_TRUE(errors.any_starts_with("can't open output file for unknwon words"));
    }
    qv_remove_tempdir(dir.c_str());
}

}  // namespace
