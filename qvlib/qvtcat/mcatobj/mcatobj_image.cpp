// The categoriser's and its thesaurus's memory images.
#include "qvtcat/mcatobj/mcatobj_image.h"

#include <cstddef>
#include <cstring>

#include "qvltk/fpat_serialized.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/mcatrules/mcat_image_support.h"
#include "qvtcat/mcatrules/mcat_rule_set_image.h"
#include "qvtcat/wcat/wcat_image.h"
#include "qvuni/case_mapping.h"
#include "zade/static_hash_string_io.h"

namespace {

// ------------------------------------------------------------------ thesaurus

constexpr const image_nested_ops &kCategorySetsOps =
    nested_image_ops<static_dl2_tab, mem_static_dl2_tab, serialize_static_dl2_tab, serialize_to_file_static_dl2_tab,
                     offset_pointers_static_dl2_tab_with_plmr>;

// The phrase matcher is laid with table automata, as the weighted-category image keeps its
// own: the operations are that image's, so the two stay one layout.
const image_field<mcatobj_thsrs> kThesaurusFields[] = {
    image_nested<mcatobj_thsrs>(offsetof(mcatobj_thsrs, phrase_matcher), laid_fpat_image_ops()),
    image_nested<mcatobj_thsrs>(offsetof(mcatobj_thsrs, category_sets), kCategorySetsOps),
};

// Starts the stored record as a bytewise copy, so counts and plain values go in unchanged. The two
// nested pointers copied along with them belong to kThesaurusFields, whose entries put stored
// places over them.
void fill_thesaurus(mcatobj_thsrs *record, const mcatobj_thsrs *thesaurus)
{
    std::memcpy(static_cast<void *>(record), thesaurus, sizeof(mcatobj_thsrs));
    // A region belongs to one relocated thesaurus in memory. Its address would mean nothing to
    // whoever relocates the image, so the stored word is null.
    record->image_pool = nullptr;
}

// What the relocated parts took outside the region; the pointers are left null.
void release_thesaurus_parts(mcatobj_thsrs *thesaurus)
{
    // The pointers to both parts sit in the record, so this has to run while the record can still
    // be read, before a region that may hold it is given back.
    free_mmap_fpat(thesaurus->phrase_matcher);
    rm_static_dl2_tab(thesaurus->category_sets, -1);
    thesaurus->phrase_matcher = nullptr;
    thesaurus->category_sets = nullptr;
}

// ------------------------------------------------------------------ categoriser

uint64_t category_words(const mcatobj *obj) { return 4 * uint64_t{obj->nb_categories}; }
// Counted in bytes, not in categories: the names lie end to end with differing lengths, and
// name_offsets says where each one begins.
uint64_t name_bytes(const mcatobj *obj) { return obj->names_length; }
// One byte per rule, for the custom expansion flags. The other per-rule arrays take four and use
// rule_words.
uint64_t rule_bytes(const mcatobj *obj) { return obj->nb_rules; }
// The count is widened before the multiplication: 1,073,741,824 rules give 4,294,967,296 bytes
// here, where a 32-bit product would wrap to 0.
uint64_t rule_words(const mcatobj *obj) { return 4 * uint64_t{obj->nb_rules}; }

// Serves both the name index and the term normalisation factors, which share the
// static_hash_string layout.
constexpr const image_nested_ops &kHashOps =
    nested_image_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
                     serialize_to_file_static_hash_string, offset_pointers_static_hash_string_with_plmr>;
// Shared by the rule texts, their expansions and the custom expansions.
constexpr const image_nested_ops &kStringsOps =
    nested_image_ops<d_strings, mem_d_strings, serialize_d_strings, serialize_to_file_d_strings,
                     offset_pointers_d_strings_with_plmr>;
// The rule set is one of the two parts that also need a release of their own, in release_parts.
constexpr const image_nested_ops &kRulesOps =
    nested_image_ops<mcatrules, mem_mcatrules, serialize_mcatrules, serialize_to_file_mcatrules,
                     offset_pointers_mcatrules_with_plmr>;
// These are the public thesaurus operations defined further down, so a thesaurus nested in a
// categoriser and one stored on its own go through the same code and get the same layout.
constexpr const image_nested_ops &kThesaurusOps =
    nested_image_ops<mcatobj_thsrs, mem_mcatobj_thsrs, serialize_mcatobj_thsrs, serialize_to_file_mcatobj_thsrs,
                     offset_pointers_mcatobj_thsrs_with_plmr>;
constexpr const image_nested_ops &kCaseOps =
    nested_image_ops<case_mapping, mem_case_mapping, serialize_case_mapping, serialize_to_file_case_mapping,
                     offset_pointers_case_mapping_with_plmr>;
// Shared by the bias, relevancy and cut-off tables, which weight_at in the matcher reads by
// category index.
constexpr const image_nested_ops &kFloatsOps =
    nested_image_ops<df_tab, mem_df_tab, serialize_df_tab, serialize_to_file_df_tab, offset_pointers_df_tab_with_plmr>;
constexpr const image_nested_ops &kPunctuationOps =
    nested_image_ops<uni_punc_mapping, mem_uni_punc_mapping, serialize_uni_punc_mapping,
                     serialize_to_file_uni_punc_mapping, offset_pointers_uni_punc_mapping_with_plmr>;
// Shared by the description and the seven other metadata tables, each a separate nested part that
// may be missing.
constexpr const image_nested_ops &kStaticStringsOps =
    nested_image_ops<static_d_strings, mem_static_d_strings, serialize_static_d_strings,
                     serialize_to_file_static_d_strings, offset_pointers_static_d_strings_with_plmr>;

// Pairs the place of a pointer in the record with the function that gives its array's byte length.
// The length is worked out from the counts of the same record, so a count and its array have to
// change together.
#define QV_OBJ_ARRAY(field, bytes) image_array<mcatobj>(offsetof(mcatobj, field), bytes)
// A nested part brings its own measuring, writing and relocating operations, so no length function
// is needed here.
#define QV_OBJ_NESTED(field, ops) image_nested<mcatobj>(offsetof(mcatobj, field), ops)

// In image order.
constexpr image_field<mcatobj> kFields[] = {
    QV_OBJ_ARRAY(category_ids, category_words),
    QV_OBJ_ARRAY(name_offsets, category_words),
    QV_OBJ_ARRAY(names, name_bytes),
    QV_OBJ_NESTED(name_index, kHashOps),
    QV_OBJ_NESTED(rule_texts, kStringsOps),
    QV_OBJ_NESTED(rule_expansions, kStringsOps),
    QV_OBJ_ARRAY(custom_expansion_flags, rule_bytes),
    QV_OBJ_NESTED(custom_expansions, kStringsOps),
    QV_OBJ_ARRAY(rule_to_category, rule_words),
    QV_OBJ_NESTED(rules, kRulesOps),
    QV_OBJ_NESTED(category_thesaurus, kThesaurusOps),
    QV_OBJ_NESTED(case_mapping, kCaseOps),
    QV_OBJ_NESTED(category_bias, kFloatsOps),
    QV_OBJ_NESTED(relevancy_factor, kFloatsOps),
    QV_OBJ_NESTED(category_cutoff, kFloatsOps),
    QV_OBJ_NESTED(punctuation_mapping, kPunctuationOps),
    QV_OBJ_NESTED(description, kStaticStringsOps),
    QV_OBJ_NESTED(term_normalization, kHashOps),
    QV_OBJ_NESTED(unique_ids, kStaticStringsOps),
    QV_OBJ_NESTED(comments, kStaticStringsOps),
    QV_OBJ_NESTED(related_links, kStaticStringsOps),
    QV_OBJ_NESTED(authors, kStaticStringsOps),
    QV_OBJ_NESTED(creation_dates, kStaticStringsOps),
    QV_OBJ_NESTED(modification_dates, kStaticStringsOps),
    QV_OBJ_NESTED(rule_statuses, kStaticStringsOps),
    QV_OBJ_ARRAY(threshold_flags, rule_words),
    QV_OBJ_ARRAY(suppressed, rule_words),
};

#undef QV_OBJ_NESTED
#undef QV_OBJ_ARRAY

// Handed to both serialisers, so an image in memory and one in a file start from the same record.
// A new pointer member of mcatobj needs an entry in kFields or a null here; otherwise the address
// of a live object would be stored.
void fill_record(mcatobj *record, const mcatobj *obj)
{
    // Every pointer of the record is in the field list, which overwrites it, but the integer
    // map and the region word: neither is stored.
    std::memcpy(static_cast<void *>(record), obj, sizeof(mcatobj));
    // Relocation clears this word again through drop_id_map and does not rely on the image having
    // been filled here.
    record->id_map = nullptr;
    record->image_pool = nullptr;
}

// Everything else of a relocated categoriser lies in its region.
void release_parts(mcatobj *obj)
{
    // The rule set and the thesaurus are relocated records with releases of their own, which must
    // run while obj can still be read, since obj itself may lie in the region.
    rm_offset_mcatrules(obj->rules);
    rm_offset_mcatobj_thsrs(obj->category_thesaurus);
    obj->rules = nullptr;
    obj->category_thesaurus = nullptr;
}

// The stored word is whatever the image held: never a map of ours.
void drop_id_map(mcatobj *obj) { obj->id_map = nullptr; }

}  // namespace

// ------------------------------------------------------------------ thesaurus

uint64_t mem_mcatobj_thsrs(const mcatobj_thsrs *thesaurus)
{
    // Both serialisers take their size from this measure, so a part without an image stops them
    // through the 0 it returns.
    return mcat_image::mem_if_imageable(thesaurus, kThesaurusFields);
}

uint64_t serialize_mcatobj_thsrs(void *block, const mcatobj_thsrs *thesaurus)
{
    // A null block skips the measuring and passes size 0, so no part is walked for an image that
    // has nowhere to go.
    return mcat_image::serialize_checked(block, thesaurus, block != nullptr ? mem_mcatobj_thsrs(thesaurus) : 0, kThesaurusFields,
                             fill_thesaurus);
}

uint64_t serialize_to_file_mcatobj_thsrs(FILE *file, const mcatobj_thsrs *thesaurus)
{
    // The same field list and fill function as for a block; the difference is that places are
    // stored as file offsets. A null file passes size 0 without measuring.
    return mcat_image::serialize_to_file_checked(file, thesaurus, file != nullptr ? mem_mcatobj_thsrs(thesaurus) : 0,
                                     kThesaurusFields, fill_thesaurus);
}

mcatobj_thsrs *offset_pointers_mcatobj_thsrs_with_plmr(const mcatobj_thsrs *image, const image_extent *extent,
                                                       plmr *pool)
{
    // No check between tables is passed, unlike for the categoriser. The category numbers in the
    // sets are compared with nb_categories later, when match_thesaurus_mcatobj reads them.
    return mcat_image::relocate_in_region(image, extent, pool, kThesaurusFields, nullptr, release_thesaurus_parts);
}

mcatobj_thsrs *offset_pointers_mcatobj_thsrs(const mcatobj_thsrs *image, const image_extent *extent)
{
    // Without a pool the relocated thesaurus keeps a region of its own in image_pool, which
    // rm_offset_mcatobj_thsrs gives back.
    return offset_pointers_mcatobj_thsrs_with_plmr(image, extent, nullptr);
}

void rm_offset_mcatobj_thsrs(mcatobj_thsrs *thesaurus)
{
    // The release of the parts is handed over instead of being called here, because it has to come
    // before the region goes.
    mcat_image::rm_relocated_in_region(thesaurus, release_thesaurus_parts);
}

// ------------------------------------------------------------------ categoriser

uint64_t mem_mcatobj(const mcatobj *obj)
{
    // Walks kFields, the list that also drives writing and relocation, so the three agree on the
    // order and size of the parts.
    return mcat_image::mem_if_imageable(obj, kFields);
}

uint64_t serialize_mcatobj(void *block, const mcatobj *obj)
{
    return mcat_image::serialize_checked(block, obj, block != nullptr ? mem_mcatobj(obj) : 0, kFields, fill_record);
}

uint64_t serialize_to_file_mcatobj(FILE *file, const mcatobj *obj)
{
    return mcat_image::serialize_to_file_checked(file, obj, file != nullptr ? mem_mcatobj(obj) : 0, kFields, fill_record);
}

mcatobj *offset_pointers_mcatobj_with_plmr(const mcatobj *image, const image_extent *extent, plmr *pool)
{
    // sound_mcatobj holds the tables against each other: names must end inside the names block and
    // rules must name an existing category. release_parts is passed so that a refusal can give
    // back what the rule set and the thesaurus took.
    return mcat_image::relocate_in_region(image, extent, pool, kFields, sound_mcatobj, release_parts, drop_id_map);
}

mcatobj *offset_pointers_mcatobj(const mcatobj *image, const image_extent *extent)
{
    // The new record owns its region through image_pool and has to be ended with
    // rm_offset_mcatobj.
    return offset_pointers_mcatobj_with_plmr(image, extent, nullptr);
}

void rm_offset_mcatobj(mcatobj *obj)
{
    mcat_image::rm_relocated_in_region(obj, release_parts);
}
