// Case semantics: the binary record (versions 2 and 3, chosen by the compatibility date)
// and the memory image. Readers check every size, index and list end against what they
// hold before they trust it, so the look-ups over a loaded table check nothing.
#include <cstring>
#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"

// Message for a damaged record; the %s takes the reason. The read helpers below hand back a reason
// text instead of raising an error themselves, with null for success and the word "memory" for a
// failed allocation. read_case_semantic turns that result into one outcome, so each step only has
// to stop at its first problem and leave what it allocated hanging on the table.
static const char corrupt_text[] = "Corrupt case semantics: %s";
constexpr uint32_t MAX_TAG_LENGTH = 1u << 16;   // tags are "PN" and "inc"

// Version by compatibility date:
//   before 20040831  2: no table flag, the accented-letter record always follows
//   from 20040831    3: a table flag says whether the record follows
static int32_t case_semantic_version_for_date(int32_t date)
{
    // A date of 0 means no compatibility date is set and gives version 3. 20040830 gives 2,
    // 20040831 already gives 3.
    return date != 0 && date < CASE_SEMANTIC_VERSION_3_DATE ? CASE_SEMANTIC_OLD_VERSION : CASE_SEMANTIC_VERSION;
}

namespace {

// Writes one position's half of the record: ten index words, the size, then the entries. A missing
// index still takes its ten words, as zeros, because the reader always expects ten; a table
// without lists thus costs 44 bytes per position.
void write_lists(qv_file_sink &sink, const int32_t *index, const int32_t *data, uint32_t size)
{
    for (int c = 0; c < CASE_STR_CLASSES; c++)
        sink.i32(index != nullptr ? index[c] : 0);
    // The size follows the data pointer, not the field alone: a nonzero size without data would
    // make the reader take the words after it for list entries.
    sink.u32(data != nullptr ? size : 0);
    if (data != nullptr)
        sink.words(data, size);
}

// A reason when some class's list starts outside the data or runs off its end, else null.
const char *check_lists(const int32_t *index, const int32_t *data, uint32_t size)
{
    // Without data there is nothing to point into, so the index values are not looked at;
    // write_lists stores zeros there.
    if (size == 0)
        return nullptr;
    for (int c = 0; c < CASE_STR_CLASSES; c++) {
        // The sign is tested before the cast, since -1 would become a huge unsigned value. All ten
        // classes must have a valid start, even those no word falls into; several may share one.
        if (index[c] < 0 || static_cast<uint32_t>(index[c]) >= size)
            return "list outside its data";
        const int32_t *at = data + index[c];
        // Only CASE_STR_END_SEQUENCE (8) ends the scan; a 9 merely separates alternatives. With
        // the data 0 9 2 8 and size 4, a start of 0 stops at place 3 and passes, a start of 4 is
        // already outside, and without the final 8 the scan would reach the end and be refused.
        while (at < data + size && *at != CASE_STR_END_SEQUENCE)
            at++;
        if (at == data + size)
            return "list without its end";
    }
    return nullptr;
}

// Releases the half-read table before raising the error, so that nothing is lost should the error
// handling leave this function early. The null result lets the caller return the call directly.
case_semantic *corrupt(case_semantic *cs, const char *what)
{
    rm_case_semantic(cs, 0);
    QV_RAISE(QV_ERR_ERROR, corrupt_text, what);
    return nullptr;
}

// One position's index, size and data; a reason when they are wrong, "memory" when
// memory ran out, else null.
const char *read_lists(qv_file_source &in, int32_t **index, int32_t **data, uint32_t *size)
{
    *index = static_cast<int32_t *>(qv_alloc(CASE_STR_CLASSES * 4));
    // The block is stored through the caller's pointer at once, so every later failure leaves it
    // owned by the table, and rm_case_semantic frees it.
    if (*index == nullptr)
        return "memory";
    for (int c = 0; c < CASE_STR_CLASSES; c++)
        if (!in.i32(&(*index)[c]))
            return "cut short inside an index";
    if (!in.u32(size))
        return "cut short before a list size";
    // Both limits come before the allocation: a damaged size must not ask for more than 4 MiB of
    // entries, nor for more than the file still holds.
    if (*size > CASE_SEMANTIC_MAX_DATA || !in.need(uint64_t{*size} * 4))
        return "lists longer than the record";
    // Data stays null when the size is 0, which is how the rest of the code recognises a position
    // without lists.
    if (*size == 0)
        return nullptr;
    *data = static_cast<int32_t *>(qv_alloc(uint64_t{*size} * 4));
    if (*data == nullptr)
        return "memory";
    for (uint32_t i = 0; i < *size; i++)
        if (!in.i32(&(*data)[i]))
            return "cut short inside the lists";
    return check_lists(*index, *data, *size);
}

// Fills the tags and codes that init_case_semantic has prepared. A class whose flag is 0 keeps its
// null tag and the code CASE_SEMANTIC_NO_CODE.
const char *read_tags(qv_file_source &in, case_semantic *cs)
{
    for (int c = 0; c < CASE_STR_CLASSES; c++) {
        int32_t present = 0;
        if (!in.i32(&present))
            return "cut short before a tag";
        if (present == 0)
            continue;
        // Anything but 0 or 1 shows that the reading has lost its place in the record, so it stops
        // before taking the next word for a length.
        if (present != 1)
            return "tag flag neither 0 nor 1";
        uint32_t length = 0;
        if (!in.u32(&length))
            return "cut short inside a tag";
        // The 4 extra bytes are the code that follows the text, so this one test covers the rest
        // of the entry. The sum is made in 64 bits and cannot wrap.
        if (length > MAX_TAG_LENGTH || !in.need(uint64_t{length} + 4))
            return "tag longer than the record";
        // The record holds no NUL; the extra zeroed byte supplies it.
        cs->tags[c] = static_cast<char *>(qv_alloc0(uint64_t{length} + 1));
        if (cs->tags[c] == nullptr)
            return "memory";
        if (!in.bytes(cs->tags[c], length) || !in.i32(&cs->codes[c]))
            return "cut short inside a tag";
    }
    return nullptr;
}

}  // namespace

int write_case_semantic(FILE *file, const case_semantic *cs)
{
    if (QV_FAILED(file != nullptr && cs != nullptr))
        return 0;
    const int32_t version = case_semantic_version_for_date(get_qv_write_time_stamp());
    // Version 2 has no flag to say that the accented-letter record is absent, so a reader would
    // take the lists for it. Refused before the first byte is written.
    if (version == CASE_SEMANTIC_OLD_VERSION && cs->table == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Version 2 needs an accented-letter table.");
        return 0;
    }
    qv_file_sink head(file);
    head.i32(CASE_SEMANTIC_TYPE);
    head.i32(version);
    head.i32(static_cast<int32_t>(QV_NONE));   // reserved
    head.i32(cs->case_type);
    // Must agree with the condition on the next write: the flag is 1 exactly when the
    // accented-letter record follows.
    if (version == CASE_SEMANTIC_VERSION)
        head.i32(cs->table != nullptr ? 1 : 0);
    // The header's result is checked here because the accented-letter writer works on the file
    // itself and the lists go through a sink of their own, which knows nothing of earlier
    // failures.
    if (!head.ok || (cs->table != nullptr && !write_accentuated_char(file, cs->table)))
        return 0;
    qv_file_sink sink(file);
    write_lists(sink, cs->other_index, cs->other_data, cs->other_size);
    write_lists(sink, cs->first_index, cs->first_data, cs->first_size);
    for (int c = 0; c < CASE_STR_CLASSES; c++) {
        const char *tag = cs->tags != nullptr ? cs->tags[c] : nullptr;
        if (tag == nullptr) {
            sink.i32(0);
            continue;
        }
        const auto length = static_cast<uint32_t>(strlen(tag));
        // Flag, length, text without its NUL, code: the tag "PN" takes 4 + 4 + 2 + 4 = 14 bytes.
        sink.i32(1);
        sink.u32(length);
        sink.bytes(tag, length);
        sink.i32(cs->codes != nullptr ? cs->codes[c] : CASE_SEMANTIC_NO_CODE);
    }
    return sink.ok ? 1 : 0;
}

case_semantic *read_case_semantic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    // The flag starts at 1 because version 2 never stores one and always carries the
    // accented-letter record; only version 3 overwrites it.
    int32_t type = 0, version = 0, reserved = 0, case_type = 0, flag = 1;
    {
        qv_file_source in(file);
        if (!in.i32(&type) || !in.i32(&version)) {
            QV_RAISE(QV_ERR_ERROR, corrupt_text, "no header");
            return nullptr;
        }
        if (version != CASE_SEMANTIC_VERSION && version != CASE_SEMANTIC_OLD_VERSION) {
            // The body's layout is unknown, so no table can be read and the stream is left
            // where no reader can carry on.
            QV_RAISE(QV_ERR_ERROR, "Unknown version.");
            return nullptr;
        }
        // The order of the tests matters: for version 2 the last one stops at the version and
        // reads no word, which would otherwise eat the start of the accented-letter record.
        if (!in.i32(&reserved) || !in.i32(&case_type) || (version == CASE_SEMANTIC_VERSION && !in.i32(&flag))) {
            QV_RAISE(QV_ERR_ERROR, corrupt_text, "cut short inside the header");
            return nullptr;
        }
    }
    case_semantic *cs = init_case_semantic();
    if (cs == nullptr)
        return nullptr;
    cs->case_type = case_type;
    if (flag != 0) {
        cs->table = read_accentuated_char(file);
        if (cs->table == nullptr) {
            rm_case_semantic(cs, 0);
            return nullptr;
        }
        // The use that this table holds and that rm_case_semantic gives back later.
        cs->table->count++;
    }
    // Measured again: the accented-letter reader has moved the stream.
    qv_file_source in(file);
    // The order is that of the record: other lists, first-word lists, tags. Each step runs only if
    // the one before succeeded, since after a failure the stream position means nothing.
    const char *wrong = read_lists(in, &cs->other_index, &cs->other_data, &cs->other_size);
    if (wrong == nullptr)
        wrong = read_lists(in, &cs->first_index, &cs->first_data, &cs->first_size);
    if (wrong == nullptr)
        wrong = read_tags(in, cs);
    if (wrong != nullptr) {
        // Running out of memory is not a fault of the record, so it gives null without the
        // corruption message.
        if (strcmp(wrong, "memory") != 0)
            return corrupt(cs, wrong);
        rm_case_semantic(cs, 0);
        return nullptr;
    }
    return cs;
}

case_semantic *load_case_semantic(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    int32_t version = 0;
    // Consumes the file header, which leaves the stream at the record; the record then starts with
    // the type number once more.
    if (read_file_type(file, &version) != CASE_SEMANTIC_TYPE) {
        fclose(file);
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.", path);
        return nullptr;
    }
    case_semantic *cs = read_case_semantic(file);
    fclose(file);
    return cs;
}

// ---------------------------------------------------------------- memory image
// Parts after the record, in image order: the accented-letter image, then the arrays
// below, then the tag places with their texts, then the codes. Arrays stay in the
// mapping; the table header and the tag places are rebuilt by relocation.

namespace {

// Ties the accented-letter table's own image functions together, so that emit_nested_image can
// write it inside this image without knowing its layout.
constexpr const image_nested_ops &kTableOps =
    nested_image_ops<accentuated_char, mem_accentuated_char, serialize_accentuated_char,
                     serialize_to_file_accentuated_char, offset_pointers_accentuated_char_with_plmr>;

// Describes one int32 array of the record by the place of its pointer and a function for its
// length, so that sizing, writing and relocation share one description.
struct array_part {
    size_t at;                                  // offsetof the pointer field
    uint64_t (*count)(const case_semantic *);   // int32 values
};
uint64_t ten(const case_semantic *)
{
    return CASE_STR_CLASSES;
}
uint64_t other_count(const case_semantic *cs)
{
    return cs->other_size;
}
uint64_t first_count(const case_semantic *cs)
{
    return cs->first_size;
}
// The order here is the order in the image, and both sizing and writing follow it. Relocation
// names the four entries one by one, so a new entry has to be added there too.
const array_part kListParts[] = {
    {offsetof(case_semantic, other_index), ten},
    {offsetof(case_semantic, other_data), other_count},
    {offsetof(case_semantic, first_index), ten},
    {offsetof(case_semantic, first_data), first_count},
};
// Kept out of the list because the tag places and texts lie between the lists and the codes.
const array_part kCodesPart = {offsetof(case_semantic, codes), ten};
constexpr uint64_t TAG_PLACES_BYTES = CASE_STR_CLASSES * 8;

// Copies bytes rather than going through a typed pointer, as the fields have different pointer
// types. T must be 8 bytes wide, like the fields.
template <class T> T field_at(const case_semantic *cs, size_t at)
{
    T value;
    memcpy(&value, reinterpret_cast<const char *>(cs) + at, sizeof value);
    return value;
}
// The counterpart for writing; it also lets a place, which is a number, be stored in a pointer
// field.
template <class T> void set_field_at(case_semantic *cs, size_t at, T value)
{
    memcpy(reinterpret_cast<char *>(cs) + at, &value, sizeof value);
}

const char *tag_of(const case_semantic *cs, int c)
{
    return cs->tags != nullptr ? cs->tags[c] : nullptr;
}

// Ten places of 8 bytes, then each text padded to a multiple of 8. With the tags "PN" and "inc"
// that is 80 + 8 + 8 = 96.
uint64_t tags_bytes(const case_semantic *cs)
{
    uint64_t bytes = TAG_PLACES_BYTES;
    for (int c = 0; c < CASE_STR_CLASSES; c++)
        if (const char *tag = tag_of(cs, c); tag != nullptr)
            bytes += amem_size(strlen(tag) + 1);
    return bytes;
}

// Works in two passes over the same parts: the first adds up sizes to fix every place in the
// record, the second writes the parts. The record comes first in the image, so its places must be
// known before anything is written. Both passes and mem_case_semantic must keep the same order,
// conditions and padding, or the places point at the wrong bytes.
uint64_t emit_image(image_sink &sink, const case_semantic *cs)
{
    const uint64_t start = sink.position();
    case_semantic record;
    // Leaves reserved, region and the pointer of every absent part at zero. Zero can mean "absent"
    // because the record itself fills the start of the image, so no part has place 0.
    memset(static_cast<void *>(&record), 0, sizeof record);
    record.count = cs->count;
    record.owner = cs->owner;
    record.case_type = cs->case_type;
    record.other_size = cs->other_size;
    record.first_size = cs->first_size;
    uint64_t position = start + amem_size(sizeof record);
    if (cs->table != nullptr) {
        set_field_at(&record, offsetof(case_semantic, table), sink.place(position));
        position += amem_size(mem_accentuated_char(cs->table));
    }
    for (const array_part &part : kListParts)
        if (field_at<const void *>(cs, part.at) != nullptr) {
            set_field_at(&record, part.at, sink.place(position));
            position += amem_size(4 * part.count(cs));
        }
    // Remembered for the second pass, which needs it to work out where the texts lie.
    const uint64_t tags_at = position;
    if (cs->tags != nullptr) {
        set_field_at(&record, offsetof(case_semantic, tags), sink.place(position));
        position += tags_bytes(cs);
    }
    if (cs->codes != nullptr)
        set_field_at(&record, kCodesPart.at, sink.place(position));
    sink.put_aligned(&record, sizeof record);

    if (cs->table != nullptr)
        emit_nested_image(sink, kTableOps, cs->table);
    for (const array_part &part : kListParts)
        if (const void *values = field_at<const void *>(cs, part.at); values != nullptr)
            sink.put_aligned(values, 4 * part.count(cs));
    if (cs->tags != nullptr) {
        // The texts start behind the ten places. With tags_at 200, "PN" lies at 280 and "inc" at
        // 288. The steps must match the padded writes in the loop after this one.
        uint64_t text_at = tags_at + TAG_PLACES_BYTES;
        for (int c = 0; c < CASE_STR_CLASSES; c++) {
            const char *tag = tag_of(cs, c);
            const uint64_t place = tag != nullptr ? sink.place(text_at) : 0;
            sink.put(&place, 8);
            if (tag != nullptr)
                text_at += amem_size(strlen(tag) + 1);
        }
        for (int c = 0; c < CASE_STR_CLASSES; c++)
            if (const char *tag = tag_of(cs, c); tag != nullptr)
                sink.put_aligned(tag, strlen(tag) + 1);
    }
    if (cs->codes != nullptr)
        sink.put_aligned(cs->codes, 4 * CASE_STR_CLASSES);
    return sink.position() - start;
}

// A NUL-terminated text at stored inside the extent; 1 with *place, else 0 after the
// corruption error.
int image_text(const image_extent *extent, const void *stored, const char **place)
{
    const void *at = nullptr;
    if (!image_place_bytes(extent, stored, 1, 1, &at))
        return 0;
    const auto *text = static_cast<const char *>(at);
    // The search stops at the end of the extent, so a text that lacks its NUL is refused instead
    // of being read past the mapping.
    if (memchr(text, 0, static_cast<size_t>(extent->begin + extent->length - text)) == nullptr)
        return image_corrupt(extent);
    *place = text;
    return 1;
}

}  // namespace

uint64_t mem_case_semantic(const case_semantic *cs)
{
    // Counts exactly what emit_image writes, part by part; callers size the buffer with it, so a
    // change to one needs the same change in the other.
    uint64_t size = amem_size(sizeof(case_semantic));
    if (cs->table != nullptr)
        size += amem_size(mem_accentuated_char(cs->table));
    for (const array_part &part : kListParts)
        if (field_at<const void *>(cs, part.at) != nullptr)
            size += amem_size(4 * part.count(cs));
    if (cs->tags != nullptr)
        size += tags_bytes(cs);
    if (cs->codes != nullptr)
        size += amem_size(4 * CASE_STR_CLASSES);
    return size;
}

uint64_t serialize_case_semantic(void *buffer, const case_semantic *cs)
{
    image_sink sink(buffer);
    return emit_image(sink, cs);
}

uint64_t serialize_to_file_case_semantic(FILE *file, const case_semantic *cs)
{
    // Places count from the start of the file, not of the image: with the stream at 4096, the
    // first part after the 88-byte record gets place 4184.
    const long start = ftell(file);
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    const uint64_t bytes = emit_image(sink, cs);
    return sink.ok() ? bytes : 0;
}

case_semantic *offset_pointers_case_semantic_with_plmr(const void *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(case_semantic), 8))
        return nullptr;
    // All checks and changes are made on a local copy. The image stays untouched, and a refusal
    // before the accented-letter table is relocated has nothing to free.
    case_semantic copy;
    memcpy(static_cast<void *>(&copy), image, sizeof copy);
    // Turns each stored place into a pointer into the mapping, after checking that the whole array
    // lies in the extent. The lengths come from the record's own sizes, so a wrong size is caught
    // here as well.
    for (const array_part *part : {&kListParts[0], &kListParts[1], &kListParts[2], &kListParts[3], &kCodesPart}) {
        const int32_t *place = nullptr;
        if (!image_place(extent, field_at<const int32_t *>(&copy, part->at), part->count(&copy), &place))
            return nullptr;
        set_field_at(&copy, part->at, place);
    }
    // The look-ups trust the lists: an index with its data, every list inside and ended;
    // users read the codes without asking.
    if (copy.codes == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    for (int first = 0; first < 2; first++) {
        const int32_t *index = first ? copy.first_index : copy.other_index;
        const int32_t *data = first ? copy.first_data : copy.other_data;
        const uint32_t size = first ? copy.first_size : copy.other_size;
        // Data and size must be both present or both absent, and data needs an index. Size 12
        // without data is refused, as is a list that runs off its end; an index without data
        // passes.
        if ((data != nullptr) != (size != 0) || (data != nullptr && index == nullptr) ||
            (data != nullptr && check_lists(index, data, size) != nullptr)) {
            image_corrupt(extent);
            return nullptr;
        }
    }
    const uint64_t *tag_places = nullptr;
    if (!image_place(extent, reinterpret_cast<const uint64_t *>(copy.tags), CASE_STR_CLASSES, &tag_places))
        return nullptr;
    const char *tags[CASE_STR_CLASSES] = {};
    // Without stored tag places the loop is skipped and all ten tags stay null.
    for (int c = 0; tag_places != nullptr && c < CASE_STR_CLASSES; c++) {
        uint64_t stored;
        memcpy(&stored, tag_places + c, 8);
        if (stored != 0 && !image_text(extent, reinterpret_cast<const void *>(static_cast<uintptr_t>(stored)), &tags[c]))
            return nullptr;
    }
    const void *table_image = nullptr;
    if (!image_place_bytes(extent, copy.table, sizeof(accentuated_char), 8, &table_image))
        return nullptr;
    // Relocated after the other parts have been checked because this is the first step that
    // creates something; from here on only a failed allocation can stop the work.
    accentuated_char *table = nullptr;
    if (table_image != nullptr &&
        (table = offset_pointers_accentuated_char_with_plmr(table_image, extent, region)) == nullptr)
        return nullptr;

    auto *cs = static_cast<case_semantic *>(image_copy_alloc(region, 1, sizeof(case_semantic)));
    auto *tag_block = static_cast<char **>(image_copy_alloc(region, CASE_STR_CLASSES, sizeof(char *)));
    if (cs == nullptr || tag_block == nullptr) {
        // Only heap blocks are freed one by one; blocks taken from a region stay with it.
        if (region == nullptr) {
            qv_free(cs);
            qv_free(tag_block);
        }
        rm_accentuated_char(table, 0);
        return nullptr;
    }
    *cs = copy;
    // The image carries the count and owner of the table it was made from; the new header starts
    // with its own. The owner -1 tells rm_case_semantic that the lists, texts and codes belong to
    // the mapping and must not be freed.
    cs->count = 0;
    cs->owner = CASE_SEMANTIC_MAPPED_OWNER;
    cs->region = region;
    cs->table = table;
    if (table != nullptr)
        table->count++;
    // The cast only fits the field's type: the texts lie in the mapping and must be neither
    // written nor freed. The block of ten pointers is new and exists even when the image had no
    // tags.
    for (int c = 0; c < CASE_STR_CLASSES; c++)
        tag_block[c] = const_cast<char *>(tags[c]);
    cs->tags = tag_block;
    return cs;
}

case_semantic *offset_pointers_case_semantic(const void *image, const image_extent *extent)
{
    // A null region puts the new header and tag pointers on the heap.
    return offset_pointers_case_semantic_with_plmr(image, extent, nullptr);
}
