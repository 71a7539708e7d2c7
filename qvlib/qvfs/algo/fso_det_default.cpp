// Subset construction that keeps the meaning of default letters. The byte-alphabet form
// goes through the same construction: the results and numbering agree by construction,
// and only its messages differ.
#include "qvfs/algo/fso_det_default.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_det_core.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

using namespace fso_det_core;

namespace {

// Plain switches by design; atomic only so that a reader racing a setter stays defined.
std::atomic<int> trace_det_default_fsobject_buff{0};
std::atomic<int> trace_det_default_ascii_fsobject_buff{0};

props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }

struct construction {
    fso *in;
    fso *out;
    uint32_t dim;
    uint32_t db;
    uint32_t D;                       // default letter of the default band
    uint32_t E;                       // its epsilon letter, or QV_NONE
    std::vector<uint32_t> band_default;
    bool ascii;
    bool trace;
    hash_long *in_marks = nullptr;    // marked form: the source's marked transitions, by handle
    hash_long *out_marks = nullptr;   // and the result's, filled here
    bool all_marked = true;           // every contributor of the transition being built so far
};

// The handle of the transition under a cursor: the old interface's number of the cell or
// node the cursor holds (both iterators are one pointer); 0 for other representations,
// whose transitions carry no marks.
uint32_t handle_at(fso *f, void *t)
{
    if (f->type == FSO_TR_L143)
        return cell_handle_tr_l143(static_cast<tr_l143 *>(f->surface), *static_cast<tr_l143_cell **>(t));
    if (f->type == FSO_MUL_L4)
        return handle_of_node_mul_l4(static_cast<mul_l4 *>(f->surface), *static_cast<mul_l4_node **>(t));
    return 0;
}

// Whether state s of f has a transition whose letter on band b is l.
bool has_letter(fso *f, cursor &c, uint32_t s, uint32_t l, uint32_t b, uint32_t dim, uint32_t *buffer)
{
    if (f->slots.firstTransLetX != nullptr)
        return f->slots.firstTransLetX(f, c.raw(), s, l, b) != nullptr;
    for (bool more = c.first(s); more; more = c.next()) {
        c.labels(buffer);
        if (buffer[b] == l)
            return true;
    }
    (void)dim;
    return false;
}

void trace_state(const construction &k, cursor &r, uint32_t n, std::vector<uint32_t> &L)
{
    char text[256];
    for (bool more = r.first(n); more; more = r.next()) {
        r.labels(L.data());
        qv_diag_text(QV_DIAG_PROGRESS, "- ");
        for (uint32_t b = 0; b < k.dim; b++) {
            alph_o *a = k.out->slots.getAlph != nullptr ? k.out->slots.getAlph(k.out, b) : nullptr;
            if (a != nullptr && a->slots.getString != nullptr)
                a->slots.getString(a, text, sizeof text, L[b]);
            else
                std::snprintf(text, sizeof text, "%u", L[b]);
            qv_diag(QV_DIAG_PROGRESS, "%s,", text);
        }
        qv_diag(QV_DIAG_PROGRESS, "->%u,", r.target());
    }
    qv_diag_text(QV_DIAG_PROGRESS, "\n");
}

fso *determinise(construction &k, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *hash)
{
    fso *in = k.in;
    fso *out = k.out;
    props *ip = props_of(in);
    if (ip->epsilon_transitions != PROP_NO)
        supp_epsi_default_fsobject(in, pool, hash);
    const uint32_t dim = k.dim, db = k.db, D = k.D, E = k.E;
    std::vector<uint32_t> L(dim), L2(dim), buf(dim);
    std::vector<uint32_t> members;
    struct read_transition {
        std::vector<uint32_t> labels;
        uint32_t target;
        bool marked;
    };
    std::vector<read_transition> reads;
    cursor t(in), t2(in), t3(in), r(out);
    if (!t.ok() || !t2.ok() || !t3.ok() || !r.ok())
        return nullptr;
    subsets sub(sets, heap, dl);
    out->slots.clear(out);
    if (!sub.start())
        return nullptr;
    if (k.trace) {
        qv_diag(QV_DIAG_PROGRESS, "** FUNCTION %s **\n",
                     k.ascii ? "det_default_ascii_fsobject_buff" : "det_default_fsobject_buff");
        qv_diag_text(QV_DIAG_PROGRESS, "[q,n](set)\n");
    }
    // Without its initial set the walk would end at once and pass for an empty language.
    if (sub.add_single(0) == QV_NONE)
        return nullptr;
    props *op = props_of(out);
    if (op != nullptr) {
        cp_props(op, ip);
        op->deterministic = PROP_YES;
        if (dim == 1 && op->dim >= 1)
            op->subsequential[0] = PROP_YES;
    }
    // The local form leaves the trash state alone: it is one more state.
    const uint32_t trash = k.in_marks == nullptr && ip->trash_state < in->nb_states ? ip->trash_state : QV_NONE;
    if (op != nullptr)
        op->trash_state = trash != QV_NONE ? 1 : QV_NONE;
    if (trash != QV_NONE && sub.add_single(trash) == QV_NONE)
        return nullptr;

    // A contributing transition: its target joins the set; in the marked form its mark
    // decides, with the others', the mark of the result transition.
    auto take = [&](cursor &c) {
        sub.gather(c.target());
        if (k.in_marks != nullptr && k.all_marked)
            k.all_marked = get_info_hash_long(static_cast<int32_t>(handle_at(in, c.raw())), k.in_marks) != QV_NONE;
    };
    auto add = [&](uint32_t n, const std::vector<uint32_t> &labels) {
        uint32_t id = sub.close(trash);
        if (id == QV_NONE)
            return false;
        out->slots.addTrans(out, n, labels.data(), id);
        if (k.out_marks != nullptr && k.all_marked)
            for (bool more = r.first(n); more; more = r.next()) {
                r.labels(buf.data());
                if (buf == labels && r.target() == id) {
                    add_elt_hash_long(k.out_marks, static_cast<int32_t>(handle_at(out, r.raw())), 1);
                    break;
                }
            }
        k.all_marked = true;
        return true;
    };
    // Gathers the targets of the transitions labelled exactly labels: at the state under
    // from (its position included) and at the members after index i.
    auto gather_exact = [&](cursor &from, size_t i, const std::vector<uint32_t> &labels) {
        t3.copy_from(from);
        for (bool more = true; more; more = t3.next()) {
            t3.labels(buf.data());
            if (buf == labels)
                take(t3);
        }
        for (size_t j = i + 1; j < members.size(); j++)
            for (bool more = t3.first(members[j]); more; more = t3.next()) {
                t3.labels(buf.data());
                if (buf == labels)
                    take(t3);
            }
    };

    for (uint32_t n = 0; n < sub.known(); n++) {
        out->slots.addState(out);
        if (n == 1 && trash != QV_NONE)
            continue;   // the result's trash state: no transition, type 0
        sub.members(n, members);
        if (k.trace) {
            qv_diag(QV_DIAG_PROGRESS, "[%d,%d] (", static_cast<int>(n), static_cast<int>(sub.known()));
            for (size_t i = 0; i < members.size(); i++)
                qv_diag(QV_DIAG_PROGRESS, i + 1 < members.size() ? "%d," : "%d):", static_cast<int>(members[i]));
        }
        clear_hash_long(hash);
        for (uint32_t q : members)
            if (has_letter(in, t, q, D, db, dim, buf.data()))
                add_elt_hash_long(hash, static_cast<int32_t>(q), 1);
        int32_t given = 0;
        for (uint32_t q : members) {
            int32_t type = in->slots.stateType(in, q);
            if (type == 0)
                continue;
            if (given != 0 && type != given) {
                if (k.ascii || k.in_marks != nullptr)
                    QV_RAISE(QV_ERR_WARNING, "[%s %d] error 0 det_default_fsobject_buff \n%s",
                             k.in_marks != nullptr ? "fsobject_loc_det" : "fsobject_det_default_ascii",
                             __LINE__, "Merging states with different terminal types");
                else
                    QV_RAISE(QV_ERR_ERROR, "%s", "Merging states with different terminal types");
            }
            out->slots.setStateType(out, n, type);
            given = type;
        }
        auto has_default = [&](uint32_t q) { return get_info_hash_long(static_cast<int32_t>(q), hash) != QV_NONE; };

        for (size_t i = 0; i < members.size(); i++) {
            const uint32_t q = members[i];
            for (bool more = t.first(q); more; more = t.next()) {
                t.labels(L.data());
                const uint32_t x = L[db];
                // Default and epsilon transitions are kept one per label vector: each
                // stands for its own outputs.
                if (x == D || x == E) {
                    if (has_labels(out, r, n, L.data(), dim, buf.data()))
                        continue;
                    gather_exact(t, i, L);
                    if (!add(n, L))
                        return nullptr;
                    continue;
                }
                if (has_letter(out, r, n, x, db, dim, buf.data()))
                    continue;
                // What reading x does at each member: its x-transitions, or, for a member
                // without x, each of its defaults with x copied where a band's default
                // letter stands. Defaults come first, then the explicit transitions, each in
                // member order; equal label vectors make one result transition.
                reads.clear();
                auto read_with = [&](uint32_t q, uint32_t letter, bool as_default) {
                    for (bool more = in->slots.firstTransLetX != nullptr
                                         ? in->slots.firstTransLetX(in, t2.raw(), q, letter, db) != nullptr
                                         : t2.first(q);
                         more; more = in->slots.firstTransLetX != nullptr
                                          ? in->slots.nextTransLetX(in, t2.raw(), letter, db) != nullptr
                                          : t2.next()) {
                        t2.labels(L2.data());
                        if (L2[db] != letter)
                            continue;
                        if (as_default)
                            for (uint32_t b = 0; b < dim; b++)
                                L2[b] = b == db || (L2[b] == k.band_default[b] && L2[b] != QV_NONE) ? x : L2[b];
                        const bool marked = k.in_marks != nullptr &&
                                            get_info_hash_long(static_cast<int32_t>(handle_at(in, t2.raw())),
                                                               k.in_marks) != QV_NONE;
                        reads.push_back({L2, t2.target(), marked});
                    }
                };
                for (uint32_t q : members)
                    if (has_default(q) && !has_letter(in, t2, q, x, db, dim, buf.data()))
                        read_with(q, D, true);
                for (uint32_t q : members)
                    read_with(q, x, false);
                for (size_t a = 0; a < reads.size(); a++) {
                    if (has_labels(out, r, n, reads[a].labels.data(), dim, buf.data()))
                        continue;
                    for (size_t b = a; b < reads.size(); b++)
                        if (reads[b].labels == reads[a].labels) {
                            sub.gather(reads[b].target);
                            k.all_marked = k.all_marked && reads[b].marked;
                        }
                    if (!add(n, reads[a].labels))
                        return nullptr;
                }
            }
        }
        if (k.trace)
            trace_state(k, r, n, L);
    }
    if (k.trace)
        qv_diag_text(QV_DIAG_PROGRESS, "** END OF FUNCTION **\n");
    clear_hash_long(hash);
    sub.finish();
    return out;
}

fso *run(bool ascii, fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *hash,
         hash_long *in_marks = nullptr, hash_long *out_marks = nullptr)
{
    if (out == nullptr || in == nullptr || sets == nullptr || heap == nullptr || dl == nullptr)
        return out;
    props *ip = props_of(in);
    const bool marked = in_marks != nullptr && out_marks != nullptr;
    const bool has_default = ip != nullptr && ip->default_band != QV_NONE && ip->default_band < ip->dim &&
                             ip->defaults[ip->default_band] != QV_NONE;
    if (ip == nullptr || (!has_default && !marked))
        return det_simple_fsobject_buff(out, in, pool, sets, heap, dl, 0);
    if (!reads(in) || !writes(out)) {
        QV_RAISE(QV_ERR_ERROR, "The representations %u and %u cannot be determinised through their slots\n",
                 in->type, out->type);
        return nullptr;
    }
    construction k{};
    k.in = in;
    k.out = out;
    k.dim = in->slots.spaceDim(in);
    // Marks are carried by this construction alone; without a default letter it is a plain
    // subset construction on band 0.
    k.db = has_default ? ip->default_band : 0;
    k.D = has_default ? ip->defaults[k.db] : QV_NONE;
    k.E = k.db < ip->dim ? ip->epsilon[k.db] : QV_NONE;
    k.band_default.assign(ip->defaults, ip->defaults + std::min(k.dim, ip->dim));
    k.band_default.resize(k.dim, QV_NONE);
    k.ascii = ascii;
    k.trace = (ascii ? trace_det_default_ascii_fsobject_buff : trace_det_default_fsobject_buff).load() != 0;
    if (marked) {
        k.in_marks = in_marks;
        k.out_marks = out_marks;
        clear_hash_long(out_marks);
    }
    hash_long *own = hash == nullptr ? init_hash_long(1000) : nullptr;
    fso *result = hash != nullptr || own != nullptr ? determinise(k, pool, sets, heap, dl, hash != nullptr ? hash : own)
                                                    : nullptr;
    free_hash_long(own);
    return result;
}

}  // namespace

fso *det_default_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl,
                               hash_long *hash, plmr *list_pool)
{
    if (in != nullptr) {
        props *ip = props_of(in);
        if (ip != nullptr && ip->default_band != QV_NONE && in->slots.getAlph != nullptr) {
            alph_o *a = in->slots.getAlph(in, ip->default_band);
            if (a != nullptr && a->type == ALPH_CHAR)
                return det_default_ascii_fsobject_buff(out, in, pool, sets, heap, dl, hash, list_pool);
        }
    }
    return run(false, out, in, pool, sets, heap, dl, hash);
}

fso *det_default_ascii_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl,
                                     hash_long *hash, plmr *list_pool)
{
    (void)list_pool;
    return run(true, out, in, pool, sets, heap, dl, hash);
}

fso *det_default_marked_fsobject_buff(fso *out, hash_long *out_marks, fso *in, hash_long *in_marks, plmr *pool,
                                      lset *sets, long_heap *heap, dl_tab *dl, hash_long *hash)
{
    if (QV_FAILED(out_marks != nullptr && in_marks != nullptr))
        return nullptr;
    return run(false, out, in, pool, sets, heap, dl, hash, in_marks, out_marks);
}

void set_trace_det_default_fsobject_buff(int value) { trace_det_default_fsobject_buff = value; }
void set_trace_det_default_ascii_fsobject_buff(int value) { trace_det_default_ascii_fsobject_buff = value; }
