// The categories and concepts server client's request: fields, defaults and accessors. The
// exchanges read the fields; nothing here touches the wire.
#include "qvtcat/dorlin_client/dorlin_client_query.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t QUERY_BUCKETS = 1000;    // buckets of the name-to-slot tables
constexpr uint32_t QUERY_ROOM = 100;        // first room of every name, value and count table
constexpr uint64_t QUERY_DOCUMENT_ROOM = 1024;

bool init_activations(dorlin_concept_activations *table)
{
    table->slots = init_hash_string(QUERY_BUCKETS, 0);
    table->names = init_d_strings(QUERY_ROOM);
    table->values = init_dl_tab(QUERY_ROOM);
    table->nb_slots = 0;
    return table->slots != nullptr && table->names != nullptr && table->values != nullptr;
}

void free_activations(dorlin_concept_activations *table)
{
    free_hash_string(table->slots);
    rm_d_strings(table->names, 0);
    free_dl_tab(table->values);
}

void clear_activations(dorlin_concept_activations *table)
{
    clear_hash_string(table->slots);
    clear_d_strings(table->names);
    clear_dl_tab(table->values);
    table->nb_slots = 0;
}

// A known name keeps its slot; a new one takes the next. The slot's name and value are
// written at its index before the name-to-slot entry, which comes last: a refusal on the
// way leaves only unused entries past the count, written over by the next new name, so
// no name ever sits beside another's value.
int set_activation(dorlin_concept_activations *table, const char *name, int32_t value)
{
    if (name == nullptr || name[0] == '\0')
        return -1;   // an empty name has no slot to find again
    uint32_t slot = get_info_hash_string(name, table->slots);
    if (slot != QV_NONE)
        return set_at_dl_tab(table->values, slot, value) == nullptr ? -1 : 0;
    slot = table->nb_slots;
    if (set_at_d_strings(table->names, slot, name) == 0 || set_at_dl_tab(table->values, slot, value) == nullptr ||
        add_elt_hash_string(table->slots, name, slot) == HASH_STRING_ADD_FAILED)
        return -1;
    table->nb_slots++;
    return 0;
}

bool init_inline(dorlin_inline_metadata *table)
{
    table->nb_slots = 0;
    table->slots = init_hash_string(QUERY_BUCKETS, 0);
    table->names = init_d_strings(QUERY_ROOM);
    table->values = init_d2_strings(QUERY_ROOM);
    table->nb_values = init_dl_tab(QUERY_ROOM);
    table->set = 0;
    return table->slots != nullptr && table->names != nullptr && table->values != nullptr &&
           table->nb_values != nullptr;
}

void free_inline(dorlin_inline_metadata *table)
{
    free_hash_string(table->slots);
    rm_d_strings(table->names, 0);
    free_d2_strings(table->values);
    free_dl_tab(table->nb_values);
}

void clear_inline(dorlin_inline_metadata *table)
{
    clear_hash_string(table->slots);
    clear_d_strings(table->names);
    clear_d2_strings(table->values);
    clear_dl_tab(table->nb_values);
    table->nb_slots = 0;
    table->set = 0;
}

void free_parts_dorlin_client_query(dorlin_client_query *query)
{
    rm_d_strings(query->mcat_projects, 0);
    rm_d_strings(query->concepts_projects, 0);
    rm_d_strings(query->kowa_projects, 0);
    free_d_string(query->document);
    free_activations(&query->activated);
    free_activations(&query->activated_subtrees);
    rm_d_strings(query->concept_fields, 0);
    free_inline(&query->inline_metadata);
    free_d_string(query->doc_name);
    qv_free(query);
}

int add_project(dorlin_client_query *query, d_strings *list, const char *name)
{
    if (query == nullptr || name == nullptr)
        return -1;
    return d_strings_add_str(list, name) == 0 ? -1 : 0;
}

const char *project_at(const d_strings *list, uint32_t index)
{
    return index < get_nb_strings_d_strings(list) ? get_at_d_strings(nullptr, list, index) : nullptr;
}

// The setters' refusal of the three-valued types.
constexpr uint32_t QUERY_MAX_TYPE = 2;

int32_t as_flag(uint32_t flag)
{
    return flag > 1 ? 1 : static_cast<int32_t>(flag);
}

// A plain option: stored as given. -1 without a query, else 0.
template <auto field, class T>
int set_option(dorlin_client_query *query, T value)
{
    if (query == nullptr)
        return -1;
    query->*field = value;
    return 0;
}

// A type option: 0 to QUERY_MAX_TYPE, -1 for another value.
template <auto field>
int set_type_option(dorlin_client_query *query, uint32_t type)
{
    return type > QUERY_MAX_TYPE ? -1 : set_option<field>(query, type);
}

}  // namespace

dorlin_client_query *init_dorlin_client_query()
{
    auto *query = static_cast<dorlin_client_query *>(qv_alloc0(sizeof(dorlin_client_query)));
    if (query == nullptr)
        return nullptr;
    query->mcat_projects = init_d_strings(QUERY_ROOM);
    query->concepts_projects = init_d_strings(QUERY_ROOM);
    query->kowa_projects = init_d_strings(QUERY_ROOM);
    query->document = init_d_string(QUERY_DOCUMENT_ROOM);
    query->concept_fields = init_d_strings(QUERY_ROOM);
    query->doc_name = init_d_string(QUERY_ROOM);
    bool activations = init_activations(&query->activated);
    bool subtrees = init_activations(&query->activated_subtrees);
    bool inline_values = init_inline(&query->inline_metadata);
    if (query->mcat_projects == nullptr || query->concepts_projects == nullptr || query->kowa_projects == nullptr ||
        query->document == nullptr || query->concept_fields == nullptr || query->doc_name == nullptr ||
        !activations || !subtrees || !inline_values) {
        free_parts_dorlin_client_query(query);
        return nullptr;
    }
    query->document_format = 1;
    query->mcat_longest_match = 1;
    query->mcat_relevancy_type = 2;
    query->all_concepts_activated = 1;
    return query;
}

int free_dorlin_client_query(dorlin_client_query *query)
{
    if (query == nullptr)
        return -1;
    free_parts_dorlin_client_query(query);
    return 0;
}

// ---- projects ----

int add_mcat_project_dorlin_client_query(dorlin_client_query *query, const char *name)
{
    return query == nullptr ? -1 : add_project(query, query->mcat_projects, name);
}

int add_concepts_project_dorlin_client_query(dorlin_client_query *query, const char *name)
{
    return query == nullptr ? -1 : add_project(query, query->concepts_projects, name);
}

int add_kowa_project_dorlin_client_query(dorlin_client_query *query, const char *name)
{
    return query == nullptr ? -1 : add_project(query, query->kowa_projects, name);
}

int clear_mcat_projects_dorlin_client_query(dorlin_client_query *query)
{
    if (query == nullptr)
        return -1;
    clear_d_strings(query->mcat_projects);
    return 0;
}

int clear_concepts_projects_dorlin_client_query(dorlin_client_query *query)
{
    if (query == nullptr)
        return -1;
    clear_d_strings(query->concepts_projects);
    return 0;
}

int clear_kowa_projects_dorlin_client_query(dorlin_client_query *query)
{
    if (query == nullptr)
        return -1;
    clear_d_strings(query->kowa_projects);
    return 0;
}

uint32_t get_number_of_mcat_projects_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : get_nb_strings_d_strings(query->mcat_projects);
}

uint32_t get_number_of_concepts_projects_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : get_nb_strings_d_strings(query->concepts_projects);
}

uint32_t get_number_of_kowa_projects_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : get_nb_strings_d_strings(query->kowa_projects);
}

const char *get_mcat_project_dorlin_client_query(const dorlin_client_query *query, uint32_t index)
{
    return query == nullptr ? nullptr : project_at(query->mcat_projects, index);
}

const char *get_concepts_project_dorlin_client_query(const dorlin_client_query *query, uint32_t index)
{
    return query == nullptr ? nullptr : project_at(query->concepts_projects, index);
}

const char *get_kowa_project_dorlin_client_query(const dorlin_client_query *query, uint32_t index)
{
    return query == nullptr ? nullptr : project_at(query->kowa_projects, index);
}

// ---- document ----

int set_document_text_dorlin_client_query(dorlin_client_query *query, const char *text, int64_t length)
{
    if (query == nullptr || text == nullptr || length < -1)
        return -1;
    uint64_t n = length == -1 ? strlen(text) : static_cast<uint64_t>(length);
    return memcpy_d_string(query->document, text, n) == 0 ? -1 : 0;
}

int set_document_file_dorlin_client_query(dorlin_client_query *query, const char *path)
{
    if (query == nullptr || path == nullptr)
        return -1;
    clear_d_string(query->document);
    if (load_filename_d_string_2(query->document, path) == 0) {
        clear_d_string(query->document);
        return -1;
    }
    return 0;
}

const char *get_document_text_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? nullptr : get_buff_d_string(query->document);
}

uint64_t get_document_length_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? 0 : last_c_d_string(query->document);
}

int set_document_format_dorlin_client_query(dorlin_client_query *query, int32_t format)
{
    if (query == nullptr || format == -1)
        return -1;   // -1 is what the getter answers for an absent query
    query->document_format = format;
    return 0;
}

int32_t get_document_format_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? -1 : query->document_format;
}

int set_retrieve_match_positions_dorlin_client_query(dorlin_client_query *query, int32_t flag)
{
    return set_option<&dorlin_client_query::retrieve_match_positions>(query, flag);
}

int32_t get_retrieve_match_positions_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? 0 : query->retrieve_match_positions;
}

int set_doc_name_dorlin_client_query(dorlin_client_query *query, const char *name)
{
    if (query == nullptr || name == nullptr)
        return -1;
    return strcpy_d_string(query->doc_name, name) == 0 ? -1 : 0;
}

const char *get_doc_name_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? nullptr : get_buff_d_string(query->doc_name);
}

// ---- categorisation options ----

int set_mcat_relevancy_type_dorlin_client_query(dorlin_client_query *query, uint32_t type)
{
    return set_type_option<&dorlin_client_query::mcat_relevancy_type>(query, type);
}

uint32_t get_mcat_relevancy_type_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->mcat_relevancy_type;
}

int set_mcat_use_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, int32_t flag)
{
    return set_option<&dorlin_client_query::mcat_use_relevancy_cutoff>(query, flag);
}

int32_t get_mcat_use_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->mcat_use_relevancy_cutoff;
}

int set_mcat_default_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, float cutoff)
{
    return set_option<&dorlin_client_query::mcat_default_relevancy_cutoff>(query, cutoff);
}

float get_mcat_default_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? 0.0f : query->mcat_default_relevancy_cutoff;
}

int set_mcat_skip_qualifier_match_positions_dorlin_client_query(dorlin_client_query *query, int32_t flag)
{
    if (query == nullptr)
        return -1;
    query->mcat_skip_qualifier_match_positions = flag != 0 ? 1 : 0;
    return 0;
}

int32_t get_mcat_skip_qualifier_match_positions_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->mcat_skip_qualifier_match_positions;
}

int32_t get_mcat_longest_match_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->mcat_longest_match;
}

// ---- concept activation ----

int activate_all_concepts_dorlin_client_query(dorlin_client_query *query, int32_t value)
{
    if (query == nullptr)
        return -1;
    query->all_concepts_activated = value;
    query->all_concepts_activated_set = 1;
    return 0;
}

int activate_concept_dorlin_client_query(dorlin_client_query *query, const char *name, int32_t value)
{
    return query == nullptr ? -1 : set_activation(&query->activated, name, value);
}

int activate_subtree_concept_dorlin_client_query(dorlin_client_query *query, const char *name, int32_t value)
{
    return query == nullptr ? -1 : set_activation(&query->activated_subtrees, name, value);
}

int clear_concepts_dorlin_client_query(dorlin_client_query *query)
{
    if (query == nullptr)
        return -1;
    clear_activations(&query->activated);
    clear_activations(&query->activated_subtrees);
    return 0;
}

int32_t get_all_concepts_activated_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->all_concepts_activated;
}

int32_t get_all_concepts_activated_set_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? 0 : query->all_concepts_activated_set;
}

uint32_t get_number_of_activated_concepts_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->activated.nb_slots;
}

const char *get_activated_concept_dorlin_client_query(const dorlin_client_query *query, uint32_t slot)
{
    if (query == nullptr || slot >= query->activated.nb_slots)
        return nullptr;
    return get_at_d_strings(nullptr, query->activated.names, slot);
}

int32_t get_activated_concept_value_dorlin_client_query(const dorlin_client_query *query, uint32_t slot)
{
    if (query == nullptr || slot >= query->activated.nb_slots)
        return 0;
    return get_at_dl_tab(query->activated.values, slot);
}

uint32_t get_number_of_activated_subtrees_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->activated_subtrees.nb_slots;
}

const char *get_activated_subtree_dorlin_client_query(const dorlin_client_query *query, uint32_t slot)
{
    if (query == nullptr || slot >= query->activated_subtrees.nb_slots)
        return nullptr;
    return get_at_d_strings(nullptr, query->activated_subtrees.names, slot);
}

int32_t get_activated_subtree_value_dorlin_client_query(const dorlin_client_query *query, uint32_t slot)
{
    if (query == nullptr || slot >= query->activated_subtrees.nb_slots)
        return 0;
    return get_at_dl_tab(query->activated_subtrees.values, slot);
}

// ---- concept fields ----

int add_concept_field_dorlin_client_query(dorlin_client_query *query, const char *field)
{
    if (query == nullptr || field == nullptr || d_strings_add_str(query->concept_fields, field) == 0)
        return -1;
    query->nb_concept_fields++;
    return 0;
}

int clear_concept_fields_dorlin_client_query(dorlin_client_query *query)
{
    if (query == nullptr)
        return -1;
    clear_d_strings(query->concept_fields);
    query->nb_concept_fields = 0;
    return 0;
}

uint32_t get_number_of_concept_fields_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->nb_concept_fields;
}

const char *get_concept_field_dorlin_client_query(const dorlin_client_query *query, uint32_t index)
{
    if (query == nullptr || index >= query->nb_concept_fields)
        return nullptr;
    return get_at_d_strings(nullptr, query->concept_fields, index);
}

// ---- inline metadata ----

int set_insert_meta_inline_concepts_dorlin_client_query(dorlin_client_query *query, const char *name,
                                                        const char *value)
{
    if (query == nullptr || name == nullptr || name[0] == '\0' || value == nullptr)
        return -1;
    dorlin_inline_metadata *table = &query->inline_metadata;
    uint32_t slot = get_info_hash_string(name, table->slots);
    if (slot == QV_NONE) {
        // As for activations: the name-to-slot entry last.
        slot = table->nb_slots;
        if (set_at_d_strings(table->names, slot, name) == 0 || set_at_dl_tab(table->nb_values, slot, 0) == nullptr ||
            add_elt_hash_string(table->slots, name, slot) == HASH_STRING_ADD_FAILED)
            return -1;
        table->nb_slots++;
    }
    auto count = static_cast<uint32_t>(get_at_dl_tab(table->nb_values, slot));
    if (set_at_d2_strings(table->values, slot, count, value) == 0 ||
        set_at_dl_tab(table->nb_values, slot, static_cast<int32_t>(count + 1)) == nullptr)
        return -1;
    table->set = 1;
    return 0;
}

int clear_insert_meta_inline_concepts_dorlin_client_query(dorlin_client_query *query)
{
    if (query == nullptr)
        return -1;
    clear_inline(&query->inline_metadata);
    return 0;
}

int set_insert_meta_inline_all_concepts_dorlin_client_query(dorlin_client_query *query)
{
    return clear_insert_meta_inline_concepts_dorlin_client_query(query);
}

int32_t get_insert_meta_inline_set_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? 0 : query->inline_metadata.set;
}

uint32_t get_number_of_inline_concepts_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->inline_metadata.nb_slots;
}

const char *get_inline_concept_dorlin_client_query(const dorlin_client_query *query, uint32_t slot)
{
    if (query == nullptr || slot >= query->inline_metadata.nb_slots)
        return nullptr;
    return get_at_d_strings(nullptr, query->inline_metadata.names, slot);
}

uint32_t get_number_of_inline_values_dorlin_client_query(const dorlin_client_query *query, uint32_t slot)
{
    if (query == nullptr || slot >= query->inline_metadata.nb_slots)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(query->inline_metadata.nb_values, slot));
}

const char *get_inline_value_dorlin_client_query(const dorlin_client_query *query, uint32_t slot, uint32_t index)
{
    if (query == nullptr || slot >= query->inline_metadata.nb_slots ||
        index >= get_number_of_inline_values_dorlin_client_query(query, slot))
        return nullptr;
    return get_at_d2_strings(query->inline_metadata.values, slot, index);
}

// ---- concept extraction options ----

int set_match_type_dorlin_client_query(dorlin_client_query *query, uint32_t type)
{
    if (query == nullptr || type > QUERY_MAX_TYPE)
        return -1;
    query->concepts_match_type = type;
    query->concepts_match_type_set = 1;
    return 0;
}

uint32_t get_match_type_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->concepts_match_type;
}

int32_t get_match_type_set_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? 0 : query->concepts_match_type_set;
}

int set_concepts_use_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, int32_t flag)
{
    return set_option<&dorlin_client_query::concepts_use_relevancy_cutoff>(query, flag);
}

int32_t get_concepts_use_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->concepts_use_relevancy_cutoff;
}

int set_concepts_default_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, float cutoff)
{
    return set_option<&dorlin_client_query::concepts_default_relevancy_cutoff>(query, cutoff);
}

float get_concepts_default_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? 0.0f : query->concepts_default_relevancy_cutoff;
}

int set_conceps_relevancy_type_dorlin_client_query(dorlin_client_query *query, uint32_t type)
{
    return set_type_option<&dorlin_client_query::concepts_relevancy_type>(query, type);
}

uint32_t get_concepts__relevancy_type_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->concepts_relevancy_type;
}

// ---- rule-language options ----

int set_kowa_word_concordance_dorlin_client_query(dorlin_client_query *query, int32_t words)
{
    return set_option<&dorlin_client_query::kowa_word_concordance>(query, words);
}

int32_t get_kowa_word_concordance_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->kowa_word_concordance;
}

int set_kowa_char_concordance_dorlin_client_query(dorlin_client_query *query, int32_t chars)
{
    return set_option<&dorlin_client_query::kowa_char_concordance>(query, chars);
}

int32_t get_kowa_char_concordance_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->kowa_char_concordance;
}

int set_kowa_match_type_dorlin_client_query(dorlin_client_query *query, uint32_t type)
{
    return set_type_option<&dorlin_client_query::kowa_match_type>(query, type);
}

uint32_t get_kowa_match_type_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? QV_NONE : query->kowa_match_type;
}

int set_kowa_longest_match_dorlin_client_query(dorlin_client_query *query, uint32_t flag)
{
    if (query == nullptr)
        return -1;
    query->kowa_longest_match = as_flag(flag);
    return 0;
}

int set_kowa_remove_duplicates_dorlin_client_query(dorlin_client_query *query, uint32_t flag)
{
    if (query == nullptr)
        return -1;
    query->kowa_remove_duplicates = as_flag(flag);
    return 0;
}

int set_kowa_use_concordance_dorlin_client_query(dorlin_client_query *query, uint32_t flag)
{
    if (query == nullptr)
        return -1;
    query->kowa_with_concordance = as_flag(flag);
    return 0;
}

int set_kowa_output_canonical_label_dorlin_client_query(dorlin_client_query *query, uint32_t flag)
{
    if (query == nullptr)
        return -1;
    query->kowa_output_canonical_label = as_flag(flag);
    return 0;
}

int32_t get_kowa_longest_match_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->kowa_longest_match;
}

int32_t get_kowa_remove_duplicates_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->kowa_remove_duplicates;
}

int32_t get_kowa_with_concordance_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->kowa_with_concordance;
}

int32_t get_kowa_output_canonical_label_dorlin_client_query(const dorlin_client_query *query)
{
    return query == nullptr ? static_cast<int32_t>(QV_NONE) : query->kowa_output_canonical_label;
}
