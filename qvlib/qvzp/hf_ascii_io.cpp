// hf_ascii: the file forms (stdio and memory through one reader and one writer), the memory
// image, the code_o kind and the whole-file tools. The reader validates the tables against
// the canonical rules, which is what lets the decoder run without bounds checks.
#include "qvzp/hf_ascii_io.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string_io.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"

namespace {

const char kIncorrectType[] = "The input file is of incorrect type.";
const char kWhat[] = "Huffman code";
constexpr uint32_t kByteMapWords = 256;
constexpr uint64_t kCodeORecordBytes = CODE_O_IMAGE_RECORD_BYTES;

// ---------------------------------------------------------------- writer

template <class Sink> bool write_form(Sink &out, const hf_ascii *code, int32_t version)
{
    const uint32_t n = code->n;
    const uint32_t longest = code->max_length;
    out.u32(CODE_O_HF_ASCII);
    out.u32(static_cast<uint32_t>(version));
    out.u32(n);
    for (uint32_t b = 0; b < kByteMapWords; b++)
        out.u32(code->byte_map[b]);
    out.bytes(code->symbols, n);
    out.u32(longest);
    for (uint32_t l = 0; l <= longest; l++)
        out.u32(code->first_codes[l]);
    for (uint32_t l = 0; l <= longest; l++)
        out.u32(code->numl[l]);
    for (uint32_t l = 1; l <= longest; l++)
        out.bytes(code->symbol_tables[l], code->numl[l]);
    if (version != HF_ASCII_VERSION_FULL)
        return out.ok;
    for (uint32_t k = 0; k < n; k++) {
        uint32_t length;
        out.u32(encode_hf_ascii(&length, code->symbols[k], code));
    }
    for (uint32_t k = 0; k < n; k++)
        out.u32(encode_length_hf_ascii(code->symbols[k], code));
    return out.ok;
}

// ---------------------------------------------------------------- reader

// "" when the tables form a complete canonical code, else what is wrong.
const char *fault_of(const hf_ascii *code)
{
    const uint32_t n = code->n;
    const uint32_t longest = code->max_length;
    uint32_t mapped = 0;
    for (uint32_t b = 0; b < kByteMapWords; b++) {
        if (code->byte_map[b] == QV_NONE)
            continue;
        if (code->byte_map[b] >= n)
            return "a byte maps past the symbols";
        mapped++;
    }
    if (mapped != n)
        return "the byte map does not cover the symbols";
    for (uint32_t k = 0; k < n; k++)
        if (code->byte_map[code->symbols[k]] != k)
            return "the byte map and the symbols disagree";
    if (code->numl[0] != 0 || code->numl[longest] == 0)
        return "bad counts per length";
    uint64_t total = 0;
    uint64_t kraft = 0;   // Σ numl[l] × 2^(32-l): exactly 2^32 for a complete code
    for (uint32_t l = 1; l <= longest; l++) {
        total += code->numl[l];
        kraft += uint64_t{code->numl[l]} << (HF_ASCII_MAX_LENGTH - l);
    }
    if (total != n)
        return "the counts per length do not add up to the symbols";
    if (kraft != uint64_t{1} << HF_ASCII_MAX_LENGTH)
        return "the code lengths do not form a complete code";
    uint32_t expected = 0;
    for (uint32_t l = longest; l >= 1; l--) {
        if (code->first_codes[l] != expected)
            return "a first code is not canonical";
        expected = (expected + code->numl[l]) >> 1;
    }
    bool seen[HF_ASCII_MAX_SYMBOLS] = {};
    for (uint32_t l = 1; l <= longest; l++)
        for (uint32_t j = 0; j < code->numl[l]; j++) {
            const uint32_t s = code->symbol_tables[l][j];
            if (s >= n || seen[s])
                return "the symbol tables are not a permutation of the symbols";
            seen[s] = true;
            if (code->codewords != nullptr &&
                (code->lengths[s] != l || code->codewords[s] != code->first_codes[l] + j))
                return "a codeword disagrees with the tables";
        }
    return "";
}

template <class Source> hf_ascii *read_form(Source &in)
{
    uint32_t tag;
    uint32_t version;
    uint32_t n;
    if (!in.u32(&tag)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the header is cut short", kWhat);
        return nullptr;
    }
    if (tag != CODE_O_HF_ASCII) {
        QV_RAISE(QV_ERR_ERROR, "%s", kIncorrectType);
        return nullptr;
    }
    if (!in.u32(&version) || !in.u32(&n)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the header is cut short", kWhat);
        return nullptr;
    }
    if (n < 2 || n > HF_ASCII_MAX_SYMBOLS) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %u symbols", kWhat, n);
        return nullptr;
    }
    // Byte map, symbols and L: check they are there before reading them.
    if (!in.need(4 * uint64_t{kByteMapWords} + n + 4, kWhat))
        return nullptr;
    uint32_t byte_map[kByteMapWords];
    unsigned char symbols[HF_ASCII_MAX_SYMBOLS];
    uint32_t longest;
    for (uint32_t b = 0; b < kByteMapWords; b++)
        if (!in.u32(&byte_map[b])) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: the byte map is cut short", kWhat);
            return nullptr;
        }
    if (!in.bytes(symbols, n) || !in.u32(&longest)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the symbols are cut short", kWhat);
        return nullptr;
    }
    // A complete code of n symbols is at most n-1 deep.
    if (longest < 1 || longest > HF_ASCII_MAX_LENGTH || longest > n - 1) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: longest code length %u for %u symbols", kWhat, longest, n);
        return nullptr;
    }
    const bool full = static_cast<int32_t>(version) == HF_ASCII_VERSION_FULL;
    const uint64_t levels = uint64_t{longest} + 1;
    if (!in.need(8 * levels + n + (full ? 8 * uint64_t{n} : 0), kWhat))
        return nullptr;
    // Everything announced is there: only now allocate.
    hf_ascii *code = static_cast<hf_ascii *>(qv_alloc0(sizeof(hf_ascii)));
    if (code == nullptr)
        return nullptr;
    code->n = n;
    code->max_length = longest;
    code->byte_map = static_cast<uint32_t *>(qv_alloc(sizeof byte_map));
    code->symbols = static_cast<unsigned char *>(qv_alloc(n));
    code->first_codes = static_cast<uint32_t *>(qv_alloc(levels * sizeof(uint32_t)));
    code->numl = static_cast<uint32_t *>(qv_alloc(levels * sizeof(uint32_t)));
    code->symbol_tables = static_cast<unsigned char **>(qv_alloc0(levels * sizeof(unsigned char *)));
    unsigned char *block = static_cast<unsigned char *>(qv_alloc(n));
    if (code->symbol_tables != nullptr)
        code->symbol_tables[1] = block;
    else
        qv_free(block);
    if (full) {
        code->codewords = static_cast<uint32_t *>(qv_alloc(uint64_t{n} * sizeof(uint32_t)));
        code->lengths = static_cast<uint32_t *>(qv_alloc(uint64_t{n} * sizeof(uint32_t)));
    }
    if (code->byte_map == nullptr || code->symbols == nullptr || code->first_codes == nullptr ||
        code->numl == nullptr || code->symbol_tables == nullptr || block == nullptr ||
        (full && (code->codewords == nullptr || code->lengths == nullptr))) {
        free_hf_ascii(code);
        return nullptr;
    }
    std::memcpy(code->byte_map, byte_map, sizeof byte_map);
    std::memcpy(code->symbols, symbols, n);
    bool read = true;
    for (uint32_t l = 0; l <= longest; l++)
        read = read && in.u32(&code->first_codes[l]);
    for (uint32_t l = 0; l <= longest; l++)
        read = read && in.u32(&code->numl[l]);
    read = read && in.bytes(block, n);
    for (uint32_t k = 0; full && k < n; k++)
        read = read && in.u32(&code->codewords[k]);
    for (uint32_t k = 0; full && k < n; k++)
        read = read && in.u32(&code->lengths[k]);
    if (!read) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the tables are cut short", kWhat);
        free_hf_ascii(code);
        return nullptr;
    }
    // Lay the per-length tables over the block; the counts are checked just below, but a
    // bad count must not send a pointer past the block first.
    uint64_t offset = 0;
    for (uint32_t l = 1; l <= longest; l++) {
        if (offset + code->numl[l] > n) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s", kWhat, "the counts per length do not add up to the symbols");
            free_hf_ascii(code);
            return nullptr;
        }
        code->symbol_tables[l] = block + offset;
        offset += code->numl[l];
    }
    const char *fault = fault_of(code);
    if (*fault != '\0') {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s", kWhat, fault);
        free_hf_ascii(code);
        return nullptr;
    }
    if (!build_decode_index_hf_ascii(code, nullptr)) {
        free_hf_ascii(code);
        return nullptr;
    }
    return code;
}

// ---------------------------------------------------------------- image
// Memory image layout, each part at a multiple of 8: the record (72 bytes), the byte map
// (256 × 4), the symbols (n), the first codes and the counts per length ((L + 1) × 4
// each), the places of the symbol tables ((L + 1) × 8: entry 0 and empty lengths 0), each
// non-empty length's table (its count of bytes), then the codewords and the lengths
// (n × 4 each) when the code has them.

uint64_t byte_map_bytes(const hf_ascii *)
{
    return 4 * uint64_t{kByteMapWords};
}

uint64_t symbol_bytes(const hf_ascii *code)
{
    return code->n;
}

uint64_t per_length_bytes(const hf_ascii *code)
{
    return 4 * (uint64_t{code->max_length} + 1);
}

uint64_t levels_of(const hf_ascii *code)
{
    return uint64_t{code->max_length} + 1;
}

// Entry 0 is the decoding index, kept in memory only; a relocation checks the counts after.
uint64_t symbol_table_bytes(const hf_ascii *code, uint64_t length)
{
    return length == 0 || code->numl == nullptr ? 0 : code->numl[length];
}

uint64_t code_bytes(const hf_ascii *code)
{
    return 4 * uint64_t{code->n};
}

const image_field<hf_ascii> kImageFields[] = {
    image_array<hf_ascii>(offsetof(hf_ascii, byte_map), byte_map_bytes),
    image_array<hf_ascii>(offsetof(hf_ascii, symbols), symbol_bytes),
    image_array<hf_ascii>(offsetof(hf_ascii, first_codes), per_length_bytes),
    image_array<hf_ascii>(offsetof(hf_ascii, numl), per_length_bytes),
    image_array_array<hf_ascii>(offsetof(hf_ascii, symbol_tables), levels_of, symbol_table_bytes),
    image_array<hf_ascii>(offsetof(hf_ascii, codewords), code_bytes),
    image_array<hf_ascii>(offsetof(hf_ascii, lengths), code_bytes),
};

void fill_image_record(hf_ascii *record, const hf_ascii *code)
{
    record->n = code->n;
    record->max_length = code->max_length;
}

// ---------------------------------------------------------------- code_o rows

const code_o_slots hf_ascii_slots = {
    .write = writeO_hf_ascii,
    .read = readO_hf_ascii,
    .byteModelCost = byteModelCost_hf_ascii,
    .bitModelCost = bitModelCost_hf_ascii,
    .ul_encode_bv = ul_encode_bv_hf_ascii,   // no signed slots: a byte code
    .ul_decode_bv = ul_decode_bvO_hf_ascii,
    .rm = rm_hf_ascii,
    .shrinkForDecode = shrinkForDecode_hf_ascii,
    .serialize = serialize_hf_ascii0,        // no assert slot
};

// Over a mapped image the tables are not ours: rm frees what the relocation allocated.
void rm_hf_ascii_image(code_o *code, int32_t owner)
{
    release_code_o(code, owner,
                   [](code_o *c, int32_t) { free_relocated_hf_ascii(static_cast<hf_ascii *>(c->object)); });
}

const code_o_slots hf_ascii_image_slots = {
    .write = writeO_hf_ascii,
    .read = readO_hf_ascii,
    .byteModelCost = byteModelCost_hf_ascii,
    .bitModelCost = bitModelCost_hf_ascii,
    .ul_encode_bv = ul_encode_bv_hf_ascii,
    .ul_decode_bv = ul_decode_bvO_hf_ascii,
    .rm = rm_hf_ascii_image,
    .shrinkForDecode = shrinkForDecode_hf_ascii,
    .serialize = serialize_hf_ascii0,
};

const hf_ascii *code_of(const code_o *code)
{
    return static_cast<const hf_ascii *>(code->object);
}

// ---------------------------------------------------------------- bit reading for .hf files

// Bits of a stdio stream, most significant first, telling the end of the stream apart.
struct stream_bits {
    FILE *file;
    unsigned char current = 0;
    uint32_t left = 0;    // bits of current not yet read
    bool ended = false;   // a bit past the end was asked for
    uint32_t next()
    {
        if (left == 0) {
            const int c = getc(file);
            if (c == EOF) {
                ended = true;
                return 0;
            }
            current = static_cast<unsigned char>(c);
            left = 8;
        }
        left--;
        return (current >> left) & 1u;
    }
};

unsigned char decode_stream(stream_bits &bits, const hf_ascii *code)
{
    uint32_t v = bits.next();
    uint32_t l = 1;
    while (l < code->max_length && v < code->first_codes[l]) {
        v = 2 * v + bits.next();
        l++;
    }
    return code->symbols[code->symbol_tables[l][v - code->first_codes[l]]];
}

}  // namespace

// ---------------------------------------------------------------- files

int write_hf_ascii(FILE *file, const hf_ascii *code)
{
    qv_file_sink out(file);
    return write_form(out, code, HF_ASCII_VERSION_FULL) ? 1 : 0;
}

int write_for_decode_hf_ascii(FILE *file, const hf_ascii *code)
{
    qv_file_sink out(file);
    return write_form(out, code, HF_ASCII_VERSION_DECODE) ? 1 : 0;
}

hf_ascii *read_hf_ascii(FILE *file)
{
    qv_file_source in(file);
    return read_form(in);
}

uint64_t file_size_hf_ascii(const hf_ascii *code)
{
    return 1040 + 10 * uint64_t{code->n} + 8 * (uint64_t{code->max_length} + 1);
}

void mem_write_hf_ascii(unsigned char **cursor, const hf_ascii *code)
{
    qv_memory_sink out(*cursor);
    write_form(out, code, HF_ASCII_VERSION_FULL);
    *cursor = out.cursor;
}

hf_ascii *mem_read_hf_ascii(const unsigned char **cursor, const unsigned char *end)
{
    qv_memory_source in(*cursor, end);
    hf_ascii *code = read_form(in);
    if (code != nullptr)
        *cursor = in.cursor;
    return code;
}

// ---------------------------------------------------------------- memory image

uint64_t mem_hf_ascii(const hf_ascii *code)
{
    return mem_image_fields(code, kImageFields);
}

uint64_t serialize_hf_ascii(void *dest, const hf_ascii *code)
{
    return serialize_image_fields(dest, code, kImageFields, {fill_image_record});
}

uint64_t serialize_to_file_hf_ascii(FILE *file, const hf_ascii *code)
{
    return serialize_to_file_image_fields(file, code, kImageFields, {fill_image_record});
}

// Every array the decoder reads is there, and the tables are what a reader accepts:
// decoding follows them without checks. false after the corruption error.
static bool check_image_arrays(const hf_ascii *code, const image_extent *extent)
{
    if (code->byte_map == nullptr || code->symbols == nullptr || code->first_codes == nullptr ||
        code->numl == nullptr || code->symbol_tables == nullptr ||
        (code->codewords == nullptr) != (code->lengths == nullptr))
        return image_corrupt(extent) != 0;
    for (uint32_t l = 1; l <= code->max_length; l++)
        if (code->symbol_tables[l] == nullptr && code->numl[l] > 0)
            return image_corrupt(extent) != 0;
    if (*fault_of(code) != '\0')
        return image_corrupt(extent) != 0;
    return true;
}

// An image keeps no decoding index (entry 0 of the table of lengths is null): the
// relocation builds one, and would take a stored one for its own and free it when it
// refuses the rest. false after the corruption error.
static bool index_place_is_empty(const hf_ascii *image, const image_extent *extent)
{
    const void *tables = nullptr;
    if (!image_place_bytes(extent, image->symbol_tables, 8, 8, &tables))
        return false;
    uint64_t index = 0;
    if (tables != nullptr)
        std::memcpy(&index, tables, sizeof index);
    return index == 0 || image_corrupt(extent) != 0;
}

hf_ascii *offset_pointers_hf_ascii_with_plmr(const hf_ascii *image, const image_extent *extent, plmr *pool)
{
    if (!image_holds(extent, image, sizeof(hf_ascii), 8) || !index_place_is_empty(image, extent))
        return nullptr;
    if (image->n < 2 || image->n > HF_ASCII_MAX_SYMBOLS || image->max_length < 1 ||
        image->max_length > HF_ASCII_MAX_LENGTH) {
        image_corrupt(extent);
        return nullptr;
    }
    auto *code = static_cast<hf_ascii *>(image_copy_alloc(pool, 1, sizeof(hf_ascii)));
    if (code == nullptr)
        return nullptr;
    code->n = image->n;
    code->max_length = image->max_length;
    if (!relocate_image_fields(extent, image, code, pool, kImageFields) || !check_image_arrays(code, extent) ||
        !build_decode_index_hf_ascii(code, pool)) {
        if (pool == nullptr)
            free_relocated_hf_ascii(code);
        return nullptr;
    }
    return code;
}

hf_ascii *offset_pointers_hf_ascii(const hf_ascii *image, const image_extent *extent)
{
    return offset_pointers_hf_ascii_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------- code_o kind

code_o *init_code_o_hf_ascii()
{
    return new_kind_code_o(hf_ascii_slots, QV_NONE, nullptr);   // the tag stays unset until a record is wrapped or read
}

code_o *hf_ascii_to_code_o(hf_ascii *hf)
{
    return new_kind_code_o(hf_ascii_slots, CODE_O_HF_ASCII, hf);
}

int writeO_hf_ascii(FILE *file, const code_o *code)
{
    if (QV_FAILED(code->object != nullptr))
        return 0;
    // An unset tag would make a file no reader takes back.
    const uint32_t tag = code->kind != QV_NONE ? code->kind : CODE_O_HF_ASCII;
    return qv_write_int32_t(file, static_cast<int32_t>(tag)) && write_hf_ascii(file, code_of(code));
}

void *readO_hf_ascii(code_o *code, FILE *file)
{
    hf_ascii *hf = read_hf_ascii(file);
    if (hf == nullptr)
        return nullptr;
    code->object = hf;
    code->kind = CODE_O_HF_ASCII;
    return hf;
}

uint32_t byteModelCost_hf_ascii(const code_o *code)
{
    return static_cast<uint32_t>(mem_hf_ascii(code_of(code)) + kCodeORecordBytes);
}

uint32_t bitModelCost_hf_ascii(const code_o *code)
{
    return bit_model_cost_hf_ascii(code_of(code));
}

uint32_t ul_encode_bv_hf_ascii(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value)
{
    return encode_bv_hf_ascii(bv, position, static_cast<unsigned char>(value & 0xFF), code_of(code));
}

uint32_t ul_decode_bvO_hf_ascii(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return decode_bv_hf_ascii(code_of(code), bv, position, bits);
}

code_o *shrinkForDecode_hf_ascii(code_o *code)
{
    if (code_of(code)->codewords != nullptr)
        return code;
    hf_ascii *copy = cpy_for_decode_hf_ascii(code_of(code));
    if (copy == nullptr)
        return nullptr;
    code_o *shrunk = hf_ascii_to_code_o(copy);
    if (shrunk == nullptr)
        free_hf_ascii(copy);
    return shrunk;
}

void rm_hf_ascii(code_o *code, int32_t owner)
{
    release_code_o(code, owner, [](code_o *c, int32_t) { free_hf_ascii(static_cast<hf_ascii *>(c->object)); });
}

uint64_t serialize_hf_ascii0(void *dest, const code_o *code)
{
    auto *out = static_cast<unsigned char *>(dest);
    const uint32_t tag = code->kind != QV_NONE ? code->kind : CODE_O_HF_ASCII;
    put_image_record_code_o(out, code, tag);
    return kCodeORecordBytes + serialize_hf_ascii(out + kCodeORecordBytes, code_of(code));
}

uint64_t mem_hf_ascii_code_o(const code_o *code)
{
    return kCodeORecordBytes + amem_size(mem_hf_ascii(code_of(code)));
}

code_o *offset_pointers_hf_ascii_code_o(const code_o *image, const image_extent *extent, plmr *)
{
    if (!image_holds(extent, image, sizeof(code_o), 8))
        return nullptr;
    const auto *hf_image = static_cast<const hf_ascii *>(offset_pointer(image->object, extent->offset, extent->direction));
    hf_ascii *hf = offset_pointers_hf_ascii_with_plmr(hf_image, extent, nullptr);
    if (hf == nullptr)
        return nullptr;
    code_o *code = init_code_o();
    if (code == nullptr) {
        free_relocated_hf_ascii(hf);
        return nullptr;
    }
    code->slots = hf_ascii_image_slots;
    code->object = hf;
    code->kind = CODE_O_HF_ASCII;
    return code;
}

// ---------------------------------------------------------------- whole files

int f_encode_hf_ascii(const char *path)
{
    uint64_t count;
    hf_ascii *code = hf_ascii_of_file(path, &count);
    if (code == nullptr)
        return 0;
    if (count > UINT32_MAX) {   // the byte count is an int32 of the format
        QV_RAISE(QV_ERR_ERROR, "The file %s is too large for a .hf file (%llu bytes)", path,
                 static_cast<unsigned long long>(count));
        free_hf_ascii(code);
        return 0;
    }
    const size_t length = strlen(path);
    char *hf_path = static_cast<char *>(qv_alloc(length + 4));
    if (hf_path == nullptr) {
        free_hf_ascii(code);
        return 0;
    }
    std::memcpy(hf_path, path, length);
    std::memcpy(hf_path + length, ".hf", 4);
    int result = 0;
    FILE *out = fopen(hf_path, "wb");
    FILE *in = nullptr;
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't write on the file %s.", hf_path);
        goto done;
    }
    in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open the file %s.", path);
        goto done;
    }
    {
        bool written = write_for_decode_hf_ascii(out, code) && qv_write_int32_t(out, static_cast<int32_t>(count));
        unsigned char pending = 0;
        uint32_t pending_bits = 0;
        uint64_t encoded = 0;
        bool unchanged = true;
        unsigned char chunk[65536];
        size_t got;
        while (written && unchanged && (got = fread(chunk, 1, sizeof chunk, in)) > 0) {
            for (size_t i = 0; i < got && written; i++) {
                uint32_t bits;
                const uint32_t codeword = encode_hf_ascii(&bits, chunk[i], code);
                if (bits == 0) {   // a byte the first pass did not see
                    unchanged = false;
                    break;
                }
                written = fput_bit_long(out, &pending, &pending_bits, codeword, bits) != 0;
            }
            encoded += got;
        }
        if (written && pending_bits != 0)
            written = fwrite(&pending, 1, 1, out) == 1;
        if (!unchanged || encoded != count) {
            QV_RAISE(QV_ERR_ERROR, "The file %s changed while it was being compressed", path);
            goto done;
        }
        if (!written || ferror(in)) {
            QV_RAISE(QV_ERR_ERROR, "I can't write on the file %s.", hf_path);
            goto done;
        }
    }
    result = 1;
done:
    if (in != nullptr)
        fclose(in);
    if (out != nullptr && fclose(out) != 0 && result == 1) {
        QV_RAISE(QV_ERR_ERROR, "I can't write on the file %s.", hf_path);
        result = 0;
    }
    qv_free(hf_path);
    free_hf_ascii(code);
    return result;
}

int f_decode_hf_ascii(const char *path)
{
    const size_t length = strlen(path);
    if (length < 3 || std::strcmp(path + length - 3, ".hf") != 0) {
        QV_RAISE(QV_ERR_ERROR, "The input file %s should be a .hf file.\n", path);
        return 0;
    }
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open the input file %s\n", path);
        return 0;
    }
    hf_ascii *code = read_hf_ascii(in);
    int32_t count = 0;
    if (code == nullptr) {
        fclose(in);
        return 0;
    }
    if (!qv_try_read_int32_t(in, &count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated .hf file %s: the byte count is cut short", path);
        free_hf_ascii(code);
        fclose(in);
        return 0;
    }
    char *out_path = static_cast<char *>(qv_alloc(length - 2));
    if (out_path == nullptr) {
        free_hf_ascii(code);
        fclose(in);
        return 0;
    }
    std::memcpy(out_path, path, length - 3);
    out_path[length - 3] = '\0';
    int result = 0;
    FILE *out = fopen(out_path, "wb");
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't write on the file %s\n", out_path);
    } else {
        const auto total = static_cast<uint32_t>(count);
        stream_bits bits{in};
        unsigned char chunk[65536];
        uint32_t done = 0;
        bool written = true;
        while (done < total && written && !bits.ended) {
            uint32_t n = 0;
            while (n < sizeof chunk && done + n < total) {
                chunk[n] = decode_stream(bits, code);
                if (bits.ended)
                    break;
                n++;
            }
            written = fwrite(chunk, 1, n, out) == n;
            done += n;
        }
        const bool closed = fclose(out) == 0;
        if (bits.ended)
            QV_RAISE(QV_ERR_ERROR, "Truncated .hf file %s: %u bytes announced, %u decoded", path, total, done);
        else if (!closed || !written)
            QV_RAISE(QV_ERR_ERROR, "I can't write on the file %s\n", out_path);
        else
            result = 1;
    }
    qv_free(out_path);
    free_hf_ascii(code);
    fclose(in);
    return result;
}

int decode_hf_file(FILE *output, FILE *input)
{
    int32_t version;
    if (read_file_type(input, &version) != static_cast<int32_t>(CODE_O_HF_ASCII))
        return 0;
    hf_ascii *code = read_hf_ascii(input);
    if (code == nullptr)
        return 0;
    int32_t marker;
    bit_vector *bv = nullptr;
    if (!qv_try_read_int32_t(input, &marker) || marker != HF_TEXT_FILE_MARKER ||
        (bv = read_bit_vector(input)) == nullptr) {
        free_hf_ascii(code);
        return 0;
    }
    // Bits past the buffer read as 0 and still decode: stop at its end, never loop on them.
    const uint64_t limit = std::min<uint64_t>(uint64_t{bv->byte_size} * 8, UINT32_MAX);
    uint64_t capacity = 256;
    char *line = static_cast<char *>(qv_alloc(capacity));
    int result = line != nullptr ? 1 : 0;
    uint64_t position = 0;
    while (result == 1 && position < limit) {
        uint32_t bits;
        if (decode_bv_hf_ascii(code, bv, static_cast<uint32_t>(position), &bits) == '\n')
            break;   // an empty line ends the text
        uint64_t used = 0;
        unsigned char byte;
        do {
            byte = decode_bv_hf_ascii(code, bv, static_cast<uint32_t>(position), &bits);
            position += bits;
            if (used + 1 >= capacity) {
                char *grown = static_cast<char *>(qv_realloc(line, 2 * capacity));
                if (grown == nullptr) {
                    result = 0;
                    break;
                }
                line = grown;
                capacity *= 2;
            }
            line[used++] = static_cast<char>(byte);
        } while (byte != '\n' && position < limit);
        if (result == 1) {
            line[used] = '\0';
            if (fprintf(output, "%s\n", line) < 0)
                result = 0;   // a refused line is not printed text
        }
    }
    if (result == 1 && fflush(output) != 0)
        result = 0;
    qv_free(line);
    free_bit_vector(bv);
    free_hf_ascii(code);
    return result;
}
