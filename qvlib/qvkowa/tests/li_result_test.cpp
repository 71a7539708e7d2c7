// Match results filled from a small hand-made lattice: concept and fact entries, fact
// contexts, arguments, sorting, clearing and original terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "li_test_support.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "zade/hash_long.h"

namespace {

using li_test::id_of;
using li_test::set_with_names;

// "John said it . Mary came ." : words 0-2 in sentence 0, 3-5 in sentence 1 (paragraph 1).
struct LiResult : ::testing::Test {
    li *set = set_with_names({"Person", "Say", "speaker", "Event"});
    ti *lattice = init_ti();
    li_result *result = init_li_result();
    d_string *out = init_d_string(32);

    // Replaces the lattice's words with hand-made ones. The items are left alone, as these tests
    // add entries straight from word positions. Both vectors need one element per word, since
    // sentences is read at the index of each word.
    void fill(const char *text, const std::vector<std::pair<uint32_t, uint32_t>> &words,
              const std::vector<uint32_t> &sentences)
    {
        set_input_string_ti(lattice, text);
        lattice->words.clear();
        lattice->word_start.clear();
        lattice->word_end.clear();
        lattice->word_sentence.clear();
        lattice->word_paragraph.clear();
        for (size_t w = 0; w < words.size(); w++) {
            // First and last character are both part of the word: {5, 8} gives 8 - 5 + 1 = 4
            // characters, "said".
            lattice->words.emplace_back(text + words[w].first, words[w].second - words[w].first + 1);
            lattice->word_start.push_back(words[w].first);
            lattice->word_end.push_back(words[w].second);
            lattice->word_sentence.push_back(sentences[w]);
            // The sentence number doubles as the paragraph number, so the sentence and paragraph
            // getters return equal values in these tests.
            lattice->word_paragraph.push_back(sentences[w]);
        }
        lattice->nb_words = static_cast<uint32_t>(words.size());
    }

    void SetUp() override
    {
        // The lattice's alphabet releases its primary member with itself; the set keeps its own use.
        add_count_alph_o(set->alphabet);
        ASSERT_EQ(sync_alph_ti(lattice, set->alphabet), 1);
        // The full stops are words too. Words 0 to 3 make up sentence 0 and words 4 to 6 sentence
        // 1, with "Mary" at characters 15 to 18.
        fill("John said it . Mary came .", {{0, 3}, {5, 8}, {10, 11}, {13, 13}, {15, 18}, {20, 23}, {25, 25}},
             {0, 0, 0, 0, 1, 1, 1});
    }

    void TearDown() override
    {
        // The set goes last because removing the lattice still takes it as an argument.
        free_d_string(out);
        rm_li_result(result, 0);
        rm_ti(lattice, set, 0);
        rm_li(set, 0);
    }

    std::string text() const { return get_buff_d_string(out); }
    uint32_t label(const char *name) const { return id_of(set, name); }
};

// Tells apart two kinds of soft failure: an entry that lacks an optional part, where the outputs
// are reset, and a place without an entry, where they are left alone.
TEST_F(LiResult, ConceptEntriesAndSoftFailures)
{
    // Concepts refer to these by index. The first concept below is added with index 1 and so reads
    // back "second"; LI_RESULT_NONE reads back as an empty string.
    lattice->info_strings = {"first", "second"};
    add_concept_li_result(result, label("Person"), 0, 1, 1, 7, lattice);
    // Covers "Mary came" as words 4 to 6, end exclusive, with the root "come" and an export over
    // word 5.
    add_concept_with_root_li_result(result, label("Event"), 4, 6, LI_RESULT_NONE, 8, "come", 5, 6, lattice);
    add_concept_li_result_with_export_labels(result, label("Person"), 4, 5, LI_RESULT_NONE, 9, 4, 5, lattice);
    ASSERT_EQ(get_nb_concepts_li_result(result), 3u);

    ASSERT_EQ(get_concept_li_result(out, 1, result), 1);
    EXPECT_EQ(text(), "Event");
    ASSERT_EQ(get_concept_matching_string_li_result(out, 1, result), 1);
    EXPECT_EQ(text(), "Mary came");
    uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
    // The outputs come in the order start character, end character, start word, end word. The end
    // character 23 is the last one of "came", while the end word 6 is one past it.
    ASSERT_EQ(get_concept_pos_li_result(&sc, &ec, &sw, &ew, 1, result, set), 1);
    EXPECT_EQ(std::vector<uint32_t>({sc, ec, sw, ew}), std::vector<uint32_t>({15, 23, 4, 6}));
    EXPECT_EQ(get_concept_matched_ruleid_li_result(1, result), 8u);
    EXPECT_EQ(get_concept_matched_sent_id_li_result(1, result), 1u);
    EXPECT_EQ(get_concept_matched_para_id_li_result(1, result), 1u);

    ASSERT_EQ(get_concept_info_string_li_result(out, 0, result), 1);
    EXPECT_EQ(text(), "second");
    ASSERT_EQ(get_concept_info_string_li_result(out, 1, result), 1);
    EXPECT_EQ(text(), "");

    // Root: given on concept 1 only; a missing root empties the out string.
    EXPECT_EQ(get_concept_match_root_li_result(out, 1, result, set), 1);
    EXPECT_EQ(text(), "come");
    EXPECT_EQ(get_concept_match_root_li_result(out, 0, result, set), 0);
    EXPECT_EQ(text(), "");

    // Export spans.
    EXPECT_EQ(get_concept_export_li_result(out, 1, result, set), 1);
    EXPECT_EQ(text(), "came");
    EXPECT_EQ(get_concept_export_li_result(out, 2, result, set), 1);
    EXPECT_EQ(text(), "Mary");
    ASSERT_EQ(get_concept_export_pos_li_result(&sc, &ec, &sw, &ew, 1, result, set), 1);
    EXPECT_EQ(std::vector<uint32_t>({sc, ec, sw, ew}), std::vector<uint32_t>({20, 23, 5, 6}));
    // A concept without an export returns 0 and sets all four outputs to LI_RESULT_NONE, so values
    // from an earlier call cannot be taken for its position.
    EXPECT_EQ(get_concept_export_pos_li_result(&sc, &ec, &sw, &ew, 0, result, set), 0);
    EXPECT_EQ(std::vector<uint32_t>({sc, ec, sw, ew}), std::vector<uint32_t>(4, LI_RESULT_NONE));

    // Place 3 of 3 concepts: 0 and the outputs untouched.
    strcpy_d_string(out, "kept");
    EXPECT_EQ(get_concept_li_result(out, 3, result), 0);
    EXPECT_EQ(text(), "kept");
    // A marker value: if it is still there after the call, nothing was written.
    sc = 42;
    EXPECT_EQ(get_concept_pos_li_result(&sc, &ec, &sw, &ew, 3, result, set), 0);
    EXPECT_EQ(sc, 42u);
    // A place without an entry gives 0 here, so 0 does not tell a missing entry from one stored
    // with 0.
    EXPECT_EQ(get_concept_matched_ruleid_li_result(3, result), 0u);
    EXPECT_EQ(get_concept_project_id_li_result(result, 3), 0u);
    set_concept_project_id_li_result(result, 3, 5);   // ignored
    set_concept_project_id_li_result(result, 2, 5);
    EXPECT_EQ(get_concept_project_id_li_result(result, 2), 5u);
    // The setters take the result first and the place second; the rule id getter takes them the
    // other way round.
    set_concept_matched_ruleid_li_result(result, 0, 77);
    EXPECT_EQ(get_concept_matched_ruleid_li_result(0, result), 77u);

    // No rule texts in this set, and none without a set.
    EXPECT_EQ(get_concept_matched_rule_string_li_result(out, 0, result, nullptr), nullptr);
    EXPECT_EQ(get_concept_matched_rule_string_li_result(out, 0, result, set), nullptr);
}

// A nonzero word_context decides first: LI_RESULT_NONE asks for whole sentences, another number
// for that many words on each side. With 0 there, char_context gives the characters on each side,
// and with both 0 the context is the match itself.
struct context_case {
    const char *what;
    uint32_t start, end, word_context, char_context;
    const char *context;
};

TEST_F(LiResult, FactContextByWordsSentencesAndCharacters)
{
    // For three characters each side, "said" lies at 5 to 8, so the context runs from 2 to 11, "hn
    // said it". With ten, 5 - 10 is held at 0 and the end becomes 18, the last character of
    // "Mary". For "came" at 20 to 23, the end 26 is held at 25, the last character of the last
    // word.
    const context_case cases[] = {
        {"sentence, first sentence: from the text's first word", 1, 2, LI_RESULT_NONE, 0, "John said it ."},
        {"sentence, match ending at the sentence end", 4, 7, LI_RESULT_NONE, 0, "Mary came ."},
        {"sentence, match across two sentences", 2, 5, LI_RESULT_NONE, 0, "John said it . Mary came ."},
        {"two words at word 0", 0, 1, 2, 0, "John said it"},
        {"two words clipped at the text end", 6, 7, 2, 0, "Mary came ."},
        {"characters beyond the start clip at 0", 1, 2, 0, 10, "John said it . Mary"},
        {"characters beyond the last word clip there", 5, 6, 0, 3, "ry came ."},
        {"three characters each side", 1, 2, 0, 3, "hn said it"},
        {"no context: the matched text", 1, 3, 0, 0, "said it"},
    };
    for (const context_case &c : cases) {
        // The context is worked out while the fact is added, so each case needs a fact of its own.
        // They pile up in the result, and the checks after the loop use number 1, the second case.
        uint32_t s = add_fact_li_result(result, label("Say"), c.start, c.end, 3, c.word_context, c.char_context,
                                        lattice);
        ASSERT_EQ(get_fact_matching_string_with_concordance_li_result(out, s, result), 1) << c.what;
        EXPECT_EQ(text(), c.context) << c.what;
    }
    ASSERT_EQ(get_fact_matching_string_li_result(out, 1, result), 1);
    EXPECT_EQ(text(), "Mary came .");
    ASSERT_EQ(get_fact_predicate_li_result(out, 1, result), 1);
    EXPECT_EQ(text(), "Say");
    EXPECT_EQ(get_fact_matched_sent_id_li_result(1, result), 1u);
    EXPECT_EQ(get_fact_matched_ruleid_li_result(1, result), 3u);
    set_fact_predicate_li_result(result, 1, "Tell");
    get_fact_predicate_li_result(out, 1, result);
    EXPECT_EQ(text(), "Tell");
}

TEST_F(LiResult, FactArguments)
{
    uint32_t f = add_fact_li_result(result, label("Say"), 0, 3, 1, 0, 0, lattice);
    add_fact_arg_li_result(result, f, label("speaker"), 0, 1, set, lattice);
    // Word 2 is "it" at characters 10 and 11, the values read back as argument 1 below.
    add_fact_arg_li_result(result, f, label("Event"), 2, 3, set, lattice);
    EXPECT_EQ(get_fact_nb_args_li_result(0, result), 2u);
    // LI_RESULT_NONE means there is no such fact; a fact without arguments can thus be told from
    // it.
    EXPECT_EQ(get_fact_nb_args_li_result(1, result), LI_RESULT_NONE);

    d_string *label_out = init_d_string(8);
    ASSERT_EQ(get_fact_arg_li_result(label_out, out, 0, 1, result, set), 1);
    EXPECT_STREQ(get_buff_d_string(label_out), "Event");
    EXPECT_EQ(text(), "it");
    // The text output may be null when just the label is wanted.
    EXPECT_EQ(get_fact_arg_li_result(label_out, nullptr, 0, 0, result, set), 1);
    EXPECT_STREQ(get_buff_d_string(label_out), "speaker");
    EXPECT_EQ(get_fact_arg_li_result(label_out, out, 0, 2, result, set), 0);
    free_d_string(label_out);

    uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
    ASSERT_EQ(get_fact_arg_pos_li_result(&sc, &ec, &sw, &ew, 0, 1, result, set), 1);
    EXPECT_EQ(std::vector<uint32_t>({sc, ec, sw, ew}), std::vector<uint32_t>({10, 11, 2, 3}));

    // A reused result: the next text's fact has one argument, the old second one must not leak.
    clear_li_result(result);
    f = add_fact_li_result(result, label("Say"), 4, 6, 1, 0, 0, lattice);
    add_fact_arg_li_result(result, f, label("speaker"), 4, 5, set, lattice);
    sc = 99;
    // Argument 1 of fact 0 existed before the clearing. It must be reported as missing now, with
    // the output left at its marker value.
    EXPECT_EQ(get_fact_arg_pos_li_result(&sc, &ec, &sw, &ew, 0, 1, result, set), 0);
    EXPECT_EQ(sc, 99u);
    EXPECT_EQ(get_fact_arg_pos_li_result(&sc, &ec, &sw, &ew, 1, 0, result, set), 0);
}

// Sorting changes which entry a place leads to and leaves the stored entries where they are. The
// rule ids 1 to 5 serve to recognize the entries afterwards.
TEST_F(LiResult, SortingMovesOnlyTheOrder)
{
    uint32_t late = add_concept_li_result(result, label("Event"), 4, 6, LI_RESULT_NONE, 1, lattice);
    add_concept_li_result(result, label("Person"), 0, 2, LI_RESULT_NONE, 2, lattice);
    add_concept_li_result(result, label("Person"), 0, 1, LI_RESULT_NONE, 3, lattice);
    add_fact_li_result(result, label("Say"), 4, 5, 4, 0, 0, lattice);
    add_fact_li_result(result, label("Say"), 0, 1, 5, 0, 0, lattice);
    // Sorts by start and then by end: words 0 to 1 with rule 3, 0 to 2 with rule 2, then 4 to 6
    // with rule 1.
    sort_by_offset_li_result(result);
    EXPECT_EQ(get_concept_matched_ruleid_li_result(0, result), 3u);
    EXPECT_EQ(get_concept_matched_ruleid_li_result(1, result), 2u);
    EXPECT_EQ(get_concept_matched_ruleid_li_result(2, result), 1u);
    EXPECT_EQ(late, 0u);
    // With concepts present the facts keep insertion order.
    EXPECT_EQ(get_fact_matched_ruleid_li_result(0, result), 4u);
    EXPECT_EQ(get_fact_matched_ruleid_li_result(1, result), 5u);

    // A result of facts alone sorts its facts.
    clear_li_result(result);
    add_fact_li_result(result, label("Say"), 4, 5, 4, 0, 0, lattice);
    add_fact_li_result(result, label("Say"), 0, 1, 5, 0, 0, lattice);
    sort_by_offset_li_result(result);
    EXPECT_EQ(get_fact_matched_ruleid_li_result(0, result), 5u);
    EXPECT_EQ(get_fact_matched_ruleid_li_result(1, result), 4u);
}

TEST_F(LiResult, OriginalTermsAndClearing)
{
    // The two concepts start at characters 0 and 15. Original terms are found by start character,
    // and just the second one has an entry below.
    add_concept_li_result(result, label("Person"), 0, 1, LI_RESULT_NONE, 1, lattice);
    add_concept_li_result(result, label("Person"), 4, 5, LI_RESULT_NONE, 1, lattice);
    // Maps a start character to an index in terms: 15 leads to 1, which is "Maria". "Jo" at index
    // 0 is there so that a lookup falling back to 0 would show on the first concept.
    hash_long *starts = init_hash_long(11);
    add_elt_hash_long(starts, 15, 1);   // "Mary" replaced a synonym
    d_strings *terms = init_d_strings(8);
    d_strings_add_str(terms, "Jo");
    d_strings_add_str(terms, "Maria");
    find_original_terms_li_result(result, nullptr, starts, terms);   // no set: nothing happens
    EXPECT_STREQ(get_original_term_li_result(result, 1), "");
    find_original_terms_li_result(result, set, starts, terms);
    EXPECT_STREQ(get_original_term_li_result(result, 0), "");
    EXPECT_STREQ(get_original_term_li_result(result, 1), "Maria");

    // Gives the roots and exports something to hold, so that the counts of 0 after clearing mean
    // something.
    add_concept_with_root_li_result(result, label("Event"), 5, 6, LI_RESULT_NONE, 1, "come", 5, 6, lattice);
    clear_li_result(result);
    EXPECT_EQ(get_nb_concepts_li_result(result), 0u);
    EXPECT_EQ(get_nb_facts_li_result(result), 0u);
    // "Maria" stood at this place before; a reused result must not hand it to the next text.
    EXPECT_STREQ(get_original_term_li_result(result, 1), "");
    EXPECT_EQ(get_nb_strings_d_strings(result->roots), 0u);
    EXPECT_EQ(get_nb_strings_d_strings(result->exports), 0u);   // bounded over many texts
    // Clearing leaves a tree in place, so a reused result can take new rule trees.
    ASSERT_NE(result->rules_tree, nullptr);

    // The next text starts its sentence ids at 0 again.
    fill("Bob ran .", {{0, 2}, {4, 6}, {8, 8}}, {0, 0, 0});
    add_concept_with_root_li_result(result, label("Person"), 0, 1, LI_RESULT_NONE, 1, nullptr, 1, 2, lattice);
    EXPECT_EQ(get_concept_matched_sent_id_li_result(0, result), 0u);
    EXPECT_EQ(get_concept_export_li_result(out, 0, result, set), 1);
    EXPECT_EQ(text(), "ran");
    // A count of 1 shows that the export strings start over and do not continue after those of the
    // text before.
    EXPECT_EQ(get_nb_strings_d_strings(result->exports), 1u);
    rm_d_strings(terms, 0);
    free_hash_long(starts);
}

TEST(LiResultLifeCycle, OwnerAndUseCount)
{
    li_result *result = init_li_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(get_htagger_result_li_result(result), nullptr);
    EXPECT_EQ(get_htagger_result_li_result(nullptr), nullptr);
    EXPECT_EQ(get_nb_concepts_li_result(result), 0u);
    // A new result answers for a missing fact as a filled one does, without any setup.
    EXPECT_EQ(get_fact_nb_args_li_result(0, result), LI_RESULT_NONE);
    // Set by hand to act as a result with owner 4 and two users. A removal takes effect when the
    // owner passed matches; it then lowers the count, and the last use frees the result.
    result->owner = 4;
    result->count = 2;
    rm_li_result(result, 0);   // another owner: nothing
    EXPECT_EQ(result->count, 2u);
    rm_li_result(result, 4);   // shared: one use less
    EXPECT_EQ(result->count, 1u);
    rm_li_result(result, 4);   // freed (ASan would report a leak otherwise)
}

}  // namespace
