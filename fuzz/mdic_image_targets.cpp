// Loaders of dictionary memory images: a whole image file mapped and relocated, and a code
// table image alone. Whatever relocates is looked up so that a place left unchecked would show.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::select_reader;
using qv_fuzz::Selected;
using qv_fuzz::TempFile;

namespace {

// The first four are entries of the sample word list; "x" lacks the mark of "!x" and the empty
// string is no entry, so failed lookups are covered too.
const char *const kProbes[] = {"walk", "walked", "unhappiest", "!x", "x", ""};

// Sends each probe through three lookups: two that write to growing strings and one that must stay
// within a fixed buffer of 64 bytes. The dictionary stays with the caller.
void use_dictionary(const mdic *md)
{
    d_string *out = init_d_string(8), *scratch = init_d_string(8);
    char buffer[64];
    for (const char *probe : kProbes) {
        lookup_word_nogermanic_mdic(out, probe, md, 1);
        get_can_mdic(out, probe, md, '|', scratch);
        lookup_word_str_mdic(buffer, sizeof buffer, probe, md);
    }
    free_d_string(out);
    free_d_string(scratch);
}

// Turns a word list into a dictionary in steps: list, automaton, its directory form, then the
// dictionary with the compiled codes. The list values 0 to 2 match the three code lines of each
// text passed in. Returns null when the build fails.
mdic *sample_mdic(const char *codes, int prefix, int accent)
{
    register_qvcl_kinds();
    const char *list_text = "!x,2\nunhappiest,0\nwalk,0\nwalked,1\n";
    MemFile list(reinterpret_cast<const uint8_t *>(list_text), strlen(list_text));
    at_l13 *a = lst_atl13(list.get(), 1, ',', 100);
    fso *plain = at_l13_to_fsobject(a);
    fso *words = at_l13_fso_to_at_dir_13_fso(plain);
    // The directory form is a separate object, so the intermediate one can go as soon as the
    // conversion is done.
    rm_fsobject(plain);
    MemFile text(reinterpret_cast<const uint8_t *>(codes), strlen(codes));
    mdic *md = mk_mdic_from_fso_new(words, text.get(), nullptr, prefix, accent);
    if (md != nullptr) {
        md->prefix_mode = prefix;
        md->accent_mode = accent;
    }
    return md;
}

}  // namespace

// Selector 0: a dictionary image file, mapped; 1: a code table image at offset 0.
QV_FUZZ_TARGET(mdic_image)
{
    register_qvcl_kinds();
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0) {
        // Declared before the mapping so that it outlives it: the dictionary is released at 568's
        // call before the temporary file goes out of scope.
        TempFile file(s.data, s.size);
        if (mdic *md = get_mmap_mdic(file.path())) {
            use_dictionary(md);
            free_mmap_mdic(md);
        }
        return 0;
    }
    // This helper picks the selector out of the input itself, so it gets the whole of data and not
    // s.data; its count of 2 must stay equal to the one given to select_reader above.
    return qv_fuzz::read_mapped_image(data, size, 2, [](unsigned, void *map, const image_extent *extent) {
        if (morpho_dic *m = offset_pointers_morpho_dic_with_plmr(static_cast<const morpho_dic *>(map), extent,
                                                                 nullptr)) {
            volatile size_t total = 0;
            // Codes are numbered from 1, so the last valid number is n_codes itself. A code may
            // have no text.
            for (uint32_t n = 1; n <= m->n_codes; n++)
                if (const char *t = code_text_morpho_dic(m, n))
                    total = total + strlen(t);
            // Frees the block of m alone; the mapped image belongs to the helper that passed it
            // in.
            qv_free(m);
        }
    });
}

QV_FUZZ_SEEDS(mdic_image)
{
    struct sample {
        const char *codes;
        int prefix, accent;
    };
    // The flags must go with the text: the first has neither "|" nor "!" and passes 0, 0, while
    // the second uses both marks and passes 1, 1.
    const sample samples[] = {
        {"3\n8\n0:V.INF\n2:V.PAST,2:V.PTCP\n1a:N,1b:N\n", 0, 0},
        {"3\n8\n2|4y:ADJ\n|0:V\nge|1!0e:N\n", 1, 1},
    };
    for (const sample &x : samples) {
        mdic *md = sample_mdic(x.codes, x.prefix, x.accent);
        if (md == nullptr)
            continue;
        // Two writers produce a whole dictionary image, so both results go to selector 0; the code
        // table alone goes to selector 1. Two samples thus give up to six seeds.
        sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return serialize_to_file_mdic(f, md) != 0; })));
        sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return write_mmapfile_mdic(md, f, nullptr) != 0; })));
        sink.add(qv_fuzz::selected(1, bytes_written([&](FILE *f) {
            return serialize_to_file_morpho_dic(f, md->codes) != 0;
        })));
        rm_mdic(md, 0);
    }
}
