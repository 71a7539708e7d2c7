// ss_map: positions in a hash_string, values in a d_strings, both written by their own writers.
#include "zade/ss_map.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

// Builds an empty map, or answers null once the parts already made are freed again.
ss_map *init_ss_map()
{
    ss_map *map = static_cast<ss_map *>(qv_alloc0(sizeof(ss_map)));
    if (map == nullptr)
        return nullptr;
    map->keys = init_hash_string(SS_MAP_KEYS_SIZE, 0);
    map->values = init_d_strings(SS_MAP_VALUES_ROOM);
    // Both parts are tried before either is tested, so one branch handles either failure and
    // free_ss_map takes the half-built map apart.
    if (map->keys == nullptr || map->values == nullptr) {
        free_ss_map(map);
        return nullptr;
    }
    return map;
}

void free_ss_map(ss_map *map)
{
    if (map == nullptr)
        return;
    free_hash_string(map->keys);
    // The values can be null here after a failed init or read, and the test keeps owner from being
    // read through a null pointer.
    if (map->values != nullptr)
        rm_d_strings(map->values, map->values->owner);
    qv_free(map);
}

int set_ss_map(ss_map *map, const char *key, const char *value)
{
    if (QV_FAILED(map != nullptr && key != nullptr && value != nullptr))
        return 0;
    // The count before the append is the index the new value gets: with three values stored, the
    // new one lands at 3.
    const uint32_t position = get_nb_strings_d_strings(map->values);
    // Value first, key second: a failed append returns before the table is touched, so the key is
    // not given a position that holds nothing.
    if (d_strings_add_str(map->values, value) == 0)
        return 0;
    return add_elt_hash_string(map->keys, key, position) == HASH_STRING_ADD_FAILED ? 0 : 1;
}

int get_ss_map(const ss_map *map, const char *key, d_string *out)
{
    if (map == nullptr || key == nullptr)
        return 0;
    const uint32_t position = get_info_hash_string(key, map->keys);
    if (position == QV_NONE)
        return 0;
    get_at_d_strings(out, map->values, position);
    return 1;
}

int write_ss_map(const ss_map *map, FILE *file)
{
    if (QV_FAILED(map != nullptr && file != nullptr))
        return 0;
    // The chain stops at the first write that fails. Its order is the one read_ss_map reads in, so
    // the two must change together.
    return qv_write_int32_t(file, SS_MAP_FILE_TYPE) != 0 && qv_write_int32_t(file, SS_MAP_VERSION) != 0 &&
                   write_hash_string(file, map->keys) != 0 && write_d_strings(file, map->values) != 0
               ? 1
               : 0;
}

int save_ss_map(const ss_map *map, const char *path)
{
    FILE *file = path == nullptr ? nullptr : fopen(path, "wb");
    if (file == nullptr)
        return -1;
    // The result is kept rather than returned at once because the file must still be closed; the
    // close stands first in the test below, so a failed write cannot skip it.
    const int written = write_ss_map(map, file);
    // A map that did not reach the disk is not reported as saved.
    return fclose(file) == 0 && written != 0 ? 0 : -1;
}

namespace {

// Answers 0 for a position outside the vector: with three values, 0 to 2 pass and 3 does not.
int position_in_range(const char *, uint32_t, uint32_t info, void *user)
{
    return info < *static_cast<const uint32_t *>(user) ? 1 : 0;
}

}  // namespace

ss_map *read_ss_map(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    // Zero matches neither the type code nor the version, so a read that stores nothing ends in
    // one of the two errors.
    int32_t type = 0, version = 0;
    qv_try_read_int32_t(file, &type);
    if (type != SS_MAP_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)", static_cast<uint32_t>(type));
        return nullptr;
    }
    qv_try_read_int32_t(file, &version);
    if (version != SS_MAP_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)", static_cast<uint32_t>(version));
        return nullptr;
    }
    ss_map *map = static_cast<ss_map *>(qv_alloc0(sizeof(ss_map)));
    if (map == nullptr)
        return nullptr;
    map->keys = read_hash_string(file);
    if (map->keys != nullptr)
        map->values = read_d_strings(nullptr, file);
    if (map->keys == nullptr || map->values == nullptr) {
        free_ss_map(map);
        return nullptr;
    }
    // Every key must point at a value the vector holds.
    uint32_t nb_values = get_nb_strings_d_strings(map->values);
    // The key count is asked as well, so that a zero answer for an empty table is not taken for
    // corruption.
    if (enumerate_hash_string(map->keys, position_in_range, &nb_values) == 0 && nb_elt_hash_string(map->keys) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt string map: %s", "a key points past the values");
        free_ss_map(map);
        return nullptr;
    }
    return map;
}

ss_map *load_ss_map(const char *path)
{
    FILE *file = path == nullptr ? nullptr : fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    ss_map *map = read_ss_map(file);
    fclose(file);
    return map;
}
