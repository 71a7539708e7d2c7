// rux_request_syntax: compiling the request texts and binding the actions. See rux_request_syntax.h.
#include "qvix/qlang/rux_request_syntax.h"

#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/d_string.h"

namespace {

// The included file supplies the string literal that initialises this array, so the rules are part
// of the program and no file is opened at run time.
const char kLexerText[] =
#include "qvix/qlang/request_protocol/rux_protocol_lexer.inc"
    ;

const char kGrammarText[] =
#include "qvix/qlang/request_protocol/rux_protocol_grammar.inc"
    ;

const char kQueryLexerText[] =
    "[0,\"(\",\"OPEN\",1]\n"
    "[1,\"ENDRQ\",\"ENDRQ\",75]\n";

}   // namespace

tlex *build_tlex_rux_protocol(treg_engine *engine)
{
    return string_to_tlex_obj(kLexerText, engine);
}

tlex *build_tlex_rux_fsearch_protocol_query(treg_engine *engine)
{
    return string_to_tlex_obj(kQueryLexerText, engine);
}

ty *build_ty_rux_protocol(tlex *lexer, treg_engine *engine)
{
    ty *grammar = string_to_ty_obj(kGrammarText, lexer, engine);
    // Binding writes into the grammar's tables, so it is skipped when there are none.
    if (grammar == nullptr || grammar->tables == nullptr)
        return grammar;
    uint32_t count = 0;
    const rux_protocol_action *actions = get_actions_rux_protocol_parsed_obj(&count);
    for (uint32_t i = 0; i < count; i++)
        map_callback_to_name_ty_lri(grammar->tables, actions[i].name, actions[i].function);
    return grammar;
}

int parse_request_rux_protocol(rux_protocol_parsed_obj *parsed, const char *line, ty *grammar, ty_engine *engine)
{
    if (parsed == nullptr || line == nullptr || grammar == nullptr || engine == nullptr)
        return 0;
    // Clearing first means a refused line also loses the previous request's fields. The request
    // text alone survives, so after a refusal it still holds the last accepted line.
    clear_rux_protocol_parsed_obj(parsed);
    // The actions store into the record while the parse runs, so a line refused halfway can leave
    // some fields set. Read them only after a 1.
    if (parse_str_ty(parsed, line, grammar, engine) != 1)
        return 0;
    strcpy_d_string(parsed->request, line);
    return 1;
}

int get_decimal_rux_request_syntax(uint64_t *value, const char *text, uint64_t most)
{
    if (text == nullptr || *text == '\0')
        return 0;
    uint64_t v = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        const auto digit = static_cast<uint64_t>(*p - '0');
        // The test runs before the multiplication, so v cannot wrap. With most 255, "256" reaches
        // v = 25 and digit 6: (255 - 6) / 10 is 24, and 25 > 24 refuses it, while "255" passes
        // because (255 - 5) / 10 is 25. Checking digit > most first keeps most - digit from
        // wrapping.
        if (digit > most || v > (most - digit) / 10)   // v * 10 + digit would pass most
            return 0;
        v = v * 10 + digit;
    }
    *value = v;
    return 1;
}
