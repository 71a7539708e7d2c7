// Sort keys and comparisons over a collation table: one walk over a text's weights in key
// order serves both, so a comparison stops at the first difference without building keys.
#include "qvcjk/collation/col_loc_key.h"

#include "qvcjk/collation/col_loc.h"
#include "qvstd/dl_tab.h"

namespace {

// A table's arrays read without a call per value; past an array's size every value is 0.
struct table_view {
    const int32_t *counts, *weights, *offsets, *expansions;
    uint32_t counts_size, weights_size, offsets_size, expansions_size;

    explicit table_view(const col_loc_tab *t)
        : counts(t->element_counts->values), weights(t->weights->values), offsets(t->expansion_offsets->values),
          expansions(t->expansions->values), counts_size(t->element_counts->size), weights_size(t->weights->size),
          offsets_size(t->expansion_offsets->size), expansions_size(t->expansions->size)
    {
    }
    static int32_t at(const int32_t *values, uint32_t size, uint64_t i) { return i < size ? values[i] : 0; }
    int32_t count(uint32_t c) const { return at(counts, counts_size, c); }
    int32_t weight(uint32_t c, uint32_t level) const { return at(weights, weights_size, 3 * uint64_t{c} + level); }
    int32_t further(uint32_t c, uint32_t k, uint32_t level) const
    {
        const uint64_t offset = static_cast<uint32_t>(at(offsets, offsets_size, c));
        return at(expansions, expansions_size, offset + 3 * uint64_t{k} + level);
    }
};

// The values of a text's key one by one: the non-zero level-l weights of each character's first
// element and then of its further ones, 0 after each level, COL_LOC_KEY_END last (and again
// when asked for more).
template <typename Unit>
class key_walk {
  public:
    key_walk(const Unit *text, const table_view &table) : text_(text), at_(text), table_(table) {}

    int32_t next()
    {
        while (level_ < COL_LOC_LEVELS) {
            if (*at_ == 0) {
                level_++;
                at_ = text_;
                return 0;
            }
            const uint32_t c = *at_;
            if (element_ == 0) {
                element_ = 1;
                const int32_t w = table_.weight(c, level_);
                if (w != 0)
                    return w;
            }
            // element_ - 1 further elements have been walked.
            const int32_t n = table_.count(c);
            while (static_cast<int64_t>(element_) < n) {
                const int32_t w = table_.further(c, element_ - 1, level_);
                element_++;
                if (w != 0)
                    return w;
            }
            element_ = 0;
            at_++;
        }
        finished_ = true;
        return COL_LOC_KEY_END;
    }
    // The end mark has been given: a weight of the same value (from a stored table) is not one.
    bool finished() const { return finished_; }

  private:
    const Unit *text_;
    const Unit *at_;
    const table_view &table_;
    uint32_t level_ = 0;
    uint32_t element_ = 0;   // 0: the first element is next; k: further element k - 1 is next
    bool finished_ = false;
};

template <typename Unit>
uint32_t build_key(dl_tab *key, const Unit *text, const col_loc *record)
{
    const table_view table(record->tab);
    key_walk<Unit> walk(text, table);
    uint32_t length = 0;
    for (;;) {
        const int32_t value = walk.next();
        if (length >= key->size && !dl_tab_adapt_size(key, length + 1))
            return 0;
        key->values[length] = value;
        if (walk.finished())
            return length;
        length++;
    }
}

template <typename Unit>
int compare_walks(const Unit *a, const Unit *b, const table_view &table)
{
    // Each unit's weights depend on the unit alone, so a common prefix adds the same values to
    // every level of both keys and cannot decide: the rests are compared.
    while (*a == *b && *a != 0) {
        a++;
        b++;
    }
    key_walk<Unit> walk_a(a, table), walk_b(b, table);
    for (;;) {
        const int32_t x = walk_a.next();
        const int32_t y = walk_b.next();
        if (x != y)
            return x < y ? -1 : 1;
        if (walk_a.finished() && walk_b.finished())
            return 0;
    }
}

}  // namespace

uint32_t get_key_uni_col_loc(dl_tab *key, const uint16_t *text, const col_loc *record)
{
    return build_key(key, text, record);
}

uint32_t get_key_col_loc(dl_tab *key, const char *text, const col_loc *record)
{
    return build_key(key, reinterpret_cast<const unsigned char *>(text), record);
}

int compare_uni_col_loc(const uint16_t *a, const uint16_t *b, const col_loc *record)
{
    return compare_walks(a, b, table_view(record->tab));
}

int compare_col_loc(const char *a, const char *b, const col_loc *record)
{
    const table_view table(record->tab);
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    const int32_t first_a = table.weight(*x, 0), first_b = table.weight(*y, 0);
    if (first_a != first_b)
        return first_a < first_b ? -1 : 1;
    return compare_walks(x, y, table);
}

int compare_uni_col_loc_tab()
{
    return 0;
}
