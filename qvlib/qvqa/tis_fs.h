// tis_fs: a question's graph record, as the question router hands it over: the graph
// texts, their parse and the automata built from them over an index. The
// query server builds its own automata over its main index (qvix); the expansion over a
// question-answering index is here (tis_fs_qa.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct fso;
struct index_qa;

constexpr int32_t FSQ_SCRAMBLED = 1;   // "SCRAMBLE[" positions of alternative words
constexpr int32_t FSQ_EXACT = 2;       // "EXACT[" alternative word sequences and rules
constexpr int32_t FSQ_AUTOMATON = 3;   // "FSO[" an automaton written out in full

struct fsq_parsed {
    int32_t kind;                                     // 0 until a text parsed
    // Scrambled form: per position its alternatives, their numbers, 1 when a number was written.
    std::vector<std::vector<std::string>> positions;
    std::vector<std::vector<int32_t>> numbers;
    std::vector<std::vector<int32_t>> numbered;
    // Exact form: per sequence its elements, 1 for an optional element, the weight code
    // (10 for a plain word, 0 for an optional one).
    std::vector<std::vector<std::string>> sequences;
    std::vector<std::vector<int32_t>> optional;
    std::vector<std::vector<int32_t>> weights;
    // Substitution rules: column 0 the pattern, then the replacements.
    std::vector<std::vector<std::string>> rules;
};

struct tis_fs {
    int32_t use_count;         // raised by users that keep the record; 0 after init
    int32_t owner;             // owner tag
    int32_t expanded;          // 1 once the texts were built over the index being searched
    std::string text;          // the graph specification
    std::string second_text;   // a scrambled form joined to an exact one
    int32_t second_flag;       // 1: join second_text
    fsq_parsed parsed;
    fso *graph;                // the question graph; each automaton null until first made
    fso *work;
    fso *spare1;
    fso *spare2;
    // Words the index does not hold get ids of their own here, so that building a graph
    // never writes the shared word table.
    std::vector<std::string> scratch_words;
};

// Life cycle. init_ gives null when no memory. rm_ lowers a count of 2 or more when owner is
// the record's, leaves it otherwise, and at the last use frees the record and its automata;
// null passes.
tis_fs *init_tis_fs();
void rm_tis_fs(tis_fs *graph, int32_t owner);
void clear_tis_fs(tis_fs *graph);   // not expanded; texts and automata kept

// 1 when the text was recognised and well formed (kind and tables filled), else 0.
int parse_fsq(fsq_parsed *parsed, const char *text);
// The replacements of the first rule whose pattern is word, into out from index 0; their
// number, 0 when no rule matches.
uint32_t get_substitutions_for_tis_fs(std::vector<std::string> *out, const char *word, const fsq_parsed *parsed);

// Building over a question-answering index. The index is shared between workers: its
// alphabet is only looked up, and a word it does not hold stands for "?" (any word).
// expand_ parses graph->text when not yet expanded and builds its graph (an exact graph
// joined to the scrambled graph of second_text when second_flag is set); a text that does not
// parse leaves the graph empty and the record not expanded. Always 1.
int expand_tis_fs(tis_fs *graph, void *passage_engine, const index_qa *qa);
// Always 1; an exact graph of no sequence is empty.
int build_exact_graph_tis_fs(tis_fs *graph, const index_qa *qa, const fsq_parsed *parsed);
// 1 when built without complaint, else 0 after telling the diagnostic hook why (the graph is
// still built from the positions read before the complaint).
int build_scrambled_graph_tis_fs(tis_fs *graph, const index_qa *qa, const fsq_parsed *parsed);
