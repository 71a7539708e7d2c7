// Filling a search query from the request tree's "query" node: each child read by its name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/query/bool_constraint_expr.h"
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/index/field_mapping.h"
#include "qvix/query/int_constraint_expr.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/qlang/rux_simple_protocol.h"
#include "qvix/query/simple_query_expr.h"
#include "qvix/query/sortexpr.h"
#include "qvix/query/vterm.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/string_pools.h"
#include "zade/dt_ntree.h"

namespace {

// The request's attributes are read through one scratch string.
struct reader {
    // Borrowed, not owned: a successful get replaces its content, so whatever text() returned must
    // be parsed or copied before the next get on the same string.
    d_string *value;
    bool get(const dt_ntree_node *node, const char *name) const
    {
        return get_info_dt_ntree_node(value, name, node) != 0;
    }
    const char *text() const { return get_buff_d_string(value); }
    // Lenient, used for the document and date ranges: text that does not start with a number reads
    // as 0 and anything after the digits is ignored, where number_into refuses what it cannot
    // read.
    uint32_t number() const { return static_cast<uint32_t>(std::atol(text())); }
    // A digits value into a field that holds at most most: false when it does not fit.
    template <class T>
    bool number_into(T *field, uint64_t most) const
    {
        // The field is written only after the whole value has passed, so a refused one leaves the
        // default or earlier value in place. The cast is unchecked: most must not exceed what T
        // can hold.
        uint64_t v = 0;
        if (get_decimal_rux_request_syntax(&v, text(), most) == 0)
            return false;
        *field = static_cast<T>(v);
        return true;
    }
};

// The bound for int32_t fields; kUintMost is the one for uint32_t fields. The bound passed to
// number_into has to match the field's type.
constexpr uint64_t kIntMost = INT32_MAX;
constexpr uint64_t kUintMost = UINT32_MAX;

// Scratch strings from the engine's pool, handed back on every way out.
class scratch {
public:
    // Falls back to freshly allocated strings when there is no engine or it has no pool, so the
    // setters also work without one. A string may still be null afterwards, hence ok().
    explicit scratch(rux_engine *engine) : engine_(engine)
    {
        for (d_string *&s : strings_)
            s = engine_ != nullptr && engine_->strings != nullptr ? get_ds_ds_engine(engine_->strings)
                                                                 : init_d_string(RUX_SEARCH_QUERY_ROOM);
    }
    ~scratch()
    {
        // Makes the same choice between pool and heap as the constructor, so each string goes back
        // where it came from. That holds only while the engine outlives this object and keeps its
        // pool. Nulls are skipped, so a partly filled set is still handed back.
        for (d_string *s : strings_) {
            if (s == nullptr)
                continue;
            if (engine_ != nullptr && engine_->strings != nullptr)
                release_ds_ds_engine(engine_->strings, s);
            else
                free_d_string(s);
        }
    }
    // A copy would hand the same three strings back twice.
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    // One missing string is enough to refuse; every user tests this before taking s[0] and gives
    // up without touching the query.
    bool ok() const { return strings_[0] != nullptr && strings_[1] != nullptr && strings_[2] != nullptr; }
    d_string *operator[](int i) const { return strings_[i]; }

private:
    rux_engine *engine_;
    d_string *strings_[3] = {nullptr, nullptr, nullptr};
};

// Null without a router. The TYPE reader then treats every field name as unknown.
const field_mapping *mapping_of(const rux_router *router)
{
    return router != nullptr ? router->fields : nullptr;
}

// The sort modes that sort by a named field.
bool sorts_by_field(int32_t sort)
{
    // Modes 6 to 9, 12, 13, 22 and 23; for any other mode STFD is not read and sort_field stays as
    // it was.
    return (sort >= 6 && sort <= 9) || sort == 12 || sort == 13 || sort == 22 || sort == 23;
}

// The sort mode; false for a number that names no sort.
bool set_sort(rux_search_query *query, dt_ntree_node *node, const reader &r)
{
    // Without a SORT attribute the query's present mode stands, and since clearing keeps the sort
    // mode, that may be the one of the previous request. The two tests below then go by that mode.
    if (r.get(node, "SORT")) {
        // Text without a number gives 0, which is inside the accepted range of 0 to 27. A number
        // outside it is already stored when it is refused; the failed conversion is what keeps it
        // from being used.
        query->sort = std::atoi(r.text());
        if (query->sort < 0 || query->sort > RUX_SORT_BY_EXPRESSION)   // the last sort
            return false;
    }
    if (sorts_by_field(query->sort) && r.get(node, "STFD"))
        strcpy_d_string(query->sort_field, r.text());
    // A SORTEXPR read later overwrites this flag with the expression's own need, so the order of
    // the sort and option nodes matters when both are present.
    if (query->sort == RUX_SORT_BY_DISTANCE)
        query->constraints->plane_distance = 1;
    return true;
}

// The attributes of an "option" node that need no router. 1, or 0 for a number its field
// cannot hold.
int set_plain_options(rux_search_query *query, dt_ntree_node *node, const reader &r)
{
    // Failures are remembered rather than returned, so one bad number does not keep the remaining
    // attributes from being read.
    int result = 1;
    if (r.get(node, "CLUSTERING_FIELD"))
        strcpy_d_string(query->clustering_field, r.text());
    // Entry i of this array is filled from entry i of ccd_names: index 3, for example, reads
    // CCD_NB_SHOWN into ccd_nb_shown. A new setting must go in at the same position in both.
    uint32_t *ccd[] = {&query->ccd_line_width, &query->ccd_prev_words,  &query->ccd_next_words,
                       &query->ccd_nb_shown,   &query->ccd_max_lines,   &query->ccd_max_lines_per_word,
                       &query->ccd_disp};
    const char *ccd_names[] = {"CCD_LINE_WIDTH", "CCD_PREV_WORDS",         "CCD_NEXT_WORDS", "CCD_NB_SHOWN",
                               "CCD_MAX_LINES",  "CCD_MAX_LINES_PER_WORD", "CCD_DISP"};
    // A refused number leaves the setting at its earlier value, such as the default line width of
    // 72, but still fails the conversion.
    for (size_t i = 0; i < sizeof ccd / sizeof ccd[0]; i++)
        if (r.get(node, ccd_names[i]) && !r.number_into(ccd[i], kUintMost))
            result = 0;
    if (r.get(node, "GLOBAL_NB_DOCS")) {
        if (!r.number_into(&query->global_nb_docs, kUintMost))
            result = 0;
        // The presence of the attribute decides this, even when its number was refused.
        query->global_info_reply = 0;
    }
    rux_constraints *c = query->constraints;
    // Each coordinate has its own presence flag because 0 is a valid coordinate and cannot stand
    // for "not given".
    if (r.get(node, "LOC_X")) {
        c->loc_x = static_cast<float>(std::atof(r.text()));
        c->has_loc_x = 1;
    }
    if (r.get(node, "LOC_Y")) {
        c->loc_y = static_cast<float>(std::atof(r.text()));
        c->has_loc_y = 1;
    }
    if (r.get(node, "LOC_Z")) {
        c->loc_z = static_cast<float>(std::atof(r.text()));
        c->has_loc_z = 1;
    }
    // Whether a location goes with this distance is checked only once all nodes are read, so the
    // coordinates may come from another option node.
    if (r.get(node, "MAX_DIST_FROM_LOC"))
        set_max_distance_rux_constraints(c, static_cast<float>(std::atof(r.text())));
    // Only records the prefix. The index it names, when one is to be loaded, was loaded before any
    // child node was handled.
    if (r.get(node, "INDEX_PREFIX"))
        strcpy_d_string(query->index_prefix, r.text());
    return result;
}

// GLOBAL_FT through TYPE_QUERY_LOGIC, CONCEPT_RETURN, REL and REL_DISPLAY. 1, or 0.
int set_middle_options(rux_search_query *query, dt_ntree_node *node, const reader &r, const rux *index)
{
    // A bad list ends this step at once, leaving the attributes below unread. Good numbers are
    // appended, so the lists of several option nodes add up in tree order.
    if (r.get(node, "GLOBAL_FT") && add_global_ft_rux_search_query(query, r.text()) == 0)
        return 0;
    // The user value goes to two places: the query, where the authentication test looks for it,
    // and the access constraint, which decides the documents shown. Setting one without the other
    // would make the two disagree.
    if (r.get(node, "SESSION_KEY")) {
        strcpy_d_string(query->session_key, r.text());
        set_user_rux_auth_constraint(query->constraints->auth, r.text());
    }
    if (r.get(node, "TIMESAMPLING"))
        query->time_sampling = RUX_TIME_SAMPLING;
    // Read second, so sampling by day wins when both attributes are present.
    if (r.get(node, "TIMESAMPLINGBYDAY"))
        query->time_sampling = RUX_TIME_SAMPLING_BY_DAY;
    if (r.get(node, "DUMP_FIELD"))
        strcpy_d_string(query->dump_field, r.text());
    if (r.get(node, "DUMP_TERM"))
        strcpy_d_string(query->dump_term, r.text());
    // Only the exact text AND switches this on; any other value, "and" included, sets it to 0.
    if (r.get(node, "TYPE_QUERY_LOGIC"))
        query->type_logic_and = std::strcmp(r.text(), "AND") == 0 ? 1 : 0;
    // Concept names can be resolved only through the index's own table. Without an index or a
    // table both attributes are passed over and the conversion does not fail for it.
    if (index != nullptr && index->concept_types != nullptr) {
        if (r.get(node, "CONCEPT_RETURN"))
            query->concept_return = get_full_concept_type_id_rux_concept_types(index->concept_types, r.text());
        if (r.get(node, "NB_CONCEPT_RETURN") && !r.number_into(&query->nb_concept_return, kIntMost))
            return 0;
    }
    if (r.get(node, "REL"))
        set_rel_rux_search_query(query, r.text());
    if (r.get(node, "REL_DISPLAY") && !r.number_into(&query->rel_display, kIntMost))
        return 0;
    return 1;
}

// FIELD_WEIGHTS, INTCONSTR and SORTEXPR. 1, or 0.
int set_router_options(rux_search_query *query, dt_ntree_node *node, const reader &r, rux_router *router,
                       const rux_query_parsers *parsers, rux_engine *engine)
{
    if (r.get(node, "FIELD_WEIGHTS") && set_field_weights_rux_search_query(query, r.text(), router) == 0)
        return 0;
    int result = 1;
    // A failure here does not stop SORTEXPR from being read, whereas a bad FIELD_WEIGHTS or
    // SORTEXPR returns at once.
    if (r.get(node, "INTCONSTR")) {
        rux_int_constraint *root = nullptr;
        // A missing parser or engine leaves root null and so ends like a text that does not parse:
        // the request fails instead of running without its constraint.
        if (parsers != nullptr && parsers->intconstr != nullptr && engine != nullptr)
            root = parse_int_constraints_expr_parser(parsers->intconstr, engine->intconstr_parser, r.text(),
                                                     mapping_of(router));
        if (root == nullptr) {
            result = 0;
        } else {
            // A second INTCONSTR replaces the first and is not combined with it. The old tree is
            // released only once the new one has parsed, so after a failure the query still holds
            // a valid tree.
            if (query->constraints->int_constraint != nullptr)
                release_constraint_rux_int_constraint_engine(nullptr, query->constraints->int_constraint, 1);
            query->constraints->int_constraint = root;
        }
    }
    if (r.get(node, "SORTEXPR")) {
        sortexpr *expression = nullptr;
        if (parsers != nullptr && parsers->sortexpr != nullptr && engine != nullptr)
            expression = parse_sortexpr_parser(parsers->sortexpr, engine->sortexpr, r.text(), mapping_of(router));
        if (expression == nullptr)
            return 0;
        // The expression stays the property of the worker's pool, so it must not be freed through
        // the query. The distance flag is assigned, not added to: an expression without a distance
        // operator clears what sort 21 had set.
        query->sort_expression = expression;
        query->constraints->plane_distance = has_cartesian_dist_operator_sortexpr(expression);
    }
    return result;
}

// The QUERY terms of one TYPE group, each its own iterator with a copy of the constraints.
int add_query_terms(rux_search_query *query, const char *text, int32_t type, float weight, rux_router *router,
                    rux_engine *engine)
{
    // Weighed before any term is made: each becomes an iterator with its own constraints.
    if (take_terms_rux_engine(engine, count_terms_rux_simple_protocol(text)) == 0)
        return 0;
    d_strings *terms = init_d_strings(RUX_SEARCH_QUERY_ROOM);
    dl_tab *kinds = init_dl_tab(RUX_SEARCH_QUERY_ROOM);
    int result = terms != nullptr && kinds != nullptr ? 1 : 0;
    // Text without terms gives n = 0, which is a success that adds nothing; a null text_of_term
    // counts as a failure only when there are terms to read.
    const uint32_t n = result != 0 ? get_or_terms_rux_simple_protocol(terms, kinds, text) : 0;
    d_string *text_of_term = n > 0 ? init_d_string(RUX_SEARCH_QUERY_ROOM) : nullptr;
    if (n > 0 && text_of_term == nullptr)
        result = 0;
    for (uint32_t i = 0; i < n && text_of_term != nullptr; i++) {
        // The iterator belongs to the query's vterms, so no failure path below frees it.
        vterm *v = get_new_vterm_vterm_set(query->vterms, router);
        if (v == nullptr || get_at_d_strings(text_of_term, terms, i) == nullptr ||
            parse_vterm(v, get_buff_d_string(text_of_term), get_at_dl_tab(kinds, i), query, router, engine) == 0) {
            result = 0;   // the other terms are still read
            continue;
        }
        // The constraints are copied as they stand now, so the group's TYPE and BTERM restrictions
        // must already be in the query. The term joins the OR list only after that copy succeeded.
        if (set_constraints_vterm(v, query->constraints) == 0 ||
            add_or_vterm_rux_search_query(query, v, type, weight) == 0)
            result = 0;
    }
    free_d_string(text_of_term);
    if (terms != nullptr)
        rm_d_strings(terms, 0);
    free_dl_tab(kinds);
    return result;
}

}  // namespace

// Walks the node and all its descendants, taking at most one of the three attributes from each
// node, so the lists fill in tree order. The BLNRTN and BLNSORT values belong together by
// position, which is why the caller compares their counts.
void set_blndisp_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree,
                                                rux_engine *engine)
{
    scratch s(engine);
    if (!s.ok())
        return;
    const reader r{s[0]};
    if (r.get(node, "BLNRTN")) {
        // The counter moves only when the value was really stored, so it never runs ahead of the
        // list, and a failed append shows up as a difference in the counts.
        if (d_strings_add_str(query->blnrtn, r.text()) != 0)
            query->nb_blnrtn++;
    } else if (r.get(node, "BLNSORT")) {
        // A value its field cannot hold is left out: the BLNRTN and BLNSORT counts then
        // differ and the conversion fails.
        int32_t order = 0;
        // The count doubles as the index of the next free place.
        if (r.number_into(&order, kIntMost) && set_at_dl_tab(query->blnsort, query->nb_blnsort, order) != nullptr)
            query->nb_blnsort++;
    } else if (r.get(node, "BLNFBAL")) {
        if (set_at_df_tab(query->blnfbal, query->nb_blnfbal, static_cast<float>(std::atof(r.text()))) != nullptr)
            query->nb_blnfbal++;
    }
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *) {
        set_blndisp_dt_ntree_node_rux_search_query(query, child, tree, engine);
    });
}

// Adds the NBTERM of this node and of every descendant. A term that fails does not stop the
// others, but makes the result 0. The caller sorts the terms once the whole walk is done.
int set_nbterm_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree,
                                              rux_router *router, rux_engine *engine)
{
    scratch s(engine);
    if (!s.ok())
        return 0;
    const reader r{s[0]};
    int result = 1;
    if (r.get(node, "NBTERM") && add_nbterm_rux_constraints(query->constraints, r.text(), router, engine) == 0)
        result = 0;
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *) {
        if (set_nbterm_dt_ntree_node_rux_search_query(query, child, tree, router, engine) == 0)
            result = 0;
    });
    return result;
}

void set_type_type_query_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                        dt_ntree *tree, rux_router *router, rux_engine *engine)
{
    scratch s(engine);
    if (!s.ok())
        return;
    const reader r{s[0]};
    if (r.get(node, "TYPE")) {
        const field_mapping *mapping = mapping_of(router);
        const uint32_t field = mapping != nullptr ? get_std_field_id_field_mapping(r.text(), mapping) : QV_NONE;
        // A name the mapping does not know is passed on as QV_NONE and not skipped; only the row
        // below is limited to known fields.
        add_field_constraint_rux_constraints(query->constraints, field);
        // With the row's end at 2, field 4 moves the end to 5 and sets byte 4 to "1"; field 1
        // afterwards sets byte 1 and leaves the end at 5.
        if (field != QV_NONE) {
            // The row keeps its zeros up to the field, so byte f always means field f.
            if (field + 1 > get_last_char_pos_d_string(query->field_row))
                set_last_char_pos_d_string(query->field_row, field + 1);
            set_at_d_string(query->field_row, field, '1');
        }
    }
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *) {
        set_type_type_query_dt_ntree_node_rux_search_query(query, child, tree, router, engine);
    });
}

int set_bterm_type_query_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                        dt_ntree *tree, rux_router *router, rux_engine *engine)
{
    return set_local_bool_dt_ntree_node_rux_constraints(query->constraints, node, tree, router, engine);
}

int set_type_query_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree,
                                                  rux_router *router, const rux_query_parsers *parsers,
                                                  rux_engine *engine, rux *index)
{
    // Taken before the recursion, so an outer group gets the lower number: three groups nested in
    // one another are numbered 0, 1, 2, while their terms are added in the order 2, 1, 0.
    const int32_t type = static_cast<int32_t>(query->nb_types++);
    float weight = 1.0f;
    int result = 1;
    // The next group first: groups number in request order, their terms enter last group first.
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *name) {
        if (std::strcmp(name, "type_query") == 0 &&
            set_type_query_dt_ntree_node_rux_search_query(query, child, tree, router, parsers, engine, index) == 0)
            result = 0;
    });
    // Must follow the recursion: all groups build their restrictions in the one
    // query->constraints, and a nested group run later would replace this group's fields before
    // its terms had copied them.
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *name) {
        if (std::strcmp(name, "TYPE") == 0) {
            // Drops the fields left by a nested group, whose terms already hold their own copies.
            query->constraints->nb_fields = 0;
            set_type_type_query_dt_ntree_node_rux_search_query(query, child, tree, router, engine);
        } else if (std::strcmp(name, "BTERM") == 0) {
            // The same reset for the Boolean terms that apply to this group alone.
            query->constraints->nb_local_bool = 0;
            if (set_bterm_type_query_dt_ntree_node_rux_search_query(query, child, tree, router, engine) == 0)
                result = 0;
        }
    });
    // Taken only now, so that a long chain of nested groups does not hold three strings per level
    // while the inner ones run.
    scratch s(engine);
    if (!s.ok())
        return 0;
    const reader r{s[0]};
    if (r.get(node, "WEIGHT"))
        weight = static_cast<float>(std::atof(r.text()));
    // QUERY takes precedence; SQUERY is read only when there is no QUERY. Since inner groups ran
    // first, the outermost group's text is the last one written to query_text.
    if (r.get(node, "QUERY")) {
        strcpy_d_string(query->query_text, r.text());
        if (add_query_terms(query, r.text(), type, weight, router, engine) == 0)
            result = 0;
    } else if (r.get(node, "SQUERY")) {
        strcpy_d_string(query->query_text, r.text());
        if (parsers == nullptr || parsers->simple == nullptr || engine == nullptr ||
            parse_into_rux_search_query_simple_query_expr_parser(parsers->simple, engine->simple_parser, r.text(),
                                                                 query, router, index, weight, parsers->bsearch,
                                                                 engine->bsearch_parser, engine) == 0)
            result = 0;
    }
    return result;
}

int set_bsearch_query_expr_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                          rux_router *router, const rux_query_parsers *parsers,
                                                          rux_engine *engine, rux *index)
{
    scratch s(engine);
    if (!s.ok())
        return 0;
    const reader r{s[0]};
    // Unlike a TYPE group, which may come without any text, this node is useless without its
    // QUERY, so a missing attribute fails just as a missing parser does.
    if (!r.get(node, "QUERY") || parsers == nullptr || parsers->bsearch == nullptr || engine == nullptr)
        return 0;
    return parse_into_rux_search_query_bsearch_query_expr_parser(parsers->bsearch, engine->bsearch_parser, r.text(),
                                                                 query, router, index, engine);
}

int set_boolean_constraints_expr_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                                rux_router *router, const rux_query_parsers *parsers,
                                                                rux_engine *engine)
{
    scratch s(engine);
    if (!s.ok())
        return 0;
    // The parser reads its text straight from the scratch string, which therefore has to live
    // until the parse returns.
    const reader r{s[0]};
    if (!r.get(node, "BLNCONSTR") || parsers == nullptr || parsers->blnconstr == nullptr || engine == nullptr)
        return 0;
    return parse_into_rux_search_query_boolean_constraints_expr_parser(parsers->blnconstr, engine->blnconstr_parser,
                                                                       r.text(), query, router, engine);
}

// Works in three stages: it settles which index and router apply, reads the children in tree
// order, then makes the checks that need the complete query. Most failures only set the result to
// 0 and let the reading go on.
int dt_ntree_to_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree, rux_router *router,
                                 const rux_query_parsers *parsers, rux_engine *engine, rux *index)
{
    scratch s(engine);
    if (!s.ok() || query == nullptr || node == nullptr || tree == nullptr)
        return 0;
    const reader r{s[0]};

    // An index named by the request: loaded first, since steps before the option node
    // need its router.
    rux_router *demand_router = nullptr;
    // The prefix selects an index only when the caller gave none or the server is a dynamic one;
    // otherwise the caller's index and router are used.
    if (index == nullptr || get_is_dynamic_vsvr_rux() != 0) {
        std::string prefix;
        // The first option node with a non-empty prefix wins. The text is copied because the
        // scratch string is reused by the next get.
        for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *name) {
            if (prefix.empty() && std::strcmp(name, "option") == 0 && r.get(child, "INDEX_PREFIX"))
                prefix = r.text();
        });
        if (!prefix.empty()) {
            rux *loaded = engine != nullptr ? load_index_on_demand_rux(engine, index, prefix.c_str()) : nullptr;
            // Going on without the named index would answer from the wrong one, or none.
            if (loaded == nullptr)
                return 0;
            // From here on the loaded index and its router replace the caller's for every step, so
            // field ids and concept types come from the same index.
            index = loaded;
            demand_router = get_router_rux(loaded);
            router = demand_router;
        }
    }

    int result = 1;
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *name) {
        // FROM and TO are compared only after the loop, so their order and a missing one do not
        // matter here.
        if (std::strcmp(name, "docrange") == 0) {
            if (r.get(child, "FROM"))
                query->from = r.number();
            if (r.get(child, "TO"))
                query->to = r.number();
        } else if (std::strcmp(name, "daterange") == 0) {
            if (r.get(child, "FROMDATE"))
                query->constraints->from_date = r.number();
            if (r.get(child, "TODATE"))
                query->constraints->to_date = r.number();
        } else if (std::strcmp(name, "sort") == 0) {
            if (!set_sort(query, child, r))
                result = 0;
        } else if (std::strcmp(name, "normbool") == 0) {
            // Without a router there are no field ids to resolve, so this node and the other term
            // and expression nodes are skipped without failing the conversion.
            if (router != nullptr) {
                if (set_normbool_dt_ntree_node_rux_constraints(query->constraints, child, tree, router, engine) == 0)
                    result = 0;
                sort_normbool_rux_constraints(query->constraints);
            }
        } else if (std::strcmp(name, "blndisp") == 0) {
            if (r.get(child, "BLNDISP") && !r.number_into(&query->blndisp, kIntMost))
                result = 0;
            if (r.get(child, "MAXBLN") && !r.number_into(&query->maxbln, kIntMost))
                result = 0;
            set_blndisp_dt_ntree_node_rux_search_query(query, child, tree, engine);
        } else if (std::strcmp(name, "nbterm") == 0) {
            if (router != nullptr) {
                if (set_nbterm_dt_ntree_node_rux_search_query(query, child, tree, router, engine) == 0)
                    result = 0;
                // Sorted after the walk, when all terms of this node are in, and also when one of
                // them failed.
                sort_nbterms_rux_constraints(query->constraints);
            }
        } else if (std::strcmp(name, "type_query") == 0) {
            if (router != nullptr &&
                set_type_query_dt_ntree_node_rux_search_query(query, child, tree, router, parsers, engine, index) == 0)
                result = 0;
        } else if (std::strcmp(name, "bsearch_query_expr") == 0) {
            if (router != nullptr &&
                set_bsearch_query_expr_dt_ntree_node_rux_search_query(query, child, router, parsers, engine, index) ==
                    0)
                result = 0;
        } else if (std::strcmp(name, "boolean_constraints_expr") == 0) {
            if (router != nullptr &&
                set_boolean_constraints_expr_dt_ntree_node_rux_search_query(query, child, router, parsers, engine) ==
                    0)
                result = 0;
        } else if (std::strcmp(name, "option") == 0) {
            // The three option steps run independently: a failure in one still lets the next read
            // its attributes.
            if (set_plain_options(query, child, r) == 0)
                result = 0;
            if (set_middle_options(query, child, r, index) == 0)
                result = 0;
            // Skipped without a router, SORTEXPR included; a request for sort 27 is then refused
            // by the validity check for want of an expression.
            if (router != nullptr && set_router_options(query, child, r, router, parsers, engine) == 0)
                result = 0;
        }
    });

    // Needs the terms of all groups, hence after the loop. Two groups whose first terms weigh 3
    // and 1 give a sum of 4, so the terms of the first end at 0.75 and those of the second at
    // 0.25.
    normalize_type_weights_rux_search_query(query);
    // Asked only of a query that is good so far, so a request that already failed does not add a
    // warning of its own here.
    if (result != 0 && query_is_valid_rux_search_query(query) == 0)
        result = 0;
    // Every returned Boolean term needs its sort order, so the counts must agree. FROM 11 with TO
    // 10 is refused, while equal ranks pass as a range of one.
    if (query->nb_blnrtn != query->nb_blnsort || query->to < query->from)
        result = 0;
    // Only the router obtained here is given back, and only now, since every step above used it. A
    // router passed in stays with the caller.
    if (demand_router != nullptr)
        rm_rux_router(demand_router, 0);
    return result;
}
