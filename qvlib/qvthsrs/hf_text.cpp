// hf_text: the in-memory Huffman text, its file form and its text_o kind.
#include "qvthsrs/hf_text.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shared_uses.h"
#include "qvthsrs/kind_shell.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"

hf_text *init_hf_text()
{
    return static_cast<hf_text *>(qv_alloc0(sizeof(hf_text)));
}

void rm_hf_text(hf_text *text)
{
    if (text == nullptr || !drop_shared_use(text->count, true))
        return;
    free_hf_ascii(text->code);
    free_bit_vector(text->bits);
    qv_free(text);
}

uint32_t decode_bytes_hf_text(const hf_ascii *code, const bit_vector *bits, uint64_t at, uint64_t end, char *out,
                              uint32_t count)
{
    // Positions of a bit vector are 32-bit: no code starts past them.
    end = end < UINT32_MAX ? end : UINT32_MAX;
    if (at >= end || count == 0)
        return 0;
    // No code is longer than the longest, so the codes of the first (end - at - 1) / longest
    // + 1 bytes all start below end: those go through the table-driven decoder at once.
    const uint64_t longest = code->max_length > 0 ? code->max_length : 1;
    const uint64_t sure = (end - at - 1) / longest + 1;
    uint32_t decoded = static_cast<uint32_t>(sure < count ? sure : count);
    at += decode_bytes_bv_hf_ascii(code, bits, static_cast<uint32_t>(at), reinterpret_cast<unsigned char *>(out),
                                   decoded);
    // The rest one code at a time, each checked against the end. Each code takes at least
    // one bit, so the walk ends within count steps or at the end.
    while (decoded < count && at < end) {
        uint32_t length = 0;
        out[decoded++] = static_cast<char>(decode_bv_hf_ascii(code, bits, static_cast<uint32_t>(at), &length));
        at += length == 0 ? 1 : length;
    }
    return decoded;
}

uint32_t get_d_string_hf_text(const hf_text *text, d_string *out, uint32_t position, uint32_t count)
{
    if (d_string_adapt_size(out, static_cast<uint64_t>(count) + 1) == 0)
        return 0;
    char *bytes = get_buff_d_string(out);
    // The bits after the last code only pad its byte: they stop the walk rather than
    // decode as text.
    uint64_t end = static_cast<uint64_t>(text->bits->byte_size) * 8;
    if (text->bits->bit_length > 0 && text->bits->bit_length < end)
        end = text->bits->bit_length;
    const uint32_t decoded = decode_bytes_hf_text(text->code, text->bits, position, end, bytes, count);
    bytes[decoded] = '\0';
    set_last_char_pos_d_string(out, decoded);
    return decoded;
}

int read_header_hf_text(FILE *file, const char *source, const char *function)
{
    if (qv_read_int32_t(file) != HF_TEXT_TYPE) {
        pup_throw_exception_format(QV_ERR_ERROR, source, __LINE__, function, "Incorrect file type.");
        return 0;
    }
    if (qv_read_int32_t(file) != HF_TEXT_VERSION) {
        pup_throw_exception_format(QV_ERR_ERROR, source, __LINE__, function, "Unknown version.");
        return 0;
    }
    return 1;
}

int write_hf_text(FILE *file, const hf_text *text)
{
    return qv_write_int32_t(file, HF_TEXT_TYPE) && qv_write_int32_t(file, HF_TEXT_VERSION) &&
           write_for_decode_hf_ascii(file, text->code) && write_bit_vector(file, text->bits);
}

hf_text *read_hf_text(FILE *file)
{
    if (!read_header_hf_text(file, __FILE__, __func__))
        return nullptr;
    hf_text *text = init_hf_text();
    if (text == nullptr)
        return nullptr;
    text->code = read_hf_ascii(file);
    if (text->code != nullptr)
        text->bits = read_bit_vector(file);
    if (text->bits == nullptr) {
        rm_hf_text(text);
        return nullptr;
    }
    return text;
}

// ---------------------------------------------------------------- the text_o kind

static const text_o_slots hf_text_slots = {
    .getDsAt = getDsAt_hf_text,
    .writeO = writeO_hf_text,
    .readO = readO_hf_text,
    .rmO = rmO_hf_text,
};

text_o *init_text_o_hf_text()
{
    return init_kind_shell<text_o>(TEXT_O_HF_TEXT, hf_text_slots);
}

text_o *hf_text_to_text_o(hf_text *text)
{
    return wrap_kind_shell<text_o>(TEXT_O_HF_TEXT, hf_text_slots, text);
}

uint32_t getDsAt_hf_text(text_o *text, d_string *out, uint32_t position, uint32_t length)
{
    return get_d_string_hf_text(static_cast<const hf_text *>(text->object), out, position, length);
}

int writeO_hf_text(text_o *text, FILE *file)
{
    return qv_write_int32_t(file, static_cast<int32_t>(TEXT_O_HF_TEXT)) &&
           write_hf_text(file, static_cast<const hf_text *>(text->object));
}

void *readO_hf_text(text_o *text, FILE *file)
{
    return read_into_kind_shell(text, TEXT_O_HF_TEXT, read_hf_text(file));
}

void rmO_hf_text(text_o *text)
{
    drop_kind_shell(text, rm_hf_text);
}
