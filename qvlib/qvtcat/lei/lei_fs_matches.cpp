/*
 * Stores rule matches in parallel tables indexed by match number, with one row of path steps per
 * match. Clearing only resets the count, so the tables are reused from search to search and a new
 * match has to overwrite what an earlier one left in its row.
 */
#include "qvtcat/lei/lei_fs_matches.h"

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

constexpr uint32_t kStepRows = 1000;
constexpr uint32_t kTableRoom = 100;

}  // namespace

lei_fs_matches *init_lei_fs_matches()
{
    auto *m = static_cast<lei_fs_matches *>(qv_alloc0(sizeof(lei_fs_matches)));
    if (m == nullptr)
        return nullptr;
    m->steps = init_dl2_tab(kStepRows);
    m->lengths = init_dl_tab(kTableRoom);
    m->starts = init_dl_tab(kTableRoom);
    m->ends = init_dl_tab(kTableRoom);
    if (m->steps == nullptr || m->lengths == nullptr || m->starts == nullptr || m->ends == nullptr) {
        // The zeroed block has owner 0, which is why 0 is passed to release what was created.
        rm_lei_fs_matches(m, 0);
        return nullptr;
    }
    return m;
}

void rm_lei_fs_matches(lei_fs_matches *m, int32_t owner)
{
    if (m == nullptr || m->owner != owner)
        return;
    // Counts of 0 and 1 both mean a single user, so a fresh object is freed at the first call.
    if (m->ref_count >= 2) {
        m->ref_count--;
        return;
    }
    free_dl2_tab(m->steps);
    free_dl_tab(m->lengths);
    free_dl_tab(m->starts);
    free_dl_tab(m->ends);
    qv_free(m);
}

void clear_lei_fs_matches(lei_fs_matches *m)
{
    if (m != nullptr)
        m->nb_matches = 0;
}

uint32_t add_match_lei_fs_matches(lei_fs_matches *m)
{
    set_at_dl_tab(m->lengths, m->nb_matches, 0);
    return m->nb_matches++;
}

uint32_t get_length_lei_fs_matches(const lei_fs_matches *m, uint32_t match)
{
    return match < m->nb_matches ? static_cast<uint32_t>(get_at_dl_tab(m->lengths, match)) : 0;
}

uint32_t get_step_lei_fs_matches(const lei_fs_matches *m, uint32_t match, uint32_t step, uint32_t field)
{
    // Steps lie end to end in the row: field 3 of step 2 is column 2 * 5 + 3 = 13.
    return static_cast<uint32_t>(get_at_dl2_tab(m->steps, match, step * LEI_FS_STEP_WIDTH + field));
}
