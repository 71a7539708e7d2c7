// The document-table lookups of a whole legacy index: a global id selects the main table or,
// past its documents, the aux index's table.
#include <cstring>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/g_hash_long.h"

namespace {

// A null index and an index without a table both come back as null, so callers need only one test.
const qv_index_docs *main_docs(const qv_index *index)
{
    return index == nullptr ? nullptr : index->docs;
}

// The flag and the pointer are both tested because switch_aux_qv_index sets has_aux to 1 even when
// it is handed a null aux.
const qv_index_docs *aux_docs(const qv_index *index)
{
    return index != nullptr && index->has_aux && index->aux != nullptr ? index->aux->docs : nullptr;
}

uint32_t main_count(const qv_index *index)
{
    const qv_index_docs *docs = main_docs(index);
    return docs == nullptr ? 0 : docs->nb_docs;
}

// The table that holds global id d and d's local id there; null past both tables.
qv_index_docs *table_of(const qv_index *index, uint32_t d, uint32_t *local)
{
    // The count is 0 for a null index, so the branch that reads index->docs cannot be entered
    // without a table. With 100 main and 20 aux documents, id 99 stays 99 in the main table, id
    // 105 becomes 5 in the aux table, and id 120 gives null.
    const uint32_t n = main_count(index);
    if (d < n) {
        *local = d;
        return index->docs;
    }
    const qv_index_docs *aux = aux_docs(index);
    // Here d is at least n, so the unsigned subtraction cannot wrap; comparing d with n + nb_docs
    // instead could overflow.
    if (aux != nullptr && d - n < aux->nb_docs) {
        *local = d - n;
        return index->aux->docs;
    }
    return nullptr;
}

// One text of global document d through get on its own table; out emptied and 0 past both.
int text_of_document(d_string *out, const qv_index *index, uint32_t d,
                     int (*get)(d_string *, const qv_index_docs *, uint32_t))
{
    uint32_t local = 0;
    const qv_index_docs *docs = table_of(index, d, &local);
    if (docs == nullptr) {
        if (out != nullptr)
            clear_d_string(out);
        return 0;
    }
    return get(out, docs, local);
}

} // namespace

int get_string_info_qv_index(d_string *out, const qv_index *index, uint32_t d)
{
    return text_of_document(out, index, d, get_string_info_qv_index_docs);
}

int get_string_id_qv_index(d_string *out, const qv_index *index, uint32_t d)
{
    return text_of_document(out, index, d, get_string_id_qv_index_docs);
}

int32_t get_external_id_qv_index(uint32_t d, const qv_index *index)
{
    uint32_t local = 0;
    const qv_index_docs *docs = table_of(index, d, &local);
    return docs == nullptr ? static_cast<int32_t>(QV_NONE) : get_external_id_qv_index_docs(local, docs);
}

// The result alone does not tell which table matched: 5 may be main document 5 or aux document 5.
// Callers that need a global id use get_internal_universal_id_qv_index.
uint32_t get_internal_id_qv_index(int32_t external, const qv_index *index)
{
    const uint32_t id = get_internal_id_qv_index_docs(external, main_docs(index));
    return id != QV_NONE ? id : get_internal_id_qv_index_docs(external, aux_docs(index));
}

uint32_t get_internal_universal_id_qv_index(int32_t external, const qv_index *index)
{
    const uint32_t id = get_internal_id_qv_index_docs(external, main_docs(index));
    if (id != QV_NONE)
        return id;
    const uint32_t aux = get_internal_id_qv_index_docs(external, aux_docs(index));
    // The marker is tested before the shift, since adding the main count to QV_NONE would give a
    // number that no longer reads as absent. With 100 main documents, aux document 5 becomes 105.
    return aux == QV_NONE ? QV_NONE : aux + main_count(index);
}

g_hash_long *get_extern_ids_to_intern_ids_qv_index(const qv_index *index)
{
    const qv_index_docs *docs = main_docs(index);
    return docs == nullptr ? nullptr : docs->extern_to_intern;
}

// The ids in this map are local to the aux index; add the main document count to get global ones.
g_hash_long *get_aux_extern_ids_to_intern_ids_qv_index(const qv_index *index)
{
    const qv_index_docs *docs = aux_docs(index);
    return docs == nullptr ? nullptr : docs->extern_to_intern;
}

uint32_t get_doc_type_qv_index(uint32_t d, const qv_index *index)
{
    uint32_t local = 0;
    const qv_index_docs *docs = table_of(index, d, &local);
    if (docs == nullptr)
        return QV_NONE;
    // A patch overrides the types of main documents without rewriting the table.
    if (docs == index->docs && index->patch != nullptr && index->patch->types != nullptr) {
        // The patch is keyed by the global id, which equals the local id for main documents.
        // QV_NONE means that the patch has no entry, and the table's own type then applies.
        const uint32_t type = get_info_g_hash_long(static_cast<int32_t>(d), index->patch->types);
        if (type != QV_NONE)
            return type;
    }
    return get_doc_type_qv_index_docs(local, docs);
}

// If the patch run for d holds 7 and 9 and the table's run holds 3, out receives 7, 9, 3 and the
// result is 3. When no table holds d, out is left untouched.
uint32_t get_bt_qv_index(dl_tab *out, uint32_t d, const qv_index *index)
{
    uint32_t local = 0;
    const qv_index_docs *docs = table_of(index, d, &local);
    if (docs == nullptr || out == nullptr)
        return 0;
    uint32_t count = 0;
    const qv_index_patch *patch = index->patch;
    if (docs == index->docs && patch != nullptr && patch->runs_by_doc != nullptr && patch->runs != nullptr) {
        const uint32_t start = get_info_g_hash_long(static_cast<int32_t>(d), patch->runs_by_doc);
        // The bound is the smaller of the recorded length and the table's size, so a run without
        // its end marker still stops inside the table.
        const uint32_t end = patch->runs_length < patch->runs->size ? patch->runs_length : patch->runs->size;
        // A start of QV_NONE means that the patch adds nothing for this document, and the loop
        // body never runs.
        for (uint32_t i = start; start != QV_NONE && i < end; i++) {
            const int32_t term = patch->runs->values[i];
            // A term that could not be stored is not counted, so the table's run starts right
            // after the last one placed.
            if (static_cast<uint32_t>(term) == QV_NONE || set_at_dl_tab(out, count, term) == nullptr)
                break;
            count++;
        }
    }
    // The table's own run follows the patch's terms, placed directly: this runs per document.
    return count + append_bt_qv_index_docs(out, count, local, docs);
}

int add_bt_qv_index(const int32_t *terms, uint32_t count, uint32_t d, qv_index *index)
{
    return index != nullptr && index->docs != nullptr && add_bt_qv_index_docs(terms, count, d, index->docs);
}

// The patch's new_terms serves as a set: being present is enough, whatever value is stored. The
// aux table's term kinds are not consulted.
int is_a_bool_term_qv_index(uint32_t term, const qv_index *index)
{
    if (index != nullptr && index->patch != nullptr && index->patch->new_terms != nullptr &&
        get_info_g_hash_long(static_cast<int32_t>(term), index->patch->new_terms) != QV_NONE)
        return 1;
    return is_a_bool_term_qv_index_docs(term, main_docs(index));
}

int get_bool_terms_qv_index()
{
    return 0;
}

const char *get_boolean_term_string_qv_index_docs(const qv_index *index, uint32_t term)
{
    const qv_index_docs *docs = main_docs(index);
    // The main table's setting decides for both tables: when it keeps no texts, the aux table is
    // not searched either.
    if (docs == nullptr || !docs->keep_bool_strings)
        return nullptr;
    const char *text = get_bool_string_qv_index_docs(docs, term);
    return text != nullptr ? text : get_bool_string_qv_index_docs(aux_docs(index), term);
}

int get_boolean_term_field_qv_index_docs(d_string *out, const qv_index *index, uint32_t term)
{
    static const char prefix[] = "xybt-";
    const char *text = get_boolean_term_string_qv_index_docs(index, term);
    if (out == nullptr || text == nullptr || strncmp(text, prefix, sizeof prefix - 1) != 0)
        return 0;
    const char *field = text + sizeof prefix - 1;
    // The field ends at the next dash or, without one, at the end of the text: "xybt-lang-en" and
    // "xybt-lang" both give "lang".
    const char *dash = strchr(field, '-');
    return strncpy_d_string(out, field, dash == nullptr ? strlen(field) : static_cast<size_t>(dash - field)) ? 1 : 0;
}

int is_disabled_qv_index_docs(uint32_t d, const qv_index *index)
{
    return get_disabled_qv_index_docs(d, main_docs(index));
}

int is_doc_disabled_qv_index_docs(uint32_t d, const qv_index *index, const qv_index *second)
{
    if (second == nullptr)
        return get_disabled_qv_index_docs(d, main_docs(index));
    // Only the flag is tested here, not the aux pointer, and d is looked up unshifted in second's
    // main table.
    if (index != nullptr && index->has_aux)
        return get_disabled_qv_index_docs(d, main_docs(second));
    // Without an aux index, the flags of index are read past second's documents: with 100
    // documents in second, d = 5 reads flag 105.
    return get_disabled_qv_index_docs(d + main_count(second), main_docs(index));
}

// The length is that of one table, never the sum of both. An index flagged as having an aux but
// holding none falls back to the main table.
uint32_t get_size_is_doc_disabled_qv_index(const qv_index *index)
{
    const qv_index_docs *docs = aux_docs(index);
    if (docs == nullptr)
        docs = main_docs(index);
    return docs == nullptr ? 0 : docs->disabled_length;
}

// The flag is set in the table that owns the document, under its local id: with 100 main
// documents, 105 marks aux document 5. A null index gives 0 through table_of.
int disable_doc_qv_index_docs(uint32_t d, qv_index *index)
{
    uint32_t local = 0;
    qv_index_docs *docs = table_of(index, d, &local);
    return docs != nullptr && set_disabled_qv_index_docs(local, docs);
}

int set_field_mapping_qv_index_idocs(qv_index *index, const d_strings *names)
{
    return index != nullptr && set_field_mapping_qv_index_docs(index->docs, names);
}

int load_field_mapping_qv_index_idocs(const char *path, qv_index *index)
{
    return index != nullptr && load_field_mapping_qv_index_docs(path, index->docs);
}
