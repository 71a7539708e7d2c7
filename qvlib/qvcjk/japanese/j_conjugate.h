// j_conjugate: the conjugated forms of a Japanese word list, the first content step of the
// Japanese dictionary builder. A conjugation forms file gives each class its endings and form
// tags; every word line becomes its headword line and the surface forms of its class, as
// text lines the builder turns into dictionary lines. All text is EUC-JP bytes (a Japanese
// character is two bytes); nothing here converts encodings or builds automata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct jp_cforms;   // the classes of a forms file; read-only once read

// The byte texts this step appends (EUC-JP).
constexpr const char JP_CONJ_SURU[] = "\xA4\xB9\xA4\xEB";   // する, appended to a noun's base
constexpr const char JP_CONJ_SA[] = "\xA4\xB5";              // さ, the noun of an adjective
constexpr const char JP_CONJ_YOSA[] = "\xA4\xE8\xA4\xB5";    // よさ, the noun of class AJAY
constexpr const char JP_CONJ_SOURCE[] = "qvcjk/japanese/j_utkzo";   // errors' source path

// Forms files. A class block starts at a line whose first byte is an uppercase ASCII letter
// (the class name) and ends at a line starting with "$"; a block line holding "," and then
// ";" is a form: its ending lies between them, its tag after the ";". Errors go through the
// error core: "Incorrect syntax in the cforms file\n" for a line outside a block that is not a
// class name.
// Reads the text of size bytes (NUL bytes are ordinary bytes). New, or null on an error.
jp_cforms *parse_jp_cforms(const char *text, size_t size);
// Reads a stream to its end. New, or null on an error or a read failure.
jp_cforms *read_jp_cforms(FILE *file);
// Reads the named file. Null after "%s: cannot open the cforms file\n" when it cannot be opened.
jp_cforms *load_jp_cforms(const char *path);
void free_jp_cforms(jp_cforms *forms);   // no-op for null

// Access. Strings are borrowed from forms and NUL-terminated; class and form numbers count
// from 0 in file order. Out-of-range numbers give 0, or null for strings.
uint32_t nb_classes_jp_cforms(const jp_cforms *forms);
const char *name_jp_cforms(const jp_cforms *forms, uint32_t cls);
// The class of that name (the first one so named), or -1 when the file does not define it.
int32_t find_class_jp_cforms(const jp_cforms *forms, const char *name, size_t length);
// The forms of a class: only a block closed by "$" has any.
uint32_t nb_forms_jp_cforms(const jp_cforms *forms, uint32_t cls);
const char *ending_jp_cforms(const jp_cforms *forms, uint32_t cls, uint32_t form);
const char *tag_jp_cforms(const jp_cforms *forms, uint32_t cls, uint32_t form);
// The class named SURU1, whose forms also serve nouns of parts of speech NV and VSN; -1 when
// there is none.
int32_t suru1_jp_cforms(const jp_cforms *forms);

// A word-list line split in place: "A, B; C:D rest", where D runs up to the next space and
// rest (from that space on) normally begins with " pat". Views into the line, not terminated.
struct jp_word_line {
    const char *headword;   // A
    size_t headword_length;
    const char *base;       // B
    size_t base_length;
    const char *pos;        // C, the part-of-speech tag
    size_t pos_length;
    const char *cclass;     // D, the conjugation class; may be empty
    size_t cclass_length;
    const char *rest;       // from the space after D; empty when there is none
    size_t rest_length;
};

// Splits a line of length bytes (a final "\n" or "\r\n" is not part of it). 1, or 0 when a
// separator ", ", "; " or ":" is missing or the line begins with "#".
int split_jp_word_line(jp_word_line *word, const char *line, size_t length);

// The bytes of a headword that its class keeps as the stem of its forms: AXDA drops 3
// characters (headwords over 5 bytes), AJAY, VKI, VK, SURU1, SURU2, ZURU, AXBE, SVM, SVU, SVE1,
// SVE2 and RU drop 2 (over 3 bytes), every other class (and shorter headwords) 1 (over 1
// byte); otherwise the stem is empty. Characters are EUC-JP's: a lead byte 0x8F takes 3 bytes,
// other bytes from 0x80 take 2, so a stem never ends inside a character.
size_t stem_length_jp_conj(const char *cclass, size_t cclass_length, const char *headword, size_t length);

// Appends to out every generated line of one word, each "surface, base; word's base: pos|tag\n"
// (the headword line has tag "ROOT"). suru 0 gives the base forms of nouns used as する-verbs
// with する appended; any other value keeps the noun. 1, or 0 when out could not grow.
int conjugate_jp_word_line(d_string *out, const jp_word_line *word, const jp_cforms *forms, int suru);

// A generated line split in place: "X, B; K: P|T". Views into the line, not terminated.
struct jp_form_line {
    const char *surface;    // X
    size_t surface_length;
    const char *base;       // B, the form's base (with する for suru 0 nouns)
    size_t base_length;
    const char *word_base;  // K, the word's base form
    size_t word_base_length;
    const char *pos;        // P, up to the first "|"
    size_t pos_length;
    const char *tag;        // T, the rest: "ROOT", "BS", a form tag
    size_t tag_length;
};

// Splits a generated line of length bytes (a final "\n" or "\r\n" is not part of it). 1, or 0
// when ", ", "; ", ": " or "|" is missing.
int split_jp_form_line(jp_form_line *line, const char *text, size_t length);

// Generates the forms of every line of the word list in into out. 1, or 0 after a read or
// write failure (raised).
int write_jp_conjugated_forms(FILE *out, FILE *in, const jp_cforms *forms, int suru);

// The builder's step: reads the forms file, then writes the forms of the word list file input
// into the file output (created owner-only or truncated, never through a symbolic link).
// work_dir is where the builder keeps its files; output and input are full names. 1, or 0
// after "%s: cannot open the cforms file\n", "Incorrect syntax in the cforms file\n" or
// "Cannot open input/output files\n", with nothing generated, or after a write failure.
int mkconjnv_japanese_utkzo(const char *output, const char *input, const char *forms_file, const char *work_dir,
                            int suru);
