// html_special_char: the special-character file reader, entity decoding and encoding.
#include "qvtkzo/html_special_char.h"

#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

void rm_hsc(hsc *table)
{
    if (table == nullptr)
        return;
    free_hash_string(table->names);
    qv_free(table->texts);
    qv_free(table->entry_offsets);
    qv_free(table->entry_codes);
    qv_free(table->name_lengths);
    qv_free(table->next_by_byte);
    qv_free(table);
}

// The whole stream, NUL after its bytes; null when memory ran out or after the read error.
// The loader reports a failed growth only through the refusal figure, compared here.
static d_string *read_all(FILE *in)
{
    const uint64_t refused = qv_refused_allocations();
    d_string *all = init_d_string(4096);
    if (all == nullptr)
        return nullptr;
    load_binary_file_pointer_d_string(all, in);
    if (ferror(in)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Cannot read the special characters.");
        free_d_string(all);
        return nullptr;
    }
    if (qv_refused_allocations() != refused) {
        free_d_string(all);
        return nullptr;   // memory error already raised
    }
    return all;
}

// One line's entity: its code and its text through the first ";" (or the line end); false
// for a line of another form.
static bool parse_entry(std::string_view line, uint32_t *code, std::string_view *entity)
{
    size_t i = 0;
    uint32_t value = 0;
    // Low 8 bits only, so a long run of digits cannot overflow.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++)
        value = (value * 10 + static_cast<uint32_t>(line[i] - '0')) & 0xFF;
    if (i == 0 || i + 1 >= line.size() || line[i] != ':' || line[i + 1] != '&')
        return false;
    std::string_view rest = line.substr(i + 1);
    const size_t semicolon = rest.find(';');
    *entity = semicolon == std::string_view::npos ? rest : rest.substr(0, semicolon + 1);
    *code = value;
    return true;
}

// Chains the entries that decode by the byte after "&", each chain in file order; an entry
// with an empty name matches at every "&", so only the first of those counts.
static bool index_entries(hsc *table)
{
    const auto n = static_cast<uint64_t>(table->nb_entries) + 1;
    table->entry_codes = static_cast<int32_t *>(qv_alloc(n * sizeof(int32_t)));
    table->next_by_byte = static_cast<int32_t *>(qv_alloc(n * sizeof(int32_t)));
    table->name_lengths = static_cast<int32_t *>(qv_alloc(n * sizeof(int32_t)));
    if (table->entry_codes == nullptr || table->next_by_byte == nullptr || table->name_lengths == nullptr)
        return false;
    int32_t last[256];
    for (int b = 0; b < 256; b++)
        table->first_by_byte[b] = last[b] = -1;
    table->first_empty = -1;
    for (int32_t e = 0; e < table->nb_entries; e++) {
        const char *text = table->texts + table->entry_offsets[e];
        const uint32_t code = get_info_hash_string(text, table->names);
        const bool decodes = code != QV_NONE && (code & 0xFF) != 0;
        table->entry_codes[e] = decodes ? static_cast<int32_t>(code & 0xFF) : -1;
        table->next_by_byte[e] = -1;
        // Measured once here: decoding compares it at every "&".
        size_t length = strlen(text);
        if (length > 1 && text[length - 1] == ';')
            length--;
        table->name_lengths[e] = static_cast<int32_t>(length);
        if (!decodes)
            continue;
        const auto b = static_cast<unsigned char>(text[1]);
        if (b == '\0' || b == ';') {
            if (table->first_empty < 0)
                table->first_empty = e;
            continue;
        }
        if (last[b] < 0)
            table->first_by_byte[b] = e;
        else
            table->next_by_byte[last[b]] = e;
        last[b] = e;
    }
    return true;
}

hsc *load_from_file_html_special_char(FILE *in)
{
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "No stream to read the special characters from.");
        return nullptr;
    }
    auto *table = static_cast<hsc *>(qv_alloc0(sizeof(hsc)));
    d_string *file = table != nullptr ? read_all(in) : nullptr;
    if (file == nullptr) {
        qv_free(table);
        return nullptr;   // memory or read error already raised
    }
    const uint64_t length = last_c_d_string(file);
    table->names = init_hash_string(HSC_NAMES_BUCKETS, 1);
    // Each entry's line holds at least two bytes before its "&": room for its NUL.
    table->texts = static_cast<char *>(qv_alloc0(length + 1));
    // Every entry line holds at least three bytes, its line end or the file's end included.
    table->entry_offsets = static_cast<int32_t *>(qv_alloc((length / 3 + 1) * sizeof(int32_t)));
    bool ok = table->names != nullptr && table->texts != nullptr && table->entry_offsets != nullptr;
    for (int b = 0; b < 256; b++)
        table->offsets[b] = HSC_NO_ENTITY;
    std::string_view rest(get_buff_d_string(file), length);
    uint64_t used = 0;
    while (ok && !rest.empty()) {
        const size_t line_end = rest.find('\n');
        std::string_view line = rest.substr(0, line_end);
        rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        uint32_t code = 0;
        std::string_view entity;
        // A NUL inside the entity would cut its key short: such a line is of another form.
        if (!parse_entry(line, &code, &entity) || entity.find('\0') != std::string_view::npos)
            continue;
        char *at = table->texts + used;
        memcpy(at, entity.data(), entity.size());
        at[entity.size()] = '\0';
        table->offsets[code] = static_cast<int32_t>(used);
        table->entry_offsets[table->nb_entries] = static_cast<int32_t>(used);
        used += entity.size() + 1;
        table->nb_entries++;
        ok = add_elt_hash_string(table->names, at, code) != HASH_STRING_ADD_FAILED;
    }
    free_d_string(file);
    if (!ok || !index_entries(table)) {
        rm_hsc(table);
        return nullptr;
    }
    return table;
}

// The entry that decodes at the "&" at, its name's length through name_length; -1 for none.
static int32_t entity_at(const hsc *table, const char *at, size_t *name_length)
{
    // An entry with an empty name matches at every "&": entries after it no longer count.
    const int32_t stop = table->first_empty;
    for (int32_t e = table->first_by_byte[static_cast<unsigned char>(at[1])]; e >= 0 && (stop < 0 || e < stop);
         e = table->next_by_byte[e]) {
        const char *entity = table->texts + table->entry_offsets[e];
        const auto length = static_cast<size_t>(table->name_lengths[e]);
        if (strncmp(at, entity, length) == 0) {
            *name_length = length;
            return e;
        }
    }
    *name_length = 1;
    return stop;
}

char *html_entity_to_char(d_string *result, const char *text, const hsc *table)
{
    clear_d_string(result);
    const size_t n = strlen(text);
    if (!d_string_adapt_size(result, n))
        return nullptr;
    for (size_t i = 0; i < n;) {
        // The run up to the next "&" in one copy.
        const char *amp = strchr(text + i, '&');
        const size_t run = amp != nullptr ? static_cast<size_t>(amp - text) - i : n - i;
        if (run > 0 && !fast_strncat_d_string(result, text + i, run))
            return nullptr;
        i += run;
        if (i == n)
            break;
        size_t name_length = 0;
        const int32_t match = entity_at(table, text + i, &name_length);
        if (match < 0) {
            if (!d_string_add_char(result, '&'))
                return nullptr;
            i++;
            continue;
        }
        if (!d_string_add_char(result, table->entry_codes[match]))
            return nullptr;
        i += name_length;
        if (text[i] == ';')
            i++;
    }
    return get_buff_d_string(result);
}

static bool is_special(unsigned char c)
{
    return c >= 160 || c == '"' || c == '&' || c == '<' || c == '>';
}

char *char_to_html_entity(d_string *result, const char *text, const hsc *table)
{
    clear_d_string(result);
    if (!d_string_adapt_size(result, strlen(text)))
        return nullptr;
    // The whole text: a ";" is an ordinary byte, copied, and what follows it is converted.
    for (const char *p = text; *p != '\0'; p++) {
        const auto c = static_cast<unsigned char>(*p);
        const int32_t offset = is_special(c) ? table->offsets[c] : HSC_NO_ENTITY;
        if (offset == HSC_NO_ENTITY) {
            if (!d_string_add_char(result, c))
                return nullptr;
            continue;
        }
        const char *entity = table->texts + offset;
        const size_t length = strcspn(entity, ";");
        if (!fast_strncat_d_string(result, entity, length) || !d_string_add_char(result, ';'))
            return nullptr;
    }
    return get_buff_d_string(result);
}
