// Field lines of the XML collection and the field texts they select from a file's markup.
#include "qvidx/xml_collection/xml_fields.h"

#include <cstring>

#include "qvidx/gf_collection/gf_markup.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_strings_vector.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

// The element names after the "=": every comma-separated item, empty ones included, except
// an empty last item (a line ending in "," or "=" names no element there).
static int split_elements_xml_field(d_strings *out, const char *list)
{
    const char *item = list;
    for (;;) {
        const char *comma = std::strchr(item, ',');
        if (comma == nullptr)
            return *item == '\0' ? 1 : d_strings_add_str(out, item);
        if (d_strings_add_str_with_length(out, item, static_cast<uint32_t>(comma - item)) == 0)
            return 0;
        item = comma + 1;
    }
}

uint32_t read_field_lines_xml_collection(FILE *in, const char *path, d_strings *names, d_strings_vector *elements)
{
    d_strings *list = init_d_strings(16);
    if (list == nullptr)
        return 0;
    line_reader lines(in);
    uint32_t field_count = 0;
    while (lines.next()) {
        // The line is read as the C text it holds: a stray NUL ends it, and the CR before
        // that NUL goes as a line end's would.
        char *line = lines.text();
        size_t length = std::strlen(line);
        while (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        if (length == 0)
            continue;
        char *equal = std::strchr(line, '=');
        if (equal == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s: field line without \"=\": %s\n", path, line);
            rm_d_strings(list, 0);
            return 0;
        }
        clear_d_strings(list);
        if (d_strings_add_str_with_length(names, line, static_cast<uint32_t>(equal - line)) == 0 ||
            split_elements_xml_field(list, equal + 1) == 0 ||
            set_at_d_strings_vector(elements, field_count, list) == 0) {
            rm_d_strings(list, 0);
            return 0;   // memory error already raised
        }
        field_count++;
    }
    rm_d_strings(list, 0);
    // A read that broke off is no end of the text: the fields after it would be lost unseen.
    if (ferror(in) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot read file\n", path);
        return 0;
    }
    // Every file is cut into one document per field: without a field there is no document,
    // and the type arithmetic would divide by zero.
    if (field_count == 0)
        QV_RAISE(QV_ERR_ERROR, "%s: no field defined\n", path);
    return field_count;
}

int parser2(d_strings *texts, const d_strings_vector *element_lists, uint32_t field_count, const char *markup)
{
    d_strings *names = init_d_strings(16);
    d_string *value = init_d_string(100);
    d_string *text = init_d_string(1000);
    int ok = names != nullptr && value != nullptr && text != nullptr;
    for (uint32_t i = 0; ok && i < field_count; i++) {
        clear_d_string(text);
        const uint32_t nb_names = get_at_d_strings_vector(names, element_lists, i) == 0 ? 0 : get_nb_strings_d_strings(names);
        for (uint32_t j = 0; ok && j < nb_names; j++) {
            if (get_tag_in_file(get_at_d_strings(nullptr, names, j), value, markup) == 0)
                continue;
            ok = fast_strncat_d_string(text, get_buff_d_string(value), last_c_d_string(value)) &&
                 d_string_add_char(text, '\n');
        }
        if (ok)
            ok = set_at_d_strings(texts, i, last_c_d_string(text) == 0 ? "NULL" : get_buff_d_string(text));
    }
    rm_d_strings(names, 0);
    free_d_string(value);
    free_d_string(text);
    return ok;
}
