// The rule parser: one table of rule lines with their outcome, message and error offset;
// the cells, term and node tables of well-formed rules; the state it keeps across rules.
#include "qvtcat/mcatrules/mcat_rule_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/object_pools.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace {

// Owns the parse context together with the field manager and macro record that the context merely
// points to. All three live as long as this object, so successive parse calls continue from the
// state the earlier ones left. Tests that need a clean start make a new one.
struct Parser {
    mcat_rule_parse_context *cx = init_mcat_rule_parse_context();
    mcat_field_manager *fields = init_field_manager();
    mcat_rule_macros *macros = init_mcat_rule_macros();
    Parser()
    {
        cx->fields = fields;
        cx->macros = macros;
    }
    ~Parser()
    {
        free_mcat_rule_parse_context(cx);
        rm_mcat_field_manager(fields, 0);
        rm_mcat_rule_macros(macros, 0);
    }
    // A copy would hold the same three pointers and free them a second time.
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // The context keeps the bare pointers, so both strings must stay alive during the call.
    // Leaving out default_fields sets it back to null, and a list given for one rule does not
    // carry over to the next.
    int parse(const char *text, const char *default_fields = nullptr)
    {
        cx->text = text;
        cx->default_fields = default_fields;
        return parse_rule_mcatrules(cx);
    }
    std::string message() const { return get_buff_d_string(cx->message); }
    // Copies the first nb_cells entries, the program of the last rule parsed.
    std::vector<int32_t> cells() const
    {
        std::vector<int32_t> v;
        for (uint32_t i = 0; i < cx->nb_cells; ++i)
            v.push_back(get_at_dl_tab(cx->cells, i));
        return v;
    }
    // The k-th term text of the last rule.
    std::string term_text(uint32_t k) const
    {
        // The texts lie one after another, each ended by a zero byte, so reaching text k means
        // stepping over k strings. With "a" first, text 1 begins at byte 2. The caller must keep k
        // below nb_terms, since nothing here checks it.
        const char *p = get_buff_d_string(cx->term_texts);
        for (uint32_t i = 0; i < k; ++i)
            p += strlen(p) + 1;
        return p;
    }
    // k counts within the last rule, while the number returned runs on across rules. The two agree
    // just for the first rule of a fresh parser.
    int32_t term(uint32_t k) const { return get_at_dl_tab(cx->term_numbers, k); }
    uint32_t field(uint32_t k) const { return static_cast<uint32_t>(get_at_dl_tab(cx->term_fields, k)); }
    // Indexed by the running term number, unlike term_text and field, which take the position
    // within the last rule.
    int report(int32_t term_number) const
    {
        return static_cast<int>(get_at_d_string(cx->report_positions, static_cast<uint32_t>(term_number)));
    }
    // Nodes are the operators in the order they open, so the outermost one is node 0. An entry is
    // meaningful only below nb_nodes, which stays 0 for a rule without brackets.
    float weight(uint32_t node) const { return *get_at_df_tab(cx->node_weights, node); }
    int32_t kind(uint32_t node) const { return get_at_dl_tab(cx->node_weight_kinds, node); }
};

// One line with its expected result. An empty message marks a rule that must parse, and its offset
// is then not looked at.
struct RuleCase {
    const char *rule;
    const char *message;   // "" when the rule parses
    uint32_t offset;
};

// Offsets count the characters consumed, "R", rule number and ":" included.
const RuleCase kRules[] = {
    {"12:(AND,\"a\",(NOT,\"b\"))", "", 0},
    {"R12:(AND,\"a\")", "", 0},
    {"12:(AND,\"a\"):345", "", 0},
    {"12:(AND,\"a\") ", "", 0},
    {"12:(ORDDIST_3,\"a\",\"b\")", "", 0},
    {"12:(AND,_title:1)", "", 0},
    {"12:(AND,_price>10.5)", "", 0},
    {"12:(AND[NW],(OR[0.5],\"a\"),(OR[0.5],\"b\"))", "", 0},
    {"12:(AND,\"a\":7:lbl:,\"b\")", "", 0},
    {"12:(NOTINDIST_4,\"a\",\"b\")", "", 0},
    {"12:(MIN_2 x,\"a\")", "", 0},   // what follows a number up to "," is passed over
    // Rules other parts of the system write: the stand-in for a rule that did not parse and a
    // categoriser's combined rule.
    {"12:(AND,_qwertyuiopasd:\"fghjklzxcvbnm\",(NOT,_qwertyuiopasd:\"fghjklzxcvbnm\"))", "", 0},
    {"R0:(AND,\"dealer\",(NOT,\"toy\"),(NOT,(MIN_1,\"rent\",\"lease\")),(OR,(MIN_3,\"car\",\"auto\",\"vehicle\"),"
     "(MIN_2,\"engine\",\"wheel\",(MIN_1,\"car\",\"auto\",\"vehicle\"))))",
     "", 0},
    {"12(AND,\"a\")", "Expecting ':'.", 11},
    {"12:\"a\"", "Unexpected end of rule. (Perhaps missing ')'.)", 3},
    {"12:(AND,\"a\"", "Unexpected end of rule. (Perhaps missing ')'.)", 3},
    {"12:\"a\",\"b\"", "Unexpected end of rule. (Perhaps missing ')'.)", 3},
    // A term before the outermost operator would start the program with a term cell.
    {"12:\"a\",(AND,\"b\")", "Syntax Error.", 7},
    {"12:_t:1,(AND,\"b\")", "Syntax Error.", 8},
    {"12:(AND,\"a\" x)", "Syntax Error.", 12},
    {"12:(AND,\t\"a\")", "Syntax Error.", 8},
    {"12:( AND,\"a\")", "Illegal operator.", 4},
    {"12:(XOR,\"a\")", "Illegal operator.", 4},
    {"12:(ANDX,\"a\")", "Illegal operator or missing comma after operator.", 7},
    {"12:(AND", "Illegal operator or missing comma after operator.", 7},
    {"12:(NOT,\"a\")", "A NOT operator must occur underneath an AND operator to be valid.", 4},
    {"12:(OR,(NOT,\"a\"))", "A NOT operator must occur underneath an AND operator to be valid.", 8},
    {"12:(AND,\"a\"))", "Too many ')'s in rule.", 12},
    {"12:)", "Too many ')'s in rule.", 3},
    {"12:(AND,\"a\") x", "Extra characters after end of rule (Too many ')'s).", 13},
    {"12:(AND,(OR,\"a\"), x)", "Invalid or missing operand.", 18},
    {"12:(AND,(OR,\"a\") \"b\")", "Invalid operand or missing comma.", 17},
    {"12:(AND[NW],(OR[1.5],\"a\"),(OR[0.5],\"b\"))", "Illegal node weight.", 16},
    {"12:(AND[F],(OR[0.5],\"a\"))", "Illegal node weight.", 15},
    {"12:(AND[.],\"a\")", "Illegal node weight.", 8},
    {"12:(AND[F][NW],\"a\")", "Node cannot have more than one weight type.", 11},
    {"12:(AND[X],\"a\")", "Invalid node weight type.", 8},
    {"12:(AND[0.5,\"a\")", "Invalid node weight type or missing ']'.", 11},
    {"12:(AND[NW],(OR[0.5],(OR[0.3],\"a\")))", "All children of normalized weighted nodes must be normalized.", 29},
    {"12:(AND[NW],(OR,\"a\"))", "Child nodes of normalized weighted nodes must have weights.", 15},
    // NW under NW is fine while the NW nodes above a weighted node run unbroken to it.
    {"12:(AND[NW],(OR[0.5][NW],(SENT[0.5][NW],(OR[0.3],\"a\"))))", "", 0},
    {"12:(AND[NW],(OR[0.5],(SENT[0.5][NW],\"a\")))", "All children of normalized weighted nodes must be normalized.", 35},
    {"12:(AND[NW],(OR[0.5][NW],(SENT[0.5],(OR[0.3],\"a\"))))", "All children of normalized weighted nodes must be normalized.", 44},
    {"12:(AND,_title\"a\")", "Expecting colon.", 14},
    {"12:(AND,_title\\lang=en:\"a\")", "Quotes must follow the field and attribute name.", 20},
    {"12:(AND,_title\\lang=\"en", "attribute value must end with quotes ", 23},
    {"12:(AND,_t\\a:x)", "Expecting quotes.", 13},
    {"12:(AND,_price> 10)", "Expecting a number.", 15},
    {"12:(AND,\"a???b\")", "Undefined macro.", 15},
    {"12:(AND,\"abc", "Unexpected end of rule. Missing close quote.", 3},
    {"12:(AND,(NOT,\"a\",\"b\"))", "A NOT operator must have exactly one operand.", 20},
    {"12:(AND,\"a\",(NOT))", "A NOT operator must have exactly one operand.", 16},
    {"-1:(AND,\"a\")", "Rule number out of range.", 0},
    {"99999999999:(AND,\"a\")", "Rule number out of range.", 0},
};

TEST(McatRuleParse, EveryRuleLineGivesItsOutcomeMessageAndOffset)
{
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(c.rule);
        // Made anew for each line, so term numbers, fields and macro pairs of one case cannot
        // influence the next.
        Parser p;
        const bool ok = c.message[0] == '\0';
        EXPECT_EQ(p.parse(c.rule), ok ? 1 : 0);
        EXPECT_EQ(p.message(), c.message);
        if (!ok) {
            // In 12:(AND,"a" x) twelve characters come before the x, which gives offset 12. A
            // missing colon after the rule number is reported at the end of the text instead:
            // 12(AND,"a") has eleven characters and gives 11.
            EXPECT_EQ(p.cx->error_offset, c.offset);
        }
    }
}

// An operator writes its code, then its number if it takes one, then its operand count, and its
// operands follow. The DIST_3 case reads 5, 3, 2 for the distance and its two operands, then 6, 2
// with terms 1000 and 1001 for SENT, then 7, 1 with term 1002 for PAR. A reader can thus walk the
// cells from front to back without end marks.
TEST(McatRuleParse, CellsAreWrittenInPreorderWithOperandCounts)
{
    struct CellCase {
        const char *rule;
        std::vector<int32_t> cells;   // term cells as 1000 + term number from 0
        // Expected 1 when OR is the sole operator of the rule, nested ORs included. A single other
        // operator makes it 0.
        uint32_t only_or;
    };
    const CellCase cases[] = {
        {"12:(AND,\"a\",(NOT,\"b\"))", {1, 2, 1000, 3, 1001}, 0},
        {"12:(OR,\"a\",\"b\")", {2, 2, 1000, 1001}, 1},
        {"12:(OR,(OR,\"a\"),\"b\")", {2, 2, 2, 1, 1000, 1001}, 1},
        {"12:(MIN_2,\"a\",\"b\",\"c\")", {4, 2, 3, 1000, 1001, 1002}, 0},
        {"12:(PARPOS_3,\"a\")", {17, 2, 1, 1000}, 0},
        {"12:(PARPOS_0,\"a\")", {17, 0, 1, 1000}, 0},
        {"12:(ORDDIST_3,\"a\",\"b\")", {18, 3, 2, 1000, 1001}, 0},
        {"12:(ORD,\"a\",\"b\")", {10, 2, 1000, 1001}, 0},
        {"12:(NOTINSENT,\"a\",\"b\")", {15, 2, 1000, 1001}, 0},
        {"12:(NOTINPAR,\"a\",\"b\")", {16, 2, 1000, 1001}, 0},
        {"12:(NOTIN,\"a\",\"b\")", {14, 2, 1000, 1001}, 0},
        {"12:(MAXOC_ 5,\"a\")", {19, 5, 1, 1000}, 0},
        {"12:(MINOC_2,\"a\")", {11, 2, 1, 1000}, 0},
        {"12:(MAXPAR_2,\"a\")", {12, 2, 1, 1000}, 0},
        {"12:(MAXSENT_2,\"a\")", {13, 2, 1, 1000}, 0},
        {"12:(START_4,\"a\")", {8, 4, 1, 1000}, 0},
        {"12:(END_4,\"a\")", {9, 4, 1, 1000}, 0},
        {"12:(DIST_3,(SENT,\"a\",\"b\"),(PAR,\"c\"))", {5, 3, 2, 6, 2, 1000, 1001, 7, 1, 1002}, 0},
    };
    for (const CellCase &c : cases) {
        SCOPED_TRACE(c.rule);
        Parser p;
        ASSERT_EQ(p.parse(c.rule), 1) << p.message();
        EXPECT_EQ(p.cells(), c.cells);
        EXPECT_EQ(p.cx->only_or, c.only_or);
        // Taken from the digits before the colon, not from the order in which rules are parsed.
        EXPECT_EQ(p.cx->rule_number, 12);
    }
}

// Conditions on a field carry no words of their own, so the parser stores a made-up text for them:
// _title:1 becomes FIELDEXIST, _title:0 FIELDNOTEXIST, and _price>10.5 becomes QVNUMGT10.5. For
// quoted terms the quotes go and an escaped quote loses its backslash. Path and attribute parts
// stay in the field name, so title and title\lang="en" are two fields.
TEST(McatRuleParse, TermKindsStoreTheirTextsAndFields)
{
    Parser p;
    ASSERT_EQ(p.parse("12:(AND,\"a\",_title:1,_title:0,_price>10.5,_price<3,_/doc/head[@lang=\"en\"]:\"x\","
                      "_title\\lang=\"en\":\"y\",\"q\\\"r\")"),
              1)
        << p.message();
    ASSERT_EQ(p.cx->nb_terms, 8u);
    const char *texts[] = {"a", "FIELDEXIST", "FIELDNOTEXIST", "QVNUMGT10.5", "QVNUMLT3", "x", "y", "q\"r"};
    const char *names[] = {"all", "title", "title", "price", "price", "/doc/head[@lang=\"en\"]", "title\\lang=\"en\"",
                           "all"};
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.term_text(k), texts[k]);
        EXPECT_STREQ(get_field_name_mcat_field_manager(p.field(k), p.fields), names[k]);
        EXPECT_EQ(p.term(k), static_cast<int32_t>(k));
    }
    EXPECT_EQ(p.report(1), 0);   // field conditions never report a position
    EXPECT_EQ(p.report(0), 1);
    EXPECT_EQ(get_at_dl_tab(p.cx->output_offsets, 1), MCAT_NO_OUTPUT);
    // Indexed by the rule number 12. The rule has no number after its closing parenthesis, so the
    // entry holds the mark for none.
    EXPECT_EQ(get_at_dl_tab(p.cx->rule_concepts, 12), MCAT_NO_CONCEPT);
}

// Both names of the list share one field number. A term without a field takes that number, and a
// term that names its own field does not.
TEST(McatRuleParse, DefaultFieldListGivesTheSharedDefaultField)
{
    Parser p;
    // Takes number 0 beforehand, which puts the default field at 1 and the next named field, x, at
    // 2. A parser that assumed 0 for the default would be caught.
    in_add_field_name(p.fields, "head");
    ASSERT_EQ(p.parse("12:(AND,\"a\",_x:\"b\")", "title, body"), 1) << p.message();
    EXPECT_EQ(p.field(0), p.fields->default_field);
    EXPECT_EQ(p.fields->default_field, 1u);
    EXPECT_EQ(p.fields->nb_default_fields, 2u);
    EXPECT_EQ(p.field(1), 2u);   // named fields skip the default fields' number
}

// A term may be followed by a concept number, an output label and closing colons. The numbers and
// flags are stored per term, and the labels go into one shared text that the terms point into by
// offset.
TEST(McatRuleParse, MetadataGivesConceptOutputAndReportFlags)
{
    Parser p;
    ASSERT_EQ(p.parse("12:(AND,\"a\":7:lbl:,\"b\",\"c\":9)"), 0);   // 9 runs to the end of the rule
    Parser q;
    ASSERT_EQ(q.parse("12:(AND,\"a\":7:lbl:,\"b\",\"c\":8:,\"d\":9::)"), 1) << q.message();
    EXPECT_EQ(get_at_dl_tab(q.cx->term_concepts, 0), 7);
    EXPECT_EQ(get_at_dl_tab(q.cx->term_concepts, 1), MCAT_NO_CONCEPT);
    EXPECT_EQ(get_at_dl_tab(q.cx->term_concepts, 2), 8);
    EXPECT_EQ(get_at_dl_tab(q.cx->term_concepts, 3), 9);
    EXPECT_EQ(q.report(0), 1);
    // The term "b" has no metadata in a rule where others do, so it does not report its position.
    // In a rule where no term has any, as in the term kinds test above, plain terms do report.
    EXPECT_EQ(q.report(1), 0);
    EXPECT_EQ(q.report(2), 1);
    EXPECT_EQ(get_at_d_string(q.cx->has_outputs, 0), 1u);
    EXPECT_EQ(get_at_d_string(q.cx->has_outputs, 2), 0u);   // an output may not begin with ","
    EXPECT_EQ(get_at_d_string(q.cx->has_outputs, 3), 1u);   // an empty one may be given
    EXPECT_EQ(get_at_dl_tab(q.cx->output_offsets, 0), 0);
    // The label lbl and its zero byte fill bytes 0 to 3, so the empty output of term 3 starts at
    // 4. Its own zero byte moves the next free offset to 5.
    EXPECT_EQ(get_at_dl_tab(q.cx->output_offsets, 3), 4);
    EXPECT_STREQ(get_buff_d_string(q.cx->outputs), "lbl");
    EXPECT_EQ(q.cx->output_offset, 5u);
    // Metadata leaves no trace in the cells: the rule is still one AND over four terms.
    EXPECT_EQ(q.cells(), (std::vector<int32_t>{1, 4, 1000, 1001, 1002, 1003}));
}

// One parser is used for all rules here on purpose, so weights and kinds left over from an earlier
// rule would show in the later checks.
TEST(McatRuleParse, WeightsSetNodeCountWeightsAndKinds)
{
    Parser p;
    ASSERT_EQ(p.parse("12:(AND,(OR,\"a\"))"), 1);
    EXPECT_EQ(p.cx->nb_nodes, 0u);   // no bracket: no node count, though there are operators

    ASSERT_EQ(p.parse("12:(AND[NW],(OR[0.5],\"a\"),(OR[ 0.25 ]\n,\"b\"))"), 1) << p.message();
    // AND is node 0 and the two ORs are 1 and 2. The second OR's bracket also shows that blanks
    // inside it and a line break after it are accepted.
    EXPECT_EQ(p.cx->nb_nodes, 3u);
    EXPECT_EQ(p.kind(0), MCAT_WEIGHT_KIND_NW);
    EXPECT_EQ(p.kind(1), MCAT_WEIGHT_KIND_NONE);
    EXPECT_FLOAT_EQ(p.weight(0), 1.0f);
    EXPECT_FLOAT_EQ(p.weight(1), 0.5f);
    EXPECT_FLOAT_EQ(p.weight(2), 0.25f);

    // Only the innermost OR has a bracket. Its ancestors, nodes 0 and 1, are relabelled as having
    // a weighted descendant, while SENT lies beside that path and stays without a kind.
    ASSERT_EQ(p.parse("12:(AND,(OR,(OR[2],\"a\")),(SENT,\"b\"))"), 1) << p.message();
    EXPECT_EQ(p.cx->nb_nodes, 4u);
    EXPECT_EQ(p.kind(0), MCAT_WEIGHT_KIND_DESCENDANT);
    EXPECT_EQ(p.kind(1), MCAT_WEIGHT_KIND_DESCENDANT);
    EXPECT_EQ(p.kind(2), MCAT_WEIGHT_KIND_NONE);
    EXPECT_EQ(p.kind(3), MCAT_WEIGHT_KIND_NONE);   // kinds of the rule before were emptied
    EXPECT_FLOAT_EQ(p.weight(2), 2.0f);
    // A second weighted node under ancestors relabelled already leaves them so.
    ASSERT_EQ(p.parse("12:(AND,(OR,(SENT[2],\"a\"),(PAR[3],\"b\")),(OR,(AND[F],\"c\")))"), 1) << p.message();
    // Listed in the order the operators open: AND, OR, SENT, PAR, OR, AND. The last keeps its own
    // kind F and turns the OR above it into a descendant kind.
    const int32_t kinds[] = {MCAT_WEIGHT_KIND_DESCENDANT, MCAT_WEIGHT_KIND_DESCENDANT, MCAT_WEIGHT_KIND_NONE,
                             MCAT_WEIGHT_KIND_NONE,       MCAT_WEIGHT_KIND_DESCENDANT, MCAT_WEIGHT_KIND_F};
    for (uint32_t node = 0; node < 6; ++node)
        EXPECT_EQ(p.kind(node), kinds[node]) << node;

    // An F subtree ends at its ")" even once a weighted descendant has relabelled its node.
    ASSERT_EQ(p.parse("12:(OR,(AND[F],(OR[NW],\"a\")),(AND[0.5],\"b\"))"), 1) << p.message();
    EXPECT_EQ(p.kind(1), MCAT_WEIGHT_KIND_DESCENDANT);
    // A numeric weight is refused under F, as the rule table shows, so accepting 0.5 here proves
    // that the parser knew it had left the F subtree. Judging by the kind of node 1 would not do,
    // since that no longer says F.
    EXPECT_FLOAT_EQ(p.weight(3), 0.5f);
    // Inside an F subtree an inner F stays without kind.
    ASSERT_EQ(p.parse("12:(AND[F],(OR[F],\"a\"))"), 1) << p.message();
    EXPECT_EQ(p.kind(1), MCAT_WEIGHT_KIND_NONE);
}

// Term numbers, output labels and concept numbers accumulate over the rules of one parser, while
// cells and term texts describe just the last rule. Whoever reads the context must collect those
// two before the next parse.
TEST(McatRuleParse, StateRunsAcrossRules)
{
    Parser p;
    ASSERT_EQ(p.parse("3:(AND,\"a\":1:x:):77"), 1) << p.message();
    ASSERT_EQ(p.parse("4:(AND,\"b\":2:yy:,\"c\")"), 1) << p.message();
    // Rule 3 used term number 0, so the terms of rule 4 are 1 and 2.
    EXPECT_EQ(p.cells(), (std::vector<int32_t>{1, 2, 1001, 1002}));   // numbers go on
    EXPECT_EQ(p.term_text(0), "b");                                  // texts start again
    EXPECT_EQ(p.cx->next_term, 3);
    // The label x and its zero byte take two bytes, so yy begins at offset 2.
    EXPECT_EQ(get_at_dl_tab(p.cx->output_offsets, 1), 2);
    EXPECT_EQ(std::string(get_buff_d_string(p.cx->outputs) + 2), "yy");
    EXPECT_EQ(get_at_dl_tab(p.cx->rule_concepts, 3), 77);
    EXPECT_EQ(get_at_dl_tab(p.cx->rule_concepts, 4), MCAT_NO_CONCEPT);
    // A failed rule gives its term count and leaves what it wrote.
    EXPECT_EQ(p.parse("5:(AND,\"d\",\"e\" x)"), 0);
    // The term "d" was complete and is counted; "e" is followed by a stray x and is not.
    EXPECT_EQ(p.cx->nb_terms, 1u);
    EXPECT_EQ(p.parse("6(AND"), 0);
    // This rule fails before its first term, and the count must say 0 rather than keep the 1 of
    // the rule before.
    EXPECT_EQ(p.cx->nb_terms, 0u);
    // A ":" that stops the scan still gives the rule concept number.
    EXPECT_EQ(p.parse("7:(AND,\"d\",:5"), 0);
    EXPECT_EQ(get_at_dl_tab(p.cx->rule_concepts, 7), 5);
}

// A term in the field tmac refers to another rule and is recorded as a pair of this rule and that
// one, with or without the @ before the number. A term ending in "]_U:" and a number loses that
// tail, and the number is kept as a link under the term's number.
TEST(McatRuleParse, MacroTermsRecordReferencesAndLinksAreKept)
{
    Parser p;
    ASSERT_EQ(p.parse("5:(AND,_tmac:\"@3\",_tmac:\"2\",\"[c]_U:42\",\"[d]_Ux\")"), 1) << p.message();
    EXPECT_EQ(p.term_text(0), "3");
    EXPECT_EQ(p.fields->macro_field, p.field(0));
    EXPECT_EQ(p.macros->nb_pairs, 2);
    EXPECT_EQ(get_at_dl_tab(p.macros->pairs, 0), 5);
    EXPECT_EQ(get_at_dl_tab(p.macros->pairs, 1), 3);
    // Index 3 is the second half of the second pair, the rule that "2" refers to.
    EXPECT_EQ(get_at_dl_tab(p.macros->pairs, 3), 2);
    EXPECT_EQ(p.term_text(2), "[c]");
    EXPECT_EQ(get_info_hash_long(2, p.cx->term_links), 42u);
    EXPECT_EQ(p.term_text(3), "[d]_Ux");   // no "]_U:" marker: left as written
    EXPECT_EQ(get_info_hash_long(3, p.cx->term_links), QV_NONE);
}

// Several names begin with another operator's name: OR, ORD and ORDDIST, or NOT, NOTIN and
// NOTINDIST. Trying a short one first would read ORDDIST_3 as OR with junk after it. The length
// returned covers the name without the underscore and number, so ORDDIST_3 gives 8.
TEST(McatRuleParse, OperatorNamesAreTriedLongestFirst)
{
    struct NameCase {
        const char *text;
        uint32_t code;
        uint32_t length;
    };
    const NameCase cases[] = {
        {"ORDDIST_3", MCAT_OP_ORDDIST, 8}, {"ORD,", MCAT_OP_ORD, 3},       {"OR,", MCAT_OP_OR, 2},
        {"NOTINSENT", MCAT_OP_NOTINSENT, 9}, {"NOTINDIST_2", MCAT_OP_NOTINDIST, 10}, {"NOTIN,", MCAT_OP_NOTIN, 5},
        {"NOT,", MCAT_OP_NOT, 3},         {"PARPOS_1", MCAT_OP_PARPOS, 7}, {"PAR,", MCAT_OP_PAR, 3},
        {"MINOC_1", MCAT_OP_MINOC, 6},    {"MIN_1", MCAT_OP_MIN, 4},       {"AN", 0, 0},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Preset to a value no case expects, so the 0 wanted for the unknown "AN" must really have
        // been written by the call.
        uint32_t length = 99;
        EXPECT_EQ(get_operator_mcatrules(c.text, &length), c.code);
        EXPECT_EQ(length, c.length);
    }
}

// The counts after one successful parse serve as the baseline. One parser then goes through the
// whole rule table, failures included; a path that forgot to return a table or string would shift
// a count at that very rule.
TEST(McatRuleParse, BorrowedScratchGoesBackToThePoolsOnEveryExit)
{
    Parser p;
    ASSERT_EQ(p.parse("1:(AND,\"a\")"), 1);
    const uint32_t tables = p.cx->dl_pool->object_count;
    const uint32_t strings = p.cx->ds_pool->object_count;
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(c.rule);
        p.parse(c.rule);
        EXPECT_EQ(p.cx->dl_pool->object_count, tables);
        EXPECT_EQ(p.cx->ds_pool->object_count, strings);
    }
}

// Every allocation of a parse refused in turn: the parse fails or succeeds, never claims a
// success it could not store.
TEST(McatRuleParse, RefusedAllocationsFailTheRuleCleanly)
{
    // Chosen to store something of many sorts in one go: weights, a named field, a concept with an
    // output, a macro reference, a link, a numeric condition and a rule concept number.
    const char *rule = "12:(AND[NW],(OR[0.5],_title:\"a\":7:lbl:,_tmac:\"3\"),(OR[0.5],\"[c]_U:4\",_p>2)):9";
    uint64_t nth = 1;
    // Has no upper bound of its own: it ends at the first round in which nothing was refused, when
    // the parse must succeed. At that point nth is one more than the allocations a full parse
    // makes.
    for (;; ++nth) {
        SCOPED_TRACE(nth);
        Parser p;
        int result = 0;
        bool refused = false;
        {
            // The parser is built before this scope, so only allocations of the parse itself are
            // counted. All requests from the nth on fail, which means a second try within the
            // parse cannot hide the refusal.
            qv_test::FailNthAllocation failing(nth, qv_test::FailMode::nth_and_later);
            result = p.parse(rule);
            refused = failing.failed();
        }
        if (!refused) {
            EXPECT_EQ(result, 1);
            break;
        }
        EXPECT_EQ(result, 0);
    }
    EXPECT_GT(nth, 10u);   // the parse did allocate: the loop refused something
}

}  // namespace
