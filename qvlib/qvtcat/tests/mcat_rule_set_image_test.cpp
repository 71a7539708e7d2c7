// The compiled rule set's memory image: sizes agree with what the writers lay, an image
// moved to another address (read-only) or written to a file and mapped matches every
// document as the rule set it was made from, the look-up tables travel with it, and
// damaged images are refused.
#include "qvtcat/mcatrules/mcat_rule_set_image.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_fields_image.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_image.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tests/mcat_match_fixture.h"
#include "qvtcat/tests/mcat_rule_set_sample.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

#include "qvtcat/tests/mcat_rule_set_image_fixture.h"

namespace {

using mcat_image_test::FullRules;
using mcat_image_test::moved_image;
using mcat_image_test::Pages;
using mcat_image_test::Relocated;
using mcat_image_test::expect_same_matches;


// The file form of the image, mapped read-only from the file.
struct MappedFile : mcat_image_test::MappedImage {
    // The base class has already written and mapped the file when this body runs, so length is
    // what the writer returned. It stays 0 when no temporary file could be had.
    MappedFile(const mcatrules *r, uint64_t *bytes) : MappedImage(r, serialize_to_file_mcatrules, mem_mcatrules(r))
    {
        *bytes = length;
    }
};

}  // namespace

// For each case the memory writer, the file writer and mem_mcatrules must agree on one size, and
// the relocated image must lack just the parts the source lacks.
TEST(McatRuleSetImage, SizesAgreeWithAndWithoutEachPart)
{
    FullRules full;
    mcatrules *r = full.r;
    // Each case takes parts away for its check and gives them back after.
    const struct {
        const char *name;
        // Edits the live rule set by clearing pointers and counts without releasing anything. The
        // parts stay owned through the saved copy, which puts them back at the end of the turn.
        std::function<void(mcatrules *)> drop;
    } cases[] = {
        {"every part", [](mcatrules *) {}},
        {"no node weights", [](mcatrules *x) { x->nb_node_weights = 0; x->node_weights = nullptr; x->node_weight_kinds = nullptr; x->rule_node_start = nullptr; }},
        {"no macros", [](mcatrules *x) { x->nb_macro_levels = 1; x->rule_macro_level = x->rule_macro_actions = x->rule_reference_start = nullptr; x->reference_list_length = 0; x->reference_list = nullptr; }},
        {"no term metadata nor outputs", [](mcatrules *x) { x->term_concept_numbers = nullptr; x->term_report_position = x->term_has_output = nullptr; x->term_output_offsets = nullptr; x->outputs_length = 0; x->outputs = nullptr; x->rule_concept_numbers = nullptr; x->term_ordinals = x->term_quiet = nullptr; }},
        {"no concept matcher", [](mcatrules *x) { x->concept_matcher = nullptr; x->nb_concept_actions = x->nb_concept_field_actions = 0; x->concept_action_offsets = nullptr; x->concept_field_actions = nullptr; }},
        {"no weighted-category matcher", [](mcatrules *x) { x->wcat = nullptr; x->has_wcat = 0; }},
        {"no synonym matcher", [](mcatrules *x) { x->synonym_matcher = nullptr; }},
        {"no tokenizers", [](mcatrules *x) { x->sentence_tokenizer = nullptr; }},
        {"one tokenizer for sentences and paragraphs", [](mcatrules *x) { x->paragraph_tokenizer = x->sentence_tokenizer; }},
        {"no term links", [](mcatrules *x) { x->term_links = nullptr; x->nb_term_links = 0; }},
        {"no term matchers", [](mcatrules *x) { x->matchers = nullptr; }},
        {"no default-slot matcher", [](mcatrules *x) { x->matchers[1] = nullptr; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Kept apart from the saved record because the last case clears an entry inside the
        // matchers array. The record copy holds only the array's address, so it would not bring
        // that entry back.
        mcat_matcher *slot1 = r->matchers[1];
        // A shallow copy: it restores the fields of the record, not the contents of the tables
        // they point to.
        const mcatrules saved = *r;
        c.drop(r);
        const uint64_t bytes = mem_mcatrules(r);
        ASSERT_GT(bytes, 0u);
        Pages block(bytes);
        // The block has exactly the measured length, so a writer that laid more than mem_mcatrules
        // promised would disagree here.
        EXPECT_EQ(serialize_mcatrules(block.at, r), bytes);
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(serialize_to_file_mcatrules(file, r), bytes);
        // The stream position is compared as well as the returned count, so a file longer or
        // shorter than the number reported shows up.
        EXPECT_EQ(static_cast<uint64_t>(ftell(file)), bytes);
        fclose(file);
        // The image is relocated where it was built, so the base its stored pointers count from is
        // the block's own address. Here block outlives moved, which is declared after it and so
        // released first.
        const image_extent extent = image_extent_of(block.at, bytes, reinterpret_cast<uintptr_t>(block.at), nullptr);
        Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(block.at), &extent));
        ASSERT_NE(moved.r, nullptr);
        EXPECT_EQ(moved.r->matchers == nullptr, r->matchers == nullptr);
        // Needed for the case without term matchers, where there is no table to index.
        if (r->matchers != nullptr) {
            EXPECT_EQ(moved.r->matchers[1] == nullptr, r->matchers[1] == nullptr);
        }
        EXPECT_EQ(moved.r->wcat == nullptr, r->wcat == nullptr);
        EXPECT_EQ(moved.r->node_weights == nullptr, r->node_weights == nullptr);
        // When both fields of the source point to one tokenizer, the image holds it twice, so the
        // relocated pointers must differ although the source pointers are equal.
        if (r->paragraph_tokenizer != nullptr) {
            EXPECT_NE(moved.r->paragraph_tokenizer, nullptr);
            EXPECT_NE(moved.r->paragraph_tokenizer, moved.r->sentence_tokenizer);   // a copy per holder
        }
        *r = saved;
        // Must follow the restoring of the record: until then r->matchers may still be null from
        // the case that drops the whole table.
        r->matchers[1] = slot1;
    }
}

// Relocates an image from pages it cannot write to, at an address other than the one it was built
// at, then compares matching with the source rules.
TEST(McatRuleSetImage, MovedReadOnlyImageMatchesAsTheLoadedRules)
{
    FullRules full;
    uint64_t bytes = 0, built_at = 0;
    // Both blocks exist together while the copy is made, so their addresses differ. The first is
    // unmapped on return, and built_at is then only a number to subtract, not a place to read.
    std::unique_ptr<Pages> image = moved_image(full.r, &bytes, &built_at);
    const image_extent extent = image_extent_of(image->at, bytes, built_at, nullptr);
    // The pages are sealed, so an attempt to fix pointers inside the image would fault. The
    // adjusted records have to be laid elsewhere.
    Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(image->at), &extent));
    ASSERT_NE(moved.r, nullptr);
    // An owner of -1 marks a record that came from an image, as the relocated records in the later
    // tests also show.
    EXPECT_EQ(moved.r->owner, -1);
    // The call has to leave the rule set usable: the next line still matches with it, and
    // rm_offset_mcatrules gives it back at the end of the scope.
    rm_mcatrules(moved.r, 0);   // a relocated rule set is not released this way
    // Five documents in three weight modes give 15 comparisons of rule ids, weights and match
    // positions, and at least one of them must report a rule.
    expect_same_matches(full.r, moved.r);
}

// Covers the file form of the image together with relocation into a region that the caller
// provides and frees.
TEST(McatRuleSetImage, MappedFileAndCallersRegionMatchAlike)
{
    FullRules full;
    uint64_t bytes = 0;
    MappedFile mapped(full.r, &bytes);
    // The base is 0 because pointers in the file form count from the start of the file. An image
    // built in memory needs its build address here instead.
    const image_extent extent = image_extent_of(mapped.at, bytes, 0, "rules.image");
    plmr *region = init_plmr(4096);
    ASSERT_NE(region, nullptr);
    {
        // The inner scope makes rm_offset_mcatrules run before free_plmr below, while the region
        // given here still exists.
        Relocated moved(offset_pointers_mcatrules_with_plmr(static_cast<const mcatrules *>(mapped.at), &extent, region));
        ASSERT_NE(moved.r, nullptr);
        // With a region from the caller, the rule set has no pool of its own to release.
        EXPECT_EQ(moved.r->image_pool, nullptr);
        expect_same_matches(full.r, moved.r);
    }
    free_plmr(region);
}

// The hash tables the stored record leaves out are carried: field names, concept names and
// term links are found in the relocated rule set as in the loaded one.
TEST(McatRuleSetImage, LookUpTablesTravelWithTheImage)
{
    FullRules full;
    // The fixture fills both tables with kNone. Distinct values in different slots, set before the
    // image is built, make a lost entry or an exchange of the two tables visible.
    full.r->field_exist_actions[1] = 0;   // the default slot's FIELDEXIST term
    full.r->field_not_exist_actions[0] = 1;
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> image = moved_image(full.r, &bytes, &built_at);
    const image_extent extent = image_extent_of(image->at, bytes, built_at, nullptr);
    Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(image->at), &extent));
    ASSERT_NE(moved.r, nullptr);
    // Counts the slots in use. The fixture allots MCAT_RULES_SLOT_SPARE further entries, which
    // this comparison leaves out.
    const uint32_t room = nb_slots_mcatrules(full.r);
    EXPECT_EQ(std::vector<int32_t>(moved.r->field_exist_actions, moved.r->field_exist_actions + room),
              std::vector<int32_t>(full.r->field_exist_actions, full.r->field_exist_actions + room));
    EXPECT_EQ(moved.r->field_not_exist_actions[0], 1);
    // The fixture itself adds only "title" and "body"; for the other two names the relocated
    // manager must simply give the same answer as the loaded one.
    for (const char *name : {"title", "body", "tmac", "none"})
        EXPECT_EQ(get_field_number_mcat_field_manager(name, moved.r->field_manager),
                  get_field_number_mcat_field_manager(name, full.r->field_manager))
            << name;
    // A fixed expectation beside the comparison above, which would also hold if both managers gave
    // the same wrong number. "title" is added first and has slot 0.
    EXPECT_EQ(get_field_number_mcat_field_manager("title", moved.r->field_manager), 0u);
    ASSERT_NE(moved.r->term_links, nullptr);
    // The fixture links key 1 to the value 0. As 0 is a real value, an absent key must answer
    // QV_NONE, which the next line checks with key 0.
    EXPECT_EQ(get_info_hash_long(1, moved.r->term_links), 0u);
    EXPECT_EQ(get_info_hash_long(0, moved.r->term_links), QV_NONE);
    // This is the matcher held by the rule set itself, not one of those held by the entries of
    // matchers.
    const mcat_concept_matcher *global = moved.r->concept_matcher;
    ASSERT_NE(global, nullptr);
    ASSERT_NE(global->names, nullptr);
    EXPECT_EQ(nb_elt_hash_string(global->names), nb_elt_hash_string(full.r->concept_matcher->names));
    EXPECT_NE(global->concept_extractor, nullptr);
    // Holders of one tokenizer each get their own copy.
    ASSERT_EQ(full.r->matchers[0]->tokenizer, full.r->matchers[1]->tokenizer);
    // The source shares one tokenizer between slots 0 and 1, as just asserted. Checking for null
    // first matters because the inequality below would also hold if only one copy were missing.
    ASSERT_NE(moved.r->matchers[0]->tokenizer, nullptr);
    EXPECT_NE(moved.r->matchers[0]->tokenizer, moved.r->matchers[1]->tokenizer);
}

// A refusal means a null result and the message "corrupt image" after the name given to the
// extent. First the length is cut short, then single fields of the record are altered.
TEST(McatRuleSetImage, DamagedImagesAreRefused)
{
    FullRules full;
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> image = moved_image(full.r, &bytes, &built_at);
    qv_test::ErrorRecorder errors;
    // Every cut, at 8-byte steps, leaves some place outside the extent.
    for (uint64_t cut = 0; cut < bytes; cut += 8) {
        // Only the stated length shrinks; the pages stay whole and mapped. Refusal must therefore
        // come from checking places against the extent, starting with a length of 0 that cannot
        // hold even the record.
        const image_extent extent = image_extent_of(image->at, cut, built_at, "cut.image");
        Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(image->at), &extent));
        ASSERT_EQ(moved.r, nullptr) << cut;
    }
    EXPECT_EQ(errors.last(), "cut.image: corrupt image\n");
    // Stored places and counts turned into values the image cannot hold.
    const struct {
        const char *name;
        // Edits the record at the start of the image, whose pointers count from built_at. Adding
        // bytes to one puts it past the end, 8 lies below the base, and built_at itself is offset
        // 0, where the record lies. A term count of 1u << 30 would need 4 GiB for a single int32_t
        // table.
        std::function<void(mcatrules *)> damage;
    } cases[] = {
        {"field manager past the end", [bytes](mcatrules *x) { x->field_manager = reinterpret_cast<mcat_field_manager *>(reinterpret_cast<uintptr_t>(x->field_manager) + bytes); }},
        {"program before the image", [](mcatrules *x) { x->program = reinterpret_cast<int32_t *>(8); }},
        {"misaligned action list", [](mcatrules *x) { x->action_list = reinterpret_cast<uint32_t *>(reinterpret_cast<uintptr_t>(x->action_list) + 2); }},
        {"term count past the tables", [](mcatrules *x) { x->nb_terms = 1u << 30; }},
        {"rule count past the program", [](mcatrules *x) { x->nb_rules = 4; }},
        {"term links of another count", [](mcatrules *x) { x->nb_term_links = 2; }},
        {"program left out", [](mcatrules *x) { x->program = nullptr; }},
        {"matcher table pointing into the record", [built_at](mcatrules *x) { x->matchers = reinterpret_cast<mcat_matcher **>(built_at); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh writable copy for each case keeps one damage from adding to the next; the image
        // itself is sealed.
        Pages copy(bytes);
        std::memcpy(copy.at, image->at, bytes);
        c.damage(static_cast<mcatrules *>(copy.at));
        // Length and base are the true ones here, so the altered field is the only reason for
        // refusal.
        const image_extent extent = image_extent_of(copy.at, bytes, built_at, "damaged.image");
        Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(copy.at), &extent));
        EXPECT_EQ(moved.r, nullptr);
        EXPECT_EQ(errors.last(), "damaged.image: corrupt image\n");
    }
}

// A device that refuses a write fails the writer, never a short image reported whole; the
// bytes it gives are the image built in memory.
TEST(McatRuleSetImage, WriterReportsEveryFailedWrite)
{
    FullRules full;
    const uint64_t bytes = mem_mcatrules(full.r);
    // Only a return value of 1 counts as success. The bytes handed back are then relocated and
    // matched like an image built in memory.
    const std::string written = qv_test::run_write_failure_loop(
        [&](FILE *file) { return write_mmapfile_mcatrules(full.r, file, nullptr) == 1; }, 256);
    ASSERT_EQ(written.size(), bytes);
    Pages image(bytes);
    std::memcpy(image.at, written.data(), bytes);
    image.seal();
    // The written bytes use the file form, hence base 0 although they now lie in memory.
    const image_extent extent = image_extent_of(image.at, bytes, 0, "written.image");
    Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(image.at), &extent));
    ASSERT_NE(moved.r, nullptr);
    expect_same_matches(full.r, moved.r);
    // The direct writer maps its records back, which a write-only stream refuses.
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    FILE *write_only = fopen(dir.at("rules.image").c_str(), "wb");
    ASSERT_NE(write_only, nullptr);
    // Failure is reported as a size of 0. The earlier tests use tmpfile, whose stream can be read
    // as well as written.
    EXPECT_EQ(serialize_to_file_mcatrules(write_only, full.r), 0u);
    fclose(write_only);
}

// Memory running out anywhere in the writer fails it; an image reported written relocates.
TEST(McatRuleSetImage, WriterOutOfMemoryNeverReportsARefusedImage)
{
    FullRules full;
    // Without term links the writer would skip that part, and the allocations it needs would go
    // untested.
    ASSERT_NE(full.r->term_links, nullptr);
    qv_test::ErrorRecorder errors;
    // Fails the first allocation, then the second, and so on. If the writer made 10 allocations,
    // turns 1 to 10 would each fail one, and turn 11 would fail none and end the loop.
    for (uint64_t n = 1; n < 4000; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        int written = 0;
        bool failed = false;
        {
            // The failure is confined to this inner block, so the temporary file and the
            // relocation below allocate normally.
            qv_test::FailNthAllocation fail(n);
            written = write_mmapfile_mcatrules(full.r, file, nullptr);
            failed = fail.failed();
        }
        // Checked even when an allocation failed: a writer that still answers 1 has vouched for
        // the image, which must then relocate.
        if (written == 1) {
            // The length is taken from the stream position the writer left, so it has to be read
            // before rewind.
            const long bytes = ftell(file);
            std::string image(static_cast<size_t>(bytes), '\0');
            rewind(file);
            ASSERT_EQ(fread(image.data(), 1, image.size(), file), image.size());
            Pages at(image.size());
            std::memcpy(at.at, image.data(), image.size());
            at.seal();
            const image_extent extent = image_extent_of(at.at, image.size(), 0, "written.image");
            Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(at.at), &extent));
            EXPECT_NE(moved.r, nullptr);
        }
        fclose(file);
        // No allocation failed in this turn, so the writer has fewer than n of them and higher
        // numbers would repeat the same run.
        if (!failed)
            break;
    }
}

// The records a rule set owns relocate, each on its own, into what their stored record
// writers give back byte for byte.
template <class T>
void expect_relocates_as_written(const T *object, uint64_t (*mem)(const T *), uint64_t (*serialize)(void *, const T *),
                                 T *(*relocate)(const T *, const image_extent *, plmr *),
                                 int (*write)(FILE *, const T *), void (*release)(T *) = nullptr)
{
    const uint64_t bytes = mem(object);
    ASSERT_GT(bytes, 0u);
    // Two blocks stay mapped side by side: one where the record is built, and one with another
    // address from which it is relocated.
    Pages first(bytes), moved(bytes);
    ASSERT_EQ(serialize(first.at, object), bytes);
    std::memcpy(moved.at, first.at, bytes);
    moved.seal();
    // Describes the moved block, but with the address of the first as base, since the stored
    // pointers still refer to it.
    const image_extent extent = image_extent_of(moved.at, bytes, reinterpret_cast<uintptr_t>(first.at), nullptr);
    plmr *region = init_plmr(4096);
    T *copy = relocate(static_cast<const T *>(moved.at), &extent, region);
    EXPECT_NE(copy, nullptr);
    // A null copy is recorded as a failure yet still reaches free_plmr at the end.
    if (copy != nullptr) {
        EXPECT_EQ(copy->owner, -1);
        // The records cannot be compared in memory because their pointers differ, so both are
        // passed through the stored record writer and the resulting bytes are compared.
        EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write(s, copy), 1); }),
                  qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write(s, object), 1); }));
        // For records that hold something to be given back separately, as the concept matcher does
        // with its extractor. It must run while the region is still there.
        if (release != nullptr)
            release(copy);
    }
    free_plmr(region);
}

TEST(McatRuleSetImage, OwnedRecordsRelocateAsWritten)
{
    FullRules full;
    // Gives the manager a list of ignored fields before it is measured, so that this part is
    // relocated and compared too.
    ASSERT_EQ(add_ignore_fields_field_manager(full.r->field_manager, "script,style"), 1);
    {
        SCOPED_TRACE("field manager");
        expect_relocates_as_written<mcat_field_manager>(full.r->field_manager, mem_mcat_field_manager,
                                                        serialize_mcat_field_manager,
                                                        offset_pointers_mcat_field_manager_with_plmr,
                                                        write_mcat_field_manager);
    }
    // Slot 0 belongs to "title", the field whose terms include both a number condition and a
    // concept, so this one matcher supplies the two records checked below.
    const mcat_matcher *named = full.r->matchers[0];
    ASSERT_NE(named->numeric_matcher, nullptr);
    {
        SCOPED_TRACE("numeric matcher");
        expect_relocates_as_written<mcat_numeric_matcher>(named->numeric_matcher, mem_mcat_numeric_matcher,
                                                          serialize_mcat_numeric_matcher,
                                                          offset_pointers_mcat_numeric_matcher_with_plmr,
                                                          write_mcat_numeric_matcher);
    }
    ASSERT_NE(named->concept_matcher, nullptr);
    {
        SCOPED_TRACE("concept matcher");
        // The extractor read back belongs to the relocated header.
        expect_relocates_as_written<mcat_concept_matcher>(
            named->concept_matcher, mem_mcat_concept_matcher, serialize_mcat_concept_matcher,
            offset_pointers_mcat_concept_matcher_with_plmr, write_mcat_concept_matcher, rm_offset_mcat_concept_matcher);
    }
}

// The concept matcher's table of categorisers is laid as its record and one zero slot per
// entry, and comes back as an empty table of as many slots, from the region or the heap.
TEST(McatRuleSetImage, ConceptMatcherCarriesItsEmptyCategoriserTable)
{
    FullRules full;
    const mcat_concept_matcher *global = full.r->concept_matcher;
    ASSERT_NE(global, nullptr);
    ASSERT_NE(global->categorisers, nullptr);
    const uint32_t slots = global->categorisers->size;
    ASSERT_EQ(slots, 100u);
    const uint64_t bytes = mem_mcat_concept_matcher(global);
    Pages first(bytes), moved(bytes);
    ASSERT_EQ(serialize_mcat_concept_matcher(first.at, global), bytes);
    // The image can be read directly as a record here, without relocation, because it still lies
    // where it was built and its stored pointers are real addresses.
    const auto *record = static_cast<const mcat_concept_matcher *>(first.at);
    ASSERT_NE(record->categorisers, nullptr);
    const auto *table = record->categorisers;
    EXPECT_EQ(table->size, slots);
    EXPECT_EQ(table->pool, nullptr);
    // The slots start right behind the table's record, at the distance amem_size gives for it, so
    // a reader finds them inside the same image.
    EXPECT_EQ(reinterpret_cast<const char *>(table->items),
              reinterpret_cast<const char *>(table) + amem_size(sizeof(dp_tab)));
    EXPECT_EQ(std::vector<void *>(table->items, table->items + slots), std::vector<void *>(slots, nullptr));
    std::memcpy(moved.at, first.at, bytes);
    moved.seal();
    const image_extent extent = image_extent_of(moved.at, bytes, reinterpret_cast<uintptr_t>(first.at), nullptr);
    plmr *region = init_plmr(4096);
    ASSERT_NE(region, nullptr);
    // Runs the same relocation twice, with the caller's region and with null, which takes memory
    // from the heap.
    for (plmr *pool : {region, static_cast<plmr *>(nullptr)}) {
        SCOPED_TRACE(pool != nullptr ? "region" : "heap");
        mcat_concept_matcher *copy = offset_pointers_mcat_concept_matcher_with_plmr(
            static_cast<const mcat_concept_matcher *>(moved.at), &extent, pool);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->categorisers, nullptr);
        EXPECT_NE(copy->categorisers, table);
        EXPECT_EQ(copy->categorisers->size, slots);
        // The table remembers the pool it was made from, null for the heap, in place of the null
        // stored in the image.
        EXPECT_EQ(copy->categorisers->pool, pool);
        for (uint32_t i = 0; i < slots; i++)
            EXPECT_EQ(get_at_dp_tab(copy->categorisers, i), nullptr);
        rm_offset_mcat_concept_matcher(copy);
        // On the heap the header remains after rm_offset_mcat_concept_matcher and is freed here.
        // In the other turn it goes with the region.
        if (pool == nullptr)
            qv_free(copy);
    }
    free_plmr(region);
    // A table whose slots leave the image is refused.
    Pages damaged(bytes);
    std::memcpy(damaged.at, first.at, bytes);
    // The table's offset within the image, which is the same in every copy. It is added to the
    // damaged block's start to reach that copy's own table.
    const ptrdiff_t table_at = reinterpret_cast<const char *>(table) - static_cast<const char *>(first.at);
    // With 8-byte pointers, 1u << 28 slots would take 2 GiB, far beyond the extent, while the
    // table's record itself still lies inside it.
    reinterpret_cast<dp_tab *>(static_cast<char *>(damaged.at) + table_at)->size = 1u << 28;
    const image_extent bad = image_extent_of(damaged.at, bytes, reinterpret_cast<uintptr_t>(first.at), "forged.image");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(offset_pointers_mcat_concept_matcher(static_cast<const mcat_concept_matcher *>(damaged.at), &bad),
              nullptr);
    EXPECT_EQ(errors.last(), "forged.image: corrupt image\n");
}

// The two per-slot action tables are laid with one entry per field slot each, the second
// right after the first, and the action-set table after them.
TEST(McatRuleSetImage, SlotTablesHoldOneEntryPerSlot)
{
    FullRules full;
    const uint64_t bytes = mem_mcatrules(full.r);
    Pages block(bytes);
    ASSERT_EQ(serialize_mcatrules(block.at, full.r), bytes);
    const auto *record = static_cast<const mcatrules *>(block.at);
    // The room one table takes in the image: four bytes for each int32_t entry, passed through
    // amem_size. Spare entries of the loaded table are not counted.
    const uint64_t table = amem_size(4 * uint64_t{nb_slots_mcatrules(full.r)});
    // Only distances between stored pointers are used, so the address of the block does not
    // matter.
    const auto *exist = reinterpret_cast<const char *>(record->field_exist_actions);
    EXPECT_EQ(reinterpret_cast<const char *>(record->field_not_exist_actions) - exist, static_cast<ptrdiff_t>(table));
    ASSERT_NE(record->action_set_starts, nullptr);
    // Both slot tables come before this one, so it starts two table lengths after the first. An
    // extra entry written to either could shift it.
    EXPECT_EQ(reinterpret_cast<const char *>(record->action_set_starts) - exist, static_cast<ptrdiff_t>(2 * table));
}
