// user_dic_set: the numbered user dictionaries of one speller, which of them are active,
// which is current, and the one automaton that unites the active ones. Numbers are never
// given twice: a removed dictionary leaves an empty slot.
#include <cstring>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zade/slp.h"
#include "zedaziz/speller/user_dic.h"
#include "zedaziz/speller/speller_image.h"

namespace {

constexpr uint32_t USER_DIC_SET_FLAGS_ROOM = 10;
constexpr uint32_t USER_DIC_SET_PAIRS_ROOM = 100;
constexpr uint32_t USER_DIC_UNION_STATES = 100;

// The bound is the count of numbers given out, not the capacity. Null therefore means either a
// number never given or a slot emptied by removal, and callers treat both alike.
user_dic *dic_at(const user_dic_set *set, uint32_t n)
{
    return n < set->nb_dics ? set->dics[n] : nullptr;
}

// The byte mirrors dic->active and has to change with it. The decisions in this file read
// dic->active, not the byte.
void set_flag(user_dic_set *set, uint32_t n, int value)
{
    set_at_d_string(set->active_flags, n, value);
}

// Overwrites the pointer without releasing what was there, so a set that already has a union must
// go through drop_union first.
void keep_union(user_dic_set *set, fso *f)
{
    if (f != nullptr)
        take_shared_use(f->count);
    set->union_fso = f;
}

void drop_union(user_dic_set *set)
{
    rm_fsobject(set->union_fso);
    set->union_fso = nullptr;
}

// Made at the first real union, so a set that never has two active dictionaries at once does not
// allocate it. It is then reused until the set is freed.
slp *pairs_of(user_dic_set *set)
{
    if (set->pairs == nullptr)
        set->pairs = init_slp(USER_DIC_SET_PAIRS_ROOM);
    return set->pairs;
}

// A new automaton holding the union of the set's union and added: of the union's own
// representation, or else a fresh TR_L143. Null when none could be made.
fso *united_with(user_dic_set *set, fso *added, bool same_representation)
{
    // The scratch comes first, so a failure here leaves no half-made automaton to release.
    slp *pairs = pairs_of(set);
    if (pairs == nullptr)
        return nullptr;
    fso *result = nullptr;
    if (same_representation) {
        result = init_fso_from_fso_model(set->union_fso, 1);
    } else if (tr_l143 *tr = init_tr_l143(USER_DIC_UNION_STATES)) {
        result = tr_l143_to_fsobject(tr);
        if (result == nullptr)
            free_tr_l143(tr);
    }
    if (result == nullptr)
        return nullptr;
    // Reads the set's present union as an operand, so the caller may drop that union only after
    // this returns. The result carries no use for the set yet; keep_union takes it.
    union_fso_buff(result, set->union_fso, added, pairs);
    return result;
}

}   // namespace

user_dic_set *init_user_dic_set()
{
    auto *set = static_cast<user_dic_set *>(qv_alloc0(sizeof(user_dic_set)));
    if (set == nullptr)
        return nullptr;
    // The zeroed record would name dictionary 0 as current.
    set->current = QV_NONE;
    set->capacity = USER_DIC_SET_FIRST_CAPACITY;
    set->dics = static_cast<user_dic **>(qv_alloc0(sizeof(user_dic *) * set->capacity));
    set->active_flags = init_d_string(USER_DIC_SET_FLAGS_ROOM);
    if (set->dics == nullptr || set->active_flags == nullptr) {
        free_user_dic_set(set);
        return nullptr;
    }
    return set;
}

// The new dictionary is neither active nor current. Its number is the old nb_dics, which removals
// do not lower: after adding 0, 1 and 2 and removing 1, the next is 3.
uint32_t add_dic_user_dic_set(user_dic_set *set, user_dic *dic)
{
    if (QV_FAILED(set != nullptr && dic != nullptr))
        return QV_NONE;
    // Capacity goes 5, 15, 25. The larger array is zeroed, so the slots past the copied ones start
    // out null.
    if (set->nb_dics == set->capacity) {
        const uint32_t capacity = set->capacity + USER_DIC_SET_GROWTH;
        auto *grown = static_cast<user_dic **>(qv_alloc0(sizeof(user_dic *) * capacity));
        if (grown == nullptr)
            return QV_NONE;
        memcpy(grown, set->dics, sizeof(user_dic *) * set->nb_dics);
        qv_free(set->dics);
        set->dics = grown;
        set->capacity = capacity;
    }
    // The flag byte is secured before the slot and the count change, so a failure here adds no
    // dictionary and takes no use of dic.
    if (set_at_d_string(set->active_flags, set->nb_dics, 0) == nullptr)
        return QV_NONE;
    if (dic->owner == 0)
        take_shared_use(dic->count);
    set->dics[set->nb_dics] = dic;
    return set->nb_dics++;
}

int activate_udic_user_dic_set(user_dic_set *set, uint32_t n)
{
    if (QV_FAILED(set != nullptr))
        return 0;
    user_dic *dic = dic_at(set, n);
    if (dic == nullptr)
        return 0;   // out of range, or a slot a removal emptied: nothing to activate
    if (dic->active != 0)
        return 1;
    // A single active dictionary lends its own automaton, shared by use count and not copied.
    // Words added to it later are in the union at once, and add_checked_word compares the two
    // pointers so as not to add them twice.
    if (set->nb_active == 0) {
        keep_union(set, dic->automaton);
    } else {
        // Activating a second dictionary models the result on the first one's automaton; from the
        // third on the result is a fresh TR_L143. On failure nothing has changed yet: the old
        // union, the flag and the count all stand.
        fso *united = united_with(set, dic->automaton, set->nb_active == 1);
        if (united == nullptr)
            return 0;
        drop_union(set);
        keep_union(set, united);
    }
    dic->active = 1;
    set_flag(set, n, 1);
    set->nb_active++;
    return 1;
}

// A union cannot have one member taken out, so it is dropped and rebuilt from the dictionaries
// still active. An inactive dictionary returns 1 at once, even when it is the current one.
int deactivate_user_dic_user_dic_set(user_dic_set *set, uint32_t n)
{
    if (QV_FAILED(set != nullptr))
        return 0;
    user_dic *dic = dic_at(set, n);
    if (dic == nullptr)
        return 0;
    if (dic->active == 0)
        return 1;
    // The lowest-numbered other active dictionary becomes current: with 0, 2 and 3 active and 0
    // current, 2 takes over. With no other active one, current stays n.
    if (set->current == n) {
        for (uint32_t i = 0; i < set->nb_dics; i++)
            if (i != n && set->dics[i] != nullptr && set->dics[i]->active != 0) {
                set->current = i;
                break;
            }
    }
    drop_union(set);
    // Cleared before the rebuild, whose loop picks its members by this field and would otherwise
    // unite the leaving dictionary again.
    dic->active = 0;
    set_flag(set, n, 0);
    // nb_active still counts the leaving dictionary, so 2 means one remains. With 3, the first one
    // found lends its automaton and the second is united with it into a new one; with 1, the union
    // stays null.
    if (set->nb_active >= 2) {
        for (uint32_t i = 0; i < set->nb_dics; i++) {
            user_dic *other = set->dics[i];
            if (other == nullptr || other->active == 0)
                continue;
            if (set->union_fso == nullptr) {
                keep_union(set, other->automaton);
                continue;
            }
            fso *united = united_with(set, other->automaton, true);
            if (united == nullptr)
                break;   // no memory: the union keeps the dictionaries united so far
            drop_union(set);
            keep_union(set, united);
        }
    }
    set->nb_active--;
    return 1;
}

void rm_user_dic_user_dic_set(user_dic_set *set, uint32_t n)
{
    if (QV_FAILED(set != nullptr))
        return;
    user_dic *dic = dic_at(set, n);
    if (dic == nullptr)
        return;
    // Must run while the slot is still filled, since deactivation finds the dictionary through it.
    // It may also hand current to another active dictionary, and then the test below leaves that
    // choice alone.
    if (dic->active != 0)
        deactivate_user_dic_user_dic_set(set, n);
    // A current number naming an empty slot would send the next word nowhere.
    if (set->current == n)
        set->current = QV_NONE;
    // nb_dics stays as it is, so the other dictionaries keep their numbers.
    set->dics[n] = nullptr;
    rm_user_dic(dic, dic->owner);
}

uint64_t display_memory_user_dic_set(FILE *stream, const user_dic_set *set)
{
    if (QV_FAILED(stream != nullptr && set != nullptr))
        return 0;
    // The slot array is counted by capacity, not by use: a new set gives 56 + 5 * 8 = 96 bytes
    // here, before its flags.
    uint64_t own = sizeof(user_dic_set) + sizeof(user_dic *) * set->capacity;
    if (set->pairs != nullptr)
        own += mem_set_long_pairs(set->pairs);
    if (set->active_flags != nullptr)
        own += set->active_flags->capacity;
    if (set->union_fso != nullptr && set->union_fso->slots.memFSO != nullptr)
        own += set->union_fso->slots.memFSO(set->union_fso);
    fprintf(stream, "MEMORY FOR USER_DIC_SET.\n");
    fprintf(stream, "The structure itself:%lu.\n", static_cast<unsigned long>(own));
    fprintf(stream, "FOR EACH USER DICTIONARY:\n");
    uint64_t total = own;
    for (uint32_t i = 0; i < set->nb_dics; i++) {
        const user_dic *dic = set->dics[i];
        if (dic == nullptr)
            continue;
        uint64_t bytes = sizeof(user_dic) + (dic->name != nullptr ? dic->name->capacity : 0);
        if (dic->automaton != nullptr && dic->automaton->slots.memFSO != nullptr)
            bytes += dic->automaton->slots.memFSO(dic->automaton);
        // The number printed is the slot's, so removed dictionaries show as gaps.
        fprintf(stream, "%d\t%lu.\n", static_cast<int>(i), static_cast<unsigned long>(bytes));
        total += bytes;
    }
    fprintf(stream, "Total for USER_DIC_SET:%lu.\n", static_cast<unsigned long>(total));
    return total;
}

// Frees whatever the use count says; rm_user_dic_set is the counted way. It also serves
// init_user_dic_set after a failed allocation, hence the test for a null dics.
void free_user_dic_set(user_dic_set *set)
{
    if (set == nullptr)
        return;
    // Owner -1: rebuilt over an image; relocation's release knows what is ours.
    if (set->owner == -1) {
        rm_offset_user_dic_set(set);
        return;
    }
    for (uint32_t i = 0; set->dics != nullptr && i < set->nb_dics; i++)
        if (user_dic *dic = set->dics[i])
            rm_user_dic(dic, dic->owner);
    drop_union(set);
    qv_free(set->dics);
    free_d_string(set->active_flags);
    free_slp(set->pairs);
    qv_free(set);
}

void rm_user_dic_set(user_dic_set *set, int32_t owner)
{
    if (set == nullptr)
        return;
    if (drop_shared_use(set->count, set->owner == owner))
        free_user_dic_set(set);
}

// The result is 1 in every case; a bad structure can show only through the checks called here.
// Emptied slots pass, since assert_struct_user_dic accepts null.
int assert_struct_user_dic_set(const user_dic_set *set)
{
    if (set == nullptr)
        return 1;
    assert_struct_d_string(set->active_flags);
    for (uint32_t i = 0; i < set->nb_dics; i++)
        assert_struct_user_dic(set->dics[i]);
    if (set->union_fso != nullptr)
        assert_struct_fsobject(set->union_fso);
    assert_struct_slp(set->pairs);
    return 1;
}
