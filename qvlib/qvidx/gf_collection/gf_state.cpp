// gf_state: the depth-first directory walker.
#include "qvidx/gf_collection/gf_state.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_stat.h"
#include "qvstd/gene.h"
#include "qvstd/qv_defs.h"
#include "qvstd/sys_calls.h"
#include "zade/stacks.h"

namespace {

// Walks directory trees depth first, with a stack of listed directories in place of recursion.
// Starting a walk pushes the root and goes down through first subdirectories to the bottom. Each
// step then moves through the files of the top entry; when they run out, the entry is popped and
// freed, and its parent moves to its next subdirectory. The cursors in the entries hold the
// progress, so a file name can be fetched only after a successful step.
constexpr uint32_t kEntryTableSize = 1000;
constexpr uint32_t kStackSize = 1000;
constexpr int32_t kModeTypeMask = 0xF000;
constexpr int32_t kModeDirectory = 0x4000;

// The cursor rule of both lists: from QV_NONE to 0 when there is an entry, else up by one
// while that stays below the count.
int advance_cursor(uint32_t *cursor, uint32_t count)
{
    // QV_NONE is a marker and no index, so it is handled before any arithmetic. With three entries
    // the cursor goes QV_NONE, 0, 1, 2, then stays at 2 while the result is 0.
    if (*cursor == QV_NONE) {
        if (count == 0)
            return 0;
        *cursor = 0;
        return 1;
    }
    if (*cursor + 1 < count) {
        ++*cursor;
        return 1;
    }
    return 0;
}

gf_dir *top_entry(const gf_state *state)
{
    return static_cast<gf_dir *>(top_pstack(state->stack));
}

// Pushes a listed entry for path; 1, or 0 when memory ran out.
int push_entry(gf_state *state, const char *path)
{
    gf_dir *entry = init_with_path_gf_dir(path);
    if (entry == nullptr)
        return 0;
    // Listed before the push, because fillup_gf_state reads the counts of the top entry. A
    // directory that cannot be listed is pushed all the same, with no entries.
    compile_gf_dir(entry);
    if (push_pstack(state->stack, entry) == 0) {
        // The stack owns the entry only once the push succeeds.
        free_gf_dir(entry);
        return 0;
    }
    return 1;
}

// Descends from the top entry to the deepest subdirectory its cursor leads to.
int fillup_gf_state(gf_state *state)
{
    for (;;) {
        gf_dir *top = top_entry(state);
        if (top == nullptr)
            return 1;
        // A cursor already moved by next_gf_state is used as it stands; only a fresh entry is set
        // to 0 here. If r holds a and b, and a holds a1, the first descent pushes a and a1, and b
        // waits for the cursor of r.
        if (top->dir_cursor == QV_NONE && top->nb_dirs > 0)
            top->dir_cursor = 0;
        else if (top->dir_cursor == QV_NONE || top->dir_cursor >= top->nb_dirs)
            return 1;
        // The pushed entry lists itself; its cursor starts at QV_NONE, so the loop goes on
        // into its first subdirectory and stops at a directory without any.
        const gf_dir *parent = top;
        if (push_entry(state, get_at_dd_string(parent->dirs, parent->dir_cursor)) == 0)
            return 0;
        if (top_entry(state)->nb_dirs == 0)
            return 1;
    }
}

}  // namespace

gf_dir *init_gf_dir()
{
    auto *entry = static_cast<gf_dir *>(qv_alloc0(sizeof(gf_dir)));
    if (entry == nullptr)
        return nullptr;
    entry->path = init_d_string(100);
    entry->dirs = init_dd_string(kEntryTableSize);
    entry->files = init_dd_string(kEntryTableSize);
    // The cursors need setting despite the zeroed memory, as 0 would mean the first entry is
    // already current.
    entry->dir_cursor = QV_NONE;
    entry->file_cursor = QV_NONE;
    if (entry->path == nullptr || entry->dirs == nullptr || entry->files == nullptr) {
        free_gf_dir(entry);
        return nullptr;
    }
    return entry;
}

gf_dir *init_with_path_gf_dir(const char *path)
{
    gf_dir *entry = init_gf_dir();
    if (entry != nullptr && strcpy_d_string(entry->path, path) == 0) {
        free_gf_dir(entry);
        return nullptr;
    }
    return entry;
}

void compile_gf_dir(gf_dir *entry)
{
    if (entry == nullptr || entry->listed)
        return;
    // Set before the listing is tried, so a directory that fails is not tried again and keeps
    // counts of 0.
    entry->listed = 1;
    entry->nb_dirs = 0;
    entry->nb_files = 0;
    // One vector for both kinds keeps the listing order of the system.
    d_strings *names = init_d_strings(100);
    d_string *full = init_d_string(get_last_char_pos_d_string(entry->path) + 256);
    if (names == nullptr || full == nullptr || qv_listdir(get_buff_d_string(entry->path), names, names) != 0) {
        rm_d_strings(names, 0);
        free_d_string(full);
        return;
    }
    const uint32_t n = get_nb_strings_d_strings(names);
    for (uint32_t i = 0; i < n; ++i) {
        if (strcpy_d_string(full, get_buff_d_string(entry->path)) == 0 || d_string_add_char(full, '/') == 0 ||
            fast_strcat_d_string(full, get_at_d_strings(nullptr, names, i)) == 0)
            break;
        const char *path = get_buff_d_string(full);
        qv_sys_stat_result status{};
        if (qv_sys_stat(path, &status) != 0)
            continue;   // a dangling link or a vanished entry is no file to read
        const bool is_directory = (status.mode & kModeTypeMask) == kModeDirectory;
        // The status is that of a link's target, so a link to a directory looks like a directory
        // and needs this second test.
        if (is_directory && qv_is_symlink(path))
            continue;   // never followed: a link back up the tree would make the walk endless
        if (is_directory) {
            // The count rises only after the store, so a failure ends the listing with the entries
            // counted so far intact.
            if (set_at_dd_string(entry->dirs, entry->nb_dirs, path) == 0)
                break;
            entry->nb_dirs++;
        } else {
            // Whatever is not a directory lands here, FIFOs and devices included;
            // read_file_gf_markup refuses those later.
            if (set_at_dd_string(entry->files, entry->nb_files, path) == 0)
                break;
            entry->nb_files++;
        }
    }
    rm_d_strings(names, 0);
    free_d_string(full);
}

int next_dir_gf_dir(gf_dir *entry)
{
    return entry == nullptr ? 0 : advance_cursor(&entry->dir_cursor, entry->nb_dirs);
}

int next_file_gf_dir(gf_dir *entry)
{
    return entry == nullptr ? 0 : advance_cursor(&entry->file_cursor, entry->nb_files);
}

int get_filename_gf_dir(d_string *out, const gf_dir *entry)
{
    // Covers an empty walk, where the top entry is null, and a walk whose first step has not been
    // taken.
    if (entry == nullptr || entry->file_cursor == QV_NONE || entry->file_cursor >= entry->nb_files)
        return 0;
    return strcpy_d_string(out, get_at_dd_string(entry->files, entry->file_cursor));
}

void free_gf_dir(gf_dir *entry)
{
    if (entry == nullptr)
        return;
    free_d_string(entry->path);
    rm_dd_string(entry->dirs, 0);
    rm_dd_string(entry->files, 0);
    qv_free(entry);
}

gf_state *init_gf_state()
{
    auto *state = static_cast<gf_state *>(qv_alloc0(sizeof(gf_state)));
    if (state == nullptr)
        return nullptr;
    state->stack = init_pstack(kStackSize);
    if (state->stack == nullptr) {
        qv_free(state);
        return nullptr;
    }
    return state;
}

void clear_gf_state(gf_state *state)
{
    while (depth_pstack(state->stack) > 0)
        free_gf_dir(static_cast<gf_dir *>(pop_pstack(state->stack)));
}

void free_gf_state(gf_state *state)
{
    if (state == nullptr)
        return;
    // The entries are reachable only through the stack, so they go first.
    clear_gf_state(state);
    free_pstack(state->stack);
    qv_free(state);
}

int create_initial_gf_state(gf_state *state, const char *path)
{
    if (push_entry(state, path) == 0)
        return 0;
    return fillup_gf_state(state);
}

int create_multi_initial_gf_state(gf_state *state, const d_strings *paths)
{
    const uint32_t n = get_nb_strings_d_strings(paths);
    // With A and then B, the entries of B lie on top. Once they are gone, the top is the deepest
    // directory of A, which has no subdirectories, so the cursor move in next_gf_state does
    // nothing there and its files follow.
    for (uint32_t i = 0; i < n; ++i)
        if (create_initial_gf_state(state, get_at_d_strings(nullptr, paths, i)) == 0)
            return 0;
    return 1;
}

int next_gf_state(gf_state *state)
{
    while (depth_pstack(state->stack) > 0) {
        if (next_file_gf_dir(top_entry(state)) != 0)
            return 1;
        free_gf_dir(static_cast<gf_dir *>(pop_pstack(state->stack)));
        gf_dir *top = top_entry(state);
        // With no subdirectory left, the parent stays on top and the loop turns to its own files:
        // if r holds a and b, the files come from a, b, then r.
        if (top != nullptr && next_dir_gf_dir(top) != 0 && fillup_gf_state(state) == 0)
            return 0;
    }
    return 0;
}

int get_filename_gf_state(d_string *out, const gf_state *state)
{
    return get_filename_gf_dir(out, top_entry(state));
}
