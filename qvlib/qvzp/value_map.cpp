// reg_mapping: the three shapes, their costs and the choice, lookups, the file form, the
// memory image, display, the slope estimators and the text tools. Bases and corrections are
// computed modulo 2^32 in one place (base_at), so a lookup always gives back the value that
// was stored, whatever the slope.
#include "qvzp/value_map.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvzp/bit_vector.h"
#include "qvzp/gamma_delta.h"

namespace {

// Stores a table of 32-bit numbers as fixed-width corrections to a line through the origin, or to
// 0, and reads single entries back without decoding the others. Each build measures the table as a
// shape (slope, width, sign flag, cost), and build_shape then writes the corrections that shape
// describes. The builder and maps_reg_mapping must compute a base in exactly the same way, so both
// go through base_at. File reading, image relocation and the builders all give records that
// free_reg_mapping takes apart according to the header word. The text tools share one line reader
// and one digit scanner.
const char kOutOfOrder[] = "put_map_file_in_tab: the input numbers should be from 0 to N\n";
constexpr uint64_t kMaxCorrectionBits = UINT32_MAX;   // bit positions are 32-bit
constexpr size_t kMapLineRoom = 1024;                  // lines of up to 1023 characters are read whole

// The width needed to write v in binary: 5 needs 3 bits, UINT32_MAX needs 32. Counting 0 as one
// bit means a table of n zeros still costs n bits, so a non-empty table never gets width 0.
inline uint32_t bit_count(uint32_t v)   // 1 for 0
{
    return v == 0 ? 1 : 32 - static_cast<uint32_t>(std::countl_zero(v));
}

// The subtraction is done unsigned because negating INT32_MIN as a signed number overflows; here
// it gives 2^31, which takes 32 bits and, with the sign bit, is why a width can reach 33.
inline uint32_t magnitude(int32_t x)
{
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

// floor(i × slope) modulo 2^32; 0 for a negative or undefined product, the largest value for
// one past 64 bits. Build and lookup both use this, so they always agree.
uint32_t base_at(uint64_t i, double slope)
{
    // With i = 3 and slope 2.5 the product 7.5 gives base 7.
    const double product = std::floor(static_cast<double>(i) * slope);
    // Written as a negated comparison so that a NaN product, for which every ordered comparison is
    // false, also ends up here.
    if (!(product >= 0))
        return 0;
    // The bound is 2^64. Converting a double at or above it to uint64_t is undefined behaviour, so
    // such products must be turned away before the cast.
    if (product >= 18446744073709551616.0)
        return UINT32_MAX;
    // The cast goes through 64 bits first so that the narrowing wraps: 4294967301 becomes 5.
    // Converting the double straight to 32 bits would be undefined above UINT32_MAX.
    return static_cast<uint32_t>(static_cast<uint64_t>(product));
}

// ---------------------------------------------------------------- shapes

struct shape {
    // Linear and sub-linear shapes both carry REG_MAPPING_LINE here; only their slope and sign
    // flag differ, so a finished mapping does not record which estimator was used.
    uint32_t type;
    double slope;       // for lines
    uint32_t width;
    uint32_t is_signed;
    // Kept in 64 bits, since n × 33 can pass 2^32; build_shape relies on seeing the unwrapped
    // number.
    uint64_t cost;      // n × width
};

// With no line the correction is the value itself, so the widest value sets the width: {0, 12, 20}
// needs 5 bits each and costs 15.
shape identity_shape(const uint32_t *values, uint32_t n)
{
    shape s{REG_MAPPING_IDENTITY, 0, 0, 0, 0};
    for (uint32_t i = 0; i < n; i++)
        s.width = std::max(s.width, bit_count(values[i]));
    s.cost = uint64_t{n} * s.width;
    return s;
}

// The slope is the smallest ratio, so nonzero values lie on or above their base and the
// differences stay small and unsigned: {0, 12, 20} has slope 10, corrections 0, 2, 0, width 2 and
// cost 6. The estimator skips zeros, so a zero under a positive base wraps to a large number; 0 -
// 20 becomes 4294967276 and pushes the width to 32. The lookup still wraps back to 0, only the
// cost suffers.
shape sublinear_shape(const uint32_t *values, uint32_t n)
{
    shape s{REG_MAPPING_LINE, find_approx_sub_linear_map(values, n), 0, 0, 0};
    for (uint32_t i = 0; i < n; i++)
        s.width = std::max(s.width, bit_count(values[i] - base_at(i, s.slope)));
    s.cost = uint64_t{n} * s.width;
    return s;
}

// The mean slope leaves values on both sides of the line. For {0, 12, 20} the ratios 12 and 10
// give slope 11, bases 0, 11, 22 and corrections 0, 1, -2; the largest magnitude takes 2 bits, a
// sign bit is added, and the cost is 3 × 3 = 9.
shape linear_shape(const uint32_t *values, uint32_t n)
{
    shape s{REG_MAPPING_LINE, find_approx_average_linear_map(values, n), 0, 0, 0};
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; i++) {
        // The difference is taken modulo 2^32 and then read as signed, so a distance of 2^31 or
        // more shows up with the opposite sign. Adding it back modulo 2^32 gives the same value
        // either way.
        const auto correction = static_cast<int32_t>(values[i] - base_at(i, s.slope));
        c = std::max(c, bit_count(magnitude(correction)));
        if (correction < 0)
            s.is_signed = 1;
    }
    if (n == 0)
        return s;
    // One negative correction makes all n entries pay for a sign bit, because the width has to be
    // the same throughout for entry i to be found at i × width.
    s.width = c + s.is_signed;
    s.cost = uint64_t{n} * s.width;
    return s;
}

// The mapping of a shape with its corrections written; null when no memory or too large.
reg_mapping *build_shape(const uint32_t *values, uint32_t n, const shape &s)
{
    // Checked before anything is allocated; the narrowing of the cost for init_bit_vector and the
    // 32-bit bit positions in the loop below both depend on it.
    if (s.cost > kMaxCorrectionBits) {
        QV_RAISE(QV_ERR_ERROR, "reg_mapping: %u values of %u bits pass 2^32 correction bits", n, s.width);
        return nullptr;
    }
    reg_mapping *m = init_reg_mapping();
    if (m == nullptr)
        return nullptr;
    m->type = s.type;
    m->n = n;
    m->width = s.width;
    m->is_signed = s.is_signed;
    if (s.type == REG_MAPPING_LINE) {
        m->parameters = static_cast<double *>(qv_alloc(sizeof(double)));
        if (m->parameters == nullptr) {
            free_reg_mapping(m);
            return nullptr;
        }
        m->parameters[0] = s.slope;
        m->nb_parameters = 1;
    }
    m->corrections = init_bit_vector(static_cast<uint32_t>(s.cost));
    if (m->corrections == nullptr) {
        free_reg_mapping(m);
        return nullptr;
    }
    const double slope = s.type == REG_MAPPING_LINE ? s.slope : 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t position = i * s.width;   // below 2^32: checked with the cost
        // The same unsigned subtraction that the shape was measured with, so the result fits the
        // width by construction. A shape must therefore only be built over the table it was
        // computed from.
        const uint32_t correction = values[i] - (s.type == REG_MAPPING_LINE ? base_at(i, slope) : 0);
        if (s.is_signed) {
            const auto signed_correction = static_cast<int32_t>(correction);
            // The sign goes into the first bit and the magnitude into the rest. With width 3,
            // correction -2 of entry 2 sets bit 6 and puts 2 into bits 7 and 8.
            set_bit_at_bv(m->corrections, position, signed_correction < 0 ? 1 : 0);
            encode_ulong_binary_bv(m->corrections, position + 1, s.width - 1, magnitude(signed_correction));
        } else {
            encode_ulong_binary_bv(m->corrections, position, s.width, correction);
        }
    }
    return m;
}

// ---------------------------------------------------------------- text lines

// Reads one line (without its line feed) into line, keeping the first room-1 characters;
// false at the end of the input.
bool next_line(FILE *file, char *line, size_t room)
{
    // Characters past the room are still read but dropped, so an overlong line cannot spill its
    // tail into the next call as a line of its own.
    size_t used = 0;
    int c;
    // Tells an empty line, which gives true and an empty string, from the end of the input. A last
    // line without a line feed also counts as a line.
    bool any = false;
    while ((c = getc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (used + 1 < room)
            line[used++] = static_cast<char>(c);
    }
    line[used] = '\0';
    return any;
}

// A carriage return counts as blank, so the empty lines of a text with CR LF endings are skipped
// too.
bool is_blank(const char *line)
{
    for (; *line != '\0'; line++)
        if (*line != ' ' && *line != '\t' && *line != '\r')
            return false;
    return true;
}

// The digits at *p as a number (saturating), advancing *p past them.
uint64_t digits_at(const char **p)
{
    uint64_t v = 0;
    // The limit is tested before multiplying, so the product cannot wrap; once at UINT64_MAX the
    // value stays there while the remaining digits are consumed. With no digit at *p the result is
    // 0 and *p does not move.
    for (; **p >= '0' && **p <= '9'; (*p)++)
        v = v > UINT64_MAX / 10 - 10 ? UINT64_MAX : v * 10 + static_cast<uint64_t>(**p - '0');
    return v;
}

// The two numbers of a line: the digits opening it, then the next run of digits.
void two_numbers(const char *line, uint64_t *first, uint64_t *second)
{
    // "12 -> 34" gives 12 and 34. The line is not trimmed first, so one that opens with a blank or
    // a sign has first number 0: "-5 3" gives 0 and 5.
    const char *p = line;
    *first = digits_at(&p);
    while (*p != '\0' && (*p < '0' || *p > '9'))
        p++;
    *second = digits_at(&p);
}

// An unsigned 32-bit decimal number at *p after blanks; false when there is none.
bool parse_u32(const char **p, uint32_t *value)
{
    // Signs are not accepted. *p may have moved even when the result is false, so a caller should
    // give up on the line rather than retry from there.
    while (**p == ' ' || **p == '\t')
        (*p)++;
    if (**p < '0' || **p > '9')
        return false;
    const uint64_t v = digits_at(p);
    // Because digits_at saturates, a very long run of digits still lands above this limit instead
    // of wrapping to a plausible small number.
    if (v > UINT32_MAX)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// ---------------------------------------------------------------- image

struct mapping_layout {
    // Offsets from the start of the image, not addresses; put_head adds the base.
    uint64_t parameters, corrections, size;
};

// Both the size query and the two writers take their offsets from here, so they cannot disagree.
// With one parameter the parameters start at 48 and the corrections at 56; an identity mapping has
// no parameters and its corrections start at 48.
mapping_layout layout_of(const reg_mapping *m)
{
    mapping_layout at{};
    uint64_t position = 0;
    am_inc_pointer(&position, sizeof(reg_mapping));
    at.parameters = position;
    am_inc_pointer(&position, 8 * uint64_t{m->nb_parameters});
    at.corrections = position;
    at.size = position + (m->corrections != nullptr ? mem_bit_vector(m->corrections) : 0);
    return at;
}

// The record with its pointers at base + offsets, then the parameters, into a zeroed block.
void put_head(unsigned char *out, uint64_t base, const reg_mapping *m, const mapping_layout &at)
{
    // Clears the padding between the fields as well, so equal mappings written at the same base
    // give identical record bytes. The block must be at least at.corrections bytes long.
    std::memset(out, 0, at.corrections);
    // An absent array is stored as a null pointer rather than as base + offset, which is how
    // relocation recognises that there is nothing to place.
    const uint64_t parameters = m->nb_parameters > 0 ? base + at.parameters : 0;
    const uint64_t corrections = m->corrections != nullptr ? base + at.corrections : 0;
    std::memcpy(out + offsetof(reg_mapping, header), &m->header, 4);
    std::memcpy(out + offsetof(reg_mapping, type), &m->type, 4);
    std::memcpy(out + offsetof(reg_mapping, nb_parameters), &m->nb_parameters, 4);
    std::memcpy(out + offsetof(reg_mapping, parameters), &parameters, 8);
    std::memcpy(out + offsetof(reg_mapping, n), &m->n, 4);
    std::memcpy(out + offsetof(reg_mapping, width), &m->width, 4);
    std::memcpy(out + offsetof(reg_mapping, is_signed), &m->is_signed, 4);
    std::memcpy(out + offsetof(reg_mapping, corrections), &corrections, 8);
    if (m->nb_parameters > 0)
        std::memcpy(out + at.parameters, m->parameters, 8 * uint64_t{m->nb_parameters});
}

void *alloc_from(plmr *pool, uint64_t size)
{
    return pool != nullptr ? plmr_alloc(pool, size) : qv_alloc(size);
}

}  // namespace

// ---------------------------------------------------------------- building

reg_mapping *init_reg_mapping()
{
    auto *m = static_cast<reg_mapping *>(qv_alloc0(sizeof(reg_mapping)));
    if (m == nullptr)
        return nullptr;
    m->header = static_cast<int32_t>(QV_NONE);
    m->type = QV_NONE;
    return m;
}

// Measures all three shapes before building one, so the table is scanned several times but only
// one mapping is allocated. For {0, 10, 20, 31} identity costs 4 × 5 = 20 while both lines cost 4
// × 1 = 4; the tie between the lines goes to sub-linear. On a tie with identity the line is
// dropped, which saves the parameter and the floating-point work at each lookup.
reg_mapping *build_from_utab_reg_mapping(const uint32_t *values, uint32_t n)
{
    const shape identity = identity_shape(values, n);
    const shape sublinear = sublinear_shape(values, n);
    const shape linear = linear_shape(values, n);
    if (linear.cost >= identity.cost && sublinear.cost >= identity.cost)
        return build_shape(values, n, identity);
    return build_shape(values, n, linear.cost < sublinear.cost ? linear : sublinear);
}

reg_mapping *build_from_utab_identity_reg_mapping(const uint32_t *values, uint32_t n)
{
    return build_shape(values, n, identity_shape(values, n));
}

reg_mapping *build_from_utab_sublinear_reg_mapping(const uint32_t *values, uint32_t n)
{
    return build_shape(values, n, sublinear_shape(values, n));
}

reg_mapping *build_from_utab_linear_reg_mapping(const uint32_t *values, uint32_t n)
{
    return build_shape(values, n, linear_shape(values, n));
}

uint64_t cost_from_utab_identity_reg_mapping(const uint32_t *values, uint32_t n)
{
    return identity_shape(values, n).cost;
}

uint64_t cost_from_utab_sublinear_reg_mapping(const uint32_t *values, uint32_t n)
{
    return sublinear_shape(values, n).cost;
}

uint64_t cost_from_utab_linear_reg_mapping(const uint32_t *values, uint32_t n)
{
    return linear_shape(values, n).cost;
}

reg_mapping *build_from_file_reg_mapping(FILE *file)
{
    dl_tab *table = init_dl_tab(1);
    if (table == nullptr)
        return nullptr;
    const uint32_t n = put_map_file_in_tab(table, file);
    reg_mapping *m = nullptr;
    // The mapping holds its own encoded copy of the numbers, so the table can be freed whether or
    // not the build succeeded.
    if (n != QV_NONE)
        m = build_from_utab_reg_mapping(reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(table)), n);
    free_dl_tab(table);
    return m;
}

uint32_t put_map_file_in_tab(dl_tab *table, FILE *file)
{
    char line[kMapLineRoom];
    uint32_t lines = 0;
    while (next_line(file, line, sizeof line)) {
        if (is_blank(line))
            continue;
        const char *p = line;
        uint32_t index, value;
        // Requiring index == lines rejects gaps, repeats and a start other than 0 in one test, so
        // on success entries 0 to lines - 1 have all been set. Text after the second number is
        // ignored.
        if (!parse_u32(&p, &index) || !parse_u32(&p, &value) || index != lines) {
            QV_RAISE(QV_ERR_ERROR, "%s", kOutOfOrder);
            return QV_NONE;
        }
        // Values above INT32_MAX are stored as their bit pattern; build_from_file_reg_mapping
        // reads the entries back as unsigned.
        if (set_at_dl_tab(table, index, static_cast<int32_t>(value)) == nullptr)
            return QV_NONE;
        lines++;
    }
    return lines;
}

// ---------------------------------------------------------------- lookups

uint32_t maps_reg_mapping(uint32_t i, const reg_mapping *mapping)
{
    // The parameter count is tested as well as the type, so a line record without a slope falls
    // back to base 0 instead of reading a missing array.
    const uint32_t base = mapping->type == REG_MAPPING_LINE && mapping->nb_parameters > 0
                              ? base_at(i, mapping->parameters[0])
                              : 0;
    // Multiplied in 64 bits because i is unchecked: a wrapped 32-bit product would land on the
    // correction of some other entry.
    const uint64_t position = uint64_t{i} * mapping->width;
    if (position > UINT32_MAX || mapping->corrections == nullptr)
        return base;   // past any stored correction
    const int32_t correction = decode_long_binary_bv(mapping->corrections, static_cast<uint32_t>(position),
                                                     mapping->width, mapping->is_signed);
    // A negative correction is added as its unsigned equivalent: base 22 with correction -2 is 22
    // + 4294967294, which wraps to 20.
    return base + static_cast<uint32_t>(correction);
}

// ---------------------------------------------------------------- files

int write_reg_mapping(FILE *file, const reg_mapping *mapping)
{
    // The header word is written as 0 whatever the record holds. A relocated mapping has header
    // -1, which read_reg_mapping refuses, so copying the field would make its file unreadable.
    bool ok = qv_write_int32_t(file, 0) && qv_write_int32_t(file, static_cast<int32_t>(mapping->type)) &&
              qv_write_int32_t(file, static_cast<int32_t>(mapping->nb_parameters));
    for (uint32_t k = 0; ok && k < mapping->nb_parameters; k++)
        ok = qv_write_double(file, mapping->parameters[k]);
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(mapping->n)) &&
         qv_write_int32_t(file, static_cast<int32_t>(mapping->width)) &&
         qv_write_int32_t(file, static_cast<int32_t>(mapping->is_signed));
    if (!ok)
        return 0;
    if (mapping->corrections != nullptr)
        return write_bit_vector(file, mapping->corrections);
    return qv_write_int32_t(file, 0) && qv_write_int32_t(file, 0);   // an empty bit vector
}

reg_mapping *read_reg_mapping(FILE *file)
{
    int32_t header, type, count;
    if (!qv_try_read_int32_t(file, &header) || !qv_try_read_int32_t(file, &type) ||
        !qv_try_read_int32_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated reg_mapping: the header is cut short");
        return nullptr;
    }
    // As an unsigned number a negative count becomes huge and fails the same upper limit as one
    // that is simply too large.
    const auto k = static_cast<uint32_t>(count);
    // -1 marks records over images, whose arrays are not theirs to free.
    if (header == -1 || (type != 0 && type != 1) || k > REG_MAPPING_MAX_PARAMETERS ||
        (type == static_cast<int32_t>(REG_MAPPING_LINE) && k == 0)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt reg_mapping: header %d, type %d, %u parameters", header, type, k);
        return nullptr;
    }
    // Covers the k doubles and the three 4-byte words after them, before memory is allocated for a
    // count that the file merely claims. The doubles can then be read below without a test for
    // each.
    if (!qv_check_remaining_bytes(file, 8 * uint64_t{k} + 12, "reg_mapping"))
        return nullptr;
    reg_mapping *m = init_reg_mapping();
    if (m == nullptr)
        return nullptr;
    m->header = header;
    m->type = static_cast<uint32_t>(type);
    if (k > 0) {
        m->parameters = static_cast<double *>(qv_alloc(8 * uint64_t{k}));
        if (m->parameters == nullptr) {
            free_reg_mapping(m);
            return nullptr;
        }
        m->nb_parameters = k;
        for (uint32_t i = 0; i < k; i++)
            m->parameters[i] = qv_read_double(file);
    }
    int32_t n, width, is_signed;
    if (!qv_try_read_int32_t(file, &n) || !qv_try_read_int32_t(file, &width) ||
        !qv_try_read_int32_t(file, &is_signed)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated reg_mapping: the sizes are cut short");
        free_reg_mapping(m);
        return nullptr;
    }
    // The unsigned cast also rejects negative widths.
    if (static_cast<uint32_t>(width) > REG_MAPPING_MAX_WIDTH || (is_signed != 0 && is_signed != 1)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt reg_mapping: width %d, signed flag %d", width, is_signed);
        free_reg_mapping(m);
        return nullptr;
    }
    m->n = static_cast<uint32_t>(n);
    m->width = static_cast<uint32_t>(width);
    m->is_signed = static_cast<uint32_t>(is_signed);
    m->corrections = read_bit_vector(file);
    if (m->corrections == nullptr) {
        free_reg_mapping(m);
        return nullptr;
    }
    // Compared in 64 bits, since n × width can pass 2^32. Without this test a file could announce
    // more entries than its bits hold, and lookups within n would run past the stored corrections.
    if (uint64_t{m->corrections->byte_size} * 8 < uint64_t{m->n} * m->width) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt reg_mapping: %u corrections of %u bits in %u bytes", m->n, m->width,
                 m->corrections->byte_size);
        free_reg_mapping(m);
        return nullptr;
    }
    return m;
}

void free_reg_mapping(reg_mapping *mapping)
{
    if (mapping == nullptr)
        return;
    if (mapping->header == -1) {   // relocated: parameters and bits are the image's
        free_without_array_bit_vector(mapping->corrections);
        qv_free(mapping);
        return;
    }
    free_bit_vector(mapping->corrections);
    qv_free(mapping->parameters);
    qv_free(mapping);
}

int assert_struct_reg_mapping(const reg_mapping *)
{
    return 1;
}

void display_reg_mapping(FILE *file, const reg_mapping *mapping, int mode)
{
    qv_diag(QV_DIAG_PROGRESS, "mapping of type REG_MAPPING\n");
    // Decodes each entry through the ordinary lookup, so the listing shows what callers get.
    // Numbers are printed as signed: 4294967295 appears as -1.
    const auto pairs = [&] {
        for (uint32_t i = 0; i < mapping->n; i++)
            fprintf(file, "%d,%d\n", static_cast<int>(i), static_cast<int>(maps_reg_mapping(i, mapping)));
    };
    if (mode == 1) {
        qv_diag(QV_DIAG_PROGRESS, "tp=1: the mapping is implemented by an simple array.\n");
        fprintf(file, "Nb elements: %d\n", static_cast<int>(mapping->n));
        fprintf(file, "Mapping type: %d ", static_cast<int>(mapping->type));
        pairs();
    } else if (mode == 2 || mode == 3) {
        fprintf(file, "Nb elements: %d\n", static_cast<int>(mapping->n));
        fprintf(file, "Mapping type: %d ", static_cast<int>(mapping->type));
        if (mapping->type == REG_MAPPING_IDENTITY)
            fprintf(file, "(Identity)");
        else if (mapping->type == REG_MAPPING_LINE)
            fprintf(file, "(linear)");
        fprintf(file, "\n");
        fprintf(file, "Element length (in bits): %d\n", static_cast<int>(mapping->width));
        fprintf(file, mapping->is_signed ? "The list of corrections is signed\n"
                                         : "The list of corrections is not signed\n");
        if (mode == 2)
            pairs();
    }
}

// ---------------------------------------------------------------- memory image

uint64_t mem_reg_mapping(const reg_mapping *mapping)
{
    return layout_of(mapping).size;
}

uint64_t serialize_reg_mapping(void *dest, const reg_mapping *mapping)
{
    auto *out = static_cast<unsigned char *>(dest);
    const mapping_layout at = layout_of(mapping);
    // The base is the destination's own address, so the stored pointers are valid where the image
    // is written; after a move they need relocating. dest must have room for mem_reg_mapping
    // bytes.
    put_head(out, reinterpret_cast<uint64_t>(dest), mapping, at);
    if (mapping->corrections != nullptr)
        serialize_bit_vector(out + at.corrections, mapping->corrections);
    return at.size;
}

uint64_t serialize_to_file_reg_mapping(FILE *file, const reg_mapping *mapping)
{
    // Taken before anything is written, because the file position plays the part of the base
    // address: pointers in the file are offsets from its beginning.
    const long start = ftell(file);
    if (start < 0)
        return 0;
    const mapping_layout at = layout_of(mapping);
    // Only the record and the parameters are buffered. The bit vector is written straight after
    // them, which puts it at the start + at.corrections that the record's pointer announces.
    auto *head = static_cast<unsigned char *>(qv_alloc(at.corrections));
    if (head == nullptr)
        return 0;
    put_head(head, static_cast<uint64_t>(start), mapping, at);
    const bool written = fwrite(head, 1, at.corrections, file) == at.corrections;
    qv_free(head);
    if (!written)
        return 0;
    if (mapping->corrections != nullptr && serialize_to_file_bit_vector(file, mapping->corrections) == 0)
        return 0;
    return at.size;
}

reg_mapping *offset_pointers_reg_mapping_with_plmr(const reg_mapping *image, const image_extent *extent, plmr *pool)
{
    const double *parameters = nullptr;
    // The record's extent is tested first because the second condition already reads its fields.
    if (!image_holds(extent, image, sizeof(reg_mapping), 8) ||
        !image_place(extent, image->parameters, image->nb_parameters, &parameters))
        return nullptr;
    // Look-ups read the parameters the count announces.
    if (parameters == nullptr && image->nb_parameters > 0) {
        image_corrupt(extent);
        return nullptr;
    }
    auto *m = static_cast<reg_mapping *>(alloc_from(pool, sizeof(reg_mapping)));
    if (m == nullptr)
        return nullptr;
    *m = *image;
    // Makes free_reg_mapping leave the parameters alone, since they still lie inside the image;
    // the image must therefore outlive this record.
    m->header = -1;
    m->parameters = const_cast<double *>(parameters);
    // The copied pointer still has its value from the image, so it is cleared and set again only
    // from the relocated bit vector.
    m->corrections = nullptr;
    if (image->corrections != nullptr) {
        const auto *bits =
            static_cast<const bit_vector *>(offset_pointer(image->corrections, extent->offset, extent->direction));
        m->corrections = offset_pointers_bit_vector_with_plmr(bits, extent, pool);
        if (m->corrections == nullptr) {
            // Only a heap record is released here; one taken from the pool is left to the pool.
            if (pool == nullptr)
                qv_free(m);
            return nullptr;
        }
    }
    return m;
}

reg_mapping *offset_pointers_reg_mapping(const reg_mapping *image, const image_extent *extent)
{
    return offset_pointers_reg_mapping_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------- slopes and text tools

double find_approx_sub_linear_map(const uint32_t *values, uint32_t n)
{
    double smallest = QV_NONE;
    // Keeps the starting value out of the comparison, so the first ratio is taken whatever QV_NONE
    // amounts to as a double.
    bool any = false;
    // Starts at 1 because entry 0 has no ratio: the base there is 0 for any finite slope.
    for (uint32_t i = 1; i < n; i++)
        if (values[i] != 0) {
            const double ratio = static_cast<double>(values[i]) / i;
            if (!any || ratio < smallest)
                smallest = ratio;
            any = true;
        }
    return smallest;
}

double find_approx_average_linear_map(const uint32_t *values, uint32_t n)
{
    double sum = 0;
    uint32_t ratios = 0;
    for (uint32_t i = 1; i < n; i++)
        if (values[i] != 0) {
            sum += static_cast<double>(values[i]) / i;
            ratios++;
        }
    // Dividing by the number of ratios rather than by n keeps zero entries from pulling the mean
    // down; the test avoids 0 / 0 for a table without any.
    return ratios == 0 ? 0 : sum / ratios;
}

double find_approx_sub_linear_map_file(FILE *file)
{
    char line[kMapLineRoom];
    double ratio = 0;
    while (next_line(file, line, sizeof line)) {
        uint64_t first, second;
        two_numbers(line, &first, &second);
        // Also rules out a division by zero, and passes over lines that do not open with a digit,
        // whose first number is 0.
        if (first != 0 && second != 0)
            ratio = static_cast<double>(second) / static_cast<double>(first);
    }
    return ratio;
}

int linear_deviation_file(FILE *output, FILE *input)
{
    dl_tab *table = init_dl_tab(1);
    if (table == nullptr)
        return 0;
    char line[kMapLineRoom];
    uint32_t m = 0;
    while (next_line(input, line, sizeof line)) {
        uint64_t first, second;
        two_numbers(line, &first, &second);
        // A line without digits reads as 0 and 0 and sets entry 0, which does no harm because the
        // slope and the listing both start at 1.
        if (first >= UINT32_MAX || second > UINT32_MAX)
            continue;   // not an index and a 32-bit value
        if (set_at_dl_tab(table, static_cast<uint32_t>(first), static_cast<int32_t>(second)) == nullptr) {
            free_dl_tab(table);
            return 0;
        }
        m = std::max(m, static_cast<uint32_t>(first));
    }
    const auto *values = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(table));
    // m is the largest index itself, not a count, so that last entry takes part neither in the
    // slope nor in the listing.
    const double s = find_approx_sub_linear_map(values, m);
    for (uint32_t x = 1; x < m; x++)
        fprintf(output, "%d\t%d\t%f\n", static_cast<int>(x), static_cast<int32_t>(values[x] - base_at(x, s)),
                static_cast<double>(values[x]) / x);
    free_dl_tab(table);
    return 1;
}

uint32_t histo_log2_file(dl_tab *table, FILE *file)
{
    if (!dl_tab_adjust_size(table, 34))
        return 0;
    for (uint32_t i = 0; i < 32; i++)
        set_at_dl_tab(table, i, 0);
    char line[100];   // lines of up to 98 characters
    uint32_t largest = 0;
    while (next_line(file, line, sizeof line)) {
        if (line[0] == '\0')
            continue;
        const long long v = strtoll(line, nullptr, 10);
        // Negating in unsigned arithmetic keeps the smallest long long correct: its magnitude is
        // 2^63.
        const uint64_t m = v < 0 ? 0ull - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        // The position of the highest set bit: 1000 lies between 512 and 1023 and counts in entry
        // 9. 0 has no set bit, so it is sent to entry 0 together with 1.
        const uint32_t index = m <= 1 ? 0 : 63 - static_cast<uint32_t>(std::countl_zero(m));
        if (set_at_dl_tab(table, index, get_at_dl_tab(table, index) + 1) == nullptr)
            return largest;
        largest = std::max(largest, index);
    }
    return largest;
}
