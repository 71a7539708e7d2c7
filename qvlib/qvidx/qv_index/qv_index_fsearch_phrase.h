// The phrase check of the fielded search: a document passes when its file holds every
// quoted phrase of the query. Files are read only under a configured root, within a size
// cap; every other document passes unread.
#pragma once

#include <cstdint>

struct fsearch_parsed_query;

// Where the phrase check may read files: a document's "url=" path is read only when its
// real path lies under root and the file is at most max_bytes long. Set once before
// queries run (the setting is shared by every thread); root null (the default) reads none.
// 1, or 0 when root does not resolve (the setting is then cleared).
int set_phrase_check_root_fsearch(const char *root, uint64_t max_bytes);
// 1 when every phrase of parsed is in the document's file (lower-cased) or the check cannot
// be made; 0 when a phrase is missing.
int check_compound_fsearch_parsed_query(const char *description, const fsearch_parsed_query *parsed);
