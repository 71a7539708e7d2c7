// usercontroller: the list of user dictionary files of a speller, its stream form, and the
// update that takes a speller from one list to another through the speller's user
// dictionary operations.
#include "zedaziz/speller/usercontroller.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zedaziz/speller/speller_user_dics.h"

namespace {

char *name_at(const usercontroller *uct, uint32_t i)
{
    return static_cast<char *>(get_at_dp_tab(uct->names, i));
}

uint32_t dic_at(const usercontroller *uct, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(uct->dic_ids, i));
}

// Appends an entry that takes name (freed here when it cannot be kept).
uint32_t append_entry(usercontroller *uct, char *name, int active)
{
    const uint32_t i = uct->nb_entries;
    if (call_set_at_dp_tab(uct->names, i, name) == nullptr) {
        qv_free(name);
        return uct->nb_entries;
    }
    if (set_at_d_string(uct->active, i, active != 0 ? 1 : 0) == nullptr || set_at_dl_tab(uct->dic_ids, i, 0) == nullptr) {
        call_set_at_dp_tab(uct->names, i, nullptr);
        qv_free(name);
        return uct->nb_entries;
    }
    return ++uct->nb_entries;
}

// The default entry, or QV_NONE when there is none (or the index stands past the entries).
uint32_t default_entry(const usercontroller *uct)
{
    return uct->default_id < uct->nb_entries ? uct->default_id : QV_NONE;
}

// Bytes of the stream still unread, -1 when it cannot tell; taken down as fields are read.
bool take_bytes(int64_t &left, uint64_t needed)
{
    if (left < 0)
        return true;
    if (needed > static_cast<uint64_t>(left))
        return false;
    left -= static_cast<int64_t>(needed);
    return true;
}

// The name of one entry: its length, then its bytes; null when cut or absurd.
char *read_name(FILE *stream, int64_t &left)
{
    int32_t length = 0;
    if (!take_bytes(left, 4) || qv_try_read_int32_t(stream, &length) == 0 || length < 0 ||
        static_cast<uint32_t>(length) > USERCONTROLLER_NAME_MAX || !take_bytes(left, static_cast<uint64_t>(length)))
        return nullptr;
    auto *name = static_cast<char *>(qv_alloc(static_cast<uint64_t>(length) + 1));
    if (name == nullptr)
        return nullptr;
    if (fread(name, 1, static_cast<size_t>(length), stream) != static_cast<size_t>(length)) {
        qv_free(name);
        return nullptr;
    }
    name[length] = '\0';
    return name;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

usercontroller *init_usercontroller()
{
    auto *uct = static_cast<usercontroller *>(qv_alloc0(sizeof(usercontroller)));
    if (uct == nullptr)
        return nullptr;
    uct->names = init_dp_tab(USERCONTROLLER_ROOM);
    uct->active = init_d_string(USERCONTROLLER_ROOM);
    uct->dic_ids = init_dl_tab(USERCONTROLLER_ROOM);
    uct->default_id = QV_NONE;
    if (uct->names == nullptr || uct->active == nullptr || uct->dic_ids == nullptr) {
        rm_usercontroller(uct);
        return nullptr;
    }
    return uct;
}

void clear_usercontroller(usercontroller *uct)
{
    if (uct == nullptr)
        return;
    for (uint32_t i = 0; i < uct->nb_entries; i++) {
        qv_free(name_at(uct, i));
        call_set_at_dp_tab(uct->names, i, nullptr);
    }
    uct->nb_entries = 0;
}

void rm_usercontroller(usercontroller *uct)
{
    if (uct == nullptr)
        return;
    if (uct->names != nullptr)
        clear_usercontroller(uct);
    free_dp_tab(uct->names);
    free_d_string(uct->active);
    free_dl_tab(uct->dic_ids);
    qv_free(uct);
}

// ---------------------------------------------------------------- entries

uint32_t add_udic_uct(usercontroller *uct, const char *name, int active)
{
    if (uct == nullptr || name == nullptr)
        return uct != nullptr ? uct->nb_entries : 0;
    char *copy = qv_strdup(name);
    if (copy == nullptr)
        return uct->nb_entries;
    return append_entry(uct, copy, active);
}

uint32_t get_nb_users_uct(const usercontroller *uct)
{
    return uct != nullptr ? uct->nb_entries : 0;
}

const char *get_filename_uct(const usercontroller *uct, uint32_t i)
{
    return uct != nullptr && i < uct->nb_entries ? name_at(uct, i) : nullptr;
}

uint32_t get_id_from_filename_uct(const usercontroller *uct, const char *name)
{
    if (uct == nullptr || name == nullptr)
        return QV_NONE;
    for (uint32_t i = 0; i < uct->nb_entries; i++)
        if (strcmp(name_at(uct, i), name) == 0)
            return i;
    return QV_NONE;
}

int get_is_active_uct(const usercontroller *uct, uint32_t i)
{
    return uct != nullptr && i < uct->nb_entries ? static_cast<int>(get_at_d_string(uct->active, i)) : 0;
}

int set_default_uct(usercontroller *uct, const char *name)
{
    const uint32_t i = get_id_from_filename_uct(uct, name);
    if (i == QV_NONE)
        return 0;
    uct->default_id = i;
    return 1;
}

uint32_t get_default_id_uct(const usercontroller *uct)
{
    return uct != nullptr ? uct->default_id : QV_NONE;
}

const char *get_default_filename_uct(const usercontroller *uct)
{
    return uct != nullptr ? get_filename_uct(uct, uct->default_id) : nullptr;
}

// ---------------------------------------------------------------- streams

int write_uct(FILE *stream, const usercontroller *uct)
{
    if (stream == nullptr || uct == nullptr)
        return 0;
    if (qv_write_int32_t(stream, USERCONTROLLER_TAG) == 0 ||
        qv_write_int32_t(stream, static_cast<int32_t>(uct->nb_entries)) == 0)
        return 0;
    for (uint32_t i = 0; i < uct->nb_entries; i++) {
        const char *name = name_at(uct, i);
        const size_t length = strlen(name);
        if (qv_write_int32_t(stream, static_cast<int32_t>(length)) == 0 || fwrite(name, 1, length, stream) != length)
            return 0;
    }
    for (uint32_t i = 0; i < uct->nb_entries; i++)
        if (qv_write_int8_t(stream, get_is_active_uct(uct, i)) == 0)
            return 0;
    return qv_write_int32_t(stream, static_cast<int32_t>(uct->default_id));
}

usercontroller *read_uct(FILE *stream)
{
    if (stream == nullptr)
        return nullptr;
    int64_t left = qv_remaining_bytes(stream);
    int32_t tag = 0, count = 0;
    if (!take_bytes(left, 8) || qv_try_read_int32_t(stream, &tag) == 0 || tag != USERCONTROLLER_TAG ||
        qv_try_read_int32_t(stream, &count) == 0 || count < 0)
        return nullptr;
    // Each entry takes at least its length word and its flag, and the default follows.
    const auto n = static_cast<uint32_t>(count);
    if (left >= 0 && uint64_t{n} * 5 + 4 > static_cast<uint64_t>(left))
        return nullptr;
    usercontroller *uct = init_usercontroller();
    if (uct == nullptr)
        return nullptr;
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; i++) {
        char *name = read_name(stream, left);
        ok = name != nullptr && append_entry(uct, name, 0) == i + 1;
    }
    for (uint32_t i = 0; ok && i < n; i++) {
        const int32_t flag = qv_read_int8_t(stream);
        ok = take_bytes(left, 1) && flag >= 0 && set_at_d_string(uct->active, i, flag != 0 ? 1 : 0) != nullptr;
    }
    int32_t default_id = 0;
    if (!ok || !take_bytes(left, 4) || qv_try_read_int32_t(stream, &default_id) == 0) {
        rm_usercontroller(uct);
        return nullptr;
    }
    uct->default_id = static_cast<uint32_t>(default_id);
    return uct;
}

// ---------------------------------------------------------------- the speller

int save_uct(const usercontroller *uct, speller *sp)
{
    if (uct == nullptr || sp == nullptr || uct->nb_entries == 0)
        return 0;
    bool all = true;
    for (uint32_t i = 0; i < uct->nb_entries; i++) {
        const uint32_t dic = dic_at(uct, i);
        // Opening for writing empties the file: leave it when there is nothing to put back.
        if (is_user_dic_active_speller(dic, sp) < 0) {
            all = false;
            continue;
        }
        FILE *file = fopen(name_at(uct, i), "w");
        if (file == nullptr) {
            all = false;
            continue;
        }
        const bool written = save_user_dic_in_file(file, dic, sp) == 1 && fflush(file) == 0 && ferror(file) == 0;
        if (fclose(file) != 0 || !written)
            all = false;
    }
    return all ? 1 : 0;
}

int start_apply_uct(speller *sp, usercontroller *uct)
{
    if (sp == nullptr || uct == nullptr)
        return 0;
    usercontroller *empty = init_usercontroller();
    if (empty == nullptr)
        return 0;
    const int result = update_uct(empty, uct, sp);
    rm_usercontroller(empty);
    return result;
}

int update_uct(usercontroller *current, usercontroller *next, speller *sp)
{
    if (current == nullptr || next == nullptr || sp == nullptr)
        return 0;
    // Names next drops lose their dictionaries; those it turns off are deactivated.
    const uint32_t known = current->nb_entries;
    for (uint32_t i = 0; i < known; i++) {
        const uint32_t j = get_id_from_filename_uct(next, name_at(current, i));
        if (j == QV_NONE)
            rm_user_dic_speller(sp, dic_at(current, i));
        else if (get_is_active_uct(current, i) != 0 && get_is_active_uct(next, j) == 0)
            deactivate_user_dic_speller(sp, dic_at(current, i));
    }
    // New names are loaded (an empty dictionary when the file cannot be opened) and
    // appended to current, which then holds their numbers too, so a name next lists twice
    // shares one dictionary; names both know keep theirs; those next turns on are activated.
    for (uint32_t k = 0; k < next->nb_entries; k++) {
        const char *name = name_at(next, k);
        const uint32_t j = get_id_from_filename_uct(current, name);
        const bool fresh = j == QV_NONE;
        if (fresh) {
            FILE *file = fopen(name, "r");
            const uint32_t dic = file != nullptr ? load_user_dic_speller(sp, file) : new_user_dic_speller(sp);
            if (file != nullptr)
                fclose(file);
            set_at_dl_tab(next->dic_ids, k, static_cast<int32_t>(dic));
            const uint32_t before = current->nb_entries;
            if (add_udic_uct(current, name, 0) == before + 1)
                set_at_dl_tab(current->dic_ids, before, static_cast<int32_t>(dic));
        } else {
            set_at_dl_tab(next->dic_ids, k, get_at_dl_tab(current->dic_ids, j));
        }
        if (get_is_active_uct(next, k) != 0 && (fresh || get_is_active_uct(current, j) == 0))
            activate_user_dic_speller(sp, dic_at(next, k));
    }
    // next's default becomes current when it is not where current's default was.
    const uint32_t d = default_entry(next);
    if (d != QV_NONE) {
        const uint32_t i = get_id_from_filename_uct(current, name_at(next, d));
        if (i == QV_NONE || i != current->default_id)
            set_current_user_dic_speller(sp, dic_at(next, d));
    }
    return 1;
}
