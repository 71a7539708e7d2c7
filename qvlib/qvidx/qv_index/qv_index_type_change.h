// Type changes of a loaded legacy index: single document-type bits switched in memory, by
// internal id or by external id, and the type-change file <prefix>.modif that lists them.
// Document type t owns sets_per_type[t] consecutive bits of a document's row of type_bytes
// bytes, after the bits of the types before it, most significant bit of a byte first.
//
// The .modif file is text, one change per line: external id, type, bit within the type and
// value (0 clears, anything else sets), separated by one TAB each. Lines that do not begin
// with a digit are ignored; missing fields read as 0. The file is applied again at every
// load: changes never reach the stored index.
#pragma once

#include <cstdint>
#include <cstdio>

struct qv_index;

// Sets or clears bit b of type t of the document whose internal id is the decimal number in
// text. 1 when changed; 0 when the id is not below nb_docs, or when the type or bit is not
// one of the table's (nothing is written then).
int set_type_value_qv_index_type(qv_index *index, const char *text, uint32_t t, uint32_t b, uint32_t value);
// The same for the document the external id names, in the index or else in its aux index.
// 1 when a document was changed, else 0.
int set_type_value_with_externid_qv_index_type(qv_index *index, int32_t extern_id, uint32_t t, uint32_t b,
                                               uint32_t value);
// Applies the lines of an open type-change file; the number of documents changed.
uint32_t read_type_change_qv_index_type(qv_index *index, FILE *file);
// Applies the file at path: 1, or 0 when it does not open (a missing file is no error).
int load_type_change_qv_index_type(qv_index *index, const char *path);
