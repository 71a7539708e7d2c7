// The pattern-data tokenizer kind: the matches of a text as tokens, the tokenizer file and
// its reader, the release rules and the writer on a failing stream.
#include "qvtcat/tx_tokenizer/tx_tokenizer_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using Token = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>;   // text, bytes, words

// The GO pattern ("to new") with its default match options.
tx_data *go_data_with_options()
{
    tx_data *d = tx_level_sample::go_data(true);
    tx_context *options = init_tx_context();
    set_case_insensitive_tx_context(options, 1);
    set_default_context_tx_data(d, options);
    return d;
}

std::vector<Token> tokens_of(tokenizer_o *tk, const char *text)
{
    std::vector<Token> out;
    held_token held(tk);
    EXPECT_NE(held.get(), nullptr);
    if (held.get() == nullptr)
        return out;
    for (token *t = first_token_tokenizer_o(tk, held.get(), text); t != nullptr;
         t = next_token_tokenizer_o(tk, t, text))
        out.emplace_back(get_buff_d_string(t->text), t->start, t->end, t->word_start, t->word_end);
    return out;
}

class TxTokenizer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_tx_tokenizer_kind(), 1);
        data_ = go_data_with_options();
        ASSERT_NE(data_, nullptr);
        tk_ = tx_to_tokenizer_o(data_);
        ASSERT_NE(tk_, nullptr);
    }
    void TearDown() override { rm_tokenizer_o(tk_, tk_->owner); }
    tx_data *data_ = nullptr;
    tokenizer_o *tk_ = nullptr;
};

TEST_F(TxTokenizer, MatchesAreTheTokensInResultOrder)
{
    EXPECT_EQ(tk_->kind, TX_TOKENIZER_KIND);
    EXPECT_EQ(data_->ref_count, 1);   // the tokenizer's use
    const std::vector<Token> expected{{"to new", 0, 5, 0, 1}, {"to new", 10, 15, 3, 4}, {"to new", 20, 25, 6, 7}};
    EXPECT_EQ(tokens_of(tk_, "To New or to new or to new"), expected);
    EXPECT_TRUE(tokens_of(tk_, "nothing to match here").empty());
    // The same token record restarts at match 0 for every text.
    held_token held(tk_);
    ASSERT_NE(first_token_tokenizer_o(tk_, held.get(), "to new to new"), nullptr);
    ASSERT_NE(next_token_tokenizer_o(tk_, held.get(), "to new to new"), nullptr);
    EXPECT_EQ(next_token_tokenizer_o(tk_, held.get(), "to new to new"), nullptr);
    EXPECT_EQ(next_token_tokenizer_o(tk_, held.get(), "to new to new"), nullptr);
    token *t = first_token_tokenizer_o(tk_, held.get(), "so to new");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->word_start, 1);
    // A copy carries the common fields.
    token *copy = getToken_tokenizer_o(tk_);
    ASSERT_NE(copy, nullptr);
    cpToken_tokenizer_o(tk_, copy, t);
    EXPECT_EQ(std::string(get_buff_d_string(copy->text)), "to new");
    EXPECT_EQ(copy->start, 3);
    rmToken_tokenizer_o(tk_, copy, copy->owner);
}

TEST_F(TxTokenizer, TokenDataTakesAUseOfTheDefaultOptions)
{
    tx_context *options = data_->default_context;
    const int32_t uses = options->ref_count;
    token *t = getToken_tokenizer_o(tk_);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(options->ref_count, uses + 1);
    // A foreign owner releases neither the token nor its data.
    rmToken_tokenizer_o(tk_, t, 5);
    EXPECT_EQ(options->ref_count, uses + 1);
    rmToken_tokenizer_o(tk_, t, t->owner);
    EXPECT_EQ(options->ref_count, uses);
}

TEST_F(TxTokenizer, ForeignOwnerReleasesNothing)
{
    tk_->count = 2;
    rm_tokenizer_o(tk_, 9);
    EXPECT_EQ(tk_->count, 2);
    EXPECT_EQ(data_->ref_count, 1);
    rm_tokenizer_o(tk_, tk_->owner);
    EXPECT_EQ(tk_->count, 1);
    EXPECT_EQ(data_->ref_count, 1);
    EXPECT_EQ(tokens_of(tk_, "to new").size(), 1u);
}

TEST_F(TxTokenizer, FileRoundTripGivesTheSameKindOverEqualData)
{
    const std::string bytes = qv_test::bytes_written_by([this](FILE *f) { EXPECT_EQ(write_tokenizer_o(tk_, f), 1); });
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data()), static_cast<int32_t>(TX_TOKENIZER_KIND));
    const std::string record = qv_test::bytes_written_by([this](FILE *f) { EXPECT_EQ(write_tx_data(f, data_), 1); });
    EXPECT_EQ(bytes.substr(4), record);

    tokenizer_o *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tx_tokenizer_o(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, TX_TOKENIZER_KIND);
    tx_data *read = get_tx_data_tokenizer_o(back);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(qv_test::bytes_written_by([read](FILE *f) { EXPECT_EQ(write_tx_data(f, read), 1); }), record);
    // The file holds no match options: the read data matches with the defaults.
    ASSERT_NE(read->default_context, nullptr);
    EXPECT_EQ(tokens_of(back, "to new or to new"), tokens_of(tk_, "to new or to new"));
    rm_tokenizer_o(back, back->owner);
}

// Holders of tokenizers (normalizers, matchers, spellers ...) read them with the universal
// reader: a file of this kind must load there like any other.
TEST_F(TxTokenizer, UniversalReaderLoadsTheKindsFiles)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("go.tkzo");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), tk_), 1);
    tokenizer_o *loaded = universal_load_tokenizer_o(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->kind, TX_TOKENIZER_KIND);
    EXPECT_EQ(tokens_of(loaded, "to new or to new"), tokens_of(tk_, "to new or to new"));
    rm_tokenizer_o(loaded, loaded->owner);

    const std::string bytes = qv_test::bytes_written_by([this](FILE *f) { EXPECT_EQ(write_tokenizer_o(tk_, f), 1); });
    tokenizer_o *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return universal_read_tokenizer_o(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(tokens_of(back, "to new"), tokens_of(tk_, "to new"));
    rm_tokenizer_o(back, back->owner);
    // The plain reader keeps to the tokenizer subsystem's own kinds.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tokenizer_o(f); }), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown tokenizer type.\n"));
}

TEST(TxTokenizerReader, ReadsTheOtherKindsAndRefusesUnknownTags)
{
    ASSERT_EQ(register_tx_tokenizer_kind(), 1);
    tokenizer_o *charset = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    const std::string bytes = qv_test::bytes_written_by([charset](FILE *f) { EXPECT_EQ(write_tokenizer_o(charset, f), 1); });
    rm_tokenizer_o(charset, charset->owner);
    tokenizer_o *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tx_tokenizer_o(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, TKZO_CHARSET);
    rm_tokenizer_o(back, back->owner);

    const std::string expected = "[qvtcat/tx_tokenizer/tx_tokenizer_protocol,";
    for (const std::string &stored : {qv_test::le32(8265028) + bytes.substr(4), qv_test::le32(12345), std::string("ab")}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(stored, [](FILE *f) { return read_tx_tokenizer_o(f); }), nullptr);
        EXPECT_TRUE(errors.any_starts_with(expected));
        EXPECT_TRUE(errors.last().ends_with(",read_tokenizer_o] error 0.\nUnknown tokenizer type.\n")) << errors.last();
    }
    // A cut body: the data reader's error, and nothing is left behind.
    tx_data *d = go_data_with_options();
    tokenizer_o *tk = tx_to_tokenizer_o(d);
    const std::string whole = qv_test::bytes_written_by([tk](FILE *f) { EXPECT_EQ(write_tokenizer_o(tk, f), 1); });
    rm_tokenizer_o(tk, tk->owner);
    for (size_t cut : {size_t{4}, size_t{8}, whole.size() / 2, whole.size() - 1}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(whole.substr(0, cut), [](FILE *f) { return read_tx_tokenizer_o(f); }),
                  nullptr)
            << cut;
        EXPECT_GT(errors.count(), 0u) << cut;
    }
}

TEST(TxTokenizerData, DataWithoutOptionsGivesNoToken)
{
    ASSERT_EQ(register_tx_tokenizer_kind(), 1);
    tx_data *d = tx_level_sample::go_data(true);
    tokenizer_o *tk = tx_to_tokenizer_o(d);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(getToken_tokenizer_o(tk), nullptr);
    EXPECT_TRUE(errors.any_contains("Pattern data without default match options.\n"));
    rm_tokenizer_o(tk, tk->owner);
    // Data of another owner is not taken, and so not released.
    tx_data *other = go_data_with_options();
    other->owner = 4;
    tokenizer_o *borrowing = tx_to_tokenizer_o(other);
    EXPECT_EQ(other->ref_count, 0);
    rm_tokenizer_o(borrowing, borrowing->owner);
    EXPECT_EQ(other->ref_count, 0);
    other->owner = 0;   // its parts are of owner 0
    rm_tx_data(other, 0);
}

TEST_F(TxTokenizer, WriterReportsEveryRefusedWrite)
{
    const std::string whole = qv_test::run_write_failure_loop([this](FILE *f) { return writeO_tx_tkize(tk_, f) == 1; }, 256);
    EXPECT_EQ(read_int32_t_from_buffer(whole.data()), static_cast<int32_t>(TX_TOKENIZER_KIND));
}

}  // namespace
