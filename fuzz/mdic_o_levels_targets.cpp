// The stored records and memory images of the Arabic dictionary by levels and the Korean
// dictionary by groups: the first byte chooses the stream reader or the image loader, and
// whatever loads is asked for roots so that a part left unchecked would show.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvmrph/mdic_o/arabic_mdic.h"
#include "qvmrph/mdic_o/korean_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/mdic_o_levels_samples.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_mapped_image;
using qv_fuzz::selected;
using qv_fuzz::TempFile;

namespace {

const char *const kArabicProbes[] = {"ktb", "wktb", "ktbha", "items", "zzz", "\xD9\x83\xD9\x8E\xD8\xAA", ""};
const char *const kKoreanProbes[] = {"학교", "학교도서관", "학교관", "갔다", "다", ""};

void ask(const mdic_o *d, const char *const *probes, size_t n)
{
    d_strings *roots = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    for (size_t i = 0; roots != nullptr && tags != nullptr && i < n; i++)
        get_roots_mdic_o(roots, tags, probes[i], d);
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
}

TempFile list_file(const char *text)
{
    return TempFile(reinterpret_cast<const uint8_t *>(text), strlen(text));
}

arabic_mdic *sample_arabic()
{
    TempFile stems = list_file("ktb,0\ndrs,1\nzzz,7\nitems,2\n");
    TempFile prefixes = list_file("w\nal\n");
    TempFile suffixes = list_file("ha\nh a\n");
    TempFile infos = list_file("ktb:V,ktb:N\ndrs:V\nx:N,,y:V,\n");
    const mdic_o_levels_test::level_paths first = {stems.path(), prefixes.path(), suffixes.path(), infos.path()};
    mdic_o_levels_test::level_paths second = first;
    second[1] = "";
    return mdic_o_levels_test::arabic_of_paths({first, second});
}

korean_mdic *sample_korean()
{
    TempFile nouns = list_file("학교,학교/N/0\n가,가/N/0,가/N/3\n");
    TempFile finals = list_file("도서관,도서관/N/0\n관,관/N/0\n갔다,/E,/F/0\n다,/E/0\n");
    return mdic_o_levels_test::korean_of_paths({{nouns.path(), finals.path()}, {finals.path()}}, nullptr);
}

}   // namespace

QV_FUZZ_TARGET(arabic_mdic)
{
    register_qvmrph_kinds();
    set_no_dicnum_trace(1);
    if (size > 0 && data[0] % 2 == 0) {
        MemFile in(data + 1, size - 1);
        arabic_mdic *d = fread_arabic_mdic(in.get());
        if (d != nullptr)
            ask(&d->head, kArabicProbes, std::size(kArabicProbes));
        free_arabic_mdic(d);
        return 0;
    }
    return read_mapped_image(data, size, 2, [](unsigned, const void *map, const image_extent *extent) {
        arabic_mdic *d = offset_pointers_arabic_mdic(static_cast<const arabic_mdic *>(map), extent);
        if (d != nullptr)
            ask(&d->head, kArabicProbes, std::size(kArabicProbes));
        free_arabic_mdic(d);
    });
}

QV_FUZZ_SEEDS(arabic_mdic)
{
    register_qvmrph_kinds();
    set_no_dicnum_trace(1);
    arabic_mdic *d = sample_arabic();
    if (d == nullptr)
        return;
    sink.add(selected(0, bytes_written([&](FILE *f) { return fwrite_arabic_mdic(d, f) == 1; })));
    sink.add(selected(1, bytes_written([&](FILE *f) { return serialize_to_file_arabic_mdic(f, d) != 0; })));
    free_arabic_mdic(d);
}

QV_FUZZ_TARGET(korean_mdic)
{
    register_qvmrph_kinds();
    set_no_dicnum_trace(1);
    if (size > 0 && data[0] % 2 == 0) {
        MemFile in(data + 1, size - 1);
        korean_mdic *d = fread_korean_mdic(in.get());
        if (d != nullptr)
            ask(&d->head, kKoreanProbes, std::size(kKoreanProbes));
        free_korean_mdic(d);
        return 0;
    }
    return read_mapped_image(data, size, 2, [](unsigned, const void *map, const image_extent *extent) {
        korean_mdic *d = offset_pointers_korean_mdic(static_cast<const korean_mdic *>(map), extent);
        if (d != nullptr)
            ask(&d->head, kKoreanProbes, std::size(kKoreanProbes));
        free_korean_mdic(d);
    });
}

QV_FUZZ_SEEDS(korean_mdic)
{
    register_qvmrph_kinds();
    set_no_dicnum_trace(1);
    korean_mdic *d = sample_korean();
    if (d == nullptr)
        return;
    sink.add(selected(0, bytes_written([&](FILE *f) { return fwrite_korean_mdic(d, f) == 1; })));
    sink.add(selected(1, bytes_written([&](FILE *f) { return serialize_to_file_korean_mdic(f, d) != 0; })));
    free_korean_mdic(d);
}
