// rux_wildcard_expander: precomputed wildcard expansions stored as P.expo.
#include "qvix/index/rux_wildcard_expander.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/prune.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_engine.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/tsort.h"

namespace {

constexpr uint64_t SORT_CHUNK = 10000000;
constexpr uint32_t DICT_BLOCK = 65536;

rux_wildcard_expander *holding(fso *automaton, int32_t count)
{
    rux_wildcard_expander *expander = init_rux_wildcard_expander();
    if (expander == nullptr) {
        rm_fsobject(automaton);
        return nullptr;
    }
    expander->automaton = automaton;
    expander->count = count;
    return expander;
}

bool is_boolean_term(const char *word)
{
    return std::strncmp(word, "stbt-", 5) == 0 || std::strncmp(word, "xybt-", 5) == 0;
}

// Word numbers run on from one table to the next, so each table's own count is needed.
uint32_t nb_ids_of(const rux_alph *table)
{
    return table->nb_ids + (table->parent != nullptr ? table->parent->nb_ids : 0);
}

}   // namespace

rux_wildcard_expander *init_rux_wildcard_expander()
{
    auto *expander = static_cast<rux_wildcard_expander *>(qv_alloc0(sizeof(rux_wildcard_expander)));
    return expander;
}

void rm_rux_wildcard_expander(rux_wildcard_expander *expander, int32_t owner)
{
    if (expander == nullptr || owner != expander->owner)
        return;
    if (expander->count < 2) {
        rm_fsobject(expander->automaton);
        qv_free(expander);
        return;
    }
    expander->count--;
}

rux_wildcard_expander *build_from_word_list_rux_wildcard_expander(const char *path)
{
    const std::string sorted = std::string(path) + ".a0";
    if (t_sort(path, sorted.c_str(), TSORT_MODE_BYTES, 0, 1, SORT_CHUNK) != 0)
        return nullptr;
    dicnum_builder *builder = init_dicnum_builder();
    if (builder == nullptr)
        return nullptr;
    at_l13 *dictionary = nullptr;
    set_sep_dicnum_builder(builder, ',');
    set_block_size_dicnum_builder(builder, DICT_BLOCK);
    set_fixed_type_dicnum_builder(builder, DICT_WORD);
    set_save_ram_dicnum_builder(builder, 0);
    if (set_file_dicnum_builder(builder, sorted.c_str()) != 0)
        dictionary = dicnum_aut_new(builder);
    rm_dicnum_builder(builder, 0);
    if (dictionary == nullptr)
        return nullptr;
    fso *automaton = at_l13_to_fsobject(dictionary);
    if (automaton == nullptr) {
        free_at_l13(dictionary);
        return nullptr;
    }
    return holding(automaton, 0);
}

int write_rux_wildcard_expander(FILE *file, const rux_wildcard_expander *expander)
{
    if (qv_write_int32_t(file, RUX_EXPANDER_TYPE) == 0 || qv_write_int32_t(file, RUX_EXPANDER_VERSION) == 0)
        return 0;
    return write_fso_stream(file, expander->automaton) != 0 && ferror(file) == 0 ? 1 : 0;
}

int save_rux_wildcard_expander(const char *path, const rux_wildcard_expander *expander)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int written = write_file_type(file, RUX_EXPANDER_FILE_VERSION, RUX_EXPANDER_TYPE) != 0 &&
        write_rux_wildcard_expander(file, expander) != 0;
    const int closed = p_fclose_rux(file) == 0;
    return written && closed ? 1 : 0;
}

rux_wildcard_expander *read_rux_wildcard_expander(FILE *file)
{
    int32_t value = 0;
    if (qv_try_read_int32_t(file, &value) == 0 || value != RUX_EXPANDER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &value) == 0 || value != RUX_EXPANDER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    fso *automaton = read_fsobject(file);
    if (automaton == nullptr)
        return nullptr;
    return holding(automaton, 1);
}

rux_wildcard_expander *load_rux_wildcard_expander(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    int32_t version = 0;
    rux_wildcard_expander *expander = nullptr;
    if (read_file_type(file, &version) != RUX_EXPANDER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.\n", path);
    else
        expander = read_rux_wildcard_expander(file);
    p_fclose_rux(file);
    return expander;
}

uint32_t expand_string_rux_wildcard_expander(d_strings *out, const char *pattern, uint32_t limit,
                                             rux_wildcard_expander *expander)
{
    if (expander == nullptr || expander->automaton == nullptr || limit == 0)
        return 0;
    std::string lowered = pattern;
    for (char &c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    d_string *words = init_d_string(1);
    if (words == nullptr)
        return 0;
    uint32_t added = 0;
    if (star_word_fsobject(words, lowered.c_str(), expander->automaton) != 0) {
        const char *text = get_buff_d_string(words);
        const char *end = text + words->length;
        while (text < end && added < limit) {
            const char *line_end = static_cast<const char *>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
            if (line_end == nullptr)
                line_end = end;
            if (line_end > text) {
                if (d_strings_add_str_with_length(out, text, static_cast<uint32_t>(line_end - text)) == 0)
                    break;
                added++;
            }
            text = line_end + 1;
        }
    }
    free_d_string(words);
    return added;
}

rux_wildcard_expander *union_rux_wildcard_expander(rux_wildcard_expander *a, rux_wildcard_expander *b)
{
    if (a == nullptr || b == nullptr) {
        rux_wildcard_expander *other = a != nullptr ? a : b;
        // A built record counts 0 for its one holder, a read one 1: either way the release
        // frees below 2, so the second holder must bring the count to 2.
        if (other != nullptr)
            other->count = std::max(other->count, 1) + 1;
        return other;
    }
    fso *united = union_fso(a->automaton, b->automaton);
    if (united == nullptr)
        return nullptr;
    gmnm_fso(united, 0, nullptr, nullptr, nullptr);
    fso *pruned = prune_fso(united, PRUNE_INTO_RESULT);
    rm_fsobject(united);
    if (pruned == nullptr)
        return nullptr;
    return holding(pruned, 1);
}

uint32_t pcre_expand_string_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index, rux_engine *engine)
{
    (void)engine;   // the maximum and the matcher are not the engine's yet
    return pcre_expand_string_limit_rux_wildcard_expander(out, pattern, index, RUX_MAX_WILDCARD_EXPANSIONS);
}

namespace {

// The word tables a wildcard runs over, in word-number order: false after raising for a set
// that is not one index or a main index with its builder.
bool tables_of(const rux *index, const rux_alph *tables[2])
{
    tables[0] = tables[1] = nullptr;
    if (index->kind != RUX_SET) {
        tables[0] = index->alph;
    } else if (index->nb_components == 1) {
        tables[0] = index->components[0]->alph;
    } else if (index->nb_components == 2) {
        // A main index with its builder: the builder's table sits over the main one.
        const rux_alph *main = index->components[0]->alph;
        tables[0] = main != nullptr ? main->parent : nullptr;
        tables[1] = index->components[1]->alph;
    } else {
        QV_RAISE(QV_ERR_ERROR,
                 "pcre_expand_string_to_term_ids_rux_wildcard_expander: only main/builder index set is supported");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- prefixes without a regular expression

// A prefix pattern: "^", literal bytes, then ".*" (any rest) or ".*$" (a rest without a line
// feed, but for one as its very last byte, as PCRE's '.' and '$' read it).
struct prefix_pattern {
    std::string literal;
    bool end_anchored;
};

bool special_in_pattern(char c)
{
    return std::strchr("\\^$.[]|()?*+{}", c) != nullptr;
}

// True when pattern is a prefix pattern; its literal and end into *prefix.
bool read_prefix_pattern(const char *pattern, prefix_pattern *prefix)
{
    if (pattern[0] != '^')
        return false;
    prefix->literal.clear();
    for (const char *p = pattern + 1;;) {
        if (std::strcmp(p, ".*") == 0 || std::strcmp(p, ".*$") == 0) {
            prefix->end_anchored = p[2] == '$';
            return true;
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\0')
            return false;
        if (c == '\\') {
            // Escaped ASCII punctuation is that character; letters and digits start classes.
            const auto next = static_cast<unsigned char>(p[1]);
            if (next == '\0' || next >= 0x80 || std::isalnum(next) != 0 || std::iscntrl(next) != 0)
                return false;
            prefix->literal += static_cast<char>(next);
            p += 2;
            continue;
        }
        if (special_in_pattern(static_cast<char>(c)))
            return false;
        prefix->literal += static_cast<char>(c);
        p++;
    }
}

bool matches_prefix(const char *word, const prefix_pattern &prefix)
{
    if (std::strncmp(word, prefix.literal.data(), prefix.literal.size()) != 0)
        return false;
    if (!prefix.end_anchored)
        return true;
    const char *rest = word + prefix.literal.size();
    const char *line_feed = std::strchr(rest, '\n');
    return line_feed == nullptr || line_feed[1] == '\0';
}

// What a word order was made from: a table is known by its address while no table was
// released, and unchanged while its counts stand.
struct table_signature {
    const rux_alph *table;
    uint64_t released;
    uint32_t nb_ids;
    uint32_t nb_bytes;
    uint32_t parent_bytes;

    bool operator==(const table_signature &) const = default;
};

table_signature signature_of(const rux_alph *table)
{
    return {table, get_nb_released_rux_alph(), nb_ids_of(table), table->nb_bytes,
            table->parent != nullptr ? table->parent->nb_bytes : 0};
}

// One table's words with text, Boolean terms left out, as ids in byte order of the texts.
// Made only the second time a table is met unchanged, so that a table that changes
// between requests, or lives for one, is scanned instead of sorted every time.
struct word_order {
    table_signature made_for;
    uint32_t *ids;       // null until sorted
    uint32_t nb_ids;
};

constexpr uint32_t kWordOrders = 4;   // tables remembered per thread

}   // namespace

struct rux_word_orders {
    word_order orders[kWordOrders];
    uint32_t next;        // the slot the next new table takes
    uint32_t *found;      // ids of a prefix's range, before the lowest are kept
    uint32_t found_size;
};

rux_word_orders *init_rux_word_orders()
{
    return static_cast<rux_word_orders *>(qv_alloc0(sizeof(rux_word_orders)));
}

void free_rux_word_orders(rux_word_orders *orders)
{
    if (orders == nullptr)
        return;
    for (word_order &order : orders->orders)
        qv_free(order.ids);
    qv_free(orders->found);
    qv_free(orders);
}

namespace {

struct keyed_id {
    uint64_t key;   // the first eight bytes of the text, big-endian, zero-padded
    uint32_t id;
};

bool sort_order(const rux_alph *table, word_order *order)
{
    const uint32_t n = nb_ids_of(table);
    auto *keyed = static_cast<keyed_id *>(qv_alloc(sizeof(keyed_id) * (n > 0 ? n : 1)));
    if (keyed == nullptr)
        return false;
    uint32_t count = 0;
    for (uint32_t id = 0; id < n; id++) {
        const char *word = get_string_rux_alph(table, id);
        if (word == nullptr || is_boolean_term(word))
            continue;
        uint64_t key = 0;
        int i = 0;
        for (; i < 8 && word[i] != '\0'; i++)
            key = key << 8 | static_cast<unsigned char>(word[i]);
        keyed[count++] = {i == 0 ? 0 : key << (8 * (8 - i)), id};
    }
    std::sort(keyed, keyed + count, [table](const keyed_id &a, const keyed_id &b) {
        if (a.key != b.key)
            return a.key < b.key;
        const int by_text = std::strcmp(get_string_rux_alph(table, a.id), get_string_rux_alph(table, b.id));
        return by_text != 0 ? by_text < 0 : a.id < b.id;
    });
    auto *ids = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * (count > 0 ? count : 1)));
    if (ids != nullptr)
        for (uint32_t i = 0; i < count; i++)
            ids[i] = keyed[i].id;
    qv_free(keyed);
    if (ids == nullptr)
        return false;
    qv_free(order->ids);
    order->ids = ids;
    order->nb_ids = count;
    return true;
}

// The table's sorted order when it has one or this is its second look-up unchanged; else
// null (the caller scans).
const word_order *order_of(rux_word_orders *orders, const rux_alph *table)
{
    const table_signature now = signature_of(table);
    for (word_order &order : orders->orders) {
        if (!(order.made_for == now))
            continue;
        if (order.ids == nullptr && !sort_order(table, &order))
            return nullptr;
        return &order;
    }
    // A table that changed takes its own old slot, so that a growing builder table does not
    // push out the orders of the tables that stand still.
    word_order *slot = nullptr;
    for (word_order &order : orders->orders)
        if (order.made_for.table == table)
            slot = &order;
    if (slot == nullptr) {
        slot = &orders->orders[orders->next];
        orders->next = (orders->next + 1) % kWordOrders;
    }
    qv_free(slot->ids);
    *slot = {now, nullptr, 0};
    return nullptr;
}

// The first ids of table whose words match, in number order.
void scan_prefix(dl_tab *out, uint32_t *found, uint32_t limit, uint32_t base, const rux_alph *table,
                 const prefix_pattern &prefix, bool *no_memory)
{
    const uint32_t n = nb_ids_of(table);
    for (uint32_t id = 0; id < n && *found < limit; id++) {
        const char *word = get_string_rux_alph(table, id);
        if (word == nullptr || is_boolean_term(word) || !matches_prefix(word, prefix))
            continue;
        if (dl_tab_adapt_size(out, *found + 1) == 0) {
            *no_memory = true;
            return;
        }
        set_at_dl_tab(out, (*found)++, static_cast<int32_t>(base + id));
    }
}

bool grow_found(rux_word_orders *orders, uint32_t n)
{
    if (n <= orders->found_size)
        return true;
    auto *grown = static_cast<uint32_t *>(qv_realloc(orders->found, sizeof(uint32_t) * n));
    if (grown == nullptr)
        return false;
    orders->found = grown;
    orders->found_size = n;
    return true;
}

// The same from the table's order: the range of the prefix, its lowest ids kept. A range so
// wide that a scan in number order meets the limit sooner is scanned instead.
void range_prefix(dl_tab *out, uint32_t *found, uint32_t limit, uint32_t base, const rux_alph *table,
                  const word_order &order, const prefix_pattern &prefix, rux_word_orders *orders, bool *no_memory)
{
    const char *literal = prefix.literal.c_str();
    const size_t length = prefix.literal.size();
    const uint32_t *end = order.ids + order.nb_ids;
    const uint32_t *first = std::lower_bound(static_cast<const uint32_t *>(order.ids), end, literal, [table](uint32_t id, const char *key) {
        return std::strcmp(get_string_rux_alph(table, id), key) < 0;
    });
    const uint32_t *last = std::partition_point(first, end, [table, literal, length](uint32_t id) {
        return std::strncmp(get_string_rux_alph(table, id), literal, length) == 0;
    });
    const auto in_range = static_cast<uint64_t>(last - first);
    const uint64_t wanted = limit - *found;
    // A scan by number reads about wanted x (words / range) words before it is done.
    if (in_range * in_range > wanted * order.nb_ids) {
        scan_prefix(out, found, limit, base, table, prefix, no_memory);
        return;
    }
    if (!grow_found(orders, static_cast<uint32_t>(in_range))) {
        *no_memory = true;
        return;
    }
    uint32_t kept = 0;
    for (const uint32_t *p = first; p < last; p++)
        if (!prefix.end_anchored || matches_prefix(get_string_rux_alph(table, *p), prefix))
            orders->found[kept++] = *p;
    uint32_t *ids = orders->found;
    const uint32_t taken = static_cast<uint32_t>(std::min<uint64_t>(kept, wanted));
    if (taken < kept)
        std::nth_element(ids, ids + taken, ids + kept);
    std::sort(ids, ids + taken);
    if (taken == 0 || dl_tab_adapt_size(out, *found + taken) == 0) {
        *no_memory = taken != 0;
        return;
    }
    for (uint32_t i = 0; i < taken; i++)
        set_at_dl_tab(out, (*found)++, static_cast<int32_t>(base + ids[i]));
}

}   // namespace

uint32_t expand_term_ids_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index, uint32_t limit,
                                               rux_engine *engine)
{
    prefix_pattern prefix;
    if (!read_prefix_pattern(pattern, &prefix))
        return pcre_expand_string_limit_rux_wildcard_expander(out, pattern, index, limit);
    const rux_alph *tables[2];
    if (!tables_of(index, tables))
        return 0;
    if (engine != nullptr && engine->word_orders == nullptr)
        engine->word_orders = init_rux_word_orders();   // none: scanned, as without engine
    rux_word_orders *orders = engine != nullptr ? engine->word_orders : nullptr;
    uint32_t found = 0;
    uint32_t base = 0;
    bool no_memory = false;
    for (const rux_alph *table : tables) {
        if (table == nullptr)
            continue;
        if (found < limit && !no_memory) {
            const word_order *order = orders != nullptr ? order_of(orders, table) : nullptr;
            if (order != nullptr)
                range_prefix(out, &found, limit, base, table, *order, prefix, orders, &no_memory);
            else
                scan_prefix(out, &found, limit, base, table, prefix, &no_memory);
        }
        base += nb_ids_of(table);
    }
    return found;
}

uint32_t pcre_expand_string_limit_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index,
                                                        uint32_t limit)
{
    const rux_alph *tables[2];
    if (!tables_of(index, tables))
        return 0;
    pcre_matcher *matcher = init_pcre_matcher(pattern);
    if (matcher == nullptr)
        return 0;
    // The pattern comes from a request: bounded, so that one query cannot take a worker's
    // time or stack.
    set_request_limits_pcre_matcher(matcher);
    uint32_t found = 0;
    uint32_t base = 0;
    bool too_complex = false;
    if (matcher->code != nullptr) {
        for (const rux_alph *table : tables) {
            if (table == nullptr || too_complex)
                continue;
            const uint32_t n = nb_ids_of(table);
            for (uint32_t id = 0; id < n && found < limit; id++) {
                const char *word = get_string_rux_alph(table, id);
                if (word == nullptr || is_boolean_term(word))
                    continue;
                if (match_pcre_matcher(matcher, nullptr, word, 0) == 0) {
                    // Every later word would spend the whole budget again: the term is refused.
                    if (limit_hit_pcre_matcher(matcher) != 0) {
                        too_complex = true;
                        break;
                    }
                    continue;
                }
                if (dl_tab_adapt_size(out, found + 1) == 0)
                    break;
                set_at_dl_tab(out, found++, static_cast<int32_t>(base + id));
            }
            base += n;
        }
    }
    if (too_complex) {
        QV_RAISE(QV_ERR_ERROR, "%s\n", get_error_pcre_matcher(matcher));
        found = 0;
    }
    free_pcre_matcher(matcher);
    return found;
}
