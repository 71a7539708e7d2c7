// Keyed heaps: the three (key, info) heaps share one body parameterised by how a key is
// stored and compared; the tuple heap and the record heap drive the same sift walks
// (heap_core.h) over their own arrays. Swaps exchange entries in place, so no heap
// allocates while it sifts.
#include "zade/keyed_heaps.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "zade/heap_core.h"

namespace {

// A stored key may have this same value, so only the entry count, as eo_double_info_heap reads it,
// tells an empty heap from a full answer.
constexpr double DOUBLE_HEAP_EMPTY = 100000000.0;   // what pop and top answer on an empty double heap

// Compares instead of subtracting, because the difference of two unsigned keys can wrap: 1 - 2
// would come out as a huge positive number.
int compare_unsigned(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Lexicographic order: the first differing integer decides, so (1, 9) sorts before (2, 0). Tuples
// that agree in all dimension integers give 0.
int compare_tuples(const uint32_t *a, const uint32_t *b, uint32_t dimension)
{
    for (uint32_t k = 0; k < dimension; k++) {
        if (a[k] != b[k])
            return a[k] < b[k] ? -1 : 1;
    }
    return 0;
}

void swap_tuples(uint32_t *a, uint32_t *b, uint32_t dimension)
{
    for (uint32_t k = 0; k < dimension; k++)
        std::swap(a[k], b[k]);
}

// How each (key, info) heap stores and compares its keys. compare gives -1, 0 or 1 for the
// keys of entries a and b; swap and move carry the info along.
struct long_info_keys {
    using heap_type = long_info_heap;
    // Entry 0 has entry 1 as its single child, and from entry 1 on the children of i are 2i and 2i
    // + 1. decrease_key_min_long_info_heap has the matching parent rule i / 2 written out, so the
    // two must change together.
    static constexpr heap_shape shape = HEAP_SHAPE_ROOT_OVER_ONE;
    // The table holds signed integers, but the keys are ordered as unsigned ones: 0x80000000 sorts
    // above 0x7FFFFFFF. The pointer is read from the table on each call, so it stays right after a
    // push has grown the table.
    static uint32_t *keys(const heap_type *h) { return reinterpret_cast<uint32_t *>(h->keys->values); }
    static int compare(const heap_type *h, uint32_t a, uint32_t b) { return compare_unsigned(keys(h)[a], keys(h)[b]); }
    static void swap(heap_type *h, uint32_t a, uint32_t b) { std::swap(keys(h)[a], keys(h)[b]); }
    static void move(heap_type *h, uint32_t from, uint32_t to) { keys(h)[to] = keys(h)[from]; }
    static void free_keys(heap_type *h) { free_dl_tab(h->keys); }
};

struct double_info_keys {
    using heap_type = double_info_heap;
    static constexpr heap_shape shape = HEAP_SHAPE_ZERO_BASED;
    static double *keys(const heap_type *h) { return h->keys->values; }
    static int compare(const heap_type *h, uint32_t a, uint32_t b)
    {
        const double x = keys(h)[a], y = keys(h)[b];
        // A NaN is neither smaller nor greater than any number and so compares as equal to all of
        // them; the heap order means something only for keys that are numbers.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    static void swap(heap_type *h, uint32_t a, uint32_t b) { std::swap(keys(h)[a], keys(h)[b]); }
    static void move(heap_type *h, uint32_t from, uint32_t to) { keys(h)[to] = keys(h)[from]; }
    static void free_keys(heap_type *h) { free_dd_tab(h->keys); }
};

// Keys of dimension integers stored back to back in one table, so entry i starts at integer i *
// dimension. h->dimension must be set before any of these functions runs.
struct n_long_info_keys {
    using heap_type = n_long_info_heap;
    static constexpr heap_shape shape = HEAP_SHAPE_ZERO_BASED;
    static uint32_t *tuple(const heap_type *h, uint32_t i)
    {
        // The product is taken in 64 bits, since i * dimension could wrap in 32.
        return reinterpret_cast<uint32_t *>(h->keys->values) + static_cast<uint64_t>(i) * h->dimension;
    }
    static int compare(const heap_type *h, uint32_t a, uint32_t b)
    {
        return compare_tuples(tuple(h, a), tuple(h, b), h->dimension);
    }
    static void swap(heap_type *h, uint32_t a, uint32_t b) { swap_tuples(tuple(h, a), tuple(h, b), h->dimension); }
    static void move(heap_type *h, uint32_t from, uint32_t to)
    {
        // memcpy needs two separate entries; remove_top keeps to this by returning early when the
        // last entry was also the root.
        memcpy(tuple(h, to), tuple(h, from), sizeof(uint32_t) * h->dimension);
    }
    static void free_keys(heap_type *h) { free_dl_tab(h->keys); }
};

// The shared body of the three (key, info) heaps.
template <class K>
struct keyed_heap {
    using heap_type = typename K::heap_type;

    // The heap's max flag is read at each comparison, not when the lambda is made. Equal keys are
    // never above one another, whichever way the heap runs.
    static auto above(heap_type *h)
    {
        return [h](uint32_t a, uint32_t b) {
            const int order = K::compare(h, a, b);
            return h->max ? order > 0 : order < 0;
        };
    }
    // Key and info must move together, because entry i of the info table belongs to entry i of the
    // key table and nothing else links them.
    static auto swapper(heap_type *h)
    {
        return [h](uint32_t a, uint32_t b) {
            K::swap(h, a, b);
            std::swap(h->infos->values[a], h->infos->values[b]);
        };
    }
    static void sift_up(heap_type *h, uint32_t i) { sift_up_heap_core(i, K::shape, above(h), swapper(h)); }
    // Moves an entry downward only, which is enough when its key now belongs further from the
    // root. An index past the last entry is ignored, so an empty heap passes too.
    static void heapify(heap_type *h, uint32_t i)
    {
        if (i < h->nb_elts)
            sift_down_heap_core(i, h->nb_elts, K::shape, above(h), swapper(h));
    }
    // Room for one more info; false when memory ran out.
    static bool reserve_info(heap_type *h) { return dl_tab_adapt_size(h->infos, h->nb_elts + 1) == 1; }
    // The last entry takes the root's place and sinks.
    static void remove_top(heap_type *h)
    {
        // The heap must not be empty, or the count would wrap. After the decrement nb_elts is the
        // index of the last entry: with 5 entries it becomes 4, and entry 4 is moved to the root.
        h->nb_elts--;
        if (h->nb_elts == 0)
            return;
        K::move(h, h->nb_elts, K::shape.root);
        h->infos->values[K::shape.root] = h->infos->values[h->nb_elts];
        heapify(h, K::shape.root);
    }
    static heap_type *make(int32_t max)
    {
        // Zeroed memory starts nb_elts, count and owner at 0; the init functions set only the
        // tables, max and, for tuples, the dimension.
        auto *h = static_cast<heap_type *>(qv_alloc0(sizeof(heap_type)));
        if (h != nullptr)
            h->max = max;
        return h;
    }
    static void destroy(heap_type *h)
    {
        if (h == nullptr)
            return;
        K::free_keys(h);
        free_dl_tab(h->infos);
        qv_free(h);
    }
    // Drops one reference. A caller whose owner value differs from the heap's changes nothing.
    // With count at 2 the first call lowers it to 1 and the next one frees the heap; a new heap
    // has count 0 and goes at the first call.
    static void rm(heap_type *h, int32_t owner)
    {
        if (h == nullptr || h->owner != owner)
            return;
        if (h->count < 2)
            destroy(h);
        else
            h->count--;
    }
};

using long_info_body = keyed_heap<long_info_keys>;
using double_info_body = keyed_heap<double_info_keys>;
using n_long_info_body = keyed_heap<n_long_info_keys>;

// ---- long_info_heap ----

long_info_heap *init_long_info_heap(uint32_t capacity, int32_t max)
{
    long_info_heap *h = long_info_body::make(max);
    if (h == nullptr)
        return nullptr;
    h->keys = init_dl_tab(capacity);
    h->infos = init_dl_tab(capacity);
    // Both tables are requested before this test, so destroy sees two assigned pointers, of which
    // one or both may be null.
    if (h->keys == nullptr || h->infos == nullptr) {
        long_info_body::destroy(h);
        return nullptr;
    }
    return h;
}

}  // namespace

long_info_heap *init_max_long_info_heap(uint32_t capacity)
{
    return init_long_info_heap(capacity, 1);
}

long_info_heap *init_min_long_info_heap(uint32_t capacity)
{
    return init_long_info_heap(capacity, 0);
}

void rm_long_info_heap(long_info_heap *h, int32_t owner)
{
    long_info_body::rm(h, owner);
}

// Returns the new number of entries, or 0 on failure. Both tables get their room before anything
// is written, so a failed push leaves the entries and their count as they were.
uint32_t push_long_info_heap(long_info_heap *h, uint32_t key, int32_t info)
{
    const uint32_t i = h->nb_elts;
    // The first test keeps i + 1 from wrapping to 0.
    if (i == UINT32_MAX || dl_tab_adapt_size(h->keys, i + 1) != 1 || !long_info_body::reserve_info(h))
        return 0;
    h->keys->values[i] = static_cast<int32_t>(key);
    h->infos->values[i] = info;
    h->nb_elts = i + 1;
    long_info_body::sift_up(h, i);
    return h->nb_elts;
}

// On an empty heap the answer is QV_NONE and *info is left untouched. A key may have that value as
// well, so eo_long_info_heap is the sure test.
uint32_t top_long_info_heap(const long_info_heap *h, int32_t *info)
{
    if (h->nb_elts == 0)
        return QV_NONE;
    if (info != nullptr)
        *info = h->infos->values[0];
    return static_cast<uint32_t>(h->keys->values[0]);
}

uint32_t pop_long_info_heap(long_info_heap *h, int32_t *info)
{
    // Key and info are read first, because remove_top overwrites the root with the last entry.
    const uint32_t key = top_long_info_heap(h, info);
    if (h->nb_elts > 0)
        long_info_body::remove_top(h);
    return key;
}

void heapify_long_info_heap(long_info_heap *h, uint32_t i)
{
    long_info_body::heapify(h, i);
}

// Finds the first entry with this key and info by a linear search, gives it new_key and restores
// the order; 0 when there is no such pair. For a min heap only: the parent test below is fixed to
// that direction and ignores h->max. Example: in keys 1, 3, 5, 7, lowering 7 to 2 swaps entry 3
// with its parent 3 / 2 = 1, then stops below the 1 at the root, leaving 1, 2, 5, 3.
int decrease_key_min_long_info_heap(long_info_heap *h, uint32_t key, int32_t info, uint32_t new_key)
{
    uint32_t *keys = long_info_keys::keys(h);
    uint32_t i = 0;
    while (i < h->nb_elts && !(keys[i] == key && h->infos->values[i] == info))
        i++;
    if (i == h->nb_elts)
        return 0;
    keys[i] = new_key;
    auto swap = long_info_body::swapper(h);
    for (;;) {
        // Matters in the first round, where it sinks an entry whose new key is greater than the
        // old one. After a swap with the parent the smaller key is already above both children,
        // and nothing moves.
        long_info_body::heapify(h, i);
        if (i == 0)
            break;
        const uint32_t parent = i / 2;
        if (keys[parent] <= keys[i])
            break;
        swap(parent, i);
        i = parent;
    }
    return 1;
}

int eo_long_info_heap(const long_info_heap *h)
{
    return h->nb_elts == 0 ? 1 : 0;
}

void clear_long_info_heap(long_info_heap *h)
{
    h->nb_elts = 0;
}

// Sorts by pushing all keys and popping them: ascending with a min heap, descending with a max
// heap. h must be empty at the start, or its old entries mix with the new. Keys 30, 10, 20 on a
// min heap give sorted_keys 10, 20, 30, order 1, 2, 0 and rank_of 2, 0, 1. Equal keys come out in
// no promised order, as infos are not compared.
int heap_sort(int32_t *rank_of, int32_t *order, uint32_t *sorted_keys, const uint32_t *keys, uint32_t count,
              long_info_heap *h)
{
    for (uint32_t i = 0; i < count; i++) {
        // The info is the position in the input; it is what order and rank_of are filled from.
        // When a push fails, the entries pushed so far stay in h.
        if (push_long_info_heap(h, keys[i], static_cast<int32_t>(i)) == 0)
            return 0;
    }
    for (uint32_t r = 0; r < count; r++) {
        int32_t info = 0;
        const uint32_t key = pop_long_info_heap(h, &info);
        if (sorted_keys != nullptr)
            sorted_keys[r] = key;
        if (order != nullptr)
            order[r] = info;
        if (rank_of != nullptr)
            rank_of[info] = static_cast<int32_t>(r);
    }
    return 1;
}

// ---- double_info_heap ----

static double_info_heap *init_double_info_heap(uint32_t capacity, int32_t max)
{
    double_info_heap *h = double_info_body::make(max);
    if (h == nullptr)
        return nullptr;
    h->keys = init_dd_tab(capacity);
    h->infos = init_dl_tab(capacity);
    if (h->keys == nullptr || h->infos == nullptr) {
        double_info_body::destroy(h);
        return nullptr;
    }
    return h;
}

double_info_heap *init_max_double_info_heap(uint32_t capacity)
{
    return init_double_info_heap(capacity, 1);
}

double_info_heap *init_min_double_info_heap(uint32_t capacity)
{
    return init_double_info_heap(capacity, 0);
}

// Only the direction of later comparisons changes; entries already stored are not rearranged. Set
// it while the heap is empty.
void set_max_heap_double_info_heap(double_info_heap *h, int32_t max)
{
    h->max = max;
}

// Info comes before the key here, the reverse of push_long_info_heap. Returns the new number of
// entries, or 0 with the entries unchanged when there is no room.
uint32_t push_double_info_heap(double_info_heap *h, int32_t info, double key)
{
    const uint32_t i = h->nb_elts;
    if (i == UINT32_MAX || dd_tab_adapt_size(h->keys, i + 1) != 1 || !double_info_body::reserve_info(h))
        return 0;
    h->keys->values[i] = key;
    h->infos->values[i] = info;
    h->nb_elts = i + 1;
    double_info_body::sift_up(h, i);
    return h->nb_elts;
}

double top_double_info_heap(const double_info_heap *h, int32_t *info)
{
    if (h->nb_elts == 0)
        return DOUBLE_HEAP_EMPTY;
    if (info != nullptr)
        *info = h->infos->values[0];
    return h->keys->values[0];
}

double pop_double_info_heap(double_info_heap *h, int32_t *info)
{
    const double key = top_double_info_heap(h, info);
    if (h->nb_elts > 0)
        double_info_body::remove_top(h);
    return key;
}

void heapify_double_info_heap(double_info_heap *h, uint32_t i)
{
    double_info_body::heapify(h, i);
}

int eo_double_info_heap(const double_info_heap *h)
{
    return h->nb_elts == 0 ? 1 : 0;
}

void clear_double_info_heap(double_info_heap *h)
{
    h->nb_elts = 0;
}

void rm_double_info_heap(double_info_heap *h, int32_t owner)
{
    double_info_body::rm(h, owner);
}

// ---- n_long_info_heap ----

static n_long_info_heap *init_n_long_info_heap(uint32_t capacity, uint32_t dimension, int32_t max)
{
    // A zero dimension has to be turned away before the division below.
    if (QV_FAILED(dimension > 0))
        return nullptr;
    // Keeps capacity * dimension within 32 bits: with dimension 4 the capacity is cut to
    // 1073741823, which makes 4294967292 integers.
    if (capacity > UINT32_MAX / dimension)
        capacity = UINT32_MAX / dimension;   // the table grows later if it must
    n_long_info_heap *h = n_long_info_body::make(max);
    if (h == nullptr)
        return nullptr;
    h->dimension = dimension;
    h->keys = init_dl_tab(capacity * dimension);
    h->infos = init_dl_tab(capacity);
    if (h->keys == nullptr || h->infos == nullptr) {
        n_long_info_body::destroy(h);
        return nullptr;
    }
    return h;
}

n_long_info_heap *init_max_n_long_info_heap(uint32_t capacity, uint32_t dimension)
{
    return init_n_long_info_heap(capacity, dimension, 1);
}

n_long_info_heap *init_min_n_long_info_heap(uint32_t capacity, uint32_t dimension)
{
    return init_n_long_info_heap(capacity, dimension, 0);
}

// Returns the new number of entries, or 0 on failure. tuple is read only after the key table has
// been grown, so it should not point into that table.
uint32_t push_n_long_info_heap(n_long_info_heap *h, const uint32_t *tuple, int32_t info)
{
    const uint32_t i = h->nb_elts;
    // The number of integers the key table must hold with the new tuple in it: for i = 2 and
    // dimension 3 that is 9.
    const uint64_t key_end = (static_cast<uint64_t>(i) + 1) * h->dimension;
    if (key_end > UINT32_MAX || dl_tab_adapt_size(h->keys, static_cast<uint32_t>(key_end)) != 1 ||
        !n_long_info_body::reserve_info(h))
        return 0;
    memcpy(n_long_info_keys::tuple(h, i), tuple, sizeof(uint32_t) * h->dimension);
    h->infos->values[i] = info;
    h->nb_elts = i + 1;
    n_long_info_body::sift_up(h, i);
    return h->nb_elts;
}

// Success is the return value, since no tuple is set aside to mean empty. Either output may be
// null; both are filled before remove_top overwrites entry 0.
int pop_n_long_info_heap(uint32_t *tuple, n_long_info_heap *h, int32_t *info)
{
    if (h->nb_elts == 0)
        return 0;
    if (tuple != nullptr)
        memcpy(tuple, n_long_info_keys::tuple(h, 0), sizeof(uint32_t) * h->dimension);
    if (info != nullptr)
        *info = h->infos->values[0];
    n_long_info_body::remove_top(h);
    return 1;
}

void heapify_n_long_info_heap(n_long_info_heap *h, uint32_t i)
{
    n_long_info_body::heapify(h, i);
}

void clear_n_long_info_heap(n_long_info_heap *h)
{
    h->nb_elts = 0;
}

void rm_n_long_info_heap(n_long_info_heap *h, int32_t owner)
{
    n_long_info_body::rm(h, owner);
}

// Plain lexicographic comparison of entry i with an outside tuple; whether the heap is a max or a
// min heap plays no part. i is not checked against nb_elts.
int is_larger_nlih(const n_long_info_heap *h, uint32_t i, const uint32_t *tuple)
{
    return compare_tuples(n_long_info_keys::tuple(h, i), tuple, h->dimension) > 0 ? 1 : 0;
}

int is_smaller_nlih(const n_long_info_heap *h, uint32_t i, const uint32_t *tuple)
{
    return compare_tuples(n_long_info_keys::tuple(h, i), tuple, h->dimension) < 0 ? 1 : 0;
}

int is_larger_indices_nlih(const n_long_info_heap *h, uint32_t i, uint32_t j)
{
    return n_long_info_keys::compare(h, i, j) > 0 ? 1 : 0;
}

int is_smaller_indices_nlih(const n_long_info_heap *h, uint32_t i, uint32_t j)
{
    return n_long_info_keys::compare(h, i, j) < 0 ? 1 : 0;
}

// Sorts rows given as columns: integer k of row i is input_columns[k][i], and the row of rank r
// goes to output_columns[k][r]. The input is read in full before any output is written, so the
// output may be the input columns themselves. order and rank_of may be null, output_columns may
// not. h must be empty at the start.
int heap_sort_n_long_info_heap(int32_t *rank_of, int32_t *order, uint32_t *const *output_columns,
                               const uint32_t *const *input_columns, uint32_t count, n_long_info_heap *h)
{
    const uint32_t n = h->dimension;
    // Rows are gathered straight into the next free entry: no scratch tuple.
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t at = h->nb_elts;
        const uint64_t key_end = (static_cast<uint64_t>(at) + 1) * n;
        if (key_end > UINT32_MAX || dl_tab_adapt_size(h->keys, static_cast<uint32_t>(key_end)) != 1 ||
            !n_long_info_body::reserve_info(h))
            return 0;
        uint32_t *row = n_long_info_keys::tuple(h, at);
        for (uint32_t k = 0; k < n; k++)
            row[k] = input_columns[k][i];
        h->infos->values[at] = static_cast<int32_t>(i);
        // The gathered row becomes part of the heap only here, so a failure to get room above
        // leaves no half-filled entry behind.
        h->nb_elts = at + 1;
        n_long_info_body::sift_up(h, at);
    }
    for (uint32_t r = 0; r < count; r++) {
        // Points into the heap itself, so the row must be copied out before remove_top puts
        // another one there.
        const uint32_t *top = n_long_info_keys::tuple(h, 0);
        for (uint32_t k = 0; k < n; k++)
            output_columns[k][r] = top[k];
        const int32_t info = h->infos->values[0];
        n_long_info_body::remove_top(h);
        if (order != nullptr)
            order[r] = info;
        if (rank_of != nullptr)
            rank_of[info] = static_cast<int32_t>(r);
    }
    return 1;
}

int heap_sort_nuple(int32_t *rank_of, int32_t *order, uint32_t *const *output_columns,
                    const uint32_t *const *input_columns, uint32_t dimension, uint32_t count, int ascending)
{
    n_long_info_heap *h = ascending != 0 ? init_min_n_long_info_heap(count, dimension)
                                         : init_max_n_long_info_heap(count, dimension);
    if (h == nullptr)
        return 0;
    const int done = heap_sort_n_long_info_heap(rank_of, order, output_columns, input_columns, count, h);
    // Passing the heap's own owner makes the owner test succeed, and the count of a new heap is 0,
    // so this frees it whether or not the sort was done.
    rm_n_long_info_heap(h, h->owner);
    return done;
}

// Prints the entries in stored order, which is heap order and not sorted. The integers are shown
// as signed, so those from 0x80000000 up appear negative.
void display_n_long_info_heap_std(const n_long_info_heap *h)
{
    qv_diag(QV_DIAG_OUTPUT, "N_LONG_INFO_HEAP %d elements, dimension=%d\n", static_cast<int>(h->nb_elts),
           static_cast<int>(h->dimension));
    for (uint32_t i = 0; i < h->nb_elts; i++) {
        const uint32_t *tuple = n_long_info_keys::tuple(h, i);
        qv_diag(QV_DIAG_OUTPUT, "[%d]: ", static_cast<int>(i));
        for (uint32_t k = 0; k < h->dimension; k++)
            qv_diag(QV_DIAG_OUTPUT, k == 0 ? "%d" : ",%d", static_cast<int>(tuple[k]));
        qv_diag(QV_DIAG_OUTPUT, ": %d\n", static_cast<int>(h->infos->values[i]));
    }
}

// ---- long_heap ----

long_heap *init_long_heap(uint32_t capacity, uint32_t dimension)
{
    if (QV_FAILED(dimension > 0))
        return nullptr;
    if (capacity == 0)
        capacity = 1;   // the storage always keeps one tuple spare
    const uint64_t integers = static_cast<uint64_t>(capacity) * dimension;
    auto *h = static_cast<long_heap *>(qv_alloc0(sizeof(long_heap)));
    if (h == nullptr)
        return nullptr;
    h->storage = static_cast<uint32_t *>(qv_alloc0(integers * sizeof(uint32_t)));
    if (h->storage == nullptr) {
        qv_free(h);
        return nullptr;
    }
    h->dimension = dimension;
    h->capacity = capacity;
    return h;
}

// Storage for exactly capacity tuples, old content kept and the rest zero; false when memory ran out.
static bool grow_long_heap(long_heap *h, uint32_t capacity)
{
    // capacity must not be below the present one, or the length of the cleared part would wrap;
    // both callers ask only for more. Growing from 4 to 8 tuples of dimension 2 keeps 32 bytes and
    // clears the next 32.
    const uint64_t old_bytes = static_cast<uint64_t>(h->capacity) * h->dimension * sizeof(uint32_t);
    const uint64_t new_bytes = static_cast<uint64_t>(capacity) * h->dimension * sizeof(uint32_t);
    auto *storage = static_cast<uint32_t *>(qv_realloc(h->storage, new_bytes));
    if (storage == nullptr)
        return false;
    memset(reinterpret_cast<char *>(storage) + old_bytes, 0, new_bytes - old_bytes);
    // The fields change only once the new block is there, so after a failure h still describes its
    // old storage.
    h->storage = storage;
    h->capacity = capacity;
    return true;
}

// The pointer holds only until the storage next grows, because reallocation may move the block.
static uint32_t *tuple_lh(const long_heap *h, uint32_t i)
{
    return h->storage + static_cast<uint64_t>(i) * h->dimension;
}

// The smallest tuple is on top, which is what lets long_heap_yy write its output in ascending
// order.
static auto above_lh(const long_heap *h)
{
    return [h](uint32_t a, uint32_t b) { return compare_tuples(tuple_lh(h, a), tuple_lh(h, b), h->dimension) < 0; };
}

static auto swapper_lh(const long_heap *h)
{
    return [h](uint32_t a, uint32_t b) { swap_tuples(tuple_lh(h, a), tuple_lh(h, b), h->dimension); };
}

// Returns the new number of tuples, or 0 when the storage could not grow, in which case the heap
// is unchanged.
uint32_t add_elt_lh(long_heap *h, const uint32_t *tuple)
{
    const uint32_t count = h->nb_elts + 1;
    // Grows while one tuple is still free, so nb_elts stays below the capacity: a heap of capacity
    // 1 already doubles to 2 for its first tuple.
    if (count >= h->capacity) {
        const uint64_t doubled = 2 * static_cast<uint64_t>(h->capacity);
        if (doubled > UINT32_MAX || !grow_long_heap(h, static_cast<uint32_t>(doubled)))
            return 0;
    }
    memcpy(tuple_lh(h, count - 1), tuple, sizeof(uint32_t) * h->dimension);
    h->nb_elts = count;
    sift_up_heap_core(count - 1, HEAP_SHAPE_ZERO_BASED, above_lh(h), swapper_lh(h));
    return count;
}

// Empties the heap into table as ascending tuples without duplicates, ended by QV_END_OF_LIST, and
// returns how many were written. Tuples (3, 4), (1, 2), (1, 2) give 1, 2, 3, 4 and the end mark,
// with 2 returned. The answer is 0 for an empty heap, where the end mark is written, and also when
// the table could not be sized, where the heap keeps its tuples.
uint32_t long_heap_yy(dl_tab *table, long_heap *h)
{
    const uint32_t d = h->dimension;
    // Room for all tuples, even if none repeats, and for the end mark after them: 10 integers for
    // 3 tuples of dimension 2.
    const uint64_t needed = static_cast<uint64_t>(d) * (static_cast<uint64_t>(h->nb_elts) + 2);
    if (needed > UINT32_MAX || dl_tab_adjust_size(table, static_cast<uint32_t>(needed)) != 1)
        return 0;
    auto *out = reinterpret_cast<uint32_t *>(table->values);
    uint32_t written = 0;
    while (h->nb_elts > 0) {
        const uint32_t *top = tuple_lh(h, 0);
        // Equal tuples leave the heap one after another, so comparing with the last one written
        // finds all repeats.
        if (written == 0 || compare_tuples(top, out + static_cast<uint64_t>(written - 1) * d, d) != 0) {
            memcpy(out + static_cast<uint64_t>(written) * d, top, sizeof(uint32_t) * d);
            written++;
        }
        h->nb_elts--;
        if (h->nb_elts > 0) {
            // nb_elts is already lowered and thus names the last tuple. As it is not 0 here,
            // source and target of the copy are different tuples.
            memcpy(tuple_lh(h, 0), tuple_lh(h, h->nb_elts), sizeof(uint32_t) * d);
            sift_down_heap_core(0, h->nb_elts, HEAP_SHAPE_ZERO_BASED, above_lh(h), swapper_lh(h));
        }
    }
    out[static_cast<uint64_t>(written) * d] = QV_END_OF_LIST;
    return written;
}

// Never shrinks. Since add_elt_lh keeps one tuple spare, taking n tuples without growing needs a
// capacity of n + 1.
int adjust_lh(long_heap *h, uint32_t capacity)
{
    if (capacity <= h->capacity)
        return 1;
    return grow_long_heap(h, capacity) ? 1 : 0;
}

void clear_lh(long_heap *h)
{
    h->nb_elts = 0;
}

void free_long_heap(long_heap *h)
{
    if (h == nullptr)
        return;
    qv_free(h->storage);
    qv_free(h);
}

// ---- heap (record heap) ----

static auto above_heap(const heap *h)
{
    // The record that compare ranks greatest is on top; a compare with its sign reversed turns
    // this into a min heap.
    return [h](uint32_t a, uint32_t b) { return h->compare(h->index[a], h->index[b]) > 0; };
}

static auto swapper_heap(const heap *h)
{
    // Only the pointers change places. The records stay where they are in the data block, whatever
    // their size.
    return [h](uint32_t a, uint32_t b) { std::swap(h->index[a], h->index[b]); };
}

static void align_index_heap(heap *h)
{
    // Covers the whole capacity and not just the records in use, because insert_heap writes
    // through the pointer at the first free position. Any earlier order of the pointers is lost.
    for (uint32_t i = 0; i < h->capacity; i++)
        h->index[i] = h->data + static_cast<uint64_t>(i) * h->record_size;
}

// Arrays for capacity records (the data block only when data is null); false when memory
// ran out or the block would not fit in 64 bits, with nothing kept.
static bool allocate_heap_arrays(heap *h, uint32_t capacity, void *data)
{
    // The old pointers are overwritten, not freed, so h must hold no arrays of its own here.
    // Clearing all fields first means a failure leaves a heap of capacity 0.
    h->capacity = 0;
    h->nb_elts = 0;
    h->index = nullptr;
    h->data = static_cast<char *>(data);
    h->owned = 0;
    if (capacity == 0)
        return true;
    // The division tests whether capacity * record_size exceeds 64 bits without computing it; a
    // record size of 0 is let through before it could divide.
    if (h->record_size != 0 && capacity > UINT64_MAX / h->record_size)
        return false;
    auto **index = static_cast<void **>(qv_alloc(sizeof(void *) * static_cast<uint64_t>(capacity)));
    if (index == nullptr)
        return false;
    if (data == nullptr) {
        const uint64_t bytes = static_cast<uint64_t>(capacity) * h->record_size;
        // Records of size 0 still ask for one byte, so that a null answer can only mean failure.
        h->data = static_cast<char *>(qv_alloc0(bytes == 0 ? 1 : bytes));
        if (h->data == nullptr) {
            // The index is not yet stored in h, so no later free_data_heap would find it.
            qv_free(index);
            return false;
        }
        // Set only for a block made here. A caller's block lacks the flag, so free_data_heap
        // leaves it alone.
        h->owned = HEAP_OWNS_DATA;
    }
    h->index = index;
    h->owned |= HEAP_OWNS_INDEX;
    h->capacity = capacity;
    align_index_heap(h);
    return true;
}

int init_heap(heap *h, uint32_t capacity, heap_compare compare, uint64_t record_size)
{
    h->compare = compare;
    h->record_size = record_size;
    return allocate_heap_arrays(h, capacity, nullptr) ? 1 : 0;
}

// Uses the caller's block of at least capacity * record_size bytes, which must outlive the heap's
// use of it. nb_elts starts at 0 whatever the block holds, so insert_heap writes over it from the
// first slot.
int init_data_heap(heap *h, uint32_t capacity, heap_compare compare, void *data, uint64_t record_size)
{
    h->compare = compare;
    h->record_size = record_size;
    if (QV_FAILED(data != nullptr || capacity == 0)) {
        allocate_heap_arrays(h, 0, nullptr);
        return 0;
    }
    if (!allocate_heap_arrays(h, capacity, data)) {
        // The caller's pointer was stored before the allocation failed and must not stay in an
        // empty heap.
        h->data = nullptr;
        return 0;
    }
    return 1;
}

void init_heap_without_data(heap *h, heap_compare compare, uint64_t record_size)
{
    h->compare = compare;
    h->record_size = record_size;
    allocate_heap_arrays(h, 0, nullptr);
}

// Copies record_size bytes into a free slot. A full heap returns 0 and is not enlarged.
int insert_heap(heap *h, const void *record)
{
    if (h->nb_elts >= h->capacity)
        return 0;
    const uint32_t i = h->nb_elts++;
    // The pointer at the first free position names an unused slot: the record goes there.
    memcpy(h->index[i], record, h->record_size);
    sift_up_heap_core(i, HEAP_SHAPE_ZERO_BASED, above_heap(h), swapper_heap(h));
    return 1;
}

// The greatest record, or null when empty. Its pointer is parked just past the shrunken heap: with
// 3 records, entries 0 and 2 change places, the heap keeps 0 and 1, and entry 2 is returned. The
// record stays readable until the next insert_heap, which reuses that very slot.
void *extract_heap(heap *h)
{
    if (h->nb_elts == 0)
        return nullptr;
    h->nb_elts--;
    std::swap(h->index[0], h->index[h->nb_elts]);
    heapify_heap(h, 0);
    return h->index[h->nb_elts];
}

void heapify_heap(heap *h, uint32_t i)
{
    if (i < h->nb_elts)
        sift_down_heap_core(i, h->nb_elts, HEAP_SHAPE_ZERO_BASED, above_heap(h), swapper_heap(h));
}

void build_heap(heap *h)
{
    // Starts at or just after the last entry that has a child and goes back to the root, so both
    // subtrees are in order before their parent sinks. Six records start at entry 2, none at -1,
    // which is why the counter is signed.
    for (int64_t i = (static_cast<int64_t>(h->nb_elts) + 1) / 2 - 1; i >= 0; i--)
        heapify_heap(h, static_cast<uint32_t>(i));
}

// Leaves index[0] to index[nb_elts - 1] in ascending order by parking the greatest record at the
// end again and again. The result is no longer a heap, so build_heap must run before the next
// insert or extract.
void sort_heap(heap *h)
{
    const uint32_t count = h->nb_elts;
    build_heap(h);
    while (h->nb_elts > 1) {
        h->nb_elts--;
        std::swap(h->index[0], h->index[h->nb_elts]);
        heapify_heap(h, 0);
    }
    h->nb_elts = count;
}

// On growth the heap starts empty: the new arrays hold none of the old records. They are made
// before the old ones are freed, so a failure leaves h with its records.
int ensure_heap_size(heap *h, uint32_t capacity)
{
    if (capacity <= h->capacity)
        return 1;
    // The copy carries compare and record_size over; the allocation resets all the other fields of
    // the copy.
    heap fresh = *h;
    if (!allocate_heap_arrays(&fresh, capacity, nullptr))
        return 0;
    free_data_heap(h);
    *h = fresh;
    return 1;
}

// Takes over the caller's arrays of n records, freeing owned ones that are being replaced. Passing
// an array the heap already has keeps it, but with owned cleared it becomes the caller's to free.
// All n records count as present though in no heap order, so build_heap or sort_heap has to
// follow.
void update_heap_with_data_and_index(heap *h, uint32_t n, void *data, void **index)
{
    if (index != h->index && (h->owned & HEAP_OWNS_INDEX) != 0)
        qv_free(h->index);
    if (data != h->data && (h->owned & HEAP_OWNS_DATA) != 0)
        qv_free(h->data);
    h->owned = 0;
    h->index = index;
    h->data = static_cast<char *>(data);
    h->capacity = n;
    h->nb_elts = n;
    align_index_heap(h);
}

// Forgets the arrays without freeing them; a caller who wants to keep them must take the pointers
// first.
void release_data_and_index(heap *h)
{
    h->index = nullptr;
    h->data = nullptr;
    h->owned = 0;
    h->capacity = 0;
    h->nb_elts = 0;
}

void reset_heap(heap *h)
{
    // The pointers keep their present order, which does no harm: they still name different slots,
    // and inserts fill those in turn.
    h->nb_elts = 0;
}

// Goes by the capacity, not the records in use, and does not look at owned, so a caller's data
// block is counted too.
uint64_t mem_heap(const heap *h)
{
    return (h->record_size + 8) * h->capacity;
}

// Frees what the heap owns and then clears the fields, so a second call finds no flags and frees
// nothing. It leaves the heap structure itself, which suits one embedded in another object.
void free_data_heap(heap *h)
{
    if ((h->owned & HEAP_OWNS_INDEX) != 0)
        qv_free(h->index);
    if ((h->owned & HEAP_OWNS_DATA) != 0)
        qv_free(h->data);
    release_data_and_index(h);
}

// Also frees the structure, so h must have come from the qv allocator; for a heap on the stack or
// inside another object free_data_heap is the one to call.
void free_heap(heap *h)
{
    if (h == nullptr)
        return;
    free_data_heap(h);
    qv_free(h);
}
