// xml_item_store: the document store that sends each document as one <item> to a news
// pipeline server (pipeline_connection.h), its URL as the id and its content either as
// CDATA text or, with the raw flag, in Base64 with its type name. Nothing is kept locally:
// an item the server refuses or never answers is lost, and the spider does not retry.
#pragma once

#include <cstdint>

#include "qvcrawler/url_hold.h"

struct crawler_log;
struct d_string;
struct pipeline_connection;

// Microseconds each wait of a send may last.
constexpr int32_t XML_ITEM_STORE_TIMEOUT = 30000000;

struct xml_item_store {
    d_string *host;                    // the pipeline server
    int32_t port;
    int32_t raw;                       // 1: content in Base64 with its type name
    crawler_log *log;                  // borrowed, or null
    pipeline_connection *connection;   // sends one item per connection
    d_string *item;                    // the item's text, used under the store's lock
    d_string *scratch;                 // escaped URL and encoded content
};

// A store sending to host:port; the log is borrowed. Null when memory ran out.
url_hold *init_xml_item_url_hold(const char *host, int32_t port, int32_t raw, crawler_log *log);

// The item text of one document into the cleared out: 1, or 0 when out could not grow. A
// "]]>" inside the URL or the content is split across two CDATA sections so the item stays
// well-formed.
int build_item_xml_item_store(d_string *out, d_string *scratch, const char *url, const char *type_name,
                              const char *content, int32_t length, int32_t raw);
