// url_date_map: the crawl dates of earlier crawls, read back from their flatsite files, for
// the -url-date-map option: URL -> the QV_CRAWLER_DATE= of its record. Records are found by
// their lines; the content of a record that states its DB_DOC_LEN= is skipped by length, so
// content lines that look like record lines are never taken for them.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct hash_string;

// Initial bucket count of the map.
constexpr uint32_t URL_DATE_MAP_SIZE = 71143;

// Reads the next record of a flatsite stream: url and the given ones of date, type and
// content are emptied, then set from the record's DB_DOC_URL=, QV_CRAWLER_DATE= and
// DB_DOC_TYPE= lines and its stated-length content (any may stay empty); line is scratch.
// Null date, type or content are not read; a null content is skipped over. The content is
// read as it arrives, so a damaged stated length costs no more than the stream's own bytes.
// 1 when a record was read to its end line, 0 at the end of the stream (a record cut off
// there included) or when memory ran out.
int read_flatsite_record(d_string *url, d_string *date, d_string *type, d_string *content, d_string *line,
                         FILE *stream);

// The URL and date of the next record, as read_flatsite_record.
int read_flatsite_record_url_date(d_string *url, d_string *date, d_string *line, FILE *stream);

// The map over the flatsite files named one a line by the list file: a new table with
// values, URL -> date text, holding each record with a URL and a non-zero date (a later
// record of a URL replaces an earlier one). Files that do not open are skipped. Null when
// the list file does not open or memory ran out.
hash_string *load_url_date_map(const char *list_path);
