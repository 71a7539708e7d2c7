// The parse-data record of concept definitions: its life cycle, its tables and its results.
#include "qvtcat/concepts_parse/concepts_parse_data.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kStringsRoom = 100;
constexpr uint64_t kMessageRoom = 100;

void free_tables(concepts_parse_data *pd)
{
    free_hash_string(pd->semdic_entries);
    free_hash_string(pd->tagger_entries);
    free_hash_string(pd->other_entries);
    rm_d_strings(pd->strings, 0);
    free_hash_string(pd->string_table);
    free_d_string(pd->error_message);
}

}  // namespace

concepts_parse_data *init_concepts_parse_data()
{
    auto *pd = static_cast<concepts_parse_data *>(qv_alloc0(sizeof(concepts_parse_data)));
    if (pd == nullptr)
        return nullptr;
    pd->strings = init_d_strings(kStringsRoom);
    pd->string_table = init_hash_string(CONCEPTS_PARSE_STRING_BUCKETS, 0);
    pd->error_message = init_d_string(kMessageRoom);
    if (pd->strings == nullptr || pd->string_table == nullptr || pd->error_message == nullptr) {
        free_tables(pd);
        qv_free(pd);
        return nullptr;
    }
    return pd;
}

concepts_parse_data *init2_concepts_parse_data(hash_string *semdic_entries, hash_string *tagger_entries,
                                               hash_string *other_entries)
{
    concepts_parse_data *pd = init_concepts_parse_data();
    if (pd == nullptr)
        return nullptr;
    pd->semdic_entries = semdic_entries;
    pd->tagger_entries = tagger_entries;
    pd->other_entries = other_entries;
    return pd;
}

void rm_concepts_parse_data(concepts_parse_data *pd, int32_t owner)
{
    if (pd == nullptr || owner != pd->owner)
        return;
    if (pd->count >= 2) {
        pd->count--;
        return;
    }
    free_tables(pd);
    qv_free(pd);
}

void clear_concepts_parse_data(concepts_parse_data *pd)
{
    if (pd == nullptr)
        return;
    clear_d_strings(pd->strings);
    pd->nb_strings = 0;
    clear_hash_string(pd->string_table);
    pd->requires_tagging = 0;
    pd->requires_semdic = 0;
    pd->nb_errors = 0;
    clear_d_string(pd->error_message);
}

void set_semdic_entries_concepts_parse_data(concepts_parse_data *pd, hash_string *table)
{
    if (pd != nullptr)
        pd->semdic_entries = table;
}

void set_tagger_entries_concepts_parse_data(concepts_parse_data *pd, hash_string *table)
{
    if (pd != nullptr)
        pd->tagger_entries = table;
}

void set_other_entries_concepts_parse_data(concepts_parse_data *pd, hash_string *table)
{
    if (pd != nullptr)
        pd->other_entries = table;
}

int add_other_entry_concepts_parse_data(concepts_parse_data *pd, const char *text)
{
    if (pd == nullptr || text == nullptr || *text == '\0')
        return 0;
    if (pd->other_entries == nullptr && (pd->other_entries = init_hash_string(CONCEPTS_PARSE_OTHER_BUCKETS, 0)) == nullptr)
        return 0;
    return add_elt_hash_string(pd->other_entries, text, 1) != QV_NONE ? 1 : 0;
}

void rm_other_entry_concepts_parse_data(concepts_parse_data *pd, const char *text)
{
    if (pd != nullptr && pd->other_entries != nullptr && text != nullptr && *text != '\0')
        rm_key_hash_string(pd->other_entries, text);
}

int32_t get_requires_tagging_concepts_parse_data(const concepts_parse_data *pd)
{
    return pd != nullptr ? pd->requires_tagging : 0;
}

int32_t requires_tagging_concepts_parse_data(const concepts_parse_data *pd)
{
    return get_requires_tagging_concepts_parse_data(pd);
}

void set_requires_tagging_concepts_parse_data(concepts_parse_data *pd, int32_t flag)
{
    if (pd != nullptr)
        pd->requires_tagging = flag;
}

int32_t get_requires_semdic_concepts_parse_data(const concepts_parse_data *pd)
{
    return pd != nullptr ? pd->requires_semdic : 0;
}

int32_t requires_semdic_concepts_parse_data(const concepts_parse_data *pd)
{
    return get_requires_semdic_concepts_parse_data(pd);
}

void set_requires_semdic_concepts_parse_data(concepts_parse_data *pd, int32_t flag)
{
    if (pd != nullptr)
        pd->requires_semdic = flag;
}

int32_t get_tp_concepts_parse_data(const concepts_parse_data *pd)
{
    return pd != nullptr ? pd->type : CONCEPTS_DEFINITION_NONE;
}

int32_t get_type_concepts_definition(const concepts_parse_data *pd)
{
    return get_tp_concepts_parse_data(pd);
}

int32_t get_error_count_concepts_parse_data(const concepts_parse_data *pd)
{
    return pd != nullptr ? pd->nb_errors : 0;
}

int32_t get_nb_errors_concepts_definition(const concepts_parse_data *pd)
{
    return get_error_count_concepts_parse_data(pd);
}

const char *get_error_message_concepts_parse_data(const concepts_parse_data *pd)
{
    return pd != nullptr && pd->error_message != nullptr ? get_buff_d_string(pd->error_message) : "";
}

const char *get_errmsg_concepts_definition(const concepts_parse_data *pd)
{
    return get_error_message_concepts_parse_data(pd);
}

void add_error_concepts_parse_data(concepts_parse_data *pd, const char *text)
{
    if (pd == nullptr)
        return;
    if (pd->nb_errors > 0)
        fast_strcat_d_string(pd->error_message, "\n");
    fast_strcat_d_string(pd->error_message, text != nullptr ? text : "");
    pd->nb_errors++;
}
