// File form of the lexical rules (layout drawn in hntagger_lexical.h). The reader checks
// every count against the bytes left before allocating, and every stored rule, concept and
// pattern number against the tables it indexes, so that matching can trust them.
#include <cstring>

#include "qvltk/fpat.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger_lexical.h"

namespace {

// The %s takes the name of the part that failed, so a wrong row count reads "Corrupt lexical
// rules: output rows".
constexpr char kCorrupt[] = "Corrupt lexical rules: %s";

// An empty array writes nothing and counts as success, so values may be null when count is 0,
// which is how read_array leaves such an array.
bool write_array(FILE *file, const int32_t *values, uint32_t count)
{
    return count == 0 || qv_write_int32_array(file, values, count) == count;
}

// count values into a new array; false (after the truncation message) when they cannot all follow.
bool read_array(FILE *file, int32_t **to, uint32_t count, const char *what)
{
    *to = nullptr;
    // Zero entries succeed with a null array; readers must go by the count and not by the pointer.
    if (count == 0)
        return true;
    // The product is formed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the check.
    if (qv_check_remaining_bytes(file, uint64_t{count} * 4, what) == 0)
        return false;
    *to = static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4));
    if (*to == nullptr)
        return false;
    // After a short read the array stays in *to instead of being freed here. The callers pass
    // fields of the lexical, which their fail() hands to rm_hntagger_lexical.
    if (qv_read_int32_array(file, *to, count) != count) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "truncated");
        return false;
    }
    return true;
}

// Reads a count and checks that the given number of int32 arrays of that length can still follow,
// before the first is allocated. A count of 10 with arrays 2 needs 80 more bytes. Data of other
// kinds after the arrays is not included, so this is a lower bound.
bool read_count(FILE *file, uint32_t *count, uint32_t arrays, const char *what)
{
    int32_t value = 0;
    if (qv_try_read_int32_t(file, &value) == 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "truncated");
        return false;
    }
    // Counts are unsigned in memory but stored signed, so one above 2147483647 comes back negative
    // and is refused.
    if (value < 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
        return false;
    }
    *count = static_cast<uint32_t>(value);
    return qv_check_remaining_bytes(file, uint64_t{*count} * 4 * arrays, what) != 0;
}

// The unsigned cast lets one comparison refuse both negative and too large values. With limit 5, 4
// passes and 5 fails, and -7 becomes 4294967289 and fails too. QV_NONE is let through as "no rule"
// or "no concept".
bool in_range_or_none(int32_t value, uint32_t limit)
{
    return static_cast<uint32_t>(value) == QV_NONE || static_cast<uint32_t>(value) < limit;
}

}  // namespace

// Picks the file version from the write time stamp. Date 0 stands for no date and gives the last
// version; only a nonzero date before HNTAGGER_LEXICAL_CONCEPT_DATE gives version 1.
int32_t version_for_date_hntagger_lexical(int32_t date)
{
    return date != 0 && date < HNTAGGER_LEXICAL_CONCEPT_DATE ? 1 : HNTAGGER_LEXICAL_LAST_VERSION;
}

// Writes the parts in exactly the order read_hntagger_lexical takes them, so a change here needs
// the same change there. The ok chain stops at the first failed write and returns 0; what was
// written before it stays in the file.
int write_hntagger_lexical(FILE *file, const hntagger_lexical *lexical)
{
    if (QV_FAILED(file != nullptr && lexical != nullptr))
        return 0;
    const int32_t version = version_for_date_hntagger_lexical(get_qv_write_time_stamp());
    if (version == 1 && lexical->lex_concept_count != 0)
        QV_RAISE(QV_ERR_ERROR, "Cannot write old version if any lexical concept is defined");
    bool ok = qv_write_int32_t(file, HNTAGGER_LEXICAL_TYPE) == 1 && qv_write_int32_t(file, version) == 1;
    // Version 1 has neither the pattern arrays nor, further down, the concept symbols; the reader
    // skips both on the same version test.
    if (ok && version >= 2) {
        ok = qv_write_int32_t(file, static_cast<int32_t>(lexical->pattern_count)) == 1 &&
             write_array(file, lexical->pattern_rule, lexical->pattern_count) &&
             write_array(file, lexical->pattern_concept, lexical->pattern_count);
    }
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(lexical->lex_count)) == 1;
    // With no rules the three arrays and the output table are all left out. The reader makes the
    // same test on the count it has just read, so the two conditions must stay alike.
    if (ok && lexical->lex_count != 0) {
        ok = write_array(file, lexical->lex_lengths, lexical->lex_count) &&
             write_array(file, lexical->lex_weights, lexical->lex_count) &&
             write_array(file, lexical->lex_equivalents, lexical->lex_count) &&
             write_static_dl2_tab(file, lexical->lex_outputs) == 1;
    }
    if (ok && version >= 2) {
        ok = qv_write_int32_t(file, static_cast<int32_t>(lexical->lex_concept_count)) == 1 &&
             write_array(file, lexical->lex_concept_symbols, lexical->lex_concept_count);
    }
    // A mark is written even without a matcher, which lets the reader tell "no matcher" from a
    // file that was cut short.
    if (ok && lexical->phrase_matcher != nullptr)
        ok = qv_write_int32_t(file, HNTAGGER_LEXICAL_MATCHER_MARK) == 1 && write_fpat(file, lexical->phrase_matcher) == 1;
    else if (ok)
        ok = qv_write_int32_t(file, static_cast<int32_t>(QV_NONE)) == 1;
    return ok ? 1 : 0;
}

// Returns a new lexical that the caller must release, or null on any failure, after giving up what
// had been read so far.
hntagger_lexical *read_hntagger_lexical(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != HNTAGGER_LEXICAL_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type.");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &version) == 0 || version < 1 || version > HNTAGGER_LEXICAL_LAST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    hntagger_lexical *lex = init_hntagger_lexical();
    if (lex == nullptr)
        return nullptr;
    // Common exit for failures after init_hntagger_lexical. Earlier failures return null directly,
    // since there is nothing to release yet.
    auto fail = [&]() -> hntagger_lexical * {
        rm_hntagger_lexical(lex, 0);
        return nullptr;
    };
    if (version >= 2) {
        if (!read_count(file, &lex->pattern_count, 2, "pattern count") ||
            !read_array(file, &lex->pattern_rule, lex->pattern_count, "pattern rules") ||
            !read_array(file, &lex->pattern_concept, lex->pattern_count, "pattern concepts"))
            return fail();
    }
    // The 3 stands for the lengths, weights and equivalents that follow; the output table comes
    // after them and checks itself while being read.
    if (!read_count(file, &lex->lex_count, 3, "rule count"))
        return fail();
    if (lex->lex_count != 0) {
        if (!read_array(file, &lex->lex_lengths, lex->lex_count, "rule lengths") ||
            !read_array(file, &lex->lex_weights, lex->lex_count, "rule weights") ||
            !read_array(file, &lex->lex_equivalents, lex->lex_count, "equivalent tags"))
            return fail();
        lex->lex_outputs = read_static_dl2_tab(file);
        if (lex->lex_outputs == nullptr) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "output table");
            return fail();
        }
        // There must be one output row per rule, because the loop below and apply_rule use the
        // rule number as the row number.
        if (lex->lex_outputs->nb_rows != lex->lex_count) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "output rows");
            return fail();
        }
        // apply_rule reads outputs up to lex_lengths[r] without looking at the row size. A rule of
        // length 3 over a row of 2 tags would read past the row, so the two must be equal.
        for (uint32_t r = 0; r < lex->lex_count; r++) {
            if (lex->lex_lengths[r] < 0 ||
                static_cast<uint32_t>(lex->lex_lengths[r]) != get_row_size_static_dl2_tab(lex->lex_outputs, r)) {
                QV_RAISE(QV_ERR_ERROR, kCorrupt, "rule length");
                return fail();
            }
        }
    }
    if (version >= 2) {
        if (!read_count(file, &lex->lex_concept_count, 1, "concept count") ||
            !read_array(file, &lex->lex_concept_symbols, lex->lex_concept_count, "concept symbols"))
            return fail();
    }
    // The pattern arrays stand at the start of the file, but their limits, the rule and concept
    // counts, are known only now, so this check cannot move up.
    for (uint32_t p = 0; p < lex->pattern_count; p++) {
        if (!in_range_or_none(lex->pattern_rule[p], lex->lex_count) ||
            !in_range_or_none(lex->pattern_concept[p], lex->lex_concept_count)) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "pattern");
            return fail();
        }
    }
    int32_t mark = 0;
    if (qv_try_read_int32_t(file, &mark) == 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "truncated");
        return fail();
    }
    // Only two marks are accepted: this one, with a matcher following, and QV_NONE. Anything else
    // suggests the reader is no longer in step with the data and is refused.
    if (mark == HNTAGGER_LEXICAL_MATCHER_MARK) {
        lex->phrase_matcher = read_fpat(file);
        if (lex->phrase_matcher == nullptr)
            return fail();
        lex->phrase_matcher->top.count++;
    } else if (static_cast<uint32_t>(mark) != QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "phrase matcher mark");
        return fail();
    }
    return lex;
}
