// eurochar_tab: reading a single-byte set's mapping to Unicode into a table of which bytes
// are letters, and writing that table as a class line.
#include "qvcharlang/eurochar_tab.h"

#include <cstring>

#include "qvcharlang/tool_files.h"
#include "qvcharlang/uni_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "zade/japanese_encoding/cjklang.h"

static const char unable_to_open[] = "Unable to open %s.\n";
static const char unable_to_write[] = "Unable to write the table.";

// Two hexadecimal digits at text, taken only from [text, end): past the end they count as 0,
// like any other non-digit, so a line cut short never reads beyond its own end.
static int hex_pair(const char *text, const char *end)
{
    char digits[3] = {0, 0, 0};
    for (int i = 0; i < 2 && text + i < end; i++)
        digits[i] = text[i];
    return Cal_hex(digits);
}

// Mapping line layout: "0x" BB ... "0x" HHLL ... up to the line end; the last "0x" of the line
// after the byte gives the code point. Sets flags and codes of the byte; a line that names no
// code point leaves its byte unmapped.
static void read_mapping_line(eurochar_utab *tab, const uni_alph_tab *letters, const char *line, const char *end)
{
    const unsigned byte = static_cast<unsigned>(hex_pair(line + 2, end));
    const char *code_at = nullptr;
    for (const char *p = line + 4; p + 1 < end; p++)
        if (p[0] == '0' && p[1] == 'x')
            code_at = p;
    if (code_at == nullptr)
        return;
    const unsigned high = static_cast<unsigned>(hex_pair(code_at + 2, end));
    const unsigned low = static_cast<unsigned>(hex_pair(code_at + 4, end));
    tab->flags[byte] = letters->flags[high][low] ? EUROCHAR_LETTER : EUROCHAR_NO_LETTER;
    tab->codes[byte] = static_cast<uint16_t>(high * 256 + low);
}

int read_eurochar_mapping(eurochar_utab *tab, const char *mapping_path)
{
    memset(tab->flags, EUROCHAR_UNMAPPED, sizeof tab->flags);
    memset(tab->codes, 0, sizeof tab->codes);
    uint64_t size = 0;
    int unreadable = 0;
    char *text = read_regular_file_qvcharlang(mapping_path, &size, &unreadable);
    if (text == nullptr) {
        if (unreadable)
            QV_RAISE(QV_ERR_ERROR, unable_to_open, mapping_path == nullptr ? "(null)" : mapping_path);
        return 0;
    }
    uni_alph_tab *letters = create_uni_alph_tab();
    if (letters == nullptr) {
        qv_free(text);
        return 0;
    }
    const char *end = text + size;
    const char *p = text;
    while (p < end) {
        if (*p == '\n' || *p == '\r') {
            p++;
            continue;
        }
        const char *line_end = static_cast<const char *>(memchr(p, '\n', uint64_t(end - p)));
        if (line_end == nullptr)
            line_end = end;
        if (*p == '#') {
            p = line_end;
        } else if (p + 1 < end && p[0] == '0' && p[1] == 'x') {
            const char *cut = line_end;
            if (cut > p && cut[-1] == '\r')   // a CR before the LF is part of the line end
                cut--;
            read_mapping_line(tab, letters, p, cut);
            p = line_end;
        } else {
            qv_diag(QV_DIAG_ERROR, "Invalid format %s.\n", mapping_path);
            p++;
        }
    }
    rm_uni_alph_tab(letters);
    qv_free(text);
    return 1;
}

// Table line layout: 256 × ("%d" flag [+ four hexadecimal digits of the code point]) "\n".
static int write_table_line(FILE *out, const eurochar_utab *tab, int with_codes)
{
    for (unsigned byte = 0; byte < 256; byte++) {
        char hex[5] = "";
        if (with_codes)
            short_to_hexstring(hex, tab->codes[byte]);
        if (fprintf(out, "%d%s", tab->flags[byte], hex) < 0)
            return 0;
    }
    return fputs("\n", out) != EOF && fflush(out) == 0 && !ferror(out);
}

// Reads the mapping and, with a stream, writes the line; 1 or 0 after raising.
static int build_eurochar(eurochar_utab *tab, FILE *out, const char *mapping_path, int with_codes)
{
    if (!read_eurochar_mapping(tab, mapping_path))
        return 0;
    if (out == nullptr)
        return 1;
    for (uint8_t &flag : tab->flags)
        if (flag == EUROCHAR_UNMAPPED)
            flag = EUROCHAR_NO_LETTER;
    if (!write_table_line(out, tab, with_codes)) {
        QV_RAISE(QV_ERR_ERROR, unable_to_write);
        return 0;
    }
    return 1;
}

eurochar_tab *create_eurochar_tab(FILE *out, const char *mapping_path)
{
    eurochar_utab *full = static_cast<eurochar_utab *>(qv_alloc(sizeof(eurochar_utab)));
    eurochar_tab *tab = static_cast<eurochar_tab *>(qv_alloc(sizeof(eurochar_tab)));
    const int ok = full != nullptr && tab != nullptr && build_eurochar(full, out, mapping_path, 0);
    if (ok)
        memcpy(tab->flags, full->flags, sizeof tab->flags);
    qv_free(full);
    if (!ok) {
        qv_free(tab);
        return nullptr;
    }
    return tab;
}

eurochar_utab *create_eurochar_utab(FILE *out, const char *mapping_path)
{
    eurochar_utab *tab = static_cast<eurochar_utab *>(qv_alloc(sizeof(eurochar_utab)));
    if (tab == nullptr || !build_eurochar(tab, out, mapping_path, 1)) {
        qv_free(tab);
        return nullptr;
    }
    return tab;
}

void rm_eurochar_tab(eurochar_tab *tab)
{
    qv_free(tab);
}

void rm_eurochar_utab(eurochar_utab *tab)
{
    qv_free(tab);
}
