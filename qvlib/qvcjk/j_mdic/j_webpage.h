// j_webpage: a web page segmented into Japanese words line by line, written as big-endian
// UCS-2 with "/" around each word. A batch tool over segment_buff_j_mdic: it loads its
// dictionary per call. Progress goes to the diagnostics sink, never into the output.
#pragma once

#include <cstdint>
#include <cstdio>

struct chmap;

// Converts page[0 .. length - 1] from encoding to UCS-2 through map, strips the HTML and
// writes, for each line (its line feed kept as its last character) that has segments, "/",
// each segment followed by "/", then a line feed; after the last line two NUL characters.
// Each line reports "Processing %d...\n" (from 1) as progress. 1, or 0 when the dictionary
// at dictionary_path did not load (load_j_mdic reported it), the page could not be
// converted, memory ran out or out refused a write.
int tokenize_webpage_shortest_path(FILE *out, const char *page, uint64_t length, int32_t encoding, const chmap *map,
                                   const char *dictionary_path);
