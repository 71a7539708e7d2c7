// Images checked against their extent: the place check itself, damaged images of every
// flat table type and of the strings records (cut, or a word flipped) refused or safe, a
// damaged top-level image file refused naming the file, and image bytes that depend only
// on the object.
#include "qvstd/mem_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

namespace {

// Shared list that an ErrorRecorder fills. The place check makes a new recorder for each case and
// expects exactly one entry after a refusal, so it relies on a new recorder starting from an empty
// list.
std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

std::string joined(const std::vector<qv_test::RaisedError> &errors)
{
    std::string texts;
    for (const qv_test::RaisedError &e : errors)
        texts += e.text;
    return texts;
}

// ------------------------------------------------------------------ the place check

struct place_case {
    const char *what;
    int64_t stored;     // offset from the image's start as stored (the image was built at 0)
    uint64_t bytes;
    uint64_t align;
    bool holds;
};

// Offsets and sizes are measured against a 64-byte image. Offset 57 with 8 bytes ends at 65 and
// fails on range alone, since its alignment is 1. Offset 12 fits but 12 % 8 is 4, so it fails on
// alignment alone. For -8 with 16 bytes the sum wraps round to 8, so comparing only the end with
// 64 would let it through.
const place_case kPlaces[] = {
    {"first byte", 0, 1, 1, true},                // stored 0 is null: handled below
    {"a record at the start", 8, 8, 8, true},
    {"the last bytes exactly", 56, 8, 8, true},
    {"one byte past the end", 57, 8, 1, false},
    {"starting at the end with no bytes", 64, 0, 1, true},
    {"starting past the end", 72, 0, 1, false},
    {"misaligned", 12, 4, 8, false},
    {"aligned for its own width", 12, 4, 4, true},
    {"more bytes than the image", 8, 64, 8, false},
    {"far past the image", int64_t{1} << 40, 8, 8, false},
    {"wrapping around the address space", -8, 16, 8, false},
};

}  // namespace

TEST(ImagePlace, AcceptsOnlyPlacesInsideAndAligned)
{
    // Words rather than bytes, so the start is aligned to 8 and the alignment cases depend on
    // their offset alone.
    std::vector<uint64_t> image(8);   // 64 bytes
    for (int direction : {1, -1}) {
        // The image was built where its stored words point from: at 0 (a file) or elsewhere.
        const uint64_t built_at = direction > 0 ? 0 : reinterpret_cast<uintptr_t>(image.data()) + 4096;
        // An image built at 0 has to move up to where it lies, so its direction is 1. One built
        // 4096 bytes above its present place has to move down, giving -1. The same table of places
        // must give the same answers both ways.
        const image_extent extent = image_extent_of(image.data(), 64, built_at, nullptr);
        EXPECT_EQ(extent.direction, direction);
        for (const place_case &c : kPlaces) {
            SCOPED_TRACE(c.what);
            if (c.stored == 0)
                continue;
            ErrorRecorder errors;
            // The signed offset is added modulo 2^64. With built_at 0, the stored -8 becomes an
            // address 8 bytes below the top of the address space; in the other direction it lands
            // 8 bytes below the build address.
            const void *stored = reinterpret_cast<const void *>(static_cast<uintptr_t>(built_at + c.stored));
            // Starts as some non-null address, so the null expected after a refusal shows that the
            // call itself cleared it.
            const void *place = &image;
            EXPECT_EQ(image_place_bytes(&extent, stored, c.bytes, c.align, &place), c.holds ? 1 : 0);
            if (c.holds) {
                // An accepted place points into the image itself at the same offset, whichever
                // address the image was built at.
                EXPECT_EQ(place, reinterpret_cast<const char *>(image.data()) + c.stored);
                EXPECT_TRUE(raised.empty());
            } else {
                EXPECT_EQ(place, nullptr);
                ASSERT_EQ(raised.size(), 1u);
                EXPECT_EQ(raised[0].text, "memory image: corrupt image\n");
            }
        }
    }
}

TEST(ImagePlace, NullStaysNullAndCountsThatOverflowAreRefused)
{
    std::vector<uint64_t> image(8);
    // The stored words count from null and the bytes lie in the vector, so a stored 8 means byte 8
    // of the image. Setting the name replaces "memory image" in the error text.
    image_extent extent = qv_test::extent_between(nullptr, image.data(), 64);
    extent.name = "tables.img";
    ErrorRecorder errors;
    const uint64_t *place = image.data();
    // A null pointer succeeds whatever its count: 1000 words would never fit in 64 bytes, yet
    // nothing is measured and nothing is raised. The result is cleared rather than left at its
    // former value.
    EXPECT_EQ(image_place<uint64_t>(&extent, nullptr, 1000, &place), 1);
    EXPECT_EQ(place, nullptr);
    EXPECT_TRUE(raised.empty());

    // Seven words from byte 8 end at 8 + 56 = 64, exactly the end of the image. Eight words would
    // end at 72.
    const auto *stored = reinterpret_cast<const uint64_t *>(uintptr_t{8});
    EXPECT_EQ(image_place(&extent, stored, 7, &place), 1);
    EXPECT_EQ(image_place(&extent, stored, 8, &place), 0);
    // The count is 2^62 - 1. Times 8 it wraps to 2^64 - 8, and adding the start of 8 wraps again
    // to 0, which a plain comparison of the end would accept.
    EXPECT_EQ(image_place(&extent, stored, ~uint64_t{0} / 4, &place), 0);   // bytes overflow
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[1].text, "tables.img: corrupt image\n");
}

// ------------------------------------------------------------------ damaged images

namespace {

// One imaged type: its file image, its relocator and what a loaded object must survive.
using image_kind = qv_test::damaged_image_kind;

template <class T, class Build, class Write>
std::string file_image_of(Build build, Write write, void (*release)(T *))
{
    // The object is released before the bytes are returned, so the image has to stand on its own.
    // The caller names T, and release must be a plain function taking just that pointer.
    T *object = build();
    std::string bytes = qv_test::bytes_written_by([&](FILE *stream) { EXPECT_GT(write(stream, object), 0u); });
    release(object);
    return bytes;
}

d_strings *sample_strings()
{
    // Each text is set at the current count, which appends it. The empty string is there on
    // purpose, as a record without characters. The result goes back through free_strings.
    d_strings *v = init_d_strings(4);
    for (const char *text : {"alpha", "", "beta", "gamma"})
        set_at_d_strings(v, get_nb_strings_d_strings(v), text);
    return v;
}

void free_strings(d_strings *v)
{
    // rm_d_strings takes a second argument, so it does not fit the one-argument release pointer
    // that file_image_of expects; this wrapper does.
    rm_d_strings(v, 0);
}

// Each entry gives a name, a maker of the file image, the relocator, a use of the loaded object
// and its release. The uses read past the sample's own size on purpose, because a flipped word may
// change a count and the accessors must still stay inside the image. Four types are released by a
// single qv_free; d_strings and df2_tab have a release of their own.
const image_kind kKinds[] = {
    {"d_string",
     [] { return file_image_of<d_string>([] { return strdup_d_string("some text"); }, serialize_to_file_d_string, free_d_string); },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_d_string(static_cast<const d_string *>(image), extent);
     },
     [](const void *object) {
         const auto *s = static_cast<const d_string *>(object);
         // strlen runs until it meets a NUL, so it would leave the image if a damaged string were
         // accepted without one. Storing into a volatile keeps the call from being optimised away.
         volatile size_t n = strlen(s->buff);   // a buffer, with a NUL within its bytes
         (void)n;
     },
     qv_free},
    {"d_strings",
     [] { return file_image_of<d_strings>(sample_strings, serialize_to_file_d_strings, free_strings); },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_d_strings(static_cast<const d_strings *>(image), extent);
     },
     [](const void *object) {
         const auto *v = static_cast<const d_strings *>(object);
         d_string *text = init_d_string(10);
         // The sample holds four strings, so indexes 4 and 5 ask for ones that are not there in
         // the intact image.
         for (uint32_t i = 0; i < 6; i++)
             get_at_d_strings(text, v, i);
         free_d_string(text);
         findstr_d_strings(v, "beta");
     },
     [](void *object) { free_offset_pointers_d_strings(static_cast<d_strings *>(object)); }},
    {"dl_tab",
     [] {
         return file_image_of<dl_tab>(
             [] {
                 dl_tab *t = init_dl_tab(5);
                 for (uint32_t i = 0; i < 5; i++)
                     set_at_dl_tab(t, i, static_cast<int32_t>(i * 7));
                 return t;
             },
             serialize_to_file_dl_tab, free_dl_tab);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_dl_tab(static_cast<const dl_tab *>(image), extent);
     },
     [](const void *object) {
         // Five entries were written; indexes 5 to 7 lie past them.
         for (uint32_t i = 0; i < 8; i++)
             get_at_dl_tab(static_cast<const dl_tab *>(object), i);
     },
     qv_free},
    {"df_tab",
     [] {
         return file_image_of<df_tab>(
             [] {
                 df_tab *t = init_df_tab(3);
                 set_at_df_tab(t, 2, 1.5f);
                 return t;
             },
             serialize_to_file_df_tab, free_df_tab);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_df_tab(static_cast<const df_tab *>(image), extent);
     },
     [](const void *object) {
         float sum = 0;
         // Three entries were written, and a null slot is accepted as the answer for an index
         // outside the table.
         for (uint32_t i = 0; i < 5; i++)
             if (const float *slot = get_at_df_tab(static_cast<const df_tab *>(object), i))
                 sum += *slot;
         (void)sum;
     },
     qv_free},
    {"do_tab",
     [] {
         return file_image_of<do_tab>(
             [] {
                 do_tab *t = init_do_tab(3, 12);
                 set_at_do_tab(t, 1, "eleven chars", 12);
                 return t;
             },
             serialize_to_file_do_tab, free_do_tab);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_do_tab(static_cast<const do_tab *>(image), extent);
     },
     [](const void *object) {
         const auto *t = static_cast<const do_tab *>(object);
         for (uint32_t i = 0; i < 5; i++)
             if (const void *record = get_at_do_tab(t, i)) {
                 // The width comes from the loaded image and may be damaged. Capping the copy at
                 // 64 protects this local buffer, while the memcpy still touches the record's
                 // first bytes to show they can be read.
                 char copy[64];
                 memcpy(copy, record, t->width < sizeof copy ? t->width : sizeof copy);
             }
     },
     qv_free},
    {"df2_tab",
     [] {
         return file_image_of<df2_tab>(
             [] {
                 df2_tab *t = init_df2_tab(5);
                 set_at_df2_tab(t, 1, 0, 0.25f);
                 set_at_df2_tab(t, 3, 2, 8.5f);
                 return t;
             },
             serialize_to_file_df2_tab, free_df2_tab);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_df2_tab(static_cast<const df2_tab *>(image), extent);
     },
     [](const void *object) {
         float sum = 0;
         // The grid covers rows that were never set, such as 0 and 2, as well as cells beyond
         // those that were written.
         for (uint32_t row = 0; row < 6; row++)
             for (uint32_t column = 0; column < 4; column++)
                 sum += get_at_df2_tab(static_cast<const df2_tab *>(object), row, column);
         (void)sum;
     },
     [](void *object) { free_offset_pointers_df2_tab(static_cast<df2_tab *>(object)); }},
};

class DamagedTableImage : public testing::TestWithParam<image_kind> {};

}  // namespace

// The intact image loads; every cut is refused; a flipped word is refused or loads into an
// object that is safe to use. Each refusal raises exactly one corruption error.
TEST_P(DamagedTableImage, IsRefusedOrSafeNeverReadOutside)
{
    qv_test::check_damaged_images(GetParam());
}

// The kind's name becomes part of the test name, so a new entry in kKinds needs a unique one made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryTableImage, DamagedTableImage, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<image_kind> &info) { return std::string(info.param.name); });

namespace {

// Rows 0, 2 and 4 missing; the last row longer than the others.
df2_tab *sparse_df2_tab()
{
    // The values set here and in the builders below decide the bytes behind the digests in
    // kPinned. Changing one of them makes KeepsItsExactBytes fail although no image format has
    // changed.
    df2_tab *t = init_df2_tab(5);
    set_at_df2_tab(t, 1, 0, 0.25f);
    set_at_df2_tab(t, 3, 2, 8.5f);
    set_at_df2_tab(t, 5, 6, -1.0f);
    return t;
}

d_string *some_text()
{
    return strdup_d_string("some text");
}

dl_tab *sevens()
{
    dl_tab *t = init_dl_tab(5);
    for (uint32_t i = 0; i < 5; i++)
        set_at_dl_tab(t, i, static_cast<int32_t>(i * 7));
    return t;
}

df_tab *one_float()
{
    df_tab *t = init_df_tab(3);
    set_at_df_tab(t, 2, 1.5f);
    return t;
}

do_tab *one_item()
{
    do_tab *t = init_do_tab(3, 12);
    set_at_do_tab(t, 1, "eleven chars", 12);
    return t;
}

// Both images of one object from Make: as a file writes it, and as a buffer holds it.
template <class T, auto Make, auto Write, auto Mem, auto Serialize, auto Release> std::string file_pin()
{
    // Mem and Serialize are unused here. Both pins take the same parameter list so that pin can
    // hand its own arguments to either one unchanged.
    return file_image_of<T>(Make, Write, Release);
}
template <class T, auto Make, auto Write, auto Mem, auto Serialize, auto Release> std::string buffer_pin()
{
    return qv_test::buffer_image_of<T>(Make, Mem, Serialize, Release);
}
// The functions are template arguments rather than captured values, so file_pin and buffer_pin
// become ordinary functions without parameters that can be stored in the table.
template <class T, auto Make, auto Write, auto Mem, auto Serialize, auto Release>
qv_test::pinned_image pin(const char *name, uint64_t digest)
{
    return {name, file_pin<T, Make, Write, Mem, Serialize, Release>, buffer_pin<T, Make, Write, Mem, Serialize, Release>,
            digest};
}

// The last value of each entry is the digest expected for that object's images. The df2_tab entry
// spells out with lambdas what pin builds for the others.
const qv_test::pinned_image kPinned[] = {
    {"df2_tab", [] { return file_image_of<df2_tab>(sparse_df2_tab, serialize_to_file_df2_tab, free_df2_tab); },
     [] {
         return qv_test::buffer_image_of<df2_tab>(sparse_df2_tab, mem_df2_tab, serialize_df2_tab, free_df2_tab);
     },
     0x194c9d196b735c91ull},
    pin<d_string, some_text, serialize_to_file_d_string, mem_d_string, serialize_d_string, free_d_string>(
        "d_string", 0x1718650f1c7996eeull),
    pin<d_strings, sample_strings, serialize_to_file_d_strings, mem_d_strings, serialize_d_strings, free_strings>(
        "d_strings", 0xb0e5cb1c8e93a957ull),
    pin<dl_tab, sevens, serialize_to_file_dl_tab, mem_dl_tab, serialize_dl_tab, free_dl_tab>(
        "dl_tab", 0x90b6da73687fa401ull),
    pin<df_tab, one_float, serialize_to_file_df_tab, mem_df_tab, serialize_df_tab, free_df_tab>(
        "df_tab", 0x300fd2decfa69c3eull),
    pin<do_tab, one_item, serialize_to_file_do_tab, mem_do_tab, serialize_do_tab, free_do_tab>(
        "do_tab", 0x2ab46e17b04c9b8eull),
};

class PinnedTableImage : public testing::TestWithParam<qv_test::pinned_image> {};

}  // namespace

// Images stored on disk are read in place: their bytes never change.
TEST_P(PinnedTableImage, KeepsItsExactBytes)
{
    // A failure here means the bytes for an unchanged object have moved, so images already on disk
    // would no longer match what the code expects.
    qv_test::check_pinned_image(GetParam());
}

INSTANTIATE_TEST_SUITE_P(TableImages, PinnedTableImage, testing::ValuesIn(kPinned),
                         [](const testing::TestParamInfo<qv_test::pinned_image> &info) {
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------------ top-level files

namespace {

// A top-level type on the field walk: the five top words, a count and an int array.
struct counted_image {
    // The five words take bytes 0 to 39, value_count lies at 40 and values at 48, which makes the
    // record 56 bytes.
    mmap_top_words top;
    uint64_t value_count;
    int32_t *values;
};

uint64_t value_bytes(const counted_image *record)
{
    // Worked out from the record's own count: 8 values give 32 bytes, so the whole image is 56 +
    // 32 = 88 bytes.
    return record->value_count * sizeof(int32_t);
}

// The one pointer of the record. Sizing, both writers and the relocation walk this same table, so
// a pointer added to counted_image needs an entry here to be laid, checked and moved with the
// rest.
const image_field<counted_image> kCountedFields[] = {
    image_array<counted_image>(offsetof(counted_image, values), value_bytes)};

void fill_counted(counted_image *record, const counted_image *object)
{
    // Only the count words are taken from the object. Words that belong to a live object, such as
    // its region, are not copied, and the values pointer is left to the field walk.
    record->top.count = object->top.count;
    record->value_count = object->value_count;
}

uint64_t mem_counted(const counted_image *object)
{
    return mem_image_fields(object, kCountedFields);
}

uint64_t serialize_counted(void *buffer, const counted_image *object)
{
    const uint64_t bytes = serialize_image_fields(buffer, object, kCountedFields, {fill_counted});
    // The pointers in a memory image are addresses in this buffer, so the image has to record
    // where it was built for the loader to work out how far to move them. The file writer below
    // sets no such address.
    static_cast<counted_image *>(buffer)->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return bytes;
}

uint64_t serialize_to_file_counted(FILE *file, const counted_image *object)
{
    return serialize_to_file_image_fields(file, object, kCountedFields, {fill_counted});
}

counted_image *offset_pointers_counted(const counted_image *image, const image_extent *extent, plmr *region)
{
    counted_image record;
    // The record is checked and relocated on the stack first, so a refused image returns before
    // anything is allocated for the copy.
    if (!relocate_image_record(extent, image, &record, region, kCountedFields))
        return nullptr;
    // With a region the copy lives as long as the region does. Without one it comes from the heap
    // and the caller has to release it.
    auto *copy = static_cast<counted_image *>(region != nullptr ? plmr_alloc(region, sizeof record)
                                                                 : qv_alloc(sizeof record));
    if (copy != nullptr)
        *copy = record;
    return copy;
}

constexpr mmap_image_type kCountedType =
    make_mmap_image_type<counted_image, mem_counted, serialize_counted, serialize_to_file_counted,
                         offset_pointers_counted>();

}  // namespace

TEST(MappedImageFile, DamagedFileIsRefusedNamingIt)
{
    int32_t values[] = {3, 1, 4, 1, 5, 9, 2, 6};
    counted_image object{};
    object.top.count = 1;
    object.value_count = 8;
    object.values = values;
    ScratchDir dir;
    const std::string path = dir.at("counted.img");
    // Both ways of saving use the same path, so the second pass also replaces the cut file that
    // the first one left.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "written directly" : "built in memory");
        ASSERT_EQ(direct ? create_mmapfile_direct_image(&object, path.c_str(), &kCountedType)
                         : create_mmapfile_image(&object, path.c_str(), nullptr, &kCountedType),
                  1);
        auto *loaded = static_cast<counted_image *>(get_mmap_image(path.c_str(), &kCountedType));
        ASSERT_NE(loaded, nullptr);
        // The last of the eight values, which shows that the array is reachable up to its end
        // before the file is cut.
        EXPECT_EQ(loaded->values[7], 6);
        free_mmap_image(loaded);

        // Cut inside the values: the record holds, its array does not.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(sizeof(counted_image) + 16)), 0);
        // 56 + 16 = 72 of the 88 bytes are left, so four of the eight values are missing.
        ErrorRecorder errors;
        EXPECT_EQ(get_mmap_image(path.c_str(), &kCountedType), nullptr);
        ASSERT_EQ(raised.size(), 1u) << joined(raised);
        EXPECT_EQ(raised[0].text, path + ": corrupt image\n");
    }
}

// Callers release what a failed relocation left in their copy: its fields must never be
// left as they were, even when the record itself is refused.
TEST(MappedImageFile, ARefusedRecordLeavesItsCopyWithoutParts)
{
    std::vector<uint64_t> image(8, 0);
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), 16);
    counted_image copy;
    // Filled with a pattern, so that a pointer the relocation never touched would show up as
    // non-null rubbish instead of passing for a cleared one.
    memset(static_cast<void *>(&copy), 0xA5, sizeof copy);
    ErrorRecorder errors;
    EXPECT_EQ(relocate_image_record(&extent, reinterpret_cast<const counted_image *>(image.data()), &copy, nullptr,
                                    kCountedFields),
              0);   // the record is 56 bytes, the extent 16
    EXPECT_EQ(copy.values, nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "memory image: corrupt image\n");
}

// ------------------------------------------------------------------ reproducible bytes

// Objects equal in content but not in their history (a region's pool word, a heap table)
// give the same image bytes, in memory and in a file.
TEST(ImageBytes, DependOnlyOnTheContent)
{
    plmr *region = init_plmr(4096);
    dl_tab *heap_table = init_dl_tab(4);
    dl_tab *region_table = init_dl_tab_with_plmr(4, region);
    d_string *heap_text = strdup_d_string("same");
    d_string *region_text = init_d_string_with_plmr(5, region);   // capacity 5, as strdup's
    for (uint32_t i = 0; i < 4; i++) {
        set_at_dl_tab(heap_table, i, static_cast<int32_t>(i + 1));
        set_at_dl_tab(region_table, i, static_cast<int32_t>(i + 1));
    }
    // The text is written straight into the buffer, so the length has to be set by hand. Capacity
    // 5 holds the four letters and the NUL.
    strcpy(region_text->buff, "same");
    region_text->length = 4;
    ASSERT_EQ(heap_text->capacity, region_text->capacity);
    auto in_memory = [](auto serialize, auto mem, const auto *object) {
        // The block is counted in 8-byte words and starts zeroed, so a byte the serializer leaves
        // alone compares equal in both images.
        std::vector<uint64_t> block(mem(object) / 8, 0);
        serialize(block.data(), object);
        // Pointers name the buffer: compare only what does not.
        return std::string(reinterpret_cast<const char *>(block.data()), block.size() * 8);
    };
    // In the file form the pointers do not depend on where the table lived, so the whole files can
    // be compared.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_dl_tab(f, heap_table); }),
              qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_dl_tab(f, region_table); }));
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_d_string(f, heap_text); }),
              qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_d_string(f, region_text); }));
    const std::string heap_image = in_memory(serialize_dl_tab, mem_dl_tab, heap_table);
    const std::string region_image = in_memory(serialize_dl_tab, mem_dl_tab, region_table);
    // Bytes 8 to 15 hold the values pointer, which names each image's own buffer. The word before
    // it and all that follows must be equal.
    EXPECT_EQ(heap_image.substr(16), region_image.substr(16));   // past the values pointer
    EXPECT_EQ(heap_image.substr(0, 8), region_image.substr(0, 8));
    free_dl_tab(heap_table);
    free_d_string(heap_text);
    // Releases region_table and region_text as well, which is why only the two heap objects are
    // freed one by one.
    free_plmr(region);
}
