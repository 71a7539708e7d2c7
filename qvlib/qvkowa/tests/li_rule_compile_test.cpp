// Every rule kind compiled into the exact trigger sequences the run time reads, at debug
// levels 0, 1 and 2; OR alternatives expanded over their hosts; the build's calling order.
#include "qvkowa/li_build/li_rule_compile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace rule_compile_test {

// Words, tags and the group tokens each come out whole.
constexpr char kPatterns[] = "[A-Za-z][A-Za-z0-9]*,2\n"
                             "[:][A-Za-z][A-Za-z]*,2\n"
                             "_[A-Za-z][A-Za-z]*[{],6\n"
                             "_ref\\[[A-Za-z_]*\\][{],6\n"
                             "[}]_[A-Za-z],6\n"
                             "[}][>],6\n"
                             "[-{}()<>,;=!'/|.#$%&*+?^~],5\n"
                             "[ \t]+,1\n";

// Passed as the rule id at debug level 0, where no id is written into the trigger; it also marks a
// field id not yet set.
constexpr uint32_t kNone = LI_BUILDER_NONE;
constexpr uint32_t kId = 12;   // the rule id given at debug levels 1 and 2

// A sequence as written in the tables: "'w'" the letter of w, "#f" the id of field TITLE,
// "E" the terminator, anything else a number.
using Seq = std::vector<std::string>;
using Ops = std::vector<uint32_t>;

// Picks the compile function and its flags in run(). The paired names share one function:
// C_CONCEPT, INTERNAL_C and the _UNIQ kinds differ from their partner only in the last flag, and
// REMOVE and COREF_RULE go through the same call as RULE.
enum Kind { CONCEPT, C_CONCEPT, COREF, RULE, REMOVE, COREF_RULE, PREDICATE, PREDICATE_UNIQ, SEQUENCE,
            SEQUENCE_UNIQ, NO_BREAK, INTERNAL, INTERNAL_C };

// One row of a table: a rule text, how to compile it, and the whole list of triggers it must add.
// An empty list means the rule stores nothing, which is not the same as the compile call failing.
struct Case {
    const char *what;
    Kind kind;
    uint32_t debug;
    const char *text;
    std::vector<Seq> triggers;   // every trigger the rule stores, in order
    // Zero means no priority was given with the rule; the name's own value then applies, or 10 if
    // it has none. The row with 7 shows that number after "29" where the others show 10.
    int32_t priority = 0;
};

// The grammar is built once and shared by the whole suite. The test framework makes a new fixture
// object for each test, so builder, engine, tokenizer and repository start fresh, and letters,
// symbols and set counts never pass from one test to another.
class LiRuleCompile : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        // Drops a repository that earlier tests in the same program may have left current.
        delete_li_repository();
        // Needed only while the grammar is being built, so it is released at once; the grammar is
        // used long after.
        treg_engine *engine = init_treg_engine();
        grammar_ = build_ty_li_rules(engine);
        rm_treg_engine(engine, 0);
        ASSERT_NE(grammar_, nullptr);
        grammar_->count = 1;   // the suite's own use; each test's repository takes another
    }
    static void TearDownTestSuite()
    {
        // Gives back the suite's own use, after the last test's repository has given back its own.
        rm_ty(grammar_, 0);
        grammar_ = nullptr;
    }
    void SetUp() override
    {
        // The tokenizer is built from a file path, so the patterns are first written into the
        // test's scratch directory.
        aut_tokenizer *at = build_aut_tokenizer(nullptr, dir_.write("tokens.txt", kPatterns).c_str());
        tokenizer_ = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        ASSERT_NE(tokenizer_, nullptr);
        // The test's own use of the tokenizer, given back as the last step of TearDown.
        tokenizer_->count++;
        ASSERT_NE(builder_, nullptr);
        ASSERT_NE(engine_, nullptr);
        // Has to be in place before any rule is compiled, since the split of rule texts into terms
        // such as "_c{" and "}>" comes from these patterns.
        set_tkzo_li_classifier_builder(builder_->classifier, tokenizer_);
        // Rules take the operator grammar from the current repository, as a build does.
        li_repository *repository = init_li_repository();
        ASSERT_NE(repository, nullptr);
        // Deleting the repository in TearDown gives up one use of the grammar. Without this
        // increment the first test would use up the suite's only one, and the next test would
        // start with a released grammar.
        grammar_->count++;
        repository->grammar = grammar_;
        install_li_repository(repository);
        // Fetched after the install because the state gets its grammar from the current
        // repository; an engine asked while none is installed has a null grammar.
        li_parse_rule_idata *state = get_li_parse_rule_idata(engine_);
        ASSERT_NE(state, nullptr);
        // Keeps the id the builder gives TITLE, which the tables write as "#f" since the number
        // itself is not fixed.
        ASSERT_EQ(add_field_names_to_li_builder(builder_, "TITLE", &field_), 1);
    }
    void TearDown() override
    {
        // Only the repository's use of the grammar ends here; the suite's keeps it alive for the
        // next test. One test has already deleted its repository by now, so this call also has to
        // cope with none being current.
        delete_li_repository();
        rm_li_builder_engine(engine_, 0);
        rm_li_builder(builder_, 0);
        // Comes after the builder, whose classifier was given this tokenizer.
        rm_tokenizer_o(tokenizer_, 0);
    }

    // Words are numbered by the builder, so expected values are asked from the same builder
    // instead of being written as numbers.
    uint32_t L(const char *text) { return get_letter_li_builder(builder_, text); }
    // Turns a readable sequence into numbers: {"2", "'big'", "E"} becomes 2, the letter of big and
    // the terminator. Anything that is not quoted, "#f" or "E" must be a decimal number, as
    // std::stoul throws otherwise.
    Ops ops_of(const Seq &seq)
    {
        Ops out;
        for (const std::string &s : seq) {
            // The size test keeps a lone quote or an empty pair of quotes from being taken for a
            // word. The quotes are cut off by skipping the first character and taking two fewer
            // than the size.
            if (s.size() > 2 && s.front() == '\'')
                out.push_back(L(s.substr(1, s.size() - 2).c_str()));
            else if (s == "#f")
                out.push_back(field_);
            else if (s == "E")
                out.push_back(LI_TRIGGER_LONG_END);
            else
                out.push_back(static_cast<uint32_t>(std::stoul(s)));
        }
        return out;
    }
    // The stored trigger k with its terminator.
    Ops stored(uint32_t k)
    {
        const uint32_t *p = get_trigger_sequence_li_builder(builder_, k);
        // An index with no trigger gives an empty list, which can't equal an expected sequence,
        // since those close with the terminator.
        if (p == nullptr)
            return {};
        // The stored length leaves out the terminator; the extra one brings it into the
        // comparison, so a missing end mark is noticed too.
        return Ops(p, p + get_trigger_length_li_builder(builder_, k) + 1);
    }
    // Starts at a given index so that a rule is compared only with the triggers it added itself,
    // not with those of earlier rules in the same builder.
    std::vector<Ops> stored_from(uint32_t first)
    {
        std::vector<Ops> out;
        for (uint32_t k = first; k < get_nb_triggers_li_builder(builder_); k++)
            out.push_back(stored(k));
        return out;
    }
    std::vector<Ops> expected(std::initializer_list<Seq> seqs)
    {
        std::vector<Ops> out;
        for (const Seq &s : seqs)
            out.push_back(ops_of(s));
        return out;
    }
    // Cut to one byte before widening, so a signed element could not turn into a huge number.
    uint32_t type_of(uint32_t k) { return static_cast<uint8_t>(builder_->trigger_types[k]); }
    const std::string &symbol_of(uint32_t k) { return builder_->symbol_names[builder_->trigger_symbols[k]]; }

    // Compiles each case under the name "n" (NO_BREAK: its generated name) and compares every
    // trigger it stores.
    template <size_t N>
    void run(const Case (&cases)[N])
    {
        // Rows share one builder, so its count of alternative sets runs on from row to row. The
        // set numbers expected in a table therefore depend on the order of its rows: moving or
        // adding an OR row changes the numbers of those after it.
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            builder_->debug_level = c.debug;
            // Levels 1 and 2 pass rule id 12, which shows up as "58", "12" in the kinds that
            // record it; NO_BREAK and internal concepts take no id and so never show it.
            const uint32_t id = c.debug != 0 ? kId : kNone;
            // Taken before compiling, as the index of the first trigger this row can add.
            const uint32_t first = get_nb_triggers_li_builder(builder_);
            const std::string name = c.kind == NO_BREAK ? "no_break_0" : "n";
            int done = 0;
            switch (c.kind) {
            case CONCEPT:
            case C_CONCEPT:
                done = compile_concept_li_rule(builder_, engine_, "n", c.text, c.priority, id, c.kind == C_CONCEPT);
                break;
            case COREF:
                done = compile_coref_concept_li_rule(builder_, engine_, "n", c.text, c.priority, id);
                break;
            case RULE:
            case REMOVE:
            case COREF_RULE:
                // The kind comes from the remove flag and the rule text together, so a row
                // starting with (UNLESS needs no Kind of its own.
                done = compile_concept_rule_li_rule(builder_, engine_, "n", c.text, c.priority, id,
                                                    get_concept_rule_kind_li_rule(c.kind == REMOVE, c.text),
                                                    c.kind == COREF_RULE);
                break;
            case PREDICATE:
            case PREDICATE_UNIQ:
                done = compile_predicate_rule_li_rule(builder_, engine_, "n", c.text, c.priority, id,
                                                      c.kind == PREDICATE_UNIQ);
                break;
            case SEQUENCE:
            case SEQUENCE_UNIQ:
                done = compile_sequence_li_rule(builder_, engine_, "n", c.text, c.priority, id,
                                                c.kind == SEQUENCE_UNIQ);
                break;
            case NO_BREAK:
                // The row gives 3, but the expected trigger still ends in 10: a priority set for
                // the generated name must not reach a NO_BREAK trigger.
                set_priority_val_li_builder(builder_, name.c_str(), c.priority);   // never used
                done = compile_no_break_li_rule(builder_, engine_, name.c_str(), c.text);
                break;
            case INTERNAL:
            case INTERNAL_C:
                done = compile_internal_concept_li_rule(builder_, engine_, "n", c.text, c.kind == INTERNAL_C);
                break;
            }
            // Holds for the rows without triggers too: a text the grammar rejects, or a closer
            // with nothing open, stores nothing yet still returns 1. EXPECT is used so that one
            // bad row does not hide the rest.
            EXPECT_EQ(done, 1);
            std::vector<Ops> want;
            for (const Seq &s : c.triggers)
                want.push_back(ops_of(s));
            EXPECT_EQ(stored_from(first), want);
            // Alternatives of an OR are triggers of their own and must carry the same symbol as
            // the rule they come from.
            for (uint32_t k = first; k < get_nb_triggers_li_builder(builder_); k++)
                EXPECT_EQ(symbol_of(k), name);
        }
    }

    // Static because it outlives the single fixture objects: made in SetUpTestSuite, released in
    // TearDownTestSuite.
    static ty *grammar_;
    qv_test::ScratchDir dir_;
    tokenizer_o *tokenizer_ = nullptr;
    // Made with the fixture object, before SetUp runs; SetUp only checks that the pointers are not
    // null.
    li_builder *builder_ = init_li_builder();
    li_builder_engine *engine_ = init_li_builder_engine();
    uint32_t field_ = kNone;
};

ty *LiRuleCompile::grammar_ = nullptr;

TEST_F(LiRuleCompile, EveryRuleKindGivesItsExactTriggers)
{
    // At level 2 the 4 to 5 stretch takes in all the terms, and the group is given as term
    // positions counted from 0. "the _c{ big dog }" has "the" at 0, so its group is "36", "1",
    // "2". In "he _ref{ dog }_F barks" the whole match is 0 to 2 and the marked dog is "1", "1". A
    // _ref without a bracketed target names the rule's own symbol 'n'; _ref[pet] names 'pet'
    // instead.
    const Case cases[] = {
        // Term-sequence rules.
        {"field-restricted CONCEPT", CONCEPT, 0, "_TITLE:big dog",
         {{"2", "50", "#f", "4", "'big'", "'dog'", "5", "'n'", "3", "7", "29", "10", "E"}}},
        {"CONCEPT at level 1 with its rule id", CONCEPT, 1, "big dog",
         {{"2", "4", "'big'", "'dog'", "5", "'n'", "3", "7", "29", "10", "61", "58", "12", "E"}}},
        {"CONCEPT at level 2: the whole match is the group", CONCEPT, 2, "big dog",
         {{"2", "4", "'big'", "'dog'", "5", "'n'", "3", "7", "29", "10", "61", "58", "12", "62", "36", "0", "1",
           "63", "E"}}},
        {"CONCEPT: _c{ is a term", CONCEPT, 0, "_c{ dog",
         {{"2", "4", "'_c{'", "'dog'", "5", "'n'", "3", "7", "29", "10", "E"}}},
        {"C_CONCEPT, a second _c{ after the group is a term", C_CONCEPT, 0, "the _c{ big dog } _c{",
         {{"2", "'the'", "4", "'big'", "'dog'", "5", "'n'", "'_c{'", "3", "7", "29", "7", "E"}},
         7},
        {"C_CONCEPT exported by its closer", C_CONCEPT, 0, "the _c{ dog }>",
         {{"2", "'the'", "4", "'dog'", "5", "'n'", "20", "3", "7", "29", "10", "E"}}},
        {"C_CONCEPT at level 2", C_CONCEPT, 2, "the _c{ big dog }",
         {{"2", "4", "'the'", "'big'", "'dog'", "5", "'n'", "3", "7", "29", "10", "61", "58", "12", "62", "36", "1",
           "2", "63", "E"}}},
        {"C_CONCEPT at level 2 exported", C_CONCEPT, 2, "_c{ dog }> barks",
         {{"2", "4", "'dog'", "'barks'", "5", "'n'", "3", "7", "29", "10", "61", "58", "12", "62", "36", "0", "0",
           "20", "63", "E"}}},
        {"coreference: }_F and no _c{ group", COREF, 0, "he _ref{ dog }_F barks",
         {{"2", "4", "'he'", "'dog'", "'barks'", "5", "'n'", "3", "7", "34", "10", "36", "0", "2", "39", "'n'", "1",
           "1", "E"}}},
        {"coreference: the _c{ record first, named targets", COREF, 1, "_c{ the _ref[pet]{ dog }_P } _ref{ x }>",
         {{"2", "4", "'the'", "'dog'", "'x'", "5", "'n'", "3", "7", "34", "10", "36", "0", "1", "40", "'pet'", "1",
           "1", "41", "'n'", "2", "2", "61", "58", "12", "E"}}},
        {"coreference at level 2, no group at all", COREF, 2, "dog } ",
         {}},   // a closer with nothing open: no trigger
        {"coreference at level 2", COREF, 2, "_ref{ dog }",
         {{"2", "4", "'dog'", "5", "'n'", "3", "7", "34", "10", "36", "0", "0", "37", "'n'", "0", "0", "61", "58",
           "12", "62", "63", "E"}}},
        {"SEQUENCE: }> inside a group is a term, a label closer", SEQUENCE, 0, "_x{ big }> dog }_a cat",
         {{"2", "4", "'big'", "'}>'", "'dog'", "5", "'x'", "'cat'", "3", "10", "'n'", "7", "28", "10", "'a'", "'x'",
           "E"}}},
        {"SEQUENCE_UNIQ at level 2", SEQUENCE_UNIQ, 2, "a _x{ big } _y{ dog }_b",
         {{"2", "4", "'a'", "'big'", "'dog'", "5", "'n'", "3", "10", "'n'", "7", "33", "10", "'b'", "'y'", "61",
           "58", "12", "62", "1", "2", "3", "'x'", "1", "1", "3", "'y'", "2", "2", "63", "E"}}},
        {"NO_BREAK: priority 10, type 31, group NO_BREAK", NO_BREAK, 2, "Mr _c{ . } Smith",
         {{"2", "'Mr'", "4", "'.'", "5", "'NO_BREAK'", "'Smith'", "3", "7", "31", "10", "E"}},
         3},
        {"internal concept", INTERNAL, 1, "_TITLE:big dog",
         {{"2", "50", "#f", "4", "'big'", "'dog'", "5", "'n'", "3", "7", "57", "10", "E"}}},
        // Operator rules, one per family.
        {"CONCEPT_RULE with SENT_3", RULE, 0, "(SENT_3, \"a\", \"b\")",
         {{"44", "3", "2", "'a'", "3", "2", "'b'", "3", "45", "7", "29", "10", "E"}}},
        {"CONCEPT_RULE with DIST_17 and a field", RULE, 1, "(DIST_17, _TITLE:\"a\", \"b\")",
         {{"13", "17", "2", "50", "#f", "'a'", "3", "2", "'b'", "3", "14", "7", "29", "4", "58", "12", "E"}},
         4},
        {"CONCEPT_RULE, groups pushed", RULE, 0, "(AND, \"_c{ a }\", (ORD, \"b\", \"c\"))",
         {{"11", "2", "4", "'a'", "5", "'n'", "3", "25", "2", "'b'", "3", "2", "'c'", "3", "26", "12", "7", "29", "10",
           "E"}}},
        {"CONCEPT_RULE at level 2: the coreference form", RULE, 2, "(AND, \"a\", \"b\")",
         {{"11", "2", "4", "'a'", "5", "'n'", "3", "2", "4", "'b'", "5", "'n'", "3", "12", "7", "35", "10", "61",
           "58", "12", "62", "63", "E"}}},
        {"UNLESS rule", RULE, 0, "(UNLESS, \"a\", (PARA, \"b\"))",
         {{"59", "2", "'a'", "3", "42", "2", "'b'", "3", "43", "60", "7", "29", "10", "E"}}},
        {"REMOVE_ITEM with ALIGNED", REMOVE, 1, "REMOVE_ITEM \"x\" (ALIGNED, \"a\", \"b\")",
         {{"27", "'x'", "21", "2", "'a'", "3", "2", "'b'", "3", "22", "7", "30", "10", "58", "12", "E"}}},
        {"coreference CONCEPT_RULE", COREF_RULE, 0, "(BEFORE, \"b\", \"_ref{ he }_F\")",
         {{"51", "2", "'b'", "3", "2", "4", "'he'", "5", "'n'", "3", "52", "7", "35", "10", "39", "'n'", "1", "0",
           "0", "E"}}},
        {"coreference CONCEPT_RULE with OR", COREF_RULE, 1, "(OR, \"_ref{ he }\", \"dog cat\")",
         {{"17", "1", "7", "35", "10", "37", "'n'", "0", "0", "0", "61", "58", "12", "65", "2", "1", "'he'", "2",
           "'dog'", "'cat'", "66", "E"},
          {"18", "1", "2", "4", "'he'", "5", "'n'", "3", "19", "1", "E"},
          {"18", "1", "2", "'dog'", "'cat'", "3", "19", "1", "E"}}},
        {"PREDICATE_RULE with a label", PREDICATE, 0, "(AFTER, \"_x{ big }_a\", \"dog\")",
         {{"53", "2", "4", "'big'", "5", "'x'", "3", "2", "'dog'", "3", "54", "10", "'n'", "7", "28", "10", "'a'",
           "'x'", "E"}}},
        {"PREDICATE_RULE_UNIQ at level 2", PREDICATE_UNIQ, 2, "(SENTSTART_2, \"_x{ big }\")",
         {{"46", "2", "2", "4", "'big'", "5", "'n'", "3", "47", "10", "'n'", "7", "33", "10", "61", "58", "12", "62",
           "1", "1", "3", "'x'", "0", "0", "63", "E"}}},
        {"PREDICATE_RULE with UNLESS", PREDICATE, 0, "(UNLESS, \"a\", \"b\")",
         {{"59", "2", "'a'", "3", "2", "'b'", "3", "60", "10", "'n'", "7", "28", "10", "65", "2", "1", "'a'", "1",
           "'b'", "66", "E"}}},
        {"a text the grammar rejects", RULE, 0, "(AND, \"a\"", {}},
    };
    // The 65 to 66 block lists the rule's strings: "65", "2", "1", "'he'", "2", "'dog'", "'cat'",
    // "66" reads as two strings, one of one term and one of two. In operator rules a marker also
    // gives the string it sits in: for (BEFORE, "b", "_ref{ he }_F") that is string 1, positions 0
    // to 0.
    run(cases);
}

TEST_F(LiRuleCompile, EachKindAtTheDebugLevelsTheFirstTableLeavesOut)
{
    // The CONCEPT_RULE row with OR uses set 1, so the PREDICATE_RULE row with OR further down gets
    // set 2 from the same builder. The NO_BREAK and internal rows also show which kinds react to
    // an exporting closer: 20 follows the internal concept's group, while NO_BREAK has none.
    const Case cases[] = {
        {"C_CONCEPT at level 1", C_CONCEPT, 1, "the _c{ dog }",
         {{"2", "'the'", "4", "'dog'", "5", "'n'", "3", "7", "29", "10", "61", "58", "12", "E"}}},
        {"SEQUENCE at level 1", SEQUENCE, 1, "_x{ a }_b",
         {{"2", "4", "'a'", "5", "'x'", "3", "10", "'n'", "7", "28", "10", "'b'", "'x'", "61", "58", "12", "E"}}},
        {"PREDICATE_RULE at level 1", PREDICATE, 1, "(AND, \"a\")",
         {{"11", "2", "'a'", "3", "12", "10", "'n'", "7", "28", "10", "61", "58", "12", "E"}}},
        {"CONCEPT_RULE with OR at level 1: only the rule id, no 65 block", RULE, 1, "(OR, \"a\", \"b\")",
         {{"17", "1", "7", "29", "10", "58", "12", "E"},
          {"18", "1", "2", "'a'", "3", "19", "1", "E"},
          {"18", "1", "2", "'b'", "3", "19", "1", "E"}}},
        {"PREDICATE_RULE with OR at level 2: 62 block, then 65 block", PREDICATE, 2, "(OR, \"a\", \"b c\")",
         {{"17", "2", "10", "'n'", "7", "28", "10", "61", "58", "12", "62", "2", "0", "0", "63", "65", "2", "1", "'a'",
           "2", "'b'", "'c'", "66", "E"},
          {"18", "2", "2", "4", "'a'", "5", "'n'", "3", "19", "2", "E"},
          {"18", "2", "2", "4", "'b'", "'c'", "5", "'n'", "3", "19", "2", "E"}}},
        {"UNLESS rule at level 2: its first string records no positions, a 65 block", RULE, 2,
         "(UNLESS, \"a\", \"b\")",
         {{"59", "2", "'a'", "3", "2", "4", "'b'", "5", "'n'", "3", "60", "7", "35", "10", "61",
           "58", "12", "62", "63", "65", "2", "1", "'a'", "1", "'b'", "66", "E"}}},
        {"REMOVE_ITEM at level 2 keeps 30", REMOVE, 2, "REMOVE_ITEM \"x\" (AND, \"a\")",
         {{"27", "'x'", "11", "2", "4", "'a'", "5", "'n'", "3", "12", "7", "30", "10", "61", "58", "12", "62", "63",
           "E"}}},
        {"NO_BREAK with a field and an exporting closer", NO_BREAK, 0, "_TITLE:Mr _c{ . }> x",
         {{"2", "50", "#f", "'Mr'", "4", "'.'", "5", "'NO_BREAK'", "'x'", "3", "7", "31", "10", "E"}}},
        {"internal concept with the context flag", INTERNAL_C, 2, "_c{ a }> b",
         {{"2", "4", "'a'", "5", "'n'", "20", "'b'", "3", "7", "57", "10", "E"}}},
    };
    run(cases);
}

TEST_F(LiRuleCompile, AConceptTheBuilderExportsIsMarked)
{
    // Registered under "n", the name run() compiles with, so that the export flag belongs to the
    // symbol the rules will use.
    const uint32_t id = register_symbol_li_builder(builder_, "n", LI_SYMBOL_CONTEXTUAL);
    // Has to be set before the rules are compiled, because the mark is written into the trigger at
    // that time.
    builder_->symbol_exports[id] = 1;
    // None of these texts has the exporting closer "}>", so each 20 comes from the symbol's flag
    // alone. Below level 2 it follows the group inside the match part; at level 2 it moves into
    // the 62 block, behind the group's positions.
    const Case cases[] = {
        {"C_CONCEPT", C_CONCEPT, 0, "the _c{ dog }",
         {{"2", "'the'", "4", "'dog'", "5", "'n'", "20", "3", "7", "29", "10", "E"}}},
        {"C_CONCEPT at level 2", C_CONCEPT, 2, "the _c{ dog }",
         {{"2", "4", "'the'", "'dog'", "5", "'n'", "3", "7", "29", "10", "61", "58", "12", "62", "36", "1", "1", "20",
           "63", "E"}}},
        {"CONCEPT below level 2: no 20", CONCEPT, 0, "dog", {{"2", "4", "'dog'", "5", "'n'", "3", "7", "29", "10", "E"}}},
        {"CONCEPT at level 2", CONCEPT, 2, "dog",
         {{"2", "4", "'dog'", "5", "'n'", "3", "7", "29", "10", "61", "58", "12", "62", "36", "0", "0", "20", "63",
           "E"}}},
        {"internal concept with the context flag", INTERNAL_C, 0, "_c{ a }",
         {{"2", "4", "'a'", "5", "'n'", "20", "3", "7", "57", "10", "E"}}},
    };
    run(cases);
}

TEST_F(LiRuleCompile, TriggerTypesFollowTheRuleKind)
{
    // The remove flag wins over the text: the same UNLESS rule is a removal with 1 and an UNLESS
    // rule with 0.
    EXPECT_EQ(get_concept_rule_kind_li_rule(1, "(UNLESS, \"a\", \"b\")"), LI_COMPILE_KIND_REMOVE_ITEM);
    EXPECT_EQ(get_concept_rule_kind_li_rule(0, "(UNLESS, \"a\", \"b\")"), LI_COMPILE_KIND_UNLESS);
    EXPECT_EQ(get_concept_rule_kind_li_rule(0, "(AND, \"a\", \"b\")"), LI_COMPILE_KIND_PLAIN);
    // Adds three triggers, the rule itself and one for each of "b" and "c"; with the removal and
    // the predicate that makes the five counted below.
    ASSERT_EQ(compile_concept_rule_li_rule(builder_, engine_, "n", "(UNLESS, \"a\", (OR, \"b\", \"c\"))", 0, kNone,
                                           LI_COMPILE_KIND_UNLESS, 0),
              1);
    ASSERT_EQ(compile_concept_rule_li_rule(builder_, engine_, "n", "REMOVE_ITEM \"x\" (AND, \"a\")", 0, kNone,
                                           LI_COMPILE_KIND_REMOVE_ITEM, 0),
              1);
    ASSERT_EQ(compile_predicate_rule_li_rule(builder_, engine_, "p", "(UNLESS, \"a\", \"b\")", 0, kNone, 0), 1);
    ASSERT_EQ(get_nb_triggers_li_builder(builder_), 5u);
    // The UNLESS rule and both its alternatives, the removal, the predicate.
    const uint32_t types[] = {2, 2, 2, 1, 2};
    for (uint32_t k = 0; k < 5; k++)
        EXPECT_EQ(type_of(k), types[k]) << k;
}

TEST_F(LiRuleCompile, AlternativesAreExpandedOverTheirHostsWithTheBuildsCount)
{
    // Three sets before this rule: set 1 of the rule is 4.
    builder_->nb_sub_triggers = 3;
    // The rule calls its set with "17", "4". Each alternative repeats what stands before that
    // call, here "11", "2", "'a'", "3", and then holds its own string between "18", "4" and "19",
    // "4".
    ASSERT_EQ(compile_concept_rule_li_rule(builder_, engine_, "n", "(AND, \"a\", (OR, \"b\", \"c\"))", 0, kNone,
                                           LI_COMPILE_KIND_PLAIN, 0),
              1);
    // The count moves on by the number of sets in the rule, so the next rule's sets cannot share a
    // number with this one.
    EXPECT_EQ(builder_->nb_sub_triggers, 4u);
    EXPECT_EQ(stored_from(0), expected({
                                  {"11", "2", "'a'", "3", "17", "4", "12", "7", "29", "10", "E"},
                                  {"11", "2", "'a'", "3", "18", "4", "2", "'b'", "3", "19", "4", "E"},
                                  {"11", "2", "'a'", "3", "18", "4", "2", "'c'", "3", "19", "4", "E"},
                              }));

    // Seven ORs, each renumbered by the build's count.
    builder_->nb_sub_triggers = 40;
    uint32_t first = get_nb_triggers_li_builder(builder_);
    // Builds (AND, (OR, "a", "b"), ...) with seven equal ORs; equal content must still give seven
    // separate sets.
    std::string seven = "(AND";
    for (int k = 0; k < 7; k++)
        seven += ", (OR, \"a\", \"b\")";
    seven += ")";
    ASSERT_EQ(compile_concept_rule_li_rule(builder_, engine_, "n", seven.c_str(), 0, kNone, LI_COMPILE_KIND_PLAIN, 0),
              1);
    // 40 before the rule plus its seven sets.
    EXPECT_EQ(builder_->nb_sub_triggers, 47u);
    Seq main = {"11"};
    // The main trigger calls the sets in the order they stand in the text, 41 to 47, each as a 17
    // followed by its number.
    for (int set = 41; set <= 47; set++) {
        main.push_back("17");
        main.push_back(std::to_string(set));
    }
    for (const char *p : {"12", "7", "29", "10", "E"})
        main.push_back(p);
    const std::vector<Ops> made = stored_from(first);
    // One trigger for the rule and two for each of the seven sets: 1 + 7 * 2 = 15.
    ASSERT_EQ(made.size(), 15u);
    EXPECT_EQ(made[0], ops_of(main));
    // Set 47 comes first, hosted by the rule before its call.
    EXPECT_EQ(made[1], ops_of({"11", "17", "41", "17", "42", "17", "43", "17", "44", "17", "45", "17", "46", "18",
                               "47", "2", "'a'", "3", "19", "47", "E"}));
    // Sets are written from the highest number down, so the last trigger is the second alternative
    // of set 41. Its host part is only "11", as nothing else stands before the first call.
    EXPECT_EQ(made[14], ops_of({"11", "18", "41", "2", "'b'", "3", "19", "41", "E"}));

    // (OR, "a", (AND, "b", "c"), "d"): three alternatives hosted by the rule's empty prefix.
    builder_->nb_sub_triggers = 0;
    first = get_nb_triggers_li_builder(builder_);
    ASSERT_EQ(compile_concept_rule_li_rule(builder_, engine_, "n", "(OR, \"a\", (AND, \"b\", \"c\"), \"d\")", 0,
                                           kNone, LI_COMPILE_KIND_PLAIN, 0),
              1);
    // The call opens the rule, so there is nothing to repeat before "18". The inner AND stays one
    // alternative with both its strings, between its own "11" and "12".
    EXPECT_EQ(stored_from(first), expected({
                                      {"17", "1", "7", "29", "10", "E"},
                                      {"18", "1", "2", "'a'", "3", "19", "1", "E"},
                                      {"18", "1", "11", "2", "'b'", "3", "2", "'c'", "3", "12", "19", "1", "E"},
                                      {"18", "1", "2", "'d'", "3", "19", "1", "E"},
                                  }));

    // Nested ORs: the inner set is hosted by the outer set's alternative that calls it.
    builder_->nb_sub_triggers = 10;
    // Again taken just before compiling, because the builder still holds the triggers of all the
    // rules above.
    first = get_nb_triggers_li_builder(builder_);
    ASSERT_EQ(compile_concept_rule_li_rule(builder_, engine_, "n",
                                           "(AND, (OR, \"x\"), (OR, \"y\", (OR, \"a\", \"b\")))", 0, kNone,
                                           LI_COMPILE_KIND_PLAIN, 0),
              1);
    // Three ORs counted on from 10. The set with "x" is 11, the inner one with "a" and "b" is 12
    // and the outer one around it is 13: an inner set is numbered before the set that contains it.
    EXPECT_EQ(builder_->nb_sub_triggers, 13u);
    // Set 13 is written first. Its second alternative holds the call "17", "12", so the
    // alternatives of set 12 repeat that trigger up to the call, "11", "17", "11", "18", "13", and
    // not the start of the main rule. Set 11 comes last, hosted by the main rule.
    EXPECT_EQ(stored_from(first),
              expected({
                  {"11", "17", "11", "17", "13", "12", "7", "29", "10", "E"},
                  {"11", "17", "11", "18", "13", "2", "'y'", "3", "19", "13", "E"},
                  {"11", "17", "11", "18", "13", "17", "12", "19", "13", "E"},
                  {"11", "17", "11", "18", "13", "18", "12", "2", "'a'", "3", "19", "12", "E"},
                  {"11", "17", "11", "18", "13", "18", "12", "2", "'b'", "3", "19", "12", "E"},
                  {"11", "18", "11", "2", "'x'", "3", "19", "11", "E"},
              }));

    // A distance of 17 before the calls is no call: its "17 2" must not host set 2.
    builder_->nb_sub_triggers = 0;
    first = get_nb_triggers_li_builder(builder_);
    // The distance gives "13", "17", and the string "a" then opens with "2", so a plain search for
    // the pair 17, 2 would stop there, well before the real call of set 2.
    ASSERT_EQ(compile_concept_rule_li_rule(builder_, engine_, "n",
                                           "(AND, (DIST_17, \"a\", \"b\"), (OR, \"x\"), (OR, \"y\"))", 0, kNone,
                                           LI_COMPILE_KIND_PLAIN, 0),
              1);
    const Seq dist = {"11", "13", "17", "2", "'a'", "3", "2", "'b'", "3", "14"};
    // Takes the head by value, so each call works on its own copy and dist can be used again.
    auto with = [&](Seq head, std::initializer_list<const char *> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The alternative of set 2 keeps the call of set 1 in its host part, since that call stands
    // before its own; the alternative of set 1 has only the distance part before it.
    EXPECT_EQ(stored_from(first),
              expected({
                  with(dist, {"17", "1", "17", "2", "12", "7", "29", "10", "E"}),
                  with(dist, {"17", "1", "18", "2", "2", "'y'", "3", "19", "2", "E"}),
                  with(dist, {"18", "1", "2", "'x'", "3", "19", "1", "E"}),
              }));
}

TEST_F(LiRuleCompile, AnAlternativeWithNoHostIsDropped)
{
    // This test calls the expansion step directly, so it prepares by hand the parse state that it
    // needs.
    li_parse_rule_idata *state = get_li_parse_rule_idata(engine_);
    // Clears out any earlier parse before builder and engine are set. The state's grammar is still
    // needed by the parse below, so clearing must leave it in place.
    clear_li_parse_rule_idata(state);
    state->builder = builder_;
    state->engine = engine_;
    // Parsed once; the OR of this rule supplies the alternatives that both hosts below are tried
    // with.
    ASSERT_EQ(parse_str_ty(state, "(AND, \"a\", (OR, \"b\", \"c\"))", state->grammar, state->parser), 1);
    const uint32_t symbol = register_symbol_li_builder(builder_, "n", LI_SYMBOL_CONCEPT);
    // A host that calls set 1 only in its program part, and one whose 17 is a distance.
    const Ops hosts[] = {
        {11, 7, 17, 1, 12},
        {13, 17, 1, 14, 7, 29, 10},
    };
    // In the first host the pair 17, 1 stands behind the 7, past the match part. In the second the
    // 17 follows 13, as in a distance operator, so the 1 behind it is no set number.
    for (const Ops &host : hosts) {
        // Finding no host is not an error: the call returns 1 and simply stores nothing.
        EXPECT_EQ(expand_alternatives_li_rule(builder_, state, host.data(), static_cast<uint32_t>(host.size()),
                                              symbol, 0, 0),
                  1);
        EXPECT_EQ(get_nb_triggers_li_builder(builder_), 0u);
    }
}

TEST_F(LiRuleCompile, CaseInsensitiveConceptsAndPriorities)
{
    // Both settings belong to the name and must be made before compiling, since each trigger is
    // written with the values in force at that time.
    set_cis_match_concept_li_builder(builder_, "n");
    set_priority_val_li_builder(builder_, "n", 6);
    // Given 0, the rule takes the name's 6; the second call gives 9, which wins over it.
    ASSERT_EQ(compile_concept_li_rule(builder_, engine_, "n", "Big", 0, kNone, 0), 1);
    ASSERT_EQ(compile_concept_li_rule(builder_, engine_, "n", "Big", 9, kNone, 0), 1);
    // "Big" is stored under the letter of 'big_I', lower case with a suffix, so it stays apart
    // from the letter of a case-sensitive "big".
    EXPECT_EQ(stored_from(0), expected({
                                  {"2", "4", "'big_I'", "5", "'n'", "3", "7", "29", "6", "E"},
                                  {"2", "4", "'big_I'", "5", "'n'", "3", "7", "29", "9", "E"},
                              }));
}

TEST_F(LiRuleCompile, TheBuildCompilesInItsOrder)
{
    // The one argument name, shared by the sequence and the predicate added below.
    const char *args[] = {"X"};
    // The rules are added in an order different from the one they must be compiled in, so the
    // expected names can't come out right just by following the calls.
    ASSERT_EQ(add_concept_li_builder(builder_, "animal", "big dog", nullptr, LI_CONCEPT_DEFINITION), 1);
    ASSERT_EQ(add_concept_li_builder(builder_, "pets", "(AND, \"cat\", \"animal\")", nullptr, LI_CONCEPT_RULE), 1);
    ASSERT_EQ(add_no_break_li_builder(builder_, "Mr _c{ . }"), 1);
    ASSERT_EQ(add_predicate_sequence_li_builder(builder_, "seq", 1, args, "_x{ a }", 0, 0), 1);
    // Unlike the sequence above, the last two flags are 1: the text is read as an operator rule
    // and stored with 33, the value the PREDICATE_UNIQ rows also show.
    ASSERT_EQ(add_predicate_sequence_li_builder(builder_, "pred", 1, args, "(AND, \"a\")", 1, 1), 1);
    ASSERT_EQ(compile_all_li_rule(builder_, engine_), 1);
    ASSERT_EQ(get_nb_triggers_li_builder(builder_), 5u);
    // Sequences and predicates come first, then concepts, then concept rules, and no-break rules
    // last. The no-break rule was added without a name and gets the generated no_break_0.
    const char *names[] = {"seq", "pred", "animal", "pets", "no_break_0"};
    for (uint32_t k = 0; k < 5; k++)
        EXPECT_EQ(symbol_of(k), names[k]) << k;
    EXPECT_EQ(stored(1), ops_of({"11", "2", "'a'", "3", "12", "10", "'pred'", "7", "33", "10", "E"}));
    EXPECT_EQ(compile_all_li_rule(nullptr, engine_), 0);
}

TEST_F(LiRuleCompile, ACoreferenceCConceptKeepsItsMarkers)
{
    // Added as an ordinary contextual concept, yet its _ref marker must send it through the
    // coreference form: the trigger has 34 where a plain C_CONCEPT has 29. The group covers terms
    // 0 to 1, and the marker inside it is dog at 1.
    ASSERT_EQ(add_concept_li_builder(builder_, "n", "_c{ he _ref{ dog } }", nullptr, LI_CONCEPT_CONTEXTUAL), 1);
    ASSERT_EQ(compile_all_li_rule(builder_, engine_), 1);
    ASSERT_EQ(get_nb_triggers_li_builder(builder_), 1u);
    EXPECT_EQ(stored(0), ops_of({"2", "4", "'he'", "'dog'", "5", "'n'", "3", "7", "34", "10", "36", "0", "1", "37",
                                 "'n'", "1", "1", "E"}));
}

TEST_F(LiRuleCompile, OperatorRulesWithoutAGrammarFail)
{
    // Before the new engine is made, so that its state cannot pick up a grammar from the fixture's
    // repository.
    delete_li_repository();
    // A separate engine, as the fixture's one was asked for its state while the repository was
    // still installed.
    li_builder_engine *bare = init_li_builder_engine();
    ASSERT_NE(get_li_parse_rule_idata(bare), nullptr);
    ASSERT_EQ(get_li_parse_rule_idata(bare)->grammar, nullptr);
    qv_test::ErrorRecorder errors;
    // A missing grammar returns 0, unlike a text the grammar rejects, which returns 1 and stores
    // nothing.
    EXPECT_EQ(compile_concept_rule_li_rule(builder_, bare, "n", "(AND, \"a\")", 0, kNone, 0, 0), 0);
    EXPECT_TRUE(errors.any_contains("No operator rule grammar"));
    EXPECT_EQ(get_nb_triggers_li_builder(builder_), 0u);
    // Once a repository holds the grammar, the same engine compiles with it.
    treg_engine *regex = init_treg_engine();
    li_repository *repository = init_li_repository();
    install_li_repository(repository);
    // No extra use is counted here, unlike in SetUp, so this grammar lives only as long as its
    // repository.
    repository->grammar = build_ty_li_rules(regex);
    ASSERT_NE(repository->grammar, nullptr);
    EXPECT_EQ(compile_concept_rule_li_rule(builder_, bare, "n", "(AND, \"a\")", 0, kNone, 0, 0), 1);
    EXPECT_EQ(stored_from(0), expected({{"11", "2", "'a'", "3", "12", "7", "29", "10", "E"}}));
    delete_li_repository();
    // The grammar the engine used went with its repository: the next rule fails with the
    // message instead of parsing with it.
    qv_test::ErrorRecorder after;
    // A new recorder watches this call, since the first one already holds the same message and
    // would match even if nothing were reported now.
    EXPECT_EQ(compile_concept_rule_li_rule(builder_, bare, "n", "(AND, \"b\")", 0, kNone, 0, 0), 0);
    EXPECT_TRUE(after.any_contains("No operator rule grammar"));
    // Still the one trigger from the successful compile: the failed call must leave nothing
    // behind.
    EXPECT_EQ(get_nb_triggers_li_builder(builder_), 1u);
    rm_treg_engine(regex, 0);
    // Made by this test and not by the fixture, so TearDown does not release it.
    rm_li_builder_engine(bare, 0);
    // Null and empty arguments.
    EXPECT_EQ(compile_concept_li_rule(nullptr, engine_, "n", "a", 0, kNone, 0), 0);
    EXPECT_EQ(compile_sequence_li_rule(builder_, engine_, "", "a", 0, kNone, 0), 0);
    EXPECT_EQ(compile_no_break_li_rule(builder_, engine_, "n", nullptr), 0);
}

}  // namespace rule_compile_test
