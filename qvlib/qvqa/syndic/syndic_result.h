// syndic_result: what parsing one question with the synonym dictionary gives: the concepts
// found, the question lattice, the matched entry, the key and canonical parses and the
// equivalent key forms. One per worker, reused for every question.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_parse.h"

struct concepts_result;
struct fso;
struct syndic_engine;

struct syndic_result {
    int32_t count = 0;
    int32_t owner = 0;
    concepts_result *concepts = nullptr;   // owned, made on first use
    fso *lattice = nullptr;                // owned, made on first use
    int32_t entry_number = -1;
    syndic_entry entry;
    syndic_parse key_parse;
    syndic_parse can_parse;
    int32_t has_equivalents = 0;
    syndic_parse_set equivalents;
};

syndic_result *init_syndic_result();
void rm_syndic_result(syndic_result *r, int32_t owner);

// 1 when an entry's key covers the whole question, with the entry, the key parse and the
// canonical parse in r; 0 otherwise (or on a damaged dictionary). Reads the dictionary only:
// words its alphabet lacks match no key and are never added; inside a concept they fill the
// parses with an absent letter and the question's own text.
int parse_syndic(syndic_result *r, const char *question, const syndic *dic, syndic_engine *engine);

// Kind 1: the canonical parse restated in the key form of every entry sharing the matched
// entry's canonical form whose transformation supplies every canonical word. 0.
int generate_equic_syndic(syndic_result *r, const syndic *dic, int kind, syndic_engine *engine);
int generate_equic_graph_syndic(syndic_result *r, const syndic *dic, syndic_engine *engine);
// 1 when no pair of the entry's transformation leaves a canonical word unsupplied.
int check_trans_type_syndic_entry(const syndic_entry *e, const syndic_parse *p, int kind);
int get_trans_form_syndic_result(syndic_result *r, const syndic *dic, syndic_engine *engine);

int32_t nb_equi_parses_syndic_result(const syndic_result *r);
const syndic_parse *get_equi_parse_syndic_result(syndic_parse *out, int32_t k, const syndic_result *r);

void display_syndic_result(FILE *file, syndic_result *r, const syndic *dic, syndic_engine *engine);
