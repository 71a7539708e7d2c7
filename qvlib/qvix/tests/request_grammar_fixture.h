// One compiled request grammar for a whole test suite, as the protocol object holds it for
// the program: suites that parse request lines derive from this.
#pragma once

#include <gtest/gtest.h>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"

namespace qvix_test {

class RequestGrammarSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(create_parse_repository(), 1);
        regex = init_treg_engine();
        lexer = build_tlex_rux_protocol(regex);
        ASSERT_NE(lexer, nullptr);
        grammar = build_ty_rux_protocol(lexer, regex);
        ASSERT_NE(grammar, nullptr);
    }
    static void TearDownTestSuite()
    {
        rm_ty(grammar, 0);
        rm_tlex(lexer, 0);
        rm_treg_engine(regex, 0);
        delete_parse_repository();
    }

    static inline treg_engine *regex = nullptr;
    static inline tlex *lexer = nullptr;
    static inline ::ty *grammar = nullptr;
};

}  // namespace qvix_test
