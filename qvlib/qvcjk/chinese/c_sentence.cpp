// Chinese sentences (UCS-2 and UTF-8) and UTF-8 paragraphs.
#include "qvcjk/chinese/c_sentence.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvuni/utf_convert.h"

namespace {

// Ideographic, small and full-width full stops, exclamation and question marks.
bool always_ends_sentence(uint16_t unit)
{
    switch (unit) {
    case 0x3002: case 0xFF01: case 0xFF0E: case 0xFF1F: case 0xFE52: case 0xFE56: case 0xFE57:
        return true;
    default:
        return false;
    }
}

// '.', '?' and '!' end a sentence only before a space or the end: "3.5" stays whole.
bool ends_before(uint16_t unit)
{
    return unit == '.' || unit == '?' || unit == '!';
}

bool ends_sentence(uint16_t unit, uint16_t next)
{
    return always_ends_sentence(unit) || (ends_before(unit) && (next == ' ' || next == 0));
}

// The character at bytes, 0 only at the text's 0 byte: an overlong form of U+0000 is a
// character like any other, or the text after it would never be cut.
uint16_t unit_at(const char *bytes, int *width)
{
    if (bytes[0] == 0)
        return 0;
    const uint16_t unit = utf8_uni(width, bytes);
    return unit != 0 ? unit : 0xFFFD;
}

}  // namespace

uint32_t sentence_length_chinese(const uint16_t *text)
{
    if (text == nullptr)
        return 0;
    uint32_t n = 0;
    while (text[n] != 0 && n < UINT32_MAX - 1) {
        const uint16_t unit = text[n++];
        if (ends_sentence(unit, text[n]))
            break;
    }
    return n;
}

uint32_t first_sentense_chinese(d_ustring *out, const uint16_t *text)
{
    if (out == nullptr || text == nullptr)
        return 0;
    const uint32_t n = sentence_length_chinese(text);
    // Copied here: strncpy_d_ustring would measure the whole rest of the text each call.
    if (n >= out->capacity && d_ustring_adjust_size(out, n + 1) == 0)
        return 0;
    memcpy(out->buff, text, n * sizeof(uint16_t));
    out->buff[n] = 0;
    out->length = n;
    return n;
}

uint32_t next_sentense_chinese(d_ustring *out, const uint16_t *text)
{
    return first_sentense_chinese(out, text);
}

uint32_t first_sentense_chinese_utf8(d_string *out, const char *text)
{
    if (out == nullptr || text == nullptr)
        return 0;
    // Decode one character ahead of the cut and no further; the sentence's bytes are copied
    // as they stand, so what the caller skips is exactly what the sentence held.
    uint64_t bytes = 0;
    int width = 0;
    uint16_t unit = unit_at(text, &width);
    while (unit != 0 && bytes < UINT32_MAX - 3) {
        bytes += static_cast<uint64_t>(width);
        int next_width = 0;
        const uint16_t next = unit_at(text + bytes, &next_width);
        if (ends_sentence(unit, next))
            break;
        unit = next;
        width = next_width;
    }
    if (memcpy_d_string(out, text, bytes) == 0)
        return 0;
    return static_cast<uint32_t>(bytes);
}

uint32_t next_sentense_chinese_utf8(d_string *out, const char *text)
{
    return first_sentense_chinese_utf8(out, text);
}

uint32_t first_paragraph_chinese_utf8(d_string *out, const char *text)
{
    if (out == nullptr || text == nullptr)
        return 0;
    // Leading newlines are counted in the result rather than cut one call at a time, so a
    // long run of them costs no recursion.
    uint64_t skipped = 0;
    while (text[skipped] == '\n' && skipped < UINT32_MAX / 2)
        skipped++;
    const char *start = text + skipped;
    const char *newline = strchr(start, '\n');
    const uint64_t length = newline != nullptr ? static_cast<uint64_t>(newline - start) : strlen(start);
    if (length >= UINT32_MAX / 2 || memcpy_d_string(out, start, length) == 0)
        return 0;
    return static_cast<uint32_t>(skipped + length);
}

uint32_t next_paragraph_chinese_utf8(d_string *out, const char *text)
{
    return first_paragraph_chinese_utf8(out, text);
}
