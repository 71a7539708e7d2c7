// url_disk_cache: every URL the crawl ever accepted, so none is queued twice. Recent URLs
// sit in a list in memory and in a file; every 10000 of them are sorted and merged into one
// sorted file on disk, and a bit filter of m bits says cheaply whether a URL may already be
// there. URLs the filter calls possibly known wait in a second list until one merge pass
// against the disk file tells the new ones. All files live in the frontier directory under
// fixed names, merges included. No locks: the frontier handle serialises calls.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dt_engine;
struct hash_string;
struct nfrontier;

constexpr uint32_t URL_LIST_LIMIT = 10000;            // URLs a list holds before its merge
constexpr uint32_t URL_LIST_DICTIONARY_SIZE = 100000;
constexpr uint64_t URL_MERGE_SORT_CHUNK = 10000000;   // bytes the list sort holds in memory

// A list of URLs in arrival order: in a dictionary and appended to a file.
struct url_list_file {
    uint32_t nb_entries;        // URLs listed since the last merge
    uint32_t limit;             // URL_LIST_LIMIT
    hash_string *dictionary;    // each listed URL, info 1
    FILE *file;                 // open for writing or appending, or null
    d_string *path;             // the list file
};

// The sorted disk file of known URLs and its bit filter. Filter bit k is bit k mod 16 of
// word k / 16; bits 16 to 31 of every word stay 0.
struct disk_url_set {
    uint32_t nb_urls;           // URLs written to the disk file since it was started
    d_string *path;             // the sorted file
    d_string *directory;        // where the merge's sort keeps its runs
    uint32_t nb_bits;           // m, at least 1
    uint32_t *words;            // m / 16 + 1 words
};

struct url_disk_cache {
    url_list_file *recent;      // <dir>/ndue_cache.txt: accepted since the last flush
    disk_url_set *disk;         // <dir>/ndue_disk_cache.txt
    url_list_file *unknown;     // <dir>/ndue_unknown.txt: possibly known, waiting for a merge
};

// Life cycle. init_ gives null when memory ran out, or after the error "the bit filter of
// the disk cache needs at least one bit\n" for m = 0. free_ closes the lists, frees their
// dictionaries and the filter; null passes. reset_ empties both lists (their files closed,
// files stay), the filter and the disk set's count.
url_disk_cache *init_url_disk_cache(const char *directory, uint32_t nb_bits);
void free_url_disk_cache(url_disk_cache *cache);
void reset_url_disk_cache(url_disk_cache *cache);

// Admission. A URL already listed is dropped (0); one the filter may know goes to the
// unknown list (1); any other to the recent list and at once to the frontier (1). 0 also
// when its list file cannot be created (the URL is then neither listed nor queued). A list
// reaching its limit is merged into the disk file within the call.
int add_url_url_disk_cache(url_disk_cache *cache, const char *url, nfrontier *frontier, dt_engine *pool);
// Merges the unknown list into the disk file: URLs not on disk are written, marked, counted
// and queued; the others dropped. 0 when the list has no open file, else 1 (also after a
// failed merge, which keeps the list and the disk file as they were, after an error).
int resolve_unknown_url_list(url_list_file *unknown, disk_url_set *disk, nfrontier *frontier, dt_engine *pool);
// The same for the recent list, whose URLs are already queued. Nothing without an open file.
void flush_recent_url_list(url_list_file *recent, disk_url_set *disk);

// Bit filter.
void add_bits_disk_url_set(disk_url_set *disk, const char *url);
int maybe_contains_disk_url_set(const disk_url_set *disk, const char *url);   // 1: possibly; 0: surely not

// The merge: the sorted lines of list and of disk (null: none) into out, each once, sorted
// by unsigned bytes, empty lines skipped. The lines taken from the list side (those not on
// disk) are appended to taken when given. 1, or 0 on a write error or when taken cannot
// grow. The callers mark, count and queue the taken URLs only once the new file is in place,
// so a failed merge changes nothing.
int merge_url_files(FILE *list, FILE *disk, FILE *out, d_strings *taken);

// Files. save_ flushes both list streams, then writes the filter; load_ reads both lists
// and the filter. 1, or 0 after an error.
int save_url_disk_cache(url_disk_cache *cache, const char *directory);
int load_url_disk_cache(url_disk_cache *cache, const char *directory);
// The filter file <dir>/ndue_mhash.txt, little-endian: uint32 URL count, then m / 16 + 1
// words of 32 bits. save_: "The ndue_mhash.txt can't be open to write!\n" when it cannot be
// created. load_: "The ndue_mhash.txt can't be open to read!\n" when it cannot be opened;
// the file is removed after a whole read. A short count reads as 0; missing words, or bytes
// beyond the filter (another m), are an error and leave every bit set, so no known URL
// passes for new.
int write_disk_url_set(FILE *file, const disk_url_set *disk);
int read_disk_url_set(disk_url_set *disk, FILE *file);
int save_disk_url_set(const disk_url_set *disk, const char *directory);
int load_disk_url_set(disk_url_set *disk, const char *directory);
// A list file back into its dictionary and count, then reopened for appending; a missing
// file leaves the list empty. 1, or 0 after "too many cache urls in the file" (recent) or
// "there are too many unknowns in the file\n" (unknown) for more than the limit.
int load_recent_url_list(url_list_file *recent);
int load_unknown_url_list(url_list_file *unknown);
