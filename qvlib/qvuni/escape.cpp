// SGML and XML escaping. The escaper measures its output first and grows the string once;
// the unescaper only shrinks text, so it may work inside the string it writes.
#include "qvuni/escape.h"

#include <algorithm>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

// The entity written for a byte, or null when the byte stays as it is.
inline const char *entity_of(unsigned char byte, int apostrophe)
{
    switch (byte) {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '\'':
        return apostrophe != 0 ? "&apos;" : nullptr;
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

struct Entity {
    const char *name;
    size_t length;
    char byte;
};
// &apos; is undone too, so that what add_xml_escaping writes reads back as it was.
constexpr Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

}  // namespace

int append_sgml_escaping(const char *text, int64_t length, int apostrophe, d_string *out)
{
    if (QV_FAILED(text != nullptr) || QV_FAILED(out != nullptr))
        return 0;
    const uint64_t n = length < 0 ? strlen(text) : static_cast<uint64_t>(length);
    uint64_t escaped = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const char *entity = entity_of(static_cast<unsigned char>(text[i]), apostrophe);
        escaped += entity != nullptr ? strlen(entity) : 1;
    }
    const uint64_t need = out->length + std::max(escaped, 2 * n) + 1;
    if (need > out->capacity && d_string_adapt_size(out, need) == 0)
        return 0;
    char *o = out->buff + out->length;
    for (uint64_t i = 0; i < n; ++i) {
        const char *entity = entity_of(static_cast<unsigned char>(text[i]), apostrophe);
        if (entity == nullptr) {
            *o++ = text[i];
        } else {
            const size_t m = strlen(entity);
            memcpy(o, entity, m);
            o += m;
        }
    }
    *o = 0;
    out->length = static_cast<uint64_t>(o - out->buff);
    return 1;
}

char *add_sgml_escaping(const char *text, d_string *out)
{
    if (QV_FAILED(out != nullptr))
        return nullptr;
    clear_d_string(out);
    return append_sgml_escaping(text, -1, 0, out) != 0 ? out->buff : nullptr;
}

char *add_xml_escaping(const char *text, d_string *out)
{
    if (QV_FAILED(out != nullptr))
        return nullptr;
    clear_d_string(out);
    return append_sgml_escaping(text, -1, 1, out) != 0 ? out->buff : nullptr;
}

char *remove_sgml_escaping(const char *text, d_string *out)
{
    if (QV_FAILED(text != nullptr) || QV_FAILED(out != nullptr))
        return nullptr;
    const uint64_t n = strlen(text);
    // When text lies in out's buffer, the room is already there and nothing moves.
    if (n + 1 > out->capacity && d_string_adapt_size(out, n + 1) == 0)
        return nullptr;
    char *o = out->buff;
    uint64_t i = 0;
    while (i < n) {
        const Entity *match = nullptr;
        if (text[i] == '&')
            for (const Entity &e : kEntities)
                if (strncmp(text + i, e.name, e.length) == 0) {
                    match = &e;
                    break;
                }
        if (match != nullptr) {
            *o++ = match->byte;
            i += match->length;
        } else {
            *o++ = text[i++];
        }
    }
    *o = 0;
    out->length = static_cast<uint64_t>(o - out->buff);
    return out->buff;
}
