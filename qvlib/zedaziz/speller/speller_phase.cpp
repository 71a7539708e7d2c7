// speller_phase: the phase record's defaults, its hand-written text form, its 84-byte stored
// form, and the two hooks the suggestion search calls (phonetic rescoring, blank filter).
#include "zedaziz/speller/speller_phase.h"

#include <cmath>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/edit_distance.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr size_t kKeyRoom = 300;   // a key holds at most kKeyRoom - 1 bytes

// Selects how apply_phase_key stores a scanned float: integer truncates it to an int32, real
// copies its bytes unchanged, and scale acts on an exact 1 and ignores other values.
enum class key_kind { integer, real, scale };

struct phase_key {
    const char *name;
    key_kind kind;
    // apply_phase_key writes four raw bytes at this offset with no type check, so the kind in a
    // table row has to match the field's real type. A float field listed as integer would receive
    // an int's bit pattern.
    size_t offset;   // of the field in speller_phase
};

// The key's text is the field's own name, so renaming a field in speller_phase also changes the
// word that text files must use for it.
#define PHASE_KEY(field, kind) {#field, key_kind::kind, offsetof(speller_phase, field)}
const phase_key kKeys[] = {
    PHASE_KEY(mandatory, integer),
    PHASE_KEY(insert_cost, real),
    PHASE_KEY(delete_cost, real),
    PHASE_KEY(identity_cost, real),
    PHASE_KEY(identity_spell_cost, real),
    PHASE_KEY(identity_phon_cost, real),
    PHASE_KEY(whitespace_cost, real),
    PHASE_KEY(transpose_cost, real),
    PHASE_KEY(replace_cost, real),
    PHASE_KEY(first_letter_to_upper_weight, real),
    PHASE_KEY(upper_to_lower_cost, real),
    PHASE_KEY(do_insertion, integer),
    PHASE_KEY(do_deletion, integer),
    PHASE_KEY(do_identity, integer),
    PHASE_KEY(do_whitespaceinsertion, integer),
    PHASE_KEY(do_transposition, integer),
    PHASE_KEY(do_replacement, integer),
    PHASE_KEY(do_phonetics, integer),
    PHASE_KEY(threshold, real),
    PHASE_KEY(maxstates, integer),
    PHASE_KEY(phase_scale, scale),
};
#undef PHASE_KEY

const char kSyntax[] = "Line has incorrect syntax: \"%s\"\n";

// Truncation toward zero that stays defined for values an int32 cannot hold.
int32_t truncate_to_int32(float value)
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The float constant rounds up to 2147483648, so the largest value that gets past this test is
    // 2147483520, which an int32 can hold.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "value integer key": the two numbers as scanf's %f and %d read them, then the key as one
// word of at most kKeyRoom - 1 bytes, scanned within the line so a long word cannot overflow.
// 1 when all three were found, 0 for a syntax error, -1 for a blank line.
int scan_phase_line(const char *line, float *value, char *key)
{
    int used = 0;
    int unused = 0;
    // %n does not add to the returned count, so 2 means both numbers were read and used is set.
    // For "0.5 1 insert_cost" used is 5 and the key search starts at the blank after the 1. EOF
    // comes back when the line ends before the first number begins, while a line starting with a
    // word gives 0.
    const int got = sscanf(line, "%f %d%n", value, &unused, &used);
    if (got == EOF)
        return -1;
    if (got != 2)
        return 0;
    const char *p = line + used;
    while (*p != '\0' && is_blank(static_cast<unsigned char>(*p)))
        ++p;
    size_t n = 0;
    while (p[n] != '\0' && !is_blank(static_cast<unsigned char>(p[n]))) {
        // A key of 299 bytes passes; a 300th non-blank byte ends the scan with a syntax error,
        // which leaves room for the terminator in key.
        if (n + 1 >= kKeyRoom)
            return 0;
        ++n;
    }
    if (n == 0)
        return 0;
    memcpy(key, p, n);
    key[n] = '\0';
    return 1;
}

void apply_phase_key(speller_phase *phase, const phase_key &k, float value)
{
    // Fields are reached by byte offset and written with memcpy, so a single routine serves float
    // and int32 members without aliasing trouble.
    unsigned char *field = reinterpret_cast<unsigned char *>(phase) + k.offset;
    switch (k.kind) {
    case key_kind::real:
        memcpy(field, &value, sizeof value);
        break;
    case key_kind::integer: {
        const int32_t v = truncate_to_int32(value);
        memcpy(field, &v, sizeof v);
        // A non-zero whitespace switch brings its filter with it. do_phonetics has no such effect
        // here: in the text form rescoring is turned on by the phase_scale key, whereas
        // restore_hooks_speller_phase accepts either one.
        if (k.offset == offsetof(speller_phase, do_whitespaceinsertion) && v != 0)
            phase->filter_hook = filter_whitespace;
        break;
    }
    case key_kind::scale:
        if (value == 1.0f) {
            phase->phase_scale = 1;
            phase->rescore_hook = phonetic_scale;
        }
        break;
    }
}

bool is_ascii_lower(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}

bool is_ascii_upper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

}  // namespace

// ---------------------------------------------------------------- life cycle

speller_phase *init_speller_phase()
{
    // Fields not assigned below keep the allocator's zeros: the costs and switches are off, both
    // hooks are null and image_marker marks a phase built in memory.
    speller_phase *phase = static_cast<speller_phase *>(qv_alloc0(sizeof(speller_phase)));
    if (phase == nullptr)
        return nullptr;
    phase->mandatory = 1;
    phase->accent_variant_cost = 0.03f;
    return phase;
}

void rm_speller_phase(speller_phase *phase)
{
    // The record is a single block: its hooks are plain function pointers, so nothing else has to
    // be released.
    qv_free(phase);
}

void free_speller_phase(speller_phase *phase)
{
    qv_free(phase);
}

int assert_struct_speller_phase(const speller_phase *)
{
    return 1;
}

// ---------------------------------------------------------------- text form

speller_phase *read_ascii_speller_phase(FILE *file)
{
    // Starting from the defaults means a key absent from the file keeps its default, such as
    // mandatory 1.
    speller_phase *phase = init_speller_phase();
    if (phase == nullptr)
        return nullptr;
    line_reader lines(file);
    char key[kKeyRoom];
    while (lines.next()) {
        const char *line = lines.text();
        // A comment needs its '#' in the first column. After leading blanks it reaches the number
        // scan, fails there and is reported as a syntax error.
        if (line[0] == '#')
            continue;
        float value = 0.0f;
        const int scanned = scan_phase_line(line, &value, key);
        if (scanned < 0)
            continue;
        if (scanned == 0) {
            QV_RAISE(QV_ERR_ERROR, kSyntax, line);
            continue;
        }
        const phase_key *found = nullptr;
        for (const phase_key &k : kKeys)
            if (strcmp(k.name, key) == 0) {
                found = &k;
                break;
            }
        if (found == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "unknown parameter: \"%s\"", key);
            continue;
        }
        // Lines take effect in file order, so when a cost is given twice the later value stays.
        // The integer between value and key is never passed on.
        apply_phase_key(phase, *found, value);
    }
    return phase;
}

// Prints "name:value" lines, a form read_ascii_speller_phase does not parse since it expects the
// value first. The accent cost, phase_scale and the hooks are left out.
void display_speller_phase(FILE *file, const speller_phase *phase)
{
    fprintf(file, "mandatory:%d\n", phase->mandatory);
    fprintf(file, "insert_cost:%f\n", phase->insert_cost);
    fprintf(file, "delete_cost:%f\n", phase->delete_cost);
    fprintf(file, "identity_cost:%f\n", phase->identity_cost);
    fprintf(file, "identity_spell_cost:%f\n", phase->identity_spell_cost);
    fprintf(file, "identity_phon_cost:%f\n", phase->identity_phon_cost);
    fprintf(file, "whitespace_cost:%f\n", phase->whitespace_cost);
    fprintf(file, "transpose_cost:%f\n", phase->transpose_cost);
    fprintf(file, "replace_cost:%f\n", phase->replace_cost);
    fprintf(file, "first_letter_to_upper_weight:%f\n", phase->first_letter_to_upper_weight);
    fprintf(file, "upper_to_lower_cost:%f\n", phase->upper_to_lower_cost);
    fprintf(file, "do_insertion:%d\n", phase->do_insertion);
    fprintf(file, "do_deletion:%d\n", phase->do_deletion);
    fprintf(file, "do_identity:%d\n", phase->do_identity);
    fprintf(file, "do_whitespaceinsertion:%d\n", phase->do_whitespaceinsertion);
    fprintf(file, "do_transposition:%d\n", phase->do_transposition);
    fprintf(file, "do_replacement:%d\n", phase->do_replacement);
    fprintf(file, "do_phonetics:%d\n", phase->do_phonetics);
    fprintf(file, "threshold:%f\n", phase->threshold);
    fprintf(file, "maxstates:%d\n", phase->maxstates);
}

// ---------------------------------------------------------------- stored form
// Record layout (little-endian, 84 bytes):
//   int32     version                        1
//   int32     mandatory
//   10 float  insert, delete, identity, identity_spell, identity_phon, whitespace,
//             transpose, replace costs, first_letter_to_upper_weight, upper_to_lower_cost
//   7 int32   do_insertion, do_deletion, do_identity, do_whitespaceinsertion,
//             do_transposition, do_replacement, do_phonetics
//   float     threshold
//   int32     maxstates
// accent_variant_cost, phase_scale and the hooks are not stored.

int write_speller_phase(FILE *file, const speller_phase *phase)
{
    // The record carries no field tags, so the order of this array and of switches is the format
    // itself. read_speller_phase lists the same fields in the same order, and both must change
    // together, along with the version.
    const float costs[] = {phase->insert_cost,    phase->delete_cost,      phase->identity_cost,
                           phase->identity_spell_cost, phase->identity_phon_cost, phase->whitespace_cost,
                           phase->transpose_cost, phase->replace_cost,
                           phase->first_letter_to_upper_weight, phase->upper_to_lower_cost};
    const int32_t switches[] = {phase->do_insertion,     phase->do_deletion,    phase->do_identity,
                                phase->do_whitespaceinsertion, phase->do_transposition, phase->do_replacement,
                                phase->do_phonetics};
    // ok short-circuits everything after it: once one write fails no later field is attempted, and
    // the file may be left holding part of a record.
    int ok = qv_write_int32_t(file, SPELLER_PHASE_VERSION) && qv_write_int32_t(file, phase->mandatory);
    for (float cost : costs)
        ok = ok && qv_write_float(file, cost);
    for (int32_t on : switches)
        ok = ok && qv_write_int32_t(file, on);
    ok = ok && qv_write_float(file, phase->threshold) && qv_write_int32_t(file, phase->maxstates);
    return ok ? 1 : 0;
}

speller_phase *read_speller_phase(FILE *file)
{
    // The version is checked before anything is allocated, so a refused record has nothing to
    // free. The stream has by then moved past the version word.
    const uint32_t version = static_cast<uint32_t>(qv_read_int32_t(file));
    if (version != static_cast<uint32_t>(SPELLER_PHASE_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", version);
        return nullptr;
    }
    // init_speller_phase also supplies accent_variant_cost, which the record lacks, and null hooks
    // for restore_hooks_speller_phase to fill.
    speller_phase *phase = init_speller_phase();
    if (phase == nullptr)
        return nullptr;
    phase->mandatory = qv_read_int32_t(file);
    float *costs[] = {&phase->insert_cost,    &phase->delete_cost,      &phase->identity_cost,
                      &phase->identity_spell_cost, &phase->identity_phon_cost, &phase->whitespace_cost,
                      &phase->transpose_cost, &phase->replace_cost,
                      &phase->first_letter_to_upper_weight, &phase->upper_to_lower_cost};
    int32_t *switches[] = {&phase->do_insertion,     &phase->do_deletion,    &phase->do_identity,
                           &phase->do_whitespaceinsertion, &phase->do_transposition, &phase->do_replacement,
                           &phase->do_phonetics};
    for (float *cost : costs)
        *cost = qv_read_float(file);
    for (int32_t *on : switches)
        *on = qv_read_int32_t(file);
    phase->threshold = qv_read_float(file);
    phase->maxstates = qv_read_int32_t(file);
    // The stored form has no phase_scale: rescoring follows the phonetic switch.
    restore_hooks_speller_phase(phase);
    return phase;
}

void restore_hooks_speller_phase(speller_phase *phase)
{
    // This function adds hooks and does not remove them: a zero switch leaves the pointer as it
    // was, so it suits a phase whose hooks are still null.
    if (phase->do_whitespaceinsertion != 0)
        phase->filter_hook = filter_whitespace;
    if (phase->do_phonetics != 0 || phase->phase_scale == 1) {
        phase->phase_scale = 1;
        phase->rescore_hook = phonetic_scale;
    }
}

// ---------------------------------------------------------------- hooks

float phonetic_scale(const speller_phase *phase, const char *word, const char *suggestion, const char *word_code,
                     const char *suggestion_code, editd_float_engine *engine, float cost)
{
    if (engine == nullptr)
        return cost;
    // The same three costs measure two distances, d1 between the spellings and d2 between their
    // phonetic codes. The result is built from these, and the incoming cost is returned just when
    // they cannot be had.
    const float d1 = edit_distance_float_buff(word, suggestion, engine, phase->insert_cost, phase->delete_cost,
                                              phase->replace_cost);
    const float d2 = edit_distance_float_buff(word_code, suggestion_code, engine, phase->insert_cost,
                                              phase->delete_cost, phase->replace_cost);
    if (d1 < 0.0f || d2 < 0.0f)
        return cost;   // the matrix could not grow: keep the search's own cost
    // Lengths are in bytes, so a letter encoded in several bytes counts more than once in longest.
    const size_t word_length = strlen(word);
    const size_t suggestion_length = strlen(suggestion);
    const double longest = static_cast<double>(word_length > suggestion_length ? word_length : suggestion_length);
    // A zero insertion cost makes the quotient infinite or undefined: no letter then counts
    // as kept when d1 is above 0, every letter when d1 is 0.
    double kept_edits = static_cast<double>(d1) / static_cast<double>(phase->insert_cost);
    // NaN arises here from 0 divided by 0, when identical spellings meet a zero insertion cost.
    if (std::isnan(kept_edits))
        kept_edits = 0.0;
    kept_edits = std::trunc(kept_edits);
    // n estimates the letters left unchanged. With insert_cost 0.5, d1 1.0 and a longest word of 5
    // bytes, two edits are taken off and n is 3. The clamp keeps n from going negative, also when
    // kept_edits is infinite.
    const double n = kept_edits >= longest ? 0.0 : longest - kept_edits;
    // One hundredth of the spelling distance separates suggestions that land in the same tier
    // below, the closer spelling getting the lower cost.
    const double base = 0.01 * static_cast<double>(d1);
    const double insert = phase->insert_cost;
    const double identity = phase->identity_cost;
    // The codes are practically equal. With insert_cost 0.5 and identity_cost 0, a d1 of 0.3 costs
    // 0.003 + 0.25 = 0.253, and a d1 of 0.5 costs 0.005 + 0.5 = 0.505. The comparison is made in
    // double, where the float 0.4 lies slightly above 0.4 and so takes the dearer branch.
    if (static_cast<double>(d2) <= 0.001) {
        if (static_cast<double>(d1) >= 0.4)
            return static_cast<float>(base + insert + n * identity);
        return static_cast<float>(base + 0.5 * insert + n * identity);
    }
    // Codes that nearly agree cost one tier more: under the same costs a d1 of 0.3 gives 0.503 and
    // a d1 of 0.5 gives 1.005.
    if (d2 <= 0.25f) {
        if (static_cast<double>(d1) < 0.4)
            return static_cast<float>(base + insert + n * identity);
        return static_cast<float>(base + 2.0 * insert + n * identity);
    }
    // With codes further apart the spelling distance alone decides, less one insertion: d1 1.5
    // with insert_cost 0.5 gives 1.0.
    return d1 - phase->insert_cost;
}

// Keeps "foo bar" but rejects "a bar", "foo b", "foo Bar" and any text with a second blank. The
// rule on one-byte parts also applies without a blank, so "a" is rejected, while an empty
// suggestion is kept.
int filter_whitespace(const speller_phase *, const char *, const char *suggestion)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(suggestion);
    size_t segment = 0;
    bool blank_seen = false;
    for (size_t i = 0; s[i] != '\0'; ++i) {
        // Just the space character separates parts; a tab counts as a byte of the part it stands
        // in.
        if (s[i] != ' ') {
            ++segment;
            continue;
        }
        // A leading blank has no part before it to test and no byte at i - 1 to read, but it still
        // uses up the one blank allowed.
        if (i > 0) {
            if (segment == 1 || blank_seen)
                return 0;
            const unsigned char before = s[i - 1];
            // At a trailing blank this reads the terminator, which is neither upper nor lower
            // case, so the case test passes. Bytes outside ASCII letters behave the same way.
            const unsigned char after = s[i + 1];
            if ((is_ascii_lower(before) && is_ascii_upper(after)) || (is_ascii_upper(before) && is_ascii_lower(after)))
                return 0;
        }
        blank_seen = true;
        segment = 0;
    }
    return segment == 1 ? 0 : 1;
}
