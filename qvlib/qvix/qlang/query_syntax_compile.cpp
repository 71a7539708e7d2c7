// The shared compile step of the query-text parsers.
#include "qvix/qlang/query_syntax_compile.h"

#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"

int compile_query_syntax(tlex **lexer, ty **grammar, const char *lexer_text, const char *grammar_text,
                         const query_syntax_action *actions, size_t nb_actions, ty_action accept)
{
    *lexer = nullptr;
    *grammar = nullptr;
    // One regex engine serves both compilations and is dropped right after them, whether they
    // worked or not.
    treg_engine *regex = init_treg_engine();
    if (regex == nullptr)
        return 0;
    *lexer = string_to_tlex_obj(lexer_text, regex);
    if (*lexer != nullptr)
        *grammar = string_to_ty_obj(grammar_text, *lexer, regex);
    rm_treg_engine(regex, 0);
    // Covers a failed lexer too, since the grammar then stayed null. A grammar without tables also
    // fails, as the actions are bound to the tables; it stays in *grammar for the caller to free.
    if (*grammar == nullptr || (*grammar)->tables == nullptr)
        return 0;
    for (size_t i = 0; i < nb_actions; ++i)
        map_callback_to_name_ty_lri((*grammar)->tables, actions[i].name, actions[i].function);
    if (accept != nullptr)
        set_accept_callback_ty_lri((*grammar)->tables, accept);
    return 1;
}

int compile_query_syntax_holding_repository(tlex **lexer, ty **grammar, const char *lexer_text,
                                            const char *grammar_text, const query_syntax_action *actions,
                                            size_t nb_actions, ty_action accept)
{
    *lexer = nullptr;
    *grammar = nullptr;
    if (create_parse_repository() != 1)
        return 0;
    int made = compile_query_syntax(lexer, grammar, lexer_text, grammar_text, actions, nb_actions, accept);
    // Given back whether or not the compilation worked, to balance the create above.
    delete_parse_repository();
    return made;
}

// Frees in the reverse order of making, the grammar having been built from the lexer. A lexer left
// without a grammar by a failed compile is fine here.
void free_query_syntax(tlex *lexer, ty *grammar)
{
    if (grammar != nullptr)
        rm_ty(grammar, 0);
    if (lexer != nullptr)
        rm_tlex(lexer, 0);
}
