// The parts of the categories and concepts server's replies that are parsed inside one
// line: the one-line category with its bracket groups read from the right, the relevancy
// values, the match position list, the concept metadata line of bracket groups and the
// decimal positions of concepts. Functions over one line, no socket (only the positions
// kept in a record allocate); the exchanges (dorlin_categorize, dorlin_concepts) read the
// lines and keep the values.
#pragma once

#include <cstdint>

struct dorlin_matching_category;

// Bracket groups of the one-line category form, left to right: relevancy, metadata, unique
// id, comments, links, author, creation date, modification date, rule status.
constexpr uint32_t DORLIN_MAX_CATEGORY_GROUPS = 9;
// Groups of the concept metadata line: the eight metadata values in wire order.
constexpr uint32_t DORLIN_CONCEPT_METADATA_GROUPS = 8;

// A span of a line: start offset and length in bytes.
struct dorlin_text_span {
    uint32_t start;
    uint32_t length;
};

// A one-line category split into its parts (offsets into the line).
struct dorlin_category_line {
    dorlin_text_span name;                                 // before the relevancy group, less the blank
    dorlin_text_span groups[DORLIN_MAX_CATEGORY_GROUPS];   // inside the brackets, left to right
    uint32_t nb_groups;
    dorlin_text_span positions;                            // after the last "]"
};

// Bracket groups a one-line category carries at a minor version of major 3: 1 for minor 0,
// 2 for minor 1, 8 for minors 2 and 3, 9 for minors 4 to 13; 0 outside 0..13 (no one-line form).
uint32_t category_groups_dorlin_reply(int32_t minor);

// Splits a one-line category of nb_groups groups (1 to DORLIN_MAX_CATEGORY_GROUPS), scanning
// from the last byte towards the first: each "]" ends the next group, the nearest "[" to
// its left begins it; brackets left of the relevancy group belong to the name. 0, or -1 when
// the line has fewer groups, the relevancy group opens the line (no blank before it), or
// an argument is absent or out of range.
int split_category_line_dorlin_reply(const char *line, uint64_t length, uint32_t nb_groups,
                                     dorlin_category_line *out);

// The relevancy values, scanned from text (which may run on past them, e.g. to a "]"): a
// decimal number ("C" locale), then with with_count a "," at once and an unsigned count.
// 0 with the values stored, -1 when a value is missing.
int scan_relevancy_dorlin_reply(const char *text, bool with_count, float *relevancy, uint32_t *count);

// Match positions "start-end" separated by optional commas, blanks allowed before each
// number; the scan stops at the first text that is not a pair. Each pair must satisfy
// start <= end < document_length: a pair that does not fails the whole list with -1 (pairs
// already added stay). Valid pairs are added to record (may be null to only check). 0 or -1.
int parse_match_positions_dorlin_reply(const char *text, uint64_t length, uint64_t document_length,
                                       dorlin_matching_category *record);

// The concept metadata line of versions 3.10 to 3.13, scanned from its end: each "[" opens
// a group that runs to the nearest "]" to its right; the rightmost group is the rule status,
// the next the modification date, and so on. Groups beyond the eighth and text left of them
// are ignored; values with no group get an empty span. The number of groups found (0..8).
uint32_t split_concept_metadata_line_dorlin_reply(const char *line, uint64_t length,
                                                  dorlin_text_span values[DORLIN_CONCEPT_METADATA_GROUPS]);

// A count line scanned as "<prefix> %u": the line begins with prefix (e.g.
// "NB_CATEGORIES:"), then blanks and an unsigned decimal count; the rest is not read.
// 0 with the count stored, -1 for another line, a missing, negative or over-large count.
int scan_count_dorlin_reply(const char *line, const char *prefix, uint32_t *count);

// Decimal digits at the start of text (at least one, no sign, no blank, no overflow): the
// text after them, or null.
const char *scan_uint_dorlin_reply(const char *text, uint32_t *value);
// "<unsigned>-<unsigned>" at the start of text, strictly (the fact form's positions): 1 with
// both numbers, 0 when either is missing.
int scan_position_pair_dorlin_reply(const char *text, uint32_t *start, uint32_t *end);
// The numbering of a listed line ("%*d. %n": optional blanks, a number, a full stop,
// optional blanks): the text after it, or null when the line has none.
const char *skip_numbering_dorlin_reply(const char *text);

// A concept position as atol reads it (leading blanks, a sign, digits up to the first other
// byte, 0 without digits), saturated instead of overflowing.
int64_t scan_position_dorlin_reply(const char *text);

// Whether start and end lie inside a document of that length: 0 <= start <= end < length.
bool positions_inside_dorlin_reply(int64_t start, int64_t end, uint64_t document_length);
