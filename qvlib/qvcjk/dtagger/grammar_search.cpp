// grammar_search: a depth-first walk of (lattice state, grammar state, bytes read, wild-card
// flags) items on an explicit stack, with the bytes read kept in a trie per start position.
#include "qvcjk/dtagger/grammar_search.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "qvcjk/match_ranker.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

const char kNoMemory[] = "Unable to allocate memory for the grammar search";

struct lattice_arc {
    uint32_t label;
    uint32_t target;
};

// The lattice read once into arrays: the search asks every state's transitions many times.
struct lattice_view {
    std::vector<uint32_t> first;   // per state, its first arc; one more entry at the end
    std::vector<lattice_arc> arcs;
    std::vector<int32_t> types;
};

bool read_lattice(lattice_view &view, fso *lattice)
{
    const uint32_t nb_states = nbStates_fsobject(lattice);
    view.first.assign(nb_states + 1, 0);
    view.types.assign(nb_states, 0);
    view.arcs.clear();
    fso_trans_iterator it(lattice);
    if (!it.ok())
        return false;
    for (uint32_t s = 0; s < nb_states; s++) {
        view.first[s] = static_cast<uint32_t>(view.arcs.size());
        view.types[s] = stateType_fsobject(lattice, s);
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            const uint32_t target = arrStateX_fsobject(lattice, t);
            if (target < nb_states)
                view.arcs.push_back({lattice->slots.labelX(lattice, t, 0), target});
        }
    }
    view.first[nb_states] = static_cast<uint32_t>(view.arcs.size());
    return true;
}

struct search_item {
    uint32_t lattice_state;
    uint32_t grammar_state;
    uint32_t node;           // the bytes read so far, as a trie node
    uint32_t wildcard;       // 1: a wild card was used
    uint32_t wildcard_only;  // 1: inside a wild card, which is all the item may continue
};

// A set of 128-bit keys by open addressing, kept between start positions: the search asks
// it once per item, and node-based tables cost more than the search itself.
class key_table {
  public:
    // The value stored under key (a, b), or value after storing it there; added says which.
    uint32_t find_or_add(uint64_t a, uint64_t b, uint32_t value, bool &added)
    {
        if ((used_ + 1) * 2 > slots_.size())
            grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(a, b) & mask;; i = (i + 1) & mask) {
            slot &s = slots_[i];
            if (s.a == kEmpty) {
                s = {a, b, value};
                used_++;
                added = true;
                return value;
            }
            if (s.a == a && s.b == b) {
                added = false;
                return s.value;
            }
        }
    }
    void clear()
    {
        if (used_ != 0)
            for (slot &s : slots_)
                s.a = kEmpty;
        used_ = 0;
    }

  private:
    static constexpr uint64_t kEmpty = ~0ull;   // no key has it: lattice states stay below 2^32 - 1
    struct slot {
        uint64_t a = kEmpty, b = 0;
        uint32_t value = 0;
    };
    static size_t hash(uint64_t a, uint64_t b)
    {
        // The finaliser of splitmix64 over both words: every key bit reaches the low bits.
        uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
    void grow()
    {
        std::vector<slot> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        bool added = false;
        for (const slot &s : old)
            if (s.a != kEmpty)
                find_or_add(s.a, s.b, s.value, added);
    }
    std::vector<slot> slots_;
    size_t used_ = 0;
};

// The bytes read from one start position: one node per distinct byte string, so that two
// paths reading the same bytes reach the same node.
struct byte_trie {
    std::vector<uint32_t> parent;
    std::vector<char> byte;
    key_table children;

    void reset()
    {
        parent.assign(1, QV_NONE);
        byte.assign(1, '\0');
        children.clear();
    }
    uint32_t child(uint32_t node, uint32_t c)
    {
        bool added = false;
        const uint32_t found = children.find_or_add(node, c & 0xFFu, static_cast<uint32_t>(parent.size()), added);
        if (added) {
            parent.push_back(node);
            byte.push_back(static_cast<char>(c));
        }
        return found;
    }
    void spell(std::string &out, uint32_t node) const
    {
        out.clear();
        for (uint32_t n = node; n != 0; n = parent[n])
            out += byte[n];
        std::reverse(out.begin(), out.end());
    }
};

// The grammar's target from state q on letter c, QV_NONE without one.
uint32_t grammar_step(fso *grammar, void *t, uint32_t q, uint32_t c)
{
    if (grammar->slots.firstTransLetX(grammar, t, q, c, 0) == nullptr)
        return QV_NONE;
    return arrStateX_fsobject(grammar, t);
}

bool is_field_end(uint32_t c)
{
    return c == ' ' || c == ':' || c == '/';
}

}   // namespace

struct grammar_search_scratch {
    lattice_view lattice;
    byte_trie trie;
    std::vector<search_item> stack;
    key_table expanded;
    std::string bytes;
    match_ranker *ranker = nullptr;   // the choosing call's, cleared per sentence
};

namespace {

void trace_item(const search_item &item, const grammar_search_scratch &w)
{
    qv_diag(QV_DIAG_PROGRESS,
            "has wild card: %u\nmatch wild card only: %u\ntoken fso state: %u\ngram fso state: %u\n"
            "match string: [%s]\n",
            item.wildcard, item.wildcard_only, item.lattice_state, item.grammar_state, w.bytes.c_str());
}

// One start position; false when it reached max_items.
bool search_from(grammar_search_scratch &w, match_ranker *ranker, uint32_t start, fso *grammar, void *gt, int trace,
                 uint32_t max_items)
{
    w.trie.reset();
    w.stack.clear();
    w.expanded.clear();
    w.stack.push_back({start, 0, 0, 0, 0});
    uint32_t count = 0;
    const lattice_view &l = w.lattice;
    while (!w.stack.empty()) {
        const search_item item = w.stack.back();
        w.stack.pop_back();
        // Everything an item leads to depends on its fields alone, and the depth-first order
        // has offered all of it before an equal item comes up again: the ranker would ignore
        // the repeat.
        bool added = false;
        w.expanded.find_or_add(static_cast<uint64_t>(item.lattice_state) << 32 | item.grammar_state,
                               static_cast<uint64_t>(item.node) << 2 | item.wildcard << 1 | item.wildcard_only, 0,
                               added);
        if (!added)
            continue;
        // The work per start position is capped by the distinct items it expands: sharing makes
        // a wild card over a long token linear in its bytes, the cap bounds what fans out over
        // many tokens with many analyses (the candidates found so far stay).
        if (++count > max_items)
            return false;
        if (trace != 0) {
            w.trie.spell(w.bytes, item.node);
            trace_item(item, w);
        }
        const int32_t end = l.types[item.lattice_state];
        if (end != 0 && stateType_fsobject(grammar, item.grammar_state) != 0) {
            w.trie.spell(w.bytes, item.node);
            if (trace != 0)
                qv_diag(QV_DIAG_PROGRESS, "match rule: %s\n", w.bytes.c_str());
            add_match_ranker(ranker, start, static_cast<uint32_t>(end), w.bytes.c_str(), item.wildcard);
        }
        const uint32_t star = grammar_step(grammar, gt, item.grammar_state, GRAMMAR_WILD_CARD);
        for (uint32_t a = l.first[item.lattice_state]; a < l.first[item.lattice_state + 1]; a++) {
            const uint32_t c = l.arcs[a].label, d = l.arcs[a].target;
            uint32_t child = QV_NONE;
            if (item.wildcard_only == 0) {
                const uint32_t g = grammar_step(grammar, gt, item.grammar_state, c);
                if (g != QV_NONE) {
                    child = w.trie.child(item.node, c);
                    w.stack.push_back({d, g, child, item.wildcard, 0});
                }
            }
            if (star == QV_NONE)
                continue;
            w.stack.push_back({item.lattice_state, star, item.node, 1, 0});
            if (!is_field_end(c)) {
                if (child == QV_NONE)
                    child = w.trie.child(item.node, c);
                w.stack.push_back({d, item.grammar_state, child, 1, 1});
                w.stack.push_back({d, star, child, 1, 0});
            }
        }
    }
    return true;
}

}   // namespace

grammar_search_scratch *init_grammar_search_scratch()
{
    return new (std::nothrow) grammar_search_scratch;
}

void free_grammar_search_scratch(grammar_search_scratch *scratch)
{
    if (scratch == nullptr)
        return;
    free_match_ranker(scratch->ranker);
    delete scratch;
}

uint32_t search_grammar_lattice(match_ranker *ranker, fso *lattice, uint32_t n, fso *grammar, int trace,
                                uint32_t max_items, grammar_search_scratch *scratch)
{
    if (ranker == nullptr || lattice == nullptr || grammar == nullptr || nbStates_fsobject(grammar) == 0)
        return 0;
    uint32_t cut = 0;
    void *gt = grammar->slots.getTransX(grammar);
    if (gt == nullptr)
        return 0;
    grammar_search_scratch *own = nullptr;
    try {
        if (scratch == nullptr)
            scratch = own = new grammar_search_scratch;
        if (read_lattice(scratch->lattice, lattice)) {
            const auto states = static_cast<uint32_t>(scratch->lattice.types.size());
            for (uint32_t s = 0; s < n && s < states; s++)
                if (!search_from(*scratch, ranker, s, grammar, gt, trace, max_items))
                    cut++;
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
    }
    delete own;
    grammar->slots.freeTransX(grammar, gt);
    return cut;
}

uint32_t match_token_lattice_grammar(dl_tab *positions, d_strings *analyses, fso *lattice, uint32_t n,
                                     fso *grammar, int trace, grammar_search_scratch *scratch)
{
    if (positions == nullptr || analyses == nullptr)
        return 0;
    clear_d_strings(analyses);
    match_ranker *ranker = scratch != nullptr ? scratch->ranker : nullptr;
    if (ranker == nullptr) {
        ranker = init_match_ranker();
        if (ranker == nullptr)
            return 0;
        if (scratch != nullptr)
            scratch->ranker = ranker;
    } else {
        clear_match_ranker(ranker);
    }
    const uint32_t cut = search_grammar_lattice(ranker, lattice, n, grammar, trace, GRAMMAR_SEARCH_MAX_ITEMS, scratch);
    if (cut != 0)
        QV_RAISE(QV_ERR_WARNING, "grammar search cut at %u items from %u token positions", GRAMMAR_SEARCH_MAX_ITEMS,
                 cut);
    const uint32_t chosen = get_best_matches_match_ranker(positions, analyses, ranker);
    if (scratch == nullptr)
        free_match_ranker(ranker);
    return chosen;
}
