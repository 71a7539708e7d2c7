// The compressor of thesaurus texts: the byte Huffman code of a text, the coded text, and the
// bit offsets of the entries whose byte offsets it is given.
#include <cstdlib>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvthsrs/hf_text.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"

// Compresses a text in two passes: the first derives the byte code, the second codes each byte and
// keeps the running bit offset. The list of entry offsets is read in step with the second pass,
// one number ahead, and whenever the byte index meets that number the current bit offset is
// written out. This merge needs rising positions, as neither file is ever read backwards. A
// failure on the way frees the half-built text and returns null.
static const char cannot_open[] = "%s: cannot open file\n";

// Carriage returns are dropped and empty lines skipped, so "12\r\n" gives 12. A last line without
// a newline still counts; the end is reported by the call after it.
uint32_t next_index_pos(d_string *line, FILE *file)
{
    for (;;) {
        clear_d_string(line);
        int c = getc(file);
        if (c == EOF)
            return HF_TEXT_END_OF_POSITIONS;
        for (; c != EOF && c != '\n'; c = getc(file))
            if (c != '\r')
                d_string_add_char(line, c);
        if (last_c_d_string(line) > 0)
            return static_cast<uint32_t>(strtoul(get_buff_d_string(line), nullptr, 10));
    }
}

namespace {

// The three streams of a compression, closed whatever happens.
struct compression_files {
    FILE *text = nullptr;
    FILE *in = nullptr;
    FILE *out = nullptr;
    ~compression_files()
    {
        for (FILE *f : {text, in, out})
            if (f != nullptr)
                p_fclose(f);
    }
};

FILE *open_or_raise(const char *path, const char *mode)
{
    FILE *file = fopen(path, mode);
    if (file == nullptr)
        QV_RAISE(QV_ERR_ERROR, cannot_open, path);
    return file;
}

}   // namespace

hf_text *compresses_index_and_text(const char *out_positions, const char *text_path, const char *in_positions)
{
    uint64_t size = 0;
    hf_ascii *code = hf_ascii_of_file(text_path, &size);
    if (code == nullptr) {
        QV_RAISE(QV_ERR_ERROR, cannot_open, text_path);
        return nullptr;
    }
    compression_files files;
    // The output is opened last, so an input that cannot be opened leaves an existing position
    // list untouched.
    if ((files.text = open_or_raise(text_path, "rb")) == nullptr ||
        (files.in = open_or_raise(in_positions, "rb")) == nullptr ||
        (files.out = open_or_raise(out_positions, "wb")) == nullptr) {
        free_hf_ascii(code);
        return nullptr;
    }
    hf_text *text = init_hf_text();
    d_string *line = init_d_string(32);
    // The code is not yet attached to the text, so it is freed on its own here; from the
    // assignment below on, rm_hf_text frees it.
    if (text == nullptr || line == nullptr) {
        free_d_string(line);
        free_hf_ascii(code);
        rm_hf_text(text);
        return nullptr;
    }
    text->code = code;
    text->bits = init_bit_vector(10000);
    bool ok = text->bits != nullptr;
    uint64_t next = next_index_pos(line, files.in);
    uint64_t previous = 0;
    uint64_t offset = 0;
    uint64_t index = 0;
    // The bit positions of a text must fit a 32-bit vector position.
    for (int c = ok ? getc(files.text) : EOF; c != EOF && ok; c = getc(files.text), index++) {
        // The offset is written before the byte is coded, so it marks where the code starts. With
        // 2-bit codes, positions 0 and 3 give 0 and 6.
        if (index == next) {
            if (fprintf(files.out, "%d\n", static_cast<int32_t>(offset)) < 0)
                ok = false;
            previous = next;
            next = next_index_pos(line, files.in);
            if (next != HF_TEXT_END_OF_POSITIONS && next <= previous) {
                // A later position would never be met: its entry would vanish from the list.
                QV_RAISE(QV_ERR_ERROR, "The positions must rise: %llu after %llu.",
                         static_cast<unsigned long long>(next), static_cast<unsigned long long>(previous));
                ok = false;
            }
        }
        if (!ok)
            break;
        const uint32_t bits = encode_bv_hf_ascii(text->bits, static_cast<uint32_t>(offset), static_cast<unsigned char>(c), code);
        // No bits means the byte could not be coded. The 64-bit sum cannot wrap, so the limit is
        // seen before offset leaves 32 bits.
        if (bits == 0 || offset + bits > UINT32_MAX) {
            ok = false;
            break;
        }
        offset += bits;
    }
    // A number still pending was never met. In a text of 4 bytes the last index coded is 3, so
    // position 4 is already refused.
    if (ok && next != HF_TEXT_END_OF_POSITIONS) {
        QV_RAISE(QV_ERR_ERROR, "The position %llu lies past the end of the text (%llu bytes).",
                 static_cast<unsigned long long>(next), static_cast<unsigned long long>(index));
        ok = false;
    }
    // Flushing here brings out a late write error while the result can still be null; the
    // destructor ignores what closing returns.
    if (ok && fflush(files.out) != 0)
        ok = false;
    free_d_string(line);
    // Room for offset bits, rounded up: 17 bits give 3 bytes, and 16 give 3 as well.
    if (!ok || cut_size_bv(text->bits, static_cast<uint32_t>(offset / 8 + 1)) == 0) {
        rm_hf_text(text);
        return nullptr;
    }
    return text;
}
