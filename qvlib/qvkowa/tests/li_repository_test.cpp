/*
 * Covers the life of the current repository, from install through lookup and write to delete, and
 * the counted release underneath it. The tests fill a repository with two small lexers and a
 * grammar over each; a lexer is shared by the repository and its grammar's tables, so each holder
 * counts its own use. Once installed, a repository is released by delete_li_repository and not by
 * the test.
 */
#include "qvkowa/li_build/li_repository.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

// The names WORD and COMMA have to match the terminals in kWordGrammar. Blanks go to __ignore,
// which is why "a, b, c" parses although the grammar has no terminal for them.
const char kWordLexer[] = "[0,/[a-z]+/,\"WORD\",0]\n"
                          "[0,\",\",\"COMMA\",0]\n"
                          "[0,/[ \\n]+/,\"__ignore\",0]\n";
const char kNumberLexer[] = "[0,/[0-9]+/,\"NUM\",0]\n"
                            "[0,\"+\",\"PLUS\",0]\n"
                            "[0,/[ ]+/,\"__ignore\",0]\n";
const char kWordGrammar[] = "#ROOT ::= list\n"
                            "list ::= WORD {one}\n"
                            "list ::= WORD COMMA list {more}\n";
const char kNumberGrammar[] = "#ROOT ::= sum\n"
                              "sum ::= NUM\n"
                              "sum ::= sum PLUS NUM {add}\n";

// The current repository is process-wide: every test starts and ends without one.
class LiRepository : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        // Answers 1 when something was left installed and 0 when nothing was; either will do here.
        delete_li_repository();
    }
    void TearDown() override { delete_li_repository(); }
};

ty *grammar_over(const char *text, tlex *lexer, treg_engine *engine)
{
    ty *grammar = string_to_ty_obj(text, lexer, engine);   // its tables take their own lexer use
    if (grammar != nullptr)
        grammar->count++;   // the repository's use
    return grammar;
}

// A repository with all four members, each holding the repository's use.
li_repository *filled_repository()
{
    // The engine is needed only while the lexers and grammars are built, so it is released before
    // the repository is returned.
    treg_engine *engine = init_treg_engine();
    li_repository *r = init_li_repository();
    r->lexer = string_to_tlex_obj(kWordLexer, engine);
    r->check_lexer = string_to_tlex_obj(kNumberLexer, engine);
    // The lexers must exist before the grammars, whose tables are tied to them.
    r->grammar = grammar_over(kWordGrammar, r->lexer, engine);
    r->check_grammar = grammar_over(kNumberGrammar, r->check_lexer, engine);
    rm_treg_engine(engine, 0);
    EXPECT_NE(r->grammar, nullptr);
    EXPECT_NE(r->check_grammar, nullptr);
    return r;
}

// A new engine for each call keeps one parse from affecting the next; an answer other than 1
// counts as refusal.
bool parses(const char *text, ty *grammar)
{
    ty_engine *engine = init_ty_engine();
    const int accepted = parse_str_ty(nullptr, text, grammar, engine);
    rm_ty_engine(engine, 0);
    return accepted == 1;
}

std::string current_bytes()
{
    return qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_rep_li_repository(f), 1); });
}

}  // namespace

TEST_F(LiRepository, NoRepositoryAnswersNothing)
{
    EXPECT_EQ(delete_li_repository(), 0);
    EXPECT_EQ(get_li_repository(), nullptr);
    EXPECT_EQ(get_ty_rule_li_repository(), nullptr);
    EXPECT_EQ(get_parsable_ty_rule_li_repository(), nullptr);
    qv_test::ErrorRecorder errors;
    const std::string bytes = qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_rep_li_repository(f), 0); });
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(errors.any_contains("Non existant li repository"));
    EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_build.li_repository"));
    EXPECT_TRUE(errors.any_contains("write_rep_ty_li_repository"));
}

TEST_F(LiRepository, DeleteReleasesTheCurrentOne)
{
    li_repository *r = init_li_repository();
    // Installing hands r over: delete_li_repository releases it, and r is not used after that.
    EXPECT_EQ(install_li_repository(r), nullptr);
    EXPECT_EQ(get_li_repository(), r);
    EXPECT_EQ(get_ty_rule_li_repository(), nullptr);   // members come with the grammars
    EXPECT_EQ(delete_li_repository(), 1);
    EXPECT_EQ(get_li_repository(), nullptr);
    EXPECT_EQ(get_ty_rule_li_repository(), nullptr);
    EXPECT_EQ(delete_li_repository(), 0);

    li_repository *filled = filled_repository();
    install_li_repository(filled);
    EXPECT_EQ(get_ty_rule_li_repository(), filled->grammar);
    EXPECT_EQ(get_parsable_ty_rule_li_repository(), filled->check_grammar);
    EXPECT_EQ(delete_li_repository(), 1);   // ASan: every member goes with it
}

// A release counts only when the caller's number equals owner: with owner 3 and count 2, a call
// with 0 leaves 2, a call with 3 leaves 1, and the next call with 3 ends the object, so r is not
// read again.
TEST_F(LiRepository, ReleaseFollowsOwnerAndCount)
{
    li_repository *r = init_li_repository();
    r->owner = 3;
    r->count = 2;
    rm_li_repository(r, 0);
    EXPECT_EQ(r->count, 2u);
    rm_li_repository(r, 3);
    EXPECT_EQ(r->count, 1u);
    rm_li_repository(r, 3);
    rm_li_repository(nullptr, 0);
}

// With no members set the write answers 0 and the stream stays empty, so not even the header words
// get out.
TEST_F(LiRepository, IncompleteRepositoryWritesNothing)
{
    install_li_repository(init_li_repository());
    EXPECT_EQ(qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_rep_li_repository(f), 0); }), "");
    EXPECT_EQ(write_li_repository(nullptr, get_li_repository()), 0);
}

TEST_F(LiRepository, FileHoldsTheFourObjectsInOrderAndReadsBack)
{
    install_li_repository(filled_repository());
    const std::string bytes = current_bytes();
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 16), qv_test::le32(1) + qv_test::le32(LI_REPOSITORY_TYPE) +
                                       qv_test::le32(LI_REPOSITORY_TYPE) + qv_test::le32(1));

    FILE *in = qv_test::stream_of(bytes);
    int32_t header[4] = {};
    // Uses up the 16 header bytes, leaving the stream at the first lexer. The four reads then have
    // to follow the order of writing.
    for (int32_t &v : header)
        ASSERT_EQ(qv_try_read_int32_t(in, &v), 1);
    li_repository *read = init_li_repository();
    read->lexer = read_tlex(in);
    read->check_lexer = read_tlex(in);
    read->grammar = read_ty(in);
    read->check_grammar = read_ty(in);
    EXPECT_EQ(std::fgetc(in), EOF);
    p_fclose(in);   // the stream's file cookies go with it
    ASSERT_NE(read->grammar, nullptr);
    ASSERT_NE(read->check_grammar, nullptr);
    // The reader returns a grammar without the repository's use, as string_to_ty_obj does in
    // grammar_over.
    read->grammar->count++;
    read->check_grammar->count++;
    EXPECT_EQ(read->grammar->tables->lexer, read->lexer);
    EXPECT_EQ(read->check_grammar->tables->lexer, read->check_lexer);
    EXPECT_TRUE(parses("a, b, c", read->grammar));
    EXPECT_FALSE(parses("a b", read->grammar));
    EXPECT_TRUE(parses("1 + 2", read->check_grammar));
    EXPECT_FALSE(parses("a", read->check_grammar));

    delete_li_repository();
    install_li_repository(read);
    EXPECT_EQ(current_bytes(), bytes);
}

TEST_F(LiRepository, WriteErrorsAreReported)
{
    install_li_repository(filled_repository());
    // The same installed repository is written in each round, so a failed write must leave it fit
    // for another.
    for (uint64_t call : {1u, 2u, 5u}) {
        qv_test::FailingStream device({.fail_call = call, .later_calls_fail = true});
        EXPECT_EQ(write_rep_li_repository(device.file()), 0) << call;
    }
}
