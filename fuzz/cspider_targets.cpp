// The spiders' readers of what sites send: a feed's links through the XML reader, and a
// page's text with its markup stripped for the duplicate key. The bytes are the site's.
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/content_hashes.h"
#include "qvcrawler/feed_links.h"
#include "qvstd/d_string.h"

namespace {

int count_link(void *data, const char *link, uint64_t length)
{
    // Every link handed out is a NUL-terminated text of the stated length.
    if (link[length] != '\0' || length == 0 || length > FEED_LINKS_MAX_LINK)
        __builtin_trap();
    ++*static_cast<uint64_t *>(data);
    return 1;
}

}   // namespace

QV_FUZZ_TARGET(cspider_feed_links)
{
    qv_fuzz::quiet_errors();
    uint64_t links = 0;
    extract_feed_links(reinterpret_cast<const char *>(data), size, count_link, &links);
    return 0;
}

QV_FUZZ_SEEDS(cspider_feed_links)
{
    sink.add("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><link>http://a/</link>"
             "<item><title>t</title><link>http://a/1</link></item>"
             "<item><link><![CDATA[http://a/2?x=1&y=2]]></link></item></channel></rss>");
    sink.add("<rss><item><link>http://a/1</link></item><item><link>http://b/");
    sink.add("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><rss><item><link>&e;</link></item></rss>");
}

QV_FUZZ_TARGET(cspider_content_strip)
{
    qv_fuzz::quiet_errors();
    d_string *text = init_d_string(64);
    if (text == nullptr)
        return 0;
    if (strip_markup_content_hashes(text, reinterpret_cast<const char *>(data), size) == 1) {
        if (last_c_d_string(text) > size)
            __builtin_trap();
        unsigned char key[CONTENT_HASHES_KEY];
        key_content_hashes(get_buff_d_string(text), last_c_d_string(text), key);
    }
    free_d_string(text);
    return 0;
}

QV_FUZZ_SEEDS(cspider_content_strip)
{
    sink.add("<html><head><style>p{}</style><script>x<y</script></head><body><!-- c --><p>a&nbsp;b</p></body></html>");
    sink.add("text <b>bold</b> &NBSP tail <unclosed");
    sink.add("<!-- never closed");
}
