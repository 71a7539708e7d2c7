// The simple protocol's query-text splitters: one pass over the text each, terms stored in
// order from index 0.
#include "qvix/qlang/rux_simple_protocol.h"

#include <string>
#include <vector>

#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// A byte of a character beyond ASCII belongs to the word: an ASCII-only test would cut
// "école" to "cole" and leave nothing of a Greek or Cyrillic word. Which of those
// characters part words is the index's tokenizer's to say when the term is parsed.
bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        static_cast<unsigned char>(c) >= 0x80;
}

// Collects terms, then stores them: nothing is stored when the text turns out unbalanced.
struct term_list {
    std::vector<std::pair<std::string, int32_t>> items;

    void add(std::string &term, int32_t &kind)
    {
        if (!term.empty())
            items.emplace_back(term, kind);
        term.clear();
        kind = RUX_SIMPLE_TERM_WORD;
    }

    uint32_t store(d_strings *terms, dl_tab *kinds) const
    {
        for (uint32_t i = 0; i < items.size(); ++i)
            if (set_at_d_strings(terms, i, items[i].first.c_str()) == 0 || set_at_dl_tab(kinds, i, items[i].second) == nullptr)
                return 0;
        return static_cast<uint32_t>(items.size());
    }
};

}  // namespace

uint32_t get_or_terms_rux_simple_protocol(d_strings *terms, dl_tab *kinds, const char *text)
{
    term_list list;
    std::string term;
    int32_t kind = RUX_SIMPLE_TERM_WORD;
    char open = 0;   // the mark of the open group, or 0
    for (const char *p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (open == 0) {
            if (is_word_char(c)) {
                term += c;
            } else if (c == '^') {
                open = c;
                kind = RUX_SIMPLE_TERM_PHRASE;
            } else if (c == '&' || c == '|' || c == '!') {
                open = c;
                kind = RUX_SIMPLE_TERM_OPERATOR;
                term += c;
            } else {
                list.add(term, kind);
            }
        } else if (open == '^') {
            if (c == '^')
                open = 0;
            else
                term += c;
        } else {
            // An operator group keeps every character, its closing mark included.
            term += c;
            if (c == open)
                open = 0;
        }
    }
    if (open != 0)
        return 0;
    list.add(term, kind);
    return list.store(terms, kinds);
}

uint32_t count_terms_rux_simple_protocol(const char *text)
{
    uint32_t count = 0;
    uint32_t marks = 0;
    bool in_word = false;
    bool in_phrase = false;
    for (const char *p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (in_phrase) {
            in_phrase = c != '^';
            continue;
        }
        const bool word = is_word_char(c);
        if (word && !in_word)
            count++;
        in_word = word;
        if (c == '^') {
            in_phrase = true;
            count++;
        } else if (c == '&' || c == '|' || c == '!') {
            marks++;   // a group has an opening and a closing mark
        }
    }
    return count + (marks + 1) / 2;
}

uint32_t get_simple_or_terms_rux_simple_protocol(d_strings *terms, dl_tab *kinds, const char *text)
{
    struct item {
        std::string text;
        bool phrase;
        char mark;   // '+', '-' or 0
    };
    std::vector<item> items;
    bool marked = false;
    for (const char *p = text; *p != '\0';) {
        char mark = 0;
        if ((*p == '+' || *p == '-') && (p[1] == '"' || is_word_char(p[1]))) {
            // '-' is the exclusion mark only where an item begins.
            mark = *p;
            ++p;
        }
        if (*p == '"') {
            const char *end = p + 1;
            while (*end != '\0' && *end != '"')
                ++end;
            items.push_back({std::string(p + 1, end), true, mark});
            p = *end == '"' ? end + 1 : end;
        } else if (is_word_char(*p)) {
            const char *end = p;
            while (is_word_char(*end))
                ++end;
            items.push_back({std::string(p, end), false, mark});
            p = end;
        } else {
            ++p;
            continue;
        }
        marked = marked || mark != 0;
    }
    term_list list;
    if (marked) {
        std::string op = "&";
        for (const item &it : items) {
            if (it.mark == '+')
                op += it.phrase ? "^" + it.text + "^ " : it.text + " ";
            else if (it.mark == '-')
                op += it.phrase ? "!^" + it.text + "^! " : "!" + it.text + "! ";
        }
        std::string plain;
        for (const item &it : items)
            if (it.mark == 0)
                plain += it.phrase ? "^" + it.text + "^ " : it.text + " ";
        if (!plain.empty())
            op += "|" + plain + "|";
        op += "&";
        int32_t kind = RUX_SIMPLE_TERM_OPERATOR;
        list.add(op, kind);
    } else {
        for (const item &it : items) {
            std::string t = it.text;
            int32_t kind = it.phrase ? RUX_SIMPLE_TERM_PHRASE : RUX_SIMPLE_TERM_WORD;
            list.add(t, kind);
        }
    }
    return list.store(terms, kinds);
}

uint32_t get_or_terms_rux_simple_protocol_without_bool(d_strings *terms, dl_tab *kinds, const char *text)
{
    term_list list;
    std::string term;
    int32_t kind = RUX_SIMPLE_TERM_WORD;
    bool in_phrase = false;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '^') {
            in_phrase = !in_phrase;
            kind = RUX_SIMPLE_TERM_PHRASE;
        } else if (*p == ' ' && !in_phrase) {
            list.add(term, kind);
        } else {
            term += *p;
        }
    }
    list.add(term, kind);
    return list.store(terms, kinds);
}
