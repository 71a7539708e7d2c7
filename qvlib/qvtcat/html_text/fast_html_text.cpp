/*
 * Turns HTML into plain text in one forward pass, writing into the caller's d_string through
 * html_writer. The main loop skips scripts, comments and tags by means of a few state flags and
 * otherwise acts on the current byte. Tags are recognised by prefix in two pairs of tables, built
 * at the first use and shared read-only by later calls: the first pair finds a line-break tag at
 * once, the second judges the remaining tags while they are skipped. References go through one
 * decoder, shared by the loop, the meta reader and the public single-reference functions.
 */
#include "qvtcat/html_text/fast_html_text.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/c_numbers.h"
#include "qvtcat/html_text/html_entities.h"

namespace {

// ASCII alone counts: a byte of 0x80 or more, as in an accented UTF-8 letter, gives false.
bool is_alnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}


// Byte by byte, so that a text shorter than the prefix is never read past its NUL.
bool starts_with(const char *text, const char *prefix, size_t n)
{
    size_t k = 0;
    while (k < n && text[k] == prefix[k])
        k++;
    return k == n;
}

bool starts_with(const char *text, const char *prefix)
{
    return starts_with(text, prefix, std::strlen(prefix));
}

// UTF-8 of v; surrogates and values past U+10FFFF become U+FFFD so that the output stays
// valid UTF-8.
uint32_t utf8_of(uint32_t v, char *bytes)
{
    if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
        v = 0xFFFD;
    if (v < 0x80) {
        bytes[0] = static_cast<char>(v);
        return 1;
    }
    // Example: 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    if (v < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (v >> 6));
        bytes[1] = static_cast<char>(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (v >> 12));
        bytes[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (v & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (v >> 18));
    bytes[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (v & 0x3F));
    return 4;
}

// Decodes the reference at text ("&..."); bytes gets at most 4 bytes. Returns the number
// written, or 0 with consumed 1 when it is no reference.
uint32_t decode_reference(const char *text, uint64_t *consumed, const unsigned char *table, bool utf8,
                          char *bytes)
{
    uint32_t value = 0;
    uint64_t n = 0;
    bool found = false;
    // The caller has checked that text[0] is '&', so text[1] is at worst the NUL and text[2] is
    // read after a '#' alone.
    if (text[1] == '#') {
        const bool hex = text[2] == 'x' || text[2] == 'X';
        uint64_t k = hex ? 3 : 2;
        const uint64_t digits = k;
        for (;; k++) {
            const auto c = static_cast<unsigned char>(text[k]);
            if (hex) {
                const int h = hex_digit_value(c);
                if (h < 0)
                    break;
                value = value * 16 + static_cast<uint32_t>(h);
            } else {
                if (c < '0' || c > '9')
                    break;
                value = value * 10 + (c - '0');
            }
        }
        // At least one digit is required, so "&#;" is no reference. The semicolon is optional:
        // "&#65;" covers 5 bytes, "&#65 " covers 4 and leaves the space to the caller.
        if (k > digits) {
            found = true;
            n = k + (text[k] == ';' ? 1 : 0);
        }
    } else {
        uint32_t used = 0;
        // The entity matcher starts after the '&', hence the 1 added to its count.
        if (match_html_entity(text + 1, &value, &used) != 0) {
            found = true;
            n = 1 + used;
        }
    }
    if (!found) {
        *consumed = 1;
        return 0;
    }
    *consumed = n;
    if (utf8)
        return utf8_of(value, bytes);
    // Single-byte output: a value above 255, or one the table marks non-zero, becomes a space.
    // With a null table "&#233;" gives the byte E9, where UTF-8 output gives C3 A9.
    bytes[0] = (value <= 255 && (table == nullptr || table[value] == 0)) ? static_cast<char>(value) : ' ';
    return 1;
}

// The tag tables, built once: per first byte of the name, the patterns that follow "<" (open)
// or "</" (close). First table patterns end in ">" unless attributes are allowed.
struct tag_tables {
    std::array<std::vector<std::string>, 256> open1, close1, open2, close2;
};

// The patterns are compared by exact case, so each accepted spelling needs its own entry: title
// gives title, Title and TITLE, and tbody has TBody as well. The name must start with a lower-case
// ASCII letter.
std::vector<std::string> spellings_of(const std::string &name, const char *extra)
{
    std::string cap = name, upper = name;
    cap[0] = static_cast<char>(cap[0] - 'a' + 'A');
    for (char &c : upper)
        c = static_cast<char>(c - 'a' + 'A');
    if (name == "img")
        return {name, upper};
    std::vector<std::string> out{name, cap, upper};
    if (extra != nullptr)
        out.emplace_back(extra);
    return out;
}

tag_tables build_tag_tables()
{
    struct tag {
        const char *name;
        const char *extra;   // a further mixed-case spelling
        // When false, no pattern for "</name" enters the closing tables.
        bool closes;
    };
    // The order has no effect on answers, because tag_in asks just whether some pattern matches.
    static const tag kTags[] = {
        {"title", nullptr, true},      {"table", nullptr, true},        {"tr", nullptr, true},
        {"th", nullptr, true},         {"td", nullptr, true},           {"tbody", "TBody", true},
        {"textarea", "TextArea", true}, {"tfooter", "TFooter", true},   {"thead", "THead", true},
        {"ul", nullptr, true},         {"select", nullptr, true},       {"server", nullptr, true},
        {"spacer", nullptr, false},    {"p", nullptr, true},            {"pre", nullptr, true},
        {"ol", nullptr, true},         {"optgroup", "OptGroup", true},  {"option", nullptr, true},
        {"noembed", "NoEmbed", true},  {"noframes", "NoFrames", true},  {"noscript", "NoScript", true},
        {"menu", nullptr, true},       {"marquee", nullptr, true},      {"multicol", "MultiCol", true},
        {"li", nullptr, true},         {"label", nullptr, true},        {"layer", nullptr, true},
        {"legend", nullptr, true},     {"isindex", "IsIndex", true},    {"img", nullptr, true},
        {"iframe", "IFrame", true},    {"html", nullptr, true},         {"head", nullptr, true},
        {"h1", nullptr, true},         {"h2", nullptr, true},           {"h3", nullptr, true},
        {"h4", nullptr, true},         {"h5", nullptr, true},           {"h6", nullptr, true},
        {"hr", nullptr, false},        {"embed", nullptr, false},       {"form", nullptr, true},
        {"fieldset", "FieldSet", true}, {"dd", nullptr, true},          {"dl", nullptr, true},
        {"dt", nullptr, true},         {"div", nullptr, true},          {"dir", nullptr, true},
        {"center", nullptr, true},     {"caption", nullptr, true},      {"col", nullptr, true},
        {"colspan", "ColSpan", true},  {"body", nullptr, true},         {"blockquote", "BlockQuote", true},
        {"button", nullptr, false},    {"br", nullptr, false},          {"address", nullptr, true},
    };
    tag_tables t;
    // Files the pattern under its first byte, so it must not be empty.
    auto add = [](std::array<std::vector<std::string>, 256> &table, const std::string &pattern) {
        table[static_cast<unsigned char>(pattern[0])].push_back(pattern);
    };
    for (const tag &g : kTags) {
        const std::string name = g.name;
        const bool open_ended = name == "isindex" || name == "embed" || name == "fieldset" ||
                                name == "center" || name == "caption";
        const bool col = name == "col";
        for (const std::string &s : spellings_of(name, g.extra)) {
            // The first table holds "title>" for title, which a tag with attributes does not
            // match, but "center" for center, which it does; col gives "co".
            const std::string first = col ? s.substr(0, 2) : open_ended ? s : s + ">";
            // The second table is looser: "title" for title, "cente" for center, "c" for col.
            const std::string second = col ? s.substr(0, 1) : open_ended ? s.substr(0, s.size() - 1) : s;
            add(t.open1, first);
            add(t.open2, second);
            if (g.closes) {
                add(t.close1, first);
                // For img, both spellings enter close1 but just the lower-case one enters close2.
                if (name != "img" || s == "img")
                    add(t.close2, second);
            }
        }
    }
    return t;
}

const tag_tables &get_tag_tables()
{
    // A function-local static is built by the first caller while concurrent callers wait, and it
    // is const afterwards.
    static const tag_tables tables = build_tag_tables();
    return tables;
}

// Matches by prefix, without looking at what follows the pattern: "p>" needs the bare tag, while
// "p" accepts whatever name begins with p. A '<' at the end of the text selects the empty list of
// byte 0 and gives false.
bool tag_in(const std::array<std::vector<std::string>, 256> &open,
            const std::array<std::vector<std::string>, 256> &close, const char *text)
{
    if (text[0] != '<')
        return false;
    const char *name = text + 1;
    const auto *table = &open;
    if (*name == '/') {
        name++;
        table = &close;
    }
    for (const std::string &p : (*table)[static_cast<unsigned char>(*name)])
        if (starts_with(name, p.data(), p.size()))
            return true;
    return false;
}

// Bytes that end a run of plain text.
constexpr auto kSpecial = [] {
    // NUL is in the set so that the scan of a plain run stops at the end of the text without a
    // separate test.
    std::array<bool, 256> t{};
    for (const unsigned char c : {'\0', '<', '&', '\r', '\n'})
        t[c] = true;
    return t;
}();

// On a match, consumed reaches past the next '>', or to the end of the text when there is none;
// otherwise it is left untouched. "<br>x" gives 4.
bool line_break_tag(const tag_tables &t, const char *text, uint64_t *consumed)
{
    if (!tag_in(t.open1, t.close1, text))
        return false;
    const char *end = std::strchr(text, '>');
    *consumed = end != nullptr ? static_cast<uint64_t>(end - text) + 1 : std::strlen(text);
    return true;
}

// Output of the converter: the raw buffer with room checked per write, grown rarely.
struct html_writer {
    d_string *out;
    // Bytes written so far; out->length is not set until the conversion ends.
    uint64_t i = 0;
    // Set when the buffer could not grow; the main loop stops on it.
    bool failed = false;

    bool room(uint64_t n)
    {
        // The extra byte keeps a place for the final NUL: with i at 10, writing 4 bytes needs a
        // capacity of 15.
        if (i + n + 1 <= out->capacity)
            return true;
        if (failed || exp_adjust_size_d_string(out, i + n + 1, 2.0F) == 0) {
            failed = true;
            return false;
        }
        return true;
    }
    void put(char c)
    {
        if (room(1))
            out->buff[i++] = c;
    }
    void put(const char *bytes, uint64_t n)
    {
        if (room(n)) {
            std::memcpy(out->buff + i, bytes, n);
            i += n;
        }
    }
    void space()
    {
        // Avoids doubling a space just written; a space at the very start or after a newline is
        // still written.
        if (i == 0 || out->buff[i - 1] != ' ')
            put(' ');
    }
};

// Writes the decoded reference at p (or "&") and returns the bytes it covers.
uint64_t write_reference(html_writer &w, const char *p, const unsigned char *table, bool utf8)
{
    char bytes[4];
    uint64_t consumed = 1;
    // When this is no reference, consumed is 1, so the text after the '&' is read again as
    // ordinary input.
    const uint32_t n = decode_reference(p, &consumed, table, utf8, bytes);
    if (n == 0)
        w.put('&');
    else
        w.put(bytes, n);
    return consumed;
}

// The keywords or description of a meta tag at p ("<meta..."); returns where reading ends.
const char *read_meta(html_writer &w, const char *p, const unsigned char *table, bool utf8)
{
    // Steps over "<meta", which the caller has already matched.
    p += 5;
    static const char *const kNames[] = {"keyword", "Keyword", "KeyWord", "descrip", "Descrip"};
    static const char *const kOpenings[] = {"content=\"", "CONTENT=\"", "Contnet=\""};
    // Moves p itself just past the first word found, so the second search goes on where the first
    // ended: the name must come before the content. Reaching '>' ends the search with p after the
    // tag. All words of one list share the length len.
    auto find = [&p](const char *const *words, size_t count, size_t len) {
        for (; *p != '\0'; p++) {
            if (*p == '>') {
                p++;
                return false;
            }
            for (size_t k = 0; k < count; k++)
                if (std::strncmp(p, words[k], len) == 0) {
                    p += len;
                    return true;
                }
        }
        return false;
    };
    if (!find(kNames, 5, 7) || !find(kOpenings, 3, 9))
        return p;
    // `<meta name="keywords" content="a, b">` writes "a, b" and a newline. A '>' ends the value
    // even without a closing quote.
    while (*p != '\0' && *p != '>' && *p != '"') {
        if (*p == '&')
            p += write_reference(w, p, table, utf8);
        else
            w.put(*p++);
    }
    // Skips attributes that follow the content, up to the end of the tag.
    if (*p == '"')
        while (*p != '\0' && *p != '>')
            p++;
    w.put('\n');
    if (*p == '>')
        p++;
    return p;
}

}  // namespace

// length is written on a match alone.
int match_prefix_html(const char *text, uint32_t *length, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0)
        return 0;
    *length = static_cast<uint32_t>(n);
    return 1;
}

int is_line_break_tag_html(const char *text, uint64_t *consumed)
{
    return line_break_tag(get_tag_tables(), text, consumed) ? 1 : 0;
}

// Uses the looser tables, so unlike is_line_break_tag_html it also accepts "<p class=...".
int is_start_line_break_tab_html(const char *text)
{
    const tag_tables &t = get_tag_tables();
    return tag_in(t.open2, t.close2, text) ? 1 : 0;
}

// out and consumed may each be null. Input that is no reference, a null text included, returns 0
// with "&" for out and 1 for consumed, so a caller stepping by consumed still advances.
int is_special_html_char_ex(d_string *out, const char *text, uint64_t *consumed, const unsigned char *table,
                            int32_t utf8_output)
{
    char bytes[4];
    uint64_t used = 1;
    const uint32_t n = text != nullptr && text[0] == '&'
                           ? decode_reference(text, &used, table, utf8_output != 0, bytes)
                           : 0;
    if (consumed != nullptr)
        *consumed = used;
    if (n == 0) {
        bytes[0] = '&';
    }
    if (out != nullptr)
        memcpy_d_string(out, bytes, n == 0 ? 1 : n);
    return n == 0 ? 0 : 1;
}

int is_special_html_char(d_string *out, const char *text, uint64_t *consumed, const unsigned char *table)
{
    return is_special_html_char_ex(out, text, consumed, table, 0);
}

// A max_length of 0 means no limit. html must not lie in out's own buffer, since runs are copied
// with memcpy. With full_stop set, "<p>a &#38; b</p>" gives a full stop and newline, "a & b", then
// a full stop and newline.
void new_fast_html_to_text_ex(d_string *out, const char *html, int32_t /*unused*/, const unsigned char *table,
                              int32_t keep_meta, p_engine * /*pool*/, uint64_t max_length, int32_t utf8_output,
                              int32_t full_stop)
{
    if (out == nullptr)
        return;
    if (html == nullptr)
        html = "";
    // The text is hardly ever longer than the input, so a large limit reserves no more
    // than the input needs; the writer grows for the rest.
    const uint64_t length = std::strlen(html);
    const uint64_t reserve = (max_length != 0 && max_length < length ? max_length : length) + 1000;
    // The result needs no test here: the writer compares with the real capacity before each write.
    if (out->capacity < reserve + 1)
        d_string_adjust_size(out, reserve + 1);
    const bool utf8 = utf8_output != 0;
    const tag_tables &tags = get_tag_tables();
    html_writer w{out};
    // At most one of the first three flags is set at a time; breaking has a meaning only while
    // in_tag is set.
    bool in_script = false, in_comment = false, in_tag = false, breaking = false;
    const char *p = html;
    // The limit is tested between steps, so a multi-byte reference or a meta value may run past
    // it; plain runs are cut to fit.
    while (*p != '\0' && (max_length == 0 || w.i < max_length) && !w.failed) {
        const char c = *p;
        if (in_script) {
            if (c != '<') {
                const char *lt = std::strchr(p, '<');
                p = lt != nullptr ? lt : p + std::strlen(p);
                continue;
            }
            if (p[1] == '/' &&
                (starts_with(p, "</script>") || starts_with(p, "</SCRIPT>") || starts_with(p, "</style>") ||
                 starts_with(p, "</STYLE>"))) {
                in_script = false;
                // The byte at index 3 tells the two apart: 'c' in "</script>", 9 bytes, and 't' in
                // "</style>", 8 bytes.
                p += (p[3] == 'c' || p[3] == 'C') ? 9 : 8;
            } else {
                p++;
            }
            continue;
        }
        if (in_comment) {
            const char *end = std::strstr(p, "-->");
            // A comment without an end swallows the rest of the text.
            in_comment = end == nullptr;
            p = end != nullptr ? end + 3 : p + std::strlen(p);
            continue;
        }
        if (in_tag) {
            const char *gt = std::strchr(p, '>');
            // A tag without '>' drops the rest and writes neither newline nor space.
            if (gt == nullptr) {
                p += std::strlen(p);
                continue;
            }
            in_tag = false;
            if (breaking)
                w.put('\n');
            else
                w.space();
            p = gt + 1;
            continue;
        }
        switch (c) {
        case '<': {
            uint64_t consumed = 0;
            if ((p[1] == 's' || p[1] == 'S') && (starts_with(p, "<script") || starts_with(p, "<SCRIPT") ||
                                                 starts_with(p, "<style") || starts_with(p, "<STYLE"))) {
                // The rest of the opening tag needs no search for '>': script state discards it
                // along with the body.
                in_script = true;
                // Seven bytes, but never past the end: "<style" is only six.
                p += p[6] == '\0' ? 6 : 7;
            } else if (p[1] == '!' && p[2] == '-' && p[3] == '-') {
                in_comment = true;
                // The opening dashes are passed first, so they cannot count as part of the closing
                // "-->".
                p += 4;
            } else if (starts_with(p, "<b>")) {
                // Bold tags vanish without a space, so "<b>H</b>ello" stays one word, while
                // "a<i>b" becomes "a b".
                p += 3;
            } else if (starts_with(p, "</b>") || starts_with(p, "<\\b>")) {
                p += 4;
            } else if (line_break_tag(tags, p, &consumed)) {
                p += consumed;
                if (full_stop != 0)
                    w.put('.');
                w.put('\n');
            } else if (keep_meta != 0 &&
                       (starts_with(p, "<meta") || starts_with(p, "<Meta") || starts_with(p, "<META"))) {
                p = read_meta(w, p, table, utf8);
            } else {
                in_tag = true;
                // Must be judged while p still stands on '<', which tag_in requires. "<p class=x>"
                // ends up here and gives a newline without a full stop.
                breaking = tag_in(tags.open2, tags.close2, p);
                p++;
            }
            break;
        }
        case '&':
            p += write_reference(w, p, table, utf8);
            break;
        case '\r':
        case '\n': {
            const auto next = static_cast<unsigned char>(p[1]);
            // A break before another break or an ASCII letter or digit is a mere line wrap:
            // "a\r\nb" gives "a b", as space() does not double. Before anything else, such as '-'
            // or '<', it is kept.
            if (next == '\r' || next == '\n' || is_alnum(next))
                w.space();
            else
                w.put(c);
            p++;
            break;
        }
        default: {
            // A run of plain text in one copy, never past the limit.
            const char *q = p + 1;
            while (!kSpecial[static_cast<unsigned char>(*q)])
                q++;
            uint64_t n = static_cast<uint64_t>(q - p);
            // The loop condition guarantees w.i < max_length, so the subtraction cannot wrap. With
            // a limit of 10 and 7 bytes written, a run of 5 is cut to 3.
            if (max_length != 0 && n > max_length - w.i)
                n = max_length - w.i;
            w.put(p, n);
            p += n;
            break;
        }
        }
    }
    // Finishes a word cut by the limit: "abcdef gh" with a limit of 3 gives "abcdef".
    if (max_length != 0 && w.i == max_length)
        while (is_alnum(static_cast<unsigned char>(*p)) && !w.failed)
            w.put(*p++);
    // The test matters when the first reservation failed and the buffer may have no room at all.
    if (w.i < out->capacity)
        out->buff[w.i] = '\0';
    out->length = w.i;
}

void new_fast_html_to_text(d_string *out, const char *html, int32_t unused, const unsigned char *table,
                           int32_t keep_meta, p_engine *pool, uint64_t max_length)
{
    // Fixes single-byte output and full stops at line-break tags.
    new_fast_html_to_text_ex(out, html, unused, table, keep_meta, pool, max_length, 0, 1);
}
