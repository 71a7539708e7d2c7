// Readers of the morphological dictionary: the record from a stream, a saved file by its
// path, the code table alone, and the code compilers over text. Every code of what is read
// is walked to its end so that a start or a text left open would show.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

// Measures n texts, each found at its offset from the start of one shared block. strlen runs to
// the closing NUL, so a bad offset or an unclosed text leads the read out of the block.
void use_parts(const uint32_t *start, uint32_t n, const char *texts)
{
    volatile size_t total = 0;
    for (uint32_t k = 0; k < n; k++)
        total = total + strlen(texts + start[k]);
}

// Uses two numberings: code_text_morpho_dic counts codes from 1 to n_codes, while the start arrays
// are indexed from 0 to n_codes - 1. Null is accepted, and the table stays with the caller.
void use_codes(const morpho_dic *m)
{
    if (m == nullptr)
        return;
    for (uint32_t n = 1; n <= m->n_codes; n++)
        (void)code_text_morpho_dic(m, n);
    use_parts(m->text_start, m->n_codes, m->texts);
    volatile unsigned cut = 0;
    for (uint32_t k = 0; k < m->n_codes; k++)   // the reader gives every part its cut
        cut = cut + m->cuts[m->cut_start[k]];
    // The prefix and accent tables are read only when their flags are set.
    if (m->has_prefixes)
        use_parts(m->prefix_start, m->n_codes, m->prefix_texts);
    if (m->has_accents)
        use_parts(m->accent_start, m->n_codes, m->accents);
}

// Takes ownership of md and releases it, unlike use_codes, which leaves its argument alone.
void use_mdic(mdic *md)
{
    if (md == nullptr)
        return;
    use_codes(md->codes);
    (void)lower_table_mdic(md)['A'];
    (void)assert_struct_mdic(md);
    rm_mdic(md, 0);
}

// Both texts use "!", which is why sample_mdic fixes its last builder argument at 1; only the
// second uses "|" and needs prefix set.
const char *const SAMPLE_CODES = "3\n8\n2e:V.INF,0:N.SG\nx:ADV\n1!2e:V\n";
const char *const SAMPLE_PREFIX_CODES = "2\n4\n2|4y:ADJ\nge|3t:V,|1!e:N\n";

mdic *sample_mdic(const char *codes, int prefix)
{
    register_qvcl_kinds();
    // The length is written by hand: 7 + 9 + 5 = 21 bytes for the three lines. It must change with
    // the text, or the list is cut short or read past its end.
    MemFile list(reinterpret_cast<const uint8_t *>("walk,1\nwalked,2\n!x,3\n"), 21);
    at_l13 *a = lst_atl13(list.get(), 1, ',', 100);
    fso *words = at_l13_to_fsobject(a);
    MemFile text(reinterpret_cast<const uint8_t *>(codes), strlen(codes));
    return mk_mdic_from_fso_new(words, text.get(), nullptr, prefix, 1);
}

}  // namespace

// Selectors 0 to 2 read stored forms: a bare record, a saved file and a code table. Selector 3
// compiles code text instead. The use_mdic paths release what they read, while the code table
// paths must call rm_morpho_dic themselves.
QV_FUZZ_TARGET(mdic)
{
    register_qvcl_kinds();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        use_mdic(read_mdic(in.get()));
    } else if (s.which == 1) {
        TempFile file(s.data, s.size);
        use_mdic(load_mdic(file.path()));
    } else if (s.which == 2) {
        MemFile in(s.data, s.size);
        morpho_dic *m = read_morpho_dic(in.get());
        use_codes(m);
        rm_morpho_dic(m, 0);
    } else if (s.size > 0) {
        // The first byte left after the selector carries two option bits, and the text starts
        // behind it. A byte of 3 passes 1 and 2, both nonzero, so both options are on.
        MemFile in(s.data + 1, s.size - 1);
        morpho_dic *m = compile_cod_pref_accent(in.get(), s.data[0] & 1, s.data[0] & 2);
        use_codes(m);
        rm_morpho_dic(m, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(mdic)
{
    for (int prefix : {0, 1}) {
        mdic *md = sample_mdic(prefix ? SAMPLE_PREFIX_CODES : SAMPLE_CODES, prefix);
        for (int32_t date : {0, 20020101, 20040101, 20060101, 20100101}) {
            // Each date makes the writers choose the layout of that time. The setting is global
            // and is put back to 0 once the three seeds of the pass are written.
            set_qv_write_time_stamp(date);
            sink.add(selected(0, bytes_written([&](FILE *f) { return write_mdic(f, md) == 1; })));
            sink.add(selected(1, bytes_written([&](FILE *f) {
                                  return write_file_type(f, 1, MDIC_TYPE) == 1 && write_mdic(f, md) == 1;
                              })));
            sink.add(selected(2, bytes_written([&](FILE *f) { return write_morpho_dic(f, md->codes) == 1; })));
            set_qv_write_time_stamp(0);
        }
        rm_mdic(md, 0);
    }
    // The byte 3 ahead of each text turns both options on, so the text without "|" is compiled
    // with prefixes enabled too.
    for (const char *text : {SAMPLE_CODES, SAMPLE_PREFIX_CODES})
        sink.add(selected(3, std::string(1, '\x03') + text));
}
