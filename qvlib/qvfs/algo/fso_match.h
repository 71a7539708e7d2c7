// String matching: where a one-band byte automaton matches inside a text. Every start
// position is tried; a match is a pair of positions in the caller's text (start, then the
// last byte matched, inclusive) with the type of the final state reached. Matches from
// different starts may overlap. Automata whose props ask for anchors see the letter 2
// before the text and the letter 3 after it; positions stay in the caller's coordinates,
// so a match that reads only anchor letters has end = start - 1. The functions only read
// the automaton. Without a caller's iterator a call allocates one, or, for a text longer
// than the automaton is large, a dense table of it (fso_byte_table.h) with the same matches.
#pragma once

#include <cstdint>

struct dl_tab;
struct dl2_tab;
struct fso;

// Modes: the longest match from each start, every match, the shortest; any other finds nothing.
constexpr uint32_t MATCH_LONGEST = 0;
constexpr uint32_t MATCH_ALL = 1;
constexpr uint32_t MATCH_SHORTEST = 2;

// Letters that mark capture groups in the automaton; they consume no byte.
constexpr uint32_t MATCH_GROUP_OPEN = 17;
constexpr uint32_t MATCH_GROUP_CLOSE = 18;
constexpr uint32_t MATCH_START_ANCHOR = 2;
constexpr uint32_t MATCH_END_ANCHOR = 3;

// The number of matches of f in text. positions gets two entries per match and values (when
// given) one, written from index 0. A null f or text, or an f without an iterator, gives 0.
uint32_t match_string_fso_with_info(dl_tab *positions, dl_tab *values, const char *text, fso *f, uint32_t mode);
// The same with the caller's transition iterator for f (getTransX's, or a pool's), which
// stays the caller's, so that a warm caller allocates nothing; null makes one for the call.
// This one always walks f's own slots.
uint32_t match_string_fso_with_info_iterator(dl_tab *positions, dl_tab *values, const char *text, fso *f,
                                             uint32_t mode, void *iterator);
uint32_t match_string_fso(dl_tab *positions, const char *text, fso *f, uint32_t mode);
// The same over the text turned to lower case byte by byte (tolower of the current locale).
uint32_t match_string_fso_insensitive_with_info(dl_tab *positions, dl_tab *values, const char *text, fso *f,
                                                uint32_t mode);
uint32_t match_string_fso_insensitive(dl_tab *positions, const char *text, fso *f, uint32_t mode);
// The same, following the group markers before each byte. Groups are recorded only when both
// group tables are given: group_counts gets one entry per match (the groups closed on its
// walk), groups one row per match with (open, close) per group in closing order. Markers
// that would loop without reading a byte raise "Group markers loop at state %u\n" once and
// end that walk.
uint32_t match_string_fso_with_info_group(dl_tab *positions, dl_tab *values, dl_tab *group_counts, dl2_tab *groups,
                                          const char *text, fso *f, uint32_t mode);
