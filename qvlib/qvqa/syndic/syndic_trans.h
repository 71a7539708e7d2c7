// syndic_trans: how the positions of a dictionary entry's key and of its canonical form
// correspond, and carrying a parse from one order to the other. Computed at build time,
// packed with each entry, applied to every matched question.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct syndic;
struct syndic_engine;
struct syndic_parse;

constexpr int32_t SYNDIC_ABSENT = 100000000;    // a word the dictionary alphabet lacks
constexpr int32_t SYNDIC_END = 100000001;       // ends a letter sequence
constexpr int32_t SYNDIC_UNPAIRED = 100000011;  // no counterpart, not a noise word ("?")
constexpr int32_t SYNDIC_NOISE = 100000012;     // no counterpart, a noise word ("E")

struct syndic_trans {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t can_length = 0;
    std::vector<int32_t> can_letters;   // ended by SYNDIC_END
    std::vector<int32_t> can_links;
    std::vector<uint8_t> can_noise;
    int32_t key_length = 0;
    std::vector<int32_t> key_letters;   // ended by SYNDIC_END
    std::vector<int32_t> key_links;
    std::vector<uint8_t> key_noise;
    int32_t is_explicit = 0;
    int32_t nb_pairs = 0;
    std::vector<int32_t> pairs;         // canonical side, key side
    std::string text;                   // the entry's own description, for display only
};

syndic_trans *init_syndic_trans();
void rm_syndic_trans(syndic_trans *t, int32_t owner);
void clear_syndic_trans(syndic_trans *t);
// Letter sequences ended by SYNDIC_END; links one per letter (null: all 0). Noise flags come
// from the dictionary (none when null). 1.
int set_implicit_syndic_trans(syndic_trans *t, const int32_t *key_letters, const int32_t *key_links,
                              const int32_t *can_letters, const int32_t *can_links, const char *text,
                              const syndic *dic);
int make_explicit_syndic_trans(syndic_trans *t, const syndic *dic, syndic_engine *engine);
// Appends the packed form to out; its size in bytes.
int32_t pack_syndic_trans(std::vector<uint8_t> &out, syndic_trans *t, const syndic *dic, syndic_engine *engine);
// Reads the packed form from data (size bytes available); bytes read, or 0 when truncated
// or the pair count is impossible.
int32_t unpack_syndic_trans(syndic_trans *t, const uint8_t *data, size_t size, const syndic *dic,
                            syndic_engine *engine);
// direction 1: key parse to canonical order; 0: canonical parse to key order.
void apply_syndic_trans(syndic_parse *dst, const syndic_parse *src, const syndic_trans *t, int direction,
                        const syndic *dic, syndic_engine *engine);
void display_syndic_trans(FILE *file, const syndic_trans *t, const syndic *dic, syndic_engine *engine);
