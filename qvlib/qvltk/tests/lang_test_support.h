// What the tests of the built-in languages share: an expression engine and a current
// repository for the length of a test, the repository written and loaded again, and a
// lexer's tokens as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace lang_test {

// An engine for one test; with_repository makes the built-in languages current as well.
class LangFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);   // stored automata and alphabets are read by kind
        if (with_repository_) {
            ASSERT_EQ(create_parse_repository(), 1);
        }
        engine_ = init_treg_engine();
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        rm_treg_engine(engine_, 0);
        if (with_repository_) {
            EXPECT_EQ(delete_parse_repository(), 1);
        }
        EXPECT_EQ(get_parse_repository(), nullptr);
    }
    bool with_repository_ = true;
    treg_engine *engine_ = nullptr;
};

// The current repository written to a file in dir and made current from that file in its
// place; false when either step failed.
inline bool reload_repository(const qv_test::ScratchDir &dir)
{
    const std::string path = dir.at("rep.bin");
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const int written = write_rep_parse_repository(file);
    p_fclose(file);
    return written == 1 && set_parse_repository(path.c_str()) != nullptr;
}

// Each token read from text as "code:match", joined by blanks; "!" ends the list when a
// byte is left that no rule reads.
inline std::string tokens(const tlex *lexer, const char *text)
{
    std::string out;
    tlex_token *token = init_tlex_token();
    tlex_engine *engine = init_tlex_engine();
    int more = first_token_tlex(token, text, lexer, engine);
    while (more == 1) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(token->code) + ":" + get_match_string_tlex_token(token);
        more = next_token_tlex(token, lexer, engine);
    }
    if (token->position < strlen(text))
        out += " !";
    rm_tlex_engine(engine, 0);
    rm_tlex_token(token, 0);
    return out;
}

} // namespace lang_test
