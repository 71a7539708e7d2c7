// suffarr: token numbering, suffix arrays by comparison sort and the two-pass search for
// maximal repeats (right-maximal groups of the forward array matched with left-maximal
// groups of the reversed one).
#include "zade/suffarr.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_map.h"

suffarr *init_suffarr(uint32_t initial_size)
{
    suffarr *array = static_cast<suffarr *>(qv_alloc0(sizeof(suffarr)));
    if (array == nullptr)
        return nullptr;
    array->dictionary = init_hash_map(initial_size);
    array->ids = init_dl_tab(initial_size);
    if (array->dictionary == nullptr || array->ids == nullptr) {
        free_suffarr(array);
        return nullptr;
    }
    return array;
}

void free_suffarr(suffarr *array)
{
    if (array == nullptr)
        return;
    free_dl_tab(array->ids);
    free_hash_map(array->dictionary);
    qv_free(array);
}

void add_token_suffarr(suffarr *array, const char *token)
{
    uint32_t id = get_value_hash_map(array->dictionary, token);
    if (id == QV_NONE) {
        // An id whose text was not stored would print as nothing and be given again.
        if (set_hash_map(array->dictionary, token, array->next_id) == 0)
            return;
        id = array->next_id++;
    }
    if (set_at_dl_tab(array->ids, array->length, static_cast<int32_t>(id)) != nullptr)
        array->length++;
}

// Suffix order: id by id as unsigned numbers; the one reaching its end marker first ranks
// first, and two ending together are equal.
static int compare_suffixes(const uint32_t *a, const uint32_t *b)
{
    for (;; a++, b++) {
        const bool a_ends = *a == QV_END_OF_LIST;
        const bool b_ends = *b == QV_END_OF_LIST;
        if (a_ends || b_ends)
            return a_ends == b_ends ? 0 : (a_ends ? -1 : 1);
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
}

const uint32_t **sort_suffarr(const uint32_t *ids, uint32_t n)
{
    if (n == 0)
        return nullptr;
    const uint32_t **suffixes = static_cast<const uint32_t **>(qv_alloc(sizeof(uint32_t *) * uint64_t{n}));
    if (suffixes == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        suffixes[i] = ids + i;
    qsort(suffixes, n, sizeof(*suffixes), [](const void *a, const void *b) {
        return compare_suffixes(*static_cast<const uint32_t *const *>(a), *static_cast<const uint32_t *const *>(b));
    });
    return suffixes;
}

namespace {

// Leading ids two suffixes share, stopping at an end marker in either.
uint32_t shared_prefix(const uint32_t *a, const uint32_t *b)
{
    uint32_t n = 0;
    while (a[n] == b[n] && a[n] != QV_END_OF_LIST)
        n++;
    return n;
}

struct group {
    uint32_t start;      // index of the phrase's first id in the sequence it was found in
    uint32_t length;     // ids
    uint32_t frequency;  // occurrences
};

struct limits {
    uint32_t min_frequency, min_length, max_length;
};

// One group per phrase that cannot be extended to the right at all its occurrences: the
// entries around k sharing X = lcp[k] ids, taken at the first entry of the group whose lcp
// equals X. The groups are the lcp intervals, found in one pass with a stack, so a long
// group costs no more than a short one.
bool group_pass(std::vector<group> &found, const std::vector<uint32_t> &sequence, const limits &limit)
{
    const uint32_t n = static_cast<uint32_t>(sequence.size());
    const uint32_t **sa = sort_suffarr(sequence.data(), n);
    if (sa == nullptr)
        return false;
    std::vector<uint32_t> lcp(uint64_t{n} + 1, 0);   // lcp[n] = 0 closes every open group
    for (uint32_t k = 1; k < n; k++)
        lcp[k] = shared_prefix(sa[k], sa[k - 1]);
    struct open_group {
        uint32_t x;       // ids shared
        uint32_t first;   // first entry of the group
        uint32_t taken;   // first entry whose lcp is x
    };
    std::vector<open_group> open{{0, 0, 0}};
    for (uint32_t k = 1; k <= n; k++) {
        uint32_t first = k - 1;
        while (open.back().x > lcp[k]) {
            const open_group g = open.back();
            open.pop_back();
            const uint32_t frequency = k - g.first;
            if (g.x >= limit.min_length && g.x <= limit.max_length && frequency >= limit.min_frequency)
                found.push_back({static_cast<uint32_t>(sa[g.taken] - sequence.data()), g.x, frequency});
            first = g.first;
        }
        if (open.back().x < lcp[k])
            open.push_back({lcp[k], first, k});
    }
    qv_free(sa);
    return true;
}

// Phrase order over spans of one sequence: id by id, a proper prefix first.
int compare_phrases(const uint32_t *ids, const group &a, const group &b)
{
    const uint32_t common = std::min(a.length, b.length);
    for (uint32_t i = 0; i < common; i++)
        if (ids[a.start + i] != ids[b.start + i])
            return ids[a.start + i] < ids[b.start + i] ? -1 : 1;
    return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

}  // namespace

uint32_t discover_frequent_phrases_suffarr(dl_tab *starts, dl_tab *ends, dl_tab *frequencies, const suffarr *array,
                                           uint32_t min_frequency, uint32_t min_length, uint32_t max_length)
{
    const uint32_t n = array->length;
    if (n == 0)
        return 0;
    const uint32_t *ids = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(array->ids));
    if (array->ids->size < n || ids[n - 1] != QV_END_OF_LIST) {
        QV_RAISE(QV_ERR_ERROR, "suffix array does not end correctly\n");
        return 0;
    }
    const limits limit{min_frequency, min_length, max_length};
    std::vector<uint32_t> forward(ids, ids + n);
    std::vector<group> right;
    if (!group_pass(right, forward, limit))
        return 0;

    // The final end marker stays last so the reversed sequence is closed too.
    std::vector<uint32_t> reversed(forward.rbegin() + 1, forward.rend());
    reversed.push_back(QV_END_OF_LIST);
    std::vector<group> left;
    if (!group_pass(left, reversed, limit))
        return 0;
    // Read backward phrases in text order: reversed[r .. r + x) is forward[n - 1 - r - x .. n - 1 - r).
    for (group &g : left)
        g.start = n - 1 - g.start - g.length;

    const uint32_t *text = forward.data();
    auto before = [text](const group &a, const group &b) { return compare_phrases(text, a, b) < 0; };
    std::sort(right.begin(), right.end(), before);
    std::sort(left.begin(), left.end(), before);

    struct triple {
        uint32_t frequency, start, end;
    };
    std::vector<triple> phrases;
    for (size_t r = 0, l = 0; r < right.size() && l < left.size();) {
        const int order = compare_phrases(text, right[r], left[l]);
        if (order < 0) {
            r++;
        } else if (order > 0) {
            l++;
        } else {
            if (right[r].frequency != left[l].frequency)
                QV_RAISE(QV_ERR_ERROR, "frequency does not match\n");
            phrases.push_back({right[r].frequency, right[r].start, right[r].start + right[r].length});
            r++;
            l++;
        }
    }
    std::sort(phrases.begin(), phrases.end(), [](const triple &a, const triple &b) {
        if (a.frequency != b.frequency)
            return a.frequency > b.frequency;
        if (a.start != b.start)
            return a.start > b.start;
        return a.end > b.end;
    });
    for (uint32_t i = 0; i < phrases.size(); i++) {
        set_at_dl_tab(starts, i, static_cast<int32_t>(phrases[i].start));
        set_at_dl_tab(ends, i, static_cast<int32_t>(phrases[i].end));
        set_at_dl_tab(frequencies, i, static_cast<int32_t>(phrases[i].frequency));
    }
    return static_cast<uint32_t>(phrases.size());
}

void to_string_suffarr(d_string *out, const suffarr *array, const uint32_t *const *suffixes)
{
    clear_d_string(out);
    for (uint32_t k = 0; k < array->length; k++) {
        for (const uint32_t *id = suffixes[k]; *id != QV_END_OF_LIST; id++) {
            strcat_d_string(out, get_key_hash_map(array->dictionary, *id));
            strcat_d_string(out, " ");
        }
        strcat_d_string(out, "\n");
    }
}
