// The request line: which lines the protocol accepts, and what the parsed request and its
// request tree hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvix/tests/request_grammar_fixture.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "zade/dt_ntree.h"

namespace {

// One compiled grammar for the whole program, as the protocol object holds it.
class RequestSyntax : public qvix_test::RequestGrammarSuite {
protected:
    void SetUp() override
    {
        // Each test gets its own parsed object and engine, while the grammar and regex used below
        // come from the suite. Lines parsed within one test share these two objects, and several
        // tests rely on that to check what a new request clears.
        parsed = init_rux_protocol_parsed_obj();
        engine = init_ty_engine();
        ASSERT_NE(parsed, nullptr);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        rm_ty_engine(engine, 0);
        rm_rux_protocol_parsed_obj(parsed, 0);
    }

    // Returns 1 for an accepted line and 0 for a rejected one. Each call clears the tree of the
    // one before, so nodes fetched with at() must be fetched again after another parse.
    int parse(const std::string &line) { return parse_request_rux_protocol(parsed, line.c_str(), grammar, engine); }

    // The node at a path of child names below "Top", each step the first child of that name.
    dt_ntree_node *at(std::initializer_list<const char *> names)
    {
        // Id 0 is the "Top" node, so an empty path gives Top itself. A missing step ends the walk
        // with nullptr, which attribute() and child_names() accept.
        uint32_t id = 0;
        for (const char *name : names) {
            id = get_childid_from_childname_dt_ntree(id, name, parsed->tree);
            if (id == QV_NONE_ID)
                return nullptr;
        }
        return get_node_dt_ntree(id, parsed->tree);
    }
    std::string attribute(const dt_ntree_node *node, const char *name)
    {
        d_string *value = init_d_string(10);
        // Returned for a null node as well as for a missing attribute, so a wrong path shows up as
        // a failed comparison and not as a crash. It also keeps an absent attribute apart from an
        // empty one.
        std::string result = "<none>";
        if (node != nullptr && get_info_dt_ntree_node(value, name, node) != 0)
            result = get_buff_d_string(value);
        free_d_string(value);
        return result;
    }
    std::vector<std::string> child_names(const dt_ntree_node *node)
    {
        std::vector<std::string> names;
        // Names come in the order the children are linked, with repeats kept, so a comparison
        // checks order and number at once. A null node gives an empty list.
        for (uint32_t i = 0; node != nullptr && i < get_nb_children_dt_ntree_node(node); i++)
            names.push_back(get_node_name_dt_ntree(get_childid_dt_ntree(node->id, i, parsed->tree), parsed->tree));
        return names;
    }

    // What the name lookups give when there is no such child or token type. It is compared with,
    // never used as an id.
    static constexpr uint32_t QV_NONE_ID = 100000000;
    rux_protocol_parsed_obj *parsed = nullptr;
    ty_engine *engine = nullptr;
};

// The shortest FSEARCH line used here: ranges, sort, BLNDISP and one type group with one query.
// Other tests also parse it to have a tree that a later request must clear.
const char kMinimal[] =
    "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";

TEST_F(RequestSyntax, MinimalFsearch)
{
    // On failure the message shows the text at which the parser stopped. The assertion is fatal
    // because the checks below read the tree.
    ASSERT_EQ(parse(kMinimal), 1) << get_str_at_parse_error_point_ty(engine);
    EXPECT_STREQ(get_buff_d_string(parsed->request), kMinimal);
    dt_ntree_node *query = at({"query"});
    ASSERT_NE(query, nullptr);
    // TYPE is used for two things: on the query node it holds the command word, and on the TYPE
    // node below a type group it holds the quoted value, without its quotes.
    EXPECT_EQ(attribute(query, "TYPE"), "FSEARCH");
    EXPECT_EQ(child_names(query),
              (std::vector<std::string>{"docrange", "daterange", "sort", "blndisp", "type_query"}));
    EXPECT_EQ(attribute(at({"query", "docrange"}), "TO"), "9");
    EXPECT_EQ(attribute(at({"query", "type_query"}), "QUERY"), "cats");
    EXPECT_EQ(attribute(at({"query", "type_query", "TYPE"}), "TYPE"), "body");
}

// Pieces of well-formed lines, to vary one element at a time.
const std::string kRange = "FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 ";
// Has no space at either end, while the range piece ends in one. Single spaces are part of the
// syntax, so pieces must be joined without doubling or losing one.
const std::string kGroup = "TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";
// Built from the range piece at start-up, which works because objects of one source file are
// initialised in the order they are defined.
const std::string kBsearchHead = "BSEARCH " + kRange + "BLNDISP=0 ";

struct LineCase {
    const char *what;
    std::string line;
    // The value parse() must return, 1 or 0, so it can be compared directly.
    int accepted;
};

// The lines are parsed one after another into the same objects. An accepted line that follows a
// rejected one therefore also shows that a failed parse does not spoil the next.
TEST_F(RequestSyntax, AcceptsAndRejectsLines)
{
    // For most commands a second space, a missing one or a trailing character is an error, while
    // CSEARCH takes tabs, line ends and spaces around "=". GETDOC takes the rest of the line as
    // its address, so it has no ENDRQ. For BSEARCH, two trailing options pass with BTERM and
    // without NBTERM, and DUMP_FIELD with its DUMP_TERM counts as one option. The RELDOC line that
    // stops after BLNCONSTR ends in a space, not in ENDRQ.
    const LineCase cases[] = {
        {"minimal", kMinimal, 1},
        {"MORE before FSEARCH", "MORE " + std::string(kMinimal), 1},
        {"MORE without its space", "MORE" + std::string(kMinimal), 0},
        {"underscore command", "_FSEARCH " + kRange + "BLNDISP=0 " + kGroup, 1},
        {"leading options of every value kind",
         "FSEARCH INDEX_PREFIX=\"idx one\" REL=a,b NB_CONCEPT_RETURN=3 REL_DISPLAY=01 TYPE_QUERY_LOGIC=AND "
         "LOC_X=-1.5 MAX_DIST_FROM_LOC=2.5 INTCONSTR={date>3} SORTEXPR={a desc} CCD_DISP=1 " +
             kRange + "BLNDISP=0 " + kGroup,
         1},
        {"STFD after SORT", "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=2 STFD=a:1,b:2 BLNDISP=0 " + kGroup, 1},
        {"NORMBOOL", "FSEARCH " + kRange + "NORMBOOL=a,b|c BLNDISP=0 " + kGroup, 1},
        {"BLNCONSTR with an escaped brace", "FSEARCH " + kRange + "BLNCONSTR={a\\}b} BLNDISP=0 " + kGroup, 1},
        {"Boolean return block",
         "FSEARCH " + kRange + "BLNDISP=1 BLNRTN=\"x\",\"y\" BLNSORT=1,2 MAXBLN=5 " + kGroup, 1},
        {"Boolean return block with BLNFBAL",
         "FSEARCH " + kRange + "BLNDISP=1 BLNRTN=\"x\" BLNSORT=1 BLNFBAL=0.5,1 MAXBLN=5 " + kGroup, 1},
        {"NBTERM", "FSEARCH " + kRange + "BLNDISP=0 NBTERM=\"n1\",\"n2\" " + kGroup, 1},
        {"group with BTERM and WEIGHT",
         "FSEARCH " + kRange + "BLNDISP=0 TYPE=\"a\",\"b\" QUERY=\"q\" BTERM=\"t\" WEIGHT=3 ENDTYPE ENDRQ", 1},
        {"SQUERY with nested braces and escapes",
         "FSEARCH " + kRange + "BLNDISP=0 TYPE=\"a\" SQUERY={x {y z} \\{} WEIGHT=2 ENDTYPE ENDRQ", 1},
        {"two type groups",
         "FSEARCH " + kRange + "BLNDISP=0 TYPE=\"a\" QUERY=\"q\" ENDTYPE TYPE=\"b\" QUERY=\"r\" ENDTYPE ENDRQ", 1},
        {"minimal BSEARCH", kBsearchHead + "QUERY={a AND b} ENDRQ", 1},
        {"BSEARCH lists and one trailing option",
         "_BSEARCH SESSION_KEY=\"k\" " + kRange + "NORMBOOL=a BLNDISP=0 BTERM=\"t\" NBTERM=\"n\" QUERY={a} "
         "TIMESAMPLINGBYDAY ENDRQ",
         1},
        {"BSEARCH two trailing options after BTERM",
         kBsearchHead + "BTERM=\"t\" QUERY={a} TIMESAMPLING DUMP_FIELD=\"f\" DUMP_TERM=\"v w\" ENDRQ", 1},
        {"BSEARCH two trailing options without BTERM",
         kBsearchHead + "QUERY={a} TIMESAMPLING DUMP_FIELD=\"f\" DUMP_TERM=\"v\" ENDRQ", 0},
        {"BSEARCH two trailing options with NBTERM",
         kBsearchHead + "BTERM=\"t\" NBTERM=\"n\" QUERY={a} TIMESAMPLING TIMESAMPLINGBYDAY ENDRQ", 0},
        {"BSEARCH three trailing options",
         kBsearchHead + "BTERM=\"t\" QUERY={a} TIMESAMPLING TIMESAMPLING TIMESAMPLING ENDRQ", 0},
        {"QASEARCH", "QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=10 FIELDS=\"a,b\" QUERY={who} ENDRQ", 1},
        {"QASEARCH options",
         "_QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=10 FIELDS=\"a\" QUERY={who} DATA_SOURCE=\"web\" OTHER=\"x\" ENDRQ",
         1},
        {"ISEARCH", "ISEARCH TERMS=\"a b,c\" ENDRQ", 1},
        {"CSEARCH with tabs and spaces",
         "CSEARCH\t MAX_ENTITIES = \"5\"  SQUERY\t=\t{x \\} y}\r\nCONCEPT_SET=\"p,q\" ENDRQ", 1},
        {"CSEARCH without a parameter", "CSEARCH ENDRQ", 0},
        {"CSEARCH without whitespace", "CSEARCHMAX_ENTITIES=\"5\" ENDRQ", 0},
        {"RELDOC",
         "RELDOC INDEX_PREFIX=\"p\" FROM=0 TO=9 FROMDATE=0 TODATE=0 BOOL_FIELD=\"site/3/OR/host\" "
         "QUERY_FIELD=\"url\" QUERY=\"u1\" TERMS_TO_IGNORE={_site:\"a\\\"b\",_lang=\"en\"} ENDRQ",
         1},
        {"RELDOC ending after BLNCONSTR",
         "RELDOC INDEX_PREFIX=\"p\" FROM=0 TO=9 FROMDATE=0 TODATE=0 BOOL_FIELD=\"s/1\" QUERY_FIELD=\"u\" "
         "QUERY=\"q\" BLNCONSTR={x} ",
         1},
        {"PING", "PING ENDRQ", 1},
        {"MORE PING", "MORE PING ENDRQ", 1},
        {"GETDOC", "GETDOC http://a b", 1},
        {"_GETDOC", "_GETDOC x", 1},
        {"GETDOC without an address", "GETDOC ", 0},
        {"two spaces after the command", "FSEARCH  " + kRange + "BLNDISP=0 " + kGroup, 0},
        {"two spaces before ENDRQ", "FSEARCH " + kRange + "BLNDISP=0 TYPE=\"b\" QUERY=\"c\" ENDTYPE  ENDRQ", 0},
        {"no space before ENDRQ", "FSEARCH " + kRange + "BLNDISP=0 TYPE=\"b\" QUERY=\"c\" ENDTYPEENDRQ", 0},
        {"space after ENDRQ", std::string(kMinimal) + " ", 0},
        {"line end left in", std::string(kMinimal) + "\n", 0},
        {"empty quoted value", "FSEARCH " + kRange + "BLNDISP=0 TYPE=\"b\" QUERY=\"\" ENDTYPE ENDRQ", 0},
        {"empty number", "FSEARCH FROM= TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup, 0},
        {"empty list value", "FSEARCH " + kRange + "BLNDISP=0 TYPE=\"b\",\"\" QUERY=\"c\" ENDTYPE ENDRQ", 0},
        {"empty NORMBOOL term", "FSEARCH " + kRange + "NORMBOOL=a,,b BLNDISP=0 " + kGroup, 0},
        {"lower-case command", "fsearch " + kRange + "BLNDISP=0 " + kGroup, 0},
        {"elements out of order", "FSEARCH TO=9 FROM=0 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup, 0},
        {"no type group", "FSEARCH " + kRange + "BLNDISP=0 ENDRQ", 0},
        {"BLNDISP not binary", "FSEARCH " + kRange + "BLNDISP=2 " + kGroup, 0},
        {"PING with two spaces", "PING  ENDRQ", 0},
        {"empty line", "", 0},
    };
    for (const LineCase &c : cases) {
        // Not fatal, so one run reports all the lines that go wrong, each with its description.
        EXPECT_EQ(parse(c.line), c.accepted) << c.what << ": " << c.line;
        // A rejected line leaves the request text of the last accepted one.
        if (c.accepted == 1) {
            // The whole line is kept, including a leading MORE.
            EXPECT_EQ(get_buff_d_string(parsed->request), c.line) << c.what;
        }
    }
}

TEST_F(RequestSyntax, SimpleCommandsSetFlagsAndLeaveOnlyTop)
{
    ASSERT_EQ(parse("PING ENDRQ"), 1);
    EXPECT_EQ(parsed->ping, 1);
    EXPECT_EQ(parsed->more, 0);
    // One node means Top alone: PING is reported by its flag and builds nothing in the tree.
    EXPECT_EQ(nb_nodes_dt_ntree(parsed->tree), 1u);

    ASSERT_EQ(parse("MORE PING ENDRQ"), 1);
    EXPECT_EQ(parsed->ping, 1);
    // MORE is a flag beside the command's own, so both are set for the same line.
    EXPECT_EQ(parsed->more, 1);

    ASSERT_EQ(parse("GETDOC http://host/a b?c=d e"), 1);
    EXPECT_EQ(parsed->get_doc, 1);
    EXPECT_EQ(parsed->ping, 0);   // cleared by the new request
    // The address keeps its spaces, as it runs to the end of the line.
    EXPECT_STREQ(get_buff_d_string(parsed->url), "http://host/a b?c=d e");

    ASSERT_EQ(parse("ISEARCH TERMS=\"cat,dog food\" ENDRQ"), 1);
    EXPECT_EQ(parsed->isearch, 1);
    // The terms stay one text with the comma in it. Splitting them is not done at this stage.
    EXPECT_STREQ(get_buff_d_string(parsed->isearch_terms), "cat,dog food");
    // Unlike PING, ISEARCH leaves a node of its own name below Top.
    EXPECT_NE(at({"ISEARCH"}), nullptr);
    EXPECT_EQ(parsed->get_doc, 0);
    // The address of the GETDOC request before must be gone, or a later reader could take it for
    // part of this request.
    EXPECT_STREQ(get_buff_d_string(parsed->url), "");
}

TEST_F(RequestSyntax, ClearingForgetsTheTreeOfTheLastRequest)
{
    ASSERT_EQ(parse(kMinimal), 1);
    // Makes sure there is something to clear, as the check after the PING would otherwise pass
    // without proving anything.
    ASSERT_GT(nb_nodes_dt_ntree(parsed->tree), 1u);
    ASSERT_EQ(parse("PING ENDRQ"), 1);
    EXPECT_EQ(nb_nodes_dt_ntree(parsed->tree), 1u);
    EXPECT_EQ(at({"query"}), nullptr);
    // A line that fails half way left what its actions made; the next clear takes it.
    EXPECT_EQ(parse("FSEARCH " + kRange + "BLNDISP=0 TYPE=\"b\" QUERY=\"c\" ENDTYPE ENDRQ x"), 0);
    ASSERT_EQ(parse("PING ENDRQ"), 1);
    EXPECT_EQ(nb_nodes_dt_ntree(parsed->tree), 1u);
}

TEST_F(RequestSyntax, NumbersAreWrittenBackInDecimal)
{
    // Leading zeros go and the base stays ten: 007 becomes 7, 0010 becomes 10 and not 8, and 099
    // becomes 99. BLNDISP is not treated as a number and keeps its zero.
    ASSERT_EQ(parse("FSEARCH FROM=007 TO=0010 FROMDATE=20200101 TODATE=099 SORT=03 STFD=x BLNDISP=01 " + kGroup), 1);
    EXPECT_EQ(attribute(at({"query", "docrange"}), "FROM"), "7");
    EXPECT_EQ(attribute(at({"query", "docrange"}), "TO"), "10");
    EXPECT_EQ(attribute(at({"query", "daterange"}), "FROMDATE"), "20200101");
    EXPECT_EQ(attribute(at({"query", "daterange"}), "TODATE"), "99");
    EXPECT_EQ(attribute(at({"query", "sort"}), "SORT"), "3");
    EXPECT_EQ(attribute(at({"query", "sort"}), "STFD"), "x");
    EXPECT_EQ(attribute(at({"query", "blndisp"}), "BLNDISP"), "01");   // as written
}

struct NormboolCase {
    const char *list;
    // The expected group is the number of "|" to the right of the term: in a,b|c both a and b have
    // one bar after them and get 1, and c gets 0. In a|b|c the groups are 2, 1 and 0.
    std::vector<std::pair<std::string, std::string>> terms;   // term, group
};

TEST_F(RequestSyntax, NormboolGroupsFromTheRight)
{
    const NormboolCase cases[] = {
        {"a,b|c", {{"a", "1"}, {"b", "1"}, {"c", "0"}}},
        {"a|b|c", {{"a", "2"}, {"b", "1"}, {"c", "0"}}},
        {"a|b,c", {{"a", "1"}, {"b", "0"}, {"c", "0"}}},
        {"solo", {{"solo", "0"}}},
    };
    for (const NormboolCase &c : cases) {
        ASSERT_EQ(parse("FSEARCH " + kRange + "NORMBOOL=" + c.list + " BLNDISP=0 " + kGroup), 1) << c.list;
        // The list is a chain and not a row of siblings: the first term is "normbool" below the
        // query node, and each later one is a "NORMBOOL" child of the term before it.
        dt_ntree_node *node = at({"query", "normbool"});
        for (size_t i = 0; i < c.terms.size(); i++) {
            ASSERT_NE(node, nullptr) << c.list << " term " << i;
            EXPECT_STREQ(get_name_dt_ntree_node(node), i == 0 ? "normbool" : "NORMBOOL");
            EXPECT_EQ(attribute(node, "BOOL_TERM"), c.terms[i].first) << c.list;
            EXPECT_EQ(attribute(node, "BOOL_TERM_AND"), c.terms[i].second) << c.list << " " << c.terms[i].first;
            // Steps down to the next term. After the last one this must give nullptr, and the
            // check after the loop uses that to show no extra term was made.
            node = get_child_from_childname_dt_ntree(node->id, "NORMBOOL", parsed->tree);
        }
        EXPECT_EQ(node, nullptr) << c.list;
    }
}

TEST_F(RequestSyntax, FsearchTreeHoldsEveryPartInRequestOrder)
{
    // Uses the optional parts together: repeated options, a constraint, the Boolean return block,
    // NBTERM lists and two type groups, one with QUERY and one with SQUERY.
    ASSERT_EQ(parse("_FSEARCH REL=x REL=y INDEX_PREFIX=\"p\" SORTEXPR={a desc} " + kRange +
                    "BLNCONSTR={s:1} BLNDISP=1 BLNRTN=\"r1\",\"r2\" BLNSORT=1,2 BLNFBAL=0.5 MAXBLN=9 "
                    "NBTERM=\"n1\",\"n2\" TYPE=\"t1\",\"t2\" QUERY=\"q1\" BTERM=\"b1\",\"b2\" WEIGHT=4 ENDTYPE "
                    "TYPE=\"t3\" SQUERY={x {y}} ENDTYPE ENDRQ"),
              1);
    dt_ntree_node *query = at({"query"});
    EXPECT_EQ(attribute(query, "TYPE"), "_FSEARCH");
    // The line has two type groups but the query node has one type_query child, because the second
    // group hangs below the first.
    EXPECT_EQ(child_names(query), (std::vector<std::string>{"option", "docrange", "daterange", "sort",
                                                            "boolean_constraints_expr", "blndisp", "nbterm",
                                                            "type_query"}));
    dt_ntree_node *option = at({"query", "option"});
    EXPECT_EQ(attribute(option, "REL"), "x");   // the leftmost of a repeated option
    EXPECT_EQ(attribute(option, "INDEX_PREFIX"), "p");
    EXPECT_EQ(attribute(option, "SORTEXPR"), "a desc");
    // Three and not four: the second REL adds no attribute of its own.
    EXPECT_EQ(get_nb_attributes_dt_ntree_node(option), 3u);
    EXPECT_EQ(attribute(at({"query", "boolean_constraints_expr"}), "BLNCONSTR"), "s:1");

    dt_ntree_node *blndisp = at({"query", "blndisp"});
    EXPECT_EQ(attribute(blndisp, "MAXBLN"), "9");
    EXPECT_EQ(child_names(blndisp), (std::vector<std::string>{"BLNRTN", "BLNSORT", "BLNFBAL"}));
    // The values of a list nest: r1 is on the first BLNRTN node and r2 on a child of that node
    // with the same name. BLNSORT, NBTERM and TYPE lists are built the same way, so a reader walks
    // down and not across.
    EXPECT_EQ(attribute(at({"query", "blndisp", "BLNRTN"}), "BLNRTN"), "r1");
    EXPECT_EQ(attribute(at({"query", "blndisp", "BLNRTN", "BLNRTN"}), "BLNRTN"), "r2");
    EXPECT_EQ(attribute(at({"query", "blndisp", "BLNSORT", "BLNSORT"}), "BLNSORT"), "2");
    EXPECT_EQ(attribute(at({"query", "blndisp", "BLNFBAL"}), "BLNFBAL"), "0.5");
    EXPECT_EQ(attribute(at({"query", "nbterm"}), "NBTERM"), "n1");
    EXPECT_EQ(attribute(at({"query", "nbterm", "nbterm"}), "NBTERM"), "n2");

    dt_ntree_node *first = at({"query", "type_query"});
    // The next group comes last among the children, after this group's own TYPE and BTERM. QUERY
    // and WEIGHT are attributes and so are not in the list.
    EXPECT_EQ(child_names(first), (std::vector<std::string>{"TYPE", "BTERM", "type_query"}));
    EXPECT_EQ(attribute(first, "QUERY"), "q1");
    EXPECT_EQ(attribute(first, "WEIGHT"), "4");
    EXPECT_EQ(attribute(at({"query", "type_query", "TYPE", "TYPE"}), "TYPE"), "t2");
    EXPECT_EQ(attribute(at({"query", "type_query", "BTERM"}), "BTERM"), "b1");
    // Later BTERM values are linked as NBTERM but keep their BTERM attribute.
    EXPECT_EQ(attribute(at({"query", "type_query", "BTERM", "NBTERM"}), "BTERM"), "b2");
    dt_ntree_node *second = at({"query", "type_query", "type_query"});
    // The outer braces are dropped and the inner pair is kept. A group has either QUERY or SQUERY,
    // so the other reads as missing.
    EXPECT_EQ(attribute(second, "SQUERY"), "x {y}");
    EXPECT_EQ(attribute(second, "QUERY"), "<none>");
    EXPECT_EQ(attribute(at({"query", "type_query", "type_query", "TYPE"}), "TYPE"), "t3");
    // The same node reached by a written path, which starts with "Top", whereas at() begins below
    // it.
    EXPECT_NE(get_node_from_path_dt_ntree("Top/query/type_query/type_query/TYPE", parsed->tree), nullptr);
}

TEST_F(RequestSyntax, BsearchTreePlacesBtermBetweenBlndispAndNbterm)
{
    // In the line BTERM and NBTERM come before QUERY and the option last, and the children of the
    // query node must follow that order.
    ASSERT_EQ(parse(kBsearchHead + "BTERM=\"t1\",\"t2\" NBTERM=\"n\" QUERY={a AND {b}} TIMESAMPLING ENDRQ"), 1);
    dt_ntree_node *query = at({"query"});
    EXPECT_EQ(attribute(query, "TYPE"), "BSEARCH");
    EXPECT_EQ(child_names(query), (std::vector<std::string>{"docrange", "daterange", "sort", "blndisp", "BTERM",
                                                            "nbterm", "bsearch_query_expr", "option"}));
    EXPECT_EQ(attribute(at({"query", "BTERM", "NBTERM"}), "BTERM"), "t2");
    EXPECT_EQ(attribute(at({"query", "bsearch_query_expr"}), "QUERY"), "a AND {b}");
    // An option written without a value is stored with the value 1.
    EXPECT_EQ(attribute(at({"query", "option"}), "TIMESAMPLING"), "1");
}

TEST_F(RequestSyntax, TwoTrailingOptionsMergeIntoOne)
{
    // Two options are written here, since DUMP_FIELD and DUMP_TERM form one. Their three
    // attributes must end up on a single option node.
    ASSERT_EQ(parse(kBsearchHead + "BTERM=\"t\" QUERY={a} TIMESAMPLING DUMP_FIELD=\"f\" DUMP_TERM=\"v\" ENDRQ"), 1);
    std::vector<std::string> names = child_names(at({"query"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "option"), 1);
    dt_ntree_node *option = at({"query", "option"});
    EXPECT_EQ(attribute(option, "TIMESAMPLING"), "1");
    EXPECT_EQ(attribute(option, "DUMP_FIELD"), "f");
    EXPECT_EQ(attribute(option, "DUMP_TERM"), "v");

    // The DUMP option written first keeps both of its attributes.
    ASSERT_EQ(parse(kBsearchHead + "BTERM=\"t\" QUERY={a} DUMP_FIELD=\"f\" DUMP_TERM=\"v\" TIMESAMPLINGBYDAY ENDRQ"),
              1);
    // Fetched again because the second parse built a new tree, and the old pointer belonged to the
    // first.
    option = at({"query", "option"});
    EXPECT_EQ(attribute(option, "TIMESAMPLINGBYDAY"), "1");
    EXPECT_EQ(attribute(option, "DUMP_FIELD"), "f");
    EXPECT_EQ(attribute(option, "DUMP_TERM"), "v");
}

TEST_F(RequestSyntax, QasearchTreeHoldsOptionsAndFieldsLastFirst)
{
    // Four options are written but two attributes are expected: the second CONCEPT_SET gives way
    // to the first, and OTHER is accepted by the syntax without being stored.
    ASSERT_EQ(parse("QASEARCH FROM_A=0 TO_A=05 FROM_D=1 TO_D=10 FIELDS=\"a,b,c\" QUERY={who is it} "
                    "CONCEPT_SET=\"c1\" OTHER=\"x\" CONCEPT_SET=\"c2\" BSEARCH_AND=\"y\" ENDRQ"),
              1);
    dt_ntree_node *query = at({"query"});
    EXPECT_EQ(attribute(query, "TYPE"), "QASEARCH");
    // Kept as written, unlike FROM and TO of an FSEARCH, which lose their leading zeros.
    EXPECT_EQ(attribute(query, "TO_A"), "05");
    EXPECT_EQ(attribute(query, "TO_D"), "10");
    EXPECT_EQ(attribute(query, "QUERY"), "who is it");
    EXPECT_EQ(child_names(query), (std::vector<std::string>{"option", "field"}));
    dt_ntree_node *option = at({"query", "option"});
    EXPECT_EQ(attribute(option, "CONCEPT_SET"), "c1");
    EXPECT_EQ(attribute(option, "BSEARCH_AND"), "y");
    EXPECT_EQ(get_nb_attributes_dt_ntree_node(option), 2u);
    // The fields nest with the last one outermost: "a,b,c" gives c, below it b, and below that a.
    // Code that needs the order of the request has to start at the deepest node.
    EXPECT_EQ(attribute(at({"query", "field"}), "FIELD"), "c");
    EXPECT_EQ(attribute(at({"query", "field", "field"}), "FIELD"), "b");
    EXPECT_EQ(attribute(at({"query", "field", "field", "field"}), "FIELD"), "a");

    ASSERT_EQ(parse("QASEARCH FROM_A=0 TO_A=5 FROM_D=1 TO_D=10 FIELDS=\"a\" QUERY={w} ENDRQ"), 1);
    // Without options there is no option node at all, not an empty one, so a reader must expect it
    // to be missing.
    EXPECT_EQ(child_names(at({"query"})), (std::vector<std::string>{"field"}));
}

TEST_F(RequestSyntax, CsearchFillsItsFields)
{
    // Gives both BQUERY and SQUERY, and leaves out MAX_ENTITIES, to show which query is kept and
    // how a parameter that was not given reads.
    ASSERT_EQ(parse("CSEARCH MAX_CONCEPTS=\"12\" BQUERY={a \\} b} CONCEPT_SET = \"p,q r\"\tSQUERY={s} ENDRQ"), 1);
    EXPECT_EQ(parsed->csearch, 1);
    EXPECT_EQ(parsed->max_concepts, 12);
    EXPECT_EQ(parsed->max_entities, RUX_PROTOCOL_NOT_GIVEN);
    // 1 stands for SQUERY and 0 for BQUERY. Kind and text must change together, so the text
    // checked next is that of the SQUERY.
    EXPECT_EQ(parsed->csearch_query_kind, 1);   // the last query given
    EXPECT_STREQ(get_buff_d_string(parsed->csearch_query), "s");
    ASSERT_EQ(get_nb_strings_d_strings(parsed->concept_set), 2u);
    // The value is split at the comma alone, so "q r" remains one entry with its space.
    EXPECT_STREQ(get_at_d_strings(nullptr, parsed->concept_set, 1), "q r");
    EXPECT_EQ(nb_nodes_dt_ntree(parsed->tree), 1u);

    ASSERT_EQ(parse("CSEARCH MAX_ENTITIES=\"3\" BQUERY={a \\} b} ENDRQ"), 1);
    EXPECT_EQ(parsed->max_entities, 3);
    // The 12 of the request before must not survive: a parameter left out goes back to the
    // not-given mark. The same holds for the concept set, which is empty again below.
    EXPECT_EQ(parsed->max_concepts, RUX_PROTOCOL_NOT_GIVEN);
    EXPECT_EQ(parsed->csearch_query_kind, 0);
    // The backslash keeps the brace from closing the value, and it stays in the stored text, so
    // whoever reads the query still has to deal with it.
    EXPECT_STREQ(get_buff_d_string(parsed->csearch_query), "a \\} b");
    EXPECT_EQ(get_nb_strings_d_strings(parsed->concept_set), 0u);
}

TEST_F(RequestSyntax, ReldocSplitsItsBooleanFields)
{
    // BOOL_FIELD entries are separated by commas and their parts by slashes: field, limit,
    // operator, query field. "site/3/OR/host" fills all four, and "lang/1//" leaves the last two
    // empty.
    ASSERT_EQ(parse("RELDOC INDEX_PREFIX=\"news\" FROM=2 TO=012 FROMDATE=19990101 TODATE=x "
                    "BOOL_FIELD=\"site/3/OR/host,lang/1//\" QUERY_FIELD=\"url\" QUERY=\"http://a\" "
                    "BLNCONSTR={k:v} TERMS_TO_IGNORE={_site:\"a\\\"b\",_lang=\"en\"} ENDRQ"),
              1);
    EXPECT_EQ(parsed->reldoc, 1);
    EXPECT_EQ(nb_nodes_dt_ntree(parsed->tree), 1u);
    EXPECT_STREQ(get_buff_d_string(parsed->reldoc_index_prefix), "news");
    EXPECT_STREQ(get_buff_d_string(parsed->reldoc_query_field), "url");
    EXPECT_STREQ(get_buff_d_string(parsed->reldoc_query), "http://a");
    EXPECT_STREQ(get_buff_d_string(parsed->reldoc_constraints), "k:v");
    EXPECT_EQ(parsed->reldoc_from, 2);
    // 012 is read in base ten and gives 12, not 10.
    EXPECT_EQ(parsed->reldoc_to, 12);
    EXPECT_EQ(parsed->reldoc_from_date, 19990101);
    // A date that is no number is accepted by the syntax and stored as 0.
    EXPECT_EQ(parsed->reldoc_to_date, 0);
    ASSERT_EQ(parsed->reldoc_nb_entries, 2);
    // Field, operator and query field of each entry. The limits are kept apart because they are
    // numbers in a table of their own.
    const char *expected[2][3] = {{"site", "OR", "host"}, {"lang", "", ""}};
    const int32_t limits[2] = {3, 1};
    // The four lists run in parallel, and position i in each belongs to the same entry. An empty
    // part must still take its place, or the lists would shift against each other.
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_STREQ(get_at_d_strings(nullptr, parsed->reldoc_fields, i), expected[i][0]);
        EXPECT_STREQ(get_at_d_strings(nullptr, parsed->reldoc_operators, i), expected[i][1]);
        EXPECT_STREQ(get_at_d_strings(nullptr, parsed->reldoc_query_fields, i), expected[i][2]);
        EXPECT_EQ(get_at_dl_tab(parsed->reldoc_limits, i), limits[i]);
    }
    ASSERT_EQ(get_nb_strings_d_strings(parsed->ignore_fields), 2u);
    // The leading underscore is not part of the name, and either ":" or "=" may stand between name
    // and value: the line uses one for site and the other for lang. The backslash before the inner
    // quote stays in the value.
    EXPECT_STREQ(get_at_d_strings(nullptr, parsed->ignore_fields, 0), "site");
    EXPECT_STREQ(get_at_d_strings(nullptr, parsed->ignore_values, 0), "a\\\"b");
    EXPECT_STREQ(get_at_d_strings(nullptr, parsed->ignore_fields, 1), "lang");
    EXPECT_STREQ(get_at_d_strings(nullptr, parsed->ignore_values, 1), "en");
}

TEST_F(RequestSyntax, IndexPrefixOptionActionReadsItsSecondValue)
{
    tlex_token *keyword = init_tlex_token();
    tlex_token *value = init_tlex_token();
    strcpy_d_string(keyword->match, "INDEX_PREFIX=\"");
    strcpy_d_string(value->match, "news");
    // Calls the action directly with the values a rule would hand it: the matched keyword first,
    // the text second. The prefix must come from the second, as the keyword token holds just
    // INDEX_PREFIX and its opening quote.
    void *values[] = {keyword, value};
    auto *node =
        static_cast<dt_ntree_node *>(set_bsearch_index_prefix_opt_rux_fsearch_protocol_parsed_obj(parsed, values));
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(get_name_dt_ntree_node(node), "option");
    EXPECT_EQ(attribute(node, "INDEX_PREFIX"), "news");
    // The tokens were made by this test, and the array merely points at them, so they are removed
    // here once the node has been checked.
    rm_tlex_token(value, 0);
    rm_tlex_token(keyword, 0);
}

TEST_F(RequestSyntax, QueryLexerHasItsTwoTokens)
{
    // Built from the suite's regex but owned by this test, which removes it at the end. An unknown
    // token name would give QV_NONE_ID, so the two checks show that both names are defined.
    tlex *query_lexer = build_tlex_rux_fsearch_protocol_query(regex);
    ASSERT_NE(query_lexer, nullptr);
    EXPECT_NE(get_token_type_tlex(query_lexer, "OPEN"), QV_NONE_ID);
    EXPECT_NE(get_token_type_tlex(query_lexer, "ENDRQ"), QV_NONE_ID);
    rm_tlex(query_lexer, 0);
}

}   // namespace
