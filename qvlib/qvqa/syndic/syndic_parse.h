// syndic_parse: one reading of a question against a dictionary entry, column by column:
// the dictionary word of each key or canonical position and the question words filling it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct syndic;
struct syndic_engine;

struct syndic_parse {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t nb_columns = 0;
    std::vector<int32_t> letters;                      // the dictionary word of each column
    std::vector<std::vector<int32_t>> realizations;    // question words filling each column
    // The question's own text of a realization whose word the alphabet lacks (else empty),
    // spelt in its place: the shared alphabet is never grown for a question.
    std::vector<std::vector<std::string>> realization_texts;
    std::vector<uint8_t> emit;                         // 1: the word must be supplied
    std::vector<uint8_t> noise;
    int32_t strings_made = 0;
    std::vector<std::string> words;
    std::vector<std::vector<std::string>> realization_strings;
};

syndic_parse *init_syndic_parse();
void rm_syndic_parse(syndic_parse *p, int32_t owner);
void clear_syndic_parse(syndic_parse *p);
// Sets column (growing the parse to it) from n realization letters.
void set_column_at_syndic_parse(syndic_parse *p, int32_t column, int32_t letter, int32_t n,
                                const int32_t *letters, int emit, int noise);
// The question text spelt for realization k of column when its letter is absent.
void set_realization_text_at_syndic_parse(syndic_parse *p, int32_t column, int32_t k, const char *text);
// Column of dst takes letter and the realizations (texts included), emit and noise flags of
// src's column source.
void cp_column_at_syndic_parse(syndic_parse *dst, int32_t column, int32_t letter, const syndic_parse *src,
                               int32_t source);
void cp_syndic_parse(syndic_parse *dst, const syndic_parse *src);
int expand_strings_syndic_parse(syndic_parse *p, const syndic *dic, syndic_engine *engine);
int32_t get_word_at_syndic_parse(int32_t column, const syndic_parse *p);
int32_t get_nb_realizations_at_syndic_parse(int32_t column, const syndic_parse *p);
int32_t get_realization_at_syndic_parse(int32_t column, int32_t k, const syndic_parse *p);
int is_emit_at_syndic_parse(int32_t column, const syndic_parse *p);
int is_noise_at_syndic_parse(int32_t column, const syndic_parse *p);
void display_syndic_parse(FILE *file, syndic_parse *p, const syndic *dic, syndic_engine *engine);

struct syndic_parse_set {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t nb_parses = 0;
    int32_t max_parses = 0;
    std::vector<std::unique_ptr<syndic_parse>> parses;   // kept allocated and reused
};

syndic_parse_set *init_syndic_parse_set();
void rm_syndic_parse_set(syndic_parse_set *s, int32_t owner);
void clear_syndic_parse_set(syndic_parse_set *s);
void add_parse_set(syndic_parse_set *s, const syndic_parse *p, const syndic *dic, syndic_engine *engine);
// Parse k (null outside), copied into out when given.
const syndic_parse *get_at_syndic_parse_set(syndic_parse *out, int32_t k, const syndic_parse_set *s);
