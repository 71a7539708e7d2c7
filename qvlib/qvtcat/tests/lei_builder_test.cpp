/*
 * Checks how an engine is built from a configuration: KEY:value lines become attributes of a
 * builder, build_lei loads the file each attribute names into its place in the engine, and the
 * one-call build does both and writes the result to a file. The fixture saves small resource files
 * that its tests then load, or leave out by naming absent ones. A resource that cannot be loaded
 * leaves its member null while the engine is still built, so the tests look at members as well as
 * the returned pointer. Direct calls of build_lei run with a parse repository in place.
 */
#include "qvtcat/lei/lei_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvcl/classifier.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/parse_repository.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tests/lei_rules_fixture.h"
#include "qvtcat/tests/tx_taggers_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace {

struct builder_holder {
    lei_builder *b;
    ~builder_holder() { rm_lei_builder(b, 0); }
};

struct engine_holder {
    lei *e;
    ~engine_holder() { rm_lei(e, 0); }
};

// The grammar store around each build, as the one-call build makes it.
struct repository_holder {
    // Declared ahead of the builder and of the engines built with it, so that C++ destroys it
    // after them.
    repository_holder() { create_parse_repository(); }
    ~repository_holder() { delete_parse_repository(); }
};

// The marker for a missing key keeps it apart from a key set to an empty value, as SSEMDB is
// below.
std::string value_of(const lei_builder *b, const char *key)
{
    const char *value = get_info_value_at_val(key, b->attributes);
    return value != nullptr ? value : "<unset>";
}

TEST(LeiBuilderConfig, KeysKeepTheirRestAndOtherLinesAreIgnored)
{
    qv_test::ScratchDir dir;
    // A key counts only in upper case at the start of a line; what follows its colon is kept,
    // blanks included, except the line end. Here TOKENIZER loses its CR but not its spaces, and
    // the last line is read although it has no newline.
    const std::string path = dir.write("lei.cfg",
                                       "TOKENIZER: a tokenizer \r\n"
                                       "# a comment\n"
                                       " MDIC:indented is ignored\n"
                                       "mdic:lower case is ignored\n"
                                       "GRAM:first\n"
                                       "GRAM:second\n"
                                       "SENTENCE_TOKENIZER:s.tk\n"
                                       "SSEMDB:\n"
                                       "NH_HISTORY_RULES:nh.fst");
    builder_holder h{make_from_config_file_lei_builder(path.c_str())};
    ASSERT_NE(h.b, nullptr);
    EXPECT_EQ(value_of(h.b, "TOKENIZER"), " a tokenizer ");
    EXPECT_EQ(value_of(h.b, "MDIC"), "<unset>");
    EXPECT_EQ(value_of(h.b, "GRAM"), "second");
    EXPECT_EQ(value_of(h.b, "SENTENCE_TOKENIZER"), "s.tk");
    EXPECT_EQ(value_of(h.b, "SSEMDB"), "");
    EXPECT_EQ(value_of(h.b, "NH_HISTORY_RULES"), "nh.fst");
    // GRAM counts once, as its second value replaced the first: six accepted lines leave five
    // keys.
    EXPECT_EQ(nb_attributes_at_val(h.b->attributes), 5u);
}

// Memory running out while reading gives no builder rather than one missing a resource.
TEST(LeiBuilderConfig, OutOfMemoryGivesNoBuilder)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("lei.cfg", "TOKENIZER:t.tk\nGRAM:g\nMDIC:d\nSSEMDB:db\n");
    qv_test::ErrorRecorder errors;   // the memory reports
    bool failed = true;
    // Refuses the first allocation, then the second and so on, until a run ends with no refusal
    // because it needs fewer than n. Each allocation of the build is thus tried once as the one
    // that fails.
    for (uint64_t n = 1; failed; n++) {
        lei_builder *builder = nullptr;
        {
            // The inner scope ends the refusal before the checks, which may allocate themselves;
            // failed() has to be read while refuse still exists.
            qv_test::FailNthAllocation refuse(n);
            builder = make_from_config_file_lei_builder(path.c_str());
            failed = refuse.failed();
        }
        // A refusal may be survived, but then all four keys must be there; null is accepted only
        // when an allocation was refused.
        if (builder != nullptr)
            EXPECT_EQ(nb_attributes_at_val(builder->attributes), 4u) << n;
        else
            EXPECT_TRUE(failed) << n;
        rm_lei_builder(builder, 0);
    }
}

TEST(LeiBuilderConfig, MissingFileIsReported)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(make_from_config_file_lei_builder("/nonexistent/lei.cfg"), nullptr);
    EXPECT_TRUE(errors.any_contains("error 0.\nUnable to open /nonexistent/lei.cfg")) << errors.last();
    // The build gives back the grammar store it took: other tests of the process may hold one.
    const parse_repository *before = get_parse_repository();
    EXPECT_EQ(build_from_config_file_lei_builder("/nonexistent/out.lei", "/nonexistent/lei.cfg"), 0);
    EXPECT_EQ(get_parse_repository(), before);
}

TEST(LeiBuilder, GrammarFileGivesRulesAndAMissingOneAnEmptyEngine)
{
    qv_test::ScratchDir dir;
    repository_holder repository;
    builder_holder h{init_lei_builder()};
    // Three lines give two rules: the one that does not parse is dropped and the rest of the
    // grammar still counts.
    set_attr_lei_builder(h.b, "GRAM", dir.write("rules.gram", "a/x/[ADD/5 b//ADD]/\nbad/x//\nc///\n").c_str());
    {
        qv_test::ErrorRecorder errors;   // the line that does not parse
        engine_holder built{build_lei(h.b)};
        ASSERT_NE(built.e, nullptr);
        EXPECT_EQ(built.e->nb_rules, 2u);
        EXPECT_NE(built.e->rule_fso, nullptr);
    }
    // Setting GRAM again replaces the path, so the same builder now meets a missing file. The
    // recorder above is gone by then, and the new one holds just what this build reports.
    set_attr_lei_builder(h.b, "GRAM", dir.at("absent.gram").c_str());
    qv_test::ErrorRecorder errors;
    engine_holder empty{build_lei(h.b)};
    ASSERT_NE(empty.e, nullptr);
    EXPECT_EQ(empty.e->nb_rules, 0u);
    EXPECT_TRUE(errors.any_contains("Unable to open " + dir.at("absent.gram") + ".")) << errors.last();
}

// Every resource key with a file of its kind; each loads into its place.
class LeiBuilderResources : public ::testing::Test {
  protected:
    // Each object is made, saved and released, so a later build can get it from disk alone. The
    // kinds are registered first because reading automata and tokenizers back goes by kind. A
    // failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        ASSERT_NE(tk, nullptr);
        ASSERT_EQ(save_tokenizer_o(dir_.at("t.tk").c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        sentence_tkzo *st = build_from_config_str_sentence_tkzo(".", nullptr);
        ASSERT_NE(st, nullptr);
        ASSERT_EQ(save_sentence_tkzo(dir_.at("s.tk").c_str(), st), 1);
        rm_sentence_tkzo(st, 0);
        ssem_db *db = lei_rules_fixture::make_ssem_db();
        ASSERT_EQ(save_ssem_db(dir_.at("db.ssem").c_str(), db), 1);
        rm_ssem_db(db, 0);
        fso *rules = lei_rules_fixture::make_rules_fso();
        ASSERT_EQ(save_fso(dir_.at("rules.fst").c_str(), rules), 1);
        rm_fsobject(rules);
        hntagger *tagger = tx_taggers_test::small_hntagger(dir_);
        // The tagger gets a newly made tokenizer, as tk has already been released; below, only the
        // tagger is released.
        set_tkzo_hntagger(tagger, charset_tkize_to_tokenizer_o(create_utf8_charset_tkize()));
        ASSERT_EQ(save_hntagger(dir_.at("t.hnt").c_str(), tagger), 1);
        rm_hntagger(tagger, 0);
        classifier *names = init_classifier();
        ASSERT_EQ(save_classifier(dir_.at("names.cl").c_str(), names), 1);
        rm_classifier(names, 0);
        mdic *dictionary = mdic_test::make_mdic({{"cats", 1}}, mdic_test::code_file({"1:N"}));
        ASSERT_NE(dictionary, nullptr);
        ASSERT_EQ(save_mdic(dir_.at("d.mdic").c_str(), dictionary), 1);
        rm_mdic(dictionary, 0);
        concepts *extractor = init_concepts();
        ASSERT_EQ(save_concepts(dir_.at("c.concepts").c_str(), extractor), 1);
        rm_concepts(extractor, 0);
    }

    // Both members outlive the locals of a test body, so builders and engines are released while
    // the files and the grammar store still exist.
    qv_test::ScratchDir dir_;
    repository_holder repository_;
};

TEST_F(LeiBuilderResources, EachKeyLoadsItsObject)
{
    builder_holder h{init_lei_builder()};
    const std::pair<const char *, const char *> keys[] = {
        {"TOKENIZER", "t.tk"},     {"SENTENCE_TOKENIZER", "s.tk"},      {"MDIC", "d.mdic"},      {"SSEMDB", "db.ssem"},
        {"FSRULES", "rules.fst"},  {"HNTAGGER", "t.hnt"},               {"CONCEPTS", "c.concepts"},
        {"DERIVED_FIRSTNAMES", "names.cl"}, {"NH_HISTORY_RULES", "rules.fst"},
    };
    for (const auto &[key, file] : keys)
        ASSERT_EQ(set_attr_lei_builder(h.b, key, dir_.at(file).c_str()), 1);
    // A grammar is plain text, so it is written here and not saved by SetUp. The two elements on
    // one line make one rule.
    set_attr_lei_builder(h.b, "GRAM", dir_.write("r.gram", "PERSON//ADD/ r_buy///\n").c_str());
    engine_holder built{build_lei(h.b)};
    lei *e = built.e;
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->alphabet, nullptr);
    EXPECT_EQ(e->nb_rules, 1u);
    ASSERT_NE(e->tokenizer, nullptr);
    // A count of 1 means the engine is the sole holder. A reference not given back during loading
    // would show as 2 here and in the similar checks below.
    EXPECT_EQ(e->tokenizer->count, 1);
    ASSERT_NE(e->sentence_tokenizer, nullptr);
    EXPECT_EQ(e->sentence_tokenizer->count, 1);
    ASSERT_NE(e->mdic, nullptr);
    EXPECT_EQ(e->mdic->count, 1u);
    ASSERT_NE(e->ssem_db, nullptr);
    EXPECT_EQ(e->ssem_db->count, 1u);
    ASSERT_NE(e->hntagger, nullptr);
    EXPECT_EQ(e->hntagger->count, 1);
    ASSERT_NE(e->concepts, nullptr);
    ASSERT_NE(e->fst_rules, nullptr);
    EXPECT_EQ(e->fst_rules->count, 1u);
    EXPECT_NE(e->fst_rules->matcher, nullptr);
    ASSERT_NE(e->history, nullptr);
    ASSERT_NE(e->history->nh_history, nullptr);
    EXPECT_NE(e->history->nh_history->first_names, nullptr);
    ASSERT_NE(e->history->nh_history->nh_rules, nullptr);
    // The named-human rules read their labels through the engine's alphabet.
    EXPECT_NE(inString_alph_o(get_alph_lei(e), "buyer|0|purchase", nullptr), QV_NONE);
}

TEST_F(LeiBuilderResources, RulesWithoutSemanticDatabaseAreReportedAndNotBuilt)
{
    // Both rule files exist but SSEMDB is not set, so neither can be built: the engine comes back
    // with fst_rules null and a history that has no nh_rules.
    builder_holder h{init_lei_builder()};
    set_attr_lei_builder(h.b, "FSRULES", dir_.at("rules.fst").c_str());
    set_attr_lei_builder(h.b, "NH_HISTORY_RULES", dir_.at("rules.fst").c_str());
    qv_test::ErrorRecorder errors;
    engine_holder built{build_lei(h.b)};
    ASSERT_NE(built.e, nullptr);
    EXPECT_EQ(built.e->fst_rules, nullptr);
    EXPECT_TRUE(errors.any_contains("error 0.\nA semantic SSEM_DB needs to be specified when FSRULES is used"));
    EXPECT_TRUE(errors.any_contains("Unable to build NH_HISTORY_RULES before SSEM_DB is loaded"));
    ASSERT_NE(built.e->history, nullptr);   // the history objects are made before the check
    EXPECT_EQ(built.e->history->nh_history->nh_rules, nullptr);
}

TEST_F(LeiBuilderResources, MissingResourcesAreLeftOut)
{
    builder_holder h{init_lei_builder()};
    // GRAM is not set at all, which does not stop the build either.
    for (const char *key : {"TOKENIZER", "SENTENCE_TOKENIZER", "MDIC", "CONCEPTS", "HNTAGGER", "SSEMDB",
                            "DERIVED_FIRSTNAMES", "NH_HISTORY_RULES"})
        set_attr_lei_builder(h.b, key, dir_.at("absent").c_str());
    qv_test::ErrorRecorder errors;
    engine_holder built{build_lei(h.b)};
    ASSERT_NE(built.e, nullptr);
    EXPECT_EQ(built.e->tokenizer, nullptr);
    EXPECT_EQ(built.e->sentence_tokenizer, nullptr);
    EXPECT_EQ(built.e->mdic, nullptr);
    EXPECT_EQ(built.e->concepts, nullptr);
    EXPECT_EQ(built.e->hntagger, nullptr);
    EXPECT_EQ(built.e->ssem_db, nullptr);
    // In the test before, the rules file existed and the history objects were made; with the files
    // absent there is no history at all.
    EXPECT_EQ(built.e->history, nullptr);
}

TEST_F(LeiBuilderResources, OneCallBuildWritesAReadableEngine)
{
    const std::string grammar = dir_.write("r.gram", "a//ADD/ b///\n");
    // Values keep all that follows the colon, so the paths are joined to it without a blank.
    const std::string config = dir_.write("lei.cfg", "GRAM:" + grammar + "\nSSEMDB:" + dir_.at("db.ssem") +
                                                         "\nFSRULES:" + dir_.at("rules.fst") + "\n");
    const std::string out = dir_.at("out.lei");
    ASSERT_EQ(build_from_config_file_lei_builder(out.c_str(), config.c_str()), 1);
    // The engine read back from the file is compared with one built in memory from the same
    // configuration, so a field lost in writing or reading shows up.
    engine_holder read{load_lei(out.c_str())};
    ASSERT_NE(read.e, nullptr);
    repository_holder repository;
    builder_holder h{make_from_config_file_lei_builder(config.c_str())};
    engine_holder built{build_lei(h.b)};
    ASSERT_NE(built.e, nullptr);
    ASSERT_EQ(read.e->nb_rules, 1u);
    // The sizes must match before the loop indexes the arrays of both engines up to built's count.
    ASSERT_EQ(read.e->nb_elements, built.e->nb_elements);
    for (uint32_t i = 0; i < built.e->nb_elements; i++) {
        EXPECT_EQ(read.e->element_inputs[i], built.e->element_inputs[i]) << i;
        EXPECT_EQ(read.e->element_ops[i], built.e->element_ops[i]) << i;
    }
    EXPECT_NE(read.e->ssem_db, nullptr);
    ASSERT_NE(read.e->fst_rules, nullptr);
    EXPECT_EQ(read.e->fst_rules->nb_outputs, built.e->fst_rules->nb_outputs);
    for (uint32_t o = 0; o < built.e->fst_rules->nb_outputs; o++)
        EXPECT_EQ(get_at_dl_tab(read.e->fst_rules->out_predicates, o),
                  get_at_dl_tab(built.e->fst_rules->out_predicates, o));
}

TEST_F(LeiBuilderResources, UnopenableOutputIsARaisedError)
{
    const std::string config = dir_.write("lei.cfg", "SSEMDB:" + dir_.at("db.ssem") + "\n");
    // The scratch directory has no such subdirectory, so the open itself fails and no file may
    // appear.
    const std::string out = dir_.at("no/such/dir/out.lei");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_from_config_file_lei_builder(out.c_str(), config.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("error 0.\nUnable to open " + out + ".")) << errors.last();
    EXPECT_FALSE(qv_test::exists(out));
}

TEST_F(LeiBuilderResources, FailedWriteIsNotReportedAsWritten)
{
    const std::string config = dir_.write("lei.cfg", "SSEMDB:" + dir_.at("db.ssem") + "\n");
    qv_test::ErrorRecorder errors;
    // On Linux /dev/full opens normally but fails writes with ENOSPC. As stdio buffers its output,
    // a small file may meet the error only at flush or close, so a result of 0 depends on that
    // last step being checked too.
    EXPECT_EQ(build_from_config_file_lei_builder("/dev/full", config.c_str()), 0);
}

}   // namespace
