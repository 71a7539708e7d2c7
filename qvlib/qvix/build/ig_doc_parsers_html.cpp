// The HTML conversions of the document parsers: one left-to-right scanner over the page,
// told by a rules record which zone collects text, which scripts are skipped, how tags and
// line ends turn into blanks and what becomes of meta and title tags. The scanner never
// fails on markup: an unclosed construct ends the scan or runs to the end of the text.
#include "qvix/build/ig_doc_parsers.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/html_text.h"

namespace {

enum class html_zone { html_any, html_exact, pqd_text };   // what opens the text zone
enum class meta_rule { ordinary, dropped, emitted, emitted_lines };   // what a meta tag gives
enum class tag_blank { always, single };   // single: never doubled, never leading
enum class line_end { dot, blank };        // what CR or LF gives inside the zone

struct html_rules {
    html_zone zone;
    bool bare_scripts;   // "<script>" skipped too, and style elements
    bool title_apart;    // "<title>" text kept out of the text
    meta_rule meta;
    tag_blank blank;
    line_end line;
};

constexpr html_rules kSimpleRules = {html_zone::html_any, false, false, meta_rule::dropped, tag_blank::always,
                                     line_end::dot};
constexpr html_rules kCleanRules = {html_zone::html_exact, false, false, meta_rule::emitted, tag_blank::single,
                                    line_end::blank};
constexpr html_rules kZoneRules = {html_zone::pqd_text, false, false, meta_rule::emitted, tag_blank::always,
                                   line_end::blank};
constexpr html_rules kChineseRules = {html_zone::html_any, true, true, meta_rule::emitted_lines, tag_blank::single,
                                      line_end::blank};
constexpr html_rules kTextRules = {html_zone::html_any, true, true, meta_rule::ordinary, tag_blank::single,
                                   line_end::blank};

constexpr size_t kNone = std::string_view::npos;

// The text at p begins with word (lower case), letters compared without regard to case.
bool begins_with(std::string_view text, size_t p, std::string_view word)
{
    if (text.size() - p < word.size())
        return false;
    for (size_t i = 0; i < word.size(); i++)
        if (tolower(static_cast<unsigned char>(text[p + i])) != word[i])
            return false;
    return true;
}

size_t find_from(std::string_view text, size_t p, std::string_view word)
{
    for (; p < text.size(); p++)
        if (begins_with(text, p, word))
            return p;
    return kNone;
}

// Where a tag starting at p ends (its ">"), nested "<" and ">" counted; the size of the
// text when it ends first.
size_t tag_end(std::string_view text, size_t p)
{
    uint32_t depth = 1;
    for (size_t i = p + 1; i < text.size(); i++) {
        if (text[i] == '<')
            depth++;
        else if (text[i] == '>' && --depth == 0)
            return i;
    }
    return text.size();
}

// The value after the attribute name= inside a tag (the name preceded by white space),
// up to the next double quote; without a quote, when unquoted allows it, up to the next
// blank. "<" and ">" are left out. Empty when there is no such attribute.
std::string value_of(std::string_view tag, std::string_view name, bool unquoted)
{
    std::string value;
    size_t at = 0;
    for (;;) {
        at = find_from(tag, at + 1, name);
        if (at == kNone)
            return value;
        if (isspace(static_cast<unsigned char>(tag[at - 1])))
            break;
    }
    size_t p = at + name.size();
    char stop = ' ';
    if (p < tag.size() && tag[p] == '"') {
        stop = '"';
        p++;
    } else if (!unquoted) {
        return value;
    }
    for (; p < tag.size() && tag[p] != stop; p++)
        if (tag[p] != '<' && tag[p] != '>')
            value += tag[p];
    return value;
}

// The scanner's outputs; metas and title may be null when the rules never fill them.
struct html_outputs {
    d_string *text;
    d_string *metas;
    d_string *title;
    bool ok = true;           // false once an output could not grow
    bool has_title = false;   // a title was read

    void add(d_string *s, std::string_view bytes)
    {
        if (ok && memcat_d_string(s, bytes.data(), bytes.size()) == 0)
            ok = false;
    }
};

void add_blank(html_outputs &out, const html_rules &rules)
{
    const d_string *t = out.text;
    if (rules.blank == tag_blank::single && (t->length == 0 || t->buff[t->length - 1] == ' '))
        return;
    out.add(out.text, " ");
}

// The meta tag whose text is tag, by the rules.
void read_meta(html_outputs &out, const html_rules &rules, std::string_view tag)
{
    if (rules.meta == meta_rule::dropped)
        return;
    const std::string name = value_of(tag, "name=", rules.meta == meta_rule::emitted_lines);
    if (name.empty())
        return;
    const std::string content = value_of(tag, "content=", false);
    out.add(out.metas, "<");
    out.add(out.metas, name);
    out.add(out.metas, ">");
    out.add(out.metas, content);
    out.add(out.metas, "</");
    out.add(out.metas, name);
    out.add(out.metas, rules.meta == meta_rule::emitted_lines ? ">\n" : ">");
}

// Skips an element from its start tag at p to just after its closing tag (the end of the
// text without one); the position after it.
size_t skip_element(std::string_view html, size_t p, std::string_view close)
{
    const size_t end = find_from(html, p, close);
    return end == kNone ? html.size() : end + close.size();
}

void scan_html(html_outputs &out, const html_rules &rules, std::string_view html)
{
    bool in_zone = false;
    size_t i = 0;
    while (i < html.size() && out.ok) {
        const char c = html[i];
        if (c == '>') {   // a ">" outside any tag is dropped
            i++;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (in_zone) {
                if (rules.line == line_end::dot)
                    out.add(out.text, " . ");
                else
                    add_blank(out, rules);
            }
            i++;
            continue;
        }
        if (c != '<') {
            // A run of plain characters goes in one append.
            size_t end = html.find_first_of("<>\r\n", i);
            if (end == kNone)
                end = html.size();
            if (in_zone)
                out.add(out.text, html.substr(i, end - i));
            i = end;
            continue;
        }
        if (begins_with(html, i, "<!--")) {
            // Ends just after the first ">" following the next "--"; when none, the scan does.
            const size_t dashes = html.find("--", i + 4);
            const size_t end = dashes == kNone ? kNone : html.find('>', dashes + 2);
            if (end == kNone)
                return;
            add_blank(out, rules);
            i = end + 1;
            continue;
        }
        if (rules.meta != meta_rule::ordinary && begins_with(html, i, "<meta ")) {
            const size_t end = html.find('>', i);
            const size_t stop = end == kNone ? html.size() : end;
            read_meta(out, rules, html.substr(i, stop - i));
            add_blank(out, rules);
            i = end == kNone ? html.size() : end + 1;
            continue;
        }
        if (begins_with(html, i, "<script ") || (rules.bare_scripts && begins_with(html, i, "<script>"))) {
            i = skip_element(html, i, "</script>");
            add_blank(out, rules);
            continue;
        }
        if (rules.bare_scripts && (begins_with(html, i, "<style ") || begins_with(html, i, "<style>"))) {
            i = skip_element(html, i, "</style>");
            add_blank(out, rules);
            continue;
        }
        if (rules.title_apart && begins_with(html, i, "<title>")) {
            const size_t start = i + 7;
            const size_t end = find_from(html, start, "</title>");
            const size_t stop = end == kNone ? html.size() : end;
            clear_d_string(out.title);
            out.add(out.title, html.substr(start, stop - start));
            out.has_title = true;
            i = end == kNone ? html.size() : end + 8;
            continue;
        }
        if (rules.zone == html_zone::pqd_text) {
            if (begins_with(html, i, "<pqd_text>")) {
                in_zone = true;
                i += 10;
                continue;
            }
            if (begins_with(html, i, "</pqd_text>")) {
                in_zone = false;
                i += 11;
                continue;
            }
        } else {
            if (begins_with(html, i, "<html>")) {
                in_zone = true;
                i += 6;
                continue;
            }
            if (rules.zone == html_zone::html_any && begins_with(html, i, "<html ")) {
                const size_t end = html.find('>', i);
                in_zone = true;
                i = end == kNone ? html.size() : end + 1;
                continue;
            }
            if (begins_with(html, i, "</html>")) {
                in_zone = false;
                i += 7;
                continue;
            }
        }
        i = tag_end(html, i) + 1;
        add_blank(out, rules);
    }
}

std::string_view view_of(const char *html)
{
    return html == nullptr ? std::string_view() : std::string_view(html);
}

// Runs the scan into fresh strings and writes head, metas, text and tail around them.
int convert_html(d_string *out, const html_rules &rules, const char *html, std::string_view open,
                 std::string_view close)
{
    d_string *text = init_d_string(100);
    d_string *metas = init_d_string(100);
    html_outputs scan{text, metas, nullptr};
    if (text != nullptr && metas != nullptr) {
        scan_html(scan, rules, view_of(html));
        clear_d_string(out);
        scan.add(out, std::string_view(metas->buff, metas->length));
        scan.add(out, open);
        scan.add(out, std::string_view(text->buff, text->length));
        scan.add(out, close);
    }
    const bool ok = text != nullptr && metas != nullptr && scan.ok;
    free_d_string(text);
    free_d_string(metas);
    return ok ? 1 : 0;
}

}  // namespace

int ig_parse_simple_html_to_simple_xml(d_string *out, const char *html)
{
    // The simple conversion keeps no meta element: its metas string stays empty.
    return convert_html(out, kSimpleRules, html, "<?xml?><body>", "</body>");
}

int ig_parse_simple_html_clean_to_xml(d_string *out, const char *html)
{
    return convert_html(out, kCleanRules, html, "<body>", "</body>");
}

int ig_parse_zone_html_to_xml(d_string *out, const char *html)
{
    // Line ends are blanks before the scan, so the zone rules never see one: dropped, they
    // would join the last word of a line to the first of the next.
    d_string *flat = init_d_string(100);
    if (flat == nullptr)
        return 0;
    const std::string_view source = view_of(html);
    int ok = 1;
    for (char c : source)
        if (d_string_add_char(flat, c == '\r' || c == '\n' ? ' ' : c) == 0)
            ok = 0;
    if (ok == 1)
        ok = convert_html(out, kZoneRules, flat->buff, "<pqd_text>", "</pqd_text>");
    free_d_string(flat);
    return ok;
}

int chinese_miposearch_html_to_xml(d_string *out, const char *html)
{
    d_string *text = init_d_string(100);
    d_string *metas = init_d_string(100);
    d_string *title = init_d_string(100);
    html_outputs scan{text, metas, title};
    if (text != nullptr && metas != nullptr && title != nullptr) {
        scan_html(scan, kChineseRules, view_of(html));
        clear_d_string(out);
        scan.add(out, std::string_view(metas->buff, metas->length));
        scan.add(out, "<body>\n");
        scan.add(out, std::string_view(text->buff, text->length));
        scan.add(out, "\n</body>\n<title>");
        scan.add(out, std::string_view(title->buff, title->length));
        scan.add(out, "</title>\n");
    }
    const bool ok = text != nullptr && metas != nullptr && title != nullptr && scan.ok;
    free_d_string(text);
    free_d_string(metas);
    free_d_string(title);
    return ok ? 1 : 0;
}

int tqx_html_to_text(d_string *title, d_string *text, const char *html)
{
    clear_d_string(text);
    d_string *found = init_d_string(100);
    if (found == nullptr)
        return 0;
    // The title is scanned into a string of its own: a page without one leaves title as it was.
    html_outputs scan{text, nullptr, found};
    scan_html(scan, kTextRules, view_of(html));
    if (scan.ok && scan.has_title && strcpy_d_string(title, found->buff) == 0)
        scan.ok = false;
    free_d_string(found);
    return scan.ok ? 1 : 0;
}

int new_tqx_html_to_text(d_string *title, d_string *text, const char *html)
{
    clear_d_string(title);
    clear_d_string(text);
    const std::string_view source = view_of(html);
    // begins_with compares in lower case, which is the lower-cased copy's search.
    const size_t start = find_from(source, 0, "<title>");
    const size_t end = find_from(source, 0, "</title>");
    if (start != kNone && end != kNone && end >= start + 7 &&
        memcpy_d_string(title, source.data() + start + 7, end - start - 7) == 0)
        return 0;
    static const unsigned char kNoControls[256] = {};
    return fast_html_to_text(text, source.empty() ? "" : html, 1, kNoControls, 0) != nullptr ? 1 : 0;
}
