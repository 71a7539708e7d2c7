// A name runs through the named-human rules end to end: collected from the text by the concept
// extractor, analysed for its first name and second attribute, linked, and the facts on its
// later mentions rewritten.
#include <gtest/gtest.h>

#include <string>

#include "qvltk/sentence_tkzo.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_fst_build.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/lei/tei_history.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/lei_extract_text_fixture.h"
#include "qvtcat/tests/lei_rules_fixture.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

using lei_rules_fixture::element;

class NameAnalysis : public hntagger_test::HntaggerTest {};

// Full stops take no word number here: john is word 0, smith 1, the second smith 4 and he 7. The
// expected spans below rest on that count.
TEST_F(NameAnalysis, LaterMentionsCarryTheFirstMentionText)
{
    const std::string lexicon = std::string(hntagger_test::kWholeWordLines) +
                                "john,:NNP\nsmith,:NNP\nhe,:PRP\nbuys,1:VBZ\nmilk,:NN\ntea,:NN\n";
    hntagger *tagger = hntagger_test::make_tagger(hntagger_test::build_dic(dir_, lexicon, false));
    ASSERT_NE(tagger, nullptr);
    lei *e = init_lei();
    e->alphabet = new_alp_dic_d143_alph_o(100);
    // The engine's own use, counted by hand: the test never releases the alphabet itself, only the
    // engine at the end.
    add_count_alph_o(e->alphabet);
    e->hntagger = tagger;
    tagger->count++;
    e->tokenizer = tagger->tokenizer;
    add_count_tokenizer_o(e->tokenizer);
    e->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    e->sentence_tokenizer->count++;
    // The full name and the bare surname are both listed, so words 0-1 give two mentions. The four
    // entries are john smith, smith at word 1, smith at word 4 and he.
    e->concepts = concepts_test::make_word_extractor({{"PERSON", "john smith"}, {"PERSON", "smith"}, {"NHUM", "he"}});
    ASSERT_NE(e->concepts, nullptr);
    e->ssem_db = lei_rules_fixture::make_ssem_db();
    // The order fixes the argument numbers in the name rules: first has index 1, hence
    // first|1|name, and second has index 3, hence second|3|name.
    const uint32_t parts[4] = {add_concept_ssem_db(e->ssem_db, "whole"), add_concept_ssem_db(e->ssem_db, "first"),
                               add_concept_ssem_db(e->ssem_db, "middle"), add_concept_ssem_db(e->ssem_db, "second")};
    add_predicate_ssem_db(e->ssem_db, "name", 4, parts);
    e->ssem_db->count++;
    e->fst_rules = fso_to_lei_fst_rules(
        lei_rules_fixture::make_rules_fso({{{"r_buy", "-", 0, 0}, {":NN", "product|1|purchase", 7, 5}},
                                           {{"PERSON", "buyer|0|purchase", 7, 1}, {"r_buy", "-", 0, 0}},
                                           {{"NHUM", "buyer|0|purchase", 7, 1}, {"r_buy", "-", 0, 0}}}),
        e->ssem_db, e->alphabet);
    ASSERT_NE(e->fst_rules, nullptr);
    e->fst_rules->count++;
    e->history = init_lei_history();
    e->history->count++;
    e->history->nh_history = init_lei_nh_history();
    e->history->nh_history->count++;
    lei_nh_history *nh = e->history->nh_history;
    // Two words give a first name and a surname, while smith alone gives just the surname. That
    // makes the later mention lighter than the full one, which linking needs.
    nh->nh_rules = fso_to_lei_fst_rules(
        lei_rules_fixture::make_rules_fso({{{"john", "first|1|name", 7, 1}, {"smith", "second|3|name", 7, 1}},
                                           {{"smith", "second|3|name", 7, 1}}}),
        e->ssem_db, e->alphabet);
    ASSERT_NE(nh->nh_rules, nullptr);
    nh->nh_rules->count++;
    e->count++;

    lei_context *options = init_lei_context(1);
    set_do_history_lei_context(options, 1);
    lei_engine *scratch = init_lei_engine();
    lei_result *result = init_lei_result();
    // Taken after both rule sets were built on e->alphabet, so a later change could come only from
    // the extraction.
    const uint32_t letters = nbStrings_alph_o(e->alphabet);
    extract_lei(result, "john smith buys milk. smith buys tea. he buys milk.", e, options, scratch);
    const tei_nh_history *h = scratch->lattice->history->nh;
    // The extractor also finds the surname inside the full name; that mention links too.
    ASSERT_EQ(h->nb_entries, 4u);
    // 10 for the first name plus 100 for the surname; the lone smith below gets just the 100.
    EXPECT_EQ(h->entries[0].weight, 110u);
    EXPECT_EQ(h->entries[0].link, QV_NONE);
    EXPECT_EQ(h->entries[2].name, "smith");
    EXPECT_EQ(h->entries[2].weight, 100u);
    EXPECT_EQ(h->entries[2].link, 0u);
    EXPECT_EQ(h->entries[3].name, "he");
    // The nearest mention before he is entry 2, but that one links on to 0, so the pronoun ends at
    // the full name.
    EXPECT_EQ(h->entries[3].link, 0u);
    // Just the text is replaced; the spans stay where the words were found, so he at word 7 reads
    // john smith@7-7.
    EXPECT_EQ(lei_extract_fixture::facts_of(result, e), "purchase 0-2 0=john smith@0-1\n"
                                                       "purchase 4-5 0=john smith@4-4\n"
                                                       "purchase 7-8 0=john smith@7-7\n");
    // Name analysis adds its letters to the thread's working copy, never to the shared alphabet.
    EXPECT_EQ(nbStrings_alph_o(e->alphabet), letters);
    rm_lei_result(result, 0);
    // The release of the scratch engine takes e as an argument, so it must come before rm_lei.
    rm_lei_engine(scratch, e, 0);
    rm_lei_context(options, 0);
    rm_lei(e, 0);
}

}  // namespace
