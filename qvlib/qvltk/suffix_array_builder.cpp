// Suffix arrays over word sequences: text ranks of the words, induced sorting over them,
// Kasai's shared prefixes, and a linear check of a result.
#include "qvltk/suffix_array_builder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "zade/jeepsort.h"

// One counting-sort digit of a word number: two passes cover 32 bits.
static constexpr uint32_t DIGIT_BUCKETS = 65536;

static void free_tables_suffix_array_builder(suffix_array_builder *builder)
{
    free_dl_tab(builder->ranks);
    free_dl_tab(builder->keys);
    free_dl_tab(builder->next_ranks);
    free_dl_tab(builder->word_ranks);
    free_dl_tab(builder->buckets);
    free_dl_tab(builder->words);
    free_dl_tab(builder->word_starts);
}

suffix_array_builder *init_suffix_array_builder(int32_t n)
{
    if (n < 0) {
        QV_RAISE(QV_ERR_ERROR, "Negative sequence length (%d)", n);
        return nullptr;
    }
    auto *builder = static_cast<suffix_array_builder *>(qv_alloc0(sizeof(suffix_array_builder)));
    if (builder == nullptr)
        return nullptr;
    builder->n = n;
    builder->capacity = n;
    uint32_t size = static_cast<uint32_t>(n);
    builder->ranks = init_dl_tab(size);
    builder->keys = init_dl_tab(size);
    builder->next_ranks = init_dl_tab(size);
    builder->word_ranks = init_dl_tab(size);
    builder->buckets = init_dl_tab(DIGIT_BUCKETS + 1);
    builder->words = init_dl_tab(size);
    builder->word_starts = init_dl_tab(size);
    if (builder->ranks == nullptr || builder->keys == nullptr || builder->next_ranks == nullptr ||
        builder->word_ranks == nullptr || builder->buckets == nullptr || builder->words == nullptr ||
        builder->word_starts == nullptr) {
        free_tables_suffix_array_builder(builder);
        qv_free(builder);
        return nullptr;
    }
    return builder;
}

void rm_suffix_array_builder(suffix_array_builder *builder, int32_t)
{
    if (builder == nullptr)
        return;
    free_tables_suffix_array_builder(builder);
    qv_free(builder);
}

static const char *text_suffix_array_builder(const suffix_array_builder *builder, uint32_t i)
{
    uint32_t word = static_cast<uint32_t>(get_pointer_dl_tab(builder->words)[i]);
    if (builder->word_texts == nullptr || word >= get_nb_strings_d_strings(builder->word_texts))
        return "";
    return get_at_d_strings(nullptr, builder->word_texts, word);
}

int compare_symbols_callback(uint32_t i, uint32_t j, void *data)
{
    const auto *builder = static_cast<const suffix_array_builder *>(data);
    int c = strcmp(text_suffix_array_builder(builder, i), text_suffix_array_builder(builder, j));
    return c < 0 ? -1 : c > 0 ? 1 : 0;   // strcmp compares as unsigned bytes
}

void exchange_symbols_callback(uint32_t i, uint32_t j, void *data)
{
    auto *builder = static_cast<suffix_array_builder *>(data);
    int32_t *words = get_pointer_dl_tab(builder->words);
    int32_t *starts = get_pointer_dl_tab(builder->word_starts);
    std::swap(words[i], words[j]);
    std::swap(starts[i], starts[j]);
}

// One stable counting pass of the positions in `from` into `to` by a 16-bit digit of
// their word number.
static void sort_digit_suffix_array_builder(const int32_t *sequence, const int32_t *from, int32_t *to, uint32_t n,
                                            uint32_t shift, int32_t *buckets)
{
    memset(buckets, 0, sizeof(int32_t) * (DIGIT_BUCKETS + 1));
    for (uint32_t i = 0; i < n; ++i)
        ++buckets[((static_cast<uint32_t>(sequence[from[i]]) >> shift) & 0xFFFF) + 1];
    for (uint32_t d = 1; d <= DIGIT_BUCKETS; ++d)
        buckets[d] += buckets[d - 1];
    for (uint32_t i = 0; i < n; ++i)
        to[buckets[(static_cast<uint32_t>(sequence[from[i]]) >> shift) & 0xFFFF]++] = from[i];
}

// Text ranks: positions grouped by word number (radix), the distinct words sorted by
// text, then each position gets its text's rank. Gives the number of distinct texts.
static uint32_t rank_words_suffix_array_builder(suffix_array_builder *builder, const int32_t *sequence)
{
    uint32_t n = static_cast<uint32_t>(builder->n);
    int32_t *keys = get_pointer_dl_tab(builder->keys);
    int32_t *scratch = get_pointer_dl_tab(builder->next_ranks);
    int32_t *buckets = get_pointer_dl_tab(builder->buckets);
    uint32_t highest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        scratch[i] = static_cast<int32_t>(i);
        if (static_cast<uint32_t>(sequence[i]) > highest)
            highest = static_cast<uint32_t>(sequence[i]);
    }
    sort_digit_suffix_array_builder(sequence, scratch, keys, n, 0, buckets);
    if (highest >= DIGIT_BUCKETS) {
        sort_digit_suffix_array_builder(sequence, keys, scratch, n, 16, buckets);
        memcpy(keys, scratch, sizeof(int32_t) * n);
    }
    int32_t *words = get_pointer_dl_tab(builder->words);
    int32_t *starts = get_pointer_dl_tab(builder->word_starts);
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (i == 0 || sequence[keys[i]] != sequence[keys[i - 1]]) {
            words[distinct] = sequence[keys[i]];
            starts[distinct] = static_cast<int32_t>(i);
            ++distinct;
        }
    }
    jeepsort(distinct, compare_symbols_callback, exchange_symbols_callback, builder);
    int32_t *word_ranks = get_pointer_dl_tab(builder->word_ranks);
    uint32_t rank = 0;
    for (uint32_t k = 0; k < distinct; ++k) {
        if (k > 0 && compare_symbols_callback(k - 1, k, builder) != 0)
            ++rank;
        int32_t word = words[k];
        for (uint32_t i = static_cast<uint32_t>(starts[k]); i < n && sequence[keys[i]] == word; ++i)
            word_ranks[keys[i]] = static_cast<int32_t>(rank);
    }
    return distinct == 0 ? 0 : rank + 1;
}

// Induced sorting (SA-IS) of the suffixes of s, whose values lie in 0 .. upper: the
// suffixes that start a valley (LMS) are sorted first, by a recursive call over the names
// of their substrings, and place the others in two linear sweeps. Past the end lies a
// virtual word below every other, so a shorter suffix sorts before a longer one it begins.
// May throw std::bad_alloc; its caller catches it.
static void induced_sort(const int32_t *s, int32_t n, int32_t upper, int32_t *sa)
{
    if (n == 0)
        return;
    if (n == 1) {
        sa[0] = 0;
        return;
    }
    if (n == 2) {
        sa[0] = s[0] < s[1] ? 0 : 1;
        sa[1] = 1 - sa[0];
        return;
    }
    std::vector<bool> smaller(static_cast<size_t>(n));   // S-type: the suffix sorts before the next one
    for (int32_t i = n - 2; i >= 0; --i)
        smaller[i] = s[i] == s[i + 1] ? smaller[i + 1] : s[i] < s[i + 1];
    // bucket_l[c]: where bucket c starts; bucket_s[c]: where its S-type suffixes start.
    std::vector<int32_t> bucket_l(static_cast<size_t>(upper) + 2), bucket_s(static_cast<size_t>(upper) + 2);
    for (int32_t i = 0; i < n; ++i) {
        if (!smaller[i])
            ++bucket_s[s[i]];
        else
            ++bucket_l[s[i] + 1];
    }
    for (int32_t c = 0; c <= upper; ++c) {
        bucket_s[c] += bucket_l[c];
        bucket_l[c + 1] += bucket_s[c];
    }
    std::vector<int32_t> cursor(static_cast<size_t>(upper) + 2);
    auto induce = [&](const std::vector<int32_t> &valleys) {
        std::fill(sa, sa + n, -1);
        std::copy(bucket_s.begin(), bucket_s.end(), cursor.begin());
        for (int32_t d : valleys)
            sa[cursor[s[d]]++] = d;
        std::copy(bucket_l.begin(), bucket_l.end(), cursor.begin());
        sa[cursor[s[n - 1]]++] = n - 1;
        for (int32_t i = 0; i < n; ++i) {
            int32_t v = sa[i];
            if (v >= 1 && !smaller[v - 1])
                sa[cursor[s[v - 1]]++] = v - 1;
        }
        std::copy(bucket_l.begin(), bucket_l.end(), cursor.begin());
        for (int32_t i = n - 1; i >= 0; --i) {
            int32_t v = sa[i];
            if (v >= 1 && smaller[v - 1])
                sa[--cursor[s[v - 1] + 1]] = v - 1;
        }
    };
    std::vector<int32_t> valley_index(static_cast<size_t>(n) + 1, -1);
    std::vector<int32_t> valleys;
    for (int32_t i = 1; i < n; ++i) {
        if (!smaller[i - 1] && smaller[i]) {
            valley_index[i] = static_cast<int32_t>(valleys.size());
            valleys.push_back(i);
        }
    }
    const int32_t m = static_cast<int32_t>(valleys.size());
    induce(valleys);
    if (m == 0)
        return;
    std::vector<int32_t> sorted;
    sorted.reserve(static_cast<size_t>(m));
    for (int32_t i = 0; i < n; ++i)
        if (valley_index[sa[i]] != -1)
            sorted.push_back(sa[i]);
    // Name the valley substrings (from one valley to the next, both ends included) in
    // their sorted order; equal substrings share a name.
    std::vector<int32_t> names(static_cast<size_t>(m));
    int32_t name = 0;
    names[valley_index[sorted[0]]] = 0;
    for (int32_t k = 1; k < m; ++k) {
        int32_t l = sorted[k - 1], r = sorted[k];
        int32_t end_l = valley_index[l] + 1 < m ? valleys[valley_index[l] + 1] : n;
        int32_t end_r = valley_index[r] + 1 < m ? valleys[valley_index[r] + 1] : n;
        bool same = end_l - l == end_r - r;
        if (same) {
            while (l < end_l && s[l] == s[r]) {
                ++l;
                ++r;
            }
            if (l == n || s[l] != s[r])
                same = false;
        }
        if (!same)
            ++name;
        names[valley_index[sorted[k]]] = name;
    }
    std::vector<int32_t> order(static_cast<size_t>(m));
    induced_sort(names.data(), m, name, order.data());
    for (int32_t k = 0; k < m; ++k)
        sorted[k] = valleys[order[k]];
    induce(sorted);
}

// Kasai: walking positions in text order, the shared length drops by at most one from a
// position to the next, so the whole table costs O(n) word comparisons.
static void compute_prefixes_suffix_array_builder(const suffix_array_builder *builder, const int32_t *suffixes,
                                                  int32_t *prefixes)
{
    uint32_t n = static_cast<uint32_t>(builder->n);
    const int32_t *index = get_pointer_dl_tab(builder->ranks);   // the inverse of the suffix array now
    const int32_t *words = get_pointer_dl_tab(builder->word_ranks);
    uint32_t shared = 0;
    prefixes[0] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = static_cast<uint32_t>(index[i]);
        if (at == 0) {
            shared = 0;
            continue;
        }
        uint32_t j = static_cast<uint32_t>(suffixes[at - 1]);
        while (i + shared < n && j + shared < n && words[i + shared] == words[j + shared])
            ++shared;
        prefixes[at] = static_cast<int32_t>(shared);
        if (shared > 0)
            --shared;
    }
}

int set_length_suffix_array_builder(suffix_array_builder *builder, int32_t n)
{
    if (builder == nullptr || n < 0 || n > builder->capacity)
        return 0;
    builder->n = n;
    return 1;
}

int get_suffix_array_suffix_array_builder(dl_tab *suffix_array, dl_tab *prefix_table, const dl_tab *sequence,
                                          const alph_o *, const d_strings *word_texts,
                                          suffix_array_builder *builder)
{
    if (builder == nullptr || suffix_array == nullptr || prefix_table == nullptr || sequence == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Missing table for the suffix array");
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(builder->n);
    if (sequence->size < n) {
        QV_RAISE(QV_ERR_ERROR, "Sequence shorter than the suffix array builder (%u < %u)", sequence->size, n);
        return 0;
    }
    builder->nb_words = 0;
    if (n == 0)
        return 1;
    if (dl_tab_adjust_size(suffix_array, n) == 0 || dl_tab_adjust_size(prefix_table, n) == 0)
        return 0;   // the allocator reported it
    builder->word_texts = word_texts;
    const int32_t *words = get_pointer_dl_tab(sequence);
    uint32_t classes = rank_words_suffix_array_builder(builder, words);
    builder->word_texts = nullptr;
    builder->nb_words = static_cast<int32_t>(classes);
    int32_t *suffixes = get_pointer_dl_tab(suffix_array);
    try {
        induced_sort(get_pointer_dl_tab(builder->word_ranks), static_cast<int32_t>(n),
                     static_cast<int32_t>(classes) - 1, suffixes);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_MEM_EXHAUSTED, "Unable to allocate the suffix sort of %u words", n);
        return 0;
    }
    int32_t *index = get_pointer_dl_tab(builder->ranks);
    for (uint32_t i = 0; i < n; ++i)
        index[suffixes[i]] = static_cast<int32_t>(i);
    compute_prefixes_suffix_array_builder(builder, suffixes, get_pointer_dl_tab(prefix_table));
    return 1;
}

int check_suffix_array_suffix_array_builder(const dl_tab *suffix_array, const dl_tab *prefix_table,
                                            suffix_array_builder *builder)
{
    uint32_t n = static_cast<uint32_t>(builder->n);
    if (n == 0)
        return 1;
    if (suffix_array->size < n || prefix_table->size < n)
        return 0;
    const int32_t *suffixes = get_pointer_dl_tab(suffix_array);
    const int32_t *prefixes = get_pointer_dl_tab(prefix_table);
    const int32_t *words = get_pointer_dl_tab(builder->word_ranks);
    int32_t *index = get_pointer_dl_tab(builder->next_ranks);
    for (uint32_t i = 0; i < n; ++i)
        index[i] = -1;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t position = static_cast<uint32_t>(suffixes[i]);
        if (position >= n || index[position] != -1)
            return 0;   // out of range, or a position twice
        index[position] = static_cast<int32_t>(i);
    }
    if (prefixes[0] != 0)
        return 0;
    for (uint32_t i = 1; i < n; ++i) {
        uint32_t a = static_cast<uint32_t>(suffixes[i - 1]), b = static_cast<uint32_t>(suffixes[i]);
        if (words[a] > words[b])
            return 0;
        if (words[a] == words[b]) {
            // The rest of a must sort before the rest of b; an empty rest sorts first.
            if (b + 1 == n)
                return 0;
            if (a + 1 < n && index[a + 1] > index[b + 1])
                return 0;
        }
        uint32_t shared = static_cast<uint32_t>(prefixes[i]);
        if (shared > n - (a > b ? a : b))
            return 0;
        if (shared > 0 && words[a] != words[b])
            return 0;
        if (a + shared < n && b + shared < n && words[a + shared] == words[b + shared])
            return 0;
    }
    return 1;
}
