// db_cmd_text.h — how a document's text lines are kept apart from the markers of a DB_CMD
// record. A text line that begins, after any backslashes, with "DB_" or "IPDB_" is stored
// with one more leading backslash and read back without it, so no text can pass for a marker.
// Every writer and reader of those records (event database, updater, bundle collection,
// event reduction) goes through these, so a text comes back byte for byte.
#pragma once

#include <string_view>

#include "qvstd/d_string.h"

// True when a reader could take the line for a marker: any backslashes, then "DB_" or "IPDB_".
bool is_marker_like_db_cmd_text(std::string_view line);

// Appends line to out as stored (one more leading backslash when marker-like), without a line
// feed; 0 when memory ran out.
int escape_line_db_cmd_text(d_string *out, std::string_view line);

// The stored line as the text held it: the escaping backslash dropped, otherwise unchanged.
std::string_view unescape_line_db_cmd_text(std::string_view line);
