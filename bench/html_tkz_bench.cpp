// Throughput of the HTML tokenizer with entity decoding: generated pages cut into tags and
// text runs, each run's entities decoded with the Latin-1 special-character table, next
// to libxml2's HTML push parser (htmlCreatePushParserCtxt / htmlParseChunk, SAX callbacks
// for elements and character data) reading the same bytes in the same run. Before timing,
// both must give the same character data: ours decoded to Latin-1 and widened to UTF-8,
// libxml2's as it reports it. The pages keep to what both read alike: every tag written
// out, entities with their ";", no comments, scripts or whitespace between tags.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/html_special_char.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// HTML 4 names of the ISO 8859-1 bytes 160-255.
const char *const latin1_names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

std::string special_char_file()
{
    std::string file = "34:&quot;\n38:&amp;\n60:&lt;\n62:&gt;\n";
    for (int b = 160; b < 256; b++)
        file += std::to_string(b) + ":&" + latin1_names[b - 160] + ";\n";
    return file;
}

// A page of paragraphs, headings, inline tags and a table, words from the Debian list (a
// fixed vocabulary when it is missing) with entities among them.
std::string make_page(std::mt19937 &random, const std::vector<std::string> &words, size_t bytes)
{
    static const char *const fallback[] = {"text", "engine", "page", "word", "index", "query", "markup", "letter"};
    auto word = [&]() -> std::string {
        if (!words.empty()) {
            std::string w = words[random() % words.size()];
            for (char &c : w)
                if (c == '&' || c == '<' || c == '>' || static_cast<unsigned char>(c) >= 128)
                    c = 'x';
            return w;
        }
        return fallback[random() % std::size(fallback)];
    };
    auto sentence = [&](int n) {
        std::string s;
        for (int i = 0; i < n; i++) {
            if (i > 0)
                s += ' ';
            switch (random() % 12) {
            case 0: s += "caf&eacute;"; break;
            case 1: s += "&amp;"; break;
            case 2: s += "na&iuml;ve"; break;
            case 3: s += "<b>" + word() + "</b>"; break;
            case 4: s += "<i>" + word() + "</i>"; break;
            case 5: s += "&laquo;" + word() + "&raquo;"; break;
            default: s += word();
            }
        }
        return s + ".";
    };
    std::string page = "<html><head><title>" + sentence(4) + "</title></head><body>";
    while (page.size() < bytes) {
        switch (random() % 4) {
        case 0: page += "<h2 class=\"section\">" + sentence(5) + "</h2>"; break;
        case 1:
            page += "<table><tr><td>" + sentence(3) + "</td><td>12&nbsp;&pound;</td></tr></table>";
            break;
        default: page += "<p>" + sentence(40) + "</p>";
        }
    }
    return page + "</body></html>";
}

struct Pages {
    std::vector<std::string> pages;
    size_t bytes = 0;
};

const Pages &pages()
{
    static const Pages all = [] {
        Pages p;
        std::mt19937 random(7);
        const std::vector<std::string> words = qv_bench::american_words();
        while (p.bytes < (4u << 20)) {
            p.pages.push_back(make_page(random, words, 8192 + random() % 32768));
            p.bytes += p.pages.back().size();
        }
        return p;
    }();
    return all;
}

hsc *latin1_table()
{
    static hsc *table = [] {
        const std::string file = special_char_file();
        FILE *in = fmemopen(const_cast<char *>(file.data()), file.size(), "r");
        hsc *t = load_from_file_html_special_char(in);
        fclose(in);
        return t;
    }();
    return table;
}

// Ours: every tag and text run, each run decoded; on_text sees the decoded bytes.
template <typename OnText> size_t cut_page(tokenizer_o *tk, token *t, d_string *decoded, const char *page, OnText on_text)
{
    size_t tags = 0;
    for (token *k = first_token_tokenizer_o(tk, t, page); k != nullptr; k = next_token_tokenizer_o(tk, t, page)) {
        const char *text = get_buff_d_string(k->text);
        if (text[0] == '<') {
            tags++;
            continue;
        }
        html_entity_to_char(decoded, text, latin1_table());
        on_text(get_buff_d_string(decoded), last_c_d_string(decoded));
    }
    return tags;
}

// libxml2's side: what the SAX callbacks see.
struct Seen {
    size_t elements = 0;
    size_t text_bytes = 0;
    std::string *text = nullptr;   // the character data, when kept
};

void on_start(void *user, const xmlChar *, const xmlChar **)
{
    static_cast<Seen *>(user)->elements++;
}
void on_end(void *user, const xmlChar *)
{
    static_cast<Seen *>(user)->elements++;
}
void on_characters(void *user, const xmlChar *text, int length)
{
    auto *seen = static_cast<Seen *>(user);
    seen->text_bytes += static_cast<size_t>(length);
    if (seen->text != nullptr)
        seen->text->append(reinterpret_cast<const char *>(text), static_cast<size_t>(length));
}

htmlSAXHandler sax_handler()
{
    htmlSAXHandler sax;
    memset(&sax, 0, sizeof sax);
    sax.startElement = on_start;
    sax.endElement = on_end;
    sax.characters = on_characters;
    return sax;
}

void parse_with_libxml2(htmlSAXHandler *sax, Seen *seen, const std::string &page)
{
    // The pages are ASCII: read as UTF-8 they need no conversion, which ours never does either.
    htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(sax, seen, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    // The page in 64 KB chunks, as bytes arrive from a reader.
    const size_t chunk = 65536;
    for (size_t at = 0; at < page.size(); at += chunk)
        htmlParseChunk(ctxt, page.data() + at, static_cast<int>(std::min(chunk, page.size() - at)), 0);
    htmlParseChunk(ctxt, nullptr, 0, 1);
    htmlFreeParserCtxt(ctxt);
}

std::string latin1_to_utf8(const char *bytes, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; i++) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 128) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Both readers give the same character data for every page; false (after a line on what
// differs) otherwise.
bool readers_agree()
{
    if (latin1_table() == nullptr)
        return false;
    tokenizer_o *tk = init_html_tkzo_o(1);
    token *t = getToken_tokenizer_o(tk);
    d_string *decoded = init_d_string(4096);
    htmlSAXHandler sax = sax_handler();
    bool same = true;
    size_t tags = 0, elements = 0, text_bytes = 0;
    for (const std::string &page : pages().pages) {
        std::string ours;
        tags += cut_page(tk, t, decoded, page.c_str(), [&](const char *text, size_t n) { ours += latin1_to_utf8(text, n); });
        std::string theirs;
        Seen seen;
        seen.text = &theirs;
        parse_with_libxml2(&sax, &seen, page);
        elements += seen.elements;
        text_bytes += theirs.size();
        if (ours != theirs) {
            size_t at = 0;
            while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
                at++;
            fprintf(stderr, "character data differs at byte %zu: ours \"%.40s\", libxml2 \"%.40s\"\n", at,
                    ours.c_str() + at, theirs.c_str() + at);
            same = false;
            break;
        }
    }
    if (same)
        printf("%zu pages, %zu bytes: both give the same %zu bytes of character data (UTF-8); "
               "%zu tags cut, %zu element starts and ends reported by libxml2\n",
               pages().pages.size(), pages().bytes, text_bytes, tags, elements);
    free_d_string(decoded);
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
    return same;
}

void BM_HtmlTkzWithEntities(benchmark::State &state)
{
    tokenizer_o *tk = init_html_tkzo_o(1);
    token *t = getToken_tokenizer_o(tk);
    d_string *decoded = init_d_string(4096);
    size_t text_bytes = 0;
    for (auto _ : state)
        for (const std::string &page : pages().pages)
            cut_page(tk, t, decoded, page.c_str(), [&](const char *, size_t n) { text_bytes += n; });
    benchmark::DoNotOptimize(text_bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pages().bytes));
    free_d_string(decoded);
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_HtmlTkzWithEntities)->Unit(benchmark::kMillisecond);

void BM_Libxml2HtmlPush(benchmark::State &state)
{
    htmlSAXHandler sax = sax_handler();
    Seen seen;
    for (auto _ : state)
        for (const std::string &page : pages().pages)
            parse_with_libxml2(&sax, &seen, page);
    benchmark::DoNotOptimize(seen.text_bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pages().bytes));
}
BENCHMARK(BM_Libxml2HtmlPush)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    xmlInitParser();
    if (!readers_agree()) {
        fprintf(stderr, "the readers disagree on the benchmark pages\n");
        return 1;
    }
    const int status = qv_bench::run_with_ratios(
        argc, argv, "Peer time over ours (above 1: the HTML tokenizer is faster):",
        {{"HTML pages, libxml2 push parser / html_tkz + entities", "BM_HtmlTkzWithEntities", "BM_Libxml2HtmlPush"}});
    xmlCleanupParser();
    return status;
}
