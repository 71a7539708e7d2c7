// simple_xml_converters: one walker over HTML behind the three HTML converters (and the
// newspaper converter of idx_parser), the text and clean-up converters, and the three
// entities they write.
#include "qvidx/general_collection/simple_xml_converters.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "qvstd/d_string.h"

namespace {

bool starts_at(std::string_view s, size_t at, std::string_view word, bool ignore_case)
{
    // The position is tested first because the subtraction is unsigned and would wrap to a huge
    // number when at lies past the end.
    if (at > s.size() || s.size() - at < word.size())
        return false;
    if (!ignore_case)
        return s.compare(at, word.size(), word) == 0;
    // The casts keep bytes above 127 from reaching tolower as negative values, for which it is
    // undefined.
    for (size_t k = 0; k < word.size(); k++)
        if (tolower(static_cast<unsigned char>(s[at + k])) != tolower(static_cast<unsigned char>(word[k])))
            return false;
    return true;
}

size_t find_from(std::string_view s, size_t from, std::string_view word, bool ignore_case)
{
    if (!ignore_case)
        return s.find(word, from);
    for (size_t at = from; at < s.size(); at++)
        if (starts_at(s, at, word, true))
            return at;
    return std::string_view::npos;
}

void append_escaped(std::string &out, char c)
{
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c;
    }
}

// The value of attr (written exactly, such as name=" ) in a meta tag's text, up to the next
// double quote, without "<" or ">"; empty when absent.
std::string meta_value(std::string_view tag, std::string_view attr)
{
    // The attribute is matched exactly even when the walker ignores case, so NAME="x" gives an
    // empty value. Without a closing quote the value runs to the end of the tag text.
    std::string value;
    size_t at = tag.find(attr);
    if (at == std::string_view::npos)
        return value;
    for (size_t k = at + attr.size(); k < tag.size() && tag[k] != '"'; k++)
        if (tag[k] != '<' && tag[k] != '>')
            value += tag[k];
    return value;
}

// A meta name the XML reader can take back as an element name: not empty, no white space or
// "/" (which would end or split the tag), no "!" first (a declaration). Any other name would
// make the whole document unreadable for one odd meta tag, so that element is left out.
bool usable_element_name(std::string_view name)
{
    if (name.empty() || name[0] == '!')
        return false;
    for (char c : name)
        if (c == '/' || isspace(static_cast<unsigned char>(c)) != 0)
            return false;
    return true;
}

// One walker serves one run. It gathers meta elements and body text in separate buffers, so the
// metas come out first wherever they stood in the source. Source and rules are only referred to
// and must outlive it.
class html_walker {
public:
    html_walker(std::string_view source, const html_walk_rules &rules) : src_(source), rules_(rules) {}

    int run(d_string *out)
    {
        size_t i = 0;
        while (i < src_.size()) {
            char c = src_[i];
            if (c == '<') {
                // tag returns a position beyond the "<", at most the source's end, so the loop
                // moves on even over unterminated tags.
                i = tag(i + 1);
            } else {
                // Reached for line ends only when they were not stripped beforehand; "\r\n" then
                // separates twice unless the rules ask for cleaned text. A ">" outside a tag is
                // dropped.
                if (c == '\r' || c == '\n')
                    separate();
                else if (on_ && c != '>')
                    append_escaped(body_, c);
                i++;
            }
        }
        metas_ += '<';
        metas_ += rules_.element;
        metas_ += '>';
        metas_ += body_;
        metas_ += "</";
        metas_ += rules_.element;
        metas_ += '>';
        return memcpy_d_string(out, metas_.data(), metas_.size());
    }

private:
    bool starts(size_t at, std::string_view word) const { return starts_at(src_, at, word, rules_.ignore_case); }

    // Only text inside the text element is kept, separators included.
    void separate()
    {
        if (!on_)
            return;
        // Uncleaned text gets one separator per call: with " . ", two adjacent tags between a and
        // c give "a .  . c". Cleaned text gets no leading blank and none after a blank, so the
        // same tags give "a c"; blanks of the source itself are not collapsed.
        if (!rules_.cleaned)
            body_ += rules_.separator;
        else if (!body_.empty() && body_.back() != ' ')
            body_ += ' ';
    }

    // An unterminated construct consumes the rest of the source.
    size_t past(size_t at, size_t length) const { return at == std::string_view::npos ? src_.size() : at + length; }

    // The tag whose name starts at p; the position after it.
    size_t tag(size_t p)
    {
        if (starts_at(src_, p, "!--", false)) {
            // A comment ends at the first ">" after the first "--", not necessarily at "-->": in
            // "<!-- a -- b > c -->" the walk resumes at " c".
            size_t dashes = src_.find("--", p + 3);
            size_t end = dashes == std::string_view::npos ? dashes : src_.find('>', dashes + 2);
            separate();
            return past(end, 1);
        }
        // Metas are taken whether or not text is switched on, so those in a page's head count. For
        // example, name="author" content="A & B" gives <author>A &amp; B</author>.
        if (starts(p, "meta ")) {
            size_t end = src_.find('>', p);
            std::string_view text = src_.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p);
            std::string name = meta_value(text, "name=\"");
            if (usable_element_name(name)) {
                metas_ += '<';
                metas_ += name;
                metas_ += '>';
                for (char c : meta_value(text, "content=\""))
                    append_escaped(metas_, c);
                metas_ += "</";
                metas_ += name;
                metas_ += '>';
            }
            separate();
            return past(end, 1);
        }
        if (starts(p, "script ")) {
            // The body is skipped up to the closing tag, since script code may hold "<" and ">"
            // that would mislead the tag scan; 9 is the length of "</script>".
            size_t end = find_from(src_, p, "</script>", rules_.ignore_case);
            separate();
            return past(end, 9);
        }
        // The tags that switch text on or off return directly, without a separator, so they leave
        // no stray blank at the edges of the text.
        switch (rules_.text_switch) {
        case html_text_switch::html:
            if (starts(p, "html>")) {
                on_ = true;
                return p + 5;
            }
            if (starts(p, "/html>")) {
                on_ = false;
                return p + 6;
            }
            break;
        case html_text_switch::pqd_text:
            // The character after the name is checked so that a longer name such as pqd_text2 does
            // not match; the bound test must come before that read. Attributes are allowed here,
            // unlike in the bare variant.
            if (starts(p, "pqd_text") && p + 8 < src_.size() && (src_[p + 8] == ' ' || src_[p + 8] == '>')) {
                on_ = true;
                return past(src_.find('>', p), 1);
            }
            break;
        case html_text_switch::pqd_text_bare:
            if (starts(p, "pqd_text>")) {
                on_ = true;
                return p + 9;
            }
            break;
        }
        if (rules_.text_switch != html_text_switch::html && starts(p, "/pqd_text>")) {
            on_ = false;
            return p + 10;
        }
        // Any other tag, "<" inside it nesting one level deeper.
        size_t level = 1;
        // In "<a <b> c>" the level goes 1, 2, 1, 0, so the whole is skipped as one tag. Stopping
        // at the first ">" would leak " c" into the text.
        size_t j = p;
        for (; j < src_.size(); j++) {
            if (src_[j] == '<') {
                level++;
            } else if (src_[j] == '>' && --level == 0) {
                break;
            }
        }
        separate();
        return j < src_.size() ? j + 1 : src_.size();
    }

    std::string_view src_;
    const html_walk_rules &rules_;
    bool on_ = false;
    std::string body_;
    std::string metas_;
};

}   // namespace

int walk_html_to_simple_xml(d_string *out, const char *source, const html_walk_rules &rules)
{
    clear_d_string(out);
    std::string_view src = source != nullptr ? source : "";
    // Declared outside the block because src becomes a view of it and must stay valid until the
    // walk ends.
    std::string flat;
    if (!rules.line_end_separates) {
        flat.reserve(src.size());
        for (char c : src)
            if (c != '\n' && c != '\r')
                flat += c;
        src = flat;
    }
    return html_walker(src, rules).run(out);
}

int parse_simple_html_to_simple_xml(d_string *out, const char *source)
{
    // "<html>One<br>Two</html>" gives "<body>One . Two</body>": the separator keeps text on either
    // side of a tag apart.
    static const html_walk_rules rules = {true, false, " . ", true, html_text_switch::html, "body"};
    return walk_html_to_simple_xml(out, source, rules);
}

int parse_simple_html_to_cleaned_simple_xml(d_string *out, const char *source)
{
    static const html_walk_rules rules = {true, true, " ", true, html_text_switch::html, "body"};
    return walk_html_to_simple_xml(out, source, rules);
}

int parse_html_to_simple_xml(d_string *out, const char *source)
{
    static const html_walk_rules rules = {true, false, " ", false, html_text_switch::pqd_text, "pqd_text"};
    return walk_html_to_simple_xml(out, source, rules);
}

int parse_text_to_simple_xml(d_string *out, const char *source)
{
    clear_d_string(out);
    const char *text = source != nullptr ? source : "";
    return strcpy_d_string(out, "<body>") && append_escaped_simple_xml(out, text, strlen(text)) &&
           fast_strcat_d_string(out, "</body>");
}

// Keeps the tags of outermost elements and flattens what is inside: nested tags lose their
// brackets but their names stay as text. "<a>x <b>y</b></a>" becomes "<a>x by/b</a>".
int clean_up_xml_document(d_string *out, const char *text, int32_t)
{
    clear_d_string(out);
    std::string_view t = text != nullptr ? text : "";
    std::string kept;
    kept.reserve(t.size());
    std::string_view open;   // the open element's name
    bool inside = false;
    size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (c != '<') {
            if (!inside || c != '>')
                kept += c;
            i++;
            continue;
        }
        // The length test also protects compare, which throws when its start lies past the end of
        // the text.
        bool closes = inside && i + 1 < t.size() && t[i + 1] == '/' && t.compare(i + 2, open.size(), open) == 0;
        if (inside && !closes) {
            i++;   // a nested tag: its name stays as text
            continue;
        }
        size_t end = t.find('>', i + 1);
        if (end == std::string_view::npos)
            break;   // an unterminated tag ends the output
        kept.append(t.substr(i, end - i + 1));
        // The view points into the input, not into kept, so it stays valid while kept grows. It
        // covers everything between the brackets.
        if (!inside)
            open = t.substr(i + 1, end - i - 1);
        inside = !inside;
        i = end + 1;
    }
    return memcpy_d_string(out, kept.data(), kept.size());
}

int append_escaped_simple_xml(d_string *s, const char *bytes, uint64_t n)
{
    // Start of the run not yet written. Plain bytes are appended in runs: for "a<b", "a" and
    // "&lt;" go out at k = 1, from becomes 2, and the final append adds "b".
    uint64_t from = 0;
    for (uint64_t k = 0; k < n; k++) {
        const char *entity = bytes[k] == '&' ? "&amp;" : bytes[k] == '<' ? "&lt;" : bytes[k] == '>' ? "&gt;" : nullptr;
        if (entity == nullptr)
            continue;
        if (!fast_strncat_d_string(s, bytes + from, k - from) || !fast_strcat_d_string(s, entity))
            return 0;
        from = k + 1;
    }
    return fast_strncat_d_string(s, bytes + from, n - from);
}

// Decodes in place, which works because an entity is longer than its byte, so the write position
// never passes the read position. Each entity is decoded once: "&amp;lt;" gives "&lt;", not "<",
// which makes this the exact inverse of the escaping.
void unescape_simple_xml_d_string(d_string *s)
{
    char *b = get_buff_d_string(s);
    uint64_t n = last_c_d_string(s);
    uint64_t w = 0;
    for (uint64_t r = 0; r < n;) {
        static const struct {
            const char *entity;
            uint64_t length;
            char byte;
        } entities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}};
        bool decoded = false;
        if (b[r] == '&') {
            for (const auto &e : entities) {
                // The remaining length is compared first so that memcmp stays inside the string
                // when it ends in a partial entity such as "&am".
                if (n - r >= e.length && memcmp(b + r, e.entity, e.length) == 0) {
                    b[w++] = e.byte;
                    r += e.length;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            b[w++] = b[r++];
    }
    // Terminator and stored length need changing only when something was decoded; otherwise the
    // bytes were rewritten unchanged.
    if (w < n) {
        b[w] = '\0';
        set_last_char_pos_d_string(s, w);
    }
}
