// Constraint sets: their life cycle and copies, the filters read from a request, and the
// per-document test the term iterators call for every document they reach.
#include "qvix/query/rux_constraints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvix/index/rux_source.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/dt_ntree.h"
#include "zade/hash_long.h"

namespace {

// Keeps the filters of one request and decides, document by document, whether a hit may stay. The
// filter functions append ids to tables whose lengths are counted in the set, and the sort
// functions bring the Boolean lists into the ascending order that the merges in passes_bool_terms
// rely on. apply_rux_constraints runs its tests in a fixed order, from the field to the access
// value, and stops at the first that fails. Copies duplicate the lists and the integer tree but
// share the authentication record through a holder count, so a decision recorded through one set
// is seen by the others.
constexpr uint32_t kAuthServers = 1000;
constexpr uint32_t kAuthDecisions = 100000;
constexpr char kNoCoordinates[] = "distance constraint without coordinates";

// Views a table's signed cells as unsigned ids in place, so sorting through this pointer reorders
// the table itself.
uint32_t *ids_of(const dl_tab *table)
{
    return reinterpret_cast<uint32_t *>(get_pointer_dl_tab(table));
}

const rux_docs *docs_of(const rux *index)
{
    if (index == nullptr)
        return nullptr;
    return docs_of_rux(index);
}

// Only the counts go to zero; cells past a count are never read, so the lists need no wiping. A
// to_date of QV_NONE together with a from_date of 0 means no date filter. The integer tree and the
// authentication record are left to the callers, which treat them differently.
void reset(rux_constraints *set)
{
    set->nb_fields = 0;
    set->nb_local_bool = 0;
    set->from_date = 0;
    set->to_date = QV_NONE;
    set->nb_normbool = 0;
    set->nb_normbool_groups = 0;
    set->nb_nbterms = 0;
    clear_rux_constraints_stat(set->stat);
    set->loc_x = set->loc_y = set->loc_z = 0;
    set->has_loc_x = set->has_loc_y = set->has_loc_z = 0;
    set->max_dist2 = 0;
    set->has_max_dist = 0;
    set->plane_distance = 0;
    set->last_dist2 = 0;
}

// A record without a pool was made outside any engine and belongs to the set alone.
void drop_int_constraint(rux_constraints *set)
{
    rux_int_constraint *c = set->int_constraint;
    // The set forgets the record before it is released, so it never holds a pointer to a released
    // tree.
    set->int_constraint = nullptr;
    if (c == nullptr)
        return;
    if (c->pool != nullptr)
        release_constraint_rux_int_constraint_engine(nullptr, c, 1);
    else
        free_rux_int_constraint(c, 1);
}

// The count rises only once the cell is written, so after a failure the list keeps its old length.
int append(dl_tab *table, uint32_t *count, uint32_t value)
{
    if (set_at_dl_tab(table, *count, static_cast<int32_t>(value)) == nullptr)
        return 0;
    ++*count;
    return 1;
}

// Copies cells only; the caller sets the target's count once all lists have been copied. An empty
// list succeeds without touching the target.
int copy_list(dl_tab *target, const dl_tab *source, uint32_t count)
{
    return count == 0 || lcpy_from_to_dl_tab(target, 0, count, get_pointer_dl_tab(source)) != 0;
}

// Lookups write into the word (lower-casing); request text stays untouched.
uint32_t lookup(rux_alph *alph, const char *word, size_t length, rux_engine *engine)
{
    // A missing word table or an empty word gives the same answer as an unknown word.
    if (alph == nullptr || length == 0)
        return QV_NONE;
    std::vector<char> copy(word, word + length);
    copy.push_back('\0');
    return get_id_rux_alph(alph, copy.data(), 0, 0, 0, engine);
}

bool node_value(d_string *value, const char *name, const dt_ntree_node *node)
{
    return get_info_dt_ntree_node(value, name, node) != 0;
}

// Visits a node before its children. A 0 from the visitor stops the whole walk and is handed up as
// the result, while a null node counts as success, so an absent tree is no error.
template <class Visit>
int walk(dt_ntree_node *node, Visit &visit)
{
    if (node == nullptr)
        return 1;
    if (!visit(node))
        return 0;
    for (uint32_t i = 0; i < node->nb_children; ++i)
        if (!walk(static_cast<dt_ntree_node *>(get_at_dp_tab(node->children, i)), visit))
            return 0;
    return 1;
}

// Compares squared distances, so the plane case needs no root. Without coordinates or a full
// location the filter cannot be answered: an error is raised and the document is refused.
// last_dist2 is written for documents that are too far as well, but keeps its former value after
// an error.
bool within_distance(rux_constraints *set, uint32_t vdoc, const rux *index)
{
    const float *xs = get_x_coord_rux(index);
    const float *ys = get_y_coord_rux(index);
    const rux_docs *docs = docs_of(index);
    if (xs == nullptr || ys == nullptr || docs == nullptr || vdoc >= docs->nb_vdocs || set->has_loc_x == 0
        || set->has_loc_y == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNoCoordinates);
        return false;
    }
    const float x = xs[vdoc], y = ys[vdoc];
    float d2;
    // On the plane, a document at (3, 4) seen from (0, 0) gives 9 + 16 = 25, which just passes a
    // maximum distance of 5, stored as 25.
    if (set->plane_distance != 0) {
        const float dx = x - set->loc_x, dy = y - set->loc_y;
        d2 = dx * dx + dy * dy;
    } else {
        // 3.14, not pi: distances stay those the stored sort keys were made with.
        const float to_radians = 3.14f / 180.0f;
        // x serves as latitude and y as longitude, both in degrees. The atan2 form of the
        // great-circle angle stays accurate for points very close together, where an arc cosine
        // would lose digits.
        const float phi1 = x * to_radians, phi2 = set->loc_x * to_radians;
        const float dlambda = (y - set->loc_y) * to_radians;
        const double c1 = std::cos(static_cast<double>(phi1)), s1 = std::sin(static_cast<double>(phi1));
        const double c2 = std::cos(static_cast<double>(phi2)), s2 = std::sin(static_cast<double>(phi2));
        const double cl = std::cos(static_cast<double>(dlambda)), sl = std::sin(static_cast<double>(dlambda));
        const double p = c1 * sl, q = s1 * c2 - c1 * s2 * cl;
        const double angle = std::atan2(std::sqrt(p * p + q * q), s2 * s1 + c1 * c2 * cl);
        // The angle is in radians and the factor makes it a length in the unit of the maximum
        // distance. One degree of x at equal y gives 0.01744 * 3959.864, about 69.08, so d2 is
        // about 4772.
        const float d = static_cast<float>(angle * 3959.864);
        d2 = d * d;
    }
    set->last_dist2 = d2;
    return d2 <= set->max_dist2;
}

// The virtual document's Boolean term ids, ascending; with a patch, as patched (into the
// engine's table, or a local one without engine).
uint32_t bool_terms(const uint32_t **ids, std::vector<uint32_t> &local, uint32_t vdoc, const rux *index,
                    rux_engine *engine)
{
    if (index->patch == nullptr)
        return general_get_bool_terms_rux(ids, index, vdoc);
    // The engine's table is reused from call to call, so the ids returned through it hold only
    // until the next call with the same engine.
    dl_tab *scratch = engine != nullptr ? engine->tabs[RUX_ENGINE_CONSTRAINT_TAB] : init_dl_tab(16);
    if (scratch == nullptr)
        return 0;
    const uint32_t n = get_bool_terms_rux(scratch, index, vdoc);
    if (engine != nullptr) {
        *ids = ids_of(scratch);
        return n;
    }
    // The temporary table is freed below, so its ids move into the caller's vector, which must
    // outlive their use.
    local.assign(ids_of(scratch), ids_of(scratch) + n);
    free_dl_tab(scratch);
    *ids = local.data();
    return n;
}

// The authentication test of a document, once authentication is asked and the index keeps
// access values. A document without an access value is public. Without a user value the
// request cannot be authorised, so restricted documents stay hidden. With one, valid
// decisions decide; before there are any, the query runs only to collect the documents the
// authenticator is asked about, and its result is never shown.
bool admitted(const rux_auth_constraint *auth, uint32_t vdoc, const rux *index)
{
    uint32_t length = 0;
    general_get_auth_rux(&length, index, vdoc);
    if (length == 0)
        return true;
    if (auth->user_given == 0)
        return false;
    if (auth->valid == 0)
        return true;
    return authenticate_rux_auth_constraint(auth, vdoc) != 0;
}

// Merges ascending id lists twice. A document term that is also an excluded term refuses the
// document at once; after that, each entry found in the document marks its group, and every group
// needs a mark. Entries of one group are thus alternatives, while the groups are all required.
// Both request lists must be sorted beforehand, or the merges step over matches.
bool passes_bool_terms(const rux_constraints *set, uint32_t vdoc, const rux *index, rux_engine *engine)
{
    std::vector<uint32_t> local;
    const uint32_t *ids = nullptr;
    const uint32_t n = bool_terms(&ids, local, vdoc, index, engine);

    const uint32_t *excluded = ids_of(set->nbterms);
    // With document ids 3, 8 and excluded ids 5, 8, the 3 is passed, then the 5, and the two 8s
    // meet and refuse the document.
    for (uint32_t i = 0, j = 0; i < n && j < set->nb_nbterms;) {
        if (ids[i] == excluded[j])
            return false;
        if (ids[i] < excluded[j])
            ++i;
        else
            ++j;
    }
    if (set->nb_normbool_groups == 0)
        return true;
    // Every group needs an entry of its own; fewer entries than groups (a group of unknown
    // terms, or a group number far past the others) pass no document. This also bounds the
    // marks by the request's size.
    if (set->nb_normbool_groups > set->nb_normbool)
        return false;

    std::vector<unsigned char> local_marks;
    unsigned char *marks;
    d_string *scratch = engine != nullptr ? engine->strs[RUX_ENGINE_CONSTRAINT_STRING] : nullptr;
    // The engine's buffer serves one document after another, so it is cleaned before use: a mark
    // left over would count as a group already met. Without an engine buffer, or when it cannot
    // grow, a local vector does the same work.
    if (scratch != nullptr && d_string_adjust_size(scratch, set->nb_normbool_groups + 1) != 0) {
        clean_d_string(scratch);
        marks = reinterpret_cast<unsigned char *>(scratch->buff);
    } else {
        local_marks.assign(set->nb_normbool_groups, 0);
        marks = local_marks.data();
    }
    const uint32_t *terms = ids_of(set->normbool_terms);
    const uint32_t *groups = ids_of(set->normbool_groups);
    // One term may head entries of several groups: the document's id stays while they pass.
    for (uint32_t i = 0, j = 0; i < n && j < set->nb_normbool;) {
        if (ids[i] == terms[j]) {
            // Group numbers can come straight from the request, so each is checked before it
            // indexes the marks.
            if (groups[j] < set->nb_normbool_groups)
                marks[groups[j]] = 1;
            ++j;
        } else if (ids[i] < terms[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    // A group number the request skipped has no entry to mark it: with entries in groups 0 and 2
    // only, group 1 stays at 0 and no document passes.
    for (uint32_t g = 0; g < set->nb_normbool_groups; ++g)
        if (marks[g] == 0)
            return false;
    return true;
}

// The values lie row by row, one row of nb_int_fields cells per virtual document: with 3 fields,
// field 2 of document 4 is cell 4 * 3 + 2 = 14. The product is taken in 64 bits so that a large
// index does not wrap. False means there is no such value, and *value is then unchanged.
bool int_field(uint32_t *value, const rux_docs *docs, uint32_t vdoc, uint32_t field)
{
    if (docs == nullptr || docs->int_fields == nullptr || field >= docs->nb_int_fields || vdoc >= docs->nb_vdocs)
        return false;
    *value = docs->int_fields[static_cast<uint64_t>(vdoc) * docs->nb_int_fields + field];
    return true;
}

// Evaluates the tree recursively. Both bounds of a range are inclusive: 10 to 20 accepts 10 and 20
// but not 9. A bounded range fails when the value is missing, so a NOT around it passes, while a
// range without bounds accepts even a document without the field. An AND without children passes,
// an OR without children fails, and a NOT reads only its first child. An unknown kind accepts
// nothing.
bool apply_int(const rux_int_constraint *c, uint32_t vdoc, const rux_docs *docs)
{
    auto child = [c](uint32_t i) { return static_cast<const rux_int_constraint *>(get_at_dp_tab(c->children, i)); };
    switch (c->kind) {
    case RUX_INT_RANGE: {
        if (c->has_lower == 0 && c->has_upper == 0)
            return true;
        uint32_t value = 0;
        if (!int_field(&value, docs, vdoc, c->field))
            return false;
        return !(c->has_lower != 0 && value < c->lower) && !(c->has_upper != 0 && value > c->upper);
    }
    case RUX_INT_AND:
        for (uint32_t i = 0; i < c->nb_children; ++i)
            if (child(i) == nullptr || !apply_int(child(i), vdoc, docs))
                return false;
        return true;
    case RUX_INT_OR:
        for (uint32_t i = 0; i < c->nb_children; ++i)
            if (child(i) != nullptr && apply_int(child(i), vdoc, docs))
                return true;
        return false;
    case RUX_INT_NOT:
        return c->nb_children > 0 && child(0) != nullptr && !apply_int(child(0), vdoc, docs);
    default:
        return false;
    }
}

}  // namespace

// ------------------------------------------------------------------ life cycle

namespace {

// The record starts zeroed, so when one of the allocations fails the members that could not be
// made are null and the half-built set can go to rm_rux_constraints.
rux_constraints *make_constraints(bool with_auth)
{
    auto *set = static_cast<rux_constraints *>(qv_alloc0(sizeof(rux_constraints)));
    if (set == nullptr)
        return nullptr;
    set->fields = init_dl_tab(10);
    set->local_bool = init_dl_tab(10);
    set->normbool_terms = init_dl_tab(10);
    set->normbool_groups = init_dl_tab(10);
    set->nbterms = init_dl_tab(10);
    set->stat = init_rux_constraints_stat();
    if (with_auth)
        set->auth = init_rux_auth_constraint();
    if (set->fields == nullptr || set->local_bool == nullptr || set->normbool_terms == nullptr
        || set->normbool_groups == nullptr || set->nbterms == nullptr || set->stat == nullptr
        || (with_auth && set->auth == nullptr)) {
        rm_rux_constraints(set, 0);
        return nullptr;
    }
    // Zeroed memory is not yet an empty set: a to_date of 0 would be an active date filter, and
    // reset turns it into QV_NONE.
    reset(set);
    return set;
}

}  // namespace

rux_constraints *init_rux_constraints()
{
    return make_constraints(true);
}

// Has no authentication record of its own; copy_rux_constraints can later give it a share in
// another set's record.
rux_constraints *init_term_rux_constraints()
{
    return make_constraints(false);
}

// Frees the set with its lists and tree, but only gives up its hold on the authentication record,
// which lives on while another set shares it.
void rm_rux_constraints(rux_constraints *set, int32_t owner)
{
    if (set == nullptr)
        return;
    drop_int_constraint(set);
    free_dl_tab(set->fields);
    free_dl_tab(set->local_bool);
    free_dl_tab(set->normbool_terms);
    free_dl_tab(set->normbool_groups);
    free_dl_tab(set->nbterms);
    rm_rux_constraints_stat(set->stat, owner);
    free_rux_auth_constraint(set->auth);
    qv_free(set);
}

// Gives up the share in the authentication record instead of emptying it, because other sets may
// still be using that record.
void clear_term_rux_constraints(rux_constraints *set)
{
    reset(set);
    drop_int_constraint(set);
    free_rux_auth_constraint(set->auth);
    set->auth = nullptr;
}

// Unlike clear_term_rux_constraints, keeps the authentication record and empties it in place,
// which every set sharing it will notice. user_given is reset here because
// clear_rux_auth_constraint leaves it alone.
void clear_rux_constraints(rux_constraints *set)
{
    reset(set);
    drop_int_constraint(set);
    clear_rux_auth_constraint(set->auth);
    if (set->auth != nullptr)
        set->auth->user_given = 0;
}

// The steps that can fail come first: cloning the tree and copying the list cells. After a 0 the
// target still has its old counts and tree, but some of its cells may already be the source's, so
// it should be cleared or copied again before use.
int copy_rux_constraints(rux_constraints *target, const rux_constraints *source)
{
    if (target == source)
        return 1;
    rux_int_constraint *tree = nullptr;
    if (source->int_constraint != nullptr && (tree = clone_rux_int_constraint(source->int_constraint)) == nullptr)
        return 0;
    if (!copy_list(target->fields, source->fields, source->nb_fields)
        || !copy_list(target->local_bool, source->local_bool, source->nb_local_bool)
        || !copy_list(target->normbool_terms, source->normbool_terms, source->nb_normbool)
        || !copy_list(target->normbool_groups, source->normbool_groups, source->nb_normbool)
        || !copy_list(target->nbterms, source->nbterms, source->nb_nbterms)) {
        if (tree != nullptr) {
            if (tree->pool != nullptr)
                release_constraint_rux_int_constraint_engine(nullptr, tree, 1);
            else
                free_rux_int_constraint(tree, 1);
        }
        return 0;
    }
    target->nb_fields = source->nb_fields;
    target->nb_local_bool = source->nb_local_bool;
    target->from_date = source->from_date;
    target->to_date = source->to_date;
    target->nb_normbool = source->nb_normbool;
    target->nb_normbool_groups = source->nb_normbool_groups;
    target->nb_nbterms = source->nb_nbterms;
    copy_rux_constraints_stat(target->stat, source->stat);
    target->loc_x = source->loc_x;
    target->loc_y = source->loc_y;
    target->loc_z = source->loc_z;
    target->has_loc_x = source->has_loc_x;
    target->has_loc_y = source->has_loc_y;
    target->has_loc_z = source->has_loc_z;
    target->max_dist2 = source->max_dist2;
    target->has_max_dist = source->has_max_dist;
    target->plane_distance = source->plane_distance;
    target->last_dist2 = source->last_dist2;
    // The old tree goes only now, when nothing can fail any more.
    drop_int_constraint(target);
    target->int_constraint = tree;
    // When both sets already share one record, its count includes the target, so it must be
    // neither released nor counted again.
    if (target->auth != source->auth) {
        free_rux_auth_constraint(target->auth);
        target->auth = source->auth;
        if (target->auth != nullptr)
            target->auth->count++;
    }
    return 1;
}

// ------------------------------------------------------------------ filters of a request

int add_field_constraint_rux_constraints(rux_constraints *set, uint32_t field)
{
    return append(set->fields, &set->nb_fields, field);
}

// Replaces the fields named so far: with the count at zero, the new field overwrites the first
// cell.
int set_field_constraint_rux_constraints(rux_constraints *set, uint32_t field)
{
    set->nb_fields = 0;
    return add_field_constraint_rux_constraints(set, field);
}

// Reads words where a comma joins alternatives and a bar opens the next required group. On an
// empty set, "a,b|c" puts a and b into group 0 and c into group 1, so a document needs c and at
// least one of a and b. Numbering starts after the groups already present, so a further call adds
// requirements and never widens an earlier group.
int add_bool_constraint_rux_constraints(rux_constraints *set, const char *text, rux_alph *alph, rux_engine *engine)
{
    uint32_t group = set->nb_normbool_groups;
    bool group_has_term = false;
    const char *p = text;
    for (;;) {
        const size_t length = strcspn(p, ",| \t\r\n");
        if (length > 0) {
            // Set before the lookup, so an unknown word still makes its group count. A group made
            // only of unknown words then has no entry, and no document can meet it.
            group_has_term = true;
            const uint32_t id = lookup(alph, p, length, engine);
            if (id != QV_NONE) {
                uint32_t n = set->nb_normbool;
                // Both tables are written at the same position, the first through a copy of the
                // count. Only the second append raises the real count, so the lists stay parallel
                // even if either write fails.
                if (!append(set->normbool_groups, &n, group) || !append(set->normbool_terms, &set->nb_normbool, id))
                    return 0;
            }
        }
        p += length;
        // A blank or a line break ends the expression, as the end of the text does; what follows
        // is not read.
        if (*p != ',' && *p != '|')
            break;
        // Empty groups are not numbered: "a||b" yields groups 0 and 1, just as "a|b" does.
        if (*p == '|' && group_has_term) {
            ++group;
            group_has_term = false;
        }
        ++p;
    }
    // A bar at the end opens a group that gets no word and is not counted, so "a|" requires one
    // group.
    set->nb_normbool_groups = group_has_term ? group + 1 : group;
    sort_normbool_rux_constraints(set);
    return 1;
}

// Takes an entry from each node that has both a term and a group number. The numbers are used as
// the request gives them, not shifted past the groups already in the set as
// add_bool_constraint_rux_constraints does. An unknown term is stored too, with the id QV_NONE.
int set_normbool_dt_ntree_node_rux_constraints(rux_constraints *set, dt_ntree_node *node, dt_ntree *,
                                               rux_router *router, rux_engine *engine)
{
    d_string *term = init_d_string(100), *group = init_d_string(16);
    auto visit = [&](dt_ntree_node *n) {
        if (!node_value(term, "BOOL_TERM", n) || !node_value(group, "BOOL_TERM_AND", n))
            return 1;
        const uint32_t g = static_cast<uint32_t>(strtoul(group->buff, nullptr, 10));
        // Leaves out group numbers so high that g + 1 below could wrap to 0; such a node is
        // skipped without an error.
        if (g >= QV_NONE)
            return 1;
        const uint32_t id = lookup(router != nullptr ? router->alph : nullptr, term->buff, term->length, engine);
        uint32_t count = set->nb_normbool;
        if (!append(set->normbool_groups, &count, g) || !append(set->normbool_terms, &set->nb_normbool, id))
            return 0;
        set->nb_normbool_groups = std::max(set->nb_normbool_groups, g + 1);
        return 1;
    };
    const int ok = term != nullptr && group != nullptr && walk(node, visit);
    free_d_string(term);
    free_d_string(group);
    // Sorted even when the walk broke off, so the entries already appended are in merge order.
    sort_normbool_rux_constraints(set);
    return ok;
}

// Collects the ids in tree order, without sorting, and passes over unknown terms.
// apply_rux_constraints does not test this list.
int set_local_bool_dt_ntree_node_rux_constraints(rux_constraints *set, dt_ntree_node *node, dt_ntree *,
                                                 rux_router *router, rux_engine *engine)
{
    d_string *term = init_d_string(100);
    auto visit = [&](dt_ntree_node *n) {
        if (!node_value(term, "BTERM", n))
            return 1;
        const uint32_t id = lookup(router != nullptr ? router->alph : nullptr, term->buff, term->length, engine);
        return id == QV_NONE ? 1 : append(set->local_bool, &set->nb_local_bool, id);
    };
    const int ok = term != nullptr && walk(node, visit);
    free_d_string(term);
    return ok;
}

// An unknown term occurs in no document, so leaving it out excludes nothing less and counts as
// success. The list is sorted after each addition and is ready for the merge at once.
int add_nbterm_rux_constraints(rux_constraints *set, const char *term, rux_router *router, rux_engine *engine)
{
    const uint32_t id = lookup(router != nullptr ? router->alph : nullptr, term, strlen(term), engine);
    if (id == QV_NONE)
        return 1;
    if (!append(set->nbterms, &set->nb_nbterms, id))
        return 0;
    sort_nbterms_rux_constraints(set);
    return 1;
}

// Orders the entries by term and then by group, moving both tables together. Terms 9, 3, 3 with
// groups 0, 1, 0 become 3, 3, 9 with groups 0, 1, 0. Must be called after any change to the two
// lists.
void sort_normbool_rux_constraints(rux_constraints *set)
{
    uint32_t *terms = ids_of(set->normbool_terms), *groups = ids_of(set->normbool_groups);
    std::vector<std::pair<uint32_t, uint32_t>> entries(set->nb_normbool);
    for (uint32_t i = 0; i < set->nb_normbool; ++i)
        entries[i] = {terms[i], groups[i]};
    std::sort(entries.begin(), entries.end());
    for (uint32_t i = 0; i < set->nb_normbool; ++i)
        std::tie(terms[i], groups[i]) = entries[i];
}

void sort_nbterms_rux_constraints(rux_constraints *set)
{
    uint32_t *terms = ids_of(set->nbterms);
    std::sort(terms, terms + set->nb_nbterms);
}

void set_location_rux_constraints(rux_constraints *set, float x, float y)
{
    set->loc_x = x;
    set->loc_y = y;
    set->has_loc_x = set->has_loc_y = 1;
}

// Kept squared to match what within_distance computes. The filter also needs
// set_location_rux_constraints, since without a location the distance test raises an error.
void set_max_distance_rux_constraints(rux_constraints *set, float distance)
{
    set->max_dist2 = distance * distance;
    set->has_max_dist = 1;
}

// ------------------------------------------------------------------ the document test

int apply_rux_constraints(int32_t *past_range, int32_t direction, rux_constraints *set,
                          uint32_t doc, int32_t accept_all, const rux *index, rux_engine *engine)
{
    // Cleared before any return, so the caller never acts on a stop signal from an earlier
    // document; callers that do not need the signal pass null.
    if (past_range != nullptr)
        *past_range = 0;
    if (accept_all != 0 || set == nullptr)
        return 1;
    auto reject = [set]() {
        set->stat->rejected++;
        return 0;
    };
    // A set without filters asks nothing of the index (a set of indexes has no table of its own).
    if (set->nb_fields == 0 && set->from_date == 0 && set->to_date == QV_NONE && set->has_max_dist == 0
        && set->int_constraint == nullptr && set->nb_normbool == 0 && set->nb_normbool_groups == 0
        && set->nb_nbterms == 0 && (set->auth == nullptr || set->auth->asked == 0)
        && (index == nullptr || index->patch == nullptr))
        return 1;
    const rux_docs *docs = docs_of(index);
    // With a filter active, an index without document tables accepts nothing. The check on doc
    // must come before the table is read with it, and the check on the virtual document covers the
    // later reads by vdoc.
    if (docs == nullptr || doc >= docs->nb_docs || docs->vdoc_of_doc[doc] >= docs->nb_vdocs)
        return reject();
    const uint32_t vdoc = docs->vdoc_of_doc[doc];

    // The fields are alternatives: the document's own field has to equal one of them.
    if (set->nb_fields > 0) {
        const uint32_t *fields = ids_of(set->fields);
        if (std::find(fields, fields + set->nb_fields, docs->field_of_doc[doc]) == fields + set->nb_fields)
            return reject();
    }

    // 0 .. 100000000 accepts every date, even one stored past the range.
    if ((set->from_date != 0 || set->to_date != QV_NONE) && docs->dates != nullptr) {
        const uint32_t date = docs->dates[vdoc];
        // A document covers a span of dates, or a single date when the index keeps no end dates.
        // The spans only need to overlap: one from 10 to 20 passes a range of 15 to 30, because 20
        // is not below 15 and 10 is not above 30.
        const uint32_t end = docs->has_to_dates != 0 && docs->to_dates != nullptr ? docs->to_dates[vdoc] : date;
        if (end < set->from_date || date > set->to_date) {
            // Below sorted_until a miss can also end the walk: a date past the range in direction
            // 0, or an end before it in direction 1, means that going on the same way finds
            // nothing more. An end of 0 refuses just this document.
            if (past_range != nullptr && doc < static_cast<uint32_t>(docs->sorted_until)) {
                if (direction == 0 && date > set->to_date)
                    *past_range = 1;
                else if (direction == 1 && end != 0 && end < set->from_date)
                    *past_range = 1;
            }
            // Returns directly, so date misses are not added to stat->rejected as the other
            // refusals are.
            return 0;
        }
    }

    // The index cannot be null here, since docs_of gives null for a null index and that was
    // refused above. A patch marks deletions by URL, so the URL of the virtual document is looked
    // up.
    if (index->patch != nullptr && is_deleted_url_rux_patch(index->patch, general_get_url_rux(index, vdoc)))
        return reject();

    if (set->has_max_dist != 0 && !within_distance(set, vdoc, index))
        return reject();

    if (set->int_constraint != nullptr && !apply_int(set->int_constraint, vdoc, docs))
        return reject();

    // The group count is tested on its own because a request made only of unknown words has groups
    // but no entries, and it must still refuse every document.
    if ((set->nb_normbool > 0 || set->nb_normbool_groups > 0 || set->nb_nbterms > 0)
        && !passes_bool_terms(set, vdoc, index, engine))
        return reject();

    if (set->auth != nullptr && set->auth->asked != 0 && docs->has_access != 0 && !admitted(set->auth, vdoc, index))
        return reject();
    return 1;
}

// Tests a tree on its own, without a set or its statistics. No tree accepts every document;
// without document tables, a range with a bound fails.
int apply_rux_int_constraints(const rux_int_constraint *constraint, uint32_t vdoc, const rux *index)
{
    return constraint == nullptr || apply_int(constraint, vdoc, docs_of(index)) ? 1 : 0;
}

// ------------------------------------------------------------------ statistics

rux_constraints_stat *init_rux_constraints_stat()
{
    return static_cast<rux_constraints_stat *>(qv_alloc0(sizeof(rux_constraints_stat)));
}

void rm_rux_constraints_stat(rux_constraints_stat *stat, int32_t)
{
    qv_free(stat);
}

void clear_rux_constraints_stat(rux_constraints_stat *stat)
{
    if (stat != nullptr)
        stat->rejected = 0;
}

void copy_rux_constraints_stat(rux_constraints_stat *target, const rux_constraints_stat *source)
{
    target->rejected = source->rejected;
}

// ------------------------------------------------------------------ authentication

rux_auth_constraint *init_rux_auth_constraint()
{
    // Zeroing gives the starting state: a count of 0 for a single holder, and valid at 0 because
    // no decisions have arrived.
    auto *auth = static_cast<rux_auth_constraint *>(qv_alloc0(sizeof(rux_auth_constraint)));
    if (auth == nullptr)
        return nullptr;
    auth->server_slots = init_hash_long(kAuthServers);
    auth->server_ids = init_dl_tab(10);
    auth->requests = init_dp_tab(10);
    auth->request_lengths = init_dl_tab(10);
    auth->doc_counts = init_dl_tab(10);
    auth->docs = init_dl2_tab(10);
    // The decisions are made by the first one recorded: most requests never authorise.
    if (auth->server_slots == nullptr || auth->server_ids == nullptr || auth->requests == nullptr
        || auth->request_lengths == nullptr || auth->doc_counts == nullptr || auth->docs == nullptr) {
        free_rux_auth_constraint(auth);
        return nullptr;
    }
    return auth;
}

// Empties the record for the next request but keeps its tables allocated. The holder count stays
// as it is, and user_given is the caller's to reset.
void clear_rux_auth_constraint(rux_auth_constraint *auth)
{
    if (auth == nullptr)
        return;
    clear_hash_long(auth->server_slots);
    clear_dl_tab(auth->server_ids);
    // The table holds only pointers, so the strings are freed before it forgets them.
    for (uint32_t i = 0; i < get_size_buff_dp_tab(auth->requests); ++i)
        free_d_string(static_cast<d_string *>(get_at_dp_tab(auth->requests, i)));
    clear_dp_tab(auth->requests);
    clear_dl_tab(auth->request_lengths);
    clear_dl_tab(auth->doc_counts);
    clear_dl2_tab(auth->docs);
    // Zeroed, not just emptied: a byte left from an earlier request must never allow. Only
    // set_decision writes them, never past the length it leaves, so the rest is still zero.
    if (auth->decisions != nullptr) {
        // One byte past the length is included, but never more than the buffer has: a length of 6
        // zeroes 7 bytes if the capacity allows.
        std::memset(auth->decisions->buff, 0, std::min(auth->decisions->length + 1, auth->decisions->capacity));
        auth->decisions->length = 0;
    }
    auth->nb_slots = 0;
    auth->valid = 0;
}

void free_rux_auth_constraint(rux_auth_constraint *auth)
{
    if (auth == nullptr)
        return;
    // count is the number of holders beyond the first. A record shared by three sets has a count
    // of 2: the first two calls lower it to 0 and the third frees the record.
    if (auth->count > 0) {
        auth->count--;
        return;
    }
    // A record that init_rux_auth_constraint could not finish also arrives here, and its request
    // table may be null.
    if (auth->requests != nullptr) {
        for (uint32_t i = 0; i < get_size_buff_dp_tab(auth->requests); ++i)
            free_d_string(static_cast<d_string *>(get_at_dp_tab(auth->requests, i)));
        free_dp_tab(auth->requests);
    }
    free_hash_long(auth->server_slots);
    free_dl_tab(auth->server_ids);
    free_dl_tab(auth->request_lengths);
    free_dl_tab(auth->doc_counts);
    free_dl2_tab(auth->docs);
    free_d_string(auth->decisions);
    qv_free(auth);
}

// An empty name counts as no user, and restricted documents then stay hidden.
void set_user_rux_auth_constraint(rux_auth_constraint *auth, const char *user)
{
    if (auth != nullptr)
        auth->user_given = user != nullptr && user[0] != '\0' ? 1 : 0;
}

// Stores 1 for any nonzero answer and 0 otherwise. It does not set valid, so the decisions count
// only once that flag is set elsewhere. 0 is returned when memory runs out.
int set_decision_rux_auth_constraint(rux_auth_constraint *auth, uint32_t vdoc, int allowed)
{
    if (auth->decisions == nullptr && (auth->decisions = init_d_string(kAuthDecisions)) == nullptr)
        return 0;
    return set_at_d_string(auth->decisions, vdoc, allowed != 0 ? 1 : 0) != nullptr;
}

// Allows only a stored 1. A missing record, decisions not yet valid or none recorded all mean
// refusal.
int authenticate_rux_auth_constraint(const rux_auth_constraint *auth, uint32_t vdoc)
{
    if (auth == nullptr || auth->valid == 0 || auth->decisions == nullptr)
        return 0;
    return get_at_d_string(auth->decisions, vdoc) == 1 ? 1 : 0;
}

// A document without an access value is open to everyone; for the others the recorded decision
// alone counts. Unlike admitted, it does not let documents through while decisions are still
// awaited.
int general_authenticate_rux(rux_constraints *constraints, uint32_t vdoc, const rux *index)
{
    uint32_t length = 0;
    general_get_auth_rux(&length, index, vdoc);
    if (length == 0)
        return 1;
    return authenticate_rux_auth_constraint(constraints->auth, vdoc);
}
