// hf_text_file: the Huffman text whose coded bytes stay in the file, and its text_o kind.
#include "qvthsrs/hf_text_file.h"

#include <cstring>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shared_uses.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/kind_shell.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"

// Decodes Huffman text straight from its file, keeping only the code tables in memory. Reading the
// header records where the coded bytes lie and steps over them; a later request loads just the
// bytes around its bit position into a scratch buffer and runs the shared decoding walk on that
// window. A stream without a descriptor cannot be read by position, so its bytes are copied to
// memory once. The record owns the stream after a successful read, until it is freed or the stream
// is taken back.
hf_text_file *init_hf_text_file()
{
    return static_cast<hf_text_file *>(qv_alloc0(sizeof(hf_text_file)));
}

static void free_bit_vector_file(bit_vector_file *bits)
{
    if (bits == nullptr)
        return;
    if (bits->stream != nullptr)
        p_fclose(bits->stream);
    qv_free(bits->copy);
    qv_free(bits);
}

// Nothing is freed while other uses remain; the last one also closes the stream, unless it was
// released before.
void rm_hf_text_file(hf_text_file *text)
{
    if (text == nullptr || !drop_shared_use(text->count, true))
        return;
    free_hf_ascii(text->code);
    free_bit_vector_file(text->bits);
    qv_free(text);
}

// On success the stream belongs to the record and stands just past the vector, so data that
// follows can be read next. On null it remains the caller's, open but possibly moved.
bit_vector_file *read_bit_vector_file(FILE *file)
{
    int32_t bit_length = 0;
    int32_t byte_size = 0;
    if (!qv_try_read_int32_t(file, &bit_length) || !qv_try_read_int32_t(file, &byte_size) || byte_size < 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated bit vector: the counts are missing");
        return nullptr;
    }
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(byte_size), "bit vector"))
        return nullptr;
    // Taken before the bytes are passed over, since later reads count from here: a start of 500
    // and 40 bytes give a data_end of 540.
    const int64_t start = ftello(file);
    if (start < 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated bit vector: the bytes cannot be reached");
        return nullptr;
    }
    auto *bits = static_cast<bit_vector_file *>(qv_alloc0(sizeof(bit_vector_file)));
    if (bits == nullptr)
        return nullptr;
    bool reached = false;
    // With a descriptor the bytes are skipped and fetched on demand; without one they are read
    // into copy now.
    if (fileno(file) >= 0) {
        reached = fseeko(file, byte_size, SEEK_CUR) == 0;
    } else if ((bits->copy = static_cast<unsigned char *>(qv_alloc(byte_size > 0 ? byte_size : 1))) != nullptr) {
        reached = fread(bits->copy, 1, static_cast<size_t>(byte_size), file) == static_cast<size_t>(byte_size);
    } else {
        qv_free(bits);
        return nullptr;
    }
    if (!reached) {
        QV_RAISE(QV_ERR_ERROR, "Truncated bit vector: the bytes cannot be reached");
        qv_free(bits->copy);
        qv_free(bits);
        return nullptr;
    }
    bits->bit_length = static_cast<uint32_t>(bit_length);
    bits->byte_size = static_cast<uint32_t>(byte_size);
    bits->stream = file;
    bits->data_start = start;
    bits->data_end = start + byte_size;
    return bits;
}

hf_text_file *read_hf_text_file_from_hf_text(FILE *file)
{
    if (!read_header_hf_text(file, __FILE__, __func__))
        return nullptr;
    hf_text_file *text = init_hf_text_file();
    if (text == nullptr)
        return nullptr;
    text->code = read_hf_ascii(file);
    if (text->code != nullptr)
        text->bits = read_bit_vector_file(file);
    // The bits are also null when the code could not be read, so this one test covers both
    // failures.
    if (text->bits == nullptr) {
        rm_hf_text_file(text);   // no bit-vector record yet: the stream stays the caller's
        return nullptr;
    }
    return text;
}

// Hands the stream back to the caller, who then has to close it. The text remains valid but
// decodes nothing more, and still has to be freed with rm_hf_text_file.
FILE *release_stream_hf_text_file(hf_text_file *text)
{
    if (text == nullptr || text->bits == nullptr)
        return nullptr;
    FILE *stream = text->bits->stream;
    text->bits->stream = nullptr;
    text->bits->byte_size = 0;   // nothing left to read
    text->bits->bit_length = 0;
    return stream;
}

// Up to want bytes of the stored vector from byte first on (fewer at its end); the bytes read.
static uint32_t load_bv_from_bvf(const bit_vector_file *bits, unsigned char *dest, uint32_t first, uint32_t want)
{
    // Ruling out a first byte past the end also keeps the subtraction below from wrapping.
    if (bits->stream == nullptr || first >= bits->byte_size)
        return 0;
    const uint32_t available = bits->byte_size - first;
    const uint32_t n = want < available ? want : available;
    if (bits->copy != nullptr) {
        memcpy(dest, bits->copy + first, n);
        return n;
    }
    return read_at_text_o(fileno(bits->stream), bits->data_start + first, dest, n);
}

// Position 21 with count 10 loads up to 11 bytes from byte 2 on and starts decoding at bit 5 of
// that window.
uint32_t get_d_string_hf_text_file(hf_text_file *text, d_string *out, uint32_t position, uint32_t count)
{
    if (d_string_adapt_size(out, static_cast<uint64_t>(count) + 1) == 0)
        return 0;
    char *bytes = get_buff_d_string(out);
    // For the largest count, count + 1 wraps to 0, so count itself is used.
    const uint32_t want = count + 1 == 0 ? count : count + 1;
    // An entry's bytes fit the stack buffer; a longer request takes a heap one.
    unsigned char small[256];
    // A count of 255 wants 256 bytes and stays on the stack; 256 wants 257 and goes to the heap.
    std::vector<unsigned char> large(want > sizeof small ? want : 0);
    unsigned char *scratch = want > sizeof small ? large.data() : small;
    const uint32_t loaded = load_bv_from_bvf(text->bits, scratch, position / 8, want);
    // The window only borrows scratch, so it must not be freed as a bit vector or outlive this
    // call.
    const bit_vector window{loaded, scratch, loaded};
    uint64_t end = static_cast<uint64_t>(loaded) * 8;
    // As in memory: the padding after the last code is not text.
    const uint64_t first_bit = static_cast<uint64_t>(position / 8) * 8;
    // The end is moved from the whole vector to the window. With 30 coded bits in 4 bytes and
    // position 21, first_bit is 16, so the walk ends at bit 14 even if 16 bits were loaded. A
    // window that starts past the coded bits gets an end of 0 and decodes nothing.
    const uint64_t coded = text->bits->bit_length;
    if (coded > 0 && coded < static_cast<uint64_t>(text->bits->byte_size) * 8)
        end = coded > first_bit ? (coded - first_bit < end ? coded - first_bit : end) : 0;
    const uint32_t decoded = decode_bytes_hf_text(text->code, &window, position % 8, end, bytes, count);
    bytes[decoded] = '\0';
    set_last_char_pos_d_string(out, decoded);
    return decoded;
}

// ---------------------------------------------------------------- the text_o kind

static const text_o_slots hf_text_file_slots = {
    .getDsAt = getDsAt_hf_text_file,
    .writeO = nullptr,
    .readO = readO_hf_text_file,
    .rmO = rmO_hf_text_file,
};

text_o *init_text_o_hf_text_file()
{
    return init_kind_shell<text_o>(TEXT_O_HF_TEXT_FILE, hf_text_file_slots);
}

text_o *hf_text_file_to_text_o(hf_text_file *text)
{
    return wrap_kind_shell<text_o>(TEXT_O_HF_TEXT_FILE, hf_text_file_slots, text);
}

uint32_t getDsAt_hf_text_file(text_o *text, d_string *out, uint32_t position, uint32_t length)
{
    return get_d_string_hf_text_file(static_cast<hf_text_file *>(text->object), out, position, length);
}

// Reading starts at the type word of the file form, so the tag that writeO_hf_text puts in front
// must already be consumed. Otherwise the tag passes as the type, and the type is then refused as
// an unknown version.
void *readO_hf_text_file(text_o *text, FILE *file)
{
    return read_into_kind_shell(text, TEXT_O_HF_TEXT_FILE, read_hf_text_file_from_hf_text(file));
}

// Going through rm_hf_text_file respects the use count, so a text shared with another text_o stays
// open.
void rmO_hf_text_file(text_o *text)
{
    drop_kind_shell(text, rm_hf_text_file);
}
