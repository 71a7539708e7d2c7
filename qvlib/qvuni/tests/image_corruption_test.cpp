// Damaged memory images of the case and punctuation mappings: cut or with a word flipped,
// an image either relocates into a mapping that answers safely or is refused with one
// corruption error; no byte outside the image is ever read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/case_mapping.h"

using qv_test::ErrorRecorder;

namespace {

std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

// Tables that stop after Latin-1 keep the images small enough to damage at every word.
case_mapping *latin1_case_mapping()
{
    // Replaces both default tables with tables of 256 entries, then fills the two directions as
    // mirrors: 'A' (65) maps to 97 in lower, and 97 back to 65 in upper. The caller releases the
    // mapping.
    case_mapping *cm = init_case_mapping();
    for (dl_tab **table : {&cm->lower, &cm->upper}) {
        // The table made by init_case_mapping is freed first, since the pointer to it is
        // overwritten next.
        free_dl_tab(*table);
        *table = init_dl_tab(256);
    }
    for (int32_t c = 'A'; c <= 'Z'; c++) {
        set_at_dl_tab(cm->lower, static_cast<uint32_t>(c), c + 32);
        set_at_dl_tab(cm->upper, static_cast<uint32_t>(c + 32), c);
    }
    // One pair outside ASCII, used by the checks below through its two-byte UTF-8 form C3 89 and
    // C3 A9.
    set_at_dl_tab(cm->lower, 0xC9, 0xE9);
    set_at_dl_tab(cm->upper, 0xE9, 0xC9);
    return cm;
}

uni_punc_mapping *small_punc_mapping()
{
    uni_punc_mapping *pm = init_uni_punc_mapping();
    // The same exchange as for the case tables: free the default map, then put in one of 300
    // entries, with room for the three keys set below.
    free_dl_tab(pm->map);
    pm->map = init_dl_tab(300);
    set_at_dl_tab(pm->map, 0xAB, '"');
    set_at_dl_tab(pm->map, 0xBB, '"');
    set_at_dl_tab(pm->map, 0x2D, '-');
    return pm;
}

using image_kind = qv_test::damaged_image_kind;

// One row per kind of image: its name, a function that builds the intact bytes, one that relocates
// an image in place or returns null, one that uses the result, and one that releases it. The use
// step discards the answers, as a damaged table may hold any value; what counts is that no read
// leaves the image.
const image_kind kKinds[] = {
    {"case_mapping",
     [] {
         case_mapping *cm = latin1_case_mapping();
         std::string bytes =
             qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_case_mapping(f, cm), 0u); });
         // The image is complete by now, so the mapping it came from can go.
         rm_case_mapping(cm, 0);
         return bytes;
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_case_mapping(image, extent);
     },
     [](const void *object) {
         const auto *cm = static_cast<const case_mapping *>(object);
         // Runs past the 256 entries on purpose: from 259 on the keys lie outside the tables and
         // the lookup must handle that itself.
         for (uint32_t c = 0; c < 300; c += 7) {
             (void)get_lower_case_mapping(cm, c);
             (void)get_upper_case_mapping(cm, c);
         }
         d_string *out = init_d_string(16);
         // The texts hold a two-byte letter besides ASCII, so a mapped value taken from a damaged
         // table also has to pass through the UTF-8 encoder.
         tolower_all_utf8_char_case_mapping(out, "Caf\xC3\x89 AU LAIT", cm);
         toupper_all_utf8_char_case_mapping(out, "caf\xC3\xA9 au lait", cm);
         (void)isupper_utf8_char_case_mapping("\xC3\x89t\xC3\xA9", cm);
         free_d_string(out);
     },
     [](void *object) {
         // The use count comes from the image, damaged too: drop every use at once.
         auto *cm = static_cast<case_mapping *>(object);
         // Without this a large count left by the damage would make the release below only count
         // down, and the memory would never be given back.
         cm->count = 0;
         // A relocated mapping is released under the mapped owner, whereas those built in memory
         // are released under owner 0.
         rm_case_mapping(cm, CASE_MAPPING_MAPPED_OWNER);
     }},
    {"uni_punc_mapping",
     [] {
         uni_punc_mapping *pm = small_punc_mapping();
         std::string bytes =
             qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_uni_punc_mapping(f, pm), 0u); });
         rm_uni_punc_mapping(pm, 0);
         return bytes;
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_uni_punc_mapping(image, extent);
     },
     [](const void *object) {
         const auto *pm = static_cast<const uni_punc_mapping *>(object);
         // Goes past the 300 entries of the map, the first key outside being 300 itself.
         for (uint32_t c = 0; c < 400; c += 3)
             (void)get_uni_punc_mapping_value(pm, c);
     },
     [](void *object) { rm_uni_punc_mapping(static_cast<uni_punc_mapping *>(object), CASE_MAPPING_MAPPED_OWNER); }},
};

class DamagedMappingImage : public testing::TestWithParam<image_kind> {};

}  // namespace

TEST_P(DamagedMappingImage, IsRefusedOrSafeNeverReadOutside)
{
    qv_test::check_damaged_images(GetParam());
}

// The row's name becomes part of the test name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryMappingImage, DamagedMappingImage, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<image_kind> &info) { return std::string(info.param.name); });

namespace {

// A mapping whose upper table is absent: its place stays 0 and no image follows for it.
case_mapping *lower_only_case_mapping()
{
    case_mapping *cm = latin1_case_mapping();
    // The table is freed and the pointer cleared, so that neither the writer nor the later release
    // touches it again.
    free_dl_tab(cm->upper);
    cm->upper = nullptr;
    return cm;
}

// Fixes the owner to 0, giving a release function with the mapping as its only argument, the shape
// in which it is handed to buffer_image_of.
void drop_case_mapping(case_mapping *cm)
{
    rm_case_mapping(cm, 0);
}

void drop_punc_mapping(uni_punc_mapping *pm)
{
    rm_uni_punc_mapping(pm, 0);
}

// The builder is a template argument, so each instance is a function without parameters and can
// stand directly in a row of kPinned. The same holds for the buffer form below.
template <case_mapping *(*Make)()> std::string case_file_image()
{
    case_mapping *cm = Make();
    std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_case_mapping(f, cm), 0u); });
    drop_case_mapping(cm);
    return bytes;
}

template <case_mapping *(*Make)()> std::string case_buffer_image()
{
    // Works from the size function, the buffer writer and the release function of the mapping,
    // where case_file_image goes through a stream.
    return qv_test::buffer_image_of<case_mapping>(Make, mem_case_mapping, serialize_case_mapping, drop_case_mapping);
}

// Each row gives two ways to make the same image, through a file and through a buffer, and the
// constant checked against it. A change to a builder above, even of a single entry, changes the
// image and so fails the row.
const qv_test::pinned_image kPinned[] = {
    {"case_mapping", case_file_image<latin1_case_mapping>, case_buffer_image<latin1_case_mapping>, 0xd3c4dad1c42860e5ull},
    {"case_mapping_lower_only", case_file_image<lower_only_case_mapping>, case_buffer_image<lower_only_case_mapping>,
     0x42e0085b61503edull},
    {"uni_punc_mapping",
     [] {
         uni_punc_mapping *pm = small_punc_mapping();
         std::string bytes =
             qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_uni_punc_mapping(f, pm), 0u); });
         drop_punc_mapping(pm);
         return bytes;
     },
     [] {
         return qv_test::buffer_image_of<uni_punc_mapping>(small_punc_mapping, mem_uni_punc_mapping,
                                                           serialize_uni_punc_mapping, drop_punc_mapping);
     },
     0xe626b1c30c51f8deull},
};

class PinnedMappingImage : public testing::TestWithParam<qv_test::pinned_image> {};

}  // namespace

// Images stored on disk are read in place: their bytes never change.
TEST_P(PinnedMappingImage, KeepsItsExactBytes)
{
    // A failure here means that images already stored would no longer match what the code writes.
    qv_test::check_pinned_image(GetParam());
}

INSTANTIATE_TEST_SUITE_P(MappingImages, PinnedMappingImage, testing::ValuesIn(kPinned),
                         [](const testing::TestParamInfo<qv_test::pinned_image> &info) {
                             return std::string(info.param.name);
                         });
