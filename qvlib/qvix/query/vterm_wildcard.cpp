// vterm_wildcard: wildcard terms into iterator trees, by the term text's own form or
// through the wildcard term parser.
#include "qvix/query/vterm_wildcard.h"

#include <cctype>
#include <string>
#include <utility>

#include "qvix/qlang/parsed_wildcard_term.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_router.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_word.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

struct wildcard_context {
    uint32_t field;
    vterm_set *pool;
    const rux_constraints *constraints;
    rux *index;
    rux_router *router;
    rux_engine *engine;
};

bool give_constraints(vterm *v, const wildcard_context &c)
{
    if (c.constraints != nullptr && set_constraints_vterm(v, c.constraints) == 0)
        return false;
    return c.field == QV_NONE || set_field_constraint_vterm(v, c.field) != 0;
}

void make_word(vterm *v, uint32_t term)
{
    v->kind = VTERM_WORD;
    set_term_vterm_word(v->word, term);
}

void make_operator(vterm *v, int32_t code, int32_t n)
{
    v->kind = VTERM_BOOL;
    v->op->op = code;
    v->op->n = n;
    v->op->nb_children = 0;
    clear_dp_tab(v->op->children);
}

bool add_child(vterm *v, vterm *child)
{
    if (call_set_at_dp_tab(v->op->children, v->op->nb_children, child) == nullptr)
        return false;
    v->op->nb_children++;
    return true;
}

vterm *child_of(const vterm *v, uint32_t i)
{
    return static_cast<vterm *>(get_at_dp_tab(v->op->children, i));
}

// A word that is in no table, or an operator left without children: it can match nothing.
bool matches_nothing(const vterm *v)
{
    if (v->kind == VTERM_WORD)
        return v->word->term == QV_NONE;
    if (v->kind == VTERM_BOOL)
        return v->op->nb_children == 0;
    return false;
}

uint32_t max_expansions(const wildcard_context &c)
{
    return c.engine != nullptr ? static_cast<uint32_t>(c.engine->max_wildcard_expansions)
                               : VTERM_WILDCARD_DEFAULT_MAX_EXPANSIONS;
}

// The words of the index that pattern matches into v: none a word of term QV_NONE, one that
// word, more an OR of new words in the order the search found them.
bool expand_pattern(vterm *v, const std::string &pattern, const wildcard_context &c)
{
    if (c.index == nullptr) {
        make_word(v, QV_NONE);
        return true;
    }
    // Each expansion scans the word tables and may add a word iterator per match: both are
    // counted against the request's bounds.
    if (take_expansion_rux_engine(c.engine) == 0)
        return false;
    dl_tab *ids = init_dl_tab(8);
    if (ids == nullptr)
        return false;
    const uint32_t n =
        expand_term_ids_rux_wildcard_expander(ids, pattern.c_str(), c.index, max_expansions(c), c.engine);
    bool done = n < 2 || take_terms_rux_engine(c.engine, n) != 0;
    if (n == 0) {
        make_word(v, QV_NONE);
    } else if (n == 1) {
        make_word(v, static_cast<uint32_t>(get_at_dl_tab(ids, 0)));
    } else if (done) {
        make_operator(v, VTERM_BOOL_OPERATOR_OR, 0);
        for (uint32_t i = 0; i < n && done; i++) {
            vterm *word = get_new_vterm_vterm_set(c.pool, c.router);
            done = word != nullptr;
            if (done) {
                make_word(word, static_cast<uint32_t>(get_at_dl_tab(ids, i)));
                done = give_constraints(word, c) && add_child(v, word);
            }
        }
    }
    free_dl_tab(ids);
    return done;
}

uint32_t lookup(const char *text, const wildcard_context &c)
{
    if (c.router == nullptr || c.router->alph == nullptr || text == nullptr)
        return QV_NONE;
    std::string word = text;   // the lookup lowers its argument in place
    return get_id_rux_alph(c.router->alph, word.data(), 0, 1, 0, c.engine);
}

// An OR of one child becomes that child; the child is left a word that matches nothing.
void take_over_only_child(vterm *v)
{
    vterm *child = child_of(v, 0);
    const int32_t kind = child->kind;
    if (kind == VTERM_WORD)
        std::swap(v->word, child->word);
    else if (kind == VTERM_PHRASE)
        std::swap(v->phrase, child->phrase);
    else
        std::swap(v->op, child->op);
    // Whichever operator record each holds now, the one that listed child lists nothing.
    vterm_bool *emptied = kind == VTERM_BOOL ? child->op : v->op;
    emptied->nb_children = 0;
    clear_dp_tab(emptied->children);
    v->kind = kind;
    make_word(child, QV_NONE);
}

uint32_t convert(vterm *v, const parsed_wildcard_term *term, const wildcard_context &c, bool *ok);

// Converts the children of term into new iterators under v (an operator already), keeping
// those that can match; the sum of their word counts. *all_kept is false when one was left out.
uint32_t convert_children(vterm *v, const parsed_wildcard_term *term, const wildcard_context &c, bool *ok,
                          bool *all_kept)
{
    uint32_t words = 0;
    *all_kept = true;
    const uint32_t n = get_number_of_children_parsed_wildcard_term(term);
    for (uint32_t i = 0; i < n && *ok; i++) {
        const parsed_wildcard_term *part = get_child_parsed_wildcard_term(term, i);
        vterm *child = get_new_vterm_vterm_set(c.pool, c.router);
        if (child == nullptr) {
            *ok = false;
            break;
        }
        if (get_type_parsed_wildcard_term(part) == PARSED_WILDCARD_TERM_GLOB)
            *ok = expand_pattern(child, get_token_parsed_wildcard_term(part, 0), c);
        else
            words += convert(child, part, c, ok);
        if (!*ok)
            break;
        if (matches_nothing(child)) {
            *all_kept = false;
            continue;
        }
        *ok = give_constraints(child, c) && add_child(v, child);
    }
    return words;
}

uint32_t convert(vterm *v, const parsed_wildcard_term *term, const wildcard_context &c, bool *ok)
{
    switch (get_type_parsed_wildcard_term(term)) {
    case PARSED_WILDCARD_TERM_TOKEN:
        make_word(v, lookup(get_token_parsed_wildcard_term(term, 0), c));
        return 1;
    case PARSED_WILDCARD_TERM_PHRASE: {
        v->kind = VTERM_PHRASE;
        const uint32_t n = get_number_of_tokens_parsed_wildcard_term(term);
        for (uint32_t i = 0; i < n && *ok; i++)
            *ok = add_word_vterm_phrase(v->phrase, lookup(get_token_parsed_wildcard_term(term, i), c)) != 0;
        return n;
    }
    case PARSED_WILDCARD_TERM_EXPANSION: {
        make_operator(v, VTERM_BOOL_OPERATOR_OR, 0);
        bool all_kept = true;
        convert_children(v, term, c, ok, &all_kept);
        if (*ok && v->op->nb_children == 1)
            take_over_only_child(v);
        else if (*ok && v->op->nb_children == 0)
            make_word(v, QV_NONE);
        return 1;
    }
    case PARSED_WILDCARD_TERM_COMPOUND:
    case PARSED_WILDCARD_TERM_COMPOUND_EXPANSION: {
        const bool expansion = get_type_parsed_wildcard_term(term) == PARSED_WILDCARD_TERM_COMPOUND_EXPANSION;
        make_operator(v, VTERM_BOOL_OPERATOR_ORDDIST, 0);
        bool all_kept = true;
        const uint32_t words = convert_children(v, term, c, ok, &all_kept);
        if (expansion)
            v->op->n = static_cast<int32_t>(c.engine != nullptr ? static_cast<uint32_t>(c.engine->wildcard_distance)
                                                                 : VTERM_WILDCARD_DEFAULT_EXPANSION_DIST);
        else
            v->op->n = static_cast<int32_t>(words >= 1 ? words - 1 : 0);
        // Every part must stand in the text: one that can match nothing leaves nothing to
        // match, rather than a shorter compound that matches too much.
        if (*ok && !all_kept) {
            make_operator(v, VTERM_BOOL_OPERATOR_OR, 0);
            make_word(v, QV_NONE);
        }
        return 1;
    }
    default: return 0;   // a GLOB is expanded by its EXPANSION; UNKNOWN stands for nothing
    }
}

bool has_unescaped_star(const char *text)
{
    for (const char *p = text; *p != '\0'; p++)
        if (*p == '*' && (p == text || p[-1] != '\\'))
            return true;
    return false;
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// "^", the glob with '*' as ".*", the pattern's special characters escaped and the rest
// lowered, then "$".
std::string glob_pattern(const char *text)
{
    static const char special[] = "$()+.?[]^{|}";
    std::string pattern = "^";
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '*') {
            pattern += ".*";
        } else if (*p == '\\') {
            if (p[1] == '\0')
                break;
            pattern += '\\';
            pattern += lower(*++p);
        } else {
            if (std::char_traits<char>::find(special, sizeof special - 1, *p) != nullptr)
                pattern += '\\';
            pattern += lower(*p);
        }
    }
    pattern += '$';
    return pattern;
}

// The text the phrase parser reads: escapes resolved but for '\\', '{' and '}', braced runs
// verbatim, everything else lowered.
std::string phrase_text(const char *text)
{
    std::string out;
    bool verbatim = false;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\\') {
            if (p[1] == '\0')
                break;
            if (p[1] == '\\' || p[1] == '{' || p[1] == '}')
                out += '\\';
            out += *++p;
        } else if (*p == '{') {
            verbatim = true;
            out += *p;
        } else if (*p == '}') {
            verbatim = false;
            out += *p;
        } else {
            out += verbatim ? *p : lower(*p);
        }
    }
    return out;
}

}   // namespace

int expand_vterm(vterm *v, const char *text, uint32_t field, vterm_set *pool, const rux_constraints *constraints,
                 rux *index, rux_router *router, rux_engine *engine)
{
    const wildcard_context c{field, pool, constraints, index, router, engine};
    if (text == nullptr)
        text = "";
    bool ok = true;
    if (text[0] == '^') {
        ok = expand_pattern(v, text, c);
    } else if (has_unescaped_star(text)) {
        ok = expand_pattern(v, glob_pattern(text), c);
    } else {
        const std::string words = phrase_text(text);
        ok = parse_vterm_phrase(v->phrase, words.c_str(), router, engine) != 0;
        if (ok && v->phrase->nb_words == 0) {
            make_word(v, QV_NONE);
        } else if (ok && v->phrase->nb_words == 1) {
            make_word(v, v->phrase->words[0]);
        } else {
            v->kind = VTERM_PHRASE;
        }
    }
    return ok && give_constraints(v, c) ? 1 : 0;
}

int parse_wildcard_vterm(vterm *v, const char *text, uint32_t field, vterm_set *pool,
                         const rux_constraints *constraints, rux *index, rux_router *router, rux_engine *engine)
{
    if (engine == nullptr || engine->wildcard_parser == nullptr || router == nullptr || text == nullptr)
        return 1;
    parsed_wildcard_term *term = parse_wildcard_term(text, router->tokenizer, engine->wildcard_parser);
    if (term == nullptr)
        return 1;
    parsed_wildcard_term_to_vterm(v, term, field, pool, constraints, index, router, engine);
    release_parsed_wildcard_term_recursively_parsed_wildcard_term_engine(engine->wildcard_parser, term);
    const wildcard_context c{field, pool, constraints, index, router, engine};
    give_constraints(v, c);
    return 0;
}

uint32_t parsed_wildcard_term_to_vterm(vterm *v, const parsed_wildcard_term *term, uint32_t field, vterm_set *pool,
                                       const rux_constraints *constraints, rux *index, rux_router *router,
                                       rux_engine *engine)
{
    if (term == nullptr)
        return 0;
    const wildcard_context c{field, pool, constraints, index, router, engine};
    bool ok = true;
    return convert(v, term, c, &ok);
}
