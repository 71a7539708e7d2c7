// XML input of rule matching: field spans per field-table entry, the reverse position map,
// field classifier runs (default fields, XPath fields) and their items at the lattice's words.
#include "qvkowa/li/li_xmlparse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "li_classifier_test_support.h"
#include "li_test_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_field_store.h"
#include "qvkowa/li/li_match_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/nxml_xpath.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

const char kXmlWords[] = "[A-Za-z/]+,2\n[0-9]+,4\n[.],5\n";

// Entries in the shape of the iso-codes country list (attributes, many elements) with a
// title, a body, two notes, an empty element and one to ignore.
const char kDoc[] =
    "<doc>"
    "<title>Country codes of France</title>"
    "<body>Germany borders France</body>"
    "<iso_3166_entry alpha_2_code=\"FR\" name=\"France\"/>"
    "<iso_3166_entry alpha_2_code=\"DE\" name=\"Germany\"/>"
    "<note lang=\"en\">Paris is a city</note>"
    "<note lang=\"fr\">Lyon is a city</note>"
    "<empty></empty>"
    "<secret>Berlin</secret>"
    "</doc>";

constexpr uint32_t kDefault = 4, kIgnore = 5;

// The XML and XPath grammars are built once for the program: each fixture's own hold on them
// is then only a count.
class xml_grammars : public ::testing::Environment {
public:
    void SetUp() override
    {
        create_nxml_repository();
        create_nxml_xpath_repository();
    }
    void TearDown() override
    {
        delete_nxml_xpath_repository();
        delete_nxml_repository();
    }
};
[[maybe_unused]] ::testing::Environment *const kGrammars = ::testing::AddGlobalTestEnvironment(new xml_grammars);

struct xml_fixture {
    qv_test::ScratchDir dir;
    li *set = li_test::set_with_names({"CITY", "COUNTRY"});
    li_engine *engine = init_li_engine();
    li_context *options = init_li_context();
    bool repositories = create_nxml_repository() == 1 && create_nxml_xpath_repository() == 1;

    explicit xml_fixture(std::vector<std::string> fields = {"title", "body", "note\\lang=\"en\"", "empty",
                                                            "default_fields:title,body", "secret"},
                         uint32_t default_index = kDefault, uint32_t ignore_index = kIgnore)
    {
        aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("words.txt", kXmlWords).c_str());
        set->tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        li_test::set_field_names(set, fields, default_index < fields.size() ? default_index : QV_NONE,
                                 ignore_index < fields.size() ? ignore_index : QV_NONE);
        add_count_alph_o(set->alphabet);
        sync_alph_ti(engine->lattice, set->alphabet);
        add_ignore_fields_li_context(options, set, engine);
    }
    ~xml_fixture()
    {
        rm_li_context(options, 0);
        rm_li_engine(engine, set, 0);
        rm_li(set, 0);
        delete_nxml_xpath_repository();
        delete_nxml_repository();
    }
    // What the driver does before the field classifiers' items are applied.
    void prepare(const char *xml)
    {
        ti *l = engine->lattice;
        clear_xml_field_info_li_ti(l);
        clear_fld_classifier_matches_li_engine(engine);
        ASSERT_EQ(parse_xmldoc_li(xml, options, engine, set), 1);
        set_xml_input_li(l, 1);
        ASSERT_EQ(get_xml_text_to_match_li(&text, engine, options, set), 1);
        ASSERT_EQ(compute_offsets_xml_fields_li(engine, options, set), 1);
        ASSERT_EQ(match_field_based_li_classifiers_li(engine, options, set), 1);
        clear_ti(l);
        set_input_string_ti(l, text.c_str());
        ASSERT_EQ(tokenize_ti(l, set, options), 1);
        update_to_char_word_pos_ti(l);
        l->chunk_start = 0;
        l->chunk_end = static_cast<uint32_t>(text.size()) - 1;
    }
    // (first, last) XML positions of the spans of field-table entry i.
    std::vector<std::pair<uint32_t, uint32_t>> spans(uint32_t i) const
    {
        const ti *l = engine->lattice;
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t k = 0; k < l->field_span_count.at(i); k++) {
            const uint32_t at = l->field_first_span.at(i) + k;
            out.emplace_back(l->field_spans.at(2 * at), l->field_spans.at(2 * at + 1));
        }
        return out;
    }
    li_field_store *store() const { return static_cast<li_field_store *>(engine->xml_fields); }
    // "NAME 'words'" of every item of origin 1.
    std::vector<std::string> items() const
    {
        std::vector<std::string> out;
        const ti *l = engine->lattice;
        d_string *name = init_d_string(16);
        for (uint32_t id = 0; id < l->nb_items; id++) {
            const ti_item *it = get_item_at_ti(l, id);
            if (it->in_lattice == 0 || it->origin != 1)
                continue;
            getDString_alph_o(l->alphabet, name, it->label);
            std::string words;
            get_string_at_word_pos_ti(&words, it->start, it->end, l);
            out.push_back(std::string(get_buff_d_string(name)) + " '" + words + "' rule " +
                          std::to_string(it->rule_id));
        }
        free_d_string(name);
        return out;
    }
    std::string text;
};

// (first, last) of a text in the document.
std::pair<uint32_t, uint32_t> at(const char *text)
{
    const std::string doc(kDoc);
    const size_t p = doc.find(text);
    return {static_cast<uint32_t>(p), static_cast<uint32_t>(p + strlen(text) - 1)};
}

using spans = std::vector<std::pair<uint32_t, uint32_t>>;
using list = std::vector<std::string>;

TEST(LiXmlparse, FieldSpansPerFieldTableEntry)
{
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    fx.prepare(kDoc);
    const spans cases[] = {
        {at("Country codes of France")},
        {at("Germany borders France")},
        // The attribute condition does not restrict: one span over both notes.
        {{at("Paris is a city").first, at("Lyon is a city").second}},
        {{0, 0}},   // an empty field
        {at("Country codes of France"), at("Germany borders France")},
        {},         // the ignore-fields entry
    };
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(fx.spans(i), cases[i]) << i;
    EXPECT_EQ(fx.engine->lattice->nb_xml_fields, 6u);
    // The default fields were kept, apart, under their names.
    ASSERT_EQ(fx.store()->nb_default_texts, 2u);
    EXPECT_EQ(fx.store()->default_texts[0].text, "Country codes of France");
    EXPECT_EQ(fx.store()->default_texts[1].text, "Germany borders France");
    EXPECT_EQ(fx.store()->default_texts[1].positions.front(), at("Germany borders France").first);
}

TEST(LiXmlparse, XPathFieldNamesGiveOneSpanPerElement)
{
    xml_fixture fx({"//note", "nosuchfield", "//[", "default_fields://note", "//note[", "//note["}, 3, QV_NONE);
    ASSERT_TRUE(fx.repositories);
    fx.prepare(kDoc);
    EXPECT_EQ(fx.spans(0), (spans{at("Paris is a city"), at("Lyon is a city")}));
    EXPECT_EQ(fx.spans(1), spans{});   // neither a field nor an element
    EXPECT_EQ(fx.spans(2), spans{});   // no valid XPath
    EXPECT_EQ(fx.spans(4), spans{});   // no valid XPath, though its first step selects
    // XPath default fields are stored under the element's name.
    ASSERT_EQ(fx.store()->nb_default_texts, 2u);
    EXPECT_EQ(fx.store()->default_texts[0].name, "note");
}

TEST(LiXmlparse, IgnoredFieldsAreNotInTheMatchedText)
{
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    fx.prepare(kDoc);
    EXPECT_NE(fx.text.find("Paris is a city"), std::string::npos) << fx.text;
    EXPECT_EQ(fx.text.find("Berlin"), std::string::npos) << fx.text;
    // Every character but the separators maps to its XML place and back.
    const ti *l = fx.engine->lattice;
    ASSERT_EQ(l->text_to_doc_pos.size(), fx.text.size());
    for (uint32_t i = 0; i < fx.text.size(); i++) {
        const uint32_t p = l->text_to_doc_pos[i];
        if (fx.text[i] != '.' && fx.text[i] != ' ') {
            EXPECT_EQ(kDoc[p], fx.text[i]) << i;
            EXPECT_EQ(l->field_to_text_pos.at(p), i) << i;
        }
    }
}

// Options never set up for the set (shared options a match must not write) still leave the
// set's ignored fields out, and stay unwritten.
TEST(LiXmlparse, OptionsWithoutTheirOwnTableIgnoreTheSetsFields)
{
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    rm_hash_string(fx.options->ignore_fields, 0);
    fx.options->ignore_fields = nullptr;
    fx.prepare(kDoc);
    EXPECT_NE(fx.text.find("Paris is a city"), std::string::npos) << fx.text;
    EXPECT_EQ(fx.text.find("Berlin"), std::string::npos) << fx.text;
    EXPECT_EQ(fx.options->ignore_fields, nullptr);
}

TEST(LiXmlparse, AnIgnoredFieldInsideAnotherLeavesItsText)
{
    const char doc[] = "<d><title>Alpha</title><body>Beta <secret>Gamma</secret> Delta</body></d>";
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    fx.prepare(doc);
    EXPECT_EQ(fx.text.find("Gamma"), std::string::npos) << fx.text;
    EXPECT_NE(fx.text.find("Delta"), std::string::npos) << fx.text;
    ASSERT_EQ(fx.store()->nb_default_texts, 2u);
    EXPECT_EQ(fx.store()->default_texts[1].text.find("Gamma"), std::string::npos);
    EXPECT_NE(fx.store()->default_texts[1].text.find("Beta"), std::string::npos);
    EXPECT_NE(fx.store()->default_texts[1].text.find("Delta"), std::string::npos);
}

TEST(LiXmlparse, ReverseMapTakesEveryCharacterToItsTextIndex)
{
    struct map_case {
        std::vector<uint32_t> positions;
        std::vector<uint32_t> expected;   // per XML position; TI_NONE where no character is
    };
    const uint32_t N = TI_NONE;
    const map_case cases[] = {
        {{0, 1, 2}, {0, 1, 2}},   // the last character maps too
        // "ab . cd": " ." take b's place, the space before c takes c's.
        {{0, 1, 1, 1, 5, 5, 6}, {0, 1, N, N, N, 5, 6}},
        // A field after a gap whose last character ends the text.
        {{1, 2, 2, 2, 6, 6, 7, 8}, {N, 0, 1, N, N, N, 5, 6, 7}},
        {{5}, {N, N, N, N, N, 0}},
    };
    for (const map_case &k : cases) {
        std::vector<uint32_t> reverse(k.expected.size(), N);
        set_xml_pos_to_all_field_pos_li(reverse.data(), static_cast<uint32_t>(k.positions.size()),
                                        k.positions.data());
        EXPECT_EQ(reverse, k.expected);
    }
}

TEST(LiXmlparse, OneLetterFieldsMapBackToTheirCharacter)
{
    // A one-letter text shares its place with the separators around it, first, inside or
    // last in the text; its letter, not a space or a separator, must be found again.
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    for (const char *doc : {"<d><title>A</title><body>B c</body></d>", "<d><title>Al</title><x>B</x><body>c d</body></d>",
                            "<d><title>ab</title><body>y</body></d>", "<d><title>A</title><body>y</body></d>"}) {
        fx.prepare(doc);
        const ti *l = fx.engine->lattice;
        for (uint32_t i = 0; i < fx.text.size(); i++) {
            if (fx.text[i] == ' ' || fx.text[i] == '.')
                continue;
            const uint32_t p = l->text_to_doc_pos.at(i);
            EXPECT_EQ(doc[p], fx.text[i]) << doc << " " << i;
            EXPECT_EQ(l->field_to_text_pos.at(p), i) << doc << " " << fx.text << " " << i;
        }
    }
}

TEST(LiXmlparse, AClassifierMatchOnAOneLetterFieldLandsOnItsWord)
{
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    li_test::entry x{.name = "CITY", .tokens = {"X"}};
    fx.set->main_classifier = li_test::fill_li_classifier({x});
    // First field, last field after another, and after two-byte characters.
    for (const char *doc : {"<d><title>X</title><body>y z</body></d>", "<d><title>y z</title><body>X</body></d>",
                            "<d><title>\xC3\xA9t\xC3\xA9 X</title><body>y</body></d>"}) {
        clear_ti(fx.engine->lattice);
        fx.prepare(doc);
        ASSERT_EQ(apply_field_based_li_classifier_results_li(fx.engine->lattice, fx.set, fx.options, fx.engine), 1);
        EXPECT_EQ(fx.items(), (list{"CITY 'X' rule 6"})) << doc;
    }
}

TEST(LiXmlparse, OneEngineRunsTheFieldClassifiersOfEachRuleSetInTurn)
{
    // The engine of a list match goes from one rule set to the next: the first field run
    // under the next set must not be lost while its scratch lattice takes the new alphabet.
    xml_fixture first;
    xml_fixture second;
    ASSERT_TRUE(first.repositories);
    li_test::entry country{.name = "COUNTRY", .tokens = {"France"}};
    first.set->main_classifier = li_test::fill_li_classifier({country});
    second.set->main_classifier = li_test::fill_li_classifier({country});
    const uint32_t positions[] = {0, 1, 2, 3, 4, 5};
    for (const li *set : {first.set, second.set, first.set}) {
        clear_fld_classifier_matches_li_engine(first.engine);
        EXPECT_EQ(match_li_field_classifier(first.engine, "France", 6, positions, nullptr, set), 1);
        ASSERT_EQ(first.store()->runs.size(), 1u);
        EXPECT_EQ(get_nb_concept_matches_li_classifier_result(first.store()->runs[0].results) +
                      get_nb_export_matches_li_classifier_result(first.store()->runs[0].results),
                  1u);
    }
}

TEST(LiXmlparse, FieldRunInfoTextsKeepTheCommaMarkAndRaiseTheirOwnMismatch)
{
    // A concept-set match of a field run keeps "\c" as written; a mismatched id raises the
    // field step's own message from its own module.
    struct info_case {
        const char *info;
        const char *expected_info;   // null: none
        const char *error;           // null: none raised
    };
    const info_case cases[] = {
        {"0:a\\cb", "a\\cb", nullptr},
        {"7:x", nullptr, "[1011] info id does not match with classifier id \n"},
    };
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    li_test::entry country{.name = "COUNTRY", .tokens = {"France"}};
    fx.set->main_classifier = li_test::fill_li_classifier({country});
    for (const info_case &k : cases) {
        fx.prepare("<d><title>France</title><body>y</body></d>");
        li_field_store *store = fx.store();
        ASSERT_EQ(store->nb_default_texts, 2u);
        for (li_field_run &run : store->runs)
            rm_li_classifier_results(run.results);
        store->runs.clear();
        li_classifier_results *r = init_li_classifier_results();
        d_string *info = strdup_d_string(k.info);
        add_match_li_classifier_results(r, 0, 0, 0, 0, 5, LI_CLASSIFIER_NO_FIELD, info);
        free_d_string(info);
        store->runs.push_back({r, fx.set->main_classifier, store->default_texts[0].positions, 6});
        qv_test::ErrorRecorder errors;
        ASSERT_EQ(apply_field_based_li_classifier_results_li(fx.engine->lattice, fx.set, fx.options, fx.engine), 1);
        ASSERT_EQ(fx.items(), (list{"COUNTRY 'France' rule 6"})) << k.info;
        const ti *l = fx.engine->lattice;
        for (uint32_t id = 0; id < l->nb_items; id++) {
            const ti_item *it = get_item_at_ti(l, id);
            if (it->in_lattice == 1 && it->origin == 1) {
                if (k.expected_info == nullptr)
                    EXPECT_EQ(it->info, TI_NONE) << k.info;
                else
                    EXPECT_EQ(l->info_strings.at(it->info), k.expected_info) << k.info;
            }
        }
        EXPECT_EQ(errors.count(), k.error == nullptr ? 0u : 1u) << k.info;
        if (k.error != nullptr) {
            EXPECT_TRUE(errors.any_contains(k.error)) << errors.last();
            EXPECT_TRUE(errors.any_contains("[VXQV.qvkowa.li.li_xmlparse,")) << errors.last();
            EXPECT_TRUE(errors.any_contains("UNKNOWN_FUNCTION_NAME")) << errors.last();
        }
    }
}

TEST(LiXmlparse, XPathWithoutADocumentRaises)
{
    ti *l = init_ti();
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(parse_str_nxml_xpath_li("//a", l), 0);
    EXPECT_TRUE(errors.any_contains(" ti->nxml_doc is not set.\n")) << errors.last();
    EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li.li_xmlparse")) << errors.last();
    rm_ti(l, nullptr, 0);
}

TEST(LiXmlparse, TextThatIsNoDocumentDoesNotParse)
{
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    for (const char *text : {"plain words", "<a><b></a>", "", "<a>"})
        EXPECT_EQ(parse_xmldoc_li(text, fx.options, fx.engine, fx.set), 0) << text;
    EXPECT_EQ(parse_xmldoc_li(kDoc, fx.options, fx.engine, fx.set), 1);
}

TEST(LiXmlparse, DefaultFieldsAreClassifiedApartAndPlacedAtTheirWords)
{
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    li_test::entry country{.name = "COUNTRY", .tokens = {"France"}};
    li_test::entry pair{.name = "PAIR", .tokens = {"France", "Germany"}};
    fx.set->main_classifier = li_test::fill_li_classifier({country, pair});
    fx.set->secondary_classifier = li_test::fill_li_classifier({country});
    fx.prepare(kDoc);
    // Two fields, each with both classifiers.
    ASSERT_EQ(fx.store()->runs.size(), 4u);
    ASSERT_EQ(apply_field_based_li_classifier_results_li(fx.engine->lattice, fx.set, fx.options, fx.engine), 1);
    // "France" ends the title and "Germany" opens the body: read apart, no PAIR.
    EXPECT_EQ(fx.items(), (list{"COUNTRY 'France' rule 6", "COUNTRY 'France' rule 6"}));
    // One per field: the title's word and the body's.
    std::vector<uint32_t> starts;
    for (uint32_t id = 0; id < fx.engine->lattice->nb_items; id++) {
        const ti_item *it = get_item_at_ti(fx.engine->lattice, id);
        if (it->in_lattice == 1 && it->origin == 1)
            starts.push_back(it->start);
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[0], starts[1]);
}

TEST(LiXmlparse, AnXPathFieldClassifierRunsOncePerElement)
{
    xml_fixture fx({"title", "//note"}, QV_NONE, QV_NONE);
    ASSERT_TRUE(fx.repositories);
    li_test::entry city{.name = "CITY", .tokens = {"city"}};
    li_classifier *c = li_test::fill_li_classifier({city});
    fx.set->field_classifiers = static_cast<li_classifier **>(qv_alloc0(sizeof(li_classifier *)));
    fx.set->field_classifier_ids = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t)));
    fx.set->field_classifiers[0] = c;
    fx.set->field_classifier_ids[0] = 1;
    fx.set->nb_field_classifiers = 1;
    fx.prepare(kDoc);
    ASSERT_EQ(fx.store()->runs.size(), 2u);
    EXPECT_EQ(fx.store()->keys, (list{"//note_x23z_0", "//note_x23z_1"}));
    ASSERT_EQ(apply_field_based_li_classifier_results_li(fx.engine->lattice, fx.set, fx.options, fx.engine), 1);
    EXPECT_EQ(fx.items(), (list{"CITY 'city' rule 6", "CITY 'city' rule 6"}));
    // Plain text input places nothing.
    set_xml_input_li(fx.engine->lattice, 0);
    clear_ti(fx.engine->lattice);
    EXPECT_EQ(apply_field_based_li_classifier_results_li(fx.engine->lattice, fx.set, fx.options, fx.engine), 1);
    EXPECT_TRUE(fx.items().empty());
}

TEST(LiXmlparse, ExtractorConceptsOfDefaultFieldsLandAtTheirWords)
{
    const char doc[] = "<d><title>we saw paris</title><note>paris</note><body>then lyon and paris</body></d>";
    xml_fixture fx;
    ASSERT_TRUE(fx.repositories);
    {
        qv_test::QuietProgress quiet;
        fx.set->extractor = concepts_test::make_word_extractor({{"place/CITY", "paris"}});
    }
    fx.prepare(doc);
    ASSERT_EQ(fx.store()->extractions.size(), 2u);   // title and body, apart
    ASSERT_EQ(apply_field_based_li_classifier_results_li(fx.engine->lattice, fx.set, fx.options, fx.engine), 1);
    // The note's "paris" is in no default field.
    EXPECT_EQ(fx.items(), (list{"CITY 'paris' rule 11", "CITY 'paris' rule 11"}));
    std::vector<uint32_t> starts;
    for (uint32_t id = 0; id < fx.engine->lattice->nb_items; id++) {
        const ti_item *it = get_item_at_ti(fx.engine->lattice, id);
        if (it->in_lattice == 1 && it->origin == 1)
            starts.push_back(it->start);
    }
    // "we saw paris . paris . then lyon and paris": words 2 and 9.
    EXPECT_EQ(starts, (std::vector<uint32_t>{2, 9}));
}

TEST(LiXmlparse, InstalledCountryListGivesOneSpanPerEntry)
{
    std::ifstream in("/usr/share/xml/iso-codes/iso_3166-1.xml");
    if (!in)
        GTEST_SKIP() << "iso-codes is not installed";
    std::stringstream all;
    all << in.rdbuf();
    std::string xml = all.str();
    // The document type is not read: keep the root element on.
    const size_t root = xml.find("<iso_3166_entries");
    ASSERT_NE(root, std::string::npos);
    xml = xml.substr(root);
    xml_fixture fx({"iso_3166_entry"}, QV_NONE, QV_NONE);
    ASSERT_TRUE(fx.repositories);
    ASSERT_EQ(parse_xmldoc_li(xml.c_str(), fx.options, fx.engine, fx.set), 1);
    ASSERT_EQ(compute_offsets_xml_fields_li(fx.engine, fx.options, fx.set), 1);
    // Hundreds of entries holding attributes only: the field is there, its text empty.
    EXPECT_EQ(fx.spans(0), (spans{{0, 0}}));
    // As an XPath, one span per entry.
    xml_fixture by_path({"//iso_3166_entry"}, QV_NONE, QV_NONE);
    ASSERT_EQ(parse_xmldoc_li(xml.c_str(), by_path.options, by_path.engine, by_path.set), 1);
    ASSERT_EQ(compute_offsets_xml_fields_li(by_path.engine, by_path.options, by_path.set), 1);
    size_t count = 0;
    for (size_t p = xml.find("<iso_3166_entry"); p != std::string::npos; p = xml.find("<iso_3166_entry", p + 1))
        count += xml.compare(p, 16, "<iso_3166_entry ") == 0 || xml.compare(p, 16, "<iso_3166_entry\n") == 0 ||
                 xml.compare(p, 16, "<iso_3166_entry\t") == 0;
    EXPECT_GT(count, 200u);
    EXPECT_EQ(by_path.spans(0).size(), count);
}

}  // namespace
