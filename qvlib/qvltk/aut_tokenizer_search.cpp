// The automaton tokenizer's search: longest match, trail patterns, compound assembly,
// contractions, known token types, normalisation and case classes, in delivery order.
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "qvstd/static_d_strings.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvmemd/mem.h"
#include "qvltk/aut_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvuni/case_mapping.h"
#include "qvuni/utf_convert.h"
#include "zade/alph_o.h"

namespace {

// A walk over one automaton for one call. The direct-access form is read through its
// arrays; any other form through its slots with one transition iterator.
class aut_walk {
public:
    explicit aut_walk(fso *f)
        : f_(f), dir_(f != nullptr && f->type == FSO_AT_DIR_13 ? static_cast<const at_dir_13 *>(f->surface) : nullptr),
          it_(f != nullptr && dir_ == nullptr && f->slots.getTransX != nullptr ? f->slots.getTransX(f) : nullptr)
    {
    }
    ~aut_walk()
    {
        if (it_ != nullptr)
            f_->slots.freeTransX(f_, it_);
    }
    aut_walk(const aut_walk &) = delete;
    aut_walk &operator=(const aut_walk &) = delete;

    bool ok() const { return dir_ != nullptr || it_ != nullptr; }
    bool direct() const { return dir_ != nullptr; }
    // The target of s on letter, or QV_NONE. The direct-access form is read as its lookups
    // read it: a base needs a whole row, and the filler and the final mark are no letters.
    uint32_t step(uint32_t s, uint32_t letter) const
    {
        if (dir_ != nullptr) {
            if (letter >= kRow || letter == dir_->filler || letter == dir_->final_mark || uint64_t{s} + kRow > dir_->len)
                return QV_NONE;
            const uint32_t cell = s + letter;
            if (dir_->check[cell] != letter)
                return QV_NONE;
            return dir_->targets32 != nullptr ? dir_->targets32[cell] : dir_->targets16[cell];
        }
        if (f_->slots.firstTransLetX(f_, it_, s, letter, 0) == nullptr)
            return QV_NONE;
        return f_->slots.arrStateX(f_, it_);
    }
    uint32_t start(uint32_t letter) const { return step(0, letter); }
    int32_t type(uint32_t s) const
    {
        if (dir_ != nullptr) {
            if (uint64_t{s} + kRow > dir_->len)
                return 0;
            const uint32_t cell = s + dir_->final_mark;
            if (dir_->check[cell] != dir_->final_mark)
                return 0;
            return static_cast<int32_t>(dir_->targets32 != nullptr ? dir_->targets32[cell] : dir_->targets16[cell]);
        }
        return f_->slots.stateType(f_, s);
    }

private:
    static constexpr uint32_t kRow = 256;   // cells of a direct-access row: one per byte
    fso *f_;
    const at_dir_13 *dir_;
    void *it_;
};

uint8_t byte_at(const char *text, int32_t i)
{
    return static_cast<uint8_t>(text[i]);
}

bool ends_at(const char *text, int32_t p, int32_t limit)
{
    return text[p] == 0 || p >= limit;
}

void common_start(token *t, int32_t p)
{
    t->word_start = t->word_end = p == 0 ? 0 : t->word_start + 1;
    t->length_is_variable = 0;
    t->case_type = TOKEN_CASE_UNKNOWN;
    t->type = TOKEN_DEFAULT;
    t->sentence_end = 0;
}

// Copies the n bytes at src to dst (room for n + 1) in word-sized moves, without a call, and
// answers their high bits ORed together: zero when every byte is ASCII. Overlapping moves
// cover a tail shorter than a word without touching a byte past the n.
uint64_t copy_high_bits(char *dst, const char *src, uint64_t n)
{
    if (n >= 8) {
        uint64_t seen = 0, w;
        for (uint64_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&w, src + i, 8);
            std::memcpy(dst + i, &w, 8);
            seen |= w;
        }
        std::memcpy(&w, src + n - 8, 8);
        std::memcpy(dst + n - 8, &w, 8);
        return (seen | w) & 0x8080808080808080ull;
    }
    if (n >= 4) {
        uint32_t low, top;
        std::memcpy(&low, src, 4);
        std::memcpy(&top, src + n - 4, 4);
        std::memcpy(dst, &low, 4);
        std::memcpy(dst + n - 4, &top, 4);
        return (low | top) & 0x80808080u;
    }
    if (n == 0)
        return 0;
    const char first = src[0], middle = src[n / 2], last = src[n - 1];
    dst[0] = first;
    dst[n / 2] = middle;
    dst[n - 1] = last;
    return static_cast<uint8_t>(first | middle | last) & 0x80u;
}

// The token's bytes; the high bits of the copy (zero: ASCII), or 0x80 when the string had to
// grow (not looked at then).
uint64_t set_token_text(token *t, const char *text, int32_t start, int32_t end)
{
    // Words are short and the record's text keeps the room of the longest met: copied in
    // place without the string's growth path.
    d_string *s = t->text;
    const auto n = static_cast<uint64_t>(end - start + 1);
    if (n < s->capacity) {
        const uint64_t high = copy_high_bits(s->buff, text + start, n);
        s->buff[n] = '\0';
        s->length = n;
        return high;
    }
    memcpy_d_string(s, text + start, n);
    return 0x80;
}

token *set_token(token *t, const char *text, int32_t start, int32_t end, int32_t type)
{
    t->start = start;
    t->end = end;
    t->type = type;
    set_token_text(t, text, start, end);
    return t;
}

aut_tokenizer_engine *engine_of(token *t)
{
    if (t->kind_data == nullptr)
        t->kind_data = init_aut_tokenizer_engine();   // a token made before the resource came
    return static_cast<aut_tokenizer_engine *>(t->kind_data);
}

// The direct-access form read with its target width fixed and its bounds taken once: the
// walk the longest-match search makes over every byte of a text, which aut_walk would
// otherwise decide afresh at each step. The same answers as aut_walk for byte letters.
template <class Target>
class direct_walk {
public:
    // at: the tokenizer whose loop tables describe dir, or null.
    direct_walk(const at_dir_13 *dir, const Target *targets, const aut_tokenizer *at = nullptr)
        : check_(dir->check), targets_(targets), filler_(dir->filler), final_mark_(dir->final_mark),
          bases_(dir->len >= kRow ? uint64_t{dir->len} - kRow + 1 : 0)
    {
        if (at != nullptr) {
            loop_states_[0] = at->loop_states[0];
            loop_states_[1] = at->loop_states[1];
            loops_[0] = at->loops[0];
            loops_[1] = at->loops[1];
            starts_ = at->start_steps;
        }
    }
    uint32_t step(uint32_t s, uint32_t letter) const
    {
        if (letter == filler_ || letter == final_mark_ || s >= bases_)
            return QV_NONE;
        const uint32_t cell = s + letter;
        return check_[cell] == letter ? targets_[cell] : QV_NONE;
    }
    // The target of the start state on a byte.
    uint32_t start(uint32_t letter) const { return starts_ != nullptr ? starts_[letter] : step(0, letter); }
    int32_t type(uint32_t s) const
    {
        if (s >= bases_)
            return 0;
        const uint32_t cell = s + final_mark_;
        return check_[cell] == final_mark_ ? static_cast<int32_t>(targets_[cell]) : 0;
    }
    // Whether letter leads s, a state whose row lies in the arrays, back to s. No branch:
    // the row's cells are read whatever the letter.
    bool loops(uint32_t s, uint32_t letter) const
    {
        const uint32_t cell = s + letter;
        return (check_[cell] == letter) & (targets_[cell] == s) & (letter != filler_) & (letter != final_mark_);
    }
    // The loop table of s, or null when s has none.
    const uint8_t *loop_table(uint32_t s) const
    {
        return s == loop_states_[0] ? loops_[0] : s == loop_states_[1] ? loops_[1] : nullptr;
    }
    // The first position from j on whose byte does not lead s (as loops) back to s, or where
    // the text or the limit ends.
    int32_t spin(uint32_t s, const char *text, int32_t j, int32_t limit) const
    {
        while (!ends_at(text, j, limit) && loops(s, byte_at(text, j)))
            j++;
        return j;
    }

private:
    static constexpr uint32_t kRow = 256;
    const uint8_t *check_;
    const Target *targets_;
    uint32_t filler_;
    uint32_t final_mark_;
    uint64_t bases_;   // a state's row lies in the arrays only below this
    uint32_t loop_states_[2] = {QV_NONE, QV_NONE};
    const uint8_t *loops_[2] = {nullptr, nullptr};
    const uint32_t *starts_ = nullptr;
};

// The two states that the most bytes lead back to themselves among those a byte enters
// from the start state and stays in, and their tables.
template <class Walk>
void fill_loops(aut_tokenizer *at, const Walk &w)
{
    uint32_t counts[2] = {0, 0};
    for (uint32_t b = 1; b < 256; b++) {
        const uint32_t s = w.step(0, b);
        if (s == QV_NONE || s == at->loop_states[0] || s == at->loop_states[1] || w.step(s, b) != s)
            continue;
        uint32_t n = 0;
        for (uint32_t c = 1; c < 256; c++)
            n += w.step(s, c) == s ? 1 : 0;
        if (n > counts[0]) {
            at->loop_states[1] = at->loop_states[0];
            counts[1] = counts[0];
            at->loop_states[0] = s;
            counts[0] = n;
        } else if (n > counts[1]) {
            at->loop_states[1] = s;
            counts[1] = n;
        }
    }
    for (int k = 0; k < 2; k++)
        for (uint32_t c = 1; at->loop_states[k] != QV_NONE && c < 256; c++)
            at->loops[k][c] = w.step(at->loop_states[k], c) == at->loop_states[k] ? 1 : 0;
    for (uint32_t c = 0; c < 256; c++)
        at->start_steps[c] = w.step(0, c);
}

// The first position from i on whose byte table does not hold (NUL never), or limit.
inline int32_t table_spin(const uint8_t *table, const char *text, int32_t i, int32_t limit)
{
    const auto *q = reinterpret_cast<const unsigned char *>(text) + i;
    const auto *from = q;
    for (int64_t room = int64_t{limit} - i; room > 0 && table[*q] != 0; room--)
        q++;
    return i + static_cast<int32_t>(q - from);
}

// The longest match from pos on (a run of punctuation marks one mark at a time); *high
// gets the high bits of its bytes (zero: ASCII; nonzero also when not looked at). Characters
// that start no token are skipped.
template <class Walk>
[[gnu::noinline]] token *longest_match(token *t, int32_t pos, const char *text, int32_t limit, const Walk &w,
                                       uint64_t *high)
{
    int32_t p = pos;
    for (;;) {
        uint32_t s = QV_NONE;
        for (; !ends_at(text, p, limit); p++)
            if ((s = w.start(byte_at(text, p))) != QV_NONE)
                break;
        if (s == QV_NONE)
            return nullptr;
        int32_t type = w.type(s);
        int32_t best_end = -1;
        int32_t best_type = 0;
        if (type != 0) {
            best_end = p;
            best_type = type;
        }
        for (int32_t i = p + 1;; i++) {
            // s is the state after byte i - 1. One with a loop table (a word's letters) takes
            // the bytes it leads back to itself by one lookup each, none waiting for the step
            // before it. A run of punctuation marks stops at its second mark below instead.
            if constexpr (requires { w.loop_table(s); }) {
                if (const uint8_t *table = type != TOKEN_PUNCT ? w.loop_table(s) : nullptr; table != nullptr) {
                    const int32_t j = i;
                    i = table_spin(table, text, i, limit);
                    if (i != j && type != 0) {
                        best_end = i - 1;
                        best_type = type;
                    }
                }
            }
            if (ends_at(text, i, limit))
                break;
            const uint32_t next = w.step(s, byte_at(text, i));
            if (next == QV_NONE)
                break;
            if (next != s) {
                s = next;
                type = w.type(s);
            } else if constexpr (requires { w.spin(s, text, i, limit); }) {
                // A state without a table that leads back to itself: the bytes after are
                // tested against its row alone.
                if (type != TOKEN_PUNCT) {
                    const int32_t j = w.spin(s, text, i + 1, limit);
                    if (type != 0) {
                        best_end = j - 1;
                        best_type = type;
                    }
                    i = j - 1;
                    continue;
                }
            }
            if (type == 0)
                continue;
            // A run of punctuation marks comes out one mark at a time.
            if (type == TOKEN_PUNCT && best_type == TOKEN_PUNCT)
                break;
            best_end = i;
            best_type = type;
        }
        if (best_end >= 0) {
            t->start = p;
            t->end = best_end;
            t->type = best_type;
            *high = set_token_text(t, text, p, best_end);
            return t;
        }
        p++;
        if (ends_at(text, p, limit))
            return nullptr;
    }
}

// Most tokens are a word: bytes that start no token, then a byte that enters a state with a
// loop table, its letters, and a byte that leads nowhere (or the end). Cut here, as
// longest_match cuts it, in a walk small enough to stay in registers; false for any other
// token, which longest_match then cuts from pos.
template <class Walk>
[[gnu::always_inline]] inline bool plain_word(token *t, int32_t pos, const char *text, int32_t limit, const Walk &w,
                                              uint64_t *high)
{
    uint32_t s = QV_NONE;
    int32_t p = pos;
    for (; !ends_at(text, p, limit); p++)
        if ((s = w.start(byte_at(text, p))) != QV_NONE)
            break;
    if (s == QV_NONE)
        return false;
    const int32_t type = w.type(s);
    const uint8_t *table = w.loop_table(s);
    if (type == 0 || type == TOKEN_PUNCT || table == nullptr)
        return false;
    const int32_t i = table_spin(table, text, p + 1, limit);
    if (!ends_at(text, i, limit) && w.step(s, byte_at(text, i)) != QV_NONE)
        return false;
    t->start = p;
    t->end = i - 1;
    t->type = type;
    *high = set_token_text(t, text, p, i - 1);
    return true;
}

template <class Target>
[[gnu::always_inline]] inline token *direct_longest(token *t, int32_t pos, const char *text, int32_t limit,
                                                    const direct_walk<Target> &w, bool looped, uint64_t *high)
{
    if (looped && plain_word(t, pos, text, limit, w, high))
        return t;
    return longest_match(t, pos, text, limit, w, high);
}

[[gnu::always_inline]] inline token *find_longest(token *t, int32_t pos, const char *text, int32_t limit,
                                                 const aut_tokenizer *at, uint64_t *high)
{
    common_start(t, pos);
    const fso *f = at->automaton;
    if (f != nullptr && f->type == FSO_AT_DIR_13) {
        const auto *dir = static_cast<const at_dir_13 *>(f->surface);
        const aut_tokenizer *loops = at->loops_of == f ? at : nullptr;
        if (dir->targets32 != nullptr)
            return direct_longest(t, pos, text, limit, direct_walk<uint32_t>(dir, dir->targets32, loops),
                                  loops != nullptr, high);
        return direct_longest(t, pos, text, limit, direct_walk<uint16_t>(dir, dir->targets16, loops),
                              loops != nullptr, high);
    }
    aut_walk w(at->automaton);
    if (!w.ok())
        return nullptr;
    return longest_match(t, pos, text, limit, w, high);
}

// Characters that start no token are skipped; QV_NONE when the text or the limit ends first.
template <class Walk>
int32_t skip(const Walk &w, const char *text, int32_t p, int32_t limit)
{
    while (!ends_at(text, p, limit)) {
        if (w.step(0, byte_at(text, p)) != QV_NONE)
            return p;
        p++;
    }
    return QV_NONE;
}

}  // namespace

token *find_token_from_pos_aut_tokenizer(token *t, int32_t pos, const char *text, int32_t limit, aut_tokenizer *at)
{
    uint64_t high = 0;
    return find_longest(t, pos, text, limit, at, &high);
}

token *find_token_from_pos_with_lookahead_aut_tokenizer(token *t, int32_t pos, const char *text, int32_t limit,
                                                        aut_tokenizer *at)
{
    if (at->lookahead == 0)
        return find_token_from_pos_aut_tokenizer(t, pos, text, limit, at);
    common_start(t, pos);
    aut_walk w(at->automaton);
    aut_tokenizer_engine *e = engine_of(t);
    if (!w.ok() || e == nullptr)
        return nullptr;
    int32_t p = skip(w, text, pos, limit);
    if (p == static_cast<int32_t>(QV_NONE))
        return nullptr;
    const auto trail = static_cast<uint32_t>(at->lookahead_letter);
    std::vector<aut_tokenizer_config> &stack = *e->stack;
    std::vector<int32_t> &sub_starts = *e->sub_starts;
    for (;;) {
        stack.clear();
        sub_starts.clear();
        t->nb_subtokens = 0;
        stack.push_back({p, 0, -1});
        bool have = false;
        int32_t best_type = 0, best_end = 0, best_mark = -1;
        while (!stack.empty()) {
            const aut_tokenizer_config c = stack.back();
            stack.pop_back();
            const int32_t q = c.position;
            if (q > p) {
                if (const int32_t type = w.type(c.state); type != 0) {
                    const int32_t end = q - 1;
                    if (!have || end >= best_end || (end == best_end - 1 && best_mark != -1 && c.mark == -1)) {
                        have = true;
                        best_type = type;
                        best_end = end;
                        best_mark = c.mark;
                    }
                }
            }
            if (w.direct()) {
                if (const uint32_t to = w.step(c.state, AUT_TOKENIZER_SUB_START); to != QV_NONE) {
                    stack.push_back({q, to, c.mark});
                    sub_starts.push_back(q);
                }
            }
            if (q > p) {
                if (c.mark == -1) {
                    if (const uint32_t to = w.step(c.state, trail); to != QV_NONE)
                        stack.push_back({q, to, q - 1});
                }
                if (w.direct()) {
                    if (const uint32_t to = w.step(c.state, AUT_TOKENIZER_SUB_END); to != QV_NONE) {
                        stack.push_back({q, to, c.mark});
                        if (!sub_starts.empty()) {
                            const int32_t from = sub_starts.back();
                            sub_starts.pop_back();
                            if (from < q) {
                                memcpy_d_string(e->work, text + from, static_cast<uint64_t>(q - from));
                                if (set_at_d_strings(t->subtokens, static_cast<uint32_t>(t->nb_subtokens),
                                                     get_buff_d_string(e->work)))
                                    t->nb_subtokens++;
                            }
                        }
                    }
                }
            }
            if (!ends_at(text, q, limit)) {
                if (const uint32_t to = w.step(c.state, byte_at(text, q)); to != QV_NONE)
                    stack.push_back({q + 1, to, c.mark});
            }
        }
        if (have)
            return set_token(t, text, p, best_mark != -1 ? best_mark : best_end, best_type);
        p++;
        if (ends_at(text, p, limit))
            return nullptr;
    }
}

token *find_token_from_pos_with_lookahead_and_compound_aut_tokenizer(token *t, int32_t pos, const char *text,
                                                                     int32_t limit, aut_tokenizer *at)
{
    aut_tokenizer_engine *e = engine_of(t);
    aut_walk w(at->compound_automaton);
    if (e == nullptr || !w.ok())
        return find_token_from_pos_with_lookahead_aut_tokenizer(t, pos, text, limit, at);
    if (e->first == nullptr && (e->first = init_token()) == nullptr)
        return nullptr;
    clear_d_string(e->compound_text);
    uint32_t state = 0;
    bool recorded = false;
    int32_t compound = 0, compound_end = 0;
    uint64_t compound_length = 0;
    int32_t first_start = 0, previous_end = 0;
    for (int32_t at_pos = pos, n = 0;; n++) {
        if (find_token_from_pos_with_lookahead_aut_tokenizer(t, at_pos, text, limit, at) == nullptr) {
            if (n == 0)
                return nullptr;
            break;
        }
        if (n == 0) {
            first_start = t->start;
            cp_token(e->first, t);
        } else {
            state = w.step(state, '/');
            if (state == QV_NONE)
                break;
            memcat_d_string(e->compound_text, text + previous_end + 1, static_cast<uint64_t>(t->start - previous_end - 1));
        }
        const char *word = get_buff_d_string(t->text);
        const uint64_t length = last_c_d_string(t->text);
        uint64_t i = 0;
        for (; i < length; i++) {
            state = w.step(state, static_cast<uint8_t>(word[i]));
            if (state == QV_NONE)
                break;
            d_string_add_char(e->compound_text, word[i]);
        }
        if (i < length)
            break;
        if (const int32_t type = w.type(state); type > 0 && static_cast<uint32_t>(type - 1) < at->nb_compounds) {
            recorded = true;
            compound = type - 1;
            compound_end = t->end;
            compound_length = last_c_d_string(e->compound_text);
        }
        previous_end = t->end;
        at_pos = t->end + 1;
    }
    if (t->categories == nullptr)
        t->categories = init_d_string(10);
    if (t->categories != nullptr)
        clear_d_string(t->categories);
    t->nb_categories = 0;
    if (!recorded) {
        cp_token(t, e->first);
        return t;
    }
    // Word numbers stay as the last search set them: the first token's plus the run's length.
    t->start = first_start;
    t->end = compound_end;
    memcpy_d_string(t->text, get_buff_d_string(e->compound_text), compound_length);
    t->type = at->compound_types[compound];
    if (at->compound_starts != nullptr && t->categories != nullptr) {
        for (uint32_t c = at->compound_starts[compound]; c < at->nb_categories; c++) {
            const int32_t category = at->categories[c];
            if (category == AUT_TOKENIZER_LIST_END)
                break;
            if (category < 0 || static_cast<uint32_t>(category) >= at->nb_category_names || at->category_names == nullptr)
                continue;
            const char *name = get_at_static_d_strings(static_cast<uint32_t>(category), at->category_names);
            memcat_d_string(t->categories, name, strlen(name) + 1);
            t->nb_categories++;
        }
    }
    return t;
}

token *find_token_from_pos_with_contraction_aut_tokenizer(token *t, aut_tokenizer *at)
{
    if (at->contraction_automaton == nullptr || at->part_alphabet == nullptr) {
        t->contraction_index = QV_NONE;
        return t;
    }
    if (t->contraction_index == static_cast<int32_t>(QV_NONE)) {
        aut_walk w(at->contraction_automaton);
        const char *word = get_buff_d_string(t->text);
        uint32_t s = w.ok() ? 0 : QV_NONE;
        for (uint64_t i = 0, n = last_c_d_string(t->text); i < n && s != QV_NONE; i++)
            s = w.step(s, static_cast<uint8_t>(word[i]));
        const int32_t type = s != QV_NONE ? w.type(s) : 0;
        if (type <= 0 || static_cast<uint32_t>(type - 1) >= at->nb_contractions)
            return t;
        const uint32_t k = static_cast<uint32_t>(type - 1);
        const uint32_t first = at->contraction_first_parts[k];
        if (first >= at->nb_parts || at->contraction_part_counts[k] == 0)
            return t;
        t->contraction_index = static_cast<int32_t>(k);
        t->contraction_part = 0;
        t->contraction_end = t->end;
        getDString_alph_o(at->part_alphabet, t->text, static_cast<uint32_t>(at->part_strings[first]));
        t->start += at->part_offsets[first];
        if (at->contraction_part_counts[k] > 1)
            t->end = t->start + static_cast<int32_t>(last_c_d_string(t->text)) - 1;
        return t;
    }
    const auto k = static_cast<uint32_t>(t->contraction_index);
    t->contraction_part++;
    const auto part = static_cast<uint32_t>(t->contraction_part);
    if (k >= at->nb_contractions || part >= at->contraction_part_counts[k] ||
        at->contraction_first_parts[k] + part >= at->nb_parts) {
        t->contraction_index = QV_NONE;   // the contraction is done
        return t;
    }
    const uint32_t p = at->contraction_first_parts[k] + part;
    getDString_alph_o(at->part_alphabet, t->text, static_cast<uint32_t>(at->part_strings[p]));
    t->start += at->part_offsets[p];
    t->end = part + 1 == at->contraction_part_counts[k] ? t->contraction_end
                                                         : t->start + static_cast<int32_t>(last_c_d_string(t->text)) - 1;
    t->word_start++;
    t->word_end++;
    return t;
}

token *update_token_type_from_pos_with_aut_tokenizer(token *t, aut_tokenizer *at)
{
    if (at->known_types == nullptr)
        return t;
    aut_walk w(at->known_types);
    if (!w.ok())
        return t;
    const char *word = get_buff_d_string(t->text);
    const auto n = static_cast<int64_t>(last_c_d_string(t->text));
    int64_t i = 0;
    while (i < n) {
        uint32_t s = w.step(0, static_cast<uint8_t>(word[i]));
        if (s == QV_NONE) {
            i++;
            continue;
        }
        int64_t j = i + 1;
        int32_t type = w.type(s);
        while (type == 0 && j < n) {
            s = w.step(s, static_cast<uint8_t>(word[j]));
            if (s == QV_NONE)
                break;
            j++;
            type = w.type(s);
        }
        if (type != 0) {
            if (i == 0) {
                t->type = type;
                t->end = t->start + static_cast<int32_t>(j) - 1;
                set_last_char_pos_d_string(t->text, static_cast<uint64_t>(j));
            } else {
                t->end = t->start + static_cast<int32_t>(i) - 1;
                set_last_char_pos_d_string(t->text, static_cast<uint64_t>(i));
            }
            get_buff_d_string(t->text)[last_c_d_string(t->text)] = 0;
            return t;
        }
        i = j + 1;   // the walk restarts after the byte that failed
    }
    return t;
}

token *update_token_type_from_pos_with_aut_tokenizer_old(token *t, aut_tokenizer *at)
{
    if (at->known_types == nullptr)
        return t;
    aut_walk w(at->known_types);
    if (!w.ok())
        return t;
    const char *word = get_buff_d_string(t->text);
    uint32_t s = 0;
    for (uint64_t i = 0, n = last_c_d_string(t->text); i < n; i++)
        if ((s = w.step(s, static_cast<uint8_t>(word[i]))) == QV_NONE)
            return t;
    t->type = w.type(s);
    return t;
}

namespace {

// Every one of the n bytes at p from 1 to 127. Overlapping loads cover a tail shorter
// than a word without reading past the n bytes. A byte below 128 plus 127 sets its high
// bit exactly when it is not 0, and carries into no other byte.
bool is_ascii(const unsigned char *p, uint64_t n)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull, kLow = 0x7F7F7F7F7F7F7F7Full;
    const auto word_ok = [](uint64_t w, uint64_t high, uint64_t low) {
        return (w & high) == 0 && ((w + low) & high) == high;
    };
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (!word_ok(w, kHigh, kLow))
            return false;
    }
    if (i == n)
        return true;
    if (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        return word_ok(w, kHigh, kLow);
    }
    if (n >= 4) {
        uint32_t low, top;
        std::memcpy(&low, p, 4);
        std::memcpy(&top, p + n - 4, 4);
        return word_ok(low, kHigh >> 32, kLow >> 32) && word_ok(top, kHigh >> 32, kLow >> 32);
    }
    for (; i < n; i++)
        if (p[i] == 0 || p[i] > 127)
            return false;
    return true;
}

// The arrays of a normaliser in the direct-access form whose outputs are strings of its
// band-1 alphabet (that alphabet in *outputs), or null for any other normaliser.
const mul_dir_4 *direct_arrays(fso *f, alph_o **outputs)
{
    const auto *a = f->type == static_cast<uint32_t>(MUL_DIR_4_TYPE) ? static_cast<const mul_dir_4 *>(f->surface) : nullptr;
    alph_o *out = a != nullptr && f->slots.getAlph != nullptr ? f->slots.getAlph(f, 1) : nullptr;
    if (out == nullptr || out->type == ALPH_CHAR || out->type == ALPH_INT || out->slots.getDString == nullptr ||
        a->key_band != 0 || a->nb_bands < 2 || a->len == 0 || a->targets == nullptr ||
        (a->target_width != 2 && a->target_width != 4) || a->tables == nullptr || a->tables[1] == nullptr)
        return nullptr;
    *outputs = out;
    return a;
}

// What a normaliser without a derived table copies: nothing, so every byte is walked.
constexpr uint8_t kNothingCopied[256] = {};

// A normaliser in the direct-access form read through its arrays: one cell per byte instead
// of a slot call, a transition iterator and a string copy per byte. The token's engine keeps
// the output strings once a letter is met; the tokenizer's record holds the bytes the start
// state copies and returns to (ASCII, for the lowering one), so that a token of those bytes
// alone is its own output without a walk.
class direct_normaliser {
public:
    direct_normaliser(fso *f, const uint8_t *copied, aut_tokenizer_engine *e) : copied_(copied), e_(e)
    {
        a_ = direct_arrays(f, &outputs_);
        if (a_ != nullptr && e_->outputs_of != f) {
            e_->output_spans->clear();
            e_->output_text->clear();
            e_->outputs_of = f;
        }
    }
    bool ok() const { return a_ != nullptr; }

    // Whether every byte of text is one the start state copies.
    bool copies(const d_string *text) const
    {
        const auto *p = reinterpret_cast<const unsigned char *>(get_buff_d_string(text));
        for (uint64_t i = 0, n = last_c_d_string(text); i < n; i++)
            if (copied_[p[i]] == 0)
                return false;
        return true;
    }

    // The output of text into out, as sequ_transduce_ascii_fso gives it: true when the
    // whole text was read and ended on a final state.
    bool transduce(d_string *out, const char *text)
    {
        clear_d_string(out);
        uint32_t s = 0;
        for (const auto *c = reinterpret_cast<const unsigned char *>(text); *c != 0; c++) {
            if (s == 0 && copied_[*c] != 0) {
                const char byte = static_cast<char>(*c);
                if (!append(out, std::string_view(&byte, 1)))
                    return false;
                continue;
            }
            const uint32_t cell = cell_mul_dir_4(a_, s, *c);
            if (cell == MUL_DIR_4_NO_CELL)
                return false;
            std::string_view piece;
            if (!output(entry_mul_dir_4(a_->tables[1], a_->widths[1], cell), &piece) || !append(out, piece))
                return false;
            s = entry_mul_dir_4(a_->targets, a_->target_width, cell);
        }
        return state_type_mul_dir_4(a_, s) != 0;
    }

private:
    static constexpr uint64_t kUnseen = ~uint64_t{0};
    static constexpr uint32_t kMostKept = 1u << 20;   // output letters whose strings are kept

    // Most pieces are a byte or two: written in place while the string has room.
    static bool append(d_string *out, std::string_view piece)
    {
        if (out->length + piece.size() < out->capacity) {
            std::memcpy(out->buff + out->length, piece.data(), piece.size());
            out->length += piece.size();
            out->buff[out->length] = '\0';
            return true;
        }
        return memcat_d_string(out, piece.data(), piece.size()) != 0;
    }

    // The string of an output letter (valid until the next call); false when memory ran out.
    bool output(uint32_t letter, std::string_view *piece)
    {
        std::vector<uint64_t> &spans = *e_->output_spans;
        std::string &text = *e_->output_text;
        if (letter < spans.size() && spans[letter] != kUnseen) {
            *piece = std::string_view(text.data() + (spans[letter] >> 32), spans[letter] & 0xFFFFFFFFu);
            return true;
        }
        // A letter without a string (the empty one among them) writes nothing.
        const bool has = getDString_alph_o(outputs_, e_->work, letter) == 1;
        const uint64_t length = has ? last_c_d_string(e_->work) : 0;
        if (letter >= kMostKept) {
            // Past any alphabet we build: looked up each time rather than sizing the table by it.
            *piece = std::string_view(get_buff_d_string(e_->work), length);
            return true;
        }
        try {
            if (letter >= spans.size())
                spans.resize(uint64_t{letter} + 1, kUnseen);
            spans[letter] = uint64_t{static_cast<uint32_t>(text.size())} << 32 | length;
            text.append(get_buff_d_string(e_->work), length);
        } catch (const std::bad_alloc &) {
            return false;
        }
        *piece = std::string_view(text.data() + (spans[letter] >> 32), length);
        return true;
    }
    const mul_dir_4 *a_ = nullptr;
    alph_o *outputs_ = nullptr;
    const uint8_t *copied_;
    aut_tokenizer_engine *e_;
};

}  // namespace

namespace {

void derive_loops(aut_tokenizer *at)
{
    at->loops_of = nullptr;
    at->loop_states[0] = at->loop_states[1] = QV_NONE;
    std::memset(at->loops, 0, sizeof at->loops);
    const fso *f = at->automaton;
    if (f == nullptr || f->type != FSO_AT_DIR_13)
        return;
    const auto *dir = static_cast<const at_dir_13 *>(f->surface);
    if (dir->targets32 != nullptr)
        fill_loops(at, direct_walk<uint32_t>(dir, dir->targets32));
    else
        fill_loops(at, direct_walk<uint16_t>(dir, dir->targets16));
    at->loops_of = f;
}

}  // namespace

int derive_copied_bytes_aut_tokenizer(aut_tokenizer *at)
{
    if (at == nullptr)
        return 1;
    derive_loops(at);
    std::memset(at->copied, 0, sizeof at->copied);
    at->copies_ascii = 0;
    at->copied_of = at->normaliser;
    alph_o *outputs = nullptr;
    const mul_dir_4 *a = at->normaliser != nullptr ? direct_arrays(at->normaliser, &outputs) : nullptr;
    // The bytes on which a final start state leads back to itself with the byte itself as
    // the output; none when the start state is not final.
    if (a == nullptr || state_type_mul_dir_4(a, 0) == 0)
        return 1;
    const uint64_t refused = qv_refused_allocations();
    d_string *piece = init_d_string(16);
    if (piece == nullptr)
        return 0;
    for (uint32_t b = 1; b < 256; b++) {
        const uint32_t cell = cell_mul_dir_4(a, 0, b);
        if (cell != MUL_DIR_4_NO_CELL && entry_mul_dir_4(a->targets, a->target_width, cell) == 0 &&
            getDString_alph_o(outputs, piece, entry_mul_dir_4(a->tables[1], a->widths[1], cell)) == 1 &&
            last_c_d_string(piece) == 1 && static_cast<unsigned char>(get_buff_d_string(piece)[0]) == b)
            at->copied[b] = 1;
    }
    free_d_string(piece);
    if (qv_refused_allocations() != refused) {   // a string was cut short: trust none
        std::memset(at->copied, 0, sizeof at->copied);
        return 0;
    }
    at->copies_ascii = 1;
    for (uint32_t b = 1; b < 128; b++)
        at->copies_ascii &= at->copied[b];
    return 1;
}

token *get_normalized_token_aut_tokenizer(token *t, aut_tokenizer *at)
{
    if (at->normaliser == nullptr)
        return t;
    // Most words are ASCII, which the lowering normaliser copies: such a word is passed over
    // without a walk, and a fresh token without making its engine.
    const bool derived = at->copied_of == at->normaliser;
    if (derived && at->copies_ascii != 0 &&
        is_ascii(reinterpret_cast<const unsigned char *>(get_buff_d_string(t->text)), last_c_d_string(t->text)))
        return t;
    if (t->scratch == nullptr)
        t->scratch = init_d_string(10);
    if (t->scratch2 == nullptr)
        t->scratch2 = init_d_string(10);
    if (t->scratch == nullptr || t->scratch2 == nullptr)
        return t;
    if (aut_tokenizer_engine *e = engine_of(t); e != nullptr) {
        direct_normaliser direct(at->normaliser, derived ? at->copied : kNothingCopied, e);
        if (direct.ok()) {
            if (direct.copies(t->text))
                return t;
            if (direct.transduce(t->scratch, get_buff_d_string(t->text)))
                memcpy_d_string(t->text, get_buff_d_string(t->scratch), last_c_d_string(t->scratch));
            return t;
        }
    }
    if (sequ_transduce_ascii_fso(t->scratch, get_buff_d_string(t->text), at->normaliser, 0, 1, t->scratch2) != QV_NONE)
        memcpy_d_string(t->text, get_buff_d_string(t->scratch), last_c_d_string(t->scratch));
    return t;
}

token *set_case_type_token_aut_tokenizer(aut_tokenizer *at, token *t)
{
    if (t == nullptr)
        return nullptr;
    switch (t->type) {
    case TOKEN_UNKNOWN:
    case TOKEN_DEFAULT:
    case TOKEN_SIMPLE_WORD:
    case TOKEN_COMPOUND: {
        if (at == nullptr || at->case_map == nullptr || at->case_flag != AUT_TOKENIZER_CASE_ON)
            return t;
        const char *p = get_buff_d_string(t->text);
        const char *end = p + last_c_d_string(t->text);
        int32_t klass = 0;   // every character upper case, also for an empty text
        for (bool first = true; p < end; first = false) {
            int width = 0;
            const uint16_t code = utf8_uni(&width, p);
            const uint16_t lower = get_lower_case_mapping(at->case_map, code);
            const bool upper = lower != 0 && lower != code;
            if (!upper) {
                klass = first ? 7 : 1;
                break;
            }
            p += width > 0 ? width : 1;
        }
        t->case_type = klass;
        return t;
    }
    case TOKEN_NUM:
        t->case_type = 3;
        return t;
    case TOKEN_PUNCT:
    case TOKEN_NEWLINE:
        t->case_type = 5;
        return t;
    default:
        t->case_type = 7;
        return t;
    }
}

namespace {

token *search_from(token *t, aut_tokenizer *at, int32_t pos, const char *text, int32_t limit)
{
    if (at->compound_automaton != nullptr)
        return find_token_from_pos_with_lookahead_and_compound_aut_tokenizer(t, pos, text, limit, at);
    return find_token_from_pos_with_lookahead_aut_tokenizer(t, pos, text, limit, at);
}

// high: the high bits of the token's bytes as cut (zero: ASCII, which a lowering normaliser
// copies, so the word needs no second look).
token *deliver(token *t, aut_tokenizer *at, uint64_t high)
{
    if (high != 0 || at->copied_of != at->normaliser || at->copies_ascii == 0)
        get_normalized_token_aut_tokenizer(t, at);
    if (at->case_map != nullptr)
        set_case_type_token_aut_tokenizer(at, t);
    return t;
}

// Whether a token is the token automaton's longest match and nothing else: no trail
// patterns, compounds, contractions or known types (the standard word tokenizer).
bool longest_match_only(const aut_tokenizer *at)
{
    return at->lookahead == 0 && at->compound_automaton == nullptr && at->known_types == nullptr &&
           (at->contraction_automaton == nullptr || at->part_alphabet == nullptr);
}

// Next-token steps 1 to 3; DEFAULT tokens are skipped in a loop rather than by recursion,
// so a long run of them cannot exhaust the stack. Inlined by force, as are find_longest and
// the plain word's walk: a word then costs one call, not three frames of saved registers.
[[gnu::always_inline]] inline token *next_candidate(token *t, aut_tokenizer *at, const char *text, int32_t limit,
                                                   uint64_t *high)
{
    *high = 0x80;
    if (longest_match_only(at)) {
        // The steps below reduced to what they do then, without a call per step per token.
        for (;;) {
            t->contraction_index = QV_NONE;
            if (find_longest(t, t->end + 1, text, limit, at, high) == nullptr)
                return nullptr;
            t->progress++;
            if (t->type != TOKEN_DEFAULT)
                return t;
        }
    }
    for (;;) {
        find_token_from_pos_with_contraction_aut_tokenizer(t, at);
        if (t->contraction_index == static_cast<int32_t>(QV_NONE)) {
            if (search_from(t, at, t->end + 1, text, limit) == nullptr)
                return nullptr;
            find_token_from_pos_with_contraction_aut_tokenizer(t, at);
        }
        update_token_type_from_pos_with_aut_tokenizer(t, at);
        t->progress++;
        if (t->type != TOKEN_DEFAULT)
            return t;
    }
}

}  // namespace

token *first_token_length_aut_tokenizer(token *t, aut_tokenizer *at, const char *text, int32_t limit)
{
    if (t == nullptr || at == nullptr || text == nullptr)
        return nullptr;
    t->progress = 0;
    t->contraction_index = QV_NONE;
    if (search_from(t, at, 0, text, limit) == nullptr)
        return nullptr;
    find_token_from_pos_with_contraction_aut_tokenizer(t, at);
    update_token_type_from_pos_with_aut_tokenizer(t, at);
    uint64_t high = 0x80;
    if (t->type == TOKEN_DEFAULT && next_candidate(t, at, text, limit, &high) == nullptr)
        return nullptr;
    return deliver(t, at, high);
}

token *next_token_length_aut_tokenizer(token *t, aut_tokenizer *at, const char *text, int32_t limit)
{
    if (t == nullptr || at == nullptr || text == nullptr)
        return nullptr;
    uint64_t high;
    if (next_candidate(t, at, text, limit, &high) == nullptr)
        return nullptr;
    return deliver(t, at, high);
}

token *first_token_aut_tokenizer(token *t, aut_tokenizer *at, const char *text)
{
    return first_token_length_aut_tokenizer(t, at, text, static_cast<int32_t>(QV_NONE));
}

token *next_token_aut_tokenizer(token *t, aut_tokenizer *at, const char *text)
{
    return next_token_length_aut_tokenizer(t, at, text, static_cast<int32_t>(QV_NONE));
}
