// k_verb_forms: the irregularity rules that bend a stem's last syllable, the syllable-level
// join of stem and ending, and the driver over a stem list and an ending list.
#include "qvcjk/korean/k_verb_forms.h"

#include <algorithm>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint16_t kFirstWideUnit = 0x0100;      // units below it start the tag text
constexpr uint16_t kCompatConsonantFirst = 0x3131;
constexpr uint16_t kCompatConsonantLast = 0x314E;
constexpr uint16_t kCompatVowelFirst = 0x314F;
constexpr uint16_t kCompatVowelLast = 0x3163;
constexpr uint16_t kNoTrailing = 0x11A7;
constexpr uint16_t kTrailingRieul = 0x11AF;
constexpr uint16_t kLeadingNieun = 0x1102;
constexpr uint16_t kLeadingBieup = 0x1107;
constexpr uint16_t kLeadingSiot = 0x1109;
constexpr uint16_t kSyllableEu = 0xC73C;         // U+C73C: the IR3 stems never take it
constexpr uint16_t kLineFeed = 0x000A;
constexpr uint16_t kComma = 0x002C;

bool is_compat_consonant(uint16_t unit)
{
    return unit >= kCompatConsonantFirst && unit <= kCompatConsonantLast;
}

bool is_compat_vowel(uint16_t unit)
{
    return unit >= kCompatVowelFirst && unit <= kCompatVowelLast;
}

syllable record_of(uint16_t unit)
{
    syllable record{};
    syllable_set_code(&record, unit);
    return record;
}

bool contains_units(const uint16_t *text, uint32_t count, const uint16_t *needle)
{
    uint32_t needle_length = 0;
    while (needle[needle_length] != 0)
        ++needle_length;
    if (needle_length == 0)
        return true;
    for (uint32_t start = 0; start + needle_length <= count; ++start) {
        uint32_t i = 0;
        while (i < needle_length && text[start + i] == needle[i])
            ++i;
        if (i == needle_length)
            return true;
    }
    return false;
}

// One entry split at its first unit below U+0100: the word and its tag text.
struct entry_view {
    const uint16_t *word;
    uint32_t word_length;
    const uint16_t *tags;
    uint32_t tags_length;
};

entry_view split_entry(const d_ustring *entry)
{
    uint32_t length = 0;
    while (length < entry->length && entry->buff[length] != 0)
        ++length;
    uint32_t word = 0;
    while (word < length && entry->buff[word] >= kFirstWideUnit)
        ++word;
    return {entry->buff, word, entry->buff + word, length - word};
}

// Tag needles: "IRn" and "\PVn" as zero-terminated units.
struct tag_needle {
    uint16_t units[5];
};

tag_needle irregularity_tag(int digit)
{
    return {{'I', 'R', static_cast<uint16_t>('0' + digit), 0, 0}};
}

tag_needle ending_tag(int digit)
{
    return {{'\\', 'P', 'V', static_cast<uint16_t>('0' + digit), 0}};
}

// Appends count units of text onto out, zero-terminated.
bool append_units(d_ustring *out, const uint16_t *text, uint32_t count)
{
    if (!d_ustring_additional_space(out, count + 1))
        return false;
    std::copy(text, text + count, out->buff + out->length);
    out->length += count;
    out->buff[out->length] = 0;
    return true;
}

void set_last_unit(d_ustring *out, uint16_t unit)
{
    out->buff[out->length - 1] = unit;
}

// L takes the final consonant of the compatibility consonant unit; false when the consonant
// cannot end a syllable or L is no syllable, so the caller keeps the unit as text.
bool fuse_final(syllable *last, uint16_t consonant)
{
    const syllable final_record = record_of(consonant);
    if (last->vowel == 0 || final_record.trailing == 0)
        return false;
    return syllable_set_trailing(last, final_record.trailing) != 0;
}

// The join onto out, which already holds the stem; the ending is count units, so an entry's
// ending is joined in place, without a copy ending in a 0 unit.
bool join_onto(d_ustring *out, const uint16_t *ending, uint32_t count, int contraction)
{
    if (out->length == 0 || count == 0)
        return append_units(out, ending, count);
    syllable last = record_of(out->buff[out->length - 1]);
    const syllable first = record_of(ending[0]);
    const bool second_is_consonant = count > 1 && is_compat_consonant(ending[1]);

    if (is_compat_consonant(first.code)) {
        if (!fuse_final(&last, first.code))
            return append_units(out, ending, count);
        set_last_unit(out, last.code);
        return append_units(out, ending + 1, count - 1);
    }
    if (!syllable_is_start_vowel(&first))
        return append_units(out, ending, count);
    if (is_compat_vowel(first.code)) {
        // A vowel that does not merge, or has no whole syllable to merge into, stays as text
        // rather than vanish.
        if (last.leading == 0 || !syllable_combine_vowels(&last, first.vowel))
            return append_units(out, ending, count);
        set_last_unit(out, last.code);
        if (second_is_consonant && fuse_final(&last, ending[1])) {
            set_last_unit(out, last.code);
            return append_units(out, ending + 2, count - 2);
        }
        return append_units(out, ending + 1, count - 1);
    }
    if (contraction && last.vowel != 0 && last.vowel == first.vowel && last.trailing == kNoTrailing &&
        first.leading == HANGUL_SILENT_LEADING) {
        if (first.trailing != kNoTrailing) {
            syllable_set_trailing(&last, first.trailing);
            set_last_unit(out, last.code);
            return append_units(out, ending + 1, count - 1);
        }
        if (second_is_consonant && fuse_final(&last, ending[1])) {
            set_last_unit(out, last.code);
            return append_units(out, ending + 2, count - 2);
        }
        return append_units(out, ending + 1, count - 1);
    }
    return append_units(out, ending, count);
}

// The state of one generation: the stem, bent in out where the form is then joined, and
// the ending's facts.
struct verb_pair {
    d_ustring *out;
    const entry_view *ending_view;
    syllable last;                // S
    syllable ending_first;        // E: the ending's unit that meets the stem

    bool ending_has(int digit) const
    {
        const tag_needle needle = ending_tag(digit);
        return contains_units(ending_view->tags, ending_view->tags_length, needle.units);
    }
    bool harmony(const syllable &record, int bright_tag, int dark_tag) const
    {
        return syllable_has_ao_vowel(&record) ? ending_has(bright_tag) : ending_has(dark_tag);
    }
    uint32_t stem_length() const { return out->length; }
    uint16_t unit_before_last() const { return out->buff[out->length - 2]; }
    void replace_last(const syllable &record) { set_last_unit(out, record.code); }
    void replace_before_last(const syllable &record) { out->buff[out->length - 2] = record.code; }
    void drop_last() { out->buff[--out->length] = 0; }
};

// 1 when joined, -1 when out could not grow: the driver must not take that for a pair
// that does not combine.
int combine(const verb_pair &pair, int contraction)
{
    return join_onto(pair.out, pair.ending_view->word, pair.ending_view->word_length, contraction) ? 1 : -1;
}

}  // namespace

int d_ustring_contains(const d_ustring *s, const uint16_t *needle)
{
    uint32_t length = 0;
    while (length < s->length && s->buff[length] != 0)
        ++length;
    return contains_units(s->buff, length, needle) ? 1 : 0;
}

int kor_combine_word(d_ustring *out, const uint16_t *stem, const uint16_t *ending, int contraction)
{
    if (!strcpy_d_ustring(out, stem))
        return 0;
    return join_onto(out, ending, uni_strlen_qvstd(ending), contraction) ? 1 : 0;
}

namespace {

// The rule of the stem's class, with the stem already in pair.out.
int apply_rule(verb_pair &pair, int irregularity, bool vowel_initial)
{
    syllable &last = pair.last;
    switch (irregularity) {
    case 1:
    case 2:
        if (!pair.harmony(last, 3, 4))
            return 0;
        if (vowel_initial) {
            syllable_set_trailing(&last, irregularity == 1 ? kNoTrailing : kTrailingRieul);
            pair.replace_last(last);
        }
        return combine(pair, 0);
    case 3: {
        if (pair.ending_first.code == kSyllableEu || !pair.harmony(last, 3, 4))
            return 0;
        const uint16_t leading = pair.ending_first.leading;
        if (leading == kLeadingNieun || leading == kLeadingBieup || leading == kLeadingSiot) {
            syllable_set_trailing(&last, kNoTrailing);
            pair.replace_last(last);
        }
        return combine(pair, 0);
    }
    case 4: {
        const syllable before = pair.stem_length() >= 2 ? record_of(pair.unit_before_last()) : last;
        if (!pair.harmony(before, 1, 2))
            return 0;
        if (vowel_initial && pair.ending_first.vowel != 0) {
            syllable_set_vowel(&last, pair.ending_first.vowel);
            pair.replace_last(last);
        }
        return combine(pair, 1);
    }
    case 5:
        if (pair.ending_has(5)) {
            if (pair.ending_first.vowel != 0) {
                syllable_set_vowel(&last, pair.ending_first.vowel);
                pair.replace_last(last);
            }
            return combine(pair, 1);
        }
        if (!pair.harmony(last, 1, 2) || vowel_initial)
            return 0;
        return combine(pair, 1);
    case 6:
        if (pair.ending_has(6)) {
            syllable_set_trailing(&last, kNoTrailing);
            pair.replace_last(last);
            return combine(pair, 0);
        }
        if (!pair.harmony(last, 3, 4) || vowel_initial)
            return 0;
        return combine(pair, 0);
    case 7:
        if (pair.stem_length() < 2)
            return 0;
        if (pair.ending_has(7)) {
            syllable before = record_of(pair.unit_before_last());
            syllable_set_trailing(&before, kTrailingRieul);
            pair.replace_before_last(before);
            pair.drop_last();
            return combine(pair, 0);
        }
        if (pair.ending_has(2) && !vowel_initial)
            return combine(pair, 1);
        return 0;
    case 8:
        if (pair.ending_has(8)) {
            // Dropping a one-syllable stem would list the bare ending as a form of the verb.
            if (pair.stem_length() < 2)
                return 0;
            pair.drop_last();
            return combine(pair, 0);
        }
        if (pair.ending_has(1) && !vowel_initial)
            return combine(pair, 1);
        return 0;
    default:
        if (syllable_is_end_vowel(&last) ? !pair.harmony(last, 1, 2) : !pair.harmony(last, 3, 4))
            return 0;
        return combine(pair, 1);
    }
}

// 1 with the form in out, 0 when the pair does not combine (out empty), -1 when out could
// not grow.
int generate_form(d_ustring *out, const d_ustring *stem_entry, const d_ustring *ending_entry)
{
    clear_d_ustring(out);
    const entry_view stem_view = split_entry(stem_entry);
    const entry_view ending_view = split_entry(ending_entry);
    if (stem_view.word_length < 2 || ending_view.word_length == 0)
        return 0;
    if (!strncpy_d_ustring(out, stem_view.word, stem_view.word_length - 1))
        return -1;

    verb_pair pair{out, &ending_view, record_of(out->buff[out->length - 1]), record_of(ending_view.word[0])};
    // The rules look at the syllable that meets the stem: taken from the ending's end, an
    // ending like 아서 would be judged by 서 and give 바쁘아서 and 살으면.
    const bool vowel_initial = syllable_is_start_vowel(&pair.ending_first) != 0;

    int irregularity = 0;
    for (int digit = 1; digit <= 8 && irregularity == 0; ++digit) {
        const tag_needle needle = irregularity_tag(digit);
        if (contains_units(stem_view.tags, stem_view.tags_length, needle.units))
            irregularity = digit;
    }
    const int result = apply_rule(pair, irregularity, vowel_initial);
    if (result == 0)
        clear_d_ustring(out);
    return result;
}

}  // namespace

int kor_combine_verb_part(d_ustring *out, const d_ustring *stem_entry, const d_ustring *ending_entry)
{
    return generate_form(out, stem_entry, ending_entry) == 1 ? 1 : 0;
}

namespace {

void free_lines(std::vector<d_ustring *> &lines)
{
    for (d_ustring *line : lines)
        free_d_ustring(line);
    lines.clear();
}

// Every non-empty line of file onto lines. false when a line could not be kept (the memory
// handler has been told) or the stream failed.
bool read_lines(std::vector<d_ustring *> &lines, FILE *file, int32_t *byte_order, d_ustring *line)
{
    while (k_d_ustring_fgets(line, file, byte_order)) {
        if (line->length == 0)
            continue;
        d_ustring *copy = init_d_ustring(line->length + 1);
        if (copy == nullptr || !strcpy_d_ustring(copy, line->buff)) {
            free_d_ustring(copy);
            return false;
        }
        lines.push_back(copy);
    }
    return feof(file) != 0 && ferror(file) == 0;
}

bool write_line(FILE *file, const d_ustring *text, int32_t byte_order)
{
    return d_ustring_fputs(text, file, byte_order) && putunic_local(kLineFeed, file, byte_order) == kLineFeed;
}

}  // namespace

int kor_combine_verb_part_file(FILE *forms, FILE *stems, FILE *endings, FILE *stem_pairs)
{
    int32_t byte_order = 0;
    std::vector<d_ustring *> stem_lines;
    std::vector<d_ustring *> ending_lines;
    d_ustring *line = init_d_ustring(256);
    d_ustring *form = init_d_ustring(256);
    int ok = line != nullptr && form != nullptr;
    if (ok && (!read_lines(stem_lines, stems, &byte_order, line) ||
               !read_lines(ending_lines, endings, &byte_order, line))) {
        if (ferror(stems) || ferror(endings))
            QV_RAISE(QV_ERR_ERROR, "Unable to read the Korean verb stems or endings\n");
        ok = 0;
    }
    for (size_t s = 0; ok && s < stem_lines.size(); ++s) {
        for (size_t e = 0; ok && e < ending_lines.size(); ++e) {
            const int generated = generate_form(form, stem_lines[s], ending_lines[e]);
            if (generated < 0) {
                ok = 0;
                break;
            }
            if (generated == 0)
                continue;
            bool written = write_line(forms, form, byte_order);
            if (written && stem_pairs != nullptr)
                written = d_ustring_fputs(form, stem_pairs, byte_order) &&
                          putunic_local(kComma, stem_pairs, byte_order) == kComma &&
                          write_line(stem_pairs, stem_lines[s], byte_order);
            if (!written) {
                QV_RAISE(QV_ERR_ERROR, "Unable to write the Korean verb forms\n");
                ok = 0;
            }
        }
    }
    free_lines(stem_lines);
    free_lines(ending_lines);
    free_d_ustring(line);
    free_d_ustring(form);
    return ok;
}
