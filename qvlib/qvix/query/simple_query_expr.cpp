// The simple query: compiling its texts, the tokenizer pass, the six term lists and the OR
// tree built from them. See simple_query_expr.h.
#include "qvix/query/simple_query_expr.h"

#include <iterator>
#include <string>
#include <vector>

#include "qvix/query/bsearch_query_expr.h"
#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_bool.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvstd/string_pools.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/utf_convert.h"

namespace {

const char kLexerText[] =
#include "qvix/qlang/query_syntax/simple_lexer.inc"
    ;

const char kGrammarText[] =
#include "qvix/qlang/query_syntax/simple_grammar.inc"
    ;

// The six lists of one call, in the order of the parse context.
enum list_index { PLAIN, REQUIRED, EXCLUDED, EMBEDDED_PLAIN, EMBEDDED_REQUIRED, EMBEDDED_EXCLUDED, NB_LISTS };

struct parse_context {
    d_strings *lists[NB_LISTS];
};

const char *text_of(void *value)
{
    const char *text = value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : nullptr;
    return text != nullptr ? text : "";
}

void *append(void *user, list_index list, const char *text)
{
    auto *c = static_cast<parse_context *>(user);
    if (d_strings_add_str(c->lists[list], text) == 0) {
        set_parse_error_from_callback("out of memory");
        return nullptr;
    }
    return user;
}

void *append_embedded(void *user, list_index list, const char *text)
{
    return append(user, list, ("(" + std::string(text) + ")").c_str());
}

// Each action reads its text at the place the rule puts it.
template <list_index List, int At>
void *reduce_term(void *user, void **values)
{
    return append(user, List, text_of(values[At]));
}

template <list_index List, int At>
void *reduce_embedded(void *user, void **values)
{
    return append_embedded(user, List, text_of(values[At]));
}

const query_syntax_action kActions[] = {
    {"reduce_plain_term", reduce_term<PLAIN, 0>},
    {"reduce_plain_quoted_term", reduce_term<PLAIN, 1>},
    {"reduce_plain_embedded_bsearch_term", reduce_embedded<EMBEDDED_PLAIN, 1>},
    {"reduce_plus_term", reduce_term<REQUIRED, 1>},
    {"reduce_plus_quoted_term", reduce_term<REQUIRED, 2>},
    {"reduce_plus_embedded_bsearch_term", reduce_embedded<EMBEDDED_REQUIRED, 2>},
    {"reduce_minus_term", reduce_term<EXCLUDED, 1>},
    {"reduce_minus_quoted_term", reduce_term<EXCLUDED, 2>},
    {"reduce_minus_embedded_bsearch_term", reduce_embedded<EMBEDDED_EXCLUDED, 2>},
};

bool is_cjk(const char *text)
{
    if (text == nullptr || *text == '\0')
        return false;
    int width = 0;
    const uint16_t c = utf8_uni(&width, text);
    return (c >= 0x4E00 && c <= 0x9FCC) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0x3000 && c <= 0x303E);
}

// One stretch of the text outside embedded expressions as the tokenizer sees it: its tokens
// with every byte around them kept, and one space between two CJK tokens that touch. The
// bytes after the last token stay too, for they may close a phrase or make a glob star.
// Sets *found when the stretch holds a token.
void rebuild_stretch(std::string *out, const std::string &text, tokenizer_o *tokenizer, token *t, bool *found)
{
    int64_t next = 0;   // the first byte after the previous token
    bool have_previous = false;
    bool previous_cjk = false;
    for (token *got = first_token_tokenizer_o(tokenizer, t, text.c_str()); got != nullptr;
         got = next_token_tokenizer_o(tokenizer, t, text.c_str())) {
        const char *word = get_buff_d_string(got->text);
        const bool cjk = is_cjk(word);
        if (got->start > next)
            out->append(text, static_cast<size_t>(next), static_cast<size_t>(got->start - next));
        else if (have_previous && previous_cjk && cjk)
            *out += ' ';
        *out += word;
        next = static_cast<int64_t>(got->end) + 1;
        have_previous = true;
        previous_cjk = cjk;
    }
    if (next < static_cast<int64_t>(text.size()))
        out->append(text, static_cast<size_t>(next), std::string::npos);
    *found = *found || have_previous;
}

// The end of the embedded expression whose "\(" is at text: just after its "\)", or the end
// of the text when it has none. As the lexer reads it: a backslash and the byte after it
// go together, so only a backslash directly before ')' closes.
const char *embedded_end(const char *text)
{
    const char *p = text + 2;
    while (*p != '\0') {
        if (*p != '\\') {
            p++;
        } else if (p[1] == ')') {
            return p + 2;
        } else {
            p += p[1] != '\0' ? 2 : 1;
        }
    }
    return p;
}

// The text as the tokenizer sees it, stretch by stretch; an embedded expression is kept
// byte for byte, for the expression parser reads its operators and builds its own terms. A
// text with neither a token nor an embedded expression becomes empty.
bool rebuild(d_string *out, const char *text, tokenizer_o *tokenizer)
{
    token *t = getToken_tokenizer_o(tokenizer);
    if (t == nullptr)
        return false;
    std::string rebuilt;
    bool found = false;      // a token or an embedded expression
    bool quoted = false;     // inside a phrase, where "\(" opens nothing
    const char *stretch = text;
    const char *p = text;
    while (*p != '\0') {
        if (*p == '"') {
            quoted = !quoted;
            p++;
        } else if (*p == '\\' && p[1] == '(' && !quoted) {
            rebuild_stretch(&rebuilt, std::string(stretch, p), tokenizer, t, &found);
            stretch = embedded_end(p);
            rebuilt.append(p, stretch);
            found = true;
            p = stretch;
        } else {
            p += *p == '\\' && p[1] != '\0' ? 2 : 1;   // an escape keeps a quote from counting
        }
    }
    rebuild_stretch(&rebuilt, std::string(stretch, p), tokenizer, t, &found);
    rmToken_tokenizer_o(tokenizer, t, 0);
    return strcpy_d_string(out, found ? rebuilt.c_str() : "") != 0;
}

// Everything one call needs to build its tree.
struct builder {
    rux_search_query *query;
    rux_router *router;
    rux *index;
    bsearch_query_expr_parser *expression_parser;
    bsearch_parser_engine *expression_state;
    rux_engine *engine;
    d_strings *const *lists;

    uint32_t count(list_index list) const { return get_nb_strings_d_strings(lists[list]); }
    const char *at(list_index list, uint32_t i) const { return get_at_d_strings(nullptr, lists[list], i); }

    vterm *term(list_index list, uint32_t i) const
    {
        return new_term_vterm_bsearch_query_expr(at(list, i), QV_NONE, query->vterms, query->constraints, router,
                                                 index, expression_state, engine);
    }
    vterm *embedded(list_index list, uint32_t i) const
    {
        return parse_into_vterm_bsearch_query_expr_parser(expression_parser, expression_state, at(list, i), query,
                                                          router, index, engine);
    }
    vterm *item(list_index list, uint32_t i) const
    {
        return list == PLAIN || list == REQUIRED || list == EXCLUDED ? term(list, i) : embedded(list, i);
    }
    vterm *operator_of(int32_t code) const
    {
        vterm *v = get_new_vterm_vterm_set(query->vterms, router);
        if (v == nullptr)
            return nullptr;
        v->kind = VTERM_BOOL;
        set_operator_vterm_bool(v->op, code, 0);
        if (query->constraints != nullptr && set_constraints_vterm(v, query->constraints) == 0)
            return nullptr;
        return v;
    }
    // The restrictions, made anew: required terms and expressions, then NOT of every
    // excluded term and expression. False when one could not be built.
    bool add_restrictions(vterm *to) const
    {
        for (list_index list : {REQUIRED, EMBEDDED_REQUIRED})
            for (uint32_t i = 0; i < count(list); i++) {
                vterm *v = item(list, i);
                if (v == nullptr || add_child_vterm_bool(to->op, v) == 0)
                    return false;
            }
        for (list_index list : {EXCLUDED, EMBEDDED_EXCLUDED})
            for (uint32_t i = 0; i < count(list); i++) {
                vterm *v = item(list, i);
                vterm *no = v != nullptr ? operator_of(VTERM_BOOL_OPERATOR_NOT) : nullptr;
                if (no == nullptr || add_child_vterm_bool(no->op, v) == 0 || add_child_vterm_bool(to->op, no) == 0)
                    return false;
            }
        return true;
    }
    // The OR node of the lists; null when any part could not be built.
    vterm *tree() const
    {
        vterm *top = operator_of(VTERM_BOOL_OPERATOR_OR);
        if (top == nullptr)
            return nullptr;
        const bool restricted =
            count(REQUIRED) + count(EXCLUDED) + count(EMBEDDED_REQUIRED) + count(EMBEDDED_EXCLUDED) > 0;
        for (list_index list : {PLAIN, EMBEDDED_PLAIN})
            for (uint32_t i = 0; i < count(list); i++) {
                vterm *v = item(list, i);
                if (v == nullptr)
                    return nullptr;
                vterm *child = v;
                if (restricted) {
                    child = operator_of(VTERM_BOOL_OPERATOR_AND);
                    if (child == nullptr || add_child_vterm_bool(child->op, v) == 0 || !add_restrictions(child))
                        return nullptr;
                }
                if (add_child_vterm_bool(top->op, child) == 0)
                    return nullptr;
            }
        // The restrictions alone, so that a document matching them without any plain term
        // is found too.
        const uint32_t required = count(REQUIRED);
        const uint32_t embedded_required = count(EMBEDDED_REQUIRED);
        const uint32_t exclusions = count(EXCLUDED) + count(EMBEDDED_EXCLUDED);
        if (required + embedded_required == 0)
            return top;
        vterm *last = nullptr;
        if (required == 1 && embedded_required == 0 && exclusions == 0)
            last = item(REQUIRED, 0);
        else if (required == 0 && embedded_required == 1 && exclusions == 0)
            last = item(EMBEDDED_REQUIRED, 0);
        else if ((last = operator_of(VTERM_BOOL_OPERATOR_AND)) != nullptr && !add_restrictions(last))
            return nullptr;
        if (last == nullptr || add_child_vterm_bool(top->op, last) == 0)
            return nullptr;
        return top;
    }
};

bool roots_hold_bsearch_operators(const rux_search_query *query)
{
    for (uint32_t i = 0; i < query->nb_terms; i++) {
        const vterm *v = get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i)));
        if (v != nullptr && vterm_contains_bsearch_operators(v) != 0)
            return true;
    }
    return false;
}

// The tree joins the query: a new OR term, or under TYPE_QUERY_LOGIC=AND a child of the
// query's AND root. A first term that is not an AND operator (another group's QUERY term)
// is put under a new AND with the tree, so that both still have to match.
bool add_tree(rux_search_query *query, vterm *tree, float weight, const builder &b)
{
    const auto type = static_cast<int32_t>(query->nb_terms);
    if (query->type_logic_and == 0)
        return add_or_vterm_rux_search_query(query, tree, type, weight) != 0;
    if (query->nb_terms == 0) {
        vterm *root = b.operator_of(VTERM_BOOL_OPERATOR_AND);
        if (root == nullptr || add_or_vterm_rux_search_query(query, root, 0, weight) == 0)
            return false;
    }
    vterm *first = get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(get_at_dl_tab(query->term_ids, 0)));
    if (first == nullptr)
        return false;
    if (first->kind == VTERM_BOOL && first->op->op == VTERM_BOOL_OPERATOR_AND)
        return add_child_vterm_bool(first->op, tree) != 0;
    vterm *root = b.operator_of(VTERM_BOOL_OPERATOR_AND);
    if (root == nullptr || add_child_vterm_bool(root->op, first) == 0 || add_child_vterm_bool(root->op, tree) == 0 ||
        set_at_dl_tab(query->term_ids, 0, root->id) == nullptr)
        return false;
    root->type = first->type;
    return true;
}

}  // namespace

simple_query_expr_parser *init_simple_query_expr_parser()
{
    auto *parser = static_cast<simple_query_expr_parser *>(qv_alloc0(sizeof(simple_query_expr_parser)));
    if (parser == nullptr)
        return nullptr;
    if (compile_query_syntax(&parser->lexer, &parser->grammar, kLexerText, kGrammarText, kActions,
                             std::size(kActions), nullptr) == 0) {
        free_simple_query_expr_parser(parser);
        return nullptr;
    }
    return parser;
}

void free_simple_query_expr_parser(simple_query_expr_parser *parser)
{
    if (parser == nullptr)
        return;
    free_query_syntax(parser->lexer, parser->grammar);
    qv_free(parser);
}

simple_query_parser_engine *init_simple_query_expr_parser_engine()
{
    auto *state = static_cast<simple_query_parser_engine *>(qv_alloc0(sizeof(simple_query_parser_engine)));
    if (state == nullptr)
        return nullptr;
    state->grammar = init_ty_engine();
    state->strings = init_ds_engine();
    state->vectors = init_dds_engine();
    if (state->grammar == nullptr || state->strings == nullptr || state->vectors == nullptr) {
        free_simple_query_expr_parser_engine(state);
        return nullptr;
    }
    return state;
}

void free_simple_query_expr_parser_engine(simple_query_parser_engine *state)
{
    if (state == nullptr)
        return;
    if (state->grammar != nullptr)
        rm_ty_engine(state->grammar, 0);
    if (state->strings != nullptr)
        rm_ds_engine(state->strings, 0);
    if (state->vectors != nullptr)
        rm_dds_engine(state->vectors, 0);
    qv_free(state);
}

int parse_into_rux_search_query_simple_query_expr_parser(simple_query_expr_parser *parser,
                                                         simple_query_parser_engine *state, const char *text,
                                                         rux_search_query *query, rux_router *router, rux *index,
                                                         float weight, bsearch_query_expr_parser *expression_parser,
                                                         bsearch_parser_engine *expression_state, rux_engine *engine)
{
    if (parser == nullptr || state == nullptr || text == nullptr || query == nullptr || query->vterms == nullptr ||
        expression_state == nullptr)
        return 0;
    parse_context c{};
    d_string *rebuilt = get_ds_ds_engine(state->strings);
    bool ok = rebuilt != nullptr;
    for (d_strings *&list : c.lists)
        ok = ok && (list = get_dds_dds_engine(state->vectors)) != nullptr;
    tokenizer_o *tokenizer = ok && index != nullptr ? get_tokenizer_o_rux(index) : nullptr;
    if (ok && tokenizer != nullptr) {
        ok = rebuild(rebuilt, text, tokenizer);
        text = get_buff_d_string(rebuilt);
    }
    ok = ok && parse_str_ty(&c, text, parser->grammar, state->grammar) == 1;
    if (ok) {
        const builder b{query, router, index, expression_parser, expression_state, engine, c.lists};
        const bool embeds = b.count(EMBEDDED_PLAIN) + b.count(EMBEDDED_REQUIRED) + b.count(EMBEDDED_EXCLUDED) > 0;
        const bool positional = embeds || roots_hold_bsearch_operators(query);   // the roots before this one
        vterm *tree = b.tree();
        ok = tree != nullptr && add_tree(query, tree, weight, b);
        if (ok && positional)
            query->next_min_match = 1;
    }
    for (d_strings *list : c.lists)
        if (list != nullptr)
            release_dds_dds_engine(state->vectors, list);
    if (rebuilt != nullptr)
        release_ds_ds_engine(state->strings, rebuilt);
    return ok ? 1 : 0;
}

int vterm_contains_bsearch_operators(const vterm *v)
{
    // Walked without recursion: an expression may nest as deep as its text is long.
    std::vector<const vterm *> pending{v};
    while (!pending.empty()) {
        const vterm *at = pending.back();
        pending.pop_back();
        if (at == nullptr || at->kind != VTERM_BOOL)
            continue;
        if (at->op->op > VTERM_BOOL_OPERATOR_NOT)
            return 1;
        for (uint32_t i = 0; i < at->op->nb_children; i++)
            pending.push_back(static_cast<const vterm *>(get_at_dp_tab(at->op->children, i)));
    }
    return 0;
}
