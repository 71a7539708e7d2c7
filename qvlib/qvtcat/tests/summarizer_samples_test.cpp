// The summariser's bundled resources: the word tokenizer ends the English sample's sentences;
// for Chinese text and for the older path, the dictionary tokenizer cuts the sample text,
// through the character map, into the sentences and words the summariser keeps; the word
// tagger gives the tags the older path reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_sentence_tkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/tests/small_chmap.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_iteration.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

const std::string kDir = qv_test::source_path("samples/summarizer/");

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

std::string utf8_of(const uint16_t *units, const chmap *map)
{
    d_string *out = init_d_string(64);
    std::string text;
    if (fromuni_chmap(out, units, QV_ENCODING_UTF8, map) == 1)
        text.assign(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return text;
}

// The words of a UCS-2 text, as the tokenizer's slots give them, joined by '|'.
std::string words_of(u_tokenizer_o *tk, const uint16_t *text, const chmap *map)
{
    std::string words;
    utoken *t = tk->slots.getToken(tk);
    for (utoken *w = tk->slots.first_token(tk, t, text); w != nullptr; w = tk->slots.next_token(tk, w, text, 0, 0, 0)) {
        words += (words.empty() ? "" : "|") + utf8_of(w->text->buff, map);
    }
    tk->slots.rmToken(tk, t, 0);
    return words;
}

class SummarizerSampleData : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        register_qvmrph_kinds();
        register_qvcjk_kinds();
    }
};

// The summariser cuts Western text with its word tokenizer alone: the sample's ends a sentence
// at each full stop, question and exclamation mark, keeps a listed abbreviation ("M.") and a
// closing quotation mark with their sentence, and leaves titles, headings and list numbers to
// the filters that come later (a heading runs on into the sentence after it).
TEST_F(SummarizerSampleData, WordTokenizerCutsTheEnglishTextIntoItsSentences)
{
    tokenizer_o *tk = universal_load_tokenizer_o((kDir + "english.tkzo").c_str());
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_GRAMMAR);
    const std::string text = file_text(kDir + "english.txt");
    std::vector<std::string> sentences;
    ASSERT_TRUE(for_each_sentence_token(text.c_str(), tk, false, [&](sentence_token *s) {
        sentences.emplace_back(text, s->start, s->end - s->start + 1);
        return true;
    }));
    const std::vector<std::string> want = {
        "The Harbour Lighthouse\n\nJohn Smith built the first lighthouse on the northern harbour wall in 1871.",
        "He had worked for ten years as a stonemason before the harbour board hired him.",
        "The tower he designed still stands at the end of the pier.",
        "Its lamp was first lit on a winter night in December of that year.",
        "The harbour board paid for the tower with a levy on every ship that entered the port.",
        "Merchants complained that the levy was too high.",
        "\"We pay twice for the same light,\" one of them wrote.",
        "The board answered that the light had already saved three ships in its first winter.",
        "Smith kept a careful log of every vessel that passed the lighthouse.",
        "His log shows that shipping through the harbour doubled in twenty years.",
        "In 1902 the lamp was replaced by an electric light.",
        "The new light could be seen from thirty kilometres away.",
        "Mary Jones, the first keeper to run the electric lamp, lived in the tower for forty years.",
        "She trained six assistant keepers during that time.",
        "Jones wrote in her diary that \"the sea is never the same two nights running, and neither is the light.\"",
        "Her diary is now kept in the harbour museum.",
        "In summary, the lighthouse changed the life of the town more than any other building.",
        "The lighthouse was damaged by a storm in 1953.",
        "Waves broke two windows of the lamp room and flooded the stairs.",
        "The town raised money to repair the tower within a single year.",
        "Engineers added a steel frame inside the old stone walls.",
        "The repair cost more than the original tower had cost in 1871.",
        "Today the light is automatic and no keeper lives in the tower.",
        "Visitors can climb the stairs on summer weekends.",
        "The museum shows the original lamp, the keepers' diaries and the log that Smith kept.",
        "Guides tell the story of the storm and of the keepers who served there.",
        "Schools from the whole region visit the lighthouse every spring.",
        "COPYRIGHT 2024 The Harbour Museum.",
        "All rights reserved.",
        "References\n1.",
        "Harbour Board minutes, 1869-1875.",
        "2.",
        "M. Jones, Diary of a Lighthouse Keeper, 1945.",
    };
    EXPECT_EQ(sentences, want);

    // Question and exclamation marks end sentences too; a dot inside a number does not.
    std::vector<std::string> short_ones;
    const char *marks = "Was it 1,000.5 metres? It was! Dr. Who wrote it.";
    ASSERT_TRUE(for_each_sentence_token(marks, tk, false, [&](sentence_token *s) {
        short_ones.emplace_back(marks + s->start, s->end - s->start + 1);
        return true;
    }));
    EXPECT_EQ(short_ones, (std::vector<std::string>{"Was it 1,000.5 metres?", "It was!", "Dr. Who wrote it."}));
    rm_tokenizer_o(tk, 0);
}

// The text goes to UCS-2 through the map, the Unicode sentence walk keeps each of its six
// sentences, and the dictionary tokenizer cuts them into the listed words; the map brings
// the sentences back to the UTF-8 the summariser stores.
TEST_F(SummarizerSampleData, ChineseTokenizerCutsTheSampleTextThroughTheMap)
{
    u_tokenizer_o *tk = load_u_tokenizer_o((kDir + "chinese.utkzo").c_str());
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->type, 32120324);
    EXPECT_EQ(is_spcmdic_u_tokenizer_o(tk), 1);

    // The map as the generator writes it, through its file.
    qv_test::ScratchDir dir;
    chmap *made = qv_test::small_chmap();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(save_chmap(dir.at("utf8.chmap").c_str(), made), 1);
    rm_chmap(made, 0);
    chmap *map = load_chmap(dir.at("utf8.chmap").c_str());
    ASSERT_NE(map, nullptr);

    const std::string text = file_text(kDir + "chinese.txt");
    d_ustring *buffer = init_d_ustring(16);
    ASSERT_EQ(touni_chmap(buffer, text.data(), text.size(), QV_ENCODING_UTF8, map), 1);
    EXPECT_EQ(utf8_of(buffer->buff, map), text);

    std::vector<std::string> sentences, words;
    u_sentence_token *s = init_u_sentence_token();
    for (u_sentence_token *at = first_u_sentence_token(s, buffer->buff, tk); at != nullptr;
         at = next_u_sentence_token(at, buffer->buff, tk)) {
        sentences.push_back(utf8_of(get_buff_u_sentence_token(at), map));
        words.push_back(words_of(tk, get_buff_u_sentence_token(at), map));
    }
    rm_u_sentence_token(s, 0);
    // The file's last line end comes after the last mark: the walk gives it as a seventh
    // sentence without words.
    ASSERT_EQ(sentences.size(), 7u);
    EXPECT_EQ(sentences[0], "灯塔建在北港的防波堤上");
    EXPECT_EQ(sentences[5], "今天灯塔是自动的，游客可以在夏天参观");
    EXPECT_EQ(sentences[6], "\n");
    const std::vector<std::string> want = {
        "灯塔|建|在|北港|的|防波堤|上",
        "灯塔|的|灯|第一次|点亮|是|在|冬天|的|夜里",
        "港务局|用|船税|支付|了|灯塔|的|费用",
        "商人们|认为|船税|太|高",
        "灯塔|在|第一个|冬天|就|救|了|三|艘|船",
        "今天|灯塔|是|自动|的|，|游客|可以|在|夏天|参观",
        "",
    };
    EXPECT_EQ(words, want);

    // The summariser's file holds the tokenizer as its kind word and the write slot's body,
    // read back by an empty shell of the kind.
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(tk->slots.write(f, tk), 1);
    rewind(f);
    u_tokenizer_o *shell = init_u_tokenizer_o_spcmdic_tokenizer();
    u_tokenizer_o *copy = shell->slots.read(f);
    p_fclose(f);
    shell->slots.rm(shell, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(words_of(copy, buffer->buff, map), words_of(tk, buffer->buff, map));
    copy->slots.rm(copy, 0);

    free_d_ustring(buffer);
    rm_chmap(map, 0);
    tk->slots.rm(tk, 0);
}

// The tagger file is of the word tagger's type; it tags prepositions, pronouns (capitalised
// at a sentence start too) and past-tense verbs, and every other word with the default tag.
TEST_F(SummarizerSampleData, WordTaggerGivesTheTagsOfTheOlderPath)
{
    const std::string path = kDir + "english.wtg";
    // Read as the summariser's builder reads a tagger file: its header, then the record.
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(read_file_type(f, nullptr), 430238);
    wtagger *t = read_wtagger(f);
    p_fclose(f);
    ASSERT_NE(t, nullptr);
    tag_engine *e = init_tag_engine();
    struct Case {
        const char *text, *tags;
    };
    const Case cases[] = {
        {"He built the tower in 1871.", "Pro\nVBD\ninc\ninc\nPrep\ndigit\ninc\n\n"},
        {"She trained six keepers during that time.", "Pro\nVBD\ninc\ninc\nPrep\ninc\ninc\ninc\n\n"},
        {"Merchants complained that the levy was too high.", "inc\nVBD\ninc\ninc\ninc\nVBD\ninc\ninc\ninc\n\n"},
    };
    dl_tab *positions = init_dl_tab(16);
    d_string *first = init_d_string(64), *second = init_d_string(64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        clear_d_string(first);
        clear_d_string(second);
        EXPECT_GT(tag_simple_wtagger(positions, first, second, c.text, t, e), 0u);
        EXPECT_EQ(std::string(get_buff_d_string(first)), c.tags);
    }
    free_dl_tab(positions);
    free_d_string(first);
    free_d_string(second);
    rm_tag_engine(e, 0);
    rm_wtagger(t, 0);
}

}  // namespace
