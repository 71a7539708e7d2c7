// Information tables of the phrase matcher: life cycle, file layouts, look-ups and the
// builders from entry files.
//
// Record layout (little-endian int32 unless said):
//   7763782, version
//   v2, v3: compressed
//   v3:     num_count, num_count values
//   100000000 when there are no strings; else 10, string_count, string_count offsets and
//   the string part: compressed (always in v1): the Huffman code (decode form) and the bit
//   vector; plain: strings_len and that many bytes.
#include "qvltk/fpat_info.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_reader.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"

namespace {

const char kWhat[] = "information table";
constexpr uint32_t BITS_SLACK = 10;   // bytes kept past the last coded one
constexpr int32_t NO_STRING = -1;     // string offset of an entry without information

// Dates at which each layout stopped being written (see version_for_date_fpat_info).
//   20021120: 2 stores the compression flag   20030121: 3 adds numeric informations

// ---------------------------------------------------------------------------------------
// Files.

bool write_words(FILE *file, const int32_t *values, uint32_t count)
{
    // A count of 0 succeeds without a write, so a table without numbers may pass its null
    // num_infos here.
    return count == 0 || qv_write_int32_array(file, values, count) == count;
}

// The flag comes from the caller and not from t->compressed, because the version 1 layout has no
// place to store it. The coded form puts the code before the bit vector, the order in which
// read_string_part takes them back. A coded table that lacks either part counts as a write error.
bool write_string_part(FILE *file, const fpat_info *t, bool compressed)
{
    if (compressed)
        return t->code != nullptr && t->bits != nullptr && write_for_decode_hf_ascii(file, t->code) == 1 &&
               write_bit_vector(file, t->bits) == 1;
    return qv_write_int32_t(file, static_cast<int32_t>(t->strings_len)) == 1 &&
           (t->strings_len == 0 || fwrite(t->strings, 1, t->strings_len, file) == t->strings_len);
}

using reader = fpat_reader;

// Fills the string members of t and reports through r.ok. After a failure t may be half filled;
// read_fpat_info then releases it whole, so nothing is freed here.
void read_string_part(reader &r, fpat_info *t)
{
    if (t->compressed != 0) {
        t->code = read_hf_ascii(r.file);
        if (t->code != nullptr)
            t->bits = read_bit_vector(r.file);
        r.ok = t->code != nullptr && t->bits != nullptr;
        return;
    }
    // The length comes from the file, so it is compared with the bytes that remain before memory
    // is taken for it. A wrong length then fails here instead of asking for a huge block.
    const auto len = static_cast<uint32_t>(r.word());
    if (!r.ok || qv_check_remaining_bytes(r.file, len, kWhat) != 1) {
        r.ok = false;
        return;
    }
    // One byte more than stored: a last string without its NUL still ends inside the buffer.
    t->strings = static_cast<char *>(qv_alloc0(uint64_t{len} + 1));
    // Running out of memory and a short read both end here, but only the short read is reported as
    // truncation.
    if (t->strings == nullptr || fread(t->strings, 1, len, r.file) != len) {
        if (t->strings != nullptr)
            QV_RAISE(QV_ERR_ERROR, "Truncated %s\n", kWhat);
        r.ok = false;
        return;
    }
    // Set after the whole read has succeeded. The extra zero byte is not counted, so a rewritten
    // table has the length it was read with.
    t->strings_len = len;
}

// ---------------------------------------------------------------------------------------
// Builders.

uint32_t number_of(const char *key, const fso *transducer)
{
    // The cast is unchecked: check_transducer must have accepted the transducer first. The
    // builders treat a result of QV_NONE as a key without an entry number and skip its line.
    return app_trans_tr_d143(nullptr, key, static_cast<const tr_d143 *>(transducer->surface));
}

bool check_transducer(const fso *transducer)
{
    if (transducer != nullptr && transducer->type == FSO_TR_D143 && transducer->surface != nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Information tables are numbered through a word-number transducer\n");
    return false;
}

// The key of a string line: up to the first comma, lowered on request; reversed, with each
// "\c" (in text order) standing for a comma.
std::string string_key(const char *line, size_t key_len, bool reversed, bool lower)
{
    std::string key;
    key.reserve(key_len);
    for (size_t i = 0; i < key_len; i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // The pair is recognised only when both bytes lie inside the key, and only for reversed
        // keys; otherwise the backslash and the c are kept as they are. The key ends at the first
        // comma of the line, so this is how a reversed key can contain one.
        if (reversed && c == '\\' && i + 1 < key_len && line[i + 1] == 'c') {
            key.push_back(',');
            i++;
            continue;
        }
        key.push_back(static_cast<char>(lower ? tolower(c) : c));
    }
    if (reversed)
        key.assign(key.rbegin(), key.rend());
    return key;
}

// Value 0 to 15 of a hexadecimal digit in either case, or -1 for another character, which lets
// escaped_key tell a real \x escape from ordinary text.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The key of an escaped number line: its escapes stand for their bytes.
std::string escaped_key(const char *line, size_t key_len, bool lower)
{
    std::string key;
    key.reserve(key_len);
    auto put = [&](unsigned char c) { key.push_back(static_cast<char>(lower ? tolower(c) : c)); };
    for (size_t i = 0; i < key_len; i++) {
        const char c = line[i];
        // A backslash that is the last byte of the key has nothing to escape and is kept as a
        // plain byte.
        if (c != '\\' || i + 1 >= key_len) {
            put(static_cast<unsigned char>(c));
            continue;
        }
        const char e = line[i + 1];
        // Inside this switch, continue goes on with the next byte of the loop, while break falls
        // through to the line that keeps the backslash. A new escape therefore has to end with
        // continue and step i over the bytes it used.
        switch (e) {
        case 't': key.push_back('\t'); i++; continue;
        case 'n': key.push_back('\n'); i++; continue;
        case 'r': key.push_back('\r'); i++; continue;
        case '\\': key.push_back('\\'); i++; continue;
        case '/': key.push_back('/'); i++; continue;
        case 'x':
            // Both digits must lie inside the key. For \x41 the digits give 4 * 16 + 1 = 65, the
            // letter A, or a when lowering. i moves by 3 here and by 1 in the loop header, which
            // covers the four characters. An incomplete \x4 stays as written.
            if (i + 3 < key_len) {
                const int hi = hex_value(line[i + 2]);
                const int lo = hex_value(line[i + 3]);
                if (hi >= 0 && lo >= 0) {
                    put(static_cast<unsigned char>(hi * 16 + lo));
                    i += 3;
                    continue;
                }
            }
            break;
        default:
            break;
        }
        // Only the backslash is stored; i has not moved past the next byte, so the loop handles
        // that one as ordinary text. \q thus gives the two bytes \q.
        put('\\');   // a backslash before any other byte stays
    }
    return key;
}

// Reads the lines of path, calling line_fn(text, length) for each; false when it cannot open.
template <typename LineFn> bool for_each_line(const char *path, LineFn line_fn)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return false;
    }
    d_string *line = init_d_string(1024);
    bool ok = line != nullptr;
    // The same buffer is refilled for each line, so line_fn must copy what it wants to keep. A
    // false result from line_fn stops the reading and becomes the result of the whole call; the
    // line buffer and the file are given back on that path too.
    while (ok && d_string_fgets(line, file) == 1)
        ok = line_fn(get_buff_d_string(line), static_cast<size_t>(last_c_d_string(line)));
    free_d_string(line);
    p_fclose(file);
    return ok;
}

int32_t *copy_words(const std::vector<int32_t> &values)
{
    // An empty vector still gets a 4-byte block, so a null result means that memory ran out and
    // not that there was nothing to copy.
    auto *copy = static_cast<int32_t *>(qv_alloc(values.empty() ? 4 : values.size() * 4));
    if (copy != nullptr && !values.empty())
        memcpy(copy, values.data(), values.size() * 4);
    return copy;
}

// Entries between those recorded get fill: 0 for numbers, NO_STRING for string offsets
// (offset 0 would hand them the first entry's string).
void record_at(std::vector<int32_t> &values, uint32_t entry, int32_t value, int32_t fill)
{
    // Entries may arrive in any order and the vector grows up to the highest one. Recording 0 for
    // entry 3 in an empty vector with fill -1 gives -1, -1, -1, 0. A second value for the same
    // entry replaces the first.
    if (entry >= values.size())
        values.resize(static_cast<size_t>(entry) + 1, fill);
    values[entry] = value;
}

// Huffman-codes the strings of the entries (a code made from their bytes), each ended by a
// line feed; offsets gets each entry's bit offset, NO_STRING where none. False when memory
// ran out (nothing is left made).
bool encode_strings(const std::vector<std::pair<uint32_t, std::string_view>> &entries, hf_ascii **code,
                    bit_vector **bits, std::vector<int32_t> &offsets)
{
    // First pass: the code is built from byte frequencies, so the bytes of all the strings have to
    // be counted before the first one can be coded.
    uint32_t counts[256] = {};
    for (const auto &e : entries)
        for (unsigned char c : e.second)
            counts[c]++;
    // One line feed ends each string. The additional 1 keeps its count above zero when there are
    // no entries, so the code is not built from counts that are all zero.
    counts['\n'] += static_cast<uint32_t>(entries.size()) + 1;
    *code = make_hf_code_hf_ascii(counts);
    *bits = init_bit_vector(1024);
    bool ok = *code != nullptr && *bits != nullptr;
    uint32_t position = 0;
    auto put = [&](unsigned char c) {
        // encode_bv_hf_ascii reports how many bits it wrote, and 0 is taken as failure. Once ok is
        // false it stays false, so the outer loop stops before the next entry and the cleanup
        // below runs.
        const uint32_t n = encode_bv_hf_ascii(*bits, position, c, *code);
        ok = ok && n != 0;
        position += n;
    };
    for (size_t i = 0; ok && i < entries.size(); i++) {
        // The offset is recorded before the string's first bit is written, so it points at that
        // bit. If an entry occurs twice, both strings are coded and the later offset is the one
        // found.
        record_at(offsets, entries[i].first, static_cast<int32_t>(position), NO_STRING);
        for (unsigned char c : entries[i].second)
            put(c);
        put('\n');
    }
    // Rounds the bits up to whole bytes and adds the slack: 13 coded bits need (13 + 7) / 8 = 2
    // bytes, so the vector is cut to 12.
    ok = ok && cut_size_bv(*bits, (position + 7) / 8 + BITS_SLACK) == 1;
    // Both pointers are reset after the release because the callers keep them in a table;
    // rm_fpat_info would otherwise free them a second time.
    if (!ok) {
        free_hf_ascii(*code);
        free_bit_vector(*bits);
        *code = nullptr;
        *bits = nullptr;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------
// Image. The record, then each array and nested part at a multiple of 8.

uint64_t num_bytes(const fpat_info *t) { return uint64_t{t->num_count} * 4; }
uint64_t offsets_bytes(const fpat_info *t) { return uint64_t{t->string_count} * 4; }
uint64_t strings_bytes(const fpat_info *t) { return t->strings_len; }

uint64_t mem_bits(const bit_vector *bv) { return mem_bit_vector(bv); }
uint64_t serialize_bits(void *buffer, const bit_vector *bv) { return serialize_bit_vector(buffer, bv); }
uint64_t file_bits(FILE *file, const bit_vector *bv) { return serialize_to_file_bit_vector(file, bv); }
bit_vector *relocate_bits(const bit_vector *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_bit_vector_with_plmr(image, extent, pool);
}
uint64_t mem_code(const hf_ascii *code) { return mem_hf_ascii(code); }
uint64_t serialize_code(void *buffer, const hf_ascii *code) { return serialize_hf_ascii(buffer, code); }
uint64_t file_code(FILE *file, const hf_ascii *code) { return serialize_to_file_hf_ascii(file, code); }
hf_ascii *relocate_code(const hf_ascii *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_hf_ascii_with_plmr(image, extent, pool);
}

constexpr image_nested_ops kBitsOps = nested_image_ops<bit_vector, mem_bits, serialize_bits, file_bits, relocate_bits>;
constexpr image_nested_ops kCodeOps = nested_image_ops<hf_ascii, mem_code, serialize_code, file_code, relocate_code>;

// This one list drives the size, both ways of writing and the relocation, which keeps them in
// step. A new pointer member of fpat_info needs a line here, and a new plain value needs one in
// fill_record.
const image_field<fpat_info> kInfoFields[] = {
    image_array<fpat_info>(offsetof(fpat_info, num_infos), num_bytes),
    image_array<fpat_info>(offsetof(fpat_info, string_offsets), offsets_bytes),
    image_nested<fpat_info>(offsetof(fpat_info, bits), kBitsOps),
    image_nested<fpat_info>(offsetof(fpat_info, code), kCodeOps),
    image_array<fpat_info>(offsetof(fpat_info, strings), strings_bytes),
};

// Copies the plain values that describe the arrays. The use count and the owner tag are left out,
// since they belong to the table in memory; a relocated record gets its own.
void fill_record(fpat_info *record, const fpat_info *t)
{
    record->num_count = t->num_count;
    record->string_count = t->string_count;
    record->compressed = t->compressed;
    record->strings_len = t->strings_len;
}

// Version 1 holds coded strings only: a plain table is coded for the file on the way.
int write_plain_as_version_1(FILE *file, const fpat_info *t)
{
    // The views point into t->strings, so nothing is copied before coding. strnlen bounds a last
    // string that has no NUL. Offsets that are negative or past the end are left out and become
    // NO_STRING.
    std::vector<std::pair<uint32_t, std::string_view>> entries;
    for (uint32_t i = 0; i < t->string_count; i++) {
        const int32_t at = t->string_offsets[i];
        if (at >= 0 && static_cast<uint32_t>(at) < t->strings_len)
            entries.emplace_back(i, std::string_view(t->strings + at, strnlen(t->strings + at, t->strings_len - at)));
    }
    // A shallow copy that shares its arrays with t. Only code, bits and the offsets are replaced,
    // and only the first two are freed at the end: the offsets belong to the vector, the rest to
    // t.
    fpat_info coded = *t;
    std::vector<int32_t> offsets;
    if (!encode_strings(entries, &coded.code, &coded.bits, offsets))
        return 0;
    // encode_strings stops at the highest entry that has a string. With 5 entries of which 0 and 2
    // have strings it makes 3 offsets, and this adds two NO_STRING so that the file holds
    // string_count of them.
    offsets.resize(t->string_count, NO_STRING);
    coded.compressed = 1;
    coded.string_offsets = offsets.data();
    const bool ok = qv_write_int32_t(file, FPAT_INFO_TYPE) == 1 && qv_write_int32_t(file, 1) == 1 &&
                    qv_write_int32_t(file, FPAT_INFO_STRINGS_MARK) == 1 &&
                    qv_write_int32_t(file, static_cast<int32_t>(t->string_count)) == 1 &&
                    write_words(file, coded.string_offsets, t->string_count) && write_string_part(file, &coded, true);
    // Reached after a failed write as well, so the temporary code and bit vector are released on
    // either outcome.
    free_hf_ascii(coded.code);
    free_bit_vector(coded.bits);
    return ok ? 1 : 0;
}

constexpr image_record_fill<fpat_info> kInfoFill = {fill_record};

// Gives back what a relocation without a pool made on the heap; a pool keeps its own.
void release_relocated_parts(fpat_info *copy, plmr *pool)
{
    // Called both for a relocation that failed halfway and for a finished table. The arrays inside
    // these parts lie in the image, hence the special release functions instead of the ones
    // rm_fpat_info uses.
    if (pool != nullptr)
        return;
    free_without_array_bit_vector(copy->bits);
    free_relocated_hf_ascii(copy->code);
}

}  // namespace

fpat_info *init_fpat_info()
{
    // The zeroed block gives owner 0 and use count 0, so rm_fpat_info(table, 0) frees a new table
    // at once. The error paths of the reader and the builders rely on this.
    auto *table = static_cast<fpat_info *>(qv_alloc0(sizeof(fpat_info)));
    if (table != nullptr)
        table->compressed = 1;
    return table;
}

void rm_fpat_info(fpat_info *table, int32_t owner)
{
    // Owner -1 is refused even when the caller passes -1: such a record has its arrays inside an
    // image, and freeing them one by one would corrupt the heap. free_relocated_fpat_info is the
    // release for those made without a pool.
    if (table == nullptr || owner != table->owner || table->owner == -1)
        return;
    if (table->count >= 2) {
        table->count--;
        return;
    }
    qv_free(table->num_infos);
    qv_free(table->string_offsets);
    free_bit_vector(table->bits);
    free_hf_ascii(table->code);
    qv_free(table->strings);
    qv_free(table);
}

int32_t version_for_date_fpat_info(uint32_t d)
{
    // A date of 0 selects the newest layout. The limits are inclusive: the date named in a test
    // already gets the newer layout.
    if (d == 0 || d >= 20030121)
        return 3;
    if (d >= 20021120)
        return 2;
    return 1;
}

int write_fpat_info(FILE *file, const fpat_info *t)
{
    const int32_t v = version_for_date_fpat_info(static_cast<uint32_t>(get_qv_write_time_stamp()));
    // Decided by the pointer and not by string_count, so a table with strings but no entries is
    // written with the mark and a count of 0 and keeps its kind when read back.
    const bool has_strings = t->string_offsets != nullptr;
    // Plain strings have to be coded first for version 1, which takes a separate path. After this
    // line a version 1 table with strings is known to be coded already.
    if (v == 1 && has_strings && t->compressed == 0)
        return write_plain_as_version_1(file, t);
    bool ok = qv_write_int32_t(file, FPAT_INFO_TYPE) == 1 && qv_write_int32_t(file, v) == 1;
    if (v >= 2)
        ok = ok && qv_write_int32_t(file, t->compressed) == 1;
    // The numbers are written in version 3 only; the older layouts have no field for them, so a
    // table written for an earlier date loses them.
    if (v >= 3)
        ok = ok && qv_write_int32_t(file, static_cast<int32_t>(t->num_count)) == 1 &&
             write_words(file, t->num_infos, t->num_count);
    if (!has_strings)
        return ok && qv_write_int32_t(file, static_cast<int32_t>(QV_NONE)) == 1 ? 1 : 0;
    ok = ok && qv_write_int32_t(file, FPAT_INFO_STRINGS_MARK) == 1 &&
         qv_write_int32_t(file, static_cast<int32_t>(t->string_count)) == 1 &&
         write_words(file, t->string_offsets, t->string_count) && write_string_part(file, t, v == 1 || t->compressed);
    return ok ? 1 : 0;
}

fpat_info *read_fpat_info(FILE *file)
{
    reader r{file, kWhat};
    const int32_t type = r.word();
    if (!r.ok)
        return nullptr;
    if (type != FPAT_INFO_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type.");
        return nullptr;
    }
    const int32_t v = r.word();
    if (!r.ok)
        return nullptr;
    if (v < 1 || v > 3) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    fpat_info *t = init_fpat_info();
    if (t == nullptr)
        return nullptr;
    // Version 1 has no flag, so the 1 set by init_fpat_info stands and its strings are read as
    // coded. Other nonzero values in the file are brought to 1.
    if (v >= 2)
        t->compressed = r.word() != 0 ? 1 : 0;
    if (v >= 3) {
        const auto n = static_cast<uint32_t>(r.word());
        t->num_infos = r.words(n);
        // The count is stored once the array is there, so num_count does not promise values that
        // were not read.
        if (r.ok)
            t->num_count = n;
    }
    // r.ok is tested before and after the word is read, so a failed read is not taken for a mark.
    // A word other than the mark means a table without strings, and that is a valid result.
    if (r.ok && r.word() == FPAT_INFO_STRINGS_MARK && r.ok) {
        const auto n = static_cast<uint32_t>(r.word());
        // An empty offset array still marks the table as one with strings.
        t->string_offsets = n == 0 ? static_cast<int32_t *>(qv_alloc0(4)) : r.words(n);
        if (r.ok && t->string_offsets != nullptr) {
            t->string_count = n;
            read_string_part(r, t);
        } else {
            r.ok = false;
        }
    }
    // One exit for the failures after the table was made. The owner is still 0 and the count 0, so
    // this frees whatever parts had been read.
    if (!r.ok) {
        rm_fpat_info(t, 0);
        return nullptr;
    }
    return t;
}

int get_info_fpat_info(d_string *out, uint32_t entry, const fpat_info *t)
{
    // The offsets reach only up to the highest entry that had a line, so a larger entry number is
    // an ordinary miss and not an error.
    if (t == nullptr || entry >= t->string_count || t->string_offsets == nullptr)
        return 0;
    // A negative offset marks an entry that had no information line.
    if (t->string_offsets[entry] < 0)
        return 0;
    const auto offset = static_cast<uint32_t>(t->string_offsets[entry]);
    if (t->compressed != 0) {
        if (t->bits == nullptr || t->code == nullptr)
            return 0;
        // Bounded by the vector: a damaged offset or a string without its line feed ends
        // at the last coded bit instead of running on.
        const uint64_t end = uint64_t{t->bits->byte_size} * 8;
        // Counted in 64 bits, because the end of the vector is its byte size times 8 and may not
        // fit 32 bits.
        uint64_t position = offset;
        uint64_t length = 0;
        while (position < end) {
            uint32_t bits = 0;
            const unsigned char c = decode_bv_hf_ascii(t->code, t->bits, static_cast<uint32_t>(position), &bits);
            // Moves on by at least one bit even when the decoder reports that it used none, so the
            // loop is certain to reach end.
            position += bits != 0 ? bits : 1;
            if (c == '\n')
                break;
            if (set_at_d_string(out, length, c) == nullptr)
                return 0;
            length++;
        }
        // The line feed that ended the string is not stored. The terminating zero goes at position
        // length and the length is then set without it, so shorter text does not keep the tail of
        // what out held before.
        if (set_at_d_string(out, length, 0) == nullptr)
            return 0;
        set_last_char_pos_d_string(out, length);
        return 1;
    }
    if (t->strings == nullptr || offset >= t->strings_len)
        return 0;
    const char *start = t->strings + offset;
    // The search for the NUL stops at the end of the buffer, so a last string without one is
    // returned up to strings_len.
    const auto length = static_cast<uint64_t>(strnlen(start, t->strings_len - offset));
    return memcpy_d_string(out, start, length) == 1 ? 1 : 0;
}

int32_t get_num_info_fpat_info(uint32_t entry, const fpat_info *t)
{
    // Past the recorded range the answer is QV_NONE, but a gap inside it answers 0, the fill used
    // by the builder. With numbers for entries 0 and 3, entry 2 gives 0 and entry 4 gives QV_NONE.
    if (t == nullptr || entry >= t->num_count || t->num_infos == nullptr)
        return static_cast<int32_t>(QV_NONE);
    return t->num_infos[entry];
}

namespace {

// The first table, in the matcher and then its members in order, that pred accepts.
template <typename Pred> const fpat_info *first_table(const fpat *m, Pred pred)
{
    if (m == nullptr)
        return nullptr;
    if (m->info != nullptr && pred(m->info))
        return m->info;
    // Depth first: a member's own members are searched before the next member is tried. The null
    // test on members lets a matcher without that array pass whatever its count is.
    for (uint32_t i = 0; i < m->member_count && m->members != nullptr; i++)
        if (const fpat_info *t = first_table(m->members[i], pred); t != nullptr)
            return t;
    return nullptr;
}

// memrchr, which not every C library has.
const void *last_byte(const char *text, char byte, size_t length)
{
    for (size_t i = length; i > 0; i--)
        if (text[i - 1] == byte)
            return text + i - 1;
    return nullptr;
}

// Tests the pointer where has_numbers tests the count. A number table built from a file without
// usable lines has a small array but a count of 0, and so does not hide a later table that has
// numbers.
bool has_strings(const fpat_info *t) { return t->string_offsets != nullptr; }
bool has_numbers(const fpat_info *t) { return t->num_count != 0; }

}  // namespace

int has_string_info_fpat(const fpat *matcher) { return first_table(matcher, has_strings) != nullptr ? 1 : 0; }

int has_num_info_fpat(const fpat *matcher) { return first_table(matcher, has_numbers) != nullptr ? 1 : 0; }

int get_info_fpat(d_string *out, uint32_t entry, const fpat *matcher)
{
    // The first table with strings is the only one asked. If it has nothing for the entry the
    // answer is 0; the search does not go on to later members.
    const fpat_info *t = first_table(matcher, has_strings);
    return t != nullptr ? get_info_fpat_info(out, entry, t) : 0;
}

int32_t get_num_info_fpat(uint32_t entry, const fpat *matcher)
{
    const fpat_info *t = first_table(matcher, has_numbers);
    return t != nullptr ? get_num_info_fpat_info(entry, t) : static_cast<int32_t>(QV_NONE);
}

fpat_info *build_from_fs_fpat_info_actual(const char *path, fso *transducer, int reversed, int compressed, int lower)
{
    if (!check_transducer(transducer))
        return nullptr;
    // Lines are gathered first: the Huffman code is made from the bytes of every string.
    std::vector<std::pair<uint32_t, std::string>> entries;
    const bool read = for_each_line(path, [&](const char *line, size_t length) {
        const char *comma = static_cast<const char *>(memchr(line, ',', length));
        if (comma == nullptr)
            return true;
        // The information is everything after the first comma, further commas included. For
        // "abc,xy" key_len is 3 and 6 - 3 - 1 = 2 bytes are kept. A line without a comma is passed
        // over and does not stop the build.
        const size_t key_len = static_cast<size_t>(comma - line);
        const std::string key = string_key(line, key_len, reversed != 0, lower != 0);
        const uint32_t entry = number_of(key.c_str(), transducer);
        if (entry != QV_NONE)
            entries.emplace_back(entry, std::string(comma + 1, length - key_len - 1));
        return true;
    });
    if (!read)
        return nullptr;
    fpat_info *t = init_fpat_info();
    if (t == nullptr)
        return nullptr;
    std::vector<int32_t> offsets;
    bool ok = true;
    t->compressed = compressed != 0 ? 1 : 0;
    if (t->compressed != 0) {
        // The views borrow the text held in entries, which must stay alive and unchanged until the
        // coding is done.
        std::vector<std::pair<uint32_t, std::string_view>> views(entries.begin(), entries.end());
        ok = encode_strings(views, &t->code, &t->bits, offsets);
    } else {
        std::string text;
        for (const auto &e : entries) {
            // The offset is the size of the text so far, and each string adds its NUL: "xy"
            // followed by "z" gives offsets 0 and 3 and a strings_len of 5.
            record_at(offsets, e.first, static_cast<int32_t>(text.size()), NO_STRING);
            text += e.second;
            text.push_back('\0');
        }
        t->strings = static_cast<char *>(qv_alloc(text.empty() ? 1 : text.size()));
        ok = t->strings != nullptr;
        if (ok) {
            memcpy(t->strings, text.data(), text.size());
            t->strings_len = static_cast<uint32_t>(text.size());
        }
    }
    t->string_offsets = ok ? copy_words(offsets) : nullptr;
    // Covers a failed coding, a failed copy of the text and a failed copy of the offsets. Parts
    // already attached to t go with it, so they need no release of their own.
    if (!ok || t->string_offsets == nullptr) {
        rm_fpat_info(t, 0);
        return nullptr;
    }
    t->string_count = static_cast<uint32_t>(offsets.size());
    return t;
}

fpat_info *build_from_fs_fpat_info(const char *path, fso *transducer, int reversed, int compressed)
{
    return build_from_fs_fpat_info_actual(path, transducer, reversed, compressed, 0);
}

fpat_info *build_from_fs_fpat_info_insensitive(const char *path, fso *transducer, int reversed, int compressed)
{
    return build_from_fs_fpat_info_actual(path, transducer, reversed, compressed, 1);
}

fpat_info *build_dicnum_from_fs_fpat_info_actual(const char *path, fso *transducer, int reversed, int lower,
                                                 int escaped)
{
    if (!check_transducer(transducer))
        return nullptr;
    std::vector<int32_t> numbers;
    const bool read = for_each_line(path, [&](const char *line, size_t length) {
        // With escapes the key may hold plain commas, so the last one separates it from the
        // number: "a,b,5" is the key "a,b" with the number 5. Otherwise the first comma does.
        const void *found = escaped != 0 ? last_byte(line, ',', length) : memchr(line, ',', length);
        if (found == nullptr)
            return true;
        const char *comma = static_cast<const char *>(found);
        const size_t key_len = static_cast<size_t>(comma - line);
        // The key is made in text order, with string_key told not to reverse, because escapes must
        // be decoded before the bytes are turned round: \x41b becomes "Ab" and then "bA". A \c
        // pair is not replaced by a comma here.
        std::string key = escaped != 0 ? escaped_key(line, key_len, lower != 0)
                                       : string_key(line, key_len, false, lower != 0);
        if (reversed != 0)
            key.assign(key.rbegin(), key.rend());
        const uint32_t entry = number_of(key.c_str(), transducer);
        // atol stops at the first character that is not part of a number and gives 0 when there is
        // none, so a line with an empty number records 0. A repeated key keeps its last number.
        if (entry != QV_NONE)
            record_at(numbers, entry, static_cast<int32_t>(atol(comma + 1)), 0);
        return true;
    });
    if (!read)
        return nullptr;
    fpat_info *t = init_fpat_info();
    if (t == nullptr)
        return nullptr;
    // There are no coded strings in this table, so the 1 from init_fpat_info is cleared.
    // string_offsets stays null, which is what makes the string look-ups pass the table over.
    t->compressed = 0;
    t->num_infos = copy_words(numbers);
    if (t->num_infos == nullptr) {
        rm_fpat_info(t, 0);
        return nullptr;
    }
    t->num_count = static_cast<uint32_t>(numbers.size());
    return t;
}

fpat_info *build_dicnum_from_fs_fpat_info(const char *path, fso *transducer, int reversed)
{
    return build_dicnum_from_fs_fpat_info_actual(path, transducer, reversed, 0, 0);
}

fpat_info *build_dicnum_from_fs_fpat_info_insensitive(const char *path, fso *transducer, int reversed)
{
    return build_dicnum_from_fs_fpat_info_actual(path, transducer, reversed, 1, 0);
}

uint64_t mem_fpat_info(const fpat_info *table) { return mem_image_fields(table, kInfoFields); }

uint64_t serialize_fpat_info(void *block, const fpat_info *table)
{
    return serialize_image_fields(block, table, kInfoFields, kInfoFill);
}

uint64_t serialize_to_file_fpat_info(FILE *file, const fpat_info *table)
{
    return serialize_to_file_image_fields(file, table, kInfoFields, kInfoFill);
}

fpat_info *offset_pointers_fpat_info_with_plmr(const fpat_info *image, const image_extent *extent, plmr *pool)
{
    // The rebuilt record is put together on the stack and starts out zeroed, so after a relocation
    // that stops halfway the members not yet reached are null.
    fpat_info copy{};
    if (!relocate_image_record(extent, image, &copy, pool, kInfoFields)) {
        // Only the records rebuilt on the heap are ours to give back; a pool keeps its own.
        release_relocated_parts(&copy, pool);
        return nullptr;
    }
    // The owner -1 makes rm_fpat_info ignore the record, whose arrays lie in the image and cannot
    // be freed singly. The image therefore has to outlive the table.
    copy.owner = -1;
    copy.count = 0;
    // The look-ups trust the counts: each array must hold what its count says, and the
    // string part must be the one the flag names.
    if ((copy.num_count != 0 && copy.num_infos == nullptr) ||
        (copy.string_count != 0 && copy.string_offsets == nullptr) ||
        (copy.strings_len != 0 && copy.strings == nullptr) ||
        (copy.compressed != 0 && copy.string_offsets != nullptr && (copy.bits == nullptr || copy.code == nullptr))) {
        image_corrupt(extent);
        release_relocated_parts(&copy, pool);
        return nullptr;
    }
    // The final record is allocated after the checks have passed, so a rejected image leaves only
    // the nested parts to give back.
    auto *made = static_cast<fpat_info *>(image_copy_alloc(pool, 1, sizeof(fpat_info)));
    if (made == nullptr) {
        release_relocated_parts(&copy, pool);
        return nullptr;
    }
    memcpy(made, &copy, sizeof copy);
    return made;
}

fpat_info *offset_pointers_fpat_info(const fpat_info *image, const image_extent *extent)
{
    return offset_pointers_fpat_info_with_plmr(image, extent, nullptr);
}

void free_relocated_fpat_info(fpat_info *table)
{
    if (table == nullptr)
        return;
    // For tables relocated without a pool only: the null pool makes the helper release the heap
    // records of bits and code. The arrays stay untouched in the image.
    release_relocated_parts(table, nullptr);
    qv_free(table);
}
