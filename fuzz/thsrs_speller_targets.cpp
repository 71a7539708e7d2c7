// Readers of the misuse check: its body from a stream and its file behind the header.
// Whatever loads checks a few sentences.
#include <string>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;
using qv_fuzz::TextFile;

namespace {

// The automaton kinds the thesaurus's word index reads, once per process.
void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

void use_thsrs_speller(const thsrs_speller *ts)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    d_string *phrase = init_d_string(16);
    dl_tab *span = init_dl_tab(2);
    if (tk != nullptr && phrase != nullptr && span != nullptr)
        for (const char *text : {"a peace of cake", "over their", "see you next weak", "peace", ""})
            (void)check_misuse_str_thsrs_speller(phrase, span, text, tk, ts);
    free_dl_tab(span);
    free_d_string(phrase);
    rm_tokenizer_o(tk, 0);
}

// A small record: a thesaurus over a Huffman text and a one-position index, and phrases.
thsrs_speller *seed_thsrs_speller()
{
    const TextFile text("peace|piece;their|there;weak|week;");
    const TextFile offsets("0\n12\n24\n");
    const TempFile bits(nullptr, 0);
    hf_text *coded = compresses_index_and_text(bits.path(), text.path(), offsets.path());
    if (coded == nullptr)
        return nullptr;
    FILE *in = fopen(bits.path(), "rb");
    unsigned long p[3] = {};
    const bool read = in != nullptr && fscanf(in, "%lu %lu %lu", &p[0], &p[1], &p[2]) == 3;
    if (in != nullptr)
        fclose(in);
    index_pf *index = nullptr;
    if (read) {
        const TextFile source("peace:" + std::to_string(p[0]) + "\ntheir:" + std::to_string(p[1]) + "\nweak:" +
                              std::to_string(p[2]) + "\n");
        index = file_uniqu_to_index_pf(source.path(), ':');
    }
    if (index == nullptr) {
        rm_hf_text(coded);
        return nullptr;
    }
    // Each wrapper's raised count is the one use of what it wraps.
    itext_o *it = text_o_and_index_o_to_itext_o(hf_text_to_text_o(coded), index_pf_to_index_o(index));
    thesaurus *th = build_thesaurus(it, 0, '|', 0, ';', 64, nullptr);
    set_trace_build_classifier(0);
    const TextFile phrases("piece/of/cake,1\nover/there,1\nnext/week,1\n");
    classifier *cl = build_classifier_with_strings(phrases.path(), '/', ',', 1);
    if (th == nullptr || cl == nullptr) {
        rm_thesaurus(th);
        rm_classifier(cl, 0);
        return nullptr;
    }
    return build_thsrs_speller(th, cl);
}

enum ThsrsSpellerReader : unsigned { THSRS_SPELLER_BODY, THSRS_SPELLER_FILE, THSRS_SPELLER_READERS };

}  // namespace

QV_FUZZ_TARGET(thsrs_speller)
{
    register_kinds();
    Selected s;
    if (!select_reader(data, size, THSRS_SPELLER_READERS, &s))
        return 0;
    thsrs_speller *ts = nullptr;
    if (s.which == THSRS_SPELLER_FILE) {
        TempFile file(s.data, s.size);
        ts = load_thsrs_speller(file.path());
    } else {
        MemFile in(s.data, s.size);
        ts = read_thsrs_speller(in.get());
    }
    if (ts != nullptr) {
        use_thsrs_speller(ts);
        rm_thsrs_speller(ts, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(thsrs_speller)
{
    register_kinds();
    thsrs_speller *ts = seed_thsrs_speller();
    if (ts == nullptr)
        return;
    sink.add(selected(THSRS_SPELLER_BODY, bytes_written([&](FILE *f) { return write_thsrs_speller(f, ts) == 1; })));
    sink.add(selected(THSRS_SPELLER_FILE, bytes_written([&](FILE *f) {
                          return write_file_type(f, 1, THSRS_SPELLER_TYPE) && write_thsrs_speller(f, ts) == 1;
                      })));
    rm_thsrs_speller(ts, 0);
}
