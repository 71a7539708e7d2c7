// The thesaurus's stored pieces: the Huffman text read into memory and left in its file, the
// word position index, and their combination, each read then asked and written again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/hf_text_file.h"
#include "qvthsrs/index_o.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/itext_o.h"
#include "qvthsrs/t_i_combo.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::TextFile;

namespace {

// Both targets and both seed makers call this first, so the kinds are registered before anything
// is built or read. It runs again for each input.
void prepare_thsrs()
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();
    set_no_dicnum_trace(1);
}

const char kText[] = "glad|1\n(adj)|happy|joyful\nhappy|1\n(adj)|glad\n";
// One "word|number" line per position. glad and happy have two lines each and joyful has one, so
// the seeds cover repeated and single keys.
const char kWords[] = "glad|0\nglad|71\nhappy|0\nhappy|71\njoyful|0\n";

// The text coded with the code of its own bytes.
hf_text *sample_text()
{
    // The loop stops at the NUL, so that byte gets no count. The encoder is therefore given sizeof
    // kText - 1, 45 bytes, and never meets a byte that was not counted.
    uint32_t counts[256] = {};
    for (const char *p = kText; *p != '\0'; p++)
        counts[static_cast<unsigned char>(*p)]++;
    hf_text *text = init_hf_text();
    if (text == nullptr)
        return nullptr;
    text->code = make_hf_code_hf_ascii(counts);
    text->bits = init_bit_vector(64);
    if (text->code == nullptr || text->bits == nullptr ||
        encode_bytes_bv_hf_ascii(text->bits, 0, reinterpret_cast<const unsigned char *>(kText), sizeof kText - 1,
                                 text->code) == 0) {
        // Code and bits already hang on the text here, so a failure at any of the three steps is
        // undone by releasing the text alone.
        rm_hf_text(text);
        return nullptr;
    }
    return text;
}

void ask_text(text_o *text)
{
    d_string *out = init_d_string(8);
    if (out == nullptr)
        return;
    // The last position sits just under the 32-bit limit: adding 40 to 0xFFFFFFF0 wraps round to
    // 24, so a bounds check done by plain addition would be fooled.
    for (uint32_t position : {0u, 1u, 7u, 64u, 300u, 100000u, 0xFFFFFFF0u})
        (void)get_ds_at_text_o(text, out, position, 40);
    free_d_string(out);
}

void ask_index(index_o *index)
{
    dl_tab *out = init_dl_tab(2);
    if (out == nullptr)
        return;
    // Three stored words, then the empty word, a prefix of a stored one ("gla") and a word sorting
    // after them all. One table serves every lookup, so each starts with what the last one left.
    for (const char *word : {"glad", "happy", "joyful", "", "gla", "zzz"}) {
        (void)positions_index_o(index, out, word);
        (void)nb_positions_index_o(index, word);
        (void)has_position_index_o(index, word);
    }
    free_dl_tab(out);
}

// Reads the on-file kind from file (taken by the text, or closed here after a refusal) and
// asks it for text.
void ask_on_file_text(FILE *file)
{
    if (file == nullptr)
        return;
    hf_text_file *text = read_hf_text_file_from_hf_text(file);
    if (text == nullptr) {
        p_fclose(file);
        return;
    }
    // Once wrapped, the text is released through its shell. If wrapping fails it is still held
    // here and goes by its own remover, so exactly one of the two runs.
    text_o *shell = hf_text_file_to_text_o(text);
    if (shell != nullptr) {
        ask_text(shell);
        rm_text_o(shell);
    } else {
        rm_hf_text_file(text);
    }
}

}  // namespace

QV_FUZZ_TARGET(hf_text)
{
    prepare_thsrs();
    {
        MemFile in(data, size);
        if (hf_text *text = read_hf_text(in.get())) {
            text_o *shell = hf_text_to_text_o(text);
            if (shell != nullptr) {
                ask_text(shell);
                (void)bytes_written([&](FILE *f) { return shell->slots.writeO(shell, f) == 1; });
                rm_text_o(shell);
            } else {
                rm_hf_text(text);
            }
        }
    }
    // The on-file kind keeps its stream: a file of its own, read at offsets, and a stream
    // over memory, whose coded bytes it takes at once.
    FILE *file = tmpfile();
    if (file != nullptr && size > 0)
        fwrite(data, 1, size, file);
    // Writing leaves the position at the end. The stream must also be repositioned before it
    // switches from writing to reading.
    if (file != nullptr)
        rewind(file);
    ask_on_file_text(file);
    // The stream is opened for reading only, so casting away const does not let the input be
    // changed. Empty input is skipped because some C libraries refuse a zero-length buffer.
    if (size > 0)
        ask_on_file_text(fmemopen(const_cast<uint8_t *>(data), size, "rb"));
    return 0;
}

QV_FUZZ_SEEDS(hf_text)
{
    prepare_thsrs();
    hf_text *text = sample_text();
    if (text == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_hf_text(f, text) == 1; }));
    rm_hf_text(text);
}

QV_FUZZ_TARGET(index_pf)
{
    prepare_thsrs();
    {
        MemFile in(data, size);
        if (index_pf *index = read_index_pf(in.get())) {
            index_o *shell = index_pf_to_index_o(index);
            if (shell != nullptr) {
                ask_index(shell);
                (void)bytes_written([&](FILE *f) { return shell->slots.writeO(shell, f) == 1; });
                rm_index_o(shell);
            } else {
                rm_index_pf(index);
            }
        }
    }
    // The same bytes are now tried as a combination, through a new stream because the first reader
    // has moved its own.
    MemFile in(data, size);
    if (itext_o *combined = read_itext_o(in.get())) {
        dl_tab *out = init_dl_tab(2);
        d_string *text = init_d_string(8);
        if (out != nullptr && text != nullptr)
            for (const char *word : {"glad", "happy", "x"}) {
                const uint32_t n = positions_itext_o(combined, out, word);
                // At most eight positions are followed, so a huge count from the input cannot
                // stall the run: n = 3 reads entries 0 to 2, n = 5000 reads 0 to 7.
                for (uint32_t i = 0; i < n && i < 8; i++)
                    (void)get_ds_at_pos_itext_o(combined, text, static_cast<uint32_t>(get_at_dl_tab(out, i)), 40);
            }
        free_d_string(text);
        free_dl_tab(out);
        rm_itext_o(combined);
    }
    return 0;
}

QV_FUZZ_SEEDS(index_pf)
{
    prepare_thsrs();
    TextFile source(kWords);
    if (!source.ok())
        return;
    index_pf *one = file_uniqu_to_index_pf(source.path(), '|');
    if (one != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_index_pf(f, one) == 1; }));
    rm_index_pf(one);
    index_pf *several = file_multiple_to_index_pf(source.path(), '|');
    if (several == nullptr)
        return;
    // Written before the index is handed to the combination below, while it is still held here.
    sink.add(bytes_written([&](FILE *f) { return write_index_pf(f, several) == 1; }));
    hf_text *text = sample_text();
    if (text == nullptr) {
        rm_index_pf(several);
        return;
    }
    // The combination's stored form, as the thesaurus holds it.
    itext_o *combined = text_o_and_index_o_to_itext_o(hf_text_to_text_o(text), index_pf_to_index_o(several));
    if (combined != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_itext_o(f, combined) == 1; }));
    rm_itext_o(combined);
}
