// Building and applying index patches.
#include "qvidx/qv_index/qv_index_patch_ops.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_update.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "zade/g_hash_long.h"

namespace {
// Builds patches from text lines of a document and a value, and applies a patch to a loaded index.
// Both builders go through for_each_line, which parses a line, turns the external id into the
// internal one and hands the pair to a callback. build_qv_index_patch collects terms into runs,
// and apply_type_to_qv_index_patch records types. apply_patch_qv_index checks the patch, builds
// the merged runs beside the old ones and swaps them in last. Several streams may feed one patch
// before it is applied.
const char patch_module[] = "qvidx/qv_index/qv_index_patch_ops";
#define PATCH_RAISE(function, ...) QV_RAISE_AT(patch_module, __LINE__, (function), __VA_ARGS__)

constexpr uint32_t END = QV_INDEX_DOCS_END;

// *count is both the number of entries and the next free index; it rises only after the store
// succeeded.
bool push(dl_tab *table, uint32_t *count, int32_t value)
{
    if (set_at_dl_tab(table, *count, value) == nullptr)
        return false;
    ++*count;
    return true;
}

// "<signed decimal>,<decimal>" and nothing else; both must fit (the second below END).
bool parse_pair(const char *text, int32_t *first, uint32_t *second)
{
    const char *at = text;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    // The limit is tested after each digit, so the 64-bit value cannot overflow however long the
    // number is. 2147483647 passes and 2147483648 fails on its last digit, with or without a minus
    // sign.
    int64_t a = 0;
    const char *digits = at;
    for (; *at >= '0' && *at <= '9'; ++at)
        if ((a = a * 10 + (*at - '0')) > INT32_MAX)
            return false;
    if (at == digits || *at != ',')
        return false;
    ++at;
    int64_t b = 0;
    digits = at;
    for (; *at >= '0' && *at <= '9'; ++at)
        if ((b = b * 10 + (*at - '0')) >= END)
            return false;
    // Text after the second number makes the line corrupt, even a single blank.
    if (at == digits || *at != '\0')
        return false;
    *first = static_cast<int32_t>(negative ? -a : a);
    *second = static_cast<uint32_t>(b);
    return true;
}

// Reads the stream's pairs, each with the internal id of its document; stops at the first
// bad line after raising.
template <class Use>
int for_each_line(FILE *file, qv_index *index, const char *function, Use use)
{
    if (file == nullptr || index == nullptr || index->docs == nullptr)
        return 0;
    d_string *line = init_d_string(256);
    if (line == nullptr)
        return 0;
    int result = 1;
    // Lines before a bad one have already been handed to use and keep their effect. Empty lines
    // are skipped.
    while (result == 1 && d_string_fgets(line, file)) {
        if (line->buff == nullptr || line->length == 0)
            continue;
        int32_t external = 0;
        uint32_t value = 0;
        if (!parse_pair(line->buff, &external, &value)) {
            PATCH_RAISE(function, "Corrupt patch line: %s\n", line->buff);
            result = 0;
            break;
        }
        const uint32_t doc = get_internal_id_qv_index_docs(external, index->docs);
        if (doc == END || doc >= index->docs->nb_docs) {
            PATCH_RAISE(function, "unknow doc id in the patch\n");
            result = 0;
            break;
        }
        // A false from use ends the reading without a message from here.
        if (!use(doc, value))
            result = 0;
    }
    free_d_string(line);
    return result;
}

// Every term the patch names lies within its max_term (and below END): the per-term tables the
// apply grows then cover them. A patch file that breaks this was not made by the build.
bool terms_within(const qv_index_patch *patch, uint32_t *bad)
{
    // Compared as unsigned, so a negative term id counts as past the limit.
    const auto past = [patch](int32_t term) { return static_cast<uint32_t>(term) > patch->max_term; };
    for (uint32_t i = 0; i < patch->nb_new_terms; ++i)
        if (const int32_t term = get_at_dl_tab(patch->new_terms_list, i); past(term)) {
            *bad = static_cast<uint32_t>(term);
            return false;
        }
    // END closes a run and is no term, so it is exempt from the limit.
    for (uint32_t i = 0; i < patch->runs_length; ++i)
        if (const int32_t term = get_at_dl_tab(patch->runs, i); term != static_cast<int32_t>(END) && past(term)) {
            *bad = static_cast<uint32_t>(term);
            return false;
        }
    return true;
}

// Grows a per-term table to max_term + 1 entries, new entries set to fill.
bool grow_term_table(dl_tab *table, uint32_t old_max, uint32_t new_max, int32_t fill)
{
    // An index without this table has nothing to grow, which counts as success.
    if (table == nullptr)
        return true;
    // Going from 5 to 8 fills entries 6, 7 and 8; equal limits change nothing. The 64-bit counter
    // can pass the largest 32-bit new_max, so the loop ends for every value.
    for (uint64_t t = static_cast<uint64_t>(old_max) + 1; t <= new_max; ++t)
        if (set_at_dl_tab(table, static_cast<uint32_t>(t), fill) == nullptr)
            return false;
    return true;
}
}  // namespace

// After a bad line the result is 0, yet the terms gathered before it are still written as complete
// runs, which keeps the patch consistent.
int build_qv_index_patch(qv_index_patch *patch, FILE *file, qv_index *index)
{
    if (patch == nullptr)
        return 0;
    // The stream's terms per document, documents in first-seen order: a document named again
    // later joins its one run, and the runs are written once, so the patch grows with the
    // lines however often documents take turns.
    std::vector<std::pair<uint32_t, std::vector<int32_t>>> docs;
    std::unordered_map<uint32_t, size_t> slot;
    const int result = for_each_line(file, index, "build_qv_index_patch", [&](uint32_t doc, uint32_t term) {
        // Raised for every term before it is stored, which is the bound terms_within demands when
        // the patch is applied.
        patch->max_term = std::max(patch->max_term, term);
        const auto key = static_cast<int32_t>(term);
        // The hash table serves as the seen-before test, so new_terms_list names each term once
        // however many documents carry it.
        if (get_info_g_hash_long(key, patch->new_terms) == QV_NONE) {
            if (add_elt_g_hash_long(patch->new_terms, key, 1) == 0 ||
                !push(patch->new_terms_list, &patch->nb_new_terms, key))
                return false;
        }
        // For a new document docs.size() is the slot it is about to get. With documents 0 and 1,
        // the pairs 0,5 then 1,6 then 0,8 give the runs 5 8 END 6 END, starting at 0 and 3.
        const auto [at, fresh] = slot.try_emplace(doc, docs.size());
        if (fresh)
            docs.emplace_back(doc, std::vector<int32_t>{});
        docs[at->second].second.push_back(key);
        return true;
    });
    for (const auto &[doc, terms] : docs) {
        const auto key = static_cast<int32_t>(doc);
        // A document that already has a run gets a new one at the end. If a later stream adds 9 to
        // document 0 above, the run 5 8 9 END starts at 5 and the old one stays in runs unused.
        // start also bounds the copying loop, which must not run into the entries it is appending.
        const uint32_t start = patch->runs_length;
        const uint32_t earlier = get_info_g_hash_long(key, patch->runs_by_doc);
        if (earlier == QV_NONE) {
            if (!push(patch->patched_docs, &patch->nb_patched_docs, key))
                return 0;
        } else {
            // Named by an earlier stream: its run carries those terms along.
            for (uint32_t i = earlier; i < start && patch->runs->values[i] != static_cast<int32_t>(END); ++i)
                if (!push(patch->runs, &patch->runs_length, patch->runs->values[i]))
                    return 0;
        }
        if (add_elt_g_hash_long(patch->runs_by_doc, key, start) == 0)
            return 0;
        for (const int32_t term : terms)
            if (!push(patch->runs, &patch->runs_length, term))
                return 0;
        if (!push(patch->runs, &patch->runs_length, END))
            return 0;
    }
    return result;
}

// The range of a type is not checked here but when the patch is applied. A document named twice is
// listed twice, and both entries then look up the same type.
int apply_type_to_qv_index_patch(qv_index_patch *patch, FILE *file, qv_index *index)
{
    if (patch == nullptr)
        return 0;
    return for_each_line(file, index, "apply_type_to_qv_index_patch", [&](uint32_t doc, uint32_t type) {
        return push(patch->typed_docs, &patch->nb_typed_docs, static_cast<int32_t>(doc)) &&
               add_elt_g_hash_long(patch->types, static_cast<int32_t>(doc), type) != 0;
    });
}

// The checks come first, then the new runs, then the per-term tables, and the swap last. A failure
// after the checks leaves the old runs and max_term in place, though the per-term tables may have
// grown and some terms may already be marked.
int apply_patch_qv_index(qv_index *index, qv_index_patch *patch)
{
    if (index == nullptr || index->docs == nullptr || patch == nullptr)
        return 0;
    qv_index_docs *docs = index->docs;
    // Every type is checked before the first change, so a refused patch leaves the index whole.
    for (uint32_t i = 0; i < patch->nb_typed_docs; ++i) {
        const int32_t doc = get_at_dl_tab(patch->typed_docs, i);
        const uint32_t type = get_info_g_hash_long(doc, patch->types);
        // A type is stored as one byte, so 256 and above cannot be kept.
        if (type >= 256 || doc < 0 || static_cast<uint32_t>(doc) >= docs->nb_docs) {
            PATCH_RAISE("apply_patch_qv_index", "wrong type in applying patch to index doc=%d\n", doc);
            return 0;
        }
    }
    if (patch->nb_typed_docs != 0 && docs->doc_types == nullptr)
        return 0;
    // Starts as max_term so that the message names it when the limit itself is at fault;
    // terms_within replaces it with the offending term.
    uint32_t bad = patch->max_term;
    if (patch->max_term >= END || !terms_within(patch, &bad)) {
        PATCH_RAISE("apply_patch_qv_index", "Corrupt patch: term %u.\n", bad);
        return 0;
    }
    // The new runs are built aside first: the document table changes only once they exist.
    dl_tab *positions = init_dl_tab(docs->nb_docs + 1);
    dl_tab *list = init_dl_tab(docs->bt_count + patch->runs_length + 1);
    if (positions == nullptr || list == nullptr) {
        free_dl_tab(positions);
        free_dl_tab(list);
        return 0;
    }
    dl_tab *old_run = init_dl_tab(16);
    uint32_t length = 0;
    bool ok = old_run != nullptr;
    for (uint32_t d = 0; ok && d < docs->nb_docs; ++d) {
        // Every document gets a position, even one without terms, whose run is just END. If only
        // the middle one of three documents has terms, 4 and 9, the list is END 4 9 END END and
        // the positions are 0, 1, 4.
        ok = set_at_dl_tab(positions, d, static_cast<int32_t>(length)) != nullptr;
        const uint32_t run_start = length;
        const uint32_t start = get_info_g_hash_long(static_cast<int32_t>(d), patch->runs_by_doc);
        for (uint32_t i = start; ok && start != QV_NONE && i < patch->runs_length; ++i) {
            const int32_t term = get_at_dl_tab(patch->runs, i);
            if (term == static_cast<int32_t>(END))
                break;
            ok = push(list, &length, term);
        }
        // Reads the old run through docs, which is why the old tables must stay in place until the
        // loop is over.
        const uint32_t count = get_bt_qv_index_docs(old_run, d, docs);
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = push(list, &length, old_run->values[i]);
        // Only runs that gained terms are sorted; the others keep their order. It happens before
        // END is pushed, so the terminator stays outside the sorted range, and the returned length
        // becomes the new end of the list.
        if (start != QV_NONE)
            length = sort_bt(list, run_start, length);
        ok = ok && push(list, &length, END);
    }
    free_dl_tab(old_run);
    const uint32_t old_max = index->max_term;
    const uint32_t new_max = std::max(old_max, patch->max_term);
    // The new terms have no postings, hence ft 0 and END for tdpos and lastdoc. The last byte of
    // term_kinds is written back with its own value, which only stretches the string to new_max +
    // 2 bytes.
    ok = ok && grow_term_table(index->ft, old_max, new_max, 0) &&
         grow_term_table(index->tdpos, old_max, new_max, static_cast<int32_t>(END)) &&
         grow_term_table(index->lastdoc, old_max, new_max, static_cast<int32_t>(END)) &&
         (docs->term_kinds == nullptr ||
          set_at_d_string(docs->term_kinds, new_max + 1, static_cast<int>(get_at_d_string(docs->term_kinds, new_max + 1))) !=
              nullptr);
    for (uint32_t i = 0; ok && i < patch->nb_new_terms; ++i) {
        const int32_t term = get_at_dl_tab(patch->new_terms_list, i);
        if (term >= 0 && get_info_g_hash_long(term, patch->new_terms) == 1)
            ok = set_term_kind_qv_index_docs(docs, static_cast<uint32_t>(term), 1) == 1;
    }
    if (!ok) {
        free_dl_tab(positions);
        free_dl_tab(list);
        return 0;
    }
    index->max_term = new_max;
    // Raised to match the stretched string and never lowered, since it may already be longer.
    if (docs->term_kinds_length < new_max + 2)
        docs->term_kinds_length = new_max + 2;
    for (uint32_t i = 0; i < patch->nb_typed_docs; ++i) {
        const int32_t doc = get_at_dl_tab(patch->typed_docs, i);
        // Only the type byte: the groups were made by the build and stay.
        set_at_d_string(docs->doc_types, static_cast<uint32_t>(doc), static_cast<int>(get_info_g_hash_long(doc, patch->types)));
    }
    // Nothing below can fail, so the old runs can go. The document table takes over positions and
    // list, and bt_count includes the END entries.
    free_dl_tab(docs->bt_positions);
    free_dl_tab(docs->bt_list);
    docs->bt_positions = positions;
    docs->bt_list = list;
    docs->bt_count = length;
    return 1;
}
