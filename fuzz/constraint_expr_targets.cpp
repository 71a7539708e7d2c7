// BLNCONSTR and INTCONSTR values, parsed with one shared parser and one work state, as a
// worker parses them. Checked after each input: a failed parse leaves no lists and no
// records out of the pool; a tree has the shape its grammar allows.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/bool_constraint_expr.h"
#include "qvix/index/field_mapping.h"
#include "qvix/query/int_constraint_expr.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_router.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// Kept for the process: the parsers, a router over a few Boolean terms and two integer
// fields, and one set of work states, so an input starts from what the one before it left.
struct constraint_parsers {
    boolean_constraints_expr_parser *boolean = nullptr;
    int_constraints_expr_parser *integer = nullptr;
    blnconstr_parser_engine *boolean_state = nullptr;
    rux_int_constraint_engine *pool = nullptr;
    intconstr_parser_engine *integer_state = nullptr;
    rux_router *router = nullptr;
    rux_constraints *set = nullptr;
};

const constraint_parsers &compiled()
{
    static const constraint_parsers kept = [] {
        qv_fuzz::quiet_errors();
        register_qvfs_kinds();
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        constraint_parsers p;
        p.boolean = init_boolean_constraints_expr_parser();
        p.integer = init_int_constraints_expr_parser();
        p.boolean_state = init_boolean_constraints_expr_parser_engine();
        p.pool = init_rux_int_constraint_engine();
        p.integer_state = init_int_constraints_expr_parser_engine(p.pool);
        p.set = init_rux_constraints();
        rux_alph *alph = init_rux_alph();
        field_mapping *mapping = init_field_mapping();
        if (alph != nullptr)
            for (const char *word : {"xybt-lang-x101x110", "xybt-lang-x102x114", "xybt-a-x49"}) {
                std::string w = word;
                get_id_rux_alph(alph, w.data(), 1, 0, 1, nullptr);
            }
        if (mapping != nullptr) {
            add_int_field_field_mapping(mapping, "year");
            add_int_field_field_mapping(mapping, "a");
        }
        p.router = init_rux_router();
        if (p.router != nullptr) {
            p.router->alph = alph;
            p.router->fields = mapping;
        }
        return p;
    }();
    return kept;
}

// Kinds in range, NOT with one child, leaves without children; the records it holds.
uint32_t checked_size(const rux_int_constraint *c, int depth)
{
    if (c == nullptr || c->kind < RUX_INT_RANGE || c->kind > RUX_INT_NOT || depth > 64)
        abort();
    if ((c->kind == RUX_INT_RANGE) != (c->nb_children == 0) || (c->kind == RUX_INT_NOT && c->nb_children != 1))
        abort();
    uint32_t n = 1;
    for (uint32_t i = 0; i < c->nb_children; ++i)
        n += checked_size(static_cast<const rux_int_constraint *>(get_at_dp_tab(c->children, i)), depth + 1);
    return n;
}

}   // namespace

QV_FUZZ_TARGET(blnconstr_expr)
{
    const constraint_parsers &p = compiled();
    if (p.boolean == nullptr || p.boolean_state == nullptr || p.set == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    rux_constraints *set = p.set;
    const int parsed = parse_into_rux_constraints_boolean_constraints_expr_parser(p.boolean, p.boolean_state,
                                                                                  text.c_str(), set, p.router, nullptr);
    if (!p.boolean_state->in_use.empty())
        abort();
    if (parsed == 0 && (set->nb_normbool != 0 || set->nb_normbool_groups != 0 || set->nb_nbterms != 0))
        abort();
    for (uint32_t i = 0; i < set->nb_normbool; ++i) {
        if (static_cast<uint32_t>(get_at_dl_tab(set->normbool_groups, i)) >= set->nb_normbool_groups)
            abort();
        if (i > 0 && get_at_dl_tab(set->normbool_terms, i - 1) > get_at_dl_tab(set->normbool_terms, i))
            abort();
    }
    return 0;
}

QV_FUZZ_SEEDS(blnconstr_expr)
{
    for (const char *text : {"_lang=^en^", "(NOT, _src:^wire^)", "(OR, _lang=^en^, _lang=\"fr\")",
                             "(AND, _type=^news^, (OR, _lang=^en^, _lang=^fr^), (NOT, _src=^blog^))",
                             "_t=^a\\^b\\{\\}\\\\^", "_t=\"q\\\"x\"", "(AND, (NOT, _a=^1^), (NOT, _b=^ ^))"})
        sink.add(text);
}

QV_FUZZ_TARGET(intconstr_expr)
{
    const constraint_parsers &p = compiled();
    if (p.integer == nullptr || p.integer_state == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    const uint32_t before = p.pool->nb_free;
    rux_int_constraint *root = parse_int_constraints_expr_parser(
        p.integer, p.integer_state, text.c_str(), p.router != nullptr ? p.router->fields : nullptr);
    if (!p.integer_state->handed_out.empty())
        abort();
    if (root == nullptr) {
        // Taken from the pool first, made new only when it ran dry: never fewer than before.
        if (p.pool->nb_free < before)
            abort();
        return 0;
    }
    const uint32_t records = checked_size(root, 0);
    const uint32_t free_before = p.pool->nb_free;
    release_constraint_rux_int_constraint_engine(nullptr, root, 1);
    if (p.pool->nb_free != free_before + records)
        abort();
    return 0;
}

QV_FUZZ_SEEDS(intconstr_expr)
{
    for (const char *text : {"_year:2014", "_price:[10:]", "_price:[:99]", "(AND, _year:[2000:2010], (NOT, _rank:0))",
                             "(OR, _a:1, (AND, _b:[1:2], _c:3))", "(AND, _a:1, _b:"})
        sink.add(text);
}
