// Tests of a rule project's configuration: the key table and where the section ends, the
// resources it loads, the parameter form and the tokenizer self-test.
#include "qvkowa/li_build/li_config.h"
#include "qvkowa/li_build/li_rule_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"

namespace {

std::vector<std::string> &messages()
{
    static std::vector<std::string> all;
    return all;
}
void record(const char *text) { messages().emplace_back(text); }

const char kBraceFailure[] = "Tokenizer doesn't tokenize _per{ab} correctly";
const char kStemNFailure[] = "Tokenizer doesn't tokenize book@N correctly for stemming rules ";
const char kStemFailure[] = "Tokenizer doesn't tokenize book@ correctly for stemming rules ";
const char kTagFailure[] = "Tokenizer doesn't tokenize correctly to handle taggging rules ";

// A builder whose messages are recorded, and a scratch folder for resource files.
struct Project {
    qv_test::ScratchDir dir;
    li_builder *b = init_li_builder();
    Project()
    {
        messages().clear();
        b->message = record;
    }
    ~Project() { rm_li_builder(b, 0); }
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    // Reads the configuration from text; the rest of the file (what the rule reader sees).
    std::string read(const std::string &text)
    {
        const std::string path = dir.write("project.txt", text);
        FILE *f = fopen(path.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(read_config_li_builder(f, b, nullptr), 1);
        std::string rest;
        for (int c = fgetc(f); c != EOF; c = fgetc(f))
            rest.push_back(static_cast<char>(c));
        fclose(f);
        return rest;
    }
    std::string field_name(uint32_t id) const
    {
        return id == LI_BUILDER_NONE ? "" : std::string(b->field_names.c_str() + b->field_offsets[id]);
    }
};

// The fixture tokenizer (passes the brace test, fails the others) and a plain word
// tokenizer (letters and digits only: fails the brace and stemming tests, passes the
// tagging one), each with the caller holding one use.
tokenizer_o *word_tokenizer()
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    tk->count++;
    return tk;
}

std::string save(const qv_test::ScratchDir &dir, const std::string &name, tokenizer_o *tk)
{
    const std::string path = dir.at(name);
    EXPECT_EQ(save_tokenizer_o(path.c_str(), tk), 1);
    rm_tokenizer_o(tk, 0);
    return path;
}

// ---------------------------------------------------------------- keys and section

TEST(LiConfigKeys, EachKeyLineSetsTheBuilder)
{
    struct Case {
        const char *config;
        uint32_t debug_level;
        uint32_t nb_rule_texts;
        const char *default_name;
        const char *ignore_name;
    };
    const Case cases[] = {
        {"build-mode:debug\n", 1, LI_BUILDER_NB_RULEIDS, "", ""},
        {"build-mode:debug=shallow\n", 1, LI_BUILDER_NB_RULEIDS, "", ""},
        {"build-mode:debug=deep\n", 2, LI_BUILDER_NB_RULEIDS, "", ""},
        // Any other value leaves the level and still resets the rule ids.
        {"build-mode:deep\n", 0, LI_BUILDER_NB_RULEIDS, "", ""},
        {"build-mode:debug=deep\nbuild-mode:debug \n", 2, LI_BUILDER_NB_RULEIDS, "", ""},
        // Repeated names count once, over every line; the name keeps the key.
        {"default_fields:a,b,a\n", 0, 0, "default_fields:a,b", ""},
        {"default_fields:a,b,a\ndefault_fields:c,a\n", 0, 0, "default_fields:a,b,c", ""},
        {"default_fields:\n", 0, 0, "", ""},
        {"ignore_fields:x,y,x\nignore_fields:z\n", 0, 0, "", "x,y,z"},
        {"ignore_fields:x ,y\n", 0, 0, "", "x ,y"},
        // Keys are case-sensitive: this one is an unknown line.
        {"Build-mode:debug\n", 0, 0, "", ""},
        // A first empty line leaves an empty section.
        {"\nbuild-mode:debug\n", 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        Project p;
        p.read(c.config);
        EXPECT_EQ(p.b->debug_level, c.debug_level) << c.config;
        EXPECT_EQ(p.b->nb_rule_texts, c.nb_rule_texts) << c.config;
        EXPECT_EQ(p.field_name(p.b->default_fields_id), c.default_name) << c.config;
        EXPECT_EQ(p.field_name(p.b->ignore_fields_id), c.ignore_name) << c.config;
    }
}

TEST(LiConfigKeys, RepeatedDefaultFieldsRegisterEachLongerName)
{
    Project p;
    p.read("default_fields:a,b,a\ndefault_fields:c\n");
    uint32_t first = LI_BUILDER_NONE, second = LI_BUILDER_NONE;
    // Both names are already known.
    EXPECT_EQ(add_field_names_to_li_builder(p.b, "default_fields:a,b", &first), 0);
    EXPECT_EQ(add_field_names_to_li_builder(p.b, "default_fields:a,b,c", &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(p.b->default_fields_id, second);
}

TEST(LiConfigSection, EndsAtItsSeparatorLineWhichIsConsumed)
{
    const char *separators[] = {"\n", "#comment\n", " indented\n", "\tindented\n", "\r\n"};
    for (const char *separator : separators) {
        Project p;
        const std::string rest = p.read(std::string("build-mode:debug\n") + separator + "build-mode:debug=deep\n");
        EXPECT_EQ(rest, "build-mode:debug=deep\n") << separator;
        EXPECT_EQ(p.b->debug_level, 1u) << separator;
        EXPECT_TRUE(messages().empty()) << separator;
    }
}

// Rules right after the settings belong to the rule section: the file is left on the
// first of them, and nothing is reported.
TEST(LiConfigSection, RulesRightAfterTheSettingsAreLeftForTheRuleReader)
{
    const char *rules[] = {"CONCEPT:X:a b\n", "C_CONCEPT[export=text]:X:_c{ a }\n", "RULE:anything\n",
                           "PREDICATE_RULE:P(a):(AND, a)\n", "ACTIVATE:I:T{a}\n", "CLASSIFIER:X:abc\n"};
    for (const char *rule : rules) {
        Project p;
        const std::string rest = p.read(std::string("build-mode:debug\n") + rule + "CONCEPT:Y:c\n");
        EXPECT_EQ(rest, std::string(rule) + "CONCEPT:Y:c\n") << rule;
        EXPECT_EQ(p.b->debug_level, 1u);
        EXPECT_TRUE(messages().empty()) << rule;
    }
    // The line form hands the rule line over instead of going back.
    Project p;
    const std::string path = p.dir.write("p.txt", "default_fields:f\nCONCEPT:X:a\nCONCEPT:Y:b\n");
    FILE *f = fopen(path.c_str(), "rb");
    std::string rule_line = "stale";
    EXPECT_EQ(read_config_lines_li_builder(f, p.b, nullptr, &rule_line), 1);
    EXPECT_EQ(rule_line, "CONCEPT:X:a");
    char next[64] = {};
    EXPECT_NE(fgets(next, sizeof next, f), nullptr);
    EXPECT_STREQ(next, "CONCEPT:Y:b\n");
    fclose(f);
    EXPECT_EQ(p.field_name(p.b->default_fields_id), "default_fields:f");
}

TEST(LiConfigSection, UnknownLinesAreReportedAndSkipped)
{
    {
        Project p;
        EXPECT_EQ(p.read("nonsense\nbuild-mode:debug\n\nCONCEPT:X:a\n"), "CONCEPT:X:a\n");
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], "Unknown configuration line ignored: nonsense\n");
        EXPECT_EQ(p.b->debug_level, 1u);
    }
    {
        // Without a callback it is a warning through the error handler.
        Project p;
        p.b->message = nullptr;
        qv_test::ErrorRecorder errors;
        p.read("concept_rule:x\n");
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
        EXPECT_TRUE(errors.any_contains("Unknown configuration line ignored: concept_rule:x"));
    }
}

// A stream that cannot go back loses the rule line: that is an error, not silence.
TEST(LiConfigSection, AnUnseekableStreamReportsTheLostRuleLine)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "build-mode:debug\nCONCEPT:X:a\n";
    ASSERT_EQ(write(fds[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fds[1]);
    FILE *f = fdopen(fds[0], "rb");
    Project p;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_config_li_builder(f, p.b, nullptr), 1);
    EXPECT_TRUE(errors.any_contains("Unable to return to the first rule line: CONCEPT:X:a"));
    fclose(f);
}

TEST(LiConfigSection, NullArgumentsAndEmptyFiles)
{
    Project p;
    EXPECT_EQ(read_config_li_builder(nullptr, p.b, nullptr), 0);
    std::string line;
    EXPECT_EQ(read_config_lines_li_builder(nullptr, p.b, nullptr, &line), 0);
    EXPECT_EQ(p.read(""), "");
    EXPECT_EQ(p.read("build-mode:debug"), "");   // no line end at the end of the file
    EXPECT_EQ(p.b->debug_level, 1u);
    EXPECT_EQ(starts_with_rule_keyword_li_builder(nullptr), 0);
    EXPECT_EQ(starts_with_rule_keyword_li_builder("CONCEPT[export=text]:X:a"), 0);
    EXPECT_EQ(starts_with_rule_keyword_li_builder("REMOVE_ITEM[x]:X:a"), 1);
}

// ---------------------------------------------------------------- resources

TEST(LiConfigResources, TheTokenizerIsInstalledAndSelfTested)
{
    Project p;
    const std::string good = save(p.dir, "good.tkzo", li_test::rule_language_tokenizer(p.dir));
    p.read("tokenizer:" + good + "\n\n");
    ASSERT_NE(get_tkzo_li_builder(p.b), nullptr);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(li_test::rule_tokens(get_tkzo_li_builder(p.b), "_per{ab}").size(), 3u);

    // A tokenizer that fails is reported, and the reader still installs it.
    Project q;
    const std::string bad = save(q.dir, "bad.tkzo", word_tokenizer());
    q.read("tokenizer:" + bad + "\n\n");
    EXPECT_NE(get_tkzo_li_builder(q.b), nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{kBraceFailure});
}

// A tagger line is loaded at once, so the project tokenizer chosen after the section is
// tested for tagging rules too and becomes the tagger's; a second line replaces the first.
TEST(LiConfigResources, TheTaggerTakesTheProjectTokenizer)
{
    Project p;
    htagger_test::register_tagger_kinds();
    htagger *built = htagger_test::build_own_tagger(htagger_test::write_own_resources(p.dir));
    ASSERT_NE(built, nullptr);
    const std::string tagger = p.dir.at("tagger.htg");
    ASSERT_EQ(save_htagger(tagger.c_str(), built), 1);
    rm_htagger(built, 0);
    const std::string good = save(p.dir, "good.tkzo", li_test::rule_language_tokenizer(p.dir));
    p.read("tagger:" + tagger + "\ntagger:" + tagger + "\ntokenizer:" + good + "\n\n");
    ASSERT_NE(p.b->classifier->tagger, nullptr);
    EXPECT_EQ(p.b->classifier->tagger->count, 1u);
    ASSERT_NE(get_tkzo_li_builder(p.b), nullptr);
    EXPECT_EQ(p.b->classifier->tagger->tokenizer, get_tkzo_li_builder(p.b));
    // The fixture keeps blanks as tokens, so ":N :Npl :V3sg :PUNC" is more than four.
    EXPECT_EQ(messages(), std::vector<std::string>{kTagFailure});
}

// Values are taken verbatim: a blank after a path names another file.
TEST(LiConfigResources, TrailingBlanksAreKept)
{
    Project p;
    const std::string path = save(p.dir, "tok.tkzo", li_test::rule_language_tokenizer(p.dir));
    {
        qv_test::ErrorRecorder errors;
        p.read("tokenizer:" + path + " \n");
        EXPECT_EQ(get_tkzo_li_builder(p.b), nullptr);
        EXPECT_TRUE(errors.any_contains(path + " "));
    }
    ASSERT_EQ(rename(path.c_str(), (path + " ").c_str()), 0);
    p.read("tokenizer:" + path + " \n");
    EXPECT_NE(get_tkzo_li_builder(p.b), nullptr);
}

TEST(LiConfigResources, FilesThatCannotBeLoadedAreReportedAndLeftOut)
{
    Project p;
    qv_test::ErrorRecorder errors;
    const std::string missing = p.dir.at("missing");
    p.read("concept:" + missing + "\nsentence_tokenizer:" + missing + "\ntagger:" + missing + "\ntlp:" + missing +
           "\nCASE_MAPPING:" + missing + "\nsynonym_list:" + missing + "\n\n");
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to open concept file " + missing + "\n",
                                                    "Unable to open sentence_tokenizer file " + missing + "\n"}));
    EXPECT_EQ(p.b->concepts_object, nullptr);
    EXPECT_EQ(p.b->own_sentence_tokenizer, 1u);   // set even though none was loaded
    EXPECT_EQ(p.b->classifier->sentence_tokenizer, nullptr);
    EXPECT_EQ(p.b->classifier->tagger, nullptr);
    EXPECT_EQ(p.b->classifier->mapping, nullptr);
    EXPECT_EQ(p.b->tlp, nullptr);
    EXPECT_EQ(p.b->synonyms, nullptr);
}

TEST(LiConfigResources, TextResourcesAreLoadedAtOnce)
{
    Project p;
    const std::string context = p.dir.write("tags.txt", "EN: N, V\n");
    case_mapping *cm = init_case_mapping();
    const std::string mapping = p.dir.at("case.map");
    ASSERT_EQ(save_case_mapping(mapping.c_str(), cm), 1);
    rm_case_mapping(cm, 0);
    // Each second line replaces what the first loaded, which goes back (the sanitizer
    // sees any that stays).
    p.read("tags_to_expand:" + context + "\ntags_to_expand:" + context + "\nCASE_MAPPING:" + mapping +
           "\nCASE_MAPPING:" + mapping + "\n\n");
    ASSERT_NE(p.b->tlp_context, nullptr);
    EXPECT_EQ(p.b->tlp_context->ref_count, 1);
    ASSERT_NE(p.b->classifier->mapping, nullptr);
    EXPECT_EQ(p.b->classifier->mapping->count, 1);
    EXPECT_TRUE(messages().empty());
}

TEST(LiConfigResources, SentenceAndParagraphTokenizersAreBuiltAfterTheSection)
{
    Project p;
    tokenizer_o *words = word_tokenizer();
    sentence_tkzo *st = build_sentence_tkzo(words);
    rm_tokenizer_o(words, 0);
    const std::string path = p.dir.at("s.stkzo");
    ASSERT_EQ(save_sentence_tkzo(path.c_str(), st), 1);
    rm_sentence_tkzo(st, 0);
    // Only the last PARA: line is built.
    p.read("PARA:<br>\nsentence_tokenizer:" + path + "\nPARA:<p>,</p>\n\n");
    ASSERT_NE(p.b->classifier->sentence_tokenizer, nullptr);
    EXPECT_EQ(p.b->classifier->sentence_tokenizer->count, 1);
    EXPECT_EQ(p.b->own_sentence_tokenizer, 1u);
    EXPECT_NE(p.b->classifier->paragraph_tokenizer, nullptr);
    EXPECT_TRUE(messages().empty());
}

std::vector<std::string> &sunk()
{
    static std::vector<std::string> all;
    return all;
}

// Without a callback the reader's own messages are the user's output, through the sink.
TEST(LiConfigResources, WithoutACallbackMessagesGoToTheDiagnosticsSink)
{
    Project p;
    p.b->message = nullptr;
    qv_test::ErrorRecorder errors;
    sunk().clear();
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        if (kind == QV_DIAG_OUTPUT)
            sunk().emplace_back(text, length);
    });
    p.read("concept:/no/such\n\n");
    set_qv_diag_sink(previous);
    EXPECT_EQ(sunk(), std::vector<std::string>{"Unable to open concept file /no/such\n"});
}

// A concept extractor whose own tokenizer keeps letters and digits only.
std::string save_extractor(const qv_test::ScratchDir &dir)
{
    tx_test::data_def def;
    def.patterns = {{"place/CITY", TX_PATTERN_ICLASSIFIER}};
    def.iclassifier_lines = {"paris,0"};
    const qv_test::QuietProgress quiet;
    concepts_test::fixture fx(def);
    const std::string path = dir.at("city.concepts");
    EXPECT_EQ(save_concepts(path.c_str(), fx.extractor), 1);
    return path;
}

TEST(LiConfigResources, TheConceptExtractorSharesTheProjectTokenizer)
{
    {
        // With a project tokenizer the extractor takes it.
        Project p;
        const std::string good = save(p.dir, "good.tkzo", li_test::rule_language_tokenizer(p.dir));
        p.read("concept:" + save_extractor(p.dir) + "\ntokenizer:" + good + "\n\n");
        ASSERT_NE(p.b->concepts_object, nullptr);
        EXPECT_EQ(get_tokenizer_from_concepts(p.b->concepts_object), get_tkzo_li_builder(p.b));
        EXPECT_TRUE(messages().empty());
    }
    {
        // Without one the extractor's own becomes the project's, after its self-test.
        Project p;
        p.read("concept:" + save_extractor(p.dir) + "\n\n");
        ASSERT_NE(p.b->concepts_object, nullptr);
        EXPECT_NE(get_tkzo_li_builder(p.b), nullptr);
        EXPECT_EQ(get_tokenizer_from_concepts(p.b->concepts_object), get_tkzo_li_builder(p.b));
        EXPECT_EQ(messages(), std::vector<std::string>{kBraceFailure});
    }
    {
        // The parameter form keeps the extractor and refuses its failing tokenizer.
        Project p;
        EXPECT_EQ(add_config_params_li_builder(p.b, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               save_extractor(p.dir).c_str(), nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, record),
                  1);
        EXPECT_NE(p.b->concepts_object, nullptr);
        EXPECT_EQ(get_tkzo_li_builder(p.b), nullptr);
        EXPECT_EQ(messages(), std::vector<std::string>{kBraceFailure});
    }
}

// ---------------------------------------------------------------- parameter form

TEST(LiConfigParams, SettingsAndRefusals)
{
    EXPECT_EQ(add_config_params_li_builder(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    {
        Project p;
        EXPECT_EQ(add_config_params_li_builder(p.b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, "a,b,a", "x,y", "debug=deep", record),
                  1);
        EXPECT_EQ(p.b->message, record);
        // The lists are registered unchanged.
        EXPECT_EQ(p.field_name(p.b->default_fields_id), "default_fields:a,b,a");
        EXPECT_EQ(p.field_name(p.b->ignore_fields_id), "x,y");
        EXPECT_EQ(p.b->debug_level, 2u);
        EXPECT_EQ(p.b->nb_rule_texts, LI_BUILDER_NB_RULEIDS);
    }
    {
        // Another mode leaves the level at 0 and the rule ids untouched.
        Project p;
        add_config_params_li_builder(p.b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, "release", record);
        EXPECT_EQ(p.b->debug_level, 0u);
        EXPECT_EQ(p.b->nb_rule_texts, 0u);
    }
    {
        // A sentence tokenizer or concept file that cannot be loaded stops the build; the
        // message is cut to 199 characters.
        Project p;
        qv_test::ErrorRecorder errors;
        const std::string longer(300, 'x');
        EXPECT_EQ(add_config_params_li_builder(p.b, nullptr, longer.c_str(), nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, record),
                  0);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], ("Unable to open sentence_tokenizer file " + longer).substr(0, 199));
        EXPECT_EQ(add_config_params_li_builder(p.b, nullptr, nullptr, nullptr, nullptr, nullptr, "/no/such", nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, record),
                  0);
        EXPECT_EQ(messages().back(), "Unable to open concepts file /no/such");
        // Without a callback the message is raised.
        errors.raised().clear();
        EXPECT_EQ(add_config_params_li_builder(p.b, nullptr, nullptr, nullptr, nullptr, nullptr, "/no/such", nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_TRUE(errors.any_contains("Unable to open concepts file /no/such"));
    }
}

TEST(LiConfigParams, OnlyATokenizerThatPassesIsInstalled)
{
    Project p;
    const std::string bad = save(p.dir, "bad.tkzo", word_tokenizer());
    EXPECT_EQ(add_config_params_li_builder(p.b, bad.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, record),
              1);
    EXPECT_EQ(get_tkzo_li_builder(p.b), nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{kBraceFailure});

    Project q;
    const std::string good = save(q.dir, "good.tkzo", li_test::rule_language_tokenizer(q.dir));
    EXPECT_EQ(add_config_params_li_builder(q.b, good.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, record),
              1);
    EXPECT_NE(get_tkzo_li_builder(q.b), nullptr);
    EXPECT_TRUE(messages().empty());
}

// ---------------------------------------------------------------- self-test

TEST(LiConfigSelfTest, WhichTestsRunAndWhatTheyReport)
{
    qv_test::ScratchDir dir;
    tokenizer_o *rules = li_test::rule_language_tokenizer(dir);
    tokenizer_o *words = word_tokenizer();
    tokenizer_o empty{};   // no token operations: it cuts nothing, so every test fails
    struct Case {
        tokenizer_o *tk;
        int force;
        int result;
        std::vector<std::string> reported;
    };
    // Every test runs after a failure; without a builder only the forced ones join.
    const Case cases[] = {
        {rules, 0, 1, {}},
        {rules, 1, 0, {kStemNFailure, kStemFailure, kTagFailure}},
        {words, 0, 0, {kBraceFailure}},
        {words, 1, 0, {kBraceFailure, kStemNFailure}},
        {&empty, 0, 0, {kBraceFailure}},
        {&empty, 1, 0, {kBraceFailure, kStemNFailure, kStemFailure, kTagFailure}},
    };
    for (const Case &c : cases) {
        messages().clear();
        EXPECT_EQ(check_tkzo_for_li(c.tk, nullptr, record, c.force), c.result);
        EXPECT_EQ(messages(), c.reported);
    }
    rm_tokenizer_o(rules, 0);
    rm_tokenizer_o(words, 0);
}

// What the builder holds decides the further tests: a language package the stemming
// ones, a tagger the tagging one.
TEST(LiConfigSelfTest, TheBuilderSelectsTheTests)
{
    Project p;
    tokenizer_o *rules = li_test::rule_language_tokenizer(p.dir);
    alignas(16) unsigned char stand_in[16] = {};
    p.b->tlp = reinterpret_cast<language_pkg *>(stand_in);
    EXPECT_EQ(check_tkzo_for_li(rules, p.b, nullptr, 0), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{kStemNFailure, kStemFailure}));
    p.b->tlp = nullptr;
    messages().clear();
    p.b->classifier->tagger = reinterpret_cast<htagger *>(stand_in);
    EXPECT_EQ(check_tkzo_for_li(rules, p.b, nullptr, 0), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{kTagFailure});
    p.b->classifier->tagger = nullptr;
    rm_tokenizer_o(rules, 0);
}

TEST(LiConfigSelfTest, FailuresGoToTheBuilderThenTheCallbackThenTheHandler)
{
    Project p;
    tokenizer_o *words = word_tokenizer();
    std::vector<std::string> others;
    static std::vector<std::string> *other_sink = nullptr;
    other_sink = &others;
    const li_config_message other = [](const char *text) { other_sink->emplace_back(text); };

    EXPECT_EQ(check_tkzo_for_li(words, p.b, other, 0), 0);   // the builder's callback first
    EXPECT_EQ(messages(), std::vector<std::string>{kBraceFailure});
    EXPECT_TRUE(others.empty());

    p.b->message = nullptr;
    EXPECT_EQ(check_tkzo_for_li(words, p.b, other, 0), 0);
    EXPECT_EQ(others, std::vector<std::string>{kBraceFailure});

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(check_tkzo_for_li(words, p.b, nullptr, 0), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_TRUE(errors.any_contains(kBraceFailure));

    EXPECT_EQ(check_tkzo_for_li(nullptr, p.b, nullptr, 1), 0);
    EXPECT_EQ(errors.count(), 1u);
    rm_tokenizer_o(words, 0);
}

}  // namespace
