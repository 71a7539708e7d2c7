// Sequentialisation by subsets of (source state, delayed outputs): each result state is
// the sorted set of its groups, interned in an lset, so states are numbered in order of
// discovery. The string algebra of each output band comes from the result's alphabet of
// that band, which is why the result must carry the alphabets of strings.
#include "qvfs/algo/fso_sequ.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/algo/fso_model.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

static const char dimension_message[] = "The buffer <lh> should be of dimension %u (not %u)\n";
static const char bound_message[] =
    "Sequentialisation on band %u stopped at %u states holding %llu pairs of a state and its delayed outputs: the "
    "transducer's outputs cannot be delayed by a bounded amount (not sequentialisable), or the bound is too small\n";
static const char delayed_message[] =
    "Sequentialisation on band %u stopped at %u states whose delayed outputs hold %llu letters: the transducer's "
    "outputs cannot be delayed by a bounded amount (not sequentialisable), or the bound is too small\n";

namespace {

props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }

uint64_t default_bound(const fso *source)
{
    const uint64_t scaled = uint64_t(source->nb_states) * SEQU_FSO_GROUPS_PER_SOURCE_STATE;
    return std::max<uint64_t>(SEQU_FSO_DEFAULT_MAX_GROUPS, scaled);
}

// The working objects: the caller's, or made here and freed with this holder.
struct scratch {
    lset *keys = nullptr;
    dl_tab *key_buffer = nullptr;
    plmr *pool = nullptr;
    long_heap *heap = nullptr;
    d_string *text = nullptr;   // a delayed output's letters, to count them
    bool own_keys = false, own_buffer = false, own_heap = false;

    ~scratch()
    {
        if (own_keys)
            free_lset(keys);
        if (own_buffer)
            free_dl_tab(key_buffer);
        if (own_heap)
            free_long_heap(heap);
        free_d_string(text);
        if (pool != nullptr)
            clear_plmr(pool);
    }
};

// One construction: the source read on band, the result written.
struct construction {
    fso *in;
    fso *out;
    uint32_t dim;
    uint32_t band;
    bool with_default;
    uint32_t d;                        // the input band's default letter (default variant)
    std::vector<uint32_t> outputs;     // the output bands, in band order
    std::vector<alph_o *> algebra;     // per output band: the result's alphabet of strings
    std::vector<uint8_t> integers;     // per output band: 1 for the integer alphabet
    std::vector<uint32_t> empty;       // per output band: its alphabet's empty output
    fso_trans_iterator *cursor;
    uint64_t max_groups;
    uint64_t max_delayed;
};

// A transition taking part in one result transition.
struct taking_part {
    uint32_t group;
    uint32_t target;
    uint32_t first_output;   // place of its concatenated outputs in the construction's buffer
};

void *first_with(construction &k, uint32_t s, uint32_t letter)
{
    fso *in = k.in;
    void *t = k.cursor->get();
    if (in->slots.firstTransLetX != nullptr)
        return in->slots.firstTransLetX(in, t, s, letter, k.band);
    for (void *p = in->slots.firstTransX(in, t, s); p != nullptr; p = in->slots.nextTransX(in, t))
        if (in->slots.labelX(in, t, k.band) == letter)
            return p;
    return nullptr;
}

void *next_with(construction &k, uint32_t letter)
{
    fso *in = k.in;
    void *t = k.cursor->get();
    if (in->slots.nextTransLetX != nullptr)
        return in->slots.nextTransLetX(in, t, letter, k.band);
    for (void *p = in->slots.nextTransX(in, t); p != nullptr; p = in->slots.nextTransX(in, t))
        if (in->slots.labelX(in, t, k.band) == letter)
            return p;
    return nullptr;
}

bool has_letter(construction &k, uint32_t s, uint32_t letter) { return first_with(k, s, letter) != nullptr; }

// The letters of output band j's delayed output; an integer counts none (it does not grow
// in size), a string alphabet that cannot spell its letters counts one.
uint64_t delayed_letters(construction &k, scratch &w, uint32_t j, uint32_t delayed)
{
    if (k.integers[j] || delayed == k.empty[j])
        return 0;
    alph_o *a = k.algebra[j];
    if (a->slots.getDString == nullptr || a->slots.getDString(a, w.text, delayed) == static_cast<int>(QV_NONE))
        return 1;
    return w.text->length;
}

int run(construction &k, scratch &w)
{
    fso *in = k.in, *out = k.out;
    const uint32_t dim = k.dim, nout = static_cast<uint32_t>(k.outputs.size());
    props *op = props_of(out);
    std::vector<uint32_t> p_sub(nout, 0);

    std::vector<int32_t> start(dim, 0);
    for (uint32_t j = 0; j < nout; j++)
        start[1 + j] = static_cast<int32_t>(k.empty[j]);
    start.push_back(static_cast<int32_t>(QV_END_OF_LIST));
    if (in->nb_states > 0 && in_add_lset(w.keys, start.data()) == QV_NONE)
        return 0;

    std::vector<uint32_t> key, L(dim), labels(dim), prefix(nout), rho_count(nout), outputs_buffer, group(dim);
    std::vector<taking_part> part;
    std::vector<uint8_t> has_default, owes(nout);
    std::unordered_set<uint32_t> done;
    uint64_t all_groups = 0, all_delayed = 0;
    for (uint32_t n = 0; n < nb_elts_lset(w.keys); n++) {
        key.clear();
        for (const int32_t *v = elt_lset(w.keys, n); *v != static_cast<int32_t>(QV_END_OF_LIST); v++)
            key.push_back(static_cast<uint32_t>(*v));
        const uint32_t groups = static_cast<uint32_t>(key.size()) / dim;
        // The work of a state grows with its groups: the bound counts them, so that neither
        // endless states nor states of exploding size run on.
        all_groups += groups;
        if (all_groups > k.max_groups) {
            QV_RAISE(QV_ERR_ERROR, bound_message, k.band, n, static_cast<unsigned long long>(all_groups - groups));
            return 0;
        }
        auto state_of = [&](uint32_t g) { return key[size_t(g) * dim]; };
        auto delayed = [&](uint32_t g, uint32_t j) { return key[size_t(g) * dim + 1 + j]; };
        // Delays can grow while the pairs stay few, and the string operations below read
        // them whole: their letters are bounded too.
        uint64_t letters = 0;
        for (uint32_t g = 0; g < groups; g++)
            for (uint32_t j = 0; j < nout; j++)
                letters += delayed_letters(k, w, j, delayed(g, j));
        all_delayed += letters;
        if (all_delayed > k.max_delayed) {
            QV_RAISE(QV_ERR_ERROR, delayed_message, k.band, n, static_cast<unsigned long long>(all_delayed - letters));
            return 0;
        }
        out->slots.addState(out);

        // Finality: what is still owed at a final member becomes a final output.
        // An empty remainder is written only beside others: a final state without final
        // outputs owes nothing, one with some owes exactly those.
        std::fill(rho_count.begin(), rho_count.end(), 0);
        std::fill(owes.begin(), owes.end(), 0);
        for (uint32_t g = 0; g < groups; g++)
            if (in->slots.stateType(in, state_of(g)) != 0)
                for (uint32_t j = 0; j < nout; j++)
                    owes[j] |= delayed(g, j) != k.empty[j] || k.integers[j];
        for (uint32_t g = 0; g < groups; g++) {
            const int32_t type = in->slots.stateType(in, state_of(g));
            if (type == 0)
                continue;
            out->slots.setStateType(out, n, type);
            for (uint32_t j = 0; j < nout; j++)
                if (owes[j]) {
                    out->slots.addRho(out, n, k.outputs[j], delayed(g, j));
                    rho_count[j]++;
                }
        }
        for (uint32_t j = 0; j < nout; j++)
            p_sub[j] = std::max(p_sub[j], rho_count[j]);

        if (k.with_default) {
            has_default.assign(groups, 0);
            for (uint32_t g = 0; g < groups; g++)
                has_default[g] = has_letter(k, state_of(g), k.d);
        }
        done.clear();
        for (uint32_t g = 0; g < groups; g++) {
            // The letters of this member, each once; gathering below moves the cursor.
            std::vector<uint32_t> letters;
            fso_trans_iterator walk(in);
            if (!walk.ok())
                return 0;
            for (void *t = walk.first(state_of(g)); t != nullptr; t = walk.next())
                letters.push_back(in->slots.labelX(in, walk.get(), k.band));
            for (uint32_t c : letters) {
                if (!done.insert(c).second)
                    continue;
                // Every transition on c of the members (without a default, members before
                // g have none), and the defaults of the members without c.
                part.clear();
                outputs_buffer.clear();
                auto take = [&](uint32_t h, uint32_t letter) {
                    for (void *t = first_with(k, state_of(h), letter); t != nullptr; t = next_with(k, letter)) {
                        in->slots.labelsX(in, labels.data(), k.cursor->get());
                        part.push_back({h, in->slots.arrStateX(in, k.cursor->get()),
                                        static_cast<uint32_t>(outputs_buffer.size())});
                        for (uint32_t j = 0; j < nout; j++) {
                            alph_o *a = k.algebra[j];
                            outputs_buffer.push_back(a->slots.concatStrLet(a, delayed(h, j), labels[k.outputs[j]]));
                        }
                    }
                };
                for (uint32_t h = k.with_default ? 0 : g; h < groups; h++) {
                    if (!k.with_default || c == k.d || has_letter(k, state_of(h), c))
                        take(h, c);
                    else if (has_default[h])
                        take(h, k.d);
                }
                for (uint32_t j = 0; j < nout; j++) {
                    alph_o *a = k.algebra[j];
                    prefix[j] = outputs_buffer[part[0].first_output + j];
                    for (size_t i = 1; i < part.size(); i++)
                        prefix[j] = a->slots.lcpO(a, prefix[j], outputs_buffer[part[i].first_output + j]);
                }
                clear_lh(w.heap);
                for (const taking_part &p : part) {
                    group[0] = p.target;
                    for (uint32_t j = 0; j < nout; j++) {
                        alph_o *a = k.algebra[j];
                        group[1 + j] = a->slots.invAB(a, prefix[j], outputs_buffer[p.first_output + j]);
                    }
                    // The key's end mark cannot stand inside a key: an output that equals
                    // it (an integer remainder of 100000001) is refused, not cut short.
                    if (std::find(group.begin(), group.end(), QV_END_OF_LIST) != group.end()) {
                        QV_RAISE(QV_ERR_ERROR, "A delayed output or state equals %u, which ends the sets of "
                                               "sequentialisation\n", QV_END_OF_LIST);
                        return 0;
                    }
                    if (add_elt_lh(w.heap, group.data()) == 0)
                        return 0;
                }
                if (long_heap_yy(w.key_buffer, w.heap) == 0)
                    return 0;
                const uint32_t id = in_add_lset(w.keys, get_pointer_dl_tab(w.key_buffer));
                if (id == QV_NONE)
                    return 0;
                L[k.band] = c;
                for (uint32_t j = 0; j < nout; j++)
                    L[k.outputs[j]] = prefix[j];
                out->slots.addTrans(out, n, L.data(), id);
            }
        }
    }
    if (op != nullptr) {
        op->subsequential[k.band] = PROP_YES;
        op->deterministic = k.with_default ? PROP_NO : PROP_YES;
        op->minimal = PROP_NO;
        op->p_subsequentiality[k.band] = 0;
        for (uint32_t j = 0; j < nout; j++) {
            op->p_subsequentiality[k.outputs[j]] = p_sub[j];
            op->epsilon[k.outputs[j]] = k.empty[j];
        }
    }
    return 1;
}

int sequentialise(bool with_default, fso *result, fso *source, uint32_t band, lset *keys, dl_tab *key_buffer,
                  plmr *pool, long_heap *heap, uint64_t max_groups, uint64_t max_delayed)
{
    if (QV_FAILED(result != nullptr && source != nullptr))
        return 0;
    const fso_slots &is = source->slots, &rs = result->slots;
    if (is.spaceDim == nullptr || is.getTransX == nullptr || is.firstTransX == nullptr || is.labelX == nullptr ||
        is.labelsX == nullptr || is.arrStateX == nullptr || is.stateType == nullptr || rs.clear == nullptr ||
        rs.addState == nullptr || rs.setStateType == nullptr || rs.addTrans == nullptr || rs.addRho == nullptr ||
        rs.getAlph == nullptr || rs.spaceDim == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The representations %u and %u cannot be sequentialised through their slots\n",
                 source->type, result->type);
        return 0;
    }
    construction k{};
    k.in = source;
    k.out = result;
    k.dim = is.spaceDim(source);
    k.band = band;
    k.with_default = with_default;
    if (band >= k.dim || rs.spaceDim(result) != k.dim) {
        QV_RAISE(QV_ERR_ERROR, "Band %u cannot be the input band of a transducer of %u bands into one of %u\n", band,
                 k.dim, rs.spaceDim(result));
        return 0;
    }
    props *ip = props_of(source);
    k.d = with_default && ip != nullptr && ip->default_band < ip->dim ? ip->defaults[ip->default_band] : QV_NONE;
    for (uint32_t b = 0; b < k.dim; b++) {
        if (b == band)
            continue;
        alph_o *a = rs.getAlph(result, b);
        if (a == nullptr || a->slots.concatStrLet == nullptr || a->slots.lcpO == nullptr ||
            a->slots.invAB == nullptr || a->slots.epsilon == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Band %u of the result has no alphabet of strings\n", b);
            return 0;
        }
        k.outputs.push_back(b);
        k.algebra.push_back(a);
        k.integers.push_back(a->type == ALPH_INT);
        k.empty.push_back(a->slots.epsilon(a));
    }
    k.max_groups = max_groups != 0 ? max_groups : default_bound(source);
    k.max_delayed = max_delayed;
    if (k.max_delayed == 0)
        k.max_delayed = k.max_groups > UINT64_MAX / SEQU_FSO_DELAYED_PER_GROUP
                            ? UINT64_MAX
                            : k.max_groups * SEQU_FSO_DELAYED_PER_GROUP;

    scratch w;
    w.pool = pool;
    if (heap != nullptr && heap->dimension != k.dim) {
        QV_RAISE(QV_ERR_ERROR, dimension_message, k.dim, heap->dimension);
        return 0;
    }
    rs.clear(result);
    props *op = props_of(result);
    if (op != nullptr && ip != nullptr) {
        cp_props(op, ip);
        std::fill(op->p_subsequentiality, op->p_subsequentiality + op->dim, 0u);
    }
    w.keys = keys;
    if (keys == nullptr) {
        const uint32_t n = std::max<uint32_t>(source->nb_states, 1);
        w.keys = init_lset(n, n > QV_NONE / 10 ? n : 10 * n);
        w.own_keys = true;
    } else {
        clear_lset(keys);
    }
    w.key_buffer = key_buffer;
    if (key_buffer == nullptr) {
        w.key_buffer = init_dl_tab(k.dim + 1000);
        w.own_buffer = true;
    }
    w.heap = heap;
    if (heap == nullptr) {
        w.heap = init_long_heap(1000, k.dim);
        w.own_heap = true;
    }
    w.text = init_d_string(64);
    if (w.keys == nullptr || w.key_buffer == nullptr || w.heap == nullptr || w.text == nullptr)
        return 0;
    fso_trans_iterator cursor(source);
    if (!cursor.ok())
        return 0;
    k.cursor = &cursor;
    return run(k, w);
}

}  // namespace

int sequ_fso_buff(fso *result, fso *source, uint32_t band, lset *keys, dl_tab *key_buffer, plmr *pool,
                  long_heap *heap, uint64_t max_groups, uint64_t max_delayed)
{
    props *ip = source != nullptr ? props_of(source) : nullptr;
    if (ip != nullptr && ip->default_band < ip->dim && ip->defaults[ip->default_band] != QV_NONE)
        return sequ_fso_default_buff(result, source, band, keys, key_buffer, pool, heap, max_groups, max_delayed);
    if (heap != nullptr && source != nullptr && source->slots.spaceDim != nullptr &&
        heap->dimension != source->slots.spaceDim(source)) {
        QV_RAISE(QV_ERR_ERROR, dimension_message, source->slots.spaceDim(source), heap->dimension);
        return 0;
    }
    return sequentialise(false, result, source, band, keys, key_buffer, pool, heap, max_groups, max_delayed);
}

int sequ_fso_default_buff(fso *result, fso *source, uint32_t band, lset *keys, dl_tab *key_buffer, plmr *pool,
                          long_heap *heap, uint64_t max_groups, uint64_t max_delayed)
{
    if (heap != nullptr && source != nullptr && source->slots.spaceDim != nullptr &&
        heap->dimension != source->slots.spaceDim(source)) {
        QV_RAISE(QV_ERR_ERROR, dimension_message, source->slots.spaceDim(source), heap->dimension);
        return 0;
    }
    return sequentialise(true, result, source, band, keys, key_buffer, pool, heap, max_groups, max_delayed);
}

fso *sequ_fso(fso *source, uint32_t band, uint64_t max_groups, uint64_t max_delayed)
{
    if (QV_FAILED(source != nullptr) || source->slots.spaceDim == nullptr || source->slots.getAlph == nullptr)
        return nullptr;
    const uint32_t dim = source->slots.spaceDim(source);
    if (band >= dim) {
        QV_RAISE(QV_ERR_ERROR, "Band %u cannot be the input band of a transducer of %u bands into one of %u\n", band,
                 dim, dim);
        return nullptr;
    }
    props *ip = props_of(source);
    std::vector<alph_o *> alphabets(dim, nullptr), made;
    bool ok = true;
    for (uint32_t b = 0; b < dim && ok; b++) {
        alph_o *a = source->slots.getAlph(source, b);
        if (b == band) {
            alphabets[b] = a;
            continue;
        }
        if (a != nullptr && ip != nullptr && b < ip->dim && ip->epsilon[b] != QV_NONE && a->slots.setEpsilon != nullptr)
            a->slots.setEpsilon(a, ip->epsilon[b]);
        alph_o *star = a != nullptr && a->slots.getStar != nullptr ? a->slots.getStar(a) : nullptr;
        if (star == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Band %u's alphabet has no alphabet of strings\n", b);
            ok = false;
        } else if (star != a) {
            made.push_back(star);
        }
        alphabets[b] = star;
    }
    fso *result = ok ? init_fso_from_model(dim, alphabets.data(), 1) : nullptr;
    // A new alphabet of strings is held by the result alone; without a result it goes.
    if (result == nullptr) {
        for (alph_o *a : made)
            if (a->count == 0)
                rm_alph_o(a, 0);
        return nullptr;
    }
    if (sequ_fso_buff(result, source, band, nullptr, nullptr, nullptr, nullptr, max_groups, max_delayed) == 0) {
        rm_fsobject(result);
        return nullptr;
    }
    return result;
}

uint32_t check_sequ_fso(FILE *stream, fso *f, uint32_t band)
{
    if (QV_FAILED(f != nullptr) || f->slots.getTransX == nullptr)
        return QV_NONE;
    fso_trans_iterator t(f), u(f);
    if (!t.ok() || !u.ok())
        return QV_NONE;
    const uint32_t size = f->slots.sizeTransX(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *p = t.first(s); p != nullptr; p = t.next()) {
            const uint32_t c = f->slots.labelX(f, t.get(), band);
            std::memcpy(u.get(), t.get(), size);
            bool twice = false;
            if (f->slots.nextTransLetX != nullptr) {
                twice = f->slots.nextTransLetX(f, u.get(), c, band) != nullptr;
            } else {
                for (void *q = u.next(); q != nullptr && !twice; q = u.next())
                    twice = f->slots.labelX(f, u.get(), band) == c;
            }
            if (!twice)
                continue;
            if (stream != nullptr) {
                alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, band) : nullptr;
                d_string *text = init_d_string(16);
                if (text != nullptr && (a == nullptr || getDString_alph_o(a, text, c) != 1))
                    strcpy_d_string(text, std::to_string(c).c_str());
                std::fprintf(stream, "Transducer is NOT sequential on band %u;\n", band);
                std::fprintf(stream, "state %u has two transitions with \"%s\" as input.\n", s,
                             text != nullptr ? get_buff_d_string(text) : "");
                free_d_string(text);
            }
            return 1;
        }
    if (stream != nullptr)
        std::fprintf(stream, "Transducer is sequential on band %u.\n", band);
    return QV_NONE;
}
