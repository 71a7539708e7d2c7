// Tests of the summariser's sentence segmentation and working state: the short-sentence and
// copyright filters, the paragraph rule of Western text, the Unicode path's paragraph rule,
// and the accessors' out-of-range answers.
#include "qvtcat/summarizer/summarizer_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/tests/small_chmap.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using Paragraphs = std::vector<std::pair<uint32_t, uint32_t>>;

class SummarizerSegment : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override
    {
        free_d_string(scratch);
        free_d_ustring(ucs2);
        rm_ltk_engine(engine, 0);
        rm_summarizer_internal(state, 0);
        rm_tokenizer_o(tk, 0);
    }

    uint32_t western(const std::string &text)
    {
        clear_summarizer_internal(state);
        return get_sentences_summarizer_internal(state, text.c_str(), tk, engine);
    }
    uint32_t cjk(const std::string &text)
    {
        clear_summarizer_internal(state);
        return get_cjk_sentences_summarizer_internal(state, text.c_str(), text.size(), QV_ENCODING_UTF8, nullptr,
                                                     nullptr, ucs2);
    }
    std::vector<std::string> sentences()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < state->nb_sentences; i++)
            out.emplace_back(get_sentence_summarizer_internal(scratch, i, state));
        return out;
    }
    // Every paragraph, and a check of the terminating pair after the last one.
    Paragraphs paragraphs()
    {
        Paragraphs out;
        for (uint32_t p = 0; p < state->nb_paragraphs; p++)
            out.emplace_back(get_par_first_summarizer_internal(p, state), get_par_last_summarizer_internal(p, state));
        EXPECT_EQ(get_at_dl_tab(state->paragraphs, 2 * state->nb_paragraphs), SUMMARIZER_PARAGRAPH_END);
        EXPECT_EQ(get_at_dl_tab(state->paragraphs, 2 * state->nb_paragraphs + 1), SUMMARIZER_PARAGRAPH_END);
        return out;
    }

    tokenizer_o *tk = ascii_gram_tokenizer_o();
    ltk_engine *engine = init_ltk_engine();
    summarizer_internal *state = init_summarizer_internal();
    d_string *scratch = init_d_string(64);
    d_ustring *ucs2 = init_d_ustring(100);
};

// "Sentence number N is long enough." with the given separator after it.
std::string numbered(int n, const char *after)
{
    return "Sentence number " + std::to_string(n) + " is long enough." + after;
}

TEST_F(SummarizerSegment, ShortSentencesAreDroppedAndLeaveOneEmptyParagraph)
{
    EXPECT_EQ(western("Too short. Also short!\n\nTiny one?"), 0u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 0}}));
    EXPECT_EQ(western(""), 0u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 0}}));
}

TEST_F(SummarizerSegment, CopyrightNoticesAreDroppedByTheirOpening)
{
    struct Case {
        const char *sentence;
        bool kept;
    } cases[] = {
        {"COPYRIGHT notices are dropped here.", false},
        {"COPYRIGHTED works are dropped here too.", false},
        {"Copyright 1999 by the Example Press.", false},
        {"Copyright 2024 by the Example Press.", false},
        {"Copyright, the Example Press and friends.", false},
        {"Copyrighted material is a kept sentence.", true},
        {"Copyright law is discussed at length.", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(western(std::string("This first sentence is kept. ") + c.sentence), c.kept ? 2u : 1u)
            << c.sentence;
    }
}

TEST_F(SummarizerSegment, KeptSentencesSkipLeadingQuotesAndBlanks)
{
    const std::string text = "The first sentence stands here.\n  '' The quoted one follows it.";
    ASSERT_EQ(western(text), 2u);
    const std::vector<std::string> got = sentences();
    EXPECT_EQ(got[0], "The first sentence stands here.");
    EXPECT_EQ(got[1].rfind("The quoted one", 0), 0u) << got[1];
    const auto start = static_cast<size_t>(get_at_dl_tab(state->starts, 1));
    EXPECT_EQ(text.compare(start, 3, "The"), 0) << start;
    EXPECT_EQ(text[static_cast<size_t>(get_at_dl_tab(state->ends, 1))], '.');
}

TEST_F(SummarizerSegment, ParagraphsNeedLineFeedsAndTheMinimumSize)
{
    // Line feeds after the third sentence do not break (k - first = 2); after the sixth
    // they do (k - first = 5); a lower-case letter right after the end never breaks.
    std::string text;
    for (int i = 0; i < 9; i++)
        text += numbered(i, i == 2 || i == 5 ? "\n\n" : " ");
    ASSERT_EQ(western(text), 9u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 5}, {6, 8}}));

    std::string single;
    for (int i = 0; i < 8; i++)
        single += numbered(i, i == 5 ? "\n" : " ");
    ASSERT_EQ(western(single), 8u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 5}, {6, 7}}));

    std::string spaces;
    for (int i = 0; i < 8; i++)
        spaces += numbered(i, i == 5 ? "   " : " ");
    ASSERT_EQ(western(spaces), 8u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 7}}));
}

TEST_F(SummarizerSegment, LineFeedsAfterTheLastSentenceLeaveNoEmptyParagraph)
{
    std::string text;
    for (int i = 0; i < 6; i++)
        text += numbered(i, i == 5 ? "\n\n" : " ");
    ASSERT_EQ(western(text), 6u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 5}}));
    EXPECT_EQ(get_nb_sent_in_par_summarizer_internal(0, state), 6u);
}

TEST_F(SummarizerSegment, AccessorsAnswerOutOfRangeQuestions)
{
    std::string text;
    for (int i = 0; i < 7; i++)
        text += numbered(i, i == 5 ? "\n\n" : " ");
    ASSERT_EQ(western(text), 7u);
    set_at_dl_tab(state->sentence_weights, 3, 42);
    EXPECT_EQ(get_sentence_weight_summarizer_internal(3, state), 42u);
    EXPECT_EQ(get_sent_weight_summarizer_internal(state, 3), 42u);
    EXPECT_EQ(get_sentence_weight_summarizer_internal(7, state), QV_NONE);
    EXPECT_EQ(get_sent_weight_summarizer_internal(state, 7), 0u);
    EXPECT_STREQ(get_sentence_summarizer_internal(scratch, 7, state), "");

    EXPECT_EQ(get_nb_sent_in_par_summarizer_internal(0, state), 6u);
    EXPECT_EQ(get_nb_sent_in_par_summarizer_internal(1, state), 1u);
    EXPECT_EQ(get_nb_sent_in_par_summarizer_internal(2, state), 0u);
    EXPECT_EQ(get_sent_id_in_par_summarizer_internal(1, 0, state), 6u);
    EXPECT_EQ(get_sent_id_in_par_summarizer_internal(1, 1, state), QV_NONE);
    EXPECT_EQ(get_sent_id_in_par_summarizer_internal(2, 0, state), QV_NONE);
}

TEST_F(SummarizerSegment, ClearingEmptiesTheStateForTheNextRun)
{
    ASSERT_EQ(western(numbered(1, " ") + numbered(2, "")), 2u);
    clear_summarizer_internal(state);
    EXPECT_EQ(state->nb_sentences, 0u);
    EXPECT_EQ(state->nb_paragraphs, 0u);
    EXPECT_EQ(get_at_dl_tab(state->starts, 1), 0);
    EXPECT_EQ(western(numbered(3, "")), 1u);
    EXPECT_EQ(sentences(), (std::vector<std::string>{numbered(3, "")}));
}

TEST_F(SummarizerSegment, UnicodeTextKeepsEverySentenceAndBreaksOnTwoLineFeeds)
{
    // Short sentences stay; one line feed is no break, two are.
    // The sentences are longer than the ten characters read after each end.
    ASSERT_EQ(cjk("今日はとても良い天気でした。\n明日はきっと雨が降るでしょう。\n\n晴れ。"), 3u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 1}, {2, 2}}));
    const std::vector<std::string> got = sentences();
    EXPECT_EQ(got[0].rfind("今日はとても良い天気でした", 0), 0u) << got[0];
    EXPECT_EQ(get_at_dl_tab(state->starts, 0), 0);
    EXPECT_EQ(get_at_dl_tab(state->lengths, 0), get_at_dl_tab(state->ends, 0) + 1);

    ASSERT_EQ(cjk(""), 0u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 0}}));
}

}  // namespace

namespace {

// The run's segmentation step over a summariser holding only its word tokenizer (Western).
TEST_F(SummarizerSegment, TheRunStepSegmentsTheInputAndSizesTheCodeCounts)
{
    summarizer sum{};
    sum.tokenizer = tk;
    summarizer_input input{};
    std::string text;
    for (int i = 0; i < 7; i++)
        text += numbered(i, i == 5 ? "\n\n" : " ");
    input.text = strdup_d_string(text.c_str());
    summarizer_engine *run_engine = init_summarizer_engine();
    ASSERT_NE(run_engine, nullptr);
    set_at_dl_tab(state->code_counts, 3, 9);
    EXPECT_EQ(compute_sentences_summarizer_internal(state, &input, &sum, run_engine), 7u);
    EXPECT_EQ(state->nb_sentences, 7u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 5}, {6, 6}}));
    EXPECT_GE(state->code_counts->size, 7u);
    EXPECT_EQ(get_at_dl_tab(state->code_counts, 3), 0);
    // A second run over the same state starts afresh.
    EXPECT_EQ(compute_sentences_summarizer_internal(state, &input, &sum, run_engine), 7u);
    EXPECT_EQ(sentences().size(), 7u);
    // Without a word tokenizer nothing is cut, and the paragraph table stays well formed.
    sum.tokenizer = nullptr;
    EXPECT_EQ(compute_sentences_summarizer_internal(state, &input, &sum, run_engine), 0u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 0}}));
    rm_summarizer_engine(run_engine, 0);
    free_d_string(input.text);
}

}  // namespace

namespace {

// Short sentences are counted in characters: a UTF-8 text counts an accented letter once,
// the single-byte default counts its bytes.
TEST_F(SummarizerSegment, ShortSentencesCountCharactersOfTheInputEncoding)
{
    summarizer sum{};
    sum.tokenizer = tk;
    summarizer_input input{};
    // 19 characters (23 bytes) and 20 characters (24 bytes) besides blanks.
    const std::string text =
        "This first sentence is long enough. Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, ok! "
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, oui!";
    input.text = strdup_d_string(text.c_str());
    summarizer_engine *run_engine = init_summarizer_engine();
    ASSERT_NE(run_engine, nullptr);
    input.encoding = QV_ENCODING_UTF8;
    EXPECT_EQ(compute_sentences_summarizer_internal(state, &input, &sum, run_engine), 2u);
    EXPECT_EQ(sentences(), (std::vector<std::string>{"This first sentence is long enough.",
                                                     "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, oui!"}));
    input.encoding = QV_ENCODING_ISO8859_1;
    EXPECT_EQ(compute_sentences_summarizer_internal(state, &input, &sum, run_engine), 3u);
    rm_summarizer_engine(run_engine, 0);
    free_d_string(input.text);
}

}  // namespace

namespace {

// A Big5 text goes through the summariser's character map: positions are UCS-2 units, the
// sentences come back as UTF-8, and without the map nothing can be converted.
TEST_F(SummarizerSegment, UnicodeTextIsConvertedThroughTheCharacterMap)
{
    chmap *map = qv_test::small_chmap();
    ASSERT_NE(map, nullptr);
    const std::string zhong = "\xA4\xA4", guo = "\xB0\xEA";   // Big5 for U+4E2D, U+570B
    const std::string line0 = " is the first of these lines!\n", line1 = " comes next in the text!\n\n";
    const std::string text = zhong + guo + line0 + guo + zhong + line1 + zhong + " ends it all!";
    const int32_t big5 = str_to_id_qv_encoding("big5");
    clear_summarizer_internal(state);
    ASSERT_EQ(get_cjk_sentences_summarizer_internal(state, text.c_str(), text.size(), big5, nullptr, map, ucs2), 3u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 1}, {2, 2}}));
    const std::vector<std::string> got = sentences();
    EXPECT_EQ(got[0].rfind("\xE4\xB8\xAD\xE5\x9C\x8B is the first", 0), 0u) << got[0];
    EXPECT_NE(got[1].find("\xE5\x9C\x8B\xE4\xB8\xAD comes next"), std::string::npos) << got[1];
    // Offsets count two units for the two characters and one per ASCII byte; a sentence
    // starts right after the mark that ended the one before.
    EXPECT_EQ(get_at_dl_tab(state->starts, 1), static_cast<int32_t>(2 + line0.find('!') + 1));
    EXPECT_EQ(get_at_dl_tab(state->starts, 2), static_cast<int32_t>(4 + line0.size() + line1.find('!') + 1));

    clear_summarizer_internal(state);
    EXPECT_EQ(get_cjk_sentences_summarizer_internal(state, text.c_str(), text.size(), big5, nullptr, nullptr, ucs2), 0u);
    EXPECT_EQ(paragraphs(), (Paragraphs{{0, 0}}));
    rm_chmap(map, 0);
}

}  // namespace
