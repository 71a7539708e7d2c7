/*
 * Turns the text of a passage pattern into a deterministic automaton whose transitions carry a
 * term id, a weight and a count. compile_hquery_pattern runs the steps in a fixed order: the
 * parser builds a Thompson automaton over element strings, the strings are replaced by triples,
 * determinise runs the subset construction, and the result is copied into a new fso. Syntax errors
 * and exceeded limits travel as local exception types to that function, which raises the error and
 * returns 0.
 */
#include "qvqa/hquery_compile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t EPSILON = QV_NONE;
constexpr uint32_t DEAD = QV_NONE - 1;   // a letter no transition keeps

// A refusal of the pattern text, raised once by the compiler's entry.
struct pattern_error {
    const char *reason;
    size_t at;
};
struct pattern_too_deep {};
struct pattern_too_large {};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Thompson automaton over letter numbers: letters are the distinct element strings (and
// stray characters) in order of first appearance.
struct nfa {
    struct edge {
        uint32_t letter;   // EPSILON for an empty move
        uint32_t to;
    };
    std::vector<std::vector<edge>> edges;
    uint32_t add()
    {
        edges.emplace_back();
        return static_cast<uint32_t>(edges.size() - 1);
    }
};

// A piece of the automaton with one entry and one exit. Nothing enters start or leaves end until
// the enclosing rule links it. State numbers are used because add may move the edge lists.
struct fragment {
    uint32_t start, end;
};

// Recursive descent, loosest rule first: alternatives, sequence, postfix, atom. The text is not
// copied and must outlive the parser.
struct parser {
    parser(const char *t, size_t length) : text(t), n(length) {}
    const char *text;
    size_t n;
    size_t pos = 0;
    nfa a;
    std::vector<std::string> letters;
    std::vector<size_t> letter_at;   // where each letter first appears
    std::map<std::string, uint32_t> letter_ids;

    void skip_blanks()
    {
        while (pos < n && is_blank(text[pos]))
            pos++;
    }
    // Leaves pos on the character it returns. The length comes from strlen, so a zero can only
    // mean the end of the text.
    char peek()
    {
        skip_blanks();
        return pos < n ? text[pos] : '\0';
    }
    uint32_t letter(const std::string &s, size_t at)
    {
        auto [it, fresh] = letter_ids.try_emplace(s, static_cast<uint32_t>(letters.size()));
        if (fresh) {
            letters.push_back(s);
            letter_at.push_back(at);
        }
        return it->second;
    }
    fragment single(uint32_t l)
    {
        const uint32_t s = a.add(), e = a.add();
        a.edges[s].push_back({l, e});
        return {s, e};
    }

    // An element, blanks dropped: "<" up to the first ">".
    fragment element()
    {
        // pos is on "<", since atom has peeked. The content is not examined here; each distinct
        // element is parsed once, later, in compile_hquery_pattern.
        const size_t from = pos;
        std::string s;
        for (; pos < n && text[pos] != '>'; pos++)
            if (!is_blank(text[pos]))
                s += text[pos];
        if (pos >= n)
            throw pattern_error{"element not closed", from};
        s += text[pos++];
        return single(letter(s, from));
    }

    fragment atom(uint32_t depth)
    {
        const char c = peek();
        if (c == '(') {
            const size_t from = pos++;
            fragment f = alternatives(depth + 1);
            if (peek() != ')')
                throw pattern_error{"missing ')'", from};
            pos++;
            return f;
        }
        if (c == '<')
            return element();
        if (c == '\0' || c == ')' || c == '|')
            throw pattern_error{"empty expression", pos};
        if (c == '*' || c == '+' || c == '?')
            throw pattern_error{"operator without operand", pos};
        // Any other character is a letter of its own, which no transition keeps.
        const size_t at = pos++;
        return single(letter(std::string(1, text[at]), at));
    }

    // Operators may be stacked; each one wraps the fragment built so far in a fresh start and end.
    fragment postfix(uint32_t depth)
    {
        fragment f = atom(depth);
        for (char c = peek(); c == '*' || c == '+' || c == '?'; c = peek()) {
            pos++;
            const uint32_t s = a.add(), e = a.add();
            a.edges[s].push_back({EPSILON, f.start});
            a.edges[f.end].push_back({EPSILON, e});
            // "*" and "?" get a way round the operand, "*" and "+" a way back to its start; so "+"
            // demands one pass and "?" allows no second.
            if (c != '+')
                a.edges[s].push_back({EPSILON, e});
            if (c != '?')
                a.edges[f.end].push_back({EPSILON, f.start});
            f = {s, e};
        }
        return f;
    }

    // The first postfix is unconditional, so an empty side, as in "()" or "<a/1/1>|", reaches atom
    // and is refused there as an empty expression.
    fragment sequence(uint32_t depth)
    {
        fragment f = postfix(depth);
        for (char c = peek(); c != '\0' && c != ')' && c != '|'; c = peek()) {
            const fragment g = postfix(depth);
            a.edges[f.end].push_back({EPSILON, g.start});
            f.end = g.end;
        }
        return f;
    }

    // Bars group to the left: a|b|c becomes (a|b)|c, with two new states for each bar.
    fragment alternatives(uint32_t depth)
    {
        if (depth > HQUERY_MAX_NESTING)
            throw pattern_too_deep{};
        fragment f = sequence(depth);
        while (peek() == '|') {
            pos++;
            const fragment g = sequence(depth);
            const uint32_t s = a.add(), e = a.add();
            a.edges[s].push_back({EPSILON, f.start});
            a.edges[s].push_back({EPSILON, g.start});
            a.edges[f.end].push_back({EPSILON, e});
            a.edges[g.end].push_back({EPSILON, e});
            f = {s, e};
        }
        return f;
    }
};

// Subset construction: the deterministic automaton over letter numbers, state 0 first.
struct dfa {
    std::vector<uint8_t> final;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> moves;   // (letter, target) by letter
};

// Epsilon closures share one stamp array, so that a closure costs its own size; their
// total size is the work of the construction, bounded by HQUERY_MAX_CLOSURE_WORK.
struct closer {
    explicit closer(const nfa &automaton) : a(automaton), stamp(automaton.edges.size(), 0) {}
    const nfa &a;
    std::vector<uint32_t> stamp;
    uint32_t round = 0;
    uint64_t work = 0;
    std::vector<uint32_t> todo;

    void close(std::vector<uint32_t> *set)
    {
        // A new round number makes the old stamps stale without clearing them. When the counter
        // wraps to 0 the array is cleared, or stamps of long past rounds could pass for current
        // ones.
        if (++round == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            round = 1;
        }
        todo = *set;
        for (uint32_t s : *set)
            stamp[s] = round;
        while (!todo.empty()) {
            const uint32_t s = todo.back();
            todo.pop_back();
            for (const nfa::edge &e : a.edges[s])
                if (e.letter == EPSILON && stamp[e.to] != round) {
                    stamp[e.to] = round;
                    set->push_back(e.to);
                    todo.push_back(e.to);
                }
        }
        // Sorted order makes equal sets compare equal as map keys and lets determinise use a
        // binary search.
        std::sort(set->begin(), set->end());
        work += set->size();
        if (work > HQUERY_MAX_CLOSURE_WORK)
            throw pattern_too_large{};
    }
};

// For "<a/1/1>*" the parser's states are 0 to 3, with 2 the start and 3 the end. The first set
// closes to {0, 2, 3}; the letter leads from 0 to 1, which closes to {0, 1, 3}; from there the
// letter leads to that same set. The result is two states, both final since both hold 3, with
// moves 0 to 1 and 1 to 1.
dfa determinise(const nfa &a, fragment whole)
{
    dfa d;
    std::map<std::vector<uint32_t>, uint32_t> known;
    std::vector<std::vector<uint32_t>> sets;
    closer closure(a);
    std::vector<uint32_t> first{whole.start};
    closure.close(&first);
    known.emplace(first, 0);
    sets.push_back(std::move(first));
    // sets grows inside the loop and may move, so it is walked by index; the loop ends once no new
    // set turns up.
    for (size_t i = 0; i < sets.size(); i++) {
        std::map<uint32_t, std::vector<uint32_t>> by_letter;
        for (uint32_t s : sets[i])
            for (const nfa::edge &e : a.edges[s])
                if (e.letter != EPSILON && e.letter != DEAD)
                    by_letter[e.letter].push_back(e.to);
        d.final.push_back(std::binary_search(sets[i].begin(), sets[i].end(), whole.end) ? 1 : 0);
        d.moves.emplace_back();
        for (auto &[letter, targets] : by_letter) {
            std::sort(targets.begin(), targets.end());
            targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
            closure.close(&targets);
            auto [it, fresh] = known.try_emplace(targets, static_cast<uint32_t>(sets.size()));
            if (fresh) {
                if (sets.size() >= HQUERY_MAX_STATES)
                    throw pattern_too_large{};
                sets.push_back(targets);
            }
            d.moves[i].push_back({letter, it->second});
        }
    }
    return d;
}

// The triple of an element "<" NAME "/" WEIGHT "/" COUNT ">", blanks already dropped.
struct element_letter {
    std::string name;
    float weight;
    int32_t count;
};

bool all_of_chars(const std::string &s, const char *allowed)
{
    return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

// "<cat/0.5/3>" gives cat, 0.5 and 3. A third slash falls into the count and fails its digit test.
// out may be partly filled when false is returned.
bool parse_element(const std::string &s, element_letter *out)
{
    if (s.size() < 2 || s.front() != '<' || s.back() != '>')
        return false;
    const std::string body = s.substr(1, s.size() - 2);
    const size_t a = body.find('/');
    const size_t b = a == std::string::npos ? a : body.find('/', a + 1);
    if (a == std::string::npos || b == std::string::npos || a == 0)
        return false;
    out->name = body.substr(0, a);
    const std::string weight = body.substr(a + 1, b - a - 1);
    const std::string count = body.substr(b + 1);
    if (out->name.find_first_of("()<>/|") != std::string::npos || !all_of_chars(weight, "0123456789.") ||
        !all_of_chars(count, "0123456789"))
        return false;
    // strtof stops at the first character it cannot use, so "1.2.3" reads as 1.2 and "." as 0. No
    // sign gets this far, so a weight is not negative; one too large for a float comes back
    // infinite and is cut to HQUERY_MAX_WEIGHT.
    const float w = std::strtof(weight.c_str(), nullptr);
    out->weight = std::isfinite(w) ? std::min(w, HQUERY_MAX_WEIGHT) : HQUERY_MAX_WEIGHT;
    // Only whether the count is 0 matters to a capture; a long count saturates.
    const unsigned long long c = std::strtoull(count.c_str(), nullptr, 10);
    // Without the cap 4294967296 would be cut to 0 and change the meaning of the count.
    out->count = c > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c);
    return true;
}

std::string lower_ascii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// With id_limit 0 the name as written decides. Otherwise a name that is unknown or has an id at or
// above the limit is looked up again in lower case, and that second answer stands, even QV_NONE:
// with limit 100, "Cat" at 250 yields the id of "cat".
uint32_t name_id(alph_o *alphabet, const std::string &name, int32_t id_limit)
{
    uint32_t id = inString_alph_o(alphabet, name.c_str(), nullptr);
    if (id_limit != 0 && (id == QV_NONE || id >= static_cast<uint32_t>(id_limit)))
        id = inString_alph_o(alphabet, lower_ascii(name).c_str(), nullptr);
    return id;
}

uint32_t float_bits(float w)
{
    uint32_t bits;
    std::memcpy(&bits, &w, sizeof bits);
    return bits;
}

void release_automaton(fso *f)
{
    if (f != nullptr)
        rm_fsobject(f);
}

fso *new_pattern_automaton(alph_o *alphabet)
{
    alph_o *weights = new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
    alph_o *counts = new_alp_int_alph_o(ALP_INT_PLAIN);
    fso *f = nullptr;
    if (weights != nullptr && counts != nullptr) {
        alph_o *bands[HQUERY_PATTERN_BANDS] = {alphabet, weights, counts};
        f = init_fso_from_model(HQUERY_PATTERN_BANDS, bands, 1);
    }
    // The automaton took its own uses of the new band alphabets.
    if (weights != nullptr && f == nullptr)
        rm_alph_o(weights, 0);
    if (counts != nullptr && f == nullptr)
        rm_alph_o(counts, 0);
    return f;
}

}  // namespace

hquery_pattern *init_hquery_pattern()
{
    return new (std::nothrow) hquery_pattern{0, nullptr, 0};
}

void rm_hquery_pattern(hquery_pattern *holder)
{
    if (holder == nullptr)
        return;
    release_automaton(holder->automaton);
    delete holder;
}

// A count of 0 is read as one use by the other record: 0 and 1 both become 2, and 3 becomes 4.
// Setting the automaton already held changes nothing; null empties the holder.
void set_automaton_hquery_pattern(hquery_pattern *holder, fso *f)
{
    if (holder == nullptr || holder->automaton == f)
        return;
    // The automaton may be another record's too (a router graph): hold a use of our own.
    if (f != nullptr)
        f->count = std::max<uint32_t>(f->count, 1) + 1;
    release_automaton(holder->automaton);
    holder->automaton = f;
}

int compile_hquery_pattern(hquery_pattern *holder, const char *pattern_text, alph_o *alphabet, uint32_t *unknown)
{
    if (unknown != nullptr)
        *unknown = 0;
    if (holder == nullptr || pattern_text == nullptr || alphabet == nullptr)
        return 0;
    // The old automaton goes first, so after a failure below the holder is empty and does not keep
    // an outdated pattern.
    release_automaton(holder->automaton);
    holder->automaton = nullptr;
    try {
        parser p(pattern_text, std::strlen(pattern_text));
        const fragment whole = p.alternatives(0);
        // alternatives returns only at the end of the text or at a ")" it did not open.
        if (p.peek() == ')')
            throw pattern_error{"')' without '('", p.pos};
        // Letters become their triples, so that two spellings of one triple ("1" and "1.0")
        // are one letter and the automaton stays deterministic on what the walk reads;
        // letters that can never match lead nowhere.
        std::vector<uint32_t> canonical(p.letters.size(), DEAD);
        std::vector<std::array<uint32_t, HQUERY_PATTERN_BANDS>> triples;
        std::map<std::array<uint32_t, HQUERY_PATTERN_BANDS>, uint32_t> triple_ids;
        uint32_t missing = 0;
        element_letter e;
        for (size_t l = 0; l < p.letters.size(); l++) {
            if (p.letters[l][0] != '<')
                continue;   // a stray character: dropped
            if (!parse_element(p.letters[l], &e))
                throw pattern_error{"malformed element", p.letter_at[l]};
            const uint32_t id = name_id(alphabet, e.name, holder->id_limit);
            // An unknown term is not an error; its element becomes a dead letter. Distinct
            // spellings are counted: "<zz/1/1> <zz/1/1>" adds 1, "<zz/1/1> <zz/2/1>" adds 2.
            if (id == QV_NONE) {
                missing++;
                continue;
            }
            const std::array<uint32_t, HQUERY_PATTERN_BANDS> t{id, float_bits(e.weight), static_cast<uint32_t>(e.count)};
            auto [it, fresh] = triple_ids.try_emplace(t, static_cast<uint32_t>(triples.size()));
            if (fresh)
                triples.push_back(t);
            canonical[l] = it->second;
        }
        // Has to happen before determinise, which groups moves by letter; otherwise one state
        // could get two transitions with the same triple. Empty moves are skipped because EPSILON
        // is no index into canonical.
        for (auto &edges : p.a.edges)
            for (nfa::edge &edge : edges)
                if (edge.letter != EPSILON)
                    edge.letter = canonical[edge.letter];
        const dfa d = determinise(p.a, whole);
        fso *f = new_pattern_automaton(alphabet);
        if (f == nullptr)
            throw std::bad_alloc();
        // All states are added before the first transition, since a move may lead to a higher
        // number. The code below counts on states being numbered from 0 in the order added.
        for (size_t s = 0; s < d.final.size(); s++)
            if (f->slots.addState(f) == QV_NONE) {
                rm_fsobject(f);
                throw std::bad_alloc();
            }
        for (size_t s = 0; s < d.final.size(); s++) {
            if (d.final[s] != 0)
                f->slots.setStateType(f, static_cast<uint32_t>(s), FSO_FINAL);
            for (const auto &[letter, to] : d.moves[s])
                f->slots.addTrans(f, static_cast<uint32_t>(s), triples[letter].data(), to);
        }
        props *pr = f->slots.props(f);
        if (pr != nullptr && pr->defaults != nullptr && pr->dim > 0)
            pr->defaults[0] = inString_alph_o(alphabet, "?", nullptr);
        // The use made with the automaton passes to the holder, so the count is not raised as in
        // set_automaton_hquery_pattern.
        holder->automaton = f;
        if (unknown != nullptr)
            *unknown = missing;
        return 1;
    } catch (const pattern_error &e) {
        QV_RAISE(QV_ERR_ERROR, "Invalid passage pattern: %s at %u", e.reason, static_cast<unsigned>(e.at));
    } catch (const pattern_too_deep &) {
        QV_RAISE(QV_ERR_ERROR, "Passage pattern nested too deeply");
    } catch (const pattern_too_large &) {
        QV_RAISE(QV_ERR_ERROR, "Passage pattern too large");
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory.");
    }
    return 0;
}
