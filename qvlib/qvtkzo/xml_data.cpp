// xml_data: the flat field list of small XML documents, its parser, binary form and print.
#include "qvtkzo/xml_data.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char kRecord[] = "question/answer record";

// The tags that open a document, and the closing ones (after "</") that end it.
const char *const kDocumentOpenings[] = {"<xml>", "<?xml", "<sgml>", "<document>", "<qa>"};
const char *const kDocumentClosings[] = {"xml>", "sgml>", "document>", "qa>"};

bool starts_with(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Offsets are 32-bit in the record and in its file: a parse stops short of that size.
constexpr uint64_t kLargestStrings = INT32_MAX - 1;

void sync_lengths_xml_data(xml_data *x)
{
    x->names_len = static_cast<uint32_t>(last_c_d_string(x->names));
    x->texts_len = static_cast<uint32_t>(last_c_d_string(x->texts));
}

void clear_fields_xml_data(xml_data *x)
{
    x->nb_fields = 0;
    clear_d_string(x->names);
    clear_d_string(x->texts);
    sync_lengths_xml_data(x);
}

// Appends bytes to one of the record's strings; false when it would pass the 32-bit limit
// or memory ran out (nothing appended then).
bool append_xml_data(d_string *s, const char *bytes, uint64_t n)
{
    if (last_c_d_string(s) + n > kLargestStrings) {
        QV_RAISE(QV_ERR_ERROR, "Document too large for a %s.", kRecord);
        return false;
    }
    return memcat_d_string(s, bytes, n) == 1;
}

// A new field whose name is the n bytes at name: name offset, the name and its NUL, and the
// text offset at the current end of texts. False when memory ran out (no field added).
bool open_field_xml_data(xml_data *x, const char *name, uint64_t n)
{
    const uint32_t index = static_cast<uint32_t>(x->nb_fields);
    const uint64_t name_at = last_c_d_string(x->names);
    if (!append_xml_data(x->names, name, n) || !append_xml_data(x->names, "", 1) ||
        set_at_dl_tab(x->name_offsets, index, static_cast<int32_t>(name_at)) == nullptr ||
        set_at_dl_tab(x->text_offsets, index, static_cast<int32_t>(last_c_d_string(x->texts))) == nullptr) {
        set_last_char_pos_d_string(x->names, name_at);   // the name goes with the field
        get_buff_d_string(x->names)[name_at] = '\0';
        return false;
    }
    x->nb_fields++;
    return true;
}

int finish_parse_xml_data(xml_data *x, int result)
{
    sync_lengths_xml_data(x);
    return result;
}

}  // namespace

xml_data *init_xml_data()
{
    void *block = qv_alloc(sizeof(xml_data));
    if (block == nullptr)
        return nullptr;
    xml_data *x = new (block) xml_data{};
    x->name_offsets = init_dl_tab(XML_DATA_OFFSETS_ROOM);
    x->names = x->name_offsets == nullptr ? nullptr : init_d_string(XML_DATA_NAMES_ROOM);
    x->text_offsets = x->names == nullptr ? nullptr : init_dl_tab(XML_DATA_OFFSETS_ROOM);
    x->texts = x->text_offsets == nullptr ? nullptr : init_d_string(XML_DATA_TEXTS_ROOM);
    if (x->texts == nullptr) {
        free_xml_data(x);
        return nullptr;
    }
    return x;
}

void free_xml_data(xml_data *x)
{
    if (x == nullptr)
        return;
    free_dl_tab(x->name_offsets);
    free_d_string(x->names);
    free_dl_tab(x->text_offsets);
    free_d_string(x->texts);
    qv_free(x);
}

void rm_xml_data(xml_data *x) { free_xml_data(x); }

int parse_str_xml_data(xml_data *x, const char *document)
{
    clear_fields_xml_data(x);
    bool known = false;
    for (const char *opening : kDocumentOpenings)
        known = known || starts_with(document, opening);
    if (!known)
        return 0;
    const char *p = strchr(document, '>');
    if (p == nullptr)
        return 0;
    p++;
    while (*p != '\0') {
        if (*p != '<') {
            const size_t run = strcspn(p, "<");
            if (!append_xml_data(x->texts, p, run))
                return finish_parse_xml_data(x, 0);
            p += run;
            continue;
        }
        if (p[1] != '/') {
            const char *name = p + 1;
            const char *end = name + strcspn(name, ">");
            if (!open_field_xml_data(x, name, static_cast<uint64_t>(end - name)) || *end == '\0')
                return finish_parse_xml_data(x, 0);
            p = end + 1;
            continue;
        }
        for (const char *closing : kDocumentClosings)
            if (starts_with(p + 2, closing))
                return finish_parse_xml_data(x, 1);
        // A field's closing tag, whatever its name: the text opened last ends here.
        if (!append_xml_data(x->texts, "", 1))
            return finish_parse_xml_data(x, 0);
        const char *end = strchr(p + 2, '>');
        if (end == nullptr)
            return finish_parse_xml_data(x, 0);
        p = end + 1;
    }
    return finish_parse_xml_data(x, 0);
}

int parse_file_xml_data(xml_data *x, const char *path, d_string *buffer)
{
    d_string *own = nullptr;
    if (buffer == nullptr) {
        own = init_d_string(0);
        if (own == nullptr)
            return 0;
        buffer = own;
    }
    clear_d_string(buffer);
    int result = 0;
    if (load_binary_filename_d_string(buffer, path) == 1)
        result = parse_str_xml_data(x, get_buff_d_string(buffer));
    free_d_string(own);
    return result;
}

uint32_t has_field_xml_data(const xml_data *x, const char *name)
{
    for (int32_t i = 0; i < x->nb_fields; i++)
        if (strcmp(get_field_name_xml_data(x, static_cast<uint32_t>(i)), name) == 0)
            return static_cast<uint32_t>(i);
    return QV_NONE;
}

const char *get_field_text_xml_data(const xml_data *x, uint32_t index)
{
    if (x->nb_fields <= 0 || index >= static_cast<uint32_t>(x->nb_fields))
        return nullptr;
    return get_buff_d_string(x->texts) + get_at_dl_tab(x->text_offsets, index);
}

const char *get_field_name_xml_data(const xml_data *x, uint32_t index)
{
    if (x->nb_fields <= 0 || index >= static_cast<uint32_t>(x->nb_fields))
        return nullptr;
    return get_buff_d_string(x->names) + get_at_dl_tab(x->name_offsets, index);
}

int add_field_xml_data(xml_data *x, const char *name, const char *text)
{
    name = name == nullptr ? "" : name;
    text = text == nullptr ? "" : text;
    const uint64_t texts_at = last_c_d_string(x->texts);
    // A parse that ended inside a field left its text open: close it, or the new text
    // would read as its continuation.
    if (texts_at > 0 && get_buff_d_string(x->texts)[texts_at - 1] != '\0' && !append_xml_data(x->texts, "", 1))
        return 0;
    const uint64_t text_start = last_c_d_string(x->texts);
    if (!append_xml_data(x->texts, text, strlen(text)) || !append_xml_data(x->texts, "", 1) ||
        !open_field_xml_data(x, name, strlen(name))) {
        set_last_char_pos_d_string(x->texts, texts_at);
        get_buff_d_string(x->texts)[texts_at] = '\0';
        sync_lengths_xml_data(x);
        return 0;
    }
    set_at_dl_tab(x->text_offsets, static_cast<uint32_t>(x->nb_fields - 1), static_cast<int32_t>(text_start));
    sync_lengths_xml_data(x);
    return 1;
}

void display_xml_data(FILE *file, const xml_data *x)
{
    static const struct {
        const char *format;
        const char *field;
    } lines[] = {{"QUESTION: %s\n", "question"},
                 {"ANSWER: %s\n", "answer"},
                 {"TOPICS: %s\n", "topics"},
                 {"POPULARITY: %s\n", "popularity"}};
    for (const auto &line : lines) {
        const uint32_t index = has_field_xml_data(x, line.field);
        fprintf(file, line.format, index == QV_NONE ? "" : get_field_text_xml_data(x, index));
    }
}

// Record layout (little-endian, no header):
//   int32   nb_fields
//   nb_fields × int32 name offsets     each at most names_len
//   int32   names_len
//   names_len bytes of names           NUL-terminated names, one after another
//   nb_fields × int32 text offsets     each at most texts_len
//   int32   texts_len
//   texts_len bytes of texts
namespace {

bool write_offsets_xml_data(FILE *file, const dl_tab *offsets, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (qv_write_int32_t(file, get_at_dl_tab(offsets, static_cast<uint32_t>(i))) != 1)
            return false;
    return true;
}

bool write_bytes_xml_data(FILE *file, const d_string *s, uint32_t n)
{
    return qv_write_int32_t(file, static_cast<int32_t>(n)) == 1 &&
           (n == 0 || fwrite(get_buff_d_string(s), 1, n, file) == n);
}

// n offsets into table, each checked to lie in 0 .. limit once limit is known: the offsets
// come before the bytes they point into, so they are checked by the caller afterwards.
bool read_offsets_xml_data(FILE *file, dl_tab *table, int32_t n)
{
    if (!qv_check_remaining_bytes(file, 4 * static_cast<uint64_t>(n), kRecord) ||
        (n > 0 && dl_tab_adjust_size(table, static_cast<uint32_t>(n)) == 0))
        return false;
    if (qv_read_int32_array(file, get_pointer_dl_tab(table), static_cast<uint64_t>(n)) != static_cast<uint64_t>(n)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %d offsets announced", kRecord, n);
        return false;
    }
    return true;
}

bool read_bytes_xml_data(FILE *file, d_string *s, uint32_t *length, const char *what)
{
    int32_t n = 0;
    if (qv_try_read_int32_t(file, &n) != 1) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no length of its %s", kRecord, what);
        return false;
    }
    if (n < 0 || static_cast<uint64_t>(n) > kLargestStrings) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s length %d", kRecord, what, n);
        return false;
    }
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(n), kRecord))
        return false;
    if (!d_string_adjust_size(s, static_cast<uint64_t>(n) + 1))
        return false;
    if (fread_d_string(s, static_cast<uint64_t>(n), file) != static_cast<uint64_t>(n)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %d bytes of %s announced", kRecord, n, what);
        return false;
    }
    *length = static_cast<uint32_t>(n);
    return true;
}

bool offsets_within_xml_data(const dl_tab *offsets, int32_t n, uint32_t limit, const char *what)
{
    for (int32_t i = 0; i < n; i++) {
        const int32_t at = get_at_dl_tab(offsets, static_cast<uint32_t>(i));
        if (at < 0 || static_cast<uint32_t>(at) > limit) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s offset %d of field %d outside %u bytes", kRecord, what, at, i, limit);
            return false;
        }
    }
    return true;
}

}  // namespace

int write_xml_data(FILE *file, const xml_data *x)
{
    const int32_t n = x->nb_fields < 0 ? 0 : x->nb_fields;
    return qv_write_int32_t(file, n) == 1 && write_offsets_xml_data(file, x->name_offsets, n) &&
                   write_bytes_xml_data(file, x->names, x->names_len) &&
                   write_offsets_xml_data(file, x->text_offsets, n) && write_bytes_xml_data(file, x->texts, x->texts_len)
               ? 1
               : 0;
}

xml_data *read_xml_data(FILE *file)
{
    int32_t n = 0;
    if (qv_try_read_int32_t(file, &n) != 1) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no field count", kRecord);
        return nullptr;
    }
    if (n < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: field count %d", kRecord, n);
        return nullptr;
    }
    xml_data *x = init_xml_data();
    if (x == nullptr)
        return nullptr;
    if (!read_offsets_xml_data(file, x->name_offsets, n) || !read_bytes_xml_data(file, x->names, &x->names_len, "names") ||
        !offsets_within_xml_data(x->name_offsets, n, x->names_len, "name") ||
        !read_offsets_xml_data(file, x->text_offsets, n) || !read_bytes_xml_data(file, x->texts, &x->texts_len, "texts") ||
        !offsets_within_xml_data(x->text_offsets, n, x->texts_len, "text")) {
        free_xml_data(x);
        return nullptr;
    }
    x->nb_fields = n;
    return x;
}
