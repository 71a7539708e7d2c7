// The pattern data's and the match options' memory images: one field list per record, in
// image order, that sizing, both writers and relocation walk.
#include "qvtcat/tx/tx_data_image.h"

#include <cstddef>
#include <cstring>

#include "qvcjk/u_htagger/u_htagger_image.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/rtn.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/htagger/htagger_image.h"
#include "qvtag/wtagger/wtagger_image.h"
#include "qvtcat/mcatobj/mcatobj_image.h"
#include "qvtcat/mcatrules/mcat_image_support.h"
#include "qvtcat/normalizer/normalizer_image.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/wcat/wcat_image.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string_io.h"

namespace {

// ------------------------------------------------------------------ match options

uint64_t priority_bytes(const tx_context *c) { return 4 * uint64_t{c->priority_count}; }

constexpr image_field<tx_context> kContextFields[] = {
    image_array<tx_context>(offsetof(tx_context, priority_table), priority_bytes),
};

// The pattern filter is the caller's, started per call site and never stored, as in the
// binary record: the image carries none, so no word of it names memory of another process.
void fill_context(tx_context *record, const tx_context *context)
{
    std::memcpy(static_cast<void *>(record), context, sizeof(tx_context));
    record->has_pattern_filter = 0;
    record->pattern_filter = nullptr;
}

// ------------------------------------------------------------------ pattern data

uint64_t pattern_words(const tx_data *d) { return 4 * uint64_t{d->nb_patterns}; }
uint64_t pattern_bytes(const tx_data *d) { return d->nb_patterns; }
uint64_t pattern_count(const tx_data *d) { return d->nb_patterns; }
uint64_t level_words(const tx_data *d) { return 4 * uint64_t{d->nb_levels}; }
uint64_t level_count(const tx_data *d) { return d->nb_levels; }
uint64_t name_bytes(const tx_data *d) { return d->names_size; }

// A table's bytes from its size array (relocation reads the relocated sizes before the
// tables' places are set); the writers refuse a size whose table is missing beforehand.
template <typename Entry> uint64_t table_bytes(const uint32_t *sizes, uint64_t i)
{
    return sizes != nullptr ? sizeof(Entry) * uint64_t{sizes[i]} : 0;
}
uint64_t final_index_bytes(const tx_data *d, uint64_t l)
{
    return table_bytes<uint32_t>(d->level_final_counts, l);
}
uint64_t pattern_list_bytes(const tx_data *d, uint64_t l)
{
    return table_bytes<uint32_t>(d->level_list_sizes, l);
}
uint64_t bracket_flag_bytes(const tx_data *d, uint64_t p)
{
    return table_bytes<uint8_t>(d->bracket_flag_sizes, p);
}
uint64_t bracket_pair_bytes(const tx_data *d, uint64_t p)
{
    return table_bytes<int32_t>(d->bracket_pair_sizes, p);
}

// Automata built edge by edge (lists of transitions) have no image of their own: they are
// laid as the table form, which matches the same strings and carries the band-0 alphabet
// in its image; the laid copy goes with the call.
fso *laid_with_alphabet_fso(fso *f)
{
    if (f->type != FSO_AT_L44 && f->type != FSO_AT_L13)
        return f;
    at_lt44 *table = fsobject_to_at_lt44(f);
    if (table == nullptr)
        return nullptr;
    if (alph_o *alphabet = getAlph_fsobject(f, 0); alphabet != nullptr) {
        table->alph = alphabet;   // the table's one use
        add_count_alph_o(alphabet);
    }
    fso *laid = at_lt44_to_fsobject(table);
    if (laid == nullptr)
        free_at_lt44(table);
    return laid;
}

template <typename Use> uint64_t with_laid_fso(const fso *f, Use use)
{
    fso *original = const_cast<fso *>(f);   // laying reads only
    fso *laid = laid_with_alphabet_fso(original);
    if (laid == nullptr)
        return 0;
    const uint64_t bytes = use(laid);
    if (laid != original)
        rm_fsobject(laid);
    return bytes;
}
uint64_t mem_laid_fso(const fso *f)
{
    return with_laid_fso(f, [](fso *laid) { return fso_nested_image_ops.mem(laid); });
}
uint64_t serialize_laid_fso(void *block, const fso *f)
{
    return with_laid_fso(f, [block](fso *laid) { return fso_nested_image_ops.serialize(block, laid); });
}
uint64_t serialize_to_file_laid_fso(FILE *file, const fso *f)
{
    return with_laid_fso(f, [file](fso *laid) { return fso_nested_image_ops.serialize_to_file(file, laid); });
}
fso *relocate_laid_fso(const fso *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_fsobject_with_plmr(image, extent, pool);
}
constexpr const image_nested_ops &kFsoOps =
    nested_image_ops<fso, mem_laid_fso, serialize_laid_fso, serialize_to_file_laid_fso, relocate_laid_fso>;

// A network as its image holds it: a copy of the record over its laid automaton.
template <typename Use> uint64_t with_laid_rtn(const rtn *r, Use use)
{
    if (r->automaton == nullptr)
        return use(r);
    return with_laid_fso(r->automaton, [r, &use](fso *laid) {
        rtn copy = *r;
        copy.automaton = laid;
        return use(&copy);
    });
}
uint64_t mem_laid_rtn(const rtn *r)
{
    return with_laid_rtn(r, [](const rtn *laid) { return mem_rtn(laid); });
}
uint64_t serialize_laid_rtn(void *block, const rtn *r)
{
    return with_laid_rtn(r, [block](const rtn *laid) { return serialize_rtn(block, laid); });
}
uint64_t serialize_to_file_laid_rtn(FILE *file, const rtn *r)
{
    return with_laid_rtn(r, [file](const rtn *laid) { return serialize_to_file_rtn(file, laid); });
}

constexpr const image_nested_ops &kCaseSemanticOps =
    nested_image_ops<case_semantic, mem_case_semantic, serialize_case_semantic, serialize_to_file_case_semantic,
                     offset_pointers_case_semantic_with_plmr>;
constexpr const image_nested_ops &kCaseMappingOps =
    nested_image_ops<case_mapping, mem_case_mapping, serialize_case_mapping, serialize_to_file_case_mapping,
                     offset_pointers_case_mapping_with_plmr>;
constexpr const image_nested_ops &kWtaggerOps =
    nested_image_ops<wtagger, mem_wtagger, serialize_wtagger, serialize_to_file_wtagger,
                     offset_pointers_wtagger_with_plmr>;
constexpr const image_nested_ops &kRtnOps =
    nested_image_ops<rtn, mem_laid_rtn, serialize_laid_rtn, serialize_to_file_laid_rtn, offset_pointers_rtn_with_plmr>;
constexpr const image_nested_ops &kClassifierOps =
    nested_image_ops<classifier, mem_classifier, serialize_classifier, serialize_to_file_classifier,
                     offset_pointers_classifier_with_plmr>;
constexpr const image_nested_ops &kHashOps =
    nested_image_ops<hash_string, mem_hash_string, serialize_hash_string, serialize_to_file_hash_string,
                     offset_pointers_hash_string_with_plmr>;
constexpr const image_nested_ops &kMdicOps =
    nested_image_ops<mdic, mem_mdic, serialize_mdic, serialize_to_file_mdic, offset_pointers_mdic_with_plmr>;
constexpr const image_nested_ops &kStaticHashOps =
    nested_image_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
                     serialize_to_file_static_hash_string, offset_pointers_static_hash_string_with_plmr>;
constexpr const image_nested_ops &kChmapOps =
    nested_image_ops<chmap, mem_chmap, serialize_chmap, serialize_to_file_chmap, offset_pointers_chmap_with_plmr>;
constexpr const image_nested_ops &kHtaggerOps =
    nested_image_ops<htagger, mem_htagger, serialize_htagger, serialize_to_file_htagger,
                     offset_pointers_htagger_with_plmr>;
constexpr const image_nested_ops &kSentenceOps =
    nested_image_ops<sentence_tkzo, mem_sentence_tkzo, serialize_sentence_tkzo, serialize_to_file_sentence_tkzo,
                     offset_pointers_sentence_tkzo_with_plmr>;
constexpr const image_nested_ops &kHntaggerOps =
    nested_image_ops<hntagger, mem_hntagger, serialize_hntagger, serialize_to_file_hntagger,
                     offset_pointers_hntagger_with_plmr>;
constexpr const image_nested_ops &kUHtaggerOps =
    nested_image_ops<u_htagger, mem_u_htagger, serialize_u_htagger, serialize_to_file_u_htagger,
                     offset_pointers_u_htagger_with_plmr>;
// Normalisers are rebuilt on the heap whatever the pool: their automata keep coder records
// there that a pool's release would leave behind; rm_offset_normalizer gives them back.
normalizer *relocate_normalizer(const normalizer *image, const image_extent *extent, plmr *)
{
    return offset_pointers_normalizer_with_plmr(image, extent, nullptr);
}
constexpr const image_nested_ops &kNormalizerOps =
    nested_image_ops<normalizer, mem_normalizer, serialize_normalizer, serialize_to_file_normalizer,
                     relocate_normalizer>;
constexpr const image_nested_ops &kMcatobjOps =
    nested_image_ops<mcatobj, mem_mcatobj, serialize_mcatobj, serialize_to_file_mcatobj,
                     offset_pointers_mcatobj_with_plmr>;

#define QV_TX_ARRAY(field, bytes) image_array<tx_data>(offsetof(tx_data, field), bytes)
#define QV_TX_NESTED(field, ops) image_nested<tx_data>(offsetof(tx_data, field), ops)
#define QV_TX_NESTED_ARRAY(field, count, ops) image_nested_array<tx_data>(offsetof(tx_data, field), count, ops)
#define QV_TX_TABLES(field, count, bytes) image_array_array<tx_data>(offsetof(tx_data, field), count, bytes)

// In image order. Each size array comes before the tables it sizes: relocation reads the
// relocated sizes when it checks the tables.
const image_field<tx_data> kFields[] = {
    QV_TX_NESTED(case_semantic, kCaseSemanticOps),
    QV_TX_NESTED(case_mapping, kCaseMappingOps),
    QV_TX_NESTED(wtagger, kWtaggerOps),
    QV_TX_NESTED(lex_syntax, kFsoOps),
    QV_TX_ARRAY(pattern_types, pattern_words),
    QV_TX_ARRAY(full_name_offsets, pattern_words),
    QV_TX_ARRAY(name_offsets, pattern_words),
    QV_TX_ARRAY(names, name_bytes),
    QV_TX_ARRAY(pattern_letters, pattern_words),
    QV_TX_ARRAY(priorities, pattern_words),
    QV_TX_NESTED_ARRAY(level_fsos, level_count, kFsoOps),
    QV_TX_ARRAY(level_final_counts, level_words),
    QV_TX_TABLES(level_final_index, level_count, final_index_bytes),
    QV_TX_ARRAY(level_list_sizes, level_words),
    QV_TX_TABLES(level_pattern_lists, level_count, pattern_list_bytes),
    QV_TX_NESTED_ARRAY(pattern_rtns, pattern_count, kRtnOps),
    QV_TX_ARRAY(has_rtn, pattern_bytes),
    QV_TX_ARRAY(bracket_flag_sizes, pattern_words),
    QV_TX_TABLES(bracket_flags, pattern_count, bracket_flag_bytes),
    QV_TX_ARRAY(bracket_pair_sizes, pattern_words),
    QV_TX_TABLES(bracket_pairs, pattern_count, bracket_pair_bytes),
    QV_TX_NESTED(semantic_dictionary, kClassifierOps),
    QV_TX_NESTED(user_semantic_dictionary, kClassifierOps),
    QV_TX_NESTED(matching_classifier, kClassifierOps),
    QV_TX_NESTED(matching_iclassifier, kClassifierOps),
    QV_TX_NESTED(precompiled_classifier, kClassifierOps),
    QV_TX_NESTED(pattern_ids, kHashOps),
    QV_TX_NESTED_ARRAY(normalizers, pattern_count, kNormalizerOps),
    QV_TX_NESTED(default_context, tx_context_nested_image_ops),
    QV_TX_NESTED(mdic, kMdicOps),
    QV_TX_NESTED(stopwords, kStaticHashOps),
    QV_TX_NESTED(character_map, kChmapOps),
    QV_TX_NESTED(htagger, kHtaggerOps),
    QV_TX_NESTED(sentence_tokenizer, kSentenceOps),
    QV_TX_NESTED(tokenizer, tokenizer_o_image_ops()),
    QV_TX_NESTED(hntagger, kHntaggerOps),
    QV_TX_NESTED(u_htagger, kUHtaggerOps),
    // The phrase matchers are laid with table automata, as the categorisers' images keep
    // theirs: an automaton of any representation then has an image.
    QV_TX_NESTED(regex_fpat, laid_fpat_image_ops()),
    QV_TX_NESTED(iregex_fpat, laid_fpat_image_ops()),
    QV_TX_NESTED(matching_fpat, laid_fpat_image_ops()),
    QV_TX_NESTED(matching_ifpat, laid_fpat_image_ops()),
    QV_TX_NESTED(classifier_mcatobj, kMcatobjOps),
};

#undef QV_TX_TABLES
#undef QV_TX_NESTED_ARRAY
#undef QV_TX_NESTED
#undef QV_TX_ARRAY

// Every pointer but the segmenter is in the field list, which overwrites it; the segmenter
// is loaded by whoever needs it, never stored.
void fill_record(tx_data *record, const tx_data *data)
{
    std::memcpy(static_cast<void *>(record), data, sizeof(tx_data));
    record->utf8_tokenizer = nullptr;
}

// A size above 0 whose table is missing, or patterns without types or names, would send
// matching and the name getters through a null pointer: such a record is no pattern data.
bool tables_present(const uint32_t *sizes, const void *tables, uint64_t count)
{
    if (sizes == nullptr)
        return true;
    for (uint64_t i = 0; i < count; i++) {
        if (sizes[i] == 0)
            continue;
        if (tables == nullptr)
            return false;
        const void *entry = nullptr;
        std::memcpy(&entry, static_cast<const char *>(tables) + 8 * i, sizeof entry);
        if (entry == nullptr)
            return false;
    }
    return true;
}

bool complete(const tx_data *d)
{
    const uint64_t n = d->nb_patterns;
    if (n != 0 && (d->pattern_types == nullptr || d->name_offsets == nullptr || d->names == nullptr))
        return false;
    return tables_present(d->level_final_counts, d->level_final_index, d->nb_levels) &&
           tables_present(d->level_list_sizes, d->level_pattern_lists, d->nb_levels) &&
           tables_present(d->bracket_flag_sizes, d->bracket_flags, n) &&
           tables_present(d->bracket_pair_sizes, d->bracket_pairs, n);
}

// The name getters read a NUL-ended string at each stored offset without bounds: in a
// relocated record every offset must fall inside names, which must end with a NUL.
bool names_within(const tx_data *d)
{
    const uint64_t n = d->nb_patterns;
    if (n == 0)
        return true;
    if (d->names_size == 0 || d->names[d->names_size - 1] != '\0')
        return false;
    for (uint64_t p = 0; p < n; p++)
        if (d->name_offsets[p] >= d->names_size ||
            (d->full_name_offsets != nullptr && d->full_name_offsets[p] >= d->names_size))
            return false;
    return true;
}

// A record rebuilt without a caller's pool keeps the region its parts were made in beside
// it, so that one release gives back everything relocation made.
struct heap_relocated_tx_data {
    tx_data record;   // first: the record's address is the block's
    plmr *region;
};
static_assert(offsetof(heap_relocated_tx_data, record) == 0);

// What the relocated parts took outside the region they were made in; every pointer
// relocation made is left null. Arrays and tables lie in the image or the region.
void release_parts(tx_data *d, plmr *region)
{
    rm_case_semantic(d->case_semantic, CASE_SEMANTIC_MAPPED_OWNER);
    rm_case_mapping(d->case_mapping, CASE_MAPPING_MAPPED_OWNER);
    rm_offset_wtagger(d->wtagger, region);
    release_relocated_fso(d->lex_syntax, region);
    if (d->level_fsos != nullptr)
        for (uint32_t l = 0; l < d->nb_levels; l++)
            release_relocated_fso(d->level_fsos[l], region);
    if (d->pattern_rtns != nullptr)
        for (uint32_t p = 0; p < d->nb_patterns; p++)
            if (d->pattern_rtns[p] != nullptr)
                release_relocated_fso(d->pattern_rtns[p]->automaton, region);
    for (classifier *cl : {d->semantic_dictionary, d->user_semantic_dictionary, d->matching_classifier,
                           d->matching_iclassifier, d->precompiled_classifier})
        rm_classifier(cl, -1);
    if (d->normalizers != nullptr)
        for (uint32_t p = 0; p < d->nb_patterns; p++)
            rm_offset_normalizer(d->normalizers[p], nullptr);
    rm_offset_mdic(d->mdic, region);
    free_relocated_chmap(d->character_map);
    rm_offset_htagger(d->htagger, region);
    rm_client_shmem_sentence_tkzo(d->sentence_tokenizer);
    if (d->tokenizer != nullptr && d->tokenizer->slots.rm_client_shmem != nullptr)
        d->tokenizer->slots.rm_client_shmem(d->tokenizer);
    rm_offset_hntagger(d->hntagger);
    rm_offset_u_htagger(d->u_htagger, region);
    for (fpat *matcher : {d->regex_fpat, d->iregex_fpat, d->matching_fpat, d->matching_ifpat})
        free_mmap_fpat(matcher);
    rm_offset_mcatobj(d->classifier_mcatobj);
    for (const image_field<tx_data> &field : kFields)
        set_image_field(d, field, 0);
}

}  // namespace

// ------------------------------------------------------------------ pattern data

uint64_t mem_tx_data(const tx_data *data)
{
    if (data == nullptr)
        return 0;
    if (!complete(data)) {
        QV_RAISE(QV_ERR_ERROR, "Incomplete pattern data\n");
        return 0;
    }
    return mcat_image::mem_if_imageable(data, kFields);
}

uint64_t serialize_tx_data(void *block, const tx_data *data)
{
    if (block == nullptr)
        return 0;
    const uint64_t bytes = mem_tx_data(data);
    if (bytes == 0)
        return 0;
    return mcat_image::serialize_checked(block, data, bytes, kFields, fill_record);
}

uint64_t serialize_to_file_tx_data(FILE *file, const tx_data *data)
{
    return mcat_image::serialize_to_file_checked(file, data, file != nullptr ? mem_tx_data(data) : 0, kFields,
                                                 fill_record);
}

tx_data *offset_pointers_tx_data_with_plmr(const tx_data *image, const image_extent *extent, plmr *pool)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    heap_relocated_tx_data *held = nullptr;
    plmr *region = pool;
    tx_data *copy = nullptr;
    if (pool != nullptr) {
        copy = static_cast<tx_data *>(image_copy_alloc(pool, 1, sizeof(tx_data)));
    } else {
        held = static_cast<heap_relocated_tx_data *>(qv_alloc0(sizeof(heap_relocated_tx_data)));
        region = held != nullptr ? init_plmr(MMAP_IMAGE_REGION_BLOCK) : nullptr;
        if (region == nullptr) {
            qv_free(held);
            return nullptr;
        }
        held->region = region;
        copy = &held->record;
    }
    if (copy == nullptr)
        return nullptr;
    int ok = relocate_image_record(extent, image, copy, region, kFields);
    // Owner -1: the arrays lie in the image, and rm_tx_data with a real owner leaves it.
    copy->owner = -1;
    copy->utf8_tokenizer = nullptr;
    if (ok && (!complete(copy) || !names_within(copy)))
        ok = image_corrupt(extent);
    if (!ok) {
        release_parts(copy, region);
        if (held != nullptr) {
            free_plmr(region);
            qv_free(held);
        }
        return nullptr;
    }
    return copy;
}

tx_data *offset_pointers_tx_data(const tx_data *image, const image_extent *extent)
{
    return offset_pointers_tx_data_with_plmr(image, extent, nullptr);
}

void rm_offset_tx_data(tx_data *data, plmr *pool)
{
    if (data == nullptr)
        return;
    if (pool != nullptr) {
        release_parts(data, pool);
        return;
    }
    auto *held = reinterpret_cast<heap_relocated_tx_data *>(data);
    plmr *region = held->region;
    release_parts(data, region);
    free_plmr(region);
    qv_free(held);
}

const image_nested_ops tx_data_nested_image_ops =
    nested_image_ops<tx_data, mem_tx_data, serialize_tx_data, serialize_to_file_tx_data,
                     offset_pointers_tx_data_with_plmr>;

// ------------------------------------------------------------------ match options

uint64_t mem_tx_context(const tx_context *context)
{
    return context != nullptr ? mem_image_fields(context, kContextFields) : 0;
}

uint64_t serialize_tx_context(void *block, const tx_context *context)
{
    if (block == nullptr || context == nullptr)
        return 0;
    return serialize_image_fields(block, context, kContextFields, image_record_fill<tx_context>{fill_context});
}

uint64_t serialize_to_file_tx_context(FILE *file, const tx_context *context)
{
    if (file == nullptr || context == nullptr)
        return 0;
    return serialize_to_file_image_fields(file, context, kContextFields, image_record_fill<tx_context>{fill_context});
}

tx_context *offset_pointers_tx_context_with_plmr(const tx_context *image, const image_extent *extent, plmr *pool)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    tx_context head;
    if (!relocate_image_record(extent, image, &head, pool, kContextFields))
        return nullptr;
    auto *context = static_cast<tx_context *>(image_copy_alloc(pool, 1, sizeof(tx_context)));
    if (context == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(context), &head, sizeof(tx_context));
    // Owner -1: the table lies in the image. A stored filter word is never a pointer of ours.
    context->owner = -1;
    context->has_pattern_filter = 0;
    context->pattern_filter = nullptr;
    return context;
}

tx_context *offset_pointers_tx_context(const tx_context *image, const image_extent *extent)
{
    return offset_pointers_tx_context_with_plmr(image, extent, nullptr);
}

void rm_offset_tx_context(tx_context *context, plmr *pool)
{
    if (context != nullptr && pool == nullptr)
        qv_free(context);
}

const image_nested_ops tx_context_nested_image_ops =
    nested_image_ops<tx_context, mem_tx_context, serialize_tx_context, serialize_to_file_tx_context,
                     offset_pointers_tx_context_with_plmr>;
