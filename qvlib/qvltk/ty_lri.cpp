// ty_lri: life cycle of the parse tables and the binding of action functions by name.
#include "qvltk/ty_lri.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/ty_lexer_link.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Manages the memory and use count of parse tables, binds action functions to rules by name, and
// flattens the table automaton into arrays the parser can step through. Tables start empty, get
// their rule rows from alloc_rules_ty_lri, and can be indexed once a table is attached. Rule rows
// and index are freed by separate helpers that also reset pointers and counts, so each part can be
// rebuilt without disturbing the other. Changing the table leaves the index stale until
// index_actions_ty_lri runs again.
void free_rule_rows(ty_lri *t)
{
    qv_free(t->lengths);
    qv_free(t->heads);
    qv_free(t->functions);
    qv_free(t->no_action);
    t->lengths = nullptr;
    t->heads = nullptr;
    t->functions = nullptr;
    t->no_action = nullptr;
    t->nb_rules = 0;
}

void free_index(ty_lri *t)
{
    qv_free(t->action_rows);
    qv_free(t->actions);
    t->action_rows = nullptr;
    t->actions = nullptr;
    t->indexed_states = 0;
}

}   // namespace

ty_lri *init_ty_lri()
{
    auto *t = static_cast<ty_lri *>(qv_alloc0(sizeof(ty_lri)));
    if (t == nullptr)
        return nullptr;
    t->end_letter = QV_NONE;
    t->root_letter = QV_NONE;
    t->action_names = init_d_strings(10);
    if (t->action_names == nullptr) {
        qv_free(t);
        return nullptr;
    }
    return t;
}

// Counts 0 and 1 both mean the last use, since new tables start at 0. With a count of 2, the first
// call leaves 1 and the second releases everything.
void rm_ty_lri(ty_lri *t, int32_t owner)
{
    if (t == nullptr || t->owner != owner)
        return;
    if (t->count > 1) {
        t->count--;
        return;
    }
    release_lexer_ty(t->lexer);
    if (t->alph != nullptr)
        rm_alph_o(t->alph, 0);
    rm_fsobject(t->table);
    rm_d_strings(t->action_names, 0);
    free_rule_rows(t);
    free_index(t);
    qv_free(t);
}

// Old rows and their bindings are dropped first, even if the new allocation then fails. nb_rules
// is set last, so it stays 0 unless all four arrays exist.
int alloc_rules_ty_lri(ty_lri *t, uint32_t n)
{
    free_rule_rows(t);
    clear_d_strings(t->action_names);
    // At least one cell is requested, so a null pointer below means lack of memory even for n = 0.
    const uint64_t cells = n == 0 ? 1 : n;
    t->lengths = static_cast<uint32_t *>(qv_alloc0(cells * sizeof(uint32_t)));
    t->heads = static_cast<uint32_t *>(qv_alloc0(cells * sizeof(uint32_t)));
    t->functions = static_cast<ty_action *>(qv_alloc0(cells * sizeof(ty_action)));
    t->no_action = static_cast<uint8_t *>(qv_alloc0(cells));
    if (t->lengths == nullptr || t->heads == nullptr || t->functions == nullptr || t->no_action == nullptr) {
        free_rule_rows(t);
        return 0;
    }
    t->nb_rules = n;
    return 1;
}

// The loop does not stop at the first match, because several rules may share one action name and
// all of them need the function.
int map_callback_to_name_ty_lri(ty_lri *t, const char *name, ty_action function)
{
    int bound = 0;
    for (uint32_t r = 0; r < t->nb_rules; r++) {
        if (strcmp(get_at_d_strings(nullptr, t->action_names, r), name) == 0) {
            t->functions[r] = function;
            bound = 1;
        }
    }
    if (!bound)
        QV_RAISE(QV_ERR_ERROR, "Unable to map callback \"%s\" to any known name.\n", name);
    return bound;
}

void set_accept_callback_ty_lri(ty_lri *t, ty_action function) { t->accept = function; }
ty_action get_accept_callback_ty_lri(const ty_lri *t) { return t->accept; }

ty_action get_callback_ty_lri(uint8_t *no_action, uint32_t rule, const ty_lri *t)
{
    if (rule >= t->nb_rules) {
        if (no_action != nullptr)
            *no_action = 1;
        return nullptr;
    }
    if (no_action != nullptr)
        *no_action = t->no_action[rule];
    return t->functions[rule];
}

const char *get_action_name_ty_lri(const ty_lri *t, uint32_t rule)
{
    return rule < t->nb_rules ? get_at_d_strings(nullptr, t->action_names, rule) : "";
}

uint32_t get_text_token_id_ty_lri(const ty_lri *t)
{
    return t->lexer != nullptr ? text_letter_ty(t->lexer) : QV_NONE;
}

int action_shift_ty_lri() { return 0; }
int action_reduce_ty_lri() { return 0; }

// For each state, collects the cells, sorts them and keeps one per symbol. Cells (4, 5, 9), (4, 0,
// 3) and (7, 1, 2) become (4, 0, 3) and (7, 1, 2): on symbol 4 the shift, kind 0, beats the
// reduction by rule 3, kind 5. Between two reductions the lower rule wins.
int index_actions_ty_lri(ty_lri *t)
{
    // The old index goes first, so any failure leaves indexed_states at 0, which marks tables
    // without an index.
    free_index(t);
    fso *f = t->table;
    if (f == nullptr || f->slots.getTransX == nullptr || f->slots.firstTransX == nullptr ||
        f->slots.nextTransX == nullptr || f->slots.labelsX == nullptr || f->slots.arrStateX == nullptr ||
        f->slots.spaceDim == nullptr || f->slots.spaceDim(f) != 2)
        return 0;
    const uint32_t nb_states = f->nb_states;
    std::vector<uint32_t> rows;
    std::vector<uint32_t> actions;
    rows.reserve(static_cast<size_t>(nb_states) + 1);
    {
        fso_trans_iterator it(f);
        if (!it.ok())
            return 0;
        for (uint32_t s = 0; s < nb_states; s++) {
            // Offsets count triples, not words: 6 words stored so far give offset 2.
            rows.push_back(static_cast<uint32_t>(actions.size() / 3));
            const size_t row_start = actions.size();
            for (void *c = it.first(s); c != nullptr; c = it.next()) {
                uint32_t cell[2];
                f->slots.labelsX(f, cell, c);
                actions.insert(actions.end(), {cell[0], cell[1], f->slots.arrStateX(f, c)});
            }
            // The first action on a symbol in (symbol, kind) order is the one the parser takes.
            const size_t n = (actions.size() - row_start) / 3;
            std::vector<std::array<uint32_t, 3>> row(n);
            for (size_t k = 0; k < n; k++)
                row[k] = {actions[row_start + 3 * k], actions[row_start + 3 * k + 1], actions[row_start + 3 * k + 2]};
            // Stability keeps the table's own order for cells equal in symbol and kind, so the
            // first of them is retained.
            std::stable_sort(row.begin(), row.end(), [](const auto &a, const auto &b) {
                return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1];
            });
            // The raw cells of this state are cut off and replaced by the sorted, reduced ones;
            // earlier states stay as they are.
            actions.resize(row_start);
            for (size_t k = 0; k < n; k++)
                if (k == 0 || row[k][0] != row[k - 1][0])
                    actions.insert(actions.end(), row[k].begin(), row[k].end());
        }
    }
    // The closing offset lets state s span rows[s] to rows[s + 1], the last state included. Two
    // states with 2 and 1 actions give 0, 2, 3.
    rows.push_back(static_cast<uint32_t>(actions.size() / 3));
    t->action_rows = static_cast<uint32_t *>(qv_alloc(rows.size() * sizeof(uint32_t)));
    t->actions = static_cast<uint32_t *>(qv_alloc((actions.empty() ? 1 : actions.size()) * sizeof(uint32_t)));
    if (t->action_rows == nullptr || t->actions == nullptr) {
        free_index(t);
        return 0;
    }
    std::copy(rows.begin(), rows.end(), t->action_rows);
    std::copy(actions.begin(), actions.end(), t->actions);
    t->indexed_states = nb_states;
    return 1;
}
