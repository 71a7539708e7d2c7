// Byte classes written as "[...]" texts read into 256-entry membership tables.
#include "qvtkzo/regset.h"

#include <cstring>

namespace {

// Bytes a class escape never adds when it stands for "everything but": they are the
// expression compiler's reserved letters.
bool reserved_byte(unsigned b) { return b >= 16 && b <= 20; }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_word(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One element of a class: either a single byte or a class escape (\d \w \s and their
// complements). p points just past what was read.
struct element {
    bool single = true;
    unsigned byte = 0;
    char cls = 0;
};

element read_element(const unsigned char *&p, bool upper_end)
{
    element e;
    if (*p != '\\' || p[1] == '\0') {
        e.byte = *p++;
        return e;
    }
    p++;
    const unsigned char c = *p++;
    switch (c) {
    case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
        if (upper_end) {
            e.byte = c; // a class letter as a range bound stands for itself
        } else {
            e.single = false;
            e.cls = static_cast<char>(c);
        }
        return e;
    case 't': e.byte = 9; return e;
    case 'n': e.byte = 10; return e;
    case 'r': e.byte = 13; return e;
    case 'f': e.byte = 12; return e;
    case 'e': e.byte = 27; return e;
    case 'a': e.byte = 7; return e;
    case 'x': {
        unsigned v = 0;
        int h;
        bool any = false;
        while ((h = hex_value(*p)) >= 0) {
            v = (v * 16 + static_cast<unsigned>(h)) & 0xFFu;
            p++;
            any = true;
        }
        e.byte = any ? v : 'x';
        return e;
    }
    case '0': case '1': {
        if (c == '1' && !(*p >= '0' && *p <= '7')) {
            e.byte = '1';
            return e;
        }
        unsigned v = c - '0';
        while (*p >= '0' && *p <= '7')
            v = (v * 8 + (*p++ - '0')) & 0xFFu;
        e.byte = v;
        return e;
    }
    default:
        e.byte = c;
        return e;
    }
}

void add_class(unsigned char *tab, char cls)
{
    for (unsigned b = 0; b < 256; b++) {
        const unsigned char c = static_cast<unsigned char>(b);
        bool in;
        switch (cls) {
        case 'd': case 'D': in = is_digit(c); break;
        case 'w': case 'W': in = is_word(c); break;
        default: in = is_space(c); break;
        }
        if (cls >= 'A' && cls <= 'Z')
            in = b != 0 && !in && !reserved_byte(b);
        if (in)
            tab[b] = 1;
    }
}

} // namespace

int set_tab_regset(unsigned char *tab, const char *text)
{
    std::memset(tab, 0, 256);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if (*p == '\0')
        return 0;
    if (*p != '[') {
        tab[*p] = 1;
        return 1;
    }
    p++;
    bool negate = false;
    if (*p == '^') {
        negate = true;
        p++;
        if (*p == ']')
            return 0; // "[^]" is the empty class, not its complement
    }
    while (*p != '\0' && *p != ']') {
        const element lo = read_element(p, false);
        if (*p == '-' && p[1] != '\0') {
            p++;
            const element hi = read_element(p, true);
            if (lo.single)
                for (unsigned b = lo.byte; b <= hi.byte; b++)
                    tab[b] = 1;
            continue;
        }
        if (lo.single)
            tab[lo.byte] = 1;
        else
            add_class(tab, lo.cls);
    }
    if (negate)
        for (unsigned b = 0; b < 256; b++)
            tab[b] = (b != 0 && !reserved_byte(b) && !tab[b]) ? 1 : 0;
    int count = 0;
    for (unsigned b = 0; b < 256; b++)
        count += tab[b];
    return count;
}
