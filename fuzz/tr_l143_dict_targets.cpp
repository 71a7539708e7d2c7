// Readers of the dictionary transducers' text files: list files of (input, output) lines
// read block by block into a minimal transducer, number files turned back into words, and
// KEY SEP INFO files numbered, and aligned lines of every output kind. Seeds come from the writers of those forms: the path listing
// of a transducer and the numbering of a word file.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/algo/tr_l143_strings.h"
#include "qvstd/file_cookies.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "qvstd/d_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

const char *const sample_words[] = {"a", "ab", "abc", "b", "ba", "zoo"};

// The numbering transducer of the sample words.
tr_l143 *sample_numbering()
{
    at_l13 *a = init_at_l13(8);
    add_state_atl13(a);
    for (const char *w : sample_words)
        add_path_tree_atl13(a, 0, w, AT_L13_TERMINAL);
    tr_l143 *tr = init_tr_l143(8);
    order_atl13_trl143(tr, a);
    free_at_l13(a);
    return tr;
}

// What was built is listed, numbered and applied, so a malformed transducer would show.
void use_list_transducer(tr_l143 *tr)
{
    if (FILE *sink = fopen("/dev/null", "w")) {
        (void)lst_path_tr_l143(sink, tr);
        p_fclose(sink);
    }
    if (d_string *ds = init_d_string(16)) {
        (void)transduce_string_tr_l143(ds, tr, 0, "ab", 0);
        free_d_string(ds);
    }
}

}   // namespace

QV_FUZZ_TARGET(tr_l143_dict)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    MemFile in(s.data, s.size);
    FILE *sink = fopen("/dev/null", "w");
    if (sink == nullptr)
        return 0;
    if (s.which == 0) {
        if (tr_l143 *tr = dictrans_tr_l143(in.get(), 3, ' ', '_')) {
            use_list_transducer(tr);
            free_tr_l143(tr);
        }
    } else if (s.which == 3) {
        // Aligned lines; the first byte of the text chooses the output kind.
        const int choice = std::fgetc(in.get());
        const uint32_t kinds[] = {TR_L143_OUT_BYTES, TR_L143_OUT_INTEGERS, TR_L143_OUT_ALPH_O};
        const uint32_t kind = kinds[(choice == EOF ? 0 : choice) % 3];
        alph_o *alphabet = kind == TR_L143_OUT_ALPH_O ? hash_string_to_alph_o(init_hash_string(16, 0)) : nullptr;
        if (alphabet != nullptr)
            add_count_alph_o(alphabet);
        if (tr_l143 *tr = dictrans_aligned_tr_l143(in.get(), 2, ':', ';', kind, alphabet, nullptr)) {
            if (kind == TR_L143_OUT_BYTES)
                use_list_transducer(tr);
            else
                (void)lst_path_tr_l143(sink, tr);
            free_tr_l143(tr);
        }
        rm_alph_o(alphabet, 0);
    } else if (tr_l143 *tr = sample_numbering()) {
        if (s.which == 1)
            apply_trans_n_to_string_file_tr_l143(sink, in.get(), tr, 1);
        else
            (void)mkdic_app_trans_info(sink, in.get(), tr, ';');
        free_tr_l143(tr);
    }
    p_fclose(sink);
    return 0;
}

QV_FUZZ_SEEDS(tr_l143_dict)
{
    tr_l143 *num = sample_numbering();
    // A list of "input output" lines, as the path listing of a transducer writes them.
    tr_l143 *pairs = init_tr_l143(4);
    add_state_tr_l143(pairs);
    const unsigned char in[] = {'a', 'b', 'c'};
    const uint32_t out1[] = {'x', 'y', 'z'}, out2[] = {'x', 'w', '_'};
    add_path_tree_tr_l143(pairs, 0, in, 3, out1, TR_L143_TERMINAL);
    add_path_tree_tr_l143(pairs, 0, in, 2, out2, TR_L143_TERMINAL);
    d_string *listing = init_d_string(64);
    path_tr_l143 it;
    lst_matching_tr_l143(listing, nullptr, pairs, &it);
    sink.add(selected(0, get_buff_d_string(listing)));
    free_d_string(listing);
    free_tr_l143(pairs);
    // Numbers as the numbering of a word file writes them, then keyed lines.
    std::string words;
    for (const char *w : sample_words)
        words += std::string(w) + "\n";
    words += "nope\n";
    const std::string numbers = bytes_written([&](FILE *out) {
        MemFile word_file(reinterpret_cast<const uint8_t *>(words.data()), words.size());
        apply_trans_nadd_to_file(out, word_file.get(), num, 0);
        return true;
    });
    sink.add(selected(1, numbers));
    sink.add(selected(2, "k1;ab\nk2;zoo\nk3;\n"));
    // Aligned lines of each output kind (the kind chosen by the text's first byte).
    sink.add(selected(3, std::string(1, '\0') + "a:x;b:y;\nc..:z;\n"));
    sink.add(selected(3, std::string(1, '\1') + "a:12;b:7;\nab:3;\n"));
    sink.add(selected(3, std::string(1, '\2') + "a:noun;b:verb;\nc:noun;\n"));
    free_tr_l143(num);
}
