// Dictionary walks: the first-step index and the per-representation steps.
#include "qvcjk/dic_walk.h"

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_lt44.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr uint32_t kMaxBands = 16;   // labelsX fills one word per band; dictionaries have one

// Kinds that number their states 0 .. nb_states - 1 bound every target by the count; kinds
// of bases or sparse numbers check states in their own look-ups.
bool numbered(fso *f)
{
    return f->slots.consecutiveStates == nullptr || f->slots.consecutiveStates(f) != 0;
}

}  // namespace

// Labels come from labelX, or from labelsX into a small tuple.
bool dic_walk_readable(const fso *dic)
{
    const fso_slots &x = dic->slots;
    const bool labels = x.labelX != nullptr ||
        (x.labelsX != nullptr && (x.spaceDim == nullptr || x.spaceDim(const_cast<fso *>(dic)) <= kMaxBands));
    return x.getTransX != nullptr && x.freeTransX != nullptr && x.firstTransX != nullptr &&
        x.nextTransX != nullptr && x.arrStateX != nullptr && x.stateType != nullptr && labels;
}

uint32_t dic_walk_label(fso *dic, void *t)
{
    if (dic->slots.labelX != nullptr)
        return dic->slots.labelX(dic, t, 0);
    uint32_t labels[kMaxBands] = {};   // band 0 is all that is read
    dic->slots.labelsX(dic, labels, t);
    return labels[0];
}

bool dic_walk_indexable(const fso *dic)
{
    return dic != nullptr && dic->nb_states > 0 && dic_walk_readable(dic);
}

dic_walk_index *init_dic_walk_index(fso *dic)
{
    if (!dic_walk_indexable(dic))
        return nullptr;
    auto *index = static_cast<dic_walk_index *>(qv_alloc(sizeof(dic_walk_index)));
    if (index == nullptr)
        return nullptr;
    index->dic = dic;
    for (uint32_t &s : index->first)
        s = QV_NONE;
    fso_trans_iterator cursor(dic);
    if (!cursor.ok()) {
        qv_free(index);
        return nullptr;
    }
    const bool bounded = numbered(dic);
    for (void *t = cursor.first(0); t != nullptr; t = cursor.next()) {
        const uint32_t label = dic_walk_label(dic, t);
        if (label >= DIC_WALK_UNITS || index->first[label] != QV_NONE)
            continue;   // only the first transition of a label counts, as in a scan
        const uint32_t target = dic->slots.arrStateX(dic, t);
        if (!bounded || target < dic->nb_states)
            index->first[label] = target;
    }
    return index;
}

void free_dic_walk_index(dic_walk_index *index)
{
    qv_free(index);
}

dic_walker::dic_walker(fso *dic, const dic_walk_index *index, bool scan)
    : dic_(dic), index_(scan || index == nullptr || dic == nullptr || index->dic != dic ? nullptr : index)
{
    if (dic == nullptr)
        return;
    nb_states_ = dic->nb_states;
    bounded_ = numbered(dic);
    if (!scan && dic->type == FSO_AT_L44 && dic->surface != nullptr) {
        // The builder's lists: walked in place, so a walk from every position allocates nothing.
        lists_ = static_cast<const at_l44 *>(dic->surface);
        nb_states_ = lists_->nb_states;
        path_ = path::lists;
        ok_ = nb_states_ > 0;
        return;
    }
    if (!scan && dic->type == FSO_AT_LT44 && dic->surface != nullptr) {
        // The table's pairs of one state lie side by side: scanned without a slot call.
        pairs_ = static_cast<const at_lt44 *>(dic->surface);
        nb_states_ = pairs_->nb_states;
        path_ = path::pairs;
        ok_ = nb_states_ > 0;
        return;
    }
    if (!scan && dic->type == static_cast<uint32_t>(MUL_DIR_4_TYPE) && dic->surface != nullptr) {
        const auto *cells = static_cast<const mul_dir_4 *>(dic->surface);
        if (cells->nb_bands == 1 && cells->key_band == 0) {
            cells_ = cells;   // its look-ups are safe for any base
            path_ = path::cells;
            ok_ = true;
            return;
        }
    }
    if (nb_states_ == 0 && bounded_)
        return;
    if (!dic_walk_readable(dic))
        return;
    cursor_ = dic->slots.getTransX(dic);
    path_ = !scan && dic->slots.firstTransLetX != nullptr ? path::letter : path::scan;
    ok_ = cursor_ != nullptr;
}

dic_walker::~dic_walker()
{
    if (cursor_ != nullptr)
        dic_->slots.freeTransX(dic_, cursor_);
}

uint32_t dic_walker::step_on(uint32_t s, uint16_t c) const
{
    switch (path_) {
    case path::lists:
        if (s >= nb_states_)
            return QV_NONE;
        for (const at_l44_trans *t = lists_->states[s]->trans; t != nullptr; t = t->next)
            if (t->label == c)
                return t->target < nb_states_ ? t->target : QV_NONE;
        return QV_NONE;
    case path::pairs: {
        const uint32_t *pair = first_trans_let_at_lt44(pairs_, s, c);
        return pair != nullptr && pair[1] < nb_states_ ? pair[1] : QV_NONE;
    }
    case path::cells: {
        const uint32_t cell = cell_mul_dir_4(cells_, s, c);
        return cell != MUL_DIR_4_NO_CELL ? target_mul_dir_4(cells_, cell) : QV_NONE;
    }
    case path::letter: {
        void *t = dic_->slots.firstTransLetX(dic_, cursor_, s, c, 0);
        return t != nullptr ? checked(dic_->slots.arrStateX(dic_, t)) : QV_NONE;
    }
    case path::scan:
        break;
    }
    for (void *t = dic_->slots.firstTransX(dic_, cursor_, s); t != nullptr; t = dic_->slots.nextTransX(dic_, t))
        if (dic_walk_label(dic_, t) == c)
            return checked(dic_->slots.arrStateX(dic_, t));
    return QV_NONE;
}

int32_t dic_walker::type(uint32_t s) const
{
    switch (path_) {
    case path::lists:
        return static_cast<int32_t>(lists_->states[s]->type);
    case path::pairs:
        return pairs_->int_types[s];
    case path::cells:
        return state_type_mul_dir_4(cells_, s);
    default:
        return dic_->slots.stateType(dic_, s);
    }
}

int32_t dic_walker::word_type(const uint16_t *word, uint32_t length) const
{
    if (!ok_)
        return 0;
    uint32_t s = 0;
    for (uint32_t j = 0; j < length; j++) {
        s = step(s, word[j]);
        if (s == QV_NONE)
            return 0;
    }
    return type(s);
}

uint32_t dic_walker::prefixes(const uint16_t *text, uint32_t length, dl_tab *lengths, dl_tab *infos) const
{
    uint32_t found = 0;
    words(text, length, [&](uint32_t j, int32_t type) {
        if (set_at_dl_tab(lengths, found, static_cast<int32_t>(j)) == nullptr ||
            set_at_dl_tab(infos, found, type) == nullptr)
            return false;
        found++;
        return true;
    });
    return found;
}
