// String matching over the fso slots. The anchored and lower-cased texts are never built:
// the walk reads its letters through one function that puts the anchor letters around the
// caller's bytes, so a call costs one iterator and no copy of the text. Callers without an
// iterator of their own and a text long for the automaton get the dense walk instead.
#include "qvfs/algo/fso_match.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "qvfs/algo/fso_byte_table.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/core/props.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"

namespace {

const char marker_loop[] = "Group markers loop at state %u\n";
constexpr uint64_t DENSE_TEXT_FACTOR = 4;   // text bytes per state that repay a table

// A stack of integers on the call's stack while short; the heap only for deep nesting.
class small_ints {
public:
    small_ints() = default;
    small_ints(const small_ints &) = delete;
    small_ints &operator=(const small_ints &) = delete;
    void clear() { size_ = 0; }
    uint32_t size() const { return size_; }
    int32_t at(uint32_t i) const { return data_[i]; }
    int32_t pop() { return data_[--size_]; }
    void push(int32_t v)
    {
        if (size_ == capacity_) {
            std::vector<int32_t> bigger(size_t{capacity_} * 2);
            std::copy(data_, data_ + size_, bigger.begin());
            heap_.swap(bigger);
            data_ = heap_.data();
            capacity_ = static_cast<uint32_t>(heap_.size());
        }
        data_[size_++] = v;
    }

private:
    static constexpr uint32_t LOCAL = 32;
    int32_t local_[LOCAL];
    std::vector<int32_t> heap_;
    int32_t *data_ = local_;
    uint32_t size_ = 0;
    uint32_t capacity_ = LOCAL;
};

struct match_out {
    dl_tab *positions;
    dl_tab *values;
    dl_tab *group_counts;
    dl2_tab *groups;
    uint32_t count = 0;
    bool failed = false;   // a table refused to grow: the count stays what was stored

    void add(int64_t start, int64_t end, int32_t value, const small_ints *list, uint32_t nb_groups)
    {
        const uint32_t m = count;
        bool ok = true;
        if (positions != nullptr)
            ok = set_at_dl_tab(positions, 2 * m, static_cast<int32_t>(start)) != nullptr &&
                 set_at_dl_tab(positions, 2 * m + 1, static_cast<int32_t>(end)) != nullptr;
        if (ok && values != nullptr)
            ok = set_at_dl_tab(values, m, value) != nullptr;
        if (ok && list != nullptr) {
            ok = set_at_dl_tab(group_counts, m, static_cast<int32_t>(nb_groups)) != nullptr;
            for (uint32_t j = 0; ok && j < 2 * nb_groups; j++)
                ok = set_at_dl2_tab(groups, m, j, list->at(j)) != nullptr;
        }
        if (ok)
            count++;
        else
            failed = true;
    }
};

class matcher {
public:
    matcher(fso *f, const char *text, bool lower, void *iterator = nullptr)
        : f_(f), text_(reinterpret_cast<const unsigned char *>(text)), lower_(lower), own_(iterator == nullptr)
    {
        len_ = strlen(text);
        props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
        off_ = p != nullptr && p->start_anchor != 0 ? 1 : 0;
        n_ = len_ + off_ + (p != nullptr && p->end_anchor != 0 ? 1 : 0);
        if (own_)
            t_ = made_.emplace(f).get();
        else
            t_ = iterator;
    }
    matcher(const matcher &) = delete;
    matcher &operator=(const matcher &) = delete;

    bool usable() const { return t_ != nullptr; }

    uint32_t run(match_out *out, uint32_t mode, bool grouping, bool tracking);

private:
    uint32_t letter(uint64_t k) const
    {
        if (k < off_)
            return MATCH_START_ANCHOR;
        const uint64_t at = k - off_;
        if (at >= len_)
            return MATCH_END_ANCHOR;
        return lower_ ? static_cast<uint32_t>(tolower(text_[at])) : text_[at];
    }
    // The target of s's first transition labelled l on band 0, or QV_NONE.
    uint32_t step(uint32_t s, uint32_t l)
    {
        if (f_->slots.firstTransLetX != nullptr) {
            void *x = f_->slots.firstTransLetX(f_, t_, s, l, 0);
            return x != nullptr ? f_->slots.arrStateX(f_, x) : QV_NONE;
        }
        for (void *x = f_->slots.firstTransX(f_, t_, s); x != nullptr; x = f_->slots.nextTransX(f_, x))
            if (f_->slots.labelX(f_, x, 0) == l)
                return f_->slots.arrStateX(f_, x);
        return QV_NONE;
    }
    // Caller coordinates: where a walk from automaton index i starts, and the last byte
    // read when the walk's next letter is at k (start - 1 when none was).
    int64_t start_of(uint64_t i) const { return i > off_ ? static_cast<int64_t>(i - off_) : 0; }
    int64_t last_of(uint64_t i, uint64_t k) const
    {
        const int64_t last = std::min(static_cast<int64_t>(k) - 1 - static_cast<int64_t>(off_),
                                      static_cast<int64_t>(len_) - 1);
        return std::max(last, start_of(i) - 1);
    }
    int64_t next_of(uint64_t k) const
    {
        const int64_t next = static_cast<int64_t>(k) - static_cast<int64_t>(off_);
        return std::clamp(next, int64_t{0}, static_cast<int64_t>(len_));
    }

    fso *f_;
    const unsigned char *text_;
    bool lower_;
    bool own_;       // the iterator is made here, for this call only
    uint64_t len_;
    uint64_t off_;   // 1 when the letter 2 comes first
    uint64_t n_;     // letters the automaton reads: the text and its anchors
    std::optional<fso_local_iterator> made_;
    void *t_ = nullptr;
};

uint32_t matcher::run(match_out *out, uint32_t mode, bool grouping, bool tracking)
{
    if (mode > MATCH_SHORTEST || len_ == 0)
        return 0;
    small_ints stack;
    small_ints list;
    const small_ints *kept = tracking ? &list : nullptr;
    const uint32_t marker_bound = f_->nb_states + 1;
    bool loop_reported = false;
    for (uint64_t i = 0; i < n_ && !out->failed; i++) {
        uint32_t state = 0;
        uint64_t k = i;
        bool have_best = false;
        int64_t best_end = 0;
        int32_t best_value = 0;
        uint32_t best_groups = 0;
        stack.clear();
        list.clear();
        // True when the walk is over (mode 2 found its match).
        auto reached = [&]() {
            const int32_t v = f_->slots.stateType(f_, state);
            if (v == 0)
                return false;
            const int64_t end = last_of(i, k);
            if (mode == MATCH_LONGEST) {
                have_best = true;
                best_end = end;
                best_value = v;
                best_groups = list.size() / 2;
                return false;
            }
            out->add(start_of(i), end, v, kept, list.size() / 2);
            return mode == MATCH_SHORTEST || out->failed;
        };
        bool over = false;
        // Markers are followed at the end of the text too, or a group closing on the
        // last byte would never match there.
        while (!over) {
            if (grouping) {
                uint32_t marker_steps = 0;
                bool moved = true;
                while (moved && !over) {
                    moved = false;
                    uint32_t x = step(state, MATCH_GROUP_OPEN);
                    if (x != QV_NONE) {
                        state = x;
                        stack.push(static_cast<int32_t>(next_of(k)));
                        moved = true;
                    } else if ((x = step(state, MATCH_GROUP_CLOSE)) != QV_NONE) {
                        state = x;
                        // A close without its open marks no group.
                        if (stack.size() > 0) {
                            list.push(stack.pop());
                            list.push(static_cast<int32_t>(k > i ? last_of(i, k) : next_of(k)));
                        }
                        moved = true;
                        over = reached();
                    }
                    if (moved && ++marker_steps > marker_bound) {
                        if (!loop_reported)
                            QV_RAISE(QV_ERR_ERROR, marker_loop, state);
                        loop_reported = true;
                        over = true;
                    }
                }
                if (over)
                    break;
            }
            if (k >= n_)
                break;
            const uint32_t x = step(state, letter(k));
            if (x == QV_NONE)
                break;
            state = x;
            k++;
            over = reached();
        }
        if (have_best && !out->failed)
            out->add(start_of(i), best_end, best_value, kept, best_groups);
    }
    return out->count;
}

uint32_t match(dl_tab *positions, dl_tab *values, dl_tab *group_counts, dl2_tab *groups, const char *text, fso *f,
               uint32_t mode, bool lower, bool markers, void *iterator = nullptr, bool slots_only = false)
{
    if (f == nullptr || text == nullptr || f->slots.getTransX == nullptr)
        return 0;
    // A caller without an iterator of its own gets the dense walk when the text is long
    // enough to repay the table's build: its rows cost about what walking each state's
    // transitions once costs, and the walk over the slots reads them again at every byte.
    if (!markers && !slots_only && DENSE_TEXT_FACTOR * f->nb_states <= std::strlen(text)) {
        std::unique_ptr<fso_byte_table, void (*)(fso_byte_table *)> table(init_fso_byte_table(f),
                                                                          free_fso_byte_table);
        if (table != nullptr)
            return match_string_fso_byte_table(positions, values, text, table.get(), mode, lower);
    }
    matcher m(f, text, lower, iterator);
    if (!m.usable())
        return 0;
    const bool tracking = markers && group_counts != nullptr && groups != nullptr;
    match_out out{positions, values, tracking ? group_counts : nullptr, tracking ? groups : nullptr};
    return m.run(&out, mode, markers, tracking);
}

}   // namespace

uint32_t match_string_fso_with_info(dl_tab *positions, dl_tab *values, const char *text, fso *f, uint32_t mode)
{
    return match(positions, values, nullptr, nullptr, text, f, mode, false, false);
}

uint32_t match_string_fso_with_info_iterator(dl_tab *positions, dl_tab *values, const char *text, fso *f,
                                             uint32_t mode, void *iterator)
{
    return match(positions, values, nullptr, nullptr, text, f, mode, false, false, iterator, true);
}

uint32_t match_string_fso(dl_tab *positions, const char *text, fso *f, uint32_t mode)
{
    return match(positions, nullptr, nullptr, nullptr, text, f, mode, false, false);
}

uint32_t match_string_fso_insensitive_with_info(dl_tab *positions, dl_tab *values, const char *text, fso *f,
                                                uint32_t mode)
{
    return match(positions, values, nullptr, nullptr, text, f, mode, true, false);
}

uint32_t match_string_fso_insensitive(dl_tab *positions, const char *text, fso *f, uint32_t mode)
{
    return match(positions, nullptr, nullptr, nullptr, text, f, mode, true, false);
}

uint32_t match_string_fso_with_info_group(dl_tab *positions, dl_tab *values, dl_tab *group_counts, dl2_tab *groups,
                                          const char *text, fso *f, uint32_t mode)
{
    return match(positions, values, group_counts, groups, text, f, mode, false, true);
}
