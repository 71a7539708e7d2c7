// Memory images of the term, concept and numeric matchers.
#include "qvtcat/mcatrules/mcat_matcher_image.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvltk/fpat_serialized.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_image_support.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtcat/wcat/wcat_image.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

using mcat_image::mem_if_imageable;
using mcat_image::relocate_header;

// The count is widened before multiplying: 0x40000000 entries give 4294967296 bytes, where 32-bit
// arithmetic would wrap to 0 and pass a size check with no table behind it.
uint64_t int32_table_bytes(uint32_t count) { return 4 * uint64_t{count}; }

// Acts only on a tokenizer whose owner is -1, the mark that the release functions below also test
// for relocated copies. Null, any other owner or a missing hook makes the call do nothing.
void release_tokenizer(tokenizer_o *tk)
{
    if (tk != nullptr && tk->owner == -1 && tk->slots.rm_client_shmem != nullptr)
        tk->slots.rm_client_shmem(tk);
}

// ------------------------------------------------------------------ numeric matcher

uint64_t entry_bytes(const mcat_numeric_matcher *m) { return int32_table_bytes(m->nb_entries); }

// The three tables run in parallel, one 4-byte value per entry, so all share one size function.
// With nb_entries 5 each takes 20 bytes.
constexpr image_field<mcat_numeric_matcher> kNumericFields[] = {
    image_array<mcat_numeric_matcher>(offsetof(mcat_numeric_matcher, kinds), entry_bytes),
    image_array<mcat_numeric_matcher>(offsetof(mcat_numeric_matcher, thresholds), entry_bytes),
    image_array<mcat_numeric_matcher>(offsetof(mcat_numeric_matcher, entry_sets), entry_bytes),
};

// Copies the plain values only; the three table pointers are described by kNumericFields. A new
// scalar field needs a line here, a new table an entry there.
void fill_numeric(mcat_numeric_matcher *record, const mcat_numeric_matcher *m)
{
    record->use_count = m->use_count;
    record->owner = m->owner;
    record->nb_entries = m->nb_entries;
}

// An empty matcher may lack its tables, but one entry is enough to require all three, since an
// entry index is used across them.
bool complete_numeric(const mcat_numeric_matcher *m)
{
    return m->nb_entries == 0 || (m->kinds != nullptr && m->thresholds != nullptr && m->entry_sets != nullptr);
}

void release_numeric(mcat_numeric_matcher *) {}   // its tables lie in the image

// ------------------------------------------------------------------ concept matcher

// The extractor has no image of its own: its stored record (the one the rule-set file
// embeds) is kept as a length and the bytes, and read back at relocation.
std::string extractor_record(const concepts *extractor)
{
    // An empty string is the single failure result, whether the stream could not be opened, the
    // write did not return 1 or the close failed. Callers test only the size.
    char *bytes = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&bytes, &length);
    if (stream == nullptr)
        return {};
    const int ok = write_concepts(stream, extractor);
    // The close has to come before bytes and length are read: open_memstream guarantees both only
    // after a flush or a close.
    const bool closed = p_fclose(stream) == 0;   // the writer registered the stream for cookies
    // Built from pointer and length, because the record is binary and may hold zero bytes that
    // would cut a C string short.
    std::string record = ok == 1 && closed && bytes != nullptr ? std::string(bytes, length) : std::string();
    free(bytes);   // open_memstream's buffer comes from malloc
    return record;
}

// An empty record is one that could not be written: stored, it would only be refused when
// read back, so the matcher then has no image. A borrowed extractor is the one whose image
// holds this matcher: only a zero length is stored, and that holder attaches itself again.
uint64_t mem_extractor(const mcat_concept_matcher *m)
{
    // The 8 bytes are the zero length word that emit_extractor writes for a borrowed extractor.
    // This size and the bytes emitted must agree in both branches.
    if (m->extractor_borrowed != 0)
        return 8;
    // Sizing writes the whole extractor into memory just to learn its length, and emitting does so
    // again. The extractor must therefore not change between the two, or the reserved space and
    // the written bytes would differ.
    const uint64_t length = extractor_record(m->concept_extractor).size();
    return length > 0 ? 8 + amem_size(length) : 0;
}

// The layout is an 8-byte length and then the aligned record, so a record of 100 bytes takes 8 +
// amem_size(100), as mem_extractor counts it.
void emit_extractor(image_sink &sink, const mcat_concept_matcher *m)
{
    if (m->extractor_borrowed != 0) {
        const uint64_t none = 0;
        sink.put(&none, 8);
        return;
    }
    const std::string record = extractor_record(m->concept_extractor);
    const uint64_t length = record.size();
    sink.put(&length, 8);
    sink.put_aligned(record.data(), length);
}

// Turns the stored record back into a live extractor in the copy. The region goes unused, since
// read_concepts takes only the stream.
int relocate_extractor(const image_extent *extent, const mcat_concept_matcher *image, mcat_concept_matcher *copy,
                       plmr *)
{
    const auto *stored = reinterpret_cast<const uint64_t *>(image->concept_extractor);
    const uint64_t *length = nullptr;
    // A null pointer means that the matcher was stored without an extractor, which counts as
    // success and leaves the copy's field alone.
    if (stored == nullptr)
        return 1;
    // The length word is checked to lie in the image before it is read, and the record it
    // announces is checked again below before any byte of it is parsed.
    if (!image_place(extent, stored, 1, &length))
        return 0;
    const auto *record = reinterpret_cast<const char *>(length + 1);   // already relocated
    // A zero length is valid only with the borrowed flag, which fill_concept stores for this test.
    // Without the flag it is treated as corruption, because mem_extractor gives no size for an
    // empty record.
    if (*length == 0)
        return image->extractor_borrowed != 0 ? 1 : image_corrupt(extent);
    if (!image_holds(extent, record, *length, 1))
        return 0;
    // The cast only satisfies fmemopen's signature; the stream is opened for reading, so the image
    // bytes are not written.
    FILE *stream = fmemopen(const_cast<char *>(record), *length, "rb");
    if (stream == nullptr)
        return 0;
    concepts *extractor = read_concepts(stream);
    // The reader must consume exactly the stored length: a record of 500 bytes that parses to its
    // end at 480 is refused. The position has to be taken before the stream is closed.
    const bool whole = extractor != nullptr && ftell(stream) == static_cast<long>(*length);
    p_fclose(stream);   // as the reader registered it
    if (extractor == nullptr)
        return 0;
    // The extractor is handed to the copy before the length verdict is returned, so on a mismatch
    // the copy still holds it and rm_offset_mcat_concept_matcher can release it.
    copy->concept_extractor = extractor;
    return whole ? 1 : image_corrupt(extent);
}

constexpr image_custom_part<mcat_concept_matcher> kExtractorPart = {mem_extractor, emit_extractor,
                                                                    relocate_extractor};

uint64_t name_set_bytes(const mcat_concept_matcher *m) { return int32_table_bytes(m->nb_names); }

// The table of categorisers: its record, then one slot per entry of its size. Nothing puts
// an entry into it, so every slot is laid as zero, and relocation makes a new empty table
// of as many slots.
uint64_t mem_categorisers(const mcat_concept_matcher *m)
{
    // Reads the table without a null test, so it must be reached only for a matcher that has one.
    // A table of 16 slots needs the aligned record plus 128 bytes.
    return amem_size(sizeof(dp_tab)) + 8 * uint64_t{m->categorisers->size};
}

void emit_categorisers(image_sink &sink, const mcat_concept_matcher *m)
{
    // Starts zeroed, so that fields not set here reach the image as zero and not as stray stack
    // bytes.
    dp_tab record{};
    record.growable = m->categorisers->growable;
    record.size = m->categorisers->size;
    // The slots follow the record, so their place is worked out from the position before the
    // record is written. Putting the record first would shift the result by its size.
    const uint64_t slots = sink.place(sink.position() + amem_size(sizeof(dp_tab)));
    // The place is a 64-bit value while items is a pointer, so its bits are copied in; this relies
    // on the pointer field being 8 bytes wide.
    std::memcpy(static_cast<void *>(&record.items), &slots, sizeof slots);
    sink.put_aligned(&record, sizeof record);
    sink.zeros(8 * uint64_t{record.size});
}

int relocate_categorisers(const image_extent *extent, const mcat_concept_matcher *image, mcat_concept_matcher *copy,
                          plmr *region)
{
    const dp_tab *record = nullptr;
    if (image->categorisers == nullptr)
        return 1;
    if (!image_place(extent, image->categorisers, 1, &record))
        return 0;
    const void *slots = nullptr;
    // The slot range is checked although its contents are not used: it ties the stored size to
    // bytes really present, so a damaged size cannot ask for a table larger than the image could
    // hold.
    if (!image_place_bytes(extent, record->items, 8 * uint64_t{record->size}, 8, &slots))
        return 0;
    // With a region the table is made there; without one it comes from the heap and is freed by
    // rm_offset_mcat_concept_matcher.
    copy->categorisers = region != nullptr ? init_dp_tab_with_plmr(record->size, region) : init_dp_tab(record->size);
    return copy->categorisers != nullptr ? 1 : 0;
}

constexpr image_custom_part<mcat_concept_matcher> kCategorisersPart = {mem_categorisers, emit_categorisers,
                                                                       relocate_categorisers};

// Each pointer of the matcher that has to survive needs an entry here, as fill_concept copies only
// the plain values.
const image_field<mcat_concept_matcher> kConceptFields[] = {
    image_nested<mcat_concept_matcher>(offsetof(mcat_concept_matcher, tokenizer), tokenizer_o_image_ops()),
    image_custom<mcat_concept_matcher>(offsetof(mcat_concept_matcher, concept_extractor), kExtractorPart),
    image_array<mcat_concept_matcher>(offsetof(mcat_concept_matcher, name_sets), name_set_bytes),
    image_custom<mcat_concept_matcher>(offsetof(mcat_concept_matcher, categorisers), kCategorisersPart),
    // The name table is looked up by every match, so it travels with the image.
    image_nested<mcat_concept_matcher>(offsetof(mcat_concept_matcher, names),
                                       nested_image_ops<hash_string, mem_hash_string, serialize_hash_string,
                                                        serialize_to_file_hash_string,
                                                        offset_pointers_hash_string_with_plmr>),
};

void fill_concept(mcat_concept_matcher *record, const mcat_concept_matcher *m)
{
    record->use_count = m->use_count;
    record->owner = m->owner;
    record->nb_names = m->nb_names;
    record->case_sensitive = m->case_sensitive;
    record->extractor_borrowed = m->extractor_borrowed;
}

// Every name the table gives must index name_sets.
bool complete_concept(const mcat_concept_matcher *m)
{
    if (m->names == nullptr || (m->nb_names > 0 && m->name_sets == nullptr))
        return false;
    // With nb_names 3, set numbers 0 to 2 pass and 3 fails. With nb_names 0 any name at all fails,
    // since no unsigned number is below 0.
    uint32_t limit = m->nb_names;
    bool sound = true;
    struct check {
        uint32_t limit;
        bool *sound;
    } c{limit, &sound};
    enumerate_hash_string(
        m->names,
        [](const char *, uint32_t, uint32_t info, void *user) {
            // The flag is overwritten for each name, so the zero return has to end the walk at the
            // first bad one; otherwise a later good name would hide it.
            auto *k = static_cast<check *>(user);
            *k->sound = info < k->limit;
            return *k->sound ? 1 : 0;
        },
        &c);
    return sound;
}

// ------------------------------------------------------------------ term matcher

constexpr const image_nested_ops &kClmatcherOps =
    nested_image_ops<clmatcher, mem_clmatcher, serialize_clmatcher, serialize_to_file_clmatcher,
                     offset_pointers_clmatcher_with_plmr>;
// The same functions serve a concept matcher stored alone and one nested in a term matcher, so a
// change to its fields affects both images.
constexpr const image_nested_ops &kConceptOps =
    nested_image_ops<mcat_concept_matcher, mem_mcat_concept_matcher, serialize_mcat_concept_matcher,
                     serialize_to_file_mcat_concept_matcher, offset_pointers_mcat_concept_matcher_with_plmr>;
constexpr const image_nested_ops &kNumericOps =
    nested_image_ops<mcat_numeric_matcher, mem_mcat_numeric_matcher, serialize_mcat_numeric_matcher,
                     serialize_to_file_mcat_numeric_matcher, offset_pointers_mcat_numeric_matcher_with_plmr>;

const image_field<mcat_matcher> kMatcherFields[] = {
    image_nested<mcat_matcher>(offsetof(mcat_matcher, tokenizer), tokenizer_o_image_ops()),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, term_clmatcher), kClmatcherOps),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, case_term_clmatcher), kClmatcherOps),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, term_fpat), laid_fpat_image_ops()),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, case_term_fpat), laid_fpat_image_ops()),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, quest_fpat), laid_fpat_image_ops()),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, case_quest_fpat), laid_fpat_image_ops()),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, concept_matcher), kConceptOps),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, numeric_matcher), kNumericOps),
    image_nested<mcat_matcher>(offsetof(mcat_matcher, literal_fpat), laid_fpat_image_ops()),
};

void fill_matcher(mcat_matcher *record, const mcat_matcher *m)
{
    record->use_count = m->use_count;
    record->owner = m->owner;
}

}  // namespace

// ------------------------------------------------------------------ numeric matcher

uint64_t mem_mcat_numeric_matcher(const mcat_numeric_matcher *matcher)
{
    return mem_if_imageable(matcher, kNumericFields);
}

uint64_t serialize_mcat_numeric_matcher(void *block, const mcat_numeric_matcher *matcher)
{
    // No block size is passed, so the caller must provide at least the bytes that
    // mem_mcat_numeric_matcher reports. A matcher without an image returns 0 before the block is
    // touched.
    if (block == nullptr || mem_mcat_numeric_matcher(matcher) == 0)
        return 0;
    return serialize_image_fields(block, matcher, kNumericFields, {fill_numeric});
}

uint64_t serialize_to_file_mcat_numeric_matcher(FILE *file, const mcat_numeric_matcher *matcher)
{
    if (file == nullptr || mem_mcat_numeric_matcher(matcher) == 0)
        return 0;
    return serialize_to_file_image_fields(file, matcher, kNumericFields, {fill_numeric});
}

mcat_numeric_matcher *offset_pointers_mcat_numeric_matcher_with_plmr(const mcat_numeric_matcher *image,
                                                                     const image_extent *extent, plmr *region)
{
    return relocate_header(image, extent, region, kNumericFields, complete_numeric, release_numeric);
}

mcat_numeric_matcher *offset_pointers_mcat_numeric_matcher(const mcat_numeric_matcher *image,
                                                           const image_extent *extent)
{
    return offset_pointers_mcat_numeric_matcher_with_plmr(image, extent, nullptr);
}

// ------------------------------------------------------------------ concept matcher

uint64_t mem_mcat_concept_matcher(const mcat_concept_matcher *matcher)
{
    return mem_if_imageable(matcher, kConceptFields);
}

uint64_t serialize_mcat_concept_matcher(void *block, const mcat_concept_matcher *matcher)
{
    if (block == nullptr || mem_mcat_concept_matcher(matcher) == 0)
        return 0;
    return serialize_image_fields(block, matcher, kConceptFields, {fill_concept});
}

uint64_t serialize_to_file_mcat_concept_matcher(FILE *file, const mcat_concept_matcher *matcher)
{
    // Sizing comes first so that a matcher that cannot be stored, such as one whose extractor
    // record cannot be written, leaves the file without a partial image.
    if (file == nullptr || mem_mcat_concept_matcher(matcher) == 0)
        return 0;
    return serialize_to_file_image_fields(file, matcher, kConceptFields, {fill_concept});
}

mcat_concept_matcher *offset_pointers_mcat_concept_matcher_with_plmr(const mcat_concept_matcher *image,
                                                                     const image_extent *extent, plmr *region)
{
    return relocate_header(image, extent, region, kConceptFields, complete_concept, rm_offset_mcat_concept_matcher);
}

mcat_concept_matcher *offset_pointers_mcat_concept_matcher(const mcat_concept_matcher *image,
                                                           const image_extent *extent)
{
    return offset_pointers_mcat_concept_matcher_with_plmr(image, extent, nullptr);
}

void rm_offset_mcat_concept_matcher(mcat_concept_matcher *matcher)
{
    // Only relocated copies pass. The owner is left at -1, so a second call gets through this test
    // too, and the pointers cleared at the end keep it from releasing the same objects twice.
    if (matcher == nullptr || matcher->owner != -1)
        return;
    release_tokenizer(matcher->tokenizer);
    rm_concepts(matcher->concept_extractor, 0);
    // Copies made in a region stay with the region; heap ones go here.
    free_hash_string(matcher->names);
    free_dp_tab(matcher->categorisers);
    matcher->tokenizer = nullptr;
    matcher->concept_extractor = nullptr;
    matcher->names = nullptr;
    matcher->categorisers = nullptr;
}

// ------------------------------------------------------------------ term matcher

uint64_t mem_mcat_matcher(const mcat_matcher *matcher)
{
    return mem_if_imageable(matcher, kMatcherFields);
}

uint64_t serialize_mcat_matcher(void *block, const mcat_matcher *matcher)
{
    if (block == nullptr || mem_mcat_matcher(matcher) == 0)
        return 0;
    return serialize_image_fields(block, matcher, kMatcherFields, {fill_matcher});
}

uint64_t serialize_to_file_mcat_matcher(FILE *file, const mcat_matcher *matcher)
{
    if (file == nullptr || mem_mcat_matcher(matcher) == 0)
        return 0;
    return serialize_to_file_image_fields(file, matcher, kMatcherFields, {fill_matcher});
}

mcat_matcher *offset_pointers_mcat_matcher_with_plmr(const mcat_matcher *image, const image_extent *extent,
                                                     plmr *region)
{
    // There is no completeness check here, because any sub-matcher may be absent: a null field
    // just means that its class of entries yielded none.
    return relocate_header<mcat_matcher>(image, extent, region, kMatcherFields, nullptr, rm_offset_mcat_matcher);
}

mcat_matcher *offset_pointers_mcat_matcher(const mcat_matcher *image, const image_extent *extent)
{
    return offset_pointers_mcat_matcher_with_plmr(image, extent, nullptr);
}

void rm_offset_mcat_matcher(mcat_matcher *matcher)
{
    if (matcher == nullptr || matcher->owner != -1)
        return;
    release_tokenizer(matcher->tokenizer);
    rm_clmatcher(matcher->term_clmatcher, -1);
    rm_clmatcher(matcher->case_term_clmatcher, -1);
    for (fpat *f : {matcher->term_fpat, matcher->case_term_fpat, matcher->quest_fpat, matcher->case_quest_fpat,
                    matcher->literal_fpat})
        free_mmap_fpat(f);
    // Has to run before the wipe below, which clears the pointer to the concept matcher. The
    // numeric matcher needs no call, as its tables lie in the image and it owns nothing else.
    rm_offset_mcat_concept_matcher(matcher->concept_matcher);
    const uint32_t uses = static_cast<uint32_t>(matcher->use_count);
    // Clears all the sub-matcher pointers at once, so none is left pointing to something released.
    // The use count is saved before and put back after, and the owner is set to -1 again so that
    // the header still reads as a relocated copy.
    std::memset(static_cast<void *>(matcher), 0, sizeof *matcher);
    matcher->use_count = static_cast<int32_t>(uses);
    matcher->owner = -1;
}
