// Document-id sets: the .fas file, lookups through the first pair of each document, the id
// conversion and the merge of change records into a list.
#include "qvidx/qv_index/fast_sets.h"

#include <algorithm>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"

// Keeps (document, set) pairs in two parallel tables, with a hash from each document to the first
// pair of its run. Lookups jump to that position and walk on until the document changes, so pairs
// of one document must stay adjacent and the hash must be rebuilt whenever the document table
// changes. Reading, converting and merging each do this. Conversion and merging prepare the new
// hash completely before they replace the old one, so a failure on the way leaves the previous
// list in use.
static const char truncated_sets[] = "Truncated set list.";
static const char too_many_pairs[] = "Too many pairs in a set list.";
constexpr uint32_t FAST_SETS_INITIAL_SIZE = 1000;

fast_sets *init_fast_sets()
{
    // Zeroed, so that free_fast_sets finds null in the members not yet made when one of the three
    // allocations fails.
    auto *s = static_cast<fast_sets *>(qv_alloc0(sizeof(fast_sets)));
    if (s == nullptr)
        return nullptr;
    s->set_docs = init_dl_tab(FAST_SETS_INITIAL_SIZE);
    s->set_ids = init_dl_tab(FAST_SETS_INITIAL_SIZE);
    s->doc_first = init_hash_long(FAST_SETS_INITIAL_SIZE);
    if (s->set_docs == nullptr || s->set_ids == nullptr || s->doc_first == nullptr) {
        free_fast_sets(s);
        return nullptr;
    }
    return s;
}

void free_fast_sets(fast_sets *sets)
{
    if (sets == nullptr)
        return;
    free_dl_tab(sets->set_docs);
    free_dl_tab(sets->set_ids);
    free_hash_long(sets->doc_first);
    qv_free(sets);
}

namespace {

inline uint32_t doc_at(const fast_sets *s, uint32_t i)
{
    return static_cast<uint32_t>(s->set_docs->values[i]);
}

inline uint32_t set_at(const fast_sets *s, uint32_t i)
{
    return static_cast<uint32_t>(s->set_ids->values[i]);
}

// doc_first from the pairs: each run of one document enters its first position.
bool index_runs(hash_long *doc_first, const fast_sets *s)
{
    // Only the start of a run is entered: documents 4, 4, 7 give 4 -> 0 and 7 -> 2. The test for i
    // == 0 comes first because there is no pair before it to compare with.
    for (uint32_t i = 0; i < s->count; i++)
        if ((i == 0 || doc_at(s, i) != doc_at(s, i - 1)) &&
            add_elt_hash_long(doc_first, static_cast<int32_t>(doc_at(s, i)), i) == 0)
            return false;   // memory error already reported
    return true;
}

}  // namespace

fast_sets *load_fast_sets(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;   // no set list: a filter then keeps no document
    fast_sets *sets = read_fast_sets(file);
    p_fclose(file);
    return sets;
}

fast_sets *read_fast_sets(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t count = 0;
    if (!qv_try_read_int32_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_sets);
        return nullptr;
    }
    // A negative count turns into a very large unsigned one, which the two checks below then have
    // to refuse.
    const uint32_t n = static_cast<uint32_t>(count);
    // Positions are stored in doc_first, which holds infos below QV_NONE only.
    if (n >= QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "%s", too_many_pairs);
        return nullptr;
    }
    // Each pair takes 8 bytes, 4 in each table, so 3 pairs need 24 more bytes. Checking before the
    // tables grow keeps a damaged count from asking for huge memory.
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(n) * 8, "set list"))
        return nullptr;
    fast_sets *s = init_fast_sets();
    if (s == nullptr)
        return nullptr;
    bool ok = dl_tab_adjust_size(s->set_docs, n) && dl_tab_adjust_size(s->set_ids, n);
    if (ok && (qv_read_int32_array(file, s->set_docs->values, n) != n ||
               qv_read_int32_array(file, s->set_ids->values, n) != n)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_sets);
        ok = false;
    }
    // Set before index_runs, which walks count pairs; on the failure path the list is freed
    // straight away, so the early value does no harm.
    s->count = n;
    if (!ok || !index_runs(s->doc_first, s)) {
        free_fast_sets(s);
        return nullptr;
    }
    return s;
}

int write_fast_sets(FILE *file, const fast_sets *sets)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(sets != nullptr))
        return 0;
    const uint32_t n = sets->count;
    int ok = qv_write_int32_t(file, static_cast<int32_t>(n)) &&
             qv_write_int32_array(file, sets->set_docs->values, n) == n &&
             qv_write_int32_array(file, sets->set_ids->values, n) == n;
    // Buffered bytes may fail only when they are flushed, for example on a full disk, so success
    // is decided after the flush and not by the write calls alone.
    if (fflush(file) != 0 || ferror(file) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

uint32_t get_sets_fast_sets(dl_tab *out, uint32_t document, const fast_sets *sets)
{
    if (QV_FAILED(out != nullptr) || sets == nullptr)
        return 0;
    const uint32_t first = get_info_hash_long(static_cast<int32_t>(document), sets->doc_first);
    if (first == QV_NONE)
        return 0;
    uint32_t found = 0;
    // Stops at the first pair of another document or at the end of the list. A set that could not
    // be stored is not counted, so the result is the number of valid entries in out; entries
    // beyond it keep their earlier values.
    for (uint32_t i = first; i < sets->count && doc_at(sets, i) == document; i++)
        if (set_at_dl_tab(out, found, static_cast<int32_t>(set_at(sets, i))) != nullptr)
            found++;
    return found;
}

int is_doc_in_fast_sets(uint32_t document, uint32_t n, const uint32_t *wanted, const fast_sets *sets)
{
    // Comes before the null test on purpose: without a filter every document passes, even when the
    // index has no set list.
    if (n == 0)
        return 1;
    if (sets == nullptr || QV_FAILED(wanted != nullptr))
        return 0;
    const uint32_t first = get_info_hash_long(static_cast<int32_t>(document), sets->doc_first);
    if (first == QV_NONE)
        return 0;
    // Each set of the document is searched for in the whole wanted table, which therefore needs no
    // order; the first match ends the walk.
    for (uint32_t i = first; i < sets->count && doc_at(sets, i) == document; i++)
        if (std::find(wanted, wanted + n, set_at(sets, i)) != wanted + n)
            return 1;
    return 0;
}

// Works in two passes: the first computes the new ids and the new hash on the side, the second
// writes them into the list. Without a list there is nothing to convert, and the answer is 1.
int convert_ids_fast_sets(fast_sets *sets, uint32_t (*to_internal)(uint32_t universal, const void *context),
                          const void *context)
{
    if (QV_FAILED(to_internal != nullptr) || sets == nullptr)
        return sets == nullptr ? 1 : 0;
    hash_long *doc_first = init_hash_long(FAST_SETS_INITIAL_SIZE);
    if (doc_first == nullptr)
        return 0;
    std::vector<uint32_t> internal(sets->count);
    // Runs are told apart by the universal ids: two documents that map to one internal id
    // still start two runs, as they did before.
    for (uint32_t i = 0; i < sets->count; i++) {
        // The new ids wait in a separate vector because the next step still compares the universal
        // id at i - 1. Writing them into set_docs here would break that comparison and would leave
        // a half-converted list on failure.
        internal[i] = to_internal(doc_at(sets, i), context);
        if ((i == 0 || doc_at(sets, i) != doc_at(sets, i - 1)) &&
            add_elt_hash_long(doc_first, static_cast<int32_t>(internal[i]), i) == 0) {
            free_hash_long(doc_first);
            return 0;
        }
    }
    // Nothing can fail from here on, so the ids and the hash change together.
    for (uint32_t i = 0; i < sets->count; i++)
        sets->set_docs->values[i] = static_cast<int32_t>(internal[i]);
    free_hash_long(sets->doc_first);
    sets->doc_first = doc_first;
    return 1;
}

int convert_to_internal_ids_fast_sets(qv_index *index, void *, void *)
{
    if (QV_FAILED(index != nullptr))
        return 0;
    // The lambda captures nothing, so it converts to the plain function pointer asked for, and the
    // index reaches it through context instead. An index without a set list gives 1.
    return convert_ids_fast_sets(
        index->fast_sets,
        [](uint32_t universal, const void *context) {
            return get_internal_universal_id_qv_index(static_cast<int32_t>(universal),
                                                      static_cast<const qv_index *>(context));
        },
        index);
}

// Compares instead of subtracting, as a difference of unsigned values would not fit the int
// result. Position as the last key makes the order total, so std::sort, which is not stable, still
// leaves records for one pair in the order given.
int cmp_fast_sets(const void *a, const void *b)
{
    const auto *x = static_cast<const fast_sets_change *>(a);
    const auto *y = static_cast<const fast_sets_change *>(b);
    if (x->doc != y->doc)
        return x->doc < y->doc ? -1 : 1;
    if (x->set != y->set)
        return x->set < y->set ? -1 : 1;
    if (x->position != y->position)
        return x->position < y->position ? -1 : 1;
    return 0;
}

namespace {

// The merged list, built apart from the target so that old may be the target itself.
struct pair_list {
    std::vector<int32_t> docs;
    std::vector<int32_t> sets;

    void append(uint32_t doc, uint32_t set)
    {
        docs.push_back(static_cast<int32_t>(doc));
        sets.push_back(static_cast<int32_t>(set));
    }
};

// Compares pairs by document, then set.
inline int cmp_pair(uint32_t doc_a, uint32_t set_a, uint32_t doc_b, uint32_t set_b)
{
    if (doc_a != doc_b)
        return doc_a < doc_b ? -1 : 1;
    if (set_a != set_b)
        return set_a < set_b ? -1 : 1;
    return 0;
}

// Puts the merged list into target. The new hash and the room in both tables come first, and the
// copying starts only when all of that has succeeded; until then count and the old pairs stay as
// they were.
bool install(fast_sets *target, const pair_list &merged)
{
    const auto n = static_cast<uint32_t>(merged.docs.size());
    if (n >= QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "%s", too_many_pairs);
        return false;
    }
    hash_long *doc_first = init_hash_long(FAST_SETS_INITIAL_SIZE);
    if (doc_first == nullptr || !dl_tab_adjust_size(target->set_docs, n) || !dl_tab_adjust_size(target->set_ids, n)) {
        free_hash_long(doc_first);
        return false;
    }
    uint32_t previous = QV_NONE;
    for (uint32_t i = 0; i < n; i++) {
        const auto doc = static_cast<uint32_t>(merged.docs[i]);
        // The same rule as in index_runs: only the first position of each run is entered. The
        // merged pairs 3, 3, 8 give 3 -> 0 and 8 -> 2.
        if (doc != previous && add_elt_hash_long(doc_first, merged.docs[i], i) == 0) {
            free_hash_long(doc_first);
            return false;
        }
        previous = doc;
    }
    std::copy(merged.docs.begin(), merged.docs.end(), target->set_docs->values);
    std::copy(merged.sets.begin(), merged.sets.end(), target->set_ids->values);
    target->count = n;
    // The old hash is freed only now, since the failure paths above leave it in use.
    free_hash_long(target->doc_first);
    target->doc_first = doc_first;
    return true;
}

}  // namespace

// Sorts the change records, then walks them beside the old list and collects the result in a
// separate pair_list. The old list must be in ascending document and set order, compared unsigned,
// or a removal would not meet its pair. Old pairs (1,5), (2,3) with the records add (1,7) and
// remove (2,3) give (1,5), (1,7).
int merge_fast_sets(fast_sets *target, const fast_sets *old, uint32_t *docs, uint32_t *set_ids, int32_t *flags,
                    uint32_t n, uint32_t *kept)
{
    // Null tables are accepted only when there are no records to read from them.
    const bool tables = n == 0 || (docs != nullptr && set_ids != nullptr && flags != nullptr);
    if (QV_FAILED(target != nullptr) || QV_FAILED(tables))
        return 0;
    std::vector<fast_sets_change> records(n);
    // Copied first, because the caller's three tables are overwritten below in sorted order.
    for (uint32_t i = 0; i < n; i++)
        records[i] = {docs[i], set_ids[i], i, flags[i]};
    std::sort(records.begin(), records.end(),
              [](const fast_sets_change &a, const fast_sets_change &b) { return cmp_fast_sets(&a, &b) < 0; });
    uint32_t m = 0;
    for (const fast_sets_change &r : records) {
        // Only a record with both fields at QV_NONE is dropped; one such field alone is kept.
        if (r.doc == QV_NONE && r.set == QV_NONE)
            continue;
        docs[m] = r.doc;
        set_ids[m] = r.set;
        flags[m] = r.flag;
        // m never runs ahead of the record being read, so moving records down within the same
        // vector overwrites none still to come.
        records[m++] = r;
    }
    records.resize(m);
    // Set before the merge, so the caller has the number even when install fails; the tables are
    // already sorted by then.
    if (kept != nullptr)
        *kept = m;

    pair_list merged;
    uint32_t k = 0;   // next record
    if (old != nullptr) {
        uint32_t o = 0;   // next old pair
        while (o < old->count && k < m) {
            const fast_sets_change &r = records[k];
            const int c = cmp_pair(doc_at(old, o), set_at(old, o), r.doc, r.set);
            // The old pair sorts before the next record, so no record left can concern it and it
            // stays.
            if (c < 0) {
                merged.append(doc_at(old, o), set_at(old, o));
                o++;
            } else if (c == 0) {
                // The record decides about a pair already present: flag 1 keeps it, any other flag
                // leaves it out. The old pair is used up either way.
                if (r.flag == 1)
                    merged.append(r.doc, r.set);
                o++;
                k++;
            } else {
                // The pair is not in the old list at this point, so flag 1 inserts it here in
                // order, and a removal has nothing to remove.
                if (r.flag == 1)
                    merged.append(r.doc, r.set);
                k++;
            }
        }
        for (; o < old->count; o++)
            merged.append(doc_at(old, o), set_at(old, o));
    }
    // Handles the records behind the last old pair, or all of them when old is null. With neither
    // old pairs nor records, target ends up empty.
    for (; k < m; k++)
        if (records[k].flag == 1)
            merged.append(records[k].doc, records[k].set);
    return install(target, merged) ? 1 : 0;
}
