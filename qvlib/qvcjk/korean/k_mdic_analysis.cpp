// Token analysis over a lattice of (offset, pattern state) nodes: a breadth-first pass finds
// each node's fewest segments, a backward pass keeps the nodes on a shortest accepted path
// with their best frequency score, and a depth-first walk collects the analyses, which are
// then sorted into the order of the path list.
#include "qvcjk/korean/k_mdic_analysis.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qvcjk/dic_walk.h"
#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

#define K_MDIC_WARN(function, ...)                                                                                  \
    pup_throw_exception_format(QV_ERR_WARNING, "qvcjk/korean/k_mdic", __LINE__, (function), __VA_ARGS__)

namespace {

constexpr int64_t kNoScore = std::numeric_limits<int64_t>::min();

struct edge {
    uint32_t label;
    uint32_t length;   // code units of the segment
    uint32_t to;       // node id
    uint32_t rank;     // among every match at its node, in transition and then length order
    int64_t score;     // frequency of the segment, when scored
};

struct node {
    uint32_t pos;
    uint32_t state;
    uint32_t dist;        // fewest segments from the start
    uint32_t first_edge;  // its edges are edges[first_edge .. first_edge + nb_edges - 1]
    uint32_t nb_edges;
    int64_t best;         // best score of a shortest completion, kNoScore when none
};

// Words of every label dictionary along the token: a walker per slot, made on first use in
// storage that the thread keeps from call to call, and ended with the call (the next call
// may use another dictionary).
class label_words {
public:
    label_words(const k_mdic *d, std::unique_ptr<std::optional<dic_walker>[]> &storage, uint32_t &room)
        : d_(d), walkers_(storage)
    {
        if (room < d->nb_slots) {
            storage = std::make_unique<std::optional<dic_walker>[]>(d->nb_slots);
            room = d->nb_slots;
        }
    }
    ~label_words()
    {
        for (uint32_t i = 0; i < d_->nb_slots; i++)
            walkers_[i].reset();
    }
    label_words(const label_words &) = delete;
    label_words &operator=(const label_words &) = delete;

    const dic_walker *walker(uint32_t label)
    {
        if (label >= d_->nb_slots || d_->labels[label] == nullptr)
            return nullptr;
        if (!walkers_[label].has_value())
            walkers_[label].emplace(d_->labels[label], nullptr);
        return &*walkers_[label];
    }

private:
    const k_mdic *d_;
    std::unique_ptr<std::optional<dic_walker>[]> &walkers_;
};

// The node ids of (offset, pattern state) keys: open addressing over a table the thread keeps.
class node_ids {
public:
    // Empties the table by its used slots only, so a short token after a long run costs little.
    void clear()
    {
        for (size_t i : used_)
            slots_[i].id = QV_NONE;
        used_.clear();
        if (slots_.empty())
            slots_.assign(64, slot{0, QV_NONE});
    }
    // The id of key, or id when key is new (it is then stored with it).
    uint32_t find_or_add(uint64_t key, uint32_t id)
    {
        if (2 * (used_.size() + 1) > slots_.size())
            grow();
        const size_t i = find(key);
        if (slots_[i].id != QV_NONE)
            return slots_[i].id;
        slots_[i] = slot{key, id};
        used_.push_back(i);
        return id;
    }

private:
    struct slot {
        uint64_t key;
        uint32_t id;
    };
    // The slot of key, or the free slot where it would go.
    size_t find(uint64_t key) const
    {
        const size_t mask = slots_.size() - 1;
        // The offset sits in the high half: fold it into the low one before mixing.
        size_t i = static_cast<size_t>(((key ^ (key >> 32)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots_[i].id != QV_NONE && slots_[i].key != key)
            i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        std::vector<slot> old(std::max<size_t>(64, slots_.size() * 2), slot{0, QV_NONE});
        old.swap(slots_);
        for (size_t &i : used_) {
            const slot x = old[i];
            i = find(x.key);
            slots_[i] = x;
        }
    }
    std::vector<slot> slots_;
    std::vector<size_t> used_;
};

int64_t frequency_of(const k_mdic *d, const uint16_t *segment, uint32_t length, std::vector<int32_t> &key)
{
    if (length == 0)
        return 0;
    key.assign(segment, segment + length);
    key.push_back(static_cast<int32_t>(QV_END_OF_LIST));
    const uint32_t id = in_lset(d->freq_set, key.data());
    return id == QV_NONE || id >= d->nb_freqs ? 0 : get_at_dl_tab(d->freqs, id);
}

struct lattice {
    std::vector<node> nodes;
    std::vector<edge> edges;
    uint32_t shortest = QV_NONE;   // segments of the shortest accepted analysis
    node_ids ids;
    std::unique_ptr<std::optional<dic_walker>[]> walkers;
    uint32_t walker_room = 0;
    std::vector<int32_t> key;   // a segment looked up in the frequency set

    void clear()
    {
        nodes.clear();
        edges.clear();
        shortest = QV_NONE;
        ids.clear();
    }
};

bool accepting(fso *pattern, const node &v, uint32_t n, uint32_t shortest)
{
    return v.pos == n && v.dist == shortest && pattern->slots.stateType(pattern, v.state) != 0;
}

// Breadth-first: nodes in order of their fewest segments, each keeping only the edges that
// reach a node one segment further (the edges of shortest paths).
bool build_lattice(lattice &g, const uint16_t *token, uint32_t n, const k_mdic *d)
{
    fso *pattern = d->pattern;
    g.clear();
    auto node_of = [&](uint32_t pos, uint32_t state, uint32_t dist) {
        const uint64_t key = (static_cast<uint64_t>(pos) << 32) | state;
        const auto id = static_cast<uint32_t>(g.nodes.size());
        const uint32_t known = g.ids.find_or_add(key, id);
        if (known != id)
            return known;
        g.nodes.push_back(node{pos, state, dist, 0, 0, kNoScore});
        return id;
    };
    node_of(0, 0, 0);
    fso_trans_iterator it(pattern);
    if (!it.ok())
        return false;
    label_words words(d, g.walkers, g.walker_room);
    const bool bounded = pattern->slots.consecutiveStates == nullptr || pattern->slots.consecutiveStates(pattern) != 0;
    for (uint32_t id = 0; id < g.nodes.size(); id++) {
        const node v = g.nodes[id];
        if (v.dist >= g.shortest)
            break;   // nodes come in order of dist: none further can lie on a shortest path
        g.nodes[id].first_edge = static_cast<uint32_t>(g.edges.size());
        uint32_t rank = 0;
        if (v.pos == n) {
            if (pattern->slots.stateType(pattern, v.state) != 0 && v.dist < g.shortest)
                g.shortest = v.dist;
            continue;
        }
        for (void *t = it.first(v.state); t != nullptr; t = it.next()) {
            const uint32_t label = dic_walk_label(pattern, t);
            const dic_walker *w = words.walker(label);
            if (w == nullptr)
                continue;
            const uint32_t target = pattern->slots.arrStateX(pattern, t);
            if (bounded && target >= pattern->nb_states)
                continue;   // a damaged pattern: the state does not exist
            w->words(token + v.pos, n - v.pos, [&](uint32_t length, int32_t) {
                const uint32_t to = node_of(v.pos + length, target, v.dist + 1);
                if (g.nodes[to].dist == v.dist + 1)
                    g.edges.push_back(edge{label, length, to, rank, 0});
                rank++;
                return true;
            });
        }
        g.nodes[id].nb_edges = static_cast<uint32_t>(g.edges.size()) - g.nodes[id].first_edge;
    }
    return true;
}

// Backward over the node order: the best score of a shortest completion of each node.
void score_lattice(lattice &g, const uint16_t *token, uint32_t n, const k_mdic *d, bool scored)
{
    for (uint32_t id = static_cast<uint32_t>(g.nodes.size()); id-- > 0;) {
        node &v = g.nodes[id];
        if (accepting(d->pattern, v, n, g.shortest)) {
            v.best = 0;
            continue;
        }
        if (v.dist >= g.shortest)
            continue;
        for (uint32_t e = v.first_edge; e < v.first_edge + v.nb_edges; e++) {
            edge &x = g.edges[e];
            const int64_t rest = g.nodes[x.to].best;
            if (rest == kNoScore)
                continue;
            x.score = scored ? frequency_of(d, token + v.pos, x.length, g.key) : 0;
            if (x.score + rest > v.best)
                v.best = x.score + rest;
        }
    }
}

class writer {
public:
    writer(d_ustring *text, dl_tab *labels, dl_tab *positions, const k_mdic *d, uint32_t n, d_string *name)
        : text_(text), labels_(labels), positions_(positions), d_(d), n_(n),
          alphabet_(getAlph_fsobject(d->pattern, 0)), name_(name)
    {
        if (text_ != nullptr)
            clear_d_ustring(text_);
    }
    writer(const writer &) = delete;
    writer &operator=(const writer &) = delete;

    uint32_t written() const { return count_; }

    // One analysis: the labels and start offsets of its segments.
    bool put(const std::vector<uint32_t> &labels, const std::vector<uint32_t> &starts)
    {
        for (size_t i = 0; i < labels.size(); i++) {
            if ((i > 0 && !add_unit(',')) || !add_name(labels[i]) || !set(labels_, label_at_++, labels[i]) ||
                !set(positions_, position_at_++, starts[i]))
                return false;
        }
        if (!add_unit(0) || !set(labels_, label_at_++, QV_END_OF_LIST) || !set(positions_, position_at_++, n_) ||
            !set(positions_, position_at_++, QV_END_OF_LIST))
            return false;
        count_++;
        return true;
    }

private:
    bool add_unit(uint16_t c)
    {
        if (text_ == nullptr)
            return true;
        // d_ustring_add_char keeps the text zero-terminated; a 0 inside the output is ours.
        return d_ustring_add_char(text_, c) != 0;
    }
    bool add_name(uint32_t label)
    {
        if (text_ == nullptr)
            return true;
        clear_d_string(name_);
        if (alphabet_ != nullptr && getDString_alph_o(alphabet_, name_, label) == 1)
            for (const char *c = get_buff_d_string(name_); *c != 0; c++)
                if (!add_unit(static_cast<unsigned char>(*c)))
                    return false;
        return true;
    }
    static bool set(dl_tab *table, uint32_t index, uint32_t value)
    {
        return table == nullptr || set_at_dl_tab(table, index, static_cast<int32_t>(value)) != nullptr;
    }

    d_ustring *text_;
    dl_tab *labels_;
    dl_tab *positions_;
    const k_mdic *d_;
    uint32_t n_;
    alph_o *alphabet_;
    d_string *name_;
    uint32_t label_at_ = 0;
    uint32_t position_at_ = 0;
    uint32_t count_ = 0;
};

// The kept analyses, found depth-first over the edges that keep the best score, then put in
// the order of the path list that grows one step per pass: every path takes its first match
// in place and appends a copy per later match, and copies made during a pass are visited in
// that pass. A path is thus known by its steps taken with a match other than the first
// (its branch steps): at its d-th branch step k it was made, in pass k - d + 1, from the path
// without that step, and the list orders paths by that pass, then by their parents, then by
// their match rank.
class analyses {
public:
    void clear()
    {
        steps_.clear();
        branches_.clear();
        found_.clear();
    }
    size_t size() const { return found_.size(); }

    void add(const std::vector<const edge *> &path, const std::vector<uint32_t> &starts)
    {
        found one{static_cast<uint32_t>(steps_.size()), static_cast<uint32_t>(path.size()),
                  static_cast<uint32_t>(branches_.size()), 0};
        for (size_t k = 0; k < path.size(); k++) {
            steps_.push_back(step{path[k]->label, starts[k]});
            if (path[k]->rank != 0) {
                one.nb_branches++;
                branches_.push_back(branch{static_cast<uint32_t>(k + 1) - one.nb_branches + 1, path[k]->rank});
            }
        }
        found_.push_back(one);
    }

    bool write(writer &out, std::vector<uint32_t> &labels, std::vector<uint32_t> &starts)
    {
        std::sort(found_.begin(), found_.end(), [this](const found &a, const found &b) { return before(a, b); });
        for (const found &f : found_) {
            labels.clear();
            starts.clear();
            for (uint32_t k = f.first_step; k < f.first_step + f.nb_steps; k++) {
                labels.push_back(steps_[k].label);
                starts.push_back(steps_[k].start);
            }
            if (!out.put(labels, starts))
                return false;
        }
        return true;
    }

private:
    struct step {
        uint32_t label;
        uint32_t start;
    };
    struct branch {
        uint32_t pass;   // the pass its path was made in
        uint32_t rank;
    };
    struct found {
        uint32_t first_step;
        uint32_t nb_steps;
        uint32_t first_branch;
        uint32_t nb_branches;
    };

    // Made in an earlier pass, else from an earlier parent, else by an earlier match; the
    // path of no branch step (the first one) precedes all.
    bool before(const found &a, const found &b) const
    {
        uint32_t i = a.nb_branches;
        uint32_t j = b.nb_branches;
        for (; i > 0 && j > 0; i--, j--) {
            const uint32_t pa = branches_[a.first_branch + i - 1].pass;
            const uint32_t pb = branches_[b.first_branch + j - 1].pass;
            if (pa != pb)
                return pa < pb;
        }
        if (i != j)
            return i < j;
        for (uint32_t k = 0; k < a.nb_branches; k++) {
            const uint32_t ra = branches_[a.first_branch + k].rank;
            const uint32_t rb = branches_[b.first_branch + k].rank;
            if (ra != rb)
                return ra < rb;
        }
        return false;
    }

    std::vector<step> steps_;
    std::vector<branch> branches_;
    std::vector<found> found_;
};

struct frame {
    uint32_t node;
    uint32_t next;   // next edge to try
};

// What one analysis needs, kept by its thread so that a token costs no allocation once the
// buffers have grown to the longest run met.
struct scratch {
    lattice g;
    analyses kept;
    std::vector<const edge *> path;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> labels;
    std::vector<frame> stack;
    d_string *name = init_d_string(32);   // a label name being written
    bool busy = false;                    // a call of this thread is using it

    scratch() = default;
    ~scratch() { free_d_string(name); }
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
};

void write_analyses(scratch &w, writer &out, const k_mdic *d, uint32_t n)
{
    const lattice &g = w.g;
    std::vector<const edge *> &path = w.path;
    std::vector<uint32_t> &starts = w.starts;
    std::vector<frame> &stack = w.stack;
    analyses &kept = w.kept;
    path.clear();
    starts.clear();
    stack.clear();
    kept.clear();
    stack.push_back(frame{0, g.nodes[0].first_edge});
    bool capped = false;
    while (!stack.empty()) {
        frame &f = stack.back();
        const node &v = g.nodes[f.node];
        if (accepting(d->pattern, v, n, g.shortest)) {
            if (kept.size() >= K_MDIC_MAX_ANALYSES) {
                capped = true;
                break;
            }
            kept.add(path, starts);
            stack.pop_back();
            if (!path.empty()) {
                path.pop_back();
                starts.pop_back();
            }
            continue;
        }
        bool descended = false;
        while (f.next < v.first_edge + v.nb_edges) {
            const edge &x = g.edges[f.next++];
            const int64_t rest = g.nodes[x.to].best;
            if (rest == kNoScore || x.score + rest != v.best)
                continue;
            path.push_back(&x);
            starts.push_back(v.pos);
            stack.push_back(frame{x.to, g.nodes[x.to].first_edge});
            descended = true;
            break;
        }
        if (descended)
            continue;
        stack.pop_back();
        if (!path.empty()) {
            path.pop_back();
            starts.pop_back();
        }
    }
    kept.write(out, w.labels, starts);
    if (capped)
        K_MDIC_WARN("analyze_token_k_mdic", "More than %u analyses of one token: only the first %u are kept\n",
                    K_MDIC_MAX_ANALYSES, K_MDIC_MAX_ANALYSES);
}

}  // namespace

int is_separator_kr(uint16_t unit)
{
    return (unit >= 0x20 && unit <= 0xFF) || (unit >= 0x3001 && unit <= 0x303E) ? 1 : 0;
}

uint32_t prefixes_unicode_fso(dl_tab *lengths, const uint16_t *text, fso *dic)
{
    if (QV_FAILED(lengths != nullptr) || dic == nullptr || text == nullptr || text[0] == 0)
        return 0;
    const dic_walker w(dic, nullptr);
    uint32_t count = 0;
    w.words_to_nul(text, [&](uint32_t j, int32_t) {
        if (set_at_dl_tab(lengths, count, static_cast<int32_t>(j)) == nullptr)
            return false;
        count++;
        return true;
    });
    return count;
}

uint32_t analyze_token_k_mdic(d_ustring *labels_text, dl_tab *label_list, dl_tab *positions, const uint16_t *token,
                              const k_mdic *d, int use_frequencies)
{
    if (QV_FAILED(token != nullptr) || QV_FAILED(d != nullptr))
        return 0;
    if (labels_text != nullptr)
        clear_d_ustring(labels_text);
    // A pattern whose transitions or state types cannot be read has no analysis.
    if (d->pattern == nullptr || d->pattern->nb_states == 0 || !dic_walk_readable(d->pattern) ||
        d->pattern->slots.stateType == nullptr || d->pattern->slots.arrStateX == nullptr)
        return 0;
    const uint32_t n = uni_strlen_qvstd(token);
    // The thread's buffers, or fresh ones when a call of this thread is already under way.
    thread_local scratch mine;
    std::optional<scratch> nested;
    scratch &w = mine.busy ? nested.emplace() : mine;
    struct in_use {
        scratch &w;
        explicit in_use(scratch &s) : w(s) { w.busy = true; }
        ~in_use() { w.busy = false; }
    } use(w);
    if (w.name == nullptr)
        w.name = init_d_string(32);
    if (w.name == nullptr || !build_lattice(w.g, token, n, d) || w.g.shortest == QV_NONE)
        return 0;
    const bool scored = use_frequencies != 0 && d->freq_set != nullptr && d->freqs != nullptr && d->nb_freqs > 0;
    score_lattice(w.g, token, n, d, scored);
    writer out(labels_text, label_list, positions, d, n, w.name);
    write_analyses(w, out, d, n);
    return out.written();
}

uint32_t unambiguous_decompose_kmdic(dl_tab *pieces, const uint16_t *token, const k_mdic *d, d_ustring *labels_text,
                                     dl_tab *label_list, dl_tab *positions)
{
    if (QV_FAILED(pieces != nullptr) || QV_FAILED(positions != nullptr))
        return 0;
    const uint32_t count = analyze_token_k_mdic(labels_text, label_list, positions, token, d, 1);
    if (count == 0)
        return 0;
    // marks[k] > 0: offset k lies strictly inside a segment of some kept analysis.
    std::vector<uint32_t> marks;
    uint32_t n = 0;
    uint32_t at = 0;
    for (uint32_t a = 0; a < count; a++) {
        uint32_t start = static_cast<uint32_t>(get_at_dl_tab(positions, at++));
        for (;;) {
            const auto next = static_cast<uint32_t>(get_at_dl_tab(positions, at++));
            if (next == QV_END_OF_LIST)
                break;
            if (next >= marks.size())
                marks.resize(static_cast<size_t>(next) + 1, 0);
            for (uint32_t k = start + 1; k < next; k++)
                marks[k]++;
            start = next;
            n = next;
        }
    }
    uint32_t nb = 0;
    for (uint32_t l = 0; l < n;) {
        const uint32_t start = l++;
        while (l < marks.size() && marks[l] > 0)
            l++;
        if (set_at_dl_tab(pieces, 2 * nb, static_cast<int32_t>(start)) == nullptr ||
            set_at_dl_tab(pieces, 2 * nb + 1, static_cast<int32_t>(l - 1)) == nullptr)
            return nb;
        nb++;
    }
    return nb;
}

namespace {

bool is_lemma_label(const uint16_t *label)
{
    return (label[0] == 'A' && label[1] == 'D') || (label[0] == 'V' && label[1] == 'P');
}

// The lemma of the one-segment token through the stem dictionary, or false.
bool lemma_of(d_ustring *out, const uint16_t *token, const k_mdic *d, const uint16_t *label)
{
    const k_stem_dic &stems = label[0] == 'A' ? d->adjectives : d->verbs;
    if (stems.dic == nullptr || d->jamo_to_byte == nullptr || d->byte_to_jamo == nullptr)
        return false;
    d_ustring *jamo = init_d_ustring(64);
    d_string *key = init_d_string(64);
    bool found = false;
    if (jamo != nullptr && key != nullptr && decompose_str_korean(jamo, token) &&
        simplify_onebyte_korean(key, jamo->buff, d->jamo_to_byte)) {
        const char *bytes = get_buff_d_string(key);
        const auto length = static_cast<uint32_t>(strlen(bytes));
        const dic_walker w(stems.dic, nullptr);
        uint32_t s = 0;
        for (uint32_t i = 0; i < length && s != QV_NONE; i++)
            s = w.step(s, static_cast<unsigned char>(bytes[i]));
        const int32_t t = s != QV_NONE ? w.type(s) : 0;
        if (t > 1 && static_cast<uint32_t>(t - 1) < stems.nb_codes) {
            const char *code = stems.codes + stems.offsets[t - 1];
            uint64_t k = 0;
            while (*code >= '0' && *code <= '9' && k <= length)
                k = 10 * k + static_cast<uint64_t>(*code++ - '0');
            if (k <= length) {
                std::string lemma(bytes, length - k);
                lemma += code;
                found = convert_byte2korean(jamo, lemma.c_str(), d->byte_to_jamo) &&
                        compose_str_korean(out, jamo->buff) && d_ustring_add_char(out, ':');
                for (const uint16_t *c = label; found && *c != 0; c++)
                    found = d_ustring_add_char(out, *c) != 0;
                if (!found)
                    clear_d_ustring(out);
            }
        }
    }
    free_d_string(key);
    free_d_ustring(jamo);
    return found;
}

// Every analysis: "units:LABEL/" per segment, "|" after each.
void put_analyses(d_ustring *out, const uint16_t *token, uint32_t count, const d_ustring *text, const dl_tab *positions,
                  const char *analysis_end)
{
    const uint16_t *label = text->buff;
    uint32_t at = 0;
    for (uint32_t a = 0; a < count; a++) {
        auto start = static_cast<uint32_t>(get_at_dl_tab(positions, at++));
        for (;;) {
            const auto next = static_cast<uint32_t>(get_at_dl_tab(positions, at++));
            if (next == QV_END_OF_LIST)
                break;
            for (uint32_t k = start; k < next; k++)
                d_ustring_add_char(out, token[k]);
            d_ustring_add_char(out, ':');
            while (*label != 0 && *label != ',')
                d_ustring_add_char(out, *label++);
            if (*label == ',')
                label++;
            d_ustring_add_char(out, '/');
            start = next;
        }
        while (*label != 0)
            label++;
        label++;   // past the analysis's 0
        strcat_ascii_d_ustring(out, analysis_end);
    }
}

}  // namespace

int lemmatize_token_k_mdic(d_ustring *out, const uint16_t *token, const k_mdic *d)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(token != nullptr) || QV_FAILED(d != nullptr))
        return 0;
    clear_d_ustring(out);
    d_ustring *text = init_d_ustring(64);
    dl_tab *labels = init_dl_tab(16);
    dl_tab *positions = init_dl_tab(16);
    int result = 0;
    if (text != nullptr && labels != nullptr && positions != nullptr) {
        const uint32_t count = analyze_token_k_mdic(text, labels, positions, token, d, 0);
        const uint16_t *label = text->buff;
        const bool candidate =
            (count == 1 || count == 2) && static_cast<uint32_t>(get_at_dl_tab(positions, 2)) == QV_END_OF_LIST &&
            text->length >= 2 && is_lemma_label(label) &&
            (count == 1 || (text->length >= 5 && is_lemma_label(label + 3)));
        if (candidate && lemma_of(out, token, d, label))
            result = 1;
        else
            put_analyses(out, token, count, text, positions, "|");
    }
    free_dl_tab(positions);
    free_dl_tab(labels);
    free_d_ustring(text);
    return result;
}

int analyze_file_k_mdic(FILE *out, FILE *in, const k_mdic *d)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(d != nullptr))
        return 0;
    d_ustring *line = init_d_ustring(256);
    d_ustring *token = init_d_ustring(64);
    d_ustring *shown = init_d_ustring(256);
    d_ustring *text = init_d_ustring(64);
    dl_tab *labels = init_dl_tab(16);
    dl_tab *positions = init_dl_tab(16);
    int32_t order = 0;
    bool ok = line != nullptr && token != nullptr && shown != nullptr && text != nullptr && labels != nullptr &&
              positions != nullptr;
    auto put = [&](uint16_t c) { ok = ok && putunic_local(c, out, order) != 0xFFFF; };
    auto put_all = [&](const d_ustring *s) {
        for (uint32_t i = 0; i < s->length; i++)
            put(s->buff[i]);
    };
    while (ok && d_ustring_fgets(line, in, &order)) {
        const uint16_t *u = line->buff;
        const uint32_t length = line->length;
        uint32_t i = 0;
        while (ok && i < length) {
            const uint32_t start = i;
            while (i < length && !is_separator_kr(u[i]))
                i++;
            ok = strncpy_d_ustring(token, u + start, i - start) != 0;
            if (!ok)
                break;
            put_all(token);
            put('\n');
            const uint32_t count = analyze_token_k_mdic(text, labels, positions, token->buff, d, 0);
            clear_d_ustring(shown);
            put_analyses(shown, token->buff, count, text, positions, "\n");
            put_all(shown);
            put('\n');
            for (; i < length && is_separator_kr(u[i]); i++)
                if (u[i] >= 0x21 && u[i] <= 0x7E)
                    put(u[i]);
            put('\n');
            put('\n');
        }
    }
    // The line reader stops alike at the end, on a read error and without memory: only the
    // end is success.
    ok = ok && feof(in) && !ferror(in) && fflush(out) == 0;
    free_dl_tab(positions);
    free_dl_tab(labels);
    free_d_ustring(text);
    free_d_ustring(shown);
    free_d_ustring(token);
    free_d_ustring(line);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Paths.

korean_path *init_korean_path()
{
    auto *p = static_cast<korean_path *>(qv_alloc0(sizeof(korean_path)));
    if (p == nullptr)
        return nullptr;
    p->states = init_dl_tab(10);
    p->positions = init_dl_tab(10);
    p->labels = init_dl_tab(10);
    if (p->states == nullptr || p->positions == nullptr || p->labels == nullptr) {
        rm_korean_path(p);
        return nullptr;
    }
    p->length = 1;
    p->active = 1;
    return p;
}

void rm_korean_path(korean_path *p)
{
    if (p == nullptr)
        return;
    if (p->count > 1) {
        p->count--;
        return;
    }
    free_dl_tab(p->states);
    free_dl_tab(p->positions);
    free_dl_tab(p->labels);
    qv_free(p);
}

korean_path *create_new_path(const korean_path *p, uint32_t n)
{
    if (QV_FAILED(p != nullptr) || QV_FAILED(n >= 1 && n <= p->length))
        return nullptr;
    korean_path *q = init_korean_path();
    if (q == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        if (set_at_dl_tab(q->states, i, get_at_dl_tab(p->states, i)) == nullptr ||
            set_at_dl_tab(q->positions, i, get_at_dl_tab(p->positions, i)) == nullptr ||
            (i + 1 < n && set_at_dl_tab(q->labels, i, get_at_dl_tab(p->labels, i)) == nullptr)) {
            rm_korean_path(q);
            return nullptr;
        }
    q->length = n;
    q->active = p->active;
    q->accepted = p->accepted;
    return q;
}

void display_path(const korean_path *p, FILE *console)
{
    if (QV_FAILED(p != nullptr) || QV_FAILED(console != nullptr) || p->length == 0)
        return;
    for (uint32_t i = 0; i + 1 < p->length; i++)
        fprintf(console, "Pattern Position: %d  String Position: %d  Pattern Label: %d\n", get_at_dl_tab(p->states, i),
                get_at_dl_tab(p->positions, i), get_at_dl_tab(p->labels, i));
    fprintf(console, "Pattern Position: %d  String_Position: %d\n", get_at_dl_tab(p->states, p->length - 1),
            get_at_dl_tab(p->positions, p->length - 1));
}
