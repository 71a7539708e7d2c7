#include "qvkowa/ti/ti_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "li_test_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Words (letters and slashes, type 2), numbers (type 4) and full stops (type 5); blanks and
// line breaks are not tokens.
const char kWordPatterns[] =
    "[A-Za-z/]+,2\n"
    "[0-9]+,4\n"
    "[.],5\n";

struct fill_fixture {
    qv_test::ScratchDir dir;
    li *set = li_test::set_with_names({"NUMBER"});
    ti *lattice = init_ti();
    li_context *options = init_li_context();

    fill_fixture()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("words.txt", kWordPatterns).c_str());
        set->tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        EXPECT_NE(set->tokenizer, nullptr);
        add_count_alph_o(set->alphabet);   // the lattice's alphabet set releases one use
        sync_alph_ti(lattice, set->alphabet);
    }
    ~fill_fixture()
    {
        rm_li_context(options, 0);
        rm_ti(lattice, set, 0);
        rm_li(set, 0);
    }
    void fill(const char *text)
    {
        clear_ti(lattice);
        set_input_string_ti(lattice, text);
        ASSERT_EQ(tokenize_ti(lattice, set, options), 1);
    }
    // Labels of the items at a word position, as strings, in insertion order.
    std::vector<std::string> labels_at(uint32_t word) const
    {
        std::vector<std::string> out;
        d_string *name = init_d_string(16);
        for (uint32_t id = 0; id < lattice->nb_items; ++id) {
            const ti_item *item = get_item_at_ti(lattice, id);
            if (item == nullptr || item->start != word)
                continue;
            EXPECT_EQ(item->end, word + 1);
            getDString_alph_o(lattice->alphabet, name, item->label);
            out.push_back(std::string(get_buff_d_string(name)) + "@" + std::to_string(item->rule_id));
        }
        free_d_string(name);
        return out;
    }
};

TEST(TiFill, WholeTextWordsCharactersAndItems)
{
    fill_fixture f;
    f.fill("John saw 42.");
    ti *l = f.lattice;
    ASSERT_EQ(l->nb_words, 4u);
    EXPECT_EQ(l->words, (std::vector<std::string>{"John", "saw", "42", "."}));
    EXPECT_EQ(l->nb_sentences, 1u);
    EXPECT_EQ(l->nb_paragraphs, 0u);
    const uint32_t starts[] = {0, 5, 9, 11}, ends[] = {3, 7, 10, 11};
    for (uint32_t w = 0; w < 4; ++w) {
        EXPECT_EQ(l->word_start[w], starts[w]) << w;
        EXPECT_EQ(l->word_end[w], ends[w]) << w;
        EXPECT_EQ(l->word_sentence[w], 0u) << w;
        EXPECT_EQ(l->word_paragraph[w], 0u) << w;
        EXPECT_EQ(f.labels_at(w), (std::vector<std::string>{l->words[w] + "@2"})) << w;
    }
    EXPECT_EQ(l->char_to_word[6], 1u);
    EXPECT_EQ(l->char_to_word[4], 0u);   // the blank belongs to the word before
    EXPECT_EQ(assert_ti(l), 1);
}

TEST(TiFill, ExportedTokenTypeAndCaseFoldedItems)
{
    fill_fixture f;
    // Numbers export NUMBER; a pair naming no label (100000000) makes no item.
    uint32_t number = li_test::id_of(f.set, "NUMBER");
    f.set->token_type_codes = init_dl_tab(2);
    f.set->token_type_labels = init_dl_tab(2);
    f.set->token_type_codes->values[0] = 4;
    f.set->token_type_labels->values[0] = static_cast<int32_t>(number);
    f.set->token_type_codes->values[1] = 5;
    f.set->token_type_labels->values[1] = static_cast<int32_t>(TI_NONE);
    li_classifier *main = init_li_classifier();
    main->nb_cis_concepts = 1;
    main->cis_suffix = strdup_d_string("_ci");
    f.set->main_classifier = main;
    f.fill("Big 7.");
    ASSERT_EQ(f.lattice->nb_words, 3u);
    EXPECT_EQ(f.labels_at(0), (std::vector<std::string>{"Big@2", "big_ci@5"}));
    EXPECT_EQ(f.labels_at(1), (std::vector<std::string>{"7@2", "NUMBER@4", "7_ci@5"}));
    EXPECT_EQ(f.labels_at(2), (std::vector<std::string>{".@2", "._ci@5"}));
    // Every label an item receives is listed present, the exported one included, so the
    // matcher's present-label walk reaches rules triggered by it.
    EXPECT_EQ(f.lattice->present_marks.at(number), 1u);
    EXPECT_EQ(f.lattice->word_cis_label[0], inString_alph_o(f.lattice->alphabet, "big_ci", nullptr));
    // Labels made while filling are added to the lattice's alphabet, never the rule set's.
    EXPECT_EQ(inString_alph_o(f.set->alphabet, "big_ci", nullptr), QV_NONE);
}

TEST(TiFill, ExportedLabelOutsideTheSetsAlphabetMakesNoItem)
{
    // A corrupt rule set may pair a token type with a label it does not have (or a negative
    // one, which would ask the label index for billions of entries): no item, no growth.
    fill_fixture f;
    f.set->token_type_codes = init_dl_tab(2);
    f.set->token_type_labels = init_dl_tab(2);
    f.set->token_type_codes->values[0] = 4;
    f.set->token_type_labels->values[0] = static_cast<int32_t>(f.lattice->alphabet_size + 5);
    f.set->token_type_codes->values[1] = 5;
    f.set->token_type_labels->values[1] = -2;
    f.fill("7.");
    ASSERT_EQ(f.lattice->nb_words, 2u);
    EXPECT_EQ(f.labels_at(0), (std::vector<std::string>{"7@2"}));
    EXPECT_EQ(f.labels_at(1), (std::vector<std::string>{".@2"}));
    EXPECT_EQ(assert_ti(f.lattice), 1);
}

TEST(TiFill, FlatStringsEscapeSlashesAndMapSeparatorsToTheNextWord)
{
    fill_fixture f;
    f.fill("a/b c");
    ASSERT_EQ(f.lattice->nb_words, 2u);
    std::string flat, lower;
    std::vector<uint32_t> word_map, flat_map, lower_map;
    ASSERT_EQ(tokenized_ti_to_flat_string_map(f.lattice, f.set, &flat, &lower, &word_map, &flat_map, &lower_map), 1);
    EXPECT_EQ(flat, "a sb/c");
    EXPECT_EQ(lower, "a sb/c");
    EXPECT_EQ(flat_map, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(lower_map, flat_map);
    EXPECT_EQ(word_map, (std::vector<uint32_t>{0, 0, 0, 0, 1}));

    // Without the optional maps the lower map is still built; a refill starts afresh.
    f.fill("X/Y");
    ASSERT_EQ(tokenized_ti_to_flat_string_map(f.lattice, f.set, &flat, &lower, nullptr, nullptr, &lower_map), 1);
    EXPECT_EQ(flat, "X sY");
    EXPECT_EQ(lower_map, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(f.lattice->lower_text, "x/y");   // the chunk text itself, lower-cased
}

TEST(TiFill, EmptyTextLeavesOnlyPositionZero)
{
    fill_fixture f;
    f.fill("   ");
    EXPECT_EQ(f.lattice->nb_words, 0u);
    EXPECT_EQ(f.lattice->nb_items, 0u);
    EXPECT_EQ(f.lattice->nb_sentences, 1u);
    EXPECT_NE(f.lattice->position_state.at(0), TI_NONE);
    std::string flat = "old", lower = "old";
    std::vector<uint32_t> lower_map;
    tokenized_ti_to_flat_string_map(f.lattice, f.set, &flat, &lower, nullptr, nullptr, &lower_map);
    EXPECT_EQ(flat, "");
    EXPECT_EQ(lower_map, (std::vector<uint32_t>{0}));
}

TEST(TiFill, SentencesFromTheOptionsTokenizer)
{
    fill_fixture f;
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(sentences, nullptr);
    set_sent_tkzo_li_context(f.options, sentences);   // the options take this use
    f.fill("One two. Three.");
    ti *l = f.lattice;
    // The break strings stay out of the sentences, so the full stops make no words.
    ASSERT_EQ(l->nb_words, 3u);
    EXPECT_EQ(l->words, (std::vector<std::string>{"One", "two", "Three"}));
    EXPECT_EQ(l->nb_sentences, 2u);
    EXPECT_EQ(l->word_sentence, (std::vector<uint32_t>{0, 0, 1, 2}));   // entry n: the sentence count
    EXPECT_EQ(l->sentence_start, (std::vector<uint32_t>{0, 8}));
    EXPECT_EQ(l->word_start[2], 9u);   // offset by the sentence's start
    EXPECT_EQ(l->word_end[2], 13u);
    EXPECT_EQ(l->char_to_word[10], 2u);
    EXPECT_EQ(f.labels_at(2), (std::vector<std::string>{"Three@2"}));
    EXPECT_EQ(assert_ti(l), 1);
}

TEST(TiFill, RuleSetSentenceTokenizerOnlyWhenConfigured)
{
    fill_fixture f;
    f.set->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);   // the set frees it
    ASSERT_NE(f.set->sentence_tokenizer, nullptr);
    // Attached but not configured: the whole text is one sentence.
    f.fill("One. Two.");
    EXPECT_EQ(f.lattice->nb_sentences, 1u);
    EXPECT_EQ(f.lattice->words, (std::vector<std::string>{"One", ".", "Two", "."}));
    EXPECT_EQ(f.lattice->word_sentence[3], 0u);
    f.set->own_sentence_tokenizer = 1;
    f.fill("One. Two.");
    EXPECT_EQ(f.lattice->nb_sentences, 2u);
    EXPECT_EQ(f.lattice->words, (std::vector<std::string>{"One", "Two"}));
    const std::vector<uint32_t> &ids = f.lattice->word_sentence;
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + 3), (std::vector<uint32_t>{0, 1, 2}));   // with entry n
}

TEST(TiFill, ParagraphNumberingSkipsNoNumberForAWordlessParagraph)
{
    fill_fixture f;
    sentence_tkzo *paragraphs = build_from_config_str_sentence_tkzo("\\n", nullptr);
    ASSERT_NE(paragraphs, nullptr);
    set_para_tkzo_li_context(f.options, paragraphs);
    // Paragraphs: "one two", "...", "three"; the middle one has no word.
    f.fill("one two\n   \nthree");
    ti *l = f.lattice;
    ASSERT_GE(l->nb_words, 3u);
    EXPECT_EQ(l->word_paragraph[0], 0u);
    EXPECT_EQ(l->word_paragraph[1], 0u);
    EXPECT_EQ(l->word_paragraph[l->nb_words - 1], 2u);
    EXPECT_EQ(l->nb_paragraphs, 3u);
    EXPECT_EQ(l->word_paragraph[l->nb_words], 2u);   // entry n follows the last word
}

}  // namespace
