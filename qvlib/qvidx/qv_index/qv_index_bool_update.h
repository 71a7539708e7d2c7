// Boolean-term updates of a built legacy index, without a rebuild: terms attached to or
// removed from the documents' Boolean term runs (document table), and the posting lists of
// standard Boolean terms ("stbt-") replaced or emptied, which writes a new "<prefix>.td".
// The caller saves the rest of the index under the new prefix.
//
// Update files are text, one change a line (empty lines skipped):
//   update_bool_qv_index                 "<document id>,<term text>"
//   the URL adders and update_td_...     "<url> <== <field>:<value>"
//   delete_bool_... and delete_td_...    "<field>:<value>"
// A document's URL is its info string after "url=", up to a line end. Lines naming no
// document, and deleted terms the word table does not hold, are skipped.
//
// Every operation returns 1 when done, 0 when nothing was changed (an error has been raised
// when the cause is not simply a missing update file). A failure never leaves a half-updated
// index: every new table is built aside and swapped in at the end.
#pragma once

#include <cstdint>

struct collection_context;
struct dl_tab;
struct qv_index;

// Sorts values[start, end) ascending, drops values equal to their predecessor (and a first
// value of 100000000), and returns the new end.
uint32_t sort_bt(dl_tab *values, uint32_t start, uint32_t end);

// The file gives each term it names its complete new document set. Pairs must come in
// ascending document order: from the first pair out of order (or past the documents) on,
// none is attached, though its term still counts as named. A file that does not open
// leaves the index untouched (0).
int update_bool_qv_index(qv_index *index, const char *path);
// The same from URL lines; the pairs are sorted by document first.
int update_bool_with_url_qv_index(qv_index *index, const char *path);
// Removes the (document, term) pairs the delete file's URL lines name and adds those of the
// add file; all other pairs stay. Either path may be null or missing (nothing from it).
int update_bool_with_url_qv_index_docs(qv_index *index, const char *add_path, const char *delete_path);
// Removes the Boolean terms "<field>:<value>" of the file from every document.
int delete_bool_qv_index_docs(qv_index *index, const char *path);

// Replaces the posting lists of the standard Boolean terms the URL lines name (a line's
// field picks the document type, by the index fields of context) and writes
// "<new_prefix>.td". "no such a field %s" is raised for a field outside the configuration,
// before anything changes. Once written, the index reads its lists from the new file (the
// old file, mapping, buffer or plain table is let go): cursors opened before are stale.
int update_td_with_url_qv_index(qv_index *index, const char *new_prefix, const collection_context *context,
                                const char *path);
// Empties the posting lists of the standard Boolean terms the file names and writes
// "<new_prefix>.td", which the index reads its lists from afterwards.
int delete_td_with_url_qv_index(qv_index *index, const char *new_prefix, const void *ignored, const char *path);
