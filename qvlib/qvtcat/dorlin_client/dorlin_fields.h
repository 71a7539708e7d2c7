// dorlin_fields: the small readers the fact, listing and upload exchanges share over the
// client's line reader: a reply line that must begin with a named prefix, and the strict
// numbers of count and position lines. Nothing here writes to the server.
#pragma once

#include <cstdint>

struct dorlin_client;

// Reads one line with the blank-skipping reader; the text after prefix (borrowed from the
// client's line buffer, valid until the next read), or null when the read failed or the
// line does not begin with prefix exactly.
const char *read_named_line_dorlin_client(dorlin_client *client, const char *prefix);
// A count line "<prefix><unsigned>": 1 with the count, or 0.
int read_count_line_dorlin_client(dorlin_client *client, const char *prefix, uint32_t *count);

// Decimal digits at the start of text (at least one, no sign, no blank, no overflow): the
// text after them, or null.
const char *scan_uint_dorlin_field(const char *text, uint32_t *value);
// The numbering of a listed line ("%*d. %n": optional blanks, a number, a full stop,
// optional blanks): the text after it, or null when the line has none.
const char *skip_numbering_dorlin_field(const char *text);
// "<unsigned>-<unsigned>" at the start of text: 1 with both numbers, 0 when either is missing.
int scan_position_dorlin_field(const char *text, uint32_t *start, uint32_t *end);
