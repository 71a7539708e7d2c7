// The English suffix stripper: its rule tables, the measure and conditions, and get_stem.
#include "qvmrph/porter_stemmer.h"

#include <cctype>
#include <cstring>
#include <cstdint>

#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"

namespace {

// Conditions see the stem as its first n bytes, so the word need not be cut to test them.
using stem_condition = bool (*)(const char *stem, uint64_t n);

// Null counts as length 0, so the closing row of a table, whose texts are null, can go through the
// same constructor as the real rules.
constexpr uint32_t text_length(const char *text)
{
    uint32_t n = 0;
    while (text != nullptr && text[n] != '\0')
        n++;
    return n;
}

// One row of a step's table. For {203, "ational", "ate", 0}, the word "relational" leaves the stem
// "rel", whose measure 1 exceeds 0, and becomes "relate".
struct porter_rule {
    int32_t id;                  // 0 ends a table
    const char *suffix;          // may be empty: it then ends every word
    const char *replacement;     // may be empty
    int32_t min_measure;         // the stem's measure must exceed it; -1 bounds nothing
    stem_condition condition;    // null: none
    uint32_t suffix_length;      // both lengths, counted once at compile time
    uint32_t replacement_length;

    constexpr porter_rule(int32_t id_, const char *suffix_, const char *replacement_, int32_t min_measure_,
                          stem_condition condition_)
        : id(id_), suffix(suffix_), replacement(replacement_), min_measure(min_measure_), condition(condition_),
          suffix_length(text_length(suffix_)), replacement_length(text_length(replacement_))
    {
    }
};

bool is_aeiou(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// Keeps short words whole: "sing" would leave "s", which has no vowel, so its ing stays, while
// "happy" leaves "happ" and its y turns to i.
bool contains_vowel(const char *stem, uint64_t n)
{
    if (n == 0)
        return false;
    if (is_aeiou(stem[0]))
        return true;
    // A y reached here has no vowel before it, so it follows a consonant and is a vowel for
    // measure_porter too.
    for (uint64_t i = 1; i < n; i++)
        if (is_aeiou(stem[i]) || stem[i] == 'y')
            return true;
    return false;
}

// Tells stems like "hop", which take a final e, from those like "snow" and "box", which the test
// on w, x and y turns away. The middle y needs no check of its own, as the last test demands a
// letter outside aeiou before it.
bool ends_cvc(const char *stem, uint64_t n)
{
    if (n < 3)
        return false;
    const char last = stem[n - 1];
    const char middle = stem[n - 2];
    if (is_aeiou(last) || last == 'w' || last == 'x' || last == 'y')
        return false;
    if (!is_aeiou(middle) && middle != 'y')
        return false;
    return !is_aeiou(stem[n - 3]);
}

// Restores the e lost with ed or ing: "hoping" is cut to "hop" and becomes "hope". "hopping" is
// cut to "hopp", where the pp rule applies first and gives "hop", so no e is added.
bool add_an_e(const char *stem, uint64_t n)
{
    return measure_porter(stem, n) == 1 && ends_cvc(stem, n);
}

// Decides whether a short stem may lose its final e. "hope" keeps it because "hop" ends
// consonant-vowel-consonant; "cease" loses it because "ceas" does not; "the" keeps it because "th"
// has measure 0.
bool remove_an_e(const char *stem, uint64_t n)
{
    return measure_porter(stem, n) == 1 && !ends_cvc(stem, n);
}

// Longer suffixes stand before the ones they end in, since the first rule that holds wins. The ss
// rule changes nothing but keeps the s rule off: "caress" stays as it is, while "cats" becomes
// "cat".
const porter_rule step_1a[] = {
    {101, "sses", "ss", -1, nullptr},
    {102, "ies", "i", -1, nullptr},
    {103, "ss", "ss", -1, nullptr},
    {104, "s", "", -1, nullptr},
    {0, nullptr, nullptr, 0, nullptr},
};

// "agreed" leaves "agr", measure 1, and becomes "agree". "feed" leaves "f", measure 0, so the eed
// rule is refused and the ed rule is tried next; "fe" has a vowel, and the result is "fe".
const porter_rule step_1b[] = {
    {PORTER_RULE_EED, "eed", "ee", 0, nullptr},
    {PORTER_RULE_ED, "ed", "", -1, contains_vowel},
    {PORTER_RULE_ING, "ing", "", -1, contains_vowel},
    {0, nullptr, nullptr, 0, nullptr},
};

const porter_rule step_1b1[] = {
    {108, "at", "ate", -1, nullptr},
    {109, "bl", "ble", -1, nullptr},
    {110, "iz", "ize", -1, nullptr},
    {111, "bb", "b", -1, nullptr},
    {112, "dd", "d", -1, nullptr},
    {113, "ff", "f", -1, nullptr},
    {114, "gg", "g", -1, nullptr},
    {115, "mm", "m", -1, nullptr},
    {116, "nn", "n", -1, nullptr},
    {117, "pp", "p", -1, nullptr},
    {118, "rr", "r", -1, nullptr},
    {119, "tt", "t", -1, nullptr},
    {120, "ww", "w", -1, nullptr},
    {121, "xx", "x", -1, nullptr},
    {122, "", "e", -1, add_an_e},
    {0, nullptr, nullptr, 0, nullptr},
};

const porter_rule step_1c[] = {
    {123, "y", "i", -1, contains_vowel},
    {0, nullptr, nullptr, 0, nullptr},
};

// "ational" must precede "tional", and "ization" must precede "ation". In the other order
// "relational" would stop at "relation".
const porter_rule step_2[] = {
    {203, "ational", "ate", 0, nullptr},
    {204, "tional", "tion", 0, nullptr},
    {205, "enci", "ence", 0, nullptr},
    {206, "anci", "ance", 0, nullptr},
    {207, "izer", "ize", 0, nullptr},
    {208, "abli", "able", 0, nullptr},
    {209, "alli", "al", 0, nullptr},
    {210, "entli", "ent", 0, nullptr},
    {211, "eli", "e", 0, nullptr},
    {213, "ousli", "ous", 0, nullptr},
    {214, "ization", "ize", 0, nullptr},
    {215, "ation", "ate", 0, nullptr},
    {216, "ator", "ate", 0, nullptr},
    {217, "alism", "al", 0, nullptr},
    {218, "iveness", "ive", 0, nullptr},
    {219, "fulnes", "ful", 0, nullptr},
    {220, "ousness", "ous", 0, nullptr},
    {221, "aliti", "al", 0, nullptr},
    {222, "iviti", "ive", 0, nullptr},
    {223, "biliti", "ble", 0, nullptr},
    {0, nullptr, nullptr, 0, nullptr},
};

const porter_rule step_3[] = {
    {301, "icate", "ic", 0, nullptr},
    {302, "ative", "", 0, nullptr},
    {303, "alize", "al", 0, nullptr},
    {304, "iciti", "ic", 0, nullptr},
    {305, "ical", "ic", 0, nullptr},
    {308, "ful", "", 0, nullptr},
    {309, "ness", "", 0, nullptr},
    {0, nullptr, nullptr, 0, nullptr},
};

// A refused long suffix gives way to a shorter one: in "element", ement leaves "el" and ment
// leaves "ele", both of measure 1, but ent leaves "elem" of measure 2 and is removed. The sion and
// tion rules put back their first letter, so "adoption" gives "adopt".
const porter_rule step_4[] = {
    {401, "al", "", 1, nullptr},
    {402, "ance", "", 1, nullptr},
    {403, "ence", "", 1, nullptr},
    {405, "er", "", 1, nullptr},
    {406, "ic", "", 1, nullptr},
    {407, "able", "", 1, nullptr},
    {408, "ible", "", 1, nullptr},
    {409, "ant", "", 1, nullptr},
    {410, "ement", "", 1, nullptr},
    {411, "ment", "", 1, nullptr},
    {412, "ent", "", 1, nullptr},
    {423, "sion", "s", 1, nullptr},
    {424, "tion", "t", 1, nullptr},
    {415, "ou", "", 1, nullptr},
    {416, "ism", "", 1, nullptr},
    {417, "ate", "", 1, nullptr},
    {418, "iti", "", 1, nullptr},
    {419, "ous", "", 1, nullptr},
    {420, "ive", "", 1, nullptr},
    {421, "ize", "", 1, nullptr},
    {0, nullptr, nullptr, 0, nullptr},
};

const porter_rule step_5a[] = {
    {501, "e", "", 1, nullptr},
    {502, "e", "", -1, remove_an_e},
    {0, nullptr, nullptr, 0, nullptr},
};

const porter_rule step_5b[] = {
    {503, "ll", "l", 1, nullptr},
    {0, nullptr, nullptr, 0, nullptr},
};

// Indexed by porter_step, so the tables must stand in the order of that enum.
const porter_rule *const step_tables[PORTER_STEPS] = {
    step_1a, step_1b, step_1b1, step_1c, step_2, step_3, step_4, step_5a, step_5b,
};

// Per step and per last byte, the rules (table positions, in table order) that a word ending
// in that byte can match: those whose suffix ends in it and those with the empty suffix.
// Built once; a step then tries only its few candidates.
constexpr uint32_t MAX_CANDIDATES = 24;

// Filling checks no bound. The longest tables have 20 rules, so 24 places suffice even if all of
// them shared a last byte; a table that puts more under one byte needs a larger MAX_CANDIDATES.
// Positions are stored in a byte, which limits a table to 256 rules.
struct step_index {
    uint8_t count[PORTER_STEPS][256];
    uint8_t rules[PORTER_STEPS][256][MAX_CANDIDATES];
};

const step_index &index_of_steps()
{
    // C++ initialises a local static once even when several threads arrive together, and the index
    // is only read afterwards, so concurrent stemming needs no lock.
    static const step_index index = [] {
        step_index built{};
        for (int32_t step = 0; step < PORTER_STEPS; step++)
            for (uint32_t i = 0; step_tables[step][i].id != 0; i++) {
                const porter_rule &r = step_tables[step][i];
                // Because i rises, each list keeps table order, on which the choice of the first
                // rule depends. In step 3 the byte 'e' lists positions 0, 1 and 2: icate, ative
                // and alize.
                for (uint32_t last = 0; last < 256; last++)
                    if (r.suffix_length == 0 || static_cast<unsigned char>(r.suffix[r.suffix_length - 1]) == last)
                        built.rules[step][last][built.count[step][last]++] = static_cast<uint8_t>(i);
            }
        return built;
    }();
    return index;
}

// One step over the word of length *n: the first rule whose suffix ends the word and whose
// bound and condition hold replaces the suffix. No replacement is longer than what the word
// held there before (1b1 runs only after ed or ing), so the buffer never grows.
int32_t apply_step(char *word, uint64_t *n, int32_t step, int32_t *passed)
{
    if (*n == 0)
        return 0;   // no suffix, and the one empty-suffix rule needs a measure of 1
    const step_index &index = index_of_steps();
    const auto last = static_cast<unsigned char>(word[*n - 1]);
    for (uint32_t k = 0; k < index.count[step][last]; k++) {
        const porter_rule *r = &step_tables[step][index.rules[step][last][k]];
        const uint64_t cut = r->suffix_length;
        // The length test comes first so that the comparison cannot start before the word. An
        // empty suffix compares zero bytes and therefore matches.
        if (cut > *n || memcmp(word + *n - cut, r->suffix, cut) != 0)
            continue;
        const uint64_t stem = *n - cut;
        const bool holds = measure_porter(word, stem) > r->min_measure &&
                           (r->condition == nullptr || r->condition(word, stem));
        if (!holds) {
            // Keeps the first refusal even if a later rule of the step applies: "element" in step
            // 4 records 410 here and returns 412.
            if (*passed == 0)
                *passed = r->id;
            continue;
        }
        memcpy(word + stem, r->replacement, r->replacement_length);
        *n = stem + r->replacement_length;
        // The old tail is still in the buffer and has to be cut off. "relational" has its "ate"
        // written at offset 3, so the NUL goes to offset 6.
        word[*n] = '\0';
        return r->id;
    }
    return 0;
}

}  // namespace

// A first y is a consonant, and a later one depends on the letter before it: "sky" measures 0,
// "toy" measures 1 because its y follows a vowel, and "private" measures 2.
int32_t measure_porter(const char *stem, uint64_t n)
{
    if (n == 0)
        return 0;
    int32_t m = 0;
    bool vowel = is_aeiou(stem[0]);
    for (uint64_t i = 1; i < n; i++) {
        const char c = stem[i];
        // y is a vowel only after a consonant.
        const bool next_vowel = vowel ? is_aeiou(c) : is_aeiou(c) || c == 'y';
        if (vowel && !next_vowel)
            m++;
        vowel = next_vowel;
    }
    return m;
}

int stem_trace_porter(char *word, porter_trace *trace)
{
    uint64_t n = 0;
    for (; word[n] != '\0'; n++) {
        // isalpha and tolower are undefined for negative values other than EOF, which a plain char
        // above 127 may give, hence the cast.
        const auto byte = static_cast<unsigned char>(word[n]);
        if (isalpha(byte) == 0)
            return 0;
        word[n] = static_cast<char>(tolower(byte));
    }
    // The record is kept even when the caller wants no trace, because step 1b1 consults what step
    // 1b did. A skipped step keeps the zeros set here.
    porter_trace local{};
    for (int32_t step = 0; step < PORTER_STEPS; step++) {
        if (step == PORTER_STEP_1B1 && local.applied[PORTER_STEP_1B] != PORTER_RULE_ED &&
            local.applied[PORTER_STEP_1B] != PORTER_RULE_ING)
            continue;
        local.applied[step] = apply_step(word, &n, step, &local.passed[step]);
    }
    if (trace != nullptr)
        *trace = local;
    return 1;
}

int Stem(char *word)
{
    return stem_trace_porter(word, nullptr);
}

int get_stem(d_string *out, const char *word, const mdic *md, int unused_flag, d_string *unused_scratch, int check)
{
    (void)unused_flag;
    (void)unused_scratch;
    if (strcpy_d_string(out, word) == 0)
        return 1;   // memory error already raised
    // The result is ignored: a word with a byte that is no letter stays unstemmed, with the
    // letters before that byte lower-cased, so "Ab3" becomes "ab3".
    Stem(get_buff_d_string(out));
    // Stem shortens the bytes behind the string's back, so its recorded length has to be set again
    // before further use.
    set_last_char_pos_d_string(out, strlen(get_buff_d_string(out)));
    // Going back to the given form reads word again, so word must not point into out's own buffer,
    // which has been stemmed by now.
    if (check != 0 && (md == nullptr || isin_mdic(get_buff_d_string(out), md) == 0))
        strcpy_d_string(out, word);
    return 1;
}

int ContainsVowel(const char *stem)
{
    return contains_vowel(stem, strlen(stem)) ? 1 : 0;
}

int AddAnE(const char *stem)
{
    return add_an_e(stem, strlen(stem)) ? 1 : 0;
}

int RemoveAnE(const char *stem)
{
    return remove_an_e(stem, strlen(stem)) ? 1 : 0;
}
