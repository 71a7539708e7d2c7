// dir_walk: a stack of directory listings over opendir, readdir and lstat.
#include "qvcrawler/dir_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

struct dir_walk_record {
    d_string *path;
    d_string **files;  // full paths
    uint32_t nb_files;
    uint32_t room_files;
    d_string **dirs;
    uint32_t nb_dirs;
    uint32_t room_dirs;
    uint32_t file_index;  // QV_NONE: not started
    uint32_t dir_index;
};

namespace {

void free_list(d_string **list, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        free_d_string(list[i]);
    qv_free(list);
}

void free_record(dir_walk_record *r)
{
    free_d_string(r->path);
    free_list(r->files, r->nb_files);
    free_list(r->dirs, r->nb_dirs);
    *r = dir_walk_record{};
}

bool add_path(d_string ***list, uint32_t *n, uint32_t *room, d_string *path)
{
    if (*n == *room) {
        const uint32_t grown = *room == 0 ? 16 : *room * 2;
        auto *bigger = static_cast<d_string **>(qv_realloc(*list, grown * sizeof(d_string *)));
        if (bigger == nullptr)
            return false;
        *list = bigger;
        *room = grown;
    }
    (*list)[(*n)++] = path;
    return true;
}

bool by_name(const d_string *a, const d_string *b) { return strcmp(get_buff_d_string(a), get_buff_d_string(b)) < 0; }

// Lists the directory of r once: sub-directories and files, each in name order.
bool read_record(dir_walk_record *r)
{
    DIR *dir = opendir(get_buff_d_string(r->path));
    if (dir == nullptr)
        return false;
    bool ok = true;
    while (const dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        d_string *path = init_sprintf_d_string("%s/%s", get_buff_d_string(r->path), e->d_name);
        if (path == nullptr) {
            ok = false;
            break;
        }
        struct stat st;
        bool kept = false;
        if (lstat(get_buff_d_string(path), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                kept = add_path(&r->dirs, &r->nb_dirs, &r->room_dirs, path);
            else if (!S_ISLNK(st.st_mode))
                kept = add_path(&r->files, &r->nb_files, &r->room_files, path);
            else if (stat(get_buff_d_string(path), &st) == 0 && S_ISREG(st.st_mode))
                kept = add_path(&r->files, &r->nb_files, &r->room_files, path);
        }
        if (!kept)
            free_d_string(path);
    }
    closedir(dir);
    std::sort(r->files, r->files + r->nb_files, by_name);
    std::sort(r->dirs, r->dirs + r->nb_dirs, by_name);
    return ok;
}

// A new record for path on top of the stack, listed: false when memory ran out.
bool push_record(dir_walk *walk, const char *path, bool *listed)
{
    if (walk->depth == walk->room) {
        const uint32_t grown = walk->room == 0 ? 8 : walk->room * 2;
        auto *bigger = static_cast<dir_walk_record *>(qv_realloc(walk->stack, grown * sizeof(dir_walk_record)));
        if (bigger == nullptr)
            return false;
        walk->stack = bigger;
        walk->room = grown;
    }
    dir_walk_record *r = &walk->stack[walk->depth];
    *r = dir_walk_record{};
    r->file_index = QV_NONE;
    r->dir_index = QV_NONE;
    r->path = strdup_d_string(path);
    if (r->path == nullptr)
        return false;
    walk->depth++;
    const bool read = read_record(r);
    if (listed != nullptr)
        *listed = read;
    return true;
}

void pop_record(dir_walk *walk)
{
    free_record(&walk->stack[--walk->depth]);
}

// Down the first unvisited sub-directories until a directory without them is on top.
void descend(dir_walk *walk)
{
    while (walk->depth > 0) {
        dir_walk_record *top = &walk->stack[walk->depth - 1];
        if (top->dir_index == QV_NONE && top->nb_dirs > 0)
            top->dir_index = 0;
        if (top->dir_index == QV_NONE || top->dir_index >= top->nb_dirs)
            return;
        // The record may move when the stack grows: take the path before pushing.
        d_string *sub = top->dirs[top->dir_index];
        if (!push_record(walk, get_buff_d_string(sub), nullptr))
            return;
    }
}

}  // namespace

dir_walk *init_dir_walk()
{
    return static_cast<dir_walk *>(qv_alloc0(sizeof(dir_walk)));
}

void free_dir_walk(dir_walk *walk)
{
    if (walk == nullptr)
        return;
    while (walk->depth > 0)
        pop_record(walk);
    qv_free(walk->stack);
    qv_free(walk);
}

int start_dir_walk(dir_walk *walk, const char *path)
{
    while (walk->depth > 0)
        pop_record(walk);
    bool listed = false;
    if (path == nullptr || !push_record(walk, path, &listed))
        return 0;
    descend(walk);
    return listed ? 1 : 0;
}

int next_file_dir_walk(dir_walk *walk)
{
    while (walk->depth > 0) {
        dir_walk_record *top = &walk->stack[walk->depth - 1];
        if (top->file_index == QV_NONE && top->nb_files > 0) {
            top->file_index = 0;
            return 1;
        }
        if (top->file_index != QV_NONE && top->file_index + 1 < top->nb_files) {
            top->file_index++;
            return 1;
        }
        pop_record(walk);
        if (walk->depth == 0)
            break;
        dir_walk_record *parent = &walk->stack[walk->depth - 1];
        parent->dir_index = parent->dir_index == QV_NONE ? 0 : parent->dir_index + 1;
        if (parent->dir_index < parent->nb_dirs)
            descend(walk);
    }
    return 0;
}

int get_file_dir_walk(d_string *out, const dir_walk *walk)
{
    if (walk->depth == 0)
        return 0;
    const dir_walk_record *top = &walk->stack[walk->depth - 1];
    if (top->file_index == QV_NONE || top->file_index >= top->nb_files)
        return 0;
    return strcpy_d_string(out, get_buff_d_string(top->files[top->file_index])) ? 1 : 0;
}
