// Text preparation of the summariser input: blanking, element extraction at fixed offsets,
// sentence ends at paragraph breaks and the weighted field texts. Every search runs over the
// string's own length, so a step never reads past the text it was given.
#include "qvtcat/summarizer/summarizer_prepare.h"

#include <cstring>
#include <string>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// Headings of trailing sections, in the order they are searched (not the order of the text).
constexpr const char *kTrailingHeadings[] = {
    "References", "REFERENCES",
    "Bibliography", "BIBLIOGRAPHY",
    "Selected Bibliography", "SELECTED BIBLIOGRAPHY",
    "Further Reading", "FURTHER READING",
    "Note", "NOTE",
    "WANT TO KNOW MORE",
    "Recommended Reading", "RECOMMENDED READING",
    "Acknowledgements", "ACKNOWLEDGEMENTS",
    "Works cited", "WORKS CITED",
    "Contributors", "CONTRIBUTORS",
};
// Each heading is looked for as the content of a bold-italic and then of a subtitle element.
constexpr const char *kHeadingPrefixes[] = {"<BI>", "<ST>"};
// An element without a sentence end of its own: its content runs on into what follows.
constexpr std::string_view kRunOnField = "BI";
constexpr size_t kParagraphMinStart = 5;   // a break this close to the start is no sentence end
constexpr size_t kParagraphLookBack = 4;   // characters before a break that may already end it
constexpr size_t kParagraphScanStop = 8;   // the scan leaves this many characters at the end

std::string_view view_of(const d_string *s)
{
    return {get_buff_d_string(s), static_cast<size_t>(s->length)};
}

std::string start_tag(const char *name)
{
    return std::string("<") + (name != nullptr ? name : "") + ">";
}

std::string end_tag(const char *name)
{
    return std::string("</") + (name != nullptr ? name : "") + ">";
}

bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool ends_sentence(char c)
{
    return c == '.' || c == '!' || c == '?';
}

// out becomes length spaces ended by two NUL bytes.
bool fill_spaces(d_string *out, size_t length)
{
    if (!d_string_adjust_size(out, length + 2))
        return false;
    char *b = get_buff_d_string(out);
    memset(b, ' ', length);
    b[length] = '\0';
    b[length + 1] = '\0';
    set_last_char_pos_d_string(out, length);
    return true;
}

// Calls visit(content start, end tag position) for every element from start through the
// next end; the search goes on after the end tag's '<'.
template <typename Visit> void for_each_element(std::string_view text, const std::string &start, const std::string &end,
                                                Visit visit)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t s = text.find(start, at);
        if (s == std::string_view::npos)
            return;
        const size_t from = s + start.size();
        const size_t e = text.find(end, from);
        if (e == std::string_view::npos)
            return;
        visit(from, e);
        at = e + 1;
    }
}

}  // namespace

int blank_ignore_pairs_summarizer_input(d_string *copy, const d_strings *pairs, uint32_t nb_pairs)
{
    if (copy == nullptr || pairs == nullptr)
        return 1;
    char *b = get_buff_d_string(copy);
    const std::string_view text = view_of(copy);
    for (uint32_t p = 0; p < nb_pairs; p++) {
        const std::string start = start_tag(get_at_d_strings(nullptr, pairs, 2 * p));
        const std::string end = end_tag(get_at_d_strings(nullptr, pairs, 2 * p + 1));
        size_t at = 0;
        while (at < text.size()) {
            const size_t s = text.find(start, at);
            if (s == std::string_view::npos)
                break;
            const size_t e = text.find(end, s + start.size());
            if (e == std::string_view::npos)
                break;
            const size_t last = e + end.size() - 1;   // the end tag's '>'
            memset(b + s, ' ', last - s + 1);
            at = last + 1;
        }
    }
    return 1;
}

int blank_trailing_sections_summarizer_input(d_string *copy)
{
    if (copy == nullptr)
        return 0;
    const std::string_view text = view_of(copy);
    size_t found = std::string_view::npos;
    for (const char *heading : kTrailingHeadings) {
        for (const char *prefix : kHeadingPrefixes) {
            found = text.find(std::string(prefix) + heading);
            if (found != std::string_view::npos)
                break;
        }
        if (found != std::string_view::npos)
            break;
    }
    if (found == std::string_view::npos)
        return 0;
    // The section ends where the body does: taken to the text's last '<', a body closed
    // before another end tag ("...</body></doc>") lost its "</body>", and with it the whole
    // document's text. Without a body after the heading, the text's last '<' ends it.
    const size_t body_end = text.find("</body>", found);
    const size_t last_open = body_end != std::string_view::npos ? body_end : text.rfind('<');
    if (last_open <= found + 1)
        return 0;
    // The character before the last tag is kept, as the tag itself.
    memset(get_buff_d_string(copy) + found, ' ', last_open - 1 - found);
    return 1;
}

int extract_body_summarizer_input(d_string *out, const d_string *copy)
{
    if (out == nullptr || copy == nullptr)
        return 0;
    const std::string_view text = view_of(copy);
    static const std::string body_start = "<body>", body_end = "</body>";
    if (text.find(body_start) == std::string_view::npos || text.find(body_end) == std::string_view::npos)
        return fill_spaces(out, 0) ? 1 : 0;
    if (!fill_spaces(out, text.size()))
        return 0;
    char *b = get_buff_d_string(out);
    for_each_element(text, body_start, body_end, [&](size_t from, size_t end) {
        for (size_t j = from; j < end; j++)
            b[j] = text[j] == ';' ? '.' : text[j];
        b[end] = '.';
    });
    return 1;
}

int extract_fields_summarizer_input(d_string *out, const d_string *copy, const d_strings *names, uint32_t nb_fields)
{
    if (out == nullptr || copy == nullptr)
        return 0;
    const std::string_view text = view_of(copy);
    if (!fill_spaces(out, text.size()))
        return 0;
    if (names == nullptr)
        return 1;
    char *b = get_buff_d_string(out);
    for (uint32_t f = 0; f < nb_fields; f++) {
        const char *name = get_at_d_strings(nullptr, names, f);
        const bool closes_sentence = kRunOnField != (name != nullptr ? name : "");
        for_each_element(text, start_tag(name), end_tag(name), [&](size_t from, size_t end) {
            // A ';' ends an entity when an '&' lies between it and the last white space.
            bool in_entity = false;
            for (size_t j = from; j < end; j++) {
                const char c = text[j];
                if (c == '&')
                    in_entity = true;
                else if (is_white(c))
                    in_entity = false;
                b[j] = c == ';' && !in_entity ? '.' : c;
            }
            if (closes_sentence)
                b[end] = '.';
        });
    }
    return 1;
}

void mark_paragraph_ends_summarizer_input(d_string *out, const d_string *copy)
{
    if (out == nullptr || copy == nullptr)
        return;
    char *b = get_buff_d_string(out);
    const size_t length = static_cast<size_t>(out->length);
    const std::string_view given = view_of(copy);
    const auto in_run = [b](size_t i) { return b[i] == ' ' || b[i] == '\n'; };
    size_t i = 0;
    while (i + kParagraphScanStop < length) {
        if (!in_run(i)) {
            i++;
            continue;
        }
        const size_t start = i;
        uint32_t line_feeds = 0;
        for (; i < length && in_run(i); i++)
            if (i < given.size() && given[i] == '\n')
                line_feeds++;
        if (i >= length || b[i] < 'A' || b[i] > 'Z' || line_feeds < 2 || start <= kParagraphMinStart)
            continue;
        bool ended = false;
        for (size_t k = start - kParagraphLookBack; k <= start; k++)
            ended = ended || ends_sentence(b[k]);
        if (!ended)
            b[start] = '.';
    }
}

int collect_wts_fields_summarizer_input(d_strings *texts, const d_string *copy, const d_strings *names,
                                        uint32_t nb_fields)
{
    if (texts == nullptr || copy == nullptr || names == nullptr)
        return nb_fields == 0 ? 1 : 0;
    const std::string_view text = view_of(copy);
    std::string joined;
    for (uint32_t f = 0; f < nb_fields; f++) {
        const char *name = get_at_d_strings(nullptr, names, f);
        joined.clear();
        for_each_element(text, start_tag(name), end_tag(name), [&](size_t from, size_t end) {
            joined.append(text.substr(from, end - from));
            joined.push_back(' ');
        });
        // Compacting: each document replaces the last one's texts, which must not stay as dead bytes.
        if (!compact_set_at_d_strings(texts, f, joined.c_str()))
            return 0;
    }
    return 1;
}
