// Byte classes of regular expressions as 256-entry membership tables.
#include "qvltk/treg_class.h"

#include <cstring>
#include <string>

#include "qvltk/treg_context.h"
#include "qvltk/treg_tree.h"
#include "qvtkzo/regset.h"

namespace {

int count_members(const unsigned char *tab)
{
    int n = 0;
    for (int b = 0; b < 256; b++)
        n += tab[b] != 0;
    return n;
}

bool is_word_byte(int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_'; }
// The vertical tab, 11, is not in the set, so "\s" leaves it out and "\S" holds it.
bool is_space_byte(int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f'; }
bool is_digit_byte(int b) { return b >= '0' && b <= '9'; }

// Only adds members, so the table must be cleared first. Byte 0 and the reserved bytes stay out
// whatever member answers, which lets the inverted classes pass a plain negation: for "\D", 255
// bytes less 5 reserved and 10 digits leave 240.
template <typename Member> void fill(unsigned char *tab, Member member)
{
    for (int b = 1; b < 256; b++)
        if (member(b) && !is_reserved_byte_treg(static_cast<uint32_t>(b)))
            tab[b] = 1;
}

} // namespace

int set_tab_regset_treg(unsigned char *tab, const char *text, const treg_context *c)
{
    if (text[0] != '[' || text[1] != '^')
        return set_tab_regset(tab, text);
    // The members before inversion are those of the same class without its "^".
    const std::string plain = std::string("[") + (text + 2);
    // Inversion works in place on this table: for "[^a]" the text read is "[a]", byte 97 is
    // marked, and the loop then clears it and marks the others that may join.
    set_tab_regset(tab, plain.c_str());
    const unsigned char *allowed = c != nullptr && c->ignore_control_chars ? c->allowed : nullptr;
    for (int b = 0; b < 256; b++) {
        const bool may_join = b != 0 && !is_reserved_byte_treg(static_cast<uint32_t>(b)) &&
                              (allowed == nullptr || allowed[b] != 0);
        tab[b] = tab[b] == 0 && may_join ? 1 : 0;
    }
    return count_members(tab);
}

int set_tab_special_treg(unsigned char *tab, const char *text)
{
    memset(tab, 0, 256);
    if (strcmp(text, ".") == 0) {
        fill(tab, [](int) { return true; });
        return count_members(tab);
    }
    // Exactly a backslash and one more byte may pass. The tests run left to right, so a shorter
    // text is not read past its end.
    if (text[0] != '\\' || text[1] == '\0' || text[2] != '\0')
        return 0;
    switch (text[1]) {
    case 'a': tab[7] = 1; break;
    case 'n': tab[10] = 1; break;
    case 'r': tab[13] = 1; break;
    case 't': tab[9] = 1; break;
    case 'f': tab[12] = 1; break;
    case 'e': tab[27] = 1; break;
    case 'd': fill(tab, is_digit_byte); break;
    case 'D': fill(tab, [](int b) { return !is_digit_byte(b); }); break;
    case 'w': fill(tab, is_word_byte); break;
    case 'W': fill(tab, [](int b) { return !is_word_byte(b); }); break;
    case 's': fill(tab, is_space_byte); break;
    // Like "." and "\W", the whole byte range up to 255, not one that stops short of it.
    case 'S': fill(tab, [](int b) { return !is_space_byte(b); }); break;
    default: return 0;
    }
    return count_members(tab);
}
