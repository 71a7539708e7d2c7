// CHAR, INT and FLOAT alphabets: their records, one slot row and constructor per kind, the
// stream bodies read_alph_o dispatches to, and the memory images of CHAR and INT.
#include "qvfs/alph/alph_kinds.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/str_services.h"

static const char additive_epsilon[] = "Epsilon can only be 0 in the case of additive weights";
static const char multiplicative_epsilon[] = "Epsilon can only be 1 in the case of multiplicative weights";

// Letters of 256 byte values; nothing more to list.
constexpr uint32_t CHAR_LETTERS = 256;
// Room a decimal or "%f" text starts from; a float's "%f" may need more and gets it.
constexpr uint64_t NUMBER_TEXT_ROOM = 30;

namespace {

// Records of the three kinds start with count and owner; the release rules are shared.
template <typename Record>
Record *new_record()
{
    return static_cast<Record *>(qv_alloc0(sizeof(Record)));
}

template <typename Record>
void release_record(Record *record, int32_t owner, void (*free_record)(Record *))
{
    if (record == nullptr)
        return;
    if (drop_shared_use(record->count, record->owner == owner))
        free_record(record);
}

// The shell's use of its record, dropped with the shell: wrap_alph_o took one only on a
// record without an owner (and a record over an image belongs to its shell). A record of
// another owner stays with that owner.
template <typename Record>
void release_shell_record(Record *record, void (*rm_record)(Record *, int32_t))
{
    if (record->owner == 0 || record->owner == -1)
        rm_record(record, 0);
}

// Images of CHAR and INT: the record's zeroed copy (it points nowhere, so the written bytes
// need no patching), padded to 8 bytes; relocated, the record is the image's with the owner
// of a mapped image and the pool's mark.
template <typename Record>
uint64_t serialize_flat_record(void *buffer, const Record &copy)
{
    memset(buffer, 0, amem_size(sizeof(Record)));
    memcpy(buffer, &copy, sizeof copy);
    return amem_size(sizeof(Record));
}

template <typename Record>
uint64_t serialize_to_file_flat_record(FILE *file, const Record &copy)
{
    return write_image_bytes(file, &copy, sizeof copy) != 0 ? amem_size(sizeof(Record)) : 0;
}

template <typename Record>
Record *relocate_flat_record(const Record *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr) || !image_holds(extent, image, sizeof(Record), 8))
        return nullptr;
    Record copy;
    memcpy(&copy, image, sizeof copy);
    auto *record = static_cast<Record *>(pool != nullptr ? plmr_alloc(pool, sizeof(Record))
                                                         : qv_alloc(sizeof(Record)));
    if (record == nullptr)
        return nullptr;
    *record = copy;
    record->owner = -1;
    record->in_region = pool != nullptr ? 1 : 0;
    return record;
}

// Text of a letter into a d_string grown to at least room bytes and to the text's length.
template <typename... Args>
int print_letter(d_string *destination, uint64_t room, const char *format, Args... args)
{
    const int length = snprintf(nullptr, 0, format, args...);
    if (length < 0 || !d_string_adapt_size(destination, std::max<uint64_t>(room, uint64_t(length) + 1)))
        return static_cast<int>(QV_NONE);
    snprintf(get_buff_d_string(destination), uint64_t(length) + 1, format, args...);
    set_last_char_pos_d_string(destination, uint64_t(length));
    return 1;
}

// Text of a letter into a caller's buffer of size bytes, cut to fit.
template <typename... Args>
int print_letter(char *buffer, uint32_t size, const char *format, Args... args)
{
    if (buffer != nullptr && size > 0)
        snprintf(buffer, size, format, args...);
    return 1;
}

float float_of(uint32_t letter)
{
    return std::bit_cast<float>(letter);
}

// The text's double narrowed to single precision: too large a value becomes an infinity of
// its sign rather than an undefined conversion.
uint32_t float_letter(const char *text)
{
    const double value = qv_atof(text);
    const float narrowed = std::isfinite(value) && std::fabs(value) > double{FLT_MAX}
                               ? (value > 0 ? INFINITY : -INFINITY)
                               : static_cast<float>(value);
    return std::bit_cast<uint32_t>(narrowed);
}

// The checks of setEpsilon of INT and FLOAT, which never change the alphabet. The location
// line names the slot and the case.
void check_epsilon(const char *slot, bool additive, bool multiplicative, uint32_t letter)
{
    if (additive && letter != 0)
        QV_RAISE(QV_ERR_WARNING, "[%s,%d] error %s 0.\n%s", __FILE__, __LINE__, slot, additive_epsilon);
    else if (multiplicative && letter != 1)
        QV_RAISE(QV_ERR_WARNING, "[%s,%d] error %s 1.\n%s", __FILE__, __LINE__, slot, multiplicative_epsilon);
}

// Shell and record of a constructor are both freed when the shell cannot be made.
template <typename Record>
alph_o *wrap_new(Record *record, alph_o *(*wrap)(Record *), void (*free_record)(Record *))
{
    if (record == nullptr)
        return nullptr;   // memory error already reported
    alph_o *a = wrap(record);
    if (a == nullptr)
        free_record(record);
    return a;
}

int write_kind_header(FILE *file, uint32_t tag)
{
    return write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(tag));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CHAR: a letter is a byte; epsilon_char is the record's one setting.

static alp_ascii *ascii_of(alph_o *a)
{
    return static_cast<alp_ascii *>(a->object);
}

alp_ascii *init_alp_ascii(char epsilon)
{
    auto *record = new_record<alp_ascii>();
    if (record == nullptr)
        return nullptr;
    record->epsilon_char = static_cast<uint8_t>(epsilon != 0 ? epsilon : ALP_ASCII_DEFAULT_EPSILON);
    return record;
}

void free_alp_ascii(alp_ascii *record)
{
    // A record relocated into a pool goes with the pool.
    if (record != nullptr && !record->in_region)
        qv_free(record);
}

void rm_alp_ascii(alp_ascii *record, int32_t owner)
{
    // A record rebuilt over an image belongs to the one shell relocation made for it, whatever
    // count the image carried.
    if (record != nullptr && record->owner == -1)
        free_alp_ascii(record);
    else
        release_record(record, owner, free_alp_ascii);
}

// Stream body after the kind header: one byte, epsilon_char.
int write_alp_ascii(FILE *file, const alp_ascii *record)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(record != nullptr))
        return 0;
    return qv_write_int8_t(file, record->epsilon_char);
}

alp_ascii *read_alp_ascii(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    qv_file_source in(file);
    uint8_t epsilon = 0;
    if (!in.need(1, "CHAR alphabet"))
        return nullptr;
    if (!in.u8(&epsilon)) {
        // A stream that cannot tell its size ends here.
        QV_RAISE(QV_ERR_ERROR, "Truncated CHAR alphabet: 1 bytes announced, 0 bytes left");
        return nullptr;
    }
    alp_ascii *record = init_alp_ascii(0);
    if (record != nullptr)
        record->epsilon_char = epsilon;
    return record;
}

uint32_t nbStrings_alp_ascii(alph_o *)
{
    return CHAR_LETTERS;
}

uint32_t inAddString_alp_ascii(alph_o *a, const char *text)
{
    return inString_alp_ascii(a, text, nullptr);
}

uint32_t inString_alp_ascii(alph_o *, const char *text, void *)
{
    return text != nullptr ? static_cast<unsigned char>(text[0]) : QV_NONE;
}

int getString_alp_ascii(alph_o *, char *buffer, uint32_t size, uint32_t letter)
{
    return print_letter(buffer, size, "%c", static_cast<int>(static_cast<unsigned char>(letter)));
}

int getDString_alp_ascii(alph_o *, d_string *destination, uint32_t letter)
{
    const char text[2] = {static_cast<char>(letter), '\0'};
    if (!d_string_adapt_size(destination, 2) || !strcpy_d_string(destination, text))
        return static_cast<int>(QV_NONE);
    return 1;
}

alph_o *compress_alp_ascii(alph_o *a)
{
    return a;
}

int writeO_alp_ascii(alph_o *a, FILE *file)
{
    return write_kind_header(file, ALPH_CHAR) != 0 && write_alp_ascii(file, ascii_of(a)) != 0 ? 1 : 0;
}

uint32_t epsilon_alp_ascii(alph_o *a)
{
    return ascii_of(a)->epsilon_char;
}

void setEpsilon_alp_ascii(alph_o *a, uint32_t letter)
{
    ascii_of(a)->epsilon_char = static_cast<uint8_t>(letter);
}

alph_o *getStar_alp_ascii(alph_o *a)
{
    const alph_o_kind_ops *dictionary = find_alph_o_kind_ops(ALPH_DICTIONARY);
    if (dictionary == nullptr || dictionary->create_star == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't create this type of alphabet in init_alph_o_from_type");
        return nullptr;
    }
    return dictionary->create_star(a);
}

void rmO_alp_ascii(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, [](alph_o *shell) { release_shell_record(ascii_of(shell), rm_alp_ascii); });
}

void freeFSO_alp_ascii(alph_o *a)
{
    release_shell_record(ascii_of(a), rm_alp_ascii);
    free_alph_o(a);
}

uint64_t memO_alp_ascii(alph_o *a)
{
    return mem_alp_ascii(ascii_of(a));
}

uint64_t serializeO_alp_ascii(alph_o *a, void *buffer)
{
    return serialize_alp_ascii(buffer, ascii_of(a));
}

static const alph_o_slots alp_ascii_slots = {
    .nbStrings = nbStrings_alp_ascii,          // 256, used or not
    .inAddString = inAddString_alp_ascii,      // nothing to add: every byte is a letter
    .inString = inString_alp_ascii,
    .getString = getString_alp_ascii,
    .getDString = getDString_alp_ascii,
    .compress = compress_alp_ascii,
    .writeO = writeO_alp_ascii,
    .epsilon = epsilon_alp_ascii,
    .setEpsilon = setEpsilon_alp_ascii,
    .getStar = getStar_alp_ascii,
    .rmO = rmO_alp_ascii,
    .freeFSO = freeFSO_alp_ascii,
    .memO = memO_alp_ascii,
    .serializeO = serializeO_alp_ascii,
};

alph_o *alp_ascii_to_alph_o(alp_ascii *record)
{
    return wrap_alph_o(record, ALPH_CHAR, alp_ascii_slots);
}

alph_o *get_alp_ascii_alph_o(char epsilon)
{
    return wrap_new(init_alp_ascii(epsilon), alp_ascii_to_alph_o, free_alp_ascii);
}

alph_o *read_alph_o_alp_ascii(FILE *file)
{
    return wrap_new(read_alp_ascii(file), alp_ascii_to_alph_o, free_alp_ascii);
}

// ---------------------------------------------------------------------------------------
// CHAR memory image: the record as a zeroed copy holds it, padded to 16 bytes:
//   uint32 count, int32 owner, uint8 epsilon_char, 3 zero bytes, 4 zero bytes

static alp_ascii image_record(const alp_ascii *record)
{
    alp_ascii copy;
    memset(&copy, 0, sizeof copy);
    copy.count = shared_uses(record->count);
    copy.owner = record->owner;
    copy.epsilon_char = record->epsilon_char;
    return copy;
}

uint64_t mem_alp_ascii(const alp_ascii *)
{
    return amem_size(sizeof(alp_ascii));
}

uint64_t serialize_alp_ascii(void *buffer, const alp_ascii *record)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(record != nullptr))
        return 0;
    return serialize_flat_record(buffer, image_record(record));
}

uint64_t serialize_to_file_alp_ascii(FILE *file, const alp_ascii *record)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(record != nullptr))
        return 0;
    return serialize_to_file_flat_record(file, image_record(record));
}

alp_ascii *offset_pointers_alp_ascii_with_plmr(const alp_ascii *image, const image_extent *extent, plmr *pool)
{
    return relocate_flat_record(image, extent, pool);
}

alp_ascii *offset_pointers_alp_ascii(const alp_ascii *image, const image_extent *extent)
{
    return offset_pointers_alp_ascii_with_plmr(image, extent, nullptr);
}

alph_o *relocate_alph_o_alp_ascii(const void *image, const image_extent *extent, plmr *pool)
{
    alp_ascii *record = offset_pointers_alp_ascii_with_plmr(static_cast<const alp_ascii *>(image), extent, pool);
    return wrap_new(record, alp_ascii_to_alph_o, free_alp_ascii);
}

// ---------------------------------------------------------------------------------------
// INT: a letter is a 32-bit integer; its weight kind decides the epsilon.

static alp_int *int_of(alph_o *a)
{
    return static_cast<alp_int *>(a->object);
}

alp_int *init_alp_int(uint32_t weight_kind)
{
    auto *record = new_record<alp_int>();
    if (record != nullptr)
        record->weight_kind = weight_kind;
    return record;
}

void free_alp_int(alp_int *record)
{
    // A record relocated into a pool goes with the pool.
    if (record != nullptr && !record->in_region)
        qv_free(record);
}

void rm_alp_int(alp_int *record, int32_t owner)
{
    if (record != nullptr && record->owner == -1)
        free_alp_int(record);
    else
        release_record(record, owner, free_alp_int);
}

uint32_t nbStrings_alp_int(alph_o *)
{
    return QV_NONE;
}

uint32_t inAddString_alp_int(alph_o *, const char *text)
{
    if (text == nullptr)
        return QV_NONE;
    // strtol rather than atol: the same value for every decimal text, and a defined one
    // (clamped) for a text out of range.
    return static_cast<uint32_t>(strtol(text, nullptr, 10));
}

uint32_t inString_alp_int(alph_o *, const char *, void *)
{
    return QV_NONE;
}

int getString_alp_int(alph_o *, char *buffer, uint32_t size, uint32_t letter)
{
    return print_letter(buffer, size, "%d", static_cast<int32_t>(letter));
}

int getDString_alp_int(alph_o *, d_string *destination, uint32_t letter)
{
    return print_letter(destination, NUMBER_TEXT_ROOM, "%d", static_cast<int32_t>(letter));
}

alph_o *compress_alp_int(alph_o *)
{
    return nullptr;
}

int writeO_alp_int(alph_o *, FILE *file)
{
    return write_kind_header(file, ALPH_INT);
}

uint32_t epsilon_alp_int(alph_o *a)
{
    switch (int_of(a)->weight_kind) {
    case ALP_INT_ADDITIVE:
    case ALP_INT_PLAIN:
        return 0;
    case ALP_INT_MULTIPLICATIVE:
        return 1;
    default:
        return QV_NONE;
    }
}

void setEpsilon_alp_int(alph_o *a, uint32_t letter)
{
    const uint32_t kind = int_of(a)->weight_kind;
    check_epsilon("setEpsilon_alp_int", kind == ALP_INT_ADDITIVE || kind == ALP_INT_PLAIN,
                  kind == ALP_INT_MULTIPLICATIVE, letter);
}

// Weights: the output operations of sequentialisation are sum, minimum and difference.
uint32_t concatStrLet_alp_int(alph_o *, uint32_t first, uint32_t second)
{
    return first + second;
}

uint32_t lcpO_alp_int(alph_o *, uint32_t first, uint32_t second)
{
    return static_cast<int32_t>(first) < static_cast<int32_t>(second) ? first : second;
}

uint32_t invAB_alp_int(alph_o *, uint32_t prefix, uint32_t whole)
{
    return whole - prefix;
}

alph_o *getStar_alp_int(alph_o *a)
{
    return a;
}

void rmO_alp_int(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, [](alph_o *shell) { release_shell_record(int_of(shell), rm_alp_int); });
}

void freeFSO_alp_int(alph_o *a)
{
    release_shell_record(int_of(a), rm_alp_int);   // INT and FLOAT records go too: nothing else holds them
    free_alph_o(a);
}

static const alph_o_slots alp_int_slots = {
    .nbStrings = nbStrings_alp_int,            // QV_NONE: letters are not listed
    .inAddString = inAddString_alp_int,
    .inString = inString_alp_int,              // QV_NONE: nothing is ever stored
    .getString = getString_alp_int,
    .getDString = getDString_alp_int,
    .compress = compress_alp_int,
    .writeO = writeO_alp_int,
    .epsilon = epsilon_alp_int,
    .setEpsilon = setEpsilon_alp_int,
    .concatStrLet = concatStrLet_alp_int,
    .lcpO = lcpO_alp_int,
    .invAB = invAB_alp_int,
    .getStar = getStar_alp_int,
    .rmO = rmO_alp_int,
    .freeFSO = freeFSO_alp_int,
    .memO = memO_alp_int,
    .serializeO = serializeO_alp_int,
};

alph_o *alp_int_to_alph_o(alp_int *record)
{
    return wrap_alph_o(record, ALPH_INT, alp_int_slots);
}

alph_o *read_alph_o_alp_int(FILE *)
{
    // The weight kind is not stored: a read INT alphabet has plain letters.
    return new_alp_int_alph_o(ALP_INT_PLAIN);
}

// ---------------------------------------------------------------------------------------
// INT memory image: the record as a zeroed copy holds it, 16 bytes:
//   uint32 count, int32 owner, uint32 weight_kind, 4 zero bytes
// The weight kind is kept (a file drops it): an image is the alphabet as it was.

static alp_int image_record(const alp_int *record)
{
    alp_int copy;
    memset(&copy, 0, sizeof copy);
    copy.count = shared_uses(record->count);
    copy.owner = record->owner;
    copy.weight_kind = record->weight_kind;
    return copy;
}

uint64_t mem_alp_int(const alp_int *)
{
    return amem_size(sizeof(alp_int));
}

uint64_t serialize_alp_int(void *buffer, const alp_int *record)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(record != nullptr))
        return 0;
    return serialize_flat_record(buffer, image_record(record));
}

uint64_t serialize_to_file_alp_int(FILE *file, const alp_int *record)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(record != nullptr))
        return 0;
    return serialize_to_file_flat_record(file, image_record(record));
}

alp_int *offset_pointers_alp_int_with_plmr(const alp_int *image, const image_extent *extent, plmr *pool)
{
    return relocate_flat_record(image, extent, pool);
}

alph_o *relocate_alph_o_alp_int(const void *image, const image_extent *extent, plmr *pool)
{
    alp_int *record = offset_pointers_alp_int_with_plmr(static_cast<const alp_int *>(image), extent, pool);
    return wrap_new(record, alp_int_to_alph_o, free_alp_int);
}

uint64_t memO_alp_int(alph_o *a)
{
    return mem_alp_int(int_of(a));
}

uint64_t serializeO_alp_int(alph_o *a, void *buffer)
{
    return serialize_alp_int(buffer, int_of(a));
}

// ---------------------------------------------------------------------------------------
// FLOAT: a letter is the bit pattern of a single-precision float.

static alp_float *float_record_of(alph_o *a)
{
    return static_cast<alp_float *>(a->object);
}

alp_float *init_alp_float(uint32_t weight_kind)
{
    auto *record = new_record<alp_float>();
    if (record != nullptr)
        record->weight_kind = weight_kind;
    return record;
}

void free_alp_float(alp_float *record)
{
    qv_free(record);
}

void rm_alp_float(alp_float *record, int32_t owner)
{
    release_record(record, owner, free_alp_float);
}

uint32_t nbStrings_alp_float(alph_o *)
{
    return QV_NONE;
}

uint32_t inAddString_alp_float(alph_o *, const char *text)
{
    return text != nullptr ? float_letter(text) : QV_NONE;
}

uint32_t inString_alp_float(alph_o *, const char *, void *)
{
    return QV_NONE;
}

int getString_alp_float(alph_o *, char *buffer, uint32_t size, uint32_t letter)
{
    return print_letter(buffer, size, "%f", static_cast<double>(float_of(letter)));
}

int getDString_alp_float(alph_o *, d_string *destination, uint32_t letter)
{
    return print_letter(destination, NUMBER_TEXT_ROOM, "%f", static_cast<double>(float_of(letter)));
}

alph_o *compress_alp_float(alph_o *a)
{
    return a;
}

int writeO_alp_float(alph_o *, FILE *file)
{
    return write_kind_header(file, ALPH_FLOAT);
}

uint32_t epsilon_alp_float(alph_o *a)
{
    switch (float_record_of(a)->weight_kind) {
    case ALP_FLOAT_ADDITIVE:
        return 0;
    case ALP_FLOAT_MULTIPLICATIVE:
        return 1;
    default:
        return QV_NONE;
    }
}

void setEpsilon_alp_float(alph_o *a, uint32_t letter)
{
    const uint32_t kind = float_record_of(a)->weight_kind;
    check_epsilon("setEpsilon_alp_float", kind == ALP_FLOAT_ADDITIVE, kind == ALP_FLOAT_MULTIPLICATIVE, letter);
}

void rmO_alp_float(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, [](alph_o *shell) { release_shell_record(float_record_of(shell), rm_alp_float); });
}

void freeFSO_alp_float(alph_o *a)
{
    release_shell_record(float_record_of(a), rm_alp_float);
    free_alph_o(a);
}

static const alph_o_slots alp_float_slots = {
    .nbStrings = nbStrings_alp_float,          // QV_NONE: letters are not listed
    .inAddString = inAddString_alp_float,
    .inString = inString_alp_float,            // QV_NONE: nothing is ever stored
    .getString = getString_alp_float,
    .getDString = getDString_alp_float,
    .compress = compress_alp_float,
    .writeO = writeO_alp_float,
    .epsilon = epsilon_alp_float,
    .setEpsilon = setEpsilon_alp_float,
    .rmO = rmO_alp_float,
    .freeFSO = freeFSO_alp_float,
};

alph_o *alp_float_to_alph_o(alp_float *record)
{
    return wrap_alph_o(record, ALPH_FLOAT, alp_float_slots);
}

alph_o *new_alp_int_alph_o(uint32_t weight_kind)
{
    return wrap_new(init_alp_int(weight_kind), alp_int_to_alph_o, free_alp_int);
}

alph_o *new_alp_float_alph_o(uint32_t weight_kind)
{
    return wrap_new(init_alp_float(weight_kind), alp_float_to_alph_o, free_alp_float);
}

alph_o *read_alph_o_alp_float(FILE *)
{
    // The weight kind is not stored: a read FLOAT alphabet is additive.
    return new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
}
