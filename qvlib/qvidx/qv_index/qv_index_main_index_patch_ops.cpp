// Building, uniting, mirroring and applying main index patches.
#include "qvidx/qv_index/qv_index_main_index_patch_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_main_index_patch.h"
#include "qvidx/qv_index/qv_index_url_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"

namespace {
// Builds a patch from line files, combines two patches, mirrors one for reversed document numbers,
// and applies one to an index; a separate routine merges two posting lists. A group's run is its
// complete term list, not a difference: a change appends a new run to runs and moves the group's
// entry in runs_by_doc, so superseded runs stay in the table unused. Helpers that add to a patch
// return false when storage fails, and the caller then gives up the whole operation.
const char mip_module[] = "qvidx/qv_index/qv_index_main_index_patch_ops";
#define MIP_RAISE(function, ...) QV_RAISE_AT(mip_module, __LINE__, (function), __VA_ARGS__)

constexpr uint32_t END = QV_INDEX_DOCS_END;
using run_t = std::vector<int32_t>;

bool push(dl_tab *table, uint32_t *count, int32_t value)
{
    if (set_at_dl_tab(table, *count, value) == nullptr)
        return false;
    ++*count;
    return true;
}

// The run starting at start, up to its end mark or the table's end.
run_t run_at(const dl_tab *runs, uint32_t length, uint32_t start)
{
    run_t run;
    for (uint32_t i = start; runs != nullptr && i < length && i < runs->size; ++i) {
        if (runs->values[i] == static_cast<int32_t>(END))
            break;
        run.push_back(runs->values[i]);
    }
    return run;
}

// The patch's newest run of group g, or false when it has none.
bool patch_run(const qv_index_main_index_patch *patch, uint32_t g, run_t *run)
{
    if (patch == nullptr || patch->runs_by_doc == nullptr)
        return false;
    const uint32_t start = get_info_g_hash_long(static_cast<int32_t>(g), patch->runs_by_doc);
    // An empty run is still a run: a group whose terms were all removed returns true here, unlike
    // a group that was never patched.
    if (start == QV_NONE)
        return false;
    *run = run_at(patch->runs, patch->runs_length, start);
    return true;
}

// Appends a complete run for g and points the group at it.
bool add_run(qv_index_main_index_patch *patch, uint32_t g, const run_t &run)
{
    // The group is listed on its first run only, so patched_docs holds it once however often it
    // changes.
    if (get_info_g_hash_long(static_cast<int32_t>(g), patch->runs_by_doc) == QV_NONE &&
        !push(patch->patched_docs, &patch->nb_patched_docs, static_cast<int32_t>(g)))
        return false;
    // The start is recorded before the pushes below move runs_length. With runs_length 3 and the
    // run {4, 8}, g maps to 3, slots 3 and 4 take the terms, slot 5 the end mark, and runs_length
    // becomes 6.
    if (add_elt_g_hash_long(patch->runs_by_doc, static_cast<int32_t>(g), patch->runs_length) == 0)
        return false;
    for (int32_t term : run)
        if (!push(patch->runs, &patch->runs_length, term))
            return false;
    return push(patch->runs, &patch->runs_length, END);
}

bool add_deleted(qv_index_main_index_patch *patch, uint32_t d)
{
    return push(patch->deleted_docs, &patch->nb_deleted, static_cast<int32_t>(d)) &&
           add_elt_g_hash_long(patch->deleted, static_cast<int32_t>(d), 1) != 0;
}

// The text of term t in the patch, or null when it has none (or the offset is not inside).
const char *term_text(const qv_index_main_index_patch *patch, uint32_t t)
{
    if (t >= patch->nb_term_texts || patch->term_texts == nullptr || patch->term_texts->buff == nullptr)
        return nullptr;
    const int32_t offset = get_at_dl_tab(patch->term_text_offsets, t);
    const uint64_t end = std::min<uint64_t>(patch->term_texts_length, patch->term_texts->length);
    if (offset <= 0 || static_cast<uint64_t>(offset) >= end)
        return nullptr;
    const char *text = patch->term_texts->buff + offset;
    // A text is handed out only if its NUL lies within the limit, which lets callers use strlen
    // and copy it as a C string.
    return std::memchr(text, 0, end - static_cast<uint64_t>(offset)) != nullptr ? text : nullptr;
}

bool add_term_text(qv_index_main_index_patch *patch, uint32_t t, const char *text)
{
    // Counts the NUL. Adding "ab" at offset 1 makes length 3: bytes 1 to 3 are filled and the next
    // text starts at offset 4.
    const size_t length = std::strlen(text) + 1;
    const uint32_t offset = patch->term_texts_length;
    // Extends the string before buff is read again, because growing may move it. For the same
    // reason text must not point into this patch's own term_texts.
    if (set_at_d_string(patch->term_texts, offset + length, 0) == nullptr)
        return false;
    std::memcpy(patch->term_texts->buff + offset, text, length);
    patch->term_texts_length = offset + static_cast<uint32_t>(length);
    patch->term_texts->length = patch->term_texts_length;
    if (set_at_dl_tab(patch->term_text_offsets, t, static_cast<int32_t>(offset)) == nullptr)
        return false;
    patch->nb_term_texts = std::max(patch->nb_term_texts, t + 1);
    return true;
}

// State shared by the passes over the line files. patch is the one being filled, while
// index->main_patch is the one already loaded and is only read. term is a scratch string, refilled
// for each change line and freed by the build function, not by the struct.
struct builder {
    qv_index_main_index_patch *patch;
    qv_index *index;
    qv_index_docs *docs;
    uint32_t types;   // documents made from one collection document
    qv_index_url_table urls;
    d_string *term;

    // The document f found for url, END when none, or false after "mip corrupt".
    bool find(std::string_view url, uint32_t *f) const
    {
        *f = urls.find(url);
        // A URL has to lead to the last of its types documents, since deletions counts down from
        // it. With types 3, f = 1 would reach below document 0 and is refused, while f = 2 covers
        // 2, 1 and 0.
        if (*f != END && static_cast<uint64_t>(*f) + 1 < types) {
            MIP_RAISE("build_qv_index_main_index_patch", "mip corrupt\n");
            return false;
        }
        return true;
    }

    // The run a change of group g starts from: the patch's, the loaded patch's, the table's.
    run_t current_run(uint32_t g) const
    {
        run_t run;
        // This patch comes first so that several lines about one group build on each other; the
        // loaded patch comes next because its run takes precedence over the one in the table.
        if (patch_run(patch, g, &run) || patch_run(index->main_patch, g, &run))
            return run;
        dl_tab *out = init_dl_tab(16);
        if (out == nullptr)
            return run;
        const uint32_t count = get_bt_qv_index_docs(out, g, docs);
        run.assign(out->values, out->values + count);
        free_dl_tab(out);
        return run;
    }

    // A run taken over from the loaded patch may hold that patch's terms beyond the index's
    // range: their texts come along, so this patch applies on its own.
    bool keep_loaded_texts(const run_t &run)
    {
        for (const int32_t t : run) {
            const auto id = static_cast<uint32_t>(t);
            if (t < 0 || id <= index->max_term || term_text(patch, id) != nullptr)
                continue;
            const char *text = index->main_patch != nullptr ? term_text(index->main_patch, id) : nullptr;
            if (text == nullptr)
                continue;
            const std::string copy(text);   // the patch's own text area may move as it grows
            if (!add_term_text(patch, id, copy.c_str()))
                return false;
            patch->max_term = std::max(patch->max_term, id);
        }
        return true;
    }

    bool deletions(FILE *file, d_string *line)
    {
        while (d_string_fgets(line, file)) {
            if (line->buff == nullptr || line->length == 0)
                continue;
            uint32_t f = END;
            if (!find(line->buff, &f))
                return false;
            // An unknown URL leaves f at END and skips the loop. Otherwise every document made
            // from the same source goes: types 2 and f = 9 delete 9 and then 8.
            for (uint32_t i = 0; f != END && i < types; ++i)
                if (!add_deleted(patch, f - i))
                    return false;
        }
        return true;
    }

    // Each usable line takes the group's current run, changes one term in it and appends the
    // result as a new run. Lines that don't split, name an unknown URL or give no Boolean term are
    // passed over without ending the pass.
    bool changes(FILE *file, d_string *line, bool add)
    {
        while (d_string_fgets(line, file)) {
            if (line->buff == nullptr || line->length == 0)
                continue;
            qv_index_url_line change;
            if (!split_url_line_qv_index(line->buff, &change))
                continue;
            uint32_t f = END;
            if (!find(change.url, &f))
                return false;
            if (f == END)
                continue;
            const std::string field(change.field);
            if (!get_boolean_term_general_document(term, field.c_str(), change.value.data()))
                continue;
            // Adding may give the term a new id in the index's word table; removing only looks it
            // up, so an unknown term is skipped instead of being created.
            const uint32_t id = add ? inAddString_alph_o(index->alph, term->buff)
                                    : inString_alph_o(index->alph, term->buff, nullptr);
            if (id == QV_NONE)
                continue;
            // Runs belong to the group; a document without a usable group stands for itself.
            uint32_t g = get_group_qv_index_docs(f, docs);
            if (g == END || g >= docs->nb_docs)
                g = f;
            run_t run = current_run(g);
            if (!keep_loaded_texts(run))
                return false;
            const auto t = static_cast<int32_t>(id);
            if (add) {
                // An id beyond the index's range must carry its text, or applying the patch would
                // reject it.
                if (id > index->max_term) {
                    patch->max_term = std::max(patch->max_term, id);
                    if (term_text(patch, id) == nullptr && !add_term_text(patch, id, term->buff))
                        return false;
                }
                // Keeps the run ascending and free of duplicates: adding 5 to {3, 8} gives {3, 5,
                // 8}, and adding 8 changes nothing. This relies on the run being ascending
                // already.
                const auto at = std::find_if(run.begin(), run.end(), [t](int32_t x) { return x >= t; });
                if (at == run.end() || *at != t)
                    run.insert(at, t);
            } else {
                run.erase(std::remove(run.begin(), run.end(), t), run.end());
            }
            if (!add_run(patch, g, run))
                return false;
        }
        return true;
    }
};
}  // namespace

int build_qv_index_main_index_patch(qv_index_main_index_patch *patch, FILE *deleted_urls, FILE *added_terms,
                                    FILE *removed_terms, qv_index *index, const collection_context *context)
{
    if (patch == nullptr || index == nullptr || index->docs == nullptr)
        return 0;
    if (index->alph == nullptr && (added_terms != nullptr || removed_terms != nullptr)) {
        MIP_RAISE("build_qv_index_main_index_patch", "The index has no word table.\n");
        return 0;
    }
    const int32_t types = context != nullptr ? get_nb_index_field_collection_context(context) : 1;
    builder b{patch, index, index->docs, static_cast<uint32_t>(std::max(types, 1)),
              qv_index_url_table(index->docs), init_d_string(256)};
    d_string *line = init_d_string(1024);
    // Ties the patch to this document count; union compares it and reverse mirrors with it.
    patch->nb_docs = index->docs->nb_docs;
    bool ok = b.term != nullptr && line != nullptr && b.urls.ok();
    ok = ok && (deleted_urls == nullptr || b.deletions(deleted_urls, line));
    // Removals run before additions, so a term both removed from and added to the same document
    // ends up present.
    ok = ok && (removed_terms == nullptr || b.changes(removed_terms, line, false));
    ok = ok && (added_terms == nullptr || b.changes(added_terms, line, true));
    free_d_string(line);
    free_d_string(b.term);
    // On failure the patch keeps whatever was added so far and still belongs to the caller.
    return ok ? 1 : 0;
}

qv_index_main_index_patch *union_qv_index_main_index_patch(const qv_index_main_index_patch *first,
                                                           const qv_index_main_index_patch *second)
{
    if (first == nullptr || second == nullptr)
        return nullptr;
    if (first->nb_docs != second->nb_docs) {
        MIP_RAISE("union_qv_index_main_index_patch", "can't union two patch without the same document sets\n");
        return nullptr;
    }
    qv_index_main_index_patch *result = init_qv_index_main_index_patch();
    if (result == nullptr)
        return nullptr;
    result->nb_docs = first->nb_docs;
    bool ok = true;
    for (const auto *from : {first, second})
        for (uint32_t i = 0; ok && i < from->nb_deleted; ++i)
            ok = add_deleted(result, static_cast<uint32_t>(get_at_dl_tab(from->deleted_docs, i)));
    for (const auto *from : {first, second})
        for (uint32_t t = 0; ok && t < from->nb_term_texts; ++t) {
            const char *text = term_text(from, t);
            if (text != nullptr && term_text(result, t) == nullptr)
                ok = add_term_text(result, t, text);
        }
    result->nb_term_texts = std::max(first->nb_term_texts, second->nb_term_texts);
    // The second patch goes first, and a group that already has a run is skipped, so its run wins
    // whole and terms are not merged: {2, 5} in first and {2, 9} in second give {2, 9}.
    for (const auto *from : {second, first})
        for (uint32_t i = 0; ok && i < from->nb_patched_docs; ++i) {
            const auto g = static_cast<uint32_t>(get_at_dl_tab(from->patched_docs, i));
            run_t run;
            if (get_info_g_hash_long(static_cast<int32_t>(g), result->runs_by_doc) == QV_NONE && patch_run(from, g, &run))
                ok = add_run(result, g, run);
        }
    if (!ok) {
        rm_qv_index_main_index_patch(result);
        return nullptr;
    }
    return result;
}

qv_index_main_index_patch *reverse_patch_qv_index_main_index_patch(const qv_index_main_index_patch *patch)
{
    if (patch == nullptr)
        return nullptr;
    const uint32_t n = patch->nb_docs;
    // With n = 10, document 2 becomes 7 and 7 becomes 2. The range check comes first because a
    // number of n or more would wrap around in the unsigned subtraction.
    const auto mirror = [n](int32_t d, uint32_t *out) {
        if (d < 0 || static_cast<uint32_t>(d) >= n) {
            MIP_RAISE("reverse_patch_qv_index_main_index_patch", "Corrupt main index patch: document %d of %u.\n", d, n);
            return false;
        }
        *out = n - static_cast<uint32_t>(d) - 1;
        return true;
    };
    qv_index_main_index_patch *result = init_qv_index_main_index_patch();
    if (result == nullptr)
        return nullptr;
    result->nb_docs = n;
    bool ok = true;
    for (uint32_t i = 0; ok && i < patch->nb_deleted; ++i) {
        uint32_t d = 0;
        ok = mirror(get_at_dl_tab(patch->deleted_docs, i), &d) && add_deleted(result, d);
    }
    for (uint32_t t = 0; ok && t < patch->nb_term_texts; ++t) {
        const char *text = term_text(patch, t);
        if (text != nullptr)
            ok = add_term_text(result, t, text);
    }
    result->nb_term_texts = patch->nb_term_texts;
    // The runs are copied to the same slots, superseded ones included, so the start offsets taken
    // from runs_by_doc stay valid without being recomputed. Their term ids don't depend on
    // document order.
    for (uint32_t i = 0; ok && i < patch->runs_length; ++i)
        ok = push(result->runs, &result->runs_length, get_at_dl_tab(patch->runs, i));
    for (uint32_t i = 0; ok && i < patch->nb_patched_docs; ++i) {
        const int32_t g = get_at_dl_tab(patch->patched_docs, i);
        uint32_t mirrored = 0;
        const uint32_t start = get_info_g_hash_long(g, patch->runs_by_doc);
        ok = mirror(g, &mirrored) && push(result->patched_docs, &result->nb_patched_docs, static_cast<int32_t>(mirrored)) &&
             (start == QV_NONE || add_elt_g_hash_long(result->runs_by_doc, static_cast<int32_t>(mirrored), start) != 0);
    }
    if (!ok) {
        rm_qv_index_main_index_patch(result);
        return nullptr;
    }
    return result;
}

// Checks the patch's documents and terms, builds new run tables beside the old ones, and swaps
// them in last. The checks come before the first change, so a patch found corrupt leaves the index
// as it was. The unnamed second parameter is not used.
int apply_patch_qv_index_main_index_patch(qv_index *index, const void *, const qv_index_main_index_patch *patch)
{
    if (index == nullptr || index->docs == nullptr || patch == nullptr)
        return 0;
    qv_index_docs *docs = index->docs;
    const auto corrupt = [](const char *what) {
        MIP_RAISE("apply_patch_qv_index_main_index_patch", "Corrupt main index patch: %s\n", what);
        return 0;
    };
    for (uint32_t i = 0; i < patch->nb_deleted; ++i) {
        const int32_t d = get_at_dl_tab(patch->deleted_docs, i);
        if (d < 0 || static_cast<uint32_t>(d) >= docs->nb_docs)
            return corrupt("deleted document past the index");
    }
    // The (group, term) pairs in list order, then by group: a stable sort keeps each group's
    // run order, and a group listed after a higher one still gets its run.
    std::vector<std::pair<uint32_t, int32_t>> pairs;
    // Kept apart from pairs because a group with an empty run adds no pair; without its entry here
    // the group's old terms would be copied back.
    std::vector<uint32_t> groups;
    uint32_t new_max = index->max_term;
    for (uint32_t i = 0; i < patch->nb_patched_docs; ++i) {
        const int32_t g = get_at_dl_tab(patch->patched_docs, i);
        run_t run;
        if (g < 0 || static_cast<uint32_t>(g) >= docs->nb_docs || !patch_run(patch, static_cast<uint32_t>(g), &run))
            return corrupt("patched document past the index");
        for (int32_t t : run) {
            // A term past the index's range comes with its text; anything else is forged.
            if (t < 0 || (static_cast<uint32_t>(t) > index->max_term && term_text(patch, static_cast<uint32_t>(t)) == nullptr))
                return corrupt("term without a text");
            new_max = std::max(new_max, static_cast<uint32_t>(t));
            pairs.emplace_back(static_cast<uint32_t>(g), t);
        }
        groups.push_back(static_cast<uint32_t>(g));
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::sort(groups.begin(), groups.end());

    dl_tab *positions = init_dl_tab(docs->nb_docs + 1);
    dl_tab *list = init_dl_tab(docs->bt_count + static_cast<uint32_t>(pairs.size()) + 1);
    dl_tab *old_run = init_dl_tab(16);
    bool ok = positions != nullptr && list != nullptr && old_run != nullptr;
    uint32_t length = 0;
    size_t next = 0;
    // Every document gets a start in positions and an end mark in list, even with an empty run. If
    // document 0 keeps {4}, 1 is patched to {2, 6} and 2 has none, the list is 4, END, 2, 6, END,
    // END, with positions 0, 2, 5 and length 6.
    for (uint32_t d = 0; ok && d < docs->nb_docs; ++d) {
        ok = set_at_dl_tab(positions, d, static_cast<int32_t>(length)) != nullptr;
        if (std::binary_search(groups.begin(), groups.end(), d)) {
            // next never goes back: pairs are sorted by group and d rises, so the pairs of d are
            // next in line.
            for (; ok && next < pairs.size() && pairs[next].first == d; ++next)
                ok = push(list, &length, pairs[next].second);
        } else {
            const uint32_t count = get_bt_qv_index_docs(old_run, d, docs);
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = push(list, &length, old_run->values[i]);
        }
        ok = ok && push(list, &length, END);
    }
    free_dl_tab(old_run);
    // Gives each new term id a row in those term tables that exist: 0 in ft, END in tdpos and
    // lastdoc.
    for (uint64_t t = uint64_t{index->max_term} + 1; ok && t <= new_max; ++t)
        ok = (index->ft == nullptr || set_at_dl_tab(index->ft, static_cast<uint32_t>(t), 0) != nullptr) &&
             (index->tdpos == nullptr || set_at_dl_tab(index->tdpos, static_cast<uint32_t>(t), END) != nullptr) &&
             (index->lastdoc == nullptr || set_at_dl_tab(index->lastdoc, static_cast<uint32_t>(t), END) != nullptr);
    for (const auto &[g, t] : pairs) {
        const auto term = static_cast<uint32_t>(t);
        // text is set only for terms beyond the index's old range, so max_term must not be raised
        // before this loop. Such a term gets its string on first sight; once the string is
        // present, it takes the same branch as an old term.
        const char *text = term > index->max_term ? term_text(patch, term) : nullptr;
        ok = ok && (text != nullptr && get_bool_string_qv_index_docs(docs, term) == nullptr
                        ? set_bool_string_qv_index_docs(docs, term, text) == 1
                        : set_term_kind_qv_index_docs(docs, term, 1) == 1);
    }
    for (uint32_t i = 0; ok && i < patch->nb_deleted; ++i)
        ok = set_disabled_qv_index_docs(static_cast<uint32_t>(get_at_dl_tab(patch->deleted_docs, i)), docs) == 1;
    if (!ok) {
        free_dl_tab(positions);
        free_dl_tab(list);
        return 0;
    }
    // No step from here on reports failure. Both tables and the count change together, since
    // positions holds offsets into the new list and would be wrong with the old one.
    index->max_term = new_max;
    free_dl_tab(docs->bt_positions);
    free_dl_tab(docs->bt_list);
    docs->bt_positions = positions;
    docs->bt_list = list;
    docs->bt_count = length;
    return 1;
}

// Merges two posting lists, both of which must be ascending by the first value of each posting. A
// posting is stride values with the frequency second; the counts and the result are numbers of
// postings, not of values. With stride 2, {3,1, 7,2} and {7,4, 9,1} give {3,1, 7,6, 9,1} and the
// result 3. Two empty lists return 0, and so does a failure.
uint32_t merge_patch_td_qv_index(dl_tab *out, const int32_t *list, uint32_t list_count, const int32_t *patch_list,
                                 uint32_t patch_count, uint32_t stride)
{
    if (out == nullptr || stride < 2 || (list == nullptr && list_count != 0) || (patch_list == nullptr && patch_count != 0))
        return 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t postings = 0;
    const auto emit = [&](const int32_t *posting, int32_t frequency) {
        // Slots in out are 32-bit, so the position is worked out in 64 bits and a posting that
        // would pass UINT32_MAX is refused.
        const uint64_t at = uint64_t{postings} * stride;
        if (at + stride > UINT32_MAX)
            return false;
        for (uint32_t k = 0; k < stride; ++k)
            if (set_at_dl_tab(out, static_cast<uint32_t>(at + k), k == 1 ? frequency : posting[k]) == nullptr)
                return false;
        ++postings;
        return true;
    };
    while (a < list_count || b < patch_count) {
        const int32_t *x = a < list_count ? list + uint64_t{a} * stride : nullptr;
        const int32_t *y = b < patch_count ? patch_list + uint64_t{b} * stride : nullptr;
        bool ok = false;
        if (y == nullptr || (x != nullptr && x[0] < y[0])) {
            ok = emit(x, x[1]);
            ++a;
        } else if (x == nullptr || y[0] < x[0]) {
            ok = emit(y, y[1]);
            ++b;
        } else {
            // Stored frequencies: their sum is held within an int32, never wrapped.
            const int64_t sum = int64_t{x[1]} + y[1];
            // On a tie the values after the frequency come from list, not from patch_list. A sum
            // past the int32 range stops at its end: 2147483647 plus 1 stays 2147483647.
            ok = emit(x, static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
            ++a;
            ++b;
        }
        if (!ok)
            return 0;
    }
    return postings;
}
