// The compiled rule set's memory image.
#include "qvtcat/mcatrules/mcat_rule_set_image.h"

#include <cstddef>
#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_fields_image.h"
#include "qvtcat/mcatrules/mcat_image_support.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_image.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_image.h"
#include "zade/hash_long.h"

namespace {

// The count is widened before the multiplication, so a table of 1073741824 entries gives
// 4294967296 bytes; in 32 bits the product would wrap to 0.
uint64_t words(uint32_t count) { return 4 * uint64_t{count}; }

uint64_t slot_table_bytes(const mcatrules *r) { return words(nb_slots_mcatrules(r)); }
uint64_t action_set_bytes(const mcatrules *r) { return words(r->nb_action_sets); }
uint64_t action_list_bytes(const mcatrules *r) { return words(r->action_list_length); }
uint64_t term_words(const mcatrules *r) { return words(r->nb_terms); }
// One byte per term, where term_words gives four: for 10 terms the sizes are 10 and 40. Which of
// the two a table takes in kFields has to match its element type.
uint64_t term_bytes(const mcatrules *r) { return r->nb_terms; }
uint64_t rule_words(const mcatrules *r) { return words(r->nb_rules); }
uint64_t rule_bytes(const mcatrules *r) { return r->nb_rules; }
uint64_t program_bytes(const mcatrules *r) { return words(r->program_length); }
uint64_t node_bytes(const mcatrules *r) { return words(r->nb_node_weights); }
uint64_t reference_bytes(const mcatrules *r) { return words(r->reference_list_length); }
uint64_t output_bytes(const mcatrules *r) { return r->outputs_length; }
// An element count, not a byte size: image_nested_array takes it for the matchers, and
// release_parts walks the same number of slots.
uint64_t slot_count(const mcatrules *r) { return nb_slots_mcatrules(r); }
uint64_t concept_field_bytes(const mcatrules *r) { return words(r->nb_concept_field_actions); }
uint64_t concept_action_bytes(const mcatrules *r) { return words(r->nb_concept_actions); }

// ------------------------------------------------------------------ term links
// The link table has no image of its own: its pairs are kept as a count and (term, link)
// pairs and a table is rebuilt from them at relocation.

uint64_t mem_links(const mcatrules *r) { return 8 + amem_size(8 * uint64_t{nb_elt_hash_long(r->term_links)}); }

// Lays the pair count in 8 bytes, then one 8-byte pair per link, then padding. The total has to
// equal what mem_links announced, because the room was measured before anything is laid.
void emit_links(image_sink &sink, const mcatrules *r)
{
    dl_tab *keys = init_dl_tab(16);
    const uint64_t count = keys != nullptr ? get_all_keys_hash_long(keys, r->term_links) : 0;
    // All or nothing: with 5 links in the table, a listing of 5 keys is stored as 5, while one of
    // 4 keys is stored as 0.
    const uint64_t stored = count == nb_elt_hash_long(r->term_links) ? count : 0;
    sink.put(&stored, 8);
    // Only a whole listing is laid: anything else would run past the room mem_links gave.
    for (uint64_t i = 0; i < stored; i++) {
        // The term goes first and its link value second, both as 32-bit signed numbers;
        // relocate_links reads them in that order and refuses a negative link value.
        const int32_t pair[2] = {get_at_dl_tab(keys, static_cast<uint32_t>(i)),
                                 static_cast<int32_t>(get_info_hash_long(get_at_dl_tab(keys, static_cast<uint32_t>(i)),
                                                                         r->term_links))};
        sink.put(pair, 8);
    }
    // A table the walk could not list (no memory) still fills its room, so sizes agree;
    // its stored count of 0 leaves the relocated rule set without links.
    if (stored == 0)
        sink.zeros(8 * uint64_t{nb_elt_hash_long(r->term_links)});
    // Pads the pairs up to the rounded size that mem_links obtained from amem_size, so that
    // whatever is laid next starts where the measuring pass put it.
    sink.align();
    free_dl_tab(keys);
}

// Rebuilds a live hash table from the stored pairs. A null pointer in the image means no links and
// counts as success; a return of 0, or the result of image_corrupt, stops the relocation.
int relocate_links(const image_extent *extent, const mcatrules *image, mcatrules *copy, plmr *)
{
    // In the image this pointer does not lead to a hash_long but to the count that emit_links
    // laid, hence the cast.
    const auto *stored = reinterpret_cast<const uint64_t *>(image->term_links);
    if (stored == nullptr)
        return 1;
    const uint64_t *count = nullptr;
    if (!image_place(extent, stored, 1, &count))
        return 0;
    const auto *pairs = reinterpret_cast<const int32_t *>(count + 1);   // already relocated
    // The count must agree with the number fill_record put in the record: if the record says 3
    // links, a stored 2 is refused. Checking first means the byte size and the 32-bit cast below
    // work on a count that matches the record.
    if (*count != copy->nb_term_links)
        return image_corrupt(extent);
    // The whole pair array has to pass here before the loop reads any of it.
    if (!image_holds(extent, pairs, 8 * *count, 4))
        return 0;
    hash_long *links = init_hash_long(static_cast<uint32_t>(*count));
    if (links == nullptr)
        return 0;
    // Attached before it is filled, so a refusal halfway through the loop leaves the table
    // reachable through the copy, in the field release_parts frees.
    copy->term_links = links;
    // The sign is tested before the cast, since a link value of -1 would otherwise enter the table
    // as 4294967295.
    for (uint64_t i = 0; i < *count; i++)
        if (pairs[2 * i + 1] < 0 || add_elt_hash_long(links, pairs[2 * i], static_cast<uint32_t>(pairs[2 * i + 1])) == 0)
            return image_corrupt(extent);
    // Catches repeated terms: if two of 3 pairs named the same term and the table kept one entry
    // for both, it would hold 2 elements against a count of 3.
    return nb_elt_hash_long(links) == *count ? 1 : image_corrupt(extent);
}

// The three functions share one layout, count then pairs, and have to change together. For 3 links
// that is 8 bytes plus 24 bytes rounded by amem_size.
constexpr image_custom_part<mcatrules> kLinksPart = {mem_links, emit_links, relocate_links};

// ------------------------------------------------------------------ fields

constexpr const image_nested_ops &kFieldManagerOps =
    nested_image_ops<mcat_field_manager, mem_mcat_field_manager, serialize_mcat_field_manager,
                     serialize_to_file_mcat_field_manager, offset_pointers_mcat_field_manager_with_plmr>;
constexpr const image_nested_ops &kMatcherOps =
    nested_image_ops<mcat_matcher, mem_mcat_matcher, serialize_mcat_matcher, serialize_to_file_mcat_matcher,
                     offset_pointers_mcat_matcher_with_plmr>;
constexpr const image_nested_ops &kConceptOps =
    nested_image_ops<mcat_concept_matcher, mem_mcat_concept_matcher, serialize_mcat_concept_matcher,
                     serialize_to_file_mcat_concept_matcher, offset_pointers_mcat_concept_matcher_with_plmr>;
// Serves both the sentence and the paragraph tokenizer, which have the same type.
constexpr const image_nested_ops &kSentenceOps =
    nested_image_ops<sentence_tkzo, mem_sentence_tkzo, serialize_sentence_tkzo, serialize_to_file_sentence_tkzo,
                     offset_pointers_sentence_tkzo_with_plmr>;
constexpr const image_nested_ops &kWcatOps =
    nested_image_ops<wcat, mem_wcat, serialize_wcat, serialize_to_file_wcat, offset_pointers_wcat_with_plmr>;
constexpr const image_nested_ops &kClmatcherOps =
    nested_image_ops<clmatcher, mem_clmatcher, serialize_clmatcher, serialize_to_file_clmatcher,
                     offset_pointers_clmatcher_with_plmr>;

// Ties a pointer member to the function giving its size in bytes. The compiler does not check that
// the two belong together: term_bytes on a table of 32-bit words would compile and keep a quarter
// of it.
#define QV_RULES_ARRAY(field, bytes) image_array<mcatrules>(offsetof(mcatrules, field), bytes)

// Measuring, serializing and relocating all work from this one list. A pointer member added to
// mcatrules needs an entry here, or the raw copy made by fill_record would carry the source's
// address into the image.
constexpr image_field<mcatrules> kFields[] = {
    image_nested<mcatrules>(offsetof(mcatrules, field_manager), kFieldManagerOps),
    QV_RULES_ARRAY(field_exist_actions, slot_table_bytes),
    QV_RULES_ARRAY(field_not_exist_actions, slot_table_bytes),
    QV_RULES_ARRAY(action_set_starts, action_set_bytes),
    QV_RULES_ARRAY(action_list, action_list_bytes),
    QV_RULES_ARRAY(term_enabled, term_words),
    QV_RULES_ARRAY(term_rule, term_words),
    QV_RULES_ARRAY(term_ordinals, term_words),
    QV_RULES_ARRAY(term_quiet, term_words),
    QV_RULES_ARRAY(rule_program_start, rule_words),
    QV_RULES_ARRAY(program, program_bytes),
    QV_RULES_ARRAY(rule_cell_count, rule_words),
    QV_RULES_ARRAY(rule_positional, rule_bytes),
    QV_RULES_ARRAY(rule_only_or, rule_bytes),
    QV_RULES_ARRAY(node_weights, node_bytes),
    QV_RULES_ARRAY(node_weight_kinds, node_bytes),
    QV_RULES_ARRAY(rule_node_start, rule_words),
    QV_RULES_ARRAY(rule_macro_level, rule_words),
    QV_RULES_ARRAY(rule_macro_actions, rule_words),
    QV_RULES_ARRAY(rule_reference_start, rule_words),
    QV_RULES_ARRAY(reference_list, reference_bytes),
    QV_RULES_ARRAY(term_concept_numbers, term_words),
    QV_RULES_ARRAY(term_report_position, term_bytes),
    QV_RULES_ARRAY(term_has_output, term_bytes),
    QV_RULES_ARRAY(term_output_offsets, term_words),
    QV_RULES_ARRAY(outputs, output_bytes),
    QV_RULES_ARRAY(rule_concept_numbers, rule_words),
    image_nested_array<mcatrules>(offsetof(mcatrules, matchers), slot_count, kMatcherOps),
    image_nested<mcatrules>(offsetof(mcatrules, concept_matcher), kConceptOps),
    QV_RULES_ARRAY(concept_field_actions, concept_field_bytes),
    QV_RULES_ARRAY(concept_action_offsets, concept_action_bytes),
    image_nested<mcatrules>(offsetof(mcatrules, sentence_tokenizer), kSentenceOps),
    image_nested<mcatrules>(offsetof(mcatrules, paragraph_tokenizer), kSentenceOps),
    image_nested<mcatrules>(offsetof(mcatrules, wcat), kWcatOps),
    image_nested<mcatrules>(offsetof(mcatrules, synonym_matcher), kClmatcherOps),
    // Matching looks term links up: they travel with the image.
    image_custom<mcatrules>(offsetof(mcatrules, term_links), kLinksPart),
};

#undef QV_RULES_ARRAY

// Copies the plain members in one go, among them the counts from which the size functions work out
// the length of each table.
void fill_record(mcatrules *record, const mcatrules *r)
{
    // Every pointer of the record is in the field list, which overwrites it; only the
    // region word is not, and a fresh image has none.
    std::memcpy(static_cast<void *>(record), r, sizeof(mcatrules));
    record->image_pool = nullptr;
    // Taken from the live table rather than from the member copied above, because relocate_links
    // compares this number with the stored pair count.
    record->nb_term_links = r->term_links != nullptr ? nb_elt_hash_long(r->term_links) : 0;
}

// The tables matching reads whenever the counts call for them; the per-slot, ordinal,
// quiet and output tables may be absent in a built rule set and are read as none then.
bool complete(const mcatrules *r)
{
    // A null table passes only when its count is 0, so a rule set without rules needs no per-rule
    // tables.
    auto present = [](const void *table, uint64_t count) { return count == 0 || table != nullptr; };
    // With no node weights the three tables are not looked at; with even one, both weight tables
    // and the per-rule start table are required.
    const bool weights = r->nb_node_weights == 0 ||
                         (r->node_weights != nullptr && r->node_weight_kinds != nullptr &&
                          present(r->rule_node_start, r->nb_rules));
    // Macro levels of 0 or 1 need no macro tables; from 2 on, both per-rule tables must be there.
    const bool macros = r->nb_macro_levels <= 1 ||
                        (present(r->rule_macro_level, r->nb_rules) && present(r->rule_macro_actions, r->nb_rules));
    // sound_mcatrules stands last in the chain on purpose: it requires every table the counts call
    // for, and the short circuit keeps it from running when one tested here is missing.
    return r->field_manager != nullptr && present(r->action_set_starts, r->nb_action_sets) &&
           present(r->action_list, r->action_list_length) && present(r->term_enabled, r->nb_terms) &&
           present(r->term_rule, r->nb_terms) && present(r->rule_program_start, r->nb_rules) &&
           present(r->program, r->program_length) && present(r->rule_cell_count, r->nb_rules) &&
           present(r->rule_positional, r->nb_rules) && present(r->rule_only_or, r->nb_rules) && weights && macros &&
           present(r->reference_list, r->reference_list_length) && present(r->outputs, r->outputs_length) &&
           present(r->concept_field_actions, r->nb_concept_field_actions) &&
           present(r->concept_action_offsets, r->nb_concept_actions) &&
           sound_mcatrules(r);
}

// What the relocated parts took outside the region; the pointers are left null.
void release_parts(mcatrules *r)
{
    // The slot count can only be walked if the array is there. The matchers are released one by
    // one; the array itself is not freed, just forgotten below.
    if (r->matchers != nullptr)
        for (uint32_t s = 0, slots = nb_slots_mcatrules(r); s < slots; s++)
            rm_offset_mcat_matcher(r->matchers[s]);
    rm_offset_mcat_concept_matcher(r->concept_matcher);
    rm_client_shmem_sentence_tkzo(r->sentence_tokenizer);
    rm_client_shmem_sentence_tkzo(r->paragraph_tokenizer);
    rm_offset_wcat(r->wcat);
    rm_clmatcher(r->synonym_matcher, -1);
    // This table came from init_hash_long in relocate_links, not from the image, so it has to be
    // freed separately.
    free_hash_long(r->term_links);
    // From here on the pointers would dangle, so they are cleared before anyone can reach the
    // released parts through the record.
    r->matchers = nullptr;
    r->concept_matcher = nullptr;
    r->sentence_tokenizer = nullptr;
    r->paragraph_tokenizer = nullptr;
    r->wcat = nullptr;
    r->synonym_matcher = nullptr;
    r->term_links = nullptr;
}

}  // namespace

// A result of 0 means the rule set cannot be imaged; write_mmapfile_mcatrules stops on it.
uint64_t mem_mcatrules(const mcatrules *rules)
{
    return mcat_image::mem_if_imageable(rules, kFields);
}

uint64_t serialize_mcatrules(void *block, const mcatrules *rules)
{
    // With a null block the rule set is not measured and the size handed on is 0.
    return mcat_image::serialize_checked(block, rules, block != nullptr ? mem_mcatrules(rules) : 0, kFields, fill_record);
}

uint64_t serialize_to_file_mcatrules(FILE *file, const mcatrules *rules)
{
    return mcat_image::serialize_to_file_checked(file, rules, file != nullptr ? mem_mcatrules(rules) : 0, kFields,
                                                 fill_record);
}

// Writes the image at the file's current position with its pointers in file form. The size is
// reported before the file is tested, so a caller passing a null file gets 0 back but still learns
// the size.
int write_mmapfile_mcatrules(const mcatrules *rules, FILE *file, uint64_t *size)
{
    const uint64_t bytes = mem_mcatrules(rules);
    if (size != nullptr)
        *size = bytes;
    if (bytes == 0 || file == nullptr)
        return 0;
    // Read before anything is written, as the pointers are converted relative to where the image
    // starts. A failed ftell gives -1, which is handled below like position 0.
    const long at = ftell(file);
    // Built at two addresses, the words that move with the block are its places.
    auto *first = static_cast<uint64_t *>(qv_alloc0(bytes));
    // Both blocks start zeroed, so bytes that serializing leaves untouched are equal in the two
    // and are not mistaken for addresses.
    auto *second = static_cast<uint64_t *>(qv_alloc0(bytes));
    // With blocks at 0x10000 and 0x50000, a pointer to offset 0x40 reads 0x10040 in one and
    // 0x50040 in the other, while a count reads the same in both. The chain reaches fwrite only
    // when both images have the measured size and the conversion succeeded; only the first block
    // is written.
    bool ok = first != nullptr && second != nullptr && serialize_mcatrules(first, rules) == bytes &&
              serialize_mcatrules(second, rules) == bytes &&
              pointers_to_file_form_image(first, second, bytes / 8, at > 0 ? static_cast<uint64_t>(at) : 0) &&
              fwrite(first, 1, bytes, file) == bytes;
    qv_free(first);
    qv_free(second);
    return ok ? 1 : 0;
}

// Passes complete as the test a relocated rule set has to meet, and release_parts to undo what its
// parts allocated outside the region.
mcatrules *offset_pointers_mcatrules_with_plmr(const mcatrules *image, const image_extent *extent, plmr *region)
{
    return mcat_image::relocate_in_region(image, extent, region, kFields, complete, release_parts);
}

// The same relocation with no region given.
mcatrules *offset_pointers_mcatrules(const mcatrules *image, const image_extent *extent)
{
    return offset_pointers_mcatrules_with_plmr(image, extent, nullptr);
}

// The counterpart of the two relocating functions, for rule sets they returned; it uses the same
// release_parts they were given.
void rm_offset_mcatrules(mcatrules *rules)
{
    mcat_image::rm_relocated_in_region(rules, release_parts);
}
