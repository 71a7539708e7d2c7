// k_verb_forms: the inflected forms of Korean verbs and adjectives, made by joining every
// stem of a list to every ending piece of another. The stem's irregularity class (IR1-IR8
// in its tag text) and the ending's class tags (\PV1-\PV8) decide whether a pair joins and
// how the stem's last syllable changes; the join then fuses jamo at the syllable level.
// The Korean dictionary builder feeds its verb and adjective word lists from here.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_ustring.h"

// 1 when needle (zero-terminated) occurs in s's units (an empty needle always), else 0.
int d_ustring_contains(const d_ustring *s, const uint16_t *needle);

// Joins stem and ending (zero-terminated units) into out (emptied first): a leading
// compatibility jamo of the ending fuses into the stem's last syllable, and with contraction
// set an ending syllable of the same vowel opened by U+110B merges into a stem syllable
// without final consonant. 1, or 0 when out could not grow.
int kor_combine_word(d_ustring *out, const uint16_t *stem, const uint16_t *ending, int contraction);

// Stem entry: the dictionary form (units U+0100 and up: the stem and one dictionary-ending
// syllable) then its tag text; ending entry: the ending then its tag text. 1 with the form
// in out, or 0 when the pair does not combine (or out could not grow).
int kor_combine_verb_part(d_ustring *out, const d_ustring *stem_entry, const d_ustring *ending_entry);

// One UTF-16 line as d_ustring_fgets reads it: line ends before the text skipped, the line
// end dropped; 1 while the stream was not at its end before the call.
inline int k_d_ustring_fgets(d_ustring *s, FILE *file, int32_t *byte_order)
{
    return d_ustring_fgets(s, file, byte_order);
}

// Reads every stem line, then every ending line (one byte-order state, starting high byte
// first), and writes each form that combines, stem by stem in file order and ending by
// ending, followed by LF to forms; when stem_pairs is not null also "form,stem entry" and LF
// there. Output in the byte order the input was read in. 1; 0 when no memory (the memory
// handler has been told), after "Unable to read the Korean verb stems or endings\n" or
// after "Unable to write the Korean verb forms\n".
int kor_combine_verb_part_file(FILE *forms, FILE *stems, FILE *endings, FILE *stem_pairs);
