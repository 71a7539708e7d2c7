// Tests of entity_list_grammar: lists of "entity,info" lines read and validated.
#include "qvltk/entity_list_grammar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvltk/parse_repository.h"
#include "qvltk/tests/lang_test_support.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvtest/qv_test_support.h"

namespace {

struct EntityCase {
    const char *text;
    const char *tokens;   // lang_test::tokens: ENTITY is code 0, INFO code 2
    int accepted;
    uint32_t status;      // after a refusal
};

const EntityCase kCases[] = {
    {"Paris,city\nLondon,city\n", "0:Paris 2:city 0:London 2:city", 1, TY_PARSE_OK},
    {"Paris,city", "0:Paris 2:city", 1, TY_PARSE_OK},
    {"a,x\r\n\r\nb,y\r\n", "0:a 2:x 0:b 2:y", 1, TY_PARSE_OK},
    {"New York, big city\n", "0:New York 2: big city", 1, TY_PARSE_OK},
    // An entity without info runs on to the next comma across line ends.
    {"a,x\nb\nc,y\n", "0:a 2:x 0:b\nc 2:y", 1, TY_PARSE_OK},
    {"lonely\n", "0:lonely\n", 1, TY_PARSE_OK},
    // A comma with nothing after it on its line leaves the entity without info.
    {"a,\nb,y", "0:a 0:b 2:y", 1, TY_PARSE_OK},
    {"a,", "0:a", 1, TY_PARSE_OK},
    // What no rule reads.
    {"", "", 0, TY_PARSE_LEXICAL},
    {",x\n", " !", 0, TY_PARSE_LEXICAL},
    {"a,x,y\n", "0:a 2:x !", 0, TY_PARSE_LEXICAL},
    {"a,x\n,y\n", "0:a 2:x !", 0, TY_PARSE_LEXICAL},
};

class EntityListGrammar : public lang_test::LangFixture {
  protected:
    std::vector<std::string> outcomes(ty *grammar)
    {
        std::vector<std::string> out;
        ty_engine *parser = init_ty_engine();
        for (const EntityCase &c : kCases)
            out.push_back(std::to_string(parse_str_ty(nullptr, c.text, grammar, parser)) + " " +
                          std::to_string(get_parse_error_tp_ty(parser)) + " " +
                          get_str_at_parse_error_point_ty(parser));
        rm_ty_engine(parser, 0);
        return out;
    }
};

TEST_F(EntityListGrammar, ReadsEntitiesAndTheirInfo)
{
    tlex *lexer = build_tlex_classifier(engine_);
    ASSERT_NE(lexer, nullptr);
    ty *grammar = build_ty_classifier(engine_);
    ASSERT_NE(grammar, nullptr);
    ty_engine *parser = init_ty_engine();
    for (const EntityCase &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lang_test::tokens(lexer, c.text), c.tokens);
        EXPECT_EQ(parse_str_ty(nullptr, c.text, grammar, parser), c.accepted);
        EXPECT_EQ(get_parse_error_tp_ty(parser), c.status);
    }
    // The error text is the rest from the end of the last token read.
    EXPECT_EQ(parse_str_ty(nullptr, "a,x,y\n", grammar, parser), 0);
    EXPECT_STREQ(get_str_at_parse_error_point_ty(parser), ",y\n");
    rm_ty_engine(parser, 0);
    rm_ty(grammar, 0);
    rm_tlex(lexer, 0);
}

TEST_F(EntityListGrammar, ReloadedRepositoryBuildsTheSameGrammar)
{
    ty *grammar = build_ty_classifier(engine_);
    ASSERT_NE(grammar, nullptr);
    const std::vector<std::string> built = outcomes(grammar);
    rm_ty(grammar, 0);

    qv_test::ScratchDir dir;
    ASSERT_TRUE(lang_test::reload_repository(dir));
    ty *reloaded = build_ty_classifier(engine_);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(outcomes(reloaded), built);
    rm_ty(reloaded, 0);
    // set_parse_repository dropped the fixture's creation: the fixture's deletion ends it.
}

}   // namespace
