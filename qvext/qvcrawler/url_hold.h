// url_hold: the crawler's document store. Every document a spider keeps goes through here;
// the kind decides where it ends up: numbered flatsite files (flatsite_store.h), items sent
// to a pipeline server (xml_item_store.h) or nowhere (the null kind). Stores run under the
// store's write lock, so spiders store one document at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct crawler;
struct qvrwlock;
struct quota_counter;
struct request_http;
struct response_http;

// Kind tags.
constexpr int32_t T_FLATSITE_URL_HOLD_OBJ = 1945876;
constexpr int32_t T_XML_ITEM_URL_HOLD_OBJ = 98723451;
constexpr int32_t T_NULL_URL_HOLD_OBJ = 12381278;

// Document types as the spiders number them.
constexpr int32_t URL_HOLD_TYPE_HTML = 0;
constexpr int32_t URL_HOLD_TYPE_SGML = 1;
constexpr int32_t URL_HOLD_TYPE_XML = 2;
constexpr int32_t URL_HOLD_TYPE_TXT = 3;
constexpr int32_t URL_HOLD_TYPE_RAW = 4;

struct url_hold;

// The kind's operations, in slot order. An empty slot means the kind lacks it. Every slot
// runs under the store's write lock.
struct url_hold_slots {
    void (*free)(url_hold *store) = nullptr;   // frees the kind's record
    // Keeps one document: 1 stored, 0 not. date is in seconds since 1970, 0 for none.
    int (*store_document)(url_hold *store, const char *url, const char *type_name, const char *title, int64_t date,
                          const char *content, int32_t length) = nullptr;
    // Keeps the request and response of one fetch: 1 stored, 0 not.
    int (*store_exchange)(url_hold *store, const request_http *request, const response_http *response) = nullptr;
    // The kind's part of the state dump after the kind tag: 1 when every byte was written.
    int (*write)(url_hold *store, FILE *stream) = nullptr;
};

struct url_hold {
    void *object;            // the kind's record, null for the null kind
    int32_t obj_type;        // kind tag
    int32_t stored;          // documents stored so far
    qvrwlock *lock;          // held by every store, and by the spiders' link file writes
    url_hold_slots slots;    // the kind's operations
};

// Life cycle. The flatsite and XML item constructors are in their kinds' headers.
url_hold *init_null_url_hold();       // keeps nothing; null when memory ran out
void free_url_hold(url_hold *store);  // the kind's free, then the lock and the record; null passes
// A record of the kind with its lock, for the kinds' constructors; null when memory ran out.
url_hold *init_url_hold(int32_t obj_type, void *object, const url_hold_slots *slots);

// Storing. Unless the crawl quota is reached, hands the document to the kind; a document
// stored is counted in the store and, as one document of length bytes, in the crawl quota
// (which may be null). 1 stored, 0 not.
int store_document_url_hold(url_hold *store, const char *url, const char *type_name, const char *title, int64_t date,
                            const char *content, int32_t length, quota_counter *crawl_quota);
// The kind's exchange store, when it has one: 1 stored, 0 not.
int store_exchange_url_hold(url_hold *store, const request_http *request, const response_http *response);
int32_t get_stored_count_url_hold(url_hold *store);   // documents stored (read lock)

// Flatsite only (flatsite_store.cpp); other kinds answer none or do nothing.
// The store directory (borrowed, valid while the store lives), or null.
const char *get_directory_url_hold(url_hold *store);
// Makes the next file the one after the highest numbered flatsite file below the directory,
// so a continued crawl never reuses a number. 1, or 0 when the directory cannot be walked.
int recount_files_url_hold(url_hold *store);
// Removes every file below the crawler's flatsite directory; an error when it is not a
// directory. 1 done (or not a flatsite store), 0 on failure.
int clear_flatsite_store(crawler *crawler);

// State dump (little-endian):
//   int32   kind tag
//   flatsite: int32 1, the quota counter record (write_quota_counter), int32 file number,
//             the directory as a binary string record (write_d_string)
//   XML item: int32 1, the host as a binary string record, int32 port
//   null:     nothing more
// 1 when every byte was written, else 0.
int write_url_hold(url_hold *store, FILE *stream);

// The name of a document type: "html", "sgml", "xml", "txt", "raw", or "" for another number.
const char *type_name_of(int32_t type);
