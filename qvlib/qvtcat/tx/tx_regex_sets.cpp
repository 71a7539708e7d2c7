// Regex sets: the table of expression-line sets that final states of the combined regex
// automaton name, and the union that merges the sets where two automata share a final state.
#include "qvtcat/tx/tx_combine.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/tx/tx_data.h"

// get_regex_set_id adds a row only when no equal list is stored, so equal ids mean equal sets and
// ids can be compared without reading the rows.
struct tx_regex_sets {
    dl2_tab *rows;       // row i: set i, ascending line numbers ended by TX_LIST_END
    uint32_t nb_rows;
    std::unordered_multimap<uint64_t, uint32_t> by_content;   // content hash -> row
};

namespace {

// The terminator is not hashed, so an empty list gives the starting value. The list must end with
// TX_LIST_END, as nothing else stops the walk.
uint64_t hash_list(const uint32_t *list)
{
    uint64_t h = 1469598103934665603ULL;
    for (; *list != TX_LIST_END; list++) {
        h ^= *list;
        h *= 1099511628211ULL;
    }
    return h;
}

// The terminator is compared like a number, so a prefix does not pass for the whole: {1, 4}
// against {1, 4, 7} differs at the third place, TX_LIST_END against 7.
bool same_list(const int32_t *row, const uint32_t *list)
{
    for (;; row++, list++) {
        if (static_cast<uint32_t>(*row) != *list)
            return false;
        if (*list == TX_LIST_END)
            return true;
    }
}

}  // namespace

tx_regex_sets *init_tx_regex_sets()
{
    dl2_tab *rows = init_dl2_tab(16);
    if (rows == nullptr)
        return nullptr;
    auto *sets = new (std::nothrow) tx_regex_sets{rows, 0, {}};
    if (sets == nullptr)
        free_dl2_tab(rows);
    return sets;
}

void free_tx_regex_sets(tx_regex_sets *sets)
{
    if (sets == nullptr)
        return;
    free_dl2_tab(sets->rows);
    delete sets;
}

uint32_t nb_rows_tx_regex_sets(const tx_regex_sets *sets)
{
    return sets != nullptr ? sets->nb_rows : 0;
}

uint32_t get_regex_set_id(tx_regex_sets *sets, const uint32_t *list)
{
    if (sets == nullptr || list == nullptr)
        return TX_LIST_END;
    const uint64_t h = hash_list(list);
    const auto [first, last] = sets->by_content.equal_range(h);
    for (auto it = first; it != last; ++it)
        if (same_list(get_line_dl2_tab(sets->rows, it->second), list))
            return it->second;
    // The row is written past the last counted one and becomes a set only when nb_rows moves over
    // it at the end. After a refusal the row is cleared, so the next call starts on it afresh.
    const uint32_t row = sets->nb_rows;
    uint32_t k = 0;
    for (;; k++) {
        if (set_at_dl2_tab(sets->rows, row, k, static_cast<int32_t>(list[k])) == nullptr) {
            clear_line_dl2_tab(sets->rows, row);
            return TX_LIST_END;
        }
        if (list[k] == TX_LIST_END)
            break;
    }
    try {
        sets->by_content.emplace(h, row);
    } catch (const std::bad_alloc &) {
        clear_line_dl2_tab(sets->rows, row);
        return TX_LIST_END;
    }
    sets->nb_rows = row + 1;
    return row;
}

uint32_t merge_regex_sets(uint32_t a, uint32_t b, tx_regex_sets *sets)
{
    if (sets == nullptr || a >= sets->nb_rows || b >= sets->nb_rows)
        return TX_LIST_END;
    if (a == b)
        return a;
    const int32_t *x = get_line_dl2_tab(sets->rows, a);
    const int32_t *y = get_line_dl2_tab(sets->rows, b);
    std::vector<uint32_t> merged;
    try {
        // Both lists ascend, so one pass merges them: {2, 5} and {3, 5, 9} give 2, 3, a single 5,
        // then 9 once the first list has ended. The end tests come before the comparisons so that
        // TX_LIST_END is not ordered as a line number.
        while (static_cast<uint32_t>(*x) != TX_LIST_END || static_cast<uint32_t>(*y) != TX_LIST_END) {
            const auto u = static_cast<uint32_t>(*x), v = static_cast<uint32_t>(*y);
            if (v == TX_LIST_END || (u != TX_LIST_END && u < v)) {
                merged.push_back(u);
                x++;
            } else if (u == TX_LIST_END || v < u) {
                merged.push_back(v);
                y++;
            } else {
                merged.push_back(u);
                x++;
                y++;
            }
        }
        merged.push_back(TX_LIST_END);
    } catch (const std::bad_alloc &) {
        return TX_LIST_END;
    }
    return get_regex_set_id(sets, merged.data());
}

static_dl2_tab *freeze_tx_regex_sets(tx_regex_sets *sets)
{
    if (sets == nullptr)
        return nullptr;
    // The replacement is allocated first: once the frozen table exists nothing more can fail, and
    // on either failure sets keeps its rows. Afterwards ids start again from 0.
    dl2_tab *empty = init_dl2_tab(16);
    if (empty == nullptr)
        return nullptr;
    static_dl2_tab *frozen = dl2_tab_to_static_dl2_tab(sets->rows, sets->nb_rows);
    if (frozen == nullptr) {
        free_dl2_tab(empty);
        return nullptr;
    }
    free_dl2_tab(sets->rows);
    sets->rows = empty;
    sets->nb_rows = 0;
    sets->by_content.clear();
    return frozen;
}

namespace {

struct merge_context {
    tx_regex_sets *sets;
    bool failed;
};

// A state type is a set's row plus one: types 3 and 5 merge rows 2 and 4, and a result in row 7
// comes back as type 8. Type 0 wraps to the largest uint32_t, which merge_regex_sets refuses as
// out of range.
int32_t merge_types(int32_t type_a, int32_t type_b, void *context)
{
    auto *c = static_cast<merge_context *>(context);
    const uint32_t merged =
        merge_regex_sets(static_cast<uint32_t>(type_a) - 1, static_cast<uint32_t>(type_b) - 1, c->sets);
    if (merged == TX_LIST_END) {
        c->failed = true;
        return type_b;
    }
    return static_cast<int32_t>(merged + 1);
}

}  // namespace

fso *union_fso_merge_state_types(fso *a, fso *b, tx_regex_sets *sets)
{
    if (a == nullptr || b == nullptr || sets == nullptr)
        return nullptr;
    merge_context context{sets, false};
    fso *united = union_fso_merge_types(a, b, merge_types, &context);
    if (context.failed) {
        // A state that lost its set would report the wrong lines.
        rm_fsobject(united);
        return nullptr;
    }
    return united;
}
