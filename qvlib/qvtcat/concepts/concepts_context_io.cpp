// The binary form of the extraction options, kept inside extractor files. Three versions,
// chosen by the compatibility date so that older readers can take what is written for them.
//
// Record layout (little-endian int32 unless said; hash, string and tables in their own
// stream formats):
//   type 2005030724, version (1, 2 or 3), match_type, format,
//   reserved flag [string], compute_frequency,
//   v3:    sort_by_relevancy, hash active_concepts, default_active
//   v1-2:  hash active_concepts (unused), 0, hash active_concepts, 1 when default_active is 0
//   hash meta_body_concepts, meta_inline_all, hash meta_top_concepts, meta_top_all,
//   map_meta_top, hash meta_top_map, default_priority, hash priorities,
//   hash hierarchy_nodes, string hierarchy_children, long tables child counts and offsets,
//   v3:    all_fields, nb_fields, hash fields;   v1-2: nb_fields, hash fields
//   hash tagging_types, match options, string-mapping flag [phrase matcher], ignore_html,
//   v2-3:  relevancy_type, has_relevancy_cutoffs [float default, hash names, float table]
#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/tx/tx_context.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr int32_t first_version_2_date = 20060613;
constexpr int32_t first_version_3_date = 20080131;
constexpr int32_t newest_version = 3;
static const char corrupt_record[] = "Corrupt concept extraction options\n";

int32_t version_for_date(int32_t date)
{
    if (date == 0 || date >= first_version_3_date)
        return 3;
    return date >= first_version_2_date ? 2 : 1;
}

int write_int(FILE *file, uint32_t value)
{
    return qv_write_int32_t(file, static_cast<int32_t>(value));
}

// A table the record should hold but lacks goes out empty, so the stream stays readable.
int write_hash(FILE *file, const hash_string *table)
{
    if (table != nullptr)
        return write_hash_string(file, table);
    hash_string *empty = init_hash_string(1, 0);
    const int ok = empty != nullptr && write_hash_string(file, empty);
    free_hash_string(empty);
    return ok;
}

int write_cutoffs(FILE *file, const concepts_context *o)
{
    if (o->relevancy_cutoffs != nullptr)
        return write_hash(file, o->relevancy_cutoff_ids) && write_df_tab(file, o->relevancy_cutoffs);
    df_tab *empty = init_df_tab(1);
    const int ok = empty != nullptr && write_hash(file, o->relevancy_cutoff_ids) && write_df_tab(file, empty);
    free_df_tab(empty);
    return ok;
}

}  // namespace

// Strings go out as their text and NUL: a string read back has a byte more room than its
// record gave, so a whole buffer would grow each time a holder rewrote its file.
int write_concepts_context(FILE *file, const concepts_context *o)
{
    if (file == nullptr || o == nullptr || o->tx_options == nullptr || o->hierarchy_children == nullptr ||
        o->hierarchy_child_counts == nullptr || o->hierarchy_child_offsets == nullptr)
        return 0;
    const int32_t version = version_for_date(get_qv_write_time_stamp());
    bool ok = qv_write_int32_t(file, CONCEPTS_CONTEXT_TYPE) && qv_write_int32_t(file, version) &&
              write_int(file, o->match_type) && write_int(file, o->format) &&
              write_int(file, o->reserved_string != nullptr ? 1 : 0) &&
              (o->reserved_string == nullptr || write_d_string_2(file, o->reserved_string, 0)) &&
              write_int(file, o->compute_frequency);
    if (version == 3)
        ok = ok && qv_write_int32_t(file, o->sort_by_relevancy) && write_hash(file, o->active_concepts) &&
             write_int(file, o->default_active);
    else
        ok = ok && write_hash(file, o->active_concepts) && write_int(file, 0) && write_hash(file, o->active_concepts) &&
             write_int(file, o->default_active == 0 ? 1 : 0);
    ok = ok && write_hash(file, o->meta_body_concepts) && qv_write_int32_t(file, o->meta_inline_all) &&
         write_hash(file, o->meta_top_concepts) && qv_write_int32_t(file, o->meta_top_all) &&
         write_int(file, o->map_meta_top) && write_hash(file, o->meta_top_map) && write_int(file, o->default_priority) &&
         write_hash(file, o->priorities) && write_hash(file, o->hierarchy_nodes) &&
         write_d_string_2(file, o->hierarchy_children, 0) && write_dl_tab(file, o->hierarchy_child_counts) &&
         write_dl_tab(file, o->hierarchy_child_offsets);
    if (version == 3)
        ok = ok && qv_write_int32_t(file, o->all_fields);
    ok = ok && write_int(file, o->nb_fields) && write_hash(file, o->fields) && write_hash(file, o->tagging_types) &&
         write_tx_context(file, o->tx_options) && write_int(file, o->string_mapping != nullptr ? 1 : 0) &&
         (o->string_mapping == nullptr || write_clmatcher(file, o->string_mapping)) && write_int(file, o->ignore_html);
    if (version >= 2) {
        ok = ok && write_int(file, o->relevancy_type) && write_int(file, o->has_relevancy_cutoffs ? 1 : 0);
        if (o->has_relevancy_cutoffs)
            ok = ok && qv_write_float(file, o->default_relevancy_cutoff) && write_cutoffs(file, o);
    }
    return ok ? 1 : 0;
}

namespace {

// The fields a record read from any version starts with, before the file's own.
concepts_context *init_read_record()
{
    auto *o = static_cast<concepts_context *>(qv_alloc0(sizeof(concepts_context)));
    if (o == nullptr)
        return nullptr;
    o->ref_count = 1;
    o->inline_concepts = init_hash_string(251, 0);
    o->inline_zones = init_dp_tab(100);
    o->callback_names = init_hash_string(251, 0);
    o->inline_callbacks = init_dp_tab(100);
    o->top_callbacks = init_dp_tab(100);
    o->omitted_concept = init_d_string(100);
    if (o->inline_concepts == nullptr || o->inline_zones == nullptr || o->callback_names == nullptr ||
        o->inline_callbacks == nullptr || o->top_callbacks == nullptr || o->omitted_concept == nullptr) {
        rm_concepts_context(o, 0);
        return nullptr;
    }
    return o;
}

struct record_reader {
    FILE *file;
    bool corrupt = false;   // an int32 of our own was cut short

    bool get(int32_t &value)
    {
        if (qv_try_read_int32_t(file, &value) == 1)
            return true;
        corrupt = true;
        return false;
    }
    bool get(uint32_t &value)
    {
        int32_t v = 0;
        const bool ok = get(v);
        value = static_cast<uint32_t>(v);
        return ok;
    }
    // 0 or 1 before an optional part; anything else is damage.
    bool flag(int32_t &value)
    {
        if (!get(value))
            return false;
        corrupt = value != 0 && value != 1;
        return !corrupt;
    }
    bool get(float &value)
    {
        int32_t bits = 0;
        if (!get(bits))
            return false;
        memcpy(&value, &bits, sizeof value);
        return true;
    }
    template <class T> bool part(T *&slot, T *(*read)(FILE *))
    {
        slot = read(file);
        return slot != nullptr;
    }
};

}  // namespace

concepts_context *read_concepts_context(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    if (file == nullptr || !qv_try_read_int32_t(file, &type) || type != CONCEPTS_CONTEXT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version < 1 || version > newest_version) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    concepts_context *o = init_read_record();
    if (o == nullptr)
        return nullptr;
    record_reader r{file};
    int32_t present = 0;
    bool ok = r.get(o->match_type) && r.get(o->format) && r.flag(present) &&
              (present == 0 || r.part(o->reserved_string, read_d_string)) && r.get(o->compute_frequency);
    if (version == 3) {
        ok = ok && r.get(o->sort_by_relevancy) && r.part(o->active_concepts, read_hash_string) &&
             r.get(o->default_active);
    } else {
        int32_t ignored = 0;
        uint32_t inactive = 0;
        hash_string *unused = nullptr;
        ok = ok && r.part(unused, read_hash_string) && r.get(ignored) && r.part(o->active_concepts, read_hash_string) &&
             r.get(inactive);
        free_hash_string(unused);
        o->default_active = inactive == 0 ? 1 : 0;
    }
    ok = ok && r.part(o->meta_body_concepts, read_hash_string) && r.get(o->meta_inline_all) &&
         r.part(o->meta_top_concepts, read_hash_string) && r.get(o->meta_top_all) && r.get(o->map_meta_top) &&
         r.part(o->meta_top_map, read_hash_string) && r.get(o->default_priority) &&
         r.part(o->priorities, read_hash_string) && r.part(o->hierarchy_nodes, read_hash_string) &&
         r.part(o->hierarchy_children, read_d_string) && r.part(o->hierarchy_child_counts, read_dl_tab) &&
         r.part(o->hierarchy_child_offsets, read_dl_tab);
    if (version == 3)
        ok = ok && r.get(o->all_fields);
    ok = ok && r.get(o->nb_fields) && r.part(o->fields, read_hash_string);
    // Zone loops run to nb_fields: more than the names stored would walk billions of empty zones.
    if (ok && o->nb_fields > nb_elt_hash_string(o->fields))
        ok = !(r.corrupt = true);
    if (version < 3)
        o->all_fields = version == 2 && o->nb_fields == 0 ? 1 : 0;
    ok = ok && r.part(o->tagging_types, read_hash_string) && r.part(o->tx_options, read_tx_context) &&
         r.flag(present) && (present == 0 || r.part(o->string_mapping, read_clmatcher)) && r.get(o->ignore_html);
    if (version >= 2) {
        int32_t cutoffs = 0;
        ok = ok && r.get(o->relevancy_type) && r.flag(cutoffs);
        o->has_relevancy_cutoffs = static_cast<uint32_t>(cutoffs);
        if (cutoffs != 0)
            ok = ok && r.get(o->default_relevancy_cutoff) && r.part(o->relevancy_cutoff_ids, read_hash_string) &&
                 r.part(o->relevancy_cutoffs, read_df_tab);
    }
    // The stream form of a hash carries no value texts: the stored renames cannot come back,
    // and keys pointing into a missing buffer would give empty or someone else's names.
    // The map starts empty instead, able to take new renames.
    if (ok && o->meta_top_map->values == nullptr) {
        hash_string *renames = init_hash_string(251, 1);
        ok = renames != nullptr;
        free_hash_string(o->meta_top_map);
        o->meta_top_map = renames;
    }
    if (!ok) {
        if (r.corrupt)
            QV_RAISE(QV_ERR_ERROR, "%s", corrupt_record);
        o->ref_count = 1;
        rm_concepts_context(o, 0);
        return nullptr;
    }
    return o;
}
