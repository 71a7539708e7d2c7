// Readers of the per-language word dictionaries: the segmenting dictionaries' shared body
// and their memory image, and the Thai dictionary's body and image. Whatever is read is
// walked through every list and string, and the Thai one is asked for a few words, so
// that an offset or count left unchecked would show.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/th_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"

using qv_fuzz::MemFile;
using qv_fuzz::select_reader;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::TempFile;

namespace {

void use_strings(const int32_t *const *lists, const uint32_t *counts, uint32_t nb, const d_string *text)
{
    volatile size_t total = 0;
    for (uint32_t k = 0; k < nb; k++)
        for (uint32_t i = 0; i < counts[k]; i++)
            total = total + strlen(text->buff + lists[k][i]);
}

// Walks f over word and reads the entries its matches name, as the segmentation walk does
// (which bounds the entry numbers itself).
void use_matches(fso *f, const char *word, const int32_t *const *lists, const uint32_t *counts, uint32_t nb,
                 const d_string *text)
{
    if (f == nullptr)
        return;
    dl_tab *ends = init_dl_tab(16);
    dl_tab *infos = init_dl_tab(16);
    volatile size_t total = 0;
    const uint32_t n = ends != nullptr && infos != nullptr ? match_fso_mdic_o(f, word, 0, ends, infos) : 0;
    for (uint32_t i = 0; i < n; i++) {
        const auto k = static_cast<uint32_t>(get_at_dl_tab(infos, i));
        if (k >= nb)
            continue;
        for (uint32_t j = 0; j < counts[k]; j++)
            total = total + strlen(text->buff + lists[k][j]);
    }
    free_dl_tab(ends);
    free_dl_tab(infos);
}

void use_seg(const seg_mdic *d)
{
    if (d == nullptr)
        return;
    use_strings(d->affix_strings, d->affix_counts, d->nb_affix_entries, d->text);
    use_strings(d->entry_stems, d->entry_counts, d->nb_entries, d->text);
    use_strings(d->entry_tags, d->entry_counts, d->nb_entries, d->text);
    for (const char *word : {"abc", "kitab", "2024", "al", "xxx"}) {
        use_matches(d->stem_fso, word, d->entry_tags, d->entry_counts, d->nb_entries, d->text);
        use_matches(d->affix_fso, word, d->affix_strings, d->affix_counts, d->nb_affix_entries, d->text);
    }
}

void use_th(const th_mdic *d)
{
    if (d == nullptr)
        return;
    use_strings(d->entry_roots, d->entry_counts, d->nb_entries, d->text);
    use_strings(d->entry_tags, d->entry_counts, d->nb_entries, d->text);
    d_strings *roots = init_d_strings(4);
    d_strings *tags = init_d_strings(4);
    for (const char *word : {"abc", "ab", "", "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99"})
        get_roots_th_mdic(roots, tags, word, d);
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
}

// An image laid at offset 0 in an 8-aligned copy of the bytes.
std::vector<uint64_t> aligned_copy(const Selected &s, image_extent *extent)
{
    std::vector<uint64_t> words(s.size / 8 + 1, 0);
    if (s.size > 0)
        std::memcpy(words.data(), s.data, s.size);
    *extent = image_extent_of(words.data(), s.size, 0, nullptr);
    return words;
}

// A temporary file holding text, handed to use by its path.
void with_list(const std::string &text, const std::function<void(const char *)> &use)
{
    TempFile list(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (list.ok())
        use(list.path());
}

// One input to the body reader (choice 0) or the image relocation (choice 1) of a kind,
// whatever is read used and then freed.
template <class D>
int read_either(const uint8_t *data, size_t size, D *(*read)(FILE *), void (*use)(const D *), void (*free)(D *),
                D *(*relocate)(const void *, const image_extent *), void (*release)(D *, plmr *))
{
    register_qvmrph_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        D *d = read(in.get());
        use(d);
        free(d);
        return 0;
    }
    image_extent extent;
    std::vector<uint64_t> words = aligned_copy(s, &extent);
    D *d = relocate(words.data(), &extent);
    use(d);
    release(d, nullptr);
    return 0;
}

// Seeds of both choices from a built dictionary (none when the build failed).
template <class D>
void add_both(qv_fuzz::SeedSink &sink, const D *d, int (*write)(const D *, FILE *),
              uint64_t (*write_image)(FILE *, const D *))
{
    if (d == nullptr)
        return;
    sink.add(selected(0, qv_fuzz::bytes_written([d, write](FILE *f) { return write(d, f) == 1; })));
    sink.add(selected(1, qv_fuzz::bytes_written([d, write_image](FILE *f) { return write_image(f, d) != 0; })));
}

seg_mdic *read_ar_body(FILE *file)
{
    return fread_seg_mdic_body(file, MDIC_O_AR_SEG);
}

const char kStems[] = "abc,x:N\nabc,y:V\nkitab,k:N\n";
const char kThai[] = "abc,x:N\nabc,y:V\n\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99,k:V\n";

}  // namespace

QV_FUZZ_TARGET(seg_mdic)
{
    return read_either<seg_mdic>(data, size, read_ar_body, use_seg, free_seg_mdic, offset_pointers_seg_mdic,
                                 rm_offset_seg_mdic);
}

QV_FUZZ_SEEDS(seg_mdic)
{
    register_qvmrph_kinds();
    with_list(kStems, [&sink](const char *stems) {
        with_list("al,a,b,\n", [&sink, stems](const char *affixes) {
            seg_mdic *d = build_def_mdic(stems, affixes, nullptr, nullptr);
            add_both<seg_mdic>(sink, d, fwrite_seg_mdic_body, serialize_to_file_seg_mdic);
            free_seg_mdic(d);
        });
    });
    // Every part present: pattern entries, both flagged automata, directly indexed forms.
    with_list(kStems, [&sink](const char *stems) {
        with_list("/NUM,[0-9]+\n", [&sink, stems](const char *patterns) {
            with_list("al,a,b,\nwa,w\n", [&sink, stems, patterns](const char *affixes) {
                with_list("q,x+\n", [&sink, stems, patterns, affixes](const char *affix_patterns) {
                    with_list("N/\nP/N/\n", [&sink, stems, patterns, affixes, affix_patterns](const char *sequences) {
                        seg_mdic *d = build_ar_mdic(stems, patterns, affixes, affix_patterns, sequences, nullptr);
                        add_both<seg_mdic>(sink, d, fwrite_seg_mdic_body, serialize_to_file_seg_mdic);
                        free_seg_mdic(d);
                    });
                });
            });
        });
    });
}

QV_FUZZ_TARGET(th_mdic)
{
    return read_either<th_mdic>(data, size, fread_th_mdic, use_th, free_th_mdic, offset_pointers_th_mdic,
                                rm_offset_th_mdic);
}

QV_FUZZ_SEEDS(th_mdic)
{
    register_qvmrph_kinds();
    with_list(kThai, [&sink](const char *list) {
        th_mdic *d = build_th_mdic(list, nullptr);
        add_both<th_mdic>(sink, d, fwrite_th_mdic, serialize_to_file_th_mdic);
        free_th_mdic(d);
    });
}
