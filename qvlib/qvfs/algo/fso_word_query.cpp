// Word queries over a dictionary automaton: wildcard patterns through an intersection with
// the pattern's automaton, prefix completion through the path iterator, path counts, and
// 16-bit words as letter lists.
#include "qvfs/algo/fso_word_query.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

// Answers queries by walking automata and writing the words found into a d_string. A wildcard
// query builds a deterministic automaton from the pattern, intersects it with the dictionary,
// prunes the product and lists its paths; a prefix query follows the prefix from state 0 and lists
// the paths that leave the state reached. Both print through path_text and stop at the first
// failed write, so the count returned covers only words written in full. The path counts work
// alone on an acyclic automaton, and the 16-bit look-up and insertion share one conversion to a
// letter list.
constexpr uint32_t PATH_ROOM = 1000;   // path iterator entries; it grows past them as needed

struct npath_holder {
    npath *p;
    explicit npath_holder(fso *f) : p(init_npath_fso(f, PATH_ROOM)) {}
    ~npath_holder() { rm_npath_fso(p); }
    npath_holder(const npath_holder &) = delete;
    npath_holder &operator=(const npath_holder &) = delete;
};

struct d_string_holder {
    d_string *s;
    explicit d_string_holder(uint64_t size) : s(init_d_string(size)) {}
    ~d_string_holder() { free_d_string(s); }
    d_string_holder(const d_string_holder &) = delete;
    d_string_holder &operator=(const d_string_holder &) = delete;
};

// The current path's text as dsprint_npath_fso writes it. A band of bytes is read letter by
// letter here, a byte letter being its own text, which spares a text look-up per letter on
// the words a query lists; other automata go through dsprint_npath_fso.
class path_text {
public:
    // The alphabet and the epsilon letter are read once, so f must outlive this object and keep
    // both unchanged meanwhile.
    path_text(fso *f, const char *sep, const char *end) : f_(f), sep_(sep), end_(end)
    {
        alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
        const uint32_t dim = f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
        bytes_ = dim == 1 && (a == nullptr || a->type == ALPH_CHAR);
        alphabet_ = a;
        epsilon_ = get_epsilon_fso(f, 0);
    }
    bool ok() const { return text_.s != nullptr && scratch_.s != nullptr; }
    // 1 and the text in view, or 0 without memory.
    bool print(npath *p, std::string_view *view)
    {
        if (!bytes_) {
            if (!dsprint_npath_fso(text_.s, scratch_.s, p, f_, sep_, end_))
                return false;
            *view = std::string_view(get_buff_d_string(text_.s), last_c_d_string(text_.s));
            return true;
        }
        // view will point into buffer_, which the next call clears, so the text must be used or
        // copied before then.
        buffer_.clear();
        for (uint32_t i = 0; i < p->length; i++) {
            const uint32_t l = letter_npath_fso(p, f_, i, 0);
            if (l == epsilon_)
                continue;
            // Without an alphabet a letter is cut to its low 8 bits: 0x141 gives the byte 0x41.
            // With one, a letter of 256 or more contributes the first byte of its text, or nothing
            // if the look-up does not answer 1.
            if (alphabet_ == nullptr || (alphabet_->type == ALPH_CHAR && l < 256)) {
                buffer_ += static_cast<char>(l & 0xff);
                continue;
            }
            clear_d_string(scratch_.s);
            if (alphabet_->slots.getDString != nullptr && alphabet_->slots.getDString(alphabet_, scratch_.s, l) == 1)
                buffer_ += get_buff_d_string(scratch_.s)[0];
        }
        *view = buffer_;
        return true;
    }

private:
    fso *f_;
    const char *sep_, *end_;
    bool bytes_ = false;
    alph_o *alphabet_ = nullptr;
    uint32_t epsilon_ = QV_NONE;
    d_string_holder text_{64}, scratch_{64};
    std::string buffer_;
};

// One pattern element: a byte, '?' or '*'.
constexpr int ANY_ONE = -1;
// Both marks are negative, so they equal no byte value and a token of at least 0 is a literal.
constexpr int ANY_RUN = -2;

std::vector<int> tokens_of(const char *pattern)
{
    std::vector<int> tokens;
    // Read as unsigned, the byte 0xFF stays 255; as a signed char it would be -1 and pass for
    // ANY_ONE. The pattern has no escape for '*' or '?'.
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(pattern); *c != 0; c++) {
        const int token = *c == '*' ? ANY_RUN : *c == '?' ? ANY_ONE : *c;
        if (token == ANY_RUN && !tokens.empty() && tokens.back() == ANY_RUN)
            continue;   // "**" is "*"
        tokens.push_back(token);
    }
    return tokens;
}

// Positions j of the pattern (tokens before j matched); a '*' at j may match nothing.
using positions = std::vector<uint32_t>;

// Sorting and removing duplicates makes equal sets equal vectors, which the map in
// star_word_pattern_fso needs to recognise a set. In "a*b", position 1 is at the '*' and closes to
// {1, 2}.
positions closure(const std::vector<int> &tokens, positions set)
{
    positions out;
    for (uint32_t j : set) {
        out.push_back(j);
        while (j < tokens.size() && tokens[j] == ANY_RUN)
            out.push_back(++j);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The positions after reading letter (a byte) or, with letter -1, a byte no token names.
positions step(const std::vector<int> &tokens, const positions &set, int letter)
{
    // In "a*b" from {1, 2}, 'b' keeps 1 and moves 2 to 3, giving {1, 2, 3}; letter -1 keeps only
    // 1, which closes to {1, 2}. A position past the last token can read nothing and drops out.
    positions next;
    for (uint32_t j : set) {
        if (j >= tokens.size())
            continue;
        if (tokens[j] == ANY_RUN)
            next.push_back(j);
        else if (tokens[j] == ANY_ONE || (letter >= 0 && tokens[j] == letter))
            next.push_back(j + 1);
    }
    return closure(tokens, next);
}

}   // namespace

// The pattern's automaton is built deterministic: a default transition stands only for the
// letters its state does not spell out, so a '*' loop beside a literal transition (as in
// "a*b") would otherwise stop matching that literal and "abb" would be lost.
int star_word_pattern_fso(fso *P, const char *pattern)
{
    if (QV_FAILED(P != nullptr && pattern != nullptr))
        return 0;
    if (P->slots.clear != nullptr)
        P->slots.clear(P);
    const std::vector<int> tokens = tokens_of(pattern);
    std::map<positions, uint32_t> ids;
    std::vector<positions> sets;
    struct edge {
        uint32_t from, letter, to;
    };
    std::vector<edge> edges;
    // A set's number is its place in sets and later its state in P. A new set is appended, so the
    // loop below gets to it in turn.
    auto id_of = [&](const positions &set) {
        auto [it, added] = ids.emplace(set, static_cast<uint32_t>(sets.size()));
        if (added)
            sets.push_back(set);
        return it->second;
    };
    id_of(closure(tokens, {0}));
    for (uint32_t i = 0; i < sets.size(); i++) {
        // The number of sets can grow exponentially with the pattern's length, hence the bound. No
        // state or transition has been written to P at this point.
        if (sets.size() > STAR_WORD_MAX_STATES) {
            QV_RAISE(QV_ERR_ERROR, "Pattern \"%s\" is too complex for a word query\n", pattern);
            return 0;
        }
        // This is a copy because id_of appends to sets and may move its elements while the set is
        // still being read.
        const positions set = sets[i];
        std::vector<int> spelt;
        for (uint32_t j : set)
            if (j < tokens.size() && tokens[j] >= 0)
                spelt.push_back(tokens[j]);
        std::sort(spelt.begin(), spelt.end());
        spelt.erase(std::unique(spelt.begin(), spelt.end()), spelt.end());
        for (int letter : spelt)
            edges.push_back({i, static_cast<uint32_t>(letter), id_of(step(tokens, set, letter))});
        // With no '?' or '*' left to read, other is empty and the state gets no default
        // transition, so a letter it does not spell out has nowhere to go.
        const positions other = step(tokens, set, -1);
        if (!other.empty())
            edges.push_back({i, STAR_WORD_ANY, id_of(other)});
    }
    // States are added in the order of sets and before the transitions, so that set i is state i
    // when the edges name it.
    for (uint32_t i = 0; i < sets.size(); i++) {
        const uint32_t before = P->nb_states;
        P->slots.addState(P);
        if (P->nb_states != before + 1)
            return 0;   // no memory: the allocator has raised
        // The set is sorted, so back() is its largest position, and tokens.size() there means that
        // the whole pattern is matched. The empty pattern starts at {0} with size 0 and accepts
        // just the empty word.
        if (!sets[i].empty() && sets[i].back() == tokens.size())
            P->slots.setStateType(P, i, FSO_FINAL);
    }
    for (const edge &e : edges)
        P->slots.addTrans(P, e.from, &e.letter, e.to);
    if (props *p = P->slots.props != nullptr ? P->slots.props(P) : nullptr; p != nullptr && p->dim > 0) {
        p->defaults[0] = STAR_WORD_ANY;
        p->default_band = 0;
        p->deterministic = PROP_YES;
    }
    return 1;
}

uint32_t star_word_fsobject_buff(d_string *out, const char *pattern, fso *D, fso *P, fso *M, slp *pairs)
{
    if (QV_FAILED(out != nullptr && pattern != nullptr && D != nullptr && P != nullptr && M != nullptr))
        return 0;
    clear_d_string(out);
    if (!star_word_pattern_fso(P, pattern))
        return 0;
    const inter_band map[1] = {{0, 0}};
    const uint32_t found = inter_match_1_fso_with_defaults(M, D, P, 0, 0, map, pairs);
    if (found == QV_NONE || found == 0)
        return 0;
    // Without pruning, the iterator could also enter product states from which no final state can
    // be reached.
    if (!prune_fso_buff(M, M, nullptr, PRUNE_IN_PLACE))
        return 0;
    npath_holder path(M);
    path_text printer(M, "", "");
    if (path.p == nullptr || !printer.ok())
        return 0;
    uint32_t count = 0;
    std::string_view text;
    for (uint32_t type = first_npath_fso(path.p, M, 0); type != QV_NONE; type = next_npath_fso(path.p, M)) {
        // The newline goes before each word, so the matches ab and abb read "\nab\nabb". If an
        // append fails, part of the last word may be in out without being counted.
        if (!printer.print(path.p, &text) || !d_string_add_char(out, '\n') ||
            !memcat_d_string(out, text.data(), text.size()))
            break;
        count++;
    }
    return count;
}

uint32_t star_word_fsobject(d_string *out, const char *pattern, fso *D)
{
    if (QV_FAILED(out != nullptr && pattern != nullptr && D != nullptr))
        return 0;
    fso *P = init_fso_from_fso_model(D, 1);
    fso *M = init_fso_from_fso_model(D, 1);
    slp *pairs = init_slp(1000);
    uint32_t count = 0;
    // The buffer version empties out itself; when it cannot be called, out is cleared here so that
    // no earlier answer remains.
    if (P != nullptr && M != nullptr && pairs != nullptr)
        count = star_word_fsobject_buff(out, pattern, D, P, M, pairs);
    else
        clear_d_string(out);
    if (pairs != nullptr)
        free_slp(pairs);
    rm_fsobject(P);
    rm_fsobject(M);
    return count;
}

namespace {

// The target of s's first transition with the letter on band 0, or QV_NONE.
uint32_t follow_letter(fso *f, void *t, uint32_t s, uint32_t letter)
{
    // Only the first match is followed, so where a state has several transitions with this letter
    // the others are left out. Without the direct look-up slot, the state's transitions are
    // scanned in turn.
    if (f->slots.firstTransLetX != nullptr) {
        void *x = f->slots.firstTransLetX(f, t, s, letter, 0);
        return x != nullptr ? f->slots.arrStateX(f, x) : QV_NONE;
    }
    for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, t))
        if (f->slots.labelX(f, x, 0) == letter)
            return f->slots.arrStateX(f, x);
    return QV_NONE;
}

bool add_word(d_string *out, dl_tab *info, uint32_t index, std::string_view prefix, std::string_view rest,
              int32_t type)
{
    // A zero byte ends each word, so out holds several strings in a row and is read with the
    // count. False can also come after the text is in, when info cannot take the type; out then
    // holds one word more than the count.
    if (!memcat_d_string(out, prefix.data(), prefix.size()) || !memcat_d_string(out, rest.data(), rest.size()))
        return false;
    if (!memcat_d_string(out, "", 1))
        return false;
    return info == nullptr || set_at_dl_tab(info, index, type) != nullptr;
}

}   // namespace

uint32_t word_prefix_fsobject(d_string *out, dl_tab *info, const char *prefix, fso *D)
{
    if (QV_FAILED(out != nullptr && prefix != nullptr && D != nullptr))
        return 0;
    clear_d_string(out);
    if (D->nb_states == 0 || D->nb_states == QV_NONE)
        return 0;
    uint32_t s = 0;
    {
        fso_trans_iterator t(D);
        if (!t.ok())
            return 0;
        // Bytes are read as unsigned so that 0xE9 looks for letter 233 and not for a negative
        // value widened to 32 bits. An empty prefix stays at state 0.
        for (const unsigned char *c = reinterpret_cast<const unsigned char *>(prefix); *c != 0 && s != QV_NONE; c++)
            s = follow_letter(D, t.get(), s, *c);
    }
    if (s == QV_NONE)
        return 0;
    uint32_t count = 0;
    // The prefix is itself a word when its state is final. It comes first, with its type in entry
    // 0 of info.
    if (const int32_t type = D->slots.stateType(D, s); type != 0) {
        if (!add_word(out, info, count, prefix, {}, type))
            return count;
        count++;
    }
    npath_holder path(D);
    path_text printer(D, ":", "/");
    if (path.p == nullptr || !printer.ok())
        return count;
    const std::string_view head(prefix);
    std::string_view text;
    for (uint32_t type = first_npath_fso(path.p, D, s); type != QV_NONE; type = next_npath_fso(path.p, D)) {
        if (!printer.print(path.p, &text) || !add_word(out, info, count, head, text, static_cast<int32_t>(type)))
            break;
        count++;
    }
    return count;
}

void compute_state_ambiguity_fso(d_string *flags, dl_tab *F, dl_tab *B, fso *A)
{
    // The counts are complete only if the automaton is acyclic and its states all lie on paths
    // from 0 to a single final state without transitions. The early returns leave F and B as they
    // were.
    if (QV_FAILED(F != nullptr && B != nullptr && A != nullptr))
        return;
    const uint32_t n = A->nb_states;
    if (n == QV_NONE || n == 0)
        return;
    fso_trans_iterator t(A);
    if (!t.ok())
        return;
    // Counts go in one place further along, so the running sum turns them into offsets: the
    // predecessors of state to stand from start[to] up to start[to + 1]. With 0, 1 and 2 incoming
    // transitions, start becomes 0, 0, 1, 3.
    std::vector<uint32_t> in(n, 0), out(n, 0), start(n + 1, 0), preds;
    for (uint32_t s = 0; s < n; s++)
        for (void *x = t.first(s); x != nullptr; x = t.next()) {
            const uint32_t to = A->slots.arrStateX(A, x);
            if (to >= n)
                continue;   // a target out of range is no path
            out[s]++;
            in[to]++;
            start[to + 1]++;
        }
    for (uint32_t s = 0; s < n; s++)
        start[s + 1] += start[s];
    preds.resize(start[n]);
    {
        // fill is a moving copy of the offsets, since the backward pass still needs start.
        // Parallel transitions enter their source once each and so count as separate paths.
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t s = 0; s < n; s++)
            for (void *x = t.first(s); x != nullptr; x = t.next())
                if (const uint32_t to = A->slots.arrStateX(A, x); to < n)
                    preds[fill[to]++] = s;
    }
    std::vector<uint64_t> forward(n, 0), backward(n, 0);
    forward[0] = 1;
    uint32_t sink = 0;
    std::vector<uint32_t> stack{0};
    while (!stack.empty()) {
        const uint32_t s = stack.back();
        stack.pop_back();
        // This reads out before the backward pass counts it down. If several states qualify, the
        // last one popped stays the sink.
        if (out[s] == 0 && A->slots.stateType(A, s) != 0)
            sink = s;
        for (void *x = t.first(s); x != nullptr; x = t.next()) {
            const uint32_t to = A->slots.arrStateX(A, x);
            if (to >= n)
                continue;
            forward[to] += forward[s];
            // in now holds the transitions still to be followed. A state is pushed when none is
            // left, so forward[to] is complete before it is passed on.
            if (--in[to] == 0)
                stack.push_back(to);
        }
    }
    backward[sink] = 1;
    stack.assign(1, sink);
    while (!stack.empty()) {
        const uint32_t s = stack.back();
        stack.pop_back();
        for (uint32_t k = start[s]; k < start[s + 1]; k++) {
            const uint32_t p = preds[k];
            backward[p] += backward[s];
            // out plays the same part in reverse: p waits until the counts of all its targets have
            // been added.
            if (--out[p] == 0)
                stack.push_back(p);
        }
    }
    if (!dl_tab_adjust_size(F, n) || !dl_tab_adjust_size(B, n))
        return;
    for (uint32_t s = 0; s < n; s++) {
        // Counts are summed in 64 bits but stored in 32, so 4294967296 paths read as 0 here. The
        // flags below use the full values.
        F->values[s] = static_cast<int32_t>(forward[s]);
        B->values[s] = static_cast<int32_t>(backward[s]);
    }
    if (flags == nullptr)
        return;
    clear_d_string(flags);
    const std::vector<char> ones(n, 1);
    if (!memcat_d_string(flags, ones.data(), n))
        return;
    // Every word passes through s exactly when the paths through s (in times out) are all
    // the words; a sum of the two counts only says so when one of them is 1.
    char *bytes = get_buff_d_string(flags);
    // Two branches, 0 to 1 to 3 and 0 to 2 to 3, give backward[0] = 2. State 1 has 1 * 1 = 1 and
    // keeps its flag of 1; state 3 has 2 * 1 = 2 and is set to 0.
    for (uint32_t s = 0; s < n; s++)
        if (forward[s] * backward[s] == backward[0])
            bytes[s] = 0;
}

namespace {

std::vector<uint32_t> letters_of(const uint16_t *text)
{
    std::vector<uint32_t> letters;
    // A null text gives the empty word. Each 16-bit unit is one letter, so a character stored as a
    // surrogate pair takes two.
    for (; text != nullptr && *text != 0; text++)
        letters.push_back(*text);
    letters.push_back(QV_END_OF_LIST);
    return letters;
}

}   // namespace

uint32_t isin_ustr_fso(fso *f, const uint16_t *text)
{
    if (QV_FAILED(f != nullptr))
        return QV_NONE;
    const std::vector<uint32_t> letters = letters_of(text);
    return isin_num_fso(f, letters.data());
}

void add_ustr_tree_fso(fso *tree, uint32_t s, const uint16_t *text, int32_t type)
{
    if (QV_FAILED(tree != nullptr))
        return;
    const std::vector<uint32_t> letters = letters_of(text);
    add_path_tree_fso(tree, s, letters.data(), type);
}

fso *dicnum_unicode_fso(FILE *file, uint16_t separator, uint32_t count, uint32_t mode)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    at_l44 *a = dicnum_unicode_at_l44(file, separator, count, mode);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l44_to_fsobject(a);
    // On success the automaton takes over a, which must then not be freed here; on failure a is
    // still owned by this function.
    if (f == nullptr)
        free_at_l44(a);
    return f;
}
