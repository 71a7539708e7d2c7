// hash_map: two string vectors beside two string hash tables, so that a key finds its
// number and a number its key, and values are interned once each. Its stream keeps both
// sides; its memory image is the record followed by the members' own images.
#include "zade/hash_map.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

static const char number_too_big[] = "number is too big";

// ---------------------------------------------------------------------------------------
// Life cycle.

hash_map *init_hash_map(uint32_t size)
{
    auto *map = static_cast<hash_map *>(qv_alloc0(sizeof(hash_map)));
    if (map == nullptr)
        return nullptr;
    map->keys_table = init_hash_string(size, 0);
    map->keys = init_d_strings(size);
    map->values_table = init_hash_string(size, 0);
    map->values = init_d_strings(size);
    if (map->keys_table == nullptr || map->keys == nullptr || map->values_table == nullptr || map->values == nullptr) {
        free_hash_map(map);
        return nullptr;
    }
    return map;
}

void free_hash_map(hash_map *map)
{
    if (map == nullptr)
        return;
    switch (map->mapped) {
    case HASH_MAP_MAPPED_REGION:
        return;   // every record of the copy lives in the region
    case HASH_MAP_MAPPED_HEAP:
        free_hash_string(map->keys_table);   // frees a mapped table's heap copies only
        free_hash_string(map->values_table);
        free_offset_pointers_d_strings(map->keys);
        free_offset_pointers_d_strings(map->values);
        break;
    default:
        free_hash_string(map->keys_table);
        free_hash_string(map->values_table);
        rm_d_strings(map->keys, 0);
        rm_d_strings(map->values, 0);
        break;
    }
    qv_free(map);
}

// ---------------------------------------------------------------------------------------
// Numbers and values.

static bool writable(const hash_map *map)
{
    return QV_FAILED(map->mapped == HASH_MAP_OWNED) == 0;
}

uint32_t set_hash_map(hash_map *map, const char *key, uint32_t number)
{
    if (QV_FAILED(map != nullptr) || QV_FAILED(key != nullptr))
        return 0;
    if (!writable(map))
        return nb_elt_hash_string(map->keys_table);
    if (number >= QV_NONE) {
        // Checked here, before the key vector grows to the number.
        QV_RAISE(QV_ERR_ERROR, "%s", number_too_big);
        return nb_elt_hash_string(map->keys_table);
    }
    if (!set_at_d_strings(map->keys, number, key) ||
        add_elt_hash_string(map->keys_table, key, number) == HASH_STRING_ADD_FAILED)
        return 0;
    return nb_elt_hash_string(map->keys_table);
}

uint32_t get_value_hash_map(const hash_map *map, const char *key)
{
    if (QV_FAILED(map != nullptr))
        return QV_NONE;
    return get_info_hash_string(key, map->keys_table);
}

const char *get_key_hash_map(const hash_map *map, uint32_t number)
{
    if (QV_FAILED(map != nullptr))
        return "";
    return get_at_d_strings(nullptr, map->keys, number);
}

uint32_t set_info_hash_map(hash_map *map, const char *key, const char *value)
{
    if (QV_FAILED(map != nullptr) || QV_FAILED(key != nullptr) || QV_FAILED(value != nullptr))
        return 0;
    if (!writable(map))
        return nb_elt_hash_string(map->keys_table);
    uint32_t number = get_info_hash_string(value, map->values_table);
    if (number == QV_NONE) {
        number = map->nb_values;
        // The count moves last: a failure leaves a slot the next value overwrites.
        if (!set_at_d_strings(map->values, number, value) ||
            add_elt_hash_string(map->values_table, value, number) == HASH_STRING_ADD_FAILED)
            return 0;
        map->nb_values++;
    }
    if (!set_at_d_strings(map->keys, number, key) ||
        add_elt_hash_string(map->keys_table, key, number) == HASH_STRING_ADD_FAILED)
        return 0;
    return nb_elt_hash_string(map->keys_table);
}

const char *get_info_hash_map(const hash_map *map, const char *key)
{
    if (QV_FAILED(map != nullptr))
        return nullptr;
    uint32_t number = get_info_hash_string(key, map->keys_table);
    // Keys set with set_hash_map, or read from a stream without values, have no value.
    if (number == QV_NONE || number >= map->nb_values)
        return nullptr;
    return get_at_d_strings(nullptr, map->values, number);
}

hash_map *build_info_hash_map(const char *path)
{
    hash_map *map = init_hash_map(HASH_MAP_BUILD_SIZE);
    if (map == nullptr || path == nullptr)
        return map;
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return map;   // no pairs, and no error
    d_string *line = init_d_string(1000);
    if (line == nullptr) {
        p_fclose(file);
        free_hash_map(map);
        return nullptr;
    }
    while (d_string_fgets(line, file)) {
        char *key = get_buff_d_string(line);
        if (key[0] == '\0')
            continue;
        char *comma = strchr(key, ',');
        const char *value = "";
        if (comma != nullptr) {
            *comma = '\0';
            value = comma + 1;
        }
        if (set_info_hash_map(map, key, value) == 0) {
            free_hash_map(map);
            map = nullptr;
            break;
        }
    }
    free_d_string(line);
    p_fclose(file);
    return map;
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian int32 unless said otherwise):
//   4274627                  type code
//   2                        version
//   hash_string stream       key table
//   d_strings record         keys
//   hash_string stream       value table
//   d_strings record         values
//   value count              equal to the number of values
// Older streams begin with the key table itself (8389273) and end after the keys.

int write_hash_map(FILE *file, const hash_map *map)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(map != nullptr))
        return 0;
    int ok = qv_write_int32_t(file, HASH_MAP_FILE_TYPE) & qv_write_int32_t(file, HASH_MAP_VERSION);
    ok = ok && write_hash_string(file, map->keys_table) && write_d_strings(file, map->keys) &&
         write_hash_string(file, map->values_table) && write_d_strings(file, map->values) &&
         qv_write_int32_t(file, static_cast<int32_t>(map->nb_values));
    return ok ? 1 : 0;
}

// A map of the members read; frees them all and gives null when one is missing.
static hash_map *assemble_map(hash_string *keys_table, d_strings *keys, hash_string *values_table, d_strings *values,
                              uint32_t nb_values)
{
    auto *map = static_cast<hash_map *>(keys_table != nullptr && keys != nullptr && values_table != nullptr &&
                                                 values != nullptr
                                             ? qv_alloc0(sizeof(hash_map))
                                             : nullptr);
    if (map == nullptr) {
        free_hash_string(keys_table);
        free_hash_string(values_table);
        rm_d_strings(keys, 0);
        rm_d_strings(values, 0);
        return nullptr;
    }
    map->keys_table = keys_table;
    map->keys = keys;
    map->values_table = values_table;
    map->values = values;
    map->nb_values = nb_values;
    return map;
}

// The older layout: the key table (its type code already read) and the keys.
static hash_map *read_keys_only(FILE *file)
{
    if (fseek(file, -4, SEEK_CUR) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt hash map: %s", "a stream without header must be seekable");
        return nullptr;
    }
    hash_string *keys_table = read_hash_string(file);
    if (keys_table == nullptr)
        return nullptr;
    d_strings *keys = fread_d_strings(file);
    if (keys == nullptr) {
        free_hash_string(keys_table);
        return nullptr;
    }
    // The value side was never stored: an empty one keeps the map usable.
    return assemble_map(keys_table, keys, init_hash_string(0, 0), init_d_strings(0), 0);
}

hash_map *read_hash_map(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt hash map: %s", "truncated");
        return nullptr;
    }
    if (type == HASH_STRING_FILE_TYPE)
        return read_keys_only(file);
    if (type != HASH_MAP_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)", static_cast<uint32_t>(type));
        return nullptr;
    }
    int32_t version = 0;
    qv_try_read_int32_t(file, &version);
    if (version != HASH_MAP_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)", static_cast<uint32_t>(version));
        return nullptr;
    }
    // Each reader raises its own error; what was read so far is freed.
    hash_string *keys_table = read_hash_string(file);
    d_strings *keys = keys_table != nullptr ? fread_d_strings(file) : nullptr;
    hash_string *values_table = keys != nullptr ? read_hash_string(file) : nullptr;
    d_strings *values = values_table != nullptr ? fread_d_strings(file) : nullptr;
    int32_t nb_values = 0;
    if (values != nullptr) {
        if (!qv_try_read_int32_t(file, &nb_values)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt hash map: %s", "truncated");
            rm_d_strings(values, 0);
            values = nullptr;
        } else if (static_cast<uint32_t>(nb_values) != get_nb_strings_d_strings(values)) {
            // Lookups index the values by the numbers below this count.
            QV_RAISE(QV_ERR_ERROR, "Corrupt hash map: value count %u for %u values", static_cast<uint32_t>(nb_values),
                     get_nb_strings_d_strings(values));
            rm_d_strings(values, 0);
            values = nullptr;
        }
    }
    return assemble_map(keys_table, keys, values_table, values, static_cast<uint32_t>(nb_values));
}

// ---------------------------------------------------------------------------------------
// Memory image:
//   0   8   key table image place       (0 when absent)
//   8   8   keys image place
//   16  8   value table image place
//   24  8   values image place
//   32  4   value count
//   36  4   0
//   40      the present members' images in that order, each at a multiple of 8

// The nested images a map holds, in image order.
static constexpr const image_nested_ops &kTableOps =
    nested_image_ops<hash_string, mem_hash_string, serialize_hash_string, serialize_to_file_hash_string,
                     offset_pointers_hash_string_with_plmr>;
static constexpr const image_nested_ops &kStringsOps =
    nested_image_ops<d_strings, mem_d_strings, serialize_d_strings, serialize_to_file_d_strings,
                     offset_pointers_d_strings_with_plmr>;
static const image_field<hash_map> kImageFields[] = {
    image_nested<hash_map>(offsetof(hash_map, keys_table), kTableOps),
    image_nested<hash_map>(offsetof(hash_map, keys), kStringsOps),
    image_nested<hash_map>(offsetof(hash_map, values_table), kTableOps),
    image_nested<hash_map>(offsetof(hash_map, values), kStringsOps),
};

uint64_t mem_hash_map(const hash_map *map)
{
    return mem_image_fields(map, kImageFields);
}

// The value count; the mapped word stays 0.
static void fill_image_record(hash_map *record, const hash_map *map)
{
    record->nb_values = map->nb_values;
}

uint64_t serialize_hash_map(void *buffer, const hash_map *map)
{
    return serialize_image_fields(buffer, map, kImageFields, {fill_image_record});
}

uint64_t serialize_to_file_hash_map(FILE *file, const hash_map *map)
{
    long start = ftell(file);
    if (start < 0 || start % 8 != 0)
        return 0;
    return serialize_to_file_image_fields(file, map, kImageFields, {fill_image_record});
}

hash_map *offset_pointers_hash_map_with_plmr(const hash_map *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(hash_map), 8))
        return nullptr;
    auto *map = static_cast<hash_map *>(region != nullptr ? plmr_alloc(region, sizeof(hash_map))
                                                          : qv_alloc(sizeof(hash_map)));
    if (map == nullptr)
        return nullptr;
    memset(map, 0, sizeof(hash_map));
    map->nb_values = image->nb_values;
    map->mapped = region != nullptr ? HASH_MAP_MAPPED_REGION : HASH_MAP_MAPPED_HEAP;
    // A failure leaves the members made so far in map, for free_hash_map below.
    bool ok = relocate_image_fields(extent, image, map, region, kImageFields) != 0;
    // Every map has its four members: readers follow them unchecked.
    if (ok && (map->keys_table == nullptr || map->keys == nullptr || map->values_table == nullptr ||
               map->values == nullptr)) {
        image_corrupt(extent);
        ok = false;
    }
    if (!ok) {
        free_hash_map(map);
        return nullptr;
    }
    return map;
}

hash_map *offset_pointers_hash_map(const hash_map *image, const image_extent *extent)
{
    return offset_pointers_hash_map_with_plmr(image, extent, nullptr);
}
