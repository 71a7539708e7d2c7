/*
 * Sends a repository through a write and load round trip and checks that the loaded grammars
 * behave like the built ones. Three comparisons carry this: the action bound to each rule, the
 * checker's answers over kCheckLines, and the triggers compiled from kOperatorTexts. The checker
 * comparison uses whichever repository is current, so the answers of the built one are collected
 * before another is installed. The remaining tests load damaged files and look at the error text,
 * and at the current repository when one is installed.
 */
#include "qvkowa/li_build/li_repository_load.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_rule_check.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;

// The current repository is process-wide: every test starts and ends without one.
class LiRepositoryLoad : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        delete_li_repository();
    }
    void TearDown() override { delete_li_repository(); }
};

std::string current_file_bytes()
{
    return qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_rep_li_repository(f), 1); });
}

// Every rule keeps its action name and has the function of that name bound.
void expect_same_actions(const ty *built, const ty *loaded)
{
    ASSERT_NE(built, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(built->tables->nb_rules, loaded->tables->nb_rules);
    for (uint32_t rule = 0; rule < built->tables->nb_rules; rule++) {
        SCOPED_TRACE(rule);
        EXPECT_STREQ(get_action_name_ty_lri(built->tables, rule), get_action_name_ty_lri(loaded->tables, rule));
        uint8_t built_none = 0;
        uint8_t loaded_none = 0;
        EXPECT_EQ(get_callback_ty_lri(&built_none, rule, built->tables),
                  get_callback_ty_lri(&loaded_none, rule, loaded->tables));
        EXPECT_EQ(built_none, loaded_none);
    }
}

struct Outcome {
    int result;
    std::vector<int32_t> codes;
    bool operator==(const Outcome &) const = default;
};

// The checker's answer for each line, with whatever repository is current.
std::vector<Outcome> check_all(const std::vector<const char *> &lines)
{
    std::vector<Outcome> out;
    li_rule_check_data *data = init_li_rule_check_data();
    EXPECT_NE(data, nullptr);
    if (data == nullptr)
        return out;
    for (const char *line : lines) {
        Outcome o{li_check_one_rule(line, data), {}};
        // One data object serves all the lines, so the codes are copied out before the next line
        // is checked.
        for (int32_t k = 0; k < get_nb_errors_li_rule_check_data(data); k++)
            o.codes.push_back(get_error_code_li_rule_check_data(data, k));
        out.push_back(o);
    }
    rm_li_rule_check_data(data, 0);
    return out;
}

// The answers are compared between two repositories and not with fixed values, so a line can be
// added without stating its result. The second entry differs from the first by the comma after
// AND.
const std::vector<const char *> kCheckLines = {
    "CONCEPT_RULE:X:(AND, \"a\", \"b\")",
    "CONCEPT_RULE:X:(AND \"a\", \"b\")",
    "CONCEPT_RULE:X:(FOO, \"a\", \"b\")",
    "CONCEPT_RULE:X:(\"a\", \"b\")",
    "REMOVE_ITEM:X:(ALIGNED, \"a\", (AND, \"b\", \"c\"))",
    "CONCEPT:X:foo_bar baz",
    "CONCEPT_RULE:X:(PARA, \"a\", \"b\")",
    "SEQUENCE:Pair(a, b):_a{one} and _b{two}",
    "C_CONCEPT:X:good _c{very much} here",
    "PRIORITY:X:10",
};

// Operator rule bodies, compiled by the operator grammar's actions.
const std::vector<const char *> kOperatorTexts = {
    "(AND, \"a\", \"b\")",
    "(OR, \"a\", (AND, \"b\", \"c\"), \"d\")",
    "(SENT_3, \"a\", \"b\")",
    "(DIST_17, _TITLE:\"a\", \"b\")",
    "REMOVE_ITEM \"x\" (ALIGNED, \"a\", \"b\")",
    "(UNLESS, (NOT, \"a\"), (BEFORE, \"b\", \"c\"))",
    "(AND \"a\")",
    "(MATCH, \"a\")",
    "(AND, \"a\\\"b\", \"\")",
};

struct Compiled {
    int accepted;
    std::vector<int32_t> ops;   // the rule flattened into one sequence
    bool operator==(const Compiled &) const = default;
};

// Each text parsed with grammar, its actions building triggers over one builder, so that
// two grammars given the same builder give the same letters.
std::vector<Compiled> compile_all(ty *grammar, li_builder *builder)
{
    std::vector<Compiled> out;
    li_parse_rule_idata *state = init_li_parse_rule_idata();
    EXPECT_NE(state, nullptr);
    if (state == nullptr)
        return out;
    state->builder = builder;
    for (const char *text : kOperatorTexts) {
        clear_li_parse_rule_idata(state);
        Compiled c{parse_str_ty(state, text, grammar, state->parser), {}};
        li_trigger *top = get_top_trigger_li_parse_rule_idata(state);
        if (c.accepted == 1 && top != nullptr) {
            // The flattened copy is a separate trigger, released by this block once its ops are
            // copied; top is taken from state and is not released here.
            li_trigger *flat = init_li_trigger();
            EXPECT_EQ(flatten_trigger_li_trigger(flat, top, state, 0, LI_PARSE_NO_ALTERNATIVE), 1);
            for (uint32_t k = 0; k < flat->nb_ops; k++)
                c.ops.push_back(get_at_dl_tab(flat->ops, k));
            rm_li_trigger(flat, 0);
        }
        out.push_back(c);
    }
    // builder stays with the caller, which passes it in again for the second grammar and releases
    // it afterwards.
    rm_li_parse_rule_idata(state, 0);
    return out;
}

TEST_F(LiRepositoryLoad, CreateBuildsOnceAndTheFileLoadsTheSameGrammars)
{
    ASSERT_EQ(create_li_repository(), 1);
    li_repository *built = get_li_repository();
    ASSERT_NE(built, nullptr);
    ASSERT_NE(built->lexer, nullptr);
    ASSERT_NE(built->check_lexer, nullptr);
    EXPECT_EQ(built->grammar->tables->lexer, built->lexer);
    EXPECT_EQ(built->check_grammar->tables->lexer, built->check_lexer);
    // Kept so that a second create that left the repository in place but swapped its grammar would
    // still be noticed.
    ty *grammar = built->grammar;
    EXPECT_EQ(create_li_repository(), 1);   // nothing built again
    EXPECT_EQ(get_li_repository(), built);
    EXPECT_EQ(built->grammar, grammar);

    // Collected now, because check_all follows the current repository and set_li_repository
    // replaces it further down.
    const std::vector<Outcome> built_checks = check_all(kCheckLines);
    li_builder *builder = init_li_builder();
    ASSERT_NE(builder, nullptr);
    const std::vector<Compiled> built_compiled = compile_all(built->grammar, builder);
    ASSERT_EQ(built_compiled.size(), kOperatorTexts.size());
    std::vector<int> accepted;
    for (const Compiled &c : built_compiled)
        accepted.push_back(c.accepted);
    // The two zeros belong to the text at index 6, which has no comma after AND, and to the MATCH
    // text at index 7. Fixed answers are needed here, since two grammars that refused everything
    // would also agree with each other.
    EXPECT_EQ(accepted, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0, 1}));
    EXPECT_FALSE(built_compiled[0].ops.empty());
    const std::string bytes = current_file_bytes();
    ASSERT_FALSE(bytes.empty());

    qv_test::ScratchDir dir;
    const std::string path = dir.write("rules.rep", bytes);
    // The loaded repository is held beside the built one, which is still needed for the
    // comparisons, so it is released by hand.
    li_repository *loaded = load_li_repository(path.c_str());
    ASSERT_NE(loaded, nullptr);
    expect_same_actions(built->grammar, loaded->grammar);
    expect_same_actions(built->check_grammar, loaded->check_grammar);
    EXPECT_EQ(compile_all(loaded->grammar, builder), built_compiled);
    rm_li_repository(loaded, 0);
    rm_li_builder(builder, 0);

    ASSERT_NE(set_li_repository(path.c_str()), nullptr);
    EXPECT_NE(get_li_repository(), built);
    EXPECT_EQ(check_all(kCheckLines), built_checks);
    EXPECT_EQ(current_file_bytes(), bytes);   // written again, byte for byte
}

// A failed load keeps the current repository; a good one replaces and releases it.
TEST_F(LiRepositoryLoad, SetKeepsTheCurrentRepositoryWhenLoadingFails)
{
    ASSERT_EQ(create_li_repository(), 1);
    li_repository *first = get_li_repository();
    const std::vector<Outcome> expected = check_all(kCheckLines);
    qv_test::ScratchDir dir;
    const std::string good = dir.write("good.rep", current_file_bytes());
    // Eight bytes in all: the first word is the one a good file starts with, the second sits where
    // the type belongs and is a different value.
    const std::string bad = dir.write("bad.rep", qv_test::le32(1) + qv_test::le32(7));
    {
        ErrorRecorder errors;
        EXPECT_EQ(set_li_repository(bad.c_str()), nullptr);
        EXPECT_NE(errors.last().find("Incorrect file type in " + bad + "."), std::string::npos);
        EXPECT_EQ(set_li_repository(dir.at("none.rep").c_str()), nullptr);
    }
    EXPECT_EQ(get_li_repository(), first);
    EXPECT_EQ(check_all(kCheckLines), expected);
    li_repository *second = set_li_repository(good.c_str());   // the sanitizer sees the first freed
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(get_li_repository(), second);
    EXPECT_EQ(check_all(kCheckLines), expected);
}

// A good file starts with two header words in bytes 0 to 7, followed by the record, whose type is
// in bytes 8 to 11 and whose version is in bytes 12 to 15. The cases damage one of these places,
// drop the record or name a file that does not exist.
TEST_F(LiRepositoryLoad, BadFilesGiveTheirErrors)
{
    ASSERT_EQ(create_li_repository(), 1);
    const std::string bytes = current_file_bytes();
    ASSERT_EQ(delete_li_repository(), 1);
    const std::string record = bytes.substr(8);
    qv_test::ScratchDir dir;
    struct Case {
        const char *what;
        std::string file;
        std::string error;
    };
    const std::string missing = dir.at("missing.rep");
    const std::string header = dir.at("header.rep");
    // The pieces are cut so that whatever follows the replaced word keeps its place: the version
    // case keeps bytes 0 to 11, writes 2 over bytes 12 to 15 and resumes at record byte 8, which
    // is file byte 16.
    const Case cases[] = {
        {"missing", "", "Unable to open " + missing + "."},
        {"header", qv_test::le32(1) + qv_test::le32(5) + record, "Incorrect file type in " + header + "."},
        {"record type", bytes.substr(0, 8) + qv_test::le32(5) + record.substr(4), "Incorrect file type"},
        {"version", bytes.substr(0, 12) + qv_test::le32(2) + record.substr(8), "Unknown version"},
        {"empty record", bytes.substr(0, 8), "Incorrect file type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ErrorRecorder errors;
        const std::string what = c.what;
        // The header case needs its own file name because its expected message contains the full
        // path; the cases after it share bad.rep.
        const std::string path = what == "missing" ? missing : dir.write(what == "header" ? "header.rep" : "bad.rep", c.file);
        EXPECT_EQ(load_li_repository(path.c_str()), nullptr);
        ASSERT_GT(errors.count(), 0u);
        const std::string &text = errors.last();
        // The subtraction below is unsigned and would wrap if the message were shorter than the
        // expected ending.
        ASSERT_GE(text.size(), c.error.size());
        EXPECT_EQ(text.substr(text.size() - c.error.size()), c.error);
        EXPECT_NE(text.find("VXQV.qvkowa.li_build.li_repository"), std::string::npos);
        EXPECT_EQ(ErrorRecorder::raised().back().code, 0u);
    }
    // Cut anywhere inside the toolkit's records: refused, never a crash.
    for (size_t cut : {record.size() / 5, record.size() / 2, record.size() - 1}) {
        SCOPED_TRACE(cut);
        ErrorRecorder errors;
        // read_li_repository starts at the record, so the header words are left out. A record of
        // 1000 bytes would be cut to 200, 500 and 999, the last one lacking a single byte.
        EXPECT_EQ(qv_test::read_from_bytes(record.substr(0, cut), read_li_repository), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

}   // namespace
