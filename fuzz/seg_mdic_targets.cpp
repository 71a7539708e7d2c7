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

const char kStems[] = "abc,x:N\nabc,y:V\nkitab,k:N\n";
const char kThai[] = "abc,x:N\nabc,y:V\n\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99,k:V\n";

}  // namespace

QV_FUZZ_TARGET(seg_mdic)
{
    register_qvmrph_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        seg_mdic *d = fread_seg_mdic_body(in.get(), MDIC_O_AR_SEG);
        use_seg(d);
        free_seg_mdic(d);
        return 0;
    }
    image_extent extent;
    std::vector<uint64_t> words = aligned_copy(s, &extent);
    seg_mdic *d = offset_pointers_seg_mdic(words.data(), &extent);
    use_seg(d);
    rm_offset_seg_mdic(d, nullptr);
    return 0;
}

QV_FUZZ_SEEDS(seg_mdic)
{
    register_qvmrph_kinds();
    with_list(kStems, [&sink](const char *stems) {
        with_list("al,a,b,\n", [&sink, stems](const char *affixes) {
            seg_mdic *d = build_def_mdic(stems, affixes, nullptr, nullptr);
            if (d != nullptr) {
                sink.add(selected(0, qv_fuzz::bytes_written([d](FILE *f) { return fwrite_seg_mdic_body(d, f) == 1; })));
                sink.add(selected(1, qv_fuzz::bytes_written([d](FILE *f) { return serialize_to_file_seg_mdic(f, d) != 0; })));
            }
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
                        if (d != nullptr) {
                            sink.add(selected(0, qv_fuzz::bytes_written([d](FILE *f) { return fwrite_seg_mdic_body(d, f) == 1; })));
                            sink.add(selected(1, qv_fuzz::bytes_written([d](FILE *f) { return serialize_to_file_seg_mdic(f, d) != 0; })));
                        }
                        free_seg_mdic(d);
                    });
                });
            });
        });
    });
}

QV_FUZZ_TARGET(th_mdic)
{
    register_qvmrph_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        th_mdic *d = fread_th_mdic(in.get());
        use_th(d);
        free_th_mdic(d);
        return 0;
    }
    image_extent extent;
    std::vector<uint64_t> words = aligned_copy(s, &extent);
    th_mdic *d = offset_pointers_th_mdic(words.data(), &extent);
    use_th(d);
    rm_offset_th_mdic(d, nullptr);
    return 0;
}

QV_FUZZ_SEEDS(th_mdic)
{
    register_qvmrph_kinds();
    with_list(kThai, [&sink](const char *list) {
        th_mdic *d = build_th_mdic(list, nullptr);
        if (d != nullptr) {
            sink.add(selected(0, qv_fuzz::bytes_written([d](FILE *f) { return fwrite_th_mdic(d, f) == 1; })));
            sink.add(selected(1, qv_fuzz::bytes_written([d](FILE *f) { return serialize_to_file_th_mdic(f, d) != 0; })));
        }
        free_th_mdic(d);
    });
}
