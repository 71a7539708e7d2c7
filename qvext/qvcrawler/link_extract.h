// link_extract: the links of a fetched page. One forward pass over the HTML finds the
// href and src values of the tags that carry links, reads and resolves them against the
// page (or its base tag) and keeps each once; with script links on, the script and movie
// extractors (script_links.h, swf_links.h) add theirs. Contexts and lists belong to one
// spider; nothing here is shared or locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvcrawler/script_links.h"

struct d_string;
struct d_strings;
struct dt_engine;

// The links found on a page, in order. Every link is an absolute http(s) URL with control
// bytes percent-encoded, except what the script extractors take as found.
struct link_list {
    uint32_t count;      // links 0 to count - 1
    d_strings *links;    // their texts
    d_string *work;      // scratch for escaping
};

// Life cycle of a list. init gives null when memory ran out.
link_list *init_link_list();
void free_link_list(link_list *list);   // null passes
void clear_link_list(link_list *list);
// Appends the n bytes of link, control bytes encoded: 1, or 0 when memory ran out.
int add_link_link_list(link_list *list, const char *link, size_t n);
const char *get_link_link_list(const link_list *list, uint32_t i);   // borrowed; "" past the end

// One per spider.
struct link_extract_context {
    d_string *page_url;          // the page being scanned
    dt_engine *pool;             // own scratch pool; the per-page set of taken links comes from it
    d_string *base_url;          // a base tag's link; empty: the page URL
    int32_t script_links;        // 1: also run the script and movie extractors
    script_fetch_hook fetch;     // fetches external scripts; null: they are not fetched
    void *fetch_data;            // handed to fetch
};

link_extract_context *init_link_extract_context();   // null when memory ran out
void free_link_extract_context(link_extract_context *context);   // null passes
void set_script_links_link_extract_context(link_extract_context *context, int32_t on);
// The hook the spider gives so that external scripts pass its filters, robots rules and fetcher.
void set_fetch_hook_link_extract_context(link_extract_context *context, script_fetch_hook hook, void *data);

// Empties list and fills it with the links of the n bytes of content fetched from
// page_url: those of the HTML pass, then, with script links on, those of the script and
// movie extractors (not de-duplicated against the others). The list's count.
uint32_t extract_links(const char *page_url, const char *content, size_t n, link_extract_context *context,
                       link_list *list);
// The HTML pass over the n bytes of content for the context's page, appending to list each
// link not yet taken on this page. Malformed HTML (an unclosed comment, script or style)
// ends the scan with a warning; the links found so far stay. The list's count.
uint32_t extract_html_links(link_list *list, const char *content, size_t n, link_extract_context *context);
// Reads the attribute value at the start of the n bytes of text (after blanks and "="),
// quoted or not, trims it, decodes its entities and resolves it against base into link
// (empty when the value is empty, unterminated or does not resolve). The offset after the
// value.
size_t read_link_attribute(d_string *link, const char *text, size_t n, const char *base, dt_engine *pool);
// The same; with stop_at_quote an unquoted value also ends at a quote (one closing an
// enclosing attribute, as around a refresh's "url=").
size_t read_link_attribute_value(d_string *link, const char *text, size_t n, const char *base, dt_engine *pool,
                                 bool stop_at_quote);
