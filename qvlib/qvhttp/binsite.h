// binsite: an archive of the pages of a web site on disk. A table-of-contents file
// "<base>.binsite" maps each page URL to its page number and the page's offset in its chunk
// file; the chunk files "<base>.chunk<k>" receive the packed pages, 1000 pages a chunk, so
// page n lies in chunk n / 1000. A page (binsite_page) is a URL, a last-modified time and
// named data fields. No locks: an archive and its pages belong to one thread.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;
struct hash_string;

constexpr int32_t BINSITE_FILE_TYPE = 293847398;    // opens the table of contents
constexpr int32_t BINSITE_VERSION = 1;
constexpr uint32_t BINSITE_PAGES_PER_CHUNK = 1000;
constexpr int32_t BINSITE_PAGE_TYPE = 293847399;    // opens each packed page
constexpr int32_t BINSITE_PAGE_VERSION = 1;
constexpr uint32_t BINSITE_MAX_PAGE = 1u << 30;     // largest packed page written or read
constexpr int BINSITE_CHUNK_APPENDING = 3;          // chunk state: open for appending

// Table of contents "<base>.binsite", little-endian:
//   int32   file kind           293847398
//   int32   version             1
//   int32   page count          n
//   the URL table               hash_string stream form (URL -> page number)
//   n × int32 page offsets      byte offset of each page in its chunk, in page-number order
//
// Packed page, appended to chunk n / 1000 at its offset:
//   int32   record kind         293847399
//   int32   version             1
//   int32   body bytes          B, what follows
//   int32   URL bytes U, then U bytes
//   int32   last modified
//   int32   field count F
//   F × (int32 name bytes, the name, int32 value bytes, the value)   in field-number order

struct binsite {
    int32_t compressed;        // stored and returned only
    int32_t writing;           // 1 while the chunk files are open for appending
    d_string *base_name;       // path prefix of every file
    uint32_t page_count;
    uint32_t pages_per_chunk;  // 1000
    hash_string *urls;         // page URL -> page number
    dl_tab *page_offsets;      // page number -> byte offset in its chunk
    d_strings *field_names;    // the data fields the site uses
    uint32_t field_count;
    uint32_t chunk_count;      // chunks the pages so far occupy
    dp_tab *chunk_files;       // FILE streams open for appending, by chunk; null when closed (all but the last)
    d_string *chunk_states;    // one byte per chunk: BINSITE_CHUNK_APPENDING when open
    d_string *path;            // scratch for file names
    d_string *page_bytes;      // scratch for a page read back
};

struct binsite_page {
    d_string *url;
    int32_t last_modified;
    hash_string *field_index;  // field name -> field number
    d_strings *field_names;    // field number -> name
    d_string *data;            // the values one after another, each followed by one spare byte
    uint32_t data_used;        // bytes of data taken
    dl_tab *field_offsets;     // field number -> offset in data
    dl_tab *field_lengths;     // field number -> length
    uint32_t field_count;
    d_string *packed;          // receives the packed page
};

// Archive life cycle. init gives a new archive without pages or chunks (null when memory ran
// out); free closes the chunk files and frees everything (null passes); dump does nothing.
binsite *init_binsite(const char *base_name);
void free_binsite(binsite *site);
void dump_binsite(binsite *site);
int32_t get_compressed_binsite(const binsite *site);
void set_compressed_binsite(binsite *site, int32_t flag);
// set_read: the writing flag becomes 0 and the chunk files are closed (their pages stay
// readable). set_write: when not writing, the last chunk, the one pages are appended to, is
// reopened for appending ("a+b") unless open, then the flag is 1; 1, or 0 when it could not
// be reopened (error raised). Full chunks stay closed.
void set_read_binsite(binsite *site);
int set_write_binsite(binsite *site);
void add_field_binsite(binsite *site, const char *name);
// Copies field name number into out: 1, or 0 with out emptied past the field count.
int get_field_binsite(const binsite *site, d_string *out, uint32_t number);

// Pages. add: 1 when the page was written to its chunk and entered, 0 when its URL is
// already in the archive (nothing written), -1 (error raised) when it has no URL, its chunk
// could not be opened or the write failed: the page is then not entered either.
int add_page_binsite(binsite *site, binsite_page *page);
// The page read back into the caller's buffer page (its former contents replaced): page, or
// null for a URL or number not in the archive, and (error raised) for a chunk that cannot be
// read or holds no valid page at the recorded offset.
binsite_page *get_page_from_url_binsite(binsite_page *page, const char *url, binsite *site);
binsite_page *get_page_from_id_binsite(binsite_page *page, uint32_t number, binsite *site);

// Table of contents. write: "<base>.binsite" created or replaced whole (written beside it,
// then renamed), after the chunk files are flushed: 1, or 0 (error raised) when it cannot
// be written. read: a new archive over the table (page count, URLs and offsets; its chunks
// are reopened for appending when pages are added), or null for a missing file and (error
// raised) for a wrong kind or version or a table that does not hold together.
int write_binsite_toc(binsite *site);
binsite *read_binsite_toc(const char *base_name);

// Page life cycle. init null when memory ran out; free: null passes.
binsite_page *init_binsite_page();
void free_binsite_page(binsite_page *page);
// Empties URL, fields, data and packed form; last modified, data used and field count 0.
void clear_binsite_page(binsite_page *page);
int set_url_binsite_page(binsite_page *page, const char *url);           // 1, or 0 when memory ran out
const char *get_url_binsite_page(const binsite_page *page, d_string *out);  // out's text (the page's when null)
void set_last_modified_binsite_page(binsite_page *page, int32_t value);
int32_t get_last_modified_binsite_page(const binsite_page *page);
// A field of length bytes: at most length bytes of bytes are copied, up to the first zero
// byte, the rest zero-filled. 1 when added; 0 for a name the page already has, an empty
// name, or no memory.
int add_data_binsite_page(binsite_page *page, const char *name, const char *bytes, uint32_t length);
uint32_t get_field_count_binsite_page(const binsite_page *page);
const char *get_field_name_binsite_page(const binsite_page *page, uint32_t number);  // null past the count
// The field's bytes (borrowed, length in *length), or null when the page has no such field.
const char *get_data_binsite_page(const binsite_page *page, const char *name, uint32_t *length);
void display_binsite_page(const binsite_page *page);        // writes nothing
void display_binsite_page_std(const binsite_page *page);    // writes nothing

// The packed form (layout above) into packed (the page's own string when null): its length,
// or 0 (error raised) when it would pass BINSITE_MAX_PAGE or memory ran out.
uint32_t pack_binsite_page(d_string *packed, binsite_page *page, const binsite *site);
// Rebuilds page from a packed form of length bytes, never reading past them: 1, or 0 with
// "Corrupt page (%s)" raised (and the page cleared).
int unpack_binsite_page(binsite_page *page, const unsigned char *bytes, uint64_t length);
