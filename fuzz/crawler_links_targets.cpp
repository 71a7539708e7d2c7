// The crawler's link extractors over arbitrary bytes: the HTML pass and the script pass
// over any page, the movie reader over any movie (seeded by generated movies), and link
// resolution over any pair of texts. Whatever the input, each call ends, and every link it
// gives is free of control bytes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/link_extract.h"
#include "qvcrawler/script_links.h"
#include "qvcrawler/swf_links.h"
#include "qvcrawler/tests/swf_movie_maker.h"
#include "qvcrawler/url_resolve.h"
#include "qvstd/d_string.h"

using qv_fuzz::SeedSink;

namespace {

// Stops the process at the first byte of 0x20 or below, or 0x7F, in a link of the list, so a plain
// space counts as a failure too. The cast to unsigned char matters where char is signed: 0xC3
// would otherwise compare as negative and every UTF-8 link would abort. An empty link passes, as
// its loop has nothing to look at.
void check_links(const link_list *list)
{
    for (uint32_t i = 0; i < list->count; i++)
        for (const char *p = get_link_link_list(list, i); *p != '\0'; p++)
            if (static_cast<unsigned char>(*p) <= 0x20 || *p == 0x7F)
                abort();
}

// Answers every external script with a fixed text, as a spider's fetcher might.
int fixed_script(void *, const char *, d_string *reply)
{
    // The requested address is ignored, so a run depends on its input bytes alone. The text holds
    // a quoted relative path and markup written by the script, and the copy's status becomes the
    // hook's own answer.
    return strcpy_d_string(reply, "var a = 'x/y.html'; document.write('<a href=\"http://s.org/\">');");
}

}  // namespace

QV_FUZZ_TARGET(crawler_html_links)
{
    qv_fuzz::quiet_errors();
    link_extract_context *context = init_link_extract_context();
    link_list *list = init_link_list();
    // Both objects are made before this test, and the two releases below run whether or not the
    // scan did.
    if (context != nullptr && list != nullptr) {
        set_script_links_link_extract_context(context, 1);
        set_fetch_hook_link_extract_context(context, fixed_script, nullptr);
        // The length goes along because fuzz input carries no terminator. The fixed page address
        // has a directory, /a/, for relative links such as ../x.html to climb out of.
        extract_links("http://h.org/a/b.html", reinterpret_cast<const char *>(data), size, context, list);
        check_links(list);
    }
    free_link_list(list);
    free_link_extract_context(context);
    return 0;
}

QV_FUZZ_SEEDS(crawler_html_links)
{
    sink.add("<A HREF=\"../x.html\">x</A><base href=\"http://o.org/d/\"><img src=e.png>");
    sink.add("<!-- c -- ><script>var u = 'p/q.html'; // 'z.html'\n</script><style> a{} </style>");
    sink.add("<meta http-equiv=\"refresh\" content=\"0; url=next.html\"><div onclick=\"go('m.htm')\">");
    // The script's src gives the fetch hook something to answer, and the href spells A&x through
    // entities.
    sink.add("<script src=\"lib.js\"></script><p x=\"https://a.org/b#c\"><a href='&#65;&amp;x'>");
    // The comment is never closed, so the input ends inside it.
    sink.add("<!-- <a href=x.html>");
    sink.add("<frameset><frame src=f.html><iframe src=i.html><area href=r.html><embed src=e.swf>");
}

QV_FUZZ_TARGET(crawler_script_links)
{
    qv_fuzz::quiet_errors();
    link_scan_context *context = init_link_scan_context();
    link_list *list = init_link_list();
    if (context != nullptr && list != nullptr) {
        set_fetch_hook_link_scan_context(context, fixed_script, nullptr);
        extract_script_links("http://h.org/a/b.html", reinterpret_cast<const char *>(data), size, context, list);
        check_links(list);
    }
    free_link_list(list);
    free_link_scan_context(context);
    return 0;
}

QV_FUZZ_SEEDS(crawler_script_links)
{
    sink.add("<script>var a = 'c/d.html'; /* x */ var c = \"up/\";</script><SCRIPT src=x.js />");
    sink.add("<META http-equiv=\"Refresh\" content=\"0; URL=next.html\"><a href=\"javascript:open('W/x.html')\">");
    sink.add("<!-- <p x=\"http://c.org/\"> --><p data-x=\"HTTPS://Q.org/a#b\"><img src=\"http://i.org/p.png\">");
}

QV_FUZZ_TARGET(crawler_swf_links)
{
    qv_fuzz::quiet_errors();
    swf_scan_context *context = init_swf_scan_context();
    link_list *list = init_link_list();
    // An empty input has no first byte to read, so it skips the scan.
    if (context != nullptr && list != nullptr && size > 0) {
        // The first byte chooses how the movie is served.
        const char *url = data[0] & 1 ? "http://h.org/run.exe" : "http://h.org/m.swf";
        // The list starts empty, so a count of 0 or more must equal what it holds now. A result of
        // -1 is accepted as it is, anything lower aborts, and links already in the list are
        // checked in either case.
        int n = extract_swf_links(url, reinterpret_cast<const char *>(data + 1), size - 1, context, list);
        if (n < -1 || (n >= 0 && static_cast<uint32_t>(n) != list->count))
            abort();
        check_links(list);
    }
    free_link_list(list);
    free_swf_scan_context(context);
    return 0;
}

QV_FUZZ_SEEDS(crawler_swf_links)
{
    using namespace swf_movie_maker;
    // The second address is 18 + 60 + 5 = 83 characters, more than the 62 bytes a short SWF tag
    // header can state. The last tag puts two addresses in one text, the first of them broken by a
    // quote.
    const std::string tags = do_action("http://a.org/x\\y.html") + tag(9, "abc") +
                             do_action("http://b.org/long/" + std::string(60, 'p') + ".html") +
                             tag(77, "xx http://c.org/q\"z http://d.org/#f", true);
    sink.add(std::string(1, '\0') + plain_movie(tags));
    sink.add(std::string(1, '\0') + compressed_movie(tags));
    // The leading 1 selects the .exe address, and the movie sits between 100 filler bytes before
    // it and 8 after it, so it has to be found inside the file.
    sink.add(std::string(1, '\1') + std::string(100, 'M') + compressed_movie(tags) + std::string(8, 'T'));
    sink.add(std::string(1, '\1') + std::string(40, 'M') + plain_movie(tags) + std::string(8, 'T'));
}

QV_FUZZ_TARGET(crawler_resolve_link)
{
    qv_fuzz::quiet_errors();
    // base, a NUL, then the link.
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t cut = input.find('\0');
    std::string base = input.substr(0, cut);
    // The npos case needs its own branch: npos + 1 wraps to 0, and substr(0) would hand the whole
    // input over as the link as well as the base.
    std::string link = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    d_string *out = init_d_string(16);
    if (out != nullptr) {
        int ok = resolve_link(out, link.c_str(), base.c_str());
        const char *text = get_buff_d_string(out);
        // A resolved link must be absolute with one of these two schemes, and a refusal must leave
        // the output empty.
        if (ok && strncmp(text, "http://", 7) != 0 && strncmp(text, "https://", 8) != 0)
            abort();
        if (!ok && last_c_d_string(out) != 0)
            abort();
        // The same output is used again and the status is not looked at: whatever text is left
        // must have no byte below 0x20. A space passes here, unlike in check_links.
        resolve_redirect(base.c_str(), link.c_str(), out);
        for (const char *p = get_buff_d_string(out); *p != '\0'; p++)
            if (static_cast<unsigned char>(*p) < 0x20)
                abort();
    }
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(crawler_resolve_link)
{
    // The length is spelled out because the literal holds a NUL: 23 bytes of base, 1 for the NUL
    // and 9 of link make 33. Without it the string would end at the NUL and the link would be
    // lost.
    sink.add(std::string("http://h.com/a/b/c.html\0../x.html", 33));
    sink.add(std::string("https://H.com/s?q=a/b\0//cdn.x.org/s.js", 38));
    sink.add(std::string("http://h.com\0/../x", 18));
    sink.add(std::string("http://h.com/a\0?p=2#f", 21));
}
