// HTML to text: one walk over the input in which the byte at the read position selects a
// rule; every look-ahead is bounded by the input's end, and the output, reserved once at
// the input's length + 1000, is never longer than the input.
#include "qvstd/html_text.h"

#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr uint64_t HTML_TEXT_SLACK = 1000;        // output room beyond the input's length
constexpr uint64_t HTML_META_SCRATCH = 1000;      // first capacity of the meta-content scratch
constexpr unsigned char NO_BREAK_SPACE = 0xA0;

// The entities of code points 160 to 255, in code-point order.
constexpr const char *kLatin1Entities[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

struct html_entity {
    std::string_view name;
    unsigned char byte;
};

// The 100 entities grouped by their first letter (a stable counting sort at compile
// time), so an '&' is compared with one group only.
struct entity_groups {
    static constexpr unsigned kCount = 100;
    html_entity entries[kCount];
    uint8_t begin[257];   // group of byte b: entries[begin[b]] to entries[begin[b + 1]]

    constexpr entity_groups() : entries{}, begin{}
    {
        html_entity all[kCount] = {{"quot", 0x22}, {"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}};
        for (unsigned i = 0; i < 96; i++)
            all[4 + i] = {kLatin1Entities[i], static_cast<unsigned char>(160 + i)};
        unsigned counts[256] = {};
        for (const html_entity &e : all)
            counts[static_cast<unsigned char>(e.name[0])]++;
        unsigned next[256] = {};
        unsigned sum = 0;
        for (unsigned b = 0; b < 256; b++) {
            begin[b] = static_cast<uint8_t>(sum);
            next[b] = sum;
            sum += counts[b];
        }
        begin[256] = static_cast<uint8_t>(sum);
        for (const html_entity &e : all)
            entries[next[static_cast<unsigned char>(e.name[0])]++] = e;
    }
};

constexpr entity_groups kEntityGroups{};
static_assert(kEntityGroups.begin[256] == entity_groups::kCount);

bool starts_with(const char *p, const char *end, std::string_view pattern)
{
    return static_cast<size_t>(end - p) >= pattern.size() && memcmp(p, pattern.data(), pattern.size()) == 0;
}

// The first occurrence of pattern in [from, end), or null.
const char *find(const char *from, const char *end, std::string_view pattern)
{
    if (from >= end)
        return nullptr;
    const std::string_view text(from, static_cast<size_t>(end - from));
    const size_t at = text.find(pattern);
    return at == std::string_view::npos ? nullptr : from + at;
}

// The first place in [from, end) where either closing tag begins. One pass: searching for
// each form separately would rescan the rest of the page for the form that is absent.
const char *find_closing(const char *from, const char *end, std::string_view lower, std::string_view upper)
{
    while (const char *at = find(from, end, "</")) {
        if (starts_with(at, end, lower) || starts_with(at, end, upper))
            return at;
        from = at + 2;
    }
    return nullptr;
}

// The earlier of two occurrences (either may be null).
const char *earlier(const char *a, const char *b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    return a < b ? a : b;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The entity at p (an '&'), reading nothing at or past end. Bytes consumed, 0 when none is
// recognised; *byte gets the decoded byte.
size_t match_entity(const char *p, const char *end, unsigned char *byte)
{
    const auto available = static_cast<size_t>(end - p);
    if (available < 2)
        return 0;
    if (p[1] == '#') {
        // Exactly three digits and ';', for 9, 10, 13 and 32 to 255.
        if (available < 6 || !is_digit(p[2]) || !is_digit(p[3]) || !is_digit(p[4]) || p[5] != ';')
            return 0;
        const int value = (p[2] - '0') * 100 + (p[3] - '0') * 10 + (p[4] - '0');
        if (value != 9 && value != 10 && value != 13 && (value < 32 || value > 255))
            return 0;
        *byte = static_cast<unsigned char>(value);
        return 6;
    }
    const auto first = static_cast<unsigned char>(p[1]);
    const html_entity *group = kEntityGroups.entries + kEntityGroups.begin[first];
    const unsigned size = kEntityGroups.begin[first + 1] - kEntityGroups.begin[first];
    // Every form with ';' before any form without it.
    for (unsigned i = 0; i < size; i++) {
        const std::string_view name = group[i].name;
        if (available >= name.size() + 2 && memcmp(p + 1, name.data(), name.size()) == 0 && p[1 + name.size()] == ';') {
            *byte = group[i].byte;
            return name.size() + 2;
        }
    }
    for (unsigned i = 0; i < size; i++) {
        const std::string_view name = group[i].name;
        if (available >= name.size() + 1 && memcmp(p + 1, name.data(), name.size()) == 0) {
            *byte = group[i].byte;
            return name.size() + 1;
        }
    }
    return 0;
}

unsigned char table_byte(unsigned char byte, const unsigned char *table)
{
    return table != nullptr && table[byte] != 0 ? ' ' : byte;
}

// Decodes the entities of [p, end) into w; the position after the last byte written.
char *decode_entities(char *w, const char *p, const char *end, const unsigned char *table)
{
    while (p < end) {
        unsigned char byte = 0;
        const size_t consumed = *p == '&' ? match_entity(p, end, &byte) : 0;
        if (consumed == 0) {
            *w++ = *p++;
            continue;
        }
        *w++ = static_cast<char>(table_byte(byte, table));
        p += consumed;
    }
    return w;
}

// The walk's state: read position, end, write position and the output's start.
struct html_walk {
    const char *p;
    const char *end;
    char *w;
    char *start;
    const unsigned char *table;
    int32_t meta;
    d_string *scratch;   // meta content, made on first use
};

// Continues after the closing pattern found first, or drops the rest.
void skip_past(html_walk &walk, const char *closing, size_t closing_length)
{
    walk.p = closing != nullptr ? closing + closing_length : walk.end;
}

// The text of a keyword or description meta tag (p at '<', the five bytes of "<meta"
// matched): written decoded; the tag is consumed up to its first '>'.
void convert_meta_tag(html_walk &walk)
{
    const char *inside = walk.p + 5;
    const char *tag_end = find(inside, walk.end, ">");
    const char *limit = tag_end != nullptr ? tag_end : walk.end;
    const char *name = nullptr;
    for (std::string_view prefix : {"keyword", "Keyword", "descrip", "Descrip"})
        name = earlier(name, find(inside, limit, prefix));
    const char *content = nullptr;
    if (name != nullptr)
        for (std::string_view attribute : {"content=\"", "CONTENT=\"", "Content=\""})
            content = earlier(content, find(name, limit, attribute));
    if (content != nullptr) {
        const char *from = content + 9;
        const char *to = from;
        while (to < walk.end && *to != '"' && *to != '>')
            to++;
        if (walk.scratch == nullptr)
            walk.scratch = init_d_string(HTML_META_SCRATCH);
        // The decoder works on a NUL-terminated copy, as remove_html_symbols_new does.
        if (walk.scratch != nullptr && ncpy_d_string(walk.scratch, from, static_cast<uint64_t>(to - from)) != 0) {
            const char *copy = get_buff_d_string(walk.scratch);
            walk.w = decode_entities(walk.w, copy, copy + strlen(copy), walk.table);
        }
    }
    walk.p = tag_end != nullptr ? tag_end + 1 : walk.end;
}

// Any other tag: consumed up to its first '>', which leaves one space (none after a space).
void convert_plain_tag(html_walk &walk)
{
    const char *close = find(walk.p + 1, walk.end, ">");
    if (close == nullptr) {
        walk.p = walk.end;
        return;
    }
    walk.p = close + 1;
    if (walk.w == walk.start || walk.w[-1] != ' ')
        *walk.w++ = ' ';
}

// p at '<'.
void convert_tag(html_walk &walk)
{
    const char *p = walk.p;
    const char *end = walk.end;
    if (starts_with(p, end, "<script") || starts_with(p, end, "<SCRIPT")) {
        const char *close = find_closing(p + 7, end, "</script>", "</SCRIPT>");
        skip_past(walk, close, 9);
        return;
    }
    if (starts_with(p, end, "<!--")) {
        skip_past(walk, find(p + 4, end, "-->"), 3);
        return;
    }
    if (starts_with(p, end, "<style") || starts_with(p, end, "<STYLE")) {
        const char *close = find_closing(p + 6, end, "</style>", "</STYLE>");
        skip_past(walk, close, 8);
        return;
    }
    if (starts_with(p, end, "<META NAME=")) {
        const char *q = p + 11;
        for (std::string_view form : {"keywords CONTENT=", "'keywords' CONTENT=", "\"keywords\" CONTENT="}) {
            if (!starts_with(q, end, form))
                continue;
            // The content is copied as it stands: quotes kept, entities left alone.
            q += form.size();
            while (q < end && *q != '>')
                *walk.w++ = *q++;
            walk.p = q < end ? q + 1 : end;
            return;
        }
        convert_plain_tag(walk);
        return;
    }
    for (std::string_view dropped : {"<b>", "</b>", "<\\b>"}) {
        if (starts_with(p, end, dropped)) {
            walk.p = p + dropped.size();
            return;
        }
    }
    for (std::string_view line_break : {"<br>", "<tr>", "<td>", "<\\tr>", "<\\td>"}) {
        if (starts_with(p, end, line_break)) {
            *walk.w++ = '\n';
            walk.p = p + line_break.size();
            return;
        }
    }
    if (walk.meta != 0 && (starts_with(p, end, "<meta") || starts_with(p, end, "<Meta") || starts_with(p, end, "<META"))) {
        convert_meta_tag(walk);
        return;
    }
    convert_plain_tag(walk);
}

// p at "__".
void convert_dump_marker(html_walk &walk)
{
    const char *p = walk.p;
    if (starts_with(p, walk.end, "__KESTRAND DOC ")) {
        skip_past(walk, find(p + 15, walk.end, "__CONTENT\n"), 10);
        return;
    }
    if (starts_with(p, walk.end, "__ENDCONTENT\n")) {
        walk.p = p + 13;
        return;
    }
    *walk.w++ = '_';
    walk.p = p + 1;
}

}  // namespace

unsigned char *create_control_char()
{
    auto *table = static_cast<unsigned char *>(qv_alloc0(256));
    if (table == nullptr)
        return nullptr;
    table[NO_BREAK_SPACE] = 1;
    return table;
}

char *remove_html_symbols_new(char *dest, const char *text, const unsigned char *table)
{
    if (QV_FAILED(dest != nullptr) || QV_FAILED(text != nullptr))
        return dest;
    return decode_entities(dest, text, text + strlen(text), table);
}

char *fast_html_to_text_w_len(d_string *out, const char *html, uint32_t length, int32_t, const unsigned char *table,
                              int32_t meta)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(html != nullptr))
        return nullptr;
    const uint64_t n = length == HTML_TEXT_TO_NUL ? strlen(html) : length;
    if (d_string_adjust_size(out, n + HTML_TEXT_SLACK) == 0)
        return nullptr;
    char *start = get_buff_d_string(out);
    html_walk walk{html, html + n, start, start, table, meta, nullptr};
    while (walk.p < walk.end) {
        const char c = *walk.p;
        if (c == '<') {
            convert_tag(walk);
        } else if (c == '&') {
            unsigned char byte = 0;
            const size_t consumed = match_entity(walk.p, walk.end, &byte);
            if (consumed == 0) {
                *walk.w++ = '&';
                walk.p++;
            } else {
                *walk.w++ = static_cast<char>(table_byte(byte, table));
                walk.p += consumed;
            }
        } else if (c == '_' && walk.p + 1 < walk.end && walk.p[1] == '_') {
            convert_dump_marker(walk);
        } else {
            *walk.w++ = c;
            walk.p++;
        }
    }
    *walk.w = 0;
    set_last_char_pos_d_string(out, static_cast<uint64_t>(walk.w - start));
    free_d_string(walk.scratch);
    return start;
}

char *fast_html_to_text(d_string *out, const char *html, int32_t reserved, const unsigned char *table, int32_t meta)
{
    return fast_html_to_text_w_len(out, html, HTML_TEXT_TO_NUL, reserved, table, meta);
}
