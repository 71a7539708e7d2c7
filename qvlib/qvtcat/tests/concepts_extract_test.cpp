// Concept extraction over the matcher's test pattern data: spans in input offsets for each
// format, relevancy order and cut-off, condition answers, the string mapping's position
// map, the word getters, the file call and warm calls without allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_relevancy.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtag/tests/hntagger_stage_test_support.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/mcatobj_match_fixture.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using concepts_test::fixture;

tx_test::data_def places()
{
    tx_test::data_def def;
    def.patterns = {{"place/CITY", TX_PATTERN_CLASSIFIER},
                    {"org/COMPANY", TX_PATTERN_CLASSIFIER},
                    {"place/RIVER", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"new/york,0:ny", "paris,0", "acme,1", "seine,2:__COND:river"};
    return def;
}

using concepts_test::extraction;

using list = std::vector<std::string>;

TEST(ConceptsExtract, SpansAreInputOffsetsInEveryFormat)
{
    fixture fx(places());
    extraction run(fx.extractor);
    EXPECT_EQ(run.extract("acme in new york"), 2u);
    EXPECT_EQ(run.concepts_found(), (list{"COMPANY:acme@0-3", "CITY:new york@8-15"}));

    set_format_concepts_context(run.options, "html");
    run.extract("<p>acme</p> <b>paris</b>");
    EXPECT_EQ(run.concepts_found(), (list{"COMPANY:acme@3-6", "CITY:paris@15-19"}));

    // XML with one field: only its content is read, at its own offsets.
    set_format_concepts_context(run.options, "xml");
    run.options->all_fields = 0;
    set_field_concepts_context(run.options, "t");
    run.extract("<d><u>acme</u><t a=\"1\">paris</t></d>");
    EXPECT_EQ(run.concepts_found(), (list{"CITY:paris@23-27"}));
}

TEST(ConceptsExtract, NullExtractorLeavesTheResult)
{
    fixture fx(places());
    extraction run(fx.extractor);
    run.extract("acme");
    EXPECT_EQ(extract_concepts(run.result, "paris", nullptr, run.options, run.engine), 0u);
    EXPECT_EQ(run.concepts_found(), (list{"COMPANY:acme@0-3"}));
}

TEST(ConceptsExtract, RelevancyOrdersAndCutsButTheCountKeepsAll)
{
    fixture fx(places());
    extraction run(fx.extractor);
    set_compute_frequency_concepts_context(run.options, 1);
    set_relevancy_type_concepts_context(run.options, 1);
    set_sort_by_relevancy_concepts_context(run.options, 1);
    const char *text = "acme paris paris acme paris new york";
    const uint32_t all = run.extract(text);
    EXPECT_EQ(all, 6u);
    ASSERT_EQ(nb_concepts_result(run.result), 6u);
    for (uint32_t i = 1; i < 6; i++)
        EXPECT_GE(get_relevancy_concepts_result(i - 1, run.result), get_relevancy_concepts_result(i, run.result));
    EXPECT_EQ(run.result->ordered_by_relevancy, 1);

    set_default_relevancy_cutoff_concepts_context(run.options, 2.5f);
    use_relevancy_cutoff_concepts_context(run.options, 1);
    EXPECT_EQ(run.extract(text), 6u);
    const list kept = run.concepts_found();
    ASSERT_EQ(kept.size(), 3u);   // paris three times; acme twice and new york once fall below
    for (const std::string &c : kept)
        EXPECT_EQ(c.rfind("CITY:paris@", 0), 0u) << c;

    // Without the sort flag the cut keeps text order.
    set_sort_by_relevancy_concepts_context(run.options, 0);
    run.extract(text);
    EXPECT_EQ(run.concepts_found(), (list{"CITY:paris@5-9", "CITY:paris@11-15", "CITY:paris@22-26"}));
    EXPECT_EQ(run.result->ordered_by_relevancy, 0);
}

int answer_rivers(d_string *out, const char *, const char *string, const char *, uint32_t, uint32_t, uint32_t,
                  const char *, uint64_t user_data)
{
    if (user_data == 0)
        return 0;
    strcpy_d_string(out, (std::string("kept ") + string).c_str());
    return 1;
}

TEST(ConceptsExtract, ConditionAnswerKeepsOrDropsAConcept)
{
    fixture fx(places());
    extraction run(fx.extractor);
    run.options->tx_options->conditional = 1;
    set_condition_callback_concepts_context(run.options, answer_rivers);
    set_user_data_concepts_context(run.options, 1);
    run.extract("the seine in paris");
    EXPECT_EQ(run.concepts_found(), (list{"RIVER:seine@4-8", "CITY:paris@13-17"}));
    EXPECT_EQ(run.result->has_infos, 1u);
    d_string *info = init_d_string(16);
    get_info_concepts_result(info, 0, run.result);
    EXPECT_STREQ(get_buff_d_string(info), "kept seine");
    free_d_string(info);

    set_user_data_concepts_context(run.options, 0);
    run.extract("the seine in paris");
    EXPECT_EQ(run.concepts_found(), (list{"CITY:paris@13-17"}));
    EXPECT_EQ(run.result->has_infos, 0u);

    // Counted afresh: the frequencies of the next document read its own information, not the
    // answers decided for the one before.
    set_user_data_concepts_context(run.options, 1);
    run.extract("the seine in paris");
    set_condition_callback_concepts_context(run.options, nullptr);
    set_compute_frequency_concepts_context(run.options, 1);
    run.extract("the seine in paris");
    EXPECT_EQ(get_match_frequency_concepts_result("kept seineRIVER", run.result), 0u);
}

TEST(ConceptsExtract, StringMappingSpansMapBackToTheInput)
{
    fixture fx(places());
    extraction run(fx.extractor);
    qv_test::ScratchDir dir;
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    const std::string saved = dir.at("mapping.clm");
    {
        const qv_test::QuietProgress quiet;
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        d_string *message = init_d_string(100);
        clmatcher *cm = build_synonym_list(dir.write("map.txt", "big apple,new york\n").c_str(), 1, tk, message);
        ASSERT_NE(cm, nullptr) << get_buff_d_string(message);
        ASSERT_EQ(save_clmatcher(saved.c_str(), cm), 1);
        free_d_string(message);
        rm_clmatcher(cm, 0);
    }
    ASSERT_EQ(set_string_mapping_concepts_context(run.options, saved.c_str()), 1);
    run.extract("acme in big apple today");
    ASSERT_EQ(run.result->positions_mapped, 1);
    ASSERT_EQ(nb_concepts_result(run.result), 2u);
    // The second concept was found in the mapped body; its mapped span covers "big apple".
    EXPECT_EQ(get_at_dl_tab(run.result->mapped_positions, 0), 0);
    EXPECT_EQ(get_at_dl_tab(run.result->mapped_positions, 1), 3);
    EXPECT_EQ(get_at_dl_tab(run.result->mapped_positions, 2), 8);
    EXPECT_EQ(get_at_dl_tab(run.result->mapped_positions, 3), 16);
    // A concept that ends the mapped body ends where the input ends.
    run.extract("in big apple");
    ASSERT_EQ(nb_concepts_result(run.result), 1u);
    EXPECT_EQ(get_at_dl_tab(run.result->mapped_positions, 0), 3);
    EXPECT_EQ(get_at_dl_tab(run.result->mapped_positions, 1), 11);
    EXPECT_STREQ(get_buff_d_string(run.result->tx_result->text), "in big apple");
}

TEST(ConceptsExtract, WordGettersNeedASentence)
{
    fixture fx(places());
    extraction run(fx.extractor);
    run.extract("acme in new york");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_nb_words_concepts_result(run.result), 0u);
        EXPECT_STREQ(get_word_concepts_result(run.result, 0), "");
        EXPECT_EQ(errors.count(), 2u);
        EXPECT_NE(errors.last().find(
                      "SENT_INFO not created in CONCEPTS_RESULT object.  Call extract_concepts_with_sent_info."),
                  std::string::npos);
    }
    extract_concepts_with_sent_info(run.result, "acme in new york", fx.extractor, run.options, run.engine);
    EXPECT_EQ(get_nb_words_concepts_result(run.result), 4u);
    EXPECT_STREQ(get_word_concepts_result(run.result, 2), "new");
}

TEST(ConceptsExtract, FileCallReadsAndReportsAMissingFile)
{
    fixture fx(places());
    extraction run(fx.extractor);
    qv_test::ScratchDir dir;
    const std::string path = dir.write("doc.txt", "acme and paris");
    d_string *out = init_d_string(16);
    EXPECT_EQ(extract_file_concepts(run.result, out, path.c_str(), fx.extractor, run.options, run.engine), 2u);
    EXPECT_EQ(run.concepts_found(), (list{"COMPANY:acme@0-3", "CITY:paris@9-13"}));
    {
        qv_test::ErrorRecorder errors;
        const std::string missing = path + ".none";
        EXPECT_EQ(extract_file_concepts(run.result, out, missing.c_str(), fx.extractor, run.options, run.engine),
                  0u);
        EXPECT_NE(errors.last().find(missing + ": cannot open file\n"), std::string::npos);
    }
    // Without an extractor the last document's spans are not tagged into a longer one.
    const std::string longer = dir.write("long.txt", "a much longer document than the first one was");
    EXPECT_EQ(extract_file_concepts(run.result, out, longer.c_str(), nullptr, run.options, run.engine), 0u);
    EXPECT_EQ(last_c_d_string(out), 0u);
    free_d_string(out);
}

// An engine may outlive every extractor it worked with: each round's extractor (and its
// tokenizer) goes before the one engine that served them all.
TEST(ConceptsExtract, ExtractorFreedBeforeTheEngineEachRound)
{
    concepts_engine *engine = init_concepts_engine();
    ASSERT_NE(engine, nullptr);
    for (int round = 0; round < 3; round++) {
        fixture fx(places());
        concepts_context *options = init_concepts_context();
        concepts_result *result = init_concepts_result(fx.extractor);
        EXPECT_EQ(extract_concepts(result, "acme in new york and paris", fx.extractor, options, engine), 3u)
            << "round " << round;
        rm_concepts_result(result, 0);
        rm_concepts_context(options, 0);
    }
    rm_concepts_engine(engine, 0);
}

TEST(ConceptsExtract, WarmExtractionAllocatesNothing)
{
    fixture fx(places());
    extraction run(fx.extractor);
    set_compute_frequency_concepts_context(run.options, 1);
    set_relevancy_type_concepts_context(run.options, 1);
    const char *text = "acme in new york and paris, acme again";
    const uint32_t cold = run.extract(text);
    run.extract(text);
    qv_test::FailNthAllocation counting(0);
    for (int call = 0; call < 3; call++)
        EXPECT_EQ(run.extract(text), cold);
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
}

TEST(ConceptsExtract, WarmMarkupExtractionAllocatesNothing)
{
    fixture fx(places());
    const std::vector<std::pair<const char *, const char *>> docs = {
        {"html", "<p>acme in <b>new york</b></p><p>and paris</p>"},
        {"xml", "<d><t>acme in <b>new</b> york</t><u>paris</u><t>and <i>paris</i></t></d>"},
    };
    for (const auto &[format, text] : docs) {
        extraction run(fx.extractor);
        set_format_concepts_context(run.options, format);
        run.options->all_fields = 0;
        set_field_concepts_context(run.options, "t");
        set_field_concepts_context(run.options, "u");
        set_ignore_html_concepts_context(run.options, 1);
        add_formatting_tag_concepts_context(run.options, "b");
        const uint32_t cold = run.extract(text);
        EXPECT_GT(cold, 0u) << format;
        run.extract(text);
        qv_test::FailNthAllocation counting(0);
        for (int call = 0; call < 3; call++)
            EXPECT_EQ(run.extract(text), cold) << format;
        EXPECT_EQ(qv_test::alloc_calls(), 0u) << format;
    }
}

}  // namespace

namespace {

// Pattern 3 stands for the relation concept that the rule categoriser reports.
tx_test::data_def places_and_relation()
{
    tx_test::data_def def = places();
    def.patterns.push_back({"rel/WORKS_IN", TX_PATTERN_CLASSIFIER});
    return def;
}

// A categoriser of one rule over the terms given, concept numbers set by hand as a
// configuration build would.
struct rule_categoriser {
    mcat_test::MatchRules rules;
    mcatobj *obj;
    rule_categoriser(const std::string &rule, const std::string &entries, const std::vector<int32_t> &term_concepts,
                     int32_t rule_concept)
        : rules({rule}, entries), obj(nullptr)
    {
        rules.lines.rules->term_concept_numbers = mcatobj_test::table_of(term_concepts);
        rules.lines.rules->rule_concept_numbers = mcatobj_test::table_of(std::vector<int32_t>{rule_concept});
        obj = mcatobj_test::categoriser_of(rules, {"r"}, {1});
    }
    ~rule_categoriser() { rm_mcatobj(obj, 0); }
};

TEST(ConceptsExtract, RestrictedConceptsBecomeConceptMatches)
{
    ASSERT_EQ(init_mcat(), 1);
    fixture fx(places());
    rule_categoriser restricted("(OR,\"zorg\")", "zorg,0\n", {1}, static_cast<int32_t>(MCAT_RULES_NONE));
    fx.extractor->restricted_mcatobj = restricted.obj;
    {
        extraction run(fx.extractor);
        EXPECT_EQ(run.extract("zorg in paris"), 2u);
        EXPECT_EQ(run.concepts_found(), (list{"COMPANY:zorg@0-3", "CITY:paris@8-12"}));
    }
    // A term whose concept the extractor does not know is passed over, not matched as a
    // pattern past the end of the pattern data.
    rule_categoriser unknown("(OR,\"zorg\")", "zorg,0\n", {99}, static_cast<int32_t>(MCAT_RULES_NONE));
    fx.extractor->restricted_mcatobj = unknown.obj;
    {
        extraction run(fx.extractor);
        run.extract("zorg in paris");
        EXPECT_EQ(run.concepts_found(), (list{"CITY:paris@8-12"}));
    }
    // The categoriser's result, options and scratch stay in the engine (made anew, a call
    // cost over two thousand allocations); what remains is the categoriser's own token
    // lease, given back after each match so that no token outlives its rule set.
    fx.extractor->restricted_mcatobj = restricted.obj;
    {
        extraction run(fx.extractor);
        run.extract("zorg in paris");
        run.extract("zorg in paris");
        uint64_t warm = 0;
        {
            qv_test::FailNthAllocation counting(0);
            for (int call = 0; call < 3; call++)
                EXPECT_EQ(run.extract("zorg in paris"), 2u);
            warm = qv_test::alloc_calls();
        }
        EXPECT_LE(warm, 3u * 20);
        EXPECT_EQ(run.concepts_found(), (list{"COMPANY:zorg@0-3", "CITY:paris@8-12"}));
    }
    fx.extractor->restricted_mcatobj = nullptr;
}

// The conditional matcher: an entry that asks for category "r" is kept only in documents
// the pattern data's categoriser puts there; the engine's input follows the format.
TEST(ConceptsExtract, ConditionalEntriesFollowTheDocumentsCategories)
{
    ASSERT_EQ(init_mcat(), 1);
    tx_test::data_def def = places();
    def.classifier_lines.push_back("zorg,1:__QVOP1:r");
    fixture fx(def);
    rule_categoriser category("(OR,\"acme\")", "acme,0\n", {0}, static_cast<int32_t>(MCAT_RULES_NONE));
    fx.extractor->tx->classifier_mcatobj = category.obj;
    {
        extraction run(fx.extractor);
        run.options->tx_options->conditional = 1;
        run.extract("zorg and acme");
        EXPECT_EQ(run.concepts_found(), (list{"COMPANY:zorg@0-3", "COMPANY:acme@9-12"}));
        ASSERT_NE(run.engine->tx_input, nullptr);
        EXPECT_EQ(run.engine->tx_input->format, 0);
        EXPECT_EQ(run.engine->conditional_matching, 0);
        run.extract("zorg and paris");
        EXPECT_EQ(run.concepts_found(), (list{"CITY:paris@9-13"}));

        // XML goes to the categoriser as a document (which reads no field here).
        set_format_concepts_context(run.options, "xml");
        run.extract("<d>zorg and paris</d>");
        EXPECT_EQ(run.engine->tx_input->format, 1);
        EXPECT_EQ(run.concepts_found(), (list{"CITY:paris@12-16"}));
    }
    fx.extractor->tx->classifier_mcatobj = nullptr;
}

TEST(ConceptsExtract, RuleRelationsCarryTheirArguments)
{
    ASSERT_EQ(init_mcat(), 1);
    fixture fx(places_and_relation());
    rule_categoriser relations("(AND,\"acme\",\"paris\")", "acme,0\nparis,1\n", {1, 0}, 3);
    fx.extractor->relations_mcatobj = relations.obj;
    {
        extraction run(fx.extractor);
        run.extract("acme in paris");
        concepts_result *r = run.result;
        ASSERT_EQ(r->nb_rule_matches, 1u);
        EXPECT_EQ(get_at_dl_tab(r->rule_match_concepts, 0), 3);
        EXPECT_EQ(get_at_dl_tab(r->rule_match_nb_args, 0), 2);
        EXPECT_EQ(get_at_dl_tab(r->rule_match_lengths, 0), 4 + 5);
        EXPECT_EQ(get_at_dl_tab(r->rule_match_positions, 0), 0);
        EXPECT_EQ(get_at_dl_tab(r->rule_match_positions, 1), 12);
        ASSERT_EQ(r->nb_args, 2u);
        EXPECT_EQ(get_at_dl_tab(r->arg_concepts, 0), 1);
        EXPECT_EQ(get_at_dl_tab(r->arg_concepts, 1), 0);
        EXPECT_EQ(get_at_dl_tab(r->arg_positions, 2), 8);
        EXPECT_EQ(get_at_dl_tab(r->arg_positions, 3), 12);
        EXPECT_EQ(get_at_dl_tab(r->arg_info_offsets, 0), static_cast<int32_t>(CONCEPTS_NONE));
        const list found = run.concepts_found();
        EXPECT_NE(std::find(found.begin(), found.end(), "WORKS_IN:acme in paris@0-12"), found.end())
            << ::testing::PrintToString(found);

        // The categoriser's own concept matcher calls back without relations.
        extract_concepts_ignore_mcat(run.result, "acme in paris", fx.extractor, run.options, run.engine);
        EXPECT_EQ(r->nb_rule_matches, 0u);
    }
    fx.extractor->relations_mcatobj = nullptr;
}

}  // namespace

namespace {

TEST(ConceptsExtract, SynonymsAreReplacedBeforeMatching)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    fixture fx(places());
    qv_test::ScratchDir dir;
    clmatcher *synonyms = nullptr;
    {
        const qv_test::QuietProgress quiet;
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        d_string *message = init_d_string(100);
        synonyms = build_synonym_list(dir.write("syn.txt", "big apple,new york\n").c_str(), 1, tk, message);
        ASSERT_NE(synonyms, nullptr) << get_buff_d_string(message);
        free_d_string(message);
    }
    fx.extractor->synonym_list = synonyms;
    {
        extraction run(fx.extractor);
        set_compute_original_terms_concepts_context(run.options, 1);
        run.extract("acme in big apple");
        EXPECT_STREQ(get_synonym_expansions_concepts_result(run.result), "acme in new york");
        ASSERT_EQ(run.concepts_found(), (list{"COMPANY:acme@0-3", "CITY:new york@8-15"}));
        const char *original = get_original_term_concepts_result(run.result, 1);
        EXPECT_STREQ(original != nullptr ? original : "", "big apple");

        // The replaced positions are this document's: a concept where the last document had
        // a replacement has no original term.
        run.extract("in big apple");
        run.extract("in paris or big apple");
        ASSERT_EQ(run.concepts_found(), (list{"CITY:paris@3-7", "CITY:new york@12-19"}));
        original = get_original_term_concepts_result(run.result, 0);
        EXPECT_STREQ(original != nullptr ? original : "", "");
        original = get_original_term_concepts_result(run.result, 1);
        EXPECT_STREQ(original != nullptr ? original : "", "big apple");

        // Nothing replaced: the input is the text, no expansion kept.
        run.extract("acme in paris");
        EXPECT_EQ(get_synonym_expansions_concepts_result(run.result), nullptr);
        EXPECT_EQ(run.concepts_found(), (list{"COMPANY:acme@0-3", "CITY:paris@8-12"}));
    }
    fx.extractor->synonym_list = nullptr;
    rm_clmatcher(synonyms, 0);
}

}  // namespace

namespace {

// Tagger mode: a rule tagger whose grammar's matches are the concepts, all typed "NP".
class ConceptsExtractTagger : public hntagger_stage_test::StageTest {};

TEST_F(ConceptsExtractTagger, NounPhrasesAreTheConcepts)
{
    ASSERT_NE(add_concept_hntagger(tagger_, file("concepts.txt", ":DT/:JJ/:NN,1\n").c_str()), nullptr);
    tagger_->count++;   // the fixture's own use, beside the extractor's
    concepts *c = hntagger_to_concepts(tagger_);
    ASSERT_NE(c, nullptr);
    {
        extraction run(c);
        EXPECT_EQ(run.extract("we saw the big dog"), 1u);
        EXPECT_EQ(run.concepts_found(), (list{"NP:the big dog@7-17"}));
        // The body comes first: markup blanked, offsets kept.
        set_format_concepts_context(run.options, "html");
        run.extract("<p>the big dog</p>");
        EXPECT_EQ(run.concepts_found(), (list{"NP:the big dog@3-13"}));
    }
    // A tagger that cuts sentences: each is matched alone, offsets from the whole text.
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(sentences, nullptr);
    ASSERT_EQ(set_stkzo_hntagger(tagger_, sentences), 1);
    {
        extraction run(c);
        EXPECT_EQ(run.extract("the big dog. we saw the big dog"), 2u);
        EXPECT_EQ(run.concepts_found(), (list{"NP:the big dog@0-10", "NP:the big dog@20-30"}));
    }
    {
        // A result made without the tagger holds no tagger result: nothing found, no crash.
        concepts_result *plain = init_concepts_result(nullptr);
        extraction run(c);
        EXPECT_EQ(extract_concepts(plain, "the big dog. we saw", c, run.options, run.engine), 0u);
        rm_concepts_result(plain, 0);
    }
    rm_concepts(c, 0);
}

}  // namespace
