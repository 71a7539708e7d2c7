// HTML to text on a realistic page of about 200 KB: a head with meta tags, a style sheet
// and scripts, a navigation bar of links, article paragraphs with inline markup and
// entities, comments and a table. Reported in MB/s of HTML read: the ASCII page (single
// byte entities), the same page with UTF-8 text (entities in UTF-8 after one encoding
// scan), the 0-terminated entry point, and the UCS-2 front end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvuni/html_to_text.h"
#include "qvuni/utf_convert.h"

namespace {

// Builds one synthetic page and times four ways of turning it into text. The ASCII and UTF-8 forms
// of the page come from one generator with a fixed seed, are built once on first use and then
// shared read-only. Each row makes its output buffer, and any control table or UCS-2 copy, before
// its loop, so that only the conversion is timed, and frees them after it. Rates count the bytes
// of HTML read, not the text produced.
std::string make_page(bool utf8)
{
    std::mt19937 random(7);
    static const char *const kWords[] = {"the", "index", "query", "document", "server", "language", "token",
                                         "result", "of", "and", "to", "in", "with", "search", "page", "for"};
    // The literal before "ber" is split because a hex escape takes every hex digit that follows,
    // so the b and e would become part of the escape.
    static const char *const kAccented[] = {"caf\xC3\xA9", "na\xC3\xAFve", "\xC3\xBC" "ber", "\xE4\xB8\xAD\xE6\x96\x87",
                                            "r\xC3\xA9sum\xC3\xA9"};
    static const char *const kEntities[] = {"&nbsp;", "&amp;", "&eacute;", "&quot;", "&copy;", "&#8217;", "&lt;"};
    // Each word takes two draws whichever branch it ends in, so both forms of the page follow the
    // same random sequence for as long as both keep growing. With utf8 set, r from 0 to 3 gives an
    // accented word and 4 or 5 an entity; without it, 0 to 5 all give entities.
    auto word = [&]() -> std::string {
        const unsigned r = random() % 100;
        if (utf8 && r < 4)
            return kAccented[random() % std::size(kAccented)];
        if (r < 6)
            return kEntities[random() % std::size(kEntities)];
        return kWords[random() % std::size(kWords)];
    };
    // One word in 40 becomes a link, one is set bold and one is wrapped in a span, on average. The
    // words inside link attributes come from the same generator, so entities turn up there as
    // well.
    auto sentence = [&](int words) {
        std::string s;
        for (int i = 0; i < words; i++) {
            const unsigned r = random() % 40;
            if (r == 0)
                s += "<a href=\"/wiki/" + word() + "\" title=\"" + word() + "\">" + word() + "</a> ";
            else if (r == 1)
                s += "<b>" + word() + "</b> ";
            else if (r == 2)
                s += "<span class=\"note\">" + word() + "</span> ";
            else
                s += word() + " ";
        }
        return s;
    };

    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"description\" content=\"A page about search &amp; indexing\">\n"
                       "<title>Search engines &mdash; an overview</title>\n<style>\n";
    for (int i = 0; i < 60; i++)
        page += ".c" + std::to_string(i) + " { margin: 0 4px; color: #333; font-family: sans-serif; }\n";
    page += "</style>\n<script type=\"text/javascript\">\n";
    // The script bodies hold a bare && and <, which are neither entities nor tags here.
    for (int i = 0; i < 80; i++)
        page += "  var v" + std::to_string(i) + " = document.getElementById('x') && a < b ? 1 : 0;\n";
    page += "</script>\n</head>\n<body>\n<div id=\"nav\"><ul>\n";
    for (int i = 0; i < 120; i++)
        page += "<li class=\"nav-item\"><a href=\"/section/" + std::to_string(i) + "\">" + word() + "</a></li>\n";
    page += "</ul></div>\n<div id=\"content\">\n";
    // The size is tested only between sections, so the page ends somewhat above 180000 bytes, by
    // at most one section.
    while (page.size() < 180000) {
        page += "<h2 id=\"s" + std::to_string(page.size()) + "\">" + sentence(4) + "</h2>\n";
        for (int p = 0; p < 4; p++)
            page += "<p>" + sentence(40 + static_cast<int>(random() % 60)) + "</p>\n";
        page += "<!-- section end -->\n<table class=\"data\"><tr>";
        for (int c = 0; c < 6; c++)
            page += "<td>" + word() + "</td>";
        page += "</tr></table>\n";
    }
    // The closing script has a </div> inside a string literal, which is script text and not
    // markup.
    page += "</div>\n<script>window.onload = function() { track('</div>'); };</script>\n</body>\n</html>\n";
    return page;
}

const std::string &page(bool utf8)
{
    // Both forms are built on the first call, whichever is asked for. Callers fetch the page
    // before their loop, which keeps this out of the timing.
    static const std::string ascii = make_page(false);
    static const std::string unicode = make_page(true);
    return utf8 ? unicode : ascii;
}

void run_bounded(benchmark::State &state, bool utf8)
{
    const std::string &html = page(utf8);
    unsigned char *control = create_control_char_loc();
    d_string *out = init_d_string(html.size() + 1000);
    for (auto _ : state) {
        // The same output string is passed in each iteration.
        benchmark::DoNotOptimize(fast_html_to_text_loc_with_len(out, html.data(), html.size(), 1, control));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
    // Reads the text left by the last iteration, so it has to come before the string is freed.
    state.counters["text_bytes"] = static_cast<double>(last_c_d_string(out));
    free_d_string(out);
    qv_free(control);
}

void BM_HtmlToTextAsciiPage(benchmark::State &state)
{
    run_bounded(state, false);
}
BENCHMARK(BM_HtmlToTextAsciiPage);

void BM_HtmlToTextUtf8Page(benchmark::State &state)
{
    run_bounded(state, true);
}
BENCHMARK(BM_HtmlToTextUtf8Page);

void BM_HtmlToTextTerminated(benchmark::State &state)
{
    // This is the page of the ASCII row, so the two rows differ only in the entry point. The page
    // has no zero byte inside it, so the terminator lies exactly at html.size().
    const std::string &html = page(false);
    unsigned char *control = create_control_char_loc();
    d_string *out = init_d_string(html.size() + 1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fast_html_to_text_loc(out, html.c_str(), 1, control));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
    free_d_string(out);
    qv_free(control);
}
BENCHMARK(BM_HtmlToTextTerminated);

// Bytes processed are those of the page's UTF-8 form, so the figures compare.
void BM_UnicodeHtmlToText(benchmark::State &state)
{
    const std::string &html = page(true);
    d_ustring *units = init_d_ustring(16);
    utf8_to_ucs2_d_ustring(units, html.c_str());
    // Every character of the page lies in the range of a single UCS-2 unit, so length counts
    // characters, and one more unit is asked for.
    d_ustring *out = init_d_ustring(units->length + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fast_unihtml_to_txt(out, units->buff, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
    free_d_ustring(units);
    free_d_ustring(out);
}
BENCHMARK(BM_UnicodeHtmlToText);

}   // namespace
