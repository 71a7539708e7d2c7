// feed_links: a pull walk over the feed's nodes, collecting link texts inside items.
#include "qvcrawler/feed_links.h"

#include <libxml/xmlreader.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool named(xmlTextReaderPtr reader, const char *name)
{
    const xmlChar *n = xmlTextReaderConstName(reader);
    return n != nullptr && strcmp(reinterpret_cast<const char *>(n), name) == 0;
}

}  // namespace

int64_t extract_feed_links(const char *content, uint64_t length, feed_link_callback callback, void *data)
{
    if (content == nullptr || callback == nullptr || length > INT_MAX)
        return -1;
    const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlTextReaderPtr reader = xmlReaderForMemory(content, static_cast<int>(length), nullptr, nullptr, options);
    if (reader == nullptr)
        return -1;
    int64_t count = 0;
    int item_depth = -1;   // depth of the open <item>, -1 outside
    int link_depth = -1;   // depth of the open <link> inside it, -1 outside
    bool too_long = false;
    std::string link;
    bool go_on = true;
    while (go_on && xmlTextReaderRead(reader) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        if (type == XML_READER_TYPE_ELEMENT) {
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            if (item_depth < 0 && named(reader, "item") && !empty)
                item_depth = depth;
            else if (item_depth >= 0 && link_depth < 0 && named(reader, "link") && !empty) {
                link_depth = depth;
                link.clear();
                too_long = false;
            }
        }
        else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && link_depth >= 0) {
            const xmlChar *value = xmlTextReaderConstValue(reader);
            if (value != nullptr && !too_long) {
                const size_t n = strlen(reinterpret_cast<const char *>(value));
                if (link.size() + n > FEED_LINKS_MAX_LINK)
                    too_long = true;
                else
                    link.append(reinterpret_cast<const char *>(value), n);
            }
        }
        else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (link_depth >= 0 && depth == link_depth) {
                link_depth = -1;
                size_t from = 0, to = link.size();
                while (from < to && is_blank(link[from]))
                    from++;
                while (to > from && is_blank(link[to - 1]))
                    to--;
                if (!too_long && to > from) {
                    link[to] = '\0';
                    count++;
                    go_on = callback(data, link.c_str() + from, to - from) != 0;
                }
            }
            else if (item_depth >= 0 && depth == item_depth) {
                item_depth = -1;
                link_depth = -1;
            }
        }
    }
    xmlFreeTextReader(reader);
    return count;
}
