// field_mapping: the small numbers of an index collection's named fields. Standard (text)
// fields number the field of each indexed word; integer fields select a column of the
// per-document integer values. Stored inside P.idx and P.rtr.
//
// Sharing: count 0 means one holder; each further holder adds 1.
#pragma once

#include <cstdint>
#include <cstdio>

struct g_hash_string;

struct field_mapping {
    int32_t count;                // further holders; 0 = one holder
    int32_t nb_std_fields;
    g_hash_string *std_fields;    // standard field name -> field number
    int32_t nb_int_fields;
    g_hash_string *int_fields;    // integer field name -> column number
};

// A new mapping: count 0, no fields, two empty tables of 100 buckets; null when no memory.
field_mapping *init_field_mapping();
// Adds a name with the next number of its kind and keeps the count; the number, or QV_NONE
// when no memory.
uint32_t add_std_field_field_mapping(field_mapping *mapping, const char *name);
uint32_t add_int_field_field_mapping(field_mapping *mapping, const char *name);

// Stored form (little-endian):
//   int32  number of standard fields
//   the standard-name table in g_hash_string's stream format
//   int32  number of integer fields
//   the integer-name table in the same format
// Writing freezes both tables. 1 when all was written, else 0.
int write_field_mapping(FILE *file, field_mapping *mapping);
// A new mapping with count 0, or null after reporting (truncated or corrupt stream).
field_mapping *read_field_mapping(FILE *file);

// The field's number, or QV_NONE when the name is absent.
uint32_t get_std_field_id_field_mapping(const char *name, const field_mapping *mapping);
uint32_t get_int_field_id_field_mapping(const char *name, const field_mapping *mapping);

// Above 0 lowers the count and gives the new count; at 0 releases both tables (owner passed
// on) and the record, and gives 0. Null gives 0.
int32_t rm_field_mapping(field_mapping *mapping, int32_t owner);
