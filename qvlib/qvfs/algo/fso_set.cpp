// Sets of automata in one combined automaton: building, taking a member out, the stream
// form and the memory image, which holds the combined automaton's own image.
#include "qvfs/algo/fso_set.h"

#include <cstring>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvmemd/mem.h"
#include "zade/alph_o.h"

namespace {

const char kCorrupt[] = "Corrupt fso set: %s\n";

uint32_t bands_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }

alph_o *alphabet_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

void free_set(fso_set *set)
{
    if (set->combined != nullptr)
        set->combined->slots.rmO(set->combined, 0);
    if (set->owner != -1)
        qv_free(set->sizes);
    qv_free(set);
}

// Appends member's states as a new block of combined and links state 0 to it by label
// number on band 0 (0 on the other bands); false when memory ran out.
bool append_block(fso *combined, fso *member, uint32_t number, uint32_t dim)
{
    const uint32_t base = combined->nb_states;
    for (uint32_t s = 0; s < member->nb_states; s++) {
        const uint32_t added = combined->slots.addState(combined);
        combined->slots.setStateType(combined, added, member->slots.stateType(member, s));
    }
    std::vector<uint32_t> letters(dim, 0);
    letters[0] = number;
    combined->slots.addTrans(combined, 0, letters.data(), base);
    fso_trans_iterator it(member);
    if (!it.ok() || combined->nb_states != base + member->nb_states)
        return false;
    for (uint32_t s = 0; s < member->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            member->slots.labelsX(member, letters.data(), t);
            combined->slots.addTrans(combined, base + s, letters.data(), base + member->slots.arrStateX(member, t));
        }
    return true;
}

// Whether the counts, the sizes and the links of state 0 agree: every link names a present
// member once and a block inside the automaton. The reason they do not, or null.
const char *set_fault(const fso_set *set)
{
    if (set->members > set->length)
        return "more members than places";
    if (set->length > 0 && set->sizes == nullptr)
        return "no sizes";
    uint32_t present = 0;
    for (uint32_t i = 0; i < set->length; i++)
        present += set->sizes[i] != 0 ? 1 : 0;
    if (present != set->members)
        return "sizes that do not count the members";
    fso *f = set->combined;
    if (set->members == 0)
        return f == nullptr ? nullptr : "an automaton without members";
    if (f == nullptr || f->nb_states == 0 || f->slots.getTransX == nullptr)
        return "members without an automaton";
    std::vector<bool> seen(set->length, false);
    uint32_t links = 0;
    fso_trans_iterator it(f);
    if (!it.ok())
        return "no transition iterator";
    for (void *t = it.first(0); t != nullptr; t = it.next()) {
        const uint32_t i = f->slots.labelX(f, t, 0);
        const uint64_t c = f->slots.arrStateX(f, t);
        if (i >= set->length || set->sizes[i] == 0 || seen[i])
            return "a link to no member";
        if (c == 0 || c + set->sizes[i] > f->nb_states)
            return "a member's block outside the automaton";
        seen[i] = true;
        links++;
    }
    return links == set->members ? nullptr : "members without a link";
}

}  // namespace

fso_set *build_from_tab_fso_fso_set(uint32_t n, fso *const *automata)
{
    if (QV_FAILED(n == 0 || automata != nullptr))
        return nullptr;
    auto *set = static_cast<fso_set *>(qv_alloc0(sizeof(fso_set)));
    if (set == nullptr)
        return nullptr;
    set->length = n;
    if (n > 0 && (set->sizes = static_cast<uint32_t *>(qv_alloc0(4ULL * n))) == nullptr) {
        free_set(set);
        return nullptr;
    }
    uint32_t first = 0;
    while (first < n && (automata[first] == nullptr || automata[first]->nb_states == 0))
        first++;
    if (first == n)
        return set;   // no member: no combined automaton
    fso *model = automata[first];
    const uint32_t dim = bands_of(model);
    std::vector<alph_o *> alphabets(dim);
    for (uint32_t b = 0; b < dim; b++)
        alphabets[b] = alphabet_of(model, b);
    if (alphabets[0] != nullptr && alphabets[0]->type == ALPH_CHAR && n > FSO_SET_BYTE_BAND_MEMBERS) {
        QV_RAISE(QV_ERR_ERROR, "An fso set over a byte band holds at most 256 automata (%u given)\n", n);
        free_set(set);
        return nullptr;
    }
    set->combined = init_fso_from_model(dim, alphabets.data(), 1);
    fso *scratch = init_fso_from_model(dim, alphabets.data(), 1);
    if (set->combined == nullptr || scratch == nullptr) {
        if (scratch != nullptr)
            rm_fsobject(scratch);
        free_set(set);
        return nullptr;
    }
    set->combined->count++;   // the set's use
    set->combined->slots.addState(set->combined);
    fso *combined = set->combined;
    for (uint32_t i = first; i < n; i++) {
        fso *member = automata[i];
        if (member == nullptr || member->nb_states == 0)
            continue;
        if (bands_of(member) != dim) {
            QV_RAISE(QV_ERR_ERROR, "Member %u of an fso set has %u bands, not %u\n", i, bands_of(member), dim);
            rm_fsobject(scratch);
            free_set(set);
            return nullptr;
        }
        // The member's letters brought to the first member's alphabets through a copy.
        cp_fso(scratch, member);
        if (scratch->nb_states != member->nb_states ||
            nb_transitions_fsobject(scratch) != nb_transitions_fsobject(member)) {
            rm_fsobject(scratch);   // a copy cut short by memory (already reported)
            free_set(set);
            return nullptr;
        }
        for (uint32_t b = 0; b < dim; b++)
            if (alphabets[b] != nullptr && unify_alph_o_for_fso(scratch, alphabets[b], b) == 0) {
                QV_RAISE(QV_ERR_ERROR, "Member %u of an fso set cannot take the alphabets of the first\n", i);
                rm_fsobject(scratch);
                free_set(set);
                return nullptr;
            }
        if (!append_block(combined, scratch, i, dim)) {
            rm_fsobject(scratch);
            free_set(set);
            return nullptr;
        }
        set->sizes[i] = scratch->nb_states;
        set->members++;
    }
    rm_fsobject(scratch);
    return set;
}

void rm_fso_set(fso_set *set, int32_t owner)
{
    if (set == nullptr)
        return;
    if (set->count < 2)
        free_set(set);
    else if (owner == set->owner)
        set->count--;
}

int cp_fso_fso_set(fso *dst, fso_set *set, uint32_t i)
{
    if (QV_FAILED(dst != nullptr) || QV_FAILED(set != nullptr))
        return 0;
    fso *f = set->combined;
    if (i >= set->length || set->sizes[i] == 0 || f == nullptr)
        return 0;
    const uint32_t dim = bands_of(f);
    if (bands_of(dst) != dim) {
        QV_RAISE(QV_ERR_ERROR, "An fso of %u bands cannot take a member of %u bands\n", bands_of(dst), dim);
        return 0;
    }
    fso_trans_iterator it(f);
    if (!it.ok())
        return 0;
    // The link of state 0 labelled i on band 0 leads to the member's block.
    uint32_t c = 0;
    if (f->slots.firstTransLetX != nullptr) {
        if (void *t = f->slots.firstTransLetX(f, it.get(), 0, i, 0))
            c = f->slots.arrStateX(f, t);
    } else {
        for (void *t = it.first(0); t != nullptr && c == 0; t = it.next())
            if (f->slots.labelX(f, t, 0) == i)
                c = f->slots.arrStateX(f, t);
    }
    const uint32_t size = set->sizes[i];
    if (c == 0)
        return 0;
    if (uint64_t{c} + size > f->nb_states) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "a member's block outside the automaton");
        return 0;
    }
    if (dst->nb_states > 0 && dst->slots.clear != nullptr)
        dst->slots.clear(dst);
    for (uint32_t b = 0; b < dim; b++)
        dst->slots.setAlph(dst, b, alphabet_of(f, b));
    for (uint32_t k = 0; k < size; k++) {
        const uint32_t added = dst->slots.addState(dst);
        dst->slots.setStateType(dst, added, f->slots.stateType(f, c + k));
    }
    std::vector<uint32_t> letters(dim);
    for (uint32_t k = 0; k < size; k++)
        for (void *t = it.first(c + k); t != nullptr; t = it.next()) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (target < c || target - c >= size) {
                QV_RAISE(QV_ERR_ERROR, kCorrupt, "a transition leaving its member's block");
                return 0;
            }
            f->slots.labelsX(f, letters.data(), t);
            dst->slots.addTrans(dst, k, letters.data(), target - c);
        }
    return 1;
}

int compress_fso_set(fso_set *set)
{
    if (QV_FAILED(set != nullptr))
        return 0;
    fso *old = set->combined;
    // Editable kinds may have an image too; the set's members are read, never edited, so
    // they still take the compact read-only form.
    const bool read_only_with_image =
        old != nullptr && old->slots.memFSO != nullptr && old->slots.serializeFSO != nullptr && old->slots.addTrans == nullptr;
    if (old == nullptr || read_only_with_image)
        return 1;
    mul_hf *m = fso_to_mul_hf(old);
    if (m == nullptr)
        return 0;
    fso *compressed = mul_hf_to_fsobject(m);
    if (compressed == nullptr) {
        free_mul_hf(m);
        return 0;
    }
    compressed->count++;   // the set's use
    set->combined = compressed;
    old->slots.rmO(old, 0);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Stream form; the layout is drawn in the header.

int write_fso_set(FILE *file, fso_set *set)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(set != nullptr))
        return 0;
    bool ok = qv_write_int32_t(file, FSO_SET_TYPE) && qv_write_int32_t(file, FSO_SET_VERSION) &&
              qv_write_int32_t(file, static_cast<int32_t>(set->members)) &&
              qv_write_int32_t(file, static_cast<int32_t>(set->length));
    for (uint32_t i = 0; ok && i < set->length; i++)
        ok = qv_write_int32_t(file, static_cast<int32_t>(set->sizes[i])) != 0;
    if (ok && set->members > 0)
        ok = write_fso_stream(file, set->combined) == 1;
    return ok ? 1 : 0;
}

fso_set *read_fso_set(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    static const char what[] = "fso set";
    qv_file_source in(file);
    uint32_t type = 0, version = 0, members = 0, length = 0;
    if (!in.need(16, what) || !in.u32(&type) || !in.u32(&version))
        return nullptr;
    if (type != static_cast<uint32_t>(FSO_SET_TYPE)) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)", type);
        return nullptr;
    }
    if (version != static_cast<uint32_t>(FSO_SET_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nUnknown version.\n", "fso_set.cpp", __LINE__, "read_fso_set");
        return nullptr;
    }
    // A stream that cannot tell its length may end in any word: each read is checked.
    auto cut = [&]() -> fso_set * {
        qv_check_remaining_count(0, 4, what);
        return nullptr;
    };
    if (!in.u32(&members) || !in.u32(&length))
        return cut();
    // The sizes come from the file: weigh them against what is left before allocating.
    if (!in.need(4ULL * length, what))
        return nullptr;
    auto *set = static_cast<fso_set *>(qv_alloc0(sizeof(fso_set)));
    if (set == nullptr)
        return nullptr;
    set->members = members;
    set->length = length;
    if (length > 0 && (set->sizes = static_cast<uint32_t *>(qv_alloc(4ULL * length))) == nullptr) {
        free_set(set);
        return nullptr;
    }
    for (uint32_t i = 0; i < length; i++)
        if (!in.u32(&set->sizes[i])) {
            free_set(set);
            return cut();
        }
    if (members > 0 && members <= length) {
        if ((set->combined = read_fsobject(file)) == nullptr) {
            free_set(set);
            return nullptr;
        }
        set->combined->count++;
    }
    if (const char *fault = set_fault(set)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, fault);
        free_set(set);
        return nullptr;
    }
    return set;
}

// ---------------------------------------------------------------------------------------
// Memory image: the header, the sizes, the combined automaton's image.

namespace {

uint64_t mem_automaton_image(const fso *f) { return mem_fsobject(const_cast<fso *>(f)); }

uint64_t serialize_automaton_image(void *buffer, const fso *f) { return serialize_fsobject(const_cast<fso *>(f), buffer); }

uint64_t serialize_to_file_automaton_image(FILE *file, const fso *f)
{
    return serialize_to_file_fsobject(file, const_cast<fso *>(f));
}

uint64_t sizes_bytes(const fso_set *set) { return 4ULL * set->length; }

const image_field<fso_set> kImageFields[] = {
    image_array<fso_set>(offsetof(fso_set, sizes), sizes_bytes),
    image_nested<fso_set>(offsetof(fso_set, combined),
                          nested_image_ops<fso, mem_automaton_image, serialize_automaton_image,
                                           serialize_to_file_automaton_image, offset_pointers_fsobject_with_plmr>),
};

void fill_head(fso_set *head, const fso_set *set)
{
    head->count = set->count;
    head->owner = set->owner;
    head->members = set->members;
    head->length = set->length;
}

// The combined automaton must have an image: its error is raised here once.
bool combined_has_image(const fso_set *set)
{
    return set->combined == nullptr || mem_fsobject(set->combined) != 0;
}

}  // namespace

uint64_t mem_fso_set(const fso_set *set)
{
    if (QV_FAILED(set != nullptr) || !combined_has_image(set))
        return 0;
    return mem_image_fields(set, kImageFields);
}

uint64_t serialize_fso_set(void *buffer, const fso_set *set)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(set != nullptr) || !combined_has_image(set))
        return 0;
    return serialize_image_fields(buffer, set, kImageFields, {fill_head});
}

uint64_t serialize_to_file_fso_set(FILE *file, const fso_set *set)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(set != nullptr) || !combined_has_image(set))
        return 0;
    return serialize_to_file_image_fields(file, set, kImageFields, {fill_head});
}

fso_set *offset_pointers_fso_set_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    fso_set head{};
    const bool placed =
        relocate_image_record(extent, static_cast<const fso_set *>(image), &head, pool, kImageFields) != 0;
    head.owner = -1;   // the sizes lie in the image
    // What relocation took from a pool goes with the pool.
    auto refuse = [&head, pool]() -> fso_set * {
        if (pool == nullptr && head.combined != nullptr)
            head.combined->slots.rmO(head.combined, 0);
        return nullptr;
    };
    if (!placed)
        return refuse();
    if (set_fault(&head) != nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    auto *set = static_cast<fso_set *>(pool != nullptr ? plmr_alloc(pool, sizeof(fso_set)) : qv_alloc(sizeof(fso_set)));
    if (set == nullptr)
        return refuse();
    std::memcpy(static_cast<void *>(set), &head, sizeof head);
    set->count = 0;
    return set;
}

fso_set *offset_pointers_fso_set(const void *image, const image_extent *extent)
{
    return offset_pointers_fso_set_with_plmr(image, extent, nullptr);
}
