// Fixtures of the case tests: a Latin-1 alphabet text, tables read from texts, strings
// freed at the end of their scope, and images mapped read-only at another address.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"

namespace case_test {

// The Latin capitals with their small letters; E and A carry accented pairs, S has two
// lower-case forms, and the thorn (0xDE) is a base without one whose pair is 0xD0 0xF0.
inline std::string latin_alphabet()
{
    std::string text;
    for (char c = 'A'; c <= 'Z'; c++) {
        text += c;
        text += static_cast<char>(c + 32);
        if (c == 'A')
            text += " \xC0\xE0 \xC1\xE1";
        if (c == 'E')
            text += " \xC9\xE9\xC8\xE8";
        if (c == 'S')
            text += "\xDF";
        text += '\n';
    }
    text += "\xDE \xD0\xF0\n";
    text += "\n";
    return text;
}

inline accentuated_char *table_from_text(const std::string &text)
{
    FILE *stream = qv_test::stream_of(text);
    accentuated_char *table = read_from_alphabet_file(stream);
    fclose(stream);
    return table;
}

inline accentuated_char *latin_table()
{
    return table_from_text(latin_alphabet());
}

// A d_string freed at the end of its scope.
struct dstring {
    d_string *s = init_d_string(4);
    ~dstring() { free_d_string(s); }
    std::string text() const { return std::string(s->buff, s->length); }
};

// The image serialize builds of an object, copied to a read-only mapping at another
// address; extent is where a relocator finds it.
struct mapped_image {
    std::string built;
    qv_test::ReadOnlyMapping *mapping = nullptr;
    image_extent extent;

    template <typename T, typename Serialize, typename Mem>
    mapped_image(const T *object, Serialize serialize, Mem mem)
    {
        const uint64_t size = mem(object);
        built.assign(size + 8, '\0');
        char *at = built.data() + ((8 - reinterpret_cast<uintptr_t>(built.data()) % 8) % 8);
        EXPECT_EQ(serialize(at, object), size);
        mapping = new qv_test::ReadOnlyMapping(at, size);
        extent = qv_test::extent_between(at, mapping->address, size);
    }
    ~mapped_image() { delete mapping; }
    mapped_image(const mapped_image &) = delete;
    mapped_image &operator=(const mapped_image &) = delete;
};

// The entry of a byte as a string, "(null)" for none.
inline std::string entry_text(char *const *entries, unsigned c)
{
    return entries[c] != nullptr ? std::string(entries[c]) : std::string("(null)");
}

// Two tables hold the same flags, mappings and entries.
inline void expect_same_tables(const accentuated_char *a, const accentuated_char *b, bool with_strip = true)
{
    for (unsigned c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(a->capital[c], b->capital[c]);
        EXPECT_EQ(a->accented[c], b->accented[c]);
        EXPECT_EQ(a->upper_brute[c], b->upper_brute[c]);
        EXPECT_EQ(a->upper_accent[c], b->upper_accent[c]);
        if (with_strip) {
            EXPECT_EQ(a->strip[c], b->strip[c]);
        }
        EXPECT_EQ(entry_text(a->lower_forms, c), entry_text(b->lower_forms, c));
        EXPECT_EQ(entry_text(a->families, c), entry_text(b->families, c));
    }
}

}  // namespace case_test
