// The field configuration of the XML collection and the field texts it selects. A field
// line "<field name>=<element>[,<element>...]" groups element names into one field; every
// file then yields one document per field, whose text is the values of its elements. The
// element values themselves come from the tagged-file collection's extraction.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct d_strings_vector;

// Field configuration. Non-empty lines only, without their CR and LF; line i defines field i.
// Appends each field's name to names and stores its element names as entry i of elements
// (an empty item inside the list is an element name, an empty last item is dropped).
// The number of fields read, or 0 after raising (code 0) "%s: no field defined\n" for a
// text without a field line, "%s: field line without \"=\": %s\n", or "%s: cannot read
// file\n" when reading broke off; path names the text in the messages. names and elements
// may hold the first lines read when 0 is returned.
uint32_t read_field_lines_xml_collection(FILE *in, const char *path, d_strings *names, d_strings_vector *elements);

// Field texts (`parser2`): for each field i below field_count, the non-empty values in the
// markup of its elements, in order, each followed by "\n" (the first matching element of a
// name only), stored as string i of texts; "NULL" for a field none of whose elements has a
// value. 1, or 0 when texts could not grow (raised there).
int parser2(d_strings *texts, const d_strings_vector *element_lists, uint32_t field_count, const char *markup);
