// entity_list_grammar: the entity-list lexer and grammar texts and their compilation.
// See entity_list_grammar.h.
#include "qvltk/entity_list_grammar.h"

#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"

namespace {

// An entity is everything up to a comma, line ends included; its info ends at the line end.
const char kLexerText[] = R"([0,/[^,]+/,"ENTITY",1]
[1,",","__ignore",2]
[2,/[^,\n\r]+/,"INFO",3]
[2,/[\n\r]+/,"__ignore",0][3,/[\n\r]+/,"__ignore",0]
)";

const char kGrammarText[] = R"(#ROOT ::= classifier
classifier ::= entity_list
entity_list ::= entity_entry
entity_list ::= entity_entry entity_list
entity_entry ::= ENTITY
entity_entry ::= ENTITY INFO
)";

}   // namespace

tlex *build_tlex_classifier(treg_engine *engine)
{
    return string_to_tlex_obj(kLexerText, engine);
}

ty *build_ty_classifier(treg_engine *engine)
{
    return lang_compile_grammar(kGrammarText, build_tlex_classifier(engine), engine);
}
