// ascii_dec: the entity code file reader, the name list and the byte translation.
#include "qvtkzo/ascii_dec.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

// HTML 4 entity names of the ISO 8859-1 set: the three currency signs, then the letters
// 0xC0-0xFF in code order without the multiplication and division signs.
static const char *const entity_names[ASCII_DEC_NB_NAMES] = {
    "cent",   "pound",  "yen",    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",
    "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",
    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

const char *ascii_dec_name(int32_t index)
{
    return index >= 0 && index < ASCII_DEC_NB_NAMES ? entity_names[index] : nullptr;
}

int32_t ascii_dec_index(const char *name)
{
    for (int32_t i = 0; i < ASCII_DEC_NB_NAMES; i++)
        if (strcmp(entity_names[i], name) == 0)
            return i;
    return ASCII_DEC_UNKNOWN;
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// One entry line into the tables. The value saturates past 255 rather than overflow: any
// such value changes nothing.
static void read_entry_ascii_dec(ascii_dec *table, char *line)
{
    char *p = line;
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = value > 255 ? value : value * 10 + static_cast<uint32_t>(*p - '0');
    while (is_blank(*p))
        p++;
    char *name = p;
    while (*p != '\0' && !is_blank(*p))
        p++;
    *p = '\0';
    if (value > 255)
        return;
    const int32_t index = ascii_dec_index(name);
    table->codes[index] = static_cast<unsigned char>(value);
    table->indexes[value] = index;
}

ascii_dec *load_ascii_dec(FILE *in)
{
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "No stream to read the entity codes from.");
        return nullptr;
    }
    auto *table = static_cast<ascii_dec *>(qv_alloc0(sizeof(ascii_dec)));
    if (table == nullptr)
        return nullptr;   // memory error already raised
    table->codes = static_cast<unsigned char *>(qv_alloc0(256));
    table->indexes = static_cast<int32_t *>(qv_alloc(256 * sizeof(int32_t)));
    if (table->codes == nullptr || table->indexes == nullptr) {
        rm_ascii_dec(table);
        return nullptr;
    }
    for (int b = 0; b < 256; b++)
        table->indexes[b] = ASCII_DEC_UNKNOWN;
    line_reader lines(in);
    while (lines.next()) {
        char *line = lines.text();
        if (line[0] == '\0' || line[0] == '#')
            continue;
        read_entry_ascii_dec(table, line);
    }
    // The reader stops at a failed read as at the end: a partial table must not pass.
    if (ferror(in)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Cannot read the entity codes.");
        rm_ascii_dec(table);
        return nullptr;
    }
    return table;
}

void rm_ascii_dec(ascii_dec *table)
{
    if (table == nullptr)
        return;
    qv_free(table->codes);
    qv_free(table->indexes);
    qv_free(table);
}

void build_tr_from_absolute_ascii(unsigned char *tr, const unsigned char *source_codes,
                                  const unsigned char *target_codes)
{
    memset(tr, 0, 256);
    for (int p = 0; p < 256; p++) {
        const unsigned char from = source_codes[p];
        const unsigned char to = target_codes[p];
        if (from == 0x41 || to == 0x41 || from == 0 || p == ASCII_DEC_UNKNOWN)
            continue;
        tr[from] = to;
    }
}

int apply_tr_ascii(char *text, const unsigned char *tr)
{
    for (auto *p = reinterpret_cast<unsigned char *>(text); *p != 0; p++)
        if (tr[*p] != 0)
            *p = tr[*p];
    return 0;
}

void apply_n_tr_ascii(char *buffer, size_t length, const unsigned char *tr)
{
    auto *p = reinterpret_cast<unsigned char *>(buffer);
    for (size_t i = 0; i < length; i++)
        if (tr[p[i]] != 0)
            p[i] = tr[p[i]];
}
