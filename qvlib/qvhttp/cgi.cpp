// CGI parameter sets, query splitting and parameter escaping.
#include "qvhttp/cgi.h"

#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/string_pools.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kInitialNames = 32;
constexpr uint64_t kNameBufferSize = 32;
constexpr uint64_t kValueBufferSize = 256;
const char kHexDigits[] = "0123456789ABCDEF";

int hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The byte of "%XY" at p (p at the "%"), or -1 when the two after it are not both
// hexadecimal digits (a NUL stops there too).
int escaped_byte(const char *p)
{
    if (p[1] == '\0' || p[2] == '\0')
        return -1;
    const int high = hex_digit(static_cast<unsigned char>(p[1]));
    const int low = hex_digit(static_cast<unsigned char>(p[2]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Percent-decodes text[0, n) into out (replacing it).
void decode_into(d_string *out, const char *text, size_t n)
{
    clear_d_string(out);
    for (size_t i = 0; i < n; i++) {
        const int byte = text[i] == '%' && i + 2 < n ? escaped_byte(text + i) : -1;
        if (byte >= 0) {
            d_string_add_char(out, byte);
            i += 2;
        } else {
            d_string_add_char(out, static_cast<unsigned char>(text[i]));
        }
    }
}

bool is_plain_param_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           strchr("!$'()*-._", c) != nullptr;
}

void append_encoded(d_string *out, const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        if (is_plain_param_byte(*p)) {
            d_string_add_char(out, *p);
        } else if (*p == ' ') {
            d_string_add_char(out, '+');
        } else {
            d_string_add_char(out, '%');
            d_string_add_char(out, kHexDigits[*p >> 4]);
            d_string_add_char(out, kHexDigits[*p & 15]);
        }
    }
}

d_strings *value_list(const cgi_params *set, const char *name)
{
    if (name == nullptr)
        return nullptr;
    const uint32_t number = get_info_hash_string(name, set->index);
    return number == QV_NONE ? nullptr : static_cast<d_strings *>(get_at_dp_tab(set->values, number));
}

// The pair in the buffers, as at "&" or the end, then both buffers emptied.
void end_pair(cgi_params *set)
{
    // The C text decides: a name decoded from "%00" alone is empty too.
    if (get_buff_d_string(set->name_buffer)[0] != '\0')
        add_param_value_cgi_params(set, get_buff_d_string(set->name_buffer), get_buff_d_string(set->value_buffer));
    clear_d_string(set->name_buffer);
    clear_d_string(set->value_buffer);
}

// Splits text (already "+"-free) at "&" and ";" and hands each decoded pair on.
uint32_t split_query(const char *query, cgi_pair_callback callback, void *data)
{
    d_string *name = init_d_string(kNameBufferSize);
    d_string *value = init_d_string(kValueBufferSize);
    uint32_t pieces = 0;
    if (name != nullptr && value != nullptr) {
        const char *p = query;
        while (*p != '\0') {
            const size_t n = strcspn(p, "&;");
            if (n > 0) {
                const char *equals = static_cast<const char *>(memchr(p, '=', n));
                const size_t name_length = equals != nullptr ? static_cast<size_t>(equals - p) : n;
                decode_into(name, p, name_length);
                if (equals != nullptr)
                    decode_into(value, equals + 1, n - name_length - 1);
                else
                    clear_d_string(value);
                callback(get_buff_d_string(name), get_buff_d_string(value), data);
                pieces++;
            }
            p += n;
            if (*p != '\0')
                p++;
        }
    }
    free_d_string(name);
    free_d_string(value);
    return pieces;
}

uint32_t split_plus_query(const char *query, cgi_pair_callback callback, void *data)
{
    d_string *copy = strdup_d_string(query);
    if (copy == nullptr)
        return 0;
    sedchar_d_string(copy, '+', ' ');
    const uint32_t pieces = split_query(get_buff_d_string(copy), callback, data);
    free_d_string(copy);
    return pieces;
}

}  // namespace

cgi_params *init_cgi_params()
{
    auto *set = static_cast<cgi_params *>(qv_alloc0(sizeof(cgi_params)));
    if (set == nullptr)
        return nullptr;
    set->index = init_hash_string(kInitialNames, 0);
    set->names = init_d_strings(kInitialNames);
    set->values = init_dp_tab(kInitialNames);
    set->list_pool = init_dds_engine();
    set->name_buffer = init_d_string(kNameBufferSize);
    set->value_buffer = init_d_string(kValueBufferSize);
    if (set->index == nullptr || set->names == nullptr || set->values == nullptr || set->list_pool == nullptr ||
        set->name_buffer == nullptr || set->value_buffer == nullptr) {
        free_cgi_params(set);
        return nullptr;
    }
    return set;
}

void free_cgi_params(cgi_params *set)
{
    if (set == nullptr)
        return;
    // The pool frees every list it handed out.
    if (set->list_pool != nullptr)
        rm_dds_engine(set->list_pool, 0);
    if (set->index != nullptr)
        free_hash_string(set->index);
    if (set->names != nullptr)
        rm_d_strings(set->names, 0);
    free_dp_tab(set->values);
    free_d_string(set->name_buffer);
    free_d_string(set->value_buffer);
    qv_free(set);
}

void clear_cgi_params(cgi_params *set)
{
    for (uint32_t i = 0; i < set->count; i++)
        release_dds_dds_engine(set->list_pool, static_cast<d_strings *>(get_at_dp_tab(set->values, i)));
    clear_dp_tab(set->values);
    clear_hash_string(set->index);
    clear_d_strings(set->names);
    set->count = 0;
}

int add_param_value_cgi_params(cgi_params *set, const char *name, const char *value)
{
    if (name == nullptr)
        return 0;
    d_strings *values = value_list(set, name);
    if (values == nullptr) {
        values = get_dds_dds_engine(set->list_pool);
        if (values == nullptr)
            return 0;
        // Numbered only once everything is in place, so a failure leaves no half name.
        if (!set_at_d_strings(set->names, set->count, name) ||
            call_set_at_dp_tab(set->values, set->count, values) == nullptr ||
            add_elt_hash_string(set->index, name, set->count) == HASH_STRING_ADD_FAILED) {
            release_dds_dds_engine(set->list_pool, values);
            call_set_at_dp_tab(set->values, set->count, nullptr);
            return 0;
        }
        set->count++;
    }
    return d_strings_add_str(values, value != nullptr ? value : "");
}

uint32_t parse_cgi_params(cgi_params *set, const char *text, uint32_t flags)
{
    if ((flags & (CGI_ADD | CGI_ADD_ALSO)) == 0)
        clear_cgi_params(set);
    clear_d_string(set->name_buffer);
    clear_d_string(set->value_buffer);
    if (text == nullptr)
        return set->count;
    d_string *part = set->name_buffer;
    for (const char *p = text; *p != '\0'; p++) {
        switch (*p) {
        case '%': {
            // A "%" with fewer than two bytes after it is dropped with them.
            if (p[1] == '\0' || p[2] == '\0') {
                p += strlen(p) - 1;
                break;
            }
            const int byte = escaped_byte(p);
            if (byte >= 0) {
                d_string_add_char(part, byte);
                p += 2;
            } else {
                d_string_add_char(part, '%');   // not an escape: kept as written
            }
            break;
        }
        case '&':
            end_pair(set);
            part = set->name_buffer;
            break;
        case '+':
            d_string_add_char(part, ' ');
            break;
        case '=':
            part = set->value_buffer;   // a second "=" is dropped
            break;
        case '?':
            break;
        default:
            d_string_add_char(part, static_cast<unsigned char>(*p));
            break;
        }
    }
    end_pair(set);
    return set->count;
}

uint32_t get_number_of_params_cgi_params(const cgi_params *set)
{
    return set->count;
}

const char *get_param_name_cgi_params(const cgi_params *set, uint32_t number)
{
    return number < set->count ? get_at_d_strings(nullptr, set->names, number) : nullptr;
}

uint32_t get_param_number_of_values_cgi_params(const cgi_params *set, const char *name)
{
    const d_strings *values = value_list(set, name);
    return values != nullptr ? get_nb_strings_d_strings(values) : 0;
}

const char *get_param_value_cgi_params(const cgi_params *set, const char *name, uint32_t index, uint32_t flags)
{
    const d_strings *values = value_list(set, name);
    if (values == nullptr || index >= get_nb_strings_d_strings(values))
        return (flags & CGI_EMPTY_TEXT) != 0 ? "" : nullptr;
    const char *value = get_at_d_strings(nullptr, values, index);
    return value[0] == '\0' && (flags & CGI_EMPTY_NULL) != 0 ? nullptr : value;
}

const char *to_string_cgi_params(const cgi_params *set, d_string *out, uint32_t flags)
{
    if ((flags & (CGI_ADD | CGI_ADD_ALSO)) == 0)
        clear_d_string(out);
    bool first = true;
    for (uint32_t number = 0; number < set->count; number++) {
        const auto *values = static_cast<const d_strings *>(get_at_dp_tab(set->values, number));
        const uint32_t n = values != nullptr ? get_nb_strings_d_strings(values) : 0;
        const char *name = get_at_d_strings(nullptr, set->names, number);
        for (uint32_t i = 0; i < n; i++) {
            if (first) {
                if ((flags & CGI_QUESTION) != 0)
                    d_string_add_char(out, '?');
                if ((flags & (CGI_ADD | CGI_QUESTION)) != 0)
                    d_string_add_char(out, '&');
                first = false;
            } else {
                d_string_add_char(out, '&');
            }
            append_encoded(out, name);
            d_string_add_char(out, '=');
            append_encoded(out, get_at_d_strings(nullptr, values, i));
        }
    }
    return get_buff_d_string(out);
}

uint32_t parse_cgi_arguments(const char *text, cgi_pair_callback callback, void *data)
{
    const char *question = text != nullptr ? strchr(text, '?') : nullptr;
    if (question == nullptr || callback == nullptr)
        return 0;
    return split_plus_query(question + 1, callback, data);
}

void av_cgi_enum_func(const char *name, const char *value, void *data)
{
    set_info_at_val(static_cast<at_val *>(data), name, value);
}

void hs_cgi_enum_func(const char *name, const char *value, void *data)
{
    add_string_elt_hash_string(static_cast<hash_string *>(data), name, value);
}

uint32_t cgi_parse(const char *text, at_val *map)
{
    return parse_cgi_arguments(text, av_cgi_enum_func, map);
}

uint32_t parse_cgi_args(hash_string *table)
{
    const char *query = getenv("QUERY_STRING");
    if (query == nullptr || query[0] == '\0')
        return 0;
    return split_plus_query(query, hs_cgi_enum_func, table);
}

const char *cgi_escape_param(d_string *out, const char *text)
{
    clear_d_string(out);
    if (pup_failed(text != nullptr, "cgi != NULL", "qvhttp/cgi/cgi", __LINE__, "cgi_escape_param"))
        return get_buff_d_string(out);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        d_string_add_char(out, '%');
        d_string_add_char(out, kHexDigits[*p >> 4]);
        d_string_add_char(out, kHexDigits[*p & 15]);
    }
    return get_buff_d_string(out);
}
