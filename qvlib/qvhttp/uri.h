// qvuri: the parsed form of an absolute URL (scheme, user name, password, host, port,
// path, query parameters, fragment), kept in step with a cached rendering of the whole.
// Requests are built from one, redirects resolved with one, cookies matched against one.
// Nothing is percent-decoded or -encoded: every component stays as written, with one
// exception at render time: CR and LF are written as %0D and %0A, so no rendering can carry
// a line break into a request line or a header (a redirect's Location, for instance).
//
// Passwords: the plain renderings (get_current_qvuri, get_authority_qvuri, ...) keep the
// password because a request may need it; anything meant for a person or a log goes through
// get_display_qvuri or redact_url_text_qvuri, which write "***" in its place.
//
// Query parameters: parameter i has its name at slot 2i of params and its stored value at
// 2i + 1. A parameter written with "=" stores the value with that "=" in front (a=1 stores
// "=1", a= stores "="); one written without "=" stores "". Names are compared without
// regard to ASCII case everywhere (sorting, merging, lookups, insertion), so a lookup finds
// the same parameter before and after sorting.
//
// One thread at a time per object.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;

// Scheme codes; prefixes are recognised without regard to case and rendered as shown.
constexpr uint32_t QVURI_OTHER = 0;    // any other text: the object renders as its input
constexpr uint32_t QVURI_HTTP = 1;     // "http://", port 80
constexpr uint32_t QVURI_HTTPS = 2;    // "https://", port 443
constexpr uint32_t QVURI_FTP = 3;      // "ftp://", port 21
constexpr uint32_t QVURI_FTPS = 4;     // "ftps://", port 990
constexpr uint32_t QVURI_MAILTO = 5;   // "mailto:", the rest is the path
constexpr uint32_t QVURI_ABOUT = 6;    // "about:", the rest is the path

struct qvuri {
    d_string *input;       // the text last parsed, verbatim
    d_string *current;     // the rendering of the components, always up to date
    uint32_t scheme;
    d_string *host;        // as written, case kept
    int32_t port;          // the scheme's default unless the URL names one
    d_string *username;
    d_string *password;
    d_string *path;        // at least "/" after parsing a text of codes 0 to 4
    d_string *fragment;    // without the "#"
    d_strings *params;     // name at 2i, stored value at 2i + 1; later slots are stale
    uint64_t nb_params;
    int32_t sorted;        // 1 once sort_query_params_qvuri ordered them: lookups bisect
};

// Life cycle. Constructors give null only when memory ran out.
qvuri *init_qvuri();                               // all empty, code 0, port 0
qvuri *init_from_string_qvuri(const char *text);   // init_qvuri, then parse_qvuri
void free_qvuri(qvuri *uri);                       // null passes
void clear_qvuri(qvuri *uri);                      // all empty, code 1, port 80, unsorted
void copy_qvuri(const qvuri *source, qvuri *destination);
int set_url_qvuri(qvuri *uri, const char *text);   // clear_qvuri, then parse_qvuri; 1

// Parses text (null reads as ""). Never fails: a text without a known prefix gives code 0,
// and a port that is not all digits (or above 65535) writes "fail to to parse url %s\n"
// (the input with its password hidden) to standard error and leaves the path "/" with no
// query or fragment. Always 1.
int parse_qvuri(qvuri *uri, const char *text);
uint32_t qvuri_get_scheme(const char *text);       // the code of the text's prefix
// The host of a URL read as parse_qvuri reads it; empty for codes 0, 5 and 6.
const char *qvuri_get_host(d_string *out, const char *text);

// Renderings. Those that take an output string replace its contents and return its text.
const char *get_current_qvuri(d_string *out, const qvuri *uri);   // null out: the cached string
const char *get_current_without_fragment_qvuri(d_string *out, const qvuri *uri);
const char *get_original_qvuri(const qvuri *uri);
const char *get_authority_qvuri(d_string *out, const qvuri *uri);  // user information, host, non-default port
const char *get_robot_url_qvuri(d_string *out, const qvuri *uri);  // prefix, authority, "/robots.txt"
// The rendering with a non-empty password written as "***": for messages and logs.
const char *get_display_qvuri(d_string *out, const qvuri *uri);
// The same for a URL text that is not parsed into an object: the password between the
// user name's ":" and the "@" after "://" becomes "***"; other texts come back as they are.
const char *redact_url_text_qvuri(d_string *out, const char *text);

// Components. Getters return views into the object; setters copy (a null text empties)
// and refresh the rendering, giving 1, or 0 when memory ran out.
uint32_t get_scheme_qvuri(const qvuri *uri);
int set_scheme_qvuri(qvuri *uri, uint32_t code);   // the port is not changed
const char *get_host_qvuri(const qvuri *uri);
int set_host_qvuri(qvuri *uri, const char *text);
const char *get_username_qvuri(const qvuri *uri);
int set_username_qvuri(qvuri *uri, const char *text);
const char *get_password_qvuri(const qvuri *uri);
int set_password_qvuri(qvuri *uri, const char *text);
const char *get_path_qvuri(const qvuri *uri);
int set_path_qvuri(qvuri *uri, const char *text);
const char *get_fragment_qvuri(const qvuri *uri);
int set_fragment_qvuri(qvuri *uri, const char *text);
int32_t get_port_qvuri(const qvuri *uri);
int set_port_qvuri(qvuri *uri, int32_t port);
// The path from its last "/" on (/a/index.html gives /index.html); the whole path
// without "/".
const char *get_filename_qvuri(const qvuri *uri);
// Keeps the path up to and including its last "/" and appends name ("/" + name when the
// path has no "/").
int set_filename_qvuri(qvuri *uri, const char *name);

// Query. get_query: the parameters as rendered, without "?". set_query: replaces every
// parameter by those of the text (no leading "?"; reading stops at "#"; null leaves none)
// and clears the sorted mark.
const char *get_query_qvuri(d_string *out, const qvuri *uri);
int set_query_qvuri(qvuri *uri, const char *text);
uint64_t get_nb_query_params_qvuri(const qvuri *uri);
// Name / value (one leading "=" removed) of parameter index, also copied into out when one
// is given; null when index is not below the count.
const char *get_nth_query_param_name_qvuri(d_string *out, const qvuri *uri, uint64_t index);
const char *get_nth_query_param_value_qvuri(d_string *out, const qvuri *uri, uint64_t index);
// The stored value (with its leading "=") of the first parameter of that name, or null.
const char *get_query_param_qvuri(const qvuri *uri, const char *name);
// Stores "=" + value in the parameter of that name, or adds one: at its place in the order
// while sorted, else at the end. 1, or 0 for a null name or when memory ran out.
int set_query_param_qvuri(qvuri *uri, const char *name, const char *value);
// Orders the parameters by name and merges names that are equal (the first name kept, the
// last value taken). Nothing for fewer than two parameters or when already sorted.
void sort_query_params_qvuri(qvuri *uri);

// The absolute form of a reference relative to the base into out. A reference with one of
// the six prefixes, or any reference against a base of code 0, 5 or 6, comes back
// unchanged; "?q" and "#f" keep the base path (and for "#f" its query); "//host/p" takes
// the base's prefix; anything else is a path, merged with the base's directory, whose "."
// and ".." segments are removed (never climbing above the root). Query and fragment of the
// reference are copied as written. An empty reference gives the base's directory. Line
// breaks are encoded in every result, the unchanged ones included.
const char *resolve_qvuri(d_string *out, const qvuri *base, const char *reference);
