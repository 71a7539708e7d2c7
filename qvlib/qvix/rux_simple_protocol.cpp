// The simple protocol's OR-term splitter.
#include "qvix/rux_simple_protocol.h"

#include <string>

#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Splits a query text into OR terms in one pass. The scan keeps one piece of state, the mark of
// the open group, and gathers characters into a term. A separator or the end of the text stores
// that term and its kind at the same index of two parallel tables.
bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

uint32_t get_or_terms_rux_simple_protocol(d_strings *terms, dl_tab *kinds, const char *text)
{
    clear_d_strings(terms);
    uint32_t count = 0;
    std::string term;
    int32_t kind = RUX_OR_TERM_WORD;
    char open = '\0';   // the mark of the group or phrase being read
    bool failed = false;
    auto store = [&]() {
        if (term.empty())
            return;
        failed = failed || d_strings_add_str(terms, term.c_str()) == 0 || set_at_dl_tab(kinds, count, kind) == nullptr;
        count++;
        term.clear();
        kind = RUX_OR_TERM_WORD;
    };
    for (const char *p = text; *p != '\0'; p++) {
        const char c = *p;
        if (open == '\0') {
            if (is_word_char(c)) {
                term += c;
            } else if (c == '^') {
                open = c;
                kind = RUX_OR_TERM_PHRASE;
            } else if (c == '&' || c == '|' || c == '!') {
                open = c;
                kind = RUX_OR_TERM_OPERATOR;
                term += c;
            } else {
                // With nothing gathered this adds nothing, so runs of spaces make no empty terms:
                // "foo  ^big cat^" gives foo at 0 and "big cat" at 1.
                store();
            }
        } else if (open == '^') {
            if (c == '^')
                open = '\0';
            else
                term += c;
        } else {
            term += c;
            if (c == open)
                open = '\0';
        }
    }
    // The last term has no separator after it.
    store();
    if (open != '\0' || failed) {
        clear_d_strings(terms);
        return 0;
    }
    return count;
}
