// class_line: reading the word-byte classes (and code points) of a class file's first line.
#include "qvcharlang/class_line.h"

#include <cstdio>
#include <cstring>

#include "qvcharlang/tool_files.h"
#include "qvstd/pup_exception.h"
#include "zade/japanese_encoding/cjklang.h"

// Characters of an entry: the class character, and in the Unicode form four hexadecimal digits.
constexpr uint64_t PLAIN_ENTRY = 1;
constexpr uint64_t UNICODE_ENTRY = 5;

static const char unable_to_open[] = "Unable to open %s.\n";

// Two hexadecimal digits of the line at offset, those past its length counting as 0.
static int hex_pair_at(const char *line, uint64_t length, uint64_t offset)
{
    char digits[3] = {0, 0, 0};
    for (uint64_t i = 0; i < 2 && offset + i < length; i++)
        digits[i] = line[offset + i];
    return Cal_hex(digits);
}

void parse_class_line(class_line *classes, const char *line, uint64_t length, int unicode)
{
    memset(classes, 0, sizeof *classes);
    const char *line_end = static_cast<const char *>(memchr(line, '\n', length));
    if (line_end != nullptr)
        length = uint64_t(line_end - line);
    const uint64_t entry = unicode ? UNICODE_ENTRY : PLAIN_ENTRY;
    for (unsigned byte = 0; byte < 256 && uint64_t(byte) * entry < length; byte++) {
        const uint64_t at = uint64_t(byte) * entry;
        classes->word_byte[byte] = line[at] == '1';
        if (unicode)
            classes->codes[byte] =
                static_cast<uint16_t>(hex_pair_at(line, length, at + 1) * 256 + hex_pair_at(line, length, at + 3));
    }
}

int load_class_line(class_line *classes, const char *path, int unicode)
{
    memset(classes, 0, sizeof *classes);
    FILE *in = open_regular_file_qvcharlang(path);
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open, path == nullptr ? "(null)" : path);
        return 0;
    }
    // Only the first line counts, and only as far as its 256 entries reach.
    char line[256 * UNICODE_ENTRY];
    const uint64_t want = 256 * (unicode ? UNICODE_ENTRY : PLAIN_ENTRY);
    uint64_t length = 0;
    int c;
    while (length < want && (c = getc(in)) != EOF && c != '\n')
        line[length++] = static_cast<char>(c);
    const int failed = ferror(in);
    fclose(in);
    if (failed) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open, path);
        return 0;
    }
    parse_class_line(classes, line, length, unicode);
    return 1;
}
