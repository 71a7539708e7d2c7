// In-line parsing of the categories and concepts server's replies (see the header).
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qvstd/c_numbers.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"

namespace {

// An unsigned number as scanf's %u reads it: blanks, an optional sign, at least one digit.
// Saturated at INT64_MAX so that a huge value stays huge instead of wrapping into range.
struct scanned_number {
    bool ok;        // a digit was read
    bool negative;  // a "-" came before the digits
    int64_t value;  // magnitude
    uint64_t used;  // bytes taken from the text
};

scanned_number scan_number(const char *text, uint64_t length)
{
    scanned_number n = {false, false, 0, 0};
    uint64_t i = 0;
    while (i < length && c_is_space(static_cast<unsigned char>(text[i])))
        i++;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        n.negative = text[i] == '-';
        i++;
    }
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        const int digit = text[i] - '0';
        n.value = n.value > (INT64_MAX - digit) / 10 ? INT64_MAX : n.value * 10 + digit;
        n.ok = true;
        i++;
    }
    n.used = i;
    return n;
}

}  // namespace

uint32_t category_groups_dorlin_reply(int32_t minor)
{
    if (minor == 0)
        return 1;
    if (minor == 1)
        return 2;
    if (minor == 2 || minor == 3)
        return 8;
    if (minor >= 4 && minor <= 13)
        return 9;
    return 0;
}

int split_category_line_dorlin_reply(const char *line, uint64_t length, uint32_t nb_groups,
                                     dorlin_category_line *out)
{
    if (line == nullptr || out == nullptr || nb_groups == 0 || nb_groups > DORLIN_MAX_CATEGORY_GROUPS ||
        length > UINT32_MAX)
        return -1;
    *out = {};
    out->nb_groups = nb_groups;
    // The last "]" ends the groups; what follows it is the position list.
    uint64_t end = length;
    while (end > 0 && line[end - 1] != ']')
        end--;
    if (end == 0)
        return -1;
    out->positions = {static_cast<uint32_t>(end), static_cast<uint32_t>(length - end)};
    // end is one past the "]" of the next group to find, walking leftwards.
    uint64_t at = end;
    for (uint32_t k = nb_groups; k-- > 0;) {
        while (at > 0 && line[at - 1] != ']')
            at--;
        if (at == 0)
            return -1;
        const uint64_t close = at - 1;
        uint64_t open = close;
        while (open > 0 && line[open - 1] != '[')
            open--;
        if (open == 0)
            return -1;   // no "[" left of this "]"
        open--;
        out->groups[k] = {static_cast<uint32_t>(open + 1), static_cast<uint32_t>(close - open - 1)};
        at = open;
    }
    // The name is what precedes the relevancy group less its separating blank; a line that
    // opens with the group has no name and no blank.
    if (at == 0)
        return -1;
    out->name = {0, static_cast<uint32_t>(at - 1)};
    return 0;
}

int scan_relevancy_dorlin_reply(const char *text, bool with_count, float *relevancy, uint32_t *count)
{
    if (text == nullptr || relevancy == nullptr || (with_count && count == nullptr))
        return -1;
    char *after = nullptr;
    errno = 0;
    const double value = c_strtod(text, &after);
    if (after == text)
        return -1;
    if (with_count) {
        if (*after != ',')
            return -1;
        after++;
        uint64_t length = 0;
        while (after[length] != '\0' && length < 64)   // a number is short; the rest is not read
            length++;
        const scanned_number n = scan_number(after, length);
        if (!n.ok)
            return -1;
        // As %u stores it: a negative count wraps; the count is kept, not used.
        const uint32_t magnitude = n.value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n.value);
        *count = n.negative ? 0u - magnitude : magnitude;
    }
    *relevancy = static_cast<float>(value);
    return 0;
}

int parse_match_positions_dorlin_reply(const char *text, uint64_t length, uint64_t document_length,
                                       dorlin_matching_category *record)
{
    if (text == nullptr)
        return -1;
    uint64_t at = 0;
    while (at < length) {
        const scanned_number start = scan_number(text + at, length - at);
        if (!start.ok)
            break;
        uint64_t next = at + start.used;
        if (next >= length || text[next] != '-')
            break;
        next++;
        const scanned_number end = scan_number(text + next, length - next);
        if (!end.ok)
            break;
        next += end.used;
        const int64_t s = start.negative ? -start.value : start.value;
        const int64_t e = end.negative ? -end.value : end.value;
        // Positions are kept in 32-bit tables.
        if (!positions_inside_dorlin_reply(s, e, document_length) || e > INT32_MAX)
            return -1;
        if (record != nullptr &&
            add_match_position_dorlin_matching_category(record, static_cast<uint32_t>(s), static_cast<uint32_t>(e)) != 0)
            return -1;
        if (next < length && text[next] == ',')
            next++;
        at = next;
    }
    return 0;
}

uint32_t split_concept_metadata_line_dorlin_reply(const char *line, uint64_t length,
                                                  dorlin_text_span values[DORLIN_CONCEPT_METADATA_GROUPS])
{
    if (values == nullptr)
        return 0;
    for (uint32_t k = 0; k < DORLIN_CONCEPT_METADATA_GROUPS; k++)
        values[k] = {0, 0};
    if (line == nullptr || length > UINT32_MAX)
        return 0;
    uint32_t found = 0;
    uint64_t close = length;   // the nearest "]" right of the scan; length when none
    for (uint64_t i = length; i-- > 0 && found < DORLIN_CONCEPT_METADATA_GROUPS;) {
        if (line[i] == ']') {
            close = i;
        } else if (line[i] == '[' && close < length) {
            values[DORLIN_CONCEPT_METADATA_GROUPS - 1 - found] = {static_cast<uint32_t>(i + 1),
                                                                   static_cast<uint32_t>(close - i - 1)};
            found++;
        }
    }
    return found;
}

int scan_count_dorlin_reply(const char *line, const char *prefix, uint32_t *count)
{
    if (line == nullptr || prefix == nullptr || count == nullptr)
        return -1;
    const size_t prefix_length = strlen(prefix);
    if (strncmp(line, prefix, prefix_length) != 0)
        return -1;
    const char *rest = line + prefix_length;
    const scanned_number n = scan_number(rest, strlen(rest));
    if (!n.ok || n.negative || n.value > UINT32_MAX)
        return -1;
    *count = static_cast<uint32_t>(n.value);
    return 0;
}

int64_t scan_position_dorlin_reply(const char *text)
{
    return text == nullptr ? 0 : c_atol_saturated(text);
}

bool positions_inside_dorlin_reply(int64_t start, int64_t end, uint64_t document_length)
{
    return start >= 0 && start <= end && static_cast<uint64_t>(end) < document_length;
}

const char *scan_uint_dorlin_reply(const char *text, uint32_t *value)
{
    if (text == nullptr || value == nullptr || *text < '0' || *text > '9')
        return nullptr;
    uint64_t n = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        n = n * 10 + static_cast<uint64_t>(*text - '0');
        if (n > UINT32_MAX)
            return nullptr;   // a number past 32 bits is no count or position of ours
    }
    *value = static_cast<uint32_t>(n);
    return text;
}

int scan_position_pair_dorlin_reply(const char *text, uint32_t *start, uint32_t *end)
{
    const char *rest = scan_uint_dorlin_reply(text, start);
    if (rest == nullptr || *rest != '-')
        return 0;
    return scan_uint_dorlin_reply(rest + 1, end) != nullptr ? 1 : 0;
}

const char *skip_numbering_dorlin_reply(const char *text)
{
    if (text == nullptr)
        return nullptr;
    while (c_is_space(static_cast<unsigned char>(*text)))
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
    while (c_is_space(static_cast<unsigned char>(*text)))
        text++;
    return text;
}
