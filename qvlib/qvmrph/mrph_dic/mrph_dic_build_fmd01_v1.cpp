// mrph_dic_build_fmd01_v1: the fmd01 grammar (feature letters read by position) and its entry point.
#include "qvmrph/mrph_dic/mrph_dic_build_fmd01_v1.h"

#include <cstdio>
#include <cstring>

#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvstd/pup_exception.h"

namespace {

// Pushes each item: a text, or a one-character text of letter when text is null.
struct fmd01_item {
    const char *text;
    char letter;
    uint32_t placeholder;   // used when text is null and letter is 0
};

// Pushes the items in order onto a path the grammar has already cleared. When a push gives 0 the
// half-built path is emptied, and the -1 goes through add_line_md to build_code_line, which ends
// the whole build on it.
int emit_fmd01(mrph_dic_path *path, alph_o *alph, const fmd01_item *items, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        int ok;
        if (items[i].text != nullptr) {
            ok = push_string_mrph_dic_path(path, alph, items[i].text);
        } else if (items[i].letter != '\0') {
            // The alphabet is addressed by text, so the single character needs a terminated buffer
            // of its own.
            char letter[2] = {items[i].letter, '\0'};
            ok = push_string_mrph_dic_path(path, alph, letter);
        } else {
            ok = push_mrph_dic_path(path, items[i].placeholder);
        }
        if (ok == 0) {
            clear_mrph_dic_path(path);
            return -1;
        }
    }
    return 1;
}

// Gives 0 rather than the -1 of emit_fmd01: build_code_line then drops this field only and goes on
// with the rest of the line.
int refuse_short_fmd01(mrph_dic_path *path, const char *spec)
{
    QV_RAISE(0, "The code %s is too short for its tag.\n", spec);
    clear_mrph_dic_path(path);
    return 0;
}

// The second character selects the shape of the path. "VB" gives V, B, word; "VE" gives V, E, can,
// word; an H tense adds two feature letters; the other tenses add a person. For a bare "V" the
// second character is the terminator, which ends in the unknown tense below.
int verb_fmd01(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    size_t length = strlen(spec);
    char tense = spec[1];
    if (tense == 'B') {
        const fmd01_item items[] = {{"V", 0, 0}, {"B", 0, 0}, {nullptr, 0, word}};
        return emit_fmd01(path, alph, items, 3);
    }
    if (tense == 'E') {
        const fmd01_item items[] = {{"V", 0, 0}, {"E", 0, 0}, {nullptr, 0, can}, {nullptr, 0, word}};
        return emit_fmd01(path, alph, items, 4);
    }
    if (tense == 'H') {
        if (length < 4)
            return refuse_short_fmd01(path, spec);
        const fmd01_item items[] = {{"V", 0, 0},           {"H", 0, 0},          {nullptr, spec[2], 0},
                                    {nullptr, spec[3], 0}, {nullptr, 0, can},    {nullptr, 0, word}};
        return emit_fmd01(path, alph, items, 6);
    }
    // strchr also finds the terminator of its string, so the end of spec must be tested separately
    // or a bare "V" would pass as a known tense.
    if (tense == '\0' || strchr("ACFIMPSZ", tense) == nullptr) {
        QV_RAISE(0, "Unknown tense.\n");
        clear_mrph_dic_path(path);
        return 0;
    }
    // The person: the digit in the third character, plus 3 for a plural 'p' in the fourth.
    if (length < 4)
        return refuse_short_fmd01(path, spec);
    if (spec[2] < '0' || spec[2] > '9') {
        QV_RAISE(0, "The code %s has no person digit.\n", spec);
        clear_mrph_dic_path(path);
        return 0;
    }
    char person[16];
    // "VP3s" gives the label "3" and "VP3p" gives 3 + 3 = "6"; any fourth character other than 'p'
    // adds nothing.
    snprintf(person, sizeof(person), "%d", (spec[2] - '0') + (spec[3] == 'p' ? 3 : 0));
    const char tense_text[2] = {tense, '\0'};
    const fmd01_item items[] = {{"V", 0, 0}, {tense_text, 0, 0}, {person, 0, 0}, {nullptr, 0, can}, {nullptr, 0, word}};
    return emit_fmd01(path, alph, items, 5);
}

}   // namespace

int gram_fmd01_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    if (spec[0] == 'V')
        return verb_fmd01(path, spec, can, word, alph);
    if (spec[0] == 'N') {
        if (spec[1] == '\0' || spec[2] == '\0')
            return refuse_short_fmd01(path, spec);
        const fmd01_item items[] = {{"N", 0, 0}, {nullptr, spec[1], 0}, {nullptr, spec[2], 0}, {nullptr, 0, can},
                                    {nullptr, 0, word}};
        return emit_fmd01(path, alph, items, 5);
    }
    // "Adv" is a whole tag of the list below and must not be read as an adjective with the
    // features 'd' and 'v'. Any other A code with 'v' in third place also leaves this branch and
    // ends as an unknown code.
    if (spec[0] == 'A' && strcmp(spec, "Adv") != 0) {
        if (spec[1] == '\0' || spec[2] == '\0')
            return refuse_short_fmd01(path, spec);
        if (spec[2] != 'v') {
            const fmd01_item items[] = {{"Adj", 0, 0}, {nullptr, spec[1], 0}, {nullptr, spec[2], 0},
                                        {nullptr, 0, can}, {nullptr, 0, word}};
            return emit_fmd01(path, alph, items, 5);
        }
    }
    static const char *const plain[] = {"Adv", "Conj", "Det", "It", "Pro", "Pre", "Z"};
    // These tags are compared whole, and their paths hold no rule placeholder, only the tag and
    // the word.
    for (const char *tag : plain) {
        if (strcmp(spec, tag) == 0) {
            const fmd01_item items[] = {{tag, 0, 0}, {nullptr, 0, word}};
            return emit_fmd01(path, alph, items, 2);
        }
    }
    // The field still counts as accepted: the path is the word alone, so the template of the code
    // can spell the word without a tag.
    QV_RAISE(0, "Unknown code in line: %s.", spec);
    const fmd01_item items[] = {{nullptr, 0, word}};
    return emit_fmd01(path, alph, items, 1);
}

int gram_default_fmd01_v1(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return gram_default_brown_v1(path, word, alph);
}

mrph_dic *build_mrph_dic_fmd01_v1(FILE *in, char separator, int ignored, alph_o *alph)
{
    return build_mrph_dic(in, separator, ignored, alph, gram_fmd01_v1, gram_default_fmd01_v1);
}
