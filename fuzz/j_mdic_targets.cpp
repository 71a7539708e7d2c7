// The Japanese dictionary's reader over outside bytes, in all three layouts: whatever reads
// is walked, analysed and written out again, so an info number or a state it let through
// unchecked would show.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcjk/euc/euc.h"
#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/j_mdic_lookup.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/bytetkzo.h"

using qv_fuzz::bytes_written;
using qv_fuzz::le32;
using qv_fuzz::MemFile;

namespace {

const std::vector<j_mdic_test::entry> kEntries = {
    {u"書いた", u"2く;動詞|連用タ接続"},
    {u"書", u"0;名詞|一般,1書く;動詞"},
    {u"ab", u"5x,12y"},
};

void use_dictionary(const j_mdic *d)
{
    const uint16_t text[] = {0x66F8, 0x3044, 0x305F, 'a', 'b', 0};
    dl_tab *lengths = init_dl_tab(4);
    dl_tab *infos = init_dl_tab(4);
    d_ustring *out = init_d_ustring(8);
    if (lengths != nullptr && infos != nullptr && out != nullptr) {
        for (uint32_t start = 0; start < 5; start++) {
            const uint32_t n = prefixes_in_num_j_mdic_fso(lengths, text + start, 5 - start, d, infos);
            prefixes_in_num_j_mdic_fso_fast(lengths, text + start, 5 - start, d, infos);
            for (uint32_t i = 0; i < n; i++)
                get_wddicinfo_j_state_ustring(out, text + start, static_cast<uint32_t>(get_at_dl_tab(infos, i)), d);
            uint32_t info = 0;
            j_longest_prefixes_ustring_fso(text + start, 5 - start, d, &info);
            morpho_analyze_j_mdic(out, text + start, d);
        }
        for (uint32_t info = 0; info < d->nb_infos + 3; info++)
            get_wddicinfo_j_state_ustring(out, text, info, d);
        // The segmenter walks the read automaton from every position and costs its words
        // through the read frequency list.
        segment_buff_j_mdic(lengths, infos, text, 5, d, nullptr);
    }
    free_dl_tab(lengths);
    free_dl_tab(infos);
    free_d_ustring(out);
    if (FILE *sink = tmpfile()) {
        write_j_mdic(sink, d);
        if (d->dic != nullptr)
            display_dicjapanese_fso(sink, d->dic);
        p_fclose(sink);
    }
}

// The oldest two layouts, made by hand from the parts of a written dictionary.
std::string older_layout(const j_mdic *d, int32_t version)
{
    std::string body = bytes_written([&](FILE *f) { return write_euc_table(f, d->euc) == 1; });
    body += le32(J_MDIC_FSO_MARK);
    body += bytes_written([&](FILE *f) { return write_fso_stream(f, d->dic) == 1; });
    body += le32(static_cast<int32_t>(d->nb_infos));
    for (uint32_t i = 0; i < d->nb_infos; i++) {
        const d_ustring *s = d->infos[i];
        if (version == 2)
            body += le32(static_cast<int32_t>(s->length));
        for (uint32_t k = 0; k < s->length; k++) {
            const uint16_t c = s->buff[k];
            body += static_cast<char>(version == 2 ? c & 0xFF : c >> 8);
            body += static_cast<char>(version == 2 ? c >> 8 : c & 0xFF);
        }
        if (version == 1) {
            body += std::string("\0\n\0\n", i % 2 == 0 ? 2 : 4);
        }
    }
    if (version == 2)
        body += le32(J_MDIC_ABSENT) + le32(J_MDIC_ABSENT);
    return le32(version) + body;
}

}  // namespace

// Input: a stored dictionary of any layout (type and version, or a bare version); the
// same bytes go to the reader that wants the oldest layout after an int32 1.
QV_FUZZ_TARGET(j_mdic)
{
    register_qvcjk_kinds();
    for (auto reader : {read_j_mdic, read_j_mdic_new}) {
        MemFile in(data, size);
        j_mdic *d = reader(in.get());
        if (d != nullptr)
            use_dictionary(d);
        rm_j_mdic(d);
    }
    return 0;
}

QV_FUZZ_SEEDS(j_mdic)
{
    register_qvcjk_kinds();
    euc_table *euc = init_euc_table();
    j_mdic *d = j_mdic_test::make_j_mdic(kEntries, j_mdic_test::frequency_classifier({{u"書いた", 12}}), euc);
    rm_euc_table(euc);
    if (d == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_j_mdic(f, d) == 1; }));
    sink.add(older_layout(d, 2));
    sink.add(older_layout(d, 1));
    d->latin_tkzo = init_tokenizer_o_bytetkzo();
    sink.add(bytes_written([&](FILE *f) { return write_j_mdic(f, d) == 1; }));
    rm_j_mdic(d);
}
