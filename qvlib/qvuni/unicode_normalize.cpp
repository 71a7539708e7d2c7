// The system's normalisation forms over unicode_db, and comparison and search on
// normalised text. Decomposition looks up one level at a time, reordering is a single
// pass and composition looks only at the unit written last: these are the system's own
// forms, which indexes and dictionaries were built with, not the standard algorithm.
#include <cstring>

#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvuni/lltab.h"
#include "qvuni/ucs2.h"
#include "qvuni/unicode_db.h"

// Empties out and makes room for the input's length and a 0 unit; 1, or 0 when the input
// is too long for a 16-bit string or out could not grow.
static int prepare_output(d_ustring *out, const uint16_t *s, uint32_t *length)
{
    const uint64_t units = uni_strlen(s);
    if (units >= UINT32_MAX - 1) {
        QV_RAISE(QV_ERR_ERROR, "Text too long to normalise (%llu)", static_cast<unsigned long long>(units));
        return 0;
    }
    *length = static_cast<uint32_t>(units);
    if (!d_ustring_adjust_size(out, *length + 1))
        return 0;
    clear_d_ustring(out);
    return 1;
}

// ---------------------------------------------------------------- decomposition

// The pool offset of ch's decomposition, or QV_NONE. A slot that was set holds the offset,
// 0 included: the first decomposition of the pool sits at offset 0.
static uint32_t decomposition_of(uint16_t ch, const unicode_db *db)
{
    uint32_t offset = 0;
    if (!find_at_lltab(ch, db->decomposition_index, &offset) || offset >= db->decomposition_pool_length)
        return QV_NONE;
    return offset;
}

uint16_t *decompose_C_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    uint32_t length = 0;
    if (!prepare_output(out, s, &length))
        return nullptr;
    for (uint32_t i = 0; i < length; i++) {
        const uint16_t ch = s[i];
        const uint32_t offset = decomposition_of(ch, db);
        if (offset == QV_NONE) {
            if (!d_ustring_add_char(out, ch))
                return nullptr;
            continue;
        }
        if (get_at_lltab(ch, db->marker_index) == 1)
            continue;   // marked: dropped
        for (uint32_t p = offset; p < db->decomposition_pool_length && db->decomposition_pool[p] != 0; p++)
            if (!d_ustring_add_char(out, db->decomposition_pool[p]))
                return nullptr;
    }
    return get_buff_d_ustring(out);
}

uint16_t *decompose_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    return decompose_C_unicode(out, s, db);
}

uint16_t *decompose_KC_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    return decompose_C_unicode(out, s, db);
}

// ---------------------------------------------------------------- reordering and composition

uint16_t *canonical_reorder(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    uint32_t length = 0;
    if (!prepare_output(out, s, &length))
        return nullptr;
    uint16_t *units = out->buff;   // room was made for every unit: the buffer does not move
    uint32_t written = 0;
    for (uint32_t i = 0; i < length; i++) {
        const uint16_t ch = s[i];
        if (written > 0) {
            const uint32_t previous_class = db->combining_classes[units[written - 1]];
            const uint32_t current_class = db->combining_classes[ch];
            if (previous_class > current_class && current_class > 0) {
                units[written] = units[written - 1];
                units[written - 1] = ch;
                written++;
                continue;
            }
        }
        units[written++] = ch;
    }
    units[written] = 0;
    out->length = written;
    return units;
}

uint16_t *compose_C_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    uint32_t length = 0;
    if (!prepare_output(out, s, &length))
        return nullptr;
    uint16_t *units = out->buff;
    uint32_t written = 0;
    for (uint32_t i = 0; i < length; i++) {
        const uint16_t ch = s[i];
        if (written > 0 && db->pair_second_flags[ch] != 0) {
            const uint32_t composite = get_at_ddim_lltab(units[written - 1], ch, db->composition_table);
            if (composite != 0) {
                units[written - 1] = static_cast<uint16_t>(composite);   // may combine again with the next mark
                continue;
            }
        }
        units[written++] = ch;
    }
    units[written] = 0;
    out->length = written;
    return units;
}

uint16_t *compose_KC_unicode(d_ustring *out, const uint16_t *s, const unicode_db *)
{
    uint32_t length = 0;
    if (!prepare_output(out, s, &length))
        return nullptr;
    std::memcpy(out->buff, s, uint64_t{length} * sizeof(uint16_t));
    out->buff[length] = 0;
    out->length = length;
    return out->buff;
}

// Scratch strings of one operation, freed with it.
struct scratch_pair {
    d_ustring *first = init_d_ustring(64);
    d_ustring *second = init_d_ustring(64);
    ~scratch_pair()
    {
        free_d_ustring(first);
        free_d_ustring(second);
    }
    bool ok() const { return first != nullptr && second != nullptr; }
};

uint16_t *normalize_C_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    scratch_pair scratch;
    if (!scratch.ok() || decompose_C_unicode(scratch.first, s, db) == nullptr ||
        decompose_C_unicode(scratch.second, scratch.first->buff, db) == nullptr ||
        canonical_reorder(scratch.first, scratch.second->buff, db) == nullptr)
        return nullptr;
    return compose_C_unicode(out, scratch.first->buff, db);
}

uint16_t *normalize_KC_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    scratch_pair scratch;
    if (!scratch.ok() || decompose_C_unicode(scratch.first, s, db) == nullptr)
        return nullptr;
    return compose_KC_unicode(out, scratch.first->buff, db);
}

// ---------------------------------------------------------------- comparison and search

// A line feed ends a string for comparison as its 0 unit does.
static uint16_t comparable(uint16_t unit)
{
    return unit == '\n' ? 0 : unit;
}

static int compare_units(const uint16_t *a, const uint16_t *b)
{
    for (uint32_t i = 0;; i++) {
        const uint16_t x = comparable(a[i]), y = comparable(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

int uni_strcmp(const uint16_t *a, const uint16_t *b, const unicode_db *db)
{
    scratch_pair scratch;
    if (!scratch.ok() || normalize_C_unicode(scratch.first, a, db) == nullptr ||
        normalize_C_unicode(scratch.second, b, db) == nullptr)
        return 0;
    return compare_units(scratch.first->buff, scratch.second->buff);
}

int uni_stricmp(const uint16_t *a, const uint16_t *b, const unicode_db *db)
{
    scratch_pair scratch;
    if (!scratch.ok() || !uni_toupper(scratch.first, a, db) || !uni_toupper(scratch.second, b, db))
        return 0;
    return uni_strcmp(scratch.first->buff, scratch.second->buff, db);
}

uint32_t uni_strchr(const uint16_t *s, uint16_t ch, const unicode_db *db)
{
    scratch_pair scratch;
    if (!scratch.ok() || normalize_C_unicode(scratch.first, s, db) == nullptr)
        return QV_NONE;
    const uint16_t *units = scratch.first->buff;
    const uint32_t length = scratch.first->length;
    for (uint32_t i = 0; i <= length; i++)
        if (units[i] == ch)
            return i;
    return QV_NONE;
}

uint32_t uni_strrchr(const uint16_t *s, uint16_t ch, const unicode_db *db)
{
    scratch_pair scratch;
    if (!scratch.ok() || normalize_C_unicode(scratch.first, s, db) == nullptr)
        return QV_NONE;
    const uint16_t *units = scratch.first->buff;
    const uint32_t length = scratch.first->length;
    if (ch == 0)
        return length;
    for (uint32_t i = length; i-- > 0;)
        if (units[i] == ch)
            return i;
    return QV_NONE;
}

uint32_t uni_strstr(const uint16_t *haystack, const uint16_t *needle, const unicode_db *db)
{
    scratch_pair scratch;
    if (!scratch.ok() || normalize_C_unicode(scratch.first, haystack, db) == nullptr ||
        normalize_C_unicode(scratch.second, needle, db) == nullptr)
        return QV_NONE;
    const uint16_t *hay = scratch.first->buff;
    const uint16_t *pattern = scratch.second->buff;
    const uint32_t hay_length = scratch.first->length, pattern_length = scratch.second->length;
    if (pattern_length > hay_length)
        return QV_NONE;
    for (uint32_t p = 0; p + pattern_length <= hay_length; p++)
        if (std::memcmp(hay + p, pattern, uint64_t{pattern_length} * sizeof(uint16_t)) == 0)
            return p;
    return QV_NONE;
}
