// Browse pages of a category directory: one "index.html" per topic directory, showing the
// topic's name and location, its sub-categories (two to a row, each a link to its own page,
// optionally with a short list of its own sub-categories) and its documents. Text from the
// directory is HTML-escaped; links are percent-encoded component by component.
#pragma once

#include <cstdint>
#include <cstdio>

struct dd_string;

// Sub-sub-category lists are cut when their running count reaches this.
constexpr int32_t TDIR_SUB_SUB_CATS_CUT = 40;

// For each topic of the markup, the page of R/I (sub-sub-categories off). A topic whose page
// cannot be written is skipped after the message of update_branch_html. 1 when the markup
// was read and every page written; 0 after "Unable to open %s.\n" (markup) or a page's error.
int build_all_html(const char *root, const char *markup_path);

// Writes topic_dir/"index.html" from its "subcats.txt" and "docs.txt" (when there), with
// each sub-category's own sub-categories when sub_sub_cats is set. 1 when written; 0 after
// "%s: directory not found" (topic_dir), "Unable to open %s.\n" (subcats.txt or the page)
// or "Unable to write %s.\n".
int update_branch_html(const char *topic_dir, int sub_sub_cats);
// The same for a directory already open (path names it in messages).
int update_branch_html_at(int topic_fd, const char *path, int sub_sub_cats);
// The page itself onto page (topic_fd holds the topic's files): 1 when every byte was
// taken, 0 when a write failed or "subcats.txt" cannot be read (after "Unable to open %s.\n").
int write_branch_html(FILE *page, int topic_fd, const char *path, int sub_sub_cats);

// The sub-categories of the sub-category name: the lines after the first of
// topic_dir/name/"subcats.txt", each name (up to ":") into names and the link
// name/subname/"index.html" into links, from index 0 (both tables are cleared first).
// The number of entries; 0 for a missing file, a name that cannot be a path component or a
// null table.
int32_t get_sub_sub_cats(dd_string *names, dd_string *links, const char *topic_dir, const char *name);
int32_t get_sub_sub_cats_at(dd_string *names, dd_string *links, int topic_fd, const char *name);
