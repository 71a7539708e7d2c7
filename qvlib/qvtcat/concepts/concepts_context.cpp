// The options record of a concept extraction: life cycle, copies, the saved options of an
// extractor, and the setters. The binary form is in concepts_context_io.cpp, the hierarchy
// in concepts_hierarchy.cpp.
#include "qvtcat/concepts/concepts_context.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/tx/tx_context.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t option_buckets = 251;

hash_string *new_hash()
{
    return init_hash_string(option_buckets, 0);
}

void release_inline_zones(dp_tab *zones)
{
    if (zones == nullptr)
        return;
    const uint32_t n = get_size_buff_dp_tab(zones);
    for (uint32_t i = 0; i < n; i++) {
        auto *list = static_cast<d_strings *>(get_at_dp_tab(zones, i));
        if (list != nullptr) {
            rm_d_strings(list, 0);
            call_set_at_dp_tab(zones, i, nullptr);
        }
    }
}

void set_tx_defaults(tx_context *tx)
{
    tx->longest_match = 0;
    tx->match_type = 1;
    tx->nonoverlapping = 0;
    tx->tagging = 1;
    tx->analysis = 0;
    tx->showanalysis = 0;
    tx->conditional = 1;
}

// Lists the zone names of one inline type, creating the list on first use.
d_strings *inline_zone_list(concepts_context *o, uint32_t index)
{
    auto *list = static_cast<d_strings *>(get_at_dp_tab(o->inline_zones, index));
    if (list != nullptr)
        return list;
    list = init_d_strings(10);
    if (list != nullptr && call_set_at_dp_tab(o->inline_zones, index, list) == nullptr) {
        rm_d_strings(list, 0);
        return nullptr;
    }
    return list;
}

// The name's slot, a new one numbered by count when absent; QV_NONE when it cannot be added.
uint32_t slot_of(hash_string *table, uint32_t *count, const char *name)
{
    uint32_t slot = get_info_hash_string(name, table);
    if (slot != QV_NONE)
        return slot;
    if (add_elt_hash_string(table, name, *count) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    return (*count)++;
}

int add_tag_name(hash_string **table, const char *tag)
{
    if (*table == nullptr && (*table = new_hash()) == nullptr)
        return 0;
    if (get_info_hash_string(tag, *table) != QV_NONE)
        return 1;
    return add_elt_hash_string(*table, tag, 1) != HASH_STRING_ADD_FAILED;
}

// The cut-off tables exist from the first cut-off on.
int ensure_relevancy_cutoffs(concepts_context *o)
{
    if (o->relevancy_cutoff_ids == nullptr && (o->relevancy_cutoff_ids = new_hash()) == nullptr)
        return 0;
    if (o->relevancy_cutoffs == nullptr && (o->relevancy_cutoffs = init_df_tab(10)) == nullptr)
        return 0;
    o->has_relevancy_cutoffs = 1;
    return 1;
}

void copy_hash_when_both(hash_string *destination, const hash_string *source)
{
    if (destination != nullptr && source != nullptr)
        copy_hash_string_2(destination, source);
}

// Zone numbers turn back into names through the id mapping, so the names go in in the
// source's id order (a bucket-order copy would give them other ids than their numbers).
void copy_fields(hash_string *destination, const hash_string *source)
{
    if (destination == nullptr || source == nullptr)
        return;
    d_string *key = init_d_string(32);
    if (key == nullptr || get_elt_hash_string(key, 0, source) != 1) {
        free_d_string(key);
        copy_hash_string_2(destination, source);
        return;
    }
    clear_hash_string(destination);
    for (uint32_t id = 0; get_elt_hash_string(key, id, source) == 1; id++) {
        const char *name = get_buff_d_string(key);
        if (add_elt_hash_string(destination, name, get_info_hash_string(name, source)) == HASH_STRING_ADD_FAILED)
            break;
    }
    free_d_string(key);
}

}  // namespace

concepts_context *init_concepts_context()
{
    auto *o = static_cast<concepts_context *>(qv_alloc0(sizeof(concepts_context)));
    if (o == nullptr)
        return nullptr;
    o->ref_count = 1;
    o->match_type = 1;
    o->sort_by_relevancy = 1;
    o->default_active = 1;
    o->meta_inline_all = 1;
    o->meta_top_all = 1;
    o->all_fields = 1;
    o->use_meta_inline = 1;
    o->active_concepts = new_hash();
    o->meta_body_concepts = new_hash();
    o->meta_top_concepts = new_hash();
    o->meta_top_map = init_hash_string(option_buckets, 1);
    o->priorities = new_hash();
    o->hierarchy_nodes = new_hash();
    o->hierarchy_children = init_d_string(1000);
    o->hierarchy_child_counts = init_dl_tab(100);
    o->hierarchy_child_offsets = init_dl_tab(100);
    o->fields = new_hash();
    o->inline_concepts = new_hash();
    o->inline_zones = init_dp_tab(100);
    o->tagging_types = new_hash();
    o->callback_names = new_hash();
    o->inline_callbacks = init_dp_tab(100);
    o->top_callbacks = init_dp_tab(100);
    o->tx_options = init_tx_context();
    o->omitted_concept = init_d_string(10);
    if (o->active_concepts == nullptr || o->meta_body_concepts == nullptr || o->meta_top_concepts == nullptr ||
        o->meta_top_map == nullptr || o->priorities == nullptr || o->hierarchy_nodes == nullptr ||
        o->hierarchy_children == nullptr || o->hierarchy_child_counts == nullptr ||
        o->hierarchy_child_offsets == nullptr || o->fields == nullptr || set_id_mapping_hash_string(o->fields) == 0 ||
        o->inline_concepts == nullptr || o->inline_zones == nullptr || o->tagging_types == nullptr ||
        o->callback_names == nullptr || o->inline_callbacks == nullptr || o->top_callbacks == nullptr ||
        o->tx_options == nullptr || o->omitted_concept == nullptr) {
        o->ref_count = 1;
        rm_concepts_context(o, 0);
        return nullptr;
    }
    set_tx_defaults(o->tx_options);
    return o;
}

void rm_concepts_context(concepts_context *o, int32_t owner)
{
    if (o == nullptr || o->owner != owner)
        return;
    if (o->ref_count >= 2) {
        o->ref_count--;
        return;
    }
    free_d_string(o->reserved_string);
    free_hash_string(o->active_concepts);
    free_hash_string(o->meta_body_concepts);
    free_hash_string(o->meta_top_concepts);
    free_hash_string(o->meta_top_map);
    free_hash_string(o->priorities);
    free_hash_string(o->hierarchy_nodes);
    free_d_string(o->hierarchy_children);
    free_dl_tab(o->hierarchy_child_counts);
    free_dl_tab(o->hierarchy_child_offsets);
    free_hash_string(o->fields);
    free_hash_string(o->inline_concepts);
    release_inline_zones(o->inline_zones);
    free_dp_tab(o->inline_zones);
    free_hash_string(o->tagging_types);
    free_hash_string(o->callback_names);
    free_dp_tab(o->inline_callbacks);   // the callbacks are borrowed
    free_dp_tab(o->top_callbacks);
    rm_tx_context(o->tx_options, 0);
    rm_clmatcher(o->string_mapping, 0);
    free_d_string(o->omitted_concept);
    free_hash_string(o->relevancy_cutoff_ids);
    free_df_tab(o->relevancy_cutoffs);
    free_hash_string(o->formatting_tags);
    free_hash_string(o->disable_ticker_tags);
    free_dl_tab(o->disable_ticker_positions);
    qv_free(o);
}

concepts_context *get_default_concepts_context(concepts_context *o)
{
    if (o == nullptr)
        return nullptr;
    if (o->tx_options != nullptr) {
        o->tx_options->longest_match = 0;
        o->tx_options->nonoverlapping = 0;
        o->tx_options->tagging = 0;   // a new record starts with 1: the reset differs on purpose
        o->tx_options->conditional = 1;
    }
    o->meta_inline_all = 1;
    o->meta_top_all = 1;
    for (hash_string *table :
         {o->active_concepts, o->meta_body_concepts, o->meta_top_concepts, o->priorities, o->fields, o->inline_concepts})
        if (table != nullptr)
            clear_hash_string(table);
    o->default_active = 1;
    o->default_priority = 0;
    o->match_type = 1;
    o->all_fields = 1;
    o->nb_fields = 0;
    o->nb_inline_concepts = 0;
    release_inline_zones(o->inline_zones);
    if (o->omitted_concept != nullptr)
        clear_d_string(o->omitted_concept);
    o->omit_concept = 0;
    return o;
}

concepts_context *copy_concepts_context(const concepts_context *options)
{
    d_string *name = init_d_string(64);
    FILE *out = nullptr;
    if (name == nullptr || options == nullptr || qv_tempfile(name, &out, nullptr) != 0) {
        free_d_string(name);
        return init_concepts_context();
    }
    const int written = write_concepts_context(out, options);
    concepts_context *copy = nullptr;
    if (fclose(out) == 0 && written == 1) {
        FILE *in = fopen(get_buff_d_string(name), "rb");
        if (in != nullptr) {
            copy = read_concepts_context(in);
            fclose(in);
        }
    }
    unlink(get_buff_d_string(name));
    free_d_string(name);
    return copy != nullptr ? copy : init_concepts_context();
}

int set_saved_concepts_context(concepts *extractor, concepts_context *options)
{
    if (extractor == nullptr)
        return 0;
    // The new use first: saving the options already saved must not free them.
    if (options != nullptr)
        options->ref_count++;
    rm_concepts_context(extractor->saved_context, 0);
    extractor->saved_context = options;
    return 1;
}

concepts_context *get_saved_concepts_context(const concepts *extractor)
{
    if (extractor == nullptr || extractor->saved_context == nullptr)
        return init_concepts_context();
    return copy_concepts_context(extractor->saved_context);
}

void restore_concepts_context(concepts_context *d, const concepts_context *s)
{
    if (d == nullptr || s == nullptr || d == s)   // from itself: releasing first would lose the source
        return;
    copy_hash_when_both(d->active_concepts, s->active_concepts);
    copy_hash_when_both(d->meta_body_concepts, s->meta_body_concepts);
    copy_hash_when_both(d->meta_top_concepts, s->meta_top_concepts);
    copy_fields(d->fields, s->fields);
    copy_hash_when_both(d->inline_concepts, s->inline_concepts);
    // A destination that never had cut-offs gets its name table here, so that it does not
    // claim cut-offs without the names they belong to.
    if (s->relevancy_cutoff_ids != nullptr && d->relevancy_cutoff_ids == nullptr)
        d->relevancy_cutoff_ids = new_hash();
    copy_hash_when_both(d->relevancy_cutoff_ids, s->relevancy_cutoff_ids);
    d->default_active = s->default_active;
    d->meta_inline_all = s->meta_inline_all;
    d->meta_top_all = s->meta_top_all;
    d->match_type = s->match_type;
    if (d->tx_options != nullptr && s->tx_options != nullptr)
        d->tx_options->match_type = s->tx_options->match_type;
    d->all_fields = s->all_fields;
    d->nb_fields = s->nb_fields;
    d->nb_inline_concepts = s->nb_inline_concepts;
    d->has_relevancy_cutoffs = s->has_relevancy_cutoffs;
    d->default_relevancy_cutoff = s->default_relevancy_cutoff;
    d->compute_original_terms = s->compute_original_terms;
    release_inline_zones(d->inline_zones);
    if (d->inline_zones != nullptr && s->inline_zones != nullptr) {
        const uint32_t n = get_size_buff_dp_tab(s->inline_zones);
        for (uint32_t i = 0; i < n; i++) {
            const auto *list = static_cast<const d_strings *>(get_at_dp_tab(s->inline_zones, i));
            d_strings *clone = list != nullptr ? clone_d_strings(list) : nullptr;
            if (clone != nullptr && call_set_at_dp_tab(d->inline_zones, i, clone) == nullptr)
                rm_d_strings(clone, 0);
        }
    }
    free_df_tab(d->relevancy_cutoffs);
    d->relevancy_cutoffs = s->relevancy_cutoffs != nullptr ? clone_df_tab(s->relevancy_cutoffs) : nullptr;
}

// ---------------------------------------------------------------- match type and format

int set_match_type_concepts_context(concepts_context *o, uint32_t type)
{
    switch (type) {
    case 0:
    case 2:
        o->match_type = type;
        o->tx_options->match_type = 0;
        return 1;
    case 1:
        o->match_type = 1;
        return 1;
    case 4:
        o->match_type = 0;
        o->tx_options->match_type = 1;
        return 1;
    case 5:
        o->match_type = 1;
        o->tx_options->match_type = 2;
        return 1;
    default:
        QV_RAISE(QV_ERR_ERROR, "Improper match_type parameter (%u)\n", type);
        return 0;
    }
}

uint32_t get_match_type_concepts_context(const concepts_context *o)
{
    return o->match_type;
}

int set_format_concepts_context(concepts_context *o, const char *format)
{
    const char *f = format != nullptr ? format : "";
    if (strncasecmp(f, "text", 4) == 0 || strncasecmp(f, "txt", 3) == 0)
        o->format = 0;
    else if (strncasecmp(f, "html", 4) == 0)
        o->format = 1;
    else if (strncasecmp(f, "xml", 3) == 0)
        o->format = 2;
    else {
        QV_RAISE(QV_ERR_ERROR, "Illegal format \"%s\"\n", f);
        return 0;
    }
    return 1;
}

void set_case_insensitive_concepts_context(concepts_context *o, int32_t flag)
{
    set_case_insensitive_tx_context(o->tx_options, flag);
}

void set_encoding_concepts_context(concepts_context *o, const char *encoding)
{
    set_encoding_tx_context(o->tx_options, encoding);
}

void set_pps_info_concepts_context(concepts_context *o, int32_t flag)
{
    set_pps_info_tx_context(o->tx_options, flag);
}

void set_tagging_concepts_context(concepts_context *o, int32_t flag)
{
    set_tagging_tx_context(o->tx_options, flag);
}

void set_compute_frequency_concepts_context(concepts_context *o, int32_t value)
{
    o->compute_frequency = static_cast<uint32_t>(value);
    if (value == 1)
        o->relevancy_type = 1;
}

void set_relevancy_type_concepts_context(concepts_context *o, int32_t value)
{
    o->relevancy_type = static_cast<uint32_t>(value);
    o->compute_frequency = value == 1 ? 1 : 0;
}

void set_sort_by_relevancy_concepts_context(concepts_context *o, int32_t flag)
{
    o->sort_by_relevancy = flag;
}

// ---------------------------------------------------------------- activity and priority

int activate_all_concepts_context(concepts_context *o, int32_t value)
{
    hash_string *fresh = new_hash();
    if (fresh == nullptr)
        return 0;
    free_hash_string(o->active_concepts);
    o->active_concepts = fresh;
    o->default_active = static_cast<uint32_t>(value);
    return 1;
}

int clear_all_individual_concepts_context(concepts_context *o)
{
    return activate_all_concepts_context(o, 1);
}

int activate_individual_concepts_context(concepts_context *o, const char *name, int32_t value)
{
    return add_elt_hash_string(o->active_concepts, name, static_cast<uint32_t>(value)) != HASH_STRING_ADD_FAILED;
}

int activate_concepts_context(concepts_context *o, const char *name, int32_t value)
{
    return activate_individual_concepts_context(o, name, value);
}

uint32_t is_concept_active_concepts_context(const concepts_context *o, const char *name)
{
    const uint32_t activity = get_info_hash_string(name, o->active_concepts);
    return activity == QV_NONE ? o->default_active : activity;
}

int set_priority_concepts_context(concepts_context *o, const char *name, uint32_t priority)
{
    return add_elt_hash_string(o->priorities, name, priority) != HASH_STRING_ADD_FAILED;
}

void set_default_priority_concepts_context(concepts_context *o, uint32_t priority)
{
    o->default_priority = priority;
}

// ---------------------------------------------------------------- inline and top tags

int set_meta_body_concepts_context(concepts_context *o, const char *type, uint32_t value)
{
    if (add_elt_hash_string(o->meta_body_concepts, type, value) == HASH_STRING_ADD_FAILED)
        return 0;
    o->meta_inline_all = 0;
    return 1;
}

void set_meta_body_all_concepts_context(concepts_context *o, int32_t value)
{
    o->meta_inline_all = value;
    clear_hash_string(o->meta_body_concepts);
}

int set_meta_inline_concepts_context(concepts_context *o, const char *type, const char *zone)
{
    const uint32_t index = slot_of(o->inline_concepts, &o->nb_inline_concepts, type);
    if (index == QV_NONE)
        return 0;
    d_strings *list = inline_zone_list(o, index);
    if (list == nullptr || d_strings_add_str(list, zone) == 0)
        return 0;
    o->meta_inline_all = 0;
    return slot_of(o->fields, &o->nb_fields, zone) != QV_NONE;
}

void set_meta_inline_all_concepts_context(concepts_context *o, int32_t value)
{
    o->meta_inline_all = value;
    o->nb_inline_concepts = 0;
    release_inline_zones(o->inline_zones);
}

void use_meta_inline_concepts_context(concepts_context *o, int32_t flag)
{
    o->use_meta_inline = flag;
}

int set_meta_top_concepts_context(concepts_context *o, const char *type, uint32_t value)
{
    if (add_elt_hash_string(o->meta_top_concepts, type, value) == HASH_STRING_ADD_FAILED)
        return 0;
    o->meta_top_all = 0;
    return 1;
}

void set_meta_top_all_concepts_context(concepts_context *o, int32_t value)
{
    o->meta_top_all = value;
    clear_hash_string(o->meta_top_concepts);
}

int map_meta_top_concepts_context(concepts_context *o, const char *type, const char *top_tag)
{
    if (add_string_elt_hash_string(o->meta_top_map, type, top_tag) == HASH_STRING_ADD_FAILED)
        return 0;
    o->map_meta_top = 1;
    return 1;
}

void clear_meta_top_map_concepts_context(concepts_context *o)
{
    clear_hash_string(o->meta_top_map);
    o->map_meta_top = 0;
}

int set_tagging_type_concepts_context(concepts_context *o, const char *type, uint32_t value)
{
    return add_elt_hash_string(o->tagging_types, type, value) != HASH_STRING_ADD_FAILED;
}

void clear_tagging_type_concepts_context(concepts_context *o)
{
    clear_hash_string(o->tagging_types);
}

// ---------------------------------------------------------------- callbacks

namespace {

// One slot per type serves both callback tables.
template <class Callback>
int set_type_callback(concepts_context *o, dp_tab *table, const char *type, Callback callback)
{
    const uint32_t slot = slot_of(o->callback_names, &o->nb_callback_names, type);
    if (slot == QV_NONE)
        return 0;
    return call_set_at_dp_tab(table, slot, reinterpret_cast<void *>(callback)) != nullptr || callback == nullptr;
}

}  // namespace

int set_inline_callback_concepts_context(concepts_context *o, const char *type, concepts_inline_tag_callback callback)
{
    return set_type_callback(o, o->inline_callbacks, type, callback);
}

int set_top_callback_concepts_context(concepts_context *o, const char *type, concepts_top_tag_callback callback)
{
    return set_type_callback(o, o->top_callbacks, type, callback);
}

void set_inline_default_callback_concepts_context(concepts_context *o, concepts_inline_tag_callback callback)
{
    o->default_inline_callback = callback;
}

void set_top_default_callback_concepts_context(concepts_context *o, concepts_top_tag_callback callback)
{
    o->default_top_callback = callback;
}

void set_condition_callback_concepts_context(concepts_context *o, concepts_condition_callback callback)
{
    o->conditional_callback = callback;
}

void set_user_data_concepts_context(concepts_context *o, uint64_t user_data)
{
    o->user_data = user_data;
}

// ---------------------------------------------------------------- fields

void clear_fields_concepts_context(concepts_context *o)
{
    if (o->fields != nullptr)
        clear_hash_string(o->fields);
    o->nb_fields = 0;
    o->all_fields = 1;
}

int set_field_concepts_context(concepts_context *o, const char *field)
{
    o->all_fields = 0;
    return slot_of(o->fields, &o->nb_fields, field) != QV_NONE;
}

// Lines "<anything>:FIELDS=a,b,c[:...]" name the fields; every other line is skipped.
int set_config_concepts_context(concepts_context *o, const char *path)
{
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open configuration file\n", path != nullptr ? path : "");
        return 0;
    }
    static const char fields_key[] = "FIELDS=";
    line_reader lines(in);
    int ok = 1;
    while (ok && lines.next()) {
        const char *colon = strchr(lines.text(), ':');
        if (colon == nullptr || strncmp(colon + 1, fields_key, sizeof fields_key - 1) != 0)
            continue;
        const char *at = colon + sizeof fields_key;
        const char *end = at + strcspn(at, ":");
        while (at < end) {
            const char *comma = static_cast<const char *>(memchr(at, ',', static_cast<size_t>(end - at)));
            const char *stop = comma != nullptr ? comma : end;
            if (stop > at) {
                const char saved = *stop;
                *const_cast<char *>(stop) = '\0';
                ok = add_if_absent_hash_string_id(at, o->fields) != HASH_STRING_ADD_FAILED;
                *const_cast<char *>(stop) = saved;
            }
            at = stop + 1;
        }
    }
    fclose(in);
    return ok;
}

// ---------------------------------------------------------------- string mapping

int set_string_mapping_concepts_context(concepts_context *o, const char *path)
{
    clmatcher *mapping = path != nullptr ? load_clmatcher(path) : nullptr;
    if (mapping == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot load string mapping file\n", path != nullptr ? path : "");
        return 0;
    }
    rm_clmatcher(o->string_mapping, 0);
    o->string_mapping = mapping;
    return 1;
}

uint32_t map_string_concepts_context(d_string *out, dl_tab *positions, const char *text, const concepts_context *o,
                                     concepts_engine *engine)
{
    if (text == nullptr) {
        clear_d_string(out);
        return 0;
    }
    const uint64_t length = strlen(text);
    dt_engine *pool = engine->pool;
    dl_tab *words = get_dl_dt_engine(pool);
    dl_tab *chars = get_dl_dt_engine(pool);
    d_string *infos = get_ds_dt_engine(pool);
    uint32_t n = 0;
    if (o->string_mapping != nullptr && words != nullptr && chars != nullptr && infos != nullptr)
        n = match_string_clmatcher(words, chars, infos, text, 1, o->string_mapping);
    if (n == 0) {
        memcpy_d_string(out, text, length);
    } else {
        clear_d_string(out);
        uint32_t k = 0;   // next output byte
        uint64_t from = 0;
        auto put = [&](char byte, uint64_t source) {
            d_string_add_char(out, static_cast<unsigned char>(byte));
            set_at_dl_tab(positions, k++, static_cast<int32_t>(source));
        };
        clmatcher_info_cursor info(infos);
        for (uint32_t j = 0; j < n; j++) {
            const char *replacement = info.next();
            const auto first = static_cast<int64_t>(get_at_dl_tab(chars, 2 * j));
            const auto last = static_cast<int64_t>(get_at_dl_tab(chars, 2 * j + 1));
            if (first < static_cast<int64_t>(from) || last < first || static_cast<uint64_t>(last) >= length)
                continue;   // out of order or outside the text: left as it is
            for (; from < static_cast<uint64_t>(first); from++)
                put(text[from], from);
            if (*replacement != '\0')
                put(*replacement++, static_cast<uint64_t>(first));
            from = static_cast<uint64_t>(last) + 1;
            for (; *replacement != '\0'; replacement++)
                put(*replacement, from);
        }
        for (; from < length; from++)
            put(text[from], from);
        set_at_dl_tab(positions, k, static_cast<int32_t>(length + 1));
    }
    release_dl_dt_engine(pool, words);
    release_dl_dt_engine(pool, chars);
    release_ds_dt_engine(pool, infos);
    return n;
}

// ---------------------------------------------------------------- the rest

void set_ignore_html_concepts_context(concepts_context *o, int32_t flag)
{
    o->ignore_html = static_cast<uint32_t>(flag);
}

int set_omit_concept_concepts_context(concepts_context *o, const char *name)
{
    if (strcpy_d_string(o->omitted_concept, name) == 0)
        return 0;
    o->omit_concept = 1;
    return 1;
}

void clear_omit_concept_concepts_context(concepts_context *o)
{
    clear_d_string(o->omitted_concept);
    o->omit_concept = 0;
}

int set_relevancy_cutoff_concepts_context(concepts_context *o, const char *name, float cutoff)
{
    if (!ensure_relevancy_cutoffs(o))
        return 0;
    const uint32_t index = add_if_absent_hash_string_id(name, o->relevancy_cutoff_ids);
    if (index == HASH_STRING_ADD_FAILED || index == QV_NONE)
        return 0;
    return set_at_df_tab(o->relevancy_cutoffs, index, cutoff) != nullptr;
}

int set_default_relevancy_cutoff_concepts_context(concepts_context *o, float cutoff)
{
    if (!ensure_relevancy_cutoffs(o))
        return 0;
    o->default_relevancy_cutoff = cutoff;
    return 1;
}

void use_relevancy_cutoff_concepts_context(concepts_context *o, int32_t flag)
{
    o->use_relevancy_cutoff = static_cast<uint32_t>(flag);
}

int add_formatting_tag_concepts_context(concepts_context *o, const char *tag)
{
    o->use_formatting_tags = 1;
    return add_tag_name(&o->formatting_tags, tag);
}

void clear_formatting_tag_concepts_context(concepts_context *o)
{
    if (o->formatting_tags != nullptr)
        clear_hash_string(o->formatting_tags);
    o->use_formatting_tags = 0;
}

int add_disable_ticker_tag_concepts_context(concepts_context *o, const char *tag)
{
    o->use_disable_ticker_tags = 1;
    if (o->disable_ticker_positions == nullptr) {
        if ((o->disable_ticker_positions = init_dl_tab(100)) == nullptr)
            return 0;
        o->nb_disable_ticker_positions = 0;
        o->disable_ticker_cursor = 0;
    }
    return add_tag_name(&o->disable_ticker_tags, tag);
}

void clear_disable_ticker_tag_concepts_context(concepts_context *o)
{
    if (o->disable_ticker_tags != nullptr)
        clear_hash_string(o->disable_ticker_tags);
    o->use_disable_ticker_tags = 0;
    o->nb_disable_ticker_positions = 0;
    o->disable_ticker_cursor = 0;
}

void set_compute_original_terms_concepts_context(concepts_context *o, uint32_t value)
{
    if (o != nullptr && value <= 1)
        o->compute_original_terms = value;
}

uint32_t get_compute_original_terms_concepts_context(const concepts_context *o)
{
    return o != nullptr ? o->compute_original_terms : 0;
}
