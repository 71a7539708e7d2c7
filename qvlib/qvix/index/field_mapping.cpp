// Field names and their numbers, and their stored form inside P.idx and P.rtr.
#include "qvix/index/field_mapping.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/g_hash_string.h"

namespace {

// Used for tables made by init_field_mapping; a mapping read from a file takes its tables from
// read_g_hash_string instead.
constexpr uint32_t FIELD_MAPPING_BUCKETS = 100;

field_mapping *empty_field_mapping()
{
    auto *mapping = static_cast<field_mapping *>(qv_alloc0(sizeof(field_mapping)));
    return mapping;   // counts 0, no tables
}

void free_field_mapping(field_mapping *mapping, int32_t owner)
{
    // The tables are ours alone, made with owner 0 whatever our holders call themselves.
    (void)owner;
    // Also reached from a half-made mapping, when one table could not be made or read.
    rm_g_hash_string(mapping->std_fields, 0);
    rm_g_hash_string(mapping->int_fields, 0);
    qv_free(mapping);
}

// Numbers run from 0 in the order names first arrive, and a known name gets its old number back:
// adding "title", "body", "title" gives 0, 1, 0.
uint32_t add_field(g_hash_string *table, int32_t *count, const char *name)
{
    const uint32_t known = get_info_g_hash_string(name, table);
    if (known != QV_NONE)
        return known;
    const uint32_t number = static_cast<uint32_t>(*count);
    if (add_elt_g_hash_string(table, name, number) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    // Raised only once the name is in the table, so a failed add uses up no number and the
    // sequence stays without gaps.
    ++*count;
    return number;
}

}  // namespace

field_mapping *init_field_mapping()
{
    field_mapping *mapping = empty_field_mapping();
    if (mapping == nullptr)
        return nullptr;
    // Each table has its own counter, so a name can be both a standard and an integer field, with
    // unrelated numbers.
    mapping->std_fields = init_g_hash_string(FIELD_MAPPING_BUCKETS, 0);
    mapping->int_fields = init_g_hash_string(FIELD_MAPPING_BUCKETS, 0);
    if (mapping->std_fields == nullptr || mapping->int_fields == nullptr) {
        free_field_mapping(mapping, 0);
        return nullptr;
    }
    return mapping;
}

uint32_t add_std_field_field_mapping(field_mapping *mapping, const char *name)
{
    return add_field(mapping->std_fields, &mapping->nb_std_fields, name);
}

uint32_t add_int_field_field_mapping(field_mapping *mapping, const char *name)
{
    return add_field(mapping->int_fields, &mapping->nb_int_fields, name);
}

// Stored form (little-endian):
//   int32  number of standard fields
//   the standard-name table (g_hash_string stream)
//   int32  number of integer fields
//   the integer-name table (g_hash_string stream)
int write_field_mapping(FILE *file, field_mapping *mapping)
{
    // The order must match read_field_mapping. The first failed write stops the chain and gives 0,
    // with the earlier parts already in the file.
    return qv_write_int32_t(file, mapping->nb_std_fields) && write_g_hash_string(file, mapping->std_fields) &&
        qv_write_int32_t(file, mapping->nb_int_fields) && write_g_hash_string(file, mapping->int_fields);
}

field_mapping *read_field_mapping(FILE *file)
{
    field_mapping *mapping = empty_field_mapping();
    if (mapping == nullptr)
        return nullptr;
    // The chain stops at the first part that cannot be read, which leaves the later tables null
    // for the clean-up.
    const bool read = qv_try_read_int32_t(file, &mapping->nb_std_fields) &&
        (mapping->std_fields = read_g_hash_string(file)) != nullptr &&
        qv_try_read_int32_t(file, &mapping->nb_int_fields) &&
        (mapping->int_fields = read_g_hash_string(file)) != nullptr;
    // A negative count is refused because add_field takes the next number from it: -1 would become
    // 4294967295.
    if (!read || mapping->nb_std_fields < 0 || mapping->nb_int_fields < 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated or corrupt field mapping");
        free_field_mapping(mapping, 0);
        return nullptr;
    }
    return mapping;
}

uint32_t get_std_field_id_field_mapping(const char *name, const field_mapping *mapping)
{
    // A lookup never adds the name; an unknown one gives QV_NONE, the value add_field tests for.
    return get_info_g_hash_string(name, mapping->std_fields);
}

uint32_t get_int_field_id_field_mapping(const char *name, const field_mapping *mapping)
{
    return get_info_g_hash_string(name, mapping->int_fields);
}

int32_t rm_field_mapping(field_mapping *mapping, int32_t owner)
{
    if (mapping == nullptr)
        return 0;
    // A count of 0 stands for one remaining holder. From 2, three calls are needed: they return 1,
    // 0 and 0, and only the third frees the mapping, so a result of 0 does not tell whether it
    // still exists.
    if (mapping->count > 0)
        return --mapping->count;
    free_field_mapping(mapping, owner);
    return 0;
}
