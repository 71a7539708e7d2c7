// Engine sets: several engines used as one. Member 0 is the base engine, which a stored
// set leaves out and its reader is given again, along with the primary alphabet.
#include "qvfs/alph/alph_set.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

constexpr int32_t kSetVersion = 1;
constexpr uint32_t kSecondaryRoom = 1000;

// The member table gets its full room but nb_members stays 0. Callers raise it as they fill slots,
// so releasing a half-built set touches only the members really stored.
lei_set *new_set(uint32_t nb_members)
{
    auto *set = static_cast<lei_set *>(qv_alloc0(sizeof(lei_set)));
    if (set == nullptr)
        return nullptr;
    if ((set->members = init_dp_tab(nb_members)) == nullptr) {
        qv_free(set);
        return nullptr;
    }
    return set;
}

lei *member(const lei_set *set, uint32_t i)
{
    return static_cast<lei *>(get_at_dp_tab(set->members, i));
}

// Releases a set that could not be completed. The base stays its caller's: the use the set
// took of it is given back, never more.
void abandon_set(lei_set *set, bool took_base_use)
{
    lei *base = set->nb_members > 0 ? member(set, 0) : nullptr;
    if (base != nullptr) {
        if (took_base_use)
            base->count--;
        // Emptying slot 0 keeps rm_lei_set from releasing the base as if it were a member the set
        // owned.
        call_set_at_dp_tab(set->members, 0, nullptr);
    }
    rm_lei_set(set, 0);
}

// The engine record standing for the set; null (the set abandoned) when memory ran out.
lei *engine_of(lei_set *set, bool took_base_use)
{
    lei *engine = init_lei();
    if (engine == nullptr) {
        abandon_set(set, took_base_use);
        return nullptr;
    }
    // The set is handed to the engine record without raising the set's count.
    engine->set = set;
    return engine;
}

}  // namespace

alph_o *init_identity_string_alph_lei(uint32_t room)
{
    hash_string *table = init_hash_string(room, 0);
    if (table == nullptr)
        return nullptr;
    // Until the wrapping below succeeds the table belongs to this function, so both failure paths
    // free it directly.
    if (set_id_mapping_hash_string(table) == 0) {
        free_hash_string(table);
        return nullptr;
    }
    alph_o *a = hash_string_to_alph_o(table);
    if (a == nullptr)
        free_hash_string(table);
    return a;
}

alph_o *init_lattice_alph_set_lei(alph_o *primary, uint32_t room)
{
    alph_set *set = init_alph_set();
    if (set == nullptr)
        return nullptr;
    alph_o *secondary = nullptr;
    // The order decides the cleanup: secondary is still null if setting the primary fails, and
    // non-null but not yet in the set if adding it fails. Only in the second case is it released
    // by itself.
    if (set_primary_alph_alph_set(set, primary) == 0 || (secondary = init_identity_string_alph_lei(room)) == nullptr ||
        add_secondary_alph_alph_set(set, secondary) == 0) {
        if (secondary != nullptr)
            rm_alph_o(secondary, 0);
        rm_alph_set(set, 0);
        return nullptr;
    }
    alph_o *shell = alph_set_to_alph_o(set);
    // The secondary alphabet is part of the set by now and is released with it.
    if (shell == nullptr)
        rm_alph_set(set, 0);
    return shell;
}

alph_o *primary_of_alph_set_lei(alph_o *set_shell)
{
    const alph_set *set = static_cast<const alph_set *>(set_shell->object);
    // Slot 0 holds the primary. The pointer is borrowed, with no use added; an empty set gives
    // null.
    return set->nb_alphs > 0 ? static_cast<alph_o *>(get_at_dp_tab(set->alphs, 0)) : nullptr;
}

lei *build_lei_set_from_lei(lei *engine)
{
    alph_o *primary = get_alph_lei(engine);
    if (engine == nullptr || primary == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "An engine set needs an engine with an alphabet.\n");
        return nullptr;
    }
    lei_set *set = new_set(1);
    if (set == nullptr)
        return nullptr;
    alph_set *alphabets = init_alph_set();
    alph_o *secondary = alphabets != nullptr ? init_identity_string_alph_lei(kSecondaryRoom) : nullptr;
    if (secondary == nullptr || set_primary_alph_alph_set(alphabets, primary) != 1 ||
        add_secondary_alph_alph_set(alphabets, secondary) != 1 ||
        (set->alphabet = alph_set_to_alph_o(alphabets)) == nullptr) {
        // Slot 1 tells who owns the secondary alphabet. If it is already there, rm_alph_set
        // releases it, and a separate release here would be a second one.
        if (alphabets == nullptr || get_at_dp_tab(alphabets->alphs, 1) != secondary)
            rm_alph_o(secondary, 0);
        rm_alph_set(alphabets, 0);
        rm_lei_set(set, 0);
        return nullptr;
    }
    add_count_alph_o(set->alphabet);   // the set's use, as the reader takes it
    // The set takes its own use of the engine, which abandon_set gives back if the engine record
    // cannot be made.
    engine->count++;
    call_set_at_dp_tab(set->members, 0, engine);
    set->nb_members = 1;
    return engine_of(set, true);
}

int write_partial_lei_set(FILE *file, const lei *engine_set)
{
    if (file == nullptr || engine_set == nullptr || engine_set->set == nullptr)
        return 0;
    const lei_set *set = engine_set->set;
    lei_writer w{file};
    w.word(LEI_SET_TYPE);
    w.word(kSetVersion);
    w.ok = w.ok && write_alph_o(file, set->alphabet) == 1;
    // The count includes the base although the base is not written: a set of three stores 3
    // followed by two engines. The reader relies on this and on the order type, version, alphabet,
    // count, members.
    w.word(set->nb_members);
    for (uint32_t i = 1; w.ok && i < set->nb_members; i++)
        w.ok = write_lei(file, member(set, i)) == 1;
    return w.ok && ferror(file) == 0 ? 1 : 0;
}

lei *read_partial_lei_set(lei *base, FILE *file)
{
    if (QV_FAILED(base != nullptr) || QV_FAILED(file != nullptr))
        return nullptr;
    // The stored set leaves its primary alphabet to the base engine.
    if (get_alph_lei(base) == nullptr) {
        QV_RAISE_AT(kLeiModule, __LINE__, __func__, "The base engine of a set has no alphabet.\n");
        return nullptr;
    }
    lei_reader r{file};
    int32_t version = 0;
    if (!read_header_lei(r, LEI_SET_TYPE, "Incorrect file type", kSetVersion, kSetVersion, &version, __LINE__,
                         __func__))
        return nullptr;
    alph_o *alphabets = read_alph_o(file);
    if (alphabets == nullptr)
        return nullptr;
    // Taken at once as the set's use; every failure from here on has to release the alphabet,
    // either directly or through the set.
    add_count_alph_o(alphabets);
    uint32_t nb_members = 0;
    lei_set *set = nullptr;
    // The type is checked before object is cast to alph_set further down.
    bool ok = alphabets->type == ALPH_SET;
    if (!ok)
        QV_RAISE_AT(kLeiModule, __LINE__, __func__, "Corrupt engine set: its alphabet is not a set.\n");
    ok = ok && r.word(&nb_members);
    if (ok && nb_members == 0) {
        QV_RAISE_AT(kLeiModule, __LINE__, __func__, "Corrupt engine set: no members.\n");
        ok = false;
    }
    // Each stored member takes at least its two leading words.
    if (!ok || !r.items.need(uint64_t{nb_members - 1} * 8) || (set = new_set(nb_members)) == nullptr) {
        rm_alph_o(alphabets, 0);
        return nullptr;
    }
    // From here the set owns the alphabet, and rm_lei_set releases both.
    set->alphabet = alphabets;
    if (set_primary_alph_alph_set(static_cast<alph_set *>(alphabets->object), get_alph_lei(base)) != 1) {
        rm_lei_set(set, 0);
        return nullptr;
    }
    // The set takes a use of the base only when both have the same owner. The answer is kept
    // because abandon_set must give back exactly what was taken.
    const bool took_use = base->owner == set->owner;
    if (took_use)
        base->count++;
    call_set_at_dp_tab(set->members, 0, base);
    set->nb_members = 1;
    for (uint32_t i = 1; i < nb_members; i++) {
        lei *m = read_lei(file);
        if (m == nullptr) {
            abandon_set(set, took_use);
            return nullptr;
        }
        m->count++;
        call_set_at_dp_tab(set->members, i, m);
        // Raised one member at a time, so a failed read abandons only the engines already loaded.
        set->nb_members = i + 1;
    }
    return engine_of(set, took_use);
}

void rm_lei_set(lei_set *set, int32_t owner)
{
    // Nothing is released until the last use by the right owner ends; then the members go first,
    // followed by their table, the alphabet and the record.
    if (!last_use_lei(set, owner))
        return;
    for (uint32_t i = 0; i < set->nb_members; i++)
        rm_lei(member(set, i), owner);
    free_dp_tab(set->members);
    rm_alph_o(set->alphabet, owner);
    qv_free(set);
}
