// The list-set filter: greedy longest-item segmentation of a text's tokens, the sorted item
// numbers looked up as one key in the table of listed combinations.
#include "qvix/client/vqa/vqa_lset_filter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvcl/case_semantic_ext.h"
#include "qvix/client/vqa/vqa_word_text.h"
#include "qvix/index/rux.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Owns its three tables, the tokenizer and the case semantics; release() frees them together.
// Given the list lines "red wine:cheese" and "cheese:bread", a tokenizer that splits at blanks
// yields the items red/wine = 1, cheese = 2, bread = 3 and the combinations "1/2" and "2/3".
struct lset_filter_data {
    static_hash_string *combinations;   // "n/n/..." (ascending item numbers) -> 1
    static_hash_string *items;          // item key (token texts joined by "/") -> number from 1
    tokenizer_o *tokenizer;
    case_semantic_ext *semantics;       // or null: byte lower-casing
    int32_t strict;
    static_hash_string *fillers;        // filler text -> 1
    // Not stored in the file: measure() works it out whenever a filter is built or read. It bounds
    // the inner loop of should_accept_lset_vqa_filter, so too small a value would hide the longest
    // keys.
    uint32_t longest;                   // the most tokens an item or filler key can join
};

// Working memory of one caller, kept between texts so that its buffers are reused. The reader
// works on the filter's own tokenizer, so an engine must not be used once its filter is freed.
struct lset_filter_engine {
    vqa_token_reader reader;
    d_string *lowered = nullptr;
    d_string *copy = nullptr;
    d_string *scratch = nullptr;
    std::string tokens;                  // the token texts, each ended by NUL
    // Offsets, not pointers, because tokens may move its storage as it grows.
    std::vector<uint32_t> starts;        // where each token text begins in tokens
    std::string join;
    std::vector<uint32_t> numbers;

    explicit lset_filter_engine(tokenizer_o *tokenizer) : reader(tokenizer) {}
    bool ready() const { return lowered != nullptr && copy != nullptr && scratch != nullptr; }
    ~lset_filter_engine()
    {
        free_d_string(lowered);
        free_d_string(copy);
        free_d_string(scratch);
    }
};

// Accepts null and data that is only partly filled, as the failure paths of the builder and the
// reader leave it. A tokenizer or semantics table not yet stored in data stays with the caller.
void release(lset_filter_data *data)
{
    if (data == nullptr)
        return;
    free_static_hash_string(data->combinations);
    free_static_hash_string(data->items);
    free_static_hash_string(data->fillers);
    rm_tokenizer_o(data->tokenizer, 0);
    rm_case_semantic_ext(data->semantics, 0);
    qv_free(data);
}

// A key of k "/"-separated parts joins at most k tokens: longer joins need not be tried.
int widest_key(const char *key, uint32_t length, uint32_t, void *user)
{
    auto *longest = static_cast<uint32_t *>(user);
    // "red/wine" counts as 2. A token that itself contains a slash raises the count, which does no
    // harm because the result is only an upper bound.
    const uint32_t parts = static_cast<uint32_t>(std::count(key, key + length, '/')) + 1;
    *longest = std::max(*longest, parts);
    return 1;
}

// Both tables must be in place first. Fillers count even when the filter is not strict, since the
// flag can be switched on later. If neither table has a key, longest stays 0 and no text is
// accepted.
void measure(lset_filter_data *data)
{
    data->longest = 0;
    enumerate_static_hash_string(data->items, widest_key, &data->longest);
    enumerate_static_hash_string(data->fillers, widest_key, &data->longest);
}

// Takes over data only on success, after which free_lset_vqa_filter releases it. When this returns
// null the caller still owns data and must release it.
vqa_filter *filter_over(lset_filter_data *data)
{
    vqa_filter *filter = _init_vqa_filter(T_LSET_VQA_FILTER, 3);
    if (filter == nullptr)
        return nullptr;
    measure(data);
    filter->data = data;
    filter->free = free_lset_vqa_filter;
    filter->create_engine = create_engine_lset_vqa_filter;
    filter->free_engine = free_engine_lset_vqa_filter;
    filter->should_accept = should_accept_lset_vqa_filter;
    filter->write = write_lset_vqa_filter;
    return filter;
}

// Tables under construction, frozen at the end.
struct lset_tables {
    hash_string *items = nullptr;
    hash_string *combinations = nullptr;
    hash_string *fillers = nullptr;
    // The last item number given out, so the first item gets 1.
    uint32_t highest = 0;
    // Runs on an exception too, so the builder's try block cannot leave the growing tables behind.
    // The frozen tables do not depend on them.
    ~lset_tables()
    {
        free_hash_string(items);
        free_hash_string(combinations);
        free_hash_string(fillers);
    }
};

// One list line (lower-cased): its items numbered, their sorted numbers entered as one combination.
bool update_attribute_hash(lset_tables &t, const char *line, vqa_token_reader &reader)
{
    // Repeats are kept: if cheese is number 2, the line "cheese:cheese" is entered as "2/2", and a
    // text matches it only by naming the item twice.
    std::vector<uint32_t> numbers;
    std::string items(line);
    size_t from = 0;
    // With "<=" the part after a final colon is visited too. At the last part, from ends up one
    // past the size and stops the loop. An empty line is one empty item, dropped below.
    while (from <= items.size()) {
        size_t colon = items.find(':', from);
        if (colon == std::string::npos)
            colon = items.size();
        const std::string item = items.substr(from, colon - from);
        from = colon + 1;
        std::string join;
        // The key is made of the tokenizer's own tokens, the form in which
        // should_accept_lset_vqa_filter looks items up; the raw spelling of the line would not
        // match.
        for (const char *token = reader.first(item.c_str()); token != nullptr; token = reader.next(item.c_str())) {
            if (!join.empty())
                join += '/';
            join += token;
        }
        // No token, or a single token of one byte, makes no item, but the rest of the line still
        // forms a combination.
        if (join.size() <= 1)
            continue;
        // An item known from an earlier line keeps its number, so combinations from different
        // lines can share it.
        uint32_t number = get_info_hash_string(join.c_str(), t.items);
        if (number == QV_NONE) {
            if (get_info_hash_string(join.c_str(), t.fillers) != QV_NONE)
                continue;
            number = ++t.highest;
            if (add_elt_hash_string(t.items, join.c_str(), number) == HASH_STRING_ADD_FAILED)
                return false;
        }
        numbers.push_back(number);
    }
    // A line without usable items is no error; returning false would end the whole build.
    if (numbers.empty())
        return true;
    // Sorted as numbers before they become text, so 10 and 2 give "2/10" and the order of items
    // within the line does not matter.
    std::sort(numbers.begin(), numbers.end());
    std::string key;
    for (uint32_t n : numbers) {
        if (!key.empty())
            key += '/';
        key += std::to_string(n);
    }
    return add_elt_hash_string(t.combinations, key.c_str(), 1) != HASH_STRING_ADD_FAILED;
}

// Every line of the file, lower-cased, to line_fn; false when it fails or the file cannot be read.
template <typename Line>
bool each_lowered_line(FILE *in, const case_semantic_ext *semantics, Line line_fn)
{
    d_string *line = init_d_string(1024);
    d_string *lowered = init_d_string(1024);
    d_string *copy = init_d_string(1024);
    d_string *scratch = init_d_string(1024);
    bool ok = line != nullptr && lowered != nullptr && copy != nullptr && scratch != nullptr;
    // The list, the fillers and the texts to be judged all go through lower_text_vqa with the same
    // semantics; keys lowered in another way would not be found. The first failing line ends the
    // loop.
    while (ok && read_line_vqa(line, in) != 0)
        ok = lower_text_vqa(lowered, get_buff_d_string(line), last_c_d_string(line), semantics, copy, scratch) != 0 &&
             line_fn(get_buff_d_string(lowered));
    // The end of the loop does not tell the end of the file from a read error. Without this test a
    // half-read list could pass as complete.
    if (ferror(in) != 0)
        ok = false;
    free_d_string(line);
    free_d_string(lowered);
    free_d_string(copy);
    free_d_string(scratch);
    return ok;
}

// Null passes through, so a failed read shows up in the caller's own null check.
static_hash_string *frozen(const hash_string *table)
{
    return table != nullptr ? hash_string_to_static_hash_string(table) : nullptr;
}

// A hash_string of the older layouts, frozen.
static_hash_string *read_older_table(FILE *file)
{
    hash_string *table = read_hash_string(file);
    static_hash_string *table_frozen = frozen(table);
    free_hash_string(table);
    return table_frozen;
}

bool nonempty(const char *path) { return path != nullptr && *path != '\0'; }

}  // namespace

vqa_filter *build_lset_vqa_filter_full(const char *list_path, const char *tokenizer_path,
                                       const char *case_semantics_path, const char *filler_list_path, int strict,
                                       uint32_t size)
{
    if (QV_FAILED(nonempty(list_path)) || QV_FAILED(nonempty(tokenizer_path)))
        return nullptr;
    tokenizer_o *tokenizer = universal_load_tokenizer_o_rux(tokenizer_path);
    if (QV_FAILED(tokenizer != NULL))
        return nullptr;
    case_semantic_ext *semantics = nullptr;
    if (nonempty(case_semantics_path)) {
        semantics = load_case_semantic_ext(case_semantics_path);
        if (QV_FAILED(semantics != NULL)) {
            rm_tokenizer_o(tokenizer, 0);
            return nullptr;
        }
    }
    // Only for failures while this function still owns the tokenizer and the semantics. Once they
    // are stored in data, release() frees them, and calling this as well would free them twice.
    auto give_up = [&]() -> vqa_filter * {
        rm_tokenizer_o(tokenizer, 0);
        rm_case_semantic_ext(semantics, 0);
        return nullptr;
    };
    FILE *list = fopen(list_path, "rb");
    if (list == nullptr)
        return give_up();
    lset_filter_data *data = nullptr;
    try {
        lset_tables t;
        // Each table gets at least one slot, even for size 0 to 4, where the division yields 0. A
        // size of 1000000 gives 208333 combination slots.
        t.items = init_hash_string(std::max<uint32_t>(size, 1), 0);
        t.combinations = init_hash_string(std::max<uint32_t>(static_cast<uint32_t>(size / 4.8), 1), 0);
        t.fillers = init_hash_string(1000, 0);
        vqa_token_reader reader(tokenizer);
        bool ok = t.items != nullptr && t.combinations != nullptr && t.fillers != nullptr && reader.usable() &&
                  each_lowered_line(list, semantics, [&](const char *line) {
                      return update_attribute_hash(t, line, reader);
                  });
        fclose(list);
        // Marks the list as closed, so the clean-up after the catch closes it only when an
        // exception came first.
        list = nullptr;
        // A filler list that cannot be opened leaves the filter without fillers.
        FILE *fillers = ok && nonempty(filler_list_path) ? fopen(filler_list_path, "rb") : nullptr;
        if (fillers != nullptr) {
            // Entered as the segmentation meets them, token texts joined by "/": a filler
            // of several words kept as its line would never match.
            std::string join;
            ok = each_lowered_line(fillers, semantics, [&](const char *line) {
                join.clear();
                for (const char *token = reader.first(line); token != nullptr; token = reader.next(line)) {
                    if (!join.empty())
                        join += '/';
                    join += token;
                }
                // A line without tokens is skipped, not treated as a failure. Unlike a list line,
                // a filler line is not split at ":".
                return join.empty() || add_elt_hash_string(t.fillers, join.c_str(), 1) != HASH_STRING_ADD_FAILED;
            });
            fclose(fillers);
        }
        // data stays null if a step above failed, which leads to give_up() below. Its tokenizer
        // and semantics are still null here, so release() after a failed freeze leaves those two
        // for give_up().
        if (ok && (data = static_cast<lset_filter_data *>(qv_alloc0(sizeof(lset_filter_data)))) != nullptr) {
            data->combinations = frozen(t.combinations);
            data->items = frozen(t.items);
            data->fillers = frozen(t.fillers);
            if (data->combinations == nullptr || data->items == nullptr || data->fillers == nullptr) {
                release(data);
                data = nullptr;
            }
        }
    } catch (const std::bad_alloc &) {
        release(data);
        data = nullptr;
    }
    if (list != nullptr)
        fclose(list);
    if (data == nullptr)
        return give_up();
    // Ownership passes to data here; from now on release() alone cleans up after a failure.
    data->tokenizer = tokenizer;
    data->semantics = semantics;
    data->strict = strict != 0 ? 1 : 0;
    vqa_filter *filter = filter_over(data);
    if (filter == nullptr)
        release(data);
    return filter;
}

vqa_filter *build_lset_vqa_filter(const char *list_path, const char *tokenizer_path)
{
    return build_lset_vqa_filter_full(list_path, tokenizer_path, nullptr, nullptr, 0, 1000000);
}

void set_strict_lset_vqa_filter(vqa_filter *me, int flag)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_LSET_VQA_FILTER))
        return;
    // The flag is read for each text, so a change reaches engines that already exist. It is a
    // plain store without a lock: set it before threads share the filter.
    static_cast<lset_filter_data *>(me->data)->strict = flag != 0 ? 1 : 0;
}

int get_strict_lset_vqa_filter(const vqa_filter *me)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_LSET_VQA_FILTER))
        return 0;
    return static_cast<const lset_filter_data *>(me->data)->strict;
}

void free_lset_vqa_filter(vqa_filter *filter)
{
    // Frees the data but not the filter struct itself.
    release(static_cast<lset_filter_data *>(filter->data));
    filter->data = nullptr;
}

void *create_engine_lset_vqa_filter(const vqa_filter *filter)
{
    const auto *data = static_cast<const lset_filter_data *>(filter->data);
    auto *engine = new (std::nothrow) lset_filter_engine(data->tokenizer);
    if (engine == nullptr)
        return nullptr;
    engine->lowered = init_d_string(100);
    engine->copy = init_d_string(100);
    engine->scratch = init_d_string(100);
    // The destructor copes with an engine whose buffers were only partly allocated, so one delete
    // covers each of these failures.
    if (!engine->ready() || !engine->reader.usable()) {
        delete engine;
        return nullptr;
    }
    return engine;
}

void free_engine_lset_vqa_filter(const vqa_filter *, void *engine)
{
    delete static_cast<lset_filter_engine *>(engine);
}

int should_accept_lset_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    const auto *data = static_cast<const lset_filter_data *>(filter->data);
    auto *e = static_cast<lset_filter_engine *>(engine);
    if (QV_FAILED(engine != NULL))
        return 0;
    if (lower_text_vqa(e->lowered, text, static_cast<uint64_t>(length), data->semantics, e->copy, e->scratch) == 0)
        return 0;
    try {
        const char *lowered = get_buff_d_string(e->lowered);
        e->tokens.clear();
        e->starts.clear();
        for (const char *t = e->reader.first(lowered); t != nullptr; t = e->reader.next(lowered)) {
            e->starts.push_back(static_cast<uint32_t>(e->tokens.size()));
            e->tokens.append(t);
            // The NUL lets the inner loop append one token knowing only where it begins.
            e->tokens.push_back('\0');
        }
        const size_t n = e->starts.size();
        e->numbers.clear();
        size_t p = 0;
        // Greedy from position p. With items red = 1 and red/wine = 2, the tokens red, wine give
        // the joins "red" and "red/wine"; the second overwrites the first, 2 is recorded and p
        // moves to 2, so "red" is not counted on its own.
        while (p < n) {
            uint32_t item = QV_NONE;
            size_t item_end = 0;
            // n stands for "no filler found", as no token has that index. item_end has a meaning
            // only once item is set.
            size_t filler_end = n;
            e->join.clear();
            // A miss does not end the search: "red/wine" can be an item although "red" is not.
            for (size_t k = p; k < n && k - p < data->longest; k++) {
                if (k > p)
                    e->join.push_back('/');
                e->join.append(e->tokens.data() + e->starts[k]);
                const uint32_t number = get_info_static_hash_string(e->join.c_str(), data->items);
                if (number != QV_NONE) {
                    item = number;
                    item_end = k;
                } else if (data->strict != 0 && get_info_static_hash_string(e->join.c_str(), data->fillers) != QV_NONE) {
                    // The longest filler wins too, but it is used only if no item starts at p,
                    // even where the filler would reach further than the item.
                    filler_end = k;
                }
            }
            if (item != QV_NONE) {
                e->numbers.push_back(item);
                p = item_end + 1;
            } else if (data->strict != 0 && filler_end < n) {
                p = filler_end + 1;
            } else if (data->strict != 0) {
                // One token covered by neither an item nor a filler refuses the whole text,
                // whatever was found before it.
                return 0;
            } else {
                p++;
            }
        }
        // A text of fillers alone has no key to look up and is refused.
        if (e->numbers.empty())
            return 0;
        // Must produce exactly the key form of update_attribute_hash: numeric order, repeats kept,
        // "/" between. With cheese = 2 and bread = 3, a text that names bread first still looks up
        // "2/3".
        std::sort(e->numbers.begin(), e->numbers.end());
        e->join.clear();
        for (uint32_t number : e->numbers) {
            if (!e->join.empty())
                e->join.push_back('/');
            e->join.append(std::to_string(number));
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return get_info_static_hash_string(e->join.c_str(), data->combinations) != QV_NONE ? 1 : 0;
}

int write_lset_vqa_filter(const vqa_filter *filter, FILE *file)
{
    const auto *data = static_cast<const lset_filter_data *>(filter->data);
    // This order is the file layout and _read_lset_vqa_filter follows it step by step, so the two
    // must change together. A failed write returns 0 and leaves what was already written in the
    // file.
    if (write_static_hash_string(file, data->combinations) == 0 || write_static_hash_string(file, data->items) == 0 ||
        TOK_O_write_rux(data->tokenizer, file) == 0 ||
        qv_write_int32_t(file, data->semantics != nullptr ? 1 : 0) == 0)
        return 0;
    if (data->semantics != nullptr && write_case_semantic_ext(file, data->semantics) == 0)
        return 0;
    return qv_write_int32_t(file, data->strict) != 0 && write_static_hash_string(file, data->fillers) != 0 ? 1 : 0;
}

vqa_filter *_read_lset_vqa_filter(FILE *file, uint32_t version)
{
    if (QV_FAILED(version <= 3))
        return nullptr;
    // Zeroed, so release() can take it after a read that stops at any point below, and so version
    // 1 data starts as not strict.
    auto *data = static_cast<lset_filter_data *>(qv_alloc0(sizeof(lset_filter_data)));
    if (data == nullptr)
        return nullptr;
    auto table = [&]() { return version == 3 ? read_static_hash_string(file) : read_older_table(file); };
    int32_t has_semantics = 0;
    bool ok = (data->combinations = table()) != nullptr && (data->items = table()) != nullptr &&
              (data->tokenizer = universal_read_tokenizer_o_rux(file)) != nullptr &&
              qv_try_read_int32_t(file, &has_semantics) != 0;
    if (ok && has_semantics != 0)
        ok = has_semantics == 1 && (data->semantics = read_case_semantic_ext(file)) != nullptr;
    if (ok && version >= 2) {
        ok = qv_try_read_int32_t(file, &data->strict) != 0 && (data->fillers = table()) != nullptr;
        data->strict = data->strict != 0 ? 1 : 0;
    } else if (ok) {
        // measure() and the writer use the filler table without a null test, so version 1 data
        // gets an empty one, which matches nothing.
        hash_string *none = init_hash_string(1, 0);
        data->fillers = frozen(none);
        free_hash_string(none);
        ok = data->fillers != nullptr;
    }
    vqa_filter *filter = ok ? filter_over(data) : nullptr;
    if (filter == nullptr)
        release(data);
    return filter;
}

int register_lset_vqa_filter_kind()
{
    return register_vqa_filter_kind(T_LSET_VQA_FILTER, "T_LSET_VQA_FILTER", _read_lset_vqa_filter);
}
