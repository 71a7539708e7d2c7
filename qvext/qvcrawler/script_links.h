// script_links: links that the HTML pass cannot see: inside scripts (inline, and external
// ones fetched through the spider's hook), meta refresh tags, event-handler attributes, and
// absolute addresses written anywhere inside tags. Works on a skeleton of the page's tags
// and scripts, so the later scans stay small. One context per call; nothing shared.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_string;
struct dt_engine;
struct link_list;

// Fetches an external script for the extractor: the reply's bytes into reply, 1, or 0 when
// the URL is refused or cannot be fetched. The spider's hook applies its URL filters,
// robots rules and fetcher, as for pages.
using script_fetch_hook = int (*)(void *data, const char *url, d_string *reply);

struct link_scan_context {
    d_string *page_url;      // the page
    d_string *text;          // the skeleton of the page (10000 at start)
    d_string *skeleton;      // the skeleton being built (10000)
    d_string *scratch;       // one link at a time (100)
    dt_engine *pool;         // temporary strings
    int32_t passes;          // always 1
    script_fetch_hook fetch; // null: external scripts are left out
    void *fetch_data;
};

link_scan_context *init_link_scan_context();   // null when memory ran out
void free_link_scan_context(link_scan_context *context);   // null passes
void set_fetch_hook_link_scan_context(link_scan_context *context, script_fetch_hook hook, void *data);

// Appends to list the script, refresh, event-handler and absolute links of the n bytes of
// page text fetched from page_url. 1 when the list holds a link afterwards, else 0.
int extract_script_links(const char *page_url, const char *text, size_t n, link_scan_context *context,
                         link_list *list);

// The steps, in the order extract_script_links runs them; each reads the context's text.
void build_tag_skeleton(link_scan_context *context, const char *text, size_t n);
void inline_external_scripts(link_scan_context *context);
void extract_meta_refresh_links(link_scan_context *context, link_list *list);
void extract_absolute_links(link_scan_context *context, link_list *list);
void extract_script_string_links(link_scan_context *context, link_list *list);
void extract_event_handler_links(link_scan_context *context, link_list *list);

// 1 when s (n bytes) looks like a page address: not just "http://" or "https://", starts
// with a letter or digit, and ends with "/" or holds ".htm", "http://", "https://",
// ".cgi", ".asp", ".jsp", ".php", ".xhtml" or ".pl".
int is_link_like_string(const char *s, size_t n);
// Runs extract_script_links over content for page_url on a context of its own, fetching
// external scripts through hook (none when null): the links added to list.
uint32_t append_script_links(link_list *list, const char *page_url, const char *content, size_t n,
                             script_fetch_hook hook, void *data);
