// concepts_condition: the descriptor condition callback. The descriptor text and the
// document's zones are read in place: the callback runs per conditional concept and builds
// nothing.
#include <cstring>

#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts_tagged.h"
#include "qvtcat/concepts/concepts_text.h"

namespace {

// The descriptor text "; " des "; " mdes ";" seen in place, as up to five segments: the callback
// runs per conditional concept and builds nothing.
struct descriptor_text {
    const char *segment[5];
    size_t length[5];
    size_t total = 0;
    char at(size_t k) const
    {
        for (int p = 0; p < 5; p++) {
            if (k < length[p])
                return segment[p][k];
            k -= length[p];
        }
        return '\0';
    }
};

// The text between the first opening and the first closing tag; none when either is missing
// or the closing tag comes first.
bool element_text(const char *document, const char *open, const char *close, const char **text, size_t *length)
{
    const char *from = strstr(document, open);
    const char *to = strstr(document, close);
    if (from == nullptr || to == nullptr)
        return false;
    from += strlen(open);
    if (to < from)
        return false;
    *text = from;
    *length = static_cast<size_t>(to - from);
    return true;
}

descriptor_text make_descriptor_text(const char *document)
{
    descriptor_text d{};
    const char *des = nullptr, *mdes = nullptr;
    size_t des_length = 0, mdes_length = 0;
    const bool has_des = element_text(document, "<des>", "</des>", &des, &des_length);
    const bool has_mdes = element_text(document, "<mdes>", "</mdes>", &mdes, &mdes_length);
    d.segment[0] = "; ", d.length[0] = 2;
    d.segment[1] = des, d.length[1] = has_des ? des_length : 0;
    d.segment[2] = "; ", d.length[2] = has_des ? 2 : 0;
    d.segment[3] = mdes, d.length[3] = has_mdes ? mdes_length : 0;
    d.segment[4] = ";", d.length[4] = has_mdes ? 1 : 0;
    for (size_t l : d.length)
        d.total += l;
    return d;
}

// A quoted term of the condition: [begin, end) between its quotes, "\c" standing for a comma.
struct term {
    const char *begin;
    const char *end;
};

// The term whose opening quote is at text; false when it has no closing quote.
bool read_term(const char *text, term *t)
{
    const char *close = strchr(text + 1, '"');
    if (close == nullptr)
        return false;
    *t = term{text + 1, close};
    return true;
}

// Whether prefix, the term and ";" occur in a row in the descriptor text.
bool descriptor_has(const descriptor_text &d, const char *prefix, const term &t)
{
    for (size_t h = 0; h < d.total; h++) {
        size_t k = h;
        bool equal = true;
        for (const char *p = prefix; equal && *p != '\0'; p++)
            equal = d.at(k++) == *p;
        for (const char *p = t.begin; equal && p < t.end; p++) {
            char c = *p;
            if (c == '\\' && p + 1 < t.end && p[1] == 'c')
                c = ',', p++;
            equal = k < d.total && d.at(k++) == c;
        }
        if (equal && k < d.total && d.at(k) == ';')
            return true;
    }
    return false;
}

// Just after the next quote followed by ";", the one at text included; else the condition's end.
const char *skip_alternative(const char *text)
{
    const char *q = strstr(text, "\";");
    return q != nullptr ? q + 2 : text + strlen(text);
}

// The value: the text between the next two quotes from text (the rest when the second is
// missing). False when there is no opening quote.
bool set_value(d_string *out, const char *text)
{
    const char *open = strchr(text, '"');
    if (open == nullptr)
        return false;
    const char *close = strchr(open + 1, '"');
    const size_t length = close != nullptr ? static_cast<size_t>(close - open - 1) : strlen(open + 1);
    strncpy_d_string(out, open + 1, length);
    return true;
}

// The next tag "<name>" (or "</name>") at or after from; null when none.
const char *find_tag(const char *from, const char *name, size_t name_length, bool closing)
{
    for (const char *p = strchr(from, '<'); p != nullptr; p = strchr(p + 1, '<')) {
        const char *q = p + 1;
        if (closing) {
            if (*q != '/')
                continue;
            q++;
        }
        if (strncmp(q, name, name_length) == 0 && q[name_length] == '>')
            return p;
    }
    return nullptr;
}

// Whether some element of the document named [name, name + length) holds the span.
bool zone_holds(const char *document, const char *name, size_t length, uint32_t start, uint32_t end)
{
    if (length == 0)
        return false;
    const char *from = document;
    for (;;) {
        const char *open = find_tag(from, name, length, false);
        if (open == nullptr)
            return false;
        const char *close = find_tag(open, name, length, true);
        if (close == nullptr)
            return false;
        if (start >= static_cast<size_t>(open - document) && end <= static_cast<size_t>(close - document))
            return true;
        from = close + 1;
    }
}

}  // namespace

int get_pqd_conditional_info_string(d_string *out, const char *, const char *, const char *info, uint32_t,
                                    uint32_t start, uint32_t end, const char *document, uint64_t)
{
    if (out == nullptr || info == nullptr || document == nullptr || strlen(info) < strlen(CONCEPTS_COND_PREFIX))
        return 0;
    const descriptor_text d = make_descriptor_text(document);
    const char *p = info + strlen(CONCEPTS_COND_PREFIX);
    while (*p != '\0') {
        if (*p == '#') {
            const char *at = strchr(p + 1, '@');
            if (at == nullptr)
                return 0;
            if (zone_holds(document, p + 1, static_cast<size_t>(at - p - 1), start, end)) {
                if (at[1] == '\0')
                    return 0;
                const char *close = strchr(at + 2, '"');
                const size_t length = close != nullptr ? static_cast<size_t>(close - at - 2) : strlen(at + 2);
                strncpy_d_string(out, at + 2, length);
                return 1;
            }
            p = at + 1;
            continue;
        }
        if (*p != '"') {
            p++;
            continue;
        }
        term first{};
        if (!read_term(p, &first))
            return 0;
        const char *after = first.end + 1;
        if (!descriptor_has(d, "; ", first)) {
            p = skip_alternative(first.end);
            continue;
        }
        const char *reached = nullptr;
        if (*after == '@') {
            reached = after;
        } else if (strncmp(after, "NOT", 3) == 0 || strncmp(after, "AND", 3) == 0) {
            const bool negated = after[0] == 'N';
            const char *open = strchr(after + 3, '"');
            term second{};
            if (open == nullptr || !read_term(open, &second))
                return 0;
            if (descriptor_has(d, "", second) != negated)
                reached = second.end + 1;
            else
                after = second.end + 1;
        }
        if (reached != nullptr)
            return set_value(out, reached) ? 1 : 0;
        p = skip_alternative(after - 1);
    }
    return 0;
}
