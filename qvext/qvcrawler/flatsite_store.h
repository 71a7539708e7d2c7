// flatsite_store: the document store that appends text records to numbered files
// "flatsite-<n>" in a directory, the files the index builder reads as a flatsite
// collection. A per-file quota decides when the next file is started; a file is never
// reopened or overwritten, so a continued crawl goes on after the highest number.
#pragma once

#include <cstdint>

#include "qvcrawler/url_hold.h"

struct crawler_log;
struct d_string;
struct quota_counter;
struct vio_handle;

// Longest run of existing file names skipped when the next file is opened.
constexpr int32_t FLATSITE_STORE_MAX_SKIPPED = 1000;

struct flatsite_store {
    vio_handle *file;          // the current file, or null
    quota_counter *quota;      // per-file limit, reset for every file
    crawler_log *log;          // borrowed, or null
    int32_t file_number;       // number of the current (last opened) file; 0 before the first
    d_string *directory;       // where the files go
    int32_t bare_content;      // 1: the content bytes alone, no record around them
    d_string *scratch;         // record headers and names, used under the store's lock
    d_string *escaped;         // the URL with its control bytes encoded, likewise
};

// A flatsite store over the directory (nothing is created until the first document); the
// log is borrowed. Null when memory ran out.
url_hold *init_flatsite_url_hold(const char *directory, crawler_log *log);
// Per-file limits, which take the store's write lock. Another kind warns "Condition
// failed: hold->obj_type == T_FLATSITE_URL_HOLD_OBJ" and nothing changes. A document limit
// of exactly 1 also makes every file hold the content bytes alone.
void set_mb_quota_flatsite_url_hold(url_hold *hold, int32_t megabytes);
void set_files_quota_flatsite_url_hold(url_hold *hold, int32_t documents);
