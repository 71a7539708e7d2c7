// Case and punctuation maps: text builders, UTF-8 case helpers, binary files and memory
// images. Both records keep their tables as dl_tab, so lookups past a table read from a
// file answer "no mapping" instead of reading beyond it.
#include "qvuni/case_mapping.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvuni/unicode_db.h"
#include "qvuni/utf_convert.h"

static const char unable_to_open_text[] = "Unable to open %s.";
static const char incorrect_file_type_text[] = "Incorrect file type.";
static const char incorrect_file_type_in_text[] = "Incorrect file type in %s.";

// ---------------------------------------------------------------- text helpers

// Field n of a ';'-separated line; with to_end, everything after the n-th ';'. Empty
// when the line has fewer fields.
static std::string_view field_of(std::string_view line, size_t n, bool to_end)
{
    for (size_t i = 0; i < n; i++) {
        const size_t separator = line.find(';');
        if (separator == std::string_view::npos)
            return {};
        line.remove_prefix(separator + 1);
    }
    return to_end ? line : line.substr(0, line.find(';'));
}

// Four upper-case hexadecimal digits into *value; 1, or 0 after "Incorrect format in ...".
static int hex4_field(std::string_view digits, uint32_t *value)
{
    return hexa3_to_decimal_n(digits.data(), digits.size(), value);
}

static int copy_field(d_string *out, std::string_view field)
{
    clear_d_string(out);
    if (field.empty())
        return 0;
    return memcpy_d_string(out, field.data(), field.size());
}

int get_lower_case(d_string *out, const char *line)
{
    return copy_field(out, field_of(line, 13, false));
}

int get_upper_case(d_string *out, const char *line)
{
    return copy_field(out, field_of(line, 14, true));
}

// Reads a text file line by line (line ends removed) through take(line), which gives 1, or
// 0 when memory ran out. 1 at the end of the file; 0 after "Unable to open %s." or a read
// or memory failure.
template <typename Take> static int for_each_line(const char *path, Take take)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open_text, path);
        return 0;
    }
    d_string *line = init_d_string(1024);
    int ok = line != nullptr;
    while (ok && d_string_fgets(line, file))
        ok = take(std::string_view(line->buff, line->length));
    if (ok && ferror(file)) {
        QV_RAISE(QV_ERR_ERROR, "Unable to read %s.", path);
        ok = 0;
    }
    ok = ok && feof(file);   // not at the end: a line could not grow
    free_d_string(line);
    fclose(file);
    return ok;
}

// ---------------------------------------------------------------- case mapping

case_mapping *init_case_mapping()
{
    auto *cm = static_cast<case_mapping *>(qv_alloc0(sizeof(case_mapping)));
    if (cm == nullptr)
        return nullptr;
    cm->lower = init_dl_tab(CASE_MAPPING_ROOM);
    cm->upper = init_dl_tab(CASE_MAPPING_ROOM);
    if (cm->lower == nullptr || cm->upper == nullptr) {
        rm_case_mapping(cm, cm->owner);
        return nullptr;
    }
    return cm;
}

void rm_case_mapping(case_mapping *cm, int32_t owner)
{
    if (cm == nullptr || cm->owner != owner)
        return;
    if (cm->count > 1) {
        cm->count--;
        return;
    }
    if (cm->owner != CASE_MAPPING_MAPPED_OWNER) {
        free_dl_tab(cm->lower);
        free_dl_tab(cm->upper);
        qv_free(cm);
    } else if (cm->region == nullptr) {
        // Relocated over an image: the table records are our heap copies, their values
        // stay in the mapping.
        qv_free(cm->lower);
        qv_free(cm->upper);
        qv_free(cm);
    }
}

// Sets table[code] to the value of a four-digit field; 1, or 0 when the table could not grow.
static int set_from_field(dl_tab *table, uint32_t code, std::string_view field)
{
    uint32_t value = 0;
    if (field.empty() || !hex4_field(field, &value))
        return 1;   // no entry
    return set_at_dl_tab(table, code, static_cast<int32_t>(value)) != nullptr;
}

case_mapping *build_case_mapping(const char *path)
{
    case_mapping *cm = init_case_mapping();
    if (cm == nullptr)
        return nullptr;
    const int ok = for_each_line(path, [cm](std::string_view line) {
        if (line.empty())
            return 1;
        uint32_t code = 0;
        const std::string_view code_field = field_of(line, 0, false);
        if (code_field.size() != 4 || !hex4_field(code_field, &code))
            return 1;
        return set_from_field(cm->lower, code, field_of(line, 13, false)) &&
                       set_from_field(cm->upper, code, field_of(line, 14, true))
                   ? 1
                   : 0;
    });
    if (!ok) {
        rm_case_mapping(cm, cm->owner);
        return nullptr;
    }
    return cm;
}

static uint16_t mapping_of(const dl_tab *table, uint32_t code_point)
{
    if (table == nullptr)
        return 0;
    return static_cast<uint16_t>(get_at_dl_tab(table, code_point) & 0xFFFF);
}

uint16_t get_lower_case_mapping(const case_mapping *cm, uint32_t code_point)
{
    return mapping_of(cm->lower, code_point);
}

uint16_t get_upper_case_mapping(const case_mapping *cm, uint32_t code_point)
{
    return mapping_of(cm->upper, code_point);
}

// Appends the character at text (width bytes), mapped through table when it has a mapping.
static int append_mapped_char(d_string *out, const char *text, int width, uint16_t code_point, const dl_tab *table)
{
    const uint16_t mapped = mapping_of(table, code_point);
    if (mapped == 0)
        return memcat_d_string(out, text, static_cast<uint64_t>(width));
    char encoded[3];
    const int length = uni2utf8(encoded, mapped);
    return memcat_d_string(out, encoded, static_cast<uint64_t>(length));
}

// One character of a 0-terminated text, as utf8_uni reads it: a byte that begins no
// well-formed character stands for itself. Continuations are tested in order and a 0 byte
// fails the test, so the terminator is never passed.
static inline uint32_t decode_char(const unsigned char *p, uint32_t *width)
{
    const uint32_t b0 = p[0];
    if (b0 >= 0xC0 && b0 <= 0xDF) {
        if ((p[1] & 0xC0) == 0x80) {
            *width = 2;
            return (b0 & 0x1F) << 6 | (p[1] & 0x3F);
        }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        if ((p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            *width = 3;
            return (b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        }
    }
    *width = 1;
    return b0;
}

// Writes straight into out's buffer with one table load per character. The output is reset
// by hand rather than by clear_d_string, which drops large buffers: a reused output keeps
// its room instead of growing again on every call.
static int map_all_utf8(d_string *out, const char *text, const dl_tab *table)
{
    const size_t n = strlen(text);
    if (out->buff != nullptr && text >= out->buff && text < out->buff + out->capacity) {
        // The text lives in the output: map a copy, the buffer is about to be rewritten.
        const std::string copy(text, n);
        return map_all_utf8(out, copy.c_str(), table);
    }
    const int32_t *values = table != nullptr ? table->values : nullptr;
    const uint32_t size = table != nullptr ? table->size : 0;
    out->length = 0;
    if (!d_string_adapt_size(out, n + 4)) {
        if (out->capacity > 0)
            out->buff[0] = '\0';
        return 0;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    auto *dst = reinterpret_cast<unsigned char *>(out->buff);
    uint64_t cap = out->capacity;
    uint64_t o = 0;
    size_t i = 0;
    while (i < n) {
        if (o + 4 > cap) {   // room for a 3-byte character and the NUL
            out->length = o;
            if (!d_string_adjust_size(out, std::max<uint64_t>(cap * 2, o + (n - i) + 4))) {
                out->buff[o] = '\0';
                return 0;
            }
            dst = reinterpret_cast<unsigned char *>(out->buff);
            cap = out->capacity;
        }
        // A run of ASCII mapped to ASCII, by far the common case: one byte out per byte in,
        // so the room is checked once for the run and the mapping is selected without a branch.
        const size_t run_end = i + std::min<uint64_t>(n - i, cap - o - 4);
        while (i < run_end) {
            const uint32_t byte = in[i];
            if (byte >= 0x80 || byte >= size)
                break;
            const uint32_t mapped = static_cast<uint32_t>(values[byte]) & 0xFFFF;
            const uint32_t written = mapped != 0 ? mapped : byte;
            if (written >= 0x80)
                break;
            dst[o++] = static_cast<unsigned char>(written);
            i++;
        }
        if (i == n)
            break;
        if (o + 4 > cap)
            continue;
        const uint32_t b0 = in[i];
        uint32_t width = 1;
        const uint32_t code_point = b0 < 0x80 ? b0 : decode_char(in + i, &width);
        const uint32_t mapped = code_point < size ? static_cast<uint32_t>(values[code_point]) & 0xFFFF : 0;
        if (mapped == 0) {
            dst[o] = static_cast<unsigned char>(b0);
            if (width > 1) {
                dst[o + 1] = in[i + 1];
                if (width > 2)
                    dst[o + 2] = in[i + 2];
            }
            o += width;
        } else if (mapped < 0x80) {
            dst[o++] = static_cast<unsigned char>(mapped);
        } else {
            o += static_cast<uint64_t>(uni2utf8(reinterpret_cast<char *>(dst + o), static_cast<uint16_t>(mapped)));
        }
        i += width;
    }
    dst[o] = '\0';
    out->length = o;
    return 1;
}

int tolower_all_utf8_char_case_mapping(d_string *out, const char *text, const case_mapping *cm)
{
    return map_all_utf8(out, text, cm->lower);
}

int toupper_all_utf8_char_case_mapping(d_string *out, const char *text, const case_mapping *cm)
{
    return map_all_utf8(out, text, cm->upper);
}

int toupper_first_utf8_char_case_mapping(d_string *out, int *in_length, int *out_length, const char *text,
                                         const case_mapping *cm)
{
    clear_d_string(out);
    *in_length = 0;
    *out_length = 0;
    if (*text == 0)
        return 1;
    int width = 1;
    const uint16_t code_point = utf8_uni(&width, text);
    if (!append_mapped_char(out, text, width, code_point, cm->upper))
        return 0;
    *in_length = width;
    *out_length = static_cast<int>(out->length);
    return 1;
}

int isupper_utf8_char_case_mapping(const char *text, const case_mapping *cm)
{
    if (*text == 0)
        return 0;
    int width = 1;
    return get_lower_case_mapping(cm, utf8_uni(&width, text)) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- case mapping files
// Body layout: case_mapping.h. An absent table is written as an empty record.

static int write_table(FILE *file, const dl_tab *table)
{
    return table != nullptr ? write_dl_tab(file, table) : qv_write_int32_t(file, 0);
}

int write_case_mapping(FILE *file, const case_mapping *cm)
{
    if (QV_FAILED(file != nullptr && cm != nullptr))
        return 0;
    return qv_write_int32_t(file, CASE_MAPPING_FILE_TYPE) && write_table(file, cm->lower) &&
                   write_table(file, cm->upper)
               ? 1
               : 0;
}

// Checks the body's first word; 1, or 0 after "Incorrect file type.".
static int check_body_type(FILE *file, int32_t type)
{
    int32_t stored = 0;
    if (!qv_try_read_int32_t(file, &stored) || stored != type) {
        QV_RAISE(QV_ERR_ERROR, "%s", incorrect_file_type_text);
        return 0;
    }
    return 1;
}

case_mapping *read_case_mapping(FILE *file)
{
    if (QV_FAILED(file != nullptr) || !check_body_type(file, CASE_MAPPING_FILE_TYPE))
        return nullptr;
    auto *cm = static_cast<case_mapping *>(qv_alloc0(sizeof(case_mapping)));
    if (cm == nullptr)
        return nullptr;
    cm->lower = read_dl_tab(file);
    cm->upper = cm->lower != nullptr ? read_dl_tab(file) : nullptr;
    if (cm->upper == nullptr) {
        rm_case_mapping(cm, cm->owner);
        return nullptr;
    }
    return cm;
}

// Opens a binary file and checks its header type; the stream after the header, or null
// after the error.
static FILE *open_typed_file(const char *path, int32_t type)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open_text, path);
        return nullptr;
    }
    int32_t version = 0;
    if (read_file_type(file, &version) != type) {
        fclose(file);
        QV_RAISE(QV_ERR_ERROR, incorrect_file_type_in_text, path);
        return nullptr;
    }
    return file;
}

case_mapping *load_case_mapping(const char *path)
{
    FILE *file = open_typed_file(path, CASE_MAPPING_FILE_TYPE);
    if (file == nullptr)
        return nullptr;
    case_mapping *cm = read_case_mapping(file);
    fclose(file);
    return cm;
}

// Writes header and body through write_body; 1, or 0 after the error.
template <typename WriteBody> static int save_typed_file(const char *path, int32_t type, WriteBody write_body)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open_text, path);
        return 0;
    }
    int ok = write_file_type(file, CASE_MAPPING_FILE_VERSION, type) && write_body(file);
    if (fclose(file) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

int save_case_mapping(const char *path, const case_mapping *cm)
{
    return save_typed_file(path, CASE_MAPPING_FILE_TYPE, [cm](FILE *file) { return write_case_mapping(file, cm); });
}

// ---------------------------------------------------------------- memory images
// A header of two int32 and one or two places, then each present table's dl_tab image.
// The header stored is not the record in memory: the field lists run over the stored
// header, which the writers fill from the record and the relocators read back.

template <size_t N> struct image_header {
    int32_t first;         // owner
    int32_t second;        // use count, or entry count
    uint64_t places[N];    // addresses in memory, file offsets in files; 0 for an absent table
};
static_assert(sizeof(image_header<2>) == CASE_MAPPING_IMAGE_HEADER);
static_assert(sizeof(image_header<1>) == UNI_PUNC_MAPPING_IMAGE_HEADER);

constexpr const image_nested_ops &kTableOps =
    nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab, offset_pointers_dl_tab_with_plmr>;

template <size_t N> constexpr image_field<image_header<N>> table_field(size_t i)
{
    return image_nested<image_header<N>>(offsetof(image_header<N>, places) + 8 * i, kTableOps);
}

static const image_field<image_header<2>> kCaseFields[] = {table_field<2>(0), table_field<2>(1)};   // lower, upper
static const image_field<image_header<1>> kPuncFields[] = {table_field<1>(0)};                      // map

// The header naming the tables where they are now: what the field walks read.
template <size_t N> static image_header<N> header_over(int32_t first, int32_t second, const dl_tab *const (&tables)[N])
{
    image_header<N> header{first, second, {}};
    for (size_t i = 0; i < N; i++)
        header.places[i] = reinterpret_cast<uintptr_t>(tables[i]);
    return header;
}

template <size_t N> static void fill_record(image_header<N> *record, const image_header<N> *header)
{
    record->first = header->first;
    record->second = header->second;
}

// Relocates the image header at image (which must lie in the extent) into header, each
// table checked by its own relocator and copied; 1, or 0 (nothing kept) when memory ran
// out or the header or a table lies outside.
template <size_t N>
static int relocate_header(const void *image, const image_extent *extent, plmr *region, image_header<N> *header,
                           const image_field<image_header<N>> (&fields)[N])
{
    if (!image_holds(extent, image, sizeof *header, 8))
        return 0;
    std::memcpy(header, image, sizeof *header);
    if (relocate_image_fields(extent, static_cast<const image_header<N> *>(image), header, region, fields))
        return 1;
    for (size_t i = 0; region == nullptr && i < N; i++)
        qv_free(reinterpret_cast<void *>(static_cast<uintptr_t>(header->places[i])));
    return 0;
}

template <size_t N> static dl_tab *table_at(const image_header<N> &header, size_t i)
{
    return reinterpret_cast<dl_tab *>(static_cast<uintptr_t>(header.places[i]));
}

template <typename T> static T *new_header(plmr *region)
{
    void *block = region != nullptr ? plmr_alloc(region, sizeof(T)) : qv_alloc(sizeof(T));
    if (block != nullptr)
        std::memset(block, 0, sizeof(T));
    return static_cast<T *>(block);
}

uint64_t mem_case_mapping(const case_mapping *cm)
{
    const dl_tab *const tables[2] = {cm->lower, cm->upper};
    const image_header<2> header = header_over(cm->owner, cm->count, tables);
    return mem_image_fields(&header, kCaseFields);
}

uint64_t serialize_case_mapping(void *dest, const case_mapping *cm)
{
    const dl_tab *const tables[2] = {cm->lower, cm->upper};
    const image_header<2> header = header_over(cm->owner, cm->count, tables);
    return serialize_image_fields(dest, &header, kCaseFields, {fill_record<2>});
}

uint64_t serialize_to_file_case_mapping(FILE *file, const case_mapping *cm)
{
    const dl_tab *const tables[2] = {cm->lower, cm->upper};
    const image_header<2> header = header_over(cm->owner, cm->count, tables);
    return serialize_to_file_image_fields(file, &header, kCaseFields, {fill_record<2>});
}

case_mapping *offset_pointers_case_mapping_with_plmr(const void *image, const image_extent *extent, plmr *region)
{
    image_header<2> header;
    if (!relocate_header(image, extent, region, &header, kCaseFields))
        return nullptr;
    auto *cm = new_header<case_mapping>(region);
    if (cm == nullptr) {
        if (region == nullptr) {
            qv_free(table_at(header, 0));
            qv_free(table_at(header, 1));
        }
        return nullptr;
    }
    cm->owner = CASE_MAPPING_MAPPED_OWNER;
    cm->count = header.second;
    cm->lower = table_at(header, 0);
    cm->upper = table_at(header, 1);
    cm->region = region;
    return cm;
}

case_mapping *offset_pointers_case_mapping(const void *image, const image_extent *extent)
{
    return offset_pointers_case_mapping_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------- punctuation mapping

uni_punc_mapping *init_uni_punc_mapping()
{
    auto *pm = static_cast<uni_punc_mapping *>(qv_alloc0(sizeof(uni_punc_mapping)));
    if (pm == nullptr)
        return nullptr;
    pm->map = init_dl_tab(CASE_MAPPING_ROOM);
    if (pm->map == nullptr) {
        qv_free(pm);
        return nullptr;
    }
    return pm;
}

void rm_uni_punc_mapping(uni_punc_mapping *pm, int32_t owner)
{
    if (pm == nullptr || pm->owner != owner)
        return;
    if (pm->owner != CASE_MAPPING_MAPPED_OWNER) {
        free_dl_tab(pm->map);
        qv_free(pm);
    } else if (pm->region == nullptr) {
        qv_free(pm->map);   // a heap copy of the record; its values stay in the mapping
        qv_free(pm);
    }
}

// One "SSSS=>TTTT" line; 1, or 0 when the table could not grow.
static int take_punc_line(uni_punc_mapping *pm, std::string_view line)
{
    if (line.empty())
        return 1;
    // The source ends at the first "=", or before the first character followed by ">".
    size_t end = 0;
    while (end < line.size() && line[end] != '=' && !(end + 1 < line.size() && line[end + 1] == '>'))
        end++;
    const std::string_view target = end + 2 <= line.size() ? line.substr(end + 2) : std::string_view{};
    uint32_t source_code = 0, target_code = 0;
    if (!hex4_field(line.substr(0, end), &source_code) || !hex4_field(target, &target_code))
        return 1;   // reported; no entry
    if (set_at_dl_tab(pm->map, source_code, static_cast<int32_t>(target_code)) == nullptr)
        return 0;
    pm->entry_count++;
    return 1;
}

uni_punc_mapping *build_uni_punc_mapping(const char *path)
{
    uni_punc_mapping *pm = init_uni_punc_mapping();
    if (pm == nullptr)
        return nullptr;
    if (!for_each_line(path, [pm](std::string_view line) { return take_punc_line(pm, line); })) {
        rm_uni_punc_mapping(pm, pm->owner);
        return nullptr;
    }
    return pm;
}

uint32_t get_uni_punc_mapping_value(const uni_punc_mapping *pm, uint32_t code_point)
{
    if (pm->map == nullptr)
        return 0;
    return static_cast<uint32_t>(get_at_dl_tab(pm->map, code_point));
}

int write_uni_punc_mapping(FILE *file, const uni_punc_mapping *pm)
{
    if (QV_FAILED(file != nullptr && pm != nullptr))
        return 0;
    return qv_write_int32_t(file, UNI_PUNC_MAPPING_FILE_TYPE) && qv_write_int32_t(file, pm->entry_count) &&
                   write_table(file, pm->map)
               ? 1
               : 0;
}

uni_punc_mapping *read_uni_punc_mapping(FILE *file)
{
    if (QV_FAILED(file != nullptr) || !check_body_type(file, UNI_PUNC_MAPPING_FILE_TYPE))
        return nullptr;
    int32_t entry_count = 0;
    if (!qv_try_read_int32_t(file, &entry_count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated punctuation mapping: no entry count");
        return nullptr;
    }
    auto *pm = static_cast<uni_punc_mapping *>(qv_alloc0(sizeof(uni_punc_mapping)));
    if (pm == nullptr)
        return nullptr;
    pm->entry_count = entry_count;
    pm->map = read_dl_tab(file);
    if (pm->map == nullptr) {
        qv_free(pm);
        return nullptr;
    }
    return pm;
}

uni_punc_mapping *load_uni_punc_mapping(const char *path)
{
    FILE *file = open_typed_file(path, UNI_PUNC_MAPPING_FILE_TYPE);
    if (file == nullptr)
        return nullptr;
    uni_punc_mapping *pm = read_uni_punc_mapping(file);
    fclose(file);
    return pm;
}

int save_uni_punc_mapping(const char *path, const uni_punc_mapping *pm)
{
    return save_typed_file(path, UNI_PUNC_MAPPING_FILE_TYPE,
                           [pm](FILE *file) { return write_uni_punc_mapping(file, pm); });
}

uint64_t mem_uni_punc_mapping(const uni_punc_mapping *pm)
{
    const dl_tab *const tables[1] = {pm->map};
    const image_header<1> header = header_over(pm->owner, pm->entry_count, tables);
    return mem_image_fields(&header, kPuncFields);
}

uint64_t serialize_uni_punc_mapping(void *dest, const uni_punc_mapping *pm)
{
    const dl_tab *const tables[1] = {pm->map};
    const image_header<1> header = header_over(pm->owner, pm->entry_count, tables);
    return serialize_image_fields(dest, &header, kPuncFields, {fill_record<1>});
}

uint64_t serialize_to_file_uni_punc_mapping(FILE *file, const uni_punc_mapping *pm)
{
    const dl_tab *const tables[1] = {pm->map};
    const image_header<1> header = header_over(pm->owner, pm->entry_count, tables);
    return serialize_to_file_image_fields(file, &header, kPuncFields, {fill_record<1>});
}

uni_punc_mapping *offset_pointers_uni_punc_mapping_with_plmr(const void *image, const image_extent *extent,
                                                             plmr *region)
{
    image_header<1> header;
    if (!relocate_header(image, extent, region, &header, kPuncFields))
        return nullptr;
    auto *pm = new_header<uni_punc_mapping>(region);
    if (pm == nullptr) {
        if (region == nullptr)
            qv_free(table_at(header, 0));
        return nullptr;
    }
    pm->owner = CASE_MAPPING_MAPPED_OWNER;
    pm->entry_count = header.second;
    pm->map = table_at(header, 0);
    pm->region = region;
    return pm;
}

uni_punc_mapping *offset_pointers_uni_punc_mapping(const void *image, const image_extent *extent)
{
    return offset_pointers_uni_punc_mapping_with_plmr(image, extent, nullptr);
}
