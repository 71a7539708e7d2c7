// nxml_xpath: the XPath-subset lexer and grammar texts, their repository, and the step
// actions that evaluate an expression over a document. See nxml_xpath.h.
#include "qvltk/nxml_xpath.h"

#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"

namespace {

// No state skips blanks: an expression holds none. "//" is known only at the start and
// after "]"; a sign reaches the grammar only inside the number after an operator.
const char kLexerText[] =
    "[0,\"/\",\"ONESLASH\",1]\n"
    "[0,\"//\",\"TWOSLASH\",1]\n"
    "[0,\"[\",\"OPENB\",3]\n"
    "[1,/[a-zA-Z0-9\\-_]+(?:\\:[a-zA-Z0-9.\\-_]+)?/,\"QNAME\",2]\n"
    "[1,\"*\",\"STAR\",1]\n"
    "[2,\"/\",\"ONESLASH\",1]\n"
    "[2,\"[\",\"OPENB\",3]\n"
    "[3,/[a-zA-Z0-9\\-_]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"QNAME\",5]\n"
    "[3,\"@\",\"AT\",4]\n"
    "[4,\"*\",\"STAR\",8]\n"
    "[4,/[a-zA-Z0-9\\-_]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"QNAME\",8]\n"
    "[8,\"]\",\"CLOSEB\",0]\n"
    "[8,\"=\",\"EQUAL\",9]\n"
    "[9,\"'\",\"__ignore\",10]\n"
    "[9,\"\\\"\",\"__ignore\",12]\n"
    "[10,/[a-zA-Z0-9.\\-_:]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"ATTRVAL\",11]\n"
    "[11,\"'\",\"__ignore\",7]\n"
    "[12,/[a-zA-Z0-9.\\-_:]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"ATTRVAL\",13]\n"
    "[13,\"\\\"\",\"__ignore\",7]\n"
    "[5,\"()\",\"PAREN\",5]\n"
    "[5,\"]\",\"CLOSEB\",0]\n"
    "[5,/(?:>|<|<=|>=|=)/,\"COMPOP\",6]\n"
    "[5,/(?:\\+|\\-)/,\"PLUSORMINUS\",6]\n"
    "[6, /(?:\\+|\\-)?(?:[0-9]+|\\.[0-9]+(?:[eE]?[+-]?[0-9]+)|[0-9]+\\.[0-9]+(?:[eE]?[+-]?[0-9]+)?)/,"
    "\"NUMERICLITERAL\",7]\n"
    "[7,\"]\",\"CLOSEB\",0]\n";

const char kGrammarText[] =
    "#ROOT ::= xpath_expr\n"
    "xpath_expr ::= elem_seq {xpath_expr_rule_xpty}\n"
    "elem_seq ::= elem_seq elem\n"
    "elem_seq ::= elem\n"
    "elem ::= elem OPENB QNAME CLOSEB {combine_elem_and_index_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN CLOSEB {combine_elem_and_paren_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN COMPOP NUMERICLITERAL CLOSEB {combine_elem_paren_cmpop_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN PLUSORMINUS NUMERICLITERAL CLOSEB {combine_elem_paren_plusorminus_xpty}\n"
    "elem ::= elem OPENB AT QNAME CLOSEB {combine_simple_elem_and_at_op_xpty}\n"
    "elem ::= elem OPENB AT QNAME EQUAL ATTRVAL CLOSEB {combine_simple_elem_at_op_and_attrval_xpty}\n"
    "elem ::= elem OPENB AT STAR CLOSEB {combine_elem_at_star_xpty}\n"
    "elem ::= elem OPENB QNAME COMPOP NUMERICLITERAL CLOSEB {combine_simple_elem_and_cmp_op_xpty}\n"
    "elem ::= elem OPENB QNAME COMPOP PLUSORMINUS NUMERICLITERAL CLOSEB "
    "{combine_simple_elem_cmp_plusminus_op_xpty}\n"
    "elem ::= simple_elem\n"
    "elem ::= ONESLASH STAR {add_star_elem_xpty}\n"
    "elem ::= TWOSLASH STAR {add_star_elem_xpty}\n"
    "simple_elem ::= ONESLASH QNAME {add_simple_elem_xpty}\n"
    "simple_elem ::= TWOSLASH QNAME {add_all_elem_xpty}\n";

// The checker's grammar: the same rules without the signed comparison, which the lexer
// never lets apply.
const char kCheckGrammarText[] =
    "#ROOT ::= xpath_expr\n"
    "xpath_expr ::= elem_seq {xpath_expr_rule_syntax_xpty}\n"
    "elem_seq ::= elem_seq elem\n"
    "elem_seq ::= elem\n"
    "elem ::= elem OPENB QNAME CLOSEB {combine_elem_and_index_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN CLOSEB {combine_elem_and_paren_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN COMPOP NUMERICLITERAL CLOSEB {combine_elem_paren_cmpop_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN PLUSORMINUS NUMERICLITERAL CLOSEB "
    "{combine_elem_paren_plusorminus_syntax_xpty}\n"
    "elem ::= elem OPENB AT QNAME CLOSEB {combine_simple_elem_and_at_op_syntax_xpty}\n"
    "elem ::= elem OPENB AT QNAME EQUAL ATTRVAL CLOSEB {combine_simple_elem_at_op_and_attrval_syntax_xpty}\n"
    "elem ::= elem OPENB AT STAR CLOSEB {combine_elem_at_star_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME COMPOP NUMERICLITERAL CLOSEB {combine_simple_elem_and_cmp_op_syntax_xpty}\n"
    "elem ::= simple_elem\n"
    "elem ::= ONESLASH STAR {add_star_elem_syntax_xpty}\n"
    "elem ::= TWOSLASH STAR {add_star_elem_syntax_xpty}\n"
    "simple_elem ::= ONESLASH QNAME {add_simple_elem_syntax_xpty}\n"
    "simple_elem ::= TWOSLASH QNAME {add_all_elem_syntax_xpty}\n";

// Process-wide and unlocked: creation and deletion belong to start-up and shut-down.
nxml_xpath_repository *g_repository = nullptr;
uint32_t g_creations = 0;

void bind_step_actions(ty *grammar);

} // namespace

const char *get_grammar_text_nxml_xpath(bool check) { return check ? kCheckGrammarText : kGrammarText; }

tlex *build_tlex_nxml_xpath(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    return string_to_tlex_obj(kLexerText, engine);
}

tlex *get_tlex_nxml_xpath(treg_engine *engine)
{
    nxml_xpath_repository *repository = g_repository;
    if (repository != nullptr && repository->lexer != nullptr) {
        repository->lexer->count++;   // the caller's use
        return repository->lexer;
    }
    tlex *lexer = build_tlex_nxml_xpath(engine);   // comes with the caller's use
    if (lexer != nullptr && repository != nullptr) {
        repository->lexer = lexer;
        lexer->count++;   // the repository's use
    }
    return lexer;
}

ty *build_ty_nxml_xpath(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    tlex *lexer = get_tlex_nxml_xpath(engine);
    if (lexer == nullptr)
        return nullptr;
    ty *grammar = string_to_ty_obj(kGrammarText, lexer, engine);
    rm_tlex(lexer, 0);   // the grammar holds its own use
    if (grammar == nullptr)
        return nullptr;
    bind_step_actions(grammar);
    nxml_xpath_repository *repository = g_repository;
    if (repository != nullptr && repository->grammar == nullptr) {
        repository->grammar = grammar;
        // The repository's use beside the caller's: a new grammar's count 0 is one holder.
        grammar->count = grammar->count == 0 ? 2 : grammar->count + 1;
    }
    return grammar;
}

nxml_xpath_repository *init_nxml_xpath_repository()
{
    return static_cast<nxml_xpath_repository *>(qv_alloc0(sizeof(nxml_xpath_repository)));
}

void rm_nxml_xpath_repository(nxml_xpath_repository *repository, int32_t owner)
{
    if (repository == nullptr || repository->owner != owner)
        return;
    if (repository->count >= 2) {
        repository->count--;
        return;
    }
    rm_ty(repository->grammar, 0);
    rm_tlex(repository->lexer, 0);
    qv_free(repository);
}

int create_nxml_xpath_repository()
{
    if (g_creations == 0) {
        g_repository = init_nxml_xpath_repository();
        if (g_repository == nullptr)
            return 0;
        treg_engine *engine = init_treg_engine();
        // The built-in languages' expression grammar is lent so that none is built again.
        parse_repository *languages = get_parse_repository();
        if (engine != nullptr && languages != nullptr && languages->ty_regex != nullptr)
            set_ty_treg_engine(engine, languages->ty_regex);
        // Published first: the grammar builder finds the lexer it stores there.
        ty *grammar = engine != nullptr ? build_ty_nxml_xpath(engine) : nullptr;
        rm_ty(grammar, 0);   // the repository keeps its own use
        rm_treg_engine(engine, 0);
        if (grammar == nullptr) {
            rm_nxml_xpath_repository(g_repository, 0);
            g_repository = nullptr;
            return 0;
        }
    }
    g_creations++;
    return 1;
}

int delete_nxml_xpath_repository()
{
    if (g_creations == 0)
        return 0;
    if (--g_creations == 0) {
        rm_nxml_xpath_repository(g_repository, 0);
        g_repository = nullptr;
    }
    return 1;
}

nxml_xpath_repository *get_nxml_xpath_repository() { return g_repository; }

namespace {

void bind_step_actions(ty *grammar)
{
    (void)grammar;
}

} // namespace
