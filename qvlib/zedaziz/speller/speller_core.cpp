// speller_core: making, releasing and describing the dictionary side of a speller, and its
// two first-letter tables. The initialisation file and the stored form are in
// speller_core_file.cpp.
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_image.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"

static constexpr uint32_t FIRST_LETTERS = 256;

speller_core *init_speller_core()
{
    return static_cast<speller_core *>(qv_alloc0(sizeof(speller_core)));
}

// The slots a walk over state 0 needs; a kind without them gives no first-letter table.
static bool walkable_fso(const fso *f)
{
    return f->slots.getTransX != nullptr && f->slots.freeTransX != nullptr && f->slots.firstTransX != nullptr &&
           f->slots.nextTransX != nullptr && f->slots.labelX != nullptr && f->slots.arrStateX != nullptr;
}

// Calls each(letter, target) for every transition of state 0 in the automaton's order.
// 0 when the kind cannot be walked or had no memory for an iterator.
template <typename Each> static int walk_initial_state(fso *f, Each each)
{
    if (!walkable_fso(f)) {
        QV_RAISE(QV_ERR_ERROR, "The automaton of type %u cannot be walked for its first letters\n", f->type);
        return 0;
    }
    if (f->nb_states == 0)
        return 1;   // no state 0: no first letter
    fso_trans_iterator it(f);
    if (!it.ok())
        return 0;
    for (void *t = it.first(0); t != nullptr; t = it.next())
        each(static_cast<uint8_t>(f->slots.labelX(f, t, 0)), f->slots.arrStateX(f, t));
    return 1;
}

int build_first_trans_speller_core(speller_core *core)
{
    if (QV_FAILED(core != nullptr) || QV_FAILED(core->checking_fso != nullptr))
        return 0;
    auto *table = static_cast<int32_t *>(qv_alloc(FIRST_LETTERS * sizeof(int32_t)));
    if (table == nullptr)
        return 0;
    for (uint32_t c = 0; c < FIRST_LETTERS; c++)
        table[c] = static_cast<int32_t>(QV_NONE);
    // A later transition on the same letter overwrites: the automaton is deterministic.
    if (!walk_initial_state(core->checking_fso,
                            [table](uint8_t letter, uint32_t target) { table[letter] = static_cast<int32_t>(target); })) {
        qv_free(table);
        return 0;
    }
    if (core->owner != -1)
        qv_free(core->first_trans);
    core->first_trans = table;
    return 1;
}

int build_first_trans_undet_speller_core(speller_core *core)
{
    if (QV_FAILED(core != nullptr) || QV_FAILED(core->main_fso != nullptr))
        return 0;
    auto *index = static_cast<int32_t *>(qv_alloc0(FIRST_LETTERS * sizeof(int32_t)));
    if (index == nullptr)
        return 0;
    // Position 0 holds nothing, so that an index of 0 says "no list".
    std::vector<int32_t> lists(1, 0);
    // A list is closed only when a new letter starts: equal letters must follow one another.
    const bool walked = walk_initial_state(core->main_fso, [&](uint8_t letter, uint32_t target) {
        if (index[letter] == 0) {
            if (lists.size() > 1)
                lists.push_back(static_cast<int32_t>(QV_NONE));
            index[letter] = static_cast<int32_t>(lists.size());
        }
        lists.push_back(static_cast<int32_t>(target));
    });
    if (!walked) {
        qv_free(index);
        return 0;
    }
    lists.push_back(static_cast<int32_t>(QV_NONE));
    auto *states = static_cast<int32_t *>(qv_alloc(lists.size() * sizeof(int32_t)));
    if (states == nullptr) {
        qv_free(index);
        return 0;
    }
    std::copy(lists.begin(), lists.end(), states);
    if (core->owner != -1) {
        qv_free(core->first_trans_undet);
        qv_free(core->first_trans_undet_states);
    }
    core->first_trans_undet = index;
    core->first_trans_undet_states = states;
    return 1;
}

// Undoes the uses make_speller_core took, freeing nothing but the tables.
static void drop_taken_uses(speller_core *core)
{
    std::atomic_ref<uint32_t>(core->main_fso->count).fetch_sub(1, std::memory_order_acq_rel);
    if (core->gene_map->owner == 0)
        std::atomic_ref<uint32_t>(core->gene_map->count).fetch_sub(1, std::memory_order_acq_rel);
    if (core->checking_fso != nullptr && core->checking_fso->owner == 0)
        std::atomic_ref<uint32_t>(core->checking_fso->count).fetch_sub(1, std::memory_order_acq_rel);
    if (core->fcheck != nullptr && core->fcheck->owner == 0)
        std::atomic_ref<uint32_t>(core->fcheck->count).fetch_sub(1, std::memory_order_acq_rel);
    qv_free(core->first_trans_undet);
    qv_free(core->first_trans_undet_states);
    qv_free(core->first_trans);
}

void rm_parts_speller_core(fso *main_fso, gene_map_fso *map, fso *checking, at_dir_13 *fcheck)
{
    rm_fsobject(main_fso);
    if (map != nullptr)
        rm_gene_map_fso(map, 0);
    rm_fsobject(checking);
    if (fcheck != nullptr)
        rm_at_dir_13(fcheck, 0);
}

speller_core *make_speller_core(fso *main_fso, gene_map_fso *map, fso *checking, at_dir_13 *fcheck)
{
    if (QV_FAILED(main_fso != nullptr) || QV_FAILED(map != nullptr))
        return nullptr;
    speller_core *core = init_speller_core();
    if (core == nullptr)
        return nullptr;
    take_shared_use(main_fso->count);
    core->main_fso = main_fso;
    // An object rebuilt over an image (owner -1) belongs to the image: no use is taken.
    if (map->owner == 0)
        take_shared_use(map->count);
    core->gene_map = map;
    if (checking != nullptr && checking->owner == 0)
        take_shared_use(checking->count);
    core->checking_fso = checking;
    if (fcheck != nullptr && fcheck->owner == 0)
        take_shared_use(fcheck->count);
    core->fcheck = fcheck;
    const int built = checking != nullptr ? build_first_trans_speller_core(core)
                                          : build_first_trans_undet_speller_core(core);
    if (!built) {
        // The caller still holds the objects: give back only the uses taken here, since
        // releasing them through the core would free what the caller goes on to free.
        drop_taken_uses(core);
        qv_free(core);
        return nullptr;
    }
    return core;
}

speller_core *speller_core_parts::make_core(int32_t checking_complete)
{
    speller_core *core = make_speller_core(main_fso, map, checking, fcheck);
    if (core == nullptr)
        return nullptr;
    core->checking_complete = checking_complete;
    main_fso = nullptr, map = nullptr, checking = nullptr, fcheck = nullptr;
    return core;
}

void free_speller_core(speller_core *core)
{
    if (core == nullptr)
        return;
    // Rebuilt over an image: its tables lie there and its parts came from relocation.
    if (core->owner == -1) {
        rm_offset_speller_core(core);
        return;
    }
    rm_fsobject(core->main_fso);
    // Only the uses make_speller_core took are given back.
    if (core->gene_map != nullptr && core->gene_map->owner == 0)
        rm_gene_map_fso(core->gene_map, 0);
    if (core->checking_fso != nullptr && core->checking_fso->owner == 0)
        rm_fsobject(core->checking_fso);
    if (core->fcheck != nullptr && core->fcheck->owner == 0)
        rm_at_dir_13(core->fcheck, 0);
    qv_free(core->first_trans_undet);
    qv_free(core->first_trans_undet_states);
    qv_free(core->first_trans);
    qv_free(core);
}

void rm_speller_core(speller_core *core, int32_t owner)
{
    if (core == nullptr)
        return;
    if (!drop_shared_use(core->count, owner == core->owner))
        return;
    free_speller_core(core);
}

int assert_struct_speller_core(const speller_core *core)
{
    if (QV_FAILED(core != nullptr) || QV_FAILED(core->main_fso != nullptr) || QV_FAILED(core->gene_map != nullptr))
        return 0;
    assert_struct_fsobject(core->main_fso);
    assert_struct_gene_map_fso(core->gene_map);
    if (core->checking_fso != nullptr)
        assert_struct_fsobject(core->checking_fso);
    if (core->fcheck != nullptr)
        assert_struct_at_dir_13(core->fcheck);
    return 1;
}

// The image bytes of an automaton, 0 when its kind cannot tell.
static uint64_t mem_of_fso(fso *f)
{
    return f != nullptr && f->slots.memFSO != nullptr ? f->slots.memFSO(f) : 0;
}

uint64_t display_memory_speller_core(FILE *file, const speller_core *core)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(core != nullptr))
        return 0;
    uint64_t total = sizeof(speller_core);
    fprintf(file, "Memory used within SPELLER_CORE:\n");
    fprintf(file, "The structure itself:%d\n", static_cast<int>(sizeof(speller_core)));
    const uint64_t main_bytes = mem_of_fso(core->main_fso);
    if (main_bytes == 0)
        fprintf(file, "Unable to compute the memory of spc->main_fso.\n");
    else
        fprintf(file, "The main automaton: %d.\n", static_cast<int>(main_bytes));
    total += main_bytes;
    const uint64_t map_bytes = core->gene_map != nullptr ? mem_gene_map_fso(core->gene_map) : 0;
    fprintf(file, "the extended mapping GENE_MAP: %d\n", static_cast<int>(map_bytes));
    total += map_bytes;
    if (core->checking_fso != nullptr) {
        const uint64_t bytes = mem_of_fso(core->checking_fso);
        if (bytes == 0)
            fprintf(file, "Unable to compute the memory of spc->checking_fso.\n");
        total += bytes;
    }
    if (core->fcheck != nullptr) {
        const uint64_t bytes = mem_at_dir_13(core->fcheck);
        if (bytes == 0)
            fprintf(file, "Unable to compute the memory of spc->fcheck.\n");
        total += bytes;
    }
    if (core->first_trans != nullptr)
        total += FIRST_LETTERS * sizeof(int32_t);
    if (core->first_trans_undet != nullptr) {
        total += FIRST_LETTERS * sizeof(int32_t);
        // The lists end where the last one's marker is; count up to it.
        uint64_t n = 1;
        for (uint32_t c = 0; c < FIRST_LETTERS; c++)
            if (core->first_trans_undet[c] > 0) {
                uint64_t p = static_cast<uint64_t>(core->first_trans_undet[c]);
                while (core->first_trans_undet_states[p] != static_cast<int32_t>(QV_NONE))
                    p++;
                n = std::max(n, p + 1);
            }
        total += n * sizeof(int32_t);
    }
    fprintf(file, "TOTAL MEMORY OF SPELLER CORE:%d.\n", static_cast<int>(total));
    return total;
}
