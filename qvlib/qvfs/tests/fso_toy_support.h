// A tiny read-only automaton for the tests of the generic fso code: states with types and
// transitions in one table (each state's transitions consecutive), one or two bands, the X
// interface, a small body stream and a flat image. It is registered under a tag of its own,
// so the files, images and display are tested before any real representation exists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace fso_toy {

constexpr uint32_t TOY_TAG = 7700001;   // a tag no representation of the system uses
constexpr uint32_t TOY_NO_IMAGE_TAG = 7700002;

struct toy {
    uint32_t count;
    int32_t owner;          // -1 over an image: the arrays belong to the image
    uint32_t nb_states;
    uint32_t nb_trans;
    uint32_t dim;           // 1 or 2
    uint32_t lazy;          // 1: no consecutiveStates slot, as a lazy automaton
    props *p;
    int32_t *types;         // nb_states
    uint32_t *first;        // nb_states + 1: transitions of s are first[s] .. first[s+1]-1
    uint32_t *labels;       // nb_trans × dim
    uint32_t *targets;      // nb_trans
};

struct toy_iter {
    uint32_t at;
    uint32_t end;
};

struct edge {
    uint32_t from;
    uint32_t label0;
    uint32_t label1;
    uint32_t to;
};

inline toy *surface_of(fso *f) { return static_cast<toy *>(f->surface); }

inline void free_toy(toy *a)
{
    if (a == nullptr)
        return;
    if (a->owner != -1) {
        free_props(a->p);
        qv_free(a->types);
        qv_free(a->first);
        qv_free(a->labels);
        qv_free(a->targets);
    } else {
        rm_client_shmem_props(a->p);
    }
    qv_free(a);
}

inline toy *alloc_toy(uint32_t nb_states, uint32_t nb_trans, uint32_t dim)
{
    auto *a = static_cast<toy *>(qv_alloc0(sizeof(toy)));
    a->nb_states = nb_states;
    a->nb_trans = nb_trans;
    a->dim = dim;
    a->p = init_props(dim);
    a->types = static_cast<int32_t *>(qv_alloc0(4 * (uint64_t{nb_states} + 1)));
    a->first = static_cast<uint32_t *>(qv_alloc0(4 * (uint64_t{nb_states} + 1)));
    a->labels = static_cast<uint32_t *>(qv_alloc0(4 * (uint64_t{nb_trans} * dim + 1)));
    a->targets = static_cast<uint32_t *>(qv_alloc0(4 * (uint64_t{nb_trans} + 1)));
    return a;
}

// ---- slots
inline uint32_t spaceDim(fso *f) { return surface_of(f)->dim; }
inline int32_t stateType(fso *f, uint32_t s) { return surface_of(f)->types[s]; }
inline uint32_t sizeTransX(fso *) { return sizeof(toy_iter); }
inline void *getTransX(fso *) { return qv_alloc0(sizeof(toy_iter)); }
inline void freeTransX(fso *, void *t) { qv_free(t); }
inline void *firstTransX(fso *f, void *t, uint32_t s)
{
    toy *a = surface_of(f);
    auto *it = static_cast<toy_iter *>(t);
    it->at = a->first[s];
    it->end = a->first[s + 1];
    return it->at < it->end ? t : nullptr;
}
inline void *nextTransX(fso *, void *t)
{
    auto *it = static_cast<toy_iter *>(t);
    it->at++;
    return it->at < it->end ? t : nullptr;
}
inline uint32_t labelX(fso *f, void *t, uint32_t b)
{
    toy *a = surface_of(f);
    return a->labels[static_cast<toy_iter *>(t)->at * a->dim + b];
}
inline void labelsX(fso *f, uint32_t *L, void *t)
{
    for (uint32_t b = 0; b < surface_of(f)->dim; b++)
        L[b] = labelX(f, t, b);
}
inline uint32_t arrStateX(fso *f, void *t) { return surface_of(f)->targets[static_cast<toy_iter *>(t)->at]; }
inline alph_o *getAlph(fso *f, uint32_t b) { return b == 0 ? f->alph0 : f->alph1; }
inline void setAlph(fso *f, uint32_t b, alph_o *a) { set_alph_fsobject(f, b, a); }
inline props *props_of(fso *f) { return surface_of(f)->p; }
inline int consecutiveStates(fso *) { return 1; }
inline int directAccess(fso *, uint32_t) { return 0; }

inline void release_surface(fso *f)
{
    toy *a = surface_of(f);
    if (a == nullptr)
        return;
    if (a->count <= 1)
        free_toy(a);
    else
        a->count--;
}
inline void rmO(fso *f, int32_t owner) { release_fsobject(f, owner, release_surface); }
inline void destroy(fso *f)
{
    free_toy(surface_of(f));
    free_fso_record(f);
}

// Body after the tag: 106, tag, dim, nb_states, nb_trans, types, first, labels, targets.
inline int write(fso *f, FILE *file)
{
    toy *a = surface_of(f);
    qv_file_sink out(file);
    out.u32(f->type);
    out.i32(106);
    out.u32(f->type);
    out.u32(a->dim);
    out.u32(a->nb_states);
    out.u32(a->nb_trans);
    out.words(a->types, a->nb_states);
    out.words(a->first, uint64_t{a->nb_states} + 1);
    out.words(a->labels, uint64_t{a->nb_trans} * a->dim);
    out.words(a->targets, a->nb_trans);
    return out.ok ? 1 : 0;
}

inline int read(fso *f, FILE *file)
{
    qv_file_source in(file);
    int32_t header = 0;
    uint32_t tag = 0, dim = 0, nb_states = 0, nb_trans = 0;
    if (!in.i32(&header) || !in.u32(&tag) || !in.u32(&dim) || !in.u32(&nb_states) || !in.u32(&nb_trans) ||
        tag != f->type || dim < 1 || dim > 2 || nb_states == 0) {
        QV_RAISE(QV_ERR_ERROR, "Bad toy body\n");
        return 0;
    }
    if (!in.need(4 * (uint64_t{nb_states} * 2 + 1 + uint64_t{nb_trans} * (dim + 1)), "toy automaton"))
        return 0;
    toy *a = alloc_toy(nb_states, nb_trans, dim);
    bool ok = true;
    for (uint32_t s = 0; ok && s < nb_states; s++)
        ok = in.i32(&a->types[s]);
    for (uint32_t s = 0; ok && s <= nb_states; s++)
        ok = in.u32(&a->first[s]) && a->first[s] <= nb_trans && (s == 0 || a->first[s] >= a->first[s - 1]);
    for (uint64_t i = 0; ok && i < uint64_t{nb_trans} * dim; i++)
        ok = in.u32(&a->labels[i]);
    for (uint32_t i = 0; ok && i < nb_trans; i++)
        ok = in.u32(&a->targets[i]) && a->targets[i] < nb_states;
    if (!ok || a->first[0] != 0 || a->first[nb_states] != nb_trans) {
        QV_RAISE(QV_ERR_ERROR, "Bad toy body\n");
        free_toy(a);
        return 0;
    }
    a->count = 1;
    f->surface = a;
    f->nb_states = nb_states;
    f->nb_transitions = nb_trans;
    return 1;
}

// ---- image: the toy record, then its five arrays
inline uint64_t types_bytes(const toy *a) { return 4 * uint64_t{a->nb_states}; }
inline uint64_t first_bytes(const toy *a) { return 4 * (uint64_t{a->nb_states} + 1); }
inline uint64_t labels_bytes(const toy *a) { return 4 * uint64_t{a->nb_trans} * a->dim; }
inline uint64_t targets_bytes(const toy *a) { return 4 * uint64_t{a->nb_trans}; }

// A mapped toy keeps its props on the heap whatever the pool: free_toy frees them there.
inline props *relocate_toy_props(const props *image, const image_extent *extent, plmr *)
{
    return offset_pointers_props_with_plmr(image, extent, nullptr);
}

// The arrays, then the props image behind them.
inline const image_field<toy> toy_fields[] = {
    image_array<toy>(offsetof(toy, types), types_bytes),
    image_array<toy>(offsetof(toy, first), first_bytes),
    image_array<toy>(offsetof(toy, labels), labels_bytes),
    image_array<toy>(offsetof(toy, targets), targets_bytes),
    image_nested<toy>(offsetof(toy, p),
                      nested_image_ops<props, mem_props, serialize_props, serialize_to_file_props, relocate_toy_props>),
};

inline uint64_t mem_toy(const void *surface)
{
    return mem_image_fields(static_cast<const toy *>(surface), toy_fields);
}

inline void fill_toy_record(toy *record, const toy *a)
{
    record->nb_states = a->nb_states;
    record->nb_trans = a->nb_trans;
    record->dim = a->dim;
    record->lazy = a->lazy;
}

inline uint64_t serialize_toy(void *buffer, const void *surface)
{
    return serialize_image_fields(buffer, static_cast<const toy *>(surface), toy_fields, {fill_toy_record});
}

inline uint64_t memFSO(fso *f) { return mem_fso_image(f, mem_toy(f->surface)); }
inline uint64_t serializeFSO(fso *f, void *place) { return serialize_fso_image(f, place, serialize_toy); }

inline fso_slots toy_slots(uint32_t lazy, bool with_image)
{
    fso_slots s;
    s.spaceDim = spaceDim;
    s.stateType = stateType;
    s.sizeTransX = sizeTransX;
    s.getTransX = getTransX;
    s.freeTransX = freeTransX;
    s.firstTransX = firstTransX;
    s.nextTransX = nextTransX;
    s.labelsX = labelsX;
    s.labelX = labelX;
    s.arrStateX = arrStateX;
    s.getAlph = getAlph;
    s.setAlph = setAlph;
    s.write = write;
    s.read = read;
    s.destroy = destroy;
    s.rmO = rmO;
    s.props = props_of;
    s.directAccess = directAccess;
    s.consecutiveStates = lazy ? nullptr : consecutiveStates;
    if (with_image) {
        s.memFSO = memFSO;
        s.serializeFSO = serializeFSO;
    }
    return s;
}

// Empty records of the two test kinds, for the reader (surface set by read).
inline fso *empty_toy(uint32_t tag)
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->type = tag;
    f->slots = toy_slots(0, tag == TOY_TAG);
    return f;
}
inline fso *empty_toy_with_image() { return empty_toy(TOY_TAG); }
inline fso *empty_toy_without_image() { return empty_toy(TOY_NO_IMAGE_TAG); }

// The relocator of the toy's image kind: the toy record and arrays checked in the extent.
inline void *relocate_toy(const void *image, const image_extent *extent, plmr *pool)
{
    const auto *stored = static_cast<const toy *>(image);
    if (!image_holds(extent, stored, sizeof(toy), 8))
        return nullptr;
    if (stored->dim < 1 || stored->dim > 2 || stored->nb_states == 0 || stored->types == nullptr ||
        stored->first == nullptr || stored->targets == nullptr || stored->labels == nullptr || stored->p == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    auto *a = static_cast<toy *>(pool != nullptr ? plmr_alloc(pool, sizeof(toy)) : qv_alloc(sizeof(toy)));
    if (a == nullptr)
        return nullptr;
    if (!relocate_image_record(extent, stored, a, pool, toy_fields)) {
        rm_client_shmem_props(a->p);
        if (pool == nullptr)
            qv_free(a);
        return nullptr;
    }
    // Walks trust first[] and the targets: check them once here.
    bool ok = a->first[0] == 0 && a->first[a->nb_states] == a->nb_trans && a->p->dim >= 1;
    for (uint32_t s = 0; ok && s < a->nb_states; s++)
        ok = a->first[s] <= a->first[s + 1];
    for (uint32_t i = 0; ok && i < a->nb_trans; i++)
        ok = a->targets[i] < a->nb_states;
    if (!ok) {
        image_corrupt(extent);
        rm_client_shmem_props(a->p);
        if (pool == nullptr)
            qv_free(a);
        return nullptr;
    }
    a->owner = -1;
    a->count = 1;
    return a;
}

inline fso *relocate_toy_fso(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, TOY_TAG, empty_toy_with_image, relocate_toy,
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  *nb_states = static_cast<const toy *>(surface)->nb_states;
                                  *nb_transitions = static_cast<const toy *>(surface)->nb_trans;
                              });
}

// Registered once per test program, like a library's kinds.
class ToyKinds : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(register_fso_kind({TOY_TAG, "TOY", empty_toy_with_image, relocate_toy_fso}), 1);
        ASSERT_EQ(register_fso_kind({TOY_NO_IMAGE_TAG, "TOY_NO_IMAGE", empty_toy_without_image, nullptr}), 1);
    }
};
inline ::testing::Environment *const toy_kinds = ::testing::AddGlobalTestEnvironment(new ToyKinds);

// A toy with the given state types and edges; label1 is used when dim is 2. Wrapped with
// its own tag; the wrapper holds the only use.
// Vectors, so that tables of cases can hold the states and edges they build from.
inline fso *make_toy(const std::vector<int32_t> &types, const std::vector<edge> &edges, uint32_t dim = 1,
                     uint32_t tag = TOY_TAG, bool lazy = false)
{
    std::vector<edge> sorted(edges);
    std::stable_sort(sorted.begin(), sorted.end(), [](const edge &x, const edge &y) { return x.from < y.from; });
    toy *a = alloc_toy(static_cast<uint32_t>(types.size()), static_cast<uint32_t>(sorted.size()), dim);
    a->lazy = lazy ? 1 : 0;
    uint32_t s = 0;
    for (int32_t type : types)
        a->types[s++] = type;
    for (size_t i = 0; i < sorted.size(); i++) {
        a->labels[i * dim] = sorted[i].label0;
        if (dim == 2)
            a->labels[i * dim + 1] = sorted[i].label1;
        a->targets[i] = sorted[i].to;
        a->first[sorted[i].from + 1]++;
    }
    for (s = 0; s < a->nb_states; s++)
        a->first[s + 1] += a->first[s];
    return wrap_fsobject(a, tag, toy_slots(lazy ? 1 : 0, tag == TOY_TAG), a->nb_states, a->nb_trans);
}

// An alphabet numbering the words 0, 1, ... in order; the caller drops its use with rm_alph_o.
inline alph_o *word_alphabet(std::initializer_list<const char *> words)
{
    hash_string *table = init_hash_string(16, 0);
    set_id_mapping_hash_string(table);
    for (const char *word : words)
        add_if_absent_hash_string_id(word, table);
    return hash_string_to_alph_o(table);
}

// Every transition as "from-label/label->to", state by state, and the state types.
inline std::string listing(fso *f)
{
    std::string out;
    void *t = getTransX_fsobject(f);
    const uint32_t dim = spaceDim_fsobject(f);
    uint32_t L[2] = {0, 0};
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out += "[" + std::to_string(s) + ":" + std::to_string(stateType_fsobject(f, s)) + "]";
        for (void *x = firstTransX_fsobject(f, t, s); x != nullptr; x = nextTransX_fsobject(f, x)) {
            labelsX_fsobject(f, L, x);
            out += " " + std::to_string(L[0]);
            if (dim == 2)
                out += "/" + std::to_string(L[1]);
            out += "->" + std::to_string(arrStateX_fsobject(f, x));
        }
    }
    freeTransX_fsobject(f, t);
    return out;
}

// The accepted words of an acyclic automaton with their final types, as sorted
// "letters:type" texts (band-0 letters as bytes, band 1 after a slash when there is one).
inline void collect_words(fso *f, uint32_t s, std::string &prefix, std::vector<std::string> &out)
{
    if (stateType_fsobject(f, s) != 0)
        out.push_back(prefix + ":" + std::to_string(stateType_fsobject(f, s)));
    void *t = getTransX_fsobject(f);
    const uint32_t dim = spaceDim_fsobject(f);
    uint32_t L[2] = {0, 0};
    for (void *x = firstTransX_fsobject(f, t, s); x != nullptr; x = nextTransX_fsobject(f, x)) {
        labelsX_fsobject(f, L, x);
        const size_t mark = prefix.size();
        prefix += static_cast<char>(L[0]);
        if (dim == 2)
            prefix += "/" + std::to_string(L[1]) + " ";
        collect_words(f, arrStateX_fsobject(f, x), prefix, out);
        prefix.resize(mark);
    }
    freeTransX_fsobject(f, t);
}
inline std::vector<std::string> words_of(fso *f)
{
    std::vector<std::string> out;
    std::string prefix;
    if (f->nb_states > 0)
        collect_words(f, 0, prefix, out);
    std::sort(out.begin(), out.end());
    return out;
}

// An editable toy of one or two bands (states and transitions in vectors), for the
// algorithms that write their result through the editing slots before the multi-band
// representations exist. Registered under no tag: it is never read or written.
constexpr uint32_t EDIT_TOY_TAG = 7700003;

struct edit_toy {
    uint32_t count;
    int32_t owner;
    uint32_t dim;
    props *p;
    std::vector<int32_t> types;
    std::vector<std::vector<std::array<uint32_t, 3>>> trans;   // per state: label0, label1, target
    std::vector<std::vector<uint32_t>> rho;   // per state: band-0 extra letters, then QV_END_OF_LIST
};

struct edit_iter {
    uint32_t state;
    uint32_t at;
};

inline edit_toy *edit_of(fso *f) { return static_cast<edit_toy *>(f->surface); }
inline void *edit_valid(fso *f, void *t)
{
    auto *it = static_cast<edit_iter *>(t);
    return it->at < edit_of(f)->trans[it->state].size() ? t : nullptr;
}
inline const std::array<uint32_t, 3> &edit_cell(fso *f, void *t)
{
    auto *it = static_cast<edit_iter *>(t);
    return edit_of(f)->trans[it->state][it->at];
}

inline fso_slots edit_toy_slots()
{
    fso_slots s;
    s.spaceDim = [](fso *f) { return edit_of(f)->dim; };
    s.stateType = [](fso *f, uint32_t q) { return edit_of(f)->types[q]; };
    s.setStateType = [](fso *f, uint32_t q, int32_t v) { edit_of(f)->types[q] = v; };
    s.sizeTransX = [](fso *) { return static_cast<uint32_t>(sizeof(edit_iter)); };
    s.getTransX = [](fso *) { return qv_alloc0(sizeof(edit_iter)); };
    s.freeTransX = [](fso *, void *t) { qv_free(t); };
    s.firstTransX = [](fso *f, void *t, uint32_t q) {
        *static_cast<edit_iter *>(t) = {q, 0};
        return edit_valid(f, t);
    };
    s.nextTransX = [](fso *f, void *t) {
        static_cast<edit_iter *>(t)->at++;
        return edit_valid(f, t);
    };
    s.labelsX = [](fso *f, uint32_t *L, void *t) {
        for (uint32_t b = 0; b < edit_of(f)->dim; b++)
            L[b] = edit_cell(f, t)[b];
    };
    s.labelX = [](fso *f, void *t, uint32_t b) { return edit_cell(f, t)[b]; };
    s.arrStateX = [](fso *f, void *t) { return edit_cell(f, t)[2]; };
    s.deleteFirstTransX = [](fso *f, uint32_t q) {
        auto &list = edit_of(f)->trans[q];
        if (!list.empty()) {
            list.erase(list.begin());
            f->nb_transitions--;
        }
    };
    s.deleteTransX = [](fso *f, uint32_t q, void *, void *t) {
        auto &list = edit_of(f)->trans[q];
        list.erase(list.begin() + static_cast<edit_iter *>(t)->at);
        f->nb_transitions--;
        return edit_valid(f, t);   // now on the transition that followed
    };
    s.addState = [](fso *f) {
        edit_toy *a = edit_of(f);
        a->types.push_back(0);
        a->trans.emplace_back();
        return f->nb_states++;
    };
    s.addTrans = [](fso *f, uint32_t q, const uint32_t *L, uint32_t target) {
        edit_toy *a = edit_of(f);
        a->trans[q].push_back({L[0], a->dim == 2 ? L[1] : 0, target});
        f->nb_transitions++;
    };
    s.getAlph = [](fso *f, uint32_t b) { return b == 0 ? f->alph0 : f->alph1; };
    s.setAlph = [](fso *f, uint32_t b, alph_o *a) { set_alph_fsobject(f, b, a); };
    s.clear = [](fso *f) {
        edit_of(f)->types.clear();
        edit_of(f)->trans.clear();
        f->nb_states = 0;
        f->nb_transitions = 0;
    };
    s.rmO = [](fso *f, int32_t owner) {
        release_fsobject(f, owner, [](fso *g) {
            edit_toy *a = edit_of(g);
            free_props(a->p);
            delete a;
        });
    };
    s.props = [](fso *f) { return edit_of(f)->p; };
    s.directAccess = [](fso *, uint32_t) { return 0; };
    s.consecutiveStates = [](fso *) { return 1; };
    s.addRho = [](fso *f, uint32_t q, uint32_t b, uint32_t l) {
        edit_toy *a = edit_of(f);
        if (b != 0)
            return;
        if (a->rho.size() <= q)
            a->rho.resize(q + 1);
        auto &list = a->rho[q];
        if (list.empty())
            list.push_back(QV_END_OF_LIST);
        list.insert(list.end() - 1, l);
    };
    // The cursor points at the letter it gave.
    s.firstRho = [](fso *f, uint32_t *out, uint32_t q, uint32_t b) -> void * {
        edit_toy *a = edit_of(f);
        if (b != 0 || a->rho.size() <= q || a->rho[q].size() < 2)
            return nullptr;
        *out = a->rho[q][0];
        return a->rho[q].data();
    };
    s.nextRho = [](fso *, uint32_t *out, void *cursor) -> void * {
        uint32_t *next = static_cast<uint32_t *>(cursor) + 1;
        if (*next == QV_END_OF_LIST)
            return nullptr;
        *out = *next;
        return next;
    };
    return s;
}

// A new empty editable toy of dim bands; rm_fsobject frees it.
inline fso *make_edit_toy(uint32_t dim)
{
    auto *a = new edit_toy{};
    a->dim = dim;
    a->p = init_props(dim);
    return wrap_fsobject(a, EDIT_TOY_TAG, edit_toy_slots(), 0, 0);
}

// Holders for the tests: a record with its uses (rm_fsobject), a wrapper over an
// automaton the test keeps (free_fso_surface), and a table.
struct FsoDeleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, FsoDeleter>;
struct SurfaceDeleter {
    void operator()(fso *f) const { free_fso_surface(&f); }
};
using WrapPtr = std::unique_ptr<fso, SurfaceDeleter>;
struct TableDeleter {
    void operator()(dl_tab *t) const { free_dl_tab(t); }
};
using TablePtr = std::unique_ptr<dl_tab, TableDeleter>;

}  // namespace fso_toy
