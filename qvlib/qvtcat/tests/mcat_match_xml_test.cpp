// Document matching end to end over XML (parsed and DOM), HTML and plain inputs: field
// texts, anchored field instances, paragraph numbering and the spans reported.
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_match_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtcat/mcatrules/mcat_match_fields.h"
#include "qvzp/xml_doc.h"

using mcat_test::cut_by;
using mcat_test::Matching;
using mcat_test::MatchRules;

namespace {

std::string lowered(std::string s)
{
    for (char &ch : s)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Every reported span, cut from source, is one of the words (case ignored).
void expect_spans_cut(const Matching &m, const std::string &source, const std::set<std::string> &words)
{
    ASSERT_GT(m.result->nb_positions, 0) << source;
    for (int32_t k = 0; k < m.result->nb_positions; k++) {
        int32_t s = -1, e = -1;
        get_matchpos_mcat_result(&s, &e, k, m.result);
        ASSERT_GE(s, 0) << source;
        ASSERT_LE(s, e) << source;
        ASSERT_LT(e, static_cast<int32_t>(source.size())) << source;
        const std::string cut = lowered(source.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)));
        EXPECT_EQ(words.count(cut), 1u) << source << " -> \"" << cut << "\"";
    }
}

// Records of a rule as (first word, paragraph id, paragraph number, field).
std::vector<std::array<int32_t, 4>> paragraph_places(const Matching &m, int32_t rule)
{
    std::vector<std::array<int32_t, 4>> out;
    const int32_t slot = get_slot_mcat_internal(m.engine->store, rule);
    if (slot >= 0)
        for (const mcat_record &r : m.engine->store->hit_records[static_cast<size_t>(slot)])
            out.push_back({r.v[MCAT_REC_FIRST_WORD], r.v[MCAT_REC_PARAGRAPH_ID], r.v[MCAT_REC_PARAGRAPH_NUMBER],
                           r.v[MCAT_REC_FIELD]});
    return out;
}

// Matches the input's DOM document (filled by the caller) as an XML input.
int match_dom(Matching &m, const mcatrules *rules)
{
    set_type_mcat_input(m.input, "xml");
    set_string_mcat_input(m.input, "");
    return match_mcatrules_2(m.result, m.input, rules, m.options, m.engine, nullptr, 0, nullptr, nullptr);
}

// Whole texts, sentences and sentences within paragraphs: each unit's offset is added once.
TEST(MatchSpans, EveryInputKindReportsSpansOfTheMatchedWords)
{
    struct Case {
        const char *type;
        std::string text;
    };
    const Case cases[] = {
        {"txt", "An apple,\tand a PEAR. Then\n plum!"},
        {"html", "<html><body><p>An <b>apple</b> &amp; a <i>pear</i>.</p>\nplum</body></html>"},
        {"xml", "<doc>\n  <text>An apple. Or\n</text>\n  <text>a pear &amp; plum</text>\n</doc>"},
    };
    for (const int cutting : {0, 1, 2}) {
        MatchRules r({"(OR,\"apple\",\"pear\")", "\"plum\""}, "apple,0\npear,1\nplum,2\n");
        mcatrules *rules = r.lines.rules;
        cut_by(rules, cutting);
        for (const Case &c : cases) {
            for (const int32_t mode : {0, 1}) {
                Matching m;
                set_compute_weight_mcatrules_context(m.options, mode);
                set_match_each_rule_mcatrules_context(m.options, 1);
                m.options->paragraph_markers_added = 1;
                EXPECT_EQ(m.match(rules, c.text, c.type), 2) << c.type << cutting;
                expect_spans_cut(m, c.text, {"apple", "pear", "plum"});
            }
        }
    }
}

// A DOM document's field of two elements, cut as a whole, into sentences or into paragraphs
// of sentences: every span cut from the field's text is its word.
TEST(MatchSpans, DomSpansSurviveCutting)
{
    for (const int cutting : {0, 1, 2}) {
        MatchRules r({"(OR,\"apple\",\"pear\")", "\"plum\""}, "apple,0\npear,1\nplum,2\n", {"text"});
        cut_by(r.lines.rules, cutting);
        for (const int32_t mode : {0, 1}) {
            Matching m;
            set_compute_weight_mcatrules_context(m.options, mode);
            set_match_each_rule_mcatrules_context(m.options, 1);
            m.options->paragraph_markers_added = 1;
            doc_xml *doc = get_doc_xml_mcat_input(m.input);
            const std::string first = "An &amp; apple. Or\n&lt;x&gt; pear", second = "a pear. &amp; plum";
            ASSERT_EQ(add_tag_doc_xml(doc, "text", first.c_str()), 1);
            ASSERT_EQ(add_tag_doc_xml(doc, "text", second.c_str()), 1);
            EXPECT_EQ(match_dom(m, r.lines.rules), 2) << cutting;
            expect_spans_cut(m, first + " " + second, {"apple", "pear", "plum"});
        }
    }
}

// A DOM field is matched cleaned of references; its spans point into the field's own text.
TEST(MatchDom, FieldTextsComeFromTheElementsAndSpansFromTheUncleanedText)
{
    MatchRules r({"\"apple\"", "\"pear\"", "\"none\""}, "apple,0\n", {"body"}, {{"title", "pear,1\n"}, {"note", ""}});
    mcatrules *rules = r.lines.rules;
    r.set_field_actions({{"note", {2}}});
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_each_rule_mcatrules_context(m.options, 1);
    doc_xml *doc = get_doc_xml_mcat_input(m.input);
    const std::string body = "x &lt;apple&gt;, it&apos;s/apple";
    ASSERT_EQ(add_tag_doc_xml(doc, "title", "a pear"), 1);
    ASSERT_EQ(add_tag_doc_xml(doc, "body", body.c_str()), 1);
    EXPECT_EQ(match_dom(m, rules), 3);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(get_nb_matches_in_rule_mcatrules_result(m.result, 0), 2);
    for (int32_t k = 0; k < 2; k++) {
        int32_t s = 0, e = 0;
        get_rule_matchpos_mcatrules_result(&s, &e, 0, k, m.result);
        ASSERT_LT(e, static_cast<int32_t>(body.size()));
        EXPECT_EQ(body.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), "apple") << k;
    }
    // The body's words come first (x apple it s apple), the title's after them.
    const int32_t title_slot = get_slot_mcat_internal(m.engine->store, 1);
    ASSERT_GE(title_slot, 0);
    EXPECT_EQ(m.engine->store->hit_records[static_cast<size_t>(title_slot)][0].v[MCAT_REC_FIRST_WORD], 6);

    // An emptied DOM document gives the parsed document back its place.
    clear_doc_xml(doc);
    EXPECT_EQ(m.match(rules, "<doc><note>n</note><body>apple</body></doc>", "xml"), 1);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0}));
}

TEST(MatchDom, OriginalSpanReadsTheUncleanedBytes)
{
    std::string text = "a &amp; b?";
    const std::string source = text;
    std::vector<int32_t> map;
    clean_dom_field_mcatrules(text, map, 0);
    EXPECT_EQ(text, "a & b.");
    EXPECT_EQ(map, (std::vector<int32_t>{0, 1, 2, 7, 8, 9}));
    std::string kept = "it&apos;s?";
    clean_dom_field_mcatrules(kept, map, 1);
    EXPECT_EQ(kept, "it's?");
    text = "a &amp; b?";
    clean_dom_field_mcatrules(text, map, 0);
    std::string original;
    ASSERT_TRUE(original_span_mcatrules(original, source, map, 2, 1));
    EXPECT_EQ(original, "&amp;");
    ASSERT_TRUE(original_span_mcatrules(original, source, map, 0, 6));
    EXPECT_EQ(original, source);
    ASSERT_TRUE(original_span_mcatrules(original, source, map, 4, 2));
    EXPECT_EQ(original, "b?");
    // A map running backwards, or a span past it, is no guide.
    original = "kept";
    EXPECT_FALSE(original_span_mcatrules(original, source, {5, 2}, 0, 2));
    EXPECT_FALSE(original_span_mcatrules(original, source, map, 5, 2));
    EXPECT_EQ(original, "kept");
}

// "^apple" and "apple$" hold only at the ends of a field text, or of each instance when
// instances are anchored one by one.
TEST(MatchXml, AnchoredInstancesFrameEveryInstance)
{
    MatchRules r({"\"apple\"", "\"apple2\""}, "\xBC\xBD apple,0\napple \xBD\xBC,1\n", {"body"});
    const std::string doc = "<doc><body>pear apple</body><body>apple pear</body></doc>";
    for (const int anchored : {0, 1}) {
        Matching m;
        set_compute_weight_mcatrules_context(m.options, 0);
        set_match_positions_mcatrules_context(m.options, 1);
        set_anchor_individual_field_instances_mcatrules_context(m.options, anchored);
        EXPECT_EQ(m.match(r.lines.rules, doc, "xml"), anchored != 0 ? 2 : 0) << anchored;
        if (anchored != 0)
            expect_spans_cut(m, doc, {"apple"});
    }
    // The field manager's switch serves when the options leave theirs at 0.
    set_anchor_individual_field_instances(r.lines.rules->field_manager, 1);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    EXPECT_EQ(m.match(r.lines.rules, doc, "xml"), 2);
}

TEST(MatchXml, AnchoredTextKeepsEveryBytesPosition)
{
    Matching m;
    set_type_mcat_input(m.input, "xml");
    ASSERT_EQ(parse_doc_nxml(m.input->parsed, "<r><f>ab</f><f>c</f></r>", m.engine->xml_engine), 1);
    std::string text;
    std::vector<int32_t> positions;
    EXPECT_EQ(extract_xml_field_mcatrules(text, positions, m.input, m.engine, "f", nullptr, 1), 1u);
    EXPECT_EQ(text, "\xBC\xBD ab \xBD\xBC . \xBC\xBD c \xBD\xBC .");
    // "ab" at 6, "c" at 15: each anchor stands at the byte it frames.
    EXPECT_EQ(positions,
              (std::vector<int32_t>{6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 15}));
    EXPECT_EQ(extract_xml_field_mcatrules(text, positions, m.input, m.engine, "f", nullptr, 0), 1u);
    EXPECT_EQ(text, "ab . c");
    // The whole document's walk ends its last piece itself.
    EXPECT_EQ(extract_xml_field_mcatrules(text, positions, m.input, m.engine, "all", nullptr, 1), 1u);
    EXPECT_EQ(text, "\xBC\xBD ab \xBD\xBC . \xBC\xBD c \xBD\xBC .");
    EXPECT_EQ(positions.size(), text.size());
}

// Paragraph numbers restart with every field text, paragraph ids run on over the default
// field's texts, and words of later paragraphs keep their document-wide places.
TEST(MatchXml, ParagraphsOfSeveralFieldTexts)
{
    MatchRules r({"\"apple\""}, "apple,0\n", {"body", "summary"});
    mcatrules *rules = r.lines.rules;
    rules->paragraph_tokenizer = build_from_config_str_sentence_tkzo("\\n", nullptr);
    ASSERT_NE(rules->paragraph_tokenizer, nullptr);
    rules->uses_paragraphs = 1;
    const mcat_field_manager *fields = rules->field_manager;
    const auto body = static_cast<int32_t>(fields->default_field);
    const auto summary = static_cast<int32_t>(fields->nb_fields + 1);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_positions_mcatrules_context(m.options, 1);
    m.options->paragraph_markers_added = 1;   // the break matcher has no tag names to ignore
    const std::string doc = "<doc><body>pear plum\nfig apple</body><summary>one\napple</summary></doc>";
    EXPECT_EQ(m.match(rules, doc, "xml"), 1);
    using P = std::array<int32_t, 4>;
    // body: pear plum | fig apple (words 0-3); summary: one | apple (words 4-5).
    EXPECT_EQ(paragraph_places(m, 0), (std::vector<P>{{3, 1, 1, body}, {5, 3, 1, summary}}));
    expect_spans_cut(m, doc, {"apple"});
}

TEST(MatchXml, MissingElementAndXPathExistence)
{
    MatchRules r({"\"none\"", "\"some\""}, "", {}, {{"title", ""}, {"/doc/list/item", ""}});
    mcatrules *rules = r.lines.rules;
    r.set_field_actions({{"title", {0}}}, {{"/doc/list/item", {1}}});
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    // An empty selected item still counts as there.
    EXPECT_EQ(m.match(rules, "<doc><list><item></item></list></doc>", "xml"), 2);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m.match(rules, "<doc><title>t</title><item></item></doc>", "xml"), 0);
}

// One engine over documents whose options ignore other tags each time: an ignored tag's
// text joins the text around it, after the options' tags of each document.
TEST(MatchXml, IgnoredTagsFollowTheOptionsOfEachDocument)
{
    MatchRules r({"\"pear\"", "\"apple\""}, "pear,0\napple,1\n", {"body"});
    const std::string doc = "<doc><body><note>pear</note> <aside>apple</aside></body></doc>";
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    struct Case {
        std::vector<const char *> tags;
        std::vector<int32_t> rules;
    };
    const Case cases[] = {{{"note"}, {0}}, {{"aside"}, {1}}, {{"note", "aside"}, {0, 1}}, {{"aside"}, {1}},
                          {{}, {}}, {{"note"}, {0}}};
    for (const Case &c : cases) {
        clear_ignore_tags_mcatrules_context(m.options);
        set_ignore_tags_mcatrules_context(m.options, c.tags.empty() ? 0 : 1);
        for (const char *tag : c.tags)
            add_ignore_tag_mcatrules_context(m.options, tag);
        m.match(r.lines.rules, doc, "xml");
        EXPECT_EQ(m.rules_found(), c.rules) << c.tags.size();
    }
}

// Multi-byte text, a named field before the default texts, anchored instances and every
// way of cutting: each span still cuts to its word from the document.
TEST(MatchSpans, XmlSpansSurviveAnchorsMultibyteTextAndCutting)
{
    for (const int cutting : {0, 1, 2}) {
        MatchRules r({"(OR,\"apple\",\"pear\")", "\"plum\""}, "apple,0\npear,1\nplum,2\n", {"text"},
                     {{"title", "plum,2\n"}});
        mcatrules *rules = r.lines.rules;
        cut_by(rules, cutting);
        const std::string text = "<doc><title>\xc3\xa9t\xc3\xa9 plum</title>\n  <text>An apple. \xc3\xa9\n pear</text>\n"
                                 "  <text>a pear. &amp; plum</text><text>x</text>\n</doc>";
        for (const int anchored : {0, 1}) {
            Matching m;
            set_compute_weight_mcatrules_context(m.options, 1);
            set_match_each_rule_mcatrules_context(m.options, 1);
            set_anchor_individual_field_instances_mcatrules_context(m.options, anchored);
            m.options->paragraph_markers_added = 1;
            EXPECT_EQ(m.match(rules, text, "xml"), 2) << cutting << anchored;
            expect_spans_cut(m, text, {"apple", "pear", "plum"});
        }
    }
}

}  // namespace
