// One-pass HTML to text in MB/s on a few MB of hand-written HTML, beside html2text and
// "lynx -dump" run as programs on the same file (each run once, its whole run timed, start
// included); the counters give their MB/s and our speed as a multiple of theirs.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvmemd/mem.h"
#include "qvstd/child_process.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvstd/temp_files.h"
#include "qvtcat/html_text/fast_html_text.h"

namespace {

// About 4 MB: pages of tables, lists, paragraphs with inline markup, references, scripts,
// styles, comments and meta tags.
std::string sample_html()
{
    std::string html;
    int page = 0;
    // The size is tested only between pages, so the text always ends with a complete page and
    // passes 4194304 bytes by less than one page.
    while (html.size() < 4u << 20) {
        // The page number goes into the title, keywords, comment and heading, so no two pages are
        // identical.
        const std::string n = std::to_string(page++);
        // The script holds "<" and "&&" that are not markup, and the text mixes named, decimal and
        // hexadecimal character references.
        html += "<html><head><title>Report " + n + "</title>\n"
                "<meta name=\"keywords\" content=\"weather, caf&eacute;, report " + n + "\">\n"
                "<style>body { font: 12px serif } td { padding: 2px }</style>\n"
                "<script type=\"text/javascript\">function f(a, b) { return a < b && b > 0; }</script>\n"
                "</head><body bgcolor=\"#ffffff\"><!-- generated page " + n + " -->\n"
                "<h1>Daily report n&deg;" + n + "</h1>\n<div class=\"intro\"><p>The <b>quick</b> brown fox "
                "jumps over the <i>lazy</i> dog &amp; the cat.\nPrices rose by 5&nbsp;&percnt; to &euro;12 "
                "&mdash; &ldquo;a surprise&rdquo; said <a href=\"http://example.org/x?a=1&amp;b=2\">the "
                "analyst</a>.</p>\n<p>Caf&eacute; cr&egrave;me &#233;t&#xE9; na&iuml;ve &lt;tag&gt; &copy; 2024"
                "</p></div>\n<table border=1><tr><th>City</th><th>Temp</th><th>Note</th></tr>\n";
        for (int row = 0; row < 12; row++)
            html += "<tr><td>City " + std::to_string(row) + "</td><td>" + std::to_string(10 + row) +
                    "&#176;C</td><td><span class=\"n\">fair</span> and <em>dry</em></td></tr>\n";
        // The li and option elements are left unclosed and some attributes unquoted, so the
        // converter also meets loose HTML.
        html += "</table>\n<ul><li>First item<li>Second item, <code>x &lt; y</code><li>Third</ul>\n"
                "<blockquote>Long quoted text that goes on over a line\nand another line of plain words "
                "in a paragraph of the kind most pages hold.</blockquote><br>\n<hr>\n"
                "<form action=\"/s\"><input name=q><select><option>One<option>Two</select></form>\n"
                "</body></html>\n";
    }
    return html;
}

const std::string &html()
{
    static const std::string text = sample_html();
    return text;
}

// Wall seconds of one run of argv reading the file, its output read to the end; 0 when the
// program could not be started.
double run_seconds(std::vector<const char *> argv)
{
    // The argument array must end with a null pointer. The vector is passed by value, so the
    // caller's list is not changed.
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    FILE *out = nullptr;
    if (qvpopen_a(nullptr, &out, nullptr, const_cast<char *const *>(argv.data())) == 0)
        return 0;
    // Reading to the end keeps the program from blocking on a full pipe and makes the time cover
    // its whole output.
    char buffer[1 << 16];
    size_t total = 0;
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        total += n;
    std::fclose(out);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // A run without any output counts as failed, which also covers a program that seemed to start
    // but produced nothing.
    return total > 0 ? took.count() : 0;
}

// Zero stands for "not measured"; the counters and the label below test for it.
struct peers {
    double html2text_mbps = 0, lynx_mbps = 0;
};

// The static is filled on the first call only. The benchmark body runs several times, for two Args
// and possibly for several iteration counts, but the two programs are run once and their speeds
// reused.
const peers &peer_speeds()
{
    static const peers p = [] {
        peers r;
        d_string *dir = init_d_string(64);
        const std::string d = qv_tempdir(dir);
        // Without a temporary directory both speeds stay zero and the benchmark still reports its
        // own figure.
        if (d.empty()) {
            free_d_string(dir);
            return r;
        }
        const std::string path = d + "/sample.html";
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(html().data(), 1, html().size(), f);
            std::fclose(f);
            // Megabytes are decimal here and in the benchmark, so the ratios compare equal units:
            // a 4.2 MB file converted in 2 seconds gives 2.1 MB/s.
            const double mb = static_cast<double>(html().size()) / 1e6;
            const double h = run_seconds({"html2text", "-nobs", path.c_str()});
            const double l = run_seconds({"lynx", "-dump", "-force_html", "-nolist", path.c_str()});
            r.html2text_mbps = h > 0 ? mb / h : 0;
            r.lynx_mbps = l > 0 ? mb / l : 0;
        }
        // The directory can go only after both programs have finished, since they read the sample
        // from it.
        qv_remove_tempdir(d.c_str());
        free_d_string(dir);
        return r;
    }();
    return p;
}

void BM_FastHtmlToText(benchmark::State &state)
{
    const bool utf8 = state.range(0) != 0;
    unsigned char *table = create_control_char();
    d_string *out = init_d_string(16);
    // The ratios to the other programs need our speed as a number inside this function, so the
    // loop is timed here as well as by the library.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        new_fast_html_to_text_ex(out, html().c_str(), 0, table, 1, nullptr, 0, utf8 ? 1 : 0, 1);
        benchmark::DoNotOptimize(out->buff);
    }
    // Must be taken before peer_speeds(), whose first call runs the two programs and would
    // otherwise add their time to ours.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html().size()));
    const double mbps = static_cast<double>(state.iterations() * html().size()) / 1e6 / took.count();
    const peers &p = peer_speeds();
    state.counters["MBps"] = mbps;
    state.counters["html2text_MBps"] = p.html2text_mbps;
    state.counters["lynx_MBps"] = p.lynx_mbps;
    // A ratio of 15 means 15 times the other program's speed, for instance 300 MB/s against 20. It
    // is 0 when that program gave no measurement, which avoids dividing by zero.
    state.counters["x_html2text"] = p.html2text_mbps > 0 ? mbps / p.html2text_mbps : 0;
    state.counters["x_lynx"] = p.lynx_mbps > 0 ? mbps / p.lynx_mbps : 0;
    if (p.html2text_mbps == 0 || p.lynx_mbps == 0)
        state.SetLabel("html2text or lynx missing: Debian html2text and lynx");
    free_d_string(out);
    qv_free(table);
}
// Arg 0 runs with the utf8 flag off and Arg 1 with it on, over the same HTML.
BENCHMARK(BM_FastHtmlToText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
