// The segmentation walk: affix candidates from the word wrapped in "^" and "$", then a
// depth-first search over (position, replacement rest, stem state, sequence state, segment
// node) with an explicit stack. Every push consumes a word byte or a replacement byte, or
// ends a segment that consumed one, so the walk ends on cyclic automata and empty
// replacements too.
#include "qvmrph/mdic_o/seg_mdic_walk.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// A growable array of plain records through the library's allocator, kept between walks.
template <typename T>
class walk_array {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    walk_array() = default;
    walk_array(const walk_array &) = delete;
    walk_array &operator=(const walk_array &) = delete;
    ~walk_array() { qv_free(items_); }
    bool push(const T &item)
    {
        if (size_ == capacity_ && !grow())
            return false;
        items_[size_++] = item;
        peak_ = std::max(peak_, size_);
        return true;
    }
    T pop() { return items_[--size_]; }
    T &operator[](size_t i) { return items_[i]; }
    const T &operator[](size_t i) const { return items_[i]; }
    T *data() { return items_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    size_t peak() const { return peak_; }

  private:
    bool grow()
    {
        const size_t capacity = capacity_ == 0 ? 64 : 2 * capacity_;
        void *items = qv_realloc(items_, capacity * sizeof(T));
        if (items == nullptr)
            return false;   // the allocator raised code 2
        items_ = static_cast<T *>(items);
        capacity_ = capacity;
        return true;
    }
    T *items_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t peak_ = 0;
};

struct affix_candidate {
    uint32_t start;
    uint32_t end;
    const char *replacement;
    uint32_t order;   // place among the matches, so equal spans keep their string order
};

struct walk_entry {
    uint32_t pos;
    uint32_t stem_state;
    uint32_t seq_state;
    uint32_t node;             // the tree node of the last completed segment
    const char *rest;          // the rest of a replacement still to feed, or null
    const char *rest_start;    // the replacement being fed (Korean rules), or null
    uint32_t seg_start;
    uint32_t fed;              // bytes consumed since the segment began: 0 or 1
};

struct tree_node {
    uint32_t parent;
    seg_walk_segment segment;
};

}   // namespace

struct seg_walk_scratch {
    walk_array<walk_entry> stack;
    walk_array<tree_node> nodes;
    walk_array<affix_candidate> candidates;
    walk_array<seg_walk_segment> chain;
    walk_array<char> wrapped;   // "^" word "$"
    dl_tab *positions = nullptr;
    dl_tab *values = nullptr;
};

seg_walk_scratch *init_seg_walk_scratch()
{
    void *place = qv_alloc(sizeof(seg_walk_scratch));
    if (place == nullptr)
        return nullptr;
    auto *s = new (place) seg_walk_scratch;
    s->positions = init_dl_tab(16);
    s->values = init_dl_tab(8);
    if (s->positions == nullptr || s->values == nullptr) {
        free_seg_walk_scratch(s);
        return nullptr;
    }
    return s;
}

void free_seg_walk_scratch(seg_walk_scratch *s)
{
    if (s == nullptr)
        return;
    free_dl_tab(s->positions);
    free_dl_tab(s->values);
    s->~seg_walk_scratch();
    qv_free(s);
}

size_t peak_stack_seg_walk_scratch(const seg_walk_scratch *s) { return s != nullptr ? s->stack.peak() : 0; }
size_t peak_nodes_seg_walk_scratch(const seg_walk_scratch *s) { return s != nullptr ? s->nodes.peak() : 0; }
size_t peak_bytes_seg_walk_scratch(const seg_walk_scratch *s)
{
    if (s == nullptr)
        return 0;
    return s->stack.peak() * sizeof(walk_entry) + s->nodes.peak() * sizeof(tree_node) +
           s->candidates.peak() * sizeof(affix_candidate) + s->chain.peak() * sizeof(seg_walk_segment);
}

const char *text_seg_mdic_walk(const seg_mdic *d, uint32_t offset)
{
    if (d == nullptr || d->text == nullptr || offset >= d->text_len)
        return "";
    return get_buff_d_string(d->text) + offset;
}

// The target of s's transition on letter l, or false.
static bool follow(fso *f, void *t, uint32_t s, uint32_t l, uint32_t &target)
{
    if (f->slots.firstTransLetX(f, t, s, l, 0) == nullptr)
        return false;
    target = f->slots.arrStateX(f, t);
    return true;
}

// The affix matches over "^" word "$" as word spans with their replacement strings, ordered by
// start, then end. A match that takes in "^" starts at 0 and one that takes in "$" ends at the
// word's length; a span of no word byte is dropped, since feeding it would consume nothing.
static bool find_candidates(const seg_mdic *d, const char *word, uint32_t length, seg_walk_scratch *s)
{
    s->candidates.clear();
    if (d->affix_fso == nullptr)
        return true;
    s->wrapped.clear();
    if (!s->wrapped.push('^'))
        return false;
    for (uint32_t i = 0; i < length; i++)
        if (!s->wrapped.push(word[i]))
            return false;
    if (!s->wrapped.push('$') || !s->wrapped.push('\0'))
        return false;
    const uint32_t matches =
        match_string_fso_with_info(s->positions, s->values, s->wrapped.data(), d->affix_fso, MATCH_ALL);
    uint32_t order = 0;
    for (uint32_t m = 0; m < matches; m++) {
        const int32_t first = get_at_dl_tab(s->positions, 2 * m);
        const int32_t last = get_at_dl_tab(s->positions, 2 * m + 1);
        const int32_t type = get_at_dl_tab(s->values, m);
        if (type <= 0 || static_cast<uint32_t>(type - 1) >= d->nb_affix_entries || first < 0 || last < first)
            continue;
        const auto entry = static_cast<uint32_t>(type - 1);
        const uint32_t start = first == 0 ? 0 : static_cast<uint32_t>(first) - 1;
        const uint32_t end = std::min(static_cast<uint32_t>(last), length);
        if (end <= start)
            continue;
        const uint32_t count = d->affix_counts[entry];
        for (uint32_t j = 0; j < count; j++) {
            const char *replacement = text_seg_mdic_walk(d, static_cast<uint32_t>(d->affix_strings[entry][j]));
            if (!s->candidates.push({start, end, replacement, order++}))
                return false;
        }
    }
    affix_candidate *c = s->candidates.data();
    std::sort(c, c + s->candidates.size(), [](const affix_candidate &a, const affix_candidate &b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end < b.end;
        return a.order < b.order;
    });
    return true;
}

// The sequence state after tag and '/', or false when the sequence automaton refuses them.
static bool feed_tag(fso *seq, void *t, uint32_t state, const char *tag, uint32_t &q)
{
    for (const char *b = tag; *b != '\0'; b++)
        if (!follow(seq, t, state, static_cast<unsigned char>(*b), state))
            return false;
    if (!follow(seq, t, state, '/', state) || state == QV_NONE)
        return false;
    q = state;
    return true;
}

// The chain from node up to the root, root side first, into the scratch chain.
static bool collect_chain(seg_walk_scratch *s, uint32_t node)
{
    s->chain.clear();
    for (uint32_t n = node; n != 0; n = s->nodes[n].parent)
        if (!s->chain.push(s->nodes[n].segment))
            return false;
    std::reverse(s->chain.data(), s->chain.data() + s->chain.size());
    return true;
}

static int run_walk(const seg_mdic *d, const char *word, uint32_t length, bool korean, seg_walk_scratch *s,
                    seg_walk_emit emit, void *context)
{
    fso *stem = d->stem_fso;
    fso *seq = d->sequence_fso;
    if (!find_candidates(d, word, length, s))
        return 0;
    fso_trans_iterator stem_t(stem);
    fso_trans_iterator seq_t(seq);
    if (!stem_t.ok() || !seq_t.ok())
        return 0;   // memory error raised
    s->stack.clear();
    s->nodes.clear();
    if (!s->nodes.push({0, {0, 0, 0, 0}}) || !s->stack.push({0, 0, 0, 0, nullptr, nullptr, 0, 0}))
        return 0;
    const affix_candidate *candidates = s->candidates.data();
    const size_t nb_candidates = s->candidates.size();
    while (!s->stack.empty()) {
        const walk_entry e = s->stack.pop();
        const bool rest_done = e.rest == nullptr || *e.rest == '\0';
        // Korean: a replacement fed to its end without a boundary inside it leads nowhere.
        const bool may_advance = korean ? e.rest == nullptr || (*e.rest == '\0' && e.rest_start == nullptr) : rest_done;

        // a. The segment may end here with each analysis the sequence automaton accepts.
        const int32_t type = e.fed != 0 ? stem->slots.stateType(stem, e.stem_state) : 0;
        const bool at_replacement_start = korean && e.rest != nullptr && e.rest == e.rest_start;
        if (type > 0 && static_cast<uint32_t>(type - 1) < d->nb_entries && !at_replacement_start) {
            const auto entry = static_cast<uint32_t>(type - 1);
            const bool inside = e.rest != nullptr && e.rest != e.rest_start && *e.rest != '\0';
            const char *next_rest_start = korean && inside ? nullptr : e.rest_start;
            const bool complete_here = may_advance && e.pos == length;
            for (uint32_t j = 0; j < d->entry_counts[entry]; j++) {
                const auto tag = static_cast<uint32_t>(d->entry_tags[entry][j]);
                const auto stem_offset = static_cast<uint32_t>(d->entry_stems[entry][j]);
                uint32_t q = 0;
                if (!feed_tag(seq, seq_t.get(), e.seq_state, text_seg_mdic_walk(d, tag), q))
                    continue;
                const auto node = static_cast<uint32_t>(s->nodes.size());
                if (!s->nodes.push({e.node, {stem_offset, tag, e.seg_start, e.pos}}) ||
                    !s->stack.push({e.pos, 0, q, node, e.rest, next_rest_start, e.pos, 0}))
                    return 0;
                if (complete_here && seq->slots.stateType(seq, q) != 0) {
                    if (!collect_chain(s, node) ||
                        emit(context, s->chain.data(), static_cast<uint32_t>(s->chain.size())) == 0)
                        return 0;
                }
            }
        }

        // b. Advance on the word, letter by letter or over an affix span.
        if (may_advance) {
            uint32_t target = 0;
            if (e.pos < length &&
                follow(stem, stem_t.get(), e.stem_state, static_cast<unsigned char>(word[e.pos]), target) &&
                !s->stack.push({e.pos + 1, target, e.seq_state, e.node, nullptr, nullptr, e.seg_start, 1}))
                return 0;
            const affix_candidate *c = std::lower_bound(
                candidates, candidates + nb_candidates, e.pos,
                [](const affix_candidate &a, uint32_t pos) { return a.start < pos; });
            for (; c != candidates + nb_candidates && c->start == e.pos; c++)
                if (!s->stack.push({c->end, e.stem_state, e.seq_state, e.node, c->replacement, c->replacement,
                                    e.seg_start, 1}))
                    return 0;
        }

        // c. Feed the next byte of the replacement.
        if (e.rest != nullptr && *e.rest != '\0') {
            uint32_t target = 0;
            if (follow(stem, stem_t.get(), e.stem_state, static_cast<unsigned char>(*e.rest), target) &&
                !s->stack.push({e.pos, target, e.seq_state, e.node, e.rest + 1, e.rest_start, e.seg_start, 1}))
                return 0;
        }
    }
    return 1;
}

int seg_mdic_walk(const seg_mdic *d, const char *word, seg_walk_rules rules, seg_walk_scratch *scratch,
                  seg_walk_emit emit, void *context)
{
    if (QV_FAILED(d != nullptr && word != nullptr && emit != nullptr))
        return 0;
    if (d->stem_fso == nullptr || d->sequence_fso == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The dictionary has no %s automaton.", d->stem_fso == nullptr ? "stem" : "sequence");
        return 0;
    }
    if (!walkable_fso_mdic_o(d->stem_fso) || !walkable_fso_mdic_o(d->sequence_fso))
        return 0;
    const size_t length = strlen(word);
    if (length >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "The word is too long to segment.");
        return 0;
    }
    seg_walk_scratch *own = nullptr;
    if (scratch == nullptr) {
        own = init_seg_walk_scratch();
        if (own == nullptr)
            return 0;
        scratch = own;
    }
    const int ok =
        run_walk(d, word, static_cast<uint32_t>(length), rules == seg_walk_rules::korean, scratch, emit, context);
    free_seg_walk_scratch(own);
    return ok;
}
