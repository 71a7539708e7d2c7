// What a parsed document yields against its collection configuration: the info text, the
// int and access fields, the unit texts with their Boolean terms, and the values read back
// from the info text.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/str_services.h"
#include "qvzp/xml_doc.h"

namespace {

// Decimal with atol's reading (leading blanks, sign, digits up to the first other byte),
// held to the 32 bits every date and field keeps; 0 when there is no number.
int32_t decimal_value(const char *text)
{
    if (text == nullptr)
        return 0;
    long value = strtol(text, nullptr, 10);   // saturates where atol would be undefined
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Whether one of the eight bytes of w is c: exact as a test of the whole word.
bool holds_byte(uint64_t w, unsigned char c)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t x = w ^ (ones * c);
    return ((x - ones) & ~x & (ones << 7)) != 0;
}

// Every CR and LF up to the first NUL a blank, in one pass; eight bytes are passed over at
// once while they hold neither.
void blank_line_ends(d_string *s)
{
    if (s->buff == nullptr || s->capacity == 0)
        return;
    char *p = s->buff;
    char *nul = static_cast<char *>(memchr(p, 0, s->capacity));
    char *end = nul != nullptr ? nul : p + s->capacity;
    for (uint64_t w; end - p >= 8; p += 8) {
        std::memcpy(&w, p, 8);
        if (!holds_byte(w, '\n') && !holds_byte(w, '\r'))
            continue;
        for (char *q = p; q < p + 8; q++)
            *q = *q == '\n' || *q == '\r' ? ' ' : *q;
    }
    for (; p < end; p++)
        *p = *p == '\n' || *p == '\r' ? ' ' : *p;
}

// visit(data) for the data of every element named name ("all": every element), in order,
// until it returns false.
template <class Visit> void for_each_data(const doc_xml *xml, const char *name, Visit visit)
{
    const bool every = strcmp(name, "all") == 0;
    for (uint32_t i = 0; i < num_elements_doc_xml(xml); i++) {
        const element_xml *e = get_element_doc_xml(xml, i);
        if (!every && qv_strcasecmp(get_element_name_xml(e), name) != 0)
            continue;
        for (uint32_t c = 0; c < e->child_count; c++)
            if (const element_xml *child = get_child_id_element_xml(e, c);
                child->type == ELEMENT_XML_DATA && !visit(child->data))
                return;
    }
}

// Bytes of the data of every element named name, with a separator before each piece: at
// least what element_data writes.
uint64_t element_data_bound(const doc_xml *xml, const char *name, uint64_t separator)
{
    uint64_t bytes = 0;
    for_each_data(xml, name, [&bytes, separator](const d_string *data) {
        bytes += separator + data->length;
        return true;
    });
    return bytes;
}

// The data of every element named name, joined by separator (none when null). out is sized
// to the text and the blank a unit adds: appends would grow it by a third and zero the
// room, which a document of several megabytes pays in pages.
void element_data(d_string *out, const ig_doc *doc, const char *name, const char *separator)
{
    clear_d_string(out);
    if (name != nullptr &&
        d_string_adapt_size(out, element_data_bound(doc->xml, name, separator != nullptr ? strlen(separator) : 0) + 2) == 0)
        return;
    if (separator == nullptr)
        get_element_data_doc_xml(out, doc->xml, name);
    else
        get_element_data_with_separator_doc_xml(out, doc->xml, name, separator);
}

// The only data piece of the elements named name, when it is not empty and can be taken
// whole (a heap string of one holder, with room for the unit's blank and NUL); else null.
d_string *sole_piece(const doc_xml *xml, const char *name)
{
    d_string *piece = nullptr;
    bool several = false;
    for_each_data(xml, name, [&piece, &several](d_string *data) {
        several = piece != nullptr || data == nullptr;
        piece = data;
        return !several;
    });
    if (several || piece == nullptr || piece->length == 0 || piece->pool != nullptr || piece->count != 1 ||
        piece->capacity < piece->length + 2)
        return nullptr;
    return piece;
}

// The value's bytes are moved out of the parse, which nothing reads after this; out's
// buffer goes to the parse in exchange. False when the value is not one piece that can go.
bool take_element_data(d_string *out, const ig_doc *doc, const char *name)
{
    d_string *piece = out->pool == nullptr ? sole_piece(doc->xml, name) : nullptr;
    if (piece == nullptr)
        return false;
    std::swap(out->buff, piece->buff);
    std::swap(out->length, piece->length);
    std::swap(out->capacity, piece->capacity);
    clear_d_string(piece);
    return true;
}

// Whether the elements of field may hold a date field the document's values read.
bool read_for_dates(const coll_context *context, const char *field)
{
    const auto meets = [field](const std::string &name) {
        return !name.empty() && (name == "all" || strcmp(field, "all") == 0 || qv_strcasecmp(name.c_str(), field) == 0);
    };
    return meets(context->date_field) || (context->to_date != 0 && meets(context->to_date_field));
}

bool is_boolean_field(const coll_context *context, const char *name)
{
    for (const coll_named_field &field : context->boolean_fields)
        if (field.name == name)
            return true;
    return false;
}

// Appends " term " for every non-empty piece of value cut at the separator; the number made.
int append_terms(ig_doc *doc, const char *field, const char *value, uint64_t length, bool standard)
{
    const char separator = get_boolean_term_separator_ig_doc();
    int made = 0;
    uint64_t start = 0;
    for (uint64_t i = 0; i <= length; i++) {
        if (i < length && value[i] != separator)
            continue;
        const unsigned piece = static_cast<unsigned>(i - start);
        const int ok = standard ? get_std_boolean_term_ig_doc(doc->term, field, value + start, piece)
                                : get_boolean_term_ig_doc(doc->term, field, value + start, piece);
        if (ok == 1) {
            d_string_add_char(doc->text, ' ');
            fast_strcat_d_string(doc->text, get_buff_d_string(doc->term));
            d_string_add_char(doc->text, ' ');
            made++;
        }
        start = i + 1;
    }
    return made;
}

// The value after key at the start of the info text or of one of its lines; null if none.
const char *info_line_value(const ig_doc *doc, const char *name)
{
    if (name == nullptr || name[0] == '\0' || doc->info == nullptr)
        return nullptr;
    const size_t name_length = strlen(name);
    const char *line = get_buff_d_string(doc->info);
    while (line != nullptr && *line != '\0') {
        if (strncmp(line, name, name_length) == 0 && line[name_length] == '=')
            return line + name_length + 1;
        line = strchr(line, '\n');
        if (line != nullptr)
            line++;
    }
    return nullptr;
}

}  // namespace

void set_info_ig_doc(ig_doc *doc)
{
    clear_d_string(doc->info);
    const coll_context *context = doc->context;
    if (context == nullptr)
        return;
    const uint64_t limit = context->max_info_size > 0 ? static_cast<uint64_t>(context->max_info_size) : 0;
    for (int32_t i = 0; i < get_nb_info_field_coll_context(context); i++) {
        const char *name = get_info_field_coll_context(context, i);
        get_element_data_doc_xml(doc->scratch, doc->xml, name);
        if (limit != 0 && last_c_d_string(doc->scratch) > limit) {
            set_at_d_string(doc->scratch, limit, 0);
            set_last_char_pos_d_string(doc->scratch, limit);
        }
        if (last_c_d_string(doc->scratch) == 0)
            get_default_text_for_info_field_coll_context(doc->scratch, context, i);
        // One line per field: a line break inside a value would forge the next line.
        blank_line_ends(doc->scratch);
        fast_strcat_d_string(doc->info, name);
        d_string_add_char(doc->info, '=');
        fast_strcat_d_string(doc->info, get_buff_d_string(doc->scratch));
        d_string_add_char(doc->info, '\n');
    }
    const int32_t nb_int = static_cast<int32_t>(context->int_fields.size());
    doc->nb_int_fields = 0;
    for (int32_t i = 0; i < nb_int; i++) {
        get_element_data_doc_xml(doc->scratch, doc->xml, context->int_fields[static_cast<size_t>(i)].c_str());
        if (set_at_dl_tab(doc->int_fields, static_cast<uint32_t>(i), decimal_value(get_buff_d_string(doc->scratch))) ==
            nullptr)
            break;   // memory: the fields read so far stay
        doc->nb_int_fields = i + 1;
    }
    if (!context->auth_field.empty() && !context->authtype_field.empty()) {
        get_element_data_doc_xml(doc->auth, doc->xml, context->auth_field.c_str());
        get_element_data_doc_xml(doc->scratch, doc->xml, context->authtype_field.c_str());
        doc->auth_type = decimal_value(get_buff_d_string(doc->scratch));
    }
}

void update_current_text_ig_doc(ig_doc *doc)
{
    update_unit_text_ig_doc(doc);
    update_concordance_ig_doc(doc);
}

void update_concordance_ig_doc(ig_doc *doc)
{
    clear_d_string(doc->concordance);
    doc->concordance_due = 0;
    uint64_t total = 0;
    for (uint64_t i = 0; i < doc->nb_concordance_spans; i++)
        total += get_at_dsz_tab(doc->concordance_spans, 2 * i + 1);
    // Sized to need, as the unit text was.
    if (total == 0 || d_string_adapt_size(doc->concordance, total + 1) == 0)
        return;
    const char *text = get_buff_d_string(doc->text);
    const uint64_t length = last_c_d_string(doc->text);
    for (uint64_t i = 0; i < doc->nb_concordance_spans; i++) {
        const uint64_t start = get_at_dsz_tab(doc->concordance_spans, 2 * i);
        const uint64_t n = get_at_dsz_tab(doc->concordance_spans, 2 * i + 1);
        if (start <= length && n <= length - start)
            fast_strncat_d_string(doc->concordance, text + start, n);
    }
    blank_line_ends(doc->concordance);
}

void update_unit_text_ig_doc(ig_doc *doc)
{
    clear_d_string(doc->text);
    clear_d_string(doc->concordance);
    doc->nb_concordance_spans = 0;
    doc->concordance_due = 1;
    const coll_context *context = doc->context;
    if (context == nullptr)
        return;
    const int32_t t = doc->current_type;
    const char separator[2] = {get_boolean_term_separator_ig_doc(), '\0'};
    const bool line_type = t >= 0 && static_cast<size_t>(t) < context->std_types.size() &&
                           context->std_types[static_cast<size_t>(t)].line_type;
    const bool wildcard = is_wildcard_field_coll_context(context, t) != 0;
    const int32_t nb_fields = get_nb_std_fields_in_type_coll_context(context, t);
    // The Boolean fields of a fresh document are read after the std fields.
    const bool last_reader = doc->parse_after_unit != IG_DOC_PARSE_READ &&
                             (doc->fresh != 1 || get_nb_boolean_field_coll_context(context) == 0);
    for (int32_t j = 0; j < nb_fields; j++) {
        if (get_std_field_in_type_coll_context(doc->piece, context, t, j) != 1)
            continue;
        const char *field = get_buff_d_string(doc->piece);
        const bool boolean = is_boolean_field(context, field);
        const bool taken = last_reader && j == nb_fields - 1 && !boolean && last_c_d_string(doc->text) == 0 &&
                           (doc->parse_after_unit == IG_DOC_PARSE_UNREAD || !read_for_dates(context, field)) &&
                           take_element_data(doc->scratch, doc, field);
        if (!taken)
            element_data(doc->scratch, doc, field, separator);
        if (last_c_d_string(doc->scratch) == 0)
            get_default_text_for_type_coll_context(doc->scratch, context, t, j);
        const uint64_t length = last_c_d_string(doc->scratch);
        if (length > 0)
            d_string_add_char(doc->scratch, ' ');
        // The first value becomes the unit text without a copy, unless Boolean terms are made
        // from it while the unit text grows.
        const uint64_t start = last_c_d_string(doc->text);
        if (start == 0 && !boolean)
            std::swap(doc->text, doc->scratch);
        else
            fast_strcat_d_string(doc->text, get_buff_d_string(doc->scratch));
        const char *value = boolean ? get_buff_d_string(doc->scratch) : get_buff_d_string(doc->text) + start;
        if (!line_type) {
            // The value is these bytes of the unit text: the concordance is made from them
            // later, when the parse may be gone.
            const uint64_t value_length = boolean ? last_c_d_string(doc->scratch) : last_c_d_string(doc->text) - start;
            const uint64_t k = doc->nb_concordance_spans;
            if (set_at_dsz_tab(doc->concordance_spans, 2 * k, start) != nullptr &&
                set_at_dsz_tab(doc->concordance_spans, 2 * k + 1, value_length) != nullptr)
                doc->nb_concordance_spans = k + 1;
        }
        if (wildcard && length > 0)
            fast_strcat_d_string(doc->wildcard_text, value);   // its blank already follows
        if (boolean)
            append_terms(doc, field, value, length, true);
    }
    if (doc->fresh != 1)
        return;
    for (int32_t k = 0; k < get_nb_boolean_field_coll_context(context); k++) {
        const char *field = get_boolean_field_coll_context(context, k);
        element_data(doc->scratch, doc, field, separator);
        if (append_terms(doc, field, get_buff_d_string(doc->scratch), last_c_d_string(doc->scratch), false) > 0)
            continue;
        get_default_text_for_bln_field_coll_context(doc->scratch, context, k);
        if (get_boolean_term_ig_doc(doc->term, field, get_buff_d_string(doc->scratch),
                                    static_cast<unsigned>(last_c_d_string(doc->scratch))) == 1) {
            d_string_add_char(doc->text, ' ');
            fast_strcat_d_string(doc->text, get_buff_d_string(doc->term));
            d_string_add_char(doc->text, ' ');
        }
    }
}

const char *get_concordance_ig_doc(ig_doc *doc)
{
    if (doc->concordance_due != 0)
        update_concordance_ig_doc(doc);
    return get_buff_d_string(doc->concordance);
}

int32_t time_stamp_ig_doc(ig_doc *doc)
{
    if (doc->context == nullptr || doc->context->date_field.empty())
        return 0;
    get_element_data_doc_xml(doc->scratch, doc->xml, doc->context->date_field.c_str());
    return decimal_value(get_buff_d_string(doc->scratch));
}

int32_t int_sorter_ig_doc(ig_doc *doc)
{
    if (doc->context == nullptr || doc->context->sort_field.empty())
        return 0;
    const char *at = strstr(get_buff_d_string(doc->info), doc->context->sort_field.c_str());
    return at != nullptr ? decimal_value(at + doc->context->sort_field.size()) : 0;
}

int32_t get_number_from_info_field_ig_doc(ig_doc *doc, const char *name)
{
    return decimal_value(info_line_value(doc, name));
}

float get_float_from_info_field_ig_doc(ig_doc *doc, const char *name)
{
    const char *value = info_line_value(doc, name);
    return value != nullptr ? static_cast<float>(strtod(value, nullptr)) : 0.0f;
}

void add_schemaless_field_ig_doc(ig_doc *doc)
{
    coll_context *context = doc->context;
    if (context == nullptr || context->schemaless == 0)
        return;
    for (uint32_t i = 0; i < num_elements_doc_xml(doc->xml); i++) {
        const element_xml *element = get_element_doc_xml(doc->xml, i);
        const char *name = element != nullptr ? get_element_name_xml(element) : nullptr;
        if (name == nullptr || name[0] == '\0')
            continue;
        if (strstr(name, "STDXXX") != nullptr)
            add_standard_field_coll_context(context, name);
        if (strstr(name, "BLNXXX") != nullptr) {
            add_standard_field_coll_context(context, name);
            add_boolean_field_coll_context(context, name);
        }
        if (strstr(name, "INFXXX") != nullptr)
            add_info_field_coll_context(context, name);
    }
}
