// tis_fs: graph records and the reading of their specification texts.
#include "qvqa/tis_fs.h"

#include <cstring>
#include <new>

#include "qvfs/core/fso.h"
#include "qvqa/tis_router/tis_router_convert.h"
#include "qvstd/shared_uses.h"

tis_fs *init_tis_fs()
{
    // The initialisers follow the field order of tis_fs, so a field added there needs its value at
    // the same place here.
    return new (std::nothrow) tis_fs{0, 0, 0, {}, {}, 0, {}, nullptr, nullptr, nullptr, nullptr, {}};
}

void rm_tis_fs(tis_fs *graph, int32_t owner)
{
    // The record and its four automata are freed only when drop_shared_use returns true.
    if (graph == nullptr || !drop_shared_use(graph->use_count, graph->owner == owner))
        return;
    for (fso *f : {graph->graph, graph->work, graph->spare1, graph->spare2})
        rm_fsobject(f);
    delete graph;
}

void clear_tis_fs(tis_fs *graph)
{
    // Lowering the flag is enough to make the next expansion parse the text again.
    graph->expanded = 0;
}

namespace {

// A cursor that never reads past the end of the text.
class text_cursor {
public:
    explicit text_cursor(const char *text) : p_(text) {}
    char peek() const { return *p_; }
    bool at_end() const { return *p_ == '\0'; }
    void skip() { if (*p_ != '\0') p_++; }
    bool take(char c)
    {
        // Refusing '\0' keeps the cursor from stepping over the terminator when a caller asks for
        // that character.
        if (*p_ != c || c == '\0')
            return false;
        p_++;
        return true;
    }
    // The text up to the first of stops (or the end), the cursor left on that character.
    // "\" before a structure character makes it part of the word: words are written
    // escaped so that none can open, close or split an element.
    std::string until(const char *stops)
    {
        std::string word;
        // The end test must come first, because strchr also finds the terminator of stops when
        // given '\0'.
        while (*p_ != '\0' && std::strchr(stops, *p_) == nullptr) {
            // Only the backslash is dropped here; the character after it is pushed below without
            // being tested against stops. A backslash before an ordinary character stays in the
            // word.
            if (*p_ == '\\' && is_meta_tis_router(p_[1]))
                p_++;
            word.push_back(*p_++);
        }
        return word;
    }
    // Leading blanks, then decimal digits up to the first other character.
    int32_t number()
    {
        while (*p_ == ' ' || *p_ == '\t')
            p_++;
        int64_t n = 0;
        // Once n reaches INT32_MAX further digits are consumed but not added, so the 64-bit value
        // cannot overflow: 99999999999 stops at 9999999999 and is returned as 2147483647. No
        // digits give 0.
        for (; *p_ >= '0' && *p_ <= '9'; p_++)
            if (n < INT32_MAX)
                n = n * 10 + (*p_ - '0');
        return static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n);
    }

private:
    const char *p_;
};

struct scrambled_element {
    std::string word;
    int32_t number;
    bool closed;   // its number was followed by ">"
};

// "<" WORD "," NUMBER ">", the "<" already taken; false when WORD is not followed by ",".
bool read_scrambled_element(text_cursor *c, scrambled_element *out)
{
    out->word = c->until(",");
    if (!c->take(','))
        return false;
    out->number = c->number();
    out->closed = c->take('>');
    return true;
}

// Reads positions up to "]" or the end of the text. "<a,1>,(<b,2>|<c,2>)]" gives positions {a} and
// {b, c} with numbers {1} and {2, 2}. On 0 the tables may be partly filled, and parse_fsq resets
// them.
int parse_scrambled(fsq_parsed *p, text_cursor *c)
{
    for (;;) {
        if (c->at_end() || c->take(']'))
            break;
        if (c->take(','))
            continue;
        std::vector<std::string> words;
        std::vector<int32_t> numbers;
        if (c->take('<')) {
            scrambled_element e;
            if (!read_scrambled_element(c, &e))
                return 0;
            words.push_back(e.word);
            numbers.push_back(e.number);
        } else if (c->take('(')) {
            for (;;) {
                if (!c->take('<'))
                    return 0;
                scrambled_element e;
                if (!read_scrambled_element(c, &e))
                    return 0;
                // Inside a group, an alternative whose number lacks its ">" is left out, while the
                // group itself can go on.
                if (e.closed) {
                    words.push_back(e.word);
                    numbers.push_back(e.number);
                }
                if (c->take('|'))
                    continue;
                if (c->take(')'))
                    break;
                return 0;
            }
        } else {
            return 0;
        }
        // The size is taken before words is moved from, which keeps the three tables parallel.
        p->numbered.emplace_back(words.size(), 1);
        p->positions.push_back(std::move(words));
        p->numbers.push_back(std::move(numbers));
    }
    p->kind = FSQ_SCRAMBLED;
    return 1;
}

// Collects rules from whatever follows the sequences: "[s/US/USA,America]" is stored as {US, USA,
// America}. Text that opens no rule is passed over.
void parse_rules(fsq_parsed *p, text_cursor *c)
{
    while (!c->at_end()) {
        if (!(c->take('[') && c->take('s') && c->take('/'))) {
            // A failed match may already have consumed characters. A "[" under the cursor is kept,
            // since it may open the next rule, as in "[s[s/a/b]".
            if (c->peek() != '[')
                c->skip();
            continue;
        }
        std::vector<std::string> rule{c->until("/]")};
        if (!c->take('/'))
            continue;   // no "/" after the pattern: the rule is dropped
        for (;;) {
            rule.push_back(c->until(",]"));
            if (c->take(','))
                continue;
            c->take(']');
            break;
        }
        p->rules.push_back(std::move(rule));
    }
}

// Reads sequences split by "|" and elements split by "/", then the rules.
// "city/(of,?)/France|capital]" gives {city, of, France} and {capital}, with optional flags {0, 1,
// 0} and {0}, and weights {10, 0, 10} and {10}.
int parse_exact(fsq_parsed *p, text_cursor *c)
{
    // An immediate "]" means no sequences, which still counts as a successful parse.
    if (!c->take(']')) {
        while (!c->at_end()) {
            std::vector<std::string> words;
            std::vector<int32_t> optional;
            for (;;) {
                // The opening "(" alone marks the element optional; the ",?)" after the word is
                // consumed when present.
                if (c->take('(')) {
                    words.push_back(c->until(",/|]"));
                    optional.push_back(1);
                    if (c->take(',') && c->take('?'))
                        c->take(')');
                } else {
                    words.push_back(c->until("/|]"));
                    optional.push_back(0);
                }
                if (!c->take('/'))
                    break;
            }
            std::vector<int32_t> weights;
            for (int32_t o : optional)
                weights.push_back(o != 0 ? 0 : 10);
            p->sequences.push_back(std::move(words));
            p->optional.push_back(std::move(optional));
            p->weights.push_back(std::move(weights));
            if (c->take('|'))
                continue;
            if (c->take(']'))
                break;
            c->until("]");   // whatever stands before the end of the sequences is skipped
            c->take(']');
            break;
        }
    }
    parse_rules(p, c);
    p->kind = FSQ_EXACT;
    return 1;
}

}  // namespace

int parse_fsq(fsq_parsed *parsed, const char *text)
{
    *parsed = fsq_parsed{};
    if (text == nullptr)
        return 0;
    // An automaton text is only recognised here: the kind is set and the tables stay empty.
    if (std::strncmp(text, "FSO[", 4) == 0) {
        parsed->kind = FSQ_AUTOMATON;
        return 1;
    }
    try {
        if (std::strncmp(text, "SCRAMBLE[", 9) == 0) {
            text_cursor c(text + 9);
            if (parse_scrambled(parsed, &c) != 0)
                return 1;
            *parsed = fsq_parsed{};
            return 0;
        }
        if (std::strncmp(text, "EXACT[", 6) == 0) {
            text_cursor c(text + 6);
            return parse_exact(parsed, &c);
        }
    } catch (const std::bad_alloc &) {
        *parsed = fsq_parsed{};
    }
    return 0;
}

uint32_t get_substitutions_for_tis_fs(std::vector<std::string> *out, const char *word, const fsq_parsed *parsed)
{
    out->clear();
    for (const std::vector<std::string> &rule : parsed->rules) {
        // rule[0] exists because parse_rules stores the pattern first, and it adds at least one
        // replacement, possibly empty, before storing a rule. A match therefore never returns 0.
        if (rule[0] != word)
            continue;
        out->assign(rule.begin() + 1, rule.end());
        return static_cast<uint32_t>(out->size());
    }
    return 0;
}
