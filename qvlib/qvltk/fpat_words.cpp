// Word-dictionary lookups (a word-number transducer walked word by word, "/" joining the
// words of a phrase) and lattice matching (pairs of a lattice state and a forward state,
// explored forwards, then walked backwards through the reversed automaton from every
// accepting pair).
#include "qvltk/fpat_words.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_d143.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_scan.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// ---------------------------------------------------------------------------------------
// Word-dictionary lookups

// What a lookup needs of the matcher, or ok false when it is not a word dictionary of the
// kind these lookups read.
struct word_dictionary {
    bool ok = false;
    fpat_dir164_view view;
    const unsigned char *table = nullptr;   // the tokenizer's word bytes
    uint32_t default_letter = QV_NONE;
    bool start_anchor = false;
    bool end_anchor = false;

    explicit word_dictionary(const fpat *m)
    {
        if (m == nullptr || m->single_words == 0 || m->tokenizer == nullptr || m->tokenizer->kind != TKZO_CHARSET ||
            m->forward == nullptr || m->forward->type != FSO_TR_D143)
            return;
        const auto *cs = static_cast<const charset_tkize *>(m->tokenizer->object);
        if (cs == nullptr || cs->table == nullptr || !view.init(static_cast<const tr_d143 *>(m->forward->surface)))
            return;
        table = cs->table;
        default_letter = default_letter_fpat_scan(m->forward);
        const props *p = m->forward->slots.props != nullptr ? m->forward->slots.props(m->forward) : nullptr;
        start_anchor = p != nullptr && p->start_anchor != 0;
        end_anchor = p != nullptr && p->end_anchor != 0;
        ok = true;
    }
    // Bytes of 128 and above are word bytes, as the tokenizer cuts them.
    bool is_word(unsigned char b) const { return b != 0 && (table[b] != 0 || b >= 128); }
    bool step(uint32_t &s, uint32_t c, uint32_t &sum) const
    {
        return view.step(s, c, sum) || (default_letter != QV_NONE && view.step(s, default_letter, sum));
    }
    bool accepting(uint32_t s) const { return view.type(s) != 0; }
};

// The text as the transducer reads it: the caller's, or a copy framed by the anchor bytes.
struct word_text {
    std::string copy;
    const unsigned char *bytes = nullptr;
    int32_t shift = 0;     // 1 when byte 2 was put before the text
    int64_t length = 0;    // the caller's text length

    word_text(const char *text, const word_dictionary &d)
    {
        length = static_cast<int64_t>(strlen(text));
        bytes = reinterpret_cast<const unsigned char *>(text);
        if (!d.start_anchor && !d.end_anchor)
            return;
        if (d.start_anchor)
            copy.push_back('\2');
        copy.append(text);
        if (d.end_anchor)
            copy.push_back('\3');
        bytes = reinterpret_cast<const unsigned char *>(copy.c_str());
        shift = d.start_anchor ? 1 : 0;
    }
    int32_t place(size_t position) const
    {
        int64_t p = static_cast<int64_t>(position) - shift;
        if (p < 0)
            p = 0;
        if (p > length)
            p = length;
        return static_cast<int32_t>(p);
    }
};

// Appends one occurrence; false when a table could not grow (the allocator has raised).
bool record_word_occurrence(dl_tab *word_occ, dl_tab *char_occ, dl_tab *infos, uint32_t k, int32_t char_start,
                            int32_t char_end, int32_t word_first, int32_t word_end, uint32_t sum)
{
    return set_at_dl_tab(word_occ, 2 * k + 1, word_end) != nullptr &&
           set_at_dl_tab(word_occ, 2 * k, word_first) != nullptr &&
           set_at_dl_tab(char_occ, 2 * k + 1, char_end) != nullptr &&
           set_at_dl_tab(char_occ, 2 * k, char_start) != nullptr &&
           set_at_dl_tab(infos, k, static_cast<int32_t>(sum)) != nullptr;
}

size_t skip_separators(const word_dictionary &d, const unsigned char *b, size_t p)
{
    while (b[p] != 0 && !d.is_word(b[p]))
        p++;
    return p;
}

size_t end_of_word(const word_dictionary &d, const unsigned char *b, size_t p)
{
    while (d.is_word(b[p]))
        p++;
    return p;
}

// Walks the word at *p; true with *p just after it when every byte had a transition,
// false with *p at the byte that had none.
bool walk_word(const word_dictionary &d, const unsigned char *b, size_t *p, uint32_t *s, uint32_t *sum)
{
    while (d.is_word(b[*p])) {
        if (!d.step(*s, b[*p], *sum))
            return false;
        (*p)++;
    }
    return true;
}

bool can_read(dl_tab *word_occ, dl_tab *char_occ, dl_tab *infos, const char *text)
{
    return word_occ != nullptr && char_occ != nullptr && infos != nullptr && text != nullptr;
}

template <typename Internal>
uint32_t over_members(fpat *m, uint32_t so_far, Internal internal)
{
    if (m == nullptr)
        return so_far;
    if (m->member_count == 0)
        return internal(m, so_far);
    if (m->members == nullptr)
        return so_far;
    for (uint32_t k = 0; k < m->member_count; k++)
        so_far = over_members(m->members[k], so_far, internal);
    return so_far;
}

}  // namespace

uint32_t match_s_word_string_fpat_internal(dl_tab *word_occ, dl_tab *char_occ, d_string *, dl_tab *infos,
                                           const char *text, int32_t, fpat *matcher, fpat_engine *, uint32_t so_far)
{
    if (!can_read(word_occ, char_occ, infos, text))
        return so_far;
    const word_dictionary d(matcher);
    if (!d.ok)
        return so_far;
    const word_text wt(text, d);
    const unsigned char *b = wt.bytes;
    uint32_t count = so_far;
    size_t pos = 0;
    int32_t word = 0;
    for (;;) {
        pos = skip_separators(d, b, pos);
        if (b[pos] == 0)
            break;
        const size_t start = pos;
        const size_t first_end = end_of_word(d, b, pos);
        uint32_t s = 0, sum = 0;
        size_t p = pos;
        if (!walk_word(d, b, &p, &s, &sum)) {
            pos = first_end;
            word++;
            continue;
        }
        bool have = false;
        size_t best_end = 0;
        int32_t best_words = 0;
        uint32_t best_sum = 0;
        if (d.accepting(s)) {
            have = true;
            best_end = p, best_words = 1, best_sum = sum;
        }
        // Further words while the state goes on with a '/'; the longest accepted one wins.
        for (int32_t words = 1; d.view.step(s, '/', sum);) {
            p = skip_separators(d, b, p);
            if (b[p] == 0 || !walk_word(d, b, &p, &s, &sum))
                break;
            words++;
            if (d.accepting(s)) {
                have = true;
                best_end = p, best_words = words, best_sum = sum;
            }
        }
        if (!have) {
            pos = first_end;
            word++;
            continue;
        }
        if (!record_word_occurrence(word_occ, char_occ, infos, count, wt.place(start), wt.place(best_end), word,
                                    word + best_words, best_sum))
            return count;
        count++;
        pos = best_end;
        word += best_words;
    }
    return count;
}

uint32_t match_s_word_string_fpat(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                  const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine)
{
    return over_members(matcher, 0, [&](fpat *m, uint32_t so_far) {
        return match_s_word_string_fpat_internal(word_occ, char_occ, scratch, infos, text, match_type, m, engine,
                                                 so_far);
    });
}

uint32_t match_fword_string_fpat_internal(dl_tab *word_occ, dl_tab *char_occ, d_string *, dl_tab *infos,
                                          const char *text, int32_t, fpat *matcher, fpat_engine *, uint32_t so_far)
{
    if (!can_read(word_occ, char_occ, infos, text))
        return so_far;
    const word_dictionary d(matcher);
    if (!d.ok)
        return so_far;
    const word_text wt(text, d);
    const unsigned char *b = wt.bytes;
    uint32_t count = so_far;
    size_t pos = 0;
    for (int32_t word = 0;; word++) {
        pos = skip_separators(d, b, pos);
        if (b[pos] == 0)
            break;
        const size_t start = pos;
        uint32_t s = 0, sum = 0;
        const bool walked = walk_word(d, b, &pos, &s, &sum);
        if (walked && d.accepting(s)) {
            if (!record_word_occurrence(word_occ, char_occ, infos, count, wt.place(start), wt.place(pos), word, word,
                                        sum))
                return count;
            count++;
        }
        pos = end_of_word(d, b, pos);
    }
    return count;
}

uint32_t match_fword_string_fpat(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                 const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine)
{
    return over_members(matcher, 0, [&](fpat *m, uint32_t so_far) {
        return match_fword_string_fpat_internal(word_occ, char_occ, scratch, infos, text, match_type, m, engine,
                                                so_far);
    });
}

uint32_t match_fword_string_fpat_insensitive(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                             const char *text, int32_t match_type, fpat *matcher,
                                             fpat_engine *engine)
{
    if (text == nullptr)
        return 0;
    std::string lowered(text);
    for (char &c : lowered)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return match_fword_string_fpat(word_occ, char_occ, scratch, infos, lowered.c_str(), match_type, matcher, engine);
}

// ---------------------------------------------------------------------------------------
// Lattice matching

namespace {

// A walker of an automaton, given back on every way out.
struct held_view {
    fpat_any_view view;
    bool ok;
    explicit held_view(fso *f) : ok(view.init(f)) {}
    ~held_view() { view.release(); }
    held_view(const held_view &) = delete;
    held_view &operator=(const held_view &) = delete;
};

constexpr uint32_t NO_EDGE = UINT32_MAX;   // ends a pair's edge chain

struct lattice_pair {
    uint32_t lattice;                // lattice state
    uint32_t state;                  // forward state
    uint32_t first_edge = NO_EDGE;   // its first edge in, in the order found
    uint32_t last_edge = NO_EDGE;    // its last one, where the next is chained
};

struct back_state {
    uint32_t pair;      // a pair number
    uint32_t state;     // reversed state
};

struct back_edge {
    uint32_t from;      // the pair the transition left
    uint32_t letter;    // its band-0 letter
    uint32_t next;      // the next edge into the same pair, or NO_EDGE
};

uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// Every pair reachable from (0, 0), numbered in the order found, and per pair the edges
// that reached it, chained through one flat table. false when the lattice cannot be walked.
bool explore_pairs(std::vector<lattice_pair> *pairs, std::vector<back_edge> *edges, fso *lattice,
                   const fpat_any_view &fwd, const int32_t *fail, uint32_t fail_count, uint32_t fwd_default,
                   bool lower)
{
    if (lattice->slots.getTransX == nullptr || lattice->slots.firstTransX == nullptr ||
        lattice->slots.nextTransX == nullptr || lattice->slots.labelX == nullptr ||
        lattice->slots.arrStateX == nullptr || lattice->slots.freeTransX == nullptr)
        return false;
    fso_trans_iterator it(lattice);
    if (!it.ok())
        return false;
    std::unordered_map<uint64_t, uint32_t> numbers;
    pairs->push_back({0, 0});
    numbers.emplace(pair_key(0, 0), 0);
    uint32_t ignored = 0;
    for (uint32_t k = 0; k < pairs->size(); k++) {
        const lattice_pair here = (*pairs)[k];
        if (here.lattice >= lattice->nb_states)
            continue;
        for (void *t = it.first(here.lattice); t != nullptr; t = it.next()) {
            uint32_t letter = lattice->slots.labelX(lattice, t, 0);
            if (lower && letter < 256)
                letter = static_cast<uint32_t>(tolower(static_cast<int>(letter)));
            const uint32_t target = lattice->slots.arrStateX(lattice, t);
            uint32_t s = here.state;
            if (!fwd.step(s, letter, ignored) && (fwd_default == QV_NONE || !fwd.step(s, fwd_default, ignored)))
                s = fall_back_fpat_scan(fwd, fail, fail_count, s, letter);
            auto [at, added] = numbers.emplace(pair_key(target, s), static_cast<uint32_t>(pairs->size()));
            if (added)
                pairs->push_back({target, s});
            lattice_pair &into = (*pairs)[at->second];
            const auto edge = static_cast<uint32_t>(edges->size());
            edges->push_back({k, letter, NO_EDGE});
            if (into.last_edge == NO_EDGE)
                into.first_edge = edge;
            else
                (*edges)[into.last_edge].next = edge;
            into.last_edge = edge;
        }
    }
    return true;
}

// Lattice matching of one matcher; with lower, every letter is read through tolower.
uint32_t match_lattice(dl_tab *occ, fso *lattice, fpat *matcher, bool lower, uint32_t so_far)
{
    if (occ == nullptr || lattice == nullptr || matcher == nullptr || lattice->nb_states == 0)
        return so_far;
    if (matcher->forward == nullptr || matcher->forward->nb_states == 0 || matcher->reversed == nullptr ||
        matcher->fail == nullptr)
        return so_far;
    held_view fwd(matcher->forward);
    held_view rev(matcher->reversed);
    if (!fwd.ok || !rev.ok)
        return so_far;
    const int32_t *fail = get_pointer_dl_tab(matcher->fail);
    const uint32_t fail_count = matcher->fail_count < matcher->fail->size ? matcher->fail_count : matcher->fail->size;
    std::vector<lattice_pair> pairs;
    std::vector<back_edge> edges;
    if (!explore_pairs(&pairs, &edges, lattice, fwd.view, fail, fail_count, default_letter_fpat_scan(matcher->forward),
                       lower))
        return so_far;
    const uint32_t rev_default = default_letter_fpat_scan(matcher->reversed);
    uint32_t count = so_far;
    std::unordered_set<uint64_t> reported;   // (start, end) lattice states
    uint32_t ignored = 0;
    // The walk's scratch, emptied per end rather than made again.
    std::vector<back_state> todo;
    std::unordered_set<uint64_t> seen;
    for (uint32_t end = 0; end < pairs.size(); end++) {
        if (pairs[end].state == 0 || fwd.view.type(pairs[end].state) == 0)
            continue;
        // Backwards along the kept edges; each (pair, reversed state) once, so a cyclic
        // lattice ends.
        todo.assign(1, {end, 0});
        seen.clear();
        seen.insert(pair_key(end, 0));
        while (!todo.empty()) {
            const back_state here = todo.back();
            todo.pop_back();
            for (uint32_t edge = pairs[here.pair].first_edge; edge != NO_EDGE; edge = edges[edge].next) {
                const back_edge &e = edges[edge];
                uint32_t r = here.state;
                if (!rev.view.step(r, e.letter, ignored) &&
                    (rev_default == QV_NONE || !rev.view.step(r, rev_default, ignored)))
                    continue;
                if (!seen.insert(pair_key(e.from, r)).second)
                    continue;
                todo.push_back({e.from, r});
                if (rev.view.type(r) == 0)
                    continue;
                const uint32_t from = pairs[e.from].lattice, to = pairs[end].lattice;
                if (!reported.insert(pair_key(from, to)).second)
                    continue;
                if (set_at_dl_tab(occ, 2 * count + 1, static_cast<int32_t>(to)) == nullptr ||
                    set_at_dl_tab(occ, 2 * count, static_cast<int32_t>(from)) == nullptr)
                    return count;
                count++;
            }
        }
    }
    return count;
}

}  // namespace

uint32_t match_fso_fpat_internal(dl_tab *occ, d_string *, fso *lattice, fpat *matcher, int32_t, uint32_t so_far)
{
    return match_lattice(occ, lattice, matcher, false, so_far);
}

uint32_t match_fso_fpat(dl_tab *occ, d_string *, fso *lattice, fpat *matcher, int32_t)
{
    return over_members(matcher, 0, [&](fpat *m, uint32_t so_far) {
        return match_lattice(occ, lattice, m, false, so_far);
    });
}

// Letters are lowered as they are read rather than in a lowered copy: a copy keeps one
// transition per letter, and a lattice with "A" and "a" to different states would lose
// the paths of one.
uint32_t match_fso_fpat_insensitive(dl_tab *occ, d_string *, fso *lattice, fpat *matcher, int32_t)
{
    return over_members(matcher, 0, [&](fpat *m, uint32_t so_far) {
        return match_lattice(occ, lattice, m, true, so_far);
    });
}
