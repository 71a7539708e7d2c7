// The stored records and memory images of the Arabic dictionary by levels and the Korean
// dictionary by groups: the first byte chooses the stream reader or the image loader, and
// whatever loads is asked for roots so that a part left unchecked would show.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvmrph/mdic_o/arabic_mdic.h"
#include "qvmrph/mdic_o/korean_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/mdic_o_levels_samples.h"
#include "qvstd/d_strings.h"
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

// The calls of one kind over its record D and the words asked of whatever loads.
template <typename D> struct kind_calls {
    D *(*read)(FILE *file);
    D *(*relocate)(const D *image, const image_extent *extent);
    int (*write)(const D *d, FILE *file);
    uint64_t (*to_file)(FILE *file, const D *d);
    void (*free)(D *d);
    const char *const *probes;
    size_t nb_probes;
};

// An even first byte: the rest is a stream body; otherwise an image, mapped or copied.
template <typename D> int load_and_ask(const uint8_t *data, size_t size, const kind_calls<D> &k)
{
    register_qvmrph_kinds();
    set_no_dicnum_trace(1);
    if (size > 0 && data[0] % 2 == 0) {
        MemFile in(data + 1, size - 1);
        D *d = k.read(in.get());
        if (d != nullptr)
            ask(&d->head, k.probes, k.nb_probes);
        k.free(d);
        return 0;
    }
    return read_mapped_image(data, size, 2, [&k](unsigned, const void *map, const image_extent *extent) {
        D *d = k.relocate(static_cast<const D *>(map), extent);
        if (d != nullptr)
            ask(&d->head, k.probes, k.nb_probes);
        k.free(d);
    });
}

// The sample's stream body (selector 0) and its image (selector 1).
template <typename D> void add_seeds(qv_fuzz::SeedSink &sink, D *d, const kind_calls<D> &k)
{
    if (d == nullptr)
        return;
    sink.add(selected(0, bytes_written([&](FILE *f) { return k.write(d, f) == 1; })));
    sink.add(selected(1, bytes_written([&](FILE *f) { return k.to_file(f, d) != 0; })));
    k.free(d);
}

const kind_calls<arabic_mdic> kArabic = {fread_arabic_mdic, offset_pointers_arabic_mdic, fwrite_arabic_mdic,
                                         serialize_to_file_arabic_mdic, free_arabic_mdic, kArabicProbes,
                                         std::size(kArabicProbes)};
const kind_calls<korean_mdic> kKorean = {fread_korean_mdic, offset_pointers_korean_mdic, fwrite_korean_mdic,
                                         serialize_to_file_korean_mdic, free_korean_mdic, kKoreanProbes,
                                         std::size(kKoreanProbes)};

}   // namespace

QV_FUZZ_TARGET(arabic_mdic)
{
    return load_and_ask(data, size, kArabic);
}

QV_FUZZ_SEEDS(arabic_mdic)
{
    register_qvmrph_kinds();
    set_no_dicnum_trace(1);
    add_seeds(sink, sample_arabic(), kArabic);
}

QV_FUZZ_TARGET(korean_mdic)
{
    return load_and_ask(data, size, kKorean);
}

QV_FUZZ_SEEDS(korean_mdic)
{
    register_qvmrph_kinds();
    set_no_dicnum_trace(1);
    add_seeds(sink, sample_korean(), kKorean);
}
