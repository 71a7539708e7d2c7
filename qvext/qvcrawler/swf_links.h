// swf_links: the addresses written inside a Flash movie, plain ("FWS") or zlib-compressed
// ("CWS"), served as ".swf" or embedded in a projector ".exe". Tag lengths come from the
// movie and are checked against the bytes it really has; inflation is capped by the
// length the header claims. One context per call; nothing shared.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_string;
struct dt_engine;
struct link_list;

struct swf_scan_context {
    d_string *url;        // the movie's URL (100)
    d_string *url_copy;   // (100)
    d_string *movie;      // the inflated movie (10000)
    d_string *content;    // (10000)
    dt_engine *pool;      // temporary strings
};

swf_scan_context *init_swf_scan_context();   // null when memory ran out
void free_swf_scan_context(swf_scan_context *context);   // null passes

// Empties list and fills it with the "http://" addresses of the movie in the n bytes of
// content fetched from url (by its extension: ".swf" a movie, ".exe" a projector holding
// one). The number of links, or -1 when the content holds no movie.
int extract_swf_links(const char *url, const char *content, size_t n, swf_scan_context *context, link_list *list);
// Bytes of the frame rectangle, frame rate and frame count starting at movie[8] (the
// movie's n bytes), or 0 when the movie is too short to hold them.
size_t get_swf_rect_size(const unsigned char *movie, size_t n);
// Appends the movie links of content to list (a per-call context and list): the links added.
uint32_t append_swf_links(link_list *list, const char *url, const char *content, size_t n);
