// Building and applying patches. The application goes through files: the patch becomes a
// delete list and an update file, the index is rewritten without the deleted documents into
// a temporary file set, then the update (when there is one) rewrites that into the new
// prefix, or the temporary set is moved there.
#include "qvix/maint/rux_patch_apply.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_context.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/maint/rux_renumber.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/maint/rux_update_bool.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "zade/callback_heaps.h"
#include "zade/hash_string.h"

namespace {

const char kNoPatch[] = "No patch available";
const char kWrongFormat[] = "wrong update format\n";
const char kNoField[] = "can't update boolean terms in the field which is not originally in the document\n";
const char kPatchCorrupt[] = "patch corrupt\n";
const char kPatchError[] = "patch error...\n";
const char kNoMemory[] = "running out of memory\n";
const char kSamePrefix[] = "can't rewrite an index into its own files\n";
const char kSeparator[] = " <== ";

bool regular_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds url to the deleted set and list when the set does not hold it yet: 1, or 0 when
// memory ran out.
int add_deleted_url(rux_patch *patch, const char *url)
{
    if (get_info_hash_string(url, patch->deleted_set) != QV_NONE)
        return 1;
    if (add_elt_hash_string(patch->deleted_set, url, 1) == HASH_STRING_ADD_FAILED ||
        d_strings_add_str(patch->deleted_list, url) == 0)
        return 0;
    patch->nb_deleted++;
    return 1;
}

// The deleted URLs, one a line. 1, or 0 when the file cannot be written.
int write_delete_list(const rux_patch *patch, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    bool ok = true;
    const uint32_t n = get_nb_strings_d_strings(patch->deleted_list);
    for (uint32_t i = 0; i < n && ok; i++)
        ok = fprintf(file, "%s\n", get_at_d_strings(nullptr, patch->deleted_list, i)) >= 0;
    return fclose(file) == 0 && ok ? 1 : 0;
}

// The Boolean changes as update lines: a cleared standard term as "field:value" (no URL, so
// the update clears it), a replaced one as one "URL <== field:value" per document of its
// list. *lines gets the number of lines. 1, or 0 when the file cannot be written.
int write_update_file(const rux *index, const rux_patch *patch, const std::string &path, uint64_t *lines)
{
    *lines = 0;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    d_string *text = init_d_string(100);
    bool ok = text != nullptr;
    const rux_docs *docs = index->docs;
    for (uint32_t t = 0; t < patch->nb_term_states && ok; t++) {
        const unsigned char state = patch->term_states[t];
        if (state != RUX_PATCH_CLEARED && state != RUX_PATCH_REPLACED)
            continue;
        const char *word = index->alph != nullptr ? get_string_rux_alph(index->alph, t) : nullptr;
        if (word == nullptr || get_boolean_string_ig_doc(text, word) != 2)
            continue;
        const char *field_value = get_buff_d_string(text);
        if (state == RUX_PATCH_CLEARED) {
            ok = fprintf(file, "%s\n", field_value) >= 0;
            ++*lines;
            continue;
        }
        const int32_t start = get_at_dl_tab(patch->term_starts, t);
        if (t >= patch->nb_term_starts || start <= 0)
            continue;
        for (uint32_t i = static_cast<uint32_t>(start); i < patch->nb_doc_lists && ok; i++) {
            const auto doc = static_cast<uint32_t>(get_at_dl_tab(patch->doc_lists, i));
            if (doc == QV_NONE)
                break;
            if (doc >= docs->nb_docs)   // a list naming a document the index lacks changes nothing
                continue;
            ok = fprintf(file, "%s <== %s\n", get_url_rux_docs(docs, docs->vdoc_of_doc[doc]), field_value) >= 0;
            ++*lines;
        }
    }
    free_d_string(text);
    return fclose(file) == 0 && ok ? 1 : 0;
}

// What a rewrite and its save leave under a scratch prefix.
void remove_file_set(const std::string &prefix)
{
    for (const std::string &ext : extensions_in_rux_index_files(RUX_IN_REWRITTEN))
        remove_file_gene((prefix + ext).c_str());
}

void remove_temporaries(const std::string &deleted, const std::string &updates)
{
    remove_file_gene(deleted.c_str());
    remove_file_gene(updates.c_str());
    remove_file_set(deleted);
    remove_file_set(updates);
}

// Moves the file set of source over target's: the word table and P.idx first, target's
// patch goes (the moved index has none), then the optional files that exist, the character
// normaliser that the save wrote beside P.idx among them.
int move_file_set(const std::string &source, const std::string &target)
{
    for (const std::string &ext : extensions_on_patch_rux_index_files(RUX_PATCH_MOVED_FIRST))
        if (regular_file(source + ext) && move_file_gene((source + ext).c_str(), (target + ext).c_str()) != 0)
            return 0;
    remove_file_gene(name_rux_index_file(target, RUX_FILE_PCH).c_str());
    for (const std::string &ext : extensions_on_patch_rux_index_files(RUX_PATCH_MOVED))
        if (regular_file(source + ext) && move_file_gene((source + ext).c_str(), (target + ext).c_str()) != 0)
            return 0;
    return 1;
}

// Steps shared by both forms up to the deleted index saved under <P>.del_doc.tmp: the
// delete list and update file written, the deleted documents gone. The index is released
// here. 1, or 0 after reporting.
int write_deleted_index(rux *index, const std::string &deleted, const std::string &updates, uint64_t *update_lines)
{
    rux_patch *patch = index->patch;
    if (write_delete_list(patch, deleted) == 0 || write_update_file(index, patch, updates, update_lines) == 0) {
        write_to_error_log_rux("can't write the patch's temporary files under %s\n", deleted.c_str());
        rm_rux(index, 0);
        return 0;
    }
    // The delete refuses a patched index: it runs without the patch, which comes back
    // before the save.
    index->patch = nullptr;
    const int rewritten = mem_optimized_delete_document_from_file_list_rux(index, deleted.c_str(), deleted.c_str());
    index->patch = patch;
    if (rewritten == 0) {
        rm_rux(index, 0);
        return 0;
    }
    compute_doc_garbage_break_rux(index);
    const int saved = save_rux(deleted.c_str(), index);
    rm_rux(index, 0);
    return saved == 0 ? 1 : 0;
}

// The local index saved under prefix, with its postings and concordance; null after the
// loader reported.
rux *load_index(const std::string &prefix, rux_loader **loader)
{
    *loader = init_rux_loader();
    if (*loader == nullptr || set_prefix_rux_loader(*loader, prefix.c_str()) == 0)
        return nullptr;
    (*loader)->load_wildcard_expander = 0;
    return load_from_loader_rux(*loader, nullptr, nullptr);
}

// The update does not write contexts; documents keep their numbers through it, so the
// deleted index's context file is the updated index's.
int carry_contexts(const std::string &deleted, const std::string &target)
{
    const std::string from = name_rux_index_file(deleted, RUX_FILE_CTX), to = name_rux_index_file(target, RUX_FILE_CTX);
    if (!regular_file(from))
        return 1;
    return move_file_gene(from.c_str(), to.c_str()) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- building

struct pair_entry {
    uint32_t first;
    uint32_t second;
};

// Grows the state string to cover term (new states unchanged); false when no memory.
bool cover_term(rux_patch *patch, uint32_t term)
{
    if (term < patch->nb_term_states)
        return true;
    auto *states = static_cast<unsigned char *>(qv_alloc0(term + 1));
    if (states == nullptr)
        return false;
    if (patch->nb_term_states > 0)
        memcpy(states, patch->term_states, patch->nb_term_states);
    qv_free(patch->term_states);
    patch->term_states = states;
    patch->nb_term_states = term + 1;
    return true;
}

// The update lines as term states and pairs: null, or the message of what is wrong. A
// term's state comes from all its lines, in whatever order they stand: replaced when one of
// them lists a document the index holds (its new documents are those lines' documents),
// cleared when none does.
const char *read_patch_updates(rux_patch *patch, rux *index, const std::vector<std::string> &lines,
                               const std::unordered_map<std::string, uint32_t> &vdoc_of_url,
                               std::vector<pair_entry> *bool_pairs, std::vector<pair_entry> *std_pairs,
                               rux_engine *engine)
{
    d_string *term = init_d_string(100);
    if (term == nullptr)
        return kNoMemory;
    const char *message = nullptr;
    std::unordered_map<uint32_t, bool> listed;   // each term a line names: whether a line lists a document
    for (const std::string &line : lines) {
        const size_t separator = line.find(kSeparator);
        const size_t rest = separator == std::string::npos ? 0 : separator + strlen(kSeparator);
        const size_t colon = line.find(':', rest);
        if (colon == std::string::npos) {
            message = kWrongFormat;
            break;
        }
        const std::string field = line.substr(rest, colon - rest);
        const std::string value = line.substr(colon + 1);
        const auto length = static_cast<unsigned>(value.size());
        // A value of blanks only names no term: the line changes nothing.
        if (get_boolean_term_ig_doc(term, field.c_str(), value.c_str(), length) != 1)
            continue;
        const uint32_t bool_term = get_id_rux_alph(index->alph, get_buff_d_string(term), 1, 1, 1, engine);
        if (get_std_boolean_term_ig_doc(term, field.c_str(), value.c_str(), length) != 1)
            continue;
        const uint32_t std_term = get_id_rux_alph(index->alph, get_buff_d_string(term), 1, 1, 1, engine);
        if (bool_term == QV_NONE || std_term == QV_NONE || !cover_term(patch, bool_term) ||
            !cover_term(patch, std_term)) {
            message = kNoMemory;
            break;
        }
        const auto found =
            separator == std::string::npos ? vdoc_of_url.end() : vdoc_of_url.find(line.substr(0, separator));
        if (found == vdoc_of_url.end()) {
            listed.try_emplace(bool_term, false);
            listed.try_emplace(std_term, false);
            continue;
        }
        const uint32_t field_id = get_std_field_id_field_mapping(field.c_str(), index->fields);
        const uint32_t doc = get_field_document_rux(index, found->second, field_id);
        if (doc == QV_NONE) {
            message = kNoField;
            break;
        }
        listed[bool_term] = listed[std_term] = true;
        bool_pairs->push_back({found->second, bool_term});
        std_pairs->push_back({std_term, doc});
    }
    // A replaced term that had a state before (from the patch this one starts from) drops
    // its earlier lists.
    for (const auto &[t, has_documents] : listed)
        patch->term_states[t] = !has_documents ? RUX_PATCH_CLEARED
                                : patch->term_states[t] == RUX_PATCH_UNCHANGED ? RUX_PATCH_REPLACED
                                                                               : RUX_PATCH_BUILDING;
    free_d_string(term);
    return message;
}

// The runs of one list table as pairs (owner, entry) for entries whose term is still
// replaced; a term with no state is a corrupt patch. by_term: the owner is the term.
// Null, or kPatchCorrupt.
const char *carry_pairs(const rux_patch *patch, const dl_tab *starts, uint32_t nb_starts, const dl_tab *lists,
                 uint32_t nb_lists, bool by_term, std::vector<pair_entry> *pairs)
{
    for (uint32_t owner = 0; owner < nb_starts; owner++) {
        const int32_t start = get_at_dl_tab(starts, owner);
        if (start <= 0)
            continue;
        for (auto k = static_cast<uint32_t>(start); k < nb_lists; k++) {
            const auto entry = static_cast<uint32_t>(get_at_dl_tab(lists, k));
            if (entry == QV_NONE)
                break;
            const uint32_t term = by_term ? owner : entry;
            const unsigned char state = get_term_state_rux_patch(patch, term);
            if (state == RUX_PATCH_REPLACED)
                pairs->push_back({owner, entry});
            else if (state != RUX_PATCH_CLEARED && state != RUX_PATCH_BUILDING)
                return kPatchCorrupt;
        }
    }
    return nullptr;
}

// Rebuilds a starts table and its list table from sorted pairs: each owner's run after the
// previous one's QV_NONE, an entry equal to the one before written once. Null, or kNoMemory.
const char *rebuild_lists(const std::vector<pair_entry> &pairs, dl_tab **starts, uint32_t *nb_starts, dl_tab **lists,
                          uint32_t *nb_lists)
{
    free_dl_tab(*starts);
    free_dl_tab(*lists);
    *starts = init_dl_tab(1);
    *lists = init_dl_tab(1);
    if (*starts == nullptr || *lists == nullptr)
        return kNoMemory;
    const auto none = static_cast<int32_t>(QV_NONE);
    uint32_t n = 0, owners = 0;
    bool ok = set_at_dl_tab(*lists, n++, none) != nullptr;
    for (size_t i = 0; i < pairs.size() && ok; i++) {
        const bool new_run = i == 0 || pairs[i].first != pairs[i - 1].first;
        if (new_run) {
            if (i > 0)
                ok = set_at_dl_tab(*lists, n++, none) != nullptr;
            ok = ok && set_at_dl_tab(*starts, pairs[i].first, static_cast<int32_t>(n)) != nullptr;
            owners = pairs[i].first + 1;
        } else if (pairs[i].second == pairs[i - 1].second) {
            continue;
        }
        ok = ok && set_at_dl_tab(*lists, n++, static_cast<int32_t>(pairs[i].second)) != nullptr;
    }
    if (ok && !pairs.empty())
        ok = set_at_dl_tab(*lists, n++, none) != nullptr;
    if (!ok)
        return kNoMemory;
    *nb_starts = owners;
    *nb_lists = n;
    return nullptr;
}

// Null, or kNoMemory.
const char *sort_pairs(std::vector<pair_entry> *pairs)
{
    if (!pairs->empty() &&
        hsort(pairs->data(), static_cast<uint32_t>(pairs->size()), sizeof(pair_entry), comp_update_boolean_rux,
              nullptr) == 0)
        return kNoMemory;
    return nullptr;
}

// A patch that cannot be built ends the process with the message, or under an error trap
// raises it and gives null.
rux_patch *fail_build(rux_patch *patch, const char *message)
{
    rm_rux_patch(patch, 0);
    qv_fatal_unless_trapped("%s", message);
    return nullptr;
}

}  // namespace

rux_patch *build_rux_patch(rux *index, const char *delete_list, const char *update_file, rux_engine *engine)
{
    if (index == nullptr || index->kind != RUX_LOCAL || index->docs == nullptr || index->alph == nullptr) {
        write_to_error_log_rux("can't build a patch on this index type\n");
        return nullptr;
    }
    rux_patch *patch = init_rux_patch();
    if (patch == nullptr || (index->patch != nullptr && copy_rux_patch(patch, index->patch) == 0)) {
        rm_rux_patch(patch, 0);
        return nullptr;
    }
    std::unordered_map<std::string, uint32_t> vdoc_of_url;   // the last virtual document wins
    for (uint32_t v = 0; v < index->docs->nb_vdocs; v++)
        vdoc_of_url[get_url_rux_docs(index->docs, v)] = v;
    bool opened = false;
    for (const std::string &url : read_list_rux(delete_list, &opened)) {
        if (vdoc_of_url.find(url) == vdoc_of_url.end())
            continue;
        if (add_elt_hash_string(patch->deleted_set, url.c_str(), 1) == HASH_STRING_ADD_FAILED ||
            d_strings_add_str(patch->deleted_list, url.c_str()) == 0)
            return fail_build(patch, kNoMemory);
        patch->nb_deleted++;
    }
    std::vector<pair_entry> bool_pairs, std_pairs;
    const std::vector<std::string> updates = read_list_rux(update_file, &opened);
    if (const char *m = read_patch_updates(patch, index, updates, vdoc_of_url, &bool_pairs, &std_pairs, engine))
        return fail_build(patch, m);
    if (index->patch != nullptr) {
        const rux_patch *old = index->patch;
        const char *m = carry_pairs(patch, old->vdoc_starts, old->nb_vdoc_starts, old->bool_lists,
                                    old->nb_bool_lists, false, &bool_pairs);
        if (m == nullptr)
            m = carry_pairs(patch, old->term_starts, old->nb_term_starts, old->doc_lists, old->nb_doc_lists, true,
                            &std_pairs);
        if (m == nullptr && bool_pairs.size() != std_pairs.size())
            m = kPatchError;
        if (m != nullptr)
            return fail_build(patch, m);
    }
    const char *m = sort_pairs(&bool_pairs);
    if (m == nullptr)
        m = sort_pairs(&std_pairs);
    if (m == nullptr)
        m = rebuild_lists(bool_pairs, &patch->vdoc_starts, &patch->nb_vdoc_starts, &patch->bool_lists,
                          &patch->nb_bool_lists);
    if (m == nullptr)
        m = rebuild_lists(std_pairs, &patch->term_starts, &patch->nb_term_starts, &patch->doc_lists,
                          &patch->nb_doc_lists);
    if (m != nullptr)
        return fail_build(patch, m);
    for (uint32_t t = 0; t < patch->nb_term_states; t++)
        if (patch->term_states[t] == RUX_PATCH_BUILDING)
            patch->term_states[t] = RUX_PATCH_REPLACED;
    return patch;
}

rux_patch *update_delete_patch_from_url_lists_rux_patch(const char *const *urls, uint32_t n, const char *prefix,
                                                        rux_engine *engine)
{
    (void)engine;
    const std::string path = name_rux_index_file(prefix, RUX_FILE_PCH);
    rux_patch *patch = load_rux_patch(path.c_str());
    // A damaged patch is not started again empty: that would bring its deleted documents back.
    if (patch == nullptr && regular_file(path))
        return nullptr;
    if (patch == nullptr && (patch = init_rux_patch()) == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        if (urls[i] != nullptr && add_deleted_url(patch, urls[i]) == 0) {
            rm_rux_patch(patch, 0);
            return nullptr;
        }
    return patch;
}

int mem_optimized_apply_patch_rux_patch(rux *index, const char *new_prefix, rux_engine *engine)
{
    (void)engine;
    if (index == nullptr || index->patch == nullptr) {
        qv_exception(QV_ERR_ERROR, kNoPatch);
        rm_rux(index, 0);
        return 0;
    }
    const std::string target(new_prefix);
    const std::string deleted = target + ".del_doc.tmp", updates = target + ".update_bool.tmp";
    uint64_t update_lines = 0;
    if (write_deleted_index(index, deleted, updates, &update_lines) == 0) {
        remove_temporaries(deleted, updates);
        return 0;
    }
    int done = 1;
    if (update_lines == 0) {
        if (move_file_set(deleted, target) == 0) {
            write_to_error_log_rux("can't move %s over %s\n", deleted.c_str(), new_prefix);
            done = 0;
        }
    } else {
        rux_loader *loader = nullptr;
        rux *deleted_index = load_index(deleted, &loader);
        if (deleted_index == nullptr) {
            write_to_error_log_rux("can't load index %s to update its Boolean terms\n", deleted.c_str());
            done = 0;
        } else if (mem_optimized_update_boolean_terms_rux(deleted_index, updates.c_str(), new_prefix, engine) == 0) {
            done = 0;
        } else {
            compute_doc_garbage_break_rux(deleted_index);
            done = save_rux(new_prefix, deleted_index) == 0 ? 1 : 0;
        }
        rm_rux(deleted_index, 0);
        rm_rux_loader(loader, 0);
        // The applied index has no patch: one left under the new prefix would come back with it.
        remove_file_gene(name_rux_index_file(target, RUX_FILE_PCH).c_str());
        if (done != 0 && carry_contexts(deleted, target) == 0) {
            write_to_error_log_rux("can't move %s.ctx over %s.ctx\n", deleted.c_str(), new_prefix);
            done = 0;
        }
    }
    remove_temporaries(deleted, updates);
    return done;
}

rux *apply_patch_rux_patch(rux *index, const char *new_prefix, rux_engine *engine)
{
    if (index == nullptr)
        return nullptr;
    if (index->patch == nullptr) {
        index->count++;
        return index;
    }
    // The index stays loaded, its files mapped: the applied one must not be written over them.
    if (new_prefix == nullptr || *new_prefix == '\0' ||
        same_files_rux_renumbering(get_buff_d_string(index->prefix), new_prefix)) {
        write_to_error_log_rux("%s", kSamePrefix);
        return nullptr;
    }
    const std::string target(new_prefix);
    const std::string deleted = target + ".del_doc.tmp", updates = target + ".update_bool.tmp";
    uint64_t update_lines = 0;
    rux_patch *patch = index->patch;
    if (write_delete_list(patch, deleted) == 0 || write_update_file(index, patch, updates, &update_lines) == 0) {
        write_to_error_log_rux("can't write the patch's temporary files under %s\n", deleted.c_str());
        remove_temporaries(deleted, updates);
        return nullptr;
    }
    index->patch = nullptr;
    rux *without = delete_document_from_file_list_rux(index, deleted.c_str(), deleted.c_str());
    index->patch = patch;
    int saved = 1;
    if (without != nullptr) {
        compute_doc_garbage_break_rux(without);
        saved = save_rux(deleted.c_str(), without);
        rm_rux(without, 0);
    }
    rux *applied = nullptr;
    if (without != nullptr && saved == 0) {
        rux_loader *loader = nullptr;
        rux *deleted_index = load_index(deleted, &loader);
        if (deleted_index != nullptr)
            applied = update_boolean_terms_rux(deleted_index, updates.c_str(), new_prefix, engine);
        else
            write_to_error_log_rux("can't load index %s to update its Boolean terms\n", deleted.c_str());
        rm_rux(deleted_index, 0);
        rm_rux_loader(loader, 0);
        if (applied != nullptr && carry_contexts(deleted, target) == 0) {
            write_to_error_log_rux("can't move %s.ctx over %s.ctx\n", deleted.c_str(), new_prefix);
            rm_rux(applied, 0);
            applied = nullptr;
        }
    }
    remove_temporaries(deleted, updates);
    return applied;
}
