// stat_language_id: loading the per-language byte-pair score tables, scoring a text against
// each and choosing the best language.
#include "qvcharlang/stat_language_id/stat_language_id.h"

#include <cstring>

#include "qvcharlang/tool_files.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

static const char unable_to_open[] = "Unable to open %s.";

// The system reports this module's open failures without a function name.
#define STAT_RAISE(...) \
    pup_throw_exception_format(QV_ERR_ERROR, "stat_language_id", __LINE__, "UNKNOWN_FUNCTION_NAME", __VA_ARGS__)

// White space of the C locale: space, tab, line feed, vertical tab, form feed, carriage return.
static inline unsigned pair_byte(unsigned char c)
{
    return (c == ' ' || (c >= '\t' && c <= '\r')) ? STAT_LANGUAGE_ID_BLANK : c;
}

uint32_t pair_index_stat_language_id(unsigned char first, unsigned char second)
{
    return pair_byte(first) * 256 + pair_byte(second);
}

static void free_arrays(stat_language_id *sli)
{
    for (uint32_t i = 0; i < sli->nb_languages; i++) {
        free_d_string(sli->names[i]);
        qv_free(sli->tables[i]);
    }
    qv_free(sli->names);
    qv_free(sli->tables);
}

// Doubles the room of both arrays, zeroing the new slots; 0 when memory ran out (nothing changed).
static int grow_stat_language_id(stat_language_id *sli)
{
    const uint32_t capacity = sli->capacity * 2;
    d_string **names = static_cast<d_string **>(qv_alloc0(capacity * sizeof(d_string *)));
    double **tables = static_cast<double **>(qv_alloc0(capacity * sizeof(double *)));
    if (names == nullptr || tables == nullptr) {
        qv_free(names);
        qv_free(tables);
        return 0;
    }
    memcpy(names, sli->names, sli->nb_languages * sizeof(d_string *));
    memcpy(tables, sli->tables, sli->nb_languages * sizeof(double *));
    qv_free(sli->names);
    qv_free(sli->tables);
    sli->names = names;
    sli->tables = tables;
    sli->capacity = capacity;
    return 1;
}

// Table file layout: STAT_LANGUAGE_ID_PAIRS little-endian IEEE 754 doubles, no header.
// Reads the whole doubles the file holds, at most a table's worth, into bytes; the count.
static uint64_t read_table_bytes(FILE *in, unsigned char *bytes)
{
    uint64_t used = 0;
    while (used < STAT_LANGUAGE_ID_TABLE_BYTES) {
        const size_t got = fread(bytes + used, 1, STAT_LANGUAGE_ID_TABLE_BYTES - used, in);
        if (got == 0)
            break;
        used += got;
    }
    return used / 8;
}

// Loads one NAME=PATH line: 1 when the language was added or skipped, 0 when memory ran out.
static int load_language(stat_language_id *sli, const char *name, uint64_t name_length, const char *path,
                         unsigned char *buffer)
{
    FILE *in = open_regular_file_qvcharlang(path);
    if (in == nullptr) {
        STAT_RAISE(unable_to_open, path);
        return 1;
    }
    // Every table starts from zero: a short file leaves 0.0, never the last language's scores.
    memset(buffer, 0, STAT_LANGUAGE_ID_TABLE_BYTES);
    const uint64_t doubles = read_table_bytes(in, buffer);
    fclose(in);
    if (doubles == 0)
        return 1;
    if (sli->nb_languages == sli->capacity && !grow_stat_language_id(sli))
        return 0;
    double *table = static_cast<double *>(qv_alloc(STAT_LANGUAGE_ID_TABLE_BYTES));
    d_string *copy = init_d_string(name_length);
    if (table == nullptr || copy == nullptr || !memcpy_d_string(copy, name, name_length)) {
        qv_free(table);
        free_d_string(copy);
        return 0;
    }
    for (uint32_t i = 0; i < STAT_LANGUAGE_ID_PAIRS; i++) {
        const uint64_t bits = qv_decode_le(buffer + 8 * uint64_t(i), 8);
        memcpy(&table[i], &bits, sizeof(double));
    }
    sli->names[sli->nb_languages] = copy;
    sli->tables[sli->nb_languages] = table;
    sli->nb_languages++;
    return 1;
}

stat_language_id *load_stat_language_id(const char *config_path)
{
    unsigned char *buffer = static_cast<unsigned char *>(qv_alloc(STAT_LANGUAGE_ID_TABLE_BYTES));
    stat_language_id *sli = static_cast<stat_language_id *>(qv_alloc0(sizeof(stat_language_id)));
    if (sli != nullptr) {
        sli->capacity = STAT_LANGUAGE_ID_FIRST_CAPACITY;
        sli->names = static_cast<d_string **>(qv_alloc0(sli->capacity * sizeof(d_string *)));
        sli->tables = static_cast<double **>(qv_alloc0(sli->capacity * sizeof(double *)));
    }
    if (buffer == nullptr || sli == nullptr || sli->names == nullptr || sli->tables == nullptr) {
        if (sli != nullptr)
            free_arrays(sli);
        qv_free(sli);
        qv_free(buffer);
        return nullptr;
    }
    FILE *config = open_regular_file_qvcharlang(config_path);
    if (config == nullptr) {
        STAT_RAISE(unable_to_open, config_path == nullptr ? "(null)" : config_path);
        qv_free(buffer);
        return sli;
    }
    int ok = 1;
    line_reader lines(config);
    while (ok && lines.next()) {
        const char *line = lines.text();
        const char *equals = static_cast<const char *>(memchr(line, '=', lines.size()));
        if (equals == nullptr)
            continue;
        const char *path = equals + 1;
        // A NUL inside the path would make the file opened another than the one written.
        if (strlen(path) != lines.size() - uint64_t(path - line)) {
            STAT_RAISE(unable_to_open, path);
            continue;
        }
        ok = load_language(sli, line, uint64_t(equals - line), path, buffer);
    }
    fclose(config);
    qv_free(buffer);
    if (!ok) {
        free_arrays(sli);
        qv_free(sli);
        return nullptr;
    }
    return sli;
}

void rm_stat_language_id(stat_language_id *sli, int32_t owner)
{
    if (sli == nullptr || sli->owner != owner)
        return;
    if (sli->use_count > 1) {
        sli->use_count--;
        return;
    }
    free_arrays(sli);
    qv_free(sli);
}

double score_stat_language_id(const stat_language_id *sli, uint32_t language, const char *text, uint64_t length)
{
    if (sli == nullptr || language >= sli->nb_languages || text == nullptr || length < 2)
        return 0.0;
    const double *table = sli->tables[language];
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    double score = 0.0;
    for (uint64_t j = 0; j + 1 < length; j++)
        score += table[pair_index_stat_language_id(bytes[j], bytes[j + 1])];
    return score;
}

int lang_find_stat_language_id(d_string *name, const char *text, uint64_t length, const stat_language_id *sli)
{
    if (name == nullptr || text == nullptr || length < 2 || sli == nullptr || sli->nb_languages == 0)
        return 0;
    uint32_t chosen = 0;
    double best = score_stat_language_id(sli, 0, text, length);
    for (uint32_t language = 1; language < sli->nb_languages; language++) {
        const double score = score_stat_language_id(sli, language, text, length);
        if (score > best || best == 0.0) {
            chosen = language;
            best = score;
        }
    }
    const d_string *chosen_name = sli->names[chosen];
    return memcpy_d_string(name, get_buff_d_string(chosen_name), last_c_d_string(chosen_name)) ? 1 : 0;
}
