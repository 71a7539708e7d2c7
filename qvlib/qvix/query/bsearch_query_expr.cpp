// The BSEARCH query expression: compiling its texts, the grammar's actions and the
// validator. See bsearch_query_expr.h.
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/qlang/parsed_bsearch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "qvix/index/field_mapping.h"
#include "qvix/index/ig_doc_terms.h"
#include "qvix/qlang/parsed_wildcard_term.h"
#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/index/rux_engine.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvix/qlang/syntax_parts.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_wildcard.h"
#include "qvix/query/vterm_word.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

// Each .inc file supplies the whole initializer of its array, so the syntax texts are built into
// the program and nothing is read from disk when a parser is made. An edited .inc must still be a
// valid initializer for a char array.
const char kLexerText[] =
#include "qvix/qlang/query_syntax/bsearch_lexer.inc"
    ;

const char kGrammarText[] =
#include "qvix/qlang/query_syntax/bsearch_grammar.inc"
    ;

// The validator has a lexer and grammar of its own. A change to the expression syntax has to be
// made in both pairs, or the validator and the parser will disagree about a text.
const char kValidatorLexerText[] =
#include "qvix/qlang/query_syntax/bsearch_validator_lexer.inc"
    ;

const char kValidatorGrammarText[] =
#include "qvix/qlang/query_syntax/bsearch_validator_grammar.inc"
    ;

// Room asked for when a parse engine creates its two scratch strings, the Boolean-term value and
// key.
constexpr uint32_t kScratchRoom = 128;

// What every action of one parse sees.
struct parse_context {
    // Every iterator of the expression, operator or term, is drawn from here, and those made
    // before a failure are not handed back by this code.
    vterm_set *pool;
    // May be null, in which case operators and Boolean terms skip the step that sets constraints.
    const rux_constraints *constraints;
    rux_router *router;
    rux *index;
    bsearch_parser_engine *state;
    rux_engine *engine;
    // Stays null until accept runs, so a parse that stops early has no root to show.
    vterm *result;
};

// The pointer is the parse_context that parse() keeps on its stack, so it must not be stored
// beyond the parse.
parse_context *context_of(void *user) { return static_cast<parse_context *>(user); }
vterm *vterm_of(void *value) { return static_cast<vterm *>(value); }

constexpr const char *kNoMemory = "out of memory";

// Shared by several causes: an operand that was not built, a spent term allowance, or an iterator
// that could not be made or linked. The message alone does not tell them apart.
constexpr const char *kRefused = "request refused";

// Makes an operator iterator with no children yet. Null means the allowance, the pool or the
// constraints failed; the calling action turns that into a stopped parse.
vterm *new_operator(parse_context *c, int32_t code)
{
    // An operator costs one unit of the same allowance as a term. It is charged before the pool is
    // touched, so a refused request draws no further iterator.
    if (take_terms_rux_engine(c->engine, 1) == 0)
        return nullptr;
    vterm *v = get_new_vterm_vterm_set(c->pool, c->router);
    if (v == nullptr)
        return nullptr;
    v->kind = VTERM_BOOL;
    // The operator's number starts at 0; set_operator replaces it for the operators that carry
    // one.
    set_operator_vterm_bool(v->op, code, 0);
    if (c->constraints != nullptr && set_constraints_vterm(v, c->constraints) == 0)
        return nullptr;
    return v;
}

uint32_t field_number(const rux_router *router, const char *name)
{
    // Without a field mapping no name can be resolved, and the term is then built as one for any
    // field.
    if (router == nullptr || router->fields == nullptr)
        return QV_NONE;
    return get_std_field_id_field_mapping(name, router->fields);
}

// The list's iterator takes its operator (and number); it is the expression's value.
template <int32_t Code, bool Numbered>
void *set_operator(void *, void **values)
{
    // values is indexed by position in the grammar rule. A numbered operator has its number at 2,
    // which pushes the list to 3; without a number the list is at 2. A changed rule must keep
    // these positions.
    vterm *list = vterm_of(values[Numbered ? 3 : 2]);
    if (list == nullptr)
        return stop_syntax_parse(kNoMemory);
    // A number the field cannot hold would, cut to 32 bits, ask for another operator
    // (MIN_4294967295 would be MIN_-1, an OR): it fails the expression.
    uint64_t n = 0;
    // Only numbered operators read values[2] as a token; for the others it is the list itself, so
    // the Numbered test has to come first.
    if (Numbered && get_decimal_rux_request_syntax(&n, syntax_token_text(values[2]), INT32_MAX) == 0)
        return stop_syntax_parse("number out of range");
    // Rewrites the list's operator in place, so no second iterator is made and nothing more is
    // charged. For (DIST_5, a, b) the list that already holds a and b changes from OR with 0 to
    // DIST with 5.
    set_operator_vterm_bool(list->op, Code, static_cast<int32_t>(n));
    return list;
}

// Starts an operand list from its first child, before the operator over it has been applied. For
// (AND, a, b) this wraps a, add_child appends b, and set_operator then turns the same iterator
// into an AND. That expression costs at least three units of the allowance: one for each term and
// one for the list.
void *new_unknown(void *user, void **values)
{
    parse_context *c = context_of(user);
    vterm *child = vterm_of(values[1]);
    // OR is a placeholder that set_operator overwrites. A missing child is tested first so that no
    // operator is charged or made for it.
    vterm *v = child != nullptr ? new_operator(c, VTERM_BOOL_OPERATOR_OR) : nullptr;
    if (v == nullptr || add_child_vterm_bool(v->op, child) == 0)
        return stop_syntax_parse(kRefused);
    return v;
}

// Appends in the order written and returns the same list, which becomes values[0] for the next
// operand. Order matters to operators such as ORD.
void *add_child(void *, void **values)
{
    vterm *list = vterm_of(values[0]);
    vterm *child = vterm_of(values[2]);
    if (list == nullptr || child == nullptr || add_child_vterm_bool(list->op, child) == 0)
        return stop_syntax_parse(kNoMemory);
    return list;
}

// NOT has exactly one operand, so it skips the list actions and creates its operator directly with
// the final code.
void *new_not(void *user, void **values)
{
    vterm *child = vterm_of(values[3]);
    vterm *v = child != nullptr ? new_operator(context_of(user), VTERM_BOOL_OPERATOR_NOT) : nullptr;
    if (v == nullptr || add_child_vterm_bool(v->op, child) == 0)
        return stop_syntax_parse(kRefused);
    return v;
}

// The two operands are not interchangeable: the first is what is searched for and the second is
// what it must not lie in, so they are added in the order written.
void *new_notin(void *user, void **values)
{
    vterm *first = vterm_of(values[3]);
    vterm *second = vterm_of(values[5]);
    // Both operands must exist before the operator is charged and drawn from the pool.
    vterm *v = first != nullptr && second != nullptr ? new_operator(context_of(user), VTERM_BOOL_OPERATOR_NOTIN)
                                                     : nullptr;
    if (v == nullptr || add_child_vterm_bool(v->op, first) == 0 || add_child_vterm_bool(v->op, second) == 0)
        return stop_syntax_parse(kRefused);
    return v;
}

// Shared end of the two quoted-term actions. It forwards the parse context to the public term
// builder, so a term made here and one made by an outside caller go through the same steps.
void *new_term(parse_context *c, const char *text, uint32_t field)
{
    vterm *v = new_term_vterm_bsearch_query_expr(text, field, c->pool, c->constraints, c->router, c->index, c->state,
                                                 c->engine);
    return v != nullptr ? v : stop_syntax_parse("query term not built");
}

void *new_unfielded_term(void *user, void **values)
{
    // The token is passed on with its backslashes, since the term parsers receive raw text; only
    // Boolean terms are unescaped in this file.
    return new_term(context_of(user), syntax_token_text(values[1]), QV_NONE);
}

void *new_fielded_term(void *user, void **values)
{
    parse_context *c = context_of(user);
    // The field name is at position 1 and the term text at 4. The name is resolved to a number
    // here because the term builder takes only numbers.
    return new_term(c, syntax_token_text(values[4]), field_number(c->router, syntax_token_text(values[1])));
}

// A backslash is dropped and the byte after it kept; a lone one at the end ends the text.
bool unescape(d_string *out, const char *text)
{
    std::string value;
    for (const char *p = text; *p != '\0'; p++) {
        // The increment inside the test moves p onto the escaped byte, so the append below copies
        // that byte and not the backslash. The text a\^b becomes a^b, and two backslashes become
        // one.
        if (*p == '\\' && *++p == '\0')
            break;
        value += *p;
    }
    return strcpy_d_string(out, value.c_str()) != 0;
}

// Builds the iterator for a field=value term as a single indexed word. It bypasses the term
// builder, so neither word expansion nor the wildcard distance applies to the value.
void *new_boolean_term(void *user, void **values)
{
    parse_context *c = context_of(user);
    const char *field = syntax_token_text(values[1]);
    // The value must be unescaped before the key is formed, because the key has to match the word
    // made from the plain value. The scratch strings are reused by every Boolean term of the
    // parse.
    if (!unescape(c->state->value, syntax_token_text(values[4])))
        return stop_syntax_parse(kNoMemory);
    get_std_boolean_term_ig_doc(c->state->key, field, get_buff_d_string(c->state->value),
                                static_cast<unsigned>(get_last_char_pos_d_string(c->state->value)));
    if (take_terms_rux_engine(c->engine, 1) == 0)
        return stop_syntax_parse(kRefused);
    vterm *v = get_new_vterm_vterm_set(c->pool, c->router);
    if (v == nullptr)
        return stop_syntax_parse(kNoMemory);
    // The kind is set by hand because this iterator comes straight from the pool and not through
    // new_operator or the term builder.
    v->kind = VTERM_WORD;
    parse_vterm_word(v->word, get_buff_d_string(c->state->key), nullptr, c->router, c->engine);
    // Constraints are optional but the field constraint is not: with null constraints the first
    // half is false and the field is still added.
    if ((c->constraints != nullptr && set_constraints_vterm(v, c->constraints) == 0) ||
        add_field_constraint_vterm(v, field_number(c->router, field)) == 0)
        return stop_syntax_parse(kNoMemory);
    return v;
}

// Runs when the whole expression has been reduced. The root leaves through the context, since the
// value returned here is not used for it.
void *accept(void *user, void **values)
{
    context_of(user)->result = vterm_of(values[0]);
    return nullptr;
}

// Binds the action names of the grammar text to functions. A renamed or added action must change
// in both places. The template arguments fix, for each entry, the operator code and whether a
// number is read. accept is not listed because it is passed to the compiler separately.
const query_syntax_action kActions[] = {
    {"set_unknown_to_and_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_AND, false>},
    {"set_unknown_to_or_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_OR, false>},
    {"new_not_expr_callback_bsearch_query_expr", new_not},
    {"set_unknown_to_min_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_MIN, true>},
    {"set_unknown_to_minoc_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_MINOC, true>},
    {"set_unknown_to_dist_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_DIST, true>},
    {"set_unknown_to_notdist_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_NOTDIST, true>},
    {"set_unknown_to_ord_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_ORD, false>},
    {"set_unknown_to_orddist_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_ORDDIST, true>},
    {"set_unknown_to_start_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_START, true>},
    {"set_unknown_to_end_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_END, true>},
    {"set_unknown_to_sent_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_SENT, false>},
    {"set_unknown_to_notsent_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_NOTSENT, false>},
    {"set_unknown_to_par_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_PAR, false>},
    {"set_unknown_to_notpar_expr_callback_bsearch_query_expr", set_operator<VTERM_BOOL_OPERATOR_NOTPAR, false>},
    {"new_notin_expr_callback_bsearch_query_expr", new_notin},
    {"add_child_callback_bsearch_query_expr", add_child},
    {"new_unknown_callback_bsearch_query_expr", new_unknown},
    {"new_unfielded_term_callback_bsearch_query_expr", new_unfielded_term},
    {"new_fielded_term_callback_bsearch_query_expr", new_fielded_term},
    {"new_boolean_term_callback_bsearch_query_expr", new_boolean_term},
};

// Common path of the public parse functions. The grammar is only read, while state is written to,
// so parses running at the same time may share parser but each needs its own state.
vterm *parse(bsearch_query_expr_parser *parser, bsearch_parser_engine *state, const char *text, vterm_set *pool,
             const rux_constraints *constraints, rux_router *router, rux *index, rux_engine *engine)
{
    if (parser == nullptr || state == nullptr || text == nullptr || pool == nullptr)
        return nullptr;
    // Measured before the parse: the parser holds every open level on its stack, and each
    // level becomes an iterator the search walks.
    if (check_depth_rux_engine(engine, nesting_depth_bsearch_query_expr(text)) == 0)
        return nullptr;
    parse_context c{pool, constraints, router, index, state, engine, nullptr};
    // Only 1 means the text was accepted; any other answer drops the partial result.
    if (parse_str_ty(&c, text, parser->grammar, state->grammar) != 1)
        return nullptr;
    return c.result;
}

}  // namespace

bsearch_query_expr_parser *init_bsearch_query_expr_parser()
{
    // Zeroed memory matters to the failure path below, which frees the parser while its lexer or
    // grammar may not have been set.
    auto *parser = static_cast<bsearch_query_expr_parser *>(qv_alloc0(sizeof(bsearch_query_expr_parser)));
    if (parser == nullptr)
        return nullptr;
    if (compile_query_syntax(&parser->lexer, &parser->grammar, kLexerText, kGrammarText, kActions,
                             std::size(kActions), accept) == 0) {
        free_bsearch_query_expr_parser(parser);
        return nullptr;
    }
    return parser;
}

void free_bsearch_query_expr_parser(bsearch_query_expr_parser *parser)
{
    if (parser == nullptr)
        return;
    free_query_syntax(parser->lexer, parser->grammar);
    qv_free(parser);
}

bsearch_parser_engine *init_bsearch_query_expr_parser_engine()
{
    auto *state = static_cast<bsearch_parser_engine *>(qv_alloc0(sizeof(bsearch_parser_engine)));
    if (state == nullptr)
        return nullptr;
    state->grammar = init_ty_engine();
    state->value = init_d_string(kScratchRoom);
    state->key = init_d_string(kScratchRoom);
    // The three parts are tested together, so the free function must cope with any of them
    // missing.
    if (state->grammar == nullptr || state->value == nullptr || state->key == nullptr) {
        free_bsearch_query_expr_parser_engine(state);
        return nullptr;
    }
    return state;
}

void free_bsearch_query_expr_parser_engine(bsearch_parser_engine *state)
{
    if (state == nullptr)
        return;
    // The grammar engine can be null here when creating the parse engine failed halfway.
    if (state->grammar != nullptr)
        rm_ty_engine(state->grammar, 0);
    free_d_string(state->value);
    free_d_string(state->key);
    qv_free(state);
}

int parse_into_rux_search_query_bsearch_query_expr_parser(bsearch_query_expr_parser *parser,
                                                          bsearch_parser_engine *state, const char *text,
                                                          rux_search_query *query, rux_router *router, rux *index,
                                                          rux_engine *engine)
{
    vterm *root = parse_into_vterm_bsearch_query_expr_parser(parser, state, text, query, router, index, engine);
    if (root == nullptr)
        return 0;
    // The query refers to its root by number within its own pool, which is why the iterator must
    // come from query->vterms.
    query->root_vterm_id = root->id;
    return 1;
}

vterm *parse_into_vterm_bsearch_query_expr_parser(bsearch_query_expr_parser *parser, bsearch_parser_engine *state,
                                                  const char *text, rux_search_query *query, rux_router *router,
                                                  rux *index, rux_engine *engine)
{
    // Tested here because the pool and constraints are read from the query before parse() makes
    // its own checks.
    if (query == nullptr)
        return nullptr;
    return parse(parser, state, text, query->vterms, query->constraints, router, index, engine);
}

vterm *parse_into_vterm2_bsearch_query_expr_parser(bsearch_query_expr_parser *parser, bsearch_parser_engine *state,
                                                   const char *text, vterm_set *pool,
                                                   const rux_constraints *constraints, rux_router *router,
                                                   rux *index, rux_engine *engine)
{
    return parse(parser, state, text, pool, constraints, router, index, engine);
}

uint32_t nesting_depth_bsearch_query_expr(const char *text)
{
    return nesting_depth_parsed_bsearch(text);
}

vterm *new_term_vterm_bsearch_query_expr(const char *text, uint32_t field, vterm_set *pool,
                                         const rux_constraints *constraints, rux_router *router, rux *index,
                                         bsearch_parser_engine *state, rux_engine *engine)
{
    // The state must be given even by callers outside a parse; a null one yields no term.
    if (pool == nullptr || state == nullptr)
        return nullptr;
    if (take_terms_rux_engine(engine, 1) == 0)
        return nullptr;
    vterm *v = get_new_vterm_vterm_set(pool, router);
    if (v == nullptr)
        return nullptr;
    // The two builders report success in opposite ways: the wildcard one answers 0 and the
    // expansion one answers non-zero. Swapping the tests would discard good terms and keep failed
    // ones.
    if (engine != nullptr && engine->wildcard_distance != 0)
        return parse_wildcard_vterm(v, text, field, pool, constraints, index, router, engine) == 0 ? v : nullptr;
    return expand_vterm(v, text, field, pool, constraints, index, router, engine) != 0 ? v : nullptr;
}

bsearch_query_expr_validator *init_bsearch_query_expr_validator()
{
    auto *validator =
        static_cast<bsearch_query_expr_validator *>(qv_alloc0(sizeof(bsearch_query_expr_validator)));
    if (validator == nullptr)
        return nullptr;
    // No actions and no accept function are bound, so a validation builds no iterators and needs
    // no pool, router or index.
    if (compile_query_syntax(&validator->lexer, &validator->grammar, kValidatorLexerText, kValidatorGrammarText,
                             nullptr, 0, nullptr) == 0) {
        free_bsearch_query_expr_validator(validator);
        return nullptr;
    }
    return validator;
}

void free_bsearch_query_expr_validator(bsearch_query_expr_validator *validator)
{
    if (validator == nullptr)
        return;
    free_query_syntax(validator->lexer, validator->grammar);
    qv_free(validator);
}

bsearch_validator_engine *init_bsearch_query_expr_validator_engine()
{
    auto *state = static_cast<bsearch_validator_engine *>(qv_alloc0(sizeof(bsearch_validator_engine)));
    if (state == nullptr)
        return nullptr;
    // On failure only the struct is freed. The matching free function passes the grammar engine on
    // untested, so a state without one must never reach it.
    if ((state->grammar = init_ty_engine()) == nullptr) {
        qv_free(state);
        return nullptr;
    }
    return state;
}

void free_bsearch_query_expr_validator_engine(bsearch_validator_engine *state)
{
    if (state == nullptr)
        return;
    rm_ty_engine(state->grammar, 0);
    qv_free(state);
}

int query_expr_is_valid_bsearch_query_expr_validator(bsearch_query_expr_validator *validator,
                                                      bsearch_validator_engine *state, const char *text)
{
    if (validator == nullptr || state == nullptr || text == nullptr)
        return 0;
    // The null user pointer is fine because no action exists to read it. Request bounds on nesting
    // and terms are not consulted, so 1 speaks for the syntax alone and the parser may still
    // refuse the text.
    return parse_str_ty(nullptr, text, validator->grammar, state->grammar) == 1 ? 1 : 0;
}
