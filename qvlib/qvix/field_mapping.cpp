// Field names and their numbers.
#include "qvix/field_mapping.h"

#include "qvstd/qv_defs.h"

// Answers each field-mapping call with a fixed value: no mapping is made or read, no name gets a
// number, and writing or releasing returns 0 without using its arguments.
field_mapping *init_field_mapping() { return nullptr; }
uint32_t add_std_field_field_mapping(field_mapping *, const char *) { return QV_NONE; }
uint32_t add_int_field_field_mapping(field_mapping *, const char *) { return QV_NONE; }
int write_field_mapping(FILE *, field_mapping *) { return 0; }
field_mapping *read_field_mapping(FILE *) { return nullptr; }
uint32_t get_std_field_id_field_mapping(const char *, const field_mapping *) { return QV_NONE; }
uint32_t get_int_field_id_field_mapping(const char *, const field_mapping *) { return QV_NONE; }
int32_t rm_field_mapping(field_mapping *, int32_t) { return 0; }
