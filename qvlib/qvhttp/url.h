// url_http: the transport view of a request target (protocol, remote host, port, and the
// path sent on the request line, query and fragment included). Simpler than qvuri: no user
// information, parameters or fragment of its own. url_list_http: URL texts with numeric
// ids and a visit status each. Neither is locked; one thread at a time.
//
// The path goes onto the request line as stored, so no stored part may hold a line break:
// CR and LF in a parsed text or a new path are kept as %0D and %0A.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct hash_string;

constexpr int32_t URL_HTTP = 0;    // "http://", port 80
constexpr int32_t URL_HTTPS = 1;   // "https://", port 443
constexpr int32_t URL_FTP = 2;     // "ftp://", port 21
constexpr int32_t URL_FTPS = 3;    // "ftps://", port 990: rendered, never parsed

struct url_http {
    int32_t protocol;
    d_string *host;       // as written
    int32_t port;
    d_string *path;       // from the first "/" after the host on; "/" when there is none
    d_string *spare[3];   // carried with the record (created, copied, cleared, freed), not read here
};

// Life cycle. init gives null only when memory ran out.
url_http *init_url_http();                      // protocol 0, port 80, empty strings
void free_url_http(url_http *url);              // null passes
void clear_url_http(url_http *url);             // empty strings, protocol 0, port 80
void copy_url_url_http(url_http *destination, const url_http *source);

// "http://", "https://" and "ftp://" (any case) choose protocol and default port; a text
// without "://" is read as http; any other scheme gives 0 and leaves the object as it was.
// The host runs to the first "/", the path is the rest (or "/"); a ":" in the host is cut
// and the number after it (as far as it is digits; 0 past 65535) is the port. 1, or 0 for a
// null object or text or another scheme.
int parse_url_http(url_http *url, const char *text);
// Prefix, host, ":port" when not the protocol's default, path. 1, or 0 (out emptied) when
// url is null, its host or path is empty or its protocol unknown.
int to_string_url_http(d_string *out, const url_http *url);

const char *get_remote_host_url_http(const url_http *url);
int32_t get_port_url_http(const url_http *url);
int32_t get_protocol_url_http(const url_http *url);
const char *get_uri_url_http(const url_http *url);         // the path
int set_uri_url_http(url_http *url, const char *path);     // 1, or 0 when memory ran out

// Statuses of listed URLs and the words print_url_list_http writes for them.
constexpr uint32_t URL_PENDING = 0;      // "PENDING"
constexpr uint32_t URL_VISITED = 1;      // "VISITED"
constexpr uint32_t URL_ERROR = 2;        // "URL ERROR"
constexpr uint32_t URL_UNWANTED = 3;     // "UNWANTED"
constexpr uint32_t URL_NOT_FOUND = 4;    // "NOT FOUND"; also the status of an unknown id
constexpr uint32_t URL_LIST_END = 100000001;   // get_next_url_list_http after the last id

struct url_list_http {
    d_string *texts;      // every URL text followed by a zero byte, in order of addition
    dl_tab *offsets;      // start of URL i in texts
    uint32_t used;        // bytes of texts in use
    d_string *statuses;   // one byte per URL
    hash_string *ids;     // URL text -> newest id
    uint32_t count;
    uint32_t cursor;      // next id get_next_url_list_http hands out
    d_string *scratch;    // printing
};

url_list_http *init_url_list_http();            // null only when memory ran out
void free_url_list_http(url_list_http *list);   // null passes
void clear_url_list_http(url_list_http *list);  // count, cursor and used bytes 0
// Appends the text with status pending and gives its id (the previous count); the same
// text added again gets a new id, which its lookup then gives. QV_NONE for a null text or
// when memory ran out.
uint32_t add_url_list_http(url_list_http *list, const char *text);
uint32_t get_next_url_list_http(url_list_http *list);      // the cursor's id, or URL_LIST_END
uint32_t get_id_url_url_list_http(const url_list_http *list, const char *text);  // QV_NONE when absent
int get_url_id_url_list_http(const url_list_http *list, uint32_t id, d_string *out);  // 1, or 0 past the count
uint32_t get_url_status_url_list_http(const url_list_http *list, uint32_t id);  // URL_NOT_FOUND past the count
// 1, or 0 for an id past the count or a status that does not fit a byte.
int set_url_status_url_list_http(url_list_http *list, uint32_t id, uint32_t status);
uint32_t get_num_urls_url_list_http(const url_list_http *list);
// out becomes "URL_LIST contains %d URL(s):\n" and per id the URL text (its password
// hidden), ": ", the status word and "\n". The count.
uint32_t print_url_list_http(d_string *out, url_list_http *list);
