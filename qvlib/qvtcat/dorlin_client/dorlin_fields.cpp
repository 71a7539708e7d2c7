/*
 * Parses single reply lines in place: a prefix is matched and stepped over, then digits are
 * scanned by hand, so no sign, blank or locale rule slips in as it would with the scanf family.
 * Success is shown by a pointer to the rest of the text, which lets one scan continue where
 * another stopped.
 */
#include "qvtcat/dorlin_client/dorlin_fields.h"

#include <cstring>

#include "qvtcat/dorlin_client/dorlin_client.h"

const char *read_named_line_dorlin_client(dorlin_client *client, const char *prefix)
{
    if (client == nullptr || prefix == nullptr || read_line_dorlin_client(client) != 1)
        return nullptr;
    // The line is consumed even when the prefix does not match, but its text stays in the line
    // buffer for the caller to look at.
    const char *line = line_dorlin_client(client);
    const size_t n = strlen(prefix);
    return strncmp(line, prefix, n) == 0 ? line + n : nullptr;
}

int read_count_line_dorlin_client(dorlin_client *client, const char *prefix, uint32_t *count)
{
    const char *value = read_named_line_dorlin_client(client, prefix);
    return value != nullptr && count != nullptr && scan_uint_dorlin_field(value, count) != nullptr ? 1 : 0;
}

const char *scan_uint_dorlin_field(const char *text, uint32_t *value)
{
    if (text == nullptr || value == nullptr || *text < '0' || *text > '9')
        return nullptr;
    // Testing after each digit keeps n far below the 64-bit limit: "4294967295" passes,
    // "4294967296" gives null.
    uint64_t n = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        n = n * 10 + static_cast<uint64_t>(*text - '0');
        if (n > UINT32_MAX)
            return nullptr;   // a number past 32 bits is no count or position of ours
    }
    *value = static_cast<uint32_t>(n);
    return text;
}

int scan_position_dorlin_field(const char *text, uint32_t *start, uint32_t *end)
{
    // For "12-40" the first scan stops at "-40" and the second starts at "40". For "12" the result
    // is 0, yet start has already been set.
    const char *rest = scan_uint_dorlin_field(text, start);
    if (rest == nullptr || *rest != '-')
        return 0;
    return scan_uint_dorlin_field(rest + 1, end) != nullptr ? 1 : 0;
}

static bool is_blank_char(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *skip_numbering_dorlin_field(const char *text)
{
    if (text == nullptr)
        return nullptr;
    // "  3. Name" gives "Name"; the number itself is dropped.
    while (is_blank_char(*text))
        text++;
    if (*text == '+' || *text == '-')
        text++;
    if (*text < '0' || *text > '9')
        return nullptr;
    while (*text >= '0' && *text <= '9')
        text++;
    if (*text != '.')
        return nullptr;
    text++;
    while (is_blank_char(*text))
        text++;
    return text;
}
