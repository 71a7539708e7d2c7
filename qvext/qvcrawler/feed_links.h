// feed_links: the links of an RSS-style feed, the spiders' link source for XML documents:
// inside each <item> element, the text or CDATA content of each <link> element (names
// compared exactly). Read with libxml2's text reader from memory in recover mode, with no
// network access and no external entities; the reader's messages are not printed.
#pragma once

#include <cstdint>

constexpr uint64_t FEED_LINKS_MAX_LINK = 8192;   // a longer link text is dropped

// Called once per link, in document order, with the link's text (blanks around it taken
// off); an answer of 0 stops the reading.
using feed_link_callback = int (*)(void *data, const char *link, uint64_t length);

// The number of links handed to the callback, or -1 when the reader could not be made.
// A document that is not well formed gives the links read before the reader gave up.
int64_t extract_feed_links(const char *content, uint64_t length, feed_link_callback callback, void *data);
